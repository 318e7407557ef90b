// The web page that hosts the GIS map: it stays on its own address and opens no windows.
#include "giswebpage.h"

GisWebPage::GisWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{}

bool GisWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // Sub-frames have no business on the GIS page at all.
    const QUrl bare = url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery);
    const bool allowed =
        isMainFrame && (url.isEmpty() || url == QUrl(QStringLiteral("about:blank")) ||
                        bare == _homeUrl.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery));
    if (!allowed) {
        ++_refused;
        emit navigationRefused(url);
    }
    return allowed;
}

QWebEnginePage* GisWebPage::createWindow(WebWindowType)
{
    // Null tells the engine that no window was opened.
    return nullptr;
}
