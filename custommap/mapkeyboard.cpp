// Keyboard operation of a picture map: item cursor, open, pan, nudge and zoom keys.
#include "mapkeyboard.h"

#include "customizemapview.h"
#include "mapitemaccessible.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"
#include "mygraphicsview.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QSet>

namespace {

// Viewport pixels an arrow key pans, and plan pixels it moves selected items.
constexpr int PanStep = 50;
constexpr int NudgeStep = 1;
// What Shift multiplies either by.
constexpr int ShiftFactor = 10;

// Tests the Tab bit of the policy, which Qt::StrongFocus contains and Qt::ClickFocus does not.
bool takesTabFocus(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

} // namespace

// The view must already have its graphics view here, since the initialiser list reads it.
MapKeyboard::MapKeyboard(CustomizeMapView* view)
    : QObject(view), _view(view), _watched(view->graphicsView())
{
    MapItemAccessible::install();
    MyGraphicsView* graphicsView = view->graphicsView();
    graphicsView->setFocusPolicy(Qt::StrongFocus);
    graphicsView->installEventFilter(this);
}

MapKeyboard::~MapKeyboard() = default;

// Works in two passes: first the map node's children that have an item, then whatever else the
// scene holds. Without a map node the second pass supplies everything.
QList<MyGraphicsItem*> MapKeyboard::itemsInOrder(const MyGraphicsScene* scene)
{
    QList<MyGraphicsItem*> ordered;
    if (EMapTreeNode* map = scene->mapNode()) {
        const QVector<EMapTreeNode*>& children = map->childs(false);
        ordered.reserve(children.size());
        for (EMapTreeNode* child : children) {
            if (MyGraphicsItem* item = scene->itemOf(child))
                ordered.append(item);
        }
    }
    // A scene rarely holds an item its map does not list (a second item of one node).
    const QList<QGraphicsItem*> all = scene->items(Qt::AscendingOrder);
    // Comparing the counts avoids building the set in the usual case. Items of other types also
    // make them differ; the cast below leaves those out.
    if (ordered.size() != all.size()) {
        const QSet<MyGraphicsItem*> listed(ordered.cbegin(), ordered.cend());
        for (QGraphicsItem* each : all) {
            auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
            if (item && !listed.contains(item))
                ordered.append(item);
        }
    }
    return ordered;
}

// The focus goes before the selection, so with several items selected the cursor stays on the
// focused one. The cast yields null for a null or foreign focus item, which leads on to the
// selection.
MyGraphicsItem* MapKeyboard::currentItem(const MyGraphicsScene* scene)
{
    if (auto* focused = qgraphicsitem_cast<MyGraphicsItem*>(scene->focusItem()))
        return focused;
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    for (QGraphicsItem* each : selected) {
        if (auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each))
            return item;
    }
    return nullptr;
}

void MapKeyboard::setCurrentItem(MyGraphicsItem* item)
{
    MyGraphicsScene* scene = _view->scene();
    scene->selectItem(item);
    if (!item) {
        // currentItem() asks for the focus item first, so a focus left here would keep the cursor
        // on the old item.
        scene->setFocusItem(nullptr);
        return;
    }
    item->setFocus(Qt::TabFocusReason);
    _view->graphicsView()->ensureVisible(item);
    // As a click on it does: the property panel and the map tree follow.
    if (item->node())
        _view->notifyNodeSelected(item->node());
    // Sent last, when selection, focus and scroll position are settled and assistive technology
    // can query the item.
    QAccessibleEvent focus(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

// Returning true keeps the key from the graphics view; false lets it through to the view's own
// handling.
bool MapKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watched && event->type() == QEvent::KeyPress)
        return _keyPress(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool MapKeyboard::_keyPress(QKeyEvent* event)
{
    // The keypad's keys count as the main block's.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Both compare the whole set of modifiers: Ctrl+Shift is neither shift nor plain, so such
    // combinations pass through the cases that test for these.
    const bool shift = modifiers == Qt::ShiftModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const int factor = shift ? ShiftFactor : 1;
    switch (event->key()) {
    case Qt::Key_Tab:
        if (plain)
            return _moveCursor(true);
        if (shift)
            return _moveCursor(false);
        return false;
    // Qt usually delivers Shift+Tab as this key with Shift still set, hence no test of the
    // modifiers.
    case Qt::Key_Backtab:
        return _moveCursor(false);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain)
            return false;
        // The key counts as handled even when there is no current item and openItem() is given
        // null.
        _view->scene()->openItem(currentItem(_view->scene()));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!plain && !shift)
            return false;
        // y grows downwards, so Up is -1. Shift+Left calls _arrow(-10, 0), which pans by 500
        // viewport pixels or moves items by 10 plan pixels.
        const int key = event->key();
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        _arrow(dx * factor, dy * factor);
        return true;
    }
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        // + lies on a shifted key on many layouts.
        if (!plain && !shift)
            return false;
        {
            MyGraphicsView* graphicsView = _view->graphicsView();
            // One level per key press; Shift is only tolerated here and does not multiply the
            // step.
            graphicsView->setZoom(graphicsView->zoom() + (event->key() == Qt::Key_Minus ? -1 : 1));
        }
        return true;
    default:
        return false;
    }
}

// Returns true on every path, so the view's own Tab handling does not move the focus a second
// time.
bool MapKeyboard::_moveCursor(bool forward)
{
    MyGraphicsScene* scene = _view->scene();
    const QList<MyGraphicsItem*> items = itemsInOrder(scene);
    MyGraphicsItem* current = currentItem(scene);
    // No current item and one missing from the list both give -1; the cursor then enters at the
    // first item going forward and at the last going back.
    const int at = current ? int(items.indexOf(current)) : -1;
    // Stays -1 when there is nowhere to go: with three items, Tab at index 2 finds no next one and
    // leaves the map.
    int next = -1;
    if (at < 0)
        next = items.isEmpty() ? -1 : (forward ? 0 : int(items.size()) - 1);
    else if (forward && at + 1 < items.size())
        next = at + 1;
    else if (!forward && at > 0)
        next = at - 1;
    if (next >= 0) {
        setCurrentItem(items.at(next));
        return true;
    }
    // Past either end the keyboard leaves the map, so that it never traps the operator.
    setCurrentItem(nullptr);
    MyGraphicsView* graphicsView = _view->graphicsView();
    QWidget* widget = graphicsView;
    // The focus chain is a ring, so the walk ends at the graphics view at the latest. Widgets
    // inside the view are skipped, as focusing one would keep the keyboard in the map.
    do {
        widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
    } while (widget && widget != graphicsView &&
             (graphicsView->isAncestorOf(widget) || !takesTabFocus(widget)));
    // When no other widget takes Tab, the focus stays on the view, with the cursor cleared.
    if (widget && widget != graphicsView)
        widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// dx and dy are directions already multiplied for Shift: 0, 1 or 10 either way. Each use below
// applies its own step.
void MapKeyboard::_arrow(int dx, int dy)
{
    MyGraphicsScene* scene = _view->scene();
    if (_view->state() == ZN::STATE_EDIT) {
        bool moved = false;
        const QList<QGraphicsItem*> selected = scene->selectedItems();
        for (QGraphicsItem* each : selected) {
            auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
            if (!item || !(item->flags() & QGraphicsItem::ItemIsMovable))
                continue;
            // The item clamps the position and stores it in its node, as during a drag.
            item->setPos(item->pos() + QPointF(dx * NudgeStep, dy * NudgeStep));
            moved = true;
        }
        // Only an item that really moved stops the panning. In the edit state with nothing
        // selected, or only items that are not movable, the arrows still pan.
        if (moved) {
            scene->update();
            return;
        }
    }
    _view->graphicsView()->scrollBy(dx * PanStep, dy * PanStep);
}
