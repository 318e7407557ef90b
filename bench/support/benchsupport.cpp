// The benchmarks' main(): runs them, then prints every declared ratio and limit as a table.
#include "benchsupport.h"

#include <QApplication>

#include <cstdio>
#include <malloc.h>
#include <map>
#include <set>
#include <vector>

namespace BenchSupport {
namespace {

struct Ratio
{
    std::string subject, baseline;
    double limit;
    std::string what;
};

struct CounterLimit
{
    std::string subject, counter;
    double limit;
    std::string what;
};

std::vector<Ratio>& ratios()
{
    static std::vector<Ratio> list;
    return list;
}

std::vector<CounterLimit>& counterLimits()
{
    static std::vector<CounterLimit> list;
    return list;
}

struct Result
{
    double realTime = 0; // in the benchmark's unit
    double seconds = 0;
    std::string unit;
    std::map<std::string, double> counters;
};

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // With --benchmark_repetitions the median stands for the case; a single run
            // stands for itself.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            // "BM_Name/arg", without the repetition and timing suffixes.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (!median && medians.count(name))
                continue;
            Result r;
            r.realTime = run.GetAdjustedRealTime();
            r.unit = benchmark::GetTimeUnitString(run.time_unit);
            r.seconds = r.realTime / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& c : run.counters)
                r.counters[c.first] = c.second.value;
            results[name] = r;
            if (median)
                medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Result> results;
    std::set<std::string> medians;
};

} // namespace

int addRatio(const std::string& subject, const std::string& baseline, double limit,
             const std::string& what)
{
    ratios().push_back({subject, baseline, limit, what});
    return 0;
}

int addCounterLimit(const std::string& subject, const std::string& counter, double limit,
                    const std::string& what)
{
    counterLimits().push_back({subject, counter, limit, what});
    return 0;
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace BenchSupport

int main(int argc, char** argv)
{
    using namespace BenchSupport;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool over = false;
    std::printf("\n%-44s %14s %14s %8s %7s  %s\n", "figure", "measured", "baseline", "ratio",
                "limit", "verdict");
    for (const Ratio& r : ratios()) {
        const auto s = reporter.results.find(r.subject);
        const auto b = reporter.results.find(r.baseline);
        if (s == reporter.results.end() || b == reporter.results.end() || b->second.seconds <= 0)
            continue; // filtered out of this run
        // The two cases may report in different units.
        const double ratio = s->second.seconds / b->second.seconds;
        const bool ok = ratio <= r.limit;
        over = over || !ok;
        std::printf("%-44s %11.3f %-2s %11.3f %-2s %8.2f %7.2f  %s\n", r.what.c_str(),
                    s->second.realTime, s->second.unit.c_str(), b->second.realTime,
                    b->second.unit.c_str(), ratio, r.limit, ok ? "ok" : "OVER");
    }
    for (const CounterLimit& c : counterLimits()) {
        const auto s = reporter.results.find(c.subject);
        if (s == reporter.results.end())
            continue;
        const auto v = s->second.counters.find(c.counter);
        if (v == s->second.counters.end())
            continue;
        const bool ok = v->second <= c.limit;
        over = over || !ok;
        std::printf("%-44s %14.1f %14s %8s %7.0f  %s\n", c.what.c_str(), v->second, "-", "-",
                    c.limit, ok ? "ok" : "OVER");
    }
    return over ? 1 : 0;
}
