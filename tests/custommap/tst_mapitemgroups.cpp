// Level of detail on a picture map: overlapping items group into a badge that splits as the
// operator zooms in and zooms there when pressed, labels that would cover other items wait
// for hover or selection, and drags with the middle button or Space pan over items.
#include "../platform/znlogic/treefixture.h"

#include <customizemapview.h>
#include <mapgroupbadge.h>
#include <mapitemgroups.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace TreeFixture;

namespace {

void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void wheel(QWidget* viewport, int notches)
{
    const QPointF pos(viewport->rect().center());
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// Pixels of image inside r that differ from the plain white of a map without picture.
int inkIn(const QImage& image, const QRect& r)
{
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (QColor(image.pixel(x, y)).lightness() < 200)
                ++ink;
        }
    }
    return ink;
}

} // namespace

class tst_MapItemGroups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyOverlappingIconsGroup_data();
    void onlyOverlappingIconsGroup();
    void badgeSplitsAsTheWheelZoomsIn();
    void pressOnABadgeZoomsThere_data();
    void pressOnABadgeZoomsThere();
    void quickSecondPressOnABadgeZoomsAgain();
    void selectingAGroupedItemTakesItOut();
    void labelsThatCoverOthersShowOnHoverAndSelection();
    void dragPansOverItems_data();
    void dragPansOverItems();

private:
    EMapTreeNode* _add(const QString& name, const QPointF& pos);
    void _show();
    QWidget* _viewport() const { return _view->graphicsView()->viewport(); }
    QPoint _onViewport(const QPointF& scenePos) const
    {
        return _view->graphicsView()->mapFromScene(scenePos);
    }
    QPoint _iconOnViewport(const EMapTreeNode* node) const
    {
        const MyGraphicsItem* item = _scene->itemOf(node);
        return _onViewport(item->mapToScene(item->iconRect().center()));
    }

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    MyGraphicsScene* _scene = nullptr;
    QPointer<EMapTreeNode> _map;
    int _added = 0;
};

void tst_MapItemGroups::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _map = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    QVERIFY(_map);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _scene = _view->scene();
    _added = 0;
}

void tst_MapItemGroups::cleanup()
{
    _view.reset();
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

EMapTreeNode* tst_MapItemGroups::_add(const QString& name, const QPointF& pos)
{
    ++_added;
    return addChannel(*znEMapTree(), _map, QStringLiteral("cam-%1").arg(_added), name, pos);
}

void tst_MapItemGroups::_show()
{
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    // The layout gives the graphics view its size now, not in the middle of a test (a
    // resize centres the view on the scene).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    _view->showMapNode(_map);
}

void tst_MapItemGroups::onlyOverlappingIconsGroup_data()
{
    // Two neighbours 22 pixels apart at scale 1 (their 25-pixel icons share 3 pixels): apart
    // at levels 1 and more, grouped from level 0 (scale 0.8: 17.6 pixels) on.
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("badges");
    QTest::addColumn<int>("neighboursGrouped");
    QTest::newRow("level 1") << 0 << 1 << 0;
    QTest::newRow("zoomed out to level 0") << -1 << 2 << 1;
}

void tst_MapItemGroups::onlyOverlappingIconsGroup()
{
    QFETCH(int, notches);
    QFETCH(int, badges);
    QFETCH(int, neighboursGrouped);

    // A stack of three icons on almost the same spot, two neighbours and one far away.
    QList<EMapTreeNode*> stack = {_add(QStringLiteral("A"), QPointF(0, 0)),
                                  _add(QStringLiteral("B"), QPointF(6, 4)),
                                  _add(QStringLiteral("C"), QPointF(-5, 8))};
    EMapTreeNode* left = _add(QStringLiteral("D"), QPointF(200, 100));
    EMapTreeNode* right = _add(QStringLiteral("E"), QPointF(222, 100));
    EMapTreeNode* alone = _add(QStringLiteral("F"), QPointF(-250, -150));
    _show();
    wheel(_viewport(), notches);
    QCOMPARE(_view->graphicsView()->zoom(), 1 + notches);

    QCOMPARE(int(_scene->badges().size()), badges);
    const MapGroupBadge* stackBadge = nullptr;
    for (const MapGroupBadge* badge : _scene->badges()) {
        if (badge->count() == 3)
            stackBadge = badge;
    }
    QVERIFY(stackBadge);
    for (EMapTreeNode* node : stack) {
        QVERIFY(!_scene->itemOf(node)->isVisible());
        QVERIFY(std::count(stackBadge->members().begin(), stackBadge->members().end(),
                           _scene->itemOf(node)) == 1);
    }
    QCOMPARE(!_scene->itemOf(left)->isVisible(), bool(neighboursGrouped));
    QCOMPARE(!_scene->itemOf(right)->isVisible(), bool(neighboursGrouped));
    QVERIFY(_scene->itemOf(alone)->isVisible());

    // What the operator sees: the press on the stack's spot finds the badge, not an item.
    QCOMPARE(_view->graphicsView()->itemAt(_onViewport(stackBadge->pos())),
             static_cast<const QGraphicsItem*>(stackBadge));
    QCOMPARE(_view->graphicsView()->itemAt(_iconOnViewport(alone)),
             static_cast<QGraphicsItem*>(_scene->itemOf(alone)));
}

void tst_MapItemGroups::badgeSplitsAsTheWheelZoomsIn()
{
    // 8 pixels apart at scale 1: the icons keep their size on screen, so they come apart once
    // the scale shows the distance as 0.75 of an icon (18.75 pixels) or more, at level 4.
    _add(QStringLiteral("A"), QPointF(0, 0));
    _add(QStringLiteral("B"), QPointF(8, 0));
    _add(QStringLiteral("C"), QPointF(0, 8));
    _show();
    QList<int> counts;
    for (int level = 1; level <= 4; ++level) {
        QCOMPARE(_view->graphicsView()->zoom(), level);
        counts.append(_scene->badges().empty() ? 0 : _scene->badges().front()->count());
        wheel(_viewport(), 1);
    }
    QCOMPARE(counts, QList<int>({3, 3, 3, 0}));
    for (QGraphicsItem* each : _scene->items()) {
        if (auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each))
            QVERIFY(item->isVisible());
    }
    // And back out: grouped again.
    wheel(_viewport(), -2);
    QCOMPARE(int(_scene->badges().size()), 1);
    QCOMPARE(_scene->badges().front()->count(), 3);
}

void tst_MapItemGroups::pressOnABadgeZoomsThere_data()
{
    // Each row at its own spot: two clicks on one spot in a row would make a double click.
    QTest::addColumn<ZN::StateType>("state");
    QTest::addColumn<QPointF>("where");
    QTest::newRow("preview") << ZN::STATE_PREVIEW << QPointF(150, -100);
    QTest::newRow("edit") << ZN::STATE_EDIT << QPointF(-150, 100);
}

void tst_MapItemGroups::pressOnABadgeZoomsThere()
{
    QFETCH(ZN::StateType, state);
    QFETCH(QPointF, where);

    const QList<QPointF> places = {where, where + QPointF(8, 0), where + QPointF(0, 8)};
    for (const QPointF& p : places)
        _add(QStringLiteral("Camera"), p);
    _view->setState(state);
    _show();
    QCOMPARE(int(_scene->badges().size()), 1);
    const QPointF at = _scene->badges().front()->pos();

    QTest::mouseClick(_viewport(), Qt::LeftButton, {}, _onViewport(at));
    // The first level at which the group splits.
    QTRY_COMPARE(_view->graphicsView()->zoom(), 4);
    QVERIFY(_scene->badges().empty());
    // Centred on the spot (a resize of the window afterwards centres the view on the scene
    // again, so only its being in view is checked), the items there apart.
    QVERIFY(_viewport()->rect().contains(_onViewport(at)));
    for (EMapTreeNode* node : _map->childs(false)) {
        QVERIFY(_scene->itemOf(node)->isVisible());
        QVERIFY(_viewport()->rect().contains(_iconOnViewport(node)));
    }
    // Nothing moved, also in the edit state.
    const QList<EMapTreeNode*> children = _map->childs(false);
    for (int i = 0; i < children.size(); ++i)
        QCOMPARE(children.at(i)->position(), places.at(i));
}

void tst_MapItemGroups::quickSecondPressOnABadgeZoomsAgain()
{
    // A and B lie on one spot; C joins their group until level 3 (1.95) shows it apart.
    _add(QStringLiteral("A"), QPointF(0, 0));
    _add(QStringLiteral("B"), QPointF(1, 0));
    _add(QStringLiteral("C"), QPointF(30, 0));
    _show();
    QCOMPARE(int(_scene->badges().size()), 1);
    const QPoint first = _onViewport(_scene->badges().front()->pos());
    sendMouse(_viewport(), QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
    sendMouse(_viewport(), QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(_view->graphicsView()->zoom(), 3);
    QCOMPARE(int(_scene->badges().size()), 1);
    QCOMPARE(_scene->badges().front()->count(), 2);
    // The second press of the hand comes as a double click, on the badge now there.
    const QPoint second = _onViewport(_scene->badges().front()->pos());
    sendMouse(_viewport(), QEvent::MouseButtonDblClick, second, Qt::LeftButton, Qt::LeftButton);
    sendMouse(_viewport(), QEvent::MouseButtonRelease, second, Qt::LeftButton, Qt::NoButton);
    // A and B never come apart before the last level, where nothing is grouped.
    QTRY_COMPARE(_view->graphicsView()->zoom(), _view->graphicsView()->maxZoom());
    QVERIFY(_scene->badges().empty());
}

void tst_MapItemGroups::selectingAGroupedItemTakesItOut()
{
    EMapTreeNode* a = _add(QStringLiteral("A"), QPointF(0, 0));
    _add(QStringLiteral("B"), QPointF(5, 0));
    _add(QStringLiteral("C"), QPointF(0, 5));
    _show();
    QCOMPARE(_scene->badges().front()->count(), 3);
    // As the map tree's click does.
    a->announceClick();
    MyGraphicsItem* item = _scene->itemOf(a);
    QVERIFY(item->isVisible() && item->isSelected());
    QCOMPARE(int(_scene->badges().size()), 1);
    QCOMPARE(_scene->badges().front()->count(), 2);
}

void tst_MapItemGroups::labelsThatCoverOthersShowOnHoverAndSelection()
{
    // A's long label runs over B's icon (the icons are far apart): A's label waits.
    EMapTreeNode* a = _add(QStringLiteral("Entrance camera with a long name"), QPointF(0, 0));
    EMapTreeNode* b = _add(QStringLiteral("Gate"), QPointF(60, 0));
    _show();
    MyGraphicsItem* first = _scene->itemOf(a);
    MyGraphicsItem* second = _scene->itemOf(b);
    QVERIFY(_scene->badges().empty());
    QVERIFY(!first->isLabelShown());
    QVERIFY(second->isLabelShown());
    // The part of A's label left of B's icon.
    const QRectF label = first->mapRectToScene(first->labelRect());
    const QRectF secondIcon = second->mapRectToScene(second->iconRect());
    const QRect probe =
        _view->graphicsView()
            ->mapFromScene(QRectF(label.left(), label.top(), secondIcon.left() - 2 - label.left(),
                                  label.height()))
            .boundingRect();
    const auto ink = [&] { return inkIn(_viewport()->grab().toImage(), probe); };
    QCOMPARE(ink(), 0);

    // Hover shows it.
    sendMouse(_viewport(), QEvent::MouseMove, _iconOnViewport(a), Qt::NoButton, Qt::NoButton);
    QTRY_VERIFY(first->isHovered());
    QTRY_VERIFY(ink() > 20);
    sendMouse(_viewport(), QEvent::MouseMove, _onViewport(QPointF(-200, 150)), Qt::NoButton,
              Qt::NoButton);
    QTRY_VERIFY(!first->isHovered());
    QTRY_COMPARE(ink(), 0);

    // So does the selection.
    QTest::mouseClick(_viewport(), Qt::LeftButton, {}, _iconOnViewport(a));
    QVERIFY(first->isSelected());
    sendMouse(_viewport(), QEvent::MouseMove, _onViewport(QPointF(-200, 150)), Qt::NoButton,
              Qt::NoButton);
    QTRY_VERIFY(!first->isHovered());
    QTRY_VERIFY(ink() > 20);

    // Zoomed in, the labels keep their size on screen and both fit.
    QTest::mouseClick(_viewport(), Qt::LeftButton, {}, _onViewport(QPointF(-200, 150)));
    wheel(_viewport(), 5);
    QVERIFY(first->isLabelShown());
    QVERIFY(second->isLabelShown());
}

void tst_MapItemGroups::dragPansOverItems_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("space");
    QTest::addColumn<bool>("pans");
    QTest::newRow("middle button") << Qt::MiddleButton << false << true;
    QTest::newRow("left button with Space") << Qt::LeftButton << true << true;
    QTest::newRow("left button drags the item") << Qt::LeftButton << false << false;
}

void tst_MapItemGroups::dragPansOverItems()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, space);
    QFETCH(bool, pans);

    EMapTreeNode* camera = _add(QStringLiteral("Gate"), QPointF(0, 0));
    _view->setState(ZN::STATE_EDIT);
    _show();
    // Zoomed in, so that there is room to pan.
    wheel(_viewport(), 3);
    MyGraphicsView* view = _view->graphicsView();
    const int h = view->horizontalScrollBar()->value();
    const int v = view->verticalScrollBar()->value();
    const QPoint start = _iconOnViewport(camera);
    QVERIFY(view->itemAt(start));

    if (space)
        QTest::keyPress(QApplication::focusWidget() ? QApplication::focusWidget() : _view.get(),
                        Qt::Key_Space);
    sendMouse(_viewport(), QEvent::MouseButtonPress, start, button, button);
    // In small steps, as a hand moves: a dragged item stays under the pointer.
    QPoint at = start;
    for (int i = 0; i < 10; ++i) {
        at += QPoint(-4, -3);
        sendMouse(_viewport(), QEvent::MouseMove, at, Qt::NoButton, button);
    }
    sendMouse(_viewport(), QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    if (space)
        QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : _view.get(),
                          Qt::Key_Space);

    if (pans) {
        QCOMPARE(view->horizontalScrollBar()->value(), h + 40);
        QCOMPARE(view->verticalScrollBar()->value(), v + 30);
        QCOMPARE(camera->position(), QPointF(0, 0));
        QVERIFY(!_scene->itemOf(camera)->isSelected());
    } else {
        QCOMPARE(view->horizontalScrollBar()->value(), h);
        QCOMPARE(view->verticalScrollBar()->value(), v);
        QVERIFY(camera->position() != QPointF(0, 0));
    }
    // After the drag a left drag on the item drags it again.
    if (space) {
        const QPointF before = camera->position();
        const QPoint at = _iconOnViewport(camera);
        sendMouse(_viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(_viewport(), QEvent::MouseMove, at + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
        sendMouse(_viewport(), QEvent::MouseButtonRelease, at + QPoint(20, 0), Qt::LeftButton,
                  Qt::NoButton);
        QVERIFY(camera->position() != before);
    }
}

QTEST_MAIN(tst_MapItemGroups)
#include "tst_mapitemgroups.moc"
