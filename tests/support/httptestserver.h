// A static-file HTTP server for the tests: Python's http.server on a loopback address and a
// free port, serving one folder and logging every request it answers.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Starts on construction (waiting until it listens) and stops on destruction. python3 comes
// with scripts/setup; when the server does not start, error() says why.
class HttpTestServer
{
public:
    // folder: what is served. address: a loopback address (any of 127.0.0.0/8). port 0:
    // a free one, chosen by the system while binding, so no other program can take it first.
    explicit HttpTestServer(const QString& folder,
                            const QString& address = QStringLiteral("127.0.0.1"), int port = 0);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool isRunning() const { return _port > 0 && _process.state() == QProcess::Running; }
    QString error() const { return _error; }
    int port() const { return _port; }
    // "http://address:port".
    QString origin() const;
    // The paths of the GET requests answered so far, in order.
    QStringList requests();

private:
    QProcess _process;
    QString _address;
    QString _log;
    QString _error;
    int _port = 0;
};

} // namespace TestSupport
