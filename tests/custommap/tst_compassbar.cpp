// The compass bar: its children and layout, the pan pad's arms, the slider rows, the zoom
// buttons, the buttons that are not left, the swallowed wheel and setting the level quietly.
#include <compassbar.h>
#include <paramsmgr.h>
#include <skinmgr.h>

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSpacerItem>
#include <QTest>
#include <QWheelEvent>

namespace {

// Counts the wheel events that reach it as a filter.
class WheelCounter : public QObject
{
public:
    // Stays at 0 as long as a filter that runs earlier takes each wheel event.
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            ++count;
        // The base class returns false, so the counter only watches and the event goes on to the
        // widget.
        return QObject::eventFilter(watched, event);
    }
};

// A bar with the default level inside a shown host. Each test function, and each data row, builds
// its own, so neither level nor pressed state carries over from one to the next.
struct BarFixture
{
    BarFixture()
    {
        bar = new CompassBar();
        auto* layout = new QGridLayout(&host);
        // The layout makes the bar a child of the host, which then deletes it; the fixture needs
        // no destructor.
        layout->addWidget(bar, 0, 0);
        // Showing the host activates the layouts, so the positions and sizes the tests read are
        // the final ones.
        host.show();
    }

    QPushButton* button(const char* name) const
    {
        // Gives null when no push button has the name, so a child of another class is not found
        // here; child() takes any widget.
        return bar->findChild<QPushButton*>(QLatin1String(name));
    }
    QWidget* child(const QString& name) const { return bar->findChild<QWidget*>(name); }
    QPushButton* compass() const { return button("compass"); }
    QPushButton* zoomIn() const { return button("zoominBtn"); }
    QPushButton* zoomOut() const { return button("zoomoutBtn"); }
    QSlider* slider() const { return bar->findChild<QSlider*>(QStringLiteral("slider")); }

    QWidget host;
    CompassBar* bar = nullptr;
};

// QTest takes a null position for "the widget's centre", so presses on (0, 0) are built by hand.
void press(QWidget* widget, const QPoint& pos, Qt::MouseButton button,
           QEvent::Type type = QEvent::MouseButtonPress)
{
    // The type lets the same helper send a double click, which Qt delivers in place of the second
    // press.
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, button,
                      Qt::NoModifier);
    // Delivered before the call returns and through the event filters, so the signal spies can be
    // read right after it.
    QApplication::sendEvent(widget, &event);
    // A release follows each press, so a widget that took the press is not left down for the next
    // one. No button is held any more, hence NoButton for the held ones.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), widget->mapToGlobal(QPointF(pos)),
                        button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

// The tests send events to the bar's children and watch the bar's signals and the slider's value.
// What they share is the process-wide skin setting: initTestCase() turns the doubled skin off, and
// a test that turns it on must put it back.
class tst_CompassBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void childrenCarryTheirNamesSizesAndSettings_data();
    void childrenCarryTheirNamesSizesAndSettings();
    void layoutIsOneCentredColumn();
    void sliderStartsAtOneAndIgnoresKeys();

    void padArmsByPosition_data();
    void padArmsByPosition();
    void padPressReachesTheButton();
    void padArmsFollowTheFourKSkin();

    void sliderRowsGiveTheLevel_data();
    void sliderRowsGiveTheLevel();
    void sliderClickAtItsOwnLevelEmitsNothing();

    void zoomButtonsStepOneLevel_data();
    void zoomButtonsStepOneLevel();
    void doubleClickCountsAsAnotherPress();

    void otherButtonsEmitNothing_data();
    void otherButtonsEmitNothing();
    void fitButtonAsksForTheWholePlan();
    void wheelIsSwallowed_data();
    void wheelIsSwallowed();
    void mouseMoveShowsThePointingHand();

    void setZoomValueEmitsNothing_data();
    void setZoomValueEmitsNothing();
};

void tst_CompassBar::initTestCase()
{
    // The sizes and pad positions below are in pixels of the default skin, so the override must be
    // in force, through the reload, before the first bar is built.
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), false);
    znSkinMgr()->reload();
}

void tst_CompassBar::childrenCarryTheirNamesSizesAndSettings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // Checked as both minimum and maximum: the children have a fixed size, whatever the layout
    // offers them.
    QTest::addColumn<QSize>("size");

    QTest::newRow("pad") << QStringLiteral("compass") << QStringLiteral("QPushButton")
                         << QSize(86, 86);
    QTest::newRow("zoom in") << QStringLiteral("zoominBtn") << QStringLiteral("QPushButton")
                             << QSize(35, 27);
    QTest::newRow("slider") << QStringLiteral("slider") << QStringLiteral("QSlider")
                            << QSize(35, 110);
    QTest::newRow("zoom out") << QStringLiteral("zoomoutBtn") << QStringLiteral("QPushButton")
                              << QSize(35, 27);
    QTest::newRow("zoom to fit") << QStringLiteral("zoomFitBtn") << QStringLiteral("QPushButton")
                                 << QSize(35, 27);
}

void tst_CompassBar::childrenCarryTheirNamesSizesAndSettings()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QSize, size);

    BarFixture f;
    // Looked up as a plain widget, so that a child of the wrong class shows up in the class name
    // comparison and not as a missing one.
    QWidget* child = f.child(name);
    QVERIFY(child);
    QCOMPARE(child->parentWidget(), f.bar);
    QCOMPARE(QString::fromLatin1(child->metaObject()->className()), className);
    QCOMPARE(child->minimumSize(), size);
    QCOMPARE(child->maximumSize(), size);
    // Without tracking, Qt sends move events only while a button is held, and the pointing hand
    // would not appear on a mere hover.
    QVERIFY(child->testAttribute(Qt::WA_MouseTracking));
    // The slider has no text and skips this check.
    if (auto* button = qobject_cast<QPushButton*>(child))
        QVERIFY(button->text().isEmpty());
}

void tst_CompassBar::layoutIsOneCentredColumn()
{
    BarFixture f;
    auto* grid = qobject_cast<QGridLayout*>(f.bar->layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 0);
    QCOMPARE(grid->contentsMargins(), QMargins());
    QCOMPARE(grid->columnCount(), 1);
    // Five widgets and, in row 5, a spacer.
    QCOMPARE(grid->rowCount(), 6);

    const QList<QWidget*> rows = {f.compass(), f.zoomIn(), f.slider(), f.zoomOut(),
                                  f.button("zoomFitBtn")};
    for (int row = 0; row < rows.size(); ++row) {
        QLayoutItem* item = grid->itemAtPosition(row, 0);
        QVERIFY(item);
        QCOMPARE(item->widget(), rows.at(row));
        QCOMPARE(item->alignment(), Qt::AlignHCenter);
    }
    // The spacer alone may grow in height, so spare room gathers below the buttons and does not
    // open gaps between them.
    QLayoutItem* last = grid->itemAtPosition(5, 0);
    QVERIFY(last && last->spacerItem());
    QCOMPARE(last->spacerItem()->sizeHint(), QSize(1, 1));
    QCOMPARE(last->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(last->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(last->alignment(), Qt::AlignHCenter);

    QCOMPARE(f.bar->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(f.bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Stacked without gaps, top to bottom.
    QCOMPARE(f.zoomIn()->y(), f.compass()->geometry().bottom() + 1);
    // QRect's bottom() is the last row inside, hence the + 1. With the pad 86 high at y 0, the
    // zoom-in button covers rows 86 to 112, the slider starts at 113 and, being 110 high, leaves
    // the zoom-out button to start at 223.
    QCOMPARE(f.slider()->y(), f.zoomIn()->geometry().bottom() + 1);
    QCOMPARE(f.zoomOut()->y(), f.slider()->geometry().bottom() + 1);
}

void tst_CompassBar::sliderStartsAtOneAndIgnoresKeys()
{
    BarFixture f;
    QSlider* slider = f.slider();
    QCOMPARE(slider->orientation(), Qt::Vertical);
    QCOMPARE(slider->minimum(), 0);
    // Eleven levels, 0 to 10, both ends included.
    QCOMPARE(slider->maximum(), 10);
    QCOMPARE(slider->singleStep(), 1);
    QCOMPARE(slider->value(), 1);
    QCOMPARE(f.bar->zoomValue(), 1);
    // Keys would move the slider away from the map's level without a signal.
    QCOMPARE(slider->focusPolicy(), Qt::NoFocus);
}

// The rows fit four arms around the centre pixel (42, 42), each 26 long and 16 wide: left covers x
// 16 to 41 and y 34 to 49, top x 34 to 49 and y 16 to 41, right x 42 to 67 and y 34 to 49, bottom
// x 34 to 49 and y 42 to 67. They overlap in the middle, where left goes before top, top before
// right and right before bottom. The directions are 0 right, 1 bottom, 2 left and 3 top; -1 stands
// for no signal.
void tst_CompassBar::padArmsByPosition_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("dir");

    // This pixel lies in both the right and the bottom arm, and right wins.
    QTest::newRow("centre pixel is right") << QPoint(42, 42) << 0;
    QTest::newRow("left outer top") << QPoint(16, 34) << 2;
    QTest::newRow("left outer bottom") << QPoint(16, 49) << 2;
    QTest::newRow("left inner") << QPoint(41, 49) << 2;
    QTest::newRow("left wins overlap with top") << QPoint(34, 34) << 2;
    QTest::newRow("left wins overlap with bottom") << QPoint(41, 42) << 2;
    QTest::newRow("beyond left") << QPoint(15, 40) << -1;
    QTest::newRow("above left") << QPoint(20, 33) << -1;
    QTest::newRow("top outer") << QPoint(34, 16) << 3;
    QTest::newRow("top outer right") << QPoint(49, 16) << 3;
    // One row higher than the centre pixel: y 41 is the last row of the top arm, which is asked
    // before the right one.
    QTest::newRow("top wins overlap with right") << QPoint(42, 41) << 3;
    QTest::newRow("top inner right") << QPoint(49, 41) << 3;
    QTest::newRow("beyond top") << QPoint(40, 15) << -1;
    QTest::newRow("right") << QPoint(49, 42) << 0;
    QTest::newRow("right outer") << QPoint(67, 34) << 0;
    QTest::newRow("right outer bottom") << QPoint(67, 49) << 0;
    QTest::newRow("beyond right") << QPoint(68, 40) << -1;
    QTest::newRow("bottom") << QPoint(34, 50) << 1;
    QTest::newRow("bottom outer") << QPoint(49, 67) << 1;
    QTest::newRow("beyond bottom") << QPoint(40, 68) << -1;
    // Inside the square around the cross, but one pixel short of both arms.
    QTest::newRow("between left and top") << QPoint(33, 33) << -1;
    QTest::newRow("between right and bottom") << QPoint(50, 50) << -1;
    QTest::newRow("corner top left") << QPoint(0, 0) << -1;
    QTest::newRow("corner top right") << QPoint(85, 0) << -1;
    QTest::newRow("corner bottom left") << QPoint(0, 85) << -1;
    QTest::newRow("corner bottom right") << QPoint(85, 85) << -1;
}

// The helper's press is needed for the (0, 0) row, which QTest would move to the widget's centre.
void tst_CompassBar::padArmsByPosition()
{
    QFETCH(QPoint, pos);
    QFETCH(int, dir);

    BarFixture f;
    QSignalSpy dirSpy(f.bar, &CompassBar::directionChanged);
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    press(f.compass(), pos, Qt::LeftButton);

    QCOMPARE(dirSpy.count(), dir < 0 ? 0 : 1);
    // Only a position on an arm has a signal to read; indexing an empty spy is an error.
    if (dir >= 0)
        QCOMPARE(dirSpy.at(0).at(0).toInt(), dir);
    QCOMPARE(zoomSpy.count(), 0);
}

// The direction is sent on the press, before any release, and the press is still passed on: the
// button goes down and so can show its pressed look.
void tst_CompassBar::padPressReachesTheButton()
{
    BarFixture f;
    QSignalSpy dirSpy(f.bar, &CompassBar::directionChanged);
    QTest::mousePress(f.compass(), Qt::LeftButton, {}, QPoint(60, 40));
    QCOMPARE(dirSpy.count(), 1);
    QVERIFY(f.compass()->isDown());
    QTest::mouseRelease(f.compass(), Qt::LeftButton, {}, QPoint(60, 40));
    QVERIFY(!f.compass()->isDown());
}

void tst_CompassBar::padArmsFollowTheFourKSkin()
{
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), true);
    znSkinMgr()->reload();
    // Made before the fixture and so destroyed after it: the bar is gone when the skin changes
    // back. It also runs when a failed comparison leaves the function early, which keeps the
    // doubled sizes out of the later tests.
    auto restore = qScopeGuard([] {
        znParamsMgr()->setOverride(QStringLiteral("skin/4k"), false);
        znSkinMgr()->reload();
    });

    // Built only after the reload, so that it takes the doubled sizes.
    BarFixture f;
    QCOMPARE(f.compass()->size(), QSize(172, 172));
    QSignalSpy dirSpy(f.bar, &CompassBar::directionChanged);
    // Centre (85, 85); arms 52 long and 32 wide.
    press(f.compass(), QPoint(33, 70), Qt::LeftButton);
    // One pixel beyond the left arm, which starts at x 33: four presses give three signals.
    press(f.compass(), QPoint(32, 70), Qt::LeftButton);
    // The far corner of the bottom arm, which covers x 69 to 100 and y 85 to 136.
    press(f.compass(), QPoint(100, 136), Qt::LeftButton);
    press(f.compass(), QPoint(85, 85), Qt::LeftButton);
    QCOMPARE(dirSpy.count(), 3);
    QCOMPARE(dirSpy.at(0).at(0).toInt(), 2);
    QCOMPARE(dirSpy.at(1).at(0).toInt(), 1);
    QCOMPARE(dirSpy.at(2).at(0).toInt(), 0);
}

// The rows fit (110 - y) / 11 rounded down. Row 11 gives 99 / 11 = 9, and row 12 gives 98 / 11,
// which is 8. Level 10 therefore has the top row alone, levels 1 to 9 have eleven rows each, and
// level 0 has the last ten, 100 to 109.
void tst_CompassBar::sliderRowsGiveTheLevel_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("level");

    QTest::newRow("top row") << 0 << 10;
    QTest::newRow("9 first row") << 1 << 9;
    QTest::newRow("9 last row") << 11 << 9;
    QTest::newRow("8 first row") << 12 << 8;
    QTest::newRow("8 last row") << 22 << 8;
    QTest::newRow("5 first row") << 45 << 5;
    QTest::newRow("5 last row") << 55 << 5;
    QTest::newRow("1 first row") << 89 << 1;
    QTest::newRow("1 last row") << 99 << 1;
    QTest::newRow("0 first row") << 100 << 0;
    QTest::newRow("bottom row") << 109 << 0;
}

void tst_CompassBar::sliderRowsGiveTheLevel()
{
    QFETCH(int, y);
    QFETCH(int, level);

    BarFixture f;
    // The rows in the data hold for this height only.
    QCOMPARE(f.slider()->height(), 110);
    // A click at the slider's own level sends nothing, so the start must differ from the level
    // under test: 5, or 6 when 5 is the target.
    const int start = level == 5 ? 6 : 5;
    f.bar->setZoomValue(start);
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    QSignalSpy sliderPressSpy(f.slider(), &QSlider::sliderPressed);

    press(f.slider(), QPoint(17, y), Qt::LeftButton);
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(zoomSpy.at(0).at(0).toInt(), level);
    QCOMPARE(f.slider()->value(), level);
    // The slider itself never saw the press.
    QCOMPARE(sliderPressSpy.count(), 0);
    // A slider that had grabbed its handle would follow the mouse and leave the level the row
    // gave.
    QVERIFY(!f.slider()->isSliderDown());
}

void tst_CompassBar::sliderClickAtItsOwnLevelEmitsNothing()
{
    BarFixture f;
    // Row 50 gives (110 - 50) / 11, rounded down to 5, the level already set.
    f.bar->setZoomValue(5);
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    QSignalSpy valueSpy(f.slider(), &QSlider::valueChanged);
    // Row 50 is level 5; a slider left to itself would page toward the click or grab the handle.
    QTest::mouseClick(f.slider(), Qt::LeftButton, {}, QPoint(17, 50));
    QTest::mouseClick(f.slider(), Qt::LeftButton, {}, QPoint(17, 50));
    QCOMPARE(zoomSpy.count(), 0);
    // The slider's own signal is watched too: a value that moved away and came back would show
    // here, though the final value would look right.
    QCOMPARE(valueSpy.count(), 0);
    QCOMPARE(f.slider()->value(), 5);
}

void tst_CompassBar::zoomButtonsStepOneLevel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("level");

    QTest::newRow("in from 1") << "zoominBtn" << 1 << 2;
    QTest::newRow("in from 9") << "zoominBtn" << 9 << 10;
    // At a bound the level stays and no signal is expected; the test tells this case by start and
    // level being equal.
    QTest::newRow("in at 10") << "zoominBtn" << 10 << 10;
    QTest::newRow("out from 1") << "zoomoutBtn" << 1 << 0;
    QTest::newRow("out from 10") << "zoomoutBtn" << 10 << 9;
    QTest::newRow("out at 0") << "zoomoutBtn" << 0 << 0;
}

void tst_CompassBar::zoomButtonsStepOneLevel()
{
    QFETCH(QString, name);
    QFETCH(int, start);
    QFETCH(int, level);

    BarFixture f;
    auto* button = qobject_cast<QPushButton*>(f.child(name));
    QVERIFY(button);
    // Set before the spies are made, so they count the button's effect alone.
    f.bar->setZoomValue(start);
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    QSignalSpy dirSpy(f.bar, &CompassBar::directionChanged);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(zoomSpy.count(), level == start ? 0 : 1);
    if (level != start)
        QCOMPARE(zoomSpy.at(0).at(0).toInt(), level);
    // The bar moves its own slider; nothing outside has to answer the signal first.
    QCOMPARE(f.slider()->value(), level);
    QCOMPARE(dirSpy.count(), 0);
    // The press still reaches the button, at a bound too.
    QVERIFY(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
}

void tst_CompassBar::doubleClickCountsAsAnotherPress()
{
    BarFixture f;
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    QSignalSpy dirSpy(f.bar, &CompassBar::directionChanged);

    // A fast second click arrives as a double click.
    QTest::mouseClick(f.zoomIn(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(f.zoomIn(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(f.zoomIn(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(zoomSpy.count(), 2);
    // From 1 to 3: one step for the press and one for the double click.
    QCOMPARE(f.slider()->value(), 3);

    QTest::mouseClick(f.compass(), Qt::LeftButton, {}, QPoint(20, 40));
    QTest::mouseDClick(f.compass(), Qt::LeftButton, {}, QPoint(20, 40));
    QTest::mouseRelease(f.compass(), Qt::LeftButton, {}, QPoint(20, 40));
    // The point (20, 40) lies on the left arm, and the double click asks for that direction again.
    QCOMPARE(dirSpy.count(), 2);

    // On the slider it jumps to the row like a press instead of paging.
    zoomSpy.clear();
    // Row 12 is the first row of level 8: 98 / 11 rounded down.
    press(f.slider(), QPoint(17, 12), Qt::LeftButton, QEvent::MouseButtonDblClick);
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(f.slider()->value(), 8);
}

// The positions on the pad and the slider are ones where the left button would act: (60, 40) is on
// the right arm, (20, 40) on the left one, and slider row 0 would give level 10. Silence there is
// due to the mouse button and not to the place.
void tst_CompassBar::otherButtonsEmitNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Qt::MouseButton>("button");

    QTest::newRow("pad right") << "compass" << QPoint(60, 40) << Qt::RightButton;
    QTest::newRow("pad middle") << "compass" << QPoint(20, 40) << Qt::MiddleButton;
    QTest::newRow("zoom in right") << "zoominBtn" << QPoint(10, 10) << Qt::RightButton;
    QTest::newRow("zoom out right") << "zoomoutBtn" << QPoint(10, 10) << Qt::RightButton;
    QTest::newRow("zoom to fit right") << "zoomFitBtn" << QPoint(10, 10) << Qt::RightButton;
    QTest::newRow("slider right") << "slider" << QPoint(17, 0) << Qt::RightButton;
    // The style lets the middle button jump the slider to the click.
    QTest::newRow("slider middle") << "slider" << QPoint(17, 0) << Qt::MiddleButton;
}

void tst_CompassBar::otherButtonsEmitNothing()
{
    QFETCH(QString, name);
    QFETCH(QPoint, pos);
    QFETCH(Qt::MouseButton, button);

    BarFixture f;
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    QSignalSpy dirSpy(f.bar, &CompassBar::directionChanged);
    QSignalSpy fitSpy(f.bar, &CompassBar::fitRequested);
    press(f.child(name), pos, button);
    // Double clicks reach the bar as a separate event type, so the button has to be checked for
    // them as well.
    press(f.child(name), pos, button, QEvent::MouseButtonDblClick);
    QCOMPARE(zoomSpy.count(), 0);
    QCOMPARE(dirSpy.count(), 0);
    QCOMPARE(fitSpy.count(), 0);
    // Still the starting level: the slider must not move silently either.
    QCOMPARE(f.slider()->value(), 1);
}

void tst_CompassBar::fitButtonAsksForTheWholePlan()
{
    BarFixture f;
    QPushButton* fit = f.button("zoomFitBtn");
    QVERIFY(fit);
    QVERIFY(fit->text().isEmpty());
    // The button carries no text, so the tool tip is what names it.
    QVERIFY(!fit->toolTip().isEmpty());
    QSignalSpy fitSpy(f.bar, &CompassBar::fitRequested);
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    // A press alone is no click: the request comes with the release over the button.
    QTest::mousePress(fit, Qt::LeftButton);
    QCOMPARE(fitSpy.count(), 0);
    QTest::mouseRelease(fit, Qt::LeftButton);
    QCOMPARE(fitSpy.count(), 1);
    QTest::mouseClick(fit, Qt::LeftButton);
    QCOMPARE(fitSpy.count(), 2);
    // The bar only asks for the fit. It keeps its own level until it is given another, for
    // instance through setZoomValue().
    QCOMPARE(zoomSpy.count(), 0);
    QCOMPARE(f.slider()->value(), 1);
}

// A delta of 120 is one notch of a common mouse wheel. The slider is tried in both directions and
// sideways, since by itself it would change its value on a wheel event.
void tst_CompassBar::wheelIsSwallowed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("angleDelta");

    QTest::newRow("pad") << "compass" << QPoint(0, 120);
    QTest::newRow("zoom in") << "zoominBtn" << QPoint(0, 120);
    QTest::newRow("slider up") << "slider" << QPoint(0, 120);
    QTest::newRow("slider down") << "slider" << QPoint(0, -120);
    QTest::newRow("slider horizontal") << "slider" << QPoint(120, 0);
    QTest::newRow("zoom out") << "zoomoutBtn" << QPoint(0, -120);
    QTest::newRow("zoom to fit") << "zoomFitBtn" << QPoint(0, 120);
}

void tst_CompassBar::wheelIsSwallowed()
{
    QFETCH(QString, name);
    QFETCH(QPoint, angleDelta);

    BarFixture f;
    // A middle level leaves room both ways; at a bound, one of the slider rows would pass even if
    // the wheel got through.
    f.bar->setZoomValue(5);
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    QWidget* child = f.child(name);
    // Installing the bar's filter again puts it ahead of the counter: the counter sees what the
    // bar lets through to the child.
    WheelCounter passed;
    child->installEventFilter(&passed);
    // Qt asks the filter installed last first, and installing one again moves it to the front.
    // Without this line the counter would see the event before the bar could take it.
    child->installEventFilter(f.bar);
    const QPointF pos(child->rect().center());
    QWheelEvent wheel(pos, child->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(child, &wheel);

    // Zero means that the bar's filter ended the event before the counter and the child could get
    // it.
    QCOMPARE(passed.count, 0);
    QCOMPARE(f.slider()->value(), 5);
    QCOMPARE(zoomSpy.count(), 0);
}

void tst_CompassBar::mouseMoveShowsThePointingHand()
{
    BarFixture f;
    // Makes sure that the cursor checked below comes from the move and was not set before it.
    QVERIFY(!f.bar->testAttribute(Qt::WA_SetCursor));
    // No button is held: this is the hover case, which the children's mouse tracking makes
    // possible.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), f.zoomOut()->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.zoomOut(), &move);
    QVERIFY(f.bar->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(f.bar->cursor().shape(), Qt::PointingHandCursor);
    // The move went to the zoom-out button, yet the pad shows the hand too: a widget without a
    // cursor of its own takes its parent's.
    QCOMPARE(f.compass()->cursor().shape(), Qt::PointingHandCursor);
}

void tst_CompassBar::setZoomValueEmitsNothing_data()
{
    QTest::addColumn<int>("value");
    // How often the slider's own valueChanged fires. A new bar stands at level 1, so setting 1
    // moves nothing.
    QTest::addColumn<int>("moves");

    QTest::newRow("other level") << 7 << 1;
    QTest::newRow("same level") << 1 << 0;
    QTest::newRow("top") << 10 << 1;
    QTest::newRow("bottom") << 0 << 1;
}

// Setting the level from code moves the slider but stays silent on the bar's signals, so code that
// sets a level does not get it back as if the user had chosen it.
void tst_CompassBar::setZoomValueEmitsNothing()
{
    QFETCH(int, value);
    QFETCH(int, moves);

    BarFixture f;
    QSignalSpy zoomSpy(f.bar, &CompassBar::zoomChanged);
    QSignalSpy dirSpy(f.bar, &CompassBar::directionChanged);
    QSignalSpy valueSpy(f.slider(), &QSlider::valueChanged);
    f.bar->setZoomValue(value);
    QCOMPARE(f.slider()->value(), value);
    QCOMPARE(f.bar->zoomValue(), value);
    // The slider's signal still fires when the value changes, so zoomChanged must not simply
    // follow it.
    QCOMPARE(valueSpy.count(), moves);
    QCOMPARE(zoomSpy.count(), 0);
    QCOMPARE(dirSpy.count(), 0);
}

// Makes the QApplication that widgets need before any test runs.
QTEST_MAIN(tst_CompassBar)
#include "tst_compassbar.moc"
