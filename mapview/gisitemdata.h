// The items of a GIS map as one call with their data, the form of the item batch for pages
// that announce they take it.
#pragma once

#include "znelectronicmappage_global.h"

#include <QString>
#include <QVector>

class EMapTreeNode;

class ZNEMAPPAGE_EXPORT GisItemData
{
public:
    // The name of the page feature that takes this form: a page lists it in its
    // window.gisPageFeatures and has a function addItems(data).
    static QString featureName();

    // Appends addItems({...}) to script: the nodes as one object literal of columns, index i
    // for the i-th non-null node,
    //   {icons:[channel icon, region icon], guid:[...], name:[...],
    //    icon:[0 or 1, an index into icons], lng:[...], lat:[...]},
    // the script engine's own literal being cheaper to read than JSON text in a string.
    // Every text is a string literal escaped as ScriptCall::quoted() escapes, so nothing in it
    // ends the literal; names as MyWebView::labelText() gives them; a coordinate as text that
    // reads back as the same double, null when it is no finite number.
    static void appendCall(QString& script, const QVector<EMapTreeNode*>& nodes,
                           const QString& channelIcon, const QString& regionIcon);
};
