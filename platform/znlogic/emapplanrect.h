// The fixed plan rectangle of a picture map: which rectangles can serve, the plan of a new map,
// and the four nullable columns that hold it in both databases.
#pragma once

#include "znlogic_global.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
class QSqlDatabase;

// A picture map's items sit at scene points of its plan rectangle, over which the picture is
// stretched. The rectangle is stored with the map so that every workstation, whatever its
// window, shows an item on the same spot of the picture. Maps stored before it was kept get
// the rectangle the scene gave them then (0.8 of the view's size) when they are first shown.
namespace EMapPlanRect {

// The largest coordinate or side a plan may have: a picture's pixels, many times over.
constexpr double MaxExtent = 1.0e6;
// The smallest side: one scene unit.
constexpr double MinSide = 1.0;

// Whether rect can serve as a plan: finite, each side from MinSide to MaxExtent, its corners
// within MaxExtent of the origin. A null rectangle (none stored) cannot.
ZNLOGIC_EXPORT bool isUsable(const QRectF& rect);
// The plan stored in four columns, any of which may be NULL or hold anything another program
// wrote: a usable rectangle, else a null one (as if none were stored).
ZNLOGIC_EXPORT QRectF fromColumns(const QVariant& left, const QVariant& top, const QVariant& width,
                                  const QVariant& height);
// The plan of a new map whose picture declares size: the picture's pixels around the origin,
// scaled (keeping its proportions) so that its longer side is 1024 to 4096 units. Null for an
// invalid size.
ZNLOGIC_EXPORT QRectF forPicture(const QSize& size);
// The plan the scene gave every map before plans were stored: 0.8 of the view's size (each
// side truncated) around the origin.
ZNLOGIC_EXPORT QRectF legacy(const QSize& viewSize);

// ", plan_left, plan_top, plan_width, plan_height" for column lists, or the same number of
// NULLs for a database that has not got the columns.
ZNLOGIC_EXPORT QString selectColumns(bool present);

// SQLite: whether the maps table has the columns; adds those missing (inside the caller's
// write transaction). An older build reads and writes such a file as before: it names its
// columns, and the schema version stays 1. Returns SQLite's result code.
bool sqliteHasColumns(sqlite3* db);
int sqliteAddColumns(sqlite3* db);
// The plan in the four result columns from first on (as fromColumns), and bound to the four
// parameters from first on (NULLs for a null rectangle).
QRectF sqliteRead(sqlite3_stmt* stmt, int first);
void sqliteBind(sqlite3_stmt* stmt, int first, const QRectF& rect);

// PostgreSQL: the same. Adding needs the tables' owner; for anyone else the database stays
// as it is and plans are not stored (each workstation then keeps its own for the session).
bool pgHasColumns(QSqlDatabase& db);
void pgAddColumns(QSqlDatabase& db, qint64 schemaLockKey);

} // namespace EMapPlanRect
