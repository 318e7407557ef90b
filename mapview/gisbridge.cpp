// The object that the GIS page reaches as window "gisMapView".
#include "gisbridge.h"

#include "gismapview.h"
#include "gisplans.h"
#include "gistilesources.h"
#include "mywebview.h"

// Passes calls from the GIS page on to the map view and gives the page its tile layers, texts and
// settings. The tile layers and problems are read once, here, so the page gets the values of that
// moment. Events are dropped when the view is null. Those carrying page pixels also need the web
// view, which turns them into screen positions; longitude and latitude pass through unchanged.
GisBridge::GisBridge(GisMapView* view, MyWebView* webView, const GisTileSources& tiles,
                     QObject* parent)
    : QObject(parent), _view(view), _webView(webView), _tileLayers(tiles.layerOptions()),
      _tileProblems(tiles.problems())
{}

// Without layers the map is empty, and so is the resulting string.
QString GisBridge::tileUrl() const
{
    return tileLayer().value(QStringLiteral("url")).toString();
}

// The first configured layer is the default; first() must not be called on an empty list, hence
// the test.
QVariantMap GisBridge::tileLayer() const
{
    return _tileLayers.isEmpty() ? QVariantMap() : _tileLayers.first().toMap();
}

// The %1 goes out unfilled, since no arg() is applied here.
QVariantMap GisBridge::texts() const
{
    return {{QStringLiteral("outline"), tr("Outline (offline)")},
            {QStringLiteral("failed"),
             tr("The tiles of \"%1\" cannot be loaded; the built-in outline is shown instead.")},
            {QStringLiteral("close"), tr("Close")}};
}

int GisBridge::clusterThreshold() const
{
    // Below this many markers plain markers stay fluid and are easier to pick.
    return 2000;
}

void GisBridge::itemDeleteEvent(const QString& guid)
{
    if (_view)
        _view->itemDeleteEvent(guid);
}

void GisBridge::itemClickEvent(const QString& guid)
{
    if (_view)
        _view->itemClickEvent(guid);
}

// With the web view's corner at (300, 200) on the screen, page pixel (40, 25) becomes (340, 225).
void GisBridge::itemDblClickEvent(const QString& guid, int x, int y)
{
    if (!_view || !_webView)
        return;
    // The page knows only its own pixels; the popup is placed on the screen.
    const QPoint global = _webView->mapToGlobal(QPoint(x, y));
    _view->itemDblClickEvent(guid, global.x(), global.y());
}

void GisBridge::itemDragEvent(const QString& guid, double lng, double lat)
{
    if (_view)
        _view->itemDragEvent(guid, lng, lat);
}

// Carries two points, the icon's and the pointer's, and each is converted on its own.
void GisBridge::itemContextMenuEvent(const QString& guid, int iconX, int iconY, int x, int y)
{
    if (!_view || !_webView)
        return;
    const QPoint icon = _webView->mapToGlobal(QPoint(iconX, iconY));
    const QPoint pointer = _webView->mapToGlobal(QPoint(x, y));
    _view->itemContextMenuEvent(guid, icon.x(), icon.y(), pointer.x(), pointer.y());
}

void GisBridge::mapContextMenuEvent(int x, int y)
{
    if (!_view || !_webView)
        return;
    const QPoint global = _webView->mapToGlobal(QPoint(x, y));
    _view->mapContextMenuEvent(global.x(), global.y());
}

// An empty map is the answer when there is no view.
QVariantMap GisBridge::itemAccessible(const QString& guid) const
{
    return _view ? _view->itemAccessible(guid) : QVariantMap();
}

void GisBridge::escapeKeyEvent()
{
    if (_view)
        _view->escapeKeyEvent();
}

void GisBridge::itemCenterAndZoomEvent(const QString& guid, double lng, double lat, int zoom)
{
    if (_view)
        _view->itemCenterAndZoomEvent(guid, lng, lat, zoom);
}

// Goes to the view's plans object instead of the view itself, with the corners text handed on
// unparsed.
void GisBridge::planCornersEvent(const QString& guid, const QString& corners)
{
    if (_view)
        _view->plans()->cornersMoved(guid, corners);
}
