// The live state on a zoomed-out picture map: a group badge shows the worst state of the items
// it stands for, and a camera whose alarm waits for acknowledgement never hides in a group.
#include "../platform/znlogic/treefixture.h"

#include <channellivestate.h>
#include <customizemapview.h>
#include <livestatemark.h>
#include <mapgroupbadge.h>
#include <maplivestateoverlay.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QImage>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace TreeFixture;

namespace {

const QString kSource = QStringLiteral("test");

ChannelAlarm alarmOn(const QString& id, const QString& channelId)
{
    ChannelAlarm alarm;
    alarm.id = id;
    alarm.channelId = channelId;
    alarm.type = QStringLiteral("motion");
    alarm.text = QStringLiteral("Door forced");
    alarm.time = QDateTime::currentDateTimeUtc();
    return alarm;
}

// What a badge's fill looks like to the operator.
enum class Fill
{
    Amber,
    Grey,
    Red,
};

Fill fillOf(const QColor& colour)
{
    if (qAbs(colour.red() - colour.green()) < 30 && qAbs(colour.green() - colour.blue()) < 30)
        return Fill::Grey;
    return colour.green() > 70 ? Fill::Amber : Fill::Red;
}

} // namespace

class tst_LiveStateGroups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badgeShowsItsWorstItem_data();
    void badgeShowsItsWorstItem();
    void alarmedCameraNeverHidesInAGroup_data();
    void alarmedCameraNeverHidesInAGroup();
    void alarmRaisedBeforeZoomingOutKeepsTheCameraOut();
    void alarmRaisedWhileAwayShowsOnReturn_data();
    void alarmRaisedWhileAwayShowsOnReturn();

private:
    // Cameras 20 pixels apart: apart at 1:1 (an icon's 0.75 is 18.75 pixels), grouped once the
    // wheel zooms out to 0.8.
    void _addStack(int count);
    void _showZoomedOut();
    const MapGroupBadge* _onlyBadge() const
    {
        return _scene->badges().size() == 1 ? _scene->badges().front() : nullptr;
    }
    // Shown on its own where the operator looks, and the item a press there reaches.
    bool _standsAlone(const EMapTreeNode* node) const
    {
        const MyGraphicsItem* item = _scene->itemOf(node);
        MyGraphicsView* view = _view->graphicsView();
        const QPoint at = view->mapFromScene(item->mapToScene(item->iconRect().center()));
        return item->isVisible() && view->itemAt(at) == item;
    }
    QColor _badgeFill(const MapGroupBadge* badge) const;

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    MyGraphicsScene* _scene = nullptr;
    QPointer<EMapTreeNode> _map;
    QList<EMapTreeNode*> _cameras;
};

void tst_LiveStateGroups::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _map = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    QVERIFY(_map);
    znChannelLiveState()->setKnownChannels(
        {QStringLiteral("cam-1"), QStringLiteral("cam-2"), QStringLiteral("cam-3")});
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _scene = _view->scene();
    _cameras.clear();
}

void tst_LiveStateGroups::cleanup()
{
    ChannelLiveState* live = znChannelLiveState();
    for (const ChannelAlarm& alarm : live->activeAlarms())
        live->endAlarm(alarm.id);
    live->forgetSource(kSource);
    _view.reset();
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

void tst_LiveStateGroups::_addStack(int count)
{
    const QPointF spots[] = {QPointF(0, 0), QPointF(20, 0), QPointF(0, 20)};
    for (int i = 0; i < count; ++i) {
        _cameras.append(addChannel(*znEMapTree(), _map, QStringLiteral("cam-%1").arg(i + 1),
                                   QStringLiteral("Camera %1").arg(i + 1), spots[i]));
    }
}

void tst_LiveStateGroups::_showZoomedOut()
{
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    _view->showMapNode(_map);
    QVERIFY(_scene->badges().empty());
    TestSupport::wheel(_view->graphicsView()->viewport(), -1);
    QCOMPARE(_view->graphicsView()->zoom(), 0);
}

QColor tst_LiveStateGroups::_badgeFill(const MapGroupBadge* badge) const
{
    MyGraphicsView* view = _view->graphicsView();
    const QImage image = view->viewport()->grab().toImage();
    // Left of the number, inside the circle, away from the mark at the right.
    const QRectF box = view->mapFromScene(badge->sceneBoundingRect()).boundingRect();
    const QPoint at(qRound(box.left() + box.width() * 0.22), qRound(box.center().y()));
    return image.pixelColor(at * image.devicePixelRatio());
}

void tst_LiveStateGroups::badgeShowsItsWorstItem_data()
{
    QTest::addColumn<int>("offline");       // cameras offline, of three
    QTest::addColumn<bool>("acknowledged"); // an acknowledged alarm on camera 3
    QTest::addColumn<int>("look");
    QTest::addColumn<Fill>("fill");
    QTest::newRow("all online") << 0 << false << int(LiveStateMark::Online) << Fill::Amber;
    QTest::newRow("one offline") << 1 << false << int(LiveStateMark::Offline) << Fill::Grey;
    QTest::newRow("acknowledged alarm above offline")
        << 2 << true << int(LiveStateMark::AlarmAcknowledged) << Fill::Red;
}

void tst_LiveStateGroups::badgeShowsItsWorstItem()
{
    QFETCH(int, offline);
    QFETCH(bool, acknowledged);
    QFETCH(int, look);
    QFETCH(Fill, fill);
    _addStack(3);
    _showZoomedOut();
    const MapGroupBadge* badge = _onlyBadge();
    QVERIFY(badge);
    QCOMPARE(badge->count(), 3);
    // Nothing known yet: the plain badge.
    QCOMPARE(badge->look(), LiveStateMark::Unknown);
    QCOMPARE(fillOf(_badgeFill(badge)), Fill::Amber);

    ChannelLiveState* live = znChannelLiveState();
    for (int i = 0; i < 3; ++i) {
        live->setState(kSource, _cameras[i]->channelId(),
                       i < offline ? ZnLive::State::Offline : ZnLive::State::Online);
    }
    if (acknowledged) {
        live->raiseAlarm(alarmOn(QStringLiteral("a1"), _cameras[2]->channelId()));
        QVERIFY(live->acknowledge(QStringLiteral("a1")));
    }
    QTRY_COMPARE(int(badge->look()), look);
    // An acknowledged alarm no longer keeps its camera out of the group.
    QCOMPARE(_onlyBadge(), badge);
    QTRY_COMPARE(fillOf(_badgeFill(badge)), fill);
}

void tst_LiveStateGroups::alarmedCameraNeverHidesInAGroup_data()
{
    QTest::addColumn<int>("cameras");
    QTest::newRow("group of three keeps two") << 3;
    QTest::newRow("group of two splits") << 2;
}

void tst_LiveStateGroups::alarmedCameraNeverHidesInAGroup()
{
    QFETCH(int, cameras);
    _addStack(cameras);
    _showZoomedOut();
    const MapGroupBadge* badge = _onlyBadge();
    QVERIFY(badge);
    QCOMPARE(badge->count(), cameras);
    EMapTreeNode* alarmed = _cameras[1];
    QVERIFY(!_scene->itemOf(alarmed)->isVisible());

    ChannelLiveState* live = znChannelLiveState();
    live->raiseAlarm(alarmOn(QStringLiteral("a1"), alarmed->channelId()));
    // Out of its group within a frame, as its own icon with the alarm's look, flashing.
    QTRY_VERIFY(_standsAlone(alarmed));
    QCOMPARE(LiveStateMark::lookOf(alarmed->channelId()), LiveStateMark::Alarm);
    QVERIFY(_scene->liveStateOverlay()->isFlashing(alarmed));
    if (cameras == 3) {
        QVERIFY(_onlyBadge());
        QCOMPARE(_onlyBadge()->count(), 2);
        QVERIFY(!_scene->badgeOf(_scene->itemOf(alarmed)));
    } else {
        QVERIFY(_scene->badges().empty());
        for (EMapTreeNode* camera : std::as_const(_cameras))
            QVERIFY(_standsAlone(camera));
    }
    // The wheel regroups the whole plan: the camera stays out.
    TestSupport::wheel(_view->graphicsView()->viewport(), 1);
    TestSupport::wheel(_view->graphicsView()->viewport(), -1);
    QVERIFY(_standsAlone(alarmed));

    // Acknowledged, it may group again.
    QVERIFY(live->acknowledge(QStringLiteral("a1")));
    QTRY_VERIFY(!_scene->itemOf(alarmed)->isVisible());
    QVERIFY(_onlyBadge());
    QCOMPARE(_onlyBadge()->count(), cameras);
    QCOMPARE(_onlyBadge()->look(), LiveStateMark::AlarmAcknowledged);
}

void tst_LiveStateGroups::alarmRaisedBeforeZoomingOutKeepsTheCameraOut()
{
    _addStack(3);
    znChannelLiveState()->raiseAlarm(alarmOn(QStringLiteral("a1"), QStringLiteral("cam-1")));
    _showZoomedOut();
    QVERIFY(_standsAlone(_cameras[0]));
    QVERIFY(_onlyBadge());
    QCOMPARE(_onlyBadge()->count(), 2);
}

void tst_LiveStateGroups::alarmRaisedWhileAwayShowsOnReturn_data()
{
    QTest::addColumn<bool>("added"); // the alarmed camera was put on the map while away
    QTest::newRow("camera on the map") << false;
    QTest::newRow("camera added while away") << true;
}

void tst_LiveStateGroups::alarmRaisedWhileAwayShowsOnReturn()
{
    QFETCH(bool, added);
    _addStack(added ? 2 : 3);
    _showZoomedOut();
    QVERIFY(_onlyBadge());
    // Another map shown in the same view; the same camera is placed there too.
    EMapTreeNode* other = addMap(*znEMapTree(), nullptr, QStringLiteral("Floor 2"));
    EMapTreeNode* there =
        addChannel(*znEMapTree(), other, QStringLiteral("cam-3"), QStringLiteral("Camera 3"));
    QVERIFY(there);
    _view->showMapNode(other);
    QCOMPARE(_scene->mapNode(), other);
    if (added)
        _cameras.append(addChannel(*znEMapTree(), _map, QStringLiteral("cam-3"),
                                   QStringLiteral("Camera 3"), QPointF(0, 20)));
    EMapTreeNode* alarmed = _cameras[2];
    QVERIFY(alarmed);
    znChannelLiveState()->raiseAlarm(alarmOn(QStringLiteral("a1"), QStringLiteral("cam-3")));
    QTRY_VERIFY(_scene->liveStateOverlay()->isFlashing(there));

    // Back: the camera flashes on its own, out of the group of the other two.
    _view->showMapNode(_map);
    QVERIFY(_scene->liveStateOverlay()->isFlashing(alarmed));
    QVERIFY(_standsAlone(alarmed));
    QVERIFY(_onlyBadge());
    QCOMPARE(_onlyBadge()->count(), 2);
}

QTEST_MAIN(tst_LiveStateGroups)
#include "tst_livestategroups.moc"
