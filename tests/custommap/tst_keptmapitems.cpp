// Going back to the picture map shown before: the scene puts its items back instead of making
// them again, and each one shows its node as the node is now, whatever happened while the map
// was not shown.
#include "../platform/znlogic/treefixture.h"

#include <customizemapview.h>
#include <mapgroupbadge.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace TreeFixture;

class tst_KeptMapItems : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void goingBackPutsTheItemsBack();
    void editsWhileAwayShow_data();
    void editsWhileAwayShow();
    void hoverAndSelectionStayBehind();
    void groupsComeBackWithTheirItems();
    void giveUpWhileAwayShowsTheNodesAsRestored();
    void reloadWhileAwayDropsWhatWasKept();
    void deletedMapTakesItsKeptItems();
    void nothingKeptWithoutAMapOrZoomedOut_data();
    void nothingKeptWithoutAMapOrZoomedOut();

private:
    void _show();
    // Every child of the floor has one item, showing the child as it is now; nothing else is
    // in the scene but badges and their holder.
    void _verifyFloorItems() const;
    QPoint _iconOnViewport(const EMapTreeNode* node) const;

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    MyGraphicsScene* _scene = nullptr;
    QPointer<EMapTreeNode> _floor;
    QPointer<EMapTreeNode> _lobby;
    QPointer<EMapTreeNode> _camera;
    QPointer<EMapTreeNode> _door;
    QPointer<EMapTreeNode> _storeRoom;
};

void tst_KeptMapItems::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _floor = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    _lobby = addMap(*tree, nullptr, QStringLiteral("Lobby"));
    _camera = addChannel(*tree, _floor, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                         QPointF(100, 50));
    _door = addChannel(*tree, _floor, QStringLiteral("cam-2"), QStringLiteral("Door"),
                       QPointF(-100, 80));
    _storeRoom = addMap(*tree, _floor, QStringLiteral("Store room"), QString(), QPointF(-200, 0));
    addChannel(*tree, _lobby, QStringLiteral("cam-3"), QStringLiteral("Desk"), QPointF(0, 0));
    QVERIFY(_floor && _lobby && _camera && _door && _storeRoom);
    // Saved, so that a give-up has a stored state to go back to.
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));

    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _scene = _view->scene();
}

void tst_KeptMapItems::cleanup()
{
    _view.reset();
    _recorder.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

void tst_KeptMapItems::_show()
{
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    _view->showMapNode(_floor);
}

void tst_KeptMapItems::_verifyFloorItems() const
{
    QCOMPARE(_scene->mapNode(), _floor.data());
    const QVector<EMapTreeNode*>& children = _floor->childs(false);
    int items = 0;
    for (QGraphicsItem* each : _scene->items()) {
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        if (!item) {
            QVERIFY(each->type() == MapGroupBadge::Type || each->type() == MapGroupHolder::Type);
            continue;
        }
        ++items;
        QVERIFY(item->node());
        QVERIFY(children.contains(item->node()));
        QCOMPARE(_scene->itemOf(item->node()), item);
    }
    QCOMPARE(items, children.size());
    for (EMapTreeNode* child : children) {
        const MyGraphicsItem* item = _scene->itemOf(child);
        QVERIFY(item);
        QCOMPARE(item->pos(), child->data(EMapTreeNode::PositionRole).toPointF());
        QCOMPARE(item->label(), child->name());
        QCOMPARE(item->flags(), _scene->itemFlags());
        QVERIFY(!item->isSelected());
        QVERIFY(!item->isHovered());
    }
}

QPoint tst_KeptMapItems::_iconOnViewport(const EMapTreeNode* node) const
{
    const MyGraphicsItem* item = _scene->itemOf(node);
    return _view->graphicsView()->mapFromScene(item->mapToScene(item->iconRect().center()));
}

void tst_KeptMapItems::goingBackPutsTheItemsBack()
{
    _view->showMapNode(_floor);
    // Watched, as a new item could take the old one's address.
    const QPointer<MyGraphicsItem> camera = _scene->itemOf(_camera);
    const QPointer<MyGraphicsItem> door = _scene->itemOf(_door);
    QVERIFY(camera && door);
    _view->showMapNode(_lobby);
    QVERIFY(!_scene->items().contains(camera.data()));
    QVERIFY(!_scene->itemOf(_camera));
    _view->showMapNode(_floor);
    QCOMPARE(_scene->itemOf(_camera), camera.data());
    QCOMPARE(_scene->itemOf(_door), door.data());
    _verifyFloorItems();
    // The node still selects its item from the left bar.
    _camera->announceClick();
    QCOMPARE(_scene->selectedItems(), QList<QGraphicsItem*>({camera.data()}));
}

void tst_KeptMapItems::editsWhileAwayShow_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("renamed") << QStringLiteral("rename");
    QTest::newRow("moved") << QStringLiteral("move");
    QTest::newRow("deleted") << QStringLiteral("delete");
    QTest::newRow("added") << QStringLiteral("add");
    QTest::newRow("moved to the other map") << QStringLiteral("reparent");
    QTest::newRow("edit state entered") << QStringLiteral("state");
}

void tst_KeptMapItems::editsWhileAwayShow()
{
    QFETCH(QString, edit);
    EMapTree* tree = znEMapTree();
    _view->showMapNode(_floor);
    const QPointer<MyGraphicsItem> door = _scene->itemOf(_door);
    const QPointer<MyGraphicsItem> camera = _scene->itemOf(_camera);
    _view->showMapNode(_lobby);
    if (edit == QLatin1String("rename")) {
        _camera->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("North gate, outside"));
    } else if (edit == QLatin1String("move")) {
        _camera->setData(EMapTreeNode::PositionRole, QPointF(-30, -70));
    } else if (edit == QLatin1String("delete")) {
        QVERIFY(tree->deleteNode(_camera, true));
    } else if (edit == QLatin1String("add")) {
        QVERIFY(addChannel(*tree, _floor, QStringLiteral("cam-9"), QStringLiteral("Yard"),
                           QPointF(150, -90)));
    } else if (edit == QLatin1String("reparent")) {
        // On the lobby now: back to the floor without the camera.
        QVERIFY(tree->deleteNode(_camera, true));
        QVERIFY(addChannel(*tree, _lobby, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                           QPointF(20, 20)));
    } else {
        _view->setState(ZN::STATE_EDIT);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _view->showMapNode(_floor);
    _verifyFloorItems();
    // An item that nothing touched is the one shown before.
    QVERIFY(door);
    QCOMPARE(_scene->itemOf(_door), door.data());
    if (edit == QLatin1String("rename")) {
        QCOMPARE(camera->label(), QStringLiteral("North gate, outside"));
        QCOMPARE(camera->boundingRect(), MyGraphicsItem(_view.get(), _camera).boundingRect());
    }
    if (edit == QLatin1String("state"))
        QVERIFY(camera->flags() & QGraphicsItem::ItemIsMovable);
}

void tst_KeptMapItems::hoverAndSelectionStayBehind()
{
    _show();
    QWidget* viewport = _view->graphicsView()->viewport();
    const QPoint onCamera = _iconOnViewport(_camera);
    QTest::mouseMove(viewport, onCamera);
    QTRY_VERIFY(_scene->itemOf(_camera)->isHovered());
    _scene->selectItem(_scene->itemOf(_door));
    const QPointer<MyGraphicsItem> camera = _scene->itemOf(_camera);
    _view->showMapNode(_lobby);
    // The pointer left the map's items with the map.
    QTest::mouseMove(viewport, onCamera + QPoint(300, 200));
    _view->showMapNode(_floor);
    QCOMPARE(_scene->itemOf(_camera), camera.data());
    _verifyFloorItems();
    QVERIFY(_scene->selectedItems().isEmpty());
}

void tst_KeptMapItems::groupsComeBackWithTheirItems()
{
    EMapTree* tree = znEMapTree();
    // A stack of three icons on almost the same spot: one badge at the first zoom level.
    QList<QPointer<EMapTreeNode>> stack = {
        addChannel(*tree, _floor, QStringLiteral("s-1"), QStringLiteral("A"), QPointF(0, 0)),
        addChannel(*tree, _floor, QStringLiteral("s-2"), QStringLiteral("B"), QPointF(6, 4)),
        addChannel(*tree, _floor, QStringLiteral("s-3"), QStringLiteral("C"), QPointF(-5, 8))};
    _show();
    QCOMPARE(int(_scene->badges().size()), 1);
    QCOMPARE(_scene->badges().front()->count(), 3);
    _view->showMapNode(_lobby);
    QVERIFY(_scene->badges().empty());
    // One of the grouped ones goes while the map is away; the badge must not stand for it.
    QVERIFY(tree->deleteNode(stack.takeLast(), true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _view->showMapNode(_floor);
    _verifyFloorItems();
    QCOMPARE(int(_scene->badges().size()), 1);
    const MapGroupBadge* badge = _scene->badges().front();
    QCOMPARE(badge->count(), 2);
    for (const QPointer<EMapTreeNode>& node : stack) {
        const MyGraphicsItem* item = _scene->itemOf(node);
        QVERIFY(std::count(badge->members().begin(), badge->members().end(), item) == 1);
        QVERIFY(!item->isVisible());
    }
    QVERIFY(_scene->itemOf(_camera)->isVisible());
    // What the operator sees: a press on the stack's spot finds the badge.
    const QPoint onBadge = _view->graphicsView()->mapFromScene(badge->pos());
    QCOMPARE(_view->graphicsView()->itemAt(onBadge), static_cast<const QGraphicsItem*>(badge));
}

void tst_KeptMapItems::giveUpWhileAwayShowsTheNodesAsRestored()
{
    EMapTree* tree = znEMapTree();
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    _camera->setData(EMapTreeNode::PositionRole, QPointF(-30, -70));
    _camera->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    QVERIFY(tree->deleteNode(_door, true));
    _view->showMapNode(_lobby);
    tree->giveupSaving();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The door is back, the camera where and as it was saved.
    QVERIFY(_floor);
    _view->showMapNode(_floor);
    _verifyFloorItems();
    QCOMPARE(_floor->childs(false).size(), 3);
    const QVector<EMapTreeNode*>& children = _floor->childs(false);
    const auto camera = std::find_if(children.begin(), children.end(), [](EMapTreeNode* child) {
        return child->name() == QLatin1String("Gate");
    });
    QVERIFY(camera != children.end());
    QCOMPARE(_scene->itemOf(*camera)->pos(), QPointF(100, 50));
}

void tst_KeptMapItems::reloadWhileAwayDropsWhatWasKept()
{
    _view->showMapNode(_floor);
    const QPointer<MyGraphicsItem> camera = _scene->itemOf(_camera);
    _view->showMapNode(_lobby);
    // Saved elsewhere meanwhile: the give-up loads the tree again, every node is new.
    QVERIFY(TestSupport::saveElsewhere(znEMapTree()->databasePath()));
    znEMapTree()->giveupSaving();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!_floor);
    QVERIFY(!camera);
    QVERIFY(_scene->items().isEmpty());
    for (EMapTreeNode* map : znEMapTree()->rootNode()->childs(false)) {
        if (map->name() == QLatin1String("Floor 1"))
            _floor = map;
    }
    QVERIFY(_floor);
    _view->showMapNode(_floor);
    _verifyFloorItems();
}

void tst_KeptMapItems::deletedMapTakesItsKeptItems()
{
    _view->showMapNode(_floor);
    const QPointer<MyGraphicsItem> camera = _scene->itemOf(_camera);
    _view->showMapNode(_lobby);
    QVERIFY(znEMapTree()->deleteMapNode(_floor, true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!_floor);
    QVERIFY(!camera);
    // The map shown is untouched.
    QCOMPARE(_scene->mapNode(), _lobby.data());
    QCOMPARE(_scene->items().size(), 1);
}

void tst_KeptMapItems::nothingKeptWithoutAMapOrZoomedOut_data()
{
    // No map shown (a map deleted, the edits given up) frees the items; zoomed out they would
    // cost more to take out of the scene than to make again.
    QTest::addColumn<bool>("zoomedOut");
    QTest::newRow("no map") << false;
    QTest::newRow("zoomed out") << true;
}

void tst_KeptMapItems::nothingKeptWithoutAMapOrZoomedOut()
{
    QFETCH(bool, zoomedOut);
    _show();
    if (zoomedOut)
        _view->graphicsView()->setZoom(0);
    const QPointer<MyGraphicsItem> camera = _scene->itemOf(_camera);
    _view->showMapNode(zoomedOut ? _lobby.data() : nullptr);
    QVERIFY(!camera);
    _view->showMapNode(_floor);
    _verifyFloorItems();
}

QTEST_MAIN(tst_KeptMapItems)
#include "tst_keptmapitems.moc"
