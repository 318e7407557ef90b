// Cones of the cameras' fields of view on a picture map: creation, visibility and handles.
#include "mapfieldsofview.h"

#include "customizemapview.h"
#include "mapfieldofviewitem.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"

MapFieldsOfView::MapFieldsOfView(MyGraphicsScene* scene, CustomizeMapView* view)
    : QObject(scene), _scene(scene), _view(view)
{
    connect(scene, &QGraphicsScene::selectionChanged, this,
            &MapFieldsOfView::onSceneSelectionChanged);
}

bool MapFieldsOfView::_shown() const
{
    const EMapTreeNode* map = _scene->mapNode();
    return map && map->fieldsOfViewShown();
}

bool MapFieldsOfView::_editing() const
{
    return _view->state() == ZN::STATE_EDIT;
}

void MapFieldsOfView::attach(MyGraphicsItem* item)
{
    EMapTreeNode* node = item ? item->node() : nullptr;
    // Items added while another map is being shown get theirs from refresh().
    if (!_lastShown || !node || node->kind() != EMapTreeNode::KindChannel ||
        node->parentNode() != _scene->mapNode() || coneOf(item))
        return;
    new MapFieldOfViewItem(node, item);
}

MapFieldOfViewItem* MapFieldsOfView::coneOf(const MyGraphicsItem* item)
{
    if (!item)
        return nullptr;
    for (QGraphicsItem* child : item->childItems()) {
        if (child->type() == MapFieldOfViewItem::Type)
            return static_cast<MapFieldOfViewItem*>(child);
    }
    return nullptr;
}

void MapFieldsOfView::refresh()
{
    // Cones exist only while the map shows them: a map with the switch off has no more items
    // than cameras.
    _lastShown = _shown();
    // With none shown and none left anywhere, there is nothing to remove: a plan of 100,000
    // cameras is not walked for it.
    const bool toRemove = MapFieldOfViewItem::count() > 0;
    if (const EMapTreeNode* map = _scene->mapNode(); map && (_lastShown || toRemove)) {
        for (const EMapTreeNode* child : map->childs(false)) {
            MyGraphicsItem* item = _scene->itemOf(child);
            MapFieldOfViewItem* cone = coneOf(item);
            if (_lastShown && !cone)
                attach(item);
            else if (!_lastShown && cone)
                delete cone;
        }
    }
    onSceneSelectionChanged();
}

void MapFieldsOfView::onNodeDataChanged(EMapTreeNode* node, MyGraphicsItem* item)
{
    if (node && node == _scene->mapNode() && node->fieldsOfViewShown() != _lastShown) {
        refresh();
        return;
    }
    if (MapFieldOfViewItem* cone = coneOf(item))
        cone->sync();
}

void MapFieldsOfView::onSceneSelectionChanged()
{
    const bool editing = _editing();
    for (const QPointer<EMapTreeNode>& node : std::as_const(_editable)) {
        if (MapFieldOfViewItem* cone = coneOf(_scene->itemOf(node.data())))
            cone->setEditable(false);
    }
    _editable.clear();
    if (!editing)
        return;
    const QList<QGraphicsItem*> selected = _scene->selectedItems();
    for (QGraphicsItem* each : selected) {
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        if (MapFieldOfViewItem* cone = coneOf(item)) {
            cone->setEditable(true);
            _editable.append(item->node());
        }
    }
}
