// The fixed plan rectangle of a picture map: checks, new plans, and its columns in both stores.
#include "emapplanrect.h"

#include "emapmapcolumns.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>
#include <sqlite3.h>

namespace {

// These four names go to every EMapMapColumns call below, which checks for the columns or adds
// them in either database. Their order, left, top, width, height, is repeated in selectColumns(),
// sqliteRead() and sqliteBind(), so a change here must be made there too. Values read back go
// through fromColumns().
const EMapMapColumns::Names Columns = {"plan_left", "plan_top", "plan_width", "plan_height"};

// On false, *out may be untouched or hold a value that cannot serve, so use it only on true.
bool finite(const QVariant& value, double* out)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok && std::isfinite(*out);
}

} // namespace

namespace EMapPlanRect {

bool isUsable(const QRectF& rect)
{
    const double values[] = {rect.left(), rect.top(), rect.width(), rect.height()};
    for (double v : values) {
        if (!std::isfinite(v))
            return false;
    }
    // The right and bottom edges need tests of their own: left 900000 and width 200000 each pass,
    // but the plan would end at 1100000.
    return rect.width() >= MinSide && rect.height() >= MinSide && rect.width() <= MaxExtent &&
           rect.height() <= MaxExtent && std::abs(rect.left()) <= MaxExtent &&
           std::abs(rect.top()) <= MaxExtent && std::abs(rect.right()) <= MaxExtent &&
           std::abs(rect.bottom()) <= MaxExtent;
}

// One bad column discards all four; a rectangle is never pieced together from stored values and
// defaults.
QRectF fromColumns(const QVariant& left, const QVariant& top, const QVariant& width,
                   const QVariant& height)
{
    double l = 0, t = 0, w = 0, h = 0;
    if (!finite(left, &l) || !finite(top, &t) || !finite(width, &w) || !finite(height, &h))
        return QRectF();
    const QRectF rect(l, t, w, h);
    return isUsable(rect) ? rect : QRectF();
}

QRectF forPicture(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QRectF();
    const double longer = qMax(size.width(), size.height());
    // A longer side already within 1024 to 4096 gives factor 1. An 8000 x 2000 picture gets 4096 /
    // 8000 = 0.512 and becomes 4096 x 1024; 200 x 100 gets 5.12 and becomes 1024 x 512.
    const double factor = qBound(1024.0, longer, 4096.0) / longer;
    // A very thin picture could round to nothing: 10000 x 1 scales to a height of 0.4096, which is
    // raised to 1, the MinSide that isUsable() asks for.
    const double w = qMax(1.0, std::round(size.width() * factor));
    const double h = qMax(1.0, std::round(size.height() * factor));
    return QRectF(-std::floor(w / 2), -std::floor(h / 2), w, h);
}

QRectF legacy(const QSize& viewSize)
{
    // Integer arithmetic throughout: a view 999 wide gives 799, and its left edge is -(799 / 2) =
    // -399. Other rounding would shift the items of old maps against their picture.
    const int a = int(viewSize.width() * 0.8);
    const int b = int(viewSize.height() * 0.8);
    return QRectF(-(a / 2), -(b / 2), a, b);
}

QString selectColumns(bool present)
{
    return present ? QStringLiteral(", plan_left, plan_top, plan_width, plan_height")
                   : QStringLiteral(", NULL, NULL, NULL, NULL");
}

bool sqliteHasColumns(sqlite3* db)
{
    return EMapMapColumns::sqliteHas(db, Columns);
}

int sqliteAddColumns(sqlite3* db)
{
    return EMapMapColumns::sqliteAdd(db, Columns);
}

QRectF sqliteRead(sqlite3_stmt* stmt, int first)
{
    QVariant values[4];
    for (int i = 0; i < 4; ++i) {
        switch (sqlite3_column_type(stmt, first + i)) {
        case SQLITE_NULL:
            // The value stays an invalid QVariant, which finite() turns down.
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
    return fromColumns(values[0], values[1], values[2], values[3]);
}

void sqliteBind(sqlite3_stmt* stmt, int first, const QRectF& rect)
{
    const double values[] = {rect.left(), rect.top(), rect.width(), rect.height()};
    for (int i = 0; i < 4; ++i) {
        // QRectF::isNull() means that width and height are both 0. SQLite counts parameters from 1
        // but result columns from 0, so first differs between sqliteBind() and sqliteRead().
        if (rect.isNull())
            sqlite3_bind_null(stmt, first + i);
        else
            sqlite3_bind_double(stmt, first + i, values[i]);
    }
}

bool pgHasColumns(QSqlDatabase& db)
{
    return EMapMapColumns::pgHas(db, Columns);
}

void pgAddColumns(QSqlDatabase& db, qint64 schemaLockKey)
{
    EMapMapColumns::pgAdd(db, schemaLockKey, Columns);
}

} // namespace EMapPlanRect
