// The web page that hosts the GIS map: it stays on its own address and opens no windows.
#pragma once

#include "znelectronicmappage_global.h"

#include <QUrl>
#include <QWebEnginePage>

class ZNEMAPPAGE_EXPORT GisWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // profile is not owned and must outlive the page.
    GisWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The only address the main frame may show (and the empty page); set before load().
    void setHomeUrl(const QUrl& url) { _homeUrl = url; }
    QUrl homeUrl() const { return _homeUrl; }

    // Number of navigations refused so far.
    int refusedNavigations() const { return _refused; }

signals:
    void navigationRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl _homeUrl;
    int _refused = 0;
};
