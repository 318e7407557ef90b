// Cameras' fields of view on a picture map: the cone under the icon in both states, the map's
// switch, no cone for a camera grouped into a badge, and the three handles of a selected
// camera in the edit state dragged with the mouse on the viewport.
#include "../platform/znlogic/treefixture.h"

#include <customizemapview.h>
#include <mapfieldofviewitem.h>
#include <mapfieldsofview.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>
#include <skinmgr.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <memory>

using namespace TreeFixture;

namespace {

// Delivers the event at once with sendEvent(), so its handlers have run when this returns. As in
// Qt, button is the one that changed and buttons are those held afterwards: a move of a drag
// passes NoButton with LeftButton held, the release LeftButton with none held.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so a row
// never sees the camera, zoom or selection that an earlier one left.
class tst_MapFieldOfViewItem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void coneUnderTheIconInBothStates_data();
    void coneUnderTheIconInBothStates();
    void handlesOnTheSelectedCameraWhileEditing();
    void handleDraggedWithTheMouse_data();
    void handleDraggedWithTheMouse();
    void switchOfTheMap();
    void groupedCameraShowsNoCone();
    void positionWrittenElsewhereMovesTheItem();

private:
    // Mouse events go to the viewport rather than to the graphics view itself, and mapFromScene()
    // gives its positions in viewport coordinates.
    QWidget* _viewport() const { return _view->graphicsView()->viewport(); }
    QPoint _onViewport(const QPointF& scenePos) const
    {
        return _view->graphicsView()->mapFromScene(scenePos);
    }
    // Looked up anew on each call, because switching the map's fields of view takes the cone away
    // and brings one back. Null while the camera has none.
    MapFieldOfViewItem* _cone() const
    {
        return MapFieldsOfView::coneOf(_view->scene()->itemOf(_camera));
    }

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<CustomizeMapView> _view;
    QPointer<EMapTreeNode> _floor;
    QPointer<EMapTreeNode> _camera;
};

// The overrides come first, so that the tree is created in the temporary directory and the skin is
// loaded with them. A check that fails here keeps the test function from running.
void tst_MapFieldOfViewItem::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), false);
    znSkinMgr()->reload();
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _floor = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    _camera = addChannel(*tree, _floor, QStringLiteral("cam-1"), QString(), QPointF(0, 0));
    QVERIFY(_floor && _camera);
    // A new map has its fields of view off; without this line _cone() would be null in the tests
    // that expect one.
    QVERIFY(_floor->setData(EMapTreeNode::FieldsOfViewShownRole, true));
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
}

// The view goes first, while the tree and the settings it was built with still stand. The skin is
// reloaded after the overrides are cleared, and the directory with the database goes last.
void tst_MapFieldOfViewItem::cleanup()
{
    _view.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    znSkinMgr()->reload();
    _dir.reset();
}

void tst_MapFieldOfViewItem::coneUnderTheIconInBothStates_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW);
    QTest::newRow("edit") << int(ZN::STATE_EDIT);
}

// The direction is written before the map is shown, so the cone has to take it from the node when
// it is made, in either state.
void tst_MapFieldOfViewItem::coneUnderTheIconInBothStates()
{
    QFETCH(int, state);
    QVERIFY(_camera->setData(EMapTreeNode::FovDirectionRole, 90.0));
    _view->setState(ZN::StateType(state));
    _view->showMapNode(_floor);
    MapFieldOfViewItem* cone = _cone();
    QVERIFY(cone);
    QVERIFY(cone->isVisible());
    // A child item is painted over its parent by default; this flag puts the cone beneath the
    // camera's icon.
    QVERIFY(cone->flags() & QGraphicsItem::ItemStacksBehindParent);
    // Facing right (east on the plan), 60 degrees wide, 100 units long.
    QVERIFY(cone->cone().contains(QPointF(80, 0)));
    // Half of 60 degrees lies on each side of the axis. (80, 40) is 26.6 degrees off it and 89.4
    // units away, so inside; (80, 60) is 36.9 degrees off and falls outside the edge. The last two
    // points lie behind the camera and past the range.
    QVERIFY(cone->cone().contains(QPointF(80, 40)));
    QVERIFY(!cone->cone().contains(QPointF(80, 60)));
    QVERIFY(!cone->cone().contains(QPointF(-50, 0)));
    QVERIFY(!cone->cone().contains(QPointF(110, 0)));
    // Without handles it takes no press: a click there reaches the map.
    QVERIFY(cone->shape().isEmpty());
    QCOMPARE(_view->scene()->itemAt(QPointF(80, 0), QTransform()), nullptr);
}

// Handles need the edit state and the selection together. Each condition is taken away and given
// back while the other holds, so the cone has to react to a change of state as well as to a change
// of selection.
void tst_MapFieldOfViewItem::handlesOnTheSelectedCameraWhileEditing()
{
    _view->showMapNode(_floor);
    MyGraphicsItem* item = _view->scene()->itemOf(_camera);
    _view->scene()->selectItem(item);
    QVERIFY(!_cone()->isEditable());
    _view->setState(ZN::STATE_EDIT);
    QVERIFY(_cone()->isEditable());
    _view->scene()->selectItem(nullptr);
    QVERIFY(!_cone()->isEditable());
    _view->scene()->selectItem(item);
    QVERIFY(_cone()->isEditable());
    _view->setState(ZN::STATE_PREVIEW);
    QVERIFY(!_cone()->isEditable());
}

// Each row moves one handle and names all three values, so a handle that also changes another
// value fails. Scene y grows downwards, so up is negative y; direction 0 is up and 90 is right.
void tst_MapFieldOfViewItem::handleDraggedWithTheMouse_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("direction");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("range");
    // The cone starts facing up, 60 degrees wide, 100 units long.
    QTest::newRow("turn") << int(MapFieldOfViewItem::TurnHandle) << QPointF(60, 0) << 90.0 << 60.0
                          << 100.0;
    // (100, -100) lies 45 degrees off the upward axis. That is half the angle, so the whole
    // becomes 90; the pointer's distance of 141 leaves the range at 100.
    QTest::newRow("widen") << int(MapFieldOfViewItem::WidenHandle) << QPointF(100, -100) << 0.0
                           << 90.0 << 100.0;
    QTest::newRow("lengthen") << int(MapFieldOfViewItem::LengthenHandle) << QPointF(0, -180) << 0.0
                              << 60.0 << 180.0;
    // The pointer ends behind the camera. The range stops at 1 instead of going negative, and the
    // cone does not turn round to follow.
    QTest::newRow("lengthen to the least")
        << int(MapFieldOfViewItem::LengthenHandle) << QPointF(0, 200) << 0.0 << 60.0 << 1.0;
}

void tst_MapFieldOfViewItem::handleDraggedWithTheMouse()
{
    QFETCH(int, handle);
    QFETCH(QPointF, to);
    QFETCH(double, direction);
    QFETCH(double, angle);
    QFETCH(double, range);

    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    // Zoomed in, a pixel covers less of the plan, so rounding to whole pixels costs less accuracy.
    // The view is centred halfway along the cone, which reaches from (0, 0) to (0, -100).
    _view->graphicsView()->setZoom(5);
    _view->graphicsView()->centerOn(QPointF(0, -50));
    MyGraphicsItem* item = _view->scene()->itemOf(_camera);
    _view->scene()->selectItem(item);
    MapFieldOfViewItem* cone = _cone();
    QVERIFY(cone && cone->isEditable());
    // Building the map may have set this flag already; cleared here, it tells below whether the
    // drag itself changed the tree.
    znEMapTree()->_unsavedChanges = false;

    const QPointF from = cone->mapToScene(cone->handlePos(MapFieldOfViewItem::Handle(handle)));
    const QPoint start = _onViewport(from);
    sendMouse(_viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // The press must land on the cone's handle. Taken by the camera's item instead, the same moves
    // would drag the camera.
    QCOMPARE(_view->scene()->mouseGrabberItem(), cone);
    const QPoint end = _onViewport(to);
    // Multiplied before it is divided, so the fourth step lands exactly on end and the release
    // adds no further movement.
    for (int step = 1; step <= 4; ++step)
        sendMouse(_viewport(), QEvent::MouseMove, start + (end - start) * step / 4, Qt::NoButton,
                  Qt::LeftButton);
    sendMouse(_viewport(), QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);

    // To the pixel the pointer lands on.
    const double pixel = 1 / _view->graphicsView()->transform().m11();
    const EMapFieldOfView& fov = _camera->fieldOfView();
    QVERIFY2(std::abs(fov.direction - direction) < 1, qPrintable(QString::number(fov.direction)));
    // The pointer's angle off the axis is half of this value, so its error counts twice here.
    QVERIFY2(std::abs(fov.angle - angle) < 2, qPrintable(QString::number(fov.angle)));
    // At a scale of 4, for example, a pixel is 0.25 units and the range may be off by 0.5.
    QVERIFY2(std::abs(fov.range - range) <= 2 * pixel, qPrintable(QString::number(fov.range)));
    // The camera stays where it is; the cone follows the node.
    QCOMPARE(_camera->position(), QPointF(0, 0));
    QVERIFY(item->isSelected());
    QVERIFY(znEMapTree()->_unsavedChanges);
    // The outline has to follow the new values too. In the row that shortens the range to 1 the
    // limit is 2, which an outline left at 100 would exceed.
    QVERIFY(cone->cone().boundingRect().height() <= range + 1);
}

void tst_MapFieldOfViewItem::switchOfTheMap()
{
    _view->showMapNode(_floor);
    QVERIFY(_cone() && _cone()->isVisible());
    // The camera's item and its cone: items() counts child items as well.
    QCOMPARE(_view->scene()->items().size(), 2);
    // Off: no cone, no item beside the camera's own.
    QVERIFY(_floor->setData(EMapTreeNode::FieldsOfViewShownRole, false));
    QVERIFY(!_cone());
    QCOMPARE(_view->scene()->items().size(), 1);
    _view->showMapNode(_floor);
    QVERIFY(!_cone());
    // A camera dropped meanwhile gets one when they are turned on.
    EMapTreeNode* other =
        addChannel(*znEMapTree(), _floor, QStringLiteral("cam-2"), QString(), QPointF(200, 0));
    _view->scene()->addNodeItem(other);
    QVERIFY(!MapFieldsOfView::coneOf(_view->scene()->itemOf(other)));
    // Turning them on has to reach the items already on the scene, including the one added while
    // they were off.
    QVERIFY(_floor->setData(EMapTreeNode::FieldsOfViewShownRole, true));
    QVERIFY(_cone() && _cone()->isVisible());
    QVERIFY(MapFieldsOfView::coneOf(_view->scene()->itemOf(other)));
    // A new map is off until turned on.
    QVERIFY(!addMap(*znEMapTree(), nullptr, QStringLiteral("Floor 2"))->fieldsOfViewShown());
}

// A grouped camera keeps its cone object and merely hides it, unlike a map with its fields of view
// off, where coneOf() gives null.
void tst_MapFieldOfViewItem::groupedCameraShowsNoCone()
{
    // A second camera right beside the first: their icons overlap and group at this scale.
    EMapTreeNode* other =
        addChannel(*znEMapTree(), _floor, QStringLiteral("cam-2"), QString(), QPointF(4, 0));
    QVERIFY(other);
    _view->showMapNode(_floor);
    // At scale 1 the two cameras are 4 pixels apart, much less than the size of an icon.
    _view->scene()->setViewScale(1, false);
    QCOMPARE(_view->scene()->badges().size(), size_t(1));
    QVERIFY(_cone());
    QVERIFY(!_cone()->isVisible());
    // Pulled apart, each camera shows its cone again.
    QVERIFY(other->setData(EMapTreeNode::PositionRole, QPointF(200, 0)));
    _view->setState(ZN::STATE_EDIT);
    _view->scene()->regroup();
    QVERIFY(_view->scene()->badges().empty());
    QVERIFY(_cone()->isVisible());
}

void tst_MapFieldOfViewItem::positionWrittenElsewhereMovesTheItem()
{
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    // The fractions would show a position rounded to whole units on its way to the item.
    QVERIFY(_camera->setData(EMapTreeNode::PositionRole, QPointF(40.125, -30.5)));
    QCOMPARE(_view->scene()->itemOf(_camera)->pos(), QPointF(40.125, -30.5));
    // Past the plan's edge: clamped as a drag is, and the node follows.
    const QRectF plan = _view->scene()->sceneRect();
    // The item's limit wins over the value written: once setData() returns, the node holds the
    // clamped position, not the one passed in.
    QVERIFY(_camera->setData(EMapTreeNode::PositionRole, QPointF(plan.right() + 500, 0)));
    QVERIFY(_view->scene()->itemOf(_camera)->pos().x() < plan.right());
    QCOMPARE(_camera->position(), _view->scene()->itemOf(_camera)->pos());
}

// Supplies a main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_MapFieldOfViewItem)
#include "tst_mapfieldofviewitem.moc"
