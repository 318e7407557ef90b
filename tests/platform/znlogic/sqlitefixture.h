// Another program's look at, and writes to, a map database file: plain SQLite connections.
#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace SqliteFixture {

// Runs sql on a connection of its own; false on any failure.
inline bool runSql(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(db, 10000);
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

// The first column of the first row sql returns, NULL as "<null>".
inline QString scalar(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    QString out = QStringLiteral("<no row>");
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        out = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                  ? QStringLiteral("<null>")
                  : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

} // namespace SqliteFixture
