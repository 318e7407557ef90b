// The map database on a PostgreSQL server: checks on open, schema, loading, saving in one
// transaction with the revision check, and the notifications of other workstations' saves.
#include "pgemapstore.h"

#include "emapplanplacement.h"
#include "emapplanrect.h"
#include "emapschemaupgrade.h"
#include "emaptreenode.h"
#include "sqliteemapstore.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace {

const char ApplicationName[] = "zn-emap";
// Serialises the creation of the schema by workstations that start at the same time
// ("ZNEM", as the SQLite file's application id).
constexpr qint64 SchemaLockKey = 0x5A4E454D;

// The SQLite schema with the server's types: DOUBLE PRECISION keeps every digit of a
// coordinate, as SQLite's REAL does.
const char* const SchemaSql[] = {
    "CREATE TABLE emap_meta(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
    "CREATE TABLE maps("
    " guid TEXT PRIMARY KEY NOT NULL,"
    " parent_guid TEXT,"
    " kind INTEGER NOT NULL,"
    " name TEXT NOT NULL DEFAULT '',"
    " image_path TEXT NOT NULL DEFAULT '',"
    " description TEXT NOT NULL DEFAULT '',"
    " extra_text TEXT NOT NULL DEFAULT '',"
    " center_lng DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " center_lat DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " zoom INTEGER NOT NULL DEFAULT 0,"
    " pos_x DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " pos_y DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " sort_order INTEGER NOT NULL DEFAULT 0,"
    " plan_left DOUBLE PRECISION, plan_top DOUBLE PRECISION,"
    " plan_width DOUBLE PRECISION, plan_height DOUBLE PRECISION,"
    " geo_tl_lng DOUBLE PRECISION, geo_tl_lat DOUBLE PRECISION,"
    " geo_tr_lng DOUBLE PRECISION, geo_tr_lat DOUBLE PRECISION,"
    " geo_bl_lng DOUBLE PRECISION, geo_bl_lat DOUBLE PRECISION)",
    "CREATE TABLE items("
    " guid TEXT PRIMARY KEY NOT NULL,"
    " map_guid TEXT NOT NULL,"
    " kind INTEGER NOT NULL,"
    " channel_id TEXT NOT NULL DEFAULT '',"
    " name TEXT NOT NULL DEFAULT '',"
    " pos_x DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " pos_y DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " sort_order INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE channels("
    " id TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL DEFAULT '',"
    " device TEXT NOT NULL DEFAULT '',"
    " device_group TEXT NOT NULL DEFAULT '',"
    " stream_url TEXT NOT NULL DEFAULT '',"
    " sub_stream_url TEXT NOT NULL DEFAULT '',"
    " sort_order INTEGER NOT NULL DEFAULT 0)",
};

// Every write to the maps, by whichever program, counts up the revision and announces it
// on the channel the workstations listen on: a save on top of it is then refused as a
// conflict, and the other workstations follow it. Once per statement, so that a psql
// UPDATE of many rows counts once. This program's own save counts itself once; it marks its
// transaction with a row that no other session sees (key 'save_in_progress', deleted again
// before the commit), so that its own statements are not counted.
const char* const TriggerSql[] = {
    "CREATE OR REPLACE FUNCTION emap_count_write() RETURNS trigger LANGUAGE plpgsql "
    "SET search_path FROM CURRENT AS $$\n"
    "DECLARE next_revision bigint;\n"
    "BEGIN\n"
    "  IF EXISTS (SELECT 1 FROM emap_meta WHERE key = 'save_in_progress') THEN\n"
    "    RETURN NULL;\n"
    "  END IF;\n"
    "  INSERT INTO emap_meta (key, value) VALUES ('revision', '0') ON CONFLICT (key) DO NOTHING;\n"
    "  UPDATE emap_meta SET value = (value::bigint + 1)::text WHERE key = 'revision'\n"
    "    RETURNING value::bigint INTO next_revision;\n"
    "  PERFORM pg_notify('emap_tree_saved', next_revision::text);\n"
    "  RETURN NULL;\n"
    "END\n"
    "$$",
    "DROP TRIGGER IF EXISTS emap_count_maps ON maps",
    "CREATE TRIGGER emap_count_maps AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON maps "
    "FOR EACH STATEMENT EXECUTE PROCEDURE emap_count_write()",
    "DROP TRIGGER IF EXISTS emap_count_items ON items",
    "CREATE TRIGGER emap_count_items AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON items "
    "FOR EACH STATEMENT EXECUTE PROCEDURE emap_count_write()",
};

struct StoreText
{
    Q_DECLARE_TR_FUNCTIONS(EMapTree)
};

// The message for a failed statement, by the server's SQLSTATE.
QString describe(const QSqlError& error, const QString& where)
{
    const QString state = error.nativeErrorCode();
    const QString detail = error.databaseText().trimmed().isEmpty()
                               ? error.text().trimmed()
                               : error.databaseText().trimmed();
    if (error.type() == QSqlError::ConnectionError || state.startsWith(QLatin1String("08")) ||
        state.startsWith(QLatin1String("57P")))
        return StoreText::tr("The map database %1 cannot be reached (%2).").arg(where, detail);
    if (state == QLatin1String("42501") || state == QLatin1String("25006"))
        return StoreText::tr("The map database %1 is read-only.").arg(where);
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
        return StoreText::tr("The map database %1 is in use by another program.").arg(where);
    if (state == QLatin1String("53100"))
        return StoreText::tr("The disk holding the map database %1 is full.").arg(where);
    return StoreText::tr("The map database %1 reported an error: %2.").arg(where, detail);
}

// Runs sql; false (with the failing query's error) when it failed.
bool run(QSqlQuery& query, const QString& sql, QSqlError* error)
{
    if (query.exec(sql))
        return true;
    *error = query.lastError();
    return false;
}

// Gives a database created before the writes were counted its triggers, in one transaction.
// Only the tables' owner may: for anyone else the database stays as it was, and saves are
// still checked against the revision that the workstations count.
void addTriggers(QSqlDatabase& db)
{
    QSqlQuery query(db);
    QSqlError failure;
    const QString countSql = QStringLiteral(
        "SELECT count(*) FROM pg_trigger WHERE tgname IN ('emap_count_maps', 'emap_count_items') "
        "AND tgrelid IN (to_regclass('maps'), to_regclass('items'))");
    if (!run(query, countSql, &failure) || !query.next() || query.value(0).toInt() == 2)
        return;
    bool ok = db.transaction() &&
              run(query, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLockKey),
                  &failure) &&
              run(query, countSql, &failure) && query.next();
    if (ok && query.value(0).toInt() != 2) {
        for (const char* sql : TriggerSql)
            ok = ok && run(query, QString::fromLatin1(sql), &failure);
    }
    if (!ok || !db.commit())
        db.rollback();
}

// Checks that the connected database is ours and of a schema this code reads; creates the
// schema in an empty one. Writes nothing to a database it refuses.
bool checkOrCreate(QSqlDatabase& db, const QString& where, QString* error)
{
    QSqlQuery query(db);
    QSqlError failure;
    const QString tablesSql = QStringLiteral(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()");
    auto listTables = [&](int* tables, bool* hasMeta) {
        *tables = 0;
        *hasMeta = false;
        if (!run(query, tablesSql, &failure))
            return false;
        while (query.next()) {
            ++*tables;
            *hasMeta = *hasMeta || query.value(0).toString() == QLatin1String("emap_meta");
        }
        return true;
    };
    int tables = 0;
    bool hasMeta = false;
    if (!listTables(&tables, &hasMeta)) {
        *error = describe(failure, where);
        return false;
    }
    if (tables == 0) {
        // Another workstation may be creating it right now: take turns, then look again.
        bool ok = db.transaction() &&
                  run(query, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLockKey),
                      &failure) &&
                  listTables(&tables, &hasMeta);
        if (ok && tables == 0) {
            for (const char* sql : SchemaSql)
                ok = ok && run(query, QString::fromLatin1(sql), &failure);
            for (const char* sql : TriggerSql)
                ok = ok && run(query, QString::fromLatin1(sql), &failure);
            if (ok && !EMapSchemaUpgrade::pgAddColumns(db)) {
                failure = db.lastError();
                ok = false;
            }
            if (ok && !query.prepare(QStringLiteral(
                          "INSERT INTO emap_meta (key, value) VALUES ('application', ?), "
                          "('schema_version', ?), ('revision', '0')"))) {
                failure = query.lastError();
                ok = false;
            }
            if (ok) {
                query.addBindValue(QString::fromLatin1(ApplicationName));
                query.addBindValue(QString::number(SqliteEMapStore::SchemaVersion));
                ok = query.exec();
                if (!ok)
                    failure = query.lastError();
            }
        }
        if (ok && !db.commit()) {
            failure = db.lastError();
            ok = false;
        }
        if (!ok) {
            db.rollback();
            *error = StoreText::tr("Cannot create the map database %1: %2.")
                         .arg(where, describe(failure, where));
            return false;
        }
    }
    if (!hasMeta && tables > 0) {
        *error =
            StoreText::tr("The file %1 is not a map database; it was left untouched.").arg(where);
        return false;
    }
    QString application;
    QString versionText;
    bool hasVersion = false;
    if (!run(query, QStringLiteral("SELECT key, value FROM emap_meta"), &failure)) {
        *error = describe(failure, where);
        return false;
    }
    while (query.next()) {
        const QString key = query.value(0).toString();
        if (key == QLatin1String("application")) {
            application = query.value(1).toString();
        } else if (key == QLatin1String("schema_version")) {
            versionText = query.value(1).toString();
            hasVersion = true;
        }
    }
    int version = 0;
    if (application == QLatin1String(ApplicationName) &&
        !EMapSchemaUpgrade::checkMarker(
            versionText, hasVersion, EMapSchemaUpgrade::pgHasColumns(db), where, &version, error))
        return false;
    if (application != QLatin1String(ApplicationName) || version < 1) {
        *error =
            StoreText::tr("The file %1 is not a map database; it was left untouched.").arg(where);
        return false;
    }
    if (version > SqliteEMapStore::SchemaVersion) {
        *error =
            StoreText::tr(
                "The map database %1 was written by a newer version of the program (schema %2; "
                "this version reads up to %3); it was left untouched.")
                // One call fills all three: chained calls would fill a "%2" in the address.
                .arg(where, QString::number(version),
                     QString::number(SqliteEMapStore::SchemaVersion));
        return false;
    }
    addTriggers(db);
    // A database created before plans were stored gets their columns.
    EMapPlanRect::pgAddColumns(db, SchemaLockKey);
    EMapPlanPlacement::pgAddColumns(db, SchemaLockKey);
    // A version-1 database is upgraded (by its owner; anyone else keeps reading it as it is).
    EMapSchemaUpgrade::pgUpgrade(db, SchemaLockKey);
    return true;
}

} // namespace

PgEMapStore::PgEMapStore(const QString& address, int busyTimeoutMs)
    : _address(address), _busyTimeoutMs(busyTimeoutMs)
{}

PgEMapStore::~PgEMapStore()
{
    _close();
}

QString PgEMapStore::newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("zn-emap-pg-%1").arg(++counter);
}

bool PgEMapStore::openChecked(const QString& address, const QString& connectionName, QString* error)
{
    const PgAddress pg = PgAddress::parse(address, error);
    if (!pg.isValid())
        return false;
    bool ok = pg.connect(connectionName, error);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        ok = checkOrCreate(db, pg.displayText(), error);
        if (!ok)
            db.close();
    }
    if (!ok)
        QSqlDatabase::removeDatabase(connectionName);
    return ok;
}

void PgEMapStore::_close()
{
    _listener.reset();
    _open = false;
    if (_connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(_connection);
    _connection.clear();
}

bool PgEMapStore::_connect(QString* error)
{
    _close();
    const QString name = newConnectionName();
    if (!openChecked(_address, name, error))
        return false;
    _connection = name;
    _open = true;
    QString ignored;
    _display = PgAddress::parse(_address, &ignored).displayText();

    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlDriver* driver = db.driver();
    // Without notifications (a pooler in between, say) saves are still checked; the
    // workstation just learns of other saves when it saves or gives up.
    if (driver->subscribeToNotification(QString::fromLatin1(SavedChannel))) {
        _listener = std::make_unique<QObject>();
        QObject::connect(driver, &QSqlDriver::notification, _listener.get(),
                         [this](const QString& channel, QSqlDriver::NotificationSource source,
                                const QVariant& payload) {
                             _onNotification(channel, payload, source == QSqlDriver::OtherSource);
                         });
    }
    return true;
}

bool PgEMapStore::open(QString* error)
{
    return _connect(error);
}

bool PgEMapStore::_reconnectIfLost(QString* error)
{
    if (!_open) {
        *error = StoreText::tr("No map database is open.");
        return false;
    }
    if (!_connection.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        if (db.isOpen() && QSqlQuery(QStringLiteral("SELECT 1"), db).isActive())
            return true;
    }
    // The server restarted or the network went away since the last statement: connect
    // again (nothing of the caller's has been sent yet). The tree in memory still comes
    // from the same revision; saves made meanwhile elsewhere are caught by the check.
    const qint64 revision = _revision;
    const bool ok = _connect(error);
    _open = true; // the next load or save tries again
    _revision = revision;
    return ok;
}

void PgEMapStore::setChangedElsewhereHandler(std::function<void(qint64)> handler)
{
    _changedElsewhere = std::move(handler);
}

void PgEMapStore::_onNotification(const QString& name, const QVariant& payload, bool fromElsewhere)
{
    if (!fromElsewhere || name != QLatin1String(SavedChannel))
        return;
    bool ok = false;
    const qint64 revision = payload.toString().toLongLong(&ok);
    // A notification may arrive after this store has already loaded what it announces.
    if (ok && revision > _revision && _changedElsewhere)
        _changedElsewhere(revision);
}

namespace {

// The object identifiers of the tables of maps and items, and whether both count every write
// (their triggers are there); empty when they cannot be read.
QString countedTables(QSqlQuery& query)
{
    QSqlError ignored;
    if (!run(query,
             QStringLiteral("SELECT to_regclass('maps')::oid::text || ',' || "
                            "to_regclass('items')::oid::text, (SELECT count(*) FROM pg_trigger "
                            "WHERE tgname IN ('emap_count_maps', 'emap_count_items') AND tgrelid "
                            "IN (to_regclass('maps'), to_regclass('items')))"),
             &ignored) ||
        !query.next() || query.value(1).toInt() != 2)
        return QString();
    return query.value(0).toString();
}

} // namespace

QString PgEMapStore::currentState() const
{
    if (!_open || _tables.isEmpty())
        return QString();
    return QStringLiteral("pg|%1|%2|%3").arg(_address, _tables).arg(_revision);
}

bool PgEMapStore::resume(const QString& state)
{
    if (!_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlQuery query(db);
    QSqlError ignored;
    // One snapshot: the tables and the revision as one committed state.
    bool ok =
        db.transaction() &&
        run(query, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"),
            &ignored);
    const QString tables = ok ? countedTables(query) : QString();
    ok = ok && !tables.isEmpty() &&
         run(query, QStringLiteral("SELECT value FROM emap_meta WHERE key = 'revision'"),
             &ignored) &&
         query.next();
    const qint64 stored = ok ? query.value(0).toString().toLongLong() : 0;
    db.commit();
    if (!ok || QStringLiteral("pg|%1|%2|%3").arg(_address, tables).arg(stored) != state)
        return false;
    _revision = stored;
    _tables = tables;
    return true;
}

bool PgEMapStore::load(EMapStoreData* data, QString* error)
{
    if (!_reconnectIfLost(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QSqlError failure;
    // One snapshot, so revision, maps and items come from the same committed save.
    bool ok =
        db.transaction() &&
        run(query, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"),
            &failure) &&
        run(query, QStringLiteral("SELECT value FROM emap_meta WHERE key = 'revision'"), &failure);
    qint64 revision = 0;
    if (ok && query.next())
        revision = query.value(0).toString().toLongLong();
    const QString tables = ok ? countedTables(query) : QString();
    const bool planColumns = ok && EMapPlanRect::pgHasColumns(db);
    const bool placementColumns = ok && EMapPlanPlacement::pgHasColumns(db);
    const bool fovColumns = ok && EMapSchemaUpgrade::pgHasColumns(db);
    ok = ok && run(query,
                   QStringLiteral("SELECT guid, parent_guid, kind, name, image_path, description, "
                                  "extra_text, center_lng, center_lat, zoom, pos_x, pos_y, "
                                  "sort_order%1%2 FROM maps ORDER BY sort_order, guid")
                       .arg(EMapPlanRect::selectColumns(planColumns),
                            EMapPlanPlacement::selectColumns(placementColumns) +
                                EMapSchemaUpgrade::mapColumns(fovColumns)),
                   &failure);
    while (ok && query.next()) {
        EMapStoreMapRow row;
        row.guid = query.value(0).toString();
        row.parentGuid = query.value(1).toString();
        row.kind = query.value(2).toInt();
        row.name = query.value(3).toString();
        row.imagePath = query.value(4).toString();
        row.description = query.value(5).toString();
        row.extraText = query.value(6).toString();
        row.centerLng = query.value(7).toDouble();
        row.centerLat = query.value(8).toDouble();
        row.zoom = query.value(9).toInt();
        row.posX = query.value(10).toDouble();
        row.posY = query.value(11).toDouble();
        row.order = query.value(12).toInt();
        row.planRect = EMapPlanRect::fromColumns(query.value(13), query.value(14), query.value(15),
                                                 query.value(16));
        row.placement = EMapPlanPlacement::pgRead(query, 17);
        row.fovShown = EMapSchemaUpgrade::shownFromColumn(query.value(23));
        data->maps.append(std::move(row));
    }
    ok = ok && run(query,
                   QStringLiteral("SELECT guid, map_guid, kind, channel_id, name, pos_x, pos_y, "
                                  "sort_order%1 FROM items ORDER BY sort_order, guid")
                       .arg(EMapSchemaUpgrade::itemColumns(fovColumns)),
                   &failure);
    while (ok && query.next()) {
        EMapStoreItemRow row;
        row.guid = query.value(0).toString();
        row.mapGuid = query.value(1).toString();
        row.kind = query.value(2).toInt();
        row.channelId = query.value(3).toString();
        row.name = query.value(4).toString();
        row.posX = query.value(5).toDouble();
        row.posY = query.value(6).toDouble();
        row.order = query.value(7).toInt();
        row.fov = EMapSchemaUpgrade::fromColumns(query.value(8), query.value(9), query.value(10));
        data->items.append(std::move(row));
    }
    if (ok && !db.commit()) {
        failure = db.lastError();
        ok = false;
    }
    if (!ok) {
        db.rollback();
        data->maps.clear();
        data->items.clear();
        *error = describe(failure, _display);
        return false;
    }
    data->revision = revision;
    _revision = revision;
    _tables = tables;
    return true;
}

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
