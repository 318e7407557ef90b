// The channels table of the map database.
#include "channeldirectory.h"

#include "paramsmgr.h"
#include "pgaddress.h"
#include "pgemapstore.h"
#include "sqliteemapstore.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// Reads and replaces the rows of the channels table, on a SQLite file or on a PostgreSQL server.
// Each public call resolves its path, and PgAddress::isAddress then picks the branch. load and
// find both go through query, which hands a server address on to pgQuery, so the two branches
// share the SQL text and the column order of SelectColumns. Each call uses a connection of its own
// and drops it before returning. replaceAll rewrites the whole table in one transaction and stores
// a record's index in the list as sort_order, which load uses when it orders the rows.
QString resolve(const QString& path)
{
    return path.isEmpty() ? znParamsMgr()->databasePath() : path;
}

QString columnText(sqlite3_stmt* stmt, int column)
{
    // The text is fetched before its byte count: this call may convert the column to UTF-8, and
    // the count must be that of the converted form. An SQL NULL gives a null pointer and so a null
    // QString.
    const auto data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt, column)) : QString();
}

void bindText(sqlite3_stmt* stmt, int i, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
    // function returns, before the statement is stepped. A null QString is stored as empty text,
    // not as NULL.
    sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The same on a shared database on a PostgreSQL server; sql uses ? placeholders, which the
// driver maps. A connection of its own per call: callers may be on any thread.
bool pgQuery(const QString& address, const char* sql, const QString& id,
             QVector<ChannelRecord>* out, QString* error)
{
    QString message;
    const QString name = PgEMapStore::newConnectionName();
    if (!PgEMapStore::openChecked(address, name, &message)) {
        if (error)
            *error = message;
        return false;
    }
    // The inner block ends the life of the query and its database handle before removeDatabase,
    // which Qt requires: a connection must not be removed while something still uses it.
    bool ok = false;
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        query.setForwardOnly(true);
        ok = query.prepare(QString::fromLatin1(sql));
        // A null id means that sql has no placeholder. An empty but non-null id is still bound,
        // which find relies on.
        if (ok && !id.isNull())
            query.addBindValue(id);
        ok = ok && query.exec();
        while (ok && query.next()) {
            ChannelRecord c;
            c.id = query.value(0).toString();
            c.name = query.value(1).toString();
            c.device = query.value(2).toString();
            c.group = query.value(3).toString();
            c.streamUrl = query.value(4).toString();
            c.subStreamUrl = query.value(5).toString();
            out->append(std::move(c));
        }
        if (!ok && error)
            *error = QCoreApplication::translate("EMapTree", "The channel list cannot be read: %1.")
                         .arg(query.lastError().text());
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool pgReplaceAll(const QString& address, const QVector<ChannelRecord>& channels, QString* error)
{
    QString message;
    const QString name = PgEMapStore::newConnectionName();
    if (!PgEMapStore::openChecked(address, name, &message)) {
        if (error)
            *error = message;
        return false;
    }
    bool ok = false;
    {
        // The handle and the query live only in this block, so that both are gone when the
        // connection is removed below.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery query(db);
        // The chain stops at the first step that fails, so nothing is deleted unless the
        // transaction has begun.
        ok = db.transaction() && query.exec(QStringLiteral("DELETE FROM channels")) &&
             query.prepare(QStringLiteral("INSERT INTO channels (id, name, device, device_group, "
                                          "stream_url, sub_stream_url, sort_order) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; ok && i < channels.size(); ++i) {
            const ChannelRecord& c = channels.at(i);
            // Qt binds a null QString as SQL NULL; replacing it with an empty string stores the
            // same value as bindText does on SQLite. The order of the list must match the column
            // list of the INSERT.
            for (const QString& text :
                 {c.id, c.name, c.device, c.group, c.streamUrl, c.subStreamUrl})
                query.addBindValue(text.isNull() ? QStringLiteral("") : text);
            query.addBindValue(i);
            ok = query.exec();
        }
        // Taken before the rollback so that the text is that of the failing statement. A failed
        // commit is reported by the connection instead and replaces it.
        QString failure = query.lastError().text();
        if (ok && !db.commit()) {
            failure = db.lastError().text();
            ok = false;
        }
        if (!ok) {
            db.rollback();
            if (error)
                *error =
                    QCoreApplication::translate("EMapTree", "The channel list was not saved: %1.")
                        .arg(failure);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Runs one SELECT whose columns are those of SelectColumns and appends a record per row to out,
// without clearing it. A null id binds nothing. The busy timeout applies to SQLite only.
bool query(const QString& path, const char* sql, const QString& id, QVector<ChannelRecord>* out,
           QString* error, int busyTimeoutMs = -1)
{
    if (PgAddress::isAddress(resolve(path)))
        return pgQuery(resolve(path), sql, id, out, error);
    QString message;
    // ParamsMgr is asked only when no timeout was given. Together with a path that is not empty,
    // this keeps a call from another thread away from it.
    if (busyTimeoutMs < 0)
        busyTimeoutMs = znParamsMgr()->databaseBusyTimeoutMs();
    sqlite3* db = SqliteEMapStore::openChecked(resolve(path), busyTimeoutMs, &message);
    if (!db) {
        if (error)
            *error = message;
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK && !id.isNull())
        bindText(stmt, 1, id);
    // rc is put back to SQLITE_OK after each row to keep the loop going. Two rows give SQLITE_ROW,
    // SQLITE_ROW, SQLITE_DONE; the last one, or an error code, ends the loop and stays in rc for
    // the test below.
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ChannelRecord c;
        c.id = columnText(stmt, 0);
        c.name = columnText(stmt, 1);
        c.device = columnText(stmt, 2);
        c.group = columnText(stmt, 3);
        c.streamUrl = columnText(stmt, 4);
        c.subStreamUrl = columnText(stmt, 5);
        out->append(std::move(c));
        rc = SQLITE_OK;
    }
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_OK;
    // The message belongs to the connection, so it is copied into error before the connection is
    // closed.
    if (!ok && error)
        *error = QCoreApplication::translate("EMapTree", "The channel list cannot be read: %1.")
                     .arg(QString::fromUtf8(sqlite3_errmsg(db)));
    // Also reached when prepare failed; stmt is then null, which sqlite3_finalize accepts.
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return ok;
}

// Both readers take the columns by position, 0 for id up to 5 for sub_stream_url. A change of
// order here must be made in pgQuery and query too.
const char SelectColumns[] =
    "SELECT id, name, device, device_group, stream_url, sub_stream_url FROM channels";

} // namespace

bool ChannelDirectory::load(QVector<ChannelRecord>* channels, QString* error, const QString& path,
                            int busyTimeoutMs)
{
    channels->clear();
    const QByteArray sql =
        QByteArray(SelectColumns) + " ORDER BY device_group, device, sort_order, id";
    return query(path, sql.constData(), QString(), channels, error, busyTimeoutMs);
}

// False means either no such channel or a failed read, and error is written only for the second. A
// caller that must tell them apart passes an empty string and looks at it afterwards. channel is
// written only on success.
bool ChannelDirectory::find(const QString& id, ChannelRecord* channel, QString* error,
                            const QString& path)
{
    QVector<ChannelRecord> found;
    const QByteArray sql = QByteArray(SelectColumns) + " WHERE id = ?";
    // A null id would leave the placeholder unbound, so it is turned into an empty string that is
    // not null.
    if (!query(path, sql.constData(), id.isNull() ? QStringLiteral("") : id, &found, error))
        return false;
    if (found.isEmpty())
        return false;
    *channel = found.first();
    return true;
}

bool ChannelDirectory::replaceAll(const QVector<ChannelRecord>& channels, QString* error,
                                  const QString& path)
{
    if (PgAddress::isAddress(resolve(path)))
        return pgReplaceAll(resolve(path), channels, error);
    QString message;
    sqlite3* db = SqliteEMapStore::openChecked(resolve(path),
                                               znParamsMgr()->databaseBusyTimeoutMs(), &message);
    if (!db) {
        if (error)
            *error = message;
        return false;
    }
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the rows.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "DELETE FROM channels", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db,
                                "INSERT INTO channels (id, name, device, device_group, stream_url, "
                                "sub_stream_url, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?)",
                                -1, &stmt, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < channels.size(); ++i) {
        const ChannelRecord& c = channels.at(i);
        bindText(stmt, 1, c.id);
        bindText(stmt, 2, c.name);
        bindText(stmt, 3, c.device);
        bindText(stmt, 4, c.group);
        bindText(stmt, 5, c.streamUrl);
        bindText(stmt, 6, c.subStreamUrl);
        sqlite3_bind_int(stmt, 7, i);
        rc = sqlite3_step(stmt);
        // The statement is used again for the next record and must be reset before new values can
        // be bound. rc was saved first, so the result of the step is kept.
        sqlite3_reset(stmt);
        // A finished INSERT reports SQLITE_DONE; mapping it to SQLITE_OK lets the loop and the
        // COMMIT test check a single value.
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QCoreApplication::translate("EMapTree", "The channel list was not saved: %1.")
                         .arg(QString::fromUtf8(sqlite3_errmsg(db)));
        // Autocommit is on when no transaction is open: BEGIN failed, or SQLite has already rolled
        // back by itself. ROLLBACK would then be an error. The message was copied above because
        // this call replaces it.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    return rc == SQLITE_OK;
}
