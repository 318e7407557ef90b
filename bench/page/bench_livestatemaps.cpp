// The live state on a shown map of 10,000 cameras under 1,000 state changes a second: how
// busy the GUI thread is, how often the map repaints (or the GIS page is called), and how
// long a change takes to show, against bare baselines that pass the same changes on with
// nothing in between (plain QGraphicsItem::update calls; one bare script call per frame).
#include <benchsupport.h>

#include <channellivestate.h>
#include <customizemapview.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gislivestate.h>
#include <gismapview.h>
#include <gistilescheme.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <pzrecords.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

const bool s_webEngineReady = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GisTileScheme::registerScheme();
    return true;
}();

constexpr int kCameras = 10000;
constexpr int kChangesPerSecond = 1000;
constexpr int kWarmUpMs = 500;
constexpr int kWindowMs = 5000;
constexpr double kFrameMs = 1000.0 / 60;
const QString kSource = QStringLiteral("bench");

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

template <typename Done>
void waitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString channelId(int i)
{
    return QStringLiteral("live-%1").arg(i);
}

// The maps, once for the process: a picture map and a GIS map, each with the same cameras.
struct Maps
{
    EMapTreeNode* picture = nullptr; // the whole map in a 1000 x 600 view
    EMapTreeNode* plan = nullptr;    // spread over an 8000 x 6000 plan, seen at 1:1
    EMapTreeNode* gis = nullptr;
};

// Where camera i lies on a picture map: packed into the view's 800 x 480 scene, or spread
// over the 8000 x 6000 plan.
QPointF picturePos(int i, bool spread)
{
    return spread ? QPointF(-3960 + (i % 100) * 79.2, -2970 + (i / 100) * 59.4)
                  : QPointF(-390 + (i % 100) * 7.8, -225 + (i / 100) * 4.5);
}

Maps& maps()
{
    static Maps s_maps;
    if (s_maps.picture)
        return s_maps;
    znParamsMgr()->setOverride(QStringLiteral("database/path"),
                               tempDir().filePath(QStringLiteral("emap.sqlite")));
    EMapTree* tree = znEMapTree();
    tree->create();
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, QStringLiteral("Plan"));
    s_maps.picture = tree->createNode(info);
    tree->addNewNodeTo(nullptr, s_maps.picture);
    Pz::setFieldText(info.szMapName, QStringLiteral("Large plan"));
    s_maps.plan = tree->createNode(info);
    tree->addNewNodeTo(nullptr, s_maps.plan);
    info.nMapType = PZ_EMAP_GIS;
    Pz::setFieldText(info.szMapName, QStringLiteral("Region"));
    Pz::setFieldBytes(info.szLongitude, Pz::positionText(113.26));
    Pz::setFieldBytes(info.szLatitude, Pz::positionText(23.13));
    info.nZoomLevel = 12;
    s_maps.gis = tree->createNode(info);
    tree->addNewNodeTo(nullptr, s_maps.gis);
    QStringList ids;
    for (int i = 0; i < kCameras; ++i) {
        ids << channelId(i);
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, channelId(i));
        Pz::setFieldText(item.szName, QStringLiteral("Camera %1").arg(i));
        for (const bool spread : {false, true}) {
            const QPointF p = picturePos(i, spread);
            Pz::setFieldBytes(item.szX, Pz::positionText(p.x()));
            Pz::setFieldBytes(item.szY, Pz::positionText(p.y()));
            tree->addNewNodeTo(spread ? s_maps.plan : s_maps.picture, tree->createNode(item));
        }
        Pz::setFieldBytes(item.szX, Pz::positionText(113.26 + ((i % 100) - 50) * 0.0004));
        Pz::setFieldBytes(item.szY, Pz::positionText(23.13 + ((i / 100) - 50) * 0.0004));
        tree->addNewNodeTo(s_maps.gis, tree->createNode(item));
    }
    znChannelLiveState()->setKnownChannels(ids);
    for (const QString& id : std::as_const(ids))
        znChannelLiveState()->setState(kSource, id, ZnLive::State::Online);
    return s_maps;
}

// What the reports of one run came to.
struct Figures
{
    std::vector<double> latencies; // ms
    qint64 cpuNs = 0;
    qint64 wallNs = 0;
    quint64 updates = 0; // repaints of the map or calls into the page

    void report(benchmark::State& state, const char* updatesName) const
    {
        std::vector<double> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) {
            return sorted.empty() ? -1.0 : sorted[size_t(q * double(sorted.size() - 1))];
        };
        state.counters["busy %"] = 100.0 * double(cpuNs) / double(wallNs);
        state.counters[updatesName] = double(updates) / (double(wallNs) / 1e6 / kFrameMs);
        state.counters["p50 ms"] = at(0.5);
        state.counters["p99 ms"] = at(0.99);
        state.counters["samples"] = double(sorted.size());
    }
};

// Makes kChangesPerSecond changes a second, spread evenly, for the warm-up and the window:
// change(i) makes the i-th. Returns with the window's CPU and wall time in figures.
void drive(Figures& figures, const std::function<void(int)>& change,
           const std::function<void()>& onWindowStart = {})
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    qint64 cpuStart = 0;
    qint64 wallStart = 0;
    bool measuring = false;
    QTimer producer;
    producer.setTimerType(Qt::PreciseTimer);
    producer.setInterval(1);
    QObject::connect(&producer, &QTimer::timeout, [&] {
        const qint64 due = clock.elapsed() * kChangesPerSecond / 1000;
        while (done < due)
            change(done++);
        if (!measuring && clock.elapsed() >= kWarmUpMs) {
            measuring = true;
            figures.latencies.clear();
            figures.updates = 0;
            if (onWindowStart)
                onWindowStart();
            cpuStart = threadCpuNs();
            wallStart = clock.nsecsElapsed();
        }
    });
    producer.start();
    // An event loop that sleeps when idle: the busy share is what the work costs.
    QEventLoop loop;
    QTimer::singleShot(kWarmUpMs + kWindowMs, &loop, &QEventLoop::quit);
    loop.exec();
    producer.stop();
    figures.cpuNs = threadCpuNs() - cpuStart;
    figures.wallNs = clock.nsecsElapsed() - wallStart;
}

// The state change i: cameras in a scattered order go offline and back; every 50th change
// raises an alarm, which the 25th change after ends, so some alarms always flash.
struct Change
{
    int camera;
    bool alarmRaised;
    bool alarmEnded;
};
Change changeOf(int i)
{
    return {int((qint64(i) * 7919) % kCameras), i % 50 == 0, i % 50 == 25};
}

// Returns whether the change alters what the map shows: a run after another finds channels
// in the states that run left, and a repeated report draws nothing.
bool applyToStore(int i)
{
    ChannelLiveState* live = znChannelLiveState();
    const Change c = changeOf(i);
    const QString id = channelId(c.camera);
    const ZnLive::State state =
        (i / kCameras) % 2 == 0 ? ZnLive::State::Offline : ZnLive::State::Online;
    const bool changed = live->status(id).state != state || c.alarmRaised || c.alarmEnded;
    live->setState(kSource, id, state);
    if (c.alarmRaised) {
        ChannelAlarm alarm;
        alarm.id = QStringLiteral("bench-%1").arg(i);
        alarm.channelId = id;
        alarm.text = QStringLiteral("Motion");
        alarm.time = QDateTime::currentDateTimeUtc();
        live->raiseAlarm(alarm);
    }
    if (c.alarmEnded)
        live->endAlarm(QStringLiteral("bench-%1").arg(i - 25));
    return changed;
}

// Watches a viewport's paints: a change counts as shown at the end of the first paint whose
// region covers its item (the item paints what the store holds then).
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* viewport, Figures* figures) : _figures(figures)
    {
        viewport->installEventFilter(this);
    }
    // rect: where the change shows in the viewport; empty when it is out of view.
    void changed(const QRect& rect, qint64 at)
    {
        if (!rect.isEmpty())
            _pending.push_back({rect, at});
    }
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        ++_figures->updates;
        const QRegion region = static_cast<QPaintEvent*>(event)->region();
        std::vector<qint64> shown;
        for (auto it = _pending.begin(); it != _pending.end();) {
            if (region.intersects(it->first)) {
                shown.push_back(it->second);
                it = _pending.erase(it);
            } else {
                ++it;
            }
        }
        if (!shown.empty()) {
            // After this paint has ended.
            QTimer::singleShot(0, this, [this, shown] {
                const qint64 now = clock.nsecsElapsed();
                for (qint64 at : shown)
                    _figures->latencies.push_back(double(now - at) / 1e6);
            });
        }
        return false;
    }

private:
    Figures* _figures;
    std::vector<std::pair<QRect, qint64>> _pending;
};

// range(0): 0 the whole map in view, 1 a part of the large plan at 1:1.
void BM_PictureMapLiveState(benchmark::State& state)
{
    Maps& m = maps();
    const bool spread = state.range(0) == 1;
    CustomizeMapView view;
    view.init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    // The scene rectangle is fixed from the view's size when it first shows a map.
    view.resize(spread ? QSize(10000, 7500) : QSize(1000, 600));
    view.show();
    view.showMapNode(spread ? m.plan : m.picture);
    QGraphicsView* graphics = view.graphicsView();
    waitFor([&] { return graphics->isVisible(); });
    if (spread) {
        view.resize(1000, 600);
        graphics->resetTransform();
        graphics->centerOn(0, 0);
    }
    QCoreApplication::processEvents();
    std::vector<QRect> rects(kCameras);
    std::vector<const MyGraphicsItem*> items(kCameras);
    for (int i = 0; i < kCameras; ++i) {
        const MyGraphicsItem* item = view.scene()->findItem(channelId(i));
        items[size_t(i)] = item;
        rects[size_t(i)] = graphics->mapFromScene(item->mapToScene(item->iconRect()))
                               .boundingRect()
                               .intersected(graphics->viewport()->rect());
    }
    for (auto _ : state) {
        Figures figures;
        PaintWatch watch(graphics->viewport(), &figures);
        watch.clock.start();
        drive(figures, [&](int i) {
            const bool changed = applyToStore(i);
            // Timed for the cameras shown on their own: behind a badge most changes draw
            // nothing new (the badge shows its worst member), so there is no paint to wait for.
            const int camera = changeOf(i).camera;
            const bool shown = changed && items[size_t(camera)]->isVisible();
            watch.changed(shown ? rects[size_t(camera)] : QRect(), watch.clock.nsecsElapsed());
        });
        figures.report(state, "repaints per frame");
    }
}

// The bare baseline's item: the plain icon, nothing live.
class BareItem : public QGraphicsItem
{
public:
    QRectF boundingRect() const override { return QRectF(-12, -12, 25, 25); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->fillRect(QRectF(-12, -12, 25, 25), QColor(60, 120, 200));
    }
};

void BM_BareItemUpdates(benchmark::State& state)
{
    const bool spread = state.range(0) == 1;
    QGraphicsScene scene(spread ? QRectF(-4000, -3000, 8000, 6000) : QRectF(-400, -240, 800, 480));
    std::vector<BareItem*> items;
    for (int i = 0; i < kCameras; ++i) {
        auto* item = new BareItem;
        item->setPos(picturePos(i, spread));
        scene.addItem(item);
        items.push_back(item);
    }
    QGraphicsView view(&scene);
    view.resize(1000, 600);
    view.show();
    view.centerOn(0, 0);
    waitFor([&] { return view.isVisible(); });
    QCoreApplication::processEvents();
    std::vector<QRect> rects(kCameras);
    for (int i = 0; i < kCameras; ++i)
        rects[size_t(i)] = view.mapFromScene(items[size_t(i)]->sceneBoundingRect())
                               .boundingRect()
                               .intersected(view.viewport()->rect());
    for (auto _ : state) {
        Figures figures;
        PaintWatch watch(view.viewport(), &figures);
        watch.clock.start();
        drive(figures, [&](int i) {
            const int camera = changeOf(i).camera;
            items[size_t(camera)]->update();
            watch.changed(rects[size_t(camera)], watch.clock.nsecsElapsed());
        });
        figures.report(state, "repaints per frame");
    }
}

GisMapView* gisView()
{
    static GisMapView* s_view = nullptr;
    if (!s_view) {
        s_view = new GisMapView();
        s_view->resize(1000, 600);
        s_view->show();
        s_view->showMapNode(maps().gis);
        waitFor([] { return s_view->webView()->itemsShown(); });
    }
    return s_view;
}

// Samples the page every 100 ms: the change made then counts as shown when the page, asked
// every 5 ms, answers that the marker has its look (an answer comes after the page ran what
// was sent before).
template <typename LookOf>
void sampleLatency(GisMapView* view, Figures& figures, QElapsedTimer& clock, int i,
                   LookOf expectedLook)
{
    if (i % 100 != 0)
        return;
    const int camera = changeOf(i).camera;
    const QString guid = maps().gis->childs(false).at(camera)->guid();
    const qint64 at = clock.nsecsElapsed();
    const int expected = expectedLook(camera);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [view, &figures, &clock, guid, at, expected, poll] {
        view->webView()->page()->runJavaScript(
            QStringLiteral("(znGis.item('%1') || {}).look").arg(guid),
            [&figures, &clock, at, expected, poll](const QVariant& look) {
                if (look.toInt() == expected) {
                    figures.latencies.push_back(double(clock.nsecsElapsed() - at) / 1e6);
                    *poll = nullptr;
                } else {
                    QTimer::singleShot(5, *poll);
                }
            });
    };
    QTimer::singleShot(0, *poll);
}

int storeLook(int camera)
{
    ChannelLiveState::Summary s = znChannelLiveState()->summarize({channelId(camera)});
    if (s.unacknowledgedAlarms > 0)
        return 4;
    if (s.activeAlarms > 0)
        return 3;
    return s.worst == ZnLive::State::Offline ? 2 : 1;
}

void BM_GisMapLiveState(benchmark::State& state)
{
    GisMapView* view = gisView();
    for (auto _ : state) {
        Figures figures;
        QElapsedTimer clock;
        clock.start();
        quint64 callsAtStart = 0;
        drive(
            figures,
            [&](int i) {
                applyToStore(i);
                // The page is to show what the store holds now.
                sampleLatency(view, figures, clock, i, storeLook);
            },
            [&] { callsAtStart = view->liveState()->callCount(); });
        figures.updates = view->liveState()->callCount() - callsAtStart;
        figures.report(state, "calls per frame");
    }
}

void BM_BareGisCalls(benchmark::State& state)
{
    GisMapView* view = gisView();
    const QVector<EMapTreeNode*>& nodes = maps().gis->childs(false);
    for (auto _ : state) {
        Figures figures;
        QElapsedTimer clock;
        clock.start();
        std::vector<int> looks(kCameras, 1);
        QJsonArray pending;
        QTimer frame;
        frame.setInterval(16);
        quint64 calls = 0;
        QObject::connect(&frame, &QTimer::timeout, [&] {
            if (pending.isEmpty())
                return;
            QString json = QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact));
            pending = QJsonArray();
            ++calls;
            view->webView()->callScript(
                QStringLiteral("setItemStates(\"%1\")").arg(json.replace('"', "\\\"")));
        });
        frame.start();
        drive(
            figures,
            [&](int i) {
                const int camera = changeOf(i).camera;
                looks[size_t(camera)] = looks[size_t(camera)] == 2 ? 1 : 2;
                pending.append(
                    QJsonArray{nodes.at(camera)->guid(), looks[size_t(camera)], QString(), 0});
                sampleLatency(view, figures, clock, i,
                              [&looks](int c) { return looks[size_t(c)]; });
            },
            [&] { calls = 0; });
        frame.stop();
        figures.updates = calls;
        figures.report(state, "calls per frame");
    }
}

} // namespace

BENCHMARK(BM_PictureMapLiveState)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareItemUpdates)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GisMapLiveState)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGisCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
const char* const s_bareItems =
    "the same 10,000 positions as plain QGraphicsItems in a QGraphicsView, one "
    "QGraphicsItem::update per change, nothing live: busy 1 change/ms costs itself";
const char* const s_bareGis =
    "our page with the same 10,000 markers; the same changes as [guid, look] JSON in one bare "
    "setItemStates call per 16 ms frame, no store, roll-up or tooltips";
} // namespace

ZN_BENCH_COUNTER_LIMIT("BM_PictureMapLiveState/1", "busy %", 10,
                       "plan of 10,000 cameras at 1:1, 1,000 changes/s: GUI thread busy %",
                       s_bareItems);
ZN_BENCH_COUNTER_LIMIT("BM_PictureMapLiveState/1", "repaints per frame", 1,
                       "plan at 1:1, 1,000 changes/s: repaints per 60 Hz frame", s_bareItems);
ZN_BENCH_COUNTER_LIMIT("BM_PictureMapLiveState/1", "p99 ms", 100,
                       "plan at 1:1, 1,000 changes/s: change shown, p99 ms", s_bareItems);
ZN_BENCH_COUNTER_LIMIT("BM_PictureMapLiveState/0", "busy %", 10,
                       "whole map of 10,000 cameras in view, 1,000 changes/s: GUI busy %",
                       s_bareItems);
ZN_BENCH_COUNTER_LIMIT("BM_PictureMapLiveState/0", "repaints per frame", 1,
                       "whole map in view, 1,000 changes/s: repaints per 60 Hz frame", s_bareItems);
ZN_BENCH_COUNTER_LIMIT("BM_PictureMapLiveState/0", "p99 ms", 100,
                       "whole map in view, 1,000 changes/s: change shown, p99 ms", s_bareItems);
ZN_BENCH_COUNTER_LIMIT("BM_BareItemUpdates/1", "busy %", 0,
                       "bare QGraphicsItem::update, plan at 1:1: GUI busy % (baseline)",
                       "none: this is the baseline");
ZN_BENCH_COUNTER_LIMIT("BM_BareItemUpdates/0", "busy %", 0,
                       "bare QGraphicsItem::update, whole map: GUI busy % (baseline)",
                       "none: this is the baseline");
ZN_BENCH_COUNTER_LIMIT("BM_GisMapLiveState", "busy %", 10,
                       "GIS map, 10,000 cameras, 1,000 changes/s: GUI thread busy %", s_bareGis);
ZN_BENCH_COUNTER_LIMIT("BM_GisMapLiveState", "calls per frame", 1,
                       "GIS map, 1,000 changes/s: page calls per 60 Hz frame", s_bareGis);
ZN_BENCH_COUNTER_LIMIT("BM_GisMapLiveState", "p99 ms", 100,
                       "GIS map, 1,000 changes/s: change in the page, p99 ms", s_bareGis);
ZN_BENCH_COUNTER_LIMIT("BM_BareGisCalls", "busy %", 0,
                       "bare GIS call per frame: GUI thread busy % (baseline)",
                       "none: this is the baseline");
