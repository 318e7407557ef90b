// The GIS page's hot paths on the real page, offscreen: putting a map's items into it
// against a bare Leaflet page and a bare script call, a pan or zoom frame on a large map, and
// how long the page takes to be ready.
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
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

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
    }
    state.counters["send ms"] = sendMs / double(state.iterations());
    state.counters["render ms"] =
        runSync(view->webView()->page(), QStringLiteral("znGis.lastRenderMs")).toDouble();
    state.counters["markers drawn"] =
        runSync(view->webView()->page(),
                QStringLiteral("znGis.markerCount() + znGis.clusterCount()"))
            .toDouble();
}

// Plain Leaflet with n icon markers added one by one: what a page without clustering does.
void BM_BareLeafletMarkers(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString lib = QCoreApplication::applicationDirPath() + QStringLiteral("/emap/lib/");
    const QString html = tempDir().filePath(QStringLiteral("bare.html"));
    QFile file(html);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral(
                   "<!DOCTYPE html><html><head><link rel=stylesheet href=\"file://%1leaflet.css\">"
                   "<script src=\"file://%1leaflet.js\"></script></head><body style=margin:0>"
                   "<div id=map style=\"width:1024px;height:768px\"></div><script>"
                   "var map = L.map('map').setView([23.13, 113.26], 10);"
                   "var icon = L.icon({iconUrl: 'x.png', iconSize: [24, 24]});"
                   "var layer = L.layerGroup().addTo(map);</script></body></html>")
                   .arg(lib)
                   .toUtf8());
    file.close();
    QWebEnginePage page;
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page.load(QUrl::fromLocalFile(html));
    waitFor([&] { return loaded; });
    const QString script =
        QStringLiteral("layer.clearLayers(); for (var i = 0; i < %1; ++i) "
                       "L.marker([22 + Math.floor(i / 300) * 0.01, 112 + (i %% 300) * 0.01],"
                       " {icon: icon, title: 'Camera ' + i}).addTo(layer); 1")
            .arg(n)
            .replace(QLatin1String("%%"), QLatin1String("%"));
    for (auto _ : state)
        runSync(&page, script);
}

// One bare script call carrying the items as JSON text, parsed and kept.
void BM_BareJsonCall(benchmark::State& state)
{
    const int n = int(state.range(0));
    EMapTreeNode* map = gisMap(n);
    GisMapView* view = loadedView(map);
    QString json = QStringLiteral("window.znBench = JSON.parse('[");
    const QString icon = MyWebView::iconPath(EMapTreeNode::KindChannel);
    for (EMapTreeNode* child : map->childs(false)) {
        json += QStringLiteral("[\"%1\",\"%2\",\"%3\",%4,%5],")
                    .arg(child->guid(), icon, child->name(),
                         QString::number(child->position().x(), 'g', 17),
                         QString::number(child->position().y(), 'g', 17));
    }
    json.chop(1);
    json += QStringLiteral("]').length");
    for (auto _ : state)
        runSync(view->webView()->page(), json);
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

// One step of the view and the frame that shows it, timed inside the page: from the view
// change (the map's move handlers and the marker update run in it) to the second animation
// frame after it, by which the first has been drawn.
void BM_GisPanZoomFrame(benchmark::State& state)
{
    const int n = int(state.range(0));
    EMapTreeNode* map = gisMap(n);
    GisMapView* view = loadedView(map);
    QWebEnginePage* page = view->webView()->page();
    const QString step = QStringLiteral(
        "(function () { window.znBenchFrame = -1; znGis.lastRenderMs = 0;"
        " const started = performance.now(); centerAndZoom('%1', '%2', '%3');"
        " window.znBenchMove = performance.now() - started;"
        " requestAnimationFrame(() => { window.znBenchRender = znGis.lastRenderMs;"
        " window.znBenchFirst = performance.now() - started;"
        " requestAnimationFrame(() => { window.znBenchFrame = performance.now() - started; });"
        " }); return 1; })()");
    double worst = 0;
    double render = 0;
    double move = 0;
    double first = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const ViewStep& v = s_viewSteps[i++ % std::size(s_viewSteps)];
        runSync(page,
                step.arg(113.26 + v.dLng, 0, 'f', 6).arg(23.13 + v.dLat, 0, 'f', 6).arg(v.zoom));
        double ms = -1;
        waitFor([&] {
            ms = runSync(page, QStringLiteral("window.znBenchFrame")).toDouble();
            return ms >= 0;
        });
        if (ms < 0) {
            state.SkipWithError("the page drew no frame after a view change");
            break;
        }
        state.SetIterationTime(ms / 1e3);
        worst = qMax(worst, ms);
        render = qMax(render, runSync(page, QStringLiteral("window.znBenchRender")).toDouble());
        move = qMax(move, runSync(page, QStringLiteral("window.znBenchMove")).toDouble());
        first = qMax(first, runSync(page, QStringLiteral("window.znBenchFirst")).toDouble());
    }
    state.counters["worst frame ms"] = worst;
    state.counters["worst view change ms"] = move;
    state.counters["worst marker update ms"] = render;
    state.counters["worst to 1st rAF ms"] = first;
    state.counters["markers drawn"] =
        runSync(page, QStringLiteral("znGis.markerCount() + znGis.clusterCount()")).toDouble();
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
// Every step of the cycle, twice.
BENCHMARK(BM_GisPanZoomFrame)
    ->Arg(0)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2 * std::size(s_viewSteps));
BENCHMARK(BM_BareLeafletMarkers)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareJsonCall)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

ZN_BENCH_RATIO("BM_ShowMapItems/10000", "BM_BareLeafletMarkers/10000", 0.2,
               "showMapItems 10,000 vs bare Leaflet markers");
ZN_BENCH_RATIO("BM_ShowMapItems/10000", "BM_BareJsonCall/10000", 1.5,
               "showMapItems 10,000 vs one bare JSON call");
ZN_BENCH_TIME_LIMIT_BASE("BM_GisPanZoomFrame/100000", "BM_GisPanZoomFrame/0", 100,
                         "GIS pan/zoom frame, mean ms (100,000 markers; base: no markers)");
ZN_BENCH_COUNTER_LIMIT("BM_GisPanZoomFrame/100000", "worst frame ms", 100,
                       "GIS pan/zoom frame, worst ms (100,000 markers)");
ZN_BENCH_TIME_FIGURE("BM_ShowMapItems/1000", "GIS map shown, 1,000 markers, ms");
ZN_BENCH_TIME_FIGURE("BM_ShowMapItems/10000", "GIS map shown, 10,000 markers, ms");
ZN_BENCH_TIME_FIGURE("BM_ShowMapItems/100000", "GIS map shown, 100,000 markers, ms");
