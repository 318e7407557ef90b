// The web widget of the GIS view: hosts the GIS page, carries the script bridge both ways
// and turns drops into items at the page's longitude and latitude.
#include "mywebview.h"

#include "dropitemresult.h"
#include "emaptree.h"
#include "emaptreenode.h"
#include "gisbridge.h"
#include "gisitemdata.h"
#include "gismapview.h"
#include "gistilescheme.h"
#include "gistilesources.h"
#include "gisurlinterceptor.h"
#include "giswebpage.h"
#include "scriptcall.h"

#include <pzrecords.h>
#include <skinmgr.h>

#include <QChildEvent>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <QWebChannel>

#include <QUrlQuery>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>
#include <memory>

namespace {

// Pz::positionText() as UTF-16 in out; returns its length.
qsizetype widePositionText(double value, char16_t (&out)[Pz::PositionTextCapacity])
{
    char narrow[Pz::PositionTextCapacity];
    const int length = Pz::writePositionText(value, narrow);
    std::copy(narrow, narrow + length, out);
    return length;
}

} // namespace

MyWebView::MyWebView(GisMapView* parent) : QWebEngineView(parent), _ownerView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAcceptDrops(true);

    // An own profile, so the tile scheme handler and the interceptor serve this page only.
    _profile = new QWebEngineProfile(this);
    GisTileSources tiles = GisTileSources::configured();
    if (!tiles.isValid())
        qWarning("GIS map: %s", qPrintable(tiles.errorString()));
    if (!tiles.mbtilesFiles().isEmpty() && GisTileScheme::isRegistered()) {
        _tiles = new GisTileScheme(tiles.mbtilesFiles(), this);
        _profile->installUrlSchemeHandler(GisTileScheme::s_scheme, _tiles);
    }
    _tileUrl = tiles.isEmpty() ? QString() : tiles.sources().first().pageUrl();
    _interceptor =
        new GisUrlInterceptor(QCoreApplication::applicationDirPath() + QStringLiteral("/emap/"),
                              znSkinMgr()->imagesFilePath() + QStringLiteral("EMap/"), tiles, this);

    _page = new GisWebPage(_profile, this);
    _page->setUrlRequestInterceptor(_interceptor);
    QWebEngineSettings* settings = _page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // The page is a local file: without this it reaches no tile server at all. The
    // interceptor lets through the configured tile hosts and nothing else.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                           !tiles.allowedOrigins().isEmpty());
    // Needed for the page's own scripts; the interceptor confines which files are read.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);

    _bridge = new GisBridge(parent, this, tiles, this);
    _channel = new QWebChannel(this);
    _channel->registerObject(QStringLiteral("gisMapView"), _bridge);
    _page->setWebChannel(_channel);
    connect(_page, &QWebEnginePage::loadingChanged, this, &MyWebView::onPageLoadingChanged);
    // One connection to the tree rather than one per shown item: connecting 100,000 items'
    // own signals costs tens of milliseconds every time a map is shown.
    connect(znEMapTree(), &EMapTree::nodeDataEdited, this, &MyWebView::onEMapTreeNodeDataEdited);
    setPage(_page);
}

MyWebView::~MyWebView()
{
    _destroying = true;
    // The page goes before its profile, and its pending script results find us gone.
    setPage(nullptr);
    delete _page;
    _page = nullptr;
}

void MyWebView::loadPage(const QUrl& url)
{
    ++_loadSerial;
    _itemsShown = false;
    _takesItemData = false;
    _askingFeatures = false;
    _waitingMap = nullptr;
    _followCentreOf(nullptr);
    _page->setHomeUrl(url);
    if (url.isEmpty()) {
        _loadUrl.clear();
        _page->setUrl(QUrl(QStringLiteral("about:blank")));
        return;
    }
    // A load that is still finishing reports on its own address, never on this one's.
    _loadUrl = url;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("load"));
    query.addQueryItem(QStringLiteral("load"), QString::number(_loadSerial));
    _loadUrl.setQuery(query);
    _page->load(_loadUrl);
}

void MyWebView::onPageLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (_loadUrl.isEmpty() || info.url() != _loadUrl)
        return;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        // What the page announces it takes decides the form of the item batch; a page
        // without the announcement (an older or a replacement page) gets one call per item.
        // Items shown meanwhile wait for the answer. Asked directly: the question is no call
        // of the map's and is not reported as one.
        _askingFeatures = true;
        QPointer<MyWebView> self(this);
        const quint64 serial = _loadSerial;
        _page->runJavaScript(QStringLiteral("(function(){var f=window.gisPageFeatures;"
                                            "return Array.isArray(f)?f.map(String):[];})()"),
                             [self, serial](const QVariant& features) {
                                 if (!self || self->_destroying || serial != self->_loadSerial)
                                     return;
                                 self->_askingFeatures = false;
                                 self->_takesItemData =
                                     features.toStringList().contains(GisItemData::featureName());
                                 if (self->_waitingMap)
                                     self->showMapItems(std::exchange(self->_waitingMap, nullptr));
                             });
        emit pageLoaded(true);
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
        emit pageLoaded(false);
}

void MyWebView::_followCentreOf(EMapTreeNode* mapNode)
{
    if (_centreSource == mapNode)
        return;
    if (_centreSource)
        disconnect(_centreSource, &EMapTreeNode::centerAndZoomChanged, this,
                   &MyWebView::onEMapTreeNodeCenterAndZoomChanged);
    _centreSource = mapNode;
    if (mapNode)
        connect(mapNode, &EMapTreeNode::centerAndZoomChanged, this,
                &MyWebView::onEMapTreeNodeCenterAndZoomChanged);
}

void MyWebView::showMapItems(EMapTreeNode* mapNode)
{
    if (!mapNode)
        return;
    _itemsShown = false;
    const quint64 serial = ++_showSerial;
    if (_askingFeatures) {
        _waitingMap = mapNode;
        return;
    }
    const QVector<EMapTreeNode*>& children = mapNode->childs(false);
    // Built straight into the one script: a string per call and per argument would cost
    // more than the page takes to run them.
    const QString images = znSkinMgr()->imagesFilePath();
    const QString channelIcon = _iconIn(images, EMapTreeNode::KindChannel);
    const QString regionIcon = _iconIn(images, EMapTreeNode::KindHotRegion);
    // A call is its icon path and about 200 characters more for a typical name; the data
    // form reserves its own room.
    ScriptBatch batch(_takesItemData
                          ? 256
                          : children.size() * (qMax(channelIcon.size(), regionIcon.size()) + 200) +
                                256);
    batch.add(QStringLiteral("clearItems()"));
    for (EMapTreeNode* child : children) {
        if (!child || _takesItemData)
            continue;
        batch.open();
        _appendAddItemCall(batch.script, child, channelIcon, regionIcon);
        batch.close();
    }
    if (_takesItemData) {
        batch.open();
        GisItemData::appendCall(batch.script, children, channelIcon, regionIcon);
        batch.close();
    }
    if (_ownerView->state() == ZN::STATE_EDIT)
        batch.add(ScriptCall::format(QStringLiteral("enableMarkersDragging(\"%1\")"),
                                     {QStringLiteral("1")}));
    batch.add(ScriptCall::format(QStringLiteral("setMapGuid(\"%1\")"),
                                 {mapNode->data(EMapTreeNode::GuidRole).toString()}));
    const QPointF centre = mapNode->data(EMapTreeNode::PositionRole).toPointF();
    batch.add(
        ScriptCall::format(QStringLiteral("centerAndZoom(\"%1\",\"%2\",\"%3\")"),
                           {ScriptCall::coordinate(centre.x()), ScriptCall::coordinate(centre.y()),
                            QString::number(mapNode->data(EMapTreeNode::ZoomRole).toInt())}));
    _followCentreOf(mapNode);

    // Reports the page makes while it runs our own calls arrive before this answer, so they
    // still find _itemsShown false and are dropped.
    QPointer<MyWebView> self(this);
    _runBatch(batch, [self, serial] {
        if (!self || self->_destroying || serial != self->_showSerial)
            return;
        self->_itemsShown = true;
        emit self->itemsShownChanged(true);
    });
    emit itemsSent(mapNode);
}

void MyWebView::addItem(EMapTreeNode* node)
{
    if (!node)
        return;
    callScript(_addItemCall(node, iconPath(EMapTreeNode::KindChannel),
                            iconPath(EMapTreeNode::KindHotRegion)));
}

void MyWebView::moveItem(EMapTreeNode* node, double lng, double lat)
{
    if (!node)
        return;
    node->setData(EMapTreeNode::PositionRole, QPointF(lng, lat));
    showMapItems(_ownerView->mapNode());
}

void MyWebView::callScript(const QString& call,
                           const std::function<void(const QVariant&)>& resultHandler)
{
    emit scriptCalled(call);
    if (!resultHandler) {
        _page->runJavaScript(call);
        return;
    }
    QPointer<MyWebView> self(this);
    _page->runJavaScript(call, [self, resultHandler](const QVariant& result) {
        if (self && !self->_destroying)
            resultHandler(result);
    });
}

QString MyWebView::iconPath(int kind)
{
    return _iconIn(znSkinMgr()->imagesFilePath(), kind);
}

QString MyWebView::labelText(const QString& name)
{
    if (name.size() <= s_labelLimit)
        return name;
    // Never half of a surrogate pair before the ellipsis.
    qsizetype cut = s_labelLimit - 1;
    if (name.at(cut - 1).isHighSurrogate())
        --cut;
    return name.left(cut) + QChar(0x2026);
}

QString MyWebView::_iconIn(const QString& images, int kind)
{
    return images + (kind == EMapTreeNode::KindHotRegion ? QStringLiteral("EMap/hot-region.png")
                                                         : QStringLiteral("EMap/channel.png"));
}

void MyWebView::onEMapTreeNodeDataEdited(EMapTreeNode* node, int role)
{
    // Only the items of the map the page shows have markers to rename.
    if (role == EMapTreeNode::DisplayNameRole && node && _centreSource &&
        node->parentNode() == _centreSource)
        onEMapTreeNodeDisplayNameChanged(node, node->data(role).toString());
}

void MyWebView::onEMapTreeNodeDisplayNameChanged(EMapTreeNode* target, const QString& name)
{
    if (!target || _ownerView->state() != ZN::STATE_EDIT)
        return;
    callScript(
        ScriptCall::format(QStringLiteral("updateItemName(\"%1\",\"%2\")"),
                           {target->data(EMapTreeNode::GuidRole).toString(), labelText(name)}));
}

void MyWebView::onEMapTreeNodeCenterAndZoomChanged(EMapTreeNode* target, const QPointF& pos,
                                                   int zoom)
{
    // The page shows one map, the one whose items it was given last: the centre of any
    // other is none of its business.
    if (!target || target != _centreSource || _ownerView->state() != ZN::STATE_EDIT)
        return;
    callScript(ScriptCall::format(
        QStringLiteral("centerAndZoom(\"%1\",\"%2\",\"%3\")"),
        {ScriptCall::coordinate(pos.x()), ScriptCall::coordinate(pos.y()), QString::number(zoom)}));
}

bool MyWebView::event(QEvent* event)
{
    // Qt delivers drags to the render child that QtWebEngine creates as focus proxy.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType()) {
            child->removeEventFilter(this);
            child->installEventFilter(this);
        }
    }
    return QWebEngineView::event(event);
}

bool MyWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && watched->isWidgetType() && _filterDragEvent(event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

void MyWebView::dragEnterEvent(QDragEnterEvent* event)
{
    _filterDragEvent(event);
}

void MyWebView::dragMoveEvent(QDragMoveEvent* event)
{
    _filterDragEvent(event);
}

void MyWebView::dropEvent(QDropEvent* event)
{
    _filterDragEvent(event);
}

bool MyWebView::_filterDragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
        // The engine never sees our drags, so it cannot navigate on a drop; whether a drop
        // may happen is decided on every move.
        static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (_ownerView->isPageLoaded())
            move->acceptProposedAction();
        else
            move->ignore();
        return true;
    }
    case QEvent::Drop:
        _handleDrop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

void MyWebView::_handleDrop(QDropEvent* event)
{
    // The engine never sees the drop: it must not navigate, and the page answers later.
    event->acceptProposedAction();
    dropMimeAt(event->mimeData(), event->position().toPoint(), event->source() != nullptr);
}

void MyWebView::dropMimeAt(const QMimeData* source, const QPoint& pos, bool fromThisProcess)
{
    // The event and its mime data are gone when the page answers: keep copies.
    auto mime = std::make_shared<QMimeData>();
    for (const char* format : {EMapView::s_treeNodeMimeFormat, EMapView::s_itemTypeMimeFormat}) {
        const QString name = QString::fromLatin1(format);
        if (source && source->hasFormat(name))
            mime->setData(name, source->data(name));
    }
    const quint64 loadSerial = _loadSerial;
    QPointer<EMapTreeNode> map(_ownerView->mapNode());
    const auto toNumber = [](const QVariant& value) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok && value.typeId() != QMetaType::QString ? number : 0.0;
    };
    QPointer<MyWebView> self(this);
    callScript(
        ScriptCall::format(QStringLiteral("calcLng(\"%1\")"), {QString::number(pos.x())}),
        [self, mime, fromThisProcess, pos, loadSerial, map, toNumber](const QVariant& lngValue) {
            const double lng = toNumber(lngValue);
            self->callScript(
                ScriptCall::format(QStringLiteral("calcLat(\"%1\")"), {QString::number(pos.y())}),
                [self, mime, fromThisProcess, loadSerial, map, lng,
                 toNumber](const QVariant& latValue) {
                    const double lat = toNumber(latValue);
                    GisMapView* owner = self->_ownerView;
                    if (loadSerial != self->_loadSerial || !map || owner->mapNode() != map) {
                        emit self->dropFinished(DropItemResult::DropNothing);
                        return;
                    }
                    const DropItemResult result =
                        owner->buildDropItem(mime.get(), lng, lat, fromThisProcess);
                    if (result.code == DropItemResult::DropCreated && result.node)
                        self->addItem(result.node);
                    else if (result.code == DropItemResult::DropExisting && result.node)
                        self->moveItem(result.node, lng, lat);
                    emit self->dropFinished(result.code);
                });
        });
}

QString MyWebView::_addItemCall(EMapTreeNode* node, const QString& channelIcon,
                                const QString& regionIcon)
{
    QString call;
    call.reserve(160);
    _appendAddItemCall(call, node, channelIcon, regionIcon);
    return call;
}

void MyWebView::_appendAddItemCall(QString& out, EMapTreeNode* node, const QString& channelIcon,
                                   const QString& regionIcon)
{
    // The accessors hold the same values as roles 9, 1, 5 and 0, without a QVariant each.
    const QPointF pos = node->position();
    // On the stack: two small strings per item add up on a large map.
    char16_t x[Pz::PositionTextCapacity];
    char16_t y[Pz::PositionTextCapacity];
    ScriptCall::appendFormat(
        out, u"addItem_lnglat(\"%1\",\"%2\",\"%3\",\"%4\",\"%5\")",
        {node->guid(), node->kind() == EMapTreeNode::KindHotRegion ? regionIcon : channelIcon,
         labelText(node->name()), QStringView(x, widePositionText(pos.x(), x)),
         QStringView(y, widePositionText(pos.y(), y))});
}

MyWebView::ScriptBatch::ScriptBatch(qsizetype expectedSize)
{
    script.reserve(expectedSize);
}

void MyWebView::ScriptBatch::open()
{
    // Each call on its own, so a function the page lacks stops nothing else.
    script += QLatin1String("try{");
    calls.push_back({script.size(), 0});
}

void MyWebView::ScriptBatch::close()
{
    calls.back().second = script.size() - calls.back().first;
    script += QLatin1String("}catch(e){}\n");
}

void MyWebView::ScriptBatch::add(const QString& call)
{
    open();
    script += call;
    close();
}

void MyWebView::_runBatch(const ScriptBatch& batch, const std::function<void()>& done)
{
    // Only the tests listen; skip the emission cost for large maps otherwise.
    if (isSignalConnected(QMetaMethod::fromSignal(&MyWebView::scriptCalled))) {
        for (const auto& [from, length] : batch.calls)
            emit scriptCalled(batch.script.mid(from, length));
    }
    QPointer<MyWebView> self(this);
    _page->runJavaScript(batch.script, [self, done](const QVariant&) {
        if (self && !self->_destroying)
            done();
    });
}
