// The reference client: loads the map tree (seeding samples on first start) and shows the
// electronic-map page as its tab.
#include "clientwindow.h"
#include "sampledata.h"

#include <emaptree.h>
#include <gistilescheme.h>
#include <paramsmgr.h>
#include <skinmgr.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Qt 6.4's FFmpeg media backend opens network sources on the GUI thread and can hang it;
    // GStreamer plays every stream the preview needs. An explicit choice of the user stands.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // Custom URL schemes must be known before the application object exists.
    GisTileScheme::registerScheme();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zn"));
    QApplication::setApplicationName(QStringLiteral("ZnClient"));
    QApplication::setApplicationVersion(QStringLiteral(ZN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Electronic-map reference client"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("The map database file."),
                                      QStringLiteral("path"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Render the main window to a PNG file and quit."), QStringLiteral("file"));
    const QCommandLineOption quitAfter(
        QStringLiteral("quit-after"),
        QStringLiteral("Quit (after the screenshot) this many milliseconds after start."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption noGuiErrors(
        QStringLiteral("no-gui-errors"),
        QStringLiteral("Report start-up errors on stderr only (for scripts)."));
    parser.addOption(database);
    parser.addOption(screenshot);
    parser.addOption(quitAfter);
    parser.addOption(noGuiErrors);
    parser.process(app);
    znParamsMgr()->parseArguments(QApplication::arguments());
    app.setStyleSheet(znSkinMgr()->styleSheet());

    // The page loads the tree again when it is created; opening it here first lets a
    // database that cannot be used stop the client before anything is shown.
    EMapTree* tree = znEMapTree();
    if (!tree->create() || !SampleData::seedIfEmpty(tree)) {
        const QString message = tree->lastError();
        std::fprintf(stderr, "emap-client: %s\n", qPrintable(message));
        if (!parser.isSet(noGuiErrors))
            QMessageBox::critical(nullptr, znParamsMgr()->appName(), message);
        return 2;
    }

    ClientWindow window;
    window.show();

    const int delay = parser.value(quitAfter).toInt();
    const QString shot = parser.value(screenshot);
    if (!shot.isEmpty() || delay > 0) {
        QTimer::singleShot(qMax(0, delay), &window, [&window, shot]() {
            if (!shot.isEmpty() && !window.grab().save(shot, "PNG")) {
                std::fprintf(stderr, "emap-client: cannot write %s\n", qPrintable(shot));
                QCoreApplication::exit(3);
                return;
            }
            window.close();
        });
    }
    return app.exec();
}
