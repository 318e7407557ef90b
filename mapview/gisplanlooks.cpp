// The live looks of the cameras on the plans placed on the GIS page.
#include "gisplanlooks.h"

#include "livestatemark.h"
#include "maplivestateoverlay.h"
#include "mywebview.h"
#include "scriptcall.h"

#include <channellivestate.h>
#include <emaptreenode.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

namespace {
constexpr int kFrameMs = 16;
} // namespace

GisPlanLooks::GisPlanLooks(MyWebView* webView, QObject* parent) : QObject(parent), _webView(webView)
{
    _frameTimer.setSingleShot(true);
    _frameTimer.setInterval(kFrameMs);
    connect(&_frameTimer, &QTimer::timeout, this, &GisPlanLooks::onFrame);
    connect(znChannelLiveState(), &ChannelLiveState::channelsChanged, this,
            &GisPlanLooks::onChannelsChanged);
}

GisPlanLooks::~GisPlanLooks() = default;

void GisPlanLooks::clear()
{
    _cameras.clear();
    _pending.clear();
}

void GisPlanLooks::describe(EMapTreeNode* camera, QJsonObject* entry)
{
    entry->insert(QStringLiteral("look"), int(MapLiveStateOverlay::lookOf(camera)));
    entry->insert(QStringLiteral("tip"), MapLiveStateOverlay::toolTipOf(camera));
    if (!camera->channelId().isEmpty())
        _cameras[camera->channelId()].append(camera);
}

void GisPlanLooks::onChannelsChanged(const QSet<QString>& channelIds)
{
    if (_cameras.isEmpty())
        return;
    for (const QString& id : channelIds) {
        if (_cameras.contains(id))
            _pending.insert(id);
    }
    if (!_pending.isEmpty() && !_frameTimer.isActive())
        _frameTimer.start();
}

void GisPlanLooks::onFrame()
{
    const QSet<QString> channels = std::exchange(_pending, {});
    // A page not showing its items yet is given the plans, with their looks, when it does.
    if (!_webView || !_webView->itemsShown())
        return;
    // [guid, look, tooltip] per camera, as JSON text: the page parses it in one go.
    QJsonArray list;
    for (const QString& id : channels) {
        for (const QPointer<EMapTreeNode>& camera : _cameras.value(id)) {
            if (camera && camera->channelId() == id)
                list.append(QJsonArray{camera->guid(), int(MapLiveStateOverlay::lookOf(camera)),
                                       MapLiveStateOverlay::toolTipOf(camera)});
        }
    }
    if (list.isEmpty())
        return;
    _webView->callScript(ScriptCall::format(
        QStringLiteral("setPlanCameraStates(\"%1\")"),
        {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}));
}
