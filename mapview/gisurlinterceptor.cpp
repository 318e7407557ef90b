// Confines the GIS page's requests to its own files, the marker icons and the tile sources.
#include "gisurlinterceptor.h"

#include "gistilescheme.h"
#include "gistilesource.h"
#include "gistilesources.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// Decides for each request of the page whether it may go out, and blocks whatever no rule admits.
// The public constructors all reduce their tile argument to a list of origins and end in the
// private one, which prepares the folders and origins once; nothing changes them later, so other
// sources need a new interceptor. interceptRequest() then leaves the whole decision to
// isAllowed().
GisUrlInterceptor::GisUrlInterceptor(const QString& pageDir, const QString& iconDir,
                                     const QString& tileUrl, QObject* parent)
    : GisUrlInterceptor(pageDir, iconDir, GisTileSource::fromValue(tileUrl), parent)
{}

GisUrlInterceptor::GisUrlInterceptor(const QString& pageDir, const QString& iconDir,
                                     const GisTileSource& tiles, QObject* parent)
    : GisUrlInterceptor(pageDir, iconDir, tiles.allowedOrigins(), parent)
{}

GisUrlInterceptor::GisUrlInterceptor(const QString& pageDir, const QString& iconDir,
                                     const GisTileSources& tiles, QObject* parent)
    : GisUrlInterceptor(pageDir, iconDir, tiles.allowedOrigins(), parent)
{}

GisUrlInterceptor::GisUrlInterceptor(const QString& pageDir, const QString& iconDir,
                                     const QStringList& origins, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
    for (const QString& dir : {pageDir, iconDir}) {
        // An empty name must add no entry, as the steps below would still make a folder prefix of
        // it.
        if (dir.isEmpty())
            continue;
        QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
        // cleanPath drops a trailing slash, and the prefix test needs it: without it "/app/emap"
        // would also admit "/app/emap2/x.js".
        if (!clean.endsWith(QLatin1Char('/')))
            clean += QLatin1Char('/');
        _localDirs << clean;
    }
    for (const QString& origin : origins)
        _tileOrigins.insert(origin);
}

bool GisUrlInterceptor::isAllowed(const QUrl& url) const
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("file")) {
        // cleanPath folds "..", so a path cannot climb out of an allowed folder.
        const QString path = QDir::cleanPath(url.toLocalFile());
        for (const QString& dir : _localDirs) {
            if (path.startsWith(dir))
                return true;
        }
        return false;
    }
    // The only resource let through is Qt's own web channel script.
    if (scheme == QLatin1String("qrc"))
        return url.path() == QLatin1String("/qtwebchannel/qwebchannel.js");
    if (scheme == QLatin1String("data"))
        return true;
    // Passes whatever the origin list holds, so MBTiles sources need no entry there.
    if (scheme == QLatin1String(GisTileScheme::s_scheme))
        return true;
    // A tile host is matched on scheme, host and port alike; credentials are never sent.
    if (!url.userInfo().isEmpty())
        return false;
    const QString origin = GisTileSource::originOf(url);
    // An address without an origin is refused before the lookup.
    return !origin.isEmpty() && _tileOrigins.contains(origin);
}

void GisUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!isAllowed(info.requestUrl()))
        info.block(true);
}
