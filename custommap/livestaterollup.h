// The live state rolled up over the map tree: for every map and hot region the worst state
// and the alarms of all the channels below it, kept current from the live state's reports.
#pragma once

#include "znelectronicmappage_global.h"

#include <channellivestate.h>
#include <emaptree.h>
#include <emaptreenode.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

// Follows znEMapTree() and znChannelLiveState(). The summaries are counted incrementally:
// a channel's change adds its difference to each map above it, so a report costs the depth
// of the tree, not the size of the map. A change of the tree's shape counts everything
// again, on the next question. summariesChanged is gathered and emitted at most once a
// frame (16 ms), so that the views following it repaint at most once a frame.
class ZNEMAPPAGE_EXPORT LiveStateRollup : public QObject
{
    Q_OBJECT

public:
    explicit LiveStateRollup(QObject* parent = nullptr);
    ~LiveStateRollup() override;

    // The roll-up of every channel anywhere below map (a customized map, GIS map or hot
    // region); a channel placed twice counts twice. An empty summary for anything else.
    ChannelLiveState::Summary summary(const EMapTreeNode* map);
    // The same for a painter: false (and the summary left alone) while the counts are not made,
    // which are then made from the event loop, followed by summariesChanged for every map. A
    // row painted at start-up never counts a whole tree before the window's first frame.
    bool countedSummary(const EMapTreeNode* map, ChannelLiveState::Summary* summary);
    // The channel items of the tree that show channelId, in tree order.
    QVector<EMapTreeNode*> placements(const QString& channelId);
    // placements() ordered by how far their maps lie from from (the fewest steps up and down
    // the tree first; tree order among equals). from may be null.
    QVector<EMapTreeNode*> placementsNearest(const QString& channelId, const EMapTreeNode* from);

signals:
    // The maps whose summaries changed; empty after a change of the tree's shape, which may
    // have changed any of them.
    void summariesChanged(const QSet<const EMapTreeNode*>& maps);

private slots:
    void onChannelsChanged(const QSet<QString>& channelIds);
    void onTreeDataChanged(EMapTreeNode* node, int dataStatusType);
    void onTreeShapeChanged();
    void onTreeNodeAdded(EMapTreeNode* node);

private:
    struct Counts
    {
        int channels = 0;
        int offline = 0;
        int unknown = 0;
        int activeAlarms = 0;
        int unacknowledged[4] = {0, 0, 0, 0}; // by severity
        void add(const ChannelLiveState::Summary& s, int sign);
    };

    void _build();
    void _collect(EMapTreeNode* node);
    void _addSubtree(EMapTreeNode* node);
    void _emitSoon();
    void _emitNow();

    QPointer<EMapTree> _tree;
    bool _built = false;
    bool _buildQueued = false;
    QHash<QString, QVector<EMapTreeNode*>> _placements;
    // The summary each channel contributed when last counted.
    QHash<QString, ChannelLiveState::Summary> _counted;
    QHash<const EMapTreeNode*, Counts> _counts;
    QSet<const EMapTreeNode*> _pending;
    bool _pendingAll = false;
    QTimer _emitTimer;
};

// The page library's one roll-up of znEMapTree(), created on first use.
ZNEMAPPAGE_EXPORT LiveStateRollup* znLiveStateRollup();
