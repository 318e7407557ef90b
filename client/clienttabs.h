// The client window's tab widget, which hosts the page.
#pragma once

#include <QSize>
#include <QTabWidget>

// A QTabWidget that does not repaint its whole area when a page only lays itself out again.
// QTabWidget answers every layout request, including the ones a page's own layout passes up
// when a breadcrumb or a panel inside it changes, by placing its tab bar and page again and
// repainting everything it covers; a page that changes maps would be painted twice per change.
// Here a request that finds the tab bar's size and the widget's own size as they were passes
// the page's new size hints on to the window and repaints nothing.
class ClientTabs : public QTabWidget
{
    Q_OBJECT

public:
    explicit ClientTabs(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize _laidOutSize;
    QSize _laidOutTabBar;
};
