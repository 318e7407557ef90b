// The SQLite map database's schema, the triggers that count its writes, and the checks a file
// passes before it is opened.
#include "sqliteemapinternal.h"
#include "sqliteemapstore.h"
#include "sqlitestatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <sqlite3.h>

namespace {

// "ZNEM": marks the file as ours for tools such as file(1).
constexpr int ApplicationId = 0x5A4E454D;
const char ApplicationName[] = "zn-emap";

const char SchemaSql[] = R"(
CREATE TABLE emap_meta(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);
CREATE TABLE maps(
    guid TEXT PRIMARY KEY NOT NULL,
    parent_guid TEXT,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    image_path TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT '',
    extra_text TEXT NOT NULL DEFAULT '',
    center_lng REAL NOT NULL DEFAULT 0,
    center_lat REAL NOT NULL DEFAULT 0,
    zoom INTEGER NOT NULL DEFAULT 0,
    pos_x REAL NOT NULL DEFAULT 0,
    pos_y REAL NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0,
    plan_left REAL,
    plan_top REAL,
    plan_width REAL,
    plan_height REAL,
    geo_tl_lng REAL,
    geo_tl_lat REAL,
    geo_tr_lng REAL,
    geo_tr_lat REAL,
    geo_bl_lng REAL,
    geo_bl_lat REAL);
CREATE TABLE items(
    guid TEXT PRIMARY KEY NOT NULL,
    map_guid TEXT NOT NULL,
    kind INTEGER NOT NULL,
    channel_id TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL DEFAULT '',
    pos_x REAL NOT NULL DEFAULT 0,
    pos_y REAL NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0);
CREATE TABLE channels(
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    device TEXT NOT NULL DEFAULT '',
    device_group TEXT NOT NULL DEFAULT '',
    stream_url TEXT NOT NULL DEFAULT '',
    sub_stream_url TEXT NOT NULL DEFAULT '',
    sort_order INTEGER NOT NULL DEFAULT 0);
)";

// Every write to the maps, by whichever program, counts up the revision: a save on top of
// it is then refused as a conflict, and the other clients follow it. This program's own
// save counts itself once; it marks its transaction with a row that no other connection
// sees (key 'save_in_progress', gone again before the commit), so that its own rows are not
// counted.
const char* const CountedTables[] = {"maps", "items"};
const char* const CountedWrites[] = {"INSERT", "UPDATE", "DELETE"};
constexpr int TriggerCount = int(std::size(CountedTables) * std::size(CountedWrites));

} // namespace

namespace SqliteEMapSql {

// One trigger per table and kind of write, named emap_count_<table>_<write>.
QByteArray triggerSql()
{
    QByteArray sql;
    for (const char* table : CountedTables) {
        for (const char* write : CountedWrites) {
            sql += QByteArrayLiteral("CREATE TRIGGER IF NOT EXISTS emap_count_") + table + '_' +
                   QByteArray(write).toLower() + " AFTER " + write + " ON " + table +
                   " WHEN NOT EXISTS (SELECT 1 FROM emap_meta WHERE key = 'save_in_progress')"
                   " BEGIN"
                   " INSERT OR IGNORE INTO emap_meta (key, value) VALUES ('revision', '0');"
                   " UPDATE emap_meta SET value = CAST(value AS INTEGER) + 1"
                   " WHERE key = 'revision'; END;\n";
        }
    }
    return sql;
}

QString sqliteMessage(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The message for a failed read or write, by SQLite's result code.
QString describe(sqlite3* db, int rc, const QString& path)
{
    switch (rc & 0xFF) {
    case SQLITE_NOTADB:
        return StoreText::tr("The file %1 is not a map database; it was left untouched.").arg(path);
    case SQLITE_CORRUPT:
        return StoreText::tr("The map database %1 is damaged (%2); it was left untouched.")
            .arg(path, sqliteMessage(db));
    case SQLITE_READONLY:
        return StoreText::tr("The map database %1 is read-only.").arg(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreText::tr("The map database %1 is in use by another program.").arg(path);
    case SQLITE_FULL:
        return StoreText::tr("The disk holding the map database %1 is full.").arg(path);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return StoreText::tr("The map database %1 cannot be read or written (%2).")
            .arg(path, sqliteMessage(db));
    default:
        return StoreText::tr("The map database %1 reported an error: %2.")
            .arg(path, sqliteMessage(db));
    }
}

int exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The stored tree's revision; a file written before revisions were counted has none (0).
int readRevision(sqlite3* db, qint64* revision)
{
    Statement select(db, "SELECT value FROM emap_meta WHERE key = 'revision'");
    if (!select.ok())
        return select.rc();
    *revision = 0;
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_ROW)
        *revision = select.text(0).toLongLong();
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Whether the file has every trigger that counts the writes to the maps (files written before
// they existed have none).
bool hasTriggers(sqlite3* db)
{
    Statement count(db, "SELECT count(*) FROM sqlite_master "
                        "WHERE type = 'trigger' AND name GLOB 'emap_count_*'");
    return count.ok() && sqlite3_step(count.get()) == SQLITE_ROW &&
           count.integer(0) == TriggerCount;
}

} // namespace SqliteEMapSql

using namespace SqliteEMapSql;

namespace {

// Checks that an open database is ours and of a schema this code reads; creates the schema
// in an empty one. Never writes to a file it refuses.
bool checkOrCreate(sqlite3* db, const QString& path, QString* error)
{
    int tables = 0;
    bool hasMeta = false;
    {
        Statement list(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        int rc = list.rc();
        if (list.ok()) {
            while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
                ++tables;
                hasMeta = hasMeta || list.text(0) == QLatin1String("emap_meta");
            }
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK) {
            *error = describe(db, rc, path);
            return false;
        }
    }
    if (tables == 0) {
        if (sqlite3_db_readonly(db, "main") == 1) {
            *error = StoreText::tr("The map database %1 is read-only and holds no maps.").arg(path);
            return false;
        }
        if (!SqliteEMapStore::createSchema(db, error)) {
            *error = StoreText::tr("Cannot create the map database %1: %2.").arg(path, *error);
            return false;
        }
        return true;
    }
    if (!hasMeta) {
        *error =
            StoreText::tr("The file %1 is not a map database; it was left untouched.").arg(path);
        return false;
    }
    QString application;
    QString versionText;
    bool hasVersion = false;
    {
        Statement meta(db, "SELECT key, value FROM emap_meta");
        int rc = meta.rc();
        if (meta.ok()) {
            while ((rc = sqlite3_step(meta.get())) == SQLITE_ROW) {
                const QString key = meta.text(0);
                if (key == QLatin1String("application")) {
                    application = meta.text(1);
                } else if (key == QLatin1String("schema_version")) {
                    versionText = meta.text(1);
                    hasVersion = true;
                }
            }
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK) {
            *error = describe(db, rc, path);
            return false;
        }
    }
    int version = 0;
    if (application == QLatin1String(ApplicationName) &&
        !EMapSchemaUpgrade::checkMarker(versionText, hasVersion,
                                        EMapSchemaUpgrade::sqliteHasColumns(db), path, &version,
                                        error))
        return false;
    if (application != QLatin1String(ApplicationName) || version < 1) {
        *error =
            StoreText::tr("The file %1 is not a map database; it was left untouched.").arg(path);
        return false;
    }
    if (version > SqliteEMapStore::SchemaVersion) {
        *error =
            StoreText::tr(
                "The map database %1 was written by a newer version of the program (schema %2; "
                "this version reads up to %3); it was left untouched.")
                // One call fills all three: chained calls would fill a "%2" in the path too.
                .arg(path, QString::number(version),
                     QString::number(SqliteEMapStore::SchemaVersion));
        return false;
    }
    return true;
}

} // namespace

bool SqliteEMapStore::createSchema(sqlite3* db, QString* error)
{
    if (exec(db, "PRAGMA journal_mode = WAL") != SQLITE_OK ||
        exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) {
        *error = sqliteMessage(db);
        return false;
    }
    const QByteArray meta = QByteArrayLiteral("INSERT INTO emap_meta VALUES ('application', '") +
                            ApplicationName + "'), ('schema_version', '" +
                            QByteArray::number(SchemaVersion) + "'), ('revision', '0')";
    const QByteArray appId = "PRAGMA application_id = " + QByteArray::number(ApplicationId);
    if (exec(db, SchemaSql) != SQLITE_OK || exec(db, triggerSql().constData()) != SQLITE_OK ||
        exec(db, meta.constData()) != SQLITE_OK ||
        EMapSchemaUpgrade::sqliteAddColumns(db) != SQLITE_OK ||
        exec(db, appId.constData()) != SQLITE_OK || exec(db, "COMMIT") != SQLITE_OK) {
        *error = sqliteMessage(db);
        exec(db, "ROLLBACK");
        return false;
    }
    return true;
}

sqlite3* SqliteEMapStore::openChecked(const QString& path, int busyTimeoutMs, QString* error)
{
    if (path.isEmpty()) {
        *error = StoreText::tr("No map database file is configured.");
        return nullptr;
    }
    const QFileInfo info(path);
    int flags = SQLITE_OPEN_READWRITE;
    if (!info.exists()) {
        QDir().mkpath(info.absolutePath());
        flags |= SQLITE_OPEN_CREATE;
    } else if (!info.isFile()) {
        *error =
            StoreText::tr("The file %1 is not a map database; it was left untouched.").arg(path);
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = StoreText::tr("Cannot open the map database %1: %2.")
                     .arg(path, db ? sqliteMessage(db) : QString());
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    if (!checkOrCreate(db, path, error)) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The journal mode is switched to WAL by the first save, not here: a file whose pages
    // turn out to be damaged while loading must not have been written to.
    exec(db, "PRAGMA synchronous = FULL");
    return db;
}
