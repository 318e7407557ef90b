// Shared by the benchmarks: ratio limits between a measured case and its bare baseline,
// absolute limits, heap measurement, and a main() that prints the ratio table after the run
// (and writes it as JSON to the file named by ZN_BENCH_REPORT).
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace BenchSupport {

// Every figure names, in `baselineWhat`, what its baseline does in one line (or why it has
// none); the performance report prints it beside the figure.

// Declares that the real time of benchmark `subject` must stay within `limit` times that of
// `baseline` (full benchmark names, e.g. "BM_Save/100000"). Returns a dummy for static init.
int addRatio(const std::string& subject, const std::string& baseline, double limit,
             const std::string& what, const std::string& baselineWhat);
// Declares that user counter `counter` of benchmark `subject` must stay at or below `limit`.
int addCounterLimit(const std::string& subject, const std::string& counter, double limit,
                    const std::string& what, const std::string& baselineWhat);
// Declares that the real time per iteration of benchmark `subject` must stay at or below
// `limitMs` milliseconds: for paths whose target is absolute, not relative to a baseline.
// A limit of 0 or less reports the time without judging it. With a `baseline`, its time and
// the ratio are reported beside, for scale.
int addTimeLimit(const std::string& subject, double limitMs, const std::string& what,
                 const std::string& baselineWhat, const std::string& baseline = std::string());

// Bytes of heap in use now (glibc's accounting, so it covers malloc and operator new alike).
std::size_t heapInUse();

} // namespace BenchSupport

#define ZN_BENCH_CONCAT2(a, b) a##b
#define ZN_BENCH_CONCAT(a, b) ZN_BENCH_CONCAT2(a, b)
#define ZN_BENCH_RATIO(subject, baseline, limit, what, baselineWhat)                               \
    static const int ZN_BENCH_CONCAT(znBenchRatio, __LINE__) =                                     \
        BenchSupport::addRatio(subject, baseline, limit, what, baselineWhat)
#define ZN_BENCH_COUNTER_LIMIT(subject, counter, limit, what, baselineWhat)                        \
    static const int ZN_BENCH_CONCAT(znBenchLimit, __LINE__) =                                     \
        BenchSupport::addCounterLimit(subject, counter, limit, what, baselineWhat)
#define ZN_BENCH_TIME_LIMIT(subject, limitMs, what, baselineWhat)                                  \
    static const int ZN_BENCH_CONCAT(znBenchTime, __LINE__) =                                      \
        BenchSupport::addTimeLimit(subject, limitMs, what, baselineWhat)
#define ZN_BENCH_TIME_FIGURE(subject, what, baselineWhat)                                          \
    static const int ZN_BENCH_CONCAT(znBenchFigure, __LINE__) =                                    \
        BenchSupport::addTimeLimit(subject, 0, what, baselineWhat)
#define ZN_BENCH_TIME_LIMIT_BASE(subject, baseline, limitMs, what, baselineWhat)                   \
    static const int ZN_BENCH_CONCAT(znBenchTimeBase, __LINE__) =                                  \
        BenchSupport::addTimeLimit(subject, limitMs, what, baselineWhat, baseline)
