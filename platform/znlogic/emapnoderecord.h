// A map-tree node and everything under it as plain values: what a deletion takes away and
// what puts the same nodes back.
#pragma once

#include "emapfieldofview.h"
#include "emapplanplacement.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

// Filled by EMapTree::record() and given back to EMapTree::restoreNode(); the GUIDs are
// the nodes' own, so that a node put back is the same row to the database.
struct EMapNodeRecord
{
    int kind = 0;
    QString guid;
    QString name;
    QString channelId;
    QString imagePath;
    QString description;
    QString extraText;
    QPointF position;
    int zoom = 0;
    QRectF planRect;
    EMapPlanPlacement placement;
    EMapFieldOfView fov;
    bool fovShown = false;
    // In display order.
    QVector<EMapNodeRecord> children;
};
