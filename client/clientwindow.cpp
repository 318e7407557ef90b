// The reference client's main window.
#include "clientwindow.h"

#include <emapmodel.h>
#include <emaptree.h>
#include <paramsmgr.h>
#include <skinmgr.h>

#include <QLabel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

ClientWindow::ClientWindow(QWidget* parent)
    : QMainWindow(parent), _tabs(new QTabWidget(this)),
      _previousSink(IClientUiElement::setNotifySink(this))
{
    setWindowTitle(znParamsMgr()->appName());
    setCentralWidget(_tabs);
    _tabs->addTab(_createMapTab(),
                  znSkinMgr()->getPixmap(QStringLiteral("MainFrame"), QStringLiteral("emap.png")),
                  tr("Electronic Map"));
    resize(1400, 860);
}

ClientWindow::~ClientWindow()
{
    IClientUiElement::setNotifySink(_previousSink);
}

void ClientWindow::deliver(IClientUiElement*, const ZN::_NOTIFY_PARAM*) {}

QWidget* ClientWindow::_createMapTab()
{
    // Until the page is built into the client, the tab shows the map tree itself.
    auto tab = new QWidget;
    auto layout = new QVBoxLayout(tab);
    auto tree = new QTreeView;
    tree->setHeaderHidden(true);
    auto model = new EMapModel(tab);
    model->updateModel(znEMapTree()->rootNode());
    tree->setModel(model);
    tree->expandAll();
    layout->addWidget(tree);
    if (!znEMapTree()->lastError().isEmpty())
        layout->addWidget(new QLabel(znEMapTree()->lastError()));
    return tab;
}
