// The tile sources of the GIS maps: several at once, each with the name the operator picks it
// by, and what the page, its request interceptor and the tile scheme need of all of them.
#include "gistilesources.h"

#include "gistilescheme.h"

// Turns the operator's text into a list of usable tile sources and answers questions about the
// list as a whole. configured() takes the text from the command line or the settings and passes it
// to fromValues(), which splits, names and checks each entry, so one bad entry adds a problem
// without costing the others. MBTiles files are numbered during parsing, and mbtilesFiles() has to
// keep that order, since the number in a file's page URL is its position there.
GisTileSources GisTileSources::fromValues(const QStringList& values, const QString& subdomains)
{
    GisTileSources list;
    int files = 0;
    for (const QString& value : values) {
        for (const QString& entry : value.split(QLatin1Char(s_listSeparator), Qt::SkipEmptyParts)) {
            if (entry.trimmed().isEmpty())
                continue;
            // A name never holds "://", so the separator inside a URL is never taken for it.
            const qsizetype bar = entry.indexOf(QLatin1Char(s_nameSeparator));
            const bool named = bar >= 0 && !entry.left(bar).contains(QLatin1String("://"));
            const QString name = named ? entry.left(bar).trimmed() : QString();
            GisTileSource source =
                GisTileSource::fromValue(named ? entry.mid(bar + 1) : entry, subdomains);
            if (!source.isValid()) {
                list._problems << source.errorString();
                continue;
            }
            if (source.kind() == GisTileSource::KindNone)
                continue;
            if (!name.isEmpty())
                source._name = name;
            // Refused entries and web templates use up no number: two files with a template
            // between them get 0 and 1, even across values.
            if (source.kind() == GisTileSource::KindMBTiles)
                source._pageUrl = GisTileScheme::tileUrlFor(files++);
            list._sources << source;
        }
    }
    return list;
}

GisTileSources GisTileSources::configured()
{
    const QStringList arguments = QCoreApplication::arguments();
    QStringList tiles = GisTileSource::optionValues(arguments, QStringLiteral("--gis-tiles"));
    // A single option replaces the setting; the two are never merged.
    if (tiles.isEmpty())
        tiles << GisTileSource::settingText(QStringLiteral("gis/tiles"));
    const QStringList subdomains =
        GisTileSource::optionValues(arguments, QStringLiteral("--gis-tile-subdomains"));
    GisTileSources list = fromValues(
        tiles, subdomains.isEmpty()
                   ? GisTileSource::settingText(QStringLiteral("gis/tileSubdomains"),
                                                QLatin1String(GisTileSource::s_defaultSubdomains))
                   : subdomains.last());
    bool ok = false;
    const int timeout = GisTileSource::settingText(QStringLiteral("gis/tileTimeoutMs")).toInt(&ok);
    // Both limits are allowed. A value outside them is dropped, not clamped: 50 leaves 10000, not
    // 100.
    if (ok && timeout >= s_minTimeoutMs && timeout <= s_maxTimeoutMs)
        list._timeoutMs = timeout;
    return list;
}

QStringList GisTileSources::mbtilesFiles() const
{
    QStringList files;
    for (const GisTileSource& source : _sources) {
        if (source.kind() == GisTileSource::KindMBTiles)
            files << source.filePath();
    }
    return files;
}

QStringList GisTileSources::allowedOrigins() const
{
    QStringList origins;
    for (const GisTileSource& source : _sources) {
        for (const QString& origin : source.allowedOrigins()) {
            if (!origins.contains(origin))
                origins << origin;
        }
    }
    return origins;
}

QVariantList GisTileSources::layerOptions() const
{
    QVariantList layers;
    for (const GisTileSource& source : _sources) {
        QVariantMap options = source.layerOptions();
        options.insert(QStringLiteral("timeoutMs"), _timeoutMs);
        layers << options;
    }
    return layers;
}
