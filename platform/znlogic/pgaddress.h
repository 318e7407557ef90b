// Where a shared map database on a PostgreSQL server lives: parsing and checking the
// postgresql:// address the workstation is pointed at, and opening connections to it.
#pragma once

#include <QString>
#include <QStringList>

class PgAddress
{
public:
    // Whether setting names a PostgreSQL database rather than an SQLite file.
    static bool isAddress(const QString& setting);

    // Parses postgresql://user@host:port/dbname (every part optional, as for the client
    // library; query items such as ?sslmode=require are passed on as connection options).
    // Refuses an address carrying a password: the password comes from the client library's
    // own sources (PGPASSWORD, the password file) only.
    static PgAddress parse(const QString& setting, QString* error);

    bool isValid() const { return _valid; }
    // The address as shown to the operator.
    QString displayText() const { return _display; }

    // A new connection under a name of its own (remove it with QSqlDatabase::removeDatabase
    // once every copy is gone); false with error set when the server cannot be used.
    bool connect(const QString& connectionName, QString* error) const;

private:
    bool _valid = false;
    QString _host;
    int _port = -1;
    QString _user;
    QString _database;
    QStringList _options;
    QString _display;
};
