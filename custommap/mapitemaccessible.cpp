// What assistive technology reads of a picture map: the view as a pane, its items as children.
#include "mapitemaccessible.h"

#include "livestatemark.h"
#include "mapkeyboard.h"
#include "maplivestateoverlay.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"
#include "mygraphicsview.h"

#include <channellivestate.h>

namespace {

// Qt asks with the object's own class name and then with those of its base classes, so a subclass
// is matched too. The name match is what makes the static casts valid, and the strings must follow
// any renaming of the classes. A null answer lets Qt go on looking.
QAccessibleInterface* mapAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("MyGraphicsView"))
        return new MapViewAccessible(static_cast<MyGraphicsView*>(object));
    if (className == QLatin1String("MyGraphicsItem"))
        return new MapItemAccessible(static_cast<MyGraphicsItem*>(object));
    return nullptr;
}

// Gives an empty name when there is no scene or the scene shows no map.
QString mapNameOf(const MyGraphicsScene* scene)
{
    const EMapTreeNode* map = scene ? scene->mapNode() : nullptr;
    return map ? map->name() : QString();
}

} // namespace

MapItemAccessible::MapItemAccessible(MyGraphicsItem* item) : QAccessibleObject(item) {}

void MapItemAccessible::install()
{
    static bool s_installed = false;
    if (s_installed)
        return;
    s_installed = true;
    QAccessible::installFactory(mapAccessibleFactory);
}

MyGraphicsItem* MapItemAccessible::_item() const
{
    // The constructor takes only a MyGraphicsItem, so the cast holds. object() turns null once the
    // item is destroyed while assistive technology may still hold this interface, so callers check
    // the result.
    return static_cast<MyGraphicsItem*>(object());
}

MyGraphicsView* MapItemAccessible::_graphicsView() const
{
    const QGraphicsScene* scene = _item() ? _item()->scene() : nullptr;
    if (!scene)
        return nullptr;
    const QList<QGraphicsView*> views = scene->views();
    // With several views on one scene, the first one stands for all: both parent() and rect() go
    // by it.
    return views.isEmpty() ? nullptr : qobject_cast<MyGraphicsView*>(views.first());
}

QAccessibleInterface* MapItemAccessible::parent() const
{
    MyGraphicsView* view = _graphicsView();
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
}

QAccessibleInterface* MapItemAccessible::child(int) const
{
    // An item is a leaf: child(), childCount() and indexOfChild() must go on agreeing on that.
    return nullptr;
}

int MapItemAccessible::childCount() const
{
    return 0;
}

int MapItemAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString MapItemAccessible::nameOf(const EMapTreeNode* node, const QString& label,
                                  const QString& mapName)
{
    // The live state is read at each call, so a camera's name changes with its state.
    if (node->kind() == EMapTreeNode::KindChannel) {
        const QString state =
            LiveStateMark::stateText(znChannelLiveState()->status(node->channelId()));
        // One arg() call with all the values fills the places in a single pass, so a label that
        // itself contains "%2" is left as it is. Chained calls would replace it.
        return tr("%1, %2, %3").arg(label, state, mapName);
    }
    return tr("%1, %2").arg(label, mapName);
}

QString MapItemAccessible::text(QAccessible::Text t) const
{
    const MyGraphicsItem* item = _item();
    const EMapTreeNode* node = item ? item->node() : nullptr;
    // Covers both a destroyed item and an item without a node, since nameOf() uses the node
    // unchecked.
    if (!node)
        return QString();
    switch (t) {
    case QAccessible::Name:
        return nameOf(node, item->label(),
                      mapNameOf(qobject_cast<MyGraphicsScene*>(item->scene())));
    case QAccessible::Description:
        return MapLiveStateOverlay::toolTipOf(node);
    default:
        return QString();
    }
}

QRect MapItemAccessible::rect() const
{
    const MyGraphicsItem* item = _item();
    const MyGraphicsView* view = _graphicsView();
    if (!item || !view)
        return QRect();
    // The scene rectangle becomes a polygon in viewport coordinates, and its bounding rectangle
    // still encloses the item if the view is turned. Going on to the screen only shifts it, so the
    // size carries over.
    const QRect onViewport = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
    return QRect(view->viewport()->mapToGlobal(onViewport.topLeft()), onViewport.size());
}

QAccessible::Role MapItemAccessible::role() const
{
    const MyGraphicsItem* item = _item();
    // An item without a node falls to the button role, as a camera does.
    const EMapTreeNode* node = item ? item->node() : nullptr;
    // A camera opens its live video, a map its map.
    return node && node->kind() != EMapTreeNode::KindChannel ? QAccessible::Link
                                                             : QAccessible::Button;
}

QAccessible::State MapItemAccessible::state() const
{
    QAccessible::State s;
    const MyGraphicsItem* item = _item();
    if (!item)
        return s;
    // What the item can do is read from its flags at each call, so it follows any change of them.
    const QGraphicsItem::GraphicsItemFlags flags = item->flags();
    s.focusable = bool(flags & QGraphicsItem::ItemIsFocusable);
    s.focused = item->hasFocus();
    s.selectable = bool(flags & QGraphicsItem::ItemIsSelectable);
    s.selected = item->isSelected();
    s.movable = bool(flags & QGraphicsItem::ItemIsMovable);
    // An item standing behind a badge is a child of the hidden holder, so it is reported as
    // invisible.
    s.invisible = !item->isVisible();
    return s;
}

MapViewAccessible::MapViewAccessible(MyGraphicsView* view)
    : QAccessibleWidget(view, QAccessible::Pane)
{}

MyGraphicsScene* MapViewAccessible::_scene() const
{
    // The cast holds because the constructor takes only a MyGraphicsView. The result is null while
    // the view has no scene or one of another class.
    return qobject_cast<MyGraphicsScene*>(static_cast<MyGraphicsView*>(widget())->scene());
}

QString MapViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString name = QAccessibleWidget::text(t);
        // A name the base class finds, such as one set on the widget, comes before the map's name.
        return name.isEmpty() ? mapNameOf(_scene()) : name;
    }
    return QAccessibleWidget::text(t);
}

QAccessibleInterface* MapViewAccessible::child(int index) const
{
    const MyGraphicsScene* scene = _scene();
    if (!scene)
        return nullptr;
    // The order is worked out anew at each call, so an index is good only until the items change.
    // childCount() and indexOfChild() use the same list, which keeps the three consistent: with
    // three items, 0 to 2 give a child, -1 and 3 give null.
    const QList<MyGraphicsItem*> items = MapKeyboard::itemsInOrder(scene);
    if (index < 0 || index >= items.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(items.at(index));
}

int MapViewAccessible::childCount() const
{
    const MyGraphicsScene* scene = _scene();
    return scene ? int(MapKeyboard::itemsInOrder(scene).size()) : 0;
}

int MapViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const MyGraphicsScene* scene = _scene();
    if (!scene || !child)
        return -1;
    // An interface of some other object fails the cast and gives -1, as does an item missing from
    // the list.
    auto* item = qobject_cast<MyGraphicsItem*>(child->object());
    return item ? int(MapKeyboard::itemsInOrder(scene).indexOf(item)) : -1;
}

QAccessibleInterface* MapViewAccessible::focusChild() const
{
    const MyGraphicsScene* scene = _scene();
    // The current item comes from the keyboard code, as the children's order does.
    MyGraphicsItem* item = scene ? MapKeyboard::currentItem(scene) : nullptr;
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

QAccessibleInterface* MapViewAccessible::childAt(int x, int y) const
{
    const auto* view = static_cast<MyGraphicsView*>(widget());
    // The point comes in screen coordinates, while itemAt() expects those of the viewport.
    const QPoint onViewport = view->viewport()->mapFromGlobal(QPoint(x, y));
    // Only the topmost item counts: where a badge lies on top the cast gives null, and no child is
    // reported.
    auto* item = qgraphicsitem_cast<MyGraphicsItem*>(view->itemAt(onViewport));
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}
