// Painting a name of tens of millions of characters wherever the page draws names: a row of
// the map tree, a map item's label, the breadcrumb, the property form and a popup's title.
// Each case builds the widget and paints it once per iteration.
#include <benchsupport.h>

#include <customizemapnodepropertywidget.h>
#include <customizemapview.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <mygraphicsscene.h>
#include <nodenavigationbar.h>
#include <previewvideownd.h>
#include <pzrecords.h>
#include <treeitemdelegate.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <memory>

namespace {

// QString stores UTF-16, so one name of this length takes about 40 MB, and each deep copy or full
// text layout of it shows up clearly in the timings.
constexpr qsizetype HugeLength = 20'000'000;

// The string is filled on the first call and then shared by reference, so only the first caller
// pays for building it.
const QString& hugeName()
{
    static const QString s_name = QString(HugeLength, QLatin1Char('x'));
    return s_name;
}

// Member order matters: members are destroyed in reverse, so the tree goes before the temporary
// directory that holds its database file. The two node pointers are plain references into the tree
// and are not deleted here.
struct HugeMap
{
    QTemporaryDir dir;
    std::unique_ptr<EMapTree> tree;
    EMapTreeNode* map = nullptr;
    EMapTreeNode* channel = nullptr;
};

// A map and one channel on it, both named hugeName().
HugeMap& hugeMap()
{
    // Built on the first call and kept for the process; a non-null tree marks it as done, so later
    // cases reuse the same nodes.
    static HugeMap s_map;
    if (s_map.tree)
        return s_map;
    s_map.tree = std::make_unique<EMapTree>();
    s_map.tree->setDatabasePath(s_map.dir.filePath(QStringLiteral("emap.sqlite")));
    s_map.tree->create();
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    // The records carry only short names. The huge one is put on both nodes at the end, through
    // DisplayNameRole, once they are in the tree.
    Pz::setFieldText(info.szMapName, QStringLiteral("plan"));
    s_map.map = s_map.tree->createNode(info);
    s_map.tree->addNewNodeTo(nullptr, s_map.map);
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, QStringLiteral("ch-1"));
    Pz::setFieldText(item.szName, QStringLiteral("camera"));
    s_map.channel = s_map.tree->createNode(item);
    s_map.tree->addNewNodeTo(s_map.map, s_map.channel);
    s_map.map->setData(EMapTreeNode::DisplayNameRole, hugeName());
    s_map.channel->setData(EMapTreeNode::DisplayNameRole, hugeName());
    return s_map;
}

void paintWidget(QWidget& widget)
{
    // This replaces any size the caller set: the 800 x 600 map view is painted at 800 x 200.
    widget.resize(800, 200);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // render() paints synchronously into the image, so the widget need not be shown and no event
    // loop has to run.
    widget.render(&image);
    benchmark::DoNotOptimize(image.bits());
}

void BM_TreeRow(benchmark::State& state)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(hugeName()));
    TreeItemDelegate delegate;
    // The delegate is called directly, without a view, so the loop times just its size hint and
    // paint for one row.
    QImage image(400, TreeItemDelegate::rowHeight(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        benchmark::DoNotOptimize(delegate.sizeHint(option, model.index(0, 0)));
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
    }
}

void BM_MapItem(benchmark::State& state)
{
    // Fetched before the loop so that creating the database and nodes stays out of the measured
    // time.
    HugeMap& map = hugeMap();
    for (auto _ : state) {
        CustomizeMapView view;
        // Sized before the map is shown, because the view fixes its scene rectangle from its size
        // at that moment.
        view.resize(800, 600);
        view.showMapNode(map.map);
        paintWidget(view);
    }
}

void BM_Breadcrumb(benchmark::State& state)
{
    HugeMap& map = hugeMap();
    for (auto _ : state) {
        NodeNavigationBar bar;
        bar.setCurrentMapNode(map.map);
        paintWidget(bar);
    }
}

void BM_PropertyForm(benchmark::State& state)
{
    HugeMap& map = hugeMap();
    for (auto _ : state) {
        CustomizeMapNodePropertyWidget form(map.map);
        paintWidget(form);
    }
}

void BM_PopupTitle(benchmark::State& state)
{
    for (auto _ : state) {
        PreviewVideoWnd popup;
        popup.enableTitle(true);
        popup.setTitleText(hugeName());
        paintWidget(popup);
    }
}

} // namespace

// A single iteration timed by wall clock, so a cost paid only on the first paint is not averaged
// away.
BENCHMARK(BM_TreeRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MapItem)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Breadcrumb)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PropertyForm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PopupTitle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Before names were cut these took 5 to 13 seconds each at 20 million characters.
const char* const s_noBaseline =
    "none: an absolute limit on building and painting the widget once with the name";
ZN_BENCH_TIME_LIMIT("BM_TreeRow", 500, "tree row with a huge name", s_noBaseline);
ZN_BENCH_TIME_LIMIT("BM_MapItem", 500, "map item with a huge name", s_noBaseline);
ZN_BENCH_TIME_LIMIT("BM_Breadcrumb", 500, "breadcrumb with a huge name", s_noBaseline);
ZN_BENCH_TIME_LIMIT("BM_PropertyForm", 500, "property form, huge name", s_noBaseline);
ZN_BENCH_TIME_LIMIT("BM_PopupTitle", 500, "popup title, huge name", s_noBaseline);
