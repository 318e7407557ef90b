// The GIS page's hot paths on the real page, offscreen: showing a map's items until they are
// drawn and a pan or zoom frame on a large map, each against the two peers on the same base
// map, data and view steps (Leaflet with Supercluster, the bare form of the page, and
// Leaflet.markercluster), and how long the page takes to be ready.
#include <benchsupport.h>

#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapview.h>
#include <gistilescheme.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <pzrecords.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// Runs before the application object exists, as QtWebEngine needs.
const bool s_webEngineReady = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GisTileScheme::registerScheme();
    return true;
}();

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Spins the event loop until done() or 60 s.
template <typename Done>
void waitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QVariant runSync(QWebEnginePage* page, const QString& script)
{
    auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [answer](const QVariant& v) {
        answer->first = true;
        answer->second = v;
    });
    waitFor([&] { return answer->first; });
    return answer->second;
}

// Waits for the second animation frame after the scripts run so far: by then the page has laid
// out and painted what they changed. The page reports it through its title.
void waitDrawn(QWebEnginePage* page)
{
    static int s_serial = 0;
    const QString mark = QStringLiteral("zn-drawn-%1").arg(++s_serial);
    bool seen = false;
    const QMetaObject::Connection c = QObject::connect(
        page, &QWebEnginePage::titleChanged, [&](const QString& title) { seen |= title == mark; });
    page->runJavaScript(QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => "
                                       "{ document.title = '%1'; }))")
                            .arg(mark));
    waitFor([&] { return seen; });
    QObject::disconnect(c);
}

// The markers a peer has in its DOM: clusters and single items alike.
const QString s_markersDrawn =
    QStringLiteral("document.querySelectorAll('.leaflet-marker-icon').length");
// The markers and clusters our page shows (its clusters are drawn on a canvas).
const QString s_pageMarkersDrawn = QStringLiteral("znGis.markerCount() + znGis.clusterCount()");

// A GIS map of n channels spread over a region, in the process's tree.
EMapTreeNode* gisMap(int n)
{
    static std::map<int, EMapTreeNode*> maps;
    if (maps.count(n))
        return maps[n];
    static bool created = false;
    if (!created) {
        znParamsMgr()->setOverride(QStringLiteral("database/path"),
                                   tempDir().filePath(QStringLiteral("emap.sqlite")));
        znEMapTree()->create();
        created = true;
    }
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_GIS;
    Pz::setFieldText(info.szMapName, QStringLiteral("Map %1").arg(n));
    Pz::setFieldBytes(info.szLongitude, Pz::positionText(113.26));
    Pz::setFieldBytes(info.szLatitude, Pz::positionText(23.13));
    info.nZoomLevel = 10;
    EMapTreeNode* map = znEMapTree()->createNode(info);
    znEMapTree()->addNewNodeTo(nullptr, map);
    for (int i = 0; i < n; ++i) {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, QStringLiteral("ch-%1").arg(i));
        Pz::setFieldText(item.szName, QStringLiteral("Camera %1").arg(i));
        // A square grid around the centre, so the view shows part of it.
        const int side = qMax(1, int(std::sqrt(double(n))));
        Pz::setFieldBytes(item.szX, Pz::positionText(113.26 + ((i % side) - side / 2) * 0.002));
        Pz::setFieldBytes(item.szY, Pz::positionText(23.13 + ((i / side) - side / 2) * 0.002));
        znEMapTree()->addNewNodeTo(map, znEMapTree()->createNode(item));
    }
    maps[n] = map;
    return map;
}

GisMapView* loadedView(EMapTreeNode* map)
{
    static GisMapView* view = nullptr;
    if (!view) {
        view = new GisMapView();
        view->resize(1024, 768);
        view->show();
    }
    if (view->mapNode() != map || !view->webView()->itemsShown()) {
        view->showMapNode(map);
        waitFor([&] { return view->webView()->itemsShown(); });
        waitFor([&] {
            return runSync(view->webView()->page(), QStringLiteral("znGis.channelReady()"))
                .toBool();
        });
    }
    return view;
}

void BM_ShowMapItems(benchmark::State& state)
{
    const int n = int(state.range(0));
    EMapTreeNode* map = gisMap(n);
    GisMapView* view = loadedView(map);
    double sendMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view->webView()->showMapItems(map);
        sendMs += timer.nsecsElapsed() / 1e6;
        waitFor([&] { return view->webView()->itemsShown(); });
        waitDrawn(view->webView()->page());
    }
    state.counters["send ms"] = sendMs / double(state.iterations());
    state.counters["render ms"] =
        runSync(view->webView()->page(), QStringLiteral("znGis.lastRenderMs")).toDouble();
    state.counters["markers drawn"] =
        runSync(view->webView()->page(), s_pageMarkersDrawn).toDouble();
}

// The items of a map as the peers take them: [[guid, icon path, name, lng, lat], ...].
QByteArray itemsJson(EMapTreeNode* map)
{
    const QString icon = MyWebView::iconPath(EMapTreeNode::KindChannel);
    QJsonArray items;
    for (EMapTreeNode* child : map->childs(false))
        items.append(QJsonArray{child->guid(), icon, child->name(), child->position().x(),
                                child->position().y()});
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// One bare script call carrying the items as JSON text, parsed and kept, until drawn.
void BM_BareJsonCall(benchmark::State& state)
{
    const int n = int(state.range(0));
    EMapTreeNode* map = gisMap(n);
    GisMapView* view = loadedView(map);
    const QString json = QStringLiteral("window.znBench = JSON.parse('%1').length")
                             .arg(QString::fromUtf8(itemsJson(map)));
    for (auto _ : state) {
        runSync(view->webView()->page(), json);
        waitDrawn(view->webView()->page());
    }
}

// A peer's page, loaded once in a shown view of the GIS view's size.
QWebEnginePage* peerPage(const QString& file)
{
    static std::map<QString, QWebEngineView*> s_views;
    QWebEngineView*& view = s_views[file];
    if (!view) {
        view = new QWebEngineView();
        view->resize(1024, 768);
        view->show();
        bool loaded = false;
        QObject::connect(view->page(), &QWebEnginePage::loadFinished,
                         [&loaded](bool) { loaded = true; });
        view->load(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                       QStringLiteral("/bench-gis/") + file));
        waitFor([&] { return loaded; });
        waitFor([&] {
            return runSync(view->page(), QStringLiteral("typeof window.peerShow === 'function'"))
                .toBool();
        });
    }
    return view->page();
}

// The script that shows a map's items in a peer, centred as the GIS page centres the map.
QString peerShowScript(EMapTreeNode* map)
{
    const QPointF centre = map->data(EMapTreeNode::PositionRole).toPointF();
    return QStringLiteral("peerShow(%1, %2, %3, %4)")
        .arg(QString::fromUtf8(itemsJson(map)))
        .arg(centre.x(), 0, 'g', 17)
        .arg(centre.y(), 0, 'g', 17)
        .arg(map->data(EMapTreeNode::ZoomRole).toInt());
}

// A peer shows the map's items until they are drawn: the script's reply, then two animation
// frames, as BM_ShowMapItems measures the page.
void peerShow(benchmark::State& state, const QString& file)
{
    const int n = int(state.range(0));
    EMapTreeNode* map = gisMap(n);
    QWebEnginePage* page = peerPage(file);
    // Built once, before timing: the peer is charged for the script's transfer and its own
    // work only, which makes it the stricter baseline (our time includes building ours).
    const QString script = peerShowScript(map);
    for (auto _ : state) {
        if (runSync(page, script).toInt() != n) {
            state.SkipWithError("the peer did not take the items");
            break;
        }
        waitDrawn(page);
    }
    state.counters["markers drawn"] = runSync(page, s_markersDrawn).toDouble();
}

void BM_SuperclusterShow(benchmark::State& state)
{
    peerShow(state, QStringLiteral("peer-supercluster.html"));
}

void BM_MarkerClusterShow(benchmark::State& state)
{
    peerShow(state, QStringLiteral("peer-markercluster.html"));
}

// The operator's pans and zooms over the whole of a large map, from the widest view (every
// marker in clusters) to streets (single markers), and back.
struct ViewStep
{
    double dLng, dLat;
    int zoom;
};
const ViewStep s_viewSteps[] = {{0, 0, 10},       {0.1, 0, 10},  {0.1, 0.05, 11}, {0, 0, 12},
                                {0.05, 0.05, 13}, {0, 0, 14},    {0.01, 0, 14},   {0.01, 0.01, 15},
                                {0, 0, 13},       {-0.1, 0, 12}, {-0.1, -0.1, 11}};

// How a page's view is moved (%1 lng, %2 lat, %3 zoom) and the time of its own marker update
// after a move, for those pages that keep one.
struct MovablePage
{
    QWebEnginePage* page;
    QString move;
    QString resetRenderMs;
    QString renderMs;
    QString markersDrawn = s_markersDrawn;
};

// One step of the view and the frame that shows it, timed inside the page: from the view
// change (the map's move handlers and the marker update run in it) to the second animation
// frame after it, by which the first has been drawn.
void panZoomFrames(benchmark::State& state, const MovablePage& p)
{
    const QString step = QStringLiteral("(function () { window.znBenchFrame = -1; ") +
                         p.resetRenderMs + QStringLiteral(" const started = performance.now(); ") +
                         p.move +
                         QStringLiteral("; window.znBenchMove = performance.now() - started;"
                                        " requestAnimationFrame(() => { window.znBenchRender = ") +
                         p.renderMs +
                         QStringLiteral("; window.znBenchFirst = performance.now() - started;"
                                        " requestAnimationFrame(() => {"
                                        " window.znBenchFrame = performance.now() - started; });"
                                        " }); return 1; })()");
    double worst = 0;
    double render = 0;
    double move = 0;
    double first = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const ViewStep& v = s_viewSteps[i++ % std::size(s_viewSteps)];
        runSync(p.page,
                step.arg(113.26 + v.dLng, 0, 'f', 6).arg(23.13 + v.dLat, 0, 'f', 6).arg(v.zoom));
        double ms = -1;
        waitFor([&] {
            ms = runSync(p.page, QStringLiteral("window.znBenchFrame")).toDouble();
            return ms >= 0;
        });
        if (ms < 0) {
            state.SkipWithError("the page drew no frame after a view change");
            break;
        }
        state.SetIterationTime(ms / 1e3);
        worst = qMax(worst, ms);
        render = qMax(render, runSync(p.page, QStringLiteral("window.znBenchRender")).toDouble());
        move = qMax(move, runSync(p.page, QStringLiteral("window.znBenchMove")).toDouble());
        first = qMax(first, runSync(p.page, QStringLiteral("window.znBenchFirst")).toDouble());
    }
    state.counters["worst frame ms"] = worst;
    state.counters["worst view change ms"] = move;
    if (!p.renderMs.isEmpty())
        state.counters["worst marker update ms"] = render;
    state.counters["worst to 1st rAF ms"] = first;
    state.counters["markers drawn"] = runSync(p.page, p.markersDrawn).toDouble();
}

void BM_GisPanZoomFrame(benchmark::State& state)
{
    GisMapView* view = loadedView(gisMap(int(state.range(0))));
    panZoomFrames(state,
                  {view->webView()->page(), QStringLiteral("centerAndZoom('%1', '%2', '%3')"),
                   QStringLiteral("znGis.lastRenderMs = 0;"), QStringLiteral("znGis.lastRenderMs"),
                   s_pageMarkersDrawn});
}

// The same steps in a peer that shows the same map.
void peerPanZoomFrames(benchmark::State& state, const QString& file)
{
    EMapTreeNode* map = gisMap(int(state.range(0)));
    QWebEnginePage* page = peerPage(file);
    runSync(page, peerShowScript(map));
    waitDrawn(page);
    panZoomFrames(state,
                  {page, QStringLiteral("peer.map.setView([%2, %1], %3, { animate: false })"),
                   QString(), QStringLiteral("0")});
}

void BM_SuperclusterPanZoomFrame(benchmark::State& state)
{
    peerPanZoomFrames(state, QStringLiteral("peer-supercluster.html"));
}

void BM_MarkerClusterPanZoomFrame(benchmark::State& state)
{
    peerPanZoomFrames(state, QStringLiteral("peer-markercluster.html"));
}

// Load to bridge ready: the first load of the process (cold) and later ones (warm).
void BM_PageReady(benchmark::State& state)
{
    EMapTreeNode* map = gisMap(0);
    for (auto _ : state) {
        GisMapView view;
        view.resize(800, 600);
        view.show();
        view.showMapNode(map);
        waitFor([&] {
            return view.isPageLoaded() &&
                   runSync(view.webView()->page(), QStringLiteral("znGis.channelReady()")).toBool();
        });
    }
}

} // namespace

BENCHMARK(BM_PageReady)->Name("BM_PageReadyCold")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReady)->Name("BM_PageReadyWarm")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMapItems)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SuperclusterShow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_MarkerClusterShow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_BareJsonCall)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
// Every step of the cycle, twice.
BENCHMARK(BM_GisPanZoomFrame)
    ->Arg(0)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2 * std::size(s_viewSteps));
BENCHMARK(BM_SuperclusterPanZoomFrame)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2 * std::size(s_viewSteps));
BENCHMARK(BM_MarkerClusterPanZoomFrame)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2 * std::size(s_viewSteps));

const char* const s_supercluster =
    "Leaflet + Supercluster page (bench/mapview/gispeers): same base map, markers, threshold "
    "and index options; the items as JSON in one script built before timing, until 2 frames "
    "after its reply";
const char* const s_markercluster =
    "Leaflet.markercluster 1.5.3 page: same base map and markers, radius 60, single markers "
    "above zoom 14, no animation; the items as JSON in one script built before timing, until "
    "2 frames after its reply";
const char* const s_supercluster100k =
    "Leaflet + Supercluster page with the same 100,000 items, the same view steps, timed the "
    "same way in the page";
const char* const s_markercluster100k =
    "Leaflet.markercluster page with the same 100,000 items, the same view steps, timed the "
    "same way in the page";

ZN_BENCH_RATIO("BM_ShowMapItems/10000", "BM_SuperclusterShow/10000", 1.5,
               "GIS map shown until drawn, 10,000 items, vs Leaflet + Supercluster",
               s_supercluster);
ZN_BENCH_RATIO("BM_ShowMapItems/10000", "BM_MarkerClusterShow/10000", 1.0,
               "GIS map shown until drawn, 10,000 items, vs Leaflet.markercluster",
               s_markercluster);
ZN_BENCH_RATIO("BM_ShowMapItems/100000", "BM_SuperclusterShow/100000", 1.5,
               "GIS map shown until drawn, 100,000 items, vs Leaflet + Supercluster",
               s_supercluster);
ZN_BENCH_RATIO("BM_ShowMapItems/100000", "BM_MarkerClusterShow/100000", 1.0,
               "GIS map shown until drawn, 100,000 items, vs Leaflet.markercluster",
               s_markercluster);
ZN_BENCH_TIME_LIMIT_BASE("BM_ShowMapItems/100000", "BM_SuperclusterShow/100000", 400,
                         "GIS map shown until drawn, 100,000 items, ms", s_supercluster);
ZN_BENCH_TIME_LIMIT_BASE("BM_ShowMapItems/1000", "BM_SuperclusterShow/1000", 0,
                         "GIS map shown until drawn, 1,000 items, ms", s_supercluster);
ZN_BENCH_TIME_LIMIT_BASE("BM_ShowMapItems/1000", "BM_MarkerClusterShow/1000", 0,
                         "GIS map shown until drawn, 1,000 items, ms (markercluster)",
                         s_markercluster);
ZN_BENCH_RATIO("BM_ShowMapItems/10000", "BM_BareJsonCall/10000", 1.5,
               "GIS map shown until drawn, 10,000 items, vs one bare JSON call",
               "one script into our page carrying the same items as JSON text, parsed and kept, "
               "nothing drawn; until 2 frames after its reply");
ZN_BENCH_RATIO("BM_GisPanZoomFrame/100000", "BM_SuperclusterPanZoomFrame/100000", 1.5,
               "GIS pan/zoom frame, mean (100,000 items), vs Leaflet + Supercluster",
               s_supercluster100k);
ZN_BENCH_RATIO("BM_GisPanZoomFrame/100000", "BM_MarkerClusterPanZoomFrame/100000", 1.0,
               "GIS pan/zoom frame, mean (100,000 items), vs Leaflet.markercluster",
               s_markercluster100k);
ZN_BENCH_TIME_LIMIT_BASE("BM_GisPanZoomFrame/100000", "BM_GisPanZoomFrame/0", 50,
                         "GIS pan/zoom frame, mean ms (100,000 markers; base: no markers)",
                         "our page with no items, the same view steps: the base map's share");
ZN_BENCH_COUNTER_LIMIT("BM_GisPanZoomFrame/100000", "worst frame ms", 100,
                       "GIS pan/zoom frame, worst ms (100,000 markers)",
                       "none: an absolute limit on the slowest step");
