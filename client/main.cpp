// The reference client: loads the map tree (seeding samples on first start) and shows the
// electronic-map page as its tab.
#include "afterfirstframe.h"
#include "clientwindow.h"
#include "configcommand.h"
#include "imagefile.h"
#include "livebus.h"
#include "livestatewiring.h"
#include "sampledata.h"
#include "screenshottour.h"
#include "treeprinter.h"
#include "webenginesandbox.h"

#include <emaptree.h>
#include <gistilescheme.h>
#include <gistilesources.h>
#include <paramsmgr.h>
#include <skinstyle.h>
#include <znelectronicmappage.h>
#include <zntranslator.h>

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
    // Printing the tree, the help or the version, exporting and importing show no window: they
    // must run where there is no display. The last two also come as --export=FILE.
    for (int i = 1; i < argc; ++i) {
        static const char* const windowless[] = {"--print-tree", "--help",   "-h",      "--version",
                                                 "-v",           "--export", "--import"};
        for (const char* option : windowless) {
            const QByteArray argument(argv[i]);
            const bool matches =
                argument == option || argument.startsWith(QByteArray(option) + '=');
            if (matches && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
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
                                      QStringLiteral("The map database: an SQLite file, or "
                                                     "postgresql://user@host:port/dbname."),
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
    const QCommandLineOption printTree(
        QStringLiteral("print-tree"),
        QStringLiteral("Print the stored map tree, one node per line (kind, name, GUID, "
                       "position, zoom), and quit."));
    parser.addOption(printTree);
    const QCommandLineOption screenshotTour(
        QStringLiteral("screenshot-tour"),
        QStringLiteral("Walk through the sample maps, save a screenshot of each state into a "
                       "folder and quit."),
        QStringLiteral("folder"));
    parser.addOption(screenshotTour);
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        QStringLiteral("Show the texts in this language (e.g. zh_CN) instead of the system's."),
        QStringLiteral("locale"));
    parser.addOption(lang);
    // Read by the GIS view itself; declared here so that the client accepts it.
    const QCommandLineOption gisTiles(
        QStringLiteral("gis-tiles"),
        QStringLiteral("Raster tiles under the GIS maps: an URL template "
                       "(https://{s}.host/{z}/{x}/{y}{r}.png), a WMS address "
                       "(https://host/wms?SERVICE=WMS&LAYERS=name) or an MBTiles file, with an "
                       "optional display name in front (\"Name|source\"). Repeat the option "
                       "or separate sources with ';' for several; the first is shown."),
        QStringLiteral("source"));
    parser.addOption(gisTiles);
    const QCommandLineOption gisTileSubdomains(
        QStringLiteral("gis-tile-subdomains"),
        QStringLiteral("What {s} of the tile URLs stands for: one subdomain per letter, or a "
                       "comma-separated list (default abc). A template gives its own as "
                       "{s:t1,t2}."),
        QStringLiteral("list"));
    parser.addOption(gisTileSubdomains);
    const QCommandLineOption demoScale(
        QStringLiteral("demo-scale"),
        QStringLiteral("Seed an empty database with a floor plan and a GIS map that each hold "
                       "this many cameras, then start on it."),
        QStringLiteral("cameras"));
    parser.addOption(demoScale);
    // Read by LiveBus through MqttConfig; declared here so that the client accepts it.
    const QCommandLineOption mqtt(
        QStringLiteral("mqtt"),
        QStringLiteral("The MQTT broker of the live states and alarms: mqtt://host:port or "
                       "mqtts://host:port (password from EMAP_MQTT_PASSWORD or a file)."),
        QStringLiteral("url"));
    parser.addOption(mqtt);
    const QCommandLineOption noProbe(
        QStringLiteral("no-probe"),
        QStringLiteral("Do not probe the channels' stream addresses (setting live/probe)."));
    parser.addOption(noProbe);
    const ConfigCommand configCommand(&parser);
    parser.process(app);
    // Before any widget exists: texts are translated when they are set. A locale without a
    // catalogue leaves English.
    const ZnTranslator translator(parser.isSet(lang) ? QLocale(parser.value(lang))
                                                     : QLocale::system());
    znParamsMgr()->parseArguments(QApplication::arguments());
    SkinStyle::apply(&app);
    if (parser.isSet(noProbe))
        znParamsMgr()->setOverride(QStringLiteral("live/probe"), false);

    // Opening the tree here first lets a database that cannot be used stop the client before
    // anything is shown; the page's own create() then finds the tree current and keeps it.
    if (configCommand.isRequested())
        return configCommand.run();
    EMapTree* tree = znEMapTree();
    if (parser.isSet(printTree)) {
        // Nothing is seeded or saved: the tree is shown as stored.
        if (!tree->create()) {
            std::fprintf(stderr, "emap-client: %s\n", qPrintable(tree->lastError()));
            return 2;
        }
        std::fputs(TreePrinter::text(tree->rootNode()).toUtf8().constData(), stdout);
        return 0;
    }
    // Everything below shows the page, whose GIS view starts the web engine.
    if (const QString problem = WebEngineSandbox::rootProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "emap-client: %s\n", qPrintable(problem));
        if (!parser.isSet(noGuiErrors))
            QMessageBox::critical(nullptr, znParamsMgr()->appName(), problem);
        return 2;
    }
    if (parser.isSet(demoScale)) {
        bool ok = false;
        const int cameras = parser.value(demoScale).toInt(&ok);
        QString error = QStringLiteral("--demo-scale takes a camera count from 1 to 1000000");
        if (ok && cameras >= 1 && cameras <= 1000000) {
            tree->create();
            ok = SampleData::seedScaleDemo(tree, cameras, &error);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "emap-client: %s\n", qPrintable(error));
            return 2;
        }
    }
    if (!tree->create() || !SampleData::seedIfEmpty(tree)) {
        const QString message = tree->lastError();
        std::fprintf(stderr, "emap-client: %s\n", qPrintable(message));
        if (!parser.isSet(noGuiErrors))
            QMessageBox::critical(nullptr, znParamsMgr()->appName(), message);
        return 2;
    }

    // A tile source that cannot be used would leave the operator looking at an outline
    // with no word why.
    const GisTileSources tiles = GisTileSources::configured();
    if (!tiles.isValid()) {
        std::fprintf(stderr, "emap-client: %s\n", qPrintable(tiles.errorString()));
        if (!parser.isSet(noGuiErrors))
            QMessageBox::critical(nullptr, znParamsMgr()->appName(), tiles.errorString());
        return 2;
    }

    QString busError;
    LiveBus::start(&app, &busError);
    if (!busError.isEmpty()) {
        std::fprintf(stderr, "emap-client: %s\n", qPrintable(busError));
        if (!parser.isSet(noGuiErrors))
            QMessageBox::critical(nullptr, znParamsMgr()->appName(), busError);
        return 2;
    }

    ClientWindow window;
    window.show();

    // The channels' states: known from the channels table, probed in the background.
    LiveStateWiring liveState;
    liveState.start(tree->databasePath());

    ScreenshotTour tour(&window, parser.value(screenshotTour));
    if (parser.isSet(screenshotTour))
        tour.start();
    else
        // Once shown, so that the map view has its size for the zoom and centre, and after the
        // window's first frame, so that the operator sees the window before the map is built.
        new AfterFirstFrame(&window, [&window]() { window.page()->openLastMap(); });

    const int delay = parser.value(quitAfter).toInt();
    const QString shot = parser.value(screenshot);
    if (!shot.isEmpty() || delay > 0) {
        QTimer::singleShot(qMax(0, delay), &window, [&window, shot]() {
            if (!shot.isEmpty() && !ImageFile::save(window.grab().toImage(), shot, "PNG")) {
                std::fprintf(stderr, "emap-client: cannot write %s\n", qPrintable(shot));
                QCoreApplication::exit(3);
                return;
            }
            window.close();
        });
    }
    return app.exec();
}
