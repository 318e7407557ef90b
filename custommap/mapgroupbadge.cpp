// The badge of a group of overlapping items: its count, its painting and the zoom of a press.
#include "mapgroupbadge.h"

#include "mapitemgroups.h"
#include "mygraphicsscene.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

MapGroupBadge::MapGroupBadge(std::vector<MyGraphicsItem*> members, double factor)
    : _members(std::move(members)), _side(MapItemGroups::BadgeSide * factor)
{
    // Above the items it covers.
    setZValue(1);
}

QRectF MapGroupBadge::boundingRect() const
{
    return QRectF(-_side / 2, -_side / 2, _side, _side);
}

void MapGroupBadge::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    auto* owner = qobject_cast<MyGraphicsScene*>(scene());
    if (!owner)
        return;
    const QTransform world = painter->worldTransform();
    const QRectF device = world.mapRect(boundingRect());
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QPixmap pixmap = owner->badgePixmap(count(), qRound(device.width()), ratio);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(device.topLeft().toPoint(), pixmap);
    painter->setWorldTransform(world);
}

void MapGroupBadge::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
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
    setVisible(false);
}
