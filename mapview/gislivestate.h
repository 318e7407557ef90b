// The live state on the GIS page: the looks, tooltips and alarm counts of the shown map's
// markers, sent to the page at most once a frame.
#pragma once

#include "znelectronicmappage_global.h"

#include <mapchildindex.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

class EMapTreeNode;
class GisMapView;
class MyWebView;

// Follows znChannelLiveState() and znLiveStateRollup() for the map the web view shows.
// Once the page has its items, every item whose look is not the plain one is sent in one
// call; afterwards the changed items of a frame (16 ms) go in one setItemStates() call.
class ZNEMAPPAGE_EXPORT GisLiveState : public QObject
{
    Q_OBJECT

public:
    // view: the GIS view served (also the parent); webView: its web widget.
    GisLiveState(GisMapView* view, MyWebView* webView);
    ~GisLiveState() override;

    // Centres the page on node's marker, opening a cluster if need be, and flashes it; waits
    // for the page when its items are not shown yet.
    void focusNode(EMapTreeNode* node);
    // How many setItemStates() calls were sent (one per frame at most).
    quint64 callCount() const { return _calls; }

private slots:
    void onItemsSent();
    void onItemsShownChanged(bool shown);
    void onChannelsChanged(const QSet<QString>& channelIds);
    void onSummariesChanged(const QSet<const EMapTreeNode*>& maps);
    void onTreeShapeChanged();
    void onTreeDataChanged(EMapTreeNode* node, int status);
    void onFrame();

private:
    void _index();
    void _send(const QVector<const EMapTreeNode*>& nodes);
    void _sendFocus();

    GisMapView* _view;
    MyWebView* _webView;
    MapChildIndex _children;
    QSet<QString> _pendingChannels;
    bool _pendingRegions = false;
    // The node whose marker is to be focused once the page shows its items.
    QPointer<EMapTreeNode> _focus;
    QTimer _frameTimer;
    quint64 _calls = 0;
};
