// The live state over a picture map: coalesced repaints, one flashing timer, tooltips.
#include "maplivestateoverlay.h"

#include "mygraphicsview.h"

#include "emapview.h"
#include "livestatemark.h"
#include "livestaterollup.h"
#include "mapgroupbadge.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"

#include <channellivestate.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <zntext.h>

#include <QGraphicsSceneHelpEvent>
#include <QGraphicsView>
#include <QToolTip>

namespace {
constexpr int kFrameMs = 16;
} // namespace

MapLiveStateOverlay::MapLiveStateOverlay(MyGraphicsScene* scene) : QObject(scene), _scene(scene)
{
    _frameTimer.setSingleShot(true);
    _frameTimer.setInterval(kFrameMs);
    connect(&_frameTimer, &QTimer::timeout, this, &MapLiveStateOverlay::onFrame);
    _flashTimer.setInterval(s_flashIntervalMs);
    connect(&_flashTimer, &QTimer::timeout, this, &MapLiveStateOverlay::onFlashTimeout);
    connect(znChannelLiveState(), &ChannelLiveState::channelsChanged, this,
            &MapLiveStateOverlay::onChannelsChanged);
    connect(znLiveStateRollup(), &LiveStateRollup::summariesChanged, this,
            &MapLiveStateOverlay::onSummariesChanged);
    connect(znEMapTree(), &EMapTree::nodeAdded, this, &MapLiveStateOverlay::onTreeShapeChanged);
    connect(znEMapTree(), &EMapTree::nodeRemoved, this, &MapLiveStateOverlay::onTreeShapeChanged);
    connect(znEMapTree(), &EMapTree::aboutToReload, this, &MapLiveStateOverlay::onTreeShapeChanged);
    scene->installEventFilter(this);
    // A map shown with alarms on it flashes at once, not only on the next change.
    if (auto* view = qobject_cast<EMapView*>(scene->parent()))
        connect(view, &EMapView::mapShowed, this, &MapLiveStateOverlay::onMapShowed);
}

void MapLiveStateOverlay::onMapShowed()
{
    _index();
}

MapLiveStateOverlay::~MapLiveStateOverlay() = default;

bool MapLiveStateOverlay::_index()
{
    EMapTreeNode* map = _scene->mapNode();
    if (_indexValid && map == _indexed)
        return false;
    _indexValid = true;
    _indexed = map;
    // The items by channel are looked up only when a channel changes (the index keeps the
    // map shown before as well): a map's showing reads its children once here, where a table
    // of 100,000 channel identifiers took longer than the rest of the pass.
    _regions.clear();
    _flashing.clear();
    _focused.clear();
    if (!map)
        return true;
    // A camera flashes for an alarm that waits for acknowledgement: the map's cameras are
    // looked for among the channels of such alarms (a plan may hold 100,000 cameras, a site
    // has a handful of alarms), and not at all when there is none.
    QSet<QString> alarmed;
    for (const ChannelAlarm& alarm : znChannelLiveState()->activeAlarms()) {
        if (!alarm.acknowledged)
            alarmed.insert(alarm.channelId);
    }
    for (const EMapTreeNode* child : map->childs(false)) {
        if (!child)
            continue;
        if (child->kind() == EMapTreeNode::KindHotRegion) {
            _regions.append(child);
            _updateFlashing(child);
        } else if (!alarmed.isEmpty() && child->kind() == EMapTreeNode::KindChannel &&
                   alarmed.contains(child->channelId())) {
            _updateFlashing(child);
        }
    }
    return true;
}

void MapLiveStateOverlay::onTreeShapeChanged()
{
    // The nodes held may be on their way out; the next frame indexes the map again, and what
    // is in alarm there flashes on.
    _indexValid = false;
    _children.invalidate();
    _regions.clear();
    _flashing.clear();
    _focused.clear();
    _pendingRegions = true;
    if (!_frameTimer.isActive())
        _frameTimer.start();
}

void MapLiveStateOverlay::onChannelsChanged(const QSet<QString>& channelIds)
{
    _pendingChannels.unite(channelIds);
    if (!_frameTimer.isActive())
        _frameTimer.start();
}

void MapLiveStateOverlay::onSummariesChanged(const QSet<const EMapTreeNode*>&)
{
    _pendingRegions = true;
    if (!_frameTimer.isActive())
        _frameTimer.start();
}

void MapLiveStateOverlay::onFrame()
{
    const QSet<QString> channels = std::exchange(_pendingChannels, {});
    const bool regions = std::exchange(_pendingRegions, false);
    if (!_scene->mapNode())
        return;
    KeptAlone changes;
    if (_index()) {
        // Read afresh: an alarm that came meanwhile may stand in a group made before.
        for (const EMapTreeNode* node : std::as_const(_flashing)) {
            MyGraphicsItem* item = _scene->itemOf(node);
            if (item && _scene->badgeOf(item))
                changes.alone.push_back(item);
        }
    }
    if (!channels.isEmpty())
        _children.update(_scene->mapNode());
    for (const QString& channelId : channels) {
        for (const EMapTreeNode* node : _children.channelItems(channelId))
            _follow(node, &changes);
    }
    if (regions) {
        for (const EMapTreeNode* region : std::as_const(_regions))
            _follow(region, &changes);
    }
    // Once a frame, and only the groups of the items concerned.
    if (!changes.alone.empty() || !changes.free.empty())
        _scene->updateKeptAlone(changes.alone, changes.free);
}

void MapLiveStateOverlay::_follow(const EMapTreeNode* node, KeptAlone* changes)
{
    const bool wasAlone = _flashing.contains(node);
    _updateFlashing(node);
    MyGraphicsItem* item = _scene->itemOf(node);
    if (!item)
        return;
    // A grouped item shows through its badge.
    if (MapGroupBadge* badge = _scene->badgeOf(item))
        badge->memberChanged(item);
    else
        item->update(LiveStateMark::markBounds(item->iconRect()));
    const bool alone = _flashing.contains(node);
    if (alone != wasAlone)
        (alone ? changes->alone : changes->free).push_back(item);
}

LiveStateMark::Look MapLiveStateOverlay::lookOf(const EMapTreeNode* node)
{
    return node->kind() == EMapTreeNode::KindHotRegion
               ? LiveStateMark::lookOf(znLiveStateRollup()->summary(node))
               : LiveStateMark::lookOf(node->channelId());
}

void MapLiveStateOverlay::_updateFlashing(const EMapTreeNode* node)
{
    const LiveStateMark::Look look = lookOf(node);
    if (LiveStateMark::flashes(look)) {
        _flashing.insert(node);
        _startFlashing();
    } else {
        _flashing.remove(node);
    }
}

void MapLiveStateOverlay::_startFlashing()
{
    if (!_flashTimer.isActive()) {
        _lit = true;
        _flashTimer.start();
    }
}

void MapLiveStateOverlay::_repaint(const EMapTreeNode* node)
{
    if (MyGraphicsItem* item = _scene->itemOf(node))
        item->update(LiveStateMark::markBounds(item->iconRect()));
}

void MapLiveStateOverlay::onFlashTimeout()
{
    _lit = !_lit;
    for (const EMapTreeNode* node : std::as_const(_flashing))
        _repaint(node);
    for (auto it = _focused.begin(); it != _focused.end();) {
        _repaint(it.key());
        if (--it.value() <= 0)
            it = _focused.erase(it);
        else
            ++it;
    }
    if (_flashing.isEmpty() && _focused.isEmpty())
        _flashTimer.stop();
}

bool MapLiveStateOverlay::isFlashing(const EMapTreeNode* node) const
{
    return _flashing.contains(node) || _focused.contains(node);
}

void MapLiveStateOverlay::paintItem(QPainter* painter, const EMapTreeNode* node,
                                    const QRectF& icon) const
{
    if (node->kind() == EMapTreeNode::KindHotRegion) {
        const ChannelLiveState::Summary summary = znLiveStateRollup()->summary(node);
        LiveStateMark::paint(painter, icon, LiveStateMark::lookOf(summary), _lit,
                             summary.activeAlarms);
    } else if (node->kind() == EMapTreeNode::KindChannel) {
        LiveStateMark::paint(painter, icon, LiveStateMark::lookOf(node->channelId()), _lit);
    }
    if (_lit && _focused.contains(node))
        LiveStateMark::paintFocus(painter, icon);
}

void MapLiveStateOverlay::focusItem(MyGraphicsItem* item)
{
    if (!item || item->scene() != _scene || !item->node())
        return;
    _index();
    // Held through the resizes that follow opening another map (its scroll bars appear).
    const QList<QGraphicsView*> views = _scene->views();
    if (auto* view = views.isEmpty() ? nullptr : qobject_cast<MyGraphicsView*>(views.first()))
        view->holdCentre(item->sceneBoundingRect().center());
    else if (!views.isEmpty())
        views.first()->centerOn(item);
    _focused.insert(item->node(), s_focusFlashes);
    _startFlashing();
    _repaint(item->node());
}

QString MapLiveStateOverlay::toolTipOf(const EMapTreeNode* node)
{
    const QString name = ZnText::displayPrefix(node->name());
    if (node->kind() == EMapTreeNode::KindHotRegion)
        return LiveStateMark::mapToolTip(name, znLiveStateRollup()->summary(node));
    return LiveStateMark::channelToolTip(name, node->channelId());
}

bool MapLiveStateOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _scene || event->type() != QEvent::GraphicsSceneHelp)
        return QObject::eventFilter(watched, event);
    auto* help = static_cast<QGraphicsSceneHelpEvent*>(event);
    for (QGraphicsItem* item : _scene->items(help->scenePos())) {
        if (item->type() != MyGraphicsItem::Type)
            continue;
        const EMapTreeNode* node = static_cast<MyGraphicsItem*>(item)->node();
        if (!node)
            break;
        QToolTip::showText(help->screenPos(), toolTipOf(node), help->widget());
        help->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
