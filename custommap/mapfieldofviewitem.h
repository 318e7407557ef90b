// A camera's field of view on a picture map: a translucent cone under its icon, with handles
// to turn, widen and lengthen it in the edit state.
#pragma once

#include "znelectronicmappage_global.h"

#include <QGraphicsItem>
#include <QPainterPath>
#include <QPointer>

#include <emaptreenode.h>

class MyGraphicsItem;

// A child of the camera's MyGraphicsItem, stacked behind it: it moves with the item and hides
// with it when a zoomed-out plan groups the item into a badge, so a grouped camera costs no
// drawing. The apex is the camera's position; the range is in scene units. The cone itself
// takes no mouse presses; with handles shown (setEditable) the three handles do, and a drag
// of one writes the node's direction, angle or range at every step.
class ZNEMAPPAGE_EXPORT MapFieldOfViewItem : public QGraphicsItem
{
public:
    enum
    {
        Type = UserType + 10
    };
    enum Handle
    {
        NoHandle = -1,
        TurnHandle,
        WidenHandle,
        LengthenHandle,
    };
    // The handles' radius on screen, in pixels, at every zoom.
    static constexpr double HandleRadius = 6;

    // node: the camera (not owned; never touched once destroyed).
    MapFieldOfViewItem(EMapTreeNode* node, MyGraphicsItem* parent);
    ~MapFieldOfViewItem() override;
    // How many cones exist in the process, in any scene or out of one.
    static int count() { return s_count; }

    EMapTreeNode* node() const { return _node.data(); }
    // Rebuilds the cone from the node's field of view.
    void sync();
    // Whether the handles show and can be dragged.
    bool isEditable() const { return _editable; }
    void setEditable(bool editable);
    // The centre of a handle in item coordinates (the camera at the origin), at the scene's
    // view scale.
    QPointF handlePos(Handle handle) const;
    // The cone's outline in item coordinates.
    const QPainterPath& cone() const { return _cone; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    // The handles when editable, else nothing: presses on the cone reach what lies under it.
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    double _handleRadius() const;
    Handle _handleAt(const QPointF& pos) const;

    QPointer<EMapTreeNode> _node;
    EMapFieldOfView _fov;
    QPainterPath _cone;
    QRectF _bounds;
    bool _editable = false;
    Handle _dragged = NoHandle;
    static int s_count;
};
