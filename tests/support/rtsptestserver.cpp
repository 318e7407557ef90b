// The tests' live RTSP camera.
#include "rtsptestserver.h"

#include <QDeadlineTimer>

namespace TestSupport {

namespace {

// Runs zn-rtsp-test-server as a child process and talks to it over its stdin and stdout. start()
// takes the first output line for the port, and _read() later moves each complete line from
// _pending to _events. stall() and resume() go through _command(), which writes a word and waits
// until its answer shows up among the events. The waits block in QProcess itself, so no event loop
// has to run.
constexpr int StartTimeoutMs = 30000;

} // namespace

RtspTestServer::RtspTestServer(int port, const QStringList& arguments)
    : _arguments(arguments), _port(port)
{
    // GStreamer's warnings reach the test's log.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start();
}

RtspTestServer::~RtspTestServer()
{
    // Also the way out when the server never started or was stopped by stop().
    if (_process.state() == QProcess::NotRunning)
        return;
    // The server quits when its input ends.
    _process.closeWriteChannel();
    if (!_process.waitForFinished(10000)) {
        _process.kill();
        _process.waitForFinished(10000);
    }
}

QString RtspTestServer::url(const QString& scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2/live").arg(scheme).arg(_port);
}

bool RtspTestServer::stall()
{
    return _command("stall\n", QStringLiteral("stalled"));
}

bool RtspTestServer::resume()
{
    return _command("resume\n", QStringLiteral("resumed"));
}

void RtspTestServer::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // Collects the buffered events first, because start() clears _pending.
    _read();
    _process.kill();
    _process.waitForFinished(10000);
}

bool RtspTestServer::start()
{
    stop();
    _pending.clear();
    _process.start(QStringLiteral(ZN_RTSP_TEST_SERVER),
                   QStringList{QStringLiteral("--port"), QString::number(_port)} + _arguments);
    if (!_process.waitForStarted(StartTimeoutMs)) {
        _error = QStringLiteral("zn-rtsp-test-server did not start: ") + _process.errorString();
        return false;
    }
    // The first line: "port N".
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Polls in steps of 100 ms, so a server that exits early ends the wait long before the
    // deadline.
    while (!deadline.hasExpired() && _process.state() == QProcess::Running) {
        _process.waitForReadyRead(100);
        _pending += _process.readAllStandardOutput();
        const int end = int(_pending.indexOf('\n'));
        if (end < 0)
            continue;
        const QByteArray line = _pending.left(end).trimmed();
        // Removes only the port line; events that arrived with it stay in _pending for _read().
        _pending.remove(0, end + 1);
        bool ok = false;
        const int port = line.startsWith("port ") ? line.mid(5).toInt(&ok) : 0;
        // With _port 0 any port will do: "port 40123" sets _port to 40123. A later start() asks
        // for 40123 and accepts no other, so url() stays valid across a restart.
        if (!ok || port <= 0 || (_port > 0 && port != _port))
            break;
        _port = port;
        _error.clear();
        return true;
    }
    _error = QStringLiteral("zn-rtsp-test-server did not listen on port %1: %2")
                 .arg(_port)
                 .arg(QString::fromUtf8(_pending));
    return false;
}

QStringList RtspTestServer::events()
{
    _read();
    return _events;
}

bool RtspTestServer::_command(const QByteArray& command, const QString& answer)
{
    // Events pile up, so an old answer must not count: a second stall has 1 "stalled" before it
    // and waits for 2.
    const int before = count(answer);
    if (_process.write(command) != command.size()) {
        _error = QStringLiteral("cannot write to zn-rtsp-test-server");
        return false;
    }
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired() && _process.state() == QProcess::Running) {
        _process.waitForBytesWritten(100);
        _process.waitForReadyRead(100);
        if (count(answer) > before)
            return true;
    }
    _error = QStringLiteral("zn-rtsp-test-server did not answer \"%1\"")
                 .arg(QString::fromLatin1(command.trimmed()));
    return false;
}

void RtspTestServer::_read()
{
    _pending += _process.readAllStandardOutput();
    // A line cut off mid-way stays for the next call: "connected\nplay t" yields "connected" and
    // keeps "play t".
    for (int end = int(_pending.indexOf('\n')); end >= 0; end = int(_pending.indexOf('\n'))) {
        const QByteArray line = _pending.left(end).trimmed();
        _pending.remove(0, end + 1);
        if (!line.isEmpty())
            _events << QString::fromUtf8(line);
    }
}

} // namespace TestSupport
