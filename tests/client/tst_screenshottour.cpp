// The client's screenshot tour, run as scripts/screenshots runs it: under a virtual display on a
// fresh sample database with the sample clip beside it; every state is reached and shown.
#include <testsupport.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <functional>

#include <unistd.h>

namespace {

const QSize Screen(1920, 1080);
// The left bar and the strips above and below the map: the shots are judged by the map area.
const QRect MapArea(240, 80, Screen.width() - 240, Screen.height() - 140);

QString clientPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client");
}

int pixelsIn(const QImage& image, const QRect& area, const std::function<bool(QColor)>& wanted)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            count += wanted(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class tst_ScreenshotTour : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walksEveryState();
};

void tst_ScreenshotTour::initTestCase()
{
    QVERIFY2(QFile::exists(clientPath()), qPrintable(clientPath()));
    for (const char* tool : {"xvfb-run", "ffmpeg"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 "a tool is missing: scripts/setup installs xvfb-run and ffmpeg");
}

void tst_ScreenshotTour::walksEveryState()
{
    TestSupport::TempDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("samples")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home")));
    const QString clip = dir.filePath(QStringLiteral("samples/sample-clip.mp4"));
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=640x360:rate=25"),
                                QStringLiteral("-t"), QStringLiteral("10"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                QStringLiteral("-c:v"), QStringLiteral("mpeg4"), clip}),
             0);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real X display: the web engine draws
    // QtWebEngine's sandbox cannot run as root (scripts/env.sh does the same).
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("EMAP_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("home")));
    process.setProcessEnvironment(env);
    const QString shots = dir.filePath(QStringLiteral("shots"));
    // -noreset keeps xvfb-run's clean-up clear of the signal a resetting server sends.
    process.start(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("-s"),
         QStringLiteral("-screen 0 %1x%2x24 -noreset").arg(Screen.width()).arg(Screen.height()),
         clientPath(), QStringLiteral("--no-gui-errors"), QStringLiteral("--database"),
         dir.databasePath(), QStringLiteral("--screenshot-tour"), shots});
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("the tour did not finish");
    }
    const QByteArray errors = process.readAllStandardError();
    // The tour says what it waited for in its last line, after the web engine's and the audio
    // stack's chatter: the message keeps the end, which a long one would lose.
    QVERIFY2(process.exitCode() == 0, errors.right(1500).constData());

    QImage images[8];
    const char* names[] = {"01-preview-map-tree.png",      "02-edit-picture-map.png",
                           "03-hot-region-breadcrumb.png", "04-gis-map.png",
                           "05-live-preview.png",          "09-live-picture-map.png",
                           "10-live-gis-map.png",          "11-search-results.png"};
    for (int i = 0; i < 8; ++i) {
        images[i] = QImage(QDir(shots).filePath(QString::fromLatin1(names[i])));
        QCOMPARE(images[i].size(), Screen);
    }
    // The popup is a window of its own: only a grab of the screen holds the clip's bright
    // yellow bar, which nothing in the client's dark colours comes near.
    auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 80; };
    QVERIFY(pixelsIn(images[4], MapArea, yellow) > 1000);
    // The web engine draws the GIS map in another process: its camera markers (the skin's
    // blue) show only if that drawing reached the screen.
    auto markerBlue = [](QColor c) {
        return qAbs(c.red() - 0x2f) < 24 && qAbs(c.green() - 0x8f) < 24 && c.blue() > 220;
    };
    QVERIFY(pixelsIn(images[3], MapArea, markerBlue) > 20);
    // The hot region's plan shows its cameras' fields of view: translucent orange over the
    // plan's blue-greys.
    auto coneOrange = [](QColor c) { return c.red() > c.blue() + 30 && c.red() > c.green(); };
    QVERIFY(pixelsIn(images[2], MapArea, coneOrange) > 1000);
    // The live states: the alarms' red marks, on the picture map and on the GIS page.
    auto alarmRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    QVERIFY(pixelsIn(images[5], MapArea, alarmRed) > 20);
    QVERIFY(pixelsIn(images[6], MapArea, alarmRed) > 20);
    // The context menu is a popup window of its own, over the edit state's map.
    const QImage menu(QDir(shots).filePath(QStringLiteral("12-context-menu.png")));
    QCOMPARE(menu.size(), Screen);
    QVERIFY(menu != images[1]);
    // The hot region's cameras selected together in the edit state: the red frames of both
    // (one frame alone stays below the count), over the plan with its fields of view.
    const QImage group(QDir(shots).filePath(QStringLiteral("13-edit-group-selection.png")));
    QCOMPARE(group.size(), Screen);
    auto selectionRed = [](QColor c) { return c.red() > 230 && c.green() < 40 && c.blue() < 40; };
    QVERIFY(pixelsIn(group, MapArea, selectionRed) > 40);
    QVERIFY(pixelsIn(group, MapArea, coneOrange) > 1000);
}

QTEST_GUILESS_MAIN(tst_ScreenshotTour)
#include "tst_screenshottour.moc"
