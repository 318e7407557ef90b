// The context menu of a picture map: the item under the pointer or the background.
#pragma once

#include "znelectronicmappage_global.h"

#include <QPoint>
#include <QPointF>

class CustomizeMapView;
class MyGraphicsItem;

class ZNEMAPPAGE_EXPORT PictureMapMenu
{
public:
    // Shows the menu for what lies at scenePos on view's map (its top item, else the
    // background) at screenPos and carries out the entry chosen. Returns at once when no map
    // is shown. Runs event loops (the menu, the dialogs of rename, delete and a new hot
    // region); view may be destroyed meanwhile.
    static void popUp(CustomizeMapView* view, const QPointF& scenePos, const QPoint& screenPos);

    // The top item of the map at scenePos, skipping marks and badges drawn over the items;
    // null for none.
    static MyGraphicsItem* itemAt(CustomizeMapView* view, const QPointF& scenePos);
};
