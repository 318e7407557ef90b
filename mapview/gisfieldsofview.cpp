// Sectors of the cameras' fields of view on the GIS page.
#include "gisfieldsofview.h"

#include "gismapview.h"
#include "mywebview.h"
#include "scriptcall.h"

#include <emaptree.h>
#include <emaptreenode.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace {

// [guid, lng, lat, direction, angle, range] of a camera.
QJsonArray sectorOf(const EMapTreeNode* node)
{
    const EMapFieldOfView& fov = node->fieldOfView();
    return QJsonArray{
        node->guid(), node->position().x(), node->position().y(), fov.direction, fov.angle,
        fov.range};
}

} // namespace

// Two signals drive the class: itemsShownChanged(true) resets the state and sends the whole list,
// and dataChanged queues single updates on top of it. The view is the parent, so this object goes
// with it.
GisFieldsOfView::GisFieldsOfView(GisMapView* view, MyWebView* webView)
    : QObject(view), _view(view), _webView(webView)
{
    connect(webView, &MyWebView::itemsShownChanged, this, &GisFieldsOfView::onItemsShownChanged);
    connect(znEMapTree(), &EMapTree::dataChanged, this, &GisFieldsOfView::onEMapTreeDataChanged);
}

void GisFieldsOfView::onItemsShownChanged(bool shown)
{
    // _map keeps its old value while the items are hidden; the itemsShown() checks in the other
    // methods hold updates back until the next full send.
    if (!shown)
        return;
    _map = _view->mapNode();
    // Where the page shows each marker now.
    _placed.clear();
    if (_map) {
        for (const EMapTreeNode* child : _map->childs(false))
            _placed.insert(child, child->position());
    }
    _sendAll();
}

// An empty list goes out too, when the switch is off or there is no map.
void GisFieldsOfView::_sendAll()
{
    _shown = _map && _map->fieldsOfViewShown();
    QJsonArray sectors;
    if (_shown) {
        for (const EMapTreeNode* child : _map->childs(false)) {
            if (child->kind() == EMapTreeNode::KindChannel)
                sectors.append(sectorOf(child));
        }
    }
    _webView->callScript(ScriptCall::format(
        QStringLiteral("setFieldsOfView(\"%1\")"),
        {QString::fromUtf8(QJsonDocument(sectors).toJson(QJsonDocument::Compact))}));
}

void GisFieldsOfView::onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType)
{
    // The view may already have moved on to another map while _map still names the one last shown.
    if (dataStatusType != EMapTree::StatusDataChanged || !node || !_map ||
        !_webView->itemsShown() || _view->mapNode() != _map)
        return;
    if (node == _map) {
        // Other changes of the map node, such as its name, leave the switch equal to _shown and
        // send nothing.
        if (node->fieldsOfViewShown() != _shown)
            _sendAll();
        return;
    }
    if (node->parentNode() != _map || node->kind() != EMapTreeNode::KindChannel)
        return;
    // The page moved a dragged marker itself; a position written elsewhere (the property
    // form) moves it here. Sent once control returns to the event loop: a drop that moves a
    // marker shows every item again right after.
    const bool place = !_view->isApplyingPageDrag() && node->position() != _placed.value(node);
    // Recorded for page drags as well: after a drag to (10, 20), a later change of the angle alone
    // finds (10, 20) here and moves no marker.
    _placed.insert(node, node->position());
    // Queued once per flush however often it changes, since _flush() reads the position at sending
    // time.
    if (place && !_toPlace.contains(node))
        _toPlace.append(node);
    if (_shown && !_toDraw.contains(node))
        _toDraw.append(node);
    if (!_flushQueued && (!_toPlace.isEmpty() || !_toDraw.isEmpty())) {
        _flushQueued = true;
        QMetaObject::invokeMethod(this, &GisFieldsOfView::_flush, Qt::QueuedConnection);
    }
}

void GisFieldsOfView::_flush()
{
    // Cleared before the early return below, or no later change could queue a flush again.
    _flushQueued = false;
    const QVector<QPointer<EMapTreeNode>> toPlace = std::exchange(_toPlace, {});
    const QVector<QPointer<EMapTreeNode>> toDraw = std::exchange(_toDraw, {});
    if (!_map || !_webView->itemsShown() || _view->mapNode() != _map)
        return;
    for (const QPointer<EMapTreeNode>& node : toPlace) {
        // The node may have been deleted or moved to another map since it was queued.
        if (node && node->parentNode() == _map)
            _webView->callScript(
                ScriptCall::format(QStringLiteral("placeItem(\"%1\",\"%2\",\"%3\")"),
                                   {node->guid(), ScriptCall::coordinate(node->position().x()),
                                    ScriptCall::coordinate(node->position().y())}));
    }
    // The switch may have gone off after the sectors were queued; _sendAll() has then already sent
    // the empty list.
    if (!_shown)
        return;
    for (const QPointer<EMapTreeNode>& node : toDraw) {
        if (node && node->parentNode() == _map)
            _webView->callScript(ScriptCall::format(
                QStringLiteral("setFieldOfView(\"%1\")"),
                {QString::fromUtf8(QJsonDocument(sectorOf(node)).toJson(QJsonDocument::Compact))}));
    }
}
