// Schema version 2 of the map database and the upgrade to it, for SQLite and PostgreSQL.
#include "emapschemaupgrade.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>
#include <sqlite3.h>

namespace {

// Adds the four field-of-view columns to the items and maps tables and then marks the database as
// version 2, in SQLite and PostgreSQL alike. One list of column descriptions drives the adding in
// both, and its length is what the presence checks compare their counts with. The names are
// repeated in the queries of those checks and in the column lists for SELECT, so a new column must
// be entered there as well. Both upgrade functions decide on a version read under a lock, since
// another program may be upgrading the same database.
struct Column
{
    const char* table;
    const char* name;
    // SQLite adds a NOT NULL column to an existing table only with a default that is not NULL;
    // rows already there then read as that default.
    const char* sqliteType;
    const char* pgType;
};

// In the order the items' and the maps' column lists name them.
const Column Columns[] = {
    {"items", "fov_direction", "REAL NOT NULL DEFAULT 0", "DOUBLE PRECISION NOT NULL DEFAULT 0"},
    {"items", "fov_angle", "REAL NOT NULL DEFAULT 60", "DOUBLE PRECISION NOT NULL DEFAULT 60"},
    {"items", "fov_range", "REAL NOT NULL DEFAULT 100", "DOUBLE PRECISION NOT NULL DEFAULT 100"},
    {"maps", "fov_shown", "INTEGER NOT NULL DEFAULT 0", "BOOLEAN NOT NULL DEFAULT FALSE"},
};
constexpr int ColumnCount = int(sizeof(Columns) / sizeof(Columns[0]));

// The defaults above are EMapFieldOfView's.
static_assert(EMapFieldOfView::DefaultDirection == 0 && EMapFieldOfView::DefaultAngle == 60 &&
              EMapFieldOfView::DefaultRange == 100);

// Gives the functions here a tr() in the EMapTree context, the one EMapStore::conflictMessage()
// uses too.
struct StoreText
{
    Q_DECLARE_TR_FUNCTIONS(EMapTree)
};

// NULL gives the fallback, but text that is no number gives NaN, which is left to
// EMapFieldOfView::clamped().
double number(const QVariant& value, double fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? v : std::nan("");
}

QVariant sqliteValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    default:
        // Text another program put there: read as text, so that "NaN" stays what it is.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    }
}

// An UPDATE that matches no row succeeds without effect, so the schema_version row must exist
// before this runs.
QByteArray versionSql()
{
    return QByteArrayLiteral("UPDATE emap_meta SET value = '") +
           QByteArray::number(EMapSchemaUpgrade::Version) + "' WHERE key = 'schema_version'";
}

} // namespace

namespace EMapSchemaUpgrade {

// *version stays 0 unless the result is Valid. The limit of nine digits keeps the largest value,
// 999999999, within an int, so toInt() cannot overflow.
Marker parseVersion(const QString& text, bool present, int* version)
{
    *version = 0;
    if (!present)
        return Marker::Missing;
    // Digits only: "2 " or "2;" is no number this program wrote.
    bool ok = !text.isEmpty() && text.size() <= 9;
    for (const QChar c : text)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok)
        return Marker::Damaged;
    *version = text.toInt();
    return Marker::Valid;
}

bool checkMarker(const QString& text, bool present, bool hasColumns, const QString& where,
                 int* version, QString* error)
{
    const Marker marker = parseVersion(text, present, version);
    // A missing marker passes with *version at 0, and "1" passes with or without the columns, but
    // "2" only with them. A "3" with the columns passes as well, so the caller must still compare
    // *version with what it can read.
    if (marker != Marker::Damaged && (*version < Version || hasColumns))
        return true;
    // The text is cut to 40 characters to keep the message short. The two-argument arg() below
    // fills both places in one pass, so a "%2" inside the path is not taken for a placeholder.
    const QString detail =
        StoreText::tr("its schema version reads \"%1\", which no upgrade wrote").arg(text.left(40));
    *error = StoreText::tr("The map database %1 is damaged (%2); it was left untouched.")
                 .arg(where, detail);
    return false;
}

QString itemColumns(bool present)
{
    return present ? QStringLiteral(", fov_direction, fov_angle, fov_range")
                   : QStringLiteral(", NULL, NULL, NULL");
}

QString mapColumns(bool present)
{
    return present ? QStringLiteral(", fov_shown") : QStringLiteral(", NULL");
}

EMapFieldOfView fromColumns(const QVariant& direction, const QVariant& angle, const QVariant& range)
{
    return EMapFieldOfView::clamped(number(direction, EMapFieldOfView::DefaultDirection),
                                    number(angle, EMapFieldOfView::DefaultAngle),
                                    number(range, EMapFieldOfView::DefaultRange));
}

bool shownFromColumn(const QVariant& shown)
{
    if (!shown.isValid() || shown.isNull())
        return false;
    // Text another program wrote: "0" and "false" turn it off.
    return shown.toBool();
}

bool sqliteHasColumns(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT (SELECT count(*) FROM pragma_table_info('items') WHERE name IN "
                           "('fov_direction', 'fov_angle', 'fov_range')) + (SELECT count(*) FROM "
                           "pragma_table_info('maps') WHERE name = 'fov_shown')",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    // Three columns in items and one in maps must add up to 4; a partly extended database counts
    // as lacking them, as does one where the query fails.
    const bool all = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == ColumnCount;
    sqlite3_finalize(stmt);
    return all;
}

int sqliteAddColumns(sqlite3* db)
{
    // With every column present, only the version is written.
    if (!sqliteHasColumns(db)) {
        for (const Column& column : Columns) {
            const QByteArray sql = QByteArrayLiteral("ALTER TABLE ") + column.table +
                                   " ADD COLUMN " + column.name + ' ' + column.sqliteType;
            const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            // Another program may have added one of them already.
            if (rc != SQLITE_OK &&
                !QByteArray(sqlite3_errmsg(db)).startsWith(QByteArrayLiteral("duplicate column")))
                return rc;
        }
    }
    // The version last: whatever fails before it leaves the file at version 1 (the caller
    // rolls back).
    return sqlite3_exec(db, versionSql().constData(), nullptr, nullptr, nullptr);
}

int sqliteUpgrade(sqlite3* db)
{
    if (sqlite3_db_readonly(db, "main") == 1)
        return SQLITE_READONLY;
    // IMMEDIATE takes the write lock now. A plain BEGIN would take it at the first write, after
    // the version had been read, and another program could slip in between.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // Under the write lock: another program may have upgraded the file meanwhile.
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT value FROM emap_meta WHERE key = 'schema_version'", -1,
                            &stmt, nullptr);
    bool older = false;
    if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        int version = 0;
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        // A version that is current, newer or unreadable leaves older false; the transaction then
        // commits without a change.
        older = parseVersion(text, true, &version) == Marker::Valid && version < Version;
    }
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK && older)
        rc = sqliteAddColumns(db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // After some errors SQLite has already rolled back by itself and is in autocommit mode again,
    // where ROLLBACK would fail. Its result is not kept, so that rc still names the first error.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

EMapFieldOfView sqliteReadFov(sqlite3_stmt* stmt, int first)
{
    return fromColumns(sqliteValue(stmt, first), sqliteValue(stmt, first + 1),
                       sqliteValue(stmt, first + 2));
}

bool sqliteReadShown(sqlite3_stmt* stmt, int column)
{
    return shownFromColumn(sqliteValue(stmt, column));
}

bool pgHasColumns(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // current_schema() keeps tables of the same names in other schemas out of the count.
    return query.exec(QStringLiteral(
               "SELECT count(*) FROM information_schema.columns WHERE table_schema = "
               "current_schema() AND ((table_name = 'items' AND column_name IN ('fov_direction', "
               "'fov_angle', 'fov_range')) OR (table_name = 'maps' AND column_name = "
               "'fov_shown'))")) &&
           query.next() && query.value(0).toInt() == ColumnCount;
}

bool pgAddColumns(QSqlDatabase& db)
{
    QSqlQuery query(db);
    bool ok = true;
    for (const Column& column : Columns) {
        // After the first failure ok stops further statements, which PostgreSQL would refuse
        // anyway in an aborted transaction. IF NOT EXISTS lets a partly extended database be
        // completed.
        ok = ok && query.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                                  .arg(QLatin1String(column.table), QLatin1String(column.name),
                                       QLatin1String(column.pgType)));
    }
    return ok && query.exec(QString::fromLatin1(versionSql()));
}

void pgUpgrade(QSqlDatabase& db, qint64 schemaLockKey)
{
    QSqlQuery query(db);
    const QString versionQuery =
        QStringLiteral("SELECT value FROM emap_meta WHERE key = 'schema_version'");
    // Called twice: first without a lock, so that an up-to-date database costs one query, then
    // again under the lock.
    const auto older = [&] {
        int version = 0;
        return query.exec(versionQuery) && query.next() &&
               parseVersion(query.value(0).toString(), true, &version) == Marker::Valid &&
               version < Version;
    };
    if (!older())
        return;
    // The order matters: the advisory lock belongs to the transaction, and older() must run after
    // the wait for it, as another workstation may have finished the upgrade by then. Commit or
    // rollback releases the lock.
    bool ok = db.transaction() &&
              query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(schemaLockKey)) &&
              older() && pgAddColumns(db);
    // This also ends the transaction when the second older() found nothing left to do. No result
    // is returned; pgHasColumns() tells whether the columns are there.
    if (!ok || !db.commit())
        db.rollback();
}

} // namespace EMapSchemaUpgrade
