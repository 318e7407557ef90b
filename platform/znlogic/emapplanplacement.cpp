// A picture map's placement on the GIS map above it: checks, the transform, and its columns.
#include "emapplanplacement.h"

#include "emapmapcolumns.h"
#include "emaptreenode.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

// Ties a rectangular plan to the map by three of its corners; the fourth follows because the plan
// becomes a parallelogram in Web Mercator metres. Control points, a centre with a size, and stored
// columns are all turned into three corners and pass through fromCorners(), which checks them
// before it marks the placement as placed. toGeo() and toScene() are inverse to each other and
// rely on those checks when they divide. Reading and binding depend on the order of Columns:
// longitude before latitude, for top left, top right and bottom left.
const EMapMapColumns::Names Columns = {"geo_tl_lng", "geo_tl_lat", "geo_tr_lng",
                                       "geo_tr_lat", "geo_bl_lng", "geo_bl_lat"};
constexpr int ColumnCount = 6;

// Web Mercator on the sphere of EPSG:3857, as the GIS page projects.
constexpr double EarthRadius = 6378137.0;
constexpr double Degree = M_PI / 180.0;

// Longitude scales linearly, so 180 degrees becomes about 20037508 m, but y grows without bound
// towards the poles. Corners and control points therefore have to pass inWorld() before they are
// projected.
QPointF project(const QPointF& lngLat)
{
    return QPointF(EarthRadius * lngLat.x() * Degree,
                   EarthRadius * std::log(std::tan(M_PI / 4 + lngLat.y() * Degree / 2)));
}

QPointF unproject(const QPointF& m)
{
    return QPointF(m.x() / EarthRadius / Degree,
                   (2 * std::atan(std::exp(m.y() / EarthRadius)) - M_PI / 2) / Degree);
}

// The signed area spanned by two vectors: zero when they are parallel, otherwise the product of
// their lengths and the sine of the angle between them.
double cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double length(const QPointF& v)
{
    return std::hypot(v.x(), v.y());
}

bool finitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool inWorld(const QPointF& lngLat)
{
    return std::abs(lngLat.x()) <= 180.0 && std::abs(lngLat.y()) <= EMapPlanPlacement::MaxLatitude;
}

// Whether the two sides from one point make a figure: both have a length and the angle
// between them is not flat.
bool spans(const QPointF& a, const QPointF& b)
{
    // Dividing by both lengths leaves the bare sine, so the test does not depend on the size of
    // the figure: sides (3, 0) and (0, 2) give 6 / 6 = 1. The length tests come first to avoid a
    // division by zero.
    const double la = length(a);
    const double lb = length(b);
    return la > 0 && lb > 0 && std::abs(cross(a, b)) / (la * lb) >= EMapPlanPlacement::MinSine;
}

// Metres on the ground of a Mercator segment from a to b (the scale at its middle).
double groundLength(const QPointF& a, const QPointF& b)
{
    // Mercator stretches lengths by 1 / cos(latitude). At 60 degrees a segment of 200 projected
    // units is about 100 m on the ground.
    const double midLat = unproject((a + b) / 2).y();
    return length(b - a) * std::cos(midLat * Degree);
}

bool finiteValue(const QVariant& value, double* out)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    *out = value.toDouble(&ok);
    // Text such as "nan" may convert successfully, hence the separate test for a finite value.
    return ok && std::isfinite(*out);
}

QPointF notAPoint()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return QPointF(nan, nan);
}

} // namespace

EMapPlanPlacement EMapPlanPlacement::fromCorners(const QPointF& topLeft, const QPointF& topRight,
                                                 const QPointF& bottomLeft, Problem* problem)
{
    Problem found = NoProblem;
    // Each check relies on the ones before it: points are projected only once they are finite and
    // within the world, and lengths are measured only once the sides span a figure. The computed
    // fourth corner must lie in the world as well.
    if (!finitePoint(topLeft) || !finitePoint(topRight) || !finitePoint(bottomLeft)) {
        found = NotFinite;
    } else if (!inWorld(topLeft) || !inWorld(topRight) || !inWorld(bottomLeft) ||
               !inWorld(unproject(project(topRight) + project(bottomLeft) - project(topLeft)))) {
        found = OutOfWorld;
    } else {
        const QPointF tl = project(topLeft);
        const QPointF tr = project(topRight);
        const QPointF bl = project(bottomLeft);
        if (!spans(tr - tl, bl - tl)) {
            found = Degenerate;
        } else {
            const double top = groundLength(tl, tr);
            const double left = groundLength(tl, bl);
            if (qMin(top, left) < MinSideMetres || qMax(top, left) > MaxSideMetres)
                found = AbsurdScale;
        }
    }
    // Written on success too, so a caller can read it without setting it first.
    if (problem)
        *problem = found;
    EMapPlanPlacement placement;
    if (found != NoProblem)
        return placement;
    placement._placed = true;
    placement._topLeft = topLeft;
    placement._topRight = topRight;
    placement._bottomLeft = bottomLeft;
    return placement;
}

// Finds the affine map that takes three scene points to their geographic points, then sends the
// plan's corners through it. The outcome still goes through fromCorners(), since control points
// within the limits can put the corners outside them.
EMapPlanPlacement EMapPlanPlacement::fromControlPoints(const QRectF& plan, const QPointF scene[3],
                                                       const QPointF geo[3], Problem* problem)
{
    const auto refuse = [problem](Problem why) {
        if (problem)
            *problem = why;
        return EMapPlanPlacement();
    };
    if (!finitePoint(plan.topLeft()) || !finitePoint(plan.bottomRight()) || plan.isEmpty())
        return refuse(NotFinite);
    for (int i = 0; i < 3; ++i) {
        if (!finitePoint(scene[i]) || !finitePoint(geo[i]))
            return refuse(NotFinite);
        if (!inWorld(geo[i]))
            return refuse(OutOfWorld);
    }
    // Taking everything relative to the first point removes the shift and leaves a linear part to
    // solve.
    const QPointF a = scene[1] - scene[0];
    const QPointF b = scene[2] - scene[0];
    const QPointF m0 = project(geo[0]);
    const QPointF ma = project(geo[1]) - m0;
    const QPointF mb = project(geo[2]) - m0;
    // Scene points in a line would make the determinant below vanish; geographic points in a line
    // would flatten the plan.
    if (!spans(a, b) || !spans(ma, mb))
        return refuse(Degenerate);
    // The linear part J with J a = ma and J b = mb: J = [ma mb] [a b]^-1.
    const double det = cross(a, b);
    // With a = (10, 0), b = (0, 10), ma = (100, 0) and mb = (0, -100), det is 100 and J becomes
    // 10, 0, 0, -10: ten projected metres per scene unit, with y turned over.
    const double j11 = (ma.x() * b.y() - mb.x() * a.y()) / det;
    const double j12 = (mb.x() * a.x() - ma.x() * b.x()) / det;
    const double j21 = (ma.y() * b.y() - mb.y() * a.y()) / det;
    const double j22 = (mb.y() * a.x() - ma.y() * b.x()) / det;
    const auto map = [&](const QPointF& s) {
        const QPointF d = s - scene[0];
        return unproject(m0 + QPointF(j11 * d.x() + j12 * d.y(), j21 * d.x() + j22 * d.y()));
    };
    return fromCorners(map(plan.topLeft()), map(plan.topRight()), map(plan.bottomLeft()), problem);
}

EMapPlanPlacement EMapPlanPlacement::centredAt(const QRectF& plan, const QPointF& centre,
                                               double metres)
{
    if (!finitePoint(centre) || !inWorld(centre) || plan.isEmpty() || !std::isfinite(metres))
        return EMapPlanPlacement();
    // The longer side gets the requested ground length. A 200 by 100 plan at 400 metres has 2
    // projected units per scene unit on the equator, and 4 at 60 degrees, where the projection
    // doubles lengths.
    const double longer = qMax(plan.width(), plan.height());
    // Mercator units per scene unit at the centre's latitude.
    const double k = metres / longer / std::cos(centre.y() * Degree);
    const QPointF c = project(centre);
    const double w = plan.width() * k / 2;
    const double h = plan.height() * k / 2;
    // The top corners add h because Mercator y grows northwards while scene y grows downwards.
    return fromCorners(unproject(c + QPointF(-w, h)), unproject(c + QPointF(w, h)),
                       unproject(c + QPointF(-w, -h)));
}

QPointF EMapPlanPlacement::bottomRight() const
{
    return unproject(project(_topRight) + project(_bottomLeft) - project(_topLeft));
}

QPointF EMapPlanPlacement::toGeo(const QRectF& plan, const QPointF& scene) const
{
    if (!_placed || plan.isEmpty())
        return notAPoint();
    // Fractions of the way along the top and left edges: x = 50 on a plan from 0 to 200 gives u =
    // 0.25. Points outside the plan are extrapolated, not clamped.
    const double u = (scene.x() - plan.left()) / plan.width();
    const double v = (scene.y() - plan.top()) / plan.height();
    const QPointF tl = project(_topLeft);
    return unproject(tl + u * (project(_topRight) - tl) + v * (project(_bottomLeft) - tl));
}

QPointF EMapPlanPlacement::toScene(const QRectF& plan, const QPointF& geo) const
{
    if (!_placed || plan.isEmpty())
        return notAPoint();
    const QPointF tl = project(_topLeft);
    const QPointF e1 = project(_topRight) - tl;
    const QPointF e2 = project(_bottomLeft) - tl;
    const QPointF d = project(geo) - tl;
    // Solves d = u * e1 + v * e2 by Cramer's rule. The determinant is not zero because
    // fromCorners() refuses corners that span no figure.
    const double det = cross(e1, e2);
    const double u = cross(d, e2) / det;
    const double v = cross(e1, d) / det;
    return QPointF(plan.left() + u * plan.width(), plan.top() + v * plan.height());
}

bool EMapPlanPlacement::geoPositionOf(const EMapTreeNode* item, QPointF* lngLat)
{
    // The chain must be exactly channel, plan, GIS map; a missing item or ancestor ends it with
    // null and a false result.
    const EMapTreeNode* plan = item ? item->parentNode() : nullptr;
    const EMapTreeNode* gis = plan ? plan->parentNode() : nullptr;
    if (!item || item->kind() != EMapTreeNode::KindChannel || !gis ||
        gis->kind() != EMapTreeNode::KindGisMap || plan->planPlacement().isNull())
        return false;
    *lngLat = plan->planPlacement().toGeo(plan->planRect(), item->position());
    return finitePoint(*lngLat);
}

// All six values or nothing: a single NULL or unusable one gives a null placement. Stored corners
// pass the same checks as new ones, so a row that fails them counts as not placed.
EMapPlanPlacement EMapPlanPlacement::fromColumns(const QVariant values[6])
{
    double v[ColumnCount];
    for (int i = 0; i < ColumnCount; ++i) {
        if (!finiteValue(values[i], &v[i]))
            return EMapPlanPlacement();
    }
    return fromCorners(QPointF(v[0], v[1]), QPointF(v[2], v[3]), QPointF(v[4], v[5]));
}

// NULL stands in for columns the table lacks, so the number and position of the result columns
// stay the same for the reader. The text starts with a comma and is meant to follow other columns.
QString EMapPlanPlacement::selectColumns(bool present)
{
    QString out;
    for (const char* column : Columns)
        out += present ? QStringLiteral(", ") + QLatin1String(column) : QStringLiteral(", NULL");
    return out;
}

QString EMapPlanPlacement::upsertAssignments(const QString& excluded)
{
    QString out;
    for (const char* column : Columns)
        out += QStringLiteral(", %1 = %2.%1").arg(QLatin1String(column), excluded);
    return out;
}

bool EMapPlanPlacement::sqliteHasColumns(sqlite3* db)
{
    return EMapMapColumns::sqliteHas(db, Columns);
}

int EMapPlanPlacement::sqliteAddColumns(sqlite3* db)
{
    return EMapMapColumns::sqliteAdd(db, Columns);
}

EMapPlanPlacement EMapPlanPlacement::sqliteRead(sqlite3_stmt* stmt, int first)
{
    QVariant values[ColumnCount];
    for (int i = 0; i < ColumnCount; ++i) {
        switch (sqlite3_column_type(stmt, first + i)) {
        case SQLITE_NULL:
            // The value stays invalid, which fromColumns() takes as no placement.
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            values[i] = sqlite3_column_double(stmt, first + i);
            break;
        default:
            // Text another program put there: read as text, so that "NaN" stays what it is.
            values[i] = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, first + i)));
        }
    }
    return fromColumns(values);
}

// Here first counts from 1, as SQLite numbers parameters, whereas in sqliteRead() it counts result
// columns from 0. A null placement binds NULL to all six, which clears an earlier one on update.
void EMapPlanPlacement::sqliteBind(sqlite3_stmt* stmt, int first,
                                   const EMapPlanPlacement& placement)
{
    const double values[] = {placement._topLeft.x(),    placement._topLeft.y(),
                             placement._topRight.x(),   placement._topRight.y(),
                             placement._bottomLeft.x(), placement._bottomLeft.y()};
    for (int i = 0; i < ColumnCount; ++i) {
        if (placement.isNull())
            sqlite3_bind_null(stmt, first + i);
        else
            sqlite3_bind_double(stmt, first + i, values[i]);
    }
}

bool EMapPlanPlacement::pgHasColumns(QSqlDatabase& db)
{
    return EMapMapColumns::pgHas(db, Columns);
}

void EMapPlanPlacement::pgAddColumns(QSqlDatabase& db, qint64 schemaLockKey)
{
    EMapMapColumns::pgAdd(db, schemaLockKey, Columns);
}

EMapPlanPlacement EMapPlanPlacement::pgRead(const QSqlQuery& query, int first)
{
    // The query must already stand on a row.
    QVariant values[ColumnCount];
    for (int i = 0; i < ColumnCount; ++i)
        values[i] = query.value(first + i);
    return fromColumns(values);
}

void EMapPlanPlacement::pgBind(QSqlQuery& query, int first, const EMapPlanPlacement& placement)
{
    const double values[] = {placement._topLeft.x(),    placement._topLeft.y(),
                             placement._topRight.x(),   placement._topRight.y(),
                             placement._bottomLeft.x(), placement._bottomLeft.y()};
    // Positions count from 0 here. The null carries the type double, so the driver still knows
    // what kind of parameter it binds.
    for (int i = 0; i < ColumnCount; ++i)
        query.bindValue(first + i, placement.isNull() ? QVariant(QMetaType::fromType<double>())
                                                      : QVariant(values[i]));
}
