// The benchmarks' main(): runs them, then prints every declared ratio and limit as a table.
#include "benchsupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <malloc.h>
#include <map>
#include <set>
#include <vector>

namespace BenchSupport {
namespace {

// Both `subject` and `baseline` are looked up as keys in `CollectingReporter::results`, so they
// must match the names it builds exactly. A name that matches nothing leaves the figure without a
// value instead of failing the run.
struct Ratio
{
    std::string subject, baseline;
    double limit;
    std::string what, baselineWhat;
};

struct CounterLimit
{
    std::string subject, counter;
    double limit;
    std::string what, baselineWhat;
};

struct TimeLimit
{
    std::string subject;
    double limitMs; // <= 0: reported only
    std::string what;
    std::string baseline; // optional
    std::string baselineWhat;
};

// The list lives inside the function so that it is constructed on first use. The ZN_BENCH_ macros
// register from static initializers in other translation units, whose order relative to this one
// is not fixed; a namespace-scope vector could be used before its constructor had run.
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

std::vector<TimeLimit>& timeLimits()
{
    static std::vector<TimeLimit> list;
    return list;
}

struct Result
{
    // `realTime` and `unit` are kept as reported, for display. `seconds` is the same time
    // normalised, and the comparisons in main() use it.
    double realTime = 0; // in the benchmark's unit
    double seconds = 0;
    std::string unit;
    std::map<std::string, double> counters;
};

// Records one Result per case for main() to read after the run, and still passes each batch to the
// console reporter.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // A failed case gets no entry in `results`, so its figures are later listed without a
            // value and cannot count as over the limit.
            if (run.error_occurred)
                continue;
            // With --benchmark_repetitions the median stands for the case; a single run
            // stands for itself.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Drops the other aggregates, such as mean and standard deviation, which would
            // otherwise overwrite the case's entry.
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            // "BM_Name/arg", without the repetition and timing suffixes.
            std::string name = run.run_name.function_name;
            // For function name "BM_Save" and args "100000" the key becomes "BM_Save/100000", the
            // form in which figures are declared.
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // Once a median is stored, a single repetition must not replace it.
            if (!median && medians.count(name))
                continue;
            Result r;
            r.realTime = run.GetAdjustedRealTime();
            r.unit = benchmark::GetTimeUnitString(run.time_unit);
            // The multiplier is the number of units in a second: 250 ms is divided by 1000 and
            // gives 0.25.
            r.seconds = r.realTime / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& c : run.counters)
                r.counters[c.first] = c.second.value;
            // The last write wins: single repetitions replace one another until the median
            // arrives.
            results[name] = r;
            if (median)
                medians.insert(name);
        }
        // The base class gets the unfiltered batch, so the console output still shows errors and
        // every aggregate.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Result> results;
    std::set<std::string> medians;
};

QJsonObject resultJson(const Result& r)
{
    QJsonObject counters;
    for (const auto& c : r.counters)
        counters.insert(QString::fromStdString(c.first), c.second);
    return QJsonObject{{QStringLiteral("time"), r.realTime},
                       {QStringLiteral("unit"), QString::fromStdString(r.unit)},
                       {QStringLiteral("seconds"), r.seconds},
                       {QStringLiteral("counters"), counters}};
}

// The figures and verdicts of this run as JSON, for the performance report: a figure whose
// case did not report (filtered out, or skipped with an error) is listed without a value.
void writeReport(const QString& path, const QString& binary, const QJsonArray& figures,
                 const std::map<std::string, Result>& results)
{
    QJsonObject cases;
    for (const auto& r : results)
        cases.insert(QString::fromStdString(r.first), resultJson(r.second));
    const QJsonObject root{{QStringLiteral("binary"), binary},
                           {QStringLiteral("figures"), figures},
                           {QStringLiteral("cases"), cases}};
    QFile file(path);
    // A failure here only prints a message; the exit status still depends on the limits alone. The
    // file is closed when `file` goes out of scope.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(root).toJson()) < 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Builds the keys shared by all three kinds of figure. main() adds the measured values, and
// removes "limit" again where a figure is not judged.
QJsonObject figure(const std::string& kind, const std::string& what, const std::string& subject,
                   double limit, const std::string& baselineWhat)
{
    return QJsonObject{{QStringLiteral("kind"), QString::fromStdString(kind)},
                       {QStringLiteral("what"), QString::fromStdString(what)},
                       {QStringLiteral("subject"), QString::fromStdString(subject)},
                       {QStringLiteral("limit"), limit},
                       {QStringLiteral("baselineWhat"), QString::fromStdString(baselineWhat)}};
}

} // namespace

// Usually runs before main(), through the macros. The returned 0 only gives the macro's static int
// something to be initialised with.
int addRatio(const std::string& subject, const std::string& baseline, double limit,
             const std::string& what, const std::string& baselineWhat)
{
    ratios().push_back({subject, baseline, limit, what, baselineWhat});
    return 0;
}

int addCounterLimit(const std::string& subject, const std::string& counter, double limit,
                    const std::string& what, const std::string& baselineWhat)
{
    counterLimits().push_back({subject, counter, limit, what, baselineWhat});
    return 0;
}

// `baselineWhat` comes before `baseline` here but after it in TimeLimit. Both are strings, so the
// compiler would not notice a swap.
int addTimeLimit(const std::string& subject, double limitMs, const std::string& what,
                 const std::string& baselineWhat, const std::string& baseline)
{
    timeLimits().push_back({subject, limitMs, what, baseline, baselineWhat});
    return 0;
}

std::size_t heapInUse()
{
    // `uordblks` counts bytes in use within malloc's arenas and `hblkhd` the bytes in blocks
    // obtained by mmap. Large allocations go to the latter and would be missed without the sum.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace BenchSupport

int main(int argc, char** argv)
{
    using namespace BenchSupport;
    // Created before any benchmark runs, so that cases can use Qt classes which need an
    // application object.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool over = false;
    QJsonArray figures;
    std::printf("\n%-44s %14s %14s %8s %7s  %s\n", "figure", "measured", "baseline", "ratio",
                "limit", "verdict");
    for (const Ratio& r : ratios()) {
        QJsonObject f = figure("ratio", r.what, r.subject, r.limit, r.baselineWhat);
        f.insert(QStringLiteral("baseline"), QString::fromStdString(r.baseline));
        const auto s = reporter.results.find(r.subject);
        const auto b = reporter.results.find(r.baseline);
        // Without a positive baseline time there is no ratio to compute. The figure goes into the
        // JSON without a value, gets no table row and leaves the exit status alone.
        if (s == reporter.results.end() || b == reporter.results.end() || b->second.seconds <= 0) {
            figures.append(f);
            continue; // filtered out of this run
        }
        // The two cases may report in different units.
        const double ratio = s->second.seconds / b->second.seconds;
        // A subject at 3 ms against a baseline at 1500 us is 0.003 / 0.0015, about 2: within a
        // limit of 2.5, over a limit of 1.8.
        const bool ok = ratio <= r.limit;
        over = over || !ok;
        std::printf("%-44s %11.3f %-2s %11.3f %-2s %8.2f %7.2f  %s\n", r.what.c_str(),
                    s->second.realTime, s->second.unit.c_str(), b->second.realTime,
                    b->second.unit.c_str(), ratio, r.limit, ok ? "ok" : "OVER");
        f.insert(QStringLiteral("measuredSeconds"), s->second.seconds);
        f.insert(QStringLiteral("baselineSeconds"), b->second.seconds);
        f.insert(QStringLiteral("value"), ratio);
        f.insert(QStringLiteral("ok"), ok);
        figures.append(f);
    }
    for (const CounterLimit& c : counterLimits()) {
        QJsonObject f = figure("counter", c.what, c.subject, c.limit, c.baselineWhat);
        f.insert(QStringLiteral("counter"), QString::fromStdString(c.counter));
        const auto s = reporter.results.find(c.subject);
        if (s == reporter.results.end() || !s->second.counters.count(c.counter)) {
            figures.append(f);
            continue;
        }
        const double value = s->second.counters.at(c.counter);
        // A limit of 0 or less: the figure is reported only (a baseline's own figure).
        const bool judged = c.limit > 0;
        // An unjudged figure counts as ok, so it cannot set `over`.
        const bool ok = !judged || value <= c.limit;
        over = over || !ok;
        std::printf("%-44s %14.1f %14s %8s %7.0f  %s\n", c.what.c_str(), value, "-", "-", c.limit,
                    judged ? (ok ? "ok" : "OVER") : "reported");
        f.insert(QStringLiteral("value"), value);
        // In the JSON, an unjudged figure is recognisable by having neither "ok" nor "limit".
        if (judged)
            f.insert(QStringLiteral("ok"), ok);
        else
            f.remove(QStringLiteral("limit"));
        figures.append(f);
    }
    for (const TimeLimit& t : timeLimits()) {
        QJsonObject f = figure("time", t.what, t.subject, t.limitMs, t.baselineWhat);
        const auto s = reporter.results.find(t.subject);
        if (s == reporter.results.end()) {
            figures.append(f);
            continue;
        }
        const double ms = s->second.seconds * 1e3;
        f.insert(QStringLiteral("value"), ms);
        // The dashes stay in the table when there is no usable baseline.
        char baseline[32] = "-";
        char ratio[16] = "-";
        const auto b =
            t.baseline.empty() ? reporter.results.end() : reporter.results.find(t.baseline);
        // Unlike in the ratio loop, a missing baseline does not drop the figure: the baseline is
        // only for scale, and the verdict rests on `ms` alone.
        if (b != reporter.results.end() && b->second.seconds > 0) {
            const double r = s->second.seconds / b->second.seconds;
            std::snprintf(baseline, sizeof baseline, "%11.3f ms", b->second.seconds * 1e3);
            std::snprintf(ratio, sizeof ratio, "%8.2f", r);
            f.insert(QStringLiteral("baseline"), QString::fromStdString(t.baseline));
            f.insert(QStringLiteral("baselineSeconds"), b->second.seconds);
            f.insert(QStringLiteral("ratio"), r);
        }
        char limit[16] = "-";
        const bool judged = t.limitMs > 0;
        const bool ok = !judged || ms <= t.limitMs;
        if (judged) {
            // The table rounds the limit to whole milliseconds, so 12.4 shows as 12, while the
            // verdict and the JSON use the exact value.
            std::snprintf(limit, sizeof limit, "%7.0f", t.limitMs);
            f.insert(QStringLiteral("ok"), ok);
        } else {
            f.remove(QStringLiteral("limit"));
        }
        over = over || !ok;
        std::printf("%-44s %11.3f ms %14s %8s %7s  %s\n", t.what.c_str(), ms, baseline, ratio,
                    limit, judged ? (ok ? "ok" : "OVER") : "reported");
        figures.append(f);
    }
    // scripts/bench gathers these files into docs/performance.md.
    const QString reportPath = qEnvironmentVariable("ZN_BENCH_REPORT");
    // The JSON is written only on request; the table is printed either way.
    if (!reportPath.isEmpty())
        writeReport(reportPath, QFileInfo(QString::fromLocal8Bit(argv[0])).fileName(), figures,
                    reporter.results);
    // A non-zero status lets a calling script detect that at least one judged figure exceeded its
    // limit.
    return over ? 1 : 0;
}
