// The map database in an SQLite file: opening, following other connections' writes, loading.
#include "sqliteemapstore.h"

#include "emapplanplacement.h"
#include "emapplanrect.h"
#include "sqliteemapinternal.h"
#include "sqlitestatement.h"

#include <QFile>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace SqliteEMapSql;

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
