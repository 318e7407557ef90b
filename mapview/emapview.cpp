// The map view base: current map, notifications and channel previews.
#include "emapview.h"

#include "popupplacement.h"

#include <emaptreenode.h>
#include <previewvideownd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>

EMapView::EMapView(QWidget* parent) : QFrame(parent) {}

EMapView::~EMapView() = default;

EMapTreeNode* EMapView::mapNode() const
{
    return _mapNode.data();
}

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
    openChannelPreview(node, QRect(pos, QSize(1, 1)));
}

void EMapView::openChannelPreview(EMapTreeNode* node, const QRect& iconOnScreen)
{
    if (!node || node->data(EMapTreeNode::KindRole).toInt() != EMapTreeNode::KindChannel)
        return;
    // Read the node now: the events processed below may remove it from the tree.
    const QString title = node->data(EMapTreeNode::DisplayNameRole).toString();
    QByteArray id = node->data(EMapTreeNode::ChannelIdRole).toString().toUtf8();

    QPointer<PreviewVideoWnd> wnd = new PreviewVideoWnd(this);
    wnd->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    wnd->enableTitle(true);
    QVector<QRect> taken;
    for (const PreviewVideoWnd* open : PreviewVideoWnd::openPopupWnds())
        if (open->isVisible())
            taken.append(open->frameGeometry());
    const QScreen* screen = QGuiApplication::screenAt(iconOnScreen.center());
    if (!screen)
        screen = this->screen();
    wnd->move(PopupPlacement::place(wnd->size(), iconOnScreen, taken, screen->availableGeometry()));
    // Esc closes the popup that has the keyboard; the page's Esc closes the newest one.
    auto escape = new QShortcut(QKeySequence(Qt::Key_Escape), wnd);
    connect(escape, &QShortcut::activated, wnd, &QWidget::close);
    wnd->show();
    PreviewVideoWnd::addPopupWnd(wnd);
    // Let the window reach the screen before the video starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!wnd)
        return;
    wnd->setTitleText(title);
    wnd->startPreview(id.data(), PZ_STREAM_SUB);
}
