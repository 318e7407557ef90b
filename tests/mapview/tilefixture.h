// Raster tiles around the sample campus, made with GDAL's own tools at test time: an MBTiles
// file (PNG or JPEG tiles, rows counted either way) and an XYZ tile folder.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointF>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

namespace TileFixture {

// The campus centre; the raster spans 0.02 degrees each side of it.
constexpr double s_lng = 113.275;
constexpr double s_lat = 23.117;
constexpr double s_halfSpan = 0.02;

// The raster's quarters: north-west, north-east, south-west, south-east.
inline const QList<QColor>& quarterColours()
{
    static const QList<QColor> s_colours{QColor(220, 40, 40), QColor(40, 200, 60),
                                         QColor(40, 70, 220), QColor(230, 210, 30)};
    return s_colours;
}

// Runs program; empty on success, else what went wrong.
inline QString run(const QString& program, const QStringList& arguments,
                   const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return program + QStringLiteral(": ") + process.errorString();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
               QStringLiteral(": ") + QString::fromUtf8(process.readAllStandardError());
    }
    return QString();
}

// A GeoTIFF of the four quarters around the campus in dir; empty on failure (error says why).
inline QString makeRaster(const QString& dir, QString* error)
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, quarterColours().at((y >= 32) * 2 + (x >= 32)));
    }
    const QString png = QDir(dir).filePath(QStringLiteral("campus.png"));
    const QString tif = QDir(dir).filePath(QStringLiteral("campus.tif"));
    if (!image.save(png, "PNG")) {
        *error = QStringLiteral("cannot write ") + png;
        return QString();
    }
    *error = run(QStringLiteral("gdal_translate"),
                 {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("GTiff"),
                  QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"), QStringLiteral("-a_ullr"),
                  QString::number(s_lng - s_halfSpan, 'f', 6),
                  QString::number(s_lat + s_halfSpan, 'f', 6),
                  QString::number(s_lng + s_halfSpan, 'f', 6),
                  QString::number(s_lat - s_halfSpan, 'f', 6), png, tif});
    return error->isEmpty() ? tif : QString();
}

// An MBTiles file of raster with tiles in format ("PNG" or "JPEG") and overviews, as GDAL
// writes it (rows from the bottom). rowsFromTop: its rows rewritten top-down and "scheme"
// set to "xyz", as other tools write them. Empty on failure.
inline QString makeMBTiles(const QString& raster, const QString& format, bool rowsFromTop,
                           QString* error)
{
    const QString path = QFileInfo(raster).dir().filePath(
        QStringLiteral("campus-%1-%2.mbtiles")
            .arg(format.toLower(), rowsFromTop ? QStringLiteral("xyz") : QStringLiteral("tms")));
    QFile::remove(path);
    *error = run(QStringLiteral("gdal_translate"),
                 {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("MBTILES"),
                  QStringLiteral("-co"), QStringLiteral("TILE_FORMAT=") + format, raster, path});
    if (error->isEmpty())
        *error = run(QStringLiteral("gdaladdo"),
                     {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("nearest"), path,
                      QStringLiteral("2"), QStringLiteral("4")});
    if (error->isEmpty() && rowsFromTop)
        *error = run(QStringLiteral("sqlite3"), {path},
                     "UPDATE tiles SET tile_row = (1 << zoom_level) - 1 - tile_row;\n"
                     "INSERT INTO metadata VALUES ('scheme', 'xyz');\n");
    return error->isEmpty() ? path : QString();
}

// A folder of XYZ tiles (z/x/y.png) of raster for zoom levels 12 to 14, made by gdal2tiles.
inline QString makeXyzFolder(const QString& raster, QString* error)
{
    const QString dir = QFileInfo(raster).dir().filePath(QStringLiteral("xyz"));
    *error =
        run(QStringLiteral("gdal2tiles.py"),
            {QStringLiteral("-q"), QStringLiteral("--xyz"), QStringLiteral("-z"),
             QStringLiteral("12-14"), QStringLiteral("-w"), QStringLiteral("none"), raster, dir});
    return error->isEmpty() ? dir : QString();
}

// The tile of zoom level z that holds the campus centre, as "z/x/y" counted from the top.
inline QString campusTile(int z)
{
    const double n = double(1 << z);
    const double x = (s_lng + 180.0) / 360.0 * n;
    const double latRad = s_lat * M_PI / 180.0;
    const double y = (1.0 - std::log(std::tan(latRad) + 1.0 / std::cos(latRad)) / M_PI) / 2.0 * n;
    return QStringLiteral("%1/%2/%3").arg(z).arg(int(x)).arg(int(y));
}

} // namespace TileFixture
