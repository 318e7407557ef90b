// The items of a GIS map as one JSON text, the data form of the item batch for pages that
// announce they take it.
#pragma once

#include "znelectronicmappage_global.h"

#include <QString>
#include <QVector>

class EMapTreeNode;

class ZNEMAPPAGE_EXPORT GisItemData
{
public:
    // The name of the page feature that takes this form: a page lists it in its
    // window.gisPageFeatures and has a function addItems(json).
    static QString featureName();

    // The nodes as one JSON object of columns, index i for the i-th non-null node:
    //   {"icons":[channel icon, region icon], "guid":[...], "name":[...],
    //    "icon":[0 or 1, an index into icons], "lng":[...], "lat":[...]}
    // Names as labelText() gives them; a coordinate that is no finite number is null.
    static QString json(const QVector<EMapTreeNode*>& nodes, const QString& channelIcon,
                        const QString& regionIcon);
};
