// The map database in an SQLite file: checks on open, schema, loading and atomic saving.
#include "sqliteemapstore.h"

#include "emapplanplacement.h"
#include "emapplanrect.h"
#include "emaptreenode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstring>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>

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

// The store's messages reach the operator as the map tree's, so they share its translation
// context; a declared context (not a helper function) is what lupdate can follow.
struct StoreText
{
    Q_DECLARE_TR_FUNCTIONS(EMapTree)
};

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

// A prepared statement that finalizes itself.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return _rc == SQLITE_OK && _stmt; }
    int rc() const { return _rc; }
    sqlite3_stmt* get() const { return _stmt; }

    void bind(int i, const QString& text)
    {
        sqlite3_bind_text16(_stmt, i, text.utf16(), int(text.size() * sizeof(char16_t)),
                            SQLITE_STATIC);
    }
    void bindNullable(int i, const QString& text)
    {
        if (text.isEmpty())
            sqlite3_bind_null(_stmt, i);
        else
            bind(i, text);
    }
    void bind(int i, double value) { sqlite3_bind_double(_stmt, i, value); }
    void bind(int i, int value) { sqlite3_bind_int(_stmt, i, value); }

    // Runs an INSERT or UPDATE and makes it ready for the next row.
    int run()
    {
        const int rc = sqlite3_step(_stmt);
        sqlite3_reset(_stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    QString text(int column) const
    {
        const auto data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
        return data ? QString::fromUtf8(data, sqlite3_column_bytes(_stmt, column)) : QString();
    }
    // The column's text; when it equals previous (whose UTF-8 form is previousUtf8), previous
    // itself, shared rather than decoded and allocated again. Consecutive rows mostly name the
    // same map.
    QString textLike(int column, const QString& previous, QByteArray* previousUtf8) const
    {
        const auto data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
        if (!data)
            return QString();
        const int bytes = sqlite3_column_bytes(_stmt, column);
        if (!previous.isNull() && previousUtf8->size() == bytes &&
            std::memcmp(previousUtf8->constData(), data, size_t(bytes)) == 0)
            return previous;
        *previousUtf8 = QByteArray(data, bytes);
        return QString::fromUtf8(data, bytes);
    }
    double real(int column) const { return sqlite3_column_double(_stmt, column); }

    int integer(int column) const { return sqlite3_column_int(_stmt, column); }

private:
    sqlite3_stmt* _stmt = nullptr;
    int _rc;
};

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

SqliteEMapStore::SqliteEMapStore(const QString& path, int busyTimeoutMs)
    : _path(path), _busyTimeoutMs(busyTimeoutMs)
{}

SqliteEMapStore::~SqliteEMapStore()
{
    _close();
}

void SqliteEMapStore::_close()
{
    _follower.reset();
    if (_db)
        sqlite3_close_v2(_db);
    _db = nullptr;
}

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

bool SqliteEMapStore::open(QString* error)
{
    _close();
    _current = false;
    _db = openChecked(_path, _busyTimeoutMs, error);
    if (_db) {
        _adopt(_db);
        struct stat file = {};
        if (::stat(QFile::encodeName(_path).constData(), &file) == 0) {
            _device = quint64(file.st_dev);
            _inode = quint64(file.st_ino);
        }
    }
    return _db != nullptr;
}

QString SqliteEMapStore::currentState() const
{
    if (!_db || !_current || _inode == 0)
        return QString();
    return QStringLiteral("sqlite|%1|%2|%3|%4").arg(_path).arg(_device).arg(_inode).arg(_revision);
}

bool SqliteEMapStore::resume(const QString& state)
{
    // Without the triggers another program's writes would leave the revision as it was.
    qint64 stored = 0;
    if (!_db || _inode == 0 || !hasTriggers(_db) || readRevision(_db, &stored) != SQLITE_OK)
        return false;
    // A connection opened earlier still reads a file that was replaced under its path since.
    struct stat file = {};
    if (::stat(QFile::encodeName(_path).constData(), &file) != 0 ||
        quint64(file.st_dev) != _device || quint64(file.st_ino) != _inode)
        return false;
    const qint64 revision = _revision;
    const bool current = _current;
    _revision = stored;
    _current = true;
    if (currentState() == state)
        return true;
    _revision = revision;
    _current = current;
    return false;
}

void SqliteEMapStore::_adopt(sqlite3* db)
{
    _db = db;
    sqlite3_commit_hook(_db, &SqliteEMapStore::_onCommit, this);
    _readDataVersion(&_dataVersion);
    _follow();
}

void SqliteEMapStore::setChangedElsewhereHandler(std::function<void(qint64)> handler)
{
    _changedElsewhere = std::move(handler);
    _follow();
}

void SqliteEMapStore::_follow()
{
    if (!_changedElsewhere || !_db || _follower)
        return;
    // SQLite announces nothing: a cheap look at the file's change counter, once a second
    // on the thread that owns the store, tells when another connection committed.
    _follower = std::make_unique<QTimer>();
    _follower->setInterval(FollowIntervalMs);
    QObject::connect(_follower.get(), &QTimer::timeout, _follower.get(), [this]() { _poll(); });
    _follower->start();
}

bool SqliteEMapStore::_readDataVersion(qint64* version) const
{
    Statement pragma(_db, "PRAGMA data_version");
    if (!pragma.ok() || sqlite3_step(pragma.get()) != SQLITE_ROW)
        return false;
    *version = sqlite3_column_int64(pragma.get(), 0);
    return true;
}

void SqliteEMapStore::_poll()
{
    qint64 version = 0;
    if (!_db || !_readDataVersion(&version) || version == _dataVersion)
        return;
    // Another connection committed; only a new revision means the maps changed (the channel
    // list shares the file). The window never waits here for a writer: a busy file is
    // looked at again on the next tick.
    sqlite3_busy_timeout(_db, 0);
    qint64 revision = 0;
    const int rc = readRevision(_db, &revision);
    sqlite3_busy_timeout(_db, _busyTimeoutMs);
    if (rc != SQLITE_OK)
        return;
    _dataVersion = version;
    if (revision > _revision && _changedElsewhere)
        _changedElsewhere(revision);
}

int SqliteEMapStore::_onCommit(void* store)
{
    ++static_cast<SqliteEMapStore*>(store)->_commits;
    return 0;
}

bool SqliteEMapStore::load(EMapStoreData* data, QString* error)
{
    if (!_db) {
        *error = StoreText::tr("No map database is open.");
        return false;
    }
    // One read transaction, so maps and items come from the same committed state.
    int rc = exec(_db, "BEGIN");
    // A file that could not be upgraded yet (read-only, busy) is read as version 1.
    const bool fovColumns = EMapSchemaUpgrade::sqliteHasColumns(_db);
    if (rc == SQLITE_OK)
        rc = readRevision(_db, &data->revision);
    if (rc == SQLITE_OK) {
        // A file written before plans were stored has not got their columns yet. Read in the
        // file's order: the tree orders each map's children itself.
        const QByteArray sql =
            ("SELECT guid, parent_guid, kind, name, image_path, description, extra_text, "
             "center_lng, center_lat, zoom, pos_x, pos_y, sort_order" +
             EMapPlanRect::selectColumns(EMapPlanRect::sqliteHasColumns(_db)) +
             EMapPlanPlacement::selectColumns(EMapPlanPlacement::sqliteHasColumns(_db)) +
             EMapSchemaUpgrade::mapColumns(fovColumns) + " FROM maps")
                .toUtf8();
        Statement maps(_db, sql.constData());
        rc = maps.rc();
        while (maps.ok() && (rc = sqlite3_step(maps.get())) == SQLITE_ROW) {
            EMapStoreMapRow row;
            row.guid = maps.text(0);
            row.parentGuid = maps.text(1);
            row.kind = maps.integer(2);
            row.name = maps.text(3);
            row.imagePath = maps.text(4);
            row.description = maps.text(5);
            row.extraText = maps.text(6);
            row.centerLng = maps.real(7);
            row.centerLat = maps.real(8);
            row.zoom = maps.integer(9);
            row.posX = maps.real(10);
            row.posY = maps.real(11);
            row.order = maps.integer(12);
            row.planRect = EMapPlanRect::sqliteRead(maps.get(), 13);
            row.placement = EMapPlanPlacement::sqliteRead(maps.get(), 17);
            row.fovShown = EMapSchemaUpgrade::sqliteReadShown(maps.get(), 23);
            data->maps.append(std::move(row));
        }
    }
    if (rc == SQLITE_DONE) {
        const QByteArray sql = ("SELECT guid, map_guid, kind, channel_id, name, pos_x, pos_y, "
                                "sort_order" +
                                EMapSchemaUpgrade::itemColumns(fovColumns) + " FROM items")
                                   .toUtf8();
        Statement items(_db, sql.constData());
        rc = items.rc();
        QString mapGuid;
        QByteArray mapGuidUtf8;
        while (items.ok() && (rc = sqlite3_step(items.get())) == SQLITE_ROW) {
            EMapStoreItemRow row;
            row.guid = items.text(0);
            mapGuid = items.textLike(1, mapGuid, &mapGuidUtf8);
            row.mapGuid = mapGuid;
            row.kind = items.integer(2);
            row.channelId = items.text(3);
            row.name = items.text(4);
            row.posX = items.real(5);
            row.posY = items.real(6);
            row.order = items.integer(7);
            row.fov = EMapSchemaUpgrade::sqliteReadFov(items.get(), 8);
            data->items.append(std::move(row));
        }
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        *error = describe(_db, rc, _path);
    exec(_db, ok ? "COMMIT" : "ROLLBACK");
    if (ok) {
        _revision = data->revision;
        _current = true;
        _addTriggers();
    }
    return ok;
}

void SqliteEMapStore::_addTriggers()
{
    // Added once the whole file has been read back (a damaged one is never written to), in
    // one transaction. A read-only or busy file gets them with its next save.
    if (sqlite3_db_readonly(_db, "main") == 1)
        return;
    // A version-1 file is upgraded now; if it is busy, its next save does it.
    if (!EMapSchemaUpgrade::sqliteHasColumns(_db))
        EMapSchemaUpgrade::sqliteUpgrade(_db);
    if (hasTriggers(_db))
        return;
    if (exec(_db, "BEGIN IMMEDIATE") != SQLITE_OK)
        return;
    if (exec(_db, triggerSql().constData()) != SQLITE_OK || exec(_db, "COMMIT") != SQLITE_OK)
        exec(_db, "ROLLBACK");
}

namespace {

// The column lists of the two tables, as the save writes them.
#define ZN_MAP_COLUMNS                                                                             \
    "guid, parent_guid, kind, name, image_path, description, extra_text, center_lng, "             \
    "center_lat, zoom, pos_x, pos_y, sort_order, plan_left, plan_top, plan_width, plan_height, "   \
    "geo_tl_lng, geo_tl_lat, geo_tr_lng, geo_tr_lat, geo_bl_lng, geo_bl_lat, fov_shown"
#define ZN_ITEM_COLUMNS                                                                            \
    "guid, map_guid, kind, channel_id, name, pos_x, pos_y, sort_order, fov_direction, "            \
    "fov_angle, fov_range"

struct SaveStatements
{
    // upsert: a row whose GUID is stored already is updated in place (a changed node),
    // else inserted; otherwise plain inserts (into emptied tables).
    SaveStatements(sqlite3* db, const EMapStoreUnplaced& unplaced, bool upsert)
        : unplaced(unplaced),
          map(db, upsert ? "INSERT INTO maps (" ZN_MAP_COLUMNS ") "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT (guid) DO UPDATE SET parent_guid = excluded.parent_guid, "
                           "kind = excluded.kind, name = excluded.name, "
                           "image_path = excluded.image_path, description = excluded.description, "
                           "extra_text = excluded.extra_text, center_lng = excluded.center_lng, "
                           "center_lat = excluded.center_lat, zoom = excluded.zoom, "
                           "pos_x = excluded.pos_x, pos_y = excluded.pos_y, "
                           "sort_order = excluded.sort_order, plan_left = excluded.plan_left, "
                           "plan_top = excluded.plan_top, plan_width = excluded.plan_width, "
                           "plan_height = excluded.plan_height, "
                           "geo_tl_lng = excluded.geo_tl_lng, geo_tl_lat = excluded.geo_tl_lat, "
                           "geo_tr_lng = excluded.geo_tr_lng, geo_tr_lat = excluded.geo_tr_lat, "
                           "geo_bl_lng = excluded.geo_bl_lng, geo_bl_lat = excluded.geo_bl_lat, "
                           "fov_shown = excluded.fov_shown"
                         : "INSERT INTO maps (" ZN_MAP_COLUMNS ") "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?)"),
          item(db, upsert ? "INSERT INTO items (" ZN_ITEM_COLUMNS ") "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT (guid) DO UPDATE SET map_guid = excluded.map_guid, "
                            "kind = excluded.kind, channel_id = excluded.channel_id, "
                            "name = excluded.name, pos_x = excluded.pos_x, "
                            "pos_y = excluded.pos_y, sort_order = excluded.sort_order, "
                            "fov_direction = excluded.fov_direction, "
                            "fov_angle = excluded.fov_angle, fov_range = excluded.fov_range"
                          : "INSERT INTO items (" ZN_ITEM_COLUMNS ") "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
    {}
    // The first failing result code of preparing the statements, or SQLITE_OK.
    int rc() const { return !map.ok() ? map.rc() : item.rc(); }

    const EMapStoreUnplaced& unplaced;
    Statement map;
    Statement item;
};

#undef ZN_MAP_COLUMNS
#undef ZN_ITEM_COLUMNS

int writeMap(SaveStatements& s, const EMapStoreMapRow& row)
{
    // Bound without copies: row lives until the statement has run.
    s.map.bind(1, row.guid);
    s.map.bindNullable(2, row.parentGuid);
    s.map.bind(3, row.kind);
    s.map.bind(4, row.name);
    s.map.bind(5, row.imagePath);
    s.map.bind(6, row.description);
    s.map.bind(7, row.extraText);
    s.map.bind(8, row.centerLng);
    s.map.bind(9, row.centerLat);
    s.map.bind(10, row.zoom);
    s.map.bind(11, row.posX);
    s.map.bind(12, row.posY);
    s.map.bind(13, row.order);
    EMapPlanRect::sqliteBind(s.map.get(), 14, row.planRect);
    EMapPlanPlacement::sqliteBind(s.map.get(), 18, row.placement);
    s.map.bind(24, row.fovShown ? 1 : 0);
    return s.map.run();
}

int writeItem(SaveStatements& s, const EMapStoreItemRow& row)
{
    s.item.bind(1, row.guid);
    s.item.bind(2, row.mapGuid);
    s.item.bind(3, row.kind);
    s.item.bind(4, row.channelId);
    s.item.bind(5, row.name);
    s.item.bind(6, row.posX);
    s.item.bind(7, row.posY);
    s.item.bind(8, row.order);
    s.item.bind(9, row.fov.direction);
    s.item.bind(10, row.fov.angle);
    s.item.bind(11, row.fov.range);
    return s.item.run();
}

// Writes the children of parent (and their subtrees); the first failing result code, or
// SQLITE_OK.
int saveChildren(SaveStatements& s, const EMapTreeNode* parent, bool parentIsRoot)
{
    for (const EMapTreeNode* node : parent->childs(false)) {
        int rc = SQLITE_OK;
        if (node->isMap()) {
            rc = writeMap(s, toMapRow(node, parentIsRoot ? s.unplaced.parentOfTopLevel(node->guid())
                                                         : parent->guid()));
            if (rc == SQLITE_OK)
                rc = saveChildren(s, node, false);
        } else {
            rc = writeItem(s, toItemRow(node, parent->guid()));
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// Writes back the rows the tree could not place, as they were read.
int saveUnplaced(SaveStatements& s)
{
    for (const EMapStoreMapRow& row : s.unplaced.maps) {
        if (const int rc = writeMap(s, row); rc != SQLITE_OK)
            return rc;
    }
    for (const EMapStoreItemRow& row : s.unplaced.items) {
        if (const int rc = writeItem(s, row); rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// Deletes the rows of every GUID in guids from table ("maps" or "items").
int deleteRows(sqlite3* db, const char* table, const QVector<QString>& guids)
{
    if (guids.isEmpty())
        return SQLITE_OK;
    Statement remove(db,
                     (QByteArrayLiteral("DELETE FROM ") + table + " WHERE guid = ?").constData());
    if (!remove.ok())
        return remove.rc();
    for (const QString& guid : guids) {
        remove.bind(1, guid);
        if (const int rc = remove.run(); rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// Writes what changed since the last load or save: removed rows go, changed and new nodes
// are written; the rows of every other node and the kept rows stay as they are.
int saveChanges(sqlite3* db, const EMapStoreUnplaced& unplaced, const EMapStoreChanges& changes)
{
    int rc = deleteRows(db, "items", changes.removedItems);
    if (rc == SQLITE_OK)
        rc = deleteRows(db, "maps", changes.removedMaps);
    if (rc != SQLITE_OK || changes.written.isEmpty())
        return rc;
    SaveStatements s(db, unplaced, true);
    if (s.rc() != SQLITE_OK)
        return s.rc();
    for (const EMapTreeNode* node : changes.written) {
        const QString parentGuid = storedParentGuid(node, unplaced);
        rc = node->isMap() ? writeMap(s, toMapRow(node, parentGuid))
                           : writeItem(s, toItemRow(node, parentGuid));
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

bool SqliteEMapStore::save(const EMapTreeNode* root, const EMapStoreUnplaced& unplaced,
                           const EMapStoreChanges& changes, QString* error)
{
    if (!_db) {
        *error = StoreText::tr("No map database is open.");
        return false;
    }
    // A file that was read-only when it was opened may be writable by now (the operator
    // fixed its permissions): open it again before giving up.
    if (sqlite3_db_readonly(_db, "main") == 1) {
        QString reopenError;
        sqlite3* db = openChecked(_path, _busyTimeoutMs, &reopenError);
        if (db) {
            _close();
            _adopt(db);
        }
    }
    exec(_db, "PRAGMA journal_mode = WAL");
    // IMMEDIATE takes the write lock up front, so a busy database fails before any work.
    int rc = exec(_db, "BEGIN IMMEDIATE");
    // Under the write lock no other client can save between this check and the commit.
    qint64 stored = 0;
    if (rc == SQLITE_OK)
        rc = readRevision(_db, &stored);
    if (rc == SQLITE_OK && stored != _revision) {
        exec(_db, "ROLLBACK");
        *error = conflictMessage();
        return false;
    }
    // Files written before the writes were counted get the triggers with this save, and
    // files written before plans were stored get their columns.
    if (rc == SQLITE_OK)
        rc = exec(_db, triggerSql().constData());
    if (rc == SQLITE_OK)
        rc = EMapPlanRect::sqliteAddColumns(_db);
    if (rc == SQLITE_OK && !EMapSchemaUpgrade::sqliteHasColumns(_db))
        rc = EMapSchemaUpgrade::sqliteAddColumns(_db);
    if (rc == SQLITE_OK)
        rc = EMapPlanPlacement::sqliteAddColumns(_db);
    if (rc == SQLITE_OK)
        rc = exec(_db, "INSERT OR REPLACE INTO emap_meta (key, value) "
                       "VALUES ('save_in_progress', '1')");
    if (rc == SQLITE_OK) {
        Statement bump(_db, "INSERT OR REPLACE INTO emap_meta (key, value) VALUES ('revision', ?)");
        rc = bump.rc();
        const QString next = QString::number(stored + 1); // bound without a copy
        if (bump.ok()) {
            bump.bind(1, next);
            rc = bump.run();
        }
    }
    if (rc == SQLITE_OK && !changes.everything)
        rc = saveChanges(_db, unplaced, changes);
    if (rc == SQLITE_OK && changes.everything)
        rc = exec(_db, "DELETE FROM items");
    if (rc == SQLITE_OK && changes.everything)
        rc = exec(_db, "DELETE FROM maps");
    if (rc == SQLITE_OK && changes.everything) {
        SaveStatements statements(_db, unplaced, false);
        rc = statements.rc() != SQLITE_OK ? statements.rc() : saveChildren(statements, root, true);
        if (rc == SQLITE_OK)
            rc = saveUnplaced(statements);
    }
    if (rc == SQLITE_OK)
        rc = exec(_db, "DELETE FROM emap_meta WHERE key = 'save_in_progress'");
    if (rc == SQLITE_OK)
        rc = exec(_db, "COMMIT");
    if (rc != SQLITE_OK) {
        *error = StoreText::tr("The maps were not saved. %1").arg(describe(_db, rc, _path));
        if (!sqlite3_get_autocommit(_db))
            exec(_db, "ROLLBACK");
        return false;
    }
    _revision = stored + 1;
    _current = true;
    return true;
}
