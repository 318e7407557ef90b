// The reference client's main window: a tab strip holding the electronic-map page, a menu bar,
// and the delivery of the page's notifications.
#pragma once

#include <iclientuielement.h>

#include <QMainWindow>

class QScreen;
class QTabWidget;
class ZnElectronicMapPage;

class ClientWindow : public QMainWindow, public IClientNotifySink
{
    Q_OBJECT

public:
    explicit ClientWindow(QWidget* parent = nullptr);
    ~ClientWindow() override;

    // Every notification of the page's elements goes to the page, at once; the menu toggle
    // (45) is the client's own too.
    void deliver(IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param) override;

    ZnElectronicMapPage* page() const { return _page; }

    // Where the window opens on screen: centred on its free area (without panels and
    // docks), 80 % of it in each direction, in the screen's logical pixels.
    static QRect openingGeometry(const QScreen* screen);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onAboutActionTriggered();

private:
    void _createMenus();

    QTabWidget* _tabs;
    ZnElectronicMapPage* _page;
    IClientNotifySink* _previousSink;
    bool _pageClosed = false;
};
