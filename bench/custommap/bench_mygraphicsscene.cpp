// The picture map's hot paths against bare baselines: showing a large map (the first time and
// again), memory per item, a whole-map frame and the point hit-test of a press. The bare
// baselines are plain QGraphicsItems that draw a pre-scaled icon and a label.
#include <benchsupport.h>

#include <customizemapview.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <skinmgr.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStaticText>
#include <QTemporaryDir>
#include <QWindow>

#include <map>
#include <memory>
#include <vector>

namespace {

// A map as large as its 8000 x 6000 picture: the scene rectangle of a 10000 x 7500 view.
// Showing, memory and hit-tests use it, so that 100,000 items lie about as densely as
// cameras on a real plan.
const QSize s_largeViewSize(10000, 7500);
const QRectF s_largeSceneRect(-4000, -3000, 8000, 6000);
// The whole-map frame: a 1000 x 600 view, whose scene rectangle (-400, -240, 800, 480) is
// seen whole at scale 0.8, with the large picture stretched over it.
const QSize s_frameViewSize(1000, 600);
const QRectF s_frameSceneRect(-400, -240, 800, 480);

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Item i of n on a grid that covers the scene rectangle r.
QPointF gridPos(int i, int n, const QRectF& r)
{
    const int columns = n >= 100000 ? 400 : 100;
    const int rows = (n + columns - 1) / columns;
    const int c = i % columns;
    const int j = i / columns;
    return QPointF(r.left() + 100 * r.width() / 8000 + c * (r.width() * 0.975) / columns,
                   r.top() + 15 + j * (r.height() - 30) / rows);
}

QString channelName(int i)
{
    return QStringLiteral("Camera %1 on floor %2").arg(i % 100).arg(i / 100);
}

// A map with n channel items, built through the records the page uses; picture: an image
// file path or empty.
struct MapTree
{
    std::unique_ptr<EMapTree> tree;
    EMapTreeNode* map = nullptr;
};

MapTree buildMap(int n, const QRectF& sceneRect, const QString& picture = QString())
{
    MapTree result;
    static int s_built = 0;
    const QString path = tempDir().filePath(QStringLiteral("scene-%1.sqlite").arg(++s_built));
    result.tree = std::make_unique<EMapTree>();
    result.tree->setDatabasePath(path);
    result.tree->create();
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, QStringLiteral("Site plan"));
    Pz::setFieldText(info.szImagePath, picture);
    result.map = result.tree->createNode(info);
    result.tree->addNewNodeTo(nullptr, result.map);
    for (int i = 0; i < n; ++i) {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, QStringLiteral("ch-%1").arg(i));
        Pz::setFieldText(item.szName, channelName(i));
        const QPointF p = gridPos(i, n, sceneRect);
        Pz::setFieldBytes(item.szX, Pz::positionText(p.x()));
        Pz::setFieldBytes(item.szY, Pz::positionText(p.y()));
        result.tree->addNewNodeTo(result.map, result.tree->createNode(item));
    }
    return result;
}

// The same map for every benchmark of a size.
MapTree& sharedMap(int n)
{
    static std::map<int, MapTree> s_maps;
    auto it = s_maps.find(n);
    if (it == s_maps.end())
        it = s_maps.emplace(n, buildMap(n, s_largeSceneRect)).first;
    return it->second;
}

std::unique_ptr<CustomizeMapView> newView(const QSize& size = s_largeViewSize)
{
    auto view = std::make_unique<CustomizeMapView>();
    view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    view->resize(size);
    return view;
}

// The rectangles the items of a map have, for the bare baselines.
std::vector<QRectF> itemRects(const QWidget* view, int n)
{
    std::vector<QRectF> rects;
    rects.reserve(size_t(n));
    const QFontMetrics metrics = view->fontMetrics();
    for (int i = 0; i < n; ++i) {
        const int w = MyGraphicsItem::measuredWidth(metrics, channelName(i));
        rects.emplace_back(-(w / 2), -12, w, 25);
    }
    return rects;
}

// --- Showing a map -------------------------------------------------------------------------

// The icon the items of a map show, scaled once to the items' 25 x 25: what the bare items draw.
QPixmap bareIcon(const MapTree& map)
{
    return MyGraphicsItem::scaledIcon(
        map.map->childs(false).first()->data(EMapTreeNode::IconRole).value<QPixmap>());
}

// The bare form of a map item: a rectangle, a cached pixmap and a cached text, nothing else.
// With a shownIcon (the icon scaled once for the view's scale) it draws that at device pixels.
class BareItem : public QGraphicsItem
{
public:
    BareItem(const QRectF& rect, const QString& label, const QPixmap& icon,
             const QPixmap& shownIcon = QPixmap())
        : _rect(rect), _label(label), _icon(icon), _shownIcon(shownIcon)
    {}
    QRectF boundingRect() const override { return _rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        if (_shownIcon.isNull()) {
            painter->drawPixmap(_rect.topLeft(), _icon);
        } else {
            const QTransform world = painter->worldTransform();
            painter->setWorldTransform(QTransform());
            painter->drawPixmap(world.map(_rect.topLeft()).toPoint(), _shownIcon);
            painter->setWorldTransform(world);
        }
        // Laid out on the first paint and kept, as an item that is never seen needs none.
        if (!_text)
            _text = std::make_unique<QStaticText>(_label);
        painter->drawStaticText(QPointF(_rect.left() + 27, _rect.top() + 4), *_text);
    }

private:
    QRectF _rect;
    QString _label;
    std::unique_ptr<QStaticText> _text;
    QPixmap _icon;
    QPixmap _shownIcon;
};

// The rectangle a bare item takes for a label measured by plain font metrics.
QRectF bareRect(const QFontMetrics& metrics, const QString& label)
{
    const int w = 27 + metrics.horizontalAdvance(label);
    return QRectF(-(w / 2), -12, w, 25);
}

// The part of a shown map an operator sees first, painted: a 1000 x 600 window on the middle
// of the scene at scale 1, through the scene's own paint path (background and items).
void paintShown(QGraphicsScene* scene)
{
    static QImage s_frame(1000, 600, QImage::Format_ARGB32_Premultiplied);
    s_frame.fill(Qt::white);
    QPainter painter(&s_frame);
    scene->render(&painter, QRectF(0, 0, 1000, 600), QRectF(-500, -300, 1000, 600));
}

// Adds n bare items to a scene as a bare page would show a map, and paints what is seen;
// rects: the items' rectangles when they are known from an earlier showing, or null to
// measure every label.
void showBare(QGraphicsScene* scene, int n, const QFontMetrics& metrics, const QPixmap& icon,
              const std::vector<QRectF>* rects)
{
    for (int i = 0; i < n; ++i) {
        const QString label = channelName(i);
        auto* item =
            new BareItem(rects ? (*rects)[size_t(i)] : bareRect(metrics, label), label, icon);
        item->setPos(gridPos(i, n, s_largeSceneRect));
        scene->addItem(item);
    }
    // The index is built on the first query.
    benchmark::DoNotOptimize(scene->items(QPointF(0, 0)));
    paintShown(scene);
}

// Showing again: the map has been shown before in this view, so the scene rectangle is fixed
// and the labels have been measured, as for an operator going back to a map from another one;
// timed up to the first paint of what is seen.
void BM_ShowMap(benchmark::State& state)
{
    const int n = int(state.range(0));
    MapTree& map = sharedMap(n);
    static MapTree s_other = buildMap(1, s_largeSceneRect);
    auto view = newView();
    MyGraphicsScene* scene = view->scene();
    scene->setMapNode(map.map);
    benchmark::DoNotOptimize(scene->items(QPointF(0, 0)));
    for (auto _ : state) {
        state.PauseTiming();
        // As between two showings in the page: the event loop polishes the items shown,
        // then another map is shown in their place.
        QCoreApplication::sendPostedEvents();
        scene->setMapNode(s_other.map);
        state.ResumeTiming();
        scene->setMapNode(map.map);
        // The index is built on the first query.
        benchmark::DoNotOptimize(scene->items(QPointF(0, 0)));
        paintShown(scene);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The first showing: a new view and scene, no label measured yet; up to the first paint.
void BM_ShowMapFirstTime(benchmark::State& state)
{
    const int n = int(state.range(0));
    MapTree& map = sharedMap(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = newView();
        MyGraphicsScene* scene = view->scene();
        state.ResumeTiming();
        scene->setMapNode(map.map);
        benchmark::DoNotOptimize(scene->items(QPointF(0, 0)));
        paintShown(scene);
        state.PauseTiming();
        view.reset();
        flushDeletes();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Bare items shown for the first time: a new scene, every label measured, the first paint.
void BM_BareItemsFirstTime(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto view = newView();
    const QFontMetrics metrics = view->fontMetrics();
    const QPixmap icon = bareIcon(sharedMap(n));
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<QGraphicsScene>();
        scene->setSceneRect(s_largeSceneRect);
        state.ResumeTiming();
        showBare(scene.get(), n, metrics, icon, nullptr);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Bare items shown again in the same scene, their rectangles known from before.
void BM_BareItems(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto view = newView();
    const QFontMetrics metrics = view->fontMetrics();
    std::vector<QRectF> rects;
    for (int i = 0; i < n; ++i)
        rects.push_back(bareRect(metrics, channelName(i)));
    const QPixmap icon = bareIcon(sharedMap(n));
    QGraphicsScene scene;
    scene.setSceneRect(s_largeSceneRect);
    showBare(&scene, n, metrics, icon, &rects);
    for (auto _ : state) {
        state.PauseTiming();
        scene.clear();
        state.ResumeTiming();
        showBare(&scene, n, metrics, icon, &rects);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// --- Memory per item -----------------------------------------------------------------------

class BareObjectItem : public QGraphicsObject
{
public:
    explicit BareObjectItem(const QRectF& rect) : _rect(rect) {}
    QRectF boundingRect() const override { return _rect; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QRectF _rect;
};

// Heap held by a showing of the map in a new view (items, index, the scene's bookkeeping,
// label widths), per item, against bare QGraphicsObject items at the same places in a scene
// of the same rectangle with its index built. The nodes have been shown before, as every map
// has been by the time it is opened a second time: what a first showing adds on the node's
// side (the weak-pointer block of the item's QPointer) stays for the node's lifetime, and
// "first showing" counts it too.
void BM_ItemMemory(benchmark::State& state)
{
    const int n = int(state.range(0));
    double bare = 0;
    double ours = 0;
    double first = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QRectF> rects = itemRects(newView().get(), n);
        {
            QGraphicsScene scene;
            scene.setSceneRect(s_largeSceneRect);
            const std::size_t before = BenchSupport::heapInUse();
            for (int i = 0; i < n; ++i) {
                auto* item = new BareObjectItem(rects[size_t(i)]);
                item->setPos(gridPos(i, n, s_largeSceneRect));
                scene.addItem(item);
            }
            benchmark::DoNotOptimize(scene.items(QPointF(0, 0)));
            bare = double(BenchSupport::heapInUse() - before) / n;
        }
        MapTree fresh = buildMap(n, s_largeSceneRect);
        {
            auto view = newView();
            const std::size_t before = BenchSupport::heapInUse();
            view->scene()->setMapNode(fresh.map);
            benchmark::DoNotOptimize(view->scene()->items(QPointF(0, 0)));
            first = double(BenchSupport::heapInUse() - before) / n;
        }
        {
            auto view = newView();
            const std::size_t before = BenchSupport::heapInUse();
            view->scene()->setMapNode(fresh.map);
            benchmark::DoNotOptimize(view->scene()->items(QPointF(0, 0)));
            ours = double(BenchSupport::heapInUse() - before) / n;
        }
        fresh.tree.reset();
        flushDeletes();
        state.ResumeTiming();
    }
    state.counters["bare bytes per item"] = bare;
    state.counters["bytes per item"] = ours;
    state.counters["ratio"] = ours / bare;
    state.counters["first showing bytes per item"] = first;
    state.counters["first showing ratio"] = first / bare;
}

// --- A whole-map frame ---------------------------------------------------------------------

QString bigPicture()
{
    static QString s_path;
    if (s_path.isEmpty()) {
        QImage image(8000, 6000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 8000, 6000);
        gradient.setColorAt(0, QColor(200, 220, 240));
        gradient.setColorAt(1, QColor(90, 120, 60));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(QColor(40, 40, 40));
        for (int x = 0; x < 8000; x += 100)
            painter.drawLine(x, 0, x, 5999);
        painter.end();
        s_path = tempDir().filePath(QStringLiteral("plan-8000x6000.png"));
        image.save(s_path);
    }
    return s_path;
}

MapTree& pictureMap(int n)
{
    static std::map<int, MapTree> s_maps;
    auto it = s_maps.find(n);
    if (it == s_maps.end()) {
        it = s_maps.emplace(n, buildMap(n, s_frameSceneRect, bigPicture())).first;
        // Decoded on a worker: the frames measured are those with the picture.
        const EMapTreeNode* map = it->second.map;
        while (map->pictureStatus().status == MapPicture::Loading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return it->second;
}

void waitExposed(QWidget* widget)
{
    widget->show();
    while (!widget->windowHandle() || !widget->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

void BM_WholeMapFrame(benchmark::State& state)
{
    const int n = int(state.range(0));
    MapTree& map = pictureMap(n);
    auto view = newView(s_frameViewSize);
    view->showMapNode(map.map);
    view->graphicsView()->setZoom(0);
    waitExposed(view.get());
    QWidget* viewport = view->graphicsView()->viewport();
    viewport->repaint();
    for (auto _ : state)
        viewport->repaint();
}

// The same frame with every camera's field of view shown: directions all round, 60 degrees
// wide, 40 units long (five times the grid's spacing, so that they overlap as on a dense plan).
// arg(1) 1: at the first zoom level that groups nothing (the cones are all drawn).
void BM_WholeMapFrameFieldsOfView(benchmark::State& state)
{
    const int n = int(state.range(0));
    MapTree& map = pictureMap(n);
    const QVector<EMapTreeNode*>& cameras = map.map->childs(false);
    for (int i = 0; i < cameras.size(); ++i) {
        cameras.at(i)->setData(EMapTreeNode::FovDirectionRole, double((i * 37) % 360));
        cameras.at(i)->setData(EMapTreeNode::FovRangeRole, 40.0);
    }
    map.map->setData(EMapTreeNode::FieldsOfViewShownRole, true);
    auto view = newView(s_frameViewSize);
    view->showMapNode(map.map);
    view->graphicsView()->setZoom(state.range(1) ? view->graphicsView()->maxZoom() : 0);
    waitExposed(view.get());
    QWidget* viewport = view->graphicsView()->viewport();
    viewport->repaint();
    for (auto _ : state)
        viewport->repaint();
    state.counters["badges"] = double(view->scene()->badges().size());
    view.reset();
    // The plain frame shares the map.
    map.map->setData(EMapTreeNode::FieldsOfViewShownRole, false);
}

// The bare form of the frame: bare items (an icon scaled once to the size the view shows it at
// and a cached label) over the picture scaled once to its shown size, both drawn unscaled.
class BareFrameScene : public QGraphicsScene
{
public:
    BareFrameScene(const QPixmap& picture, const QSize& shownSize)
        : _picture(picture.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
    {}

protected:
    void drawBackground(QPainter* painter, const QRectF&) override
    {
        painter->setPen(QColor(51, 51, 51));
        painter->drawRect(sceneRect());
        const QPointF at = painter->worldTransform().map(sceneRect().topLeft());
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(at, _picture);
        painter->restore();
    }

private:
    QPixmap _picture;
};

void BM_BareWholeMapFrame(benchmark::State& state)
{
    const int n = int(state.range(0));
    MapTree& map = pictureMap(n);
    auto host = newView(s_frameViewSize);
    const QFontMetrics metrics = host->fontMetrics();
    const QPixmap icon = bareIcon(map);
    constexpr double scale = 0.8;
    const QPixmap shownIcon =
        icon.scaled(QSize(20, 20), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    BareFrameScene scene(map.map->picture(), (s_frameSceneRect.size() * scale).toSize());
    scene.setSceneRect(s_frameSceneRect);
    for (int i = 0; i < n; ++i) {
        const QString label = channelName(i);
        auto* item = new BareItem(bareRect(metrics, label), label, icon, shownIcon);
        item->setPos(gridPos(i, n, s_frameSceneRect));
        scene.addItem(item);
    }
    QGraphicsView view(&scene);
    view.resize(s_frameViewSize.width() - 2, s_frameViewSize.height() - 2);
    view.setTransform(QTransform::fromScale(scale, scale));
    waitExposed(&view);
    view.viewport()->repaint();
    for (auto _ : state)
        view.viewport()->repaint();
}

// --- Point hit-test ------------------------------------------------------------------------

// Points spread over the scene: on items and between them.
std::vector<QPointF> probePoints()
{
    std::vector<QPointF> points;
    for (int i = 0; i < 64; ++i)
        points.emplace_back(s_largeSceneRect.left() + 5 + (i * 997) % 7990,
                            s_largeSceneRect.top() + 5 + (i * 613) % 5990);
    return points;
}

// What a press does to find its item.
void BM_HitTest(benchmark::State& state)
{
    const int n = int(state.range(0));
    MapTree& map = sharedMap(n);
    auto view = newView();
    MyGraphicsScene* scene = view->scene();
    scene->setMapNode(map.map);
    const std::vector<QPointF> points = probePoints();
    benchmark::DoNotOptimize(scene->items(QPointF(0, 0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene->itemAt(points[i], QTransform()));
        i = (i + 1) % points.size();
    }
}

// The bare form of an item to hit: its shape is its bounding rectangle (QGraphicsItem's
// default), unlike QGraphicsRectItem whose shape test strokes an outline.
class BareRectShapeItem : public QGraphicsItem
{
public:
    explicit BareRectShapeItem(const QRectF& rect) : _rect(rect) {}
    QRectF boundingRect() const override { return _rect; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QRectF _rect;
};

void BM_BareRectShapeHitTest(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto view = newView();
    const std::vector<QRectF> rects = itemRects(view.get(), n);
    QGraphicsScene scene;
    scene.setSceneRect(s_largeSceneRect);
    for (int i = 0; i < n; ++i) {
        auto* item = new BareRectShapeItem(rects[size_t(i)]);
        item->setPos(gridPos(i, n, s_largeSceneRect));
        scene.addItem(item);
    }
    const std::vector<QPointF> points = probePoints();
    benchmark::DoNotOptimize(scene.items(QPointF(0, 0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.itemAt(points[i], QTransform()));
        i = (i + 1) % points.size();
    }
}

} // namespace

BENCHMARK(BM_ShowMap)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_BareItems)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_ShowMapFirstTime)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ShowMapFirstTime)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_BareItemsFirstTime)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BareItemsFirstTime)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ItemMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMapFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BareWholeMapFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_WholeMapFrameFieldsOfView)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_HitTest)->Arg(100000)->Repetitions(5);
BENCHMARK(BM_BareRectShapeHitTest)->Arg(100000)->Repetitions(5);

const char* const s_bareFirst =
    "bare QGraphicsItems (icon scaled once, QStaticText label) added to a new scene, every "
    "label measured with QFontMetrics, index built, the 1000 x 600 middle painted";
const char* const s_bareAgain =
    "the same bare items added again to the same scene with their rectangles known, index "
    "built, the 1000 x 600 middle painted";

ZN_BENCH_RATIO("BM_ShowMapFirstTime/10000", "BM_BareItemsFirstTime/10000", 1.5,
               "first showing of a 10,000-item map, against bare items", s_bareFirst);
ZN_BENCH_TIME_LIMIT_BASE("BM_ShowMapFirstTime/100000", "BM_BareItemsFirstTime/100000", 0,
                         "first showing of a 100,000-item map, ms", s_bareFirst);
ZN_BENCH_RATIO("BM_ShowMap/10000", "BM_BareItems/10000", 1.5,
               "showing a 10,000-item map again, against bare items", s_bareAgain);
ZN_BENCH_TIME_LIMIT_BASE("BM_ShowMap/1000", "BM_BareItems/1000", 0,
                         "showing a 1,000-item map again, ms", s_bareAgain);
ZN_BENCH_TIME_LIMIT_BASE("BM_ShowMap/100000", "BM_BareItems/100000", 0,
                         "showing a 100,000-item map again, ms", s_bareAgain);
ZN_BENCH_RATIO("BM_ShowMap/100000", "BM_ShowMap/10000", 11.0,
               "showing 100,000 items again, against 10,000",
               "ours at 10,000 items: 10 times the items may take at most 11 times as long");
ZN_BENCH_RATIO("BM_ShowMapFirstTime/100000", "BM_ShowMapFirstTime/10000", 11.0,
               "first showing of 100,000 items, against 10,000",
               "ours at 10,000 items, first showing: 10 times the items may take at most 11 "
               "times as long");
ZN_BENCH_COUNTER_LIMIT("BM_ItemMemory/10000", "first showing ratio", 1.25,
                       "heap per item, first showing, against a bare QGraphicsObject item",
                       "bare QGraphicsObject items holding a rectangle at the same places in a "
                       "scene of the same rectangle, index built");
ZN_BENCH_COUNTER_LIMIT("BM_ItemMemory/10000", "ratio", 1.25,
                       "heap per item, showing again, against a bare QGraphicsObject item",
                       "bare QGraphicsObject items holding a rectangle at the same places in a "
                       "scene of the same rectangle, index built");
const char* const s_bareFrame =
    "bare items (icon scaled once to its shown 20 x 20, QStaticText label) over the "
    "picture scaled once to its shown size, all drawn unscaled, in a plain QGraphicsView";
ZN_BENCH_RATIO("BM_WholeMapFrame/10000", "BM_BareWholeMapFrame/10000", 0.25,
               "a whole-map frame at scale 0.8, against bare cached items", s_bareFrame);
ZN_BENCH_TIME_LIMIT_BASE("BM_WholeMapFrame/10000", "BM_BareWholeMapFrame/10000", 16,
                         "a whole-map frame of 10,000 items at scale 0.8, ms", s_bareFrame);
ZN_BENCH_TIME_LIMIT_BASE("BM_WholeMapFrameFieldsOfView/10000/0", "BM_WholeMapFrame/10000", 16,
                         "a whole-map frame of 10,000 items with their fields of view, ms",
                         "the same frame without fields of view");
ZN_BENCH_TIME_LIMIT_BASE("BM_WholeMapFrameFieldsOfView/10000/1", "BM_WholeMapFrame/10000", 0,
                         "a frame of 10,000 items zoomed in past grouping with their fields of "
                         "view, ms",
                         "the whole-map frame without fields of view");
ZN_BENCH_RATIO("BM_HitTest/100000", "BM_BareRectShapeHitTest/100000", 2.0,
               "a press's hit-test, against a bare rectangle-shaped item",
               "itemAt(point) over 100,000 bare QGraphicsItems whose shape is their bounding "
               "rectangle, in a BSP-indexed scene");
