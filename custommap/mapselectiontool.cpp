// Rubber-band selection, copy and paste on a picture map.
#include "mapselectiontool.h"

#include "customizemapview.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"
#include "mygraphicsview.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>

#include <QAction>
#include <QMouseEvent>
#include <QRubberBand>

// Turns drags with Shift or Ctrl held into a band selection, and carries channel items from one
// map to another. The event filter follows one drag through press, move and release; a non-null
// _band means that a drag is under way, and the release hands its rectangle to _selectBand().
// Copying fills _copied, which stays when the view shows another map, and pasting builds new nodes
// and items from it and selects them. _editing() is asked before a drag starts, a copy or a paste.
// The view must already have its graphics view and viewport when the tool is made.
MapSelectionTool::MapSelectionTool(CustomizeMapView* view)
    : QObject(view), _view(view), _viewport(view->graphicsView()->viewport()),
      _copyAction(new QAction(tr("Copy"), view)), _pasteAction(new QAction(tr("Paste"), view))
{
    _viewport->installEventFilter(this);
    _copyAction->setShortcut(QKeySequence::Copy);
    _pasteAction->setShortcut(QKeySequence::Paste);
    for (QAction* action : {_copyAction, _pasteAction}) {
        // The shortcuts act only while the view or a child of it has the focus, so copy and paste
        // elsewhere in the window keep their own meaning; they need the actions added to the view.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        view->addAction(action);
    }
    connect(_copyAction, &QAction::triggered, this, &MapSelectionTool::copySelected);
    connect(_pasteAction, &QAction::triggered, this, &MapSelectionTool::paste);
}

MapSelectionTool::~MapSelectionTool() = default;

// Also asks for a shown map, which paste() relies on when it uses the map node without another
// check.
bool MapSelectionTool::_editing() const
{
    return _view->state() == ZN::STATE_EDIT && _view->scene()->mapNode();
}

int MapSelectionTool::copySelected()
{
    if (!_editing())
        return 0;
    // Holds identifiers, names and positions rather than nodes, so the copy stays usable after the
    // nodes are deleted.
    QVector<Copied> copied;
    const QList<QGraphicsItem*> selected = _view->scene()->selectedItems();
    for (QGraphicsItem* each : selected) {
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        const EMapTreeNode* node = item ? item->node() : nullptr;
        // A hot region is a whole map with what lies on it: it is not copied.
        if (node && node->kind() == EMapTreeNode::KindChannel)
            copied.append({node->channelId(), node->name(), node->position()});
    }
    // With no camera selected, the earlier copy is kept and 0 is returned.
    if (!copied.isEmpty())
        _copied = copied;
    return int(copied.size());
}

int MapSelectionTool::paste()
{
    if (!_editing() || _copied.isEmpty())
        return 0;
    MyGraphicsScene* scene = _view->scene();
    EMapTreeNode* map = scene->mapNode();
    EMapTree* tree = map->tree();
    if (!tree)
        return 0;
    const QRectF area = scene->sceneRect();
    QList<MyGraphicsItem*> placed;
    for (const Copied& copy : std::as_const(_copied)) {
        if (tree->findNode(copy.channelId, EMapTreeNode::ChannelIdRole, map))
            continue;
        // Zeroed first, so the fields not set here hold no stray values.
        __tagPzEMapItemParam record{};
        record.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(record.szChannelId, copy.channelId);
        Pz::setFieldText(record.szName, copy.name);
        EMapTreeNode* node = tree->createNode(record);
        if (!node)
            continue;
        // Another map's plan may be smaller: the copy lands inside this one.
        const QPointF p(qBound(area.left(), copy.position.x(), area.right()),
                        qBound(area.top(), copy.position.y(), area.bottom()));
        // Set before the node joins the map, so that whatever reacts to the addition finds the
        // position in place.
        node->setData(EMapTreeNode::PositionRole, p);
        if (!tree->addNewNodeTo(map, node))
            continue;
        if (MyGraphicsItem* item = scene->addNodeItem(node))
            placed.append(item);
    }
    // What was pasted is selected, ready to be moved together.
    scene->clearSelection();
    scene->addToSelection(placed);
    scene->regroup();
    return int(placed.size());
}

// Returning true keeps an event from the viewport, so the view does not pan during a band drag;
// events the tool has no use for pass on.
bool MapSelectionTool::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _viewport)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers mods = mouse->modifiers();
        if (_band || mouse->button() != Qt::LeftButton || !_editing() ||
            !(mods & (Qt::ShiftModifier | Qt::ControlModifier)))
            break;
        const QPoint pos = mouse->position().toPoint();
        // A press on an item is left to the scene, which handles Ctrl+click there.
        if (_view->graphicsView()->itemAt(pos))
            break;
        _bandOrigin = pos;
        // With Shift and Ctrl both held, Ctrl decides and the band adds.
        _bandAdds = mods & Qt::ControlModifier;
        _band = new QRubberBand(QRubberBand::Rectangle, _view->graphicsView()->viewport());
        _band->setGeometry(QRect(pos, QSize()));
        _band->show();
        return true;
    }
    case QEvent::MouseMove:
        if (!_band)
            break;
        // A drag up or to the left gives a rectangle with negative sides, which must be turned
        // round before use.
        _band->setGeometry(
            QRect(_bandOrigin, static_cast<QMouseEvent*>(event)->position().toPoint())
                .normalized());
        return true;
    case QEvent::MouseButtonRelease: {
        if (!_band || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        const QRect rect =
            QRect(_bandOrigin, static_cast<QMouseEvent*>(event)->position().toPoint()).normalized();
        // The drag ends before the selection changes, so whatever that sets off finds no band
        // under way.
        delete _band;
        _band = nullptr;
        _selectBand(rect, _bandAdds);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MapSelectionTool::_selectBand(const QRect& rect, bool add)
{
    MyGraphicsScene* scene = _view->scene();
    const QPolygonF area = _view->graphicsView()->mapToScene(rect);
    QList<MyGraphicsItem*> touched;
    // Bounding rectangles count here, not shapes: a band across the place of a hidden label takes
    // its item too, though a press there finds the map empty.
    const QList<QGraphicsItem*> items = scene->items(area, Qt::IntersectsItemBoundingRect);
    for (QGraphicsItem* each : items) {
        auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        if (item && item->node())
            touched.append(item);
    }
    // Without Ctrl the old selection goes even when the band touched nothing.
    if (!add)
        scene->clearSelection();
    scene->addToSelection(touched);
}
