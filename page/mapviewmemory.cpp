// Remembers the map shown on this workstation and its view.
#include "mapviewmemory.h"

#include "compassbar.h"
#include "customizemapview.h"
#include "gismapview.h"
#include "mygraphicsview.h"
#include "mywebview.h"
#include "scriptcall.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <paramsmgr.h>

#include <QCoreApplication>
#include <QScrollBar>

MapViewMemory::MapViewMemory(CustomizeMapView* picture, GisMapView* gis, QObject* parent)
    : QObject(parent), _picture(picture), _gis(gis)
{
    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(WriteDelayMs);
    connect(&_writeTimer, &QTimer::timeout, this, &MapViewMemory::save);

    MyGraphicsView* view = _picture->graphicsView();
    connect(view, &MyGraphicsView::zoomChanged, this, &MapViewMemory::onViewChanged);
    connect(view, &MyGraphicsView::scaleChanged, this, &MapViewMemory::onViewChanged);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &MapViewMemory::onViewChanged);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MapViewMemory::onViewChanged);
    view->viewport()->installEventFilter(this);
    connect(_picture->compassBar(), &CompassBar::directionChanged, this,
            &MapViewMemory::onCompassBarDirectionChanged);
    connect(_picture, &EMapView::mapShowed, this, &MapViewMemory::onEMapViewMapShowed);
    connect(_gis, &EMapView::mapShowed, this, &MapViewMemory::onEMapViewMapShowed);
    connect(_gis, &GisMapView::viewChanged, this, &MapViewMemory::onGisMapViewViewChanged);
    connect(_gis->webView(), &MyWebView::itemsShownChanged, this,
            &MapViewMemory::onGisItemsShownChanged);
}

EMapTreeNode* MapViewMemory::mapToOpen(const LastMapView& stored)
{
    EMapTree* tree = znEMapTree();
    EMapTreeNode* node = stored.guid.isEmpty()
                             ? nullptr
                             : tree->findNode(stored.guid, EMapTreeNode::GuidRole, nullptr);
    // A GUID now held by another kind of node (a camera, a map made anew) is not that map.
    if (node && node->data(EMapTreeNode::KindRole).toInt() == stored.kind)
        return node;
    const QVector<EMapTreeNode*> maps = tree->rootNode()->childs(false);
    for (EMapTreeNode* map : maps) {
        if (map->isMap())
            return map;
    }
    return nullptr;
}

void MapViewMemory::restore(EMapTreeNode* shown, const LastMapView& stored)
{
    _remembering = true;
    if (!shown || !stored.hasView || shown->guid() != stored.guid ||
        shown->data(EMapTreeNode::KindRole).toInt() != stored.kind)
        return;
    if (stored.kind == EMapTreeNode::KindGisMap) {
        // The page shows the map's own centre and zoom once it has loaded; this one after.
        _gisPendingMap = shown;
        _gisPending = stored;
        if (_gis->webView()->itemsShown())
            onGisItemsShownChanged(true);
        return;
    }
    _restorePicture(stored);
}

void MapViewMemory::_restorePicture(const LastMapView& stored)
{
    MyGraphicsView* view = _picture->graphicsView();
    if (stored.fitted) {
        view->zoomToFit();
        return;
    }
    view->setZoom(stored.zoom);
    // The level was the one the plan was fitted at: its own scale leaves the fit.
    if (view->isFitted())
        view->setScale(stored.scale);
    // Scroll bars that appear with the zoom narrow the viewport, and a resize centres the
    // scene again: they take their place first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!view->sceneRect().contains(stored.center))
        return;
    _pendingCentre = stored.center;
    _centrePending = true;
    _applyPendingCentre();
}

void MapViewMemory::_applyPendingCentre()
{
    if (_centrePending)
        _picture->graphicsView()->centerOn(_pendingCentre);
}

bool MapViewMemory::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        _centrePending = false;
        break;
    case QEvent::Resize:
        // The view centres its scene once it has the resize; the centre comes back after.
        if (_centrePending)
            QTimer::singleShot(0, this, &MapViewMemory::_applyPendingCentre);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MapViewMemory::onGisItemsShownChanged(bool shown)
{
    if (!shown || !_gisPendingMap || _gis->mapNode() != _gisPendingMap)
        return;
    _gisPendingMap = nullptr;
    const QPointF c = _gisPending.center;
    _gis->webView()->callScript(
        ScriptCall::format(QStringLiteral("centerAndZoom(\"%1\",\"%2\",\"%3\")"),
                           {ScriptCall::coordinate(c.x()), ScriptCall::coordinate(c.y()),
                            QString::number(_gisPending.zoom)}));
    _gisCentre = c;
    _gisZoom = _gisPending.zoom;
    onViewChanged();
}

void MapViewMemory::onEMapViewMapShowed(EMapTreeNode* mapNode)
{
    if (mapNode && mapNode != _gisPendingMap)
        _gisPendingMap = nullptr;
    // Shown again or another map: a centre restored before is no longer the one to keep.
    _centrePending = false;
    if (mapNode && mapNode->data(EMapTreeNode::KindRole).toInt() == EMapTreeNode::KindGisMap) {
        _gisCentre = mapNode->position();
        _gisZoom = mapNode->zoom();
    }
    onViewChanged();
}

void MapViewMemory::onGisMapViewViewChanged(double lng, double lat, int zoom)
{
    _gisCentre = QPointF(lng, lat);
    _gisZoom = zoom;
    onViewChanged();
}

void MapViewMemory::onCompassBarDirectionChanged()
{
    _centrePending = false;
}

void MapViewMemory::onViewChanged()
{
    if (_remembering)
        _writeTimer.start();
}

void MapViewMemory::save()
{
    _writeTimer.stop();
    if (!_remembering)
        return;
    // The page shows one view at a time and hides both while no map is shown.
    EMapView* shownView = !_picture->isHidden() ? static_cast<EMapView*>(_picture)
                          : !_gis->isHidden()   ? static_cast<EMapView*>(_gis)
                                                : nullptr;
    EMapTreeNode* map = shownView ? shownView->mapNode() : nullptr;
    if (!map)
        return;
    LastMapView last;
    last.guid = map->guid();
    last.kind = map->data(EMapTreeNode::KindRole).toInt();
    last.hasView = true;
    if (shownView == _gis && _gisPendingMap == map) {
        // Not yet loaded: the view it is about to show is the one to keep.
        last.center = _gisPending.center;
        last.zoom = _gisPending.zoom;
    } else if (shownView == _gis) {
        last.center = _gisCentre;
        last.zoom = _gisZoom;
    } else {
        const MyGraphicsView* view = _picture->graphicsView();
        last.zoom = view->zoom();
        last.scale = view->scaleFactor();
        last.fitted = view->isFitted();
        last.center =
            view->viewportTransform().inverted().map(QRectF(view->viewport()->rect()).center());
    }
    last.save();
    znParamsMgr()->sync();
}
