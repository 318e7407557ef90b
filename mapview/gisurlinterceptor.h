// Confines the GIS page's requests to its own files, the marker icons and the tile sources.
#pragma once

#include "znelectronicmappage_global.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWebEngineUrlRequestInterceptor>

class GisTileSource;
class GisTileSources;

class ZNEMAPPAGE_EXPORT GisUrlInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    // pageDir, iconDir: local folders whose files may be read (ending in "/").
    // tiles: requests to the scheme, host and port of each of its allowedOrigins() are let
    // through; no other remote request at all.
    GisUrlInterceptor(const QString& pageDir, const QString& iconDir, const GisTileSource& tiles,
                      QObject* parent = nullptr);
    // As above for the allowedOrigins() of every source of tiles.
    GisUrlInterceptor(const QString& pageDir, const QString& iconDir, const GisTileSources& tiles,
                      QObject* parent = nullptr);
    // As above with GisTileSource::fromValue(tileUrl) (subdomains "abc").
    GisUrlInterceptor(const QString& pageDir, const QString& iconDir, const QString& tileUrl,
                      QObject* parent = nullptr);

    // Whether the page may request url.
    bool isAllowed(const QUrl& url) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    GisUrlInterceptor(const QString& pageDir, const QString& iconDir, const QStringList& origins,
                      QObject* parent);

    QStringList _localDirs;
    QSet<QString> _tileOrigins;
};
