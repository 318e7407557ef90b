// The badge of a group of overlapping items: its count, its painting and the zoom of a press.
#include "mapgroupbadge.h"

#include "mapitemgroups.h"
#include "maplivestateoverlay.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

// The side is fixed here, with factor turning the badge's size into scene units, and setMembers
// leaves it as it is.
MapGroupBadge::MapGroupBadge(std::vector<MyGraphicsItem*> members, double factor)
    : _members(std::move(members)), _side(MapItemGroups::BadgeSide * factor)
{
    // Above the items it covers.
    setZValue(1);
}

QRectF MapGroupBadge::boundingRect() const
{
    // Centred on the origin, so the position the scene gives the badge is its middle.
    return QRectF(-_side / 2, -_side / 2, _side, _side);
}

void MapGroupBadge::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    auto* owner = qobject_cast<MyGraphicsScene*>(scene());
    if (!owner)
        return;
    // The badge is drawn in device pixels, with the world transform taken off, so the pixmap is
    // not scaled a second time. The transform is put back afterwards for whatever is painted next.
    const QTransform world = painter->worldTransform();
    const QRectF device = world.mapRect(boundingRect());
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QPixmap pixmap = owner->badgePixmap(count(), qRound(device.width()), ratio, look());
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(device.topLeft().toPoint(), pixmap);
    painter->setWorldTransform(world);
}

void MapGroupBadge::setMembers(std::vector<MyGraphicsItem*> members)
{
    _members = std::move(members);
    // The looks are matched to members by index, so both caches must go with the old list. The
    // next look() fills them again.
    _memberLooks.clear();
    std::fill(std::begin(_lookCounts), std::end(_lookCounts), 0);
    update();
}

LiveStateMark::Look MapGroupBadge::look() const
{
    // Empty looks beside a non-empty member list mean that nothing has been read yet, so this pass
    // runs once per member list.
    if (_memberLooks.empty() && !_members.empty()) {
        _memberLooks.reserve(_members.size());
        for (const MyGraphicsItem* item : _members) {
            const EMapTreeNode* node = item->node();
            const LiveStateMark::Look look =
                node ? MapLiveStateOverlay::lookOf(node) : LiveStateMark::Unknown;
            _memberLooks.push_back(quint8(look));
            ++_lookCounts[look];
        }
    }
    // Looks are numbered from the plainest to the most serious.
    for (int look = LiveStateMark::Alarm; look > LiveStateMark::Unknown; --look) {
        // The first look with a count wins: three Unknown members and one Alarm give Alarm.
        if (_lookCounts[look] > 0)
            return LiveStateMark::Look(look);
    }
    return LiveStateMark::Unknown;
}

void MapGroupBadge::memberChanged(const MyGraphicsItem* member)
{
    // Not drawn yet: the look is read when it is.
    if (_memberLooks.empty())
        return;
    const auto it = std::find(_members.begin(), _members.end(), member);
    if (it == _members.end())
        return;
    // The index found in _members is valid here because look() fills both lists in the same order.
    quint8& known = _memberLooks[size_t(it - _members.begin())];
    const EMapTreeNode* node = member->node();
    const auto now = quint8(node ? MapLiveStateOverlay::lookOf(node) : LiveStateMark::Unknown);
    if (now == known)
        return;
    // Read before the counts move. If one of two Alarm members recovers, the look stays Alarm and
    // nothing is repainted.
    const LiveStateMark::Look before = look();
    --_lookCounts[known];
    ++_lookCounts[now];
    known = now;
    if (look() != before)
        update();
}

void MapGroupBadge::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored press goes on to what lies under the badge.
        event->ignore();
        return;
    }
    event->accept();
    if (auto* owner = qobject_cast<MyGraphicsScene*>(scene()))
        owner->zoomIntoGroup(this);
}

MapGroupHolder::MapGroupHolder()
{
    setFlags(ItemClipsChildrenToShape | ItemHasNoContents);
    // Children of a hidden parent are hidden without being marked so themselves, which is why an
    // item shows again once it is taken out of the holder.
    setVisible(false);
}
