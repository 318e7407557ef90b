// The reference client: loads the map tree (seeding samples on first start) and shows its tab.
#include "clientwindow.h"
#include "sampledata.h"

#include <emaptree.h>
#include <paramsmgr.h>
#include <skinmgr.h>

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zn"));
    QApplication::setApplicationName(QStringLiteral("ZnClient"));
    znParamsMgr()->parseArguments(QApplication::arguments());
    app.setStyleSheet(znSkinMgr()->styleSheet());

    EMapTree* tree = znEMapTree();
    if (!tree->create()) {
        QMessageBox::warning(nullptr, znParamsMgr()->appName(), tree->lastError());
    } else if (!SampleData::seedIfEmpty(tree)) {
        QMessageBox::warning(nullptr, znParamsMgr()->appName(), tree->lastError());
    }

    ClientWindow window;
    window.show();
    return app.exec();
}
