// The item of one child node on a picture map: geometry, painting, hover, clamping, selection.
#include "mygraphicsitem.h"

#include "maplivestateoverlay.h"
#include "mygraphicsscene.h"

#include <skinmgr.h>
#include <zntext.h>

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QStaticText>
#include <QStyleOptionGraphicsItem>
#include <QTextOption>
#include <QWidget>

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
    const QRect bounds = boundingRect().toRect();
    const int size = skinScaled(BaseIconSize);
    return QRectF(bounds.left(), skinScaled(BaseIconTop), size, size);
}

QRectF MyGraphicsItem::labelRect() const
{
    return QRectF(labelRectIn(boundingRect().toRect()));
}

int MyGraphicsItem::measuredWidth(const QFontMetrics& metrics, const QString& label)
{
    if (label.isEmpty())
        return skinScaled(BaseIconSize);
    // Measured wider than drawn, so that the label never touches what lies to its right.
    QString text = label;
    text.replace(QLatin1Char(' '), QLatin1Char('a'));
    text += QLatin1String("aa");
    const QRect r = metrics.boundingRect(text);
    return r.right() - r.left() + skinScaled(BaseLabelMargin);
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

QRectF MyGraphicsItem::boundingRect() const
{
    const int w = _width();
    return QRectF(-(w / 2), skinScaled(BaseIconTop), w, skinScaled(BaseIconSize));
}

void MyGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const EMapTreeNode* node = _node.data();
    if (!node)
        return;
    const QRect bounds = option->rect;
    const QRect icon(bounds.left(), bounds.top(), skinScaled(BaseIconSize), bounds.height());
    auto* owner = qobject_cast<MyGraphicsScene*>(scene());
    const QTransform world = painter->worldTransform();
    if (owner && world.type() == QTransform::TxScale && world.m11() == world.m22()) {
        // A zoomed view would scale the icon on every paint of every item: draw a copy made
        // for the view's scale at device pixels instead.
        const QRect device = world.mapRect(QRectF(icon)).toRect();
        const QPixmap pixmap = owner->deviceIconFor(node, device.size());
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
            painter->drawPixmap(icon, pixmap);
    }
    if (owner)
        owner->liveStateOverlay()->paintItem(painter, node, QRectF(icon));
    if (_hovered)
        drawIconFrame(painter, icon, QColor(51, 153, 255));
    // Drawn after the hover frame, so that a hovered selected item shows red.
    if (option->state & QStyle::State_Selected)
        drawIconFrame(painter, icon, QColor(255, 0, 0));
    const QRectF label(labelRectIn(bounds));
    // Measured and drawn from a bounded prefix: a name read from a file can be of any length.
    const QString shown = ZnText::displayPrefix(_label);
    if (owner) {
        // The same layout as drawText with the option, kept between paints.
        painter->drawStaticText(label.topLeft(), owner->labelText(shown, label.width()));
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
    if (change != ItemPositionChange || !scene())
        return QGraphicsObject::itemChange(change, value);
    // Keep the whole item inside the scene rectangle; when a range is empty the upper
    // bound wins.
    QPointF p = value.toPointF();
    const QRectF r = scene()->sceneRect();
    const QRectF bounds = boundingRect();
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
