// Saving the tree to the PostgreSQL map database in one transaction: the revision check
// under a row lock, the whole tree or only the rows that changed, and the announcement.
#include "emapplanplacement.h"
#include "emapplanrect.h"
#include "emapschemaupgrade.h"
#include "emaptreenode.h"
#include "pgemapinternal.h"
#include "pgemapstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

using namespace PgEMapSql;

namespace {

const char MapColumns[] = "guid, parent_guid, kind, name, image_path, description, extra_text, "
                          "center_lng, center_lat, zoom, pos_x, pos_y, sort_order";
const char ItemColumns[] = "guid, map_guid, kind, channel_id, name, pos_x, pos_y, sort_order";

// upsert: a row whose GUID is stored already is updated in place (a changed node), else
// inserted; otherwise plain inserts (into emptied tables).
struct SaveQueries
{
    // planColumns, placementColumns, fovColumns: the database has the plan columns
    // (EMapPlanRect), the placement columns (EMapPlanPlacement), those of the fields of view
    // (EMapSchemaUpgrade).
    SaveQueries(const QSqlDatabase& db, bool upsert, bool planColumns, bool placementColumns,
                bool fovColumns)
        : map(db), item(db), planColumns(planColumns), placementColumns(placementColumns),
          fovColumns(fovColumns)
    {
        const QString columns =
            QLatin1String(MapColumns) +
            (planColumns ? EMapPlanRect::selectColumns(true) : QString()) +
            (placementColumns ? EMapPlanPlacement::selectColumns(true) : QString()) +
            (fovColumns ? EMapSchemaUpgrade::mapColumns(true) : QString());
        const QString values =
            QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?") +
            (planColumns ? QStringLiteral(", ?, ?, ?, ?") : QString()) +
            (placementColumns ? QStringLiteral(", ?, ?, ?, ?, ?, ?") : QString()) +
            (fovColumns ? QStringLiteral(", ?") : QString());
        QString mapSql = QStringLiteral("INSERT INTO maps (%1) VALUES (%2)").arg(columns, values);
        QString itemSql =
            QStringLiteral("INSERT INTO items (%1%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?%3)")
                .arg(QLatin1String(ItemColumns),
                     fovColumns ? EMapSchemaUpgrade::itemColumns(true) : QString(),
                     fovColumns ? QStringLiteral(", ?, ?, ?") : QString());
        if (upsert) {
            mapSql += QStringLiteral(
                " ON CONFLICT (guid) DO UPDATE SET parent_guid = EXCLUDED.parent_guid, "
                "kind = EXCLUDED.kind, name = EXCLUDED.name, image_path = EXCLUDED.image_path, "
                "description = EXCLUDED.description, extra_text = EXCLUDED.extra_text, "
                "center_lng = EXCLUDED.center_lng, center_lat = EXCLUDED.center_lat, "
                "zoom = EXCLUDED.zoom, pos_x = EXCLUDED.pos_x, pos_y = EXCLUDED.pos_y, "
                "sort_order = EXCLUDED.sort_order");
            if (planColumns)
                mapSql += QStringLiteral(
                    ", plan_left = EXCLUDED.plan_left, plan_top = EXCLUDED.plan_top, "
                    "plan_width = EXCLUDED.plan_width, plan_height = EXCLUDED.plan_height");
            if (placementColumns)
                mapSql += EMapPlanPlacement::upsertAssignments(QStringLiteral("EXCLUDED"));
            if (fovColumns)
                mapSql += QStringLiteral(", fov_shown = EXCLUDED.fov_shown");
            itemSql += QStringLiteral(
                " ON CONFLICT (guid) DO UPDATE SET map_guid = EXCLUDED.map_guid, "
                "kind = EXCLUDED.kind, channel_id = EXCLUDED.channel_id, name = EXCLUDED.name, "
                "pos_x = EXCLUDED.pos_x, pos_y = EXCLUDED.pos_y, sort_order = EXCLUDED.sort_order");
            if (fovColumns)
                itemSql += QStringLiteral(", fov_direction = EXCLUDED.fov_direction, "
                                          "fov_angle = EXCLUDED.fov_angle, "
                                          "fov_range = EXCLUDED.fov_range");
        }
        ok = map.prepare(mapSql) && item.prepare(itemSql);
        if (!ok)
            failure = map.lastError().isValid() ? map.lastError() : item.lastError();
    }
    QSqlQuery map;
    QSqlQuery item;
    bool planColumns;
    bool placementColumns;
    bool fovColumns;
    bool ok;
    QSqlError failure;
};

bool exec(QSqlQuery& query, QSqlError* failure)
{
    if (query.exec())
        return true;
    *failure = query.lastError();
    return false;
}

// Text columns are NOT NULL: an unset text is stored empty, as SQLite's binding does.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Prepares sql, binds values in order and runs it.
bool prepared(QSqlQuery& query, const QString& sql, const QVariantList& values, QSqlError* failure)
{
    if (!query.prepare(sql)) {
        *failure = query.lastError();
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    return exec(query, failure);
}

bool writeMap(SaveQueries& q, const EMapStoreMapRow& row, QSqlError* failure)
{
    q.map.bindValue(0, text(row.guid));
    // NULL for none.
    q.map.bindValue(1, row.parentGuid.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                : QVariant(row.parentGuid));
    q.map.bindValue(2, row.kind);
    q.map.bindValue(3, text(row.name));
    q.map.bindValue(4, text(row.imagePath));
    q.map.bindValue(5, text(row.description));
    q.map.bindValue(6, text(row.extraText));
    q.map.bindValue(7, row.centerLng);
    q.map.bindValue(8, row.centerLat);
    q.map.bindValue(9, row.zoom);
    q.map.bindValue(10, row.posX);
    q.map.bindValue(11, row.posY);
    q.map.bindValue(12, row.order);
    if (q.planColumns) {
        const QRectF& plan = row.planRect;
        const double values[] = {plan.left(), plan.top(), plan.width(), plan.height()};
        for (int i = 0; i < 4; ++i)
            q.map.bindValue(13 + i, plan.isNull() ? QVariant(QMetaType::fromType<double>())
                                                  : QVariant(values[i]));
    }
    int next = q.planColumns ? 17 : 13;
    if (q.placementColumns) {
        EMapPlanPlacement::pgBind(q.map, next, row.placement);
        next += 6;
    }
    if (q.fovColumns)
        q.map.bindValue(next, row.fovShown);
    return exec(q.map, failure);
}

bool writeItem(SaveQueries& q, const EMapStoreItemRow& row, QSqlError* failure)
{
    q.item.bindValue(0, text(row.guid));
    q.item.bindValue(1, text(row.mapGuid));
    q.item.bindValue(2, row.kind);
    q.item.bindValue(3, text(row.channelId));
    q.item.bindValue(4, text(row.name));
    q.item.bindValue(5, row.posX);
    q.item.bindValue(6, row.posY);
    q.item.bindValue(7, row.order);
    if (q.fovColumns) {
        q.item.bindValue(8, row.fov.direction);
        q.item.bindValue(9, row.fov.angle);
        q.item.bindValue(10, row.fov.range);
    }
    return exec(q.item, failure);
}

// Writes the children of parent (and their subtrees).
bool saveChildren(SaveQueries& q, const EMapTreeNode* parent, bool parentIsRoot,
                  const EMapStoreUnplaced& unplaced, QSqlError* failure)
{
    for (const EMapTreeNode* node : parent->childs(false)) {
        if (node->isMap()) {
            const QString parentGuid =
                parentIsRoot ? unplaced.parentOfTopLevel(node->guid()) : parent->guid();
            if (!writeMap(q, toMapRow(node, parentGuid), failure) ||
                !saveChildren(q, node, false, unplaced, failure))
                return false;
        } else if (!writeItem(q, toItemRow(node, parent->guid()), failure)) {
            return false;
        }
    }
    return true;
}

// Writes back the rows the tree could not place, as they were read.
bool saveUnplaced(SaveQueries& q, const EMapStoreUnplaced& unplaced, QSqlError* failure)
{
    for (const EMapStoreMapRow& row : unplaced.maps) {
        if (!writeMap(q, row, failure))
            return false;
    }
    for (const EMapStoreItemRow& row : unplaced.items) {
        if (!writeItem(q, row, failure))
            return false;
    }
    return true;
}

// Deletes the rows of every GUID in guids from table ("maps" or "items").
bool deleteRows(QSqlQuery& remove, const char* table, const QVector<QString>& guids,
                QSqlError* failure)
{
    if (guids.isEmpty())
        return true;
    if (!remove.prepare(
            QStringLiteral("DELETE FROM %1 WHERE guid = ?").arg(QLatin1String(table)))) {
        *failure = remove.lastError();
        return false;
    }
    for (const QString& guid : guids) {
        remove.bindValue(0, text(guid));
        if (!exec(remove, failure))
            return false;
    }
    return true;
}

// Writes what changed since the last load or save: removed rows go, changed and new nodes
// are written; the rows of every other node and the kept rows stay as they are.
bool saveChanges(SaveQueries& q, QSqlQuery& remove, const EMapStoreUnplaced& unplaced,
                 const EMapStoreChanges& changes, QSqlError* failure)
{
    if (!deleteRows(remove, "items", changes.removedItems, failure) ||
        !deleteRows(remove, "maps", changes.removedMaps, failure))
        return false;
    for (const EMapTreeNode* node : changes.written) {
        const QString parentGuid = storedParentGuid(node, unplaced);
        if (node->isMap() ? !writeMap(q, toMapRow(node, parentGuid), failure)
                          : !writeItem(q, toItemRow(node, parentGuid), failure))
            return false;
    }
    return true;
}

} // namespace

bool PgEMapStore::save(const EMapTreeNode* root, const EMapStoreUnplaced& unplaced,
                       const EMapStoreChanges& changes, QString* error)
{
    if (!_reconnectIfLost(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlQuery query(db);
    // Outlives the transaction: a prepared statement cannot be freed inside a failed one.
    std::optional<SaveQueries> queries;
    QSqlQuery remove(db);
    QSqlError failure;
    bool conflict = false;
    qint64 stored = 0;
    bool ok =
        db.transaction() &&
        run(query, QStringLiteral("SET LOCAL lock_timeout = %1").arg(_busyTimeoutMs), &failure) &&
        // A database created before revisions were counted has no row to lock yet.
        run(query,
            QStringLiteral("INSERT INTO emap_meta (key, value) VALUES ('revision', '0') "
                           "ON CONFLICT (key) DO NOTHING"),
            &failure) &&
        // The row lock makes the other workstations' saves wait until this one ends,
        // so none can land between this check and the commit.
        run(query, QStringLiteral("SELECT value FROM emap_meta WHERE key = 'revision' FOR UPDATE"),
            &failure);
    if (ok && query.next())
        stored = query.value(0).toString().toLongLong();
    if (ok && stored != _revision) {
        conflict = true;
        ok = false;
    }
    const QString next = QString::number(stored + 1);
    ok = ok &&
         run(query,
             QStringLiteral("INSERT INTO emap_meta (key, value) VALUES ('save_in_progress', '1') "
                            "ON CONFLICT (key) DO NOTHING"),
             &failure) &&
         prepared(query, QStringLiteral("UPDATE emap_meta SET value = ? WHERE key = 'revision'"),
                  {next}, &failure);
    if (ok && changes.everything) {
        ok = run(query, QStringLiteral("DELETE FROM items"), &failure) &&
             run(query, QStringLiteral("DELETE FROM maps"), &failure);
    }
    if (ok) {
        queries.emplace(db, !changes.everything, EMapPlanRect::pgHasColumns(db),
                        EMapPlanPlacement::pgHasColumns(db), EMapSchemaUpgrade::pgHasColumns(db));
        ok = queries->ok &&
             (changes.everything ? saveChildren(*queries, root, true, unplaced, &failure) &&
                                       saveUnplaced(*queries, unplaced, &failure)
                                 : saveChanges(*queries, remove, unplaced, changes, &failure));
        if (!queries->ok)
            failure = queries->failure;
    }
    ok = ok && run(query, QStringLiteral("DELETE FROM emap_meta WHERE key = 'save_in_progress'"),
                   &failure);
    // Delivered to the listening workstations when (and only if) the save commits.
    ok = ok && prepared(query, QStringLiteral("SELECT pg_notify(?, ?)"),
                        {QString::fromLatin1(SavedChannel), next}, &failure);
    if (ok && !db.commit()) {
        failure = db.lastError();
        ok = false;
    }
    if (!ok) {
        db.rollback();
        *error =
            conflict
                ? conflictMessage()
                : StoreText::tr("The maps were not saved. %1").arg(describe(failure, _display));
        return false;
    }
    _revision = stored + 1;
    return true;
}
