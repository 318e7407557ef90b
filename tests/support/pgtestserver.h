// A private PostgreSQL server for the tests: a cluster in a temporary folder, listening on
// a free loopback port, with password authentication through a password file.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// A loopback port nobody listens on right now (another process may take it before it is used).
int freeLoopbackPort();

// Starts the server on construction and stops it on destruction. The server's binaries come
// with scripts/setup; when they are missing, or the server does not start, error() says why
// (tests fail on it rather than skip). Sets PGPASSFILE for this process and its children.
// As root the server runs as the "postgres" user, which owns the temporary folder.
class PgTestServer
{
public:
    PgTestServer();
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    bool isRunning() const { return _running; }
    QString error() const { return _error; }
    int port() const { return _port; }

    // Creates an empty database and returns its postgresql:// address (no password), or an
    // empty string with error() set.
    QString createDatabase(const QString& name);
    // Runs sql in database name with psql; the rows, one per line, fields joined by '|'.
    // Sets ok (when given) to whether psql succeeded.
    QString psql(const QString& name, const QString& sql, bool* ok = nullptr) const;
    // Stops the server (dropping every connection) and starts it again on the same port.
    bool restart();
    // What the server logged so far.
    QString serverLog() const;

private:
    bool _start();
    bool _run(const QString& program, const QStringList& arguments, bool asServerUser,
              QString* output = nullptr) const;
    QString _tool(const QString& name) const;

    QTemporaryDir _dir;
    QString _binDir;
    QString _serverUser; // empty: this process's own
    int _port = 0;
    bool _running = false;
    mutable QString _error;
};

} // namespace TestSupport
