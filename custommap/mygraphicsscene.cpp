// The scene of a picture map: items of the map's children, background, drops and gestures.
#include "mygraphicsscene.h"

#include "customizemapview.h"
#include "maplivestateoverlay.h"
#include "mygraphicsitem.h"
#include "mygraphicsview.h"

#include <emapplanrect.h>
#include <modalsection.h>
#include <paramsmgr.h>
#include <znmessagebox.h>

#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QTextOption>

namespace {

// Enough for every name of a large tree; beyond it the cache starts over.
constexpr int LabelCacheLimit = 200000;
// Laid-out labels kept for painting: more than a whole-map frame of a large map draws.
constexpr int LabelTextCacheLimit = 20000;

// The node's clicked() and the scene's relay as method indices: connecting by them allocates
// no slot object and compares no signatures, which matters with one connection per item.
int clickedSignal()
{
    static const int s_index = QMetaMethod::fromSignal(&EMapTreeNode::clicked).methodIndex();
    return s_index;
}

int clickedRelay()
{
    static const int s_index = MyGraphicsScene::staticMetaObject.indexOfSlot("onNodeClicked()");
    return s_index;
}

} // namespace

MyGraphicsScene::MyGraphicsScene(CustomizeMapView* view)
    : QGraphicsScene(view), _view(view), _labelTexts(LabelTextCacheLimit),
      _liveStateOverlay(new MapLiveStateOverlay(this))
{}

MyGraphicsScene::~MyGraphicsScene()
{
    // Items call back into this class while they die; the base would delete them too late.
    _clearItems();
}

void MyGraphicsScene::setMapNode(EMapTreeNode* node)
{
    _disconnectMap();
    if (!node)
        return;
    _clearItems();
    connect(node, SIGNAL(imagePathChanged(EMapTreeNode*)), this, SLOT(update()));
    // The picture is decoded on a worker: it shows when it is ready.
    connect(node, SIGNAL(pictureChanged(EMapTreeNode*)), this, SLOT(update()));
    connect(node, &QObject::destroyed, this, &MyGraphicsScene::onMapNodeDestroyed);
    EMapTree* tree = node->tree();
    if (tree != _tree) {
        if (_tree)
            disconnect(_tree, nullptr, this, nullptr);
        _tree = tree;
        if (tree) {
            connect(tree, &EMapTree::dataChanged, this, &MyGraphicsScene::onEMapTreeDataChanged);
            connect(tree, &EMapTree::nodeRemoved, this, &MyGraphicsScene::onEMapTreeNodeRemoved);
            connect(tree, &EMapTree::aboutToReload, this,
                    &MyGraphicsScene::onEMapTreeAboutToReload);
        }
    }
    if (_labelFont != _view->font()) {
        _labelFont = _view->font();
        _labelWidths.clear();
        _labelTexts.clear();
    }
    // A skin changed meanwhile shows with the next map.
    _icons.clear();
    _deviceIcons.clear();

    const QVector<EMapTreeNode*>& children = node->childs(false);
    _items.reserve(children.size());
    for (EMapTreeNode* child : children)
        addNodeItem(child);

    setSceneRect(_planRectFor(node));
    _mapNode = node;
    update();
}

void MyGraphicsScene::clearMap()
{
    _disconnectMap();
    _clearItems();
    _mapNode = nullptr;
    update();
}

MyGraphicsItem* MyGraphicsScene::addNodeItem(EMapTreeNode* node)
{
    if (!node)
        return nullptr;
    auto* item = new MyGraphicsItem(_view, node);
    item->setFlags(itemFlags());
    // Not in the scene yet: the stored position is taken as it is, without clamping.
    item->setPos(node->data(EMapTreeNode::PositionRole).toPointF());
    addItem(item);
    auto it = _items.find(node);
    if (it == _items.end()) {
        _items.insert(node, item);
        QMetaObject::connect(node, clickedSignal(), this, clickedRelay());
    } else {
        // A second item of the same node: the newest one hears the node's reports.
        it.value() = item;
    }
    return item;
}

void MyGraphicsScene::moveNodeItem(EMapTreeNode* node, QPointF pos)
{
    if (!node)
        return;
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* each : all) {
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        if (item && item->node() == node)
            item->setPos(pos);
    }
    update();
}

MyGraphicsItem* MyGraphicsScene::findItem(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    const QVariant wanted(id);
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* each : all) {
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        if (item && item->node() && item->node()->data(EMapTreeNode::ChannelIdRole) == wanted)
            return item;
    }
    return nullptr;
}

MyGraphicsItem* MyGraphicsScene::itemOf(const EMapTreeNode* node) const
{
    if (!node)
        return nullptr;
    MyGraphicsItem* item = _items.value(node, nullptr);
    // A key may outlive its node when the tree was destroyed behind our back.
    return item && item->node() == node ? item : nullptr;
}

void MyGraphicsScene::selectItem(MyGraphicsItem* item)
{
    clearSelection();
    if (item)
        item->setSelected(true);
}

void MyGraphicsScene::deleteSelectedItems()
{
    // The question boxes run event loops, and each deletion changes the selection: walk a
    // copy, and re-check every item and node after a question.
    // A reload waits until the last question is answered.
    const ModalSection section;
    QList<QPointer<MyGraphicsItem>> selection;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* each : selected) {
        if (auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each))
            selection.append(item);
    }
    for (const QPointer<MyGraphicsItem>& item : std::as_const(selection)) {
        if (!item)
            continue;
        QPointer<EMapTreeNode> node = item->node();
        if (!node)
            continue;
        if (node->data(EMapTreeNode::KindRole).toInt() == EMapTreeNode::KindHotRegion) {
            const int answer = ZnMessageBox::information(
                _view, tr("Are you sure about deleting this hot region?"), znParamsMgr()->appName(),
                QMessageBox::Yes | QMessageBox::No, 0);
            if (answer != QMessageBox::Yes || !item || !node || item->scene() != this)
                continue;
        }
        _removeItem(item);
        if (EMapTree* tree = node->tree())
            tree->deleteNode(node, false);
        // Removed from the tree, destroyed later: the pointer still identifies the node.
        _view->notifyNodeDeleted(node);
    }
    update();
}

QGraphicsItem::GraphicsItemFlags MyGraphicsScene::itemFlags() const
{
    if (_view->state() == ZN::STATE_EDIT)
        return QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable |
               QGraphicsItem::ItemIsFocusable | QGraphicsItem::ItemSendsGeometryChanges;
    return QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable;
}

void MyGraphicsScene::updateItemFlags()
{
    const QGraphicsItem::GraphicsItemFlags flags = itemFlags();
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* each : all) {
        if (auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each))
            item->setFlags(flags);
    }
    update();
}

int MyGraphicsScene::labelWidth(const QString& label)
{
    if (label.isEmpty())
        return MyGraphicsItem::measuredWidth(_view->fontMetrics(), label);
    if (_labelFont != _view->font()) {
        _labelFont = _view->font();
        _labelWidths.clear();
    }
    const auto it = _labelWidths.constFind(label);
    if (it != _labelWidths.constEnd())
        return it.value();
    if (_labelWidths.size() >= LabelCacheLimit)
        _labelWidths.clear();
    const int width = MyGraphicsItem::measuredWidth(QFontMetrics(_labelFont), label);
    _labelWidths.insert(label, width);
    return width;
}

const QStaticText& MyGraphicsScene::labelText(const QString& label, qreal width)
{
    QStaticText* text = _labelTexts.object(label);
    if (!text || text->textWidth() != width) {
        text = new QStaticText(label);
        text->setTextFormat(Qt::PlainText);
        text->setTextOption(QTextOption(Qt::AlignLeft | Qt::AlignHCenter));
        text->setTextWidth(width);
        _labelTexts.insert(label, text);
    }
    return *text;
}

QPixmap MyGraphicsScene::iconFor(const EMapTreeNode* node)
{
    const int kind = node->kind();
    auto it = _icons.constFind(kind);
    if (it == _icons.constEnd())
        it = _icons.insert(
            kind, MyGraphicsItem::scaledIcon(node->data(EMapTreeNode::IconRole).value<QPixmap>()));
    return it.value();
}

QPixmap MyGraphicsScene::deviceIconFor(const EMapTreeNode* node, const QSize& size)
{
    if (size != _deviceIconSize) {
        _deviceIcons.clear();
        _deviceIconSize = size;
    }
    const int kind = node->kind();
    auto it = _deviceIcons.constFind(kind);
    if (it == _deviceIcons.constEnd()) {
        // The same sampling the painter would use when it scales the icon itself; under Qt's
        // own scaling size is in logical pixels and the copy holds the device's.
        const QPixmap icon = iconFor(node);
        const qreal ratio = icon.devicePixelRatio();
        QPixmap scaled = icon.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        scaled.setDevicePixelRatio(ratio);
        it = _deviceIcons.insert(kind, scaled);
    }
    return it.value();
}

void MyGraphicsScene::onMapNodeDestroyed()
{
    // The node is gone: nothing may be disconnected from it or read from it.
    _clearItems();
    _mapNode = nullptr;
    update();
}

void MyGraphicsScene::onNodeClicked()
{
    if (MyGraphicsItem* item = itemOf(static_cast<EMapTreeNode*>(sender())))
        item->onNodeClicked();
}

void MyGraphicsScene::onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType)
{
    // Every change of a node's data arrives here; the item compares the name itself.
    if (dataStatusType != EMapTree::StatusDataChanged)
        return;
    if (MyGraphicsItem* item = itemOf(node))
        item->onNodeDisplayNameChanged(node, node->name());
}

void MyGraphicsScene::onEMapTreeNodeRemoved(EMapTreeNode* node)
{
    // The node is destroyed later; its item leaves now. A removed map (or one above it)
    // clears the scene when it is destroyed.
    if (MyGraphicsItem* item = itemOf(node)) {
        _removeItem(item);
        update();
    }
}

void MyGraphicsScene::onEMapTreeAboutToReload()
{
    // Every node is destroyed at once after this.
    clearMap();
}

void MyGraphicsScene::dragEnterEvent(QGraphicsSceneDragDropEvent*)
{
    // The move events decide; items never see drags.
}

void MyGraphicsScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const bool known = data && (data->hasFormat(QLatin1String(EMapView::s_treeNodeMimeFormat)) ||
                                data->hasFormat(QLatin1String(EMapView::s_itemTypeMimeFormat)));
    event->setAccepted(_mapNode && known && sceneRect().contains(event->scenePos()));
}

void MyGraphicsScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    const QPointF pos = event->scenePos();
    // An address in the payload means something only when the drag began in this process.
    const DropItemResult result =
        _view->buildDropItem(event->mimeData(), pos.x(), pos.y(), event->source() != nullptr);
    if (result.code == DropItemResult::DropCreated && result.node) {
        addNodeItem(result.node);
        update();
    } else if (result.code == DropItemResult::DropExisting && result.node) {
        moveNodeItem(result.node, pos);
    }
}

void MyGraphicsScene::keyPressEvent(QKeyEvent* event)
{
    // No standard key handling: keys must not move or otherwise touch the items. Esc is
    // passed on: the page closes the newest live-video popup with it.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Delete && _view->state() == ZN::STATE_EDIT)
        deleteSelectedItems();
}

void MyGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mousePressEvent(event);
    const QPointF pos = event->scenePos();
    if (QGraphicsItem* top = itemAt(pos, QTransform())) {
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(top);
        if (item && item->node())
            _view->notifyNodeSelected(item->node());
    } else if (_sceneRectFixed && sceneRect().contains(pos)) {
        _view->notifyNodeSelected(_mapNode.data());
    }
}

void MyGraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    openItem(_topItemAt(event->scenePos()));
}

void MyGraphicsScene::openItem(MyGraphicsItem* item)
{
    EMapTreeNode* node = item ? item->node() : nullptr;
    if (!node)
        return;
    switch (node->data(EMapTreeNode::KindRole).toInt()) {
    case EMapTreeNode::KindCustomizedMap:
    case EMapTreeNode::KindHotRegion:
        _view->notifyOpenMap(node);
        break;
    case EMapTreeNode::KindChannel:
        if (_view->state() != ZN::STATE_EDIT) {
            // The popup opens beside the icon on the screen, never over it.
            MyGraphicsView* view = _view->graphicsView();
            const QRect onViewport =
                view->mapFromScene(item->mapToScene(item->iconRect())).boundingRect();
            _view->openChannelPreview(
                node,
                QRect(view->viewport()->mapToGlobal(onViewport.topLeft()), onViewport.size()));
        }
        break;
    default:
        break;
    }
}

void MyGraphicsScene::drawBackground(QPainter* painter, const QRectF&)
{
    EMapTreeNode* map = _mapNode.data();
    if (!map)
        return;
    const QRectF r = sceneRect();
    painter->save();
    painter->setPen(QPen(QBrush(QColor(51, 51, 51)), 1, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r);
    const QPixmap picture = map->data(EMapTreeNode::PictureRole).value<QPixmap>();
    const QRect target(int(r.left()), int(r.top()), int(r.width()), int(r.height()));
    if (picture.isNull()) {
        painter->fillRect(target, Qt::white);
        painter->restore();
        return;
    }
    // Stretching a large picture on every paint costs a full resample of the source: draw
    // a copy scaled to the device size instead, made once per picture and zoom. Enlarged
    // pictures are drawn directly, so that zooming in never allocates a huge copy.
    const QTransform transform = painter->worldTransform();
    if (transform.type() <= QTransform::TxScale) {
        const QRectF device = transform.mapRect(QRectF(target));
        const QSize size = device.size().toSize();
        if (!size.isEmpty() && size.width() <= picture.width() &&
            size.height() <= picture.height()) {
            const QPixmap scaled = _backgroundFor(picture, size);
            painter->setWorldTransform(QTransform());
            painter->drawPixmap(QRectF(device.topLeft(), QSizeF(size)), scaled,
                                QRectF(scaled.rect()));
            painter->restore();
            return;
        }
    }
    painter->drawPixmap(target, picture);
    painter->restore();
}

void MyGraphicsScene::_disconnectMap()
{
    // A destroyed node has taken its connections with it.
    if (EMapTreeNode* map = _mapNode.data())
        disconnect(map, nullptr, this, nullptr);
}

void MyGraphicsScene::_clearItems()
{
    for (auto it = _items.cbegin(); it != _items.cend(); ++it) {
        if (EMapTreeNode* node = it.value()->node())
            QMetaObject::disconnect(node, clickedSignal(), this, clickedRelay());
    }
    _items.clear();
    clear();
}

void MyGraphicsScene::_removeItem(MyGraphicsItem* item)
{
    _forgetItem(item);
    delete item;
}

void MyGraphicsScene::_forgetItem(MyGraphicsItem* item)
{
    if (_items.isEmpty())
        return;
    EMapTreeNode* node = item->node();
    if (node) {
        const auto it = _items.constFind(node);
        if (it != _items.constEnd() && it.value() == item) {
            _items.erase(it);
            QMetaObject::disconnect(node, clickedSignal(), this, clickedRelay());
        }
        return;
    }
    // Its node is already gone (and with it the connection): only the entry remains.
    for (auto it = _items.begin(); it != _items.end(); ++it) {
        if (it.value() == item) {
            _items.erase(it);
            return;
        }
    }
}

QRectF MyGraphicsScene::_planRectFor(EMapTreeNode* node)
{
    if (!_sceneRectFixed) {
        _unplannedRect = EMapPlanRect::legacy(_view->size());
        _sceneRectFixed = true;
    }
    const QRectF plan = node->planRect();
    if (!plan.isNull())
        return plan;
    // Its items were placed on this rectangle: it becomes the map's plan, and every
    // workstation uses it once it is saved. Showing a map is no edit of it.
    if (EMapTree* tree = node->tree())
        tree->adoptPlanRect(node, _unplannedRect);
    return _unplannedRect;
}

MyGraphicsItem* MyGraphicsScene::_topItemAt(const QPointF& scenePos) const
{
    return qgraphicsitem_cast<MyGraphicsItem*>(itemAt(scenePos, QTransform()));
}

QPixmap MyGraphicsScene::_backgroundFor(const QPixmap& picture, const QSize& deviceSize)
{
    if (_scaledBackgroundKey != picture.cacheKey() || _scaledBackground.size() != deviceSize) {
        _scaledBackground =
            deviceSize == picture.size()
                ? picture
                : picture.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        _scaledBackgroundKey = picture.cacheKey();
    }
    return _scaledBackground;
}
