// The cone of a camera's field of view on a picture map and its three handles.
#include "mapfieldofviewitem.h"

#include "mapitemgroups.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The point at bearing degrees (clockwise from up) and distance from the origin; y points
// down on the plan.
QPointF along(double bearing, double distance)
{
    const double r = bearing * Pi / 180;
    return QPointF(std::sin(r) * distance, -std::cos(r) * distance);
}

// The bearing of p from the origin, 0 to below 360.
double bearingOf(const QPointF& p)
{
    return EMapFieldOfView::normalisedDirection(std::atan2(p.x(), -p.y()) * 180 / Pi);
}

// Below this many pixels across a cone is not worth drawing.
constexpr double MinDrawnPixels = 2;

const QColor ConeFill(255, 153, 0, 56);
const QColor ConeLine(255, 128, 0, 150);
const QColor HandleLine(255, 128, 0);

} // namespace

int MapFieldOfViewItem::s_count = 0;

MapFieldOfViewItem::MapFieldOfViewItem(EMapTreeNode* node, MyGraphicsItem* parent)
    : QGraphicsItem(parent), _node(node)
{
    ++s_count;
    setFlag(ItemStacksBehindParent);
    setAcceptedMouseButtons(Qt::LeftButton);
    sync();
}

MapFieldOfViewItem::~MapFieldOfViewItem()
{
    --s_count;
}

void MapFieldOfViewItem::sync()
{
    const EMapFieldOfView fov = _node ? _node->fieldOfView() : EMapFieldOfView();
    if (fov == _fov && !_cone.isEmpty())
        return;
    prepareGeometryChange();
    _fov = fov;
    const double r = fov.range;
    QPainterPath path;
    if (fov.angle >= EMapFieldOfView::MaxAngle) {
        path.addEllipse(QPointF(), r, r);
    } else {
        // Qt's arcs run counter-clockwise from three o'clock.
        path.moveTo(0, 0);
        path.arcTo(QRectF(-r, -r, 2 * r, 2 * r), 90 - fov.direction - fov.angle / 2, fov.angle);
        path.closeSubpath();
    }
    _cone = path;
    _bounds = path.boundingRect();
}

void MapFieldOfViewItem::setEditable(bool editable)
{
    if (editable == _editable)
        return;
    prepareGeometryChange();
    _editable = editable;
    _dragged = NoHandle;
}

double MapFieldOfViewItem::_handleRadius() const
{
    const auto* owner = qobject_cast<const MyGraphicsScene*>(scene());
    return HandleRadius * MapItemGroups::itemFactor(owner ? owner->viewScale() : 1);
}

QPointF MapFieldOfViewItem::handlePos(Handle handle) const
{
    switch (handle) {
    case TurnHandle:
        return along(_fov.direction, _fov.range / 2);
    case WidenHandle:
        return along(_fov.direction + _fov.angle / 2, _fov.range);
    case LengthenHandle:
        return along(_fov.direction, _fov.range);
    default:
        return QPointF();
    }
}

QRectF MapFieldOfViewItem::boundingRect() const
{
    if (!_editable)
        return _bounds;
    const double h = _handleRadius() + 1;
    return _bounds.adjusted(-h, -h, h, h);
}

QPainterPath MapFieldOfViewItem::shape() const
{
    QPainterPath path;
    if (!_editable)
        return path;
    const double h = _handleRadius();
    for (Handle handle : {TurnHandle, WidenHandle, LengthenHandle})
        path.addEllipse(handlePos(handle), h, h);
    return path;
}

void MapFieldOfViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const double pixels = option->levelOfDetailFromTransform(painter->worldTransform());
    if (_fov.range * 2 * pixels < MinDrawnPixels && !_editable)
        return;
    painter->setPen(QPen(ConeLine, 0));
    painter->setBrush(ConeFill);
    painter->drawPath(_cone);
    if (!_editable)
        return;
    const double h = _handleRadius();
    painter->setPen(QPen(HandleLine, 0));
    painter->setBrush(Qt::white);
    for (Handle handle : {TurnHandle, WidenHandle, LengthenHandle})
        painter->drawEllipse(handlePos(handle), h, h);
}

MapFieldOfViewItem::Handle MapFieldOfViewItem::_handleAt(const QPointF& pos) const
{
    const double h = _handleRadius();
    // The lengthen handle lies over the others when the cone is small: it wins.
    for (Handle handle : {LengthenHandle, WidenHandle, TurnHandle}) {
        const QPointF d = pos - handlePos(handle);
        if (d.x() * d.x() + d.y() * d.y() <= h * h)
            return handle;
    }
    return NoHandle;
}

void MapFieldOfViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    _dragged = _editable && _node ? _handleAt(event->pos()) : NoHandle;
    if (_dragged == NoHandle) {
        event->ignore();
        return;
    }
    event->accept();
}

void MapFieldOfViewItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (_dragged == NoHandle || !_node)
        return;
    const QPointF p = event->pos();
    switch (_dragged) {
    case TurnHandle:
        _node->setData(EMapTreeNode::FovDirectionRole, bearingOf(p));
        break;
    case WidenHandle: {
        // Twice the pointer's angle off the direction, either side.
        double off = std::fabs(bearingOf(p) - _fov.direction);
        if (off > 180)
            off = 360 - off;
        _node->setData(EMapTreeNode::FovAngleRole,
                       std::clamp(2 * off, EMapFieldOfView::MinAngle, EMapFieldOfView::MaxAngle));
        break;
    }
    case LengthenHandle: {
        // The pointer's distance along the direction.
        const QPointF axis = along(_fov.direction, 1);
        const double distance = p.x() * axis.x() + p.y() * axis.y();
        _node->setData(EMapTreeNode::FovRangeRole,
                       std::clamp(distance, EMapFieldOfView::MinRange, EMapFieldOfView::MaxRange));
        break;
    }
    default:
        break;
    }
    // The node's report rebuilds the cone (MapFieldsOfView); a node outside a tree does not
    // report.
    sync();
}

void MapFieldOfViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    _dragged = NoHandle;
    event->accept();
}
