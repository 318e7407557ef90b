// A live H.264 RTSP camera for the tests: zn-rtsp-test-server (GStreamer's RTSP server) in a
// process of its own on a loopback port, which a test can stall, stop and start again.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Starts on construction (waiting until it listens) and stops on destruction. The server's
// libraries come with scripts/setup; when it does not start, error() says why (tests fail
// on it rather than skip).
class RtspTestServer
{
public:
    // port 0: a free one, chosen by the system while binding. arguments: further options of
    // the program (e.g. --auth digest --user U --password P, --size 64x48, --fps 5).
    explicit RtspTestServer(int port = 0, const QStringList& arguments = {});
    ~RtspTestServer();
    RtspTestServer(const RtspTestServer&) = delete;
    RtspTestServer& operator=(const RtspTestServer&) = delete;

    bool isRunning() const { return _port > 0 && _process.state() == QProcess::Running; }
    QString error() const { return _error; }
    int port() const { return _port; }
    // "scheme://127.0.0.1:port/live"; GStreamer reads rtspt as RTSP over TCP only and
    // rtspu as over UDP only.
    QString url(const QString& scheme = QStringLiteral("rtsp")) const;

    // Stops or resumes sending video; connections and sessions stay open. False with error()
    // set when the server did not confirm.
    bool stall();
    bool resume();
    // Kills the server, dropping every connection at once, as a camera that loses power.
    void stop();
    // Starts it again on the same port; false with error() set when it does not listen.
    bool start();

    // What the server reported since it was first started, one line each: "connected",
    // "play tcp", "play udp", "closed" (and "stalled", "resumed").
    QStringList events();
    int count(const QString& event) { return int(events().count(event)); }

private:
    bool _command(const QByteArray& command, const QString& answer);
    void _read();

    QProcess _process;
    QByteArray _pending;
    QStringList _events;
    QString _error;
    QStringList _arguments;
    int _port = 0;
};

} // namespace TestSupport
