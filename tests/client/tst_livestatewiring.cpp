// The reference client's live state on a first start: the sample cameras with the local clip
// come out online, the one whose address nobody answers offline; the probe can be turned off.
#include <channellivestate.h>
#include <emaptree.h>
#include <livestatewiring.h>
#include <paramsmgr.h>
#include <sampledata.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int VerdictWaitMs = 60000;
}

class tst_LiveStateWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sampleCamerasOnFirstStart();
    void probeTurnedOff();

private:
    QStringList _seed();

    TestSupport::TempDir _dir;
};

void tst_LiveStateWiring::initTestCase()
{
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    // An address that is not routed may wait for its timeout; the test need not wait 5 s.
    znParamsMgr()->setOverride(QStringLiteral("live/probeTimeoutMs"), 1000);
}

// Seeds the samples beside the clip that scripts/run leaves there; returns the channels.
QStringList tst_LiveStateWiring::_seed()
{
    QDir(_dir.path()).mkpath(QStringLiteral("samples"));
    QFile clip(_dir.filePath(QStringLiteral("samples/sample-clip.mp4")));
    if (!clip.exists()) {
        clip.open(QIODevice::WriteOnly);
        clip.write(QByteArray(1024, 'x'));
        clip.close();
    }
    EMapTree tree;
    tree.setDatabasePath(_dir.databasePath());
    if (!tree.create() || !SampleData::seedIfEmpty(&tree))
        return {};
    QStringList ids;
    for (int i = 1; i <= 8; ++i)
        ids.append(QStringLiteral("cam-%1").arg(i, 2, 10, QLatin1Char('0')));
    return ids;
}

void tst_LiveStateWiring::sampleCamerasOnFirstStart()
{
    const QStringList ids = _seed();
    QVERIFY(!ids.isEmpty());
    LiveStateWiring wiring;
    QSignalSpy loaded(&wiring, &LiveStateWiring::channelsLoaded);
    wiring.start(_dir.databasePath());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, VerdictWaitMs);
    QCOMPARE(loaded.first().at(0).toBool(), true);
    QCOMPARE(loaded.first().at(1).toInt(), 8);
    QVERIFY(wiring.probe()->isRunning());
    ChannelLiveState* live = znChannelLiveState();
    QCOMPARE(live->knownCount(), 8);

    // The cameras with the clip report at once; the last one after its timeout at most.
    QTRY_COMPARE_WITH_TIMEOUT(live->summarize(ids.mid(0, 7)).worst, ZnLive::State::Online,
                              VerdictWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(live->status(QStringLiteral("cam-08")).state, ZnLive::State::Offline,
                              VerdictWaitMs);
    const ChannelStatus down = live->status(QStringLiteral("cam-08"));
    QCOMPARE(down.state, ZnLive::State::Offline);
    QVERIFY(!down.reason.isEmpty());
    QCOMPARE(live->summarize(ids).offline, 1);
}

void tst_LiveStateWiring::probeTurnedOff()
{
    const QStringList ids = _seed();
    QVERIFY(!ids.isEmpty());
    znParamsMgr()->setOverride(QStringLiteral("live/probe"), false);
    LiveStateWiring wiring;
    QSignalSpy loaded(&wiring, &LiveStateWiring::channelsLoaded);
    wiring.start(_dir.databasePath());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, VerdictWaitMs);
    znParamsMgr()->setOverride(QStringLiteral("live/probe"), QVariant());
    QVERIFY(!wiring.probe()->isRunning());
    ChannelLiveState* live = znChannelLiveState();
    // Known, and unknown: nothing said otherwise (the first start's reports are withdrawn).
    QVERIFY(live->isKnown(QStringLiteral("cam-01")));
    QCOMPARE(live->summarize(ids).worst, ZnLive::State::Unknown);
    QCOMPARE(live->summarize(ids).offline, 0);
}

QTEST_MAIN(tst_LiveStateWiring)
#include "tst_livestatewiring.moc"
