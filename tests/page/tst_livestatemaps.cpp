// The live state on the picture maps of the page: the roll-up to hot regions, tree rows and
// the breadcrumb, the tooltips, and the alarm list's answers, through real widgets.
#include "pagefixture.h"

#include <alarmlistmodel.h>
#include <alarmlistwidget.h>
#include <channellivestate.h>
#include <customizemapview.h>
#include <emapmodel.h>
#include <leftbar.h>
#include <livestaterollup.h>
#include <maplivestateoverlay.h>
#include <maptreestatedelegate.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <nodenavigationbar.h>
#include <nodenavigationbarbutton.h>
#include <previewvideownd.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QTreeView>

namespace {
// The states these tests report go under this one name, so that ~LivePage() can withdraw them in a
// single call.
const QString kSource = QStringLiteral("test");

// Builds an alarm that is not acknowledged by anyone here and carries the current time in UTC. The
// id is what acknowledging and ending refer to later.
ChannelAlarm alarmOn(const QString& id, const QString& channelId, const QString& text)
{
    ChannelAlarm alarm;
    alarm.id = id;
    alarm.channelId = channelId;
    alarm.type = QStringLiteral("motion");
    alarm.text = text;
    alarm.time = QDateTime::currentDateTimeUtc();
    return alarm;
}

// The page of the fixture with a second camera inside the hot region "Floor 1".
struct LivePage
{
    // Places the second camera, spreads the items, announces the channels and shows the page, in
    // that order, so a test starts from a visible page with no reports made yet.
    LivePage()
    {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, QStringLiteral("cam-2"));
        Pz::setFieldText(item.szName, QStringLiteral("Lobby"));
        lobby = znEMapTree()->createNode(item);
        znEMapTree()->addNewNodeTo(f.floor, lobby);
        // Apart on the map, so that each has its own pixels and tooltip.
        f.camera->setData(EMapTreeNode::PositionRole, QPointF(120, 90));
        f.floor->setData(EMapTreeNode::PositionRole, QPointF(320, 220));
        lobby->setData(EMapTreeNode::PositionRole, QPointF(200, 150));
        // "cam-3" is announced although no camera uses it yet; some tests place it later and
        // report on it before that.
        znChannelLiveState()->setKnownChannels(
            {QStringLiteral("cam-1"), QStringLiteral("cam-2"), QStringLiteral("cam-3")});
        f.page->show();
        // Kept as a flag because a QVERIFY in a constructor could not end the test; each test
        // checks it first.
        shown = QTest::qWaitForWindowExposed(f.page.get());
    }
    // The live state is global and outlives the page, so alarms and states left over would show up
    // in the next test. This body runs before the fixture member is destroyed, so the page still
    // exists and hears of the changes.
    ~LivePage()
    {
        ChannelLiveState* live = znChannelLiveState();
        for (const ChannelAlarm& alarm : live->activeAlarms())
            live->endAlarm(alarm.id);
        live->forgetSource(kSource);
        QToolTip::hideText();
    }

    CustomizeMapView* mapView() const { return f.page->findChild<CustomizeMapView*>(); }
    MyGraphicsScene* scene() const { return mapView()->scene(); }
    QWidget* viewport() const { return mapView()->graphicsView()->viewport(); }
    AlarmListWidget* alarmList() const { return f.page->findChild<AlarmListWidget*>(); }
    QPoint viewportPoint(const EMapTreeNode* node) const
    {
        // The node needs an item on the map being shown, since the result is used without a check.
        // Switch to its map before asking for the point.
        const MyGraphicsItem* item = scene()->itemOf(node);
        // Aims at the middle of the icon rather than at the item's origin, so that a hover or
        // click really hits the picture.
        return mapView()->graphicsView()->mapFromScene(item->mapToScene(item->iconRect().center()));
    }
    // The tooltip the widget shows for a help event at pos, as Qt sends it after a hover.
    static QString toolTipAt(QWidget* widget, const QPoint& pos)
    {
        // Removes a tooltip left from an earlier call, so that its text cannot be taken for the
        // answer to this one.
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
        QApplication::sendEvent(widget, &help);
        // An empty string means that the widget showed nothing.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    void clickRow(int row) const
    {
        QTreeView* list = alarmList()->listView();
        // visualRect() is in viewport coordinates, which is why the click goes to the viewport and
        // not to the view itself.
        const QRect rect = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Raises an alarm on "Gate" and asks, with the operator's clicks, to see it on the map.
    bool showAlarmOnMap() const
    {
        znChannelLiveState()->raiseAlarm(
            alarmOn(QStringLiteral("a1"), QStringLiteral("cam-1"), QStringLiteral("Door forced")));
        // The list appears through the event loop. False means that it did not come up within ten
        // seconds; true says only that the clicks were made, and what they led to is for the
        // caller to check.
        if (!QTest::qWaitFor([this] { return alarmList()->isVisible(); }, 10000))
            return false;
        // Relies on the alarm just raised being the first row, so the caller should have no other
        // alarm active.
        clickRow(0);
        QTest::mouseClick(alarmList()->showOnMapButton(), Qt::LeftButton);
        return true;
    }

    PageFixture f;
    QPointer<EMapTreeNode> lobby;
    bool shown = false;
};
} // namespace

// Each test creates a LivePage, reports states and alarms to the global live state, and then looks
// at what the widgets made of them. Reports reach many of the widgets through the event loop,
// hence the many QTRY checks.
class tst_LiveStateMaps : public QObject
{
    Q_OBJECT

private slots:
    void rollUpBelowReachesHotRegionTreeAndBreadcrumb();
    void aCameraAddedIsCountedIn();
    void itemToolTip_data();
    void itemToolTip();
    void acknowledgeByClick();
    void showOnMapOpensTheMapAndFlashesTheItem();
    void showOnMapPrefersTheNearestMap();
    void newAlarmLeavesTheFocus();
    void flashingGoesOnWhenTheTreeChanges();
    void liveVideoByClick();
};

void tst_LiveStateMaps::aCameraAddedIsCountedIn()
{
    LivePage p;
    QVERIFY(p.shown);
    ChannelLiveState* live = znChannelLiveState();
    // Reported before any item shows this channel, so no map may count it yet.
    live->setState(kSource, QStringLiteral("cam-3"), ZnLive::State::Offline,
                   QStringLiteral("no route"));
    LiveStateRollup* rollup = znLiveStateRollup();
    // Asking for the summary makes the rollup work out its counts. The camera is added after that,
    // so the test would notice counts that were kept and not renewed.
    const int channels = rollup->summary(p.f.hq).channels;
    QCOMPARE(rollup->summary(p.f.floor).offline, 0);

    // A camera dropped into the hot region after the counts were made: it is counted in at
    // every map above it, and the maps hear of it.
    QSignalSpy changed(rollup, &LiveStateRollup::summariesChanged);
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, QStringLiteral("cam-3"));
    Pz::setFieldText(item.szName, QStringLiteral("Yard"));
    EMapTreeNode* yard = znEMapTree()->createNode(item);
    QVERIFY(znEMapTree()->addNewNodeTo(p.f.floor, yard));
    // Read with no turn of the event loop since the camera was added: a summary must be right as
    // soon as it is asked for, even before the signal has gone out.
    QCOMPARE(rollup->summary(p.f.floor).offline, 1);
    QCOMPARE(rollup->summary(p.f.hq).offline, 1);
    QCOMPARE(rollup->summary(p.f.hq).channels, channels + 1);
    QCOMPARE(rollup->placements(QStringLiteral("cam-3")).size(), 1);
    // wait() needs an emission that is still to come, so this also shows that listeners are told
    // later, from the event loop.
    QVERIFY(changed.wait());
}

void tst_LiveStateMaps::rollUpBelowReachesHotRegionTreeAndBreadcrumb()
{
    LivePage p;
    QVERIFY(p.shown);
    QCOMPARE(p.f.floor->kind(), int(EMapTreeNode::KindHotRegion));
    p.f.page->switchMapView(p.f.hq);
    QVERIFY(p.scene()->itemOf(p.f.floor));
    // The starting point: the region's tooltip has its alarm line even at zero, so the later
    // change to 1 comes from the report.
    const QString before = LivePage::toolTipAt(p.viewport(), p.viewportPoint(p.f.floor));
    QVERIFY2(before.contains(QStringLiteral("Active alarms: 0")), qPrintable(before));

    // Below the hot region: one camera offline with an alarm.
    ChannelLiveState* live = znChannelLiveState();
    live->setState(kSource, QStringLiteral("cam-2"), ZnLive::State::Offline,
                   QStringLiteral("no route"));
    live->raiseAlarm(
        alarmOn(QStringLiteral("a1"), QStringLiteral("cam-2"), QStringLiteral("Door forced")));

    // The hot region's item on the shown map: its tooltip and its red mark.
    QTRY_VERIFY(LivePage::toolTipAt(p.viewport(), p.viewportPoint(p.f.floor))
                    .contains(QStringLiteral("Active alarms: 1")));
    const QString region = LivePage::toolTipAt(p.viewport(), p.viewportPoint(p.f.floor));
    QVERIFY2(region.contains(QStringLiteral("Offline: 1")), qPrintable(region));
    QTRY_VERIFY(p.scene()->liveStateOverlay()->isFlashing(p.f.floor));
    const QPoint at = p.viewportPoint(p.f.floor);
    // Outside the lambda, because the lambda runs again at every poll and the result has to last
    // beyond it.
    bool red = false;
    // The flashing may be in either phase; the mark is red in both.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage image = p.viewport()->grab().toImage();
            // Searches 53 by 25 pixels around the middle of the icon, further to the right than to
            // the left, and stops at the first hit.
            for (int dx = -12; dx <= 40 && !red; ++dx)
                for (int dy = -12; dy <= 12 && !red; ++dy) {
                    const QColor c = image.pixelColor(at + QPoint(dx, dy));
                    // Wide limits, so that smoothed edges still count: pure red (255, 0, 0)
                    // passes, while an orange such as (255, 165, 0) fails on its green part.
                    red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
                }
            return red;
        }(),
        5000);

    // The map tree: the rows of the hot region and of its map show the roll-up.
    auto* leftBar = p.f.page->findChild<LeftBar*>();
    QTreeView* tree = leftBar->mapTreeView();
    // A row below a collapsed parent has no visible rectangle, and the tooltip request further
    // down needs one.
    tree->expandAll();
    const QModelIndex floorRow = leftBar->mapModel()->findIndexOfNode(p.f.floor, QModelIndex());
    QVERIFY(floorRow.isValid());
    QCOMPARE(MapTreeStateDelegate::badgeText(p.f.floor), QStringLiteral("\u26A01 \u27151"));
    // The same counts one level up: the map takes in what lies inside its hot region.
    QCOMPARE(MapTreeStateDelegate::badgeText(p.f.hq), QStringLiteral("\u26A01 \u27151"));
    const QString row = LivePage::toolTipAt(tree->viewport(), tree->visualRect(floorRow).center());
    QVERIFY2(row.contains(QStringLiteral("Active alarms: 1")), qPrintable(row));

    // The breadcrumb of the shown map rolls up everything below it.
    auto* bar = p.f.page->findChild<NodeNavigationBar*>();
    QTRY_VERIFY(!bar->buttons().isEmpty() &&
                bar->buttons().first()->text().contains(QStringLiteral("\u26A01")));
    QVERIFY(bar->buttons().first()->toolTip().contains(QStringLiteral("Active alarms: 1")));

    // The alarm ends and the camera comes back: the roll-up follows.
    live->endAlarm(QStringLiteral("a1"));
    live->setState(kSource, QStringLiteral("cam-2"), ZnLive::State::Online);
    // Looks for the sign alone, so any count left behind would fail.
    QTRY_VERIFY(!bar->buttons().first()->text().contains(QStringLiteral("\u26A0")));
    QTRY_VERIFY(!p.scene()->liveStateOverlay()->isFlashing(p.f.floor));
    // With nothing to report there is no badge at all, not one with zeros.
    QCOMPARE(MapTreeStateDelegate::badgeText(p.f.floor), QString());
}

void tst_LiveStateMaps::itemToolTip_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unknown") << false << false
                             << QStringList{"Gate", "Channel: cam-1", "State: unknown"};
    // The "Since" text stops at the blank after the date, so the row fixes the day but leaves the
    // format of the time open.
    QTest::newRow("offline with an alarm")
        << true << true
        << QStringList{"Gate", "Channel: cam-1", "State: offline (no route)", "Since: 2026-12-24 ",
                       "Latest alarm: Door forced"};
}

void tst_LiveStateMaps::itemToolTip()
{
    QFETCH(bool, offline);
    QFETCH(bool, alarm);
    QFETCH(QStringList, expected);
    LivePage p;
    QVERIFY(p.shown);
    p.f.page->switchMapView(p.f.hq);
    ChannelLiveState* live = znChannelLiveState();
    // Given as noon in local time, so that the date shown locally is the 24th in whatever time
    // zone the test runs.
    if (offline)
        live->setState(kSource, QStringLiteral("cam-1"), ZnLive::State::Offline,
                       QStringLiteral("no route"),
                       QDateTime(QDate(2026, 12, 24), QTime(12, 0), Qt::LocalTime));
    if (alarm)
        live->raiseAlarm(
            alarmOn(QStringLiteral("a1"), QStringLiteral("cam-1"), QStringLiteral("Door forced")));
    // Read right after the reports, without waiting: the tooltip has to be made from the state at
    // the moment of the hover.
    const QString tip = LivePage::toolTipAt(p.viewport(), p.viewportPoint(p.f.camera));
    for (const QString& line : expected)
        QVERIFY2(tip.contains(line), qPrintable(tip));
}

void tst_LiveStateMaps::acknowledgeByClick()
{
    LivePage p;
    QVERIFY(p.shown);
    p.f.page->switchMapView(p.f.hq);
    ChannelLiveState* live = znChannelLiveState();
    QSignalSpy acknowledged(live, &ChannelLiveState::alarmAcknowledged);
    live->raiseAlarm(
        alarmOn(QStringLiteral("a1"), QStringLiteral("cam-1"), QStringLiteral("Door forced")));
    AlarmListWidget* list = p.alarmList();
    QTRY_VERIFY(list->isVisible());
    QTRY_VERIFY(p.scene()->liveStateOverlay()->isFlashing(p.f.camera));
    QCOMPARE(list->countLabel()->text(), QStringLiteral("1"));

    p.clickRow(0);
    QCOMPARE(list->currentAlarmId(), QStringLiteral("a1"));
    QVERIFY(list->acknowledgeButton()->isEnabled());
    QTest::mouseClick(list->acknowledgeButton(), Qt::LeftButton);

    // Checked without waiting, so the click has to acknowledge the alarm before it returns; only
    // the widgets may follow later.
    QCOMPARE(acknowledged.count(), 1);
    QVERIFY(live->alarm(QStringLiteral("a1")).acknowledged);
    // Acknowledged: the item stops flashing, the row stays (the alarm is still active).
    QTRY_VERIFY(!p.scene()->liveStateOverlay()->isFlashing(p.f.camera));
    QTRY_COMPARE(list->model()->index(0, AlarmListModel::StateColumn).data().toString(),
                 QStringLiteral("Acknowledged"));
    // The count covers alarms still to be acknowledged, so it disappears although the row of the
    // active alarm stays.
    QVERIFY(!list->countLabel()->isVisible());
    QVERIFY(!list->acknowledgeButton()->isEnabled());
}

void tst_LiveStateMaps::showOnMapOpensTheMapAndFlashesTheItem()
{
    LivePage p;
    QVERIFY(p.shown);
    // Another map is shown; the camera in alarm is on "Headquarters". Zoomed in, so that
    // the view has room to centre.
    p.f.page->switchMapView(p.f.floor);
    // At four times the size the scene is larger than the view, which can then scroll towards the
    // item.
    p.mapView()->graphicsView()->setTransform(QTransform::fromScale(4, 4));
    QVERIFY(p.showAlarmOnMap());
    AlarmListWidget* list = p.alarmList();

    QCOMPARE(p.mapView()->mapNode(), p.f.hq.data());
    QVERIFY(p.mapView()->isVisible());
    auto* bar = p.f.page->findChild<NodeNavigationBar*>();
    QCOMPARE(bar->currentMapNode(), p.f.hq.data());
    MapLiveStateOverlay* overlay = p.scene()->liveStateOverlay();
    QVERIFY(overlay->isFocused(p.f.camera));
    // Centred: the item lies in the middle of what the view shows, as far as the scene
    // lets the view scroll.
    const QPoint at = p.viewportPoint(p.f.camera);
    QVERIFY(p.viewport()->rect().contains(at));
    MyGraphicsView* view = p.mapView()->graphicsView();
    const QPointF centre = view->mapToScene(p.viewport()->rect().center());
    const QPointF item = p.scene()->itemOf(p.f.camera)->scenePos();
    const QRectF scene = p.scene()->sceneRect();
    const QRectF shown = view->mapToScene(p.viewport()->rect()).boundingRect();
    // The view's centre to expect along one axis. If the whole range fits, that is its middle;
    // otherwise it is the item's place, held half a span away from both ends. In a range of 0 to
    // 800 with 200 visible, an item at 400 gives 400, while one at 50 gives 100.
    const auto expected = [](qreal lo, qreal hi, qreal span, qreal at) {
        return span >= hi - lo ? (lo + hi) / 2 : qBound(lo + span / 2, at, hi - span / 2);
    };
    const qreal x = expected(scene.left(), scene.right(), shown.width(), item.x());
    const qreal y = expected(scene.top(), scene.bottom(), shown.height(), item.y());
    // The tolerance of 2 allows for the scroll bars moving in whole pixels.
    QVERIFY2(qAbs(centre.x() - x) <= 2 && qAbs(centre.y() - y) <= 2,
             qPrintable(QStringLiteral("centre %1,%2 item %3,%4")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(item.x())
                            .arg(item.y())));
    // The focus ring flashes for a while, then stops by itself.
    QTRY_VERIFY_WITH_TIMEOUT(
        !overlay->isFocused(p.f.camera),
        MapLiveStateOverlay::s_flashIntervalMs * MapLiveStateOverlay::s_focusFlashes + 10000);
    // The camera is placed only once, so there is no other place for the list to name.
    QVERIFY(list->placementLabel()->isHidden());
}

void tst_LiveStateMaps::showOnMapPrefersTheNearestMap()
{
    LivePage p;
    QVERIFY(p.shown);
    // The same camera also in the hot region, which is the map shown.
    __tagPzEMapItemParam record{};
    record.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(record.szChannelId, QStringLiteral("cam-1"));
    Pz::setFieldText(record.szName, QStringLiteral("Gate (floor)"));
    EMapTreeNode* second = znEMapTree()->createNode(record);
    znEMapTree()->addNewNodeTo(p.f.floor, second);
    p.f.page->switchMapView(p.f.floor);
    QVERIFY(p.showAlarmOnMap());
    AlarmListWidget* list = p.alarmList();

    // The shown map has the camera itself, so the page stays there and does not go to the one on
    // "Headquarters".
    QCOMPARE(p.mapView()->mapNode(), p.f.floor.data());
    QVERIFY(p.scene()->liveStateOverlay()->isFocused(second));
    QVERIFY(list->placementLabel()->isVisible());
    // The placement that was not chosen is named, so the operator learns that the camera is on
    // another map too.
    QVERIFY2(list->placementLabel()->text().contains(QStringLiteral("Headquarters")),
             qPrintable(list->placementLabel()->text()));

    // From the top-level map the nearest placement is its own.
    p.f.page->switchMapView(p.f.hq);
    // The alarm is still the current row from showAlarmOnMap(), so the button can be clicked again
    // without choosing it anew.
    QTest::mouseClick(list->showOnMapButton(), Qt::LeftButton);
    QCOMPARE(p.mapView()->mapNode(), p.f.hq.data());
    QVERIFY(p.scene()->liveStateOverlay()->isFocused(p.f.camera));
}

void tst_LiveStateMaps::newAlarmLeavesTheFocus()
{
    LivePage p;
    QVERIFY(p.shown);
    p.f.page->switchMapView(p.f.hq);
    p.f.page->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the checks
    // on the focus need this first.
    QVERIFY(QTest::qWaitForWindowActive(p.f.page.get()));
    auto* edit = p.f.page->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    znChannelLiveState()->raiseAlarm(
        alarmOn(QStringLiteral("a1"), QStringLiteral("cam-1"), QStringLiteral("Door forced")));
    AlarmListWidget* list = p.alarmList();
    // The focus checks mean something only once the list is up, since its appearing is what might
    // take the keyboard away.
    QTRY_VERIFY(list->isVisible());
    QVERIFY2(list->noticeLabel()->text().contains(QStringLiteral("Door forced")),
             qPrintable(list->noticeLabel()->text()));
    QCOMPARE(list->countLabel()->text(), QStringLiteral("1"));
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(QApplication::activeWindow(), p.f.page.get());
}

void tst_LiveStateMaps::flashingGoesOnWhenTheTreeChanges()
{
    LivePage p;
    QVERIFY(p.shown);
    p.f.page->switchMapView(p.f.hq);
    znChannelLiveState()->raiseAlarm(
        alarmOn(QStringLiteral("a1"), QStringLiteral("cam-1"), QStringLiteral("Door forced")));
    MapLiveStateOverlay* overlay = p.scene()->liveStateOverlay();
    QTRY_VERIFY(overlay->isFlashing(p.f.camera));
    // Another camera placed elsewhere: the alarm here keeps flashing without a new report.
    __tagPzEMapItemParam record{};
    record.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(record.szChannelId, QStringLiteral("cam-3"));
    Pz::setFieldText(record.szName, QStringLiteral("Yard"));
    // The new camera's channel has no alarm. Adding it only changes the tree, and on a map other
    // than the one shown.
    znEMapTree()->addNewNodeTo(p.f.floor, znEMapTree()->createNode(record));
    QTRY_VERIFY(overlay->isFlashing(p.f.camera));
}

void tst_LiveStateMaps::liveVideoByClick()
{
    LivePage p;
    QVERIFY(p.shown);
    // "Gate" has no item on this map, so the video has to be opened from the alarm alone.
    p.f.page->switchMapView(p.f.floor);
    znChannelLiveState()->raiseAlarm(
        alarmOn(QStringLiteral("a1"), QStringLiteral("cam-1"), QStringLiteral("Door forced")));
    AlarmListWidget* list = p.alarmList();
    QTRY_VERIFY(list->isVisible());
    p.clickRow(0);
    // Compared as a difference, so popups that were open before do not matter.
    const int before = PreviewVideoWnd::popupCount();
    QTest::mouseClick(list->liveVideoButton(), Qt::LeftButton);
    // The camera's popup, as a double click on its item opens it.
    QTRY_COMPARE(PreviewVideoWnd::popupCount(), before + 1);
    const auto popups = QApplication::topLevelWidgets();
    // The popups are windows of their own, so they are searched among the top-level widgets. The
    // title shows that the new one belongs to the camera in alarm.
    const bool titled = std::any_of(popups.begin(), popups.end(), [](QWidget* w) {
        auto* wnd = qobject_cast<PreviewVideoWnd*>(w);
        return wnd && wnd->titleText() == QStringLiteral("Gate");
    });
    QVERIFY(titled);
    // Closes the popup here, so that it does not stay open beyond the test that opened it.
    PreviewVideoWnd::clearPopupWnds();
}

QTEST_MAIN(tst_LiveStateMaps)
#include "tst_livestatemaps.moc"
