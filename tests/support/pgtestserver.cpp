// The tests' private PostgreSQL server.
#include "pgtestserver.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

// A loopback port nobody listens on right now.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port at bind; getsockname then tells which one. If any
    // step fails the result is 0.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

namespace {

// initdb makes this role the superuser, and createdb, psql and the returned connection strings all
// log in as it.
const char User[] = "emap";
// Written both to initdb's password file and to the clients' pgpass file, so the two sides agree.
const char Password[] = "test-only-secret";

// The folder of the newest installed server's binaries.
QString findBinDir()
{
    // A missing folder gives an empty list, and so an empty result, which _start reports as not
    // installed.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    // Compares digit runs as numbers, so 16 sorts before 9.6 in this descending order; as plain
    // text "9.6" would come first.
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&numeric](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : std::as_const(versions)) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        // A version's folder may hold client programs only, so one without both server tools is
        // passed over for the next older.
        if (QFileInfo(dir + QStringLiteral("/initdb")).isExecutable() &&
            QFileInfo(dir + QStringLiteral("/pg_ctl")).isExecutable())
            return dir;
    }
    return QString();
}

} // namespace

PgTestServer::PgTestServer()
{
    // A failed start does not throw: _running stays false, createDatabase() then returns a null
    // string and the destructor has nothing to stop.
    _running = _start();
}

PgTestServer::~PgTestServer()
{
    // This body runs before the members are destroyed, so the server is down while _dir still
    // exists. Immediate mode skips the shutdown checkpoint, and -w waits for the end.
    if (_running)
        _run(_tool(QStringLiteral("pg_ctl")),
             {QStringLiteral("-D"), _dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
              QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
             true);
}

QString PgTestServer::_tool(const QString& name) const
{
    return _binDir + QLatin1Char('/') + name;
}

// Runs one tool to its end and tells whether it exited with 0. With asServerUser it runs as
// _serverUser, if _start has set one; with output it hands back standard output alone.
bool PgTestServer::_run(const QString& program, const QStringList& arguments, bool asServerUser,
                        QString* output) const
{
    QProcess process;
    process.setWorkingDirectory(_dir.path());
    // A caller that wants the output must not get notices mixed into it; otherwise both channels
    // are merged, so the error text below misses neither.
    process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    // The "--" ends runuser's own options, so that a following -D reaches the tool: runuser -u
    // postgres -- .../pg_ctl -D ...
    if (asServerUser && !_serverUser.isEmpty())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), _serverUser,
                                                             QStringLiteral("--"), program} +
                                                     arguments);
    else
        process.start(program, arguments);
    // The 60 s are longer than the 30 s given to pg_ctl with -t, so pg_ctl gives up first and can
    // say why.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    // The exit code means something only after a normal exit; a crash counts as a failure.
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) {
        _error =
            QStringLiteral("%1 failed: %2")
                .arg(QFileInfo(program).fileName(),
                     QString::fromUtf8(output ? process.readAllStandardError() : process.readAll())
                         .trimmed());
    }
    return ok;
}

// The order matters: the tools and the server user must be known before _run can use them, initdb
// needs its password file, and the server needs the data folder initdb makes.
bool PgTestServer::_start()
{
    _binDir = findBinDir();
    if (_binDir.isEmpty()) {
        _error = QStringLiteral("the PostgreSQL server (initdb, pg_ctl under /usr/lib/postgresql) "
                                "is not installed; scripts/setup installs it");
        return false;
    }
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    if (::geteuid() == 0) {
        // The server refuses to run as root.
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) {
            _error = QStringLiteral("running as root, but there is no 'postgres' user to run the "
                                    "server as");
            return false;
        }
        // From here on _run switches to this user for the server's tools; without root it stays
        // empty and they run as the caller.
        _serverUser = QStringLiteral("postgres");
        // A temporary folder is open to its owner only, so initdb could not create the data folder
        // in it as another user.
        if (::chown(QFile::encodeName(_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            _error = QStringLiteral("cannot hand %1 to the postgres user").arg(_dir.path());
            return false;
        }
    }
    // initdb reads the superuser's password from a file the server user can read.
    const QString pwFile = _dir.filePath(QStringLiteral("initdb-password"));
    {
        // The inner block closes the file, and so flushes it, before initdb reads it.
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(Password) < 0) {
            _error = QStringLiteral("cannot write %1").arg(pwFile);
            return false;
        }
    }
    // Under root the file belongs to root, and the server user reads it through the read-other
    // permission.
    QFile::setPermissions(pwFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // TCP logins need the password, while the local socket does not. No locale makes sorting
    // independent of the machine's settings, and no sync saves time.
    if (!_run(_tool(QStringLiteral("initdb")),
              {QStringLiteral("-D"), _dir.filePath(QStringLiteral("data")), QStringLiteral("-U"),
               QString::fromLatin1(User), QStringLiteral("--pwfile=") + pwFile,
               QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--auth-local=trust"),
               QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
               QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
              true))
        return false;
    QFile::remove(pwFile);

    // The clients find the password where libpq looks for it: a file only its owner reads.
    const QString passFile = _dir.filePath(QStringLiteral("pgpass"));
    {
        QFile f(passFile);
        // The fields are host, port, database, user and password. The stars match any port, since
        // none is chosen yet, and any database.
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(QByteArray("127.0.0.1:*:*:") + User + ':' + Password + '\n') < 0) {
            _error = QStringLiteral("cannot write %1").arg(passFile);
            return false;
        }
    }
    // libpq ignores a password file that group or others can access.
    QFile::setPermissions(passFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Set for the whole process, so libpq in the test itself finds it, as do createdb and psql,
    // which inherit the environment.
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    // PGPASSWORD takes precedence over the password file, so a value from the caller's environment
    // would break the logins.
    qunsetenv("PGPASSWORD");

    // A port found free may be taken by the time the server binds it (tests run in
    // parallel): try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        _port = freeLoopbackPort();
        // The -k option puts the socket in _dir, as the default socket folder may not be writable
        // for this user. The last three settings give up crash safety for speed.
        const QString options =
            QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                           "-c synchronous_commit=off -c full_page_writes=off")
                .arg(_port)
                .arg(_dir.path());
        if (_run(_tool(QStringLiteral("pg_ctl")),
                 {QStringLiteral("-D"), _dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                  _dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                  QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-o"), options,
                  QStringLiteral("start")},
                 true)) {
            // Drops what earlier attempts left, so a server that started on a later port reports
            // no error.
            _error.clear();
            return true;
        }
        QFile log(_dir.filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly))
            _error += QStringLiteral("\n") + QString::fromUtf8(log.readAll().right(2000));
    }
    return false;
}

QString PgTestServer::createDatabase(const QString& name)
{
    if (!_running)
        return QString();
    if (!_run(_tool(QStringLiteral("createdb")),
              {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
               QString::number(_port), QStringLiteral("-U"), QString::fromLatin1(User), name},
              false))
        return QString();
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(QString::fromLatin1(User))
        .arg(_port)
        .arg(name);
}

// pg_ctl restart reuses the options of the last start, so the port and the connection strings
// given out stay valid. Fast mode disconnects the clients, rolling back their open transactions,
// and keeps committed data.
bool PgTestServer::restart()
{
    _running = _run(_tool(QStringLiteral("pg_ctl")),
                    {QStringLiteral("-D"), _dir.filePath(QStringLiteral("data")),
                     QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                     QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("restart")},
                    true);
    return _running;
}

QString PgTestServer::serverLog() const
{
    QFile log(_dir.filePath(QStringLiteral("server.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString PgTestServer::psql(const QString& name, const QString& sql, bool* ok) const
{
    QString out;
    // -X skips the user's psqlrc, and -A with -t leaves bare rows: "SELECT 1, 2" gives "1|2" and a
    // newline. ON_ERROR_STOP turns an SQL error into a failing exit code, which ok reports.
    const bool ran =
        _run(_tool(QStringLiteral("psql")),
             {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
              QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
              QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
              QString::number(_port), QStringLiteral("-U"), QString::fromLatin1(User),
              QStringLiteral("-d"), name, QStringLiteral("-c"), sql},
             false, &out);
    if (ok)
        *ok = ran;
    return out;
}

} // namespace TestSupport
