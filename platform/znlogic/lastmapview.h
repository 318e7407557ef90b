// The map shown last on this workstation and how it was shown, kept in the user's settings
// (never in the shared map database) so that the next start comes back to it.
#pragma once

#include "znlogic_global.h"

#include <QPointF>
#include <QString>

// Settings group "lastMap" of ParamsMgr: "guid", "kind" (2 picture map, 3 GIS map, 4 hot
// region), "zoom", "scale", "fitted", "centerX" and "centerY". For a picture map the zoom is
// the view's level (0..10), scale its factor (0.8..7.45), fitted whether it showed the whole
// plan, and the centre lies in scene coordinates; for a GIS map the zoom is the page's level
// (1..19) and the centre is longitude (-180..180) and latitude (-85..85).
struct ZNLOGIC_EXPORT LastMapView
{
    QString guid;
    int kind = 0;
    int zoom = 0;
    double scale = 1.0;
    bool fitted = false;
    QPointF center;
    // Whether zoom, scale, fitted and center were stored and fit the kind; a stored map
    // without them is opened as it shows by itself.
    bool hasView = false;

    // What the settings hold. A GUID without a map kind reads as empty; a value that is
    // not a number, not finite or out of its range drops the whole view.
    static LastMapView load();
    // Writes every key of the group (the view keys only with hasView).
    void save() const;
};
