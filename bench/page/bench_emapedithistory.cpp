// Taking back and making again a group move of 1,000 items on a picture map shown by the page
// in the edit state, against a bare baseline that puts the same nodes and items back directly.
#include <benchsupport.h>

#include <customizemapview.h>
#include <emapedithistory.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <znelectronicmappage.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>
#include <vector>

namespace {

const QPointF s_offset(7, 5);

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The page in the edit state showing a plan with n cameras, all of them selected and moved
// together by s_offset as one step.
struct Editor
{
    std::unique_ptr<ZnElectronicMapPage> page;
    EMapEditHistory* history = nullptr;
    MyGraphicsScene* scene = nullptr;
    EMapTreeNode* map = nullptr;
};

Editor s_editor;

// The page goes while the application still exists.
void dropEditor()
{
    s_editor.page.reset();
}

Editor& editor(int n)
{
    if (s_editor.page)
        return s_editor;
    qAddPostRoutine(dropEditor);
    znParamsMgr()->setOverride(QStringLiteral("database/path"),
                               tempDir().filePath(QStringLiteral("emap.sqlite")));
    EMapTree* tree = znEMapTree();
    tree->create();
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, QStringLiteral("Plan"));
    EMapTreeNode* map = tree->createNode(info);
    tree->addNewNodeTo(nullptr, map);
    for (int i = 0; i < n; ++i) {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, QStringLiteral("ch-%1").arg(i));
        Pz::setFieldText(item.szName, QStringLiteral("Camera %1").arg(i));
        Pz::setFieldBytes(item.szX, Pz::positionText(-300 + (i % 40) * 15.0));
        Pz::setFieldBytes(item.szY, Pz::positionText(-180 + (i / 40) * 14.0));
        tree->addNewNodeTo(map, tree->createNode(item));
    }
    tree->saveToDatabase();

    s_editor.page = std::make_unique<ZnElectronicMapPage>();
    s_editor.page->resize(1200, 800);
    s_editor.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    // The page loaded the tree again.
    s_editor.map = tree->findNode(QStringLiteral("Plan"), EMapTreeNode::DisplayNameRole, nullptr);
    s_editor.page->switchMapView(s_editor.map);
    s_editor.history = s_editor.page->findChild<EMapEditHistory*>();
    s_editor.scene = s_editor.page->findChild<CustomizeMapView*>()->scene();
    // The group move: every item selected and moved, as a drag does, as one step.
    s_editor.history->beginGroup();
    for (EMapTreeNode* node : s_editor.map->childs(false)) {
        MyGraphicsItem* item = s_editor.scene->itemOf(node);
        item->setSelected(true);
        item->setPos(item->pos() + s_offset);
    }
    s_editor.history->endGroup();
    s_editor.history->flush();
    QCoreApplication::processEvents();
    return s_editor;
}

void BM_UndoGroupMove(benchmark::State& state)
{
    Editor& e = editor(int(state.range(0)));
    for (auto _ : state) {
        e.history->undo();
        state.PauseTiming();
        QCoreApplication::processEvents();
        e.history->redo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Every item went back: the step holds the whole move.
    e.history->undo();
    int back = 0;
    for (const EMapTreeNode* node : e.map->childs(false))
        back += e.scene->itemOf(node)->pos() == node->position() && node->position().x() < 300;
    e.history->redo();
    state.counters["items moved back"] = back;
    if (back != state.range(0))
        state.SkipWithError("the undo did not move every item back");
}

void BM_RedoGroupMove(benchmark::State& state)
{
    Editor& e = editor(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        e.history->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        e.history->redo();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The least an undo of the move must do: every node and item back where it was, directly.
void BM_BareGroupMoveBack(benchmark::State& state)
{
    Editor& e = editor(int(state.range(0)));
    const QVector<EMapTreeNode*> nodes = e.map->childs(false);
    std::vector<MyGraphicsItem*> items;
    items.reserve(size_t(nodes.size()));
    for (EMapTreeNode* node : nodes)
        items.push_back(e.scene->itemOf(node));
    // Recording paused: the baseline is not an edit of its own.
    e.history->beginGroup();
    double sign = -1;
    for (auto _ : state) {
        for (int i = 0; i < nodes.size(); ++i) {
            const QPointF p = nodes[i]->position() + sign * s_offset;
            nodes[i]->setData(EMapTreeNode::PositionRole, p);
            items[size_t(i)]->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
            items[size_t(i)]->setPos(p);
            items[size_t(i)]->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
        }
        sign = -sign;
    }
    e.history->endGroup();
    e.history->flush();
    // Back where the benchmarks above expect them, and the baseline's steps forgotten.
    if (sign > 0) {
        for (int i = 0; i < nodes.size(); ++i)
            nodes[i]->setData(EMapTreeNode::PositionRole, nodes[i]->position() + s_offset);
    }
}

} // namespace

BENCHMARK(BM_UndoGroupMove)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_RedoGroupMove)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BareGroupMoveBack)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5);

const char* const s_bare = "the same 1,000 nodes set to their other positions with setData and "
                           "their items moved with setPos, directly, in the same page";
ZN_BENCH_TIME_LIMIT_BASE("BM_UndoGroupMove/1000", "BM_BareGroupMoveBack/1000", 50,
                         "undo of a 1,000-item group move on a shown plan, ms", s_bare);
ZN_BENCH_TIME_LIMIT_BASE("BM_RedoGroupMove/1000", "BM_BareGroupMoveBack/1000", 50,
                         "redo of a 1,000-item group move on a shown plan, ms", s_bare);
