// The picture map's scene: its rectangle, background, drags and drops, presses, double clicks,
// deletion, look-ups and flags, and how it outlives the nodes it shows.
#include "../platform/znlogic/treefixture.h"

#include <addcustomizedmapdlg.h>
#include <ctreenodeinfo.h>
#include <customizemapnodepropertywidget.h>
#include <customizemapview.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>

#include <QApplication>
#include <QGraphicsSceneDragDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>

using namespace TreeFixture;

namespace {

// The struct is zeroed first because memcpy copies the text without a terminator; the zeros left
// behind it end the string. Each text must therefore be shorter than its field.
__tagPzChannelParam channelParam(const QByteArray& id, const QByteArray& name)
{
    __tagPzChannelParam channel;
    std::memset(&channel, 0, sizeof channel);
    std::memcpy(channel.szChannelId, id.constData(), size_t(id.size()));
    std::memcpy(channel.szChannelName, name.constData(), size_t(name.size()));
    return channel;
}

// Draws the part of the scene inside source onto an image of the given size. The image starts in
// the colour (10, 20, 30), so a pixel that still has this colour was not painted by the scene.
QImage renderScene(QGraphicsScene* scene, const QRectF& source, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    QPainter painter(&image);
    // Ignoring the aspect ratio maps source onto the whole image, so a test can compute pixels
    // directly: pixel x is (scene x - source left) * image width / source width, and the same for
    // y.
    scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), source, Qt::IgnoreAspectRatio);
    return image;
}

} // namespace

// Each test starts from the same small tree made in init: "Floor 1" with one channel and two hot
// regions, and an empty "Lobby". No map is shown at first, because the first one shown fixes the
// scene rectangle and some tests need the moment before.
class tst_MyGraphicsScene : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sceneRectFromFirstViewSize_data();
    void sceneRectFromFirstViewSize();
    void sceneRectStaysFixed();
    void indexFollowsTheMapShown();
    void itemsOfTheMapAtTheirPositions();
    void backgroundWhiteForMissingPicture();
    void backgroundStretchesThePicture_data();
    void backgroundStretchesThePicture();
    void noBackgroundWithoutMap();
    void dragMoveAcceptance_data();
    void dragMoveAcceptance();
    void dropNewChannel();
    void dropExistingChannelMovesIt();
    void dropFromAnotherProcessIgnored();
    void dropHotRegion();
    void pressSelects_data();
    void pressSelects();
    void doubleClicks_data();
    void doubleClicks();
    void deleteAsksForEachHotRegion();
    void deleteOnlyInEditState();
    void findAndSelectItem();
    void itemFlagsByState_data();
    void itemFlagsByState();
    void moveNodeItemByState_data();
    void moveNodeItemByState();
    void destroyedMapClearsScene();
    void removedNodeLeavesScene();
    void clickOnNodeOfMapLeft();
    void reloadClearsScene();
    void renameUpdatesTheIndex();

private:
    // Needed by tests that send real mouse or key events. A failing check inside returns from this
    // helper only, so the calling test goes on with the failure already recorded.
    void _showView();
    // Converts with the view's current scale and scroll position, so call it after the map is
    // shown and the view has its final size; a point taken earlier may miss its item.
    QPoint _viewportPoint(const QPointF& scenePos) const;
    // Sends the event straight to the scene. The source tells where the drag began: a null source
    // is what Qt reports for a drag from another application.
    void _drag(QEvent::Type type, const QMimeData* mime, const QPointF& pos,
               QGraphicsSceneDragDropEvent* event, QWidget* source);

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    // Taken from the view in init and not owned here, so it is good only between init and cleanup.
    MyGraphicsScene* _scene = nullptr;
    // These pointers turn null when their node is destroyed, which the deletion tests use as proof
    // that a node is really gone and not just taken out of its parent.
    QPointer<EMapTreeNode> _floor;
    QPointer<EMapTreeNode> _lobby;
    QPointer<EMapTreeNode> _camera;
    QPointer<EMapTreeNode> _storeRoom;
    QPointer<EMapTreeNode> _office;
};

// The tree is filled before the recorder and the view exist, so the recorder starts without
// notifications from building it. The positions are relative to the scene's centre, which is (0,
// 0): the channel lies right of and below it, "Store room" to the left and "Office" above.
void tst_MyGraphicsScene::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    // Must come before create(), so that the tree works on the database in this test's own
    // directory and no test sees what another one saved.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _floor = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    _lobby = addMap(*tree, nullptr, QStringLiteral("Lobby"));
    _camera = addChannel(*tree, _floor, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                         QPointF(100, 50));
    _storeRoom = addMap(*tree, _floor, QStringLiteral("Store room"), QString(), QPointF(-200, 0));
    _office = addMap(*tree, _floor, QStringLiteral("Office"), QString(), QPointF(0, -150));
    QVERIFY(_floor && _lobby && _camera && _storeRoom && _office);
    // A map added below another map becomes a hot region. The tests on double clicks and deletion
    // depend on this, as hot regions open a map and ask before they go.
    QCOMPARE(_storeRoom->kind(), int(EMapTreeNode::KindHotRegion));

    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    // The size at the first map shown decides the scene rectangle: 0.8 * 1000 = 800 and 0.8 * 600
    // = 480, centred on (0, 0), gives (-400, -240, 800, 480). Nearly all expected coordinates in
    // these tests rest on that rectangle.
    _view->resize(1000, 600);
    _scene = _view->scene();
}

// Takes things down in the reverse order of their use: pop-ups, then the view with its items, then
// the recorder. Deferred deletions run while the database override still holds, and the directory
// goes last.
void tst_MyGraphicsScene::cleanup()
{
    PreviewVideoWnd::clearPopupWnds();
    _view.reset();
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

void tst_MyGraphicsScene::_showView()
{
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    // Sets the size again because a window manager may change it while showing the window, and the
    // tests turn scene points into viewport pixels at this size.
    _view->resize(1000, 600);
}

QPoint tst_MyGraphicsScene::_viewportPoint(const QPointF& scenePos) const
{
    return _view->graphicsView()->mapFromScene(scenePos);
}

// The position is in scene coordinates. The type must be the one the event was built with, since
// here it only decides whether the event starts refused. The event keeps just a pointer to the
// mime data, so the caller has to keep both alive during the call.
void tst_MyGraphicsScene::_drag(QEvent::Type type, const QMimeData* mime, const QPointF& pos,
                                QGraphicsSceneDragDropEvent* event, QWidget* source)
{
    event->setMimeData(mime);
    event->setScenePos(pos);
    event->setSource(source);
    event->setProposedAction(Qt::CopyAction);
    event->setPossibleActions(Qt::CopyAction);
    // Moves start refused, as the view sends them, so that only the scene's answer counts.
    if (type == QEvent::GraphicsSceneDragMove)
        event->setAccepted(false);
    // Delivery is synchronous: when this returns, the scene has handled the event, and the caller
    // can read its accepted flag or look for the new item at once.
    QCoreApplication::sendEvent(_scene, event);
}

void tst_MyGraphicsScene::sceneRectFromFirstViewSize_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("1000x600") << QSize(1000, 600) << QRectF(-400, -240, 800, 480);
    QTest::newRow("1001x601 truncates") << QSize(1001, 601) << QRectF(-400, -240, 800, 480);
    // Both truncations show here: 0.8 * 1004 = 803.2 gives a width of 803, and half of it, 401.5,
    // gives a left edge of -401. The height is 0.8 * 606 = 484.8, so 484, with the top at -242.
    QTest::newRow("odd 0.8 sizes") << QSize(1004, 606) << QRectF(-401, -242, 803, 484);
}

void tst_MyGraphicsScene::sceneRectFromFirstViewSize()
{
    QFETCH(QSize, viewSize);
    QFETCH(QRectF, expected);
    _view->resize(viewSize);
    QCOMPARE(_view->size(), viewSize);
    // Resizing alone must not fix the rectangle; only showing a map does, with the size the view
    // has at that moment.
    QVERIFY(!_scene->isSceneRectFixed());
    _view->showMapNode(_floor);
    QCOMPARE(_scene->sceneRect(), expected);
    QVERIFY(_scene->isSceneRectFixed());
}

// A view of 1600 x 1000 would give a rectangle of 1280 x 800 if it were computed again. Neither
// another map, nor showing no map in between, may cause that, because the positions stored in the
// nodes refer to the first rectangle.
void tst_MyGraphicsScene::sceneRectStaysFixed()
{
    _view->showMapNode(_floor);
    _view->resize(1600, 1000);
    _view->showMapNode(_lobby);
    QCOMPARE(_scene->sceneRect(), QRectF(-400, -240, 800, 480));
    _view->showMapNode(nullptr);
    _view->showMapNode(_floor);
    QCOMPARE(_scene->sceneRect(), QRectF(-400, -240, 800, 480));
}

void tst_MyGraphicsScene::indexFollowsTheMapShown()
{
    // The scene's index is sized for the map shown, not for the first map: a large plan
    // opened after a small one would otherwise share a few dozen cells, and every hover
    // and paint would walk its items cell by cell.
    EMapTreeNode* site = addMap(*znEMapTree(), nullptr, QStringLiteral("Site"));
    // Lays the cameras out in 75 columns and 40 rows, with x from -380 to 360 and y from -230 to
    // 199, so that all 3000 lie inside the scene rectangle.
    for (int i = 0; i < 3000; ++i)
        QVERIFY(addChannel(*znEMapTree(), site, QStringLiteral("site-%1").arg(i),
                           QStringLiteral("Camera %1").arg(i),
                           QPointF(-380 + (i % 75) * 10, -230 + (i / 75) * 11)));
    const QPointF onCamera = _camera->data(EMapTreeNode::PositionRole).toPointF();
    _view->showMapNode(_floor);
    QVERIFY(!_scene->items(onCamera).isEmpty());
    // The depth is read after a look-up, when the index has been built. Depth 5 divides the scene
    // into 2^5 = 32 cells, depth 12 into 4096, which suits the 3000 cameras of the next map.
    QCOMPARE(_scene->bspTreeDepth(), MyGraphicsScene::indexDepthFor(4));
    _view->showMapNode(site);
    // Built on the first look-up (the items are grouped into badges here).
    QVERIFY(!_scene->items(_scene->sceneRect()).isEmpty());
    QCOMPARE(_scene->bspTreeDepth(), 12);
    QCOMPARE(MyGraphicsScene::indexDepthFor(3000), 12);
    _view->showMapNode(_floor);
    QVERIFY(!_scene->items(onCamera).isEmpty());
    // Going back to the small map must lower the depth again, so it is set for each map shown and
    // does not merely grow.
    QCOMPARE(_scene->bspTreeDepth(), 5);
}

// Follows one item through repeated calls of showMapNode: the same map keeps it and clears its
// selection, a new child only adds an item beside it, and another map removes it.
void tst_MyGraphicsScene::itemsOfTheMapAtTheirPositions()
{
    _view->showMapNode(_floor);
    QCOMPARE(_scene->items().size(), 3);
    QCOMPARE(_scene->mapNode(), _floor.data());
    MyGraphicsItem* camera = _scene->itemOf(_camera);
    QVERIFY(camera);
    QCOMPARE(camera->pos(), QPointF(100, 50));
    QCOMPARE(_scene->itemOf(_storeRoom)->pos(), QPointF(-200, 0));
    // Showing the same map again keeps its items while they are all there, unselected.
    camera->setSelected(true);
    // Watched, as a new item could take the old one's address.
    QPointer<MyGraphicsItem> old(camera);
    _view->showMapNode(_floor);
    QCOMPARE(_scene->items().size(), 3);
    QVERIFY(old);
    // The pointer comparison alone would not prove that the item was kept; together with the
    // watched pointer, which is still set, it does.
    QCOMPARE(_scene->itemOf(_camera), camera);
    QVERIFY(!camera->isSelected());
    // A child the scene has not seen gets an item; the others keep theirs.
    EMapTreeNode* added = addChannel(*znEMapTree(), _floor, QStringLiteral("cam-2"),
                                     QStringLiteral("Dock"), QPointF(-50, 60));
    _view->showMapNode(_floor);
    QVERIFY(old);
    QCOMPARE(_scene->itemOf(_camera), camera);
    QCOMPARE(_scene->items().size(), 4);
    QCOMPARE(_scene->itemOf(added)->pos(), QPointF(-50, 60));
    QVERIFY(_scene->itemOf(_camera) != nullptr);
    _view->showMapNode(_lobby);
    // "Lobby" has no children, so anything left here would be an item of the previous map.
    QVERIFY(_scene->items().isEmpty());
}

void tst_MyGraphicsScene::backgroundWhiteForMissingPicture()
{
    _view->showMapNode(_lobby);
    // One scene unit per pixel, with a margin of 10 around the scene rectangle.
    const QImage image = renderScene(_scene, QRectF(-410, -250, 820, 500), QSize(820, 500));
    // Pixel and scene point differ by (410, 250), so this pixel is the scene's centre and (11, 11)
    // is (-399, -239), just inside the corner. The pixel (5, 5) is (-405, -245), outside the
    // rectangle, where the scene must paint nothing.
    QCOMPARE(image.pixelColor(410, 250), QColor(Qt::white));
    QCOMPARE(image.pixelColor(11, 11), QColor(Qt::white));
    QCOMPARE(image.pixelColor(5, 5), QColor(10, 20, 30));
    // The fill covers the outline's left and top edges; right and bottom show the outline.
    QCOMPARE(image.pixelColor(810, 250), QColor(51, 51, 51));
    // Pixel row 490 is scene y 240, the bottom edge of the rectangle; the check before it hits the
    // right edge, at pixel column 810, which is scene x 400.
    QCOMPARE(image.pixelColor(410, 490), QColor(51, 51, 51));
}

void tst_MyGraphicsScene::backgroundStretchesThePicture_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("scale 1") << 1.0;
    QTest::newRow("scaled down") << 0.5;
    QTest::newRow("enlarged") << 3.0;
}

// The picture of 400 x 100 has to grow by 2 across and by 4.8 down. The output scale is varied as
// well, because the painting must stay right when the view is zoomed in or out.
void tst_MyGraphicsScene::backgroundStretchesThePicture()
{
    QFETCH(double, scale);
    // Left half blue, right half green, 4:1: stretched into 800 x 480 without keeping the
    // aspect ratio. The picture is given after the map was added, so the map has no plan of
    // its own and takes the view's rectangle.
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    // The painter is a temporary that ends with this statement, so its drawing is finished before
    // the picture is saved.
    QPainter(&picture).fillRect(200, 0, 200, 100, QColor(0, 255, 0));
    const QString path = _dir->filePath(QStringLiteral("plan.png"));
    QVERIFY(picture.save(path));
    EMapTreeNode* plan = addMap(*znEMapTree(), nullptr, QStringLiteral("Plan"));
    QVERIFY(plan);
    QVERIFY(plan->setData(EMapTreeNode::ImagePathRole, path));
    _view->showMapNode(plan);
    // Decoded on a worker: the scene paints it once it is there.
    QTRY_VERIFY(!plan->picture().isNull());

    const QSize size(int(800 * scale), int(480 * scale));
    const QImage image = renderScene(_scene, QRectF(-400, -240, 800, 480), size);
    // Finds the pixel for a scene point at the tested scale. At 0.5, the point (-10, 230) becomes
    // pixel (195, 235) of an image of 400 x 240.
    const auto at = [&](double x, double y) {
        return image.pixelColor(int((x + 400) * scale), int((y + 240) * scale));
    };
    // The four points check both seams of the stretch. The x values -10 and 10 show that the
    // colours meet at the middle. The y values -230 and 230 lie near the top and bottom edges,
    // where a picture 800 wide with its ratio kept would be only 200 high and would not reach.
    QCOMPARE(at(-390, -230), QColor(0, 0, 255));
    QCOMPARE(at(-10, 230), QColor(0, 0, 255));
    QCOMPARE(at(10, -230), QColor(0, 255, 0));
    QCOMPARE(at(390, 230), QColor(0, 255, 0));
}

// A map without a picture gets a white area with an outline, but with no map shown even these must
// vanish. The second pixel checked is the outline's top-left corner.
void tst_MyGraphicsScene::noBackgroundWithoutMap()
{
    _view->showMapNode(_lobby);
    _view->showMapNode(nullptr);
    const QImage image = renderScene(_scene, QRectF(-410, -250, 820, 500), QSize(820, 500));
    QCOMPARE(image.pixelColor(410, 250), QColor(10, 20, 30));
    QCOMPARE(image.pixelColor(10, 10), QColor(10, 20, 30));
}

// The edges belong to the map: the corners at (-400, -240) and (400, 240) accept a drag, while
// half a unit further out refuses it. A known format and a shown map are both required as well.
void tst_MyGraphicsScene::dragMoveAcceptance_data()
{
    QTest::addColumn<bool>("withMap");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<bool>("accepted");
    const QString channel = QString::fromLatin1(EMapView::s_treeNodeMimeFormat);
    const QString itemType = QString::fromLatin1(EMapView::s_itemTypeMimeFormat);
    QTest::newRow("channel inside") << true << channel << QPointF(10, 10) << true;
    QTest::newRow("template inside") << true << itemType << QPointF(-10, 20) << true;
    QTest::newRow("top-left corner") << true << channel << QPointF(-400, -240) << true;
    QTest::newRow("bottom-right corner") << true << itemType << QPointF(400, 240) << true;
    QTest::newRow("just right of the edge") << true << channel << QPointF(400.5, 0) << false;
    QTest::newRow("just above the edge") << true << itemType << QPointF(0, -240.5) << false;
    QTest::newRow("other payload")
        << true << QStringLiteral("text/plain") << QPointF(0, 0) << false;
    QTest::newRow("no map") << false << channel << QPointF(0, 0) << false;
}

void tst_MyGraphicsScene::dragMoveAcceptance()
{
    QFETCH(bool, withMap);
    QFETCH(QString, format);
    QFETCH(QPointF, pos);
    QFETCH(bool, accepted);
    _view->showMapNode(_floor);
    // A map is shown first and then taken away, so the scene rectangle is already fixed and the
    // position lies inside it. The refusal can then come only from the missing map.
    if (!withMap)
        _view->showMapNode(nullptr);
    QMimeData mime;
    // The payload is the same for each format, because a move is judged by format and position.
    // For a channel a real payload holds an address, so reading this "4" as one during a move
    // would crash.
    mime.setData(format, "4");
    QGraphicsSceneDragDropEvent move(QEvent::GraphicsSceneDragMove);
    _drag(QEvent::GraphicsSceneDragMove, &mime, pos, &move, _view.get());
    QCOMPARE(move.isAccepted(), accepted);
}

// A channel dropped in edit state must become a node of the shown map and an item at the exact
// drop point, fractions included, with the same flags as the items already there.
void tst_MyGraphicsScene::dropNewChannel()
{
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    CTreeNodeInfo channel(channelParam("cam-7", "Dock"));
    QMimeData mime;
    // The payload is the address of the tree entry as decimal text. It has a meaning only in this
    // process and while the local channel object lives, which holds here because the drop is
    // handled before the sending call returns.
    mime.setData(QString::fromLatin1(EMapView::s_treeNodeMimeFormat),
                 QByteArray::number(quintptr(&channel)));
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    _drag(QEvent::GraphicsSceneDrop, &mime, QPointF(-123.5, 87.25), &drop, _view.get());

    EMapTreeNode* node =
        znEMapTree()->findNode(QStringLiteral("cam-7"), EMapTreeNode::ChannelIdRole, _floor);
    QVERIFY(node);
    MyGraphicsItem* item = _scene->itemOf(node);
    QVERIFY(item);
    QCOMPARE(item->pos(), QPointF(-123.5, 87.25));
    QCOMPARE(item->flags(), _scene->itemFlags());
    QCOMPARE(_scene->items().size(), 4);
}

// The map already has a child with the id "cam-1", so the drop must move that node and not add a
// second one. Both counts stay at 3, and the new position reaches the item as well as the node.
void tst_MyGraphicsScene::dropExistingChannelMovesIt()
{
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    CTreeNodeInfo channel(channelParam("cam-1", "Gate"));
    QMimeData mime;
    mime.setData(QString::fromLatin1(EMapView::s_treeNodeMimeFormat),
                 QByteArray::number(quintptr(&channel)));
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    _drag(QEvent::GraphicsSceneDrop, &mime, QPointF(-300, 200), &drop, _view.get());

    QCOMPARE(_scene->items().size(), 3);
    QCOMPARE(_floor->childs(false).size(), 3);
    QCOMPARE(_scene->itemOf(_camera)->pos(), QPointF(-300, 200));
    QCOMPARE(_camera->position(), QPointF(-300, 200));
}

// The same payload as for a new channel, but with a null source. An address from another process
// means nothing in this one, so the scene has to refuse it before it reads the payload.
void tst_MyGraphicsScene::dropFromAnotherProcessIgnored()
{
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    CTreeNodeInfo channel(channelParam("cam-7", "Dock"));
    QMimeData mime;
    mime.setData(QString::fromLatin1(EMapView::s_treeNodeMimeFormat),
                 QByteArray::number(quintptr(&channel)));
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    _drag(QEvent::GraphicsSceneDrop, &mime, QPointF(0, 0), &drop, nullptr);
    QCOMPARE(_scene->items().size(), 3);
    QVERIFY(!znEMapTree()->findNode(QStringLiteral("cam-7"), EMapTreeNode::ChannelIdRole, _floor));
}

void tst_MyGraphicsScene::dropHotRegion()
{
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    // Has to be set up before the drop: the drop opens a modal dialog and does not return until it
    // is closed, so the dialog can only be answered from this callback. It gives the name and
    // presses the button found by its text.
    TestSupport::whenModalShown([](QWidget* modal) {
        auto dlg = qobject_cast<AddCustomizedMapDlg*>(modal);
        if (!dlg)
            return;
        dlg->propertyWidget()->lineEdit(0)->setText(QStringLiteral("Cellar"));
        const auto buttons = dlg->findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->text() == QStringLiteral("Add"))
                QTest::mouseClick(b, Qt::LeftButton);
        }
    });
    QMimeData mime;
    mime.setData(QString::fromLatin1(EMapView::s_itemTypeMimeFormat), "4");
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    // The source is null here too, yet the drop counts: this payload is an item type and holds no
    // address, so it does not matter which process it came from.
    _drag(QEvent::GraphicsSceneDrop, &mime, QPointF(50, -60), &drop, nullptr);

    EMapTreeNode* cellar =
        znEMapTree()->findNode(QStringLiteral("Cellar"), EMapTreeNode::DisplayNameRole, _floor);
    QVERIFY(cellar);
    QCOMPARE(cellar->kind(), int(EMapTreeNode::KindHotRegion));
    MyGraphicsItem* item = _scene->itemOf(cellar);
    QVERIFY(item);
    // The item must stand where the drop happened, although a dialog was opened and answered in
    // between.
    QCOMPARE(item->pos(), QPointF(50, -60));
    QCOMPARE(_scene->items().size(), 4);
}

void tst_MyGraphicsScene::pressSelects_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<int>("expected"); // 0 none, 1 the camera, 2 the map
    QTest::newRow("on an item") << QPointF(100, 50) << 1;
    QTest::newRow("empty inside") << QPointF(300, 200) << 2;
    // The right edge of the scene rectangle is at x 400, so this point is outside the map, and a
    // press there reports neither an item nor the map.
    QTest::newRow("empty outside") << QPointF(450, 0) << 0;
}

void tst_MyGraphicsScene::pressSelects()
{
    QFETCH(QPointF, pos);
    QFETCH(int, expected);
    _view->showMapNode(_floor);
    _showView();
    // Cleared once the map is shown and the window is up, so that only notifications caused by the
    // press are counted.
    _recorder->clear();
    QTest::mouseClick(_view->graphicsView()->viewport(), Qt::LeftButton, {}, _viewportPoint(pos));
    if (expected == 0) {
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 0);
        return;
    }
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 1);
    const void* node = expected == 1 ? static_cast<void*>(_camera.data()) : _floor.data();
    QCOMPARE(_recorder->entries.last().data, node);
    // The cast gives the address of the view's interface base, which can differ from the address
    // of the view object itself and is what the sender is compared as.
    QCOMPARE(_recorder->entries.last().sender, static_cast<IClientUiElement*>(_view.get()));
}

// State 0 is preview and 1 is edit. A hot region opens its map in both states, while a channel
// opens a preview window only in preview state.
void tst_MyGraphicsScene::doubleClicks_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("opensMap");
    QTest::addColumn<bool>("opensPreview");
    QTest::newRow("hot region, preview") << QPointF(-200, 0) << 0 << true << false;
    QTest::newRow("hot region, edit") << QPointF(-200, 0) << 1 << true << false;
    QTest::newRow("channel, preview") << QPointF(100, 50) << 0 << false << true;
    QTest::newRow("channel, edit") << QPointF(100, 50) << 1 << false << false;
    QTest::newRow("background") << QPointF(300, 200) << 0 << false << false;
}

void tst_MyGraphicsScene::doubleClicks()
{
    QFETCH(QPointF, pos);
    QFETCH(int, state);
    QFETCH(bool, opensMap);
    QFETCH(bool, opensPreview);
    _view->setState(ZN::StateType(state));
    _view->showMapNode(_floor);
    _showView();
    _recorder->clear();
    // Pop-ups are counted by a static function and not per view, so the test compares with the
    // count before the double click.
    const int popups = PreviewVideoWnd::popupCount();
    QWidget* viewport = _view->graphicsView()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, _viewportPoint(pos));

    // A double click also includes an ordinary press, which can report a selection. So the test
    // counts only the open notification, and below requires it to be the last one recorded.
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), opensMap ? 1 : 0);
    if (opensMap) {
        const auto& last = _recorder->entries.last();
        QCOMPARE(last.type, ZN::NOTIFY_EMAP_OPEN_MAP);
        QCOMPARE(last.data, static_cast<const void*>(_storeRoom.data()));
    }
    QCOMPARE(PreviewVideoWnd::popupCount(), popups + (opensPreview ? 1 : 0));
    if (opensPreview) {
        const auto windows = _view->findChildren<PreviewVideoWnd*>();
        QCOMPARE(windows.size(), 1);
        // Beside the icon on the screen, never over it.
        MyGraphicsItem* item = _scene->itemOf(_camera);
        QVERIFY(item);
        // Takes the icon from item to scene to viewport coordinates; the next step goes on to the
        // screen, because the frame of a pop-up is given in screen coordinates.
        const QRect icon =
            _view->graphicsView()->mapFromScene(item->mapToScene(item->iconRect())).boundingRect();
        const QRect iconOnScreen(viewport->mapToGlobal(icon.topLeft()), icon.size());
        QVERIFY(!windows.first()->frameGeometry().intersects(iconOnScreen));
        // Not overlapping could also mean above or below the icon. This asks for more: the whole
        // window lies to the right or to the left, sharing no pixel column with the icon.
        QVERIFY(windows.first()->frameGeometry().left() > iconOnScreen.right() ||
                windows.first()->frameGeometry().right() < iconOnScreen.left());
        QCOMPARE(windows.first()->titleText(), QStringLiteral("Gate"));
    }
}

// One key press deletes the whole selection but asks separately for each hot region, so No for one
// must not stop or undo the removal of the others.
void tst_MyGraphicsScene::deleteAsksForEachHotRegion()
{
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    _showView();
    const QList<QGraphicsItem*> all = _scene->items();
    for (QGraphicsItem* item : all)
        item->setSelected(true);
    QCOMPARE(_scene->selectedItems().size(), 3);
    _recorder->clear();

    QStringList shown;
    // The answers are queued before the key press, since each question blocks until it is
    // answered. They are used in order, but the order of the hot regions is not fixed, so the
    // checks below accept either one as the survivor.
    TestSupport::answerModals({QStringLiteral("Yes"), QStringLiteral("No")}, &shown);
    QTest::keyClick(_view->graphicsView(), Qt::Key_Delete);

    const QString question = QStringLiteral("Are you sure about deleting this hot region?");
    QCOMPARE(shown, QStringList({question, question}));
    // The channel went without a question, one hot region on Yes; the other stays selected.
    QVERIFY(!_scene->itemOf(_camera));
    QCOMPARE(_scene->items().size(), 1);
    auto* kept = qgraphicsitem_cast<MyGraphicsItem*>(_scene->items().first());
    QVERIFY(kept && kept->isSelected());
    QVERIFY(kept->node() == _storeRoom || kept->node() == _office);
    // One notification for the channel and one for the hot region answered with Yes; the one that
    // was kept must not be reported.
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), 2);
    QCOMPARE(_floor->childs(false).size(), 1);
    QCOMPARE(_floor->childs(false).first(), kept->node());
    // Deleted nodes leave their parent at once, but the objects are destroyed later. After the
    // flush the comparison of the two negations is true only if exactly one of the hot regions is
    // gone.
    flushDeletes();
    QVERIFY(!_camera);
    QVERIFY(!_storeRoom != !_office);
}

// Selects a hot region on purpose, as in edit state its deletion would open a question. In preview
// state the key must neither ask nor delete.
void tst_MyGraphicsScene::deleteOnlyInEditState()
{
    _view->showMapNode(_floor);
    _showView();
    _scene->selectItem(_scene->itemOf(_storeRoom));
    TestSupport::ModalGuard guard;
    QTest::keyClick(_view->graphicsView(), Qt::Key_Delete);
    QCOMPARE(guard.shown, 0);
    QCOMPARE(_scene->items().size(), 3);
    QCOMPARE(_floor->childs(false).size(), 3);
}

// An empty id and the id of a channel not on this map both give null. Selecting an item replaces
// the whole selection, so the two hot regions selected first must lose theirs.
void tst_MyGraphicsScene::findAndSelectItem()
{
    _view->showMapNode(_floor);
    QVERIFY(!_scene->findItem(QString()));
    QVERIFY(!_scene->findItem(QStringLiteral("cam-2")));
    MyGraphicsItem* camera = _scene->findItem(QStringLiteral("cam-1"));
    QCOMPARE(camera, _scene->itemOf(_camera));

    _scene->itemOf(_storeRoom)->setSelected(true);
    _scene->itemOf(_office)->setSelected(true);
    _scene->selectItem(camera);
    QCOMPARE(_scene->selectedItems(), QList<QGraphicsItem*>({camera}));
}

void tst_MyGraphicsScene::itemFlagsByState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("flags");
    const int preview = QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable;
    const int edit =
        preview | QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemSendsGeometryChanges;
    QTest::newRow("preview") << 0 << preview;
    QTest::newRow("edit") << 1 << edit;
    // Only the edit value makes items movable. This row begins in edit state, so it also shows
    // that an unknown value takes the edit flags away again.
    QTest::newRow("another value is preview") << 7 << preview;
}

// The first state is the opposite of the one tested, so existing items must really change their
// flags; otherwise the check would pass without any update.
void tst_MyGraphicsScene::itemFlagsByState()
{
    QFETCH(int, state);
    QFETCH(int, flags);
    // Items made in one state get the other's flags when the state changes.
    _view->setState(state == 1 ? ZN::STATE_PREVIEW : ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    _view->setState(ZN::StateType(state));
    const QList<QGraphicsItem*> all = _scene->items();
    QCOMPARE(all.size(), 3);
    for (QGraphicsItem* item : all)
        QCOMPARE(int(item->flags()), flags);
    // And items made afterwards too.
    _view->showMapNode(_floor);
    QCOMPARE(int(_scene->itemOf(_camera)->flags()), flags);
}

void tst_MyGraphicsScene::moveNodeItemByState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QPointF>("itemPos");
    QTest::addColumn<QPointF>("nodePos");
    QTest::newRow("edit writes") << 1 << QPointF(20, 30) << QPointF(20, 30) << QPointF(20, 30);
    // The y value 1000 is far below the map and is cut to 228, which is 12 above the bottom edge
    // at 240. The node gets the cut value too, so item and node agree.
    QTest::newRow("edit clamps") << 1 << QPointF(0, 1000) << QPointF(0, 228) << QPointF(0, 228);
    // In preview state the item goes exactly where it is told, even outside the map, and the node
    // keeps its stored place.
    QTest::newRow("preview keeps the node")
        << 0 << QPointF(0, 1000) << QPointF(0, 1000) << QPointF(100, 50);
}

void tst_MyGraphicsScene::moveNodeItemByState()
{
    QFETCH(int, state);
    QFETCH(QPointF, to);
    QFETCH(QPointF, itemPos);
    QFETCH(QPointF, nodePos);
    _view->setState(ZN::StateType(state));
    _view->showMapNode(_floor);
    _scene->moveNodeItem(_camera, to);
    QCOMPARE(_scene->itemOf(_camera)->pos(), itemPos);
    QCOMPARE(_camera->position(), nodePos);
}

void tst_MyGraphicsScene::destroyedMapClearsScene()
{
    // The view shows a hot region; its parent map is deleted with everything under it, and
    // the page never tells this (hidden) view.
    _view->showMapNode(_floor);
    _view->showMapNode(_storeRoom);
    addChannel(*znEMapTree(), _storeRoom, QStringLiteral("cam-5"), QStringLiteral("Shelf"));
    // The channel was added after the map was shown, so the map is shown again to give it an item;
    // that item must disappear together with the map.
    _view->showMapNode(_storeRoom);
    QCOMPARE(_scene->items().size(), 1);
    QVERIFY(znEMapTree()->deleteMapNode(_floor, false));
    flushDeletes();
    // The parent map was deleted, and the hot region shown went with it. The scene has to notice
    // the end of its own map by itself and drop the items and the map pointer.
    QVERIFY(!_storeRoom);
    QVERIFY(_scene->items().isEmpty());
    QVERIFY(!_scene->mapNode());
    const QImage image = renderScene(_scene, QRectF(-410, -250, 820, 500), QSize(820, 500));
    QCOMPARE(image.pixelColor(410, 250), QColor(10, 20, 30));
    // The scene still works for the next map.
    _view->showMapNode(_lobby);
    QCOMPARE(_scene->mapNode(), _lobby.data());
}

void tst_MyGraphicsScene::clickOnNodeOfMapLeft()
{
    // Shown, left, shown again, left: a click on a node of the map left selects nothing on the
    // map shown now, and on the map shown again each click selects once.
    _view->showMapNode(_floor);
    _view->showMapNode(_lobby);
    _view->showMapNode(_floor);
    int selections = 0;
    // Connected after the maps have been switched, so that only selection changes from the clicks
    // are counted. If showing the map a second time had left an extra connection to the node, one
    // click could be handled twice.
    connect(_scene, &QGraphicsScene::selectionChanged, this, [&selections]() { ++selections; });
    _camera->announceClick();
    QCOMPARE(_scene->selectedItems(), QList<QGraphicsItem*>({_scene->itemOf(_camera)}));
    QCOMPARE(selections, 1);
    _view->showMapNode(_lobby);
    // These nodes still exist and still report clicks, but the scene now shows "Lobby" and must
    // have stopped listening to them.
    _camera->announceClick();
    _storeRoom->announceClick();
    QVERIFY(_scene->selectedItems().isEmpty());
}

// The item must be gone as soon as the node is deleted, before the deferred deletions run;
// otherwise the scene could paint or look up an item whose node is about to be destroyed.
void tst_MyGraphicsScene::removedNodeLeavesScene()
{
    _view->showMapNode(_floor);
    QPointer<MyGraphicsItem> item = _scene->itemOf(_camera);
    QVERIFY(item);
    QVERIFY(znEMapTree()->deleteNode(_camera, false));
    QVERIFY(!item);
    QCOMPARE(_scene->items().size(), 2);
    flushDeletes();
    // A click reported by the dead node's successor at the same address must not reach a
    // stale entry; and the remaining items still answer their nodes.
    _storeRoom->announceClick();
    QCOMPARE(_scene->selectedItems(), QList<QGraphicsItem*>({_scene->itemOf(_storeRoom)}));
}

void tst_MyGraphicsScene::reloadClearsScene()
{
    _view->showMapNode(_floor);
    _showView();
    // Saved elsewhere meanwhile: the give-up loads the tree again.
    QVERIFY(TestSupport::saveElsewhere(znEMapTree()->databasePath()));
    znEMapTree()->giveupSaving();
    // No flush is needed here: the reload destroys the old nodes before it returns, so the scene
    // must have let go of them by then.
    QVERIFY(!_floor);
    QVERIFY(_scene->items().isEmpty());
    QVERIFY(!_scene->mapNode());
    // Painting after the reload touches nothing that is gone.
    _view->graphicsView()->viewport()->repaint();
}

// The scene finds items through an index that remembers where each one lies. If an item grew
// without announcing the change, the index would keep the old area, and the newly covered part
// could not be clicked or repainted properly.
void tst_MyGraphicsScene::renameUpdatesTheIndex()
{
    _view->showMapNode(_floor);
    MyGraphicsItem* item = _scene->itemOf(_camera);
    const QRectF before = item->sceneBoundingRect();
    // Build the index with the short name first.
    QCOMPARE(_scene->items(item->pos()), QList<QGraphicsItem*>({item}));
    _camera->setData(EMapTreeNode::DisplayNameRole,
                     QStringLiteral("Gate of the north loading dock, camera two"));
    const QRectF after = item->sceneBoundingRect();
    // Makes sure that the longer name really widens the item by a clear margin; without that, the
    // point chosen below could lie inside the old rectangle and prove nothing.
    QVERIFY(after.width() > before.width() + 100);
    QCOMPARE(item->pos(), QPointF(100, 50));
    // A point that only the new rectangle covers finds the item: the index followed.
    const QPointF farRight(after.right() - 2, item->pos().y());
    QVERIFY(!before.contains(farRight));
    QCOMPARE(_scene->items(farRight), QList<QGraphicsItem*>({item}));
    QCOMPARE(item->label(), _camera->name());
}

// Creates the application object and runs the slots, with init and cleanup around each data row,
// so rows do not share a tree or a view.
QTEST_MAIN(tst_MyGraphicsScene)
#include "tst_mygraphicsscene.moc"
