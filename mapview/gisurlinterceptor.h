// Confines the GIS page's requests to its own files, the marker icons and the tile source.
#pragma once

#include "znelectronicmappage_global.h"

#include <QString>
#include <QStringList>
#include <QWebEngineUrlRequestInterceptor>

class ZNEMAPPAGE_EXPORT GisUrlInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    // pageDir, iconDir: local folders whose files may be read (ending in "/").
    // tileUrl: the configured tile URL template; requests below its scheme, host and port
    // are let through. Empty: no remote request at all.
    GisUrlInterceptor(const QString& pageDir, const QString& iconDir, const QString& tileUrl,
                      QObject* parent = nullptr);

    // Whether the page may request url.
    bool isAllowed(const QUrl& url) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QStringList _localDirs;
    QString _tilePrefix;
};
