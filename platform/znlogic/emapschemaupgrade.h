// Schema version 2 of the map database (the cameras' fields of view and the maps' switch for
// them) and the upgrade of a version-1 database to it, for both the SQLite file and the
// PostgreSQL server.
#pragma once

#include "emapfieldofview.h"
#include "znlogic_global.h"

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
class QSqlDatabase;

// Version 2 adds to the items fov_direction, fov_angle and fov_range (REAL / DOUBLE
// PRECISION, NOT NULL, the defaults of EMapFieldOfView) and to the maps fov_shown (NOT NULL,
// off). A version-1 database is upgraded when it is opened, in one transaction that adds the
// columns and then sets the schema version: it is either version 1 as it was or version 2
// with every column, never between. A build that reads version 1 only refuses it from then
// on, as it refuses every newer schema.
namespace EMapSchemaUpgrade {

constexpr int Version = 2;

// What the stored schema version says. Damaged: the text is not a plain number, or it says
// 2 or more while the columns of version 2 are missing (a marker written by hand or a broken
// tool, not by an upgrade, which writes it only with the columns).
enum class Marker
{
    Missing,
    Damaged,
    Valid,
};
ZNLOGIC_EXPORT Marker parseVersion(const QString& text, bool present, int* version);
// The stored version (text, if present) of a database of ours, read with whether it has
// every column of version 2: false with error set, naming where, when the marker is damaged.
ZNLOGIC_EXPORT bool checkMarker(const QString& text, bool present, bool hasColumns,
                                const QString& where, int* version, QString* error);

// ", fov_direction, fov_angle, fov_range" for the items' column lists, or as many NULLs for
// a database without them; the same for the maps' ", fov_shown".
ZNLOGIC_EXPORT QString itemColumns(bool present);
ZNLOGIC_EXPORT QString mapColumns(bool present);
// The field of view in three columns that may hold NULL or anything another program wrote:
// the defaults for NULL, the rest clamped (EMapFieldOfView::clamped).
ZNLOGIC_EXPORT EMapFieldOfView fromColumns(const QVariant& direction, const QVariant& angle,
                                           const QVariant& range);
ZNLOGIC_EXPORT bool shownFromColumn(const QVariant& shown);

// SQLite. hasColumns: every column of version 2 is there. addColumns: adds those missing
// and sets the version, inside the caller's write transaction (the schema of a new file, a
// save). upgrade: a file at version 1 gets both in a transaction of its own; SQLITE_OK
// when there was nothing to do or it was done, else SQLite's result code and the file as
// it was.
bool sqliteHasColumns(sqlite3* db);
int sqliteAddColumns(sqlite3* db);
int sqliteUpgrade(sqlite3* db);
EMapFieldOfView sqliteReadFov(sqlite3_stmt* stmt, int first);
bool sqliteReadShown(sqlite3_stmt* stmt, int column);

// PostgreSQL: the same. Adding needs the tables' owner; for anyone else the database stays
// at version 1 and the fields of view are not stored. pgAddColumns runs in the caller's
// transaction and reports the failure; pgUpgrade takes the schema lock in one of its own.
bool pgHasColumns(QSqlDatabase& db);
bool pgAddColumns(QSqlDatabase& db);
void pgUpgrade(QSqlDatabase& db, qint64 schemaLockKey);

} // namespace EMapSchemaUpgrade
