// The client window's tab widget, which hosts the page.
#include "clienttabs.h"

#include <QEvent>
#include <QTabBar>

ClientTabs::ClientTabs(QWidget* parent) : QTabWidget(parent) {}

bool ClientTabs::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const QSize barHint = tabBar()->sizeHint();
        if (size() == _laidOutSize && barHint == _laidOutTabBar) {
            // The tab bar and the page would be placed where they are: only the size hints
            // the window's layout reads may have changed.
            updateGeometry();
            return QWidget::event(event);
        }
        _laidOutSize = size();
        _laidOutTabBar = barHint;
    }
    return QTabWidget::event(event);
}

void ClientTabs::resizeEvent(QResizeEvent* event)
{
    // Placed anew by the base class.
    _laidOutSize = size();
    _laidOutTabBar = tabBar()->sizeHint();
    QTabWidget::resizeEvent(event);
}
