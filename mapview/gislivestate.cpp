// The live state of the GIS page's markers, sent once a frame.
#include "gislivestate.h"

#include "gismapview.h"
#include "livestatemark.h"
#include "livestaterollup.h"
#include "maplivestateoverlay.h"
#include "mywebview.h"
#include "scriptcall.h"

#include <channellivestate.h>
#include <emaptree.h>
#include <emaptreenode.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {
constexpr int kFrameMs = 16;

LiveStateMark::Look lookOfNode(const EMapTreeNode* node)
{
    if (node->kind() == EMapTreeNode::KindHotRegion)
        return LiveStateMark::lookOf(znLiveStateRollup()->summary(node));
    return LiveStateMark::lookOf(node->channelId());
}
} // namespace

GisLiveState::GisLiveState(GisMapView* view, MyWebView* webView)
    : QObject(view), _view(view), _webView(webView)
{
    _frameTimer.setSingleShot(true);
    _frameTimer.setInterval(kFrameMs);
    connect(&_frameTimer, &QTimer::timeout, this, &GisLiveState::onFrame);
    connect(webView, &MyWebView::itemsSent, this, &GisLiveState::onItemsSent);
    connect(webView, &MyWebView::itemsShownChanged, this, &GisLiveState::onItemsShownChanged);
    connect(znChannelLiveState(), &ChannelLiveState::channelsChanged, this,
            &GisLiveState::onChannelsChanged);
    connect(znLiveStateRollup(), &LiveStateRollup::summariesChanged, this,
            &GisLiveState::onSummariesChanged);
    connect(znEMapTree(), &EMapTree::nodeAdded, this, &GisLiveState::onTreeShapeChanged);
    connect(znEMapTree(), &EMapTree::nodeRemoved, this, &GisLiveState::onTreeShapeChanged);
    connect(znEMapTree(), &EMapTree::aboutToReload, this, &GisLiveState::onTreeShapeChanged);
    connect(znEMapTree(), &EMapTree::dataChanged, this, &GisLiveState::onTreeDataChanged);
}

GisLiveState::~GisLiveState() = default;

void GisLiveState::_index()
{
    _children.update(_view->mapNode());
}

void GisLiveState::onTreeShapeChanged()
{
    _children.invalidate();
}

void GisLiveState::onTreeDataChanged(EMapTreeNode* node, int status)
{
    // A child of the shown map may have a new channel identifier. Indexing 100,000 children
    // costs a tenth of a second: the index of a map shown again is kept otherwise.
    if (status != EMapTree::StatusDataChanged || !node || node->parentNode() == _view->mapNode())
        _children.invalidate();
}

void GisLiveState::onItemsSent()
{
    // Indexing a map of 100,000 children the first time costs about a tenth of a second:
    // done while the page runs the items, not after it has drawn them.
    _index();
}

void GisLiveState::onItemsShownChanged(bool shown)
{
    if (!shown)
        return;
    _index();
    // The page starts every marker plain: only the others need a word.
    QVector<const EMapTreeNode*> nodes;
    for (auto it = _children.channels().cbegin(); it != _children.channels().cend(); ++it)
        for (const EMapTreeNode* node : it.value())
            if (lookOfNode(node) != LiveStateMark::Unknown)
                nodes.append(node);
    for (const EMapTreeNode* region : _children.regions())
        if (lookOfNode(region) != LiveStateMark::Unknown)
            nodes.append(region);
    _pendingChannels.clear();
    _pendingRegions = false;
    _send(nodes);
    _sendFocus();
}

void GisLiveState::onChannelsChanged(const QSet<QString>& channelIds)
{
    _pendingChannels.unite(channelIds);
    if (!_frameTimer.isActive())
        _frameTimer.start();
}

void GisLiveState::onSummariesChanged(const QSet<const EMapTreeNode*>&)
{
    _pendingRegions = true;
    if (!_frameTimer.isActive())
        _frameTimer.start();
}

void GisLiveState::onFrame()
{
    if (!_webView->itemsShown())
        return; // onItemsShownChanged sends everything
    const QSet<QString> channels = std::exchange(_pendingChannels, {});
    const bool regions = std::exchange(_pendingRegions, false);
    _index();
    QVector<const EMapTreeNode*> nodes;
    for (const QString& channelId : channels)
        nodes += _children.channelItems(channelId);
    if (regions)
        nodes += _children.regions();
    _send(nodes);
}

void GisLiveState::_send(const QVector<const EMapTreeNode*>& nodes)
{
    if (nodes.isEmpty())
        return;
    // [guid, look, tooltip, active alarms] per marker, as JSON text: the page parses it in
    // one go.
    QJsonArray list;
    for (const EMapTreeNode* node : nodes) {
        const bool region = node->kind() == EMapTreeNode::KindHotRegion;
        const int alarms = region ? znLiveStateRollup()->summary(node).activeAlarms : 0;
        list.append(QJsonArray{node->guid(), int(lookOfNode(node)),
                               MapLiveStateOverlay::toolTipOf(node), alarms});
    }
    const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    ++_calls;
    _webView->callScript(ScriptCall::format(QStringLiteral("setItemStates(\"%1\")"), {json}));
}

void GisLiveState::focusNode(EMapTreeNode* node)
{
    _focus = node;
    if (_webView->itemsShown() && _view->mapNode() == (node ? node->parentNode() : nullptr))
        _sendFocus();
}

void GisLiveState::_sendFocus()
{
    EMapTreeNode* node = _focus;
    if (!node || node->parentNode() != _view->mapNode())
        return;
    _focus = nullptr;
    _webView->callScript(ScriptCall::format(QStringLiteral("focusItem(\"%1\")"), {node->guid()}));
}
