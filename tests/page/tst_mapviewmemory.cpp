// The page coming back where the operator was: the map stored in the workstation's settings
// (or the first map when it is gone or unfit), its view given back and hostile values
// ignored, the view written a moment after it changes and when the page closes, and the hint
// in the empty map area.
#include "pagefixture.h"

#include <customizemapview.h>
#include <gismapview.h>
#include <mygraphicsview.h>
#include <mywebview.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWebEnginePage>
#include <QWheelEvent>

#include <cmath>
#include <unistd.h>

namespace {

QString settingsPath()
{
    return QDir::temp().filePath(QStringLiteral("tst_mapviewmemory-%1.ini").arg(getpid()));
}

// Before anything reads the settings: a file of the test's own.
const bool s_settings = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("EMAP_SETTINGS", QFile::encodeName(settingsPath()));
    return true;
}();

constexpr int PageTimeoutMs = 30000;

// Replaces the stored last map by values (keys of the group "lastMap").
void store(const QVariantMap& values)
{
    znParamsMgr()->remove(QStringLiteral("lastMap"));
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        znParamsMgr()->setValue(QStringLiteral("lastMap/") + it.key(), it.value());
    znParamsMgr()->sync();
}

// What the settings file holds now, as another process would read it.
QVariant inFile(const QString& key)
{
    QSettings file(settingsPath(), QSettings::IniFormat);
    return file.value(QStringLiteral("lastMap/") + key);
}

QPointF centreOf(const MyGraphicsView* view)
{
    return view->viewportTransform().inverted().map(QRectF(view->viewport()->rect()).center());
}

// Lets posted layout requests run; a resize of the map view centres its scene again.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void showPage(PageFixture& f)
{
    f.page->init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
}

QVariant js(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, PageTimeoutMs))
        return QVariant();
    return result;
}

} // namespace

class tst_MapViewMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensStoredOrFirstMap_data();
    void opensStoredOrFirstMap();
    void ignoresHostileView_data();
    void ignoresHostileView();
    void keepsPictureViewAcrossPages_data();
    void keepsPictureViewAcrossPages();
    void givesBackGisView();
    void hintInTheEmptyArea();
};

void tst_MapViewMemory::initTestCase()
{
    QVERIFY(s_settings);
    QCOMPARE(znParamsMgr()->settingsFile(), settingsPath());
}

void tst_MapViewMemory::cleanupTestCase()
{
    QFile::remove(settingsPath());
}

void tst_MapViewMemory::opensStoredOrFirstMap_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("opened");

    QTest::newRow("the stored hot region") << "floor" << 4 << "floor";
    QTest::newRow("the stored GIS map") << "campus" << 3 << "campus";
    QTest::newRow("nothing stored") << "" << 0 << "hq";
    QTest::newRow("deleted elsewhere") << "{6b1f1f1e-0000-4000-8000-000000000000}" << 2 << "hq";
    QTest::newRow("a camera's GUID") << "camera" << 2 << "hq";
    QTest::newRow("a GIS map stored as a picture map") << "campus" << 2 << "hq";
    QTest::newRow("a kind that is no map") << "camera" << 6 << "hq";
}

void tst_MapViewMemory::opensStoredOrFirstMap()
{
    QFETCH(QString, stored);
    QFETCH(int, kind);
    QFETCH(QString, opened);
    PageFixture f;
    const QHash<QString, EMapTreeNode*> nodes{
        {"hq", f.hq}, {"floor", f.floor}, {"campus", f.campus}, {"camera", f.camera}};
    QVariantMap values;
    if (!stored.isEmpty()) {
        values.insert("guid", nodes.contains(stored) ? nodes.value(stored)->guid() : stored);
        values.insert("kind", kind);
    }
    store(values);
    showPage(f);

    f.page->openLastMap();
    EMapTreeNode* map = nodes.value(opened);
    const bool gis = map == f.campus;
    auto* picture = f.page->findChild<CustomizeMapView*>();
    auto* gisView = f.page->findChild<GisMapView*>();
    QCOMPARE((gis ? static_cast<EMapView*>(gisView) : picture)->mapNode(), map);
    QCOMPARE(gisView->isVisible(), gis);
    QCOMPARE(picture->isVisible(), !gis);
    QVERIFY(!f.child<QLabel>("mapAreaHint")->isVisible());
}

void tst_MapViewMemory::ignoresHostileView_data()
{
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("centerX");
    QTest::addColumn<int>("shownZoom");

    // The view the map shows by itself: level 1, centred.
    QTest::newRow("NaN zoom") << "nan"
                              << "1"
                              << "0" << 1;
    QTest::newRow("zoom past the last level") << "11"
                                              << "1"
                                              << "0" << 1;
    QTest::newRow("zoom as text") << "deep"
                                  << "1"
                                  << "0" << 1;
    QTest::newRow("infinite scale") << "5"
                                    << "inf"
                                    << "0" << 1;
    QTest::newRow("NaN centre") << "5"
                                << "3.0517578125"
                                << "nan" << 1;
    QTest::newRow("centre far off") << "5"
                                    << "3.0517578125"
                                    << "1e300" << 1;
    // A number the plan does not hold: the zoom is kept, the centre dropped.
    QTest::newRow("centre off the plan") << "5"
                                         << "3.0517578125"
                                         << "50000" << 5;
}

void tst_MapViewMemory::ignoresHostileView()
{
    QFETCH(QString, zoom);
    QFETCH(QString, scale);
    QFETCH(QString, centerX);
    QFETCH(int, shownZoom);
    PageFixture f;
    store({{"guid", f.floor->guid()},
           {"kind", 4},
           {"zoom", zoom},
           {"scale", scale},
           {"fitted", false},
           {"centerX", centerX},
           {"centerY", 0}});
    showPage(f);

    f.page->openLastMap();
    auto* picture = f.page->findChild<CustomizeMapView*>();
    QCOMPARE(picture->mapNode(), f.floor.data());
    MyGraphicsView* view = picture->graphicsView();
    QCOMPARE(view->zoom(), shownZoom);
    QVERIFY(std::isfinite(view->scaleFactor()));
    // Centred as far as the view's whole pixels allow.
    QVERIFY2(QLineF(centreOf(view), view->sceneRect().center()).length() < 2.0,
             qPrintable(QString::number(centreOf(view).x())));
}

void tst_MapViewMemory::keepsPictureViewAcrossPages_data()
{
    QTest::addColumn<bool>("fit");
    QTest::newRow("zoomed and panned") << false;
    QTest::newRow("fitted") << true;
}

void tst_MapViewMemory::keepsPictureViewAcrossPages()
{
    QFETCH(bool, fit);
    PageFixture f;
    store({});
    showPage(f);
    f.page->openLastMap();
    auto* picture = f.page->findChild<CustomizeMapView*>();
    QCOMPARE(picture->mapNode(), f.hq.data());
    MyGraphicsView* view = picture->graphicsView();
    QWidget* viewport = view->viewport();

    // Three wheel notches, then a drag on the background (the camera sits at the plan's
    // centre: the drag starts beside it).
    for (int i = 0; i < 3; ++i) {
        QWheelEvent event(viewport->rect().center(),
                          viewport->mapToGlobal(viewport->rect().center()), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    // The scroll bars that came with the zoom take their place, as they do before a hand
    // moves on.
    settle();
    const QPoint from = viewport->rect().center() + QPoint(150, 100);
    QVERIFY(!view->itemAt(from));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(viewport, from - QPoint(6 * i, 4 * i));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from - QPoint(60, 40));
    if (fit) {
        auto* button = picture->findChild<QPushButton*>(QStringLiteral("zoomFitBtn"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(view->isFitted());
        settle();
    }
    const int zoom = view->zoom();
    const double scale = view->scaleFactor();
    const QPointF centre = centreOf(view);
    QVERIFY(fit || QLineF(centre, view->sceneRect().center()).length() > 5);

    // Written a moment later, without waiting for the page to close.
    QTRY_COMPARE(inFile("zoom").toInt(), zoom);
    QCOMPARE(inFile("guid").toString(), f.hq->guid());
    QCOMPARE(inFile("fitted").toBool(), fit);

    // A new page, as after a restart.
    f.page->unInit(nullptr);
    f.page.reset();
    const QString hqGuid = f.hq->guid();
    f.page = std::make_unique<ZnElectronicMapPage>();
    f.page->resize(1200, 800);
    showPage(f);
    f.page->openLastMap();
    picture = f.page->findChild<CustomizeMapView*>();
    view = picture->graphicsView();
    QVERIFY(picture->mapNode());
    QCOMPARE(picture->mapNode()->guid(), hqGuid);
    QCOMPARE(view->isFitted(), fit);
    QCOMPARE(view->zoom(), zoom);
    QCOMPARE(view->scaleFactor(), scale);
    QVERIFY2(QLineF(centreOf(view), centre).length() < 1.0,
             qPrintable(QStringLiteral("%1,%2").arg(centreOf(view).x()).arg(centreOf(view).y())));
}

void tst_MapViewMemory::givesBackGisView()
{
    PageFixture f;
    store({{"guid", f.campus->guid()},
           {"kind", 3},
           {"zoom", 7},
           {"centerX", 10.5},
           {"centerY", -20.25}});
    const QPointF ownCentre = f.campus->position();
    const int ownZoom = f.campus->zoom();
    showPage(f);
    f.page->openLastMap();
    auto* gis = f.page->findChild<GisMapView*>();
    QCOMPARE(gis->mapNode(), f.campus.data());
    QTRY_VERIFY_WITH_TIMEOUT(gis->webView()->itemsShown(), PageTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        js(gis->webView()->page(), QStringLiteral("JSON.stringify(znGis.view())")).toString(),
        QStringLiteral("{\"lng\":10.5,\"lat\":-20.25,\"zoom\":7}"), PageTimeoutMs);
    // The map's own view in the shared database is not touched.
    QCOMPARE(f.campus->zoom(), ownZoom);
    QCOMPARE(f.campus->position(), ownCentre);
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

void tst_MapViewMemory::hintInTheEmptyArea()
{
    PageFixture f;
    store({});
    showPage(f);
    auto* hint = f.child<QLabel>("mapAreaHint");
    QVERIFY(hint->isVisible());
    QVERIFY2(hint->text().contains(QStringLiteral("list on the left")), qPrintable(hint->text()));

    // No map left at all: the hint says how to make one, and there is nothing to open.
    QVERIFY(znEMapTree()->deleteMapNode(f.hq, false));
    QVERIFY(znEMapTree()->deleteMapNode(f.campus, false));
    QVERIFY2(hint->text().contains(QStringLiteral("Add New Map")), qPrintable(hint->text()));
    f.page->openLastMap();
    QVERIFY(hint->isVisible());
    QVERIFY(!f.page->findChild<CustomizeMapView*>()->isVisible());
    QVERIFY(!f.page->findChild<GisMapView*>()->isVisible());
}

QTEST_MAIN(tst_MapViewMemory)
#include "tst_mapviewmemory.moc"
