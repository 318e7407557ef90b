// The PostgreSQL map database's schema, the triggers that count and announce its writes, and
// the checks a database passes before it is opened.
#include "emapplanplacement.h"
#include "emapplanrect.h"
#include "emapschemaupgrade.h"
#include "pgemapinternal.h"
#include "pgemapstore.h"
#include "sqliteemapstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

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

} // namespace

namespace PgEMapSql {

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

} // namespace PgEMapSql

using namespace PgEMapSql;

namespace {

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
