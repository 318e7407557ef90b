// The view of GIS maps: the GIS page in a web widget, and the page's reports turned into
// changes of the map tree and notifications.
#include "gismapview.h"

#include "gisfieldsofview.h"
#include "gislivestate.h"
#include "gisplans.h"
#include "mapitemaccessible.h"
#include "mapitemmenu.h"
#include "mywebview.h"
#include "scriptcall.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <zntypes.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointF>
#include <QPointer>
#include <QScopedValueRollback>

#include <cmath>

GisMapView::GisMapView(QWidget* parent) : EMapView(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setLayout(layout);
}

GisMapView::~GisMapView() = default;

MyWebView* GisMapView::webView() const
{
    if (!_webView) {
        // Starting the web engine forks its processes and waits for them: a client with many
        // maps would show its page later for a GIS map nobody opened yet.
        auto self = const_cast<GisMapView*>(this);
        _webView = new MyWebView(self);
        connect(_webView, &MyWebView::pageLoaded, self, &GisMapView::onWebViewLoadFinished);
        static_cast<QGridLayout*>(self->layout())->addWidget(_webView, 0, 0, 1, 1);
        // The engine's own menu (back, reload, view source) has no place on a map; the page's
        // right clicks open this program's menus.
        _webView->setContextMenuPolicy(Qt::NoContextMenu);
        _liveState = new GisLiveState(self, _webView);
        _plans = new GisPlans(self, _webView);
        new GisFieldsOfView(self, _webView);
    }
    return _webView;
}

GisLiveState* GisMapView::liveState() const
{
    webView();
    return _liveState;
}

GisPlans* GisMapView::plans() const
{
    webView();
    return _plans;
}

QUrl GisMapView::pageUrl()
{
    return QUrl::fromUserInput(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/emap/BMap_Index.html"));
}

QVariantMap GisMapView::itemAccessible(const QString& guid) const
{
    const EMapTreeNode* node = _findItem(guid);
    if (!node)
        return {};
    const bool channel = node->kind() == EMapTreeNode::KindChannel;
    return {
        {QStringLiteral("name"), MapItemAccessible::nameOf(node, node->name(), mapNode()->name())},
        {QStringLiteral("role"), channel ? QStringLiteral("button") : QStringLiteral("link")}};
}

void GisMapView::showMapNode(EMapTreeNode* mapNode)
{
    _pageLoaded = false;
    // Nothing to empty before the first map.
    if (mapNode || _webView)
        webView()->loadPage(mapNode ? pageUrl() : QUrl());
    EMapView::showMapNode(mapNode);
}

void GisMapView::setState(ZN::StateType state)
{
    IClientUiElement::setState(state);
    if (_pageLoaded)
        _webView->callScript(ScriptCall::format(
            QStringLiteral("enableMarkersDragging(\"%1\")"),
            {state == ZN::STATE_EDIT ? QStringLiteral("1") : QStringLiteral("0")}));
    if (_pageLoaded)
        _plans->refresh();
}

void GisMapView::setNotify(const ZN::_NOTIFY_PARAM* param)
{
    if (!param || param->type != ZN::NOTIFY_TOOLBAR_COMMAND || !param->data)
        return;
    const auto* command = static_cast<const EMapToolBarCommand*>(param->data);
    if (command->command == CmdDeleteEMapItem && state() == ZN::STATE_EDIT && _pageLoaded)
        _webView->callScript(QStringLiteral("deleteCurrentMarker()"));
}

void GisMapView::itemDeleteEvent(const QString& guid)
{
    if (state() != ZN::STATE_EDIT)
        return;
    EMapTreeNode* node = _findItem(guid);
    if (!node)
        return;
    if (znEMapTree()->deleteNode(node, false))
        // The property bar may still show a widget bound to the node.
        notifyNodeDeleted(node);
}

void GisMapView::itemClickEvent(const QString& guid)
{
    notifyNodeSelected(_findNode(guid));
}

void GisMapView::itemDblClickEvent(const QString& guid, int x, int y)
{
    EMapTreeNode* node = _findNode(guid);
    if (!node)
        return;
    const int kind = node->data(EMapTreeNode::KindRole).toInt();
    if (kind == EMapTreeNode::KindCustomizedMap || kind == EMapTreeNode::KindHotRegion)
        notifyOpenMap(node);
    else if (kind == EMapTreeNode::KindChannel && state() != ZN::STATE_EDIT)
        openChannelPreview(node, QRect(x - MarkerIconSize / 2, y - MarkerIconSize / 2,
                                       MarkerIconSize, MarkerIconSize));
}

void GisMapView::itemDragEvent(const QString& guid, double lng, double lat)
{
    if (state() != ZN::STATE_EDIT)
        return;
    if (EMapTreeNode* node = _findItem(guid)) {
        const QScopedValueRollback<bool> report(_applyingPageDrag, true);
        node->setData(EMapTreeNode::PositionRole, QPointF(lng, lat));
    }
}

void GisMapView::itemCenterAndZoomEvent(const QString& guid, double lng, double lat, int zoom)
{
    if (!_webView || !_webView->itemsShown())
        return;
    // Only the shown map has a centre and zoom in the page, under the GUID given to it.
    EMapTreeNode* node = _findNode(guid);
    if (!node || node != mapNode())
        return;
    if (std::isfinite(lng) && std::isfinite(lat))
        emit viewChanged(lng, lat, zoom);
    if (state() == ZN::STATE_EDIT) {
        node->setData(EMapTreeNode::PositionRole, QPointF(lng, lat));
        node->setData(EMapTreeNode::ZoomRole, zoom);
    }
}

void GisMapView::itemContextMenuEvent(const QString& guid, int iconX, int iconY, int x, int y)
{
    EMapTreeNode* node = _findItem(guid);
    if (!node)
        return;
    const int half = MarkerIconSize / 2;
    _popUpMenu(node, QRect(iconX - half, iconY - half, MarkerIconSize, MarkerIconSize),
               QPoint(x, y));
}

void GisMapView::mapContextMenuEvent(int x, int y)
{
    if (_pageLoaded)
        _popUpMenu(nullptr, QRect(x, y, 1, 1), QPoint(x, y));
}

void GisMapView::escapeKeyEvent()
{
    // The web engine keeps every key it is given, used or not.
    if (QWidget* around = parentWidget()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(around, &press);
    }
}

void GisMapView::_popUpMenu(EMapTreeNode* node, const QRect& icon, const QPoint& pos)
{
    // Out of the page's call: the menu's event loop must not run inside the web channel's
    // delivery of a message.
    QPointer<EMapTreeNode> guarded = node;
    const bool forNode = node != nullptr;
    QMetaObject::invokeMethod(
        this,
        [this, guarded, forNode, icon, pos] {
            if (forNode && !guarded)
                return;
            MapItemMenu menu(this, guarded);
            const MapItemMenu::Entry entry =
                menu.exec(MapItemMenu::entriesFor(guarded, state(), MapItemMenu::GisMap), pos);
            if (entry == MapItemMenu::NoEntry || menu.run(entry, icon) || !_pageLoaded)
                return;
            if (entry == MapItemMenu::Delete) {
                // The page's own deletion of the marker it selected for the menu; its report
                // deletes the node.
                _webView->callScript(QStringLiteral("deleteCurrentMarker()"));
            } else if (entry == MapItemMenu::AddHotRegion) {
                // Exactly what a drop of the hot-region template at the point does.
                QMimeData mime;
                mime.setData(QLatin1String(s_itemTypeMimeFormat),
                             QByteArray::number(EMapTreeNode::KindHotRegion));
                _webView->dropMimeAt(&mime, _webView->mapFromGlobal(pos), false);
            } else if (entry == MapItemMenu::PlaceOnMap && guarded) {
                _plans->placeAtMarker(guarded);
            } else if (entry == MapItemMenu::PlaceByControlPoints && guarded) {
                _plans->placeByControlPoints(guarded);
            } else if (entry == MapItemMenu::TakeOffMap && guarded) {
                _plans->setPlacement(guarded, EMapPlanPlacement());
            }
        },
        Qt::QueuedConnection);
}

void GisMapView::onWebViewLoadFinished(bool ok)
{
    if (!ok || _pageLoaded)
        return;
    _pageLoaded = true;
    _webView->showMapItems(mapNode());
}

EMapTreeNode* GisMapView::_findNode(const QString& guid) const
{
    return znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr);
}

EMapTreeNode* GisMapView::_findItem(const QString& guid) const
{
    // The page was given the shown map's items only: a report that names any other node, the
    // map itself included, is stale or forged and must not delete or move it.
    EMapTreeNode* map = mapNode();
    return map ? znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, map) : nullptr;
}
