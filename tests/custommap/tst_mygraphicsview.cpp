// The zoomable graphics view: zoom levels and scales, the wheel, panning on the background,
// cursors, re-centring on resize and scrolling.
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// A scene far larger than the viewport, so that both scroll bars have room at every scale.
struct ViewFixture
{
    // Shows the view but does not wait for the window. Tests that depend on the real size or on
    // mouse input wait for exposure themselves before they scroll or press.
    ViewFixture()
    {
        view.setScene(&scene);
        view.resize(400, 300);
        view.show();
    }

    int h() const { return view.horizontalScrollBar()->value(); }
    int v() const { return view.verticalScrollBar()->value(); }
    // The bars limit the values to their range, so a request beyond the end stops at the end.
    void scrollTo(int x, int y)
    {
        view.horizontalScrollBar()->setValue(x);
        view.verticalScrollBar()->setValue(y);
    }
    // Whether the scroll bars stand where centring on the scene's centre puts them.
    bool isCentred()
    {
        // Centring is the only way to learn the expected values, so the view is really centred and
        // then put back. The check thus leaves the scroll position as it was, but it cannot be
        // const.
        const QPoint before(h(), v());
        view.centerOn(scene.sceneRect().center());
        const QPoint centred(h(), v());
        scrollTo(before.x(), before.y());
        if (before != centred)
            qWarning("scrolled to %d, %d; centred is %d, %d", before.x(), before.y(), centred.x(),
                     centred.y());
        return before == centred;
    }
    // Read from the viewport, because that is the widget under the mouse and the one whose cursor
    // the pan changes.
    Qt::CursorShape cursor() const { return view.viewport()->cursor().shape(); }
    QWidget* viewport() const { return view.viewport(); }

    // Declared before the view, so that it is destroyed after it. Even at the smallest scale, 0.8,
    // it measures 1600 x 1200 pixels against a view of 400 x 300.
    QGraphicsScene scene{0, 0, 2000, 1500};
    MyGraphicsView view;
};

// QTest takes a null position for "the widget's centre", so a press on the pixel (0, 0) is
// built by hand.
void pressAtOrigin(QWidget* widget, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), widget->mapToGlobal(QPointF(0, 0)),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// A move has no button that caused it, so that argument is NoButton, and the button held down goes
// into the set of pressed buttons. Passing NoButton for it gives a plain move without a drag.
void moveWithButton(QWidget* widget, const QPoint& pos, Qt::MouseButton button)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)),
                     Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Sends a wheel turn at the middle of the widget, in the usual unit of 120 per notch, without
// pixel distances. Returns whether the view accepted the event.
bool sendWheel(QWidget* widget, const QPoint& angleDelta)
{
    const QPointF pos(widget->rect().center());
    QWheelEvent wheel(pos, widget->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
}

// The comparison is exact, so rounding left over from multiplying one scale onto another would be
// noticed. The type rules out rotation and shear; it still permits a shift, which is why dx and dy
// are checked separately.
bool isPureScale(const QTransform& t, double scale)
{
    return t.type() <= QTransform::TxScale && t.m11() == scale && t.m22() == scale && t.dx() == 0 &&
           t.dy() == 0;
}

} // namespace

class tst_MyGraphicsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startsAtLevelOneWithoutFocus();
    void setZoomGivesTheScaleOfEachLevel_data();
    void setZoomGivesTheScaleOfEachLevel();
    void levelNineToTenKeepsTheScale();
    void setScaleClampsAndReplacesTheTransform_data();
    void setScaleClampsAndReplacesTheTransform();

    void wheelZoomsOneLevelAndRecentres_data();
    void wheelZoomsOneLevelAndRecentres();
    void touchpadStepsAddUpToNotches_data();
    void touchpadStepsAddUpToNotches();
    void wheelStepsThroughTheScales();

    void dragOnTheBackgroundPans_data();
    void dragOnTheBackgroundPans();
    void pressOnTheOriginPixelStartsNoPan();
    void panPausesOverAnItemAndCatchesUp();
    void dragOnAMovableItemMovesItWithoutPanning();

    void resizeRecentres();
    void scrollByAddsToTheBars_data();
    void scrollByAddsToTheBars();
};

// Set once for all tests, so that the results do not depend on what this setting holds on the
// machine running them.
void tst_MyGraphicsView::initTestCase()
{
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), false);
}

void tst_MyGraphicsView::startsAtLevelOneWithoutFocus()
{
    MyGraphicsView view;
    QCOMPARE(view.zoom(), 1);
    QCOMPARE(view.minZoom(), 0);
    QCOMPARE(view.maxZoom(), 10);
    QCOMPARE(view.scaleFactor(), 1.0);
    QVERIFY(view.transform().isIdentity());
    QCOMPARE(view.focusPolicy(), Qt::NoFocus);
    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
    // Compared with a plain QGraphicsView, so the test asks for Qt's defaults, whatever they are,
    // and not for a fixed set of hints.
    QCOMPARE(view.renderHints(), QGraphicsView().renderHints());
    QVERIFY(!view.renderHints().testFlag(QPainter::Antialiasing));
}

void tst_MyGraphicsView::setZoomGivesTheScaleOfEachLevel_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("scale");

    QTest::newRow("0") << 0 << 0 << 0.8;
    // From level 2 on the scale is 1.25 to the power of the level: 1.25 * 1.25 = 1.5625. Level 1
    // is exactly 1.0, and level 0 is 1 / 1.25 = 0.8.
    QTest::newRow("2 skips 1.25") << 2 << 2 << 1.5625;
    QTest::newRow("3") << 3 << 3 << 1.953125;
    QTest::newRow("4") << 4 << 4 << 2.44140625;
    QTest::newRow("5") << 5 << 5 << 3.0517578125;
    QTest::newRow("6") << 6 << 6 << 3.814697265625;
    QTest::newRow("7") << 7 << 7 << 4.76837158203125;
    QTest::newRow("8") << 8 << 8 << 5.9604644775390625;
    // 1.25 to the power of 9 is about 7.4506, just over the upper bound, so level 9 already has
    // the largest scale and level 10 cannot add to it.
    QTest::newRow("9 clamped") << 9 << 9 << 7.45;
    QTest::newRow("10 clamped") << 10 << 10 << 7.45;
    QTest::newRow("below 0") << -4 << 0 << 0.8;
    QTest::newRow("above 10") << 25 << 10 << 7.45;
}

// A new view is at level 1, which is not among the rows, so each request is a real change and must
// send both signals exactly once, with the limited level and not the requested one.
void tst_MyGraphicsView::setZoomGivesTheScaleOfEachLevel()
{
    QFETCH(int, request);
    QFETCH(int, level);
    QFETCH(double, scale);

    MyGraphicsView view;
    QSignalSpy zoomSpy(&view, &MyGraphicsView::zoomChanged);
    QSignalSpy scaleSpy(&view, &MyGraphicsView::scaleChanged);
    view.setZoom(request);

    QCOMPARE(view.zoom(), level);
    QCOMPARE(view.scaleFactor(), scale);
    QVERIFY(isPureScale(view.transform(), scale));
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(zoomSpy.at(0).at(0).toInt(), level);
    QCOMPARE(scaleSpy.count(), 1);
    QCOMPARE(scaleSpy.at(0).at(0).toDouble(), scale);

    // The same level again changes nothing, not even a scale set in between.
    view.setScale(2.0);
    zoomSpy.clear();
    scaleSpy.clear();
    // The level is compared, not the scale: it is still the same, so the call returns without
    // restoring the level's own scale over the 2.0 set directly.
    view.setZoom(request);
    QCOMPARE(zoomSpy.count(), 0);
    QCOMPARE(scaleSpy.count(), 0);
    QCOMPARE(view.scaleFactor(), 2.0);
}

// Both levels have the scale 7.45. The level changes and is reported, but nothing may be reported
// as a new scale and the picture must not move on the screen.
void tst_MyGraphicsView::levelNineToTenKeepsTheScale()
{
    ViewFixture f;
    f.view.setZoom(9);
    const QRect itemOnScreen = f.view.mapFromScene(QRectF(100, 100, 50, 50)).boundingRect();
    QSignalSpy zoomSpy(&f.view, &MyGraphicsView::zoomChanged);
    QSignalSpy scaleSpy(&f.view, &MyGraphicsView::scaleChanged);

    f.view.setZoom(10);
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(zoomSpy.at(0).at(0).toInt(), 10);
    QCOMPARE(scaleSpy.count(), 0);
    QCOMPARE(f.view.scaleFactor(), 7.45);
    QCOMPARE(f.view.mapFromScene(QRectF(100, 100, 50, 50)).boundingRect(), itemOnScreen);
}

void tst_MyGraphicsView::setScaleClampsAndReplacesTheTransform_data()
{
    QTest::addColumn<double>("request");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("emitted");

    QTest::newRow("inside") << 2.5 << 2.5 << true;
    QTest::newRow("current") << 1.0 << 1.0 << false;
    QTest::newRow("lower bound") << 0.8 << 0.8 << true;
    QTest::newRow("below") << 0.1 << 0.8 << true;
    QTest::newRow("negative") << -3.0 << 0.8 << true;
    QTest::newRow("upper bound") << 7.45 << 7.45 << true;
    QTest::newRow("above") << 100.0 << 7.45 << true;
    // A value that is not a number passes through ordinary comparisons with the bounds, so it
    // needs its own treatment: it is ignored and the old scale stays.
    QTest::newRow("not a number") << std::nan("") << 1.0 << false;
}

void tst_MyGraphicsView::setScaleClampsAndReplacesTheTransform()
{
    QFETCH(double, request);
    QFETCH(double, scale);
    QFETCH(bool, emitted);

    MyGraphicsView view;
    // Whatever else the transformation held is dropped by a new scale.
    if (emitted)
        view.setTransform(QTransform().rotate(30).translate(5, 7));
    QSignalSpy scaleSpy(&view, &MyGraphicsView::scaleChanged);
    QSignalSpy zoomSpy(&view, &MyGraphicsView::zoomChanged);
    view.setScale(request);

    QCOMPARE(view.scaleFactor(), scale);
    QCOMPARE(scaleSpy.count(), emitted ? 1 : 0);
    if (emitted) {
        QCOMPARE(scaleSpy.at(0).at(0).toDouble(), scale);
        QVERIFY(isPureScale(view.transform(), scale));
    } else {
        QVERIFY(view.transform().isIdentity());
    }
    // Setting a scale directly leaves the zoom level alone, so level and scale can differ
    // afterwards.
    QCOMPARE(zoomSpy.count(), 0);
    QCOMPARE(view.zoom(), 1);
}

void tst_MyGraphicsView::wheelZoomsOneLevelAndRecentres_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<int>("level");

    QTest::newRow("up") << 1 << QPoint(0, 120) << 2;
    QTest::newRow("down") << 1 << QPoint(0, -120) << 0;
    QTest::newRow("no delta") << 5 << QPoint(0, 0) << 5;
    // A touchpad's small step waits for the rest of its notch.
    QTest::newRow("small step up") << 5 << QPoint(0, 15) << 5;
    QTest::newRow("two notches at once") << 5 << QPoint(0, 240) << 7;
    QTest::newRow("horizontal up") << 3 << QPoint(120, 0) << 4;
    QTest::newRow("horizontal down") << 3 << QPoint(-120, 0) << 2;
    // With both directions present, the vertical one counts: up by one notch wins over left by one
    // notch.
    QTest::newRow("vertical decides") << 3 << QPoint(-120, 120) << 4;
    QTest::newRow("up at 10") << 10 << QPoint(0, 120) << 10;
    QTest::newRow("down at 0") << 0 << QPoint(0, -120) << 0;
}

// The view is scrolled to the corner first, so that a return to the centre can be seen. The event
// must be accepted even when the level stays; otherwise it could go on to a parent widget.
void tst_MyGraphicsView::wheelZoomsOneLevelAndRecentres()
{
    QFETCH(int, start);
    QFETCH(QPoint, angleDelta);
    QFETCH(int, level);

    ViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setZoom(start);
    const double startScale = f.view.scaleFactor();
    f.scrollTo(0, 0);
    QSignalSpy zoomSpy(&f.view, &MyGraphicsView::zoomChanged);
    QSignalSpy scaleSpy(&f.view, &MyGraphicsView::scaleChanged);

    QVERIFY(sendWheel(f.viewport(), angleDelta));

    QCOMPARE(f.view.zoom(), level);
    // A turn of two notches goes from 5 to 7 in one step, so it sends each signal once and not
    // once per level.
    QCOMPARE(zoomSpy.count(), level == start ? 0 : 1);
    QCOMPARE(scaleSpy.count(), level == start ? 0 : 1);
    if (level == start)
        QCOMPARE(f.view.scaleFactor(), startScale);
    // Even at a bound the view returns to the scene's centre; the wheel never scrolls.
    QVERIFY(f.h() > 0);
    QVERIFY(f.isCentred());
}

void tst_MyGraphicsView::touchpadStepsAddUpToNotches_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QList<int>>("levels");
    // Level after each event, from level 5.
    QTest::newRow("eight small steps up")
        << QList<int>{15, 15, 15, 15, 15, 15, 15, 15, 15} << QList<int>{5, 5, 5, 5, 5, 5, 5, 6, 6};
    // Three steps of -40 make -120, one full notch, so the level drops at the third. The fourth
    // begins the next notch and changes nothing yet.
    QTest::newRow("small steps down") << QList<int>{-40, -40, -40, -40} << QList<int>{5, 5, 4, 4};
    // A plain running sum gives these levels: 60, 0, 60, then 120 for one level up; -120 takes it
    // back down; 100 waits, and 20 more completes the next notch.
    QTest::newRow("back and forth")
        << QList<int>{60, -60, 60, 60, -120, 100, 20} << QList<int>{5, 5, 5, 6, 5, 5, 6};
}

// All steps go to the same view, because the unfinished part of a notch has to be kept from one
// event to the next.
void tst_MyGraphicsView::touchpadStepsAddUpToNotches()
{
    QFETCH(QList<int>, steps);
    QFETCH(QList<int>, levels);
    ViewFixture f;
    f.view.setZoom(5);
    QList<int> seen;
    for (int step : steps) {
        QVERIFY(sendWheel(f.viewport(), QPoint(0, step)));
        seen << f.view.zoom();
    }
    QCOMPARE(seen, levels);
}

void tst_MyGraphicsView::wheelStepsThroughTheScales()
{
    ViewFixture f;
    QSignalSpy scaleSpy(&f.view, &MyGraphicsView::scaleChanged);
    for (int i = 0; i < 10; ++i)
        sendWheel(f.viewport(), QPoint(0, 120));
    QList<double> scales;
    for (const QList<QVariant>& args : scaleSpy)
        scales.append(args.at(0).toDouble());
    // Ten notches from level 1 reach 10 after nine of them; 9 to 10 keeps 7.45 and the tenth
    // notch changes nothing.
    const QList<double> expected = {
        1.5625,         1.953125,         2.44140625,         3.0517578125,
        3.814697265625, 4.76837158203125, 5.9604644775390625, 7.45};
    QCOMPARE(scales, expected);
    QCOMPARE(f.view.zoom(), 10);

    scaleSpy.clear();
    sendWheel(f.viewport(), QPoint(0, -120));
    // One notch down leaves level 10 at once, so the extra notch up at the bound was not saved to
    // be undone first.
    QCOMPARE(f.view.zoom(), 9);
    QCOMPARE(scaleSpy.count(), 0);
}

void tst_MyGraphicsView::dragOnTheBackgroundPans_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void tst_MyGraphicsView::dragOnTheBackgroundPans()
{
    QFETCH(Qt::MouseButton, button);

    ViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.scrollTo(500, 400);

    QTest::mousePress(f.viewport(), button, {}, QPoint(200, 150));
    QTest::mouseMove(f.viewport(), QPoint(150, 120));
    // The content follows the mouse, so the bars go the other way: moving 50 left and 30 up adds
    // 50 and 30 to the values 500 and 400.
    QCOMPARE(f.h(), 550);
    QCOMPARE(f.v(), 430);
    QCOMPARE(f.cursor(), Qt::SizeAllCursor);

    // Each step scrolls by the distance since the previous one.
    QTest::mouseMove(f.viewport(), QPoint(170, 200));
    QCOMPARE(f.h(), 530);
    QCOMPARE(f.v(), 350);

    QTest::mouseRelease(f.viewport(), button, {}, QPoint(170, 200));
    QCOMPARE(f.cursor(), Qt::ArrowCursor);

    // After the release a move is no pan any more.
    moveWithButton(f.viewport(), QPoint(100, 100), Qt::NoButton);
    QCOMPARE(f.h(), 530);
    QCOMPARE(f.v(), 350);
    QCOMPARE(f.cursor(), Qt::ArrowCursor);
}

// A press on this one pixel does not count as the start of a pan, and the moves that follow with
// the button still held must not start one from their own position either.
void tst_MyGraphicsView::pressOnTheOriginPixelStartsNoPan()
{
    ViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.scrollTo(500, 400);

    pressAtOrigin(f.viewport(), Qt::LeftButton);
    moveWithButton(f.viewport(), QPoint(80, 60), Qt::LeftButton);
    moveWithButton(f.viewport(), QPoint(120, 90), Qt::LeftButton);
    QCOMPARE(f.h(), 500);
    QCOMPARE(f.v(), 400);
    QVERIFY(f.cursor() != Qt::SizeAllCursor);
}

void tst_MyGraphicsView::panPausesOverAnItemAndCatchesUp()
{
    ViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.scrollTo(500, 400);
    // An item under the viewport pixels (200..239, 100..139) at this scroll position.
    const QPointF topLeft = f.view.mapToScene(QPoint(200, 100));
    f.scene.addRect(QRectF(topLeft, QSizeF(40, 40)), QPen(Qt::NoPen), QBrush(Qt::blue));

    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, QPoint(100, 110));
    QTest::mouseMove(f.viewport(), QPoint(210, 110));
    QCOMPARE(f.h(), 500);
    QCOMPARE(f.v(), 400);
    QCOMPARE(f.cursor(), Qt::OpenHandCursor);
    QTest::mouseMove(f.viewport(), QPoint(230, 120));
    QCOMPARE(f.h(), 500);
    QCOMPARE(f.cursor(), Qt::OpenHandCursor);

    // Off the item: one jump from the press point, covering everything moved meanwhile.
    QTest::mouseMove(f.viewport(), QPoint(260, 130));
    // The press was at (100, 110) and the mouse is now at (260, 130), so the view scrolls by 160
    // and 20 at once. Had the start point moved along over the item, only the last 30 and 10 would
    // count.
    QCOMPARE(f.h(), 500 - 160);
    QCOMPARE(f.v(), 400 - 20);
    QCOMPARE(f.cursor(), Qt::SizeAllCursor);

    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, QPoint(260, 130));
    QCOMPARE(f.cursor(), Qt::ArrowCursor);
}

// The same drag on an item that can be moved belongs to the scene: the press selects the item, and
// the moves carry it along while the bars keep their values.
void tst_MyGraphicsView::dragOnAMovableItemMovesItWithoutPanning()
{
    ViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.scrollTo(500, 400);
    auto* item = f.scene.addRect(QRectF(0, 0, 40, 40), QPen(Qt::NoPen), QBrush(Qt::blue));
    item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    const QPointF start = f.view.mapToScene(QPoint(200, 100));
    item->setPos(start);

    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, QPoint(210, 110));
    QVERIFY(item->isSelected());
    QTest::mouseMove(f.viewport(), QPoint(215, 118));
    QTest::mouseMove(f.viewport(), QPoint(225, 130));
    QCOMPARE(f.h(), 500);
    QCOMPARE(f.v(), 400);
    QCOMPARE(f.cursor(), Qt::OpenHandCursor);
    // The way from the press at (210, 110) to (225, 130), at scale 1; the step in between must not
    // be added twice.
    QCOMPARE(item->pos(), start + QPointF(15, 20));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, QPoint(225, 130));
}

void tst_MyGraphicsView::resizeRecentres()
{
    ViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setZoom(3);
    // Moves away from the centre, so that the check after the resize can only pass if the view
    // centred again.
    f.scrollTo(0, 0);

    f.view.resize(520, 380);
    // The window system may apply a new size with a delay, so the test waits for it before it
    // looks at the bars.
    QTRY_COMPARE(f.view.size(), QSize(520, 380));
    QVERIFY(f.h() > 0);
    QVERIFY(f.isCentred());
}

void tst_MyGraphicsView::scrollByAddsToTheBars_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");

    // The bars start at 500 and 400, so the columns h and v are those values plus the distance, as
    // long as they stay within range.
    QTest::newRow("both") << 30 << -20 << 530 << 380;
    QTest::newRow("horizontal only") << -150 << 0 << 350 << 400;
    QTest::newRow("vertical only") << 0 << 150 << 500 << 550;
    QTest::newRow("nothing") << 0 << 0 << 500 << 400;
    QTest::newRow("clamped low") << -5000 << -5000 << 0 << 0;
    QTest::newRow("clamped high") << 5000 << 5000 << -1 << -1;
}

void tst_MyGraphicsView::scrollByAddsToTheBars()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, h);
    QFETCH(int, v);

    ViewFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.scrollTo(500, 400);
    // Watched only after the starting position is set, so that setting it is not counted.
    QSignalSpy hSpy(f.view.horizontalScrollBar(), &QScrollBar::valueChanged);
    QSignalSpy vSpy(f.view.verticalScrollBar(), &QScrollBar::valueChanged);

    f.view.scrollBy(dx, dy);
    // -1 stands for the bar's maximum.
    QCOMPARE(f.h(), h < 0 ? f.view.horizontalScrollBar()->maximum() : h);
    QCOMPARE(f.v(), v < 0 ? f.view.verticalScrollBar()->maximum() : v);
    // Each bar reports once when it moves, even when it stops at an end, and a distance of zero
    // must not touch its bar.
    QCOMPARE(hSpy.count(), dx != 0 ? 1 : 0);
    QCOMPARE(vSpy.count(), dy != 0 ? 1 : 0);
}

// Creates the application object that widgets need and runs the slots, with initTestCase before
// the first test.
QTEST_MAIN(tst_MyGraphicsView)
#include "tst_mygraphicsview.moc"
