// The object that the GIS page reaches as window "gisMapView": the page's call backs and
// the base-map settings, nothing else.
#pragma once

#include "znelectronicmappage_global.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class GisMapView;
class GisTileSources;
class MyWebView;

// Registered with the page's QWebChannel instead of the view itself, because a registered
// object hands page script every public slot and property it has.
class ZNEMAPPAGE_EXPORT GisBridge : public QObject
{
    Q_OBJECT
    // Raster tile URL template ({z}, {x}, {y}) over the vector base map; empty: none.
    Q_PROPERTY(QString tileUrl READ tileUrl CONSTANT)
    // The first tile layer's settings (GisTileSource::layerOptions()); empty: none.
    Q_PROPERTY(QVariantMap tileLayer READ tileLayer CONSTANT)
    // Every tile layer's settings, in the order configured; the first is shown at the start.
    Q_PROPERTY(QVariantList tileLayers READ tileLayers CONSTANT)
    // Why each configured source that cannot be used is left out (translated).
    Q_PROPERTY(QStringList tileProblems READ tileProblems CONSTANT)
    // The page's own texts, translated: "outline" (the bundled base map's name), "failed"
    // (with %1 for a source's name), "close".
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    // Number of markers above which the page clusters them.
    Q_PROPERTY(int clusterThreshold READ clusterThreshold CONSTANT)

public:
    // view and webView are not owned; both outlive the bridge (it is a child of webView).
    // tiles: the sources offered; the first one's "url" is tileUrl().
    GisBridge(GisMapView* view, MyWebView* webView, const GisTileSources& tiles, QObject* parent);

    QString tileUrl() const;
    QVariantMap tileLayer() const;
    QVariantList tileLayers() const { return _tileLayers; }
    QStringList tileProblems() const { return _tileProblems; }
    QVariantMap texts() const;
    int clusterThreshold() const;

public slots:
    void itemDeleteEvent(const QString& guid);
    void itemClickEvent(const QString& guid);
    // x, y: the point in pixels inside the web view; the view receives it on the screen.
    void itemDblClickEvent(const QString& guid, int x, int y);
    void itemDragEvent(const QString& guid, double lng, double lat);
    // A right click on a marker: (iconX, iconY) the middle of its icon, (x, y) the pointer,
    // both in pixels inside the web view.
    void itemContextMenuEvent(const QString& guid, int iconX, int iconY, int x, int y);
    // A right click on the map beside the markers, at (x, y) inside the web view.
    void mapContextMenuEvent(int x, int y);
    void itemCenterAndZoomEvent(const QString& guid, double lng, double lat, int zoom);
    // A placed plan's corners after the operator dragged a handle: JSON [[lng, lat] x 3] of
    // its top-left, top-right and bottom-left corners.
    void planCornersEvent(const QString& guid, const QString& corners);
    // What a screen reader says of the shown map's item guid when the keyboard reaches it:
    // {"name": "Camera 2, online, Headquarters", "role": "button" or "link"}; empty for a
    // GUID that names no item of the shown map.
    QVariantMap itemAccessible(const QString& guid) const;
    // An Esc pressed in the page that the page did not use.
    void escapeKeyEvent();

private:
    QPointer<GisMapView> _view;
    QPointer<MyWebView> _webView;
    QVariantList _tileLayers;
    QStringList _tileProblems;
};
