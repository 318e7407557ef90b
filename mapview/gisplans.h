// The picture maps laid on the shown GIS map: what the GIS page is told of them, and the
// operator's placing of them (corner handles on the page, the menu, control points).
#pragma once

#include "znelectronicmappage_global.h"

#include <emapplanplacement.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class EMapTreeNode;
class GisMapView;
class GisPlanLooks;
class MyWebView;

// A picture map directly under a GIS map (a hot region of it) can be placed on it. The page
// shows each placed one as its picture turned and scaled to its corners, with its cameras in
// their live looks, and in the edit state with handles; the marker of the map moves to the
// plan's middle.
class ZNEMAPPAGE_EXPORT GisPlans : public QObject
{
    Q_OBJECT

public:
    // The largest picture the page is given (bytes); a plan with a larger one shows its
    // cameras and handles only.
    static constexpr qint64 MaxPictureBytes = 32ll << 20;

    // view and webView are not owned and outlive this object (a child of view).
    GisPlans(GisMapView* view, MyWebView* webView);

    // The placement a plan gets when first placed: unrotated, centred on its marker, as wide
    // as half the shown view at zoom (of widthPixels).
    static EMapPlanPlacement firstPlacement(const EMapTreeNode* map, int zoom, int widthPixels);

    // Whether the picture map node has a plan rectangle, or a picture to make one from (a map
    // stored before plan rectangles were kept gets one when first placed).
    static bool canHavePlan(const EMapTreeNode* node);
    // Whether node is a picture map that can be placed on the shown GIS map.
    bool isPlaceable(const EMapTreeNode* node) const;
    // Places node as firstPlacement() has it, at the zoom and width shown.
    void placeAtMarker(EMapTreeNode* node);
    // Sets node's placement (null takes it off) and moves its marker to the middle; false when
    // the tree refused it (then the page is shown the stored one again).
    bool setPlacement(EMapTreeNode* node, const EMapPlanPlacement& placement);
    // Runs the control-points dialog for node and places it as entered.
    void placeByControlPoints(EMapTreeNode* node);

public slots:
    // Tells the page the placed plans of the shown map, and whether they can be edited.
    void refresh();
    // The page's report of a plan's corners after a drag: JSON [[lng, lat] x 3].
    void cornersMoved(const QString& guid, const QString& json);

private slots:
    void onItemsShownChanged(bool shown);
    void onEMapTreeDataChanged(EMapTreeNode* node, int status);

private:
    // Whether node has a plan rectangle, given it now if it had none.
    bool _plan(EMapTreeNode* node) const;
    // The picture of node as a data: URL (empty when it cannot be shown), also put into used.
    QString _pictureUrl(const EMapTreeNode* node, QHash<QString, QString>* used) const;
    void _scheduleRefresh();

    QPointer<GisMapView> _view;
    QPointer<MyWebView> _webView;
    GisPlanLooks* _looks;
    bool _refreshQueued = false;
    // Whether the page may show plans now (then an empty list is sent to take them off).
    bool _pageHasPlans = false;
    // Picture file -> data: URL, for the page (which may read files of its own folder only).
    QHash<QString, QString> _pictures;
};
