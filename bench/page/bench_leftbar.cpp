// The left bar's map tree on a large tree: a drop's model rebuild plus the next paint against
// the bare form (a minimal model over the same nodes reset in a plain QTreeView, the same maps
// expanded again, painted), and a wheel step through the fully expanded tree.
#include <benchsupport.h>

#include <emaptree.h>
#include <emaptreenode.h>
#include <leftbar.h>
#include <minimalnodemodel.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <znvideotreeview.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

constexpr int ChannelsPerMap = 100;
// The maps an operator keeps open while placing cameras.
constexpr int ExpandedMaps = 5;

const QString s_rebuildLine = QStringLiteral("_eMapModel rebuild\n");
int s_rebuilds = 0;

// Counts the left bar's rebuild line instead of printing it once per iteration; everything
// else goes to stderr as usual.
void countRebuilds(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg && message == s_rebuildLine) {
        ++s_rebuilds;
        return;
    }
    fprintf(stderr, "%s\n", qPrintable(message));
}

EMapTreeNode* newChannel(const QString& id, const QString& name)
{
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, id);
    Pz::setFieldText(item.szName, name);
    return znEMapTree()->createNode(item);
}

// The process's map tree with nodes / ChannelsPerMap maps of ChannelsPerMap channels, built
// through the same records the page uses; once per size.
void buildTree(int nodes)
{
    static int s_built = -1;
    if (s_built == nodes)
        return;
    static QTemporaryDir dir;
    znParamsMgr()->setOverride(QStringLiteral("database/path"),
                               dir.filePath(QStringLiteral("leftbar-%1.sqlite").arg(nodes)));
    EMapTree* tree = znEMapTree();
    tree->create();
    const int maps = qMax(1, nodes / ChannelsPerMap);
    for (int m = 0; m < maps; ++m) {
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        Pz::setFieldText(info.szMapName, QStringLiteral("Floor %1").arg(m));
        EMapTreeNode* map = tree->createNode(info);
        tree->addNewNodeTo(nullptr, map);
        for (int c = 0; c < ChannelsPerMap; ++c)
            tree->addNewNodeTo(map,
                               newChannel(QStringLiteral("ch-%1-%2").arg(m).arg(c),
                                          QStringLiteral("Camera %1 on floor %2").arg(c).arg(m)));
    }
    s_built = nodes;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tree as the operator has it open: the first maps expanded, drawn.
void openAsOperator(QTreeView* view)
{
    QAbstractItemModel* model = view->model();
    for (int i = 0; i < ExpandedMaps && i < model->rowCount(); ++i)
        view->expand(model->index(i, 0));
    view->viewport()->repaint();
}

// The left bar as the operator has it while placing cameras, shown and loaded.
void showLeftBar(LeftBar* bar)
{
    bar->setState(ZN::STATE_EDIT);
    bar->resize(220, 900);
    bar->show();
    while (!bar->windowHandle() || !bar->windowHandle()->isExposed() ||
           bar->videoTreeView()->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_LeftBarDropRebuildPaint(benchmark::State& state)
{
    buildTree(int(state.range(0)));
    EMapTree* tree = znEMapTree();
    LeftBar bar;
    showLeftBar(&bar);
    QTreeView* view = bar.mapTreeView();
    EMapTreeNode* map = tree->rootNode()->childs(false).first();
    openAsOperator(view);

    const QtMessageHandler previous = qInstallMessageHandler(countRebuilds);
    s_rebuilds = 0;
    PaintCounter painted;
    view->viewport()->installEventFilter(&painted);
    std::chrono::steady_clock::duration timed{};
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EMapTreeNode* node = newChannel(QStringLiteral("dropped-%1").arg(n),
                                        QStringLiteral("Dropped camera %1").arg(n));
        ++n;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        tree->addNewNodeTo(map, node);
        view->viewport()->repaint();
        timed += std::chrono::steady_clock::now() - start;

        state.PauseTiming();
        // Back to the same tree, open as before, without a rebuild of the left bar's own.
        tree->deleteNode(node, true);
        flushDeletes();
        openAsOperator(view);
        state.ResumeTiming();
    }
    qInstallMessageHandler(previous);
    view->viewport()->removeEventFilter(&painted);
    // One paint after each drop, one more for each reopening.
    if (painted.paints < 2 * n)
        state.SkipWithError("the map tree was not painted after every drop");
    if (s_rebuilds != n)
        state.SkipWithError("the left bar did not rebuild on every drop");
    if (view->visualRect(view->model()->index(0, 0)).isEmpty())
        state.SkipWithError("the map tree was not laid out");
    state.counters["ms per rebuild"] =
        std::chrono::duration<double, std::milli>(timed).count() / qMax(1, n);
}

// The bare form of a drop: the node added to the same tree, a minimal model over the nodes
// reset, a plain QTreeView of the same size expanding the same maps again, and its paint.
void BM_BareTreeDropRebuildPaint(benchmark::State& state)
{
    buildTree(int(state.range(0)));
    EMapTree* tree = znEMapTree();
    // A viewport as large as the left bar's map tree has: as many rows and pixels painted.
    QSize viewportSize;
    {
        LeftBar bar;
        showLeftBar(&bar);
        viewportSize = bar.mapTreeView()->viewport()->size();
    }
    flushDeletes();
    MinimalNodeModel model;
    model.setRoot(tree->rootNode());
    QTreeView view;
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setFrameShape(QFrame::NoFrame);
    view.setModel(&model);
    view.resize(viewportSize);
    view.show();
    while (!view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EMapTreeNode* map = tree->rootNode()->childs(false).first();
    openAsOperator(&view);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EMapTreeNode* node = newChannel(QStringLiteral("dropped-%1").arg(n),
                                        QStringLiteral("Dropped camera %1").arg(n));
        ++n;
        state.ResumeTiming();
        tree->addNewNodeTo(map, node);
        model.setRoot(tree->rootNode());
        openAsOperator(&view);
        state.PauseTiming();
        tree->deleteNode(node, true);
        flushDeletes();
        model.setRoot(tree->rootNode());
        openAsOperator(&view);
        state.ResumeTiming();
    }
    if (view.visualRect(model.index(0, 0, QModelIndex())).isEmpty())
        state.SkipWithError("the bare tree was not laid out");
}

// One notch of the mouse wheel over the map tree with every map expanded, and the paint the
// event loop then runs: the view moves what it has drawn and paints the rows brought in, and
// the scroll bar. Walks down from the middle of the tree and back, so every step scrolls.
void BM_MapTreeScrollStep(benchmark::State& state)
{
    buildTree(int(state.range(0)));
    LeftBar bar;
    bar.resize(220, 900);
    bar.show();
    while (!bar.windowHandle() || !bar.windowHandle()->isExposed() ||
           bar.videoTreeView()->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QTreeView* view = bar.mapTreeView();
    view->expandAll();
    QScrollBar* scroll = view->verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    QCoreApplication::processEvents();
    PaintCounter painted;
    view->viewport()->installEventFilter(&painted);
    const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
    const int first = scroll->value();
    int notch = -120; // towards the end of the tree
    int moved = 0;
    for (auto _ : state) {
        if (scroll->value() >= first + 3000)
            notch = 120;
        else if (scroll->value() <= first)
            notch = -120;
        const int before = scroll->value();
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notch),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        moved += scroll->value() != before ? 1 : 0;
    }
    view->viewport()->removeEventFilter(&painted);
    if (moved != int(state.iterations()))
        state.SkipWithError("a wheel step did not scroll the map tree");
    if (painted.paints < int(state.iterations()))
        state.SkipWithError("the map tree was not painted after every step");
    if (view->model()->rowCount() != state.range(0) / ChannelsPerMap)
        state.SkipWithError("the map tree does not show the tree asked for");
}

} // namespace

// Short cases are repeated and compared by their medians.
BENCHMARK(BM_LeftBarDropRebuildPaint)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_BareTreeDropRebuildPaint)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_MapTreeScrollStep)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5);

ZN_BENCH_RATIO("BM_LeftBarDropRebuildPaint/100000", "BM_BareTreeDropRebuildPaint/100000", 2.0,
               "left bar drop rebuild+paint vs a bare tree view",
               "the node added to the same tree, a 40-line QAbstractItemModel over the nodes "
               "reset in a plain QTreeView with a viewport of the same size, the same 5 maps "
               "expanded again, repainted");
ZN_BENCH_COUNTER_LIMIT("BM_LeftBarDropRebuildPaint/100000", "ms per rebuild", 100,
                       "left bar drop rebuild+paint, ms (100,000 nodes)",
                       "none: the drop's own time, without the tree's bookkeeping between drops");
ZN_BENCH_TIME_LIMIT("BM_MapTreeScrollStep/100000", 2.0,
                    "map tree wheel step + paint, ms (100,000 nodes)",
                    "none: an absolute limit on one wheel notch and the paint it schedules");
