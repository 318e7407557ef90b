// The item of one child node (channel, hot region) on a picture map: icon, label and frames.
#pragma once

#include "znelectronicmappage_global.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QString>

#include <emaptreenode.h>

class QWidget;

// Stands for one node of the map tree; its position is the node's PositionRole. The label
// width is measured once with the view's font and kept until the name changes.
//
// Inside a MyGraphicsScene the item hears about its node through the scene (renames, clicks
// elsewhere, removal), which keeps one connection per node instead of two per item: an
// item added to another scene does not follow renames or clicks by itself.
class ZNEMAPPAGE_EXPORT MyGraphicsItem : public QGraphicsObject
{
    Q_OBJECT

public:
    enum
    {
        Type = UserType + 1
    };

    // view: the customized map view whose font measures the label; not owned and must
    // outlive the item. node: not owned, may be null; the item never touches it once the
    // tree has destroyed it.
    MyGraphicsItem(QWidget* view, EMapTreeNode* node);
    ~MyGraphicsItem() override;

    // The node, or null when there is none or it has been destroyed.
    EMapTreeNode* node() const { return _node.data(); }
    bool isHovered() const { return _hovered; }
    // Whether the label shows without hover or selection: the scene leaves out labels that
    // would cover other items (a hovered or selected item always shows its label).
    bool isLabelShown() const { return _labelShown; }
    void setLabelShown(bool shown);
    // The label drawn now: the node's display name as last reported.
    const QString& label() const { return _label; }

    // The icon rectangle (25 x 25 at the left of the item's rectangle) and the label
    // rectangle (from 27 pixels right of the left edge to the right edge; on the 4K skin 5
    // pixels further right and 10 pixels higher), in item coordinates, as drawn at the
    // scene's view scale: the item keeps its size on screen, so at scale s they are those
    // rectangles scaled by 1 / s about the item's origin. The bounding rectangle is the
    // item's rectangle at scale 1 and below, and the drawn one zoomed out.
    QRectF iconRect() const;
    QRectF labelRect() const;
    // The item's rectangle at scale 1: icon and label as laid out, centred on the origin.
    QRectF itemRect() const { return _baseRect(); }
    // The scene's view scale is about to change: the bounding rectangle follows it.
    void prepareScaleChange();

    // The geometry width w for a label: 25 without text, else its textWidth plus 26.
    static int measuredWidth(const QFontMetrics& metrics, const QString& label);
    // The width of a label's text as the geometry counts it: measured with spaces as "a" and
    // "aa" appended, right edge minus left edge. Safe on any thread with metrics of its own.
    static int textWidth(const QFontMetrics& metrics, const QString& label);
    // icon scaled to 25 x 25 (ignoring its aspect ratio, fast transformation), scaled once
    // per pixmap for the process; null for null.
    static QPixmap scaledIcon(const QPixmap& icon);

public slots:
    // The node's name changed: the geometry follows the new name.
    void onNodeDisplayNameChanged(EMapTreeNode* node, const QString& name);
    // The node was clicked elsewhere (the left bar's map tree): this item alone is selected.
    void onNodeClicked();

public:
    int type() const override { return Type; }
    QRectF boundingRect() const override;
    // The icon, and the label when it shows, at the size they are drawn at the scene's view
    // scale (they keep their size on screen when zoomed in past scale 1).
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    // The scene gives the items of a map the widths it measured for all at once.
    friend class MyGraphicsScene;

    int _width() const;
    // Whether the label has a text whose width is not known yet.
    bool _waitsForWidth() const { return _cachedWidth < 0 && !_label.isEmpty(); }
    // The label's textWidth, measured elsewhere with the scene's font.
    void _setTextWidth(int width);
    QRectF _baseRect() const;
    double _shownFactor() const;

    QWidget* _view;
    QPointer<EMapTreeNode> _node;
    QString _label;
    // The bounding width w for _label; -1 until measured.
    mutable int _cachedWidth = -1;
    bool _hovered = false;
    bool _labelShown = true;
};
