// The live state over a picture map: which items show what, the flashing of alarms, the
// tooltips, and the item "Show on map" points at.
#pragma once

#include "znelectronicmappage_global.h"

#include "livestatemark.h"
#include "mapchildindex.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

#include <vector>

class EMapTreeNode;
class MyGraphicsItem;
class MyGraphicsScene;
class QPainter;

// Follows znChannelLiveState() and znLiveStateRollup() for the scene's shown map. Changes
// are gathered and the changed items repainted at most once a frame; one timer serves every
// flashing item and repaints only those. A camera whose alarm waits for acknowledgement is
// kept out of the groups of a zoomed-out plan (its item leaves its badge in the frame the
// alarm shows, and may group again once acknowledged); a badge shows the worst look of its
// items. Items are reached through the scene by node, so a
// deleted item is never touched.
class ZNEMAPPAGE_EXPORT MapLiveStateOverlay : public QObject
{
    Q_OBJECT

public:
    // scene: the scene served, also the parent.
    explicit MapLiveStateOverlay(MyGraphicsScene* scene);
    ~MapLiveStateOverlay() override;

    // Draws node's live state over its icon; called by the item's paint.
    void paintItem(QPainter* painter, const EMapTreeNode* node, const QRectF& icon) const;
    // Centres the scene's first view on item and flashes a ring around it for a few seconds.
    void focusItem(MyGraphicsItem* item);
    // Whether node's item flashes now (an unacknowledged alarm, or the item focused).
    bool isFlashing(const EMapTreeNode* node) const;
    bool isFocused(const EMapTreeNode* node) const { return _focused.contains(node); }
    // Whether node's item must show on its own: its alarm waits for acknowledgement.
    bool keepsAlone(const EMapTreeNode* node) const { return _flashing.contains(node); }
    // Reads the shown map's items and their alarms again if the map or the tree changed.
    void refresh() { _index(); }
    // The look of node's item (a hot region's from the roll-up of what lies below it).
    static LiveStateMark::Look lookOf(const EMapTreeNode* node);
    // The tooltip of node's item.
    static QString toolTipOf(const EMapTreeNode* node);

    static constexpr int s_flashIntervalMs = 500;
    static constexpr int s_focusFlashes = 8; // half-periods the focus ring flashes

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onMapShowed();
    void onChannelsChanged(const QSet<QString>& channelIds);
    void onSummariesChanged(const QSet<const EMapTreeNode*>& maps);
    void onTreeShapeChanged();
    void onFrame();
    void onFlashTimeout();

private:
    // Items whose alarm began to wait for acknowledgement, and those whose no longer does.
    struct KeptAlone
    {
        std::vector<MyGraphicsItem*> alone;
        std::vector<MyGraphicsItem*> free;
    };

    bool _index();
    void _follow(const EMapTreeNode* node, KeptAlone* changes);
    void _repaint(const EMapTreeNode* node);
    void _updateFlashing(const EMapTreeNode* node);
    void _startFlashing();

    MyGraphicsScene* _scene;
    // The map whose children were read last, while _indexValid; its hot regions.
    QPointer<EMapTreeNode> _indexed;
    bool _indexValid = false;
    QVector<const EMapTreeNode*> _regions;
    // The map's channel items by channel identifier, made when a channel first changes.
    MapChildIndex _children;
    QSet<QString> _pendingChannels;
    bool _pendingRegions = false;
    QSet<const EMapTreeNode*> _flashing;
    // The focused items and the half-periods left.
    QHash<const EMapTreeNode*, int> _focused;
    bool _lit = true;
    QTimer _frameTimer;
    QTimer _flashTimer;
};
