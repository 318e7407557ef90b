// The raster tiles under a GIS map on the real GIS page: an MBTiles file made by GDAL, tile
// folders and a WMS answer served by real loopback HTTP servers, checked by the pixels the
// view shows and the requests the servers log; several sources with the page's switcher
// worked by the real mouse, and the fall back to the outline when a source fails.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"
#include "tilefixture.h"

#include <emaptree.h>
#include <httptestserver.h>
#include <paramsmgr.h>

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <cmath>

#include <memory>
#include <vector>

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

// The centre of the first element that selector finds on the page and whose text is text
// (any text when empty), in page pixels; (-1, -1) when there is none.
QPoint elementCentre(GisMapView* view, const QString& selector, const QString& text = QString())
{
    const QVariantMap point =
        runScript(view, QStringLiteral("(() => { const e = Array.from(document.querySelectorAll("
                                       "'%1')).find((x) => !'%2' || x.textContent.trim() === '%2');"
                                       "if (!e) return null; const r = e.getBoundingClientRect();"
                                       "return r.width > 0 ? {x: r.left + r.width / 2, "
                                       "y: r.top + r.height / 2} : null; })()")
                            .arg(selector, text))
            .toMap();
    if (point.isEmpty())
        return QPoint(-1, -1);
    return QPoint(qRound(point.value(QStringLiteral("x")).toDouble()),
                  qRound(point.value(QStringLiteral("y")).toDouble()));
}

// The base map the page shows, by its name in the switcher; empty before the page has them.
QString shownBaseMap(GisMapView* view)
{
    return runScript(view, QStringLiteral("znGis.baseMaps ? znGis.baseMaps.shown() : ''"))
        .toString();
}

QString tileNote(GisMapView* view)
{
    return runScript(view, QStringLiteral("znGis.baseMaps ? znGis.baseMaps.note() : ''"))
        .toString();
}

using Servers = std::vector<std::unique_ptr<TestSupport::HttpTestServer>>;

// Servers of folder on one port, one at each loopback address (names that resolve to
// loopback cannot be had on a test machine: a subdomain stands for an address's last part).
// Empty when they cannot be started (error says why).
Servers serversOnOnePort(const QString& folder, const QStringList& addresses, QString* error)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        Servers servers;
        for (const QString& address : addresses) {
            const int port = servers.empty() ? 0 : servers.front()->port();
            servers.push_back(std::make_unique<TestSupport::HttpTestServer>(folder, address, port));
            if (!servers.back()->isRunning()) {
                *error = servers.back()->error();
                break;
            }
        }
        // The port may be taken on a later address: then all start again elsewhere.
        if (servers.back()->isRunning())
            return servers;
    }
    return {};
}

// Half the width of the Web Mercator world, in metres.
constexpr double s_mercatorHalf = 20037508.342789244;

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
    void eachTemplateReachesItsOwnSubdomains();
    void wmsRequests_data();
    void wmsRequests();
    void switchBaseMapByClick();
    void failingSourceFallsBack_data();
    void failingSourceFallsBack();

private:
    void _showCampus();
    // The operator's mouse on the page.
    GisPageTest::Mouse _mouse();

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
    // {s} stands for the last part of two loopback addresses, one server on each, on one
    // port. {r} is empty on this screen (one device pixel per pixel).
    QString error;
    const Servers servers =
        serversOnOnePort(_xyz, {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}, &error);
    QVERIFY2(!servers.empty(), qPrintable(error));
    znParamsMgr()->setOverride(
        QStringLiteral("gis/tiles"),
        QStringLiteral("http://127.0.0.{s}:%1/{z}/{x}/{y}{r}.png").arg(servers.front()->port()));
    znParamsMgr()->setOverride(QStringLiteral("gis/tileSubdomains"), QStringLiteral("12"));
    _showCampus();
    QTRY_COMPARE_WITH_TIMEOUT(quartersMismatch(_view->webView()), QString(), 30000);
    // The page spreads the tiles over the subdomains by column and row.
    QVERIFY(!servers.at(0)->requests().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!servers.at(1)->requests().isEmpty(), 10000);
}

void tst_GisTileLayer::eachTemplateReachesItsOwnSubdomains()
{
    // Two templates on two ports, each with subdomains of its own; on each port a server also
    // listens on the address of one of the other template's subdomains, which this template
    // must not reach.
    QString error;
    const Servers first = serversOnOnePort(
        _xyz,
        {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")},
        &error);
    QVERIFY2(!first.empty(), qPrintable(error));
    const Servers second = serversOnOnePort(
        _xyz,
        {QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.1")},
        &error);
    QVERIFY2(!second.empty(), qPrintable(error));
    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"),
                               QStringLiteral("North|http://127.0.0.{s:1,2}:%1/{z}/{x}/{y}{r}.png;"
                                              "South|http://127.0.0.{s:34}:%2/{z}/{x}/{y}{r}.png")
                                   .arg(first.front()->port())
                                   .arg(second.front()->port()));
    // The shared list names every address: only the templates' own lists may count.
    znParamsMgr()->setOverride(QStringLiteral("gis/tileSubdomains"), QStringLiteral("1234"));
    _showCampus();
    QTRY_COMPARE_WITH_TIMEOUT(quartersMismatch(_view->webView()), QString(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!first.at(1)->requests().isEmpty(), 10000);
    QVERIFY(!first.at(0)->requests().isEmpty());

    const QString campus =
        QLatin1Char('/') + TileFixture::campusTile(s_zoom) + QStringLiteral(".png");
    for (const Servers* servers : {&first, &second}) {
        for (int i = 0; i < 3; ++i) {
            const QString wanted = i < 2 ? QStringLiteral("loaded") : QStringLiteral("failed");
            QCOMPARE(probeImage(_view.get(), servers->at(i)->origin() + campus), wanted);
        }
        // The address of the other template's subdomain, on this template's port, heard
        // nothing.
        QCOMPARE(servers->at(2)->requests(), QStringList());
    }
    QVERIFY(second.at(0)->requests().contains(campus));
    QVERIFY(second.at(1)->requests().contains(campus));
}

GisPageTest::Mouse tst_GisTileLayer::_mouse()
{
    QWidget* proxy = _view->webView()->focusProxy();
    return GisPageTest::Mouse(proxy ? proxy : _view->webView());
}

void tst_GisTileLayer::wmsRequests_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("projectionKey");
    QTest::addColumn<QString>("otherKey");
    QTest::newRow("1.1.1") << QStringLiteral("1.1.1") << QStringLiteral("SRS")
                           << QStringLiteral("CRS");
    QTest::newRow("1.3.0") << QStringLiteral("1.3.0") << QStringLiteral("CRS")
                           << QStringLiteral("SRS");
}

void tst_GisTileLayer::wmsRequests()
{
    QFETCH(QString, version);
    QFETCH(QString, projectionKey);
    QFETCH(QString, otherKey);
    // The server answers every GetMap with one picture: what counts here is what is asked.
    TestSupport::TempDir folder;
    QImage answer(256, 256, QImage::Format_ARGB32);
    answer.fill(TileFixture::quarterColours().at(1));
    QVERIFY(answer.save(folder.filePath(QStringLiteral("wms.png")), "PNG"));
    TestSupport::HttpTestServer server(folder.path());
    QVERIFY2(server.isRunning(), qPrintable(server.error()));
    znParamsMgr()->setOverride(
        QStringLiteral("gis/tiles"),
        QStringLiteral("Site plan|%1/wms.png?SERVICE=WMS&LAYERS=site:plan,site:roads&"
                       "FORMAT=image/png&TRANSPARENT=true&VERSION=%2&MAP=site")
            .arg(server.origin(), version));
    _showCampus();
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(_view.get(), QStringLiteral("znGis.tilesLoaded")).toInt() > 0, 30000);

    // The tile holding the campus at this zoom, in metres.
    const QStringList tile = TileFixture::campusTile(s_zoom).split(QLatin1Char('/'));
    const double size = 2 * s_mercatorHalf / double(1 << s_zoom);
    const double west = tile.at(1).toInt() * size - s_mercatorHalf;
    const double north = s_mercatorHalf - tile.at(2).toInt() * size;
    bool campusAsked = false;
    const QStringList requests = server.requests();
    QVERIFY(!requests.isEmpty());
    for (const QString& request : requests) {
        const QUrlQuery query(QUrl(request).query(QUrl::FullyEncoded));
        const auto item = [&query](const QString& key) {
            return query.queryItemValue(key, QUrl::FullyDecoded);
        };
        QVERIFY2(QUrl(request).path() == QLatin1String("/wms.png"), qPrintable(request));
        QCOMPARE(item(QStringLiteral("SERVICE")), QStringLiteral("WMS"));
        QCOMPARE(item(QStringLiteral("REQUEST")), QStringLiteral("GetMap"));
        QCOMPARE(item(QStringLiteral("VERSION")), version);
        QCOMPARE(item(QStringLiteral("LAYERS")), QStringLiteral("site:plan,site:roads"));
        QCOMPARE(item(QStringLiteral("STYLES")), QString());
        QCOMPARE(item(QStringLiteral("FORMAT")), QStringLiteral("image/png"));
        QCOMPARE(item(QStringLiteral("TRANSPARENT")), QStringLiteral("true"));
        QCOMPARE(item(projectionKey), QStringLiteral("EPSG:3857"));
        QVERIFY2(!query.hasQueryItem(otherKey), qPrintable(request));
        QCOMPARE(item(QStringLiteral("WIDTH")), QStringLiteral("256"));
        QCOMPARE(item(QStringLiteral("HEIGHT")), QStringLiteral("256"));
        // The server's own parameter goes along.
        QCOMPARE(item(QStringLiteral("MAP")), QStringLiteral("site"));
        // Minimum x, minimum y, maximum x, maximum y in metres, for EPSG:3857 in both
        // versions: one tile of the grid.
        const QStringList box = item(QStringLiteral("BBOX")).split(QLatin1Char(','));
        QCOMPARE(box.size(), 4);
        const double minX = box.at(0).toDouble();
        const double minY = box.at(1).toDouble();
        const double maxX = box.at(2).toDouble();
        const double maxY = box.at(3).toDouble();
        const double width = maxX - minX;
        const double levels = std::log2(2 * s_mercatorHalf / width);
        const double column = (minX + s_mercatorHalf) / width;
        const double row = (s_mercatorHalf - maxY) / width;
        QVERIFY2(qAbs(maxY - minY - width) < 0.01 && qAbs(levels - std::round(levels)) < 1e-9 &&
                     qAbs(column - std::round(column)) < 1e-6 && qAbs(row - std::round(row)) < 1e-6,
                 qPrintable(request));
        if (qAbs(minX - west) < 0.01 && qAbs(maxY - north) < 0.01)
            campusAsked = true;
    }
    QVERIFY2(campusAsked, qPrintable(requests.join(QLatin1Char('\n'))));
}

void tst_GisTileLayer::switchBaseMapByClick()
{
    QString error;
    const QString file = TileFixture::makeMBTiles(_raster, QStringLiteral("PNG"), false, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    // A second file before it: the campus file is the scheme's file 1.
    const QString other = TileFixture::makeMBTiles(_raster, QStringLiteral("JPEG"), true, &error);
    QVERIFY2(!other.isEmpty(), qPrintable(error));
    TestSupport::HttpTestServer server(_xyz);
    QVERIFY2(server.isRunning(), qPrintable(server.error()));
    znParamsMgr()->setOverride(
        QStringLiteral("gis/tiles"),
        QStringLiteral("Streets|%1/{z}/{x}/{y}.png;Other|%2;Campus <b>plan</b>|%3")
            .arg(server.origin(), other, file));
    _showCampus();
    QTRY_COMPARE_WITH_TIMEOUT(shownBaseMap(_view.get()), QStringLiteral("Streets"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(quartersMismatch(_view->webView()), QString(), 30000);
    QTRY_VERIFY(_view->webView()->focusProxy());
    const QString tilesFrom =
        QStringLiteral("Array.from(document.querySelectorAll('.leaflet-tile-pane img'))"
                       ".map((i) => i.src.split(':')[0]).filter((v, i, a) => a.indexOf(v) === i)"
                       ".sort().join()");
    QCOMPARE(runScript(_view.get(), tilesFrom).toString(), QStringLiteral("http"));

    // The operator opens the switcher and picks the outline, then the campus file: the page
    // stays (no new load) and the tiles change.
    QSignalSpy loads(_view->webView(), &QWebEngineView::loadStarted);
    const QPoint toggle =
        elementCentre(_view.get(), QStringLiteral(".leaflet-control-layers-toggle"));
    QVERIFY(_view->webView()->rect().contains(toggle));
    _mouse().click(toggle);
    QTRY_VERIFY(runScript(_view.get(), QStringLiteral("!!document.querySelector("
                                                      "'.leaflet-control-layers-expanded')"))
                    .toBool());
    const auto pick = [this](const QString& name) {
        // Right after it opens the switcher ignores clicks for a moment: pressing again is
        // what an operator would do too.
        return QTest::qWaitFor(
            [&] {
                const QPoint at = elementCentre(
                    _view.get(), QStringLiteral(".leaflet-control-layers-base label"), name);
                if (!_view->webView()->rect().contains(at))
                    return false;
                _mouse().click(at);
                return shownBaseMap(_view.get()) == name;
            },
            20000);
    };
    QVERIFY(pick(QStringLiteral("Outline (offline)")));
    QTRY_COMPARE(runScript(_view.get(), tilesFrom).toString(), QString());
    QVERIFY(!quartersMismatch(_view->webView()).isEmpty());
    // The name is shown as text.
    QVERIFY(pick(QStringLiteral("Campus <b>plan</b>")));
    QTRY_COMPARE_WITH_TIMEOUT(quartersMismatch(_view->webView()), QString(), 30000);
    QCOMPARE(runScript(_view.get(), tilesFrom).toString(), QStringLiteral("zntiles"));
    QVERIFY(
        runScript(_view.get(),
                  QStringLiteral("Array.from(document.querySelectorAll('.leaflet-tile-pane "
                                 "img')).every((i) => i.src.startsWith('zntiles://mbtiles/1/'))"))
            .toBool());
    QCOMPARE(loads.count(), 0);
    QCOMPARE(tileNote(_view.get()), QString());
}

void tst_GisTileLayer::failingSourceFallsBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("server without the tiles") << QStringLiteral("missing");
    QTest::newRow("nothing listening") << QStringLiteral("closed");
    QTest::newRow("answers that are no images") << QStringLiteral("text");
    QTest::newRow("file that is no MBTiles") << QStringLiteral("file");
    // Its tiles a view whose query never ends: each is stopped, the map stays responsive.
    QTest::newRow("MBTiles whose tiles never come") << QStringLiteral("slow");
    // Accepts every connection and never answers: each tile runs out of its time.
    QTest::newRow("server that never answers") << QStringLiteral("silent");
}

void tst_GisTileLayer::failingSourceFallsBack()
{
    QFETCH(QString, how);
    TestSupport::TempDir folder;
    std::unique_ptr<TestSupport::HttpTestServer> server;
    QTcpServer silent;
    QString source;
    QString named;
    if (how == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        source = QStringLiteral("Silent server|http://127.0.0.1:%1/{z}/{x}/{y}.png")
                     .arg(silent.serverPort());
        named = QStringLiteral("Silent server");
        znParamsMgr()->setOverride(QStringLiteral("gis/tileTimeoutMs"), 1500);
    } else if (how == QLatin1String("slow")) {
        QString error;
        source = TileFixture::makeMBTiles(_raster, QStringLiteral("PNG"), false, &error);
        QVERIFY2(!source.isEmpty(), qPrintable(error));
        error = TileFixture::run(
            QStringLiteral("sqlite3"), {source},
            "ALTER TABLE tiles RENAME TO stored_tiles;\n"
            "CREATE VIEW tiles AS SELECT * FROM stored_tiles WHERE (WITH RECURSIVE "
            "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n) > 0;\n");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        source.prepend(QStringLiteral("Slow file|"));
        named = QStringLiteral("Slow file");
    } else if (how == QLatin1String("file")) {
        QFile text(folder.filePath(QStringLiteral("notes.mbtiles")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a database\n");
        text.close();
        source = text.fileName();
        named = text.fileName();
    } else {
        if (how == QLatin1String("text")) {
            // Every tile the page asks for, answered with an HTML page.
            const QString tile = TileFixture::campusTile(s_zoom);
            const QStringList parts = tile.split(QLatin1Char('/'));
            for (int dx = -3; dx <= 3; ++dx) {
                for (int dy = -3; dy <= 3; ++dy) {
                    const QString dir = folder.filePath(
                        QStringLiteral("%1/%2").arg(parts.at(0)).arg(parts.at(1).toInt() + dx));
                    QDir().mkpath(dir);
                    QFile page(dir + QStringLiteral("/%1.png").arg(parts.at(2).toInt() + dy));
                    QVERIFY(page.open(QIODevice::WriteOnly));
                    page.write("<html><body>Service unavailable</body></html>\n");
                }
            }
        }
        server = std::make_unique<TestSupport::HttpTestServer>(folder.path());
        QVERIFY2(server->isRunning(), qPrintable(server->error()));
        source = QStringLiteral("Dead server|%1/{z}/{x}/{y}.png").arg(server->origin());
        named = QStringLiteral("Dead server");
        if (how == QLatin1String("closed"))
            server.reset();
    }
    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"), source);
    _showCampus();
    QTRY_VERIFY_WITH_TIMEOUT(tileNote(_view.get()).contains(named), 30000);
    QCOMPARE(shownBaseMap(_view.get()), QStringLiteral("Outline (offline)"));
    // The note is on the screen, not only in the page.
    QVERIFY(_view->webView()->rect().contains(
        elementCentre(_view.get(), QStringLiteral(".zn-tile-note"))));
    if (server)
        QVERIFY(!server->requests().isEmpty());
    if (silent.isListening())
        QVERIFY(silent.hasPendingConnections());
}

QTEST_MAIN(tst_GisTileLayer)
#include "tst_gistilelayer.moc"
