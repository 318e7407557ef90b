// The picture-map view: its layout, showing and clearing maps, state and notifications, the
// zoom kept in step with the compass, panning from the compass pad, and pictures decoded
// while the map is already shown.
#include "../platform/znlogic/treefixture.h"

#include <compassbar.h>
#include <ctreenodeinfo.h>
#include <customizemapview.h>
#include <mappicturenote.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <cstring>
#include <memory>

using namespace TreeFixture;

namespace {

// The struct is zeroed first because memcpy copies only the id's bytes and no terminator: "cam-1"
// fills five bytes and the zero after them ends the string. The id therefore has to be shorter
// than szChannelId. An empty id leaves the field all zero.
__tagPzChannelParam channelParam(const QByteArray& id)
{
    __tagPzChannelParam channel;
    std::memset(&channel, 0, sizeof channel);
    std::memcpy(channel.szChannelId, id.constData(), size_t(id.size()));
    return channel;
}

// One solid colour lets a single pixel identify the picture, and PNG is lossless, so the colour
// read back can be compared exactly. The result of save() is returned for the caller to verify,
// since a missing file would otherwise only show up later as a picture that never appears.
bool writeFilled(const QString& path, QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// The colour at the middle of the view's viewport as painted now.
QColor centreColour(CustomizeMapView* view)
{
    QWidget* viewport = view->graphicsView()->viewport();
    // grab() renders the widget at once instead of waiting for a paint event, so the result
    // reflects the state at the call without running the event loop. The middle is taken from the
    // image's own size, which keeps it correct when the device pixel ratio is not 1.
    const QImage shot = viewport->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// Sends one wheel turn to the middle of the viewport, where a scroll area receives its wheel
// events. A delta of 120 is one notch of an ordinary mouse, positive being away from the user.
// sendEvent() delivers synchronously, so the event can live on the stack and callers can check the
// zoom on the next line.
void wheel(QWidget* viewport, int delta)
{
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

// Each test, and each data row of a test, gets a fresh tree, recorder and view from init() and
// gives them up in cleanup(). Tests drive the view through its public calls, notifications or
// simulated input, then compare the scene, the scroll bars, the compass and the recorded
// notifications. Those that read pixels, scroll ranges or clicks call _show() first; the rest work
// on a view that was never shown.
class tst_CustomizeMapView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout();
    void showAndClearMap();
    void anotherMapKeepsZoomAndScroll();
    void stateReappliesFlags();
    void deleteCommand_data();
    void deleteCommand();
    void channelChosenInVideoTree_data();
    void channelChosenInVideoTree();
    void wheelMovesSliderOnly();
    void compassZoomsViewOnce_data();
    void compassZoomsViewOnce();
    void panFromCompassPad_data();
    void panFromCompassPad();
    void otherDirectionsDoNothing();
    void hiddenViewSurvivesDeletedMap();
    void pictureShowsWhenDecoded();
    void switchingMapsWhileDecoding();
    void destroyedWhileDecoding_data();
    void destroyedWhileDecoding();

private:
    void _show();

    // Holds the database and the pictures written by the tests, so it is released last in
    // cleanup().
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    // The nodes are not owned here. QPointer turns null when a node is destroyed, which is how the
    // deletion tests see that a map is really gone.
    QPointer<EMapTreeNode> _floor;
    QPointer<EMapTreeNode> _lobby;
    QPointer<EMapTreeNode> _camera;
    QPointer<EMapTreeNode> _storeRoom;
};

// Builds two top-level maps: "Floor 1", holding the camera "Gate" and the map "Store room", and
// "Lobby", which starts empty. Expected counts throughout the tests follow from this, such as two
// scene items for the floor, so a node added here changes them.
void tst_CustomizeMapView::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    // The override goes in before create(), so the temporary database path is already in force
    // when the tree is set up.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _floor = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    _lobby = addMap(*tree, nullptr, QStringLiteral("Lobby"));
    _camera = addChannel(*tree, _floor, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                         QPointF(100, 50));
    _storeRoom = addMap(*tree, _floor, QStringLiteral("Store room"), QString(), QPointF(-200, 0));
    QVERIFY(_floor && _lobby && _camera && _storeRoom);
    // Created after the nodes and before the view, so building the tree leaves no entries here.
    // Tests that count from zero rely on this; others call clear() just before the step they
    // measure.
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    // A fixed size keeps the geometry and the scroll ranges reproducible between runs.
    _view->resize(1000, 600);
}

// The view goes first, while the nodes it shows and the recorder still exist. Deferred deletions
// are then run before the path override and the directory are taken away. A test may already have
// reset the view itself; a second reset() does nothing.
void tst_CustomizeMapView::cleanup()
{
    _view.reset();
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

// Waits until the window is exposed, so that layout and scroll ranges are settled before a test
// measures them. A failing QVERIFY returns from this helper only: the failure is recorded, but the
// calling test carries on.
void tst_CustomizeMapView::_show()
{
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
}

void tst_CustomizeMapView::layout()
{
    _show();
    QCOMPARE(_view->graphicsView()->parentWidget(), _view.get());
    QCOMPARE(_view->compassBar()->parentWidget(), _view.get());
    QCOMPARE(_view->scene()->parent(), _view.get());
    QCOMPARE(_view->graphicsView()->scene(), _view->scene());
    // A one-pixel margin is left on each side: a view of 1000 by 600 gives a graphics view at (1,
    // 1) sized 998 by 598.
    QCOMPARE(_view->graphicsView()->geometry(), _view->rect().adjusted(1, 1, -1, -1));
    QCOMPARE(_view->compassBar()->pos(), QPoint(21, 21));
    QCOMPARE(_view->compassBar()->size(), _view->compassBar()->sizeHint());
    // Floating above the map: the compass is the one that takes a click on it.
    const QPoint onCompass = _view->compassBar()->geometry().center();
    // childAt() takes a point in the view's coordinates, which geometry() already uses, and
    // returns the innermost child there. That may be a button inside the compass, hence the
    // ancestor check.
    QWidget* hit = _view->childAt(onCompass);
    QVERIFY(hit && (hit == _view->compassBar() || _view->compassBar()->isAncestorOf(hit)));
    QCOMPARE(_view->graphicsView()->zoom(), 1);
    QCOMPARE(_view->compassBar()->zoomValue(), 1);
}

void tst_CustomizeMapView::showAndClearMap()
{
    // The spy is attached before the first map is shown, so its count of two covers both showing
    // the floor and clearing it.
    QSignalSpy shown(_view.get(), &EMapView::mapShowed);
    _view->showMapNode(_floor);
    // Only the map's children become items, here the camera and the store room; the map itself
    // adds none.
    QCOMPARE(_view->scene()->items().size(), 2);
    QCOMPARE(_view->mapNode(), _floor.data());
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 1);
    QCOMPARE(_recorder->entries.last().data, static_cast<const void*>(_floor.data()));

    _view->showMapNode(nullptr);
    QVERIFY(_view->scene()->items().isEmpty());
    QVERIFY(!_view->scene()->mapNode());
    QVERIFY(!_view->mapNode());
    QCOMPARE(shown.count(), 2);
    // Clearing is announced like any other change: the signal carries a null node, and the
    // recorder receives a second selection entry with null data.
    QCOMPARE(shown.last().first().value<EMapTreeNode*>(), nullptr);
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 2);
    QCOMPARE(_recorder->entries.last().data, nullptr);
}

void tst_CustomizeMapView::anotherMapKeepsZoomAndScroll()
{
    _show();
    _view->showMapNode(_floor);
    _view->graphicsView()->setZoom(4);
    QScrollBar* h = _view->graphicsView()->horizontalScrollBar();
    QScrollBar* v = _view->graphicsView()->verticalScrollBar();
    // Zoom 4 has to make the map wider than the viewport. With a range of more than 200 the offset
    // of 123 set next fits without being clamped, so finding it again later means something.
    QVERIFY(h->maximum() > h->minimum() + 200);
    h->setValue(h->minimum() + 123);
    v->setValue(v->minimum() + 45);
    _view->showMapNode(_lobby);
    QCOMPARE(_view->graphicsView()->zoom(), 4);
    // Offsets are measured from each bar's minimum, so the check holds even if the range starts
    // elsewhere for the other map.
    QCOMPARE(h->value(), h->minimum() + 123);
    QCOMPARE(v->value(), v->minimum() + 45);
}

void tst_CustomizeMapView::stateReappliesFlags()
{
    _view->showMapNode(_floor);
    // This pointer is used across both setState() calls, so the test depends on the existing items
    // being kept and only their flags being changed.
    MyGraphicsItem* camera = _view->scene()->itemOf(_camera);
    QVERIFY(!(camera->flags() & QGraphicsItem::ItemIsMovable));
    _view->setState(ZN::STATE_EDIT);
    QCOMPARE(_view->state(), ZN::STATE_EDIT);
    QVERIFY(camera->flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(camera->flags() & QGraphicsItem::ItemSendsGeometryChanges);
    _view->setState(ZN::STATE_PREVIEW);
    // The whole flag set is compared, not single bits, so returning to preview must remove both
    // the movable and the geometry-change flag and leave nothing extra behind.
    QCOMPARE(int(camera->flags()),
             int(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable));
}

// States are passed as plain integers and cast to ZN::StateType in the test, 1 for edit and 0 for
// preview. Only the item command in edit state deletes; the map command must leave the selected
// item alone.
void tst_CustomizeMapView::deleteCommand_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("edit, delete item") << 1 << int(CmdDeleteEMapItem) << true;
    QTest::newRow("preview, delete item") << 0 << int(CmdDeleteEMapItem) << false;
    QTest::newRow("edit, delete map") << 1 << int(CmdDeleteEMap) << false;
}

void tst_CustomizeMapView::deleteCommand()
{
    QFETCH(int, state);
    QFETCH(int, command);
    QFETCH(bool, deletes);
    _view->setState(ZN::StateType(state));
    _view->showMapNode(_floor);
    _view->scene()->selectItem(_view->scene()->itemOf(_camera));
    // The guard has to exist before the command is sent, as it counts the modal dialogs shown from
    // then on. The expected count is zero in each row, including the one that deletes.
    TestSupport::ModalGuard guard;
    EMapToolBarCommand record;
    record.command = command;
    const ZN::_NOTIFY_PARAM param{ZN::NOTIFY_TOOLBAR_COMMAND, &record};
    // Showing the map and selecting the camera come before this, so their entries are dropped and
    // only the command's effect is counted.
    _recorder->clear();
    _view->setNotify(&param);
    QCOMPARE(guard.shown, 0);
    QCOMPARE(_view->scene()->itemOf(_camera) == nullptr, deletes);
    // The floor starts with two children. Deleting the camera leaves the store room, so the count
    // is 1; otherwise it stays 2.
    QCOMPARE(_floor->childs(false).size(), deletes ? 1 : 2);
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), deletes ? 1 : 0);
}

void tst_CustomizeMapView::channelChosenInVideoTree_data()
{
    QTest::addColumn<QByteArray>("channelId");
    QTest::addColumn<bool>("isChannel");
    QTest::addColumn<bool>("found");
    QTest::newRow("on the map") << QByteArray("cam-1") << true << true;
    QTest::newRow("not on the map") << QByteArray("cam-9") << true << false;
    QTest::newRow("a device") << QByteArray() << false << false;
}

// A channel on the shown map replaces the selection; an unknown channel or a device must change
// nothing and notify no one.
void tst_CustomizeMapView::channelChosenInVideoTree()
{
    QFETCH(QByteArray, channelId);
    QFETCH(bool, isChannel);
    QFETCH(bool, found);
    _view->showMapNode(_floor);
    MyGraphicsScene* scene = _view->scene();
    // Selecting another item beforehand gives both outcomes something to prove: it must lose the
    // selection when the channel is found and keep it when it is not.
    scene->itemOf(_storeRoom)->setSelected(true);
    std::unique_ptr<CTreeNodeInfo> info =
        isChannel ? std::make_unique<CTreeNodeInfo>(channelParam(channelId))
                  : std::make_unique<CTreeNodeInfo>(TREE_NODE_DEVICE, QStringLiteral("NVR"));
    // The parameter carries a raw pointer, so info has to stay alive until setNotify() returns.
    const ZN::_NOTIFY_PARAM param{ZN::NOTIFY_EMAP_CHANNEL_SELECTED, info.get()};
    _recorder->clear();
    _view->setNotify(&param);
    if (!found) {
        QCOMPARE(_recorder->entries.size(), 0);
        QCOMPARE(scene->selectedItems(), QList<QGraphicsItem*>({scene->itemOf(_storeRoom)}));
        return;
    }
    QCOMPARE(scene->selectedItems(), QList<QGraphicsItem*>({scene->itemOf(_camera)}));
    // Moving the selection from the store room to the camera must give one entry in total, with
    // none for the item that was deselected.
    QCOMPARE(_recorder->entries.size(), 1);
    QCOMPARE(_recorder->entries.first().type, ZN::NOTIFY_EMAP_NODE_SELECTED);
    QCOMPARE(_recorder->entries.first().data, static_cast<const void*>(_camera.data()));
}

// The zoom goes from 1 to 2, 3 and back to 2, so the view reports three changes. The compass
// follows each step but must not emit its own zoomChanged, which would send the change back to the
// view.
void tst_CustomizeMapView::wheelMovesSliderOnly()
{
    _show();
    _view->showMapNode(_floor);
    QSignalSpy compassZoom(_view->compassBar(), &CompassBar::zoomChanged);
    QSignalSpy viewZoom(_view->graphicsView(), &MyGraphicsView::zoomChanged);
    wheel(_view->graphicsView()->viewport(), 120);
    wheel(_view->graphicsView()->viewport(), 120);
    QCOMPARE(_view->graphicsView()->zoom(), 3);
    QCOMPARE(_view->compassBar()->zoomValue(), 3);
    wheel(_view->graphicsView()->viewport(), -120);
    QCOMPARE(_view->compassBar()->zoomValue(), 2);
    QCOMPARE(viewZoom.count(), 3);
    QCOMPARE(compassZoom.count(), 0);
}

void tst_CustomizeMapView::compassZoomsViewOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    QTest::newRow("zoom in") << QStringLiteral("zoominBtn") << 1 << 2;
    QTest::newRow("zoom out") << QStringLiteral("zoomoutBtn") << 1 << 0;
    // At zoom 10 a further click has nowhere to go: the value stays 10 and neither side may
    // signal.
    QTest::newRow("zoom in at the top") << QStringLiteral("zoominBtn") << 10 << 10;
}

void tst_CustomizeMapView::compassZoomsViewOnce()
{
    QFETCH(QString, button);
    QFETCH(int, start);
    QFETCH(int, expected);
    _show();
    _view->showMapNode(_floor);
    _view->graphicsView()->setZoom(start);
    QCOMPARE(_view->compassBar()->zoomValue(), start);
    // Both spies are created after setZoom(), so moving to the start value is not counted and one
    // click should give exactly one signal from each side.
    QSignalSpy compassZoom(_view->compassBar(), &CompassBar::zoomChanged);
    QSignalSpy viewZoom(_view->graphicsView(), &MyGraphicsView::zoomChanged);
    auto* btn = _view->compassBar()->findChild<QPushButton*>(button);
    QVERIFY(btn);
    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(_view->graphicsView()->zoom(), expected);
    QCOMPARE(_view->compassBar()->zoomValue(), expected);
    const int changes = expected == start ? 0 : 1;
    QCOMPARE(compassZoom.count(), changes);
    QCOMPARE(viewZoom.count(), changes);
}

// The points are in the pad button's own coordinates. The bars move against the arm: a click on
// the right arm lowers the horizontal value by 150, which shifts the map to the right on screen.
void tst_CustomizeMapView::panFromCompassPad_data()
{
    QTest::addColumn<QPoint>("onPad");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("right arm") << QPoint(60, 42) << -150 << 0;
    QTest::newRow("bottom arm") << QPoint(42, 60) << 0 << -150;
    QTest::newRow("left arm") << QPoint(20, 42) << 150 << 0;
    QTest::newRow("top arm") << QPoint(42, 20) << 0 << 150;
}

void tst_CustomizeMapView::panFromCompassPad()
{
    QFETCH(QPoint, onPad);
    QFETCH(int, dx);
    QFETCH(int, dy);
    _show();
    _view->showMapNode(_floor);
    _view->graphicsView()->setZoom(6);
    QScrollBar* h = _view->graphicsView()->horizontalScrollBar();
    QScrollBar* v = _view->graphicsView()->verticalScrollBar();
    // Both bars start mid-range, so a step of 150 in either direction is not cut short by an end
    // of the range. Zoom 6 is there to make the range large enough.
    h->setValue((h->minimum() + h->maximum()) / 2);
    v->setValue((v->minimum() + v->maximum()) / 2);
    const int h0 = h->value();
    const int v0 = v->value();
    auto* pad = _view->compassBar()->findChild<QPushButton*>(QStringLiteral("compass"));
    QVERIFY(pad);
    QTest::mouseClick(pad, Qt::LeftButton, {}, onPad);
    QCOMPARE(h->value() - h0, dx);
    QCOMPARE(v->value() - v0, dy);
}

// The slot is called directly because these tests need direction values that are passed in by
// number, not through a click on the pad.
void tst_CustomizeMapView::otherDirectionsDoNothing()
{
    _show();
    _view->showMapNode(_floor);
    _view->graphicsView()->setZoom(6);
    QScrollBar* h = _view->graphicsView()->horizontalScrollBar();
    QScrollBar* v = _view->graphicsView()->verticalScrollBar();
    const int h0 = h->value();
    const int v0 = v->value();
    for (int dir : {-1, 4, 150})
        _view->onCompassBarDirectionChanged(dir);
    QCOMPARE(h->value(), h0);
    QCOMPARE(v->value(), v0);
    // At the end of its range a bar clamps.
    h->setValue(h->maximum());
    _view->onCompassBarDirectionChanged(2);
    QCOMPARE(h->value(), h->maximum());
}

void tst_CustomizeMapView::hiddenViewSurvivesDeletedMap()
{
    QVERIFY(
        addChannel(*znEMapTree(), _storeRoom, QStringLiteral("cam-5"), QStringLiteral("Shelf")));
    _show();
    _view->showMapNode(_storeRoom);
    QCOMPARE(_view->scene()->items().size(), 1);
    _view->hide();
    // The store room is on show, but its parent is what gets deleted, so this also covers a map
    // that disappears along with the branch above it.
    QVERIFY(znEMapTree()->deleteMapNode(_floor, false));
    // Pending deletions must run before the QPointer is checked, as a node waiting for deferred
    // deletion would still look alive.
    flushDeletes();
    QVERIFY(!_storeRoom);
    QVERIFY(_view->scene()->items().isEmpty());
    // Shown again, state changes and notifications touch no dead node.
    _show();
    _view->setState(ZN::STATE_EDIT);
    EMapToolBarCommand record;
    record.command = CmdDeleteEMapItem;
    const ZN::_NOTIFY_PARAM param{ZN::NOTIFY_TOOLBAR_COMMAND, &record};
    _view->setNotify(&param);
    // repaint() paints immediately, so any access to the deleted map while drawing would happen
    // here and not after the test.
    _view->graphicsView()->viewport()->repaint();
    _view->showMapNode(_lobby);
    QCOMPARE(_view->mapNode(), _lobby.data());
}

void tst_CustomizeMapView::pictureShowsWhenDecoded()
{
    const QString path = _dir->filePath(QStringLiteral("red.png"));
    QVERIFY(writeFilled(path, QSize(400, 300), Qt::red));
    QVERIFY(_lobby->setData(EMapTreeNode::ImagePathRole, path));
    QVERIFY(addChannel(*znEMapTree(), _lobby, QStringLiteral("cam-9"), QStringLiteral("Hall")));
    _show();
    _view->showMapNode(_lobby);
    // Items at once; the picture is decoded on a worker and delivered through the event loop.
    QCOMPARE(_view->scene()->items().size(), 1);
    // The result arrives through the event loop, which has not run since showMapNode(), so the
    // status is still Loading however quickly the worker finishes. The viewport is plain white
    // meanwhile.
    QCOMPARE(int(_lobby->pictureStatus().status), int(MapPicture::Loading));
    QCOMPARE(centreColour(_view.get()), QColor(Qt::white));
    // The retrying comparison runs the event loop between attempts, which lets the decoded picture
    // arrive and be drawn.
    QTRY_COMPARE(centreColour(_view.get()), QColor(Qt::red));
    QVERIFY(_view->pictureNote()->isHidden());
}

void tst_CustomizeMapView::switchingMapsWhileDecoding()
{
    const QString big = _dir->filePath(QStringLiteral("big.png"));
    const QString small = _dir->filePath(QStringLiteral("small.png"));
    // The size matters: 24 million pixels keep the worker busy while the test moves on, whereas
    // the 40 by 30 picture is ready quickly.
    QVERIFY(writeFilled(big, QSize(6000, 4000), Qt::blue));
    QVERIFY(writeFilled(small, QSize(40, 30), Qt::green));
    QVERIFY(_floor->setData(EMapTreeNode::ImagePathRole, big));
    QVERIFY(_lobby->setData(EMapTreeNode::ImagePathRole, small));
    _show();
    _view->showMapNode(_floor);
    _view->graphicsView()->viewport()->repaint();
    QCOMPARE(int(_floor->pictureStatus().status), int(MapPicture::Loading));
    // The operator goes on to another map before the first picture is ready.
    _view->showMapNode(_lobby);
    QCOMPARE(_view->scene()->mapNode(), _lobby.data());
    QTRY_COMPARE(centreColour(_view.get()), QColor(Qt::green));
    // The first map's picture arrives late: it is kept for that map, never drawn on this one.
    QTRY_VERIFY(_floor->pictureStatus().status != MapPicture::Loading);
    QCOMPARE(int(_floor->pictureStatus().status), int(MapPicture::Decoded));
    // One more pass over the event loop gives a late update the chance to repaint the view before
    // the colour is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(centreColour(_view.get()), QColor(Qt::green));
    QCOMPARE(_view->scene()->mapNode(), _lobby.data());
    // Back on the first map, its picture shows without decoding again.
    _view->showMapNode(_floor);
    // A plain comparison is used on purpose: no events run in between, so only a picture already
    // kept by the node can turn the centre blue.
    QCOMPARE(centreColour(_view.get()), QColor(Qt::blue));
}

void tst_CustomizeMapView::destroyedWhileDecoding_data()
{
    QTest::addColumn<QString>("destroyed");
    QTest::newRow("the view") << "view";
    QTest::newRow("the map") << "map";
    QTest::newRow("the path changed") << "path";
}

// Starts a long decode, removes one party to it, then lets the worker finish and its result be
// delivered. What has to remain depends on what was removed.
void tst_CustomizeMapView::destroyedWhileDecoding()
{
    QFETCH(QString, destroyed);
    const QString big = _dir->filePath(QStringLiteral("big.png"));
    QVERIFY(writeFilled(big, QSize(6000, 4000), Qt::blue));
    QVERIFY(_storeRoom->setData(EMapTreeNode::ImagePathRole, big));
    _show();
    _view->showMapNode(_storeRoom);
    _view->graphicsView()->viewport()->repaint();
    QCOMPARE(int(_storeRoom->pictureStatus().status), int(MapPicture::Loading));
    if (destroyed == QLatin1String("view")) {
        _view.reset();
    } else if (destroyed == QLatin1String("map")) {
        QVERIFY(znEMapTree()->deleteMapNode(_storeRoom, false));
        flushDeletes();
        QVERIFY(!_storeRoom);
    } else {
        // An empty path leaves the node and the view alive but makes the running decode out of
        // date.
        QVERIFY(_storeRoom->setData(EMapTreeNode::ImagePathRole, QString()));
    }
    // The worker finishes into nothing: no node, scene or view is touched after it is gone.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    flushDeletes();
    if (destroyed == QLatin1String("path"))
        QCOMPARE(centreColour(_view.get()), QColor(Qt::white));
    else if (_view)
        QVERIFY(!_view->scene()->mapNode());
    // The deleted map has no branch here, because _storeRoom is null in that row and must not be
    // dereferenced.
    if (destroyed == QLatin1String("path")) {
        // The result for the old path is dropped.
        QVERIFY(_storeRoom->picture().isNull());
        QCOMPARE(int(_storeRoom->pictureStatus().status), int(MapPicture::NoPicture));
    } else if (destroyed == QLatin1String("view")) {
        // The map keeps its picture for the next view that shows it.
        QCOMPARE(int(_storeRoom->pictureStatus().status), int(MapPicture::Decoded));
    }
}

// Generates a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_CustomizeMapView)
#include "tst_customizemapview.moc"
