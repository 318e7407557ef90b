// Where a picture map lies on the GIS map above it: three corners of its plan rectangle at
// longitudes and latitudes, the transform they make, its checks, and its columns in both
// databases.
#pragma once

#include "znlogic_global.h"

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
class EMapTreeNode;
class QSqlDatabase;
class QSqlQuery;

// A picture map that is a child of a GIS map can be laid on that map as a rotated, scaled
// (and, placed by control points, sheared) picture. The placement holds where the top-left,
// top-right and bottom-left corners of the plan rectangle lie, as (longitude, latitude); the
// fourth corner follows. Between the corners the transform is affine in Web Mercator, the
// projection the GIS page draws in, so that a camera's computed position lies on the very
// spot of the drawn picture.
class ZNLOGIC_EXPORT EMapPlanPlacement
{
public:
    // Why corners or control points cannot serve.
    enum Problem
    {
        NoProblem = 0,
        NotFinite,   // a value is missing, NaN or infinite
        OutOfWorld,  // a corner beyond ±180° longitude or ±85° latitude
        Degenerate,  // the points lie (almost) on a line, or two of them coincide
        AbsurdScale, // a side of the plan shorter than MinSideMetres or longer than MaxSideMetres
    };

    // The shortest and longest side a placed plan may have on the ground.
    static constexpr double MinSideMetres = 0.5;
    static constexpr double MaxSideMetres = 100000.0;
    // The smallest sine of the angle between two sides (about 5.7°): flatter is a line.
    static constexpr double MinSine = 0.1;
    // Latitudes the GIS page can draw.
    static constexpr double MaxLatitude = 85.0;

    // Not placed.
    EMapPlanPlacement() = default;

    // The placement with these corners, or a null one when they cannot serve (problem, when
    // given, says why).
    static EMapPlanPlacement fromCorners(const QPointF& topLeft, const QPointF& topRight,
                                         const QPointF& bottomLeft, Problem* problem = nullptr);
    // The placement that takes each scene point of plan to its (longitude, latitude); null
    // when the three points of either kind lie on a line or the result cannot serve.
    static EMapPlanPlacement fromControlPoints(const QRectF& plan, const QPointF scene[3],
                                               const QPointF geo[3], Problem* problem = nullptr);
    // The placement that puts plan with its centre at centre, unrotated, its longer side
    // metres long; null when that cannot serve.
    static EMapPlanPlacement centredAt(const QRectF& plan, const QPointF& centre, double metres);

    bool isNull() const { return !_placed; }
    QPointF topLeft() const { return _topLeft; }
    QPointF topRight() const { return _topRight; }
    QPointF bottomLeft() const { return _bottomLeft; }
    // The fourth corner, where the transform puts it (in Mercator, opposite the top-left).
    QPointF bottomRight() const;
    // The (longitude, latitude) of a scene point of plan; (NaN, NaN) when not placed or plan
    // is empty.
    QPointF toGeo(const QRectF& plan, const QPointF& scene) const;
    // The scene point of plan at (longitude, latitude); (NaN, NaN) when not placed.
    QPointF toScene(const QRectF& plan, const QPointF& geo) const;

    // The (longitude, latitude) of a channel item on a picture map placed on the GIS map that
    // is its parent; false for every other node.
    static bool geoPositionOf(const EMapTreeNode* item, QPointF* lngLat);

    bool operator==(const EMapPlanPlacement& other) const
    {
        return _placed == other._placed && _topLeft == other._topLeft &&
               _topRight == other._topRight && _bottomLeft == other._bottomLeft;
    }
    bool operator!=(const EMapPlanPlacement& other) const { return !(*this == other); }

    // The six stored values (top-left, top-right, bottom-left; longitude before latitude),
    // any of which may be NULL or hold anything another program wrote: a placement that can
    // serve, else a null one (as if none were stored). Never written back otherwise.
    static EMapPlanPlacement fromColumns(const QVariant values[6]);

    // ", geo_tl_lng, ..." for column lists, or the same number of NULLs for a database that
    // has not got the columns; the names alone for an UPDATE SET list from EXCLUDED.
    static QString selectColumns(bool present);
    static QString upsertAssignments(const QString& excluded);

    // SQLite: whether the maps table has the columns; adds those missing (inside the caller's
    // write transaction; the schema version stays as it is, since an older build names its
    // columns). Returns SQLite's result code.
    static bool sqliteHasColumns(sqlite3* db);
    static int sqliteAddColumns(sqlite3* db);
    // The placement in the six result columns from first on, and bound to the six parameters
    // from first on (NULLs when not placed).
    static EMapPlanPlacement sqliteRead(sqlite3_stmt* stmt, int first);
    static void sqliteBind(sqlite3_stmt* stmt, int first, const EMapPlanPlacement& placement);

    // PostgreSQL: the same. Adding needs the tables' owner; for anyone else the database stays
    // as it is and placements are not stored.
    static bool pgHasColumns(QSqlDatabase& db);
    static void pgAddColumns(QSqlDatabase& db, qint64 schemaLockKey);
    static EMapPlanPlacement pgRead(const QSqlQuery& query, int first);
    static void pgBind(QSqlQuery& query, int first, const EMapPlanPlacement& placement);

private:
    bool _placed = false;
    QPointF _topLeft;
    QPointF _topRight;
    QPointF _bottomLeft;
};

Q_DECLARE_METATYPE(EMapPlanPlacement)
