// Shared by the benchmarks: ratio limits between a measured case and its bare baseline,
// heap measurement, and a main() that prints the ratio table after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace BenchSupport {

// Declares that the real time of benchmark `subject` must stay within `limit` times that of
// `baseline` (full benchmark names, e.g. "BM_Save/100000"). Returns a dummy for static init.
int addRatio(const std::string& subject, const std::string& baseline, double limit,
             const std::string& what);
// Declares that user counter `counter` of benchmark `subject` must stay at or below `limit`.
int addCounterLimit(const std::string& subject, const std::string& counter, double limit,
                    const std::string& what);

// Bytes of heap in use now (glibc's accounting, so it covers malloc and operator new alike).
std::size_t heapInUse();

} // namespace BenchSupport

#define ZN_BENCH_CONCAT2(a, b) a##b
#define ZN_BENCH_CONCAT(a, b) ZN_BENCH_CONCAT2(a, b)
#define ZN_BENCH_RATIO(subject, baseline, limit, what)                                             \
    static const int ZN_BENCH_CONCAT(znBenchRatio, __LINE__) =                                     \
        BenchSupport::addRatio(subject, baseline, limit, what)
#define ZN_BENCH_COUNTER_LIMIT(subject, counter, limit, what)                                      \
    static const int ZN_BENCH_CONCAT(znBenchLimit, __LINE__) =                                     \
        BenchSupport::addCounterLimit(subject, counter, limit, what)
