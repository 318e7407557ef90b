// The view of picture maps: layout, map showing, state, notifications, zoom and pan.
#include "customizemapview.h"

#include "compassbar.h"
#include "mapkeyboard.h"
#include "mappicturenote.h"
#include "mapselectiontool.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"
#include "mygraphicsview.h"

#include <ctreenodeinfo.h>
#include <emaptreenode.h>
#include <pzrecords.h>
#include <znlogic.h>

#include <QAction>
#include <QGridLayout>
#include <QVBoxLayout>

namespace {

constexpr int PanStep = 150;

} // namespace

CustomizeMapView::CustomizeMapView(QWidget* parent) : EMapView(parent)
{
    _scene = new MyGraphicsScene(this);

    _graphicsView = new MyGraphicsView(this);
    connect(_graphicsView, &MyGraphicsView::zoomChanged, this,
            &CustomizeMapView::onMyGraphicsViewZoomChanged);
    connect(_graphicsView, &MyGraphicsView::scaleChanged, this,
            &CustomizeMapView::onMyGraphicsViewScaleChanged);
    _graphicsView->setScene(_scene);

    _compassBar = new CompassBar(nullptr);
    connect(_compassBar, &CompassBar::zoomChanged, this,
            &CustomizeMapView::onCompassBarZoomChanged);
    connect(_compassBar, &CompassBar::directionChanged, this,
            &CustomizeMapView::onCompassBarDirectionChanged);
    connect(_compassBar, &CompassBar::fitRequested, this, &CustomizeMapView::onZoomToFitTriggered);

    // The view takes no focus: the key works wherever the focus is in the window, as long as
    // a picture map is shown.
    _zoomToFitAction = new QAction(tr("Zoom to fit"), this);
    _zoomToFitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    _zoomToFitAction->setShortcutContext(Qt::WindowShortcut);
    connect(_zoomToFitAction, &QAction::triggered, this, &CustomizeMapView::onZoomToFitTriggered);
    addAction(_zoomToFitAction);
    // Owned as a child: Tab, Enter, the arrows and + / - on the map.
    new MapKeyboard(this);
    new MapSelectionTool(this);

    auto* compassLayout = new QVBoxLayout();
    ZnLogic::setMyContentsMargins(compassLayout, 20, 20, 20, 20);
    compassLayout->addWidget(_compassBar);

    // Both in one cell: the compass floats over the graphics view's top-left corner.
    auto* grid = new QGridLayout();
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    grid->addWidget(_graphicsView, 0, 0, 1, 1);
    grid->addLayout(compassLayout, 0, 0, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    setLayout(grid);

    // Over the bottom of the map, outside the layout.
    _pictureNote = new MapPictureNote(this);
}

CustomizeMapView::~CustomizeMapView()
{
    // The graphics view must not paint a scene that is going away.
    _graphicsView->setScene(nullptr);
}

QRect CustomizeMapView::iconOnScreen(const MyGraphicsItem* item) const
{
    const QRect onViewport =
        _graphicsView->mapFromScene(item->mapToScene(item->iconRect())).boundingRect();
    return QRect(_graphicsView->viewport()->mapToGlobal(onViewport.topLeft()), onViewport.size());
}

void CustomizeMapView::showMapNode(EMapTreeNode* mapNode)
{
    if (mapNode) {
        // A picture put in place since it was last shown shows now.
        mapNode->retryPicture();
        // Fitted before the items are grouped: the level of detail is worked out once, at the
        // scale the plan shows at, not first at the scale the view had.
        _scene->setMapNode(mapNode, [this] { _graphicsView->fitNewPlan(); });
    } else
        _scene->clearMap();
    _pictureNote->setMapNode(mapNode);
    EMapView::showMapNode(mapNode);
}

void CustomizeMapView::setState(ZN::StateType state)
{
    IClientUiElement::setState(state);
    _scene->updateItemFlags();
}

void CustomizeMapView::setNotify(const ZN::_NOTIFY_PARAM* param)
{
    if (!param || !param->data)
        return;
    if (param->type == ZN::NOTIFY_TOOLBAR_COMMAND) {
        const auto* command = static_cast<const EMapToolBarCommand*>(param->data);
        if (command->command == CmdDeleteEMapItem && state() == ZN::STATE_EDIT)
            _scene->deleteSelectedItems();
    } else if (param->type == ZN::NOTIFY_EMAP_CHANNEL_SELECTED) {
        // Only a live node of the client's video tree is read.
        const CTreeNodeInfo* info =
            CTreeNodeInfo::fromAddress(reinterpret_cast<quintptr>(param->data));
        if (!info || info->GetTreeNodeType() != TREE_NODE_CHANNEL)
            return;
        const __tagPzChannelParam* channel = info->GetChannelParam();
        if (!channel)
            return;
        // Read as the drop builder stores identifiers, so that both agree.
        MyGraphicsItem* item = _scene->findItem(Pz::fieldText(channel->szChannelId));
        if (!item)
            return;
        _scene->selectItem(item);
        notifyNodeSelected(item->node());
    }
}

void CustomizeMapView::onMyGraphicsViewZoomChanged(int value)
{
    _compassBar->setZoomValue(value);
}

void CustomizeMapView::onMyGraphicsViewScaleChanged(double scale)
{
    _scene->setViewScale(scale, scale >= MyGraphicsView::maxScale());
}

void CustomizeMapView::onCompassBarZoomChanged(int value)
{
    _graphicsView->setZoom(value);
}

void CustomizeMapView::onZoomToFitTriggered()
{
    _graphicsView->zoomToFit();
}

void CustomizeMapView::onCompassBarDirectionChanged(int dir)
{
    switch (dir) {
    case 0:
        _graphicsView->scrollBy(-PanStep, 0);
        break;
    case 1:
        _graphicsView->scrollBy(0, -PanStep);
        break;
    case 2:
        _graphicsView->scrollBy(PanStep, 0);
        break;
    case 3:
        _graphicsView->scrollBy(0, PanStep);
        break;
    default:
        break;
    }
}
