// Saving the tree to the SQLite map database in one transaction: the whole tree, or only the
// rows that changed, after the revision check.
#include "emapplanplacement.h"
#include "emapplanrect.h"
#include "emaptreenode.h"
#include "sqliteemapinternal.h"
#include "sqliteemapstore.h"
#include "sqlitestatement.h"

#include <sqlite3.h>

using namespace SqliteEMapSql;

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
