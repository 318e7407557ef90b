// The view of GIS maps: the GIS page in a web widget, and the page's reports turned into
// changes of the map tree and notifications.
#pragma once

#include "emapview.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

class GisLiveState;
class GisPlans;
class MyWebView;

class ZNEMAPPAGE_EXPORT GisMapView : public EMapView
{
    Q_OBJECT

public:
    // The side of a marker's icon on the page, in pixels (the page's marker style).
    static constexpr int MarkerIconSize = 24;

    explicit GisMapView(QWidget* parent = nullptr);
    ~GisMapView() override;

    // Loads the GIS page anew for a map (the empty address for null), then the base
    // announces the node. The items follow once the page has loaded.
    void showMapNode(EMapTreeNode* mapNode) override;
    // Records the state; once loaded, the page allows marker dragging only in the edit state.
    void setState(ZN::StateType state) override;
    // Acts on the toolbar's delete-item command (edit state, page loaded) only.
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;

    // Whether the page of the map shown now has loaded and was given its items.
    bool isPageLoaded() const { return _pageLoaded; }
    // The web widget; owned by this view, never null. Made by the first call (the first map
    // shown), so that the web engine starts when a GIS map is first opened, not with the page.
    MyWebView* webView() const;
    // The live state of the markers; owned by this view, never null (made with the web view).
    GisLiveState* liveState() const;
    // The picture maps placed on the shown map; owned by this view, never null (made with the
    // web view).
    GisPlans* plans() const;
    // The GIS page: the application's directory + "/emap/BMap_Index.html".
    static QUrl pageUrl();
    // The accessible name and role of the shown map's item guid as the page announces it (see
    // GisBridge::itemAccessible); empty for any other GUID.
    QVariantMap itemAccessible(const QString& guid) const;

public slots:
    // The page's reports, reached through the bridge object "gisMapView"; nodes by GUID.
    void itemDeleteEvent(const QString& guid);
    void itemClickEvent(const QString& guid);
    // (x, y): the marker's point on the screen, the middle of its icon (MarkerIconSize
    // pixels square); a channel's live-preview popup opens beside it.
    void itemDblClickEvent(const QString& guid, int x, int y);
    void itemDragEvent(const QString& guid, double lng, double lat);
    void itemCenterAndZoomEvent(const QString& guid, double lng, double lat, int zoom);
    // A right click on a marker, on the screen: (iconX, iconY) the middle of its icon, (x, y)
    // the pointer, where the menu opens. The menu follows from the event loop.
    void itemContextMenuEvent(const QString& guid, int iconX, int iconY, int x, int y);
    // A right click on the map beside the markers, at (x, y) on the screen.
    void mapContextMenuEvent(int x, int y);
    // An Esc the page left unused: passed on to the widgets around the view as a key press,
    // as any widget leaves a key it does not use (the page closes the newest popup with it).
    void escapeKeyEvent();

signals:
    // The operator moved or zoomed the shown map's page (in either state, once its items
    // are shown): its centre and zoom now.
    void viewChanged(double lng, double lat, int zoom);

private slots:
    void onWebViewLoadFinished(bool ok);

public:
    // Whether the position being written comes from a marker the page moved itself.
    bool isApplyingPageDrag() const { return _applyingPageDrag; }

private:
    // Shows the context menu of node (null: the map there) and carries out the entry chosen.
    void _popUpMenu(EMapTreeNode* node, const QRect& icon, const QPoint& pos);
    EMapTreeNode* _findNode(const QString& guid) const;
    // A direct child of the shown map, or null.
    EMapTreeNode* _findItem(const QString& guid) const;

    mutable MyWebView* _webView = nullptr;
    mutable GisLiveState* _liveState = nullptr;
    mutable GisPlans* _plans = nullptr;
    bool _pageLoaded = false;
    bool _applyingPageDrag = false;
};
