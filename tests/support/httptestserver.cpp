// The tests' static-file HTTP server.
#include "httptestserver.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace TestSupport {

// Blocks until the server has named its port, up to 30 s for the start and 30 s more for that
// line. On failure _port stays 0, so isRunning() is false, and _error holds the reason.
HttpTestServer::HttpTestServer(const QString& folder, const QString& address, int port)
    : _address(address)
{
    // Unbuffered, so the line that names the port and each request line arrive at once.
    _process.start(QStringLiteral("python3"),
                   {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                    QString::number(port), QStringLiteral("--bind"), address,
                    QStringLiteral("--directory"), folder});
    if (!_process.waitForStarted(30000)) {
        _error = QStringLiteral("python3 did not start: ") + _process.errorString();
        return;
    }
    // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    static const QRegularExpression serving(QStringLiteral("Serving HTTP on \\S+ port (\\d+)"));
    QString out;
    const QDeadlineTimer deadline(30000);
    // Ends early when the process exits, for instance because a fixed port is taken; its error
    // output then goes into _error.
    while (!deadline.hasExpired() && _process.state() == QProcess::Running) {
        // Short waits let the loop look at the deadline and the process state again; out gathers
        // what arrives over several reads.
        _process.waitForReadyRead(100);
        out += QString::fromUtf8(_process.readAllStandardOutput());
        const QRegularExpressionMatch match = serving.match(out);
        if (match.hasMatch()) {
            _port = match.captured(1).toInt();
            return;
        }
    }
    _error = QStringLiteral("http.server did not listen: ") + out +
             QString::fromUtf8(_process.readAllStandardError());
}

HttpTestServer::~HttpTestServer()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // Asks first and kills only after 10 s, waiting each time so that the process has ended before
    // _process is destroyed.
    _process.terminate();
    if (!_process.waitForFinished(10000)) {
        _process.kill();
        _process.waitForFinished(10000);
    }
}

QString HttpTestServer::origin() const
{
    return QStringLiteral("http://%1:%2").arg(_address).arg(_port);
}

// Reading empties the process's buffer, so the text is kept in _log and searched from its start on
// each call. The example line gives "/11/1668/888.png". The status is not looked at, so a GET
// answered with 404 counts too.
QStringList HttpTestServer::requests()
{
    // Each answered request: 127.0.0.1 - - [date] "GET /11/1668/888.png HTTP/1.1" 200 -
    _log += QString::fromUtf8(_process.readAllStandardError());
    static const QRegularExpression get(QStringLiteral("\"GET (\\S+) HTTP/"));
    QStringList paths;
    for (const QRegularExpressionMatch& match : get.globalMatch(_log))
        paths << match.captured(1);
    return paths;
}

} // namespace TestSupport
