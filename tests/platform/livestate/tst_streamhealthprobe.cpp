// The stream-health probe against real servers on loopback ports: GStreamer's RTSP server (open
// and guarded by Basic or Digest authentication), Python's HTTP server, TLS with a certificate
// trusted or not, servers that never answer, answer garbage or never end their answer, and
// local files.
#include <channellivestate.h>
#include <httptestserver.h>
#include <rtsptestserver.h>
#include <streamhealthprobe.h>
#include <testsupport.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Generous: a probe that hangs fails the test, one that is slow under load does not.
constexpr int VerdictWaitMs = 60000;
constexpr int ProbeTimeoutMs = 1000;
// For servers that do answer: the RTSP server builds its pipeline for each DESCRIBE, which on a
// loaded machine can take longer than the short timeout the silent servers are given.
constexpr int AnsweringTimeoutMs = 20000;

// A small, slow picture: the probe only asks for the stream's description.
TestSupport::RtspTestServer* startRtsp(const QStringList& auth = {})
{
    return new TestSupport::RtspTestServer(
        0, QStringList{QStringLiteral("--size"), QStringLiteral("64x48"), QStringLiteral("--fps"),
                       QStringLiteral("5")} +
               auth);
}

// Takes connections and then sends nothing: the kernel completes the handshakes of a small
// backlog and holds the rest, so it costs no descriptors however many probes come.
class SilentServer : public QTcpServer
{
public:
    SilentServer()
    {
        setMaxPendingConnections(1);
        listen(QHostAddress::LocalHost);
    }
};

// Answers every connection with bytes that never end: `head` once, then `filler` over and over.
class EndlessServer : public QTcpServer
{
public:
    EndlessServer(const QByteArray& head, const QByteArray& filler)
        : _head(head), _filler(filler.repeated(qMax(1, 16384 / int(filler.size()))))
    {
        connect(this, &QTcpServer::newConnection, this, &EndlessServer::_accept);
        listen(QHostAddress::LocalHost);
    }

private:
    void _accept()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket]() {
                if (socket->bytesToWrite() < _filler.size())
                    socket->write(_filler);
            });
            socket->write(_head + _filler);
        }
    }

    QByteArray _head;
    QByteArray _filler;
};

// TLS on a loopback port with a certificate made for 127.0.0.1 by the test: answers the first
// request with a success of its protocol (RTSP for a DESCRIBE, else HTTP).
class TlsServer : public QSslServer
{
public:
    TlsServer(const QSslCertificate& certificate, const QSslKey& key)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        setSslConfiguration(config);
        connect(this, &QSslServer::pendingConnectionAvailable, this, &TlsServer::_accept);
        listen(QHostAddress::LocalHost);
    }

private:
    void _accept()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
                const QByteArray request = socket->readAll();
                socket->write(request.startsWith("DESCRIBE")
                                  ? QByteArray("RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n")
                                  : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
            });
        }
    }
};

// A port that nothing listens on (freed at once; refused for the test's short life).
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class tst_StreamHealthProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verdict_data();
    void verdict();
    void onlyProbeableAddressesAreTargets();
    void tlsCertificatesAreVerified();
    void roundsFollowTheInterval();
    void thousandsOfSilentAddressesKeepTheGuiResponsive();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::RtspTestServer> _rtsp;
    std::unique_ptr<TestSupport::RtspTestServer> _rtspBasic;
    std::unique_ptr<TestSupport::RtspTestServer> _rtspDigest;
    std::unique_ptr<TestSupport::HttpTestServer> _http;
    std::unique_ptr<SilentServer> _silent;
    std::unique_ptr<EndlessServer> _garbage;
    std::unique_ptr<EndlessServer> _endlessHeader;
    std::unique_ptr<EndlessServer> _endlessHttpHeader;
};

void tst_StreamHealthProbe::initTestCase()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(_dir->isValid());
    QVERIFY(writeFile(_dir->filePath(QStringLiteral("clip.mp4")), QByteArray(4096, 'x')));
    QVERIFY(writeFile(_dir->filePath(QStringLiteral("empty.mp4")), QByteArray()));
    QVERIFY(writeFile(_dir->filePath(QStringLiteral("locked.mp4")), QByteArray(16, 'x')));
    QVERIFY(QFile::setPermissions(_dir->filePath(QStringLiteral("locked.mp4")), {}));
    QVERIFY(QDir(_dir->path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(_dir->filePath(QStringLiteral("pipe"))).constData(), 0600),
             0);

    const auto guard = [](const char* method) {
        return QStringList{QStringLiteral("--auth"),     QString::fromLatin1(method),
                           QStringLiteral("--user"),     QStringLiteral("op"),
                           QStringLiteral("--password"), QStringLiteral("s3cret")};
    };
    _rtsp.reset(startRtsp());
    _rtspBasic.reset(startRtsp(guard("basic")));
    _rtspDigest.reset(startRtsp(guard("digest")));
    QVERIFY2(_rtsp->isRunning(), qPrintable(_rtsp->error()));
    QVERIFY2(_rtspBasic->isRunning(), qPrintable(_rtspBasic->error()));
    QVERIFY2(_rtspDigest->isRunning(), qPrintable(_rtspDigest->error()));
    _http = std::make_unique<TestSupport::HttpTestServer>(_dir->path());
    QVERIFY2(_http->isRunning(), qPrintable(_http->error()));
    _silent = std::make_unique<SilentServer>();
    _garbage = std::make_unique<EndlessServer>(QByteArray(), QByteArray("\x01\xfe garbage "));
    _endlessHeader = std::make_unique<EndlessServer>(QByteArray("RTSP/1.0 200 OK\r\nX-Pad: "),
                                                     QByteArray("aaaaaaaa"));
    _endlessHttpHeader = std::make_unique<EndlessServer>(QByteArray("HTTP/1.1 200 OK\r\nX-Pad: "),
                                                         QByteArray("aaaaaaaa"));
    QVERIFY(_silent->isListening() && _garbage->isListening() && _endlessHeader->isListening());
}

void tst_StreamHealthProbe::verdict_data()
{
    QTest::addColumn<QString>("address"); // {rtsp}, {basic}, … stand for the servers' ports
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("reason");
    const int online = int(ZnLive::State::Online);
    const int offline = int(ZnLive::State::Offline);
    const QString noAnswer = QStringLiteral("no answer within 1 s");

    QTest::newRow("rtsp stream") << "rtsp://127.0.0.1:{rtsp}/live" << online << QString();
    QTest::newRow("rtspt stream") << "rtspt://127.0.0.1:{rtsp}/live" << online << QString();
    QTest::newRow("rtsp unknown path")
        << "rtsp://127.0.0.1:{rtsp}/nothing" << offline << "RTSP 404 Not Found";
    QTest::newRow("rtsp guarded, no credentials")
        << "rtsp://127.0.0.1:{basic}/live" << online << QString();
    QTest::newRow("rtsp basic, right credentials")
        << "rtsp://op:s3cret@127.0.0.1:{basic}/live" << online << QString();
    QTest::newRow("rtsp basic, wrong credentials")
        << "rtsp://op:wrong@127.0.0.1:{basic}/live" << offline
        << "credentials refused (RTSP 401 Unauthorized)";
    QTest::newRow("rtsp digest, right credentials")
        << "rtsp://op:s3cret@127.0.0.1:{digest}/live" << online << QString();
    QTest::newRow("rtsp digest, wrong credentials")
        << "rtsp://op:wrong@127.0.0.1:{digest}/live" << offline
        << "credentials refused (RTSP 401 Unauthorized)";
    QTest::newRow("rtsp refused") << "rtsp://127.0.0.1:{closed}/live" << offline
                                  << "connection refused";
    QTest::newRow("rtsp never answers") << "rtsp://127.0.0.1:{silent}/live" << offline << noAnswer;
    QTest::newRow("rtsp garbage") << "rtsp://127.0.0.1:{garbage}/live" << offline
                                  << "not an RTSP answer";
    QTest::newRow("rtsp answer never ends")
        << "rtsp://127.0.0.1:{endless}/live" << offline << "the answer is too long";
    QTest::newRow("http file") << "{http}/clip.mp4" << online << QString();
    QTest::newRow("http missing") << "{http}/none.mp4" << offline << "HTTP 404 File not found";
    QTest::newRow("http refused") << "http://127.0.0.1:{closed}/x" << offline
                                  << "connection refused";
    QTest::newRow("http never answers") << "http://127.0.0.1:{silent}/x" << offline << noAnswer;
    QTest::newRow("http garbage") << "http://127.0.0.1:{garbage}/x" << offline
                                  << "not an HTTP answer";
    QTest::newRow("http headers never end")
        << "http://127.0.0.1:{endlesshttp}/x" << offline << "the answer is too long";
    QTest::newRow("file url") << "file://{dir}/clip.mp4" << online << QString();
    QTest::newRow("path") << "{dir}/clip.mp4" << online << QString();
    QTest::newRow("missing file") << "{dir}/none.mp4" << offline << "file not found";
    QTest::newRow("empty file") << "{dir}/empty.mp4" << offline << "the file is empty";
    QTest::newRow("folder") << "{dir}/folder" << offline << "not a regular file";
    QTest::newRow("pipe") << "{dir}/pipe" << offline << "not a regular file";
    // Permissions do not stop root.
    if (::geteuid() != 0)
        QTest::newRow("unreadable file")
            << "{dir}/locked.mp4" << offline << "the file cannot be read";
}

void tst_StreamHealthProbe::verdict()
{
    QFETCH(QString, address);
    QFETCH(int, state);
    QFETCH(QString, reason);
    address.replace(QLatin1String("{rtsp}"), QString::number(_rtsp->port()))
        .replace(QLatin1String("{basic}"), QString::number(_rtspBasic->port()))
        .replace(QLatin1String("{digest}"), QString::number(_rtspDigest->port()))
        .replace(QLatin1String("{closed}"), QString::number(closedPort()))
        .replace(QLatin1String("{silent}"), QString::number(_silent->serverPort()))
        .replace(QLatin1String("{garbage}"), QString::number(_garbage->serverPort()))
        .replace(QLatin1String("{endless}"), QString::number(_endlessHeader->serverPort()))
        .replace(QLatin1String("{endlesshttp}"), QString::number(_endlessHttpHeader->serverPort()))
        .replace(QLatin1String("{http}"), _http->origin())
        .replace(QLatin1String("{dir}"), _dir->path());

    ChannelLiveState live;
    live.setKnownChannels({QStringLiteral("cam")});
    StreamHealthProbe probe(&live);
    // Only the rows that wait for a silence need the short timeout (its text is the reason).
    const bool waitsForSilence = reason.startsWith(QLatin1String("no answer within"));
    probe.setConfig({60000, waitsForSilence ? ProbeTimeoutMs : AnsweringTimeoutMs, 4});
    probe.setTargets({{QStringLiteral("cam"), address}});
    QCOMPARE(probe.targetCount(), 1);
    QSignalSpy rounds(&probe, &StreamHealthProbe::roundFinished);
    probe.start();
    QTRY_COMPARE_WITH_TIMEOUT(rounds.count(), 1, VerdictWaitMs);
    QCOMPARE(rounds.first().at(0).toInt(), 1);
    const ChannelStatus status = live.status(QStringLiteral("cam"));
    // The reason says why a verdict differs.
    QVERIFY2(int(status.state) == state, qPrintable(status.reason));
    QCOMPARE(status.reason, reason);
    // The password never shows in what the operator reads.
    QVERIFY(!status.reason.contains(QLatin1String("s3cret")));
    QVERIFY(!status.reason.contains(QLatin1String("wrong")));

    // Reported as the probe: withdrawn, the channel is unknown again.
    probe.stop();
    QCOMPARE(live.status(QStringLiteral("cam")).state, ZnLive::State::Unknown);
}

void tst_StreamHealthProbe::onlyProbeableAddressesAreTargets()
{
    ChannelLiveState live;
    StreamHealthProbe probe(&live);
    probe.setTargets({{QStringLiteral("a"), QString()},
                      {QStringLiteral("b"), QStringLiteral("   ")},
                      {QStringLiteral("c"), QStringLiteral("onvif://10.0.0.1/")},
                      {QStringLiteral("d"), QStringLiteral("rtsp:///live")},
                      {QStringLiteral("e"), QStringLiteral("file://server/share/clip.mp4")},
                      {QStringLiteral("f"), QStringLiteral("rtsps://cam.example/live")},
                      {QStringLiteral("g"), QStringLiteral("https://cam.example/mjpeg")},
                      {QStringLiteral("h"), QStringLiteral("/clips/a.mp4")}});
    QCOMPARE(probe.targetCount(), 3);
}

namespace {
// One probe of address to its verdict.
ChannelStatus probeOnce(const QString& address)
{
    ChannelLiveState live;
    live.setKnownChannels({QStringLiteral("cam")});
    StreamHealthProbe probe(&live);
    probe.setConfig({60000, 5000, 1});
    probe.setTargets({{QStringLiteral("cam"), address}});
    QSignalSpy rounds(&probe, &StreamHealthProbe::roundFinished);
    probe.start();
    if (!rounds.wait(VerdictWaitMs))
        return {};
    return live.status(QStringLiteral("cam"));
}
} // namespace

// rtsps and https are refused on a certificate the system does not trust, and accepted once it
// is trusted.
void tst_StreamHealthProbe::tlsCertificatesAreVerified()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    const QString keyFile = _dir->filePath(QStringLiteral("tls.key"));
    const QString certificateFile = _dir->filePath(QStringLiteral("tls.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   keyFile, QStringLiteral("-out"), certificateFile, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QVERIFY(openssl.waitForFinished(60000));
    QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificateFile);
    QCOMPARE(certificates.size(), 1);
    QFile keyData(keyFile);
    QVERIFY(keyData.open(QIODevice::ReadOnly));
    const QSslKey key(&keyData, QSsl::Rsa);
    QVERIFY(!key.isNull());
    TlsServer server(certificates.first(), key);
    QVERIFY(server.isListening());
    const QStringList addresses{
        QStringLiteral("https://127.0.0.1:%1/clip.mp4").arg(server.serverPort()),
        QStringLiteral("rtsps://127.0.0.1:%1/live").arg(server.serverPort())};

    for (const QString& address : addresses) {
        const ChannelStatus status = probeOnce(address);
        QCOMPARE(status.state, ZnLive::State::Offline);
        QCOMPARE(status.reason, QStringLiteral("TLS handshake failed"));
    }
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = system;
    trusting.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(trusting);
    for (const QString& address : addresses)
        QCOMPARE(probeOnce(address).state, ZnLive::State::Online);
    QSslConfiguration::setDefaultConfiguration(system);
}

// Rounds repeat after the interval and see what changed; a channel whose address goes is
// withdrawn, so another source's word counts again.
void tst_StreamHealthProbe::roundsFollowTheInterval()
{
    const QString clip = _dir->filePath(QStringLiteral("changing.mp4"));
    QVERIFY(writeFile(clip, "data"));
    ChannelLiveState live;
    live.setKnownChannels({QStringLiteral("cam"), QStringLiteral("other")});
    StreamHealthProbe probe(&live);
    probe.setConfig({50, ProbeTimeoutMs, 2});
    probe.setTargets({{QStringLiteral("cam"), clip},
                      {QStringLiteral("other"), _http->origin() + QStringLiteral("/clip.mp4")}});
    probe.start();
    QTRY_COMPARE_WITH_TIMEOUT(live.status(QStringLiteral("cam")).state, ZnLive::State::Online,
                              VerdictWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(live.status(QStringLiteral("other")).state, ZnLive::State::Online,
                              VerdictWaitMs);
    QVERIFY(QFile::remove(clip));
    QTRY_COMPARE_WITH_TIMEOUT(live.status(QStringLiteral("cam")).state, ZnLive::State::Offline,
                              VerdictWaitMs);
    QCOMPARE(live.status(QStringLiteral("cam")).reason, QStringLiteral("file not found"));

    probe.setTargets({{QStringLiteral("cam"), clip}, {QStringLiteral("other"), QString()}});
    QCOMPARE(live.status(QStringLiteral("other")).state, ZnLive::State::Unknown);
    live.setState(QStringLiteral("bus"), QStringLiteral("other"), ZnLive::State::Online);
    QSignalSpy rounds(&probe, &StreamHealthProbe::roundFinished);
    QTRY_VERIFY_WITH_TIMEOUT(rounds.count() >= 2, VerdictWaitMs);
    QCOMPARE(live.status(QStringLiteral("other")).state, ZnLive::State::Online);
}

// 2,000 addresses that never answer: each costs one timeout, no more than the concurrency run
// at a time, and the GUI thread's timers keep firing throughout.
void tst_StreamHealthProbe::thousandsOfSilentAddressesKeepTheGuiResponsive()
{
    constexpr int Channels = 2000;
    constexpr int Concurrency = 500;
    QStringList ids;
    QVector<StreamHealthProbe::Target> targets;
    for (int i = 0; i < Channels; ++i) {
        ids.append(QStringLiteral("cam-%1").arg(i));
        targets.append(
            {ids.last(),
             QStringLiteral("rtsp://127.0.0.1:%1/cam-%2").arg(_silent->serverPort()).arg(i)});
    }
    ChannelLiveState live;
    live.setKnownChannels(ids);
    StreamHealthProbe probe(&live);
    probe.setConfig({600000, 1500, Concurrency});
    probe.setTargets(targets);

    int mostRunning = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, &probe, [&]() {
        longestGapMs = qMax(longestGapMs, sinceTick.restart());
        mostRunning = qMax(mostRunning, probe.probesRunning());
    });
    QSignalSpy rounds(&probe, &StreamHealthProbe::roundFinished);
    sinceTick.start();
    ticker.start();
    probe.start();
    QCOMPARE(probe.probesRunning(), Concurrency);
    QTRY_COMPARE_WITH_TIMEOUT(rounds.count(), 1, 10 * VerdictWaitMs);
    ticker.stop();
    QCOMPARE(rounds.first().at(0).toInt(), Channels);
    QCOMPARE(live.summarize(ids).offline, Channels);
    QCOMPARE(live.status(ids.last()).reason, QStringLiteral("no answer within 1.5 s"));
    QVERIFY(mostRunning <= Concurrency);
    // A probe that waited on the GUI thread would stall it for its whole timeout.
    QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
}

QTEST_MAIN(tst_StreamHealthProbe)
#include "tst_streamhealthprobe.moc"
