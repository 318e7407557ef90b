// The reference client's main window: a tab strip of pages and the delivery of their
// notifications.
#pragma once

#include <iclientuielement.h>

#include <QMainWindow>

class QTabWidget;

class ClientWindow : public QMainWindow, public IClientNotifySink
{
    Q_OBJECT

public:
    explicit ClientWindow(QWidget* parent = nullptr);
    ~ClientWindow() override;

    // Delivers a page element's notification to the page that shows it.
    void deliver(IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param) override;

private:
    QWidget* _createMapTab();

    QTabWidget* _tabs;
    IClientNotifySink* _previousSink;
};
