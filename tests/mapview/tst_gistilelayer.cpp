// The raster tiles under a GIS map on the real GIS page: an MBTiles file made by GDAL and
// tile folders served by real loopback HTTP servers, checked by the pixels the view shows.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"
#include "tilefixture.h"

#include <emaptree.h>
#include <httptestserver.h>
#include <paramsmgr.h>

#include <QDir>
#include <QTest>

#include <memory>

using namespace TreeFixture;
using GisPageSupport::runScript;

namespace {

// The view at zoom 14: above the MBTiles file's deepest level (11), inside the raster.
constexpr int s_zoom = 14;
// Pixels from the centre to the points checked in each quarter of the raster (the raster
// reaches about 230 pixels each way at this zoom).
constexpr int s_offset = 80;
// JPEG tiles and the page's scaling shift colours a little.
constexpr int s_tolerance = 40;

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= s_tolerance && qAbs(a.green() - b.green()) <= s_tolerance &&
           qAbs(a.blue() - b.blue()) <= s_tolerance;
}

// Empty when the view shows each quarter's colour where that quarter lies; else what it shows.
QString quartersMismatch(QWidget* view)
{
    const QImage image = view->grab().toImage();
    if (image.isNull())
        return QStringLiteral("no picture");
    const QPoint centre(image.width() / 2, image.height() / 2);
    const QPoint points[4] = {
        centre + QPoint(-s_offset, -s_offset), centre + QPoint(s_offset, -s_offset),
        centre + QPoint(-s_offset, s_offset), centre + QPoint(s_offset, s_offset)};
    QString mismatch;
    for (int i = 0; i < 4; ++i) {
        const QColor seen = image.pixelColor(points[i]);
        const QColor wanted = TileFixture::quarterColours().at(i);
        if (!near(seen, wanted))
            mismatch += QStringLiteral("(%1,%2) shows %3, not %4; ")
                            .arg(points[i].x())
                            .arg(points[i].y())
                            .arg(seen.name(), wanted.name());
    }
    return mismatch;
}

// "loaded" or "failed": what became of an image the page script asks url for.
QString probeImage(GisMapView* view, const QString& url)
{
    runScript(view, QStringLiteral("window.probe = 'pending'; {"
                                   "const image = new Image();"
                                   "image.onload = () => { window.probe = 'loaded'; };"
                                   "image.onerror = () => { window.probe = 'failed'; };"
                                   "image.src = '%1'; } true")
                        .arg(url));
    QString result;
    // A page that never answers leaves "pending", which no caller takes for either.
    (void)QTest::qWaitFor(
        [&] {
            result = runScript(view, QStringLiteral("window.probe")).toString();
            return result != QLatin1String("pending");
        },
        30000);
    return result;
}

} // namespace

class tst_GisTileLayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mbtilesShown_data();
    void mbtilesShown();
    void tileServerShownOthersRefused();
    void subdomainsReachTheirHosts();

private:
    void _showCampus();

    std::unique_ptr<TestSupport::TempDir> _fixtures;
    QString _raster;
    QString _xyz;
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<GisMapView> _view;
    EMapTreeNode* _map = nullptr;
};

void tst_GisTileLayer::initTestCase()
{
    QVERIFY(GisPageSupport::s_webEngineReady);
    _fixtures = std::make_unique<TestSupport::TempDir>();
    QString error;
    _raster = TileFixture::makeRaster(_fixtures->path(), &error);
    QVERIFY2(!_raster.isEmpty(), qPrintable(error));
    _xyz = TileFixture::makeXyzFolder(_raster, &error);
    QVERIFY2(!_xyz.isEmpty(), qPrintable(error));
    QVERIFY(QFile::exists(_xyz + QLatin1Char('/') + TileFixture::campusTile(s_zoom) +
                          QStringLiteral(".png")));
}

void tst_GisTileLayer::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    // No items: nothing but the tiles and the outline at the points checked.
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), TileFixture::s_lng,
                     TileFixture::s_lat, s_zoom);
    QVERIFY(_map);
}

void tst_GisTileLayer::cleanup()
{
    _view.reset();
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
}

void tst_GisTileLayer::_showCampus()
{
    // The tile source is read when the view is created.
    _view = std::make_unique<GisMapView>();
    _view->resize(800, 600);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
}

void tst_GisTileLayer::mbtilesShown_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("rowsFromTop");
    QTest::newRow("png, tms") << QStringLiteral("PNG") << false;
    QTest::newRow("png, xyz") << QStringLiteral("PNG") << true;
    QTest::newRow("jpeg, tms") << QStringLiteral("JPEG") << false;
    QTest::newRow("jpeg, xyz") << QStringLiteral("JPEG") << true;
}

void tst_GisTileLayer::mbtilesShown()
{
    QFETCH(QString, format);
    QFETCH(bool, rowsFromTop);
    QString error;
    const QString file = TileFixture::makeMBTiles(_raster, format, rowsFromTop, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"), file);
    _showCampus();
    // Over-zoomed from the file's deepest level, above the outline base map, rows the right
    // way up: each quarter where it lies.
    QTRY_COMPARE_WITH_TIMEOUT(quartersMismatch(_view->webView()), QString(), 30000);
}

void tst_GisTileLayer::tileServerShownOthersRefused()
{
    TestSupport::HttpTestServer server(_xyz);
    QVERIFY2(server.isRunning(), qPrintable(server.error()));
    TestSupport::HttpTestServer other(_xyz);
    QVERIFY2(other.isRunning(), qPrintable(other.error()));
    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"),
                               server.origin() + QStringLiteral("/{z}/{x}/{y}.png"));
    _showCampus();
    QTRY_COMPARE_WITH_TIMEOUT(quartersMismatch(_view->webView()), QString(), 30000);
    const QString campus =
        QLatin1Char('/') + TileFixture::campusTile(s_zoom) + QStringLiteral(".png");
    QVERIFY(server.requests().contains(campus));

    // The same existing tile asked for by page script: from the configured server it loads;
    // from a server the template does not name it fails, and that server hears nothing.
    QCOMPARE(probeImage(_view.get(), server.origin() + campus), QStringLiteral("loaded"));
    QCOMPARE(probeImage(_view.get(), other.origin() + campus), QStringLiteral("failed"));
    QCOMPARE(other.requests(), QStringList());
}

void tst_GisTileLayer::subdomainsReachTheirHosts()
{
    // Names that resolve to loopback cannot be had on a test machine; {s} stands for the last
    // part of two loopback addresses instead, one server on each, on one port. {r} is empty
    // on this screen (one device pixel per pixel).
    std::unique_ptr<TestSupport::HttpTestServer> one;
    std::unique_ptr<TestSupport::HttpTestServer> two;
    for (int attempt = 0; attempt < 5 && !(two && two->isRunning()); ++attempt) {
        one = std::make_unique<TestSupport::HttpTestServer>(_xyz);
        QVERIFY2(one->isRunning(), qPrintable(one->error()));
        // The port may be taken on the second address: then both start again elsewhere.
        two = std::make_unique<TestSupport::HttpTestServer>(_xyz, QStringLiteral("127.0.0.2"),
                                                            one->port());
    }
    QVERIFY2(two->isRunning(), qPrintable(two->error()));
    znParamsMgr()->setOverride(
        QStringLiteral("gis/tiles"),
        QStringLiteral("http://127.0.0.{s}:%1/{z}/{x}/{y}{r}.png").arg(one->port()));
    znParamsMgr()->setOverride(QStringLiteral("gis/tileSubdomains"), QStringLiteral("12"));
    _showCampus();
    QTRY_COMPARE_WITH_TIMEOUT(quartersMismatch(_view->webView()), QString(), 30000);
    // The page spreads the tiles over the subdomains by column and row.
    QVERIFY(!one->requests().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!two->requests().isEmpty(), 10000);
}

QTEST_MAIN(tst_GisTileLayer)
#include "tst_gistilelayer.moc"
