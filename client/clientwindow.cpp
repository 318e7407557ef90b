// The reference client's main window.
#include "clientwindow.h"

#include "clienttabs.h"
#include "configmenu.h"

#include <paramsmgr.h>
#include <skinmgr.h>
#include <znelectronicmappage.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

namespace {

// The share of the screen's free area the window opens with.
constexpr double OpeningShare = 0.8;

} // namespace

ClientWindow::ClientWindow(QWidget* parent)
    : QMainWindow(parent), _tabs(new ClientTabs(this)), _page(nullptr),
      _previousSink(IClientUiElement::setNotifySink(this))
{
    setWindowTitle(znParamsMgr()->appName());
    _createMenus();
    setCentralWidget(_tabs);

    _page = new ZnElectronicMapPage;
    const ZN::_PageData data = _page->pageData();
    // The tab's icon is as large as the skin's other icons.
    _tabs->setIconSize(QSize(16, 16) * znSkinMgr()->scale());
    _tabs->addTab(_page, data.icon, data.title);
    _page->init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    setGeometry(openingGeometry(screen()));
}

QRect ClientWindow::openingGeometry(const QScreen* screen)
{
    if (!screen)
        return QRect(0, 0, 1400, 860);
    const QRect free = screen->availableGeometry();
    QRect window(QPoint(), (QSizeF(free.size()) * OpeningShare).toSize());
    window.moveCenter(free.center());
    return window;
}

ClientWindow::~ClientWindow()
{
    // The page goes first, while its notifications can still be delivered to it.
    delete _page;
    _page = nullptr;
    IClientUiElement::setNotifySink(_previousSink);
}

void ClientWindow::_createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    new ConfigMenu(file, this);
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About"), this, &ClientWindow::onAboutActionTriggered);
}

void ClientWindow::deliver(IClientUiElement*, const ZN::_NOTIFY_PARAM* param)
{
    if (!param)
        return;
    if (param->type == ZN::NOTIFY_MENU_TOGGLE)
        menuBar()->setVisible(quintptr(param->data) != 0);
    if (_page)
        _page->setNotify(param);
}

void ClientWindow::closeEvent(QCloseEvent* event)
{
    // Offers to save unsaved edits before the page goes. A question closed without an answer
    // means "not now", and a save that failed leaves the edits unsaved: either way the
    // client stays open with the edits kept.
    if (_page && !_pageClosed) {
        if (!_page->confirmClose()) {
            event->ignore();
            return;
        }
        _pageClosed = true;
        _page->unInit(nullptr);
    }
    event->accept();
}

void ClientWindow::onAboutActionTriggered()
{
    QMessageBox::about(
        this, tr("About %1").arg(znParamsMgr()->appName()),
        tr("<p><b>%1</b> %2</p><p>Reference client of the electronic-map page: maps, "
           "cameras and live video for the control room.</p>")
            .arg(znParamsMgr()->appName().toHtmlEscaped(), QApplication::applicationVersion()));
}
