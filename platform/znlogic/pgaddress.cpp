// The postgresql:// address of a shared map database and the connections made to it.
#include "pgaddress.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace {

struct AddressText
{
    Q_DECLARE_TR_FUNCTIONS(EMapTree)
};

QString passwordRefused(const QString& shown)
{
    return AddressText::tr("The database address %1 contains a password. Remove it and give "
                           "the password in PGPASSWORD or the password file (~/.pgpass or "
                           "PGPASSFILE).")
        .arg(shown);
}

// A value in the client library's key = 'value' syntax.
QString quoted(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

} // namespace

bool PgAddress::isAddress(const QString& setting)
{
    return setting.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           setting.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

PgAddress PgAddress::parse(const QString& setting, QString* error)
{
    PgAddress address;
    const QUrl url(setting, QUrl::StrictMode);
    // Shown in messages: never with a password, which may also hide among the options.
    const QString shown = url.isValid()
                              ? url.toDisplayString(QUrl::RemovePassword | QUrl::RemoveQuery)
                              : QStringLiteral("postgresql://…");
    if (!url.isValid() || !isAddress(setting)) {
        *error = AddressText::tr("The database address %1 is not a valid postgresql:// address.")
                     .arg(shown);
        return address;
    }
    if (!url.password().isEmpty()) {
        *error = passwordRefused(shown);
        return address;
    }
    QString database = url.path(QUrl::FullyDecoded);
    if (database.startsWith(QLatin1Char('/')))
        database.remove(0, 1);
    if (database.contains(QLatin1Char('/'))) {
        *error =
            AddressText::tr("The database address %1 names more than one database.").arg(shown);
        return address;
    }
    // Options go to the client library as key=value pairs separated by blanks (the driver
    // turns ';' into blanks too), so keys are plain words and values have no ';'.
    static const QRegularExpression key(QStringLiteral("^[a-z_]+$"));
    static const QStringList given{QStringLiteral("host"), QStringLiteral("hostaddr"),
                                   QStringLiteral("port"), QStringLiteral("dbname"),
                                   QStringLiteral("user")};
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("password")) {
            *error = passwordRefused(shown);
            return address;
        }
        // ?host=/run/postgresql names a socket folder where the address has no host.
        const bool socketFolder = item.first == QLatin1String("host") && url.host().isEmpty();
        if (!key.match(item.first).hasMatch() || (given.contains(item.first) && !socketFolder) ||
            item.second.contains(QLatin1Char(';'))) {
            *error = AddressText::tr("The database address %1 has an option that cannot be used: "
                                     "%2.")
                         .arg(shown, item.first);
            return address;
        }
        address._options.append(item.first + QLatin1Char('=') + quoted(item.second));
    }
    address._valid = true;
    address._host = url.host(QUrl::FullyDecoded);
    address._port = url.port(-1);
    address._user = url.userName(QUrl::FullyDecoded);
    address._database = database;
    address._display = shown;
    return address;
}

bool PgAddress::connect(const QString& connectionName, QString* error) const
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *error = AddressText::tr("The PostgreSQL driver of Qt (QPSQL) is not installed.");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(_host);
    db.setPort(_port);
    db.setUserName(_user);
    db.setDatabaseName(_database);
    QStringList options = _options;
    // Names the program in the server's list of sessions.
    options.append(QStringLiteral("application_name='zn-emap'"));
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        *error = AddressText::tr("Cannot connect to the map database %1: %2")
                     .arg(_display, db.lastError().text().trimmed());
        return false;
    }
    return true;
}
