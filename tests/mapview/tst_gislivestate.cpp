// The live state on the real GIS page of the page: marker looks and tooltips, clusters that
// show their members' worst state and never hide a camera in alarm, and "Show on map".
#include "../page/pagefixture.h"
#include "gispagesupport.h"

#include <alarmlistwidget.h>
#include <channellivestate.h>
#include <gislivestate.h>
#include <gismapview.h>
#include <mapsearchbox.h>
#include <mywebview.h>
#include <searchlineedit.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>

namespace {
using GisPageSupport::s_webEngineReady;

const QString kSource = QStringLiteral("test");
// Above the page's cluster threshold (2000), packed so that one view holds them all.
constexpr int kCameras = 2100;

// Builds the id that ties a tree node to its live state: init writes it into the node's channel
// field and passes the same string to the live state. For example, cameraId(5) is "gis-5".
QString cameraId(int i)
{
    return QStringLiteral("gis-%1").arg(i);
}
} // namespace

// Each test starts from a new page whose campus map holds kCameras online cameras, and changes the
// live state through znChannelLiveState(). That object is reached globally and is not part of the
// page, so cleanup must undo what a test left in it. The tests then ask the page's own script what
// it draws, and wait where the answer arrives asynchronously.
class tst_GisLiveState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void alarmedCameraStandsOutOfTheClusters();
    void showOnMapOpensTheGisMap();
    void searchOpensTheGisMap();
    void channelChangedOnTheShownMapIsFollowed();

private:
    // Looks the GIS view up on each call, so it follows the current page and keeps no pointer
    // across tests.
    QVariant js(const QString& script)
    {
        return GisPageSupport::runScript(_page->page->findChild<GisMapView*>(), script);
    }
    // The page's script addresses markers by node guid, not by channel id, so tests translate the
    // camera index here.
    QString guidOf(int i) const { return _cameras.at(i)->guid(); }
    void _showCampus();

    std::unique_ptr<PageFixture> _page;
    // Index i is the camera created with cameraId(i). The QPointers turn null if the tree deletes
    // a node.
    QVector<QPointer<EMapTreeNode>> _cameras;
};

void tst_GisLiveState::init()
{
    // A failed check in init makes Qt Test skip the test function, so no test runs without the web
    // engine.
    QVERIFY(s_webEngineReady);
    _page = std::make_unique<PageFixture>();
    EMapTreeNode* campus = _page->campus;
    campus->setData(EMapTreeNode::PositionRole, QPointF(10.0, 50.0));
    campus->setData(EMapTreeNode::ZoomRole, 9);
    QStringList ids;
    _cameras.clear();
    for (int i = 0; i < kCameras; ++i) {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, cameraId(i));
        Pz::setFieldText(item.szName, QStringLiteral("Pole %1").arg(i));
        EMapTreeNode* node = znEMapTree()->createNode(item);
        znEMapTree()->addNewNodeTo(campus, node);
        // Lays the cameras out in rows of 50, with the campus position as the corner. The row is
        // an integer division: camera 1000 gets column 0 and row 20, so it sits at 10.0, 50.008.
        // Neighbours are 0.0004 degrees apart, close enough to be clustered.
        node->setData(EMapTreeNode::PositionRole,
                      QPointF(10.0 + 0.02 * (i % 50) / 50, 50.0 + 0.02 * (i / 50) / 50));
        _cameras.append(node);
        ids << cameraId(i);
    }
    znChannelLiveState()->setKnownChannels(ids);
    // All cameras start online, so a single offline camera is enough to change the look of its
    // cluster.
    for (const QString& id : std::as_const(ids))
        znChannelLiveState()->setState(kSource, id, ZnLive::State::Online);
    _page->page->show();
    QVERIFY(QTest::qWaitForWindowExposed(_page->page.get()));
}

void tst_GisLiveState::cleanup()
{
    ChannelLiveState* live = znChannelLiveState();
    // Ends whatever is still active instead of known ids, because cleanup also runs after a test
    // that failed before ending its own alarm.
    for (const ChannelAlarm& alarm : live->activeAlarms())
        live->endAlarm(alarm.id);
    // Drops the states set under kSource; every setState call here uses that name, so none is
    // carried into the next test.
    live->forgetSource(kSource);
    _page.reset();
}

// Opens the campus map and waits until the items are drawn and the script channel answers. A
// timeout here returns only from this helper; the calling test still goes on, already marked as
// failed.
void tst_GisLiveState::_showCampus()
{
    _page->page->switchMapView(_page->campus);
    auto* view = _page->page->findChild<GisMapView*>();
    QTRY_VERIFY_WITH_TIMEOUT(view->webView()->itemsShown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("znGis.channelReady()")).toBool(), 30000);
}

void tst_GisLiveState::alarmedCameraStandsOutOfTheClusters()
{
    ChannelLiveState* live = znChannelLiveState();
    live->setState(kSource, cameraId(5), ZnLive::State::Offline, QStringLiteral("no route"));
    ChannelAlarm alarm;
    alarm.id = QStringLiteral("a1");
    alarm.channelId = cameraId(1000);
    alarm.text = QStringLiteral("Fence cut");
    alarm.time = QDateTime::currentDateTimeUtc();
    live->raiseAlarm(alarm);
    // The map is opened after the states are set, so its first drawing must already take them into
    // account.
    _showCampus();

    const QString alarmed = guidOf(1000);
    // The first placeholder takes the script function and the second the guid. Both are filled by
    // one arg call, giving for example znGis.markerShown('guid').
    const QString call = QStringLiteral("znGis.%1('%2')");
    QTRY_VERIFY_WITH_TIMEOUT(js(call.arg(QStringLiteral("markerShown"), alarmed)).toBool(), 10000);
    // Proves that clustering is in effect; without it the check on camera 1001 would say nothing
    // about clusters.
    QVERIFY(js(QStringLiteral("znGis.clusterCount()")).toInt() > 0);
    // Its neighbours are in clusters; it stands alone, in the alarm's look, with its tooltip.
    QVERIFY(!js(call.arg(QStringLiteral("markerShown"), guidOf(1001))).toBool());
    QVERIFY(js(call.arg(QStringLiteral("markerClass"), alarmed))
                .toString()
                .contains(QStringLiteral("zn-look-4")));
    const QString title = js(call.arg(QStringLiteral("markerTitle"), alarmed)).toString();
    for (const QString& part : {QStringLiteral("Pole 1000"), QStringLiteral("Channel: gis-1000"),
                                QStringLiteral("Latest alarm: Fence cut")})
        QVERIFY2(title.contains(part), qPrintable(title));
    // A cluster shows the worst state of its members: the offline one's.
    QTRY_VERIFY(js(QStringLiteral("znGis.clusterLooks().join(' ')"))
                    .toString()
                    .contains(QStringLiteral("zn-look-2")));

    // Acknowledged, the alarm is still active: the camera still stands alone, no longer
    // flashing.
    live->acknowledge(QStringLiteral("a1"));
    // The look changes asynchronously, so this waits. Once it has changed, the next check can ask
    // at once whether the marker is still alone.
    QTRY_VERIFY(js(call.arg(QStringLiteral("markerClass"), alarmed))
                    .toString()
                    .contains(QStringLiteral("zn-look-3")));
    QVERIFY(js(call.arg(QStringLiteral("markerShown"), alarmed)).toBool());
    // Ended, it joins its neighbours.
    live->endAlarm(QStringLiteral("a1"));
    QTRY_VERIFY(!js(call.arg(QStringLiteral("markerShown"), alarmed)).toBool());
    // The offline camera's cluster came back to online once it is online again.
    live->setState(kSource, cameraId(5), ZnLive::State::Online);
    // Camera 5 was the only offline one, so no cluster at all may keep this look.
    QTRY_VERIFY(!js(QStringLiteral("znGis.clusterLooks().join(' ')"))
                     .toString()
                     .contains(QStringLiteral("zn-look-2")));
}

void tst_GisLiveState::showOnMapOpensTheGisMap()
{
    // Starts on another map, so that the button has to switch maps as well as centre the camera.
    _page->page->switchMapView(_page->hq);
    ChannelAlarm alarm;
    alarm.id = QStringLiteral("a2");
    alarm.channelId = cameraId(42);
    alarm.text = QStringLiteral("Motion");
    alarm.time = QDateTime::currentDateTimeUtc();
    znChannelLiveState()->raiseAlarm(alarm);
    auto* list = _page->page->findChild<AlarmListWidget*>();
    QTRY_VERIFY(list->isVisible());
    QTreeView* rows = list->listView();
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the tree
    // view. Row 0 is this test's alarm, as cleanup ended earlier ones.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(0, 1)).center());
    QTest::mouseClick(list->showOnMapButton(), Qt::LeftButton);

    auto* view = _page->page->findChild<GisMapView*>();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->mapNode(), _page->campus.data());
    QTRY_VERIFY_WITH_TIMEOUT(view->webView()->itemsShown(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("znGis.focused()")).toString(), guidOf(42), 10000);
    const QString cls = js(QStringLiteral("znGis.markerClass('%1')").arg(guidOf(42))).toString();
    QVERIFY2(cls.contains(QStringLiteral("zn-focus")), qPrintable(cls));
    // Centred on it.
    const QVariantMap centre = js(QStringLiteral("znGis.view()")).toMap();
    const QPointF at = _cameras.at(42)->position();
    // The tolerance is far below the 0.0004 degree spacing, so a neighbour cannot pass. Camera 42
    // lies at 10.0168, 50.0: its longitude tells it from the campus position, whose latitude is
    // the same.
    QVERIFY(qAbs(centre.value(QStringLiteral("lng")).toDouble() - at.x()) < 1e-6);
    QVERIFY(qAbs(centre.value(QStringLiteral("lat")).toDouble() - at.y()) < 1e-6);
}

void tst_GisLiveState::searchOpensTheGisMap()
{
    _page->page->switchMapView(_page->hq);
    _page->page->activateWindow();
    // Keyboard focus needs an active window, and the focus check below depends on it.
    QVERIFY(QTest::qWaitForWindowActive(_page->page.get()));
    // Ctrl+F, the camera's name typed, Enter.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : _page->page.get(),
                    Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = _page->page->findChild<MapSearchBox*>()->field();
    // Typing must wait until the shortcut has moved the focus into the field.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // Lower case on purpose of the match: the camera is "Pole 42". The text also begins the names
    // "Pole 420" to "Pole 429", yet Enter must pick camera 42 itself.
    QTest::keyClicks(field, QStringLiteral("pole 42"));
    QTest::keyClick(field, Qt::Key_Return);

    auto* view = _page->page->findChild<GisMapView*>();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->mapNode(), _page->campus.data());
    QTRY_VERIFY_WITH_TIMEOUT(view->webView()->itemsShown(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("znGis.focused()")).toString(), guidOf(42), 10000);
    const QVariantMap centre = js(QStringLiteral("znGis.view()")).toMap();
    const QPointF at = _cameras.at(42)->position();
    QVERIFY(qAbs(centre.value(QStringLiteral("lng")).toDouble() - at.x()) < 1e-6);
    QVERIFY(qAbs(centre.value(QStringLiteral("lat")).toDouble() - at.y()) < 1e-6);
}

void tst_GisLiveState::channelChangedOnTheShownMapIsFollowed()
{
    _showCampus();
    // The camera now shows another channel: that channel's alarm is the camera's.
    QStringList ids{QStringLiteral("gis-new")};
    // The whole list is passed again, with the new id in front of the existing ones.
    for (int i = 0; i < kCameras; ++i)
        ids << cameraId(i);
    znChannelLiveState()->setKnownChannels(ids);
    // Changes the channel while the map is on screen. From here on an alarm on "gis-new" has to
    // reach camera 7, whose guid stays the same.
    QVERIFY(_cameras.at(7)->setData(EMapTreeNode::ChannelIdRole, QStringLiteral("gis-new")));
    ChannelAlarm alarm;
    alarm.id = QStringLiteral("a-new");
    alarm.channelId = QStringLiteral("gis-new");
    alarm.text = QStringLiteral("Door forced");
    alarm.time = QDateTime::currentDateTimeUtc();
    znChannelLiveState()->raiseAlarm(alarm);
    const QString call = QStringLiteral("znGis.%1('%2')");
    QTRY_VERIFY_WITH_TIMEOUT(js(call.arg(QStringLiteral("markerShown"), guidOf(7))).toBool(),
                             10000);
    QVERIFY(js(call.arg(QStringLiteral("markerClass"), guidOf(7)))
                .toString()
                .contains(QStringLiteral("zn-look-4")));
}

QTEST_MAIN(tst_GisLiveState)
#include "tst_gislivestate.moc"
