// The groups of a picture map as the live state changes: items taken out of their badge and
// let back, one group at a time, and the badge of each grouped item.
#include "mygraphicsscene.h"

#include "mapgroupbadge.h"
#include "mapitemgroups.h"
#include "maplivestateoverlay.h"
#include "mygraphicsitem.h"

#include <algorithm>
#include <cmath>

namespace {

QPointF iconCentreOf(const MyGraphicsItem* item, double scale)
{
    return MapItemGroups::iconCentre({item->pos(), item->itemRect(), false}, scale);
}

bool within(const QPointF& a, const QPointF& b, double distance)
{
    return std::abs(a.x() - b.x()) < distance && std::abs(a.y() - b.y()) < distance;
}

} // namespace

MapGroupBadge* MyGraphicsScene::badgeOf(const MyGraphicsItem* item)
{
    if (!_holder || item->parentItem() != _holder)
        return nullptr;
    if (!_badgeOfItemKnown) {
        _badgeOfItemKnown = true;
        _badgeOfItem.clear();
        for (MapGroupBadge* badge : _badges)
            for (const MyGraphicsItem* member : badge->members())
                _badgeOfItem.insert(member, badge);
    }
    return _badgeOfItem.value(item, nullptr);
}

bool MyGraphicsScene::_keptAlone(const MyGraphicsItem* item) const
{
    const EMapTreeNode* node = item->node();
    return item->isSelected() || (node && _liveStateOverlay->keepsAlone(node));
}

void MyGraphicsScene::updateKeptAlone(const std::vector<MyGraphicsItem*>& alone,
                                      const std::vector<MyGraphicsItem*>& free)
{
    for (MyGraphicsItem* item : alone) {
        if (item->scene() != this)
            continue;
        if (!_holder || item->parentItem() != _holder) {
            // Alone already, but a badge may cover it.
            _raiseIfAlarmed(item);
            continue;
        }
        MapGroupBadge* badge = badgeOf(item);
        item->setParentItem(nullptr);
        _raiseIfAlarmed(item);
        if (badge) {
            std::vector<MyGraphicsItem*> rest;
            rest.reserve(badge->members().size());
            for (MyGraphicsItem* member : badge->members()) {
                if (member != item)
                    rest.push_back(member);
            }
            _replaceBadge(badge, std::move(rest));
        }
        // After its badge has gone or moved: its label may have room now.
        _showAlone(item);
    }
    for (MyGraphicsItem* item : free) {
        if (item->scene() != this)
            continue;
        _raiseIfAlarmed(item);
        if (!item->parentItem() && !_keptAlone(item))
            _joinAGroup(item);
    }
}

void MyGraphicsScene::_raiseIfAlarmed(MyGraphicsItem* item)
{
    // Badges stand at 1, above the items they cover.
    const EMapTreeNode* node = item->node();
    const double z = node && _liveStateOverlay->keepsAlone(node) ? 2 : 0;
    if (item->zValue() != z)
        item->setZValue(z);
}

void MyGraphicsScene::_joinAGroup(MyGraphicsItem* item)
{
    if (_groupingOff)
        return;
    // As a whole regrouping would: an item that covers a badge's items joins them; one that
    // covers other items alone gathers those around it.
    const QPointF centre = iconCentreOf(item, _viewScale);
    const double reach = MapItemGroups::reach(_viewScale);
    const double gather = MapItemGroups::gatherReach(_viewScale);
    for (MapGroupBadge* badge : _badges) {
        if (!within(badge->pos(), centre, gather))
            continue;
        for (const MyGraphicsItem* member : badge->members()) {
            if (within(iconCentreOf(member, _viewScale), centre, reach)) {
                std::vector<MyGraphicsItem*> members = badge->members();
                members.push_back(item);
                _replaceBadge(badge, std::move(members));
                return;
            }
        }
    }
    const QRectF around(centre.x() - gather, centre.y() - gather, 2 * gather, 2 * gather);
    std::vector<MyGraphicsItem*> near;
    bool covers = false;
    const QList<QGraphicsItem*> candidates = items(around, Qt::IntersectsItemBoundingRect);
    for (QGraphicsItem* each : candidates) {
        auto* other = qgraphicsitem_cast<MyGraphicsItem*>(each);
        if (!other || other == item || other->parentItem() || _keptAlone(other))
            continue;
        const QPointF c = iconCentreOf(other, _viewScale);
        if (!within(c, centre, gather))
            continue;
        covers = covers || within(c, centre, reach);
        near.push_back(other);
    }
    if (!covers)
        return;
    near.push_back(item);
    QPointF sum;
    for (MyGraphicsItem* member : near) {
        member->setParentItem(_groupHolder());
        sum += iconCentreOf(member, _viewScale);
    }
    const QPointF mean = sum / double(near.size());
    _addBadge(std::move(near), mean);
}

void MyGraphicsScene::_replaceBadge(MapGroupBadge* badge, std::vector<MyGraphicsItem*> members)
{
    // Kept up to date rather than made again: a live change must not cost the whole plan.
    if (_badgeOfItemKnown) {
        for (const MyGraphicsItem* member : badge->members())
            _badgeOfItem.remove(member);
    }
    if (members.size() < 2) {
        // Hidden and kept for the next group rather than deleted: the scene's index pays for
        // a deleted item with a pass over all it holds.
        _badges.erase(std::remove(_badges.begin(), _badges.end(), badge), _badges.end());
        badge->setMembers({});
        badge->hide();
        _spareBadges.push_back(badge);
        for (MyGraphicsItem* member : members) {
            member->setParentItem(nullptr);
            _showAlone(member);
        }
        return;
    }
    QPointF sum;
    for (MyGraphicsItem* member : members) {
        if (member->parentItem() != _groupHolder())
            member->setParentItem(_groupHolder());
        sum += iconCentreOf(member, _viewScale);
    }
    badge->setPos(sum / double(members.size()));
    badge->setMembers(std::move(members));
    _indexBadge(badge);
}

void MyGraphicsScene::_addBadge(std::vector<MyGraphicsItem*> members, const QPointF& centre)
{
    MapGroupBadge* badge = nullptr;
    if (_spareBadges.empty()) {
        badge = new MapGroupBadge(std::move(members), MapItemGroups::itemFactor(_viewScale));
        addItem(badge);
    } else {
        badge = _spareBadges.back();
        _spareBadges.pop_back();
        badge->setMembers(std::move(members));
        badge->show();
    }
    badge->setPos(centre);
    _badges.push_back(badge);
    _indexBadge(badge);
}

void MyGraphicsScene::_indexBadge(MapGroupBadge* badge)
{
    if (_badgeOfItemKnown) {
        for (const MyGraphicsItem* member : badge->members())
            _badgeOfItem.insert(member, badge);
    }
}

void MyGraphicsScene::_showAlone(MyGraphicsItem* item)
{
    // Its label shows when it covers nothing shown.
    const QRectF label = item->mapRectToScene(item->labelRect());
    const QList<QGraphicsItem*> under = items(label, Qt::IntersectsItemBoundingRect);
    item->setLabelShown(std::none_of(under.begin(), under.end(), [item](QGraphicsItem* other) {
        return other != item && other->type() != MapGroupHolder::Type;
    }));
}
