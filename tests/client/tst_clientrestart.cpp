// Coming back where the operator was: the built client starts on a fresh database and opens
// the first map; the operator opens a map in the client's window, zooms and pans it with the
// mouse and quits; the built client started again on the same database and settings file
// shows that map with that view (and writes it back when it quits).
#include "clientready.h"

#include <clientwindow.h>
#include <customizemapview.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapview.h>
#include <leftbar.h>
#include <mygraphicsview.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <testsupport.h>
#include <znelectronicmappage.h>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <memory>
#include <unistd.h>

namespace {

// One settings file for every run of this test: this process's window and the client's.
QString settingsPath()
{
    return QDir::temp().filePath(
        QStringLiteral("tst_clientrestart-%1.ini").arg(QCoreApplication::applicationPid()));
}

const bool s_ready = [] {
    ClientReady::prepare();
    qputenv("EMAP_SETTINGS", QFile::encodeName(QDir::temp().filePath(
                                 QStringLiteral("tst_clientrestart-%1.ini").arg(getpid()))));
    return true;
}();

constexpr int PageTimeoutMs = 30000;

// Runs the built client under Xvfb on database until it quits by itself; returns its exit
// code (-1 if it did not finish) with stderr's end in errors.
int runClient(const QString& database, QByteArray* errors)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    // -noreset: see tst_emapclient.
    process.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("-s"),
                   QStringLiteral("-screen 0 1600x1000x24 -noreset"),
                   QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client"),
                   QStringLiteral("--database"), database, QStringLiteral("--no-probe"),
                   QStringLiteral("--no-gui-errors"), QStringLiteral("--quit-after"),
                   QStringLiteral("2500")});
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *errors = process.readAllStandardError().right(1500);
    return process.exitCode();
}

// The "lastMap" group of the settings file as the client left it.
QVariantMap lastMap()
{
    QSettings file(settingsPath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("lastMap"));
    QVariantMap values;
    for (const QString& key : file.childKeys())
        values.insert(key, file.value(key));
    return values;
}

QModelIndex rowWithText(const QAbstractItemModel* model, const QString& text)
{
    return model
        ->match(model->index(0, 0), Qt::DisplayRole, text, 1,
                Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap)
        .value(0);
}

void wheel(QWidget* target, const QPoint& pos, int notches)
{
    for (int i = 0; i < qAbs(notches); ++i) {
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace

class tst_ClientRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void comesBackWhereTheOperatorWas_data();
    void comesBackWhereTheOperatorWas();
};

void tst_ClientRestart::initTestCase()
{
    QVERIFY(s_ready);
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client")));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty(),
             "xvfb-run is missing: scripts/setup installs it");
    QCOMPARE(znParamsMgr()->settingsFile(), settingsPath());
}

void tst_ClientRestart::cleanupTestCase()
{
    QFile::remove(settingsPath());
    znParamsMgr()->clearOverrides();
}

void tst_ClientRestart::comesBackWhereTheOperatorWas_data()
{
    QTest::addColumn<QString>("mapName");
    QTest::newRow("picture map") << QStringLiteral("Headquarters");
    QTest::newRow("GIS map") << QStringLiteral("Campus");
}

void tst_ClientRestart::comesBackWhereTheOperatorWas()
{
    QFETCH(QString, mapName);
    TestSupport::TempDir dir;
    znParamsMgr()->remove(QStringLiteral("lastMap"));
    znParamsMgr()->sync();

    // A first start seeds the samples and opens the first map.
    QByteArray errors;
    int code = runClient(dir.databasePath(), &errors);
    QVERIFY2(code == 0, errors.constData());
    znParamsMgr()->setOverride(QStringLiteral("database/path"), dir.databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY(tree->create());
    const EMapTreeNode* first = tree->rootNode()->childs(false).value(0);
    QVERIFY(first);
    const QString firstGuid = first->guid();
    QCOMPARE(lastMap().value(QStringLiteral("guid")).toString(), firstGuid);

    // The operator's session in the client's window.
    QVariantMap expected;
    {
        znParamsMgr()->sync();
        auto window = std::make_unique<ClientWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->page()->openLastMap();
        auto* picture = window->findChild<CustomizeMapView*>();
        auto* gis = window->findChild<GisMapView*>();
        QVERIFY(picture->mapNode());
        QCOMPARE(picture->mapNode()->guid(), firstGuid);

        QTreeView* tree = window->findChild<LeftBar*>()->mapTreeView();
        const QModelIndex row = rowWithText(tree->model(), mapName);
        QVERIFY(row.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
        const EMapTreeNode* map =
            znEMapTree()->findNode(mapName, EMapTreeNode::DisplayNameRole, nullptr);
        QVERIFY(map);
        expected.insert(QStringLiteral("guid"), map->guid());
        expected.insert(QStringLiteral("kind"), map->data(EMapTreeNode::KindRole).toInt());
        if (map->data(EMapTreeNode::KindRole).toInt() == EMapTreeNode::KindGisMap) {
            QTRY_VERIFY_WITH_TIMEOUT(gis->isPageLoaded() && gis->webView()->itemsShown(),
                                     PageTimeoutMs);
            QSignalSpy moved(gis, &GisMapView::viewChanged);
            QWidget* proxy = gis->webView()->focusProxy();
            QVERIFY(proxy);
            wheel(proxy, proxy->rect().center() + QPoint(60, 40), 2);
            QTRY_VERIFY_WITH_TIMEOUT(
                !moved.isEmpty() && moved.last().at(2).toInt() == map->zoom() + 2, PageTimeoutMs);
            expected.insert(QStringLiteral("centerX"), moved.last().at(0).toDouble());
            expected.insert(QStringLiteral("centerY"), moved.last().at(1).toDouble());
            expected.insert(QStringLiteral("zoom"), moved.last().at(2).toInt());
        } else {
            QCOMPARE(picture->mapNode(), map);
            MyGraphicsView* view = picture->graphicsView();
            QWidget* viewport = view->viewport();
            const int before = view->zoom();
            wheel(viewport, viewport->rect().center(), 3);
            QCOMPARE(view->zoom(), before + 3);
            // The scroll bars that came with the zoom take their place (a resize of the view
            // centres the scene), as they do before a hand moves on.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            // A drag on the background pans; the centre of the plan is free of items.
            const QPoint from = viewport->rect().center();
            QVERIFY(!view->itemAt(from));
            QTest::mousePress(viewport, Qt::LeftButton, {}, from);
            for (int i = 1; i <= 10; ++i)
                QTest::mouseMove(viewport, from - QPoint(8 * i, 5 * i));
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, from - QPoint(80, 50));
            const QPointF centre =
                view->viewportTransform().inverted().map(QRectF(viewport->rect()).center());
            QVERIFY2(QLineF(centre, view->sceneRect().center()).length() > 10, "not panned");
            expected.insert(QStringLiteral("zoom"), view->zoom());
            expected.insert(QStringLiteral("fitted"), false);
            expected.insert(QStringLiteral("scale"), view->scaleFactor());
            expected.insert(QStringLiteral("centerX"), centre.x());
            expected.insert(QStringLiteral("centerY"), centre.y());
        }
        // Quit as the window's close button does.
        QVERIFY(window->close());
    }

    // Started again, the client shows that map and view, and keeps them when it quits.
    code = runClient(dir.databasePath(), &errors);
    QVERIFY2(code == 0, errors.constData());
    const QVariantMap stored = lastMap();
    // The client's larger window rounds a picture's centre to its own pixels; a GIS page
    // keeps its centre as given.
    const double tolerance = mapName == QLatin1String("Campus") ? 1e-7 : 1.0;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        const QVariant value = stored.value(it.key());
        if (it.value().typeId() == QMetaType::Double)
            QVERIFY2(qAbs(value.toDouble() - it.value().toDouble()) < tolerance,
                     qPrintable(it.key() + QLatin1String(": ") + value.toString() +
                                QLatin1String(" != ") + it.value().toString()));
        else
            QCOMPARE(value.toString(), it.value().toString());
    }
}

QTEST_MAIN(tst_ClientRestart)
#include "tst_clientrestart.moc"
