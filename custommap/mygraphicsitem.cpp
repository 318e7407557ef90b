// The item of one child node on a picture map: geometry, painting, hover, clamping, selection.
#include "mygraphicsitem.h"

#include "mapitemgroups.h"
#include "mapitempixmaps.h"
#include "maplivestateoverlay.h"
#include "mygraphicsscene.h"

#include <skinmgr.h>
#include <zntext.h>

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStaticText>
#include <QStyleOptionGraphicsItem>
#include <QTextOption>
#include <QWidget>

#include <cmath>

namespace {

// Sizes of the default skin; the 4K skin doubles them together with its font, so that icon
// and label keep their proportions.
constexpr int BaseIconSize = 25;
constexpr int BaseIconTop = -12;
constexpr int BaseLabelOffset = 27;
constexpr int BaseLabelMargin = 26;

int skinScaled(int pixels)
{
    return pixels * znSkinMgr()->scale();
}

// Icons come from the skin in their own size; every item of a kind shows the same one, so
// each is scaled once for the process rather than on every paint. Under Qt's own scaling the
// copy keeps the source's extra pixels.
QPixmap scaledIconOf(const QPixmap& icon)
{
    const qreal ratio = icon.devicePixelRatio();
    const QSize size = QSize(BaseIconSize, BaseIconSize) * (skinScaled(1) * ratio);
    if (icon.isNull() || icon.size() == size)
        return icon;
    static QHash<qint64, QPixmap> s_scaled;
    const auto it = s_scaled.constFind(icon.cacheKey());
    if (it != s_scaled.constEnd() && it.value().size() == size)
        return it.value();
    // A skin reload brings new pixmaps; the few old ones are not worth keeping.
    if (s_scaled.size() > 32)
        s_scaled.clear();
    QPixmap scaled = icon.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(ratio);
    s_scaled.insert(icon.cacheKey(), scaled);
    return scaled;
}

void drawIconFrame(QPainter* painter, const QRect& rect, const QColor& colour)
{
    painter->save();
    painter->setPen(QPen(QBrush(colour), 2, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}

// The label rectangle inside an integer bounding rectangle.
QRect labelRectIn(const QRect& bounds)
{
    return QRect(QPoint(bounds.left() + skinScaled(BaseLabelOffset), bounds.top()),
                 bounds.bottomRight());
}

// r shrunk about the item's origin by factor: where the item draws r at a scale past 1.
QRectF shrunk(const QRectF& r, double factor)
{
    return factor == 1 ? r : QRectF(r.topLeft() * factor, r.size() * factor);
}

} // namespace

QPixmap MyGraphicsItem::scaledIcon(const QPixmap& icon)
{
    return scaledIconOf(icon);
}

MyGraphicsItem::MyGraphicsItem(QWidget* view, EMapTreeNode* node)
    : QGraphicsObject(nullptr), _view(view), _node(node)
{
    setAcceptHoverEvents(true);
    if (node)
        _label = node->name();
}

MyGraphicsItem::~MyGraphicsItem()
{
    // The scene's index of items by node must not keep a dead item.
    if (auto* owner = qobject_cast<MyGraphicsScene*>(scene()))
        owner->_forgetItem(this);
}

QRectF MyGraphicsItem::iconRect() const
{
    const QRect bounds = _baseRect().toRect();
    const int size = skinScaled(BaseIconSize);
    return shrunk(QRectF(bounds.left(), skinScaled(BaseIconTop), size, size), _shownFactor());
}

QRectF MyGraphicsItem::labelRect() const
{
    return shrunk(QRectF(labelRectIn(_baseRect().toRect())), _shownFactor());
}

void MyGraphicsItem::prepareScaleChange()
{
    prepareGeometryChange();
}

double MyGraphicsItem::_shownFactor() const
{
    const auto* owner = qobject_cast<const MyGraphicsScene*>(scene());
    return owner ? MapItemGroups::itemFactor(owner->viewScale()) : 1;
}

QRectF MyGraphicsItem::_baseRect() const
{
    const int w = _width();
    return QRectF(-(w / 2), skinScaled(BaseIconTop), w, skinScaled(BaseIconSize));
}

int MyGraphicsItem::measuredWidth(const QFontMetrics& metrics, const QString& label)
{
    if (label.isEmpty())
        return skinScaled(BaseIconSize);
    return textWidth(metrics, label) + skinScaled(BaseLabelMargin);
}

int MyGraphicsItem::textWidth(const QFontMetrics& metrics, const QString& label)
{
    // Measured wider than drawn, so that the label never touches what lies to its right.
    QString text = label;
    text.replace(QLatin1Char(' '), QLatin1Char('a'));
    text += QLatin1String("aa");
    const QRect r = metrics.boundingRect(text);
    return r.right() - r.left();
}

int MyGraphicsItem::_width() const
{
    if (_cachedWidth < 0) {
        if (_label.isEmpty())
            _cachedWidth = skinScaled(BaseIconSize);
        else if (auto* owner = qobject_cast<MyGraphicsScene*>(scene()))
            _cachedWidth = owner->labelWidth(ZnText::displayPrefix(_label));
        else
            _cachedWidth = measuredWidth(_view ? _view->fontMetrics() : QFontMetrics(QFont()),
                                         ZnText::displayPrefix(_label));
    }
    return _cachedWidth;
}

void MyGraphicsItem::_setTextWidth(int width)
{
    _cachedWidth = width + skinScaled(BaseLabelMargin);
}

QRectF MyGraphicsItem::boundingRect() const
{
    // Zoomed out, the item takes more of the scene than its own size; zoomed in, it is
    // drawn inside its own size (and the index needs no update on those zoom steps).
    const double factor = _shownFactor();
    return factor > 1 ? shrunk(_baseRect(), factor) : _baseRect();
}

QPainterPath MyGraphicsItem::shape() const
{
    QPainterPath path;
    if (_labelShown || _hovered || isSelected())
        path.addRect(shrunk(_baseRect(), _shownFactor()));
    else
        path.addRect(iconRect());
    return path;
}

void MyGraphicsItem::setLabelShown(bool shown)
{
    if (shown == _labelShown)
        return;
    _labelShown = shown;
    update();
}

void MyGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const EMapTreeNode* node = _node.data();
    if (!node)
        return;
    auto* owner = qobject_cast<MyGraphicsScene*>(scene());
    const QTransform world = painter->worldTransform();
    const bool scaleOnly = world.type() <= QTransform::TxScale && world.m11() == world.m22();
    // The item keeps its size on screen at every zoom, so that items that overlap come apart
    // as the operator zooms in; never drawn beyond its bounding rectangle.
    const double factor =
        scaleOnly && world.m11() > 0
            ? qMin(MapItemGroups::itemFactor(world.m11()), qMax(1.0, _shownFactor()))
            : 1;
    const QRect bounds = _baseRect().toRect();
    const QRect iconBox(bounds.left(), bounds.top(), skinScaled(BaseIconSize), bounds.height());
    const QRectF icon = shrunk(QRectF(iconBox), factor);
    const bool selected = option->state & QStyle::State_Selected;
    const qreal ratio = painter->device()->devicePixelRatioF();
    if (owner && scaleOnly) {
        // Drawn without a scaling transformation from a copy made for the size on screen:
        // the skin's vector image where there is one, so the icon is sharp at every zoom.
        const QRect device = world.mapRect(icon).toRect();
        const QPixmap pixmap =
            owner->pixmaps().icon(node->kind(), owner->iconFor(node), device.size(), ratio);
        if (!pixmap.isNull()) {
            painter->setWorldTransform(QTransform());
            painter->drawPixmap(device.topLeft(), pixmap);
            painter->setWorldTransform(world);
        }
    } else {
        const QPixmap pixmap =
            owner ? owner->iconFor(node)
                  : scaledIcon(node->data(EMapTreeNode::IconRole).value<QPixmap>());
        if (!pixmap.isNull())
            painter->drawPixmap(icon, pixmap, QRectF(pixmap.rect()));
    }
    if (owner)
        owner->liveStateOverlay()->paintItem(painter, node, icon);
    if (factor != 1) {
        painter->save();
        painter->scale(factor, factor);
    }
    if (_hovered)
        drawIconFrame(painter, iconBox, QColor(51, 153, 255));
    // Drawn after the hover frame, so that a hovered selected item shows red.
    if (selected)
        drawIconFrame(painter, iconBox, QColor(255, 0, 0));
    if (factor != 1)
        painter->restore();
    if (!_labelShown && !_hovered && !selected)
        return;
    const QRectF label = shrunk(QRectF(labelRectIn(bounds)), factor);
    // Measured and drawn from a bounded prefix: a name read from a file can be of any length.
    const QString shown = ZnText::displayPrefix(_label);
    if (owner && scaleOnly) {
        // Laid out and haloed once, then copied: readable on light and dark plans alike.
        const QRectF device = world.mapRect(label);
        const QPixmap pixmap =
            owner->pixmaps().label(shown, QRectF(labelRectIn(bounds)).size(), owner->labelFont(),
                                   world.m11() * factor, ratio, painter->pen().color());
        const int margin = MapItemPixmaps::HaloMargin;
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(
            QPointF(std::round(device.left()) - margin, std::round(device.top()) - margin), pixmap);
        painter->setWorldTransform(world);
    } else {
        painter->drawText(label, shown, QTextOption(Qt::AlignLeft | Qt::AlignHCenter));
    }
}

void MyGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    _hovered = true;
    QGraphicsObject::hoverEnterEvent(event);
}

void MyGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    _hovered = false;
    QGraphicsObject::hoverLeaveEvent(event);
}

QVariant MyGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Taken out of its scene (kept for the map's next showing) it gets no hover leave.
    if (change == ItemSceneChange)
        _hovered = false;
    if (change != ItemPositionChange || !scene())
        return QGraphicsObject::itemChange(change, value);
    // Keep the whole item, at its own size, inside the scene rectangle; when a range is empty
    // the upper bound wins. Zoomed out the item takes more of the scene than its own size, and
    // a plan fitted into a small view would otherwise push every item off its place.
    QPointF p = value.toPointF();
    const QRectF r = scene()->sceneRect();
    const QRectF bounds = _baseRect();
    const int hw = int(bounds.width() / 2);
    const int hh = int(bounds.height() / 2);
    p.setX(qMin(qMax(p.x(), r.left() + hw), r.right() - hw));
    p.setY(qMin(qMax(p.y(), r.top() + hh), r.bottom() - hh));
    if (EMapTreeNode* node = _node.data())
        node->setData(EMapTreeNode::PositionRole, p);
    return p;
}

void MyGraphicsItem::onNodeDisplayNameChanged(EMapTreeNode*, const QString& name)
{
    if (name == _label)
        return;
    // The bounding rectangle follows the name: the scene's index must learn of it first.
    prepareGeometryChange();
    _label = name;
    _cachedWidth = -1;
    update();
}

void MyGraphicsItem::onNodeClicked()
{
    if (auto* owner = qobject_cast<MyGraphicsScene*>(scene())) {
        owner->selectItem(this);
    } else if (QGraphicsScene* other = scene()) {
        other->clearSelection();
        setSelected(true);
    }
}
