// The cameras' fields of view on the GIS page: a sector in metres under each camera's marker,
// while the map's switch is on.
#pragma once

#include "znelectronicmappage_global.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVector>

class EMapTreeNode;
class GisMapView;
class MyWebView;

// Once the page shows a map's items, sends the sectors of its cameras as one JSON list; then
// follows the tree's reports: a camera's field of view or position (a lng/lat typed into its
// form moves its marker too) and the map's switch.
class ZNEMAPPAGE_EXPORT GisFieldsOfView : public QObject
{
    Q_OBJECT

public:
    GisFieldsOfView(GisMapView* view, MyWebView* webView);

private slots:
    void onItemsShownChanged(bool shown);
    void onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType);

private:
    void _sendAll();
    void _flush();

    GisMapView* _view;
    MyWebView* _webView;
    // The map whose items the page shows, and whether it showed the sectors.
    QPointer<EMapTreeNode> _map;
    bool _shown = false;
    // What to send once control returns to the event loop: markers to move, sectors to draw.
    QVector<QPointer<EMapTreeNode>> _toPlace;
    QVector<QPointer<EMapTreeNode>> _toDraw;
    bool _flushQueued = false;
    // The position of each camera as the page was last told or reported it.
    QHash<const EMapTreeNode*, QPointF> _placed;
};
