// MyGraphicsScene's items kept for going back to the map left, and their showing again.
#include "mygraphicsscene.h"

#include "customizemapview.h"
#include "mapgroupbadge.h"
#include "mygraphicsitem.h"

#include <skinmgr.h>

#include <algorithm>
#include <cmath>
#include <utility>

void MyGraphicsScene::_keepItems()
{
    // With no map shown, what is kept stays (the map left last). Zoomed out, an item's
    // bounding rectangle covers many cells of the scene's index, and taking the items out of
    // it one by one costs more than making them again (seconds for 100,000).
    EMapTreeNode* map = _mapNode.data();
    if (!map || _items.isEmpty() || _viewScale < 1) {
        if (map)
            _dropKept();
        _clearItems();
        return;
    }
    _dropKept();
    clearSelection();
    _dropBadges();
    // The grouped items go with their holder, at once: taken out one by one, each would cost
    // far more than making it again. What is kept is the items shown on their own.
    if (_holder) {
        for (auto it = _items.begin(); it != _items.end();) {
            if (it.value()->parentItem() == _holder)
                it = _items.erase(it);
            else
                ++it;
        }
        _clearing = true;
        delete _holder;
        _clearing = false;
        _holder = nullptr;
    }
    // Taken out from the newest on: the scene's list of top-level items then shrinks at its
    // end, where any other order searches the whole list for every item. An item added now
    // puts that list back in the order the items were added in.
    auto* newest = new MapGroupHolder();
    addItem(newest);
    const QList<QGraphicsItem*> all = items(Qt::DescendingOrder);
    _clearing = true;
    for (QGraphicsItem* each : all)
        removeItem(each);
    _clearing = false;
    delete newest;
    std::vector<MyGraphicsItem*> kept;
    kept.reserve(size_t(_items.size()));
    for (EMapTreeNode* child : map->childs(false)) {
        const auto it = _items.constFind(child);
        if (it != _items.constEnd() && it.value()->node() == child && !it.value()->parentItem())
            kept.push_back(it.value());
    }
    // What is not kept: items of nodes gone or no longer on the map, a second item of a node.
    for (QGraphicsItem* each : all) {
        if (each == newest)
            continue;
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        EMapTreeNode* node = item ? item->node() : nullptr;
        if (!node || node->parentNode() != map || _items.value(node) != item)
            delete each;
    }
    _items.clear();
    _kept.map = map;
    _kept.items = std::move(kept);
    _kept.font = _labelFont;
    _kept.skinScale = znSkinMgr()->scale();
    connect(map, &QObject::destroyed, this, &MyGraphicsScene::_dropKept);
}

void MyGraphicsScene::_dropKept()
{
    if (EMapTreeNode* map = _kept.map.data())
        disconnect(map, &QObject::destroyed, this, &MyGraphicsScene::_dropKept);
    std::vector<MyGraphicsItem*> items;
    items.swap(_kept.items);
    _kept.map = nullptr;
    for (MyGraphicsItem* item : items)
        delete item;
}

MyGraphicsScene::KeptItems MyGraphicsScene::_takeKept(const EMapTreeNode* node)
{
    // Measured with another font or skin, the kept items' geometry would be wrong.
    KeptItems kept;
    if (_kept.map == node && _kept.font == _view->font() &&
        _kept.skinScale == znSkinMgr()->scale()) {
        disconnect(_kept.map.data(), &QObject::destroyed, this, &MyGraphicsScene::_dropKept);
        kept = std::move(_kept);
        _kept = KeptItems();
    }
    return kept;
}

void MyGraphicsScene::_showItemsOf(const EMapTreeNode* node, KeptItems kept)
{
    const QVector<EMapTreeNode*>& children = node->childs(false);
    // Left to itself, the index takes the depth the first map's item count calls for and
    // keeps it for good: a plan of 100,000 cameras opened after a room of ten would share 32
    // cells of the scene, and every hover and paint would walk thousands of items. Each map
    // gets the depth for its own count (the index's own rule), set while the scene is empty.
    const int depth = indexDepthFor(int(children.size()));
    if (bspTreeDepth() != depth)
        setBspTreeDepth(depth);
    _items.reserve(children.size());
    std::vector<MyGraphicsItem*> shown;
    shown.reserve(size_t(children.size()));
    const QGraphicsItem::GraphicsItemFlags flags = itemFlags();
    // The kept items come in the children's order unless the map changed meanwhile; the
    // table is made for the first child out of that order.
    std::size_t next = 0;
    QHash<const EMapTreeNode*, std::size_t> where;
    bool whereMade = false;
    for (EMapTreeNode* child : children) {
        MyGraphicsItem* item = nullptr;
        if (next < kept.items.size() && kept.items[next] && kept.items[next]->node() == child) {
            item = std::exchange(kept.items[next++], nullptr);
        } else if (!kept.items.empty()) {
            if (!whereMade) {
                whereMade = true;
                for (std::size_t i = 0; i < kept.items.size(); ++i) {
                    const EMapTreeNode* of = kept.items[i] ? kept.items[i]->node() : nullptr;
                    if (of && !where.contains(of))
                        where.insert(of, i);
                }
            }
            const auto it = where.constFind(child);
            if (it != where.constEnd())
                item = std::exchange(kept.items[it.value()], nullptr);
        }
        if (item) {
            // As the node is now: a rename or move while the map was not shown, the state's
            // flags.
            item->setFlags(flags);
            item->onNodeDisplayNameChanged(child, child->name());
            item->setPos(child->data(EMapTreeNode::PositionRole).toPointF());
            _items.insert(child, item);
        } else if (_items.contains(child)) {
            continue;
        } else {
            item = _newItem(child, flags);
        }
        shown.push_back(item);
    }
    // Items of nodes that left the map meanwhile.
    for (MyGraphicsItem* left : kept.items)
        delete left;
    // Grouped before they join the scene: an item moved under the holder later would be
    // looked for in the scene's list of top-level items, once per item.
    _group(shown, &shown);
}

bool MyGraphicsScene::_itemsMatch(const EMapTreeNode* node) const
{
    const QVector<EMapTreeNode*>& children = node->childs(false);
    if (children.size() != _items.size())
        return false;
    for (const EMapTreeNode* child : children) {
        const MyGraphicsItem* item = _items.value(child, nullptr);
        if (!item || item->node() != child || item->scene() != this ||
            item->pos() != child->data(EMapTreeNode::PositionRole).toPointF())
            return false;
    }
    return true;
}

int MyGraphicsScene::indexDepthFor(int items)
{
    // As the index chooses for itself: about one cell per item, never fewer than 32.
    return std::max(5, int(std::ceil(std::log2(std::max(items, 1)))));
}
