// The map database on a PostgreSQL server: opening and reconnecting, loading, and the
// notifications of other workstations' saves.
#include "pgemapstore.h"

#include "emapplanplacement.h"
#include "emapplanrect.h"
#include "emapschemaupgrade.h"
#include "pgemapinternal.h"

#include <QAtomicInteger>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace PgEMapSql;

// Only keeps its arguments; the server is first contacted in open().
PgEMapStore::PgEMapStore(const QString& address, int busyTimeoutMs)
    : _address(address), _busyTimeoutMs(busyTimeoutMs)
{}

PgEMapStore::~PgEMapStore()
{
    _close();
}

QString PgEMapStore::newConnectionName()
{
    // Qt keeps its connections in one registry by name, where a second connection under a used
    // name replaces the first. The shared counter gives each call a new name ("zn-emap-pg-1", then
    // "zn-emap-pg-2"), and being atomic it does so for callers on several threads too.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("zn-emap-pg-%1").arg(++counter);
}

void PgEMapStore::_close()
{
    // The listener goes before the connection: destroying it disconnects the notification lambda,
    // which holds a bare pointer to this store.
    _listener.reset();
    _open = false;
    if (_connection.isEmpty())
        return;
    {
        // This handle has to be gone before removeDatabase(), which otherwise finds the connection
        // still in use; hence the inner block. The false keeps the lookup from opening a closed
        // connection again.
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(_connection);
    _connection.clear();
}

// Starts by dropping the current connection, so after a failure the store is closed, with
// _connection empty. _revision and _tables are left alone for the caller to deal with.
bool PgEMapStore::_connect(QString* error)
{
    _close();
    const QString name = newConnectionName();
    if (!openChecked(_address, name, error))
        return false;
    _connection = name;
    _open = true;
    QString ignored;
    // openChecked() has just parsed this same address, so no error is expected here.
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
                             // The driver tells notifications sent over this connection from those
                             // of other sessions; only the latter count as changes made elsewhere.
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
        // isOpen() only tells that the connection was opened at some time. The small query makes a
        // round trip, so a server that has gone away is noticed here and not in the middle of a
        // load.
        if (db.isOpen() && QSqlQuery(QStringLiteral("SELECT 1"), db).isActive())
            return true;
    }
    // The server restarted or the network went away since the last statement: connect
    // again (nothing of the caller's has been sent yet). The tree in memory still comes
    // from the same revision; saves made meanwhile elsewhere are caught by the check.
    const qint64 revision = _revision;
    const bool ok = _connect(error);
    // A failed _connect() leaves _connection empty, so the next call skips the probe above and
    // goes straight to connecting. Without this line it would stop at "No map database is open."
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
    // The payload is the revision as decimal text. With _revision at 7, "8" reaches the handler,
    // while "7", "6" or text that is no number is dropped. _revision itself does not move here; it
    // follows when the tree is loaded.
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
    // Both triggers must exist, since otherwise a write by another program could leave the
    // revision unchanged. The identifiers come as a pair such as "16402,16410"; a table dropped
    // and created again gets a new one, which shows even when the revision is equal.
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
    // _tables is empty before the first load and after one that found a trigger missing; the
    // revision then proves nothing about the tables' contents.
    if (!_open || _tables.isEmpty())
        return QString();
    return QStringLiteral("pg|%1|%2|%3").arg(_address, _tables).arg(_revision);
}

// Lets a caller keep the tree it has if the database still matches state, an earlier result of
// currentState(). No map or item is read. On a mismatch or failure _revision and _tables stay as
// they were.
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
    // A missing revision row counts as a failure here, whereas load() takes it as revision 0.
    ok = ok && !tables.isEmpty() &&
         run(query, QStringLiteral("SELECT value FROM emap_meta WHERE key = 'revision'"),
             &ignored) &&
         query.next();
    const qint64 stored = ok ? query.value(0).toString().toLongLong() : 0;
    // The transaction only read, so this just ends it, and the read-only setting ends with it.
    db.commit();
    if (!ok || QStringLiteral("pg|%1|%2|%3").arg(_address, tables).arg(stored) != state)
        return false;
    _revision = stored;
    _tables = tables;
    return true;
}

// Rows are appended to whatever data already holds. On failure both lists are emptied, while the
// store's own revision and tables keep their earlier values.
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
    // A database its owner has not upgraded may lack these columns, so each group is looked up
    // before the SELECT is put together.
    const bool planColumns = ok && EMapPlanRect::pgHasColumns(db);
    const bool placementColumns = ok && EMapPlanPlacement::pgHasColumns(db);
    const bool fovColumns = ok && EMapSchemaUpgrade::pgHasColumns(db);
    // The reads below go by position: 0 to 12 are the columns named here, 13 to 16 the plan
    // rectangle, the placement starts at 17 and the last flag is at 23. A column added in between
    // shifts all that follow. The guid settles equal sort_order values, so the order is the same
    // at each load.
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
        // parent_guid may be NULL, which becomes an empty string.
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
        // A failure may come after some rows were read; the caller must not take them for a whole
        // tree.
        data->maps.clear();
        data->items.clear();
        *error = describe(failure, _display);
        return false;
    }
    // Set together and only after the commit, so that the revision, the tables and the rows handed
    // out belong to the same snapshot.
    data->revision = revision;
    _revision = revision;
    _tables = tables;
    return true;
}
