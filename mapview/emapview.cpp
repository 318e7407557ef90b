// The map view base: current map, notifications and channel previews.
#include "emapview.h"

#include <emaptreenode.h>
#include <previewvideownd.h>

#include <QCoreApplication>

EMapView::EMapView(QWidget* parent) : QFrame(parent) {}

EMapView::~EMapView() = default;

void EMapView::showMapNode(EMapTreeNode* mapNode)
{
    _mapNode = mapNode;
    emit mapShowed(mapNode);
    notifyNodeSelected(mapNode);
}

void EMapView::notifyNodeSelected(EMapTreeNode* node)
{
    notify(ZN::NOTIFY_EMAP_NODE_SELECTED, node);
}

void EMapView::notifyNodeDeleted(EMapTreeNode* node)
{
    if (node)
        notify(ZN::NOTIFY_EMAP_NODE_DELETED, node);
}

void EMapView::notifyOpenMap(EMapTreeNode* node)
{
    notify(ZN::NOTIFY_EMAP_OPEN_MAP, node);
}

void EMapView::openChannelPreview(EMapTreeNode* node, const QPoint& pos)
{
    if (!node || node->data(EMapTreeNode::KindRole).toInt() != EMapTreeNode::KindChannel)
        return;
    auto wnd = new PreviewVideoWnd(this);
    wnd->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    wnd->enableTitle(true);
    wnd->move(pos);
    wnd->show();
    PreviewVideoWnd::addPopupWnd(wnd);
    // Let the window reach the screen before the video starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    wnd->setTitleText(node->data(EMapTreeNode::DisplayNameRole).toString());
    QByteArray id = node->data(EMapTreeNode::ChannelIdRole).toString().toUtf8();
    wnd->startPreview(id.data(), PZ_STREAM_SUB);
}
