// The live looks of the cameras on the plans placed on the GIS page: given with the plans,
// then followed, the changes of a frame in one call.
#pragma once

#include "znelectronicmappage_global.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

class EMapTreeNode;
class MyWebView;

// Follows znChannelLiveState() for the cameras the page was last given with the placed
// plans: whenever one of their channels changes state or alarms, the page's
// setPlanCameraStates() is called with the looks and tooltips of those cameras, at most once
// a frame (16 ms). The list of cameras is made anew with each list of plans the page gets, so
// a camera added, removed, renamed or given another channel is followed from then on.
class ZNEMAPPAGE_EXPORT GisPlanLooks : public QObject
{
    Q_OBJECT

public:
    // webView: the web widget of the page served, not owned.
    GisPlanLooks(MyWebView* webView, QObject* parent);
    ~GisPlanLooks() override;

    // A new list of plans for the page begins: the cameras of the last one are forgotten, and
    // the changes waiting for a frame with them (the new list holds the looks of now).
    void clear();
    // Puts camera's look ("look", numbered as LiveStateMark::Look) and tooltip ("tip") into
    // entry, the page's description of it, and follows its channel from now on.
    void describe(EMapTreeNode* camera, QJsonObject* entry);

private slots:
    void onChannelsChanged(const QSet<QString>& channelIds);
    void onFrame();

private:
    // Guarded: the web widget belongs to the view and may go first when the view is destroyed.
    QPointer<MyWebView> _webView;
    // Channel identifier -> the cameras of the placed plans that show it. The cameras may go
    // before the next list of plans is made (it is made in a later pass of the event loop).
    QHash<QString, QVector<QPointer<EMapTreeNode>>> _cameras;
    QSet<QString> _pending;
    QTimer _frameTimer;
};
