// The MQTT event bus feeding the live state, against a real mosquitto broker.
#include "mqtttestbroker.h"

#include <channellivestate.h>
#include <mqttconfig.h>
#include <mqttlivesource.h>
#include <paramsmgr.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using TestSupport::MqttTestBroker;
using TestSupport::MqttTestPublisher;

namespace {
constexpr int kTimeoutMs = 20000;

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray statePayload(const QString& state, const QString& reason = QString())
{
    QJsonObject o{{"state", state}};
    if (!reason.isEmpty())
        o.insert("reason", reason);
    return json(o);
}

// One workstation: its own live state and its own connection to the bus.
struct Workstation
{
    explicit Workstation(const QString& url, const QString& name = QStringLiteral("ws-a"),
                         const QStringList& channels = {"cam-01", "cam-02", "cam-03"})
        : source(&live)
    {
        live.setKnownChannels(channels);
        config.setUrl(url);
        config.workstation = name;
        config.reconnectMaxS = 1;
    }
    bool start() { return source.start(config); }

    ChannelLiveState live;
    MqttConfig config;
    MqttLiveSource source;
};
} // namespace

class tst_MqttLiveSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void configFromUrl_data();
    void configFromUrl();
    void retainedStateLearnedAtStart();
    void alarmRaisedSeenByLateWorkstationAndEnded();
    void acknowledgementReachesEveryWorkstation();
    void badInputDroppedAndCounted_data();
    void badInputDroppedAndCounted();
    void floodBounded();
    void brokerDownRestartedAndWiped();
    void credentials_data();
    void credentials();
    void tls_data();
    void tls();

private:
    std::unique_ptr<MqttTestBroker> _broker;
};

void tst_MqttLiveSource::initTestCase()
{
    _broker = std::make_unique<MqttTestBroker>();
    QVERIFY2(_broker->start(), qPrintable(_broker->error()));
}

void tst_MqttLiveSource::configFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << "mqtt://broker.example:1884" << true << "broker.example" << 1884
                           << false;
    QTest::newRow("plain, default port")
        << "mqtt://10.0.0.5" << true << "10.0.0.5" << 1883 << false;
    QTest::newRow("tls, default port") << "mqtts://broker" << true << "broker" << 8883 << true;
    QTest::newRow("ipv6") << "mqtt://[::1]:1883" << true << "::1" << 1883 << false;
    QTest::newRow("password in the address")
        << "mqtt://op:s3cret-pw@broker:1883" << false << "" << 0 << false;
    QTest::newRow("other scheme") << "http://broker:1883" << false << "" << 0 << false;
    QTest::newRow("a path") << "mqtt://broker:1883/x" << false << "" << 0 << false;
    QTest::newRow("no host") << "mqtt://" << false << "" << 0 << false;
}

void tst_MqttLiveSource::configFromUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    MqttConfig config;
    QCOMPARE(config.setUrl(url), valid);
    QCOMPARE(config.isValid(), valid);
    if (!valid) {
        QVERIFY(!config.errorString().isEmpty());
        QVERIFY(!config.errorString().contains(QLatin1String("s3cret")));
        QVERIFY(!config.isEnabled());
        return;
    }
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QCOMPARE(config.host, host);
    QCOMPARE(config.port, port);
    QCOMPARE(config.tls, tls);
}

void tst_MqttLiveSource::retainedStateLearnedAtStart()
{
    const QString prefix = QStringLiteral("retained");
    {
        MqttTestPublisher publisher(_broker->port());
        QVERIFY(publisher.isConnected());
        QJsonObject offline{
            {"state", "offline"}, {"reason", "no signal"}, {"since", "2026-12-24T08:00:00Z"}};
        publisher.publish(prefix + "/channels/cam-01/state", json(offline));
        publisher.publish(prefix + "/channels/cam-02/state", statePayload("online"));
        QVERIFY(publisher.flush());
    }
    Workstation ws(_broker->url());
    ws.config.topicPrefix = prefix;
    QSignalSpy caughtUp(&ws.source, &MqttLiveSource::caughtUp);
    QVERIFY(ws.start());
    QVERIFY(caughtUp.wait(kTimeoutMs));
    QVERIFY(ws.source.isConnected());
    const ChannelStatus cam1 = ws.live.status("cam-01");
    QCOMPARE(cam1.state, ZnLive::State::Offline);
    QCOMPARE(cam1.reason, QStringLiteral("no signal"));
    QCOMPARE(cam1.since, QDateTime(QDate(2026, 12, 24), QTime(8, 0), Qt::UTC));
    QCOMPARE(ws.live.status("cam-02").state, ZnLive::State::Online);
    QCOMPARE(ws.live.status("cam-03").state, ZnLive::State::Unknown);

    // Stopping leaves no word of the bus behind.
    ws.source.stop();
    QCOMPARE(ws.live.status("cam-01").state, ZnLive::State::Unknown);
}

void tst_MqttLiveSource::alarmRaisedSeenByLateWorkstationAndEnded()
{
    const QString prefix = QStringLiteral("alarms");
    Workstation first(_broker->url());
    first.config.topicPrefix = prefix;
    QSignalSpy caughtUp(&first.source, &MqttLiveSource::caughtUp);
    QSignalSpy raised(&first.live, &ChannelLiveState::alarmRaised);
    QVERIFY(first.start());
    QVERIFY(caughtUp.wait(kTimeoutMs));

    MqttTestPublisher publisher(_broker->port());
    const QString topic = prefix + "/channels/cam-02/alarms/m-17";
    publisher.publish(topic, json({{"type", "motion"},
                                   {"severity", "critical"},
                                   {"text", "Motion in the lobby"},
                                   {"time", "2026-12-24T21:30:05.250Z"},
                                   {"active", true}}));
    QVERIFY(publisher.flush());
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, kTimeoutMs);
    const ChannelAlarm alarm = raised.at(0).at(0).value<ChannelAlarm>();
    QCOMPARE(alarm.id, QStringLiteral("m-17"));
    QCOMPARE(alarm.channelId, QStringLiteral("cam-02"));
    QCOMPARE(alarm.type, QStringLiteral("motion"));
    QCOMPARE(alarm.severity, ZnLive::Severity::Critical);
    QCOMPARE(alarm.text, QStringLiteral("Motion in the lobby"));
    QCOMPARE(alarm.time, QDateTime(QDate(2026, 12, 24), QTime(21, 30, 5, 250), Qt::UTC));
    QVERIFY(!alarm.acknowledged);

    // Alarms are retained: a workstation that starts now sees the active alarm at once.
    Workstation late(_broker->url(), QStringLiteral("ws-b"));
    late.config.topicPrefix = prefix;
    QSignalSpy lateCaughtUp(&late.source, &MqttLiveSource::caughtUp);
    QVERIFY(late.start());
    QVERIFY(lateCaughtUp.wait(kTimeoutMs));
    QCOMPARE(late.live.alarm("m-17").channelId, QStringLiteral("cam-02"));

    // Ended by clearing the retained message on one row, by "active": false on the other.
    publisher.publish(topic, QByteArray());
    QVERIFY(publisher.flush());
    QTRY_COMPARE_WITH_TIMEOUT(first.live.activeAlarmCount(), 0, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(late.live.activeAlarmCount(), 0, kTimeoutMs);

    publisher.publish(topic, json({{"type", "motion"}, {"text", "again"}}));
    QVERIFY(publisher.flush());
    QTRY_COMPARE_WITH_TIMEOUT(first.live.activeAlarmCount(), 1, kTimeoutMs);
    QCOMPARE(first.live.alarm("m-17").severity, ZnLive::Severity::Major);
    publisher.publish(topic, json({{"active", false}}));
    QVERIFY(publisher.flush());
    QTRY_COMPARE_WITH_TIMEOUT(first.live.activeAlarmCount(), 0, kTimeoutMs);
    publisher.publish(topic, QByteArray());
    QVERIFY(publisher.flush());
}

void tst_MqttLiveSource::acknowledgementReachesEveryWorkstation()
{
    const QString prefix = QStringLiteral("acks");
    MqttTestPublisher publisher(_broker->port());
    publisher.publish(prefix + "/channels/cam-01/alarms/t-1",
                      json({{"type", "tamper"}, {"text", "Lens covered"}}));
    publisher.publish(prefix + "/channels/cam-03/alarms/t-2",
                      json({{"type", "tamper"}, {"text", "Moved"}}));
    QVERIFY(publisher.flush());

    Workstation a(_broker->url(), QStringLiteral("ws-a"));
    Workstation b(_broker->url(), QStringLiteral("ws-b"));
    for (Workstation* ws : {&a, &b}) {
        ws->config.topicPrefix = prefix;
        QSignalSpy caughtUp(&ws->source, &MqttLiveSource::caughtUp);
        QVERIFY(ws->start());
        QVERIFY(caughtUp.wait(kTimeoutMs));
        QCOMPARE(ws->live.activeAlarmCount(), 2);
    }

    // Acknowledged on a: published, applied on b, and a does not take its own echo for news.
    QSignalSpy ackedOnA(&a.live, &ChannelLiveState::alarmAcknowledged);
    QSignalSpy ackedOnB(&b.live, &ChannelLiveState::alarmAcknowledged);
    QVERIFY(a.live.acknowledge("t-1", "operator1"));
    QTRY_VERIFY_WITH_TIMEOUT(b.live.alarm("t-1").acknowledged, kTimeoutMs);
    QCOMPARE(b.live.alarm("t-1").acknowledgedBy, QStringLiteral("ws-a/operator1"));
    QCOMPARE(ackedOnB.count(), 1);

    // And the other way round.
    QVERIFY(b.live.acknowledge("t-2", "operator2"));
    QTRY_VERIFY_WITH_TIMEOUT(a.live.alarm("t-2").acknowledged, kTimeoutMs);
    QCOMPARE(a.live.alarm("t-2").acknowledgedBy, QStringLiteral("ws-b/operator2"));
    QCOMPARE(ackedOnA.count(), 2);
    QCOMPARE(a.live.alarm("t-1").acknowledgedBy, QStringLiteral("operator1"));

    // The acknowledgements are retained: a workstation starting now sees them.
    Workstation c(_broker->url(), QStringLiteral("ws-c"));
    c.config.topicPrefix = prefix;
    QSignalSpy caughtUp(&c.source, &MqttLiveSource::caughtUp);
    QVERIFY(c.start());
    QVERIFY(caughtUp.wait(kTimeoutMs));
    QVERIFY(c.live.alarm("t-1").acknowledged);
    QVERIFY(c.live.alarm("t-2").acknowledged);

    // Ending an acknowledged alarm clears its acknowledgement too.
    publisher.publish(prefix + "/channels/cam-01/alarms/t-1", QByteArray());
    QVERIFY(publisher.flush());
    QTRY_VERIFY_WITH_TIMEOUT(c.live.alarm("t-1").id.isEmpty(), kTimeoutMs);
    Workstation d(_broker->url(), QStringLiteral("ws-d"));
    d.config.topicPrefix = prefix;
    QSignalSpy dCaughtUp(&d.source, &MqttLiveSource::caughtUp);
    publisher.publish(prefix + "/channels/cam-01/alarms/t-1", json({{"text", "new"}}));
    QVERIFY(publisher.flush());
    QVERIFY(d.start());
    QVERIFY(dCaughtUp.wait(kTimeoutMs));
    QVERIFY(!d.live.alarm("t-1").acknowledged);
    publisher.publish(prefix + "/channels/cam-01/alarms/t-1", QByteArray());
    publisher.publish(prefix + "/channels/cam-03/alarms/t-2", QByteArray());
    QVERIFY(publisher.flush());
}

void tst_MqttLiveSource::badInputDroppedAndCounted_data()
{
    QTest::addColumn<QString>("topic"); // under the prefix
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("bySource"); // counted by the source, else by the live state
    const QByteArray offline = statePayload("offline", "bad");
    QTest::newRow("malformed JSON") << "channels/cam-01/state" << QByteArray("{\"state\":") << true;
    QTest::newRow("JSON not an object") << "channels/cam-01/state" << QByteArray("[1,2]") << true;
    QTest::newRow("unknown state") << "channels/cam-01/state" << statePayload("sleeping") << true;
    QTest::newRow("state of the wrong type")
        << "channels/cam-01/state" << QByteArray("{\"state\":1}") << true;
    QTest::newRow("bad time") << "channels/cam-01/state"
                              << QByteArray("{\"state\":\"offline\",\"since\":\"yesterday\"}")
                              << true;
    QTest::newRow("unknown severity")
        << "channels/cam-01/alarms/x1" << QByteArray("{\"severity\":\"apocalyptic\"}") << true;
    QTest::newRow("alarm id other than the topic's")
        << "channels/cam-01/alarms/x1" << QByteArray("{\"id\":\"x2\"}") << true;
    QTest::newRow("unknown channel") << "channels/cam-99/state" << offline << false;
    QTest::newRow("alarm on an unknown channel")
        << "channels/cam-99/alarms/x1" << QByteArray("{\"type\":\"motion\"}") << false;
    QByteArray large = "{\"state\":\"offline\",\"reason\":\"" + QByteArray(70 * 1024, 'x') + "\"}";
    QTest::newRow("payload over 64 KB") << "channels/cam-01/state" << large << true;
    QTest::newRow("topic outside the layout") << "channels/cam-01/status" << offline << true;
    QTest::newRow("too deep") << "channels/cam-01/state/x" << offline << true;
    QTest::newRow("alarms without ack") << "alarms/x1" << QByteArray("{}") << true;
}

void tst_MqttLiveSource::badInputDroppedAndCounted()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(bool, bySource);
    const QString prefix = QStringLiteral("bad/%1").arg(QTest::currentDataTag()).replace(' ', '-');
    Workstation ws(_broker->url());
    ws.config.topicPrefix = prefix;
    QSignalSpy caughtUp(&ws.source, &MqttLiveSource::caughtUp);
    QVERIFY(ws.start());
    QVERIFY(caughtUp.wait(kTimeoutMs));

    MqttTestPublisher publisher(_broker->port());
    publisher.publish(prefix + '/' + topic, payload, false);
    // A good message after the bad one: once it is applied, the bad one was seen.
    publisher.publish(prefix + "/channels/cam-02/state", statePayload("offline", "sentinel"),
                      false);
    QVERIFY(publisher.flush());
    QTRY_COMPARE_WITH_TIMEOUT(ws.live.status("cam-02").reason, QStringLiteral("sentinel"),
                              kTimeoutMs);
    QCOMPARE(ws.live.droppedCount(), quint64(1));
    QCOMPARE(ws.source.statistics().dropped, quint64(bySource ? 1 : 0));
    QCOMPARE(ws.source.statistics().received, quint64(2));
    QCOMPARE(ws.live.status("cam-01").state, ZnLive::State::Unknown);
    QCOMPARE(ws.live.activeAlarmCount(), 0);
    QVERIFY(ws.source.isConnected());
}

void tst_MqttLiveSource::floodBounded()
{
    // 100,000 messages: most about made-up channels, the rest many updates of a few hundred
    // real ones. The made-up ones are dropped and counted, the real ones end in their last
    // state, and the GUI thread keeps running its timers throughout.
    const QString prefix = QStringLiteral("flood");
    constexpr int kReal = 300;
    constexpr int kUpdatesPerReal = 100;
    constexpr int kMadeUp = 100000 - kReal * kUpdatesPerReal;
    QStringList channels;
    for (int i = 0; i < kReal; ++i)
        channels.append(QStringLiteral("real-%1").arg(i));
    Workstation ws(_broker->url(), QStringLiteral("ws-a"), channels);
    ws.config.topicPrefix = prefix;
    QSignalSpy caughtUp(&ws.source, &MqttLiveSource::caughtUp);
    QVERIFY(ws.start());
    QVERIFY(caughtUp.wait(kTimeoutMs));

    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this,
            [&] { longestGapMs = qMax(longestGapMs, sinceTick.restart()); });

    MqttTestPublisher publisher(_broker->port());
    int made = 0;
    for (int round = 0; round < kUpdatesPerReal; ++round) {
        for (int i = 0; i < kReal; ++i) {
            const bool last = round == kUpdatesPerReal - 1;
            publisher.publish(prefix + QStringLiteral("/channels/real-%1/state").arg(i),
                              last ? statePayload("offline", QStringLiteral("final %1").arg(i))
                                   : statePayload(round % 2 ? "online" : "offline"),
                              false, 0);
        }
        for (int j = 0; j < kMadeUp / kUpdatesPerReal; ++j, ++made)
            publisher.publish(prefix + QStringLiteral("/channels/fake-%1/state").arg(made),
                              statePayload("online"), false, 0);
    }
    // Acknowledged once every message before it has reached the broker.
    publisher.publish(prefix + "/channels/real-0/state", statePayload("offline", "final 0"), false);
    sinceTick.start();
    ticker.start();
    QVERIFY(publisher.flush(120000));
    QTRY_COMPARE_WITH_TIMEOUT(ws.source.statistics().received, quint64(100001), 120000);
    QTRY_COMPARE_WITH_TIMEOUT(ws.live.droppedCount(), quint64(kMadeUp), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(ws.live.status("real-299").reason, QStringLiteral("final 299"),
                              kTimeoutMs);
    for (int i = 0; i < kReal; ++i)
        QCOMPARE(ws.live.status(QStringLiteral("real-%1").arg(i)).reason,
                 QStringLiteral("final %1").arg(i));
    const MqttLiveSource::Statistics stats = ws.source.statistics();
    qInfo("flood: at most %lld events (%lld KB) waited for the GUI thread; longest GUI gap %lld ms",
          qlonglong(stats.peakQueued), qlonglong(stats.peakQueuedBytes / 1024),
          qlonglong(longestGapMs));
    QVERIFY2(stats.peakQueued <= 50000, qPrintable(QString::number(stats.peakQueued)));
    QVERIFY(stats.peakQueuedBytes <= 32 * 1024 * 1024 + 70 * 1024);
    // Generous for a loaded machine: a freeze would be the whole flood, several seconds.
    QVERIFY2(longestGapMs < 3000, qPrintable(QString::number(longestGapMs)));
    QVERIFY(ws.source.isConnected());
}

void tst_MqttLiveSource::brokerDownRestartedAndWiped()
{
    // A broker of its own: this one is stopped and started.
    MqttTestBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    const int port = broker.port();
    {
        MqttTestPublisher publisher(port);
        publisher.publish("zn/channels/cam-01/state", statePayload("online"));
        publisher.publish("zn/channels/cam-02/alarms/v-1", json({{"type", "videoloss"}}));
        QVERIFY(publisher.flush());
    }
    broker.stop();

    // Down at start: nothing is online, the source keeps trying.
    Workstation ws(broker.url());
    QSignalSpy errors(&ws.source, &MqttLiveSource::errorOccurred);
    QSignalSpy caughtUp(&ws.source, &MqttLiveSource::caughtUp);
    QSignalSpy connected(&ws.source, &MqttLiveSource::connectedChanged);
    QVERIFY(ws.start());
    QVERIFY(errors.wait(kTimeoutMs));
    QVERIFY(ws.source.errorString().contains(QString::number(port)));
    QCOMPARE(ws.live.status("cam-01").state, ZnLive::State::Unknown);
    QVERIFY(!ws.source.isConnected());

    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QVERIFY(caughtUp.wait(kTimeoutMs));
    QCOMPARE(ws.live.status("cam-01").state, ZnLive::State::Online);
    QCOMPARE(ws.live.activeAlarmCount(), 1);

    // Restarted mid-run: unknown while it is away, caught up when it is back.
    broker.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ws.live.status("cam-01").state, ZnLive::State::Unknown, kTimeoutMs);
    QVERIFY(!ws.source.isConnected());
    QCOMPARE(ws.live.activeAlarmCount(), 1); // an alarm stays true until it is ended
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QVERIFY(caughtUp.wait(kTimeoutMs));
    QCOMPARE(ws.live.status("cam-01").state, ZnLive::State::Online);
    QCOMPARE(ws.live.activeAlarmCount(), 1);

    // Back without its retained messages: the alarm the bus no longer holds is over.
    broker.stopAndWipe();
    QTRY_COMPARE_WITH_TIMEOUT(ws.live.status("cam-01").state, ZnLive::State::Unknown, kTimeoutMs);
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QVERIFY(caughtUp.wait(kTimeoutMs));
    QCOMPARE(ws.live.activeAlarmCount(), 0);
    QCOMPARE(ws.live.status("cam-01").state, ZnLive::State::Unknown);
    QVERIFY(ws.source.statistics().connections >= 3);
}

void tst_MqttLiveSource::credentials_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("file, right password") << true << "Correct-Horse-7" << true;
    QTest::newRow("environment, right password") << false << "Correct-Horse-7" << true;
    QTest::newRow("file, wrong password") << true << "Wrong-Battery-9" << false;
    QTest::newRow("environment, wrong password") << false << "Wrong-Battery-9" << false;
}

namespace {
QStringList* s_logged = nullptr;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (s_logged)
        s_logged->append(message);
}
} // namespace

void tst_MqttLiveSource::credentials()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    MqttTestBroker::Options options;
    options.user = QStringLiteral("nvr");
    options.password = QStringLiteral("Correct-Horse-7");
    MqttTestBroker broker(options);
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    {
        MqttTestPublisher publisher(broker.port(), options.user, options.password);
        QVERIFY(publisher.isConnected());
        publisher.publish("zn/channels/cam-01/state", statePayload("offline", "cable"));
        QVERIFY(publisher.flush());
    }

    // Read the way the client reads it.
    QTemporaryFile file;
    if (fromFile) {
        QVERIFY(file.open());
        file.write(password.toUtf8() + '\n');
        file.close();
        znParamsMgr()->setOverride("mqtt/passwordFile", file.fileName());
        qunsetenv("EMAP_MQTT_PASSWORD");
    } else {
        qputenv("EMAP_MQTT_PASSWORD", password.toUtf8());
    }
    znParamsMgr()->setOverride("mqtt/user", options.user);
    const MqttConfig config = MqttConfig::configured({"emap-client", "--mqtt", broker.url()});
    znParamsMgr()->clearOverrides();
    qunsetenv("EMAP_MQTT_PASSWORD");
    QVERIFY2(config.isValid(), qPrintable(config.errorString()));
    QCOMPARE(config.password, password);

    QStringList logged;
    s_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    Workstation ws(broker.url());
    ws.config = config;
    QSignalSpy caughtUp(&ws.source, &MqttLiveSource::caughtUp);
    QSignalSpy errors(&ws.source, &MqttLiveSource::errorOccurred);
    QVERIFY(ws.start());
    if (accepted) {
        QVERIFY(caughtUp.wait(kTimeoutMs));
        QCOMPARE(ws.live.status("cam-01").reason, QStringLiteral("cable"));
    } else {
        QVERIFY(errors.wait(kTimeoutMs));
        QVERIFY2(ws.source.errorString().contains(QLatin1String("not authorised")),
                 qPrintable(ws.source.errorString()));
        // It keeps trying, and keeps being refused, without harm.
        QVERIFY(errors.wait(kTimeoutMs));
        QVERIFY(!ws.source.isConnected());
        QCOMPARE(ws.live.status("cam-01").state, ZnLive::State::Unknown);
    }
    ws.source.stop();
    qInstallMessageHandler(previous);
    s_logged = nullptr;
    QVERIFY(!logged.isEmpty());
    for (const QString& line : std::as_const(logged))
        QVERIFY2(!line.contains(password), qPrintable(line));
}

namespace {
// Runs openssl with arguments in folder; false (and the output in error) on failure.
bool openssl(const QString& folder, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (process.waitForFinished(60000) && process.exitCode() == 0)
        return true;
    *error = QStringLiteral("openssl %1: %2")
                 .arg(arguments.join(' '), QString::fromUtf8(process.readAll()));
    return false;
}

// A throwaway certificate authority named name, in folder: name.key, name.crt.
bool makeAuthority(const QString& folder, const QString& name, QString* error)
{
    return openssl(folder,
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout", name + ".key",
                    "-out", name + ".crt"},
                   error);
}
} // namespace

void tst_MqttLiveSource::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("the broker's authority") << true;
    QTest::newRow("another authority") << false;
}

void tst_MqttLiveSource::tls()
{
    QFETCH(bool, trusted);
    QTemporaryDir dir;
    QString error;
    // An authority, a certificate for 127.0.0.1 that it signs, and an authority that signs
    // nothing of the broker's.
    QVERIFY2(makeAuthority(dir.path(), "ca", &error), qPrintable(error));
    QVERIFY2(makeAuthority(dir.path(), "other", &error), qPrintable(error));
    QFile ext(dir.filePath("server.ext"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    QVERIFY2(openssl(dir.path(),
                     {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr"},
                     &error),
             qPrintable(error));
    QVERIFY2(
        openssl(dir.path(),
                {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.crt"},
                &error),
        qPrintable(error));
    // The broker may run as another user: it must read its key.
    QFile::setPermissions(dir.filePath("server.key"), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ReadOther);

    MqttTestBroker::Options options;
    options.tlsCert = dir.filePath("server.crt");
    options.tlsKey = dir.filePath("server.key");
    MqttTestBroker broker(options);
    QVERIFY2(broker.start(), qPrintable(broker.error()));

    Workstation ws(QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()));
    QVERIFY(ws.config.tls);
    ws.config.caFile = dir.filePath(trusted ? "ca.crt" : "other.crt");
    QSignalSpy caughtUp(&ws.source, &MqttLiveSource::caughtUp);
    QSignalSpy errors(&ws.source, &MqttLiveSource::errorOccurred);
    QVERIFY(ws.start());
    if (trusted) {
        QVERIFY(caughtUp.wait(kTimeoutMs));
        QVERIFY(ws.source.isConnected());
    } else {
        QVERIFY(errors.wait(kTimeoutMs));
        QVERIFY2(ws.source.errorString().contains(QLatin1String("TLS")),
                 qPrintable(ws.source.errorString()));
        QVERIFY(!ws.source.isConnected());
    }
}

QTEST_GUILESS_MAIN(tst_MqttLiveSource)
#include "tst_mqttlivesource.moc"
