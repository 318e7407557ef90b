// The context menu of a map's item or background: entries, the menu, the shared effects.
#include "mapitemmenu.h"

#include "emapview.h"
#include "gisplans.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <modalsection.h>

#include <QAction>
#include <QInputDialog>
#include <QMenu>

#include <memory>

QList<MapItemMenu::Entry> MapItemMenu::entriesFor(const EMapTreeNode* node, ZN::StateType state,
                                                  MapKind kind)
{
    const bool edit = state == ZN::STATE_EDIT;
    QList<Entry> entries;
    if (!node) {
        if (kind == PictureMap)
            entries << ZoomToFit;
        if (edit)
            entries << AddHotRegion;
        return entries;
    }
    switch (node->kind()) {
    case EMapTreeNode::KindChannel:
        entries << LiveVideo;
        break;
    case EMapTreeNode::KindCustomizedMap:
    case EMapTreeNode::KindHotRegion:
        entries << OpenMap;
        break;
    default:
        break;
    }
    if (edit && kind == GisMap && node->kind() == EMapTreeNode::KindHotRegion &&
        GisPlans::canHavePlan(node)) {
        const bool placed = !node->planPlacement().isNull();
        if (!placed)
            entries << PlaceOnMap;
        entries << PlaceByControlPoints;
        if (placed)
            entries << TakeOffMap;
    }
    if (edit)
        entries << Properties << Rename << Delete;
    return entries;
}

QString MapItemMenu::entryText(Entry entry)
{
    switch (entry) {
    case LiveVideo:
        return tr("Live video");
    case OpenMap:
        return tr("Open map");
    case Properties:
        return tr("Properties");
    case Rename:
        return tr("Rename...");
    case Delete:
        return tr("Delete");
    case ZoomToFit:
        return tr("Zoom to fit");
    case AddHotRegion:
        return tr("Add hot region here...");
    case PlaceOnMap:
        return tr("Place plan on the map");
    case PlaceByControlPoints:
        return tr("Place plan by control points...");
    case TakeOffMap:
        return tr("Take plan off the map");
    case NoEntry:
        break;
    }
    return QString();
}

MapItemMenu::MapItemMenu(EMapView* view, EMapTreeNode* node)
    : _view(view), _node(node), _map(view ? view->mapNode() : nullptr), _forNode(node != nullptr),
      _state(view ? view->state() : ZN::STATE_PREVIEW)
{}

MapItemMenu::~MapItemMenu() = default;

bool MapItemMenu::isCurrent() const
{
    if (!_view || !_map || _view->mapNode() != _map || _view->state() != _state)
        return false;
    if (!_forNode)
        return true;
    const EMapTree* tree = _node ? _node->tree() : nullptr;
    return tree && tree->isInTree(_node);
}

MapItemMenu::Entry MapItemMenu::exec(const QList<Entry>& entries, const QPoint& screenPos)
{
    if (entries.isEmpty() || !isCurrent())
        return NoEntry;
    // A reload of the tree waits until the menu is closed.
    const ModalSection section;
    // On the heap and guarded: the view, and the menu with it, may be destroyed meanwhile.
    QPointer<QMenu> menu = new QMenu(_view);
    menu->setObjectName(QLatin1String(s_objectName));
    for (const Entry entry : entries) {
        QAction* action = menu->addAction(entryText(entry));
        action->setData(int(entry));
        // The entries that remove or add a node stand apart from those that only look.
        if (entry == Delete || entry == AddHotRegion)
            menu->insertSeparator(action);
    }
    QAction* chosen = menu->exec(screenPos);
    if (!menu)
        return NoEntry;
    const Entry entry = chosen ? Entry(chosen->data().toInt()) : NoEntry;
    delete menu.data();
    return isCurrent() ? entry : NoEntry;
}

bool MapItemMenu::run(Entry entry, const QRect& iconOnScreen)
{
    if (!isCurrent())
        return false;
    switch (entry) {
    case LiveVideo:
        _view->openChannelPreview(_node, iconOnScreen);
        return true;
    case OpenMap:
        _view->notifyOpenMap(_node);
        return true;
    case Properties:
        _view->notifyNodeSelected(_node);
        return true;
    case Rename:
        _rename();
        return true;
    default:
        return false;
    }
}

void MapItemMenu::_rename()
{
    if (!_node)
        return;
    const ModalSection section;
    QPointer<QInputDialog> dlg = new QInputDialog(_view);
    dlg->setWindowTitle(tr("Rename"));
    dlg->setLabelText(tr("Name:"));
    dlg->setTextValue(_node->name());
    const int result = dlg->exec();
    if (!dlg)
        return;
    const std::unique_ptr<QInputDialog> owner(dlg.data());
    // The dialog ran an event loop: the node may have gone, or the map or state changed.
    if (result != QDialog::Accepted || !isCurrent())
        return;
    const QString name = dlg->textValue().trimmed();
    // A nameless item could no longer be told apart on the map or found.
    if (name.isEmpty() || name == _node->name())
        return;
    _node->setData(EMapTreeNode::DisplayNameRole, name);
}
