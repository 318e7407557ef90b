// The README's three lines that make an alarm flash on the sample map: a broker, the client
// with --mqtt, mosquitto_pub. Run as written, on a free loopback port instead of 1883.
#include <pgtestserver.h>
#include <testsupport.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
constexpr int kTimeoutMs = 60000;

QString clientPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client");
}

// The lines of the README's shell block that follows heading.
QStringList shellBlockAfter(const QString& heading)
{
    QFile readme(QStringLiteral(ZN_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype at = text.indexOf(heading);
    const qsizetype start = text.indexOf(QStringLiteral("```sh\n"), at);
    const qsizetype end = text.indexOf(QStringLiteral("\n```"), start);
    if (at < 0 || start < 0 || end < 0)
        return {};
    return text.mid(start + 6, end - start - 6).split(QLatin1Char('\n'));
}

// Waits until process has written pattern to its output (merged with its errors).
bool waitForOutput(QProcess* process, QByteArray* seen, const QByteArray& pattern)
{
    if (!process->waitForStarted(kTimeoutMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!seen->contains(pattern) && timer.elapsed() < kTimeoutMs &&
           process->state() == QProcess::Running) {
        process->waitForReadyRead(200);
        *seen += process->readAll();
    }
    *seen += process->readAll();
    return seen->contains(pattern);
}
} // namespace

class tst_MqttClient : public QObject
{
    Q_OBJECT

private slots:
    void readmeLinesShowAnAlarm();
};

void tst_MqttClient::readmeLinesShowAnAlarm()
{
    const QStringList lines = shellBlockAfter(QStringLiteral("### Live states and alarms"));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith(QLatin1String("mosquitto ")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("./scripts/run ")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith(QLatin1String("mosquitto_pub ")), qPrintable(lines.at(2)));
    const QString port = QString::number(TestSupport::freeLoopbackPort());
    const auto onOurPort = [&port](QString line) {
        return line.replace(QStringLiteral("1883"), port);
    };

    // 1. The broker.
    QProcess broker;
    broker.setProcessChannelMode(QProcess::MergedChannels);
    broker.start(QStringLiteral("bash"), {QStringLiteral("-c"), "exec " + onOurPort(lines.at(0))});
    QByteArray brokerOutput;
    QVERIFY2(waitForOutput(&broker, &brokerOutput,
                           "Opening ipv4 listen socket on port " + port.toLatin1()),
             brokerOutput.constData());

    // 2. The client, as scripts/run starts it, on a database of its own.
    TestSupport::TempDir dir;
    QStringList arguments = onOurPort(lines.at(1)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    arguments.removeFirst();
    arguments << QStringLiteral("--database") << dir.databasePath()
              << QStringLiteral("--no-gui-errors");
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zn.mqtt.debug=true"));
    // Settings of its own: the client writes the map it showed last, never into the user's.
    env.insert(QStringLiteral("EMAP_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
    client.setProcessEnvironment(env);
    client.start(clientPath(), arguments);
    QByteArray clientOutput;
    QVERIFY2(waitForOutput(&client, &clientOutput, "connected to the MQTT broker"),
             clientOutput.right(3000).constData());

    // 3. The alarm: the client's live state holds it for the sample camera.
    QProcess publish;
    publish.setProcessChannelMode(QProcess::MergedChannels);
    publish.start(QStringLiteral("bash"), {QStringLiteral("-c"), onOurPort(lines.at(2))});
    QVERIFY(publish.waitForFinished(kTimeoutMs));
    QVERIFY2(publish.exitCode() == 0, publish.readAll().constData());
    QVERIFY2(waitForOutput(&client, &clientOutput, "alarm demo-1 on cam-01"),
             clientOutput.right(3000).constData());
    QVERIFY(!clientOutput.contains("dropped"));

    client.terminate();
    if (!client.waitForFinished(10000))
        client.kill();
    broker.terminate();
    broker.waitForFinished(10000);
}

QTEST_GUILESS_MAIN(tst_MqttClient)
#include "tst_mqttclient.moc"
