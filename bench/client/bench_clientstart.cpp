// The reference client's start on the sample data: from opening the map tree to the page
// painted in its window, the first time in the process (cold) and again (warm), and the
// longest the GUI thread is kept busy in the seconds after the window shows.
#include <benchsupport.h>

#include "clientwindow.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <gistilescheme.h>
#include <paramsmgr.h>
#include <skinmgr.h>
#include <znelectronicmappage.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <memory>
#include <unistd.h>

namespace {

// How long the GUI thread is watched after the window shows.
constexpr int WatchMs = 2000;

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// As in the client's main(), before the application object exists; the settings are a file
// of the benchmark's own, never the user's.
const bool s_clientReady = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("EMAP_SETTINGS", QFile::encodeName(tempDir().filePath(QStringLiteral("bench.ini"))));
    GisTileScheme::registerScheme();
    return true;
}();

// A sample database as the client leaves it after its first start. The client seeds it in a
// process of its own, so that drawing the sample pictures warms nothing here.
QString sampleDatabase()
{
    static QString s_path;
    if (!s_path.isEmpty())
        return s_path;
    const QString path = tempDir().filePath(QStringLiteral("emap.sqlite"));
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client");
    QProcess seed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("EMAP_SETTINGS"), tempDir().filePath(QStringLiteral("seed.ini")));
    seed.setProcessEnvironment(env);
    seed.start(client, {QStringLiteral("--database"), path, QStringLiteral("--no-gui-errors"),
                        QStringLiteral("--quit-after"), QStringLiteral("1")});
    if (!seed.waitForFinished(60000) || seed.exitCode() != 0 || !QFile::exists(path))
        return QString();
    s_path = path;
    return s_path;
}

// Sees the first paint a widget receives.
class PaintProbe : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// A 1 ms timer on the GUI thread: the longest gap between two of its timeouts is the
// longest the thread was busy with something else.
class BusyWatch : public QObject
{
public:
    BusyWatch()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, &BusyWatch::onTimerTimeout);
    }
    // Spins the event loop for ms milliseconds while watching.
    void watch(int ms)
    {
        _clock.start();
        _last = 0;
        _timer.start();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        _timer.stop();
        onTimerTimeout(); // a gap still open at the end counts too
    }
    double longestMs = 0;
    double longestAtMs = 0;

private:
    void onTimerTimeout()
    {
        const qint64 now = _clock.nsecsElapsed();
        const double gap = double(now - _last) / 1e6;
        if (gap > longestMs) {
            longestMs = gap;
            longestAtMs = double(_last) / 1e6;
        }
        _last = now;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
};

void BM_ClientStart(benchmark::State& state)
{
    const QString database = sampleDatabase();
    if (database.isEmpty()) {
        state.SkipWithError("the client did not seed a sample database");
        return;
    }
    znParamsMgr()->setOverride(QStringLiteral("database/path"), database);
    double longest = 0;
    double longestAt = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // What the client's main() does once it has parsed its options.
        qApp->setStyleSheet(znSkinMgr()->styleSheet());
        EMapTree* tree = znEMapTree();
        // The samples are there already: the client's seeding finds the tree full.
        if (!tree->create() || tree->rootNode()->childs(false).isEmpty()) {
            state.SkipWithError(tree->isOpen() ? "the sample database holds no maps"
                                               : qPrintable(tree->lastError()));
            break;
        }
        auto window = std::make_unique<ClientWindow>();
        PaintProbe shown;
        window->page()->installEventFilter(&shown);
        window->show();
        while (!shown.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        window->page()->removeEventFilter(&shown);

        BusyWatch watch;
        watch.watch(WatchMs);
        if (watch.longestMs > longest) {
            longest = watch.longestMs;
            longestAt = watch.longestAtMs;
        }
        window->close();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    state.counters["longest GUI task ms"] = longest;
    state.counters["at ms after shown"] = longestAt;
    znParamsMgr()->setOverride(QStringLiteral("database/path"), QVariant());
}

} // namespace

// Cold: the first window of the process (run the cases unfiltered, in this order).
BENCHMARK(BM_ClientStart)
    ->Name("BM_ClientStartCold")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientStart)
    ->Name("BM_ClientStartWarm")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const char* const s_reportedOnly =
    "none, reported only: in the process, from opening the map tree to the page's first paint "
    "(process start, linking and the application object not included)";
const char* const s_busyWatch =
    "none: the longest gap between two timeouts of a 1 ms timer on the GUI thread in the 2 s "
    "after the page shows";
ZN_BENCH_TIME_FIGURE("BM_ClientStartCold", "client start to page shown, cold, ms", s_reportedOnly);
ZN_BENCH_TIME_FIGURE("BM_ClientStartWarm", "client start to page shown, warm, ms", s_reportedOnly);
ZN_BENCH_COUNTER_LIMIT("BM_ClientStartCold", "longest GUI task ms", 50,
                       "longest GUI-thread task after a cold start, ms", s_busyWatch);
ZN_BENCH_COUNTER_LIMIT("BM_ClientStartWarm", "longest GUI task ms", 50,
                       "longest GUI-thread task after a warm start, ms", s_busyWatch);
