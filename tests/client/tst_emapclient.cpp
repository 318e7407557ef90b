// The reference client as a user starts it: on a fresh data folder it seeds the samples and
// shows the page in its tab (checked on a screenshot taken under a virtual display), and it
// refuses a database it cannot use without touching it.
#include <testsupport.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QString clientPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client");
}

// Runs the client under Xvfb, with the environment's variables unset removed and set added;
// returns its exit code (-1 if it did not finish).
int runClient(const QStringList& arguments, QByteArray* errors = nullptr,
              const QStringList& unset = {}, const QProcessEnvironment& set = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real X display this time
    // Settings of its own: the client writes the map it showed last, never into the user's.
    static const TestSupport::TempDir settings;
    env.insert(QStringLiteral("EMAP_SETTINGS"), settings.filePath(QStringLiteral("settings.ini")));
    for (const QString& name : unset)
        env.remove(name);
    env.insert(set);
    process.setProcessEnvironment(env);
    // -noreset: when its last client leaves, a resetting Xvfb signals xvfb-run again, and a
    // signal that lands during xvfb-run's clean-up makes it fail with exit code 5.
    process.start(QStringLiteral("xvfb-run"),
                  QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                              QStringLiteral("-screen 0 1600x1000x24 -noreset"), clientPath()} +
                      arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitCode();
}

// The exit code and the end of stderr, where the client and xvfb-run say what went wrong
// after the web engine's and the audio stack's chatter.
QByteArray exitReport(int code, const QByteArray& errors)
{
    return "exit code " + QByteArray::number(code) + ": " + errors.right(1500);
}

} // namespace

class tst_EMapClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void screenshotOfFreshStart();
    void refusesForeignDatabase();
    void asRootWithTheSandboxOn_data();
    void asRootWithTheSandboxOn();
    void refusesUnusableTileSource_data();
    void refusesUnusableTileSource();
    void movesConfigurationWithoutDisplay();
};

void tst_EMapClient::initTestCase()
{
    QVERIFY2(QFile::exists(clientPath()), qPrintable(clientPath()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty(),
             "xvfb-run is missing: scripts/setup installs it");
}

void tst_EMapClient::screenshotOfFreshStart()
{
    TestSupport::TempDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    QByteArray errors;
    const int code = runClient(
        {QStringLiteral("--database"), dir.databasePath(), QStringLiteral("--screenshot"), shot,
         QStringLiteral("--quit-after"), QStringLiteral("3000"),
         // Taken by the GIS view; the client must accept it.
         QStringLiteral("--gis-tiles"), QStringLiteral("https://tiles.invalid/{z}/{x}/{y}.png")},
        &errors);
    QVERIFY2(code == 0, errors.constData());
    QImage image(shot);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 800 && image.height() >= 500);
    // The samples were drawn next to the database and the picture is not blank.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("samples/headquarters.png"))));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 20, "the screenshot is nearly uniform");
}

void tst_EMapClient::refusesForeignDatabase()
{
    TestSupport::TempDir dir;
    QFile f(dir.databasePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(10000, 'n'));
    f.close();
    const QByteArray before =
        QCryptographicHash::hash(QByteArray(10000, 'n'), QCryptographicHash::Sha256);

    QByteArray errors;
    // Without --no-gui-errors the refusal waits in a message box for the operator.
    const int code = runClient(
        {QStringLiteral("--database"), dir.databasePath(), QStringLiteral("--no-gui-errors")},
        &errors);
    QVERIFY(code != 0);
    QVERIFY2(errors.contains("not a map database"), errors.constData());
    QFile after(dir.databasePath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(after.readAll(), QCryptographicHash::Sha256), before);
}

void tst_EMapClient::asRootWithTheSandboxOn_data()
{
    QTest::addColumn<QString>("chromiumFlags");
    QTest::addColumn<bool>("starts");

    QTest::newRow("nothing turns it off") << QString() << false;
    QTest::newRow("other flags") << QStringLiteral("--disable-gpu") << false;
    QTest::newRow("--no-sandbox among the flags")
        << QStringLiteral("--disable-gpu --no-sandbox") << true;
}

void tst_EMapClient::asRootWithTheSandboxOn()
{
    if (geteuid() != 0)
        QSKIP("only root cannot run the web engine's sandbox");
    QFETCH(QString, chromiumFlags);
    QFETCH(bool, starts);

    TestSupport::TempDir dir;
    QProcessEnvironment flags;
    if (!chromiumFlags.isEmpty())
        flags.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), chromiumFlags);
    QByteArray errors;
    const int code = runClient({QStringLiteral("--database"), dir.databasePath(),
                                QStringLiteral("--no-gui-errors"), QStringLiteral("--quit-after"),
                                QStringLiteral("1000")},
                               &errors,
                               {QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"),
                                QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")},
                               flags);
    if (starts) {
        QVERIFY2(code == 0, errors.constData());
        return;
    }
    // Refused before anything is stored, with what to do on stderr (and, without
    // --no-gui-errors, in a message box).
    QVERIFY2(code == 2, exitReport(code, errors).constData());
    QVERIFY2(errors.contains("runs as root") && errors.contains("as a normal user") &&
                 errors.contains("./scripts/run") &&
                 errors.contains("QTWEBENGINE_DISABLE_SANDBOX=1"),
             errors.constData());
    QVERIFY(!QFile::exists(dir.databasePath()));
}

void tst_EMapClient::refusesUnusableTileSource_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("password in the template")
        << QStringList{QStringLiteral("--gis-tiles"),
                       QStringLiteral("https://user:secret@{s}.tiles.invalid/{z}/{x}/{y}.png")}
        << QByteArray("must not carry a user name or password");
    QTest::newRow("no subdomains for {s}")
        << QStringList{QStringLiteral("--gis-tiles"),
                       QStringLiteral("https://{s}.tiles.invalid/{z}/{x}/{y}.png"),
                       QStringLiteral("--gis-tile-subdomains="), }
        << QByteArray("no subdomains are set");
    QTest::newRow("missing file") << QStringList{QStringLiteral("--gis-tiles"),
                                                 QStringLiteral("/nonexistent/campus.mbtiles")}
                                  << QByteArray("neither an MBTiles file");
    QTest::newRow("one of several")
        << QStringList{QStringLiteral("--gis-tiles"),
                       QStringLiteral("Streets|https://tiles.invalid/{z}/{x}/{y}.png"),
                       QStringLiteral("--gis-tiles=Plan|https://gis.invalid/wms?SERVICE=WMS")}
        << QByteArray("names no LAYERS");
}

void tst_EMapClient::refusesUnusableTileSource()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, said);
    TestSupport::TempDir dir;
    QByteArray errors;
    const int code = runClient(QStringList{QStringLiteral("--database"), dir.databasePath(),
                                           QStringLiteral("--no-gui-errors")} +
                                   options,
                               &errors);
    QVERIFY2(code == 2, exitReport(code, errors).constData());
    QVERIFY2(errors.contains(said), errors.constData());
    // Whatever the terminal or a log collects keeps the password out.
    QVERIFY2(!errors.contains("secret"), errors.constData());
}

// --export and --import run without a display, and say by their exit code how it went.
void tst_EMapClient::movesConfigurationWithoutDisplay()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a/emap.sqlite"));
    const QString target = dir.filePath(QStringLiteral("b/emap.sqlite"));
    const QString file = dir.filePath(QStringLiteral("site.zip"));
    const auto run = [](const QStringList& arguments, QByteArray* out = nullptr) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        process.start(clientPath(), arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (out)
            *out = process.readAllStandardOutput() + process.readAllStandardError();
        return process.exitCode();
    };
    // The sample maps and pictures a first start seeds, as the source.
    QCOMPARE(runClient({QStringLiteral("--database"), source, QStringLiteral("--quit-after"),
                        QStringLiteral("1")}),
             0);
    QByteArray out;
    QCOMPARE(run({QStringLiteral("--database"), source, QStringLiteral("--export=") + file}, &out),
             0);
    QCOMPARE(run({QStringLiteral("--database"), target, QStringLiteral("--import"), file,
                  QStringLiteral("--replace"), QStringLiteral("--dry-run")},
                 &out),
             0);
    QVERIFY2(out.contains("Added: ") && !out.contains("Added: 0"), out.constData());
    QCOMPARE(run({QStringLiteral("--database"), target, QStringLiteral("--import"), file,
                  QStringLiteral("--replace")}),
             0);
    QByteArray a;
    QByteArray b;
    QCOMPARE(run({QStringLiteral("--database"), source, QStringLiteral("--print-tree")}, &a), 0);
    QCOMPARE(run({QStringLiteral("--database"), target, QStringLiteral("--print-tree")}, &b), 0);
    QCOMPARE(b, a);
    QCOMPARE(run({QStringLiteral("--database"), target, QStringLiteral("--import"), file,
                  QStringLiteral("--merge"), QStringLiteral("--replace")}),
             2);
    QCOMPARE(run({QStringLiteral("--database"), target, QStringLiteral("--import"),
                  dir.filePath(QStringLiteral("none.zip"))},
                 &out),
             1);
    QVERIFY2(out.contains("none.zip"), out.constData());
}

QTEST_GUILESS_MAIN(tst_EMapClient)
#include "tst_emapclient.moc"
