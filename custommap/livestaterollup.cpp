// The roll-up of the live state over the map tree, counted incrementally.
#include "livestaterollup.h"

#include <emaptree.h>
#include <emaptreenode.h>

#include <QCoreApplication>

#include <algorithm>

namespace {
constexpr int kFrameMs = 16;

bool isMapKind(const EMapTreeNode* node)
{
    return node && node->isMap();
}

// The maps from node up to its top-level map.
QVector<const EMapTreeNode*> mapsAbove(const EMapTreeNode* node)
{
    QVector<const EMapTreeNode*> path;
    for (const EMapTreeNode* n = node; n; n = n->parentNode())
        path.append(n);
    return path;
}

// Steps up from a to the common ancestor and down to b; a large number without one.
int treeDistance(const EMapTreeNode* a, const EMapTreeNode* b)
{
    if (!a || !b)
        return 1 << 20;
    const QVector<const EMapTreeNode*> up = mapsAbove(a);
    int down = 0;
    for (const EMapTreeNode* n = b; n; n = n->parentNode(), ++down) {
        const int at = int(up.indexOf(n));
        if (at >= 0)
            return at + down;
    }
    // Different top-level maps: both climb to the (hidden) root.
    return int(up.size()) + down + 1;
}
} // namespace

void LiveStateRollup::Counts::add(const ChannelLiveState::Summary& s, int sign)
{
    channels += sign * s.channels;
    offline += sign * s.offline;
    if (s.worst == ZnLive::State::Unknown)
        unknown += sign;
    activeAlarms += sign * s.activeAlarms;
    if (s.unacknowledgedAlarms > 0)
        unacknowledged[int(s.worstSeverity)] += sign * s.unacknowledgedAlarms;
}

LiveStateRollup::LiveStateRollup(QObject* parent) : QObject(parent)
{
    _emitTimer.setSingleShot(true);
    _emitTimer.setInterval(kFrameMs);
    connect(&_emitTimer, &QTimer::timeout, this, &LiveStateRollup::_emitNow);
    connect(znChannelLiveState(), &ChannelLiveState::channelsChanged, this,
            &LiveStateRollup::onChannelsChanged);
    _tree = znEMapTree();
    connect(_tree, &EMapTree::nodeAdded, this, &LiveStateRollup::onTreeNodeAdded);
    connect(_tree, &EMapTree::nodeRemoved, this, &LiveStateRollup::onTreeShapeChanged);
    connect(_tree, &EMapTree::aboutToReload, this, &LiveStateRollup::onTreeShapeChanged);
    connect(_tree, &EMapTree::dataChanged, this, &LiveStateRollup::onTreeDataChanged);
}

LiveStateRollup::~LiveStateRollup() = default;

void LiveStateRollup::onTreeDataChanged(EMapTreeNode*, int dataStatusType)
{
    // A node's own data (a name, a position while dragged) changes no count; an added node is
    // counted in by nodeAdded.
    if (dataStatusType != EMapTree::StatusDataChanged &&
        dataStatusType != EMapTree::StatusNodeAdded)
        onTreeShapeChanged();
}

void LiveStateRollup::onTreeNodeAdded(EMapTreeNode* node)
{
    // Nobody asked since the tree last changed: the next question counts afresh. Otherwise
    // the new node is added in: a drop on a large tree costs its own counts, not all of them.
    if (!_built || !node)
        return;
    _addSubtree(node);
    _emitSoon();
}

void LiveStateRollup::_addSubtree(EMapTreeNode* node)
{
    if (node->kind() == EMapTreeNode::KindChannel) {
        const QString& channelId = node->channelId();
        if (channelId.isEmpty())
            return;
        _placements[channelId].append(node);
        auto counted = _counted.find(channelId);
        if (counted == _counted.end())
            counted = _counted.insert(channelId, znChannelLiveState()->summarize({channelId}));
        for (const EMapTreeNode* map = node->parentNode(); map; map = map->parentNode()) {
            _counts[map].add(*counted, 1);
            _pending.insert(map);
        }
        return;
    }
    if (isMapKind(node)) {
        _counts[node]; // a map without channels still has its (empty) summary
        _pending.insert(node);
    }
    for (EMapTreeNode* child : node->childs(false))
        if (child)
            _addSubtree(child);
}

void LiveStateRollup::onTreeShapeChanged()
{
    // A rename or a move changes no count, but a reload or a new channel identifier does;
    // counting again on the next question is cheaper than telling them apart here.
    _built = false;
    _placements.clear();
    _counted.clear();
    _counts.clear();
    _pendingAll = true;
    _emitSoon();
}

void LiveStateRollup::_build()
{
    if (_built)
        return;
    _built = true;
    if (_tree && _tree->rootNode())
        _collect(_tree->rootNode());
    ChannelLiveState* live = znChannelLiveState();
    for (auto it = _placements.cbegin(); it != _placements.cend(); ++it) {
        const ChannelLiveState::Summary s = live->summarize({it.key()});
        _counted.insert(it.key(), s);
        for (const EMapTreeNode* item : it.value())
            for (const EMapTreeNode* map = item->parentNode(); map; map = map->parentNode())
                _counts[map].add(s, 1);
    }
}

void LiveStateRollup::_collect(EMapTreeNode* node)
{
    for (EMapTreeNode* child : node->childs(false)) {
        if (!child)
            continue;
        if (child->kind() == EMapTreeNode::KindChannel) {
            if (!child->channelId().isEmpty())
                _placements[child->channelId()].append(child);
        } else {
            if (isMapKind(child))
                _counts[child]; // a map without channels still has its (empty) summary
            _collect(child);
        }
    }
}

ChannelLiveState::Summary LiveStateRollup::summary(const EMapTreeNode* map)
{
    ChannelLiveState::Summary s;
    if (!isMapKind(map))
        return s;
    _build();
    const auto it = _counts.constFind(map);
    if (it == _counts.constEnd())
        return s;
    const Counts& c = *it;
    s.channels = c.channels;
    s.offline = c.offline;
    s.activeAlarms = c.activeAlarms;
    s.worst = c.offline > 0   ? ZnLive::State::Offline
              : c.unknown > 0 ? ZnLive::State::Unknown
                              : ZnLive::State::Online;
    for (int severity = 0; severity < 4; ++severity) {
        s.unacknowledgedAlarms += c.unacknowledged[severity];
        if (c.unacknowledged[severity] > 0)
            s.worstSeverity = ZnLive::Severity(severity);
    }
    return s;
}

bool LiveStateRollup::countedSummary(const EMapTreeNode* map, ChannelLiveState::Summary* summary)
{
    if (!_built) {
        if (!_buildQueued) {
            _buildQueued = true;
            QTimer::singleShot(0, this, [this]() {
                _buildQueued = false;
                if (_built)
                    return;
                _build();
                _pendingAll = true;
                _emitSoon();
            });
        }
        return false;
    }
    *summary = this->summary(map);
    return true;
}

QVector<EMapTreeNode*> LiveStateRollup::placements(const QString& channelId)
{
    _build();
    return _placements.value(channelId);
}

QVector<EMapTreeNode*> LiveStateRollup::placementsNearest(const QString& channelId,
                                                          const EMapTreeNode* from)
{
    QVector<EMapTreeNode*> items = placements(channelId);
    std::stable_sort(items.begin(), items.end(), [from](EMapTreeNode* a, EMapTreeNode* b) {
        return treeDistance(from, a->parentNode()) < treeDistance(from, b->parentNode());
    });
    return items;
}

void LiveStateRollup::onChannelsChanged(const QSet<QString>& channelIds)
{
    if (!_built) {
        // Nobody asked since the tree last changed: the next question counts afresh.
        return;
    }
    ChannelLiveState* live = znChannelLiveState();
    for (const QString& channelId : channelIds) {
        const auto placed = _placements.constFind(channelId);
        if (placed == _placements.constEnd())
            continue;
        const ChannelLiveState::Summary now = live->summarize({channelId});
        ChannelLiveState::Summary& before = _counted[channelId];
        for (const EMapTreeNode* item : *placed) {
            for (const EMapTreeNode* map = item->parentNode(); map; map = map->parentNode()) {
                Counts& c = _counts[map];
                c.add(before, -1);
                c.add(now, 1);
                _pending.insert(map);
            }
        }
        before = now;
    }
    if (!_pending.isEmpty())
        _emitSoon();
}

void LiveStateRollup::_emitSoon()
{
    if (!_emitTimer.isActive())
        _emitTimer.start();
}

void LiveStateRollup::_emitNow()
{
    const QSet<const EMapTreeNode*> maps = _pendingAll ? QSet<const EMapTreeNode*>() : _pending;
    _pending.clear();
    _pendingAll = false;
    emit summariesChanged(maps);
}

namespace {
LiveStateRollup* s_rollup = nullptr;
void destroyRollup()
{
    delete s_rollup;
    s_rollup = nullptr;
}
} // namespace

LiveStateRollup* znLiveStateRollup()
{
    if (!s_rollup) {
        // Created after the tree and the live state it follows, so destroyed before them.
        znEMapTree();
        znChannelLiveState();
        s_rollup = new LiveStateRollup;
        qAddPostRoutine(destroyRollup);
    }
    return s_rollup;
}
