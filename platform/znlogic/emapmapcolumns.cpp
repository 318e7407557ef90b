// Nullable REAL columns added to the maps table by later versions, in both databases.
#include "emapmapcolumns.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

namespace EMapMapColumns {

namespace {

// "'a', 'b', 'c'" for an SQL IN list.
QByteArray quotedList(Names names)
{
    // Names go in unescaped, so they must be plain identifiers without quotes.
    QByteArray list;
    for (const char* name : names) {
        if (!list.isEmpty())
            list += ", ";
        list += QByteArray("'") + name + "'";
    }
    return list;
}

} // namespace

// Compares the number of matching columns with the number of names, so a name listed twice would
// make the answer false. A failed query also reads as false.
bool sqliteHas(sqlite3* db, Names names)
{
    const QByteArray sql =
        "SELECT count(*) FROM pragma_table_info('maps') WHERE name IN (" + quotedList(names) + ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const bool all =
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == int(names.size());
    sqlite3_finalize(stmt);
    return all;
}

int sqliteAdd(sqlite3* db, Names names)
{
    // With one of two columns present the count is 1, not 2, and both are tried below.
    if (sqliteHas(db, names))
        return SQLITE_OK;
    for (const char* column : names) {
        const QByteArray sql = QByteArrayLiteral("ALTER TABLE maps ADD COLUMN ") + column + " REAL";
        // SQLite has no IF NOT EXISTS for columns, so a duplicate is recognised by its message,
        // which must be read before another call on db replaces it.
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        // A column added by an earlier, interrupted attempt is there already.
        if (rc != SQLITE_OK &&
            !QByteArray(sqlite3_errmsg(db)).startsWith(QByteArrayLiteral("duplicate column")))
            return rc;
    }
    return SQLITE_OK;
}

// A failed query gives false, just like a missing column.
bool pgHas(QSqlDatabase& db, Names names)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                     "table_schema = current_schema() AND table_name = 'maps' "
                                     "AND column_name IN (%1)")
                          .arg(QString::fromLatin1(quotedList(names)))) &&
           query.next() && query.value(0).toInt() == int(names.size());
}

// Reports no result; pgHas() tells afterwards whether the columns exist.
void pgAdd(QSqlDatabase& db, qint64 schemaLockKey, Names names)
{
    if (pgHas(db, names))
        return;
    QSqlQuery query(db);
    // The lock makes clients upgrading together take turns and ends with the transaction. IF NOT
    // EXISTS covers columns another client added during the wait.
    bool ok = db.transaction() &&
              query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(schemaLockKey));
    for (const char* column : names) {
        // After one failure PostgreSQL refuses further statements until the rollback, so the rest
        // are skipped.
        ok = ok && query.exec(QStringLiteral("ALTER TABLE maps ADD COLUMN IF NOT EXISTS %1 "
                                             "DOUBLE PRECISION")
                                  .arg(QLatin1String(column)));
    }
    if (!ok || !db.commit())
        db.rollback();
}

} // namespace EMapMapColumns
