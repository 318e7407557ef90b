// The scene of a picture map: items of the map's children, background, drops and gestures.
#include "mygraphicsscene.h"

#include "customizemapview.h"
#include "mapfieldsofview.h"
#include "mapgroupbadge.h"
#include "mapitemgroups.h"
#include "maplabelwidths.h"
#include "maplivestateoverlay.h"
#include "mygraphicsitem.h"
#include "mygraphicsview.h"
#include "picturemapmenu.h"

#include <emapplanrect.h>
#include <modalsection.h>
#include <paramsmgr.h>
#include <skinmgr.h>
#include <znmessagebox.h>
#include <zntext.h>

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QScopedValueRollback>
#include <QTextOption>

#include <algorithm>
#include <utility>

MyGraphicsScene::MyGraphicsScene(CustomizeMapView* view)
    : QGraphicsScene(view), _view(view), _liveStateOverlay(new MapLiveStateOverlay(this)),
      _fieldsOfView(new MapFieldsOfView(this, view))
{}

MyGraphicsScene::~MyGraphicsScene()
{
    // The view that owns the scene may be half destroyed by now: the selection's end as the
    // items go is no one's to hear.
    blockSignals(true);
    // Items call back into this class while they die; the base would delete them too late.
    _dropKept();
    _clearItems();
}

void MyGraphicsScene::setMapNode(EMapTreeNode* node, const std::function<void()>& fit)
{
    // Back to the map shown (from a GIS map, say): its items are all there and in place, so
    // they stay, which is what makes going back quick on a large plan.
    if (node && node == _mapNode.data() && _labelFont == _view->font() && _itemsMatch(node)) {
        clearSelection();
        _fitBeforeGrouping(fit);
        _fieldsOfView->refresh();
        regroup();
        update();
        return;
    }
    _disconnectMap();
    if (!node)
        return;
    // Taken before the map left replaces them: going back and forth between two maps reuses
    // both. The map shown now is shown again from its own items.
    KeptItems kept;
    if (node == _mapNode.data()) {
        _keepItems();
        kept = _takeKept(node);
    } else {
        kept = _takeKept(node);
        _keepItems();
    }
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
            // The tree's click report, not each node's: no node needs a connection list of
            // its own for its item.
            connect(tree, &EMapTree::nodeClicked, this, &MyGraphicsScene::onEMapTreeNodeClicked);
        }
    }
    _followFont();
    // A skin changed meanwhile shows with the next map.
    _icons.clear();
    _pixmaps.clear();
    // The live-state overlay, asked while the items are grouped, reads the map shown.
    _mapNode = node;
    setSceneRect(_planRectFor(node));
    _fitBeforeGrouping(fit);
    _showItemsOf(node, std::move(kept));
    _fieldsOfView->refresh();
    update();
}

void MyGraphicsScene::_fitBeforeGrouping(const std::function<void()>& fit)
{
    if (!fit)
        return;
    const QScopedValueRollback<bool> showing(_showingMap, true);
    fit();
}

void MyGraphicsScene::clearMap()
{
    _disconnectMap();
    _dropKept();
    _clearItems();
    _mapNode = nullptr;
    update();
}

MyGraphicsItem* MyGraphicsScene::addNodeItem(EMapTreeNode* node)
{
    if (!node)
        return nullptr;
    MyGraphicsItem* item = _newItem(node, itemFlags());
    addItem(item);
    return item;
}

MyGraphicsItem* MyGraphicsScene::_newItem(EMapTreeNode* node,
                                          QGraphicsItem::GraphicsItemFlags flags)
{
    auto* item = new MyGraphicsItem(_view, node);
    item->setFlags(flags);
    // Not in the scene yet: the stored position is taken as it is, without clamping.
    item->setPos(node->position());
    _fieldsOfView->attach(item);
    // A second item of the same node: the newest one hears the node's reports.
    _items.insert(node, item);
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
    regroup();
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
    if (!item)
        return;
    // A hidden item cannot be selected: it leaves its group, which the selection keeps it out of.
    const bool grouped = item->parentItem() == _holder && _holder;
    if (grouped)
        item->setParentItem(nullptr);
    item->setSelected(true);
    if (grouped)
        regroup();
}

void MyGraphicsScene::addToSelection(const QList<MyGraphicsItem*>& items)
{
    bool grouped = false;
    for (MyGraphicsItem* item : items) {
        if (_holder && item->parentItem() == _holder) {
            item->setParentItem(nullptr);
            grouped = true;
        }
        item->setSelected(true);
    }
    if (grouped)
        regroup();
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
    regroup();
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
    _fieldsOfView->refresh();
    update();
}

int MyGraphicsScene::labelWidth(const QString& label)
{
    _followFont();
    return MyGraphicsItem::measuredWidth(_labelMetrics, label);
}

void MyGraphicsScene::_measureLabels(const std::vector<MyGraphicsItem*>& waiting)
{
    // Few are measured one by one as the grouping asks for them.
    if (waiting.size() < size_t(MapLabelWidths::ParallelFrom))
        return;
    std::vector<QString> texts;
    texts.reserve(waiting.size());
    for (const MyGraphicsItem* item : waiting)
        texts.push_back(ZnText::displayPrefix(item->label()));
    _followFont();
    const std::vector<int> widths = MapLabelWidths::measure(_labelFont, std::move(texts));
    for (size_t i = 0; i < waiting.size(); ++i)
        waiting[i]->_setTextWidth(widths[i]);
}

void MyGraphicsScene::_followFont()
{
    if (_labelFont != _view->font()) {
        _labelFont = _view->font();
        _labelMetrics = QFontMetrics(_labelFont);
    }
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

void MyGraphicsScene::onMapNodeDestroyed()
{
    // The node is gone: nothing may be disconnected from it or read from it.
    _clearItems();
    _mapNode = nullptr;
    update();
}

void MyGraphicsScene::onEMapTreeNodeClicked(EMapTreeNode* node)
{
    if (MyGraphicsItem* item = itemOf(node))
        item->onNodeClicked();
}

void MyGraphicsScene::onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType)
{
    // Every change of a node's data arrives here; the item compares the name itself.
    if (dataStatusType != EMapTree::StatusDataChanged)
        return;
    MyGraphicsItem* item = itemOf(node);
    if (item) {
        item->onNodeDisplayNameChanged(node, node->name());
        _followPosition(item, node);
    }
    _fieldsOfView->onNodeDataChanged(node, item);
}

void MyGraphicsScene::_followPosition(MyGraphicsItem* item, const EMapTreeNode* node)
{
    // A position written elsewhere (the property form): the item goes there, clamped into the
    // plan as a drag is. A drag writes the position as the item moves and is not followed.
    if (_followingPosition || mouseGrabberItem() == item || item->pos() == node->position())
        return;
    const QScopedValueRollback<bool> following(_followingPosition, true);
    item->setPos(node->position());
    if (!_regroupQueued) {
        _regroupQueued = true;
        QMetaObject::invokeMethod(this, &MyGraphicsScene::regroup, Qt::QueuedConnection);
    }
}

void MyGraphicsScene::onEMapTreeNodeRemoved(EMapTreeNode* node)
{
    // The node is destroyed later; its item leaves now. A removed map (or one above it)
    // clears the scene when it is destroyed.
    if (MyGraphicsItem* item = itemOf(node)) {
        _removeItem(item);
        regroup();
        update();
    }
}

void MyGraphicsScene::onEMapTreeAboutToReload()
{
    // Every node is destroyed at once after this: nothing is kept for going back.
    _disconnectMap();
    _dropKept();
    _clearItems();
    _mapNode = nullptr;
    update();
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
        regroup();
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

void MyGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    const bool dragged =
        _view->state() == ZN::STATE_EDIT && qgraphicsitem_cast<MyGraphicsItem*>(mouseGrabberItem());
    QGraphicsScene::mouseReleaseEvent(event);
    // A dragged item may now cover others, or no longer.
    if (dragged)
        regroup();
}

void MyGraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem* top = itemAt(event->scenePos(), QTransform());
    // A quick second press on a badge (or on the one that replaced it) zooms in again.
    if (top && top->type() == MapGroupBadge::Type) {
        zoomIntoGroup(static_cast<MapGroupBadge*>(top));
        return;
    }
    openItem(qgraphicsitem_cast<MyGraphicsItem*>(top));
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
        // The popup opens beside the icon on the screen, never over it.
        if (_view->state() != ZN::STATE_EDIT)
            _view->openChannelPreview(node, _view->iconOnScreen(item));
        break;
    default:
        break;
    }
}

void MyGraphicsScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    event->accept();
    PictureMapMenu::popUp(_view, event->scenePos(), event->screenPos());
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
    // A click the tree reports for a node without an item here finds none and is ignored.
    _items.clear();
    _badges.clear();
    _spareBadges.clear();
    _badgeOfItemKnown = false;
    _holder = nullptr;
    _clearing = true;
    clear();
    _clearing = false;
}

void MyGraphicsScene::_removeItem(MyGraphicsItem* item)
{
    _forgetItem(item);
    delete item;
}

void MyGraphicsScene::_forgetItem(MyGraphicsItem* item)
{
    if (_clearing)
        return;
    // A badge must not outlive an item it stands for; the groups are made again afterwards.
    if (_holder && item->parentItem() == _holder) {
        _dropGroups();
        if (!_regroupQueued) {
            _regroupQueued = true;
            QMetaObject::invokeMethod(this, &MyGraphicsScene::regroup, Qt::QueuedConnection);
        }
    }
    if (_items.isEmpty())
        return;
    EMapTreeNode* node = item->node();
    if (node) {
        const auto it = _items.constFind(node);
        if (it != _items.constEnd() && it.value() == item)
            _items.erase(it);
        return;
    }
    // Its node is already gone: only the entry remains.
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

void MyGraphicsScene::setViewScale(double scale, bool maximal)
{
    if (scale == _viewScale && maximal == _groupingOff)
        return;
    // Zoomed out the items' bounding rectangles grow with 1 / scale: the index learns first.
    if (scale < 1 || _viewScale < 1) {
        for (auto it = _items.cbegin(); it != _items.cend(); ++it)
            it.value()->prepareScaleChange();
    }
    _viewScale = scale;
    _groupingOff = maximal;
    // A map being shown is grouped once its view has its scale.
    if (!_showingMap)
        regroup();
}

void MyGraphicsScene::regroup()
{
    _regroupQueued = false;
    std::vector<MyGraphicsItem*> items;
    items.reserve(size_t(_items.size()));
    for (auto it = _items.cbegin(); it != _items.cend(); ++it) {
        if (it.value()->scene() == this)
            items.push_back(it.value());
    }
    _group(items, nullptr);
}

void MyGraphicsScene::_group(const std::vector<MyGraphicsItem*>& items,
                             const std::vector<MyGraphicsItem*>* joining)
{
    // Which items are in an alarm that waits for acknowledgement, for this map as it is now.
    _liveStateOverlay->refresh();
    struct Shown
    {
        QPointF pos;
        MyGraphicsItem* item;
    };
    std::vector<Shown> order;
    order.reserve(items.size());
    std::vector<MyGraphicsItem*> unmeasured;
    for (MyGraphicsItem* item : items) {
        order.push_back({item->pos(), item});
        if (item->_waitsForWidth())
            unmeasured.push_back(item);
    }
    // Before the grouping reads the widths.
    _measureLabels(unmeasured);
    // The table's order changes from run to run: the groups must not.
    std::sort(order.begin(), order.end(), [](const Shown& a, const Shown& b) {
        return a.pos.y() != b.pos.y() ? a.pos.y() < b.pos.y() : a.pos.x() < b.pos.x();
    });
    std::vector<MyGraphicsItem*> shown;
    shown.reserve(order.size());
    std::vector<MapItemGroups::Entry> entries;
    entries.reserve(order.size());
    for (const Shown& each : order) {
        shown.push_back(each.item);
        entries.push_back({each.pos, each.item->itemRect(), _keptAlone(each.item)});
    }
    order = std::vector<Shown>();
    MapItemGroups groups;
    groups.compute(entries, _viewScale, !_groupingOff);

    _dropBadges();
    for (size_t i = 0; i < shown.size(); ++i) {
        MyGraphicsItem* item = shown[i];
        const bool alone = groups.groupOf(int(i)) < 0;
        // A grouped item goes under the hidden holder, which keeps it out of the index: a
        // frame of a dense map then never visits it.
        QGraphicsItem* parent = nullptr;
        if (!alone && joining && !_holder)
            _holder = new MapGroupHolder();
        if (!alone)
            parent = joining ? _holder : _groupHolder();
        if (item->parentItem() != parent)
            item->setParentItem(parent);
        item->setLabelShown(groups.labelShown(int(i)));
        _raiseIfAlarmed(item);
    }
    if (joining) {
        // In the map's order, as they stack.
        for (MyGraphicsItem* item : *joining) {
            if (!item->parentItem())
                addItem(item);
        }
        if (_holder && _holder->scene() != this)
            addItem(_holder);
    }
    const double factor = MapItemGroups::itemFactor(_viewScale);
    _badges.reserve(size_t(groups.groupCount()));
    for (int g = 0; g < groups.groupCount(); ++g) {
        std::vector<MyGraphicsItem*> members;
        members.reserve(size_t(groups.groupSize(g)));
        for (const int* m = groups.groupBegin(g); m != groups.groupEnd(g); ++m)
            members.push_back(shown[size_t(*m)]);
        auto* badge = new MapGroupBadge(std::move(members), factor);
        badge->setPos(groups.groupCentre(g));
        addItem(badge);
        _badges.push_back(badge);
    }
}

void MyGraphicsScene::zoomIntoGroup(const MapGroupBadge* badge)
{
    MyGraphicsView* view = _view->graphicsView();
    std::vector<MapItemGroups::Entry> entries;
    entries.reserve(size_t(badge->count()));
    for (const MyGraphicsItem* item : badge->members())
        entries.push_back({item->pos(), item->itemRect(), false});
    int level = view->zoom() + 1;
    for (; level < view->maxZoom(); ++level) {
        MapItemGroups groups;
        groups.compute(entries, MyGraphicsView::scaleOfZoom(level), true);
        if (groups.groupCount() != 1 || groups.groupSize(0) != int(entries.size()))
            break;
    }
    level = qMin(level, view->maxZoom());
    const QPointF centre = badge->pos();
    // Later, as the zoom replaces the badge that is handling its press now; the view may
    // be gone by then.
    QPointer<MyGraphicsView> target(view);
    QMetaObject::invokeMethod(
        this,
        [target, level, centre] {
            if (!target)
                return;
            target->setZoom(level);
            target->centerOn(centre);
        },
        Qt::QueuedConnection);
}

void MyGraphicsScene::_dropGroups()
{
    _dropBadges();
    for (auto it = _items.cbegin(); it != _items.cend(); ++it) {
        if (it.value()->parentItem())
            it.value()->setParentItem(nullptr);
    }
}

void MyGraphicsScene::_dropBadges()
{
    // Taken out of the list first: a badge's removal must not find itself there.
    std::vector<MapGroupBadge*> badges;
    badges.swap(_badges);
    badges.insert(badges.end(), _spareBadges.begin(), _spareBadges.end());
    _spareBadges.clear();
    _badgeOfItemKnown = false;
    for (MapGroupBadge* badge : badges)
        delete badge;
}

QGraphicsItem* MyGraphicsScene::_groupHolder()
{
    if (!_holder) {
        _holder = new MapGroupHolder();
        addItem(_holder);
    }
    return _holder;
}
