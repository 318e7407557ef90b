// The tile source: which hosts a URL template names (each subdomain expanded), which
// templates are refused and why, and what an MBTiles file made by GDAL tells the page.
#include "tilefixture.h"

#include <gistilescheme.h>
#include <gistilesource.h>
#include <gistilesources.h>
#include <paramsmgr.h>
#include <testsupport.h>

#include <QTest>
#include <QUrlQuery>

#include <memory>

class tst_GisTileSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void templates_data();
    void templates();
    void ownSubdomains_data();
    void ownSubdomains();
    void settings();
    void wms_data();
    void wms();
    void lists_data();
    void lists();
    void listFromOptions();
    void mbtilesMetadata_data();
    void mbtilesMetadata();
    void unusableFiles_data();
    void unusableFiles();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    QString _png;
};

void tst_GisTileSource::initTestCase()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    QString error;
    const QString raster = TileFixture::makeRaster(_dir->path(), &error);
    QVERIFY2(!raster.isEmpty(), qPrintable(error));
    _png = TileFixture::makeMBTiles(raster, QStringLiteral("PNG"), false, &error);
    QVERIFY2(!_png.isEmpty(), qPrintable(error));
}

void tst_GisTileSource::cleanup()
{
    znParamsMgr()->clearOverrides();
}

void tst_GisTileSource::templates_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("subdomains");
    // Empty: refused.
    QTest::addColumn<QStringList>("origins");

    const QString osmLike = QStringLiteral("https://{s}.tile.example.org/{z}/{x}/{y}.png");
    QTest::newRow("subdomains by letter")
        << osmLike << QStringLiteral("abc")
        << QStringList{QStringLiteral("https://a.tile.example.org:443"),
                       QStringLiteral("https://b.tile.example.org:443"),
                       QStringLiteral("https://c.tile.example.org:443")};
    QTest::newRow("subdomain list")
        << osmLike << QStringLiteral(" t0, t1 ")
        << QStringList{QStringLiteral("https://t0.tile.example.org:443"),
                       QStringLiteral("https://t1.tile.example.org:443")};
    QTest::newRow("plain host and port")
        << QStringLiteral("http://127.0.0.1:8765/{z}/{x}/{y}.png") << QStringLiteral("abc")
        << QStringList{QStringLiteral("http://127.0.0.1:8765")};
    QTest::newRow("retina, tms rows, upper case")
        << QStringLiteral("HTTPS://Tiles.Example.ORG/{z}/{x}/{-y}{r}.png") << QString()
        << QStringList{QStringLiteral("https://tiles.example.org:443")};
    QTest::newRow("{s} in the path only")
        << QStringLiteral("https://tiles.example.org/{s}/{z}/{x}/{y}.png") << QStringLiteral("ab")
        << QStringList{QStringLiteral("https://tiles.example.org:443")};
    QTest::newRow("{s} in the address")
        << QStringLiteral("http://127.0.0.{s}:8765/{z}/{x}/{y}.png") << QStringLiteral("12")
        << QStringList{QStringLiteral("http://127.0.0.1:8765"),
                       QStringLiteral("http://127.0.0.2:8765")};

    QTest::newRow("user and password")
        << QStringLiteral("https://user:secret@tiles.example.org/{z}/{x}/{y}.png")
        << QStringLiteral("abc") << QStringList();
    QTest::newRow("user with subdomains")
        << QStringLiteral("https://secret@{s}.tile.example.org/{z}/{x}/{y}.png")
        << QStringLiteral("abc") << QStringList();
    QTest::newRow("{s} without subdomains") << osmLike << QString() << QStringList();
    QTest::newRow("subdomain that is no host name")
        << osmLike << QStringLiteral("a,b c") << QStringList();
    QTest::newRow("zoom in the host")
        << QStringLiteral("https://{z}.tile.example.org/{z}/{x}/{y}.png") << QString()
        << QStringList();
    QTest::newRow("unknown placeholder")
        << QStringLiteral("https://tiles.example.org/{z}/{x}/{y}.png?key={apikey}") << QString()
        << QStringList();
    QTest::newRow("no tile coordinates")
        << QStringLiteral("https://tiles.example.org/world.png") << QString() << QStringList();
    QTest::newRow("no host") << QStringLiteral("https:///{z}/{x}/{y}.png") << QString()
                             << QStringList();
    QTest::newRow("other scheme") << QStringLiteral("ftp://tiles.example.org/{z}/{x}/{y}.png")
                                  << QString() << QStringList();
}

void tst_GisTileSource::templates()
{
    QFETCH(QString, value);
    QFETCH(QString, subdomains);
    QFETCH(QStringList, origins);
    const GisTileSource source = GisTileSource::fromValue(value, subdomains);
    QCOMPARE(source.allowedOrigins(), origins);
    if (origins.isEmpty()) {
        QCOMPARE(source.kind(), GisTileSource::KindNone);
        QVERIFY(!source.isValid());
        QVERIFY(!source.errorString().isEmpty());
        // The operator reads the message; a password in it would be shown to everyone.
        QVERIFY2(!source.errorString().contains(QLatin1String("secret")),
                 qPrintable(source.errorString()));
        QVERIFY(source.layerOptions().isEmpty());
        return;
    }
    QCOMPARE(source.kind(), GisTileSource::KindTemplate);
    QVERIFY2(source.isValid(), qPrintable(source.errorString()));
    const QVariantMap options = source.layerOptions();
    QCOMPARE(options.value(QStringLiteral("url")).toString(), value.trimmed());
    // The page gets the subdomains exactly when the template uses them.
    QCOMPARE(options.value(QStringLiteral("subdomains")).toStringList(),
             value.contains(QLatin1String("{s}")) ? source.subdomains() : QStringList());
}

void tst_GisTileSource::ownSubdomains_data()
{
    QTest::addColumn<QString>("value");
    // What {s} stands for in templates that give no list of their own.
    QTest::addColumn<QString>("subdomains");
    // Empty: refused, with a message that holds problem.
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QStringList>("pageSubdomains");
    QTest::addColumn<QStringList>("origins");
    QTest::addColumn<QString>("problem");

    const QString page = QStringLiteral("https://{s}.tile.example.org/{z}/{x}/{y}.png");
    const auto hosts = [](const QStringList& names) {
        QStringList origins;
        for (const QString& name : names)
            origins << QStringLiteral("https://%1.tile.example.org:443").arg(name);
        return origins;
    };
    const QStringList t12{QStringLiteral("t1"), QStringLiteral("t2")};
    QTest::newRow("own list over the shared one")
        << QStringLiteral("https://{s:t1,t2}.tile.example.org/{z}/{x}/{y}.png")
        << QStringLiteral("abc") << page << t12 << hosts(t12) << QString();
    QTest::newRow("own letters, spaces around")
        << QStringLiteral("https://{s: xy }.tile.example.org/{z}/{x}/{y}.png") << QString() << page
        << QStringList{QStringLiteral("x"), QStringLiteral("y")}
        << hosts({QStringLiteral("x"), QStringLiteral("y")}) << QString();
    QTest::newRow("own list, {s} again in the path")
        << QStringLiteral("https://{s:t1,t2}.tile.example.org/{s}/{z}/{x}/{y}.png")
        << QStringLiteral("abc")
        << QStringLiteral("https://{s}.tile.example.org/{s}/{z}/{x}/{y}.png") << t12 << hosts(t12)
        << QString();
    QTest::newRow("the same list twice")
        << QStringLiteral("https://{s:t1,t2}.tile.example.org/{s:t1,t2}/{z}/{x}/{y}.png")
        << QString() << QStringLiteral("https://{s}.tile.example.org/{s}/{z}/{x}/{y}.png") << t12
        << hosts(t12) << QString();
    QTest::newRow("own list in the path only")
        << QStringLiteral("https://tiles.example.org/{s:l1,l2}/{z}/{x}/{y}.png") << QString()
        << QStringLiteral("https://tiles.example.org/{s}/{z}/{x}/{y}.png")
        << QStringList{QStringLiteral("l1"), QStringLiteral("l2")}
        << QStringList{QStringLiteral("https://tiles.example.org:443")} << QString();
    QTest::newRow("the shared list, as before")
        << page << QStringLiteral("t1,t2") << page << t12 << hosts(t12) << QString();

    const auto refused = [](const char* row, const QString& value, const QString& problem) {
        QTest::newRow(row) << value << QStringLiteral("abc") << QString() << QStringList()
                           << QStringList() << problem;
    };
    refused("empty list", QStringLiteral("https://{s:}.tile.example.org/{z}/{x}/{y}.png"),
            QStringLiteral("empty list of subdomains"));
    refused("commas only", QStringLiteral("https://{s:, ,}.tile.example.org/{z}/{x}/{y}.png"),
            QStringLiteral("empty list of subdomains"));
    refused("two different lists",
            QStringLiteral("https://{s:t1,t2}.tile.example.org/{s:t3}/{z}/{x}/{y}.png"),
            QStringLiteral("two different lists"));
    refused("list not closed", QStringLiteral("https://{s:t1,t2.tile.example.org/{z}/{x}/{y}.png"),
            QStringLiteral("not closed"));
    refused("placeholder inside the list",
            QStringLiteral("https://{s:t{z},t2}.tile.example.org/{z}/{x}/{y}.png"),
            QStringLiteral("not closed"));
    refused("own subdomain that is no host name",
            QStringLiteral("https://{s:t1,t 2}.tile.example.org/{z}/{x}/{y}.png"),
            QStringLiteral("\"t 2\" does not make a valid host name"));
    refused("other name with a list",
            QStringLiteral("https://{z:1,2}.tile.example.org/{z}/{x}/{y}.png"),
            QStringLiteral("uses {z:1,2}"));
}

void tst_GisTileSource::ownSubdomains()
{
    QFETCH(QString, value);
    QFETCH(QString, subdomains);
    QFETCH(QString, pageUrl);
    QFETCH(QStringList, pageSubdomains);
    QFETCH(QStringList, origins);
    QFETCH(QString, problem);
    const GisTileSource source = GisTileSource::fromValue(value, subdomains);
    QCOMPARE(source.allowedOrigins(), origins);
    if (pageUrl.isEmpty()) {
        QVERIFY(!source.isValid());
        QCOMPARE(source.kind(), GisTileSource::KindNone);
        QVERIFY2(source.errorString().contains(problem), qPrintable(source.errorString()));
        return;
    }
    QVERIFY2(source.isValid(), qPrintable(source.errorString()));
    QCOMPARE(source.pageUrl(), pageUrl);
    QCOMPARE(source.subdomains(), pageSubdomains);
    // Named by its host, without the list.
    QCOMPARE(source.name(), pageUrl.section(QLatin1Char('/'), 2, 2).remove(QLatin1String("{s}.")));
    const QVariantMap options = source.layerOptions();
    QCOMPARE(options.value(QStringLiteral("url")).toString(), pageUrl);
    QCOMPARE(options.value(QStringLiteral("subdomains")).toStringList(), pageSubdomains);
}

void tst_GisTileSource::settings()
{
    // Nothing configured: no tiles, and nothing wrong.
    QVERIFY(GisTileSource::configured().isValid());
    QCOMPARE(GisTileSource::configured().kind(), GisTileSource::KindNone);

    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"),
                               QStringLiteral("https://{s}.tile.example.org/{z}/{x}/{y}.png"));
    QCOMPARE(GisTileSource::configured().subdomains(),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    znParamsMgr()->setOverride(QStringLiteral("gis/tileSubdomains"), QStringLiteral("t1,t2"));
    QCOMPARE(GisTileSource::configured().subdomains(),
             (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));

    // As an INI file reads an unquoted "t1,t2": a list of two.
    znParamsMgr()->setOverride(QStringLiteral("gis/tileSubdomains"),
                               QStringList{QStringLiteral("t1"), QStringLiteral("t2")});
    QCOMPARE(GisTileSource::configured().subdomains(),
             (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));

    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"), _dir->filePath("missing.mbtiles"));
    QVERIFY(!GisTileSource::configured().isValid());
}

void tst_GisTileSource::wms_data()
{
    QTest::addColumn<QString>("value");
    // Empty: refused.
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QVariantMap>("parameters");

    const auto params = [](const char* layers, const char* styles, const char* format,
                           bool transparent, const char* version) {
        return QVariantMap{{QStringLiteral("layers"), QString::fromUtf8(layers)},
                           {QStringLiteral("styles"), QString::fromUtf8(styles)},
                           {QStringLiteral("format"), QString::fromUtf8(format)},
                           {QStringLiteral("transparent"), transparent},
                           {QStringLiteral("version"), QString::fromUtf8(version)}};
    };
    QTest::newRow("defaults") << QStringLiteral(
                                     "https://gis.example.org/wms?service=WMS&layers=roads")
                              << QStringLiteral("https://gis.example.org/wms")
                              << params("roads", "", "image/png", false, "1.1.1");
    QTest::newRow("all given, extras kept, per-tile ones dropped")
        << QStringLiteral("http://127.0.0.1:8080/geoserver/ows?SERVICE=WMS&REQUEST=GetCapabilities"
                          "&LAYERS=site:plan,site:roads&STYLES=,&FORMAT=image/jpeg"
                          "&TRANSPARENT=TRUE&VERSION=1.3.0&CRS=EPSG:4326&BBOX=1,2,3,4&WIDTH=9"
                          "&map=/srv/site.map")
        << QStringLiteral("http://127.0.0.1:8080/geoserver/ows?map=/srv/site.map")
        << params("site:plan,site:roads", ",", "image/jpeg", true, "1.3.0");
    QTest::newRow("no layers") << QStringLiteral("https://gis.example.org/wms?SERVICE=WMS")
                               << QString() << QVariantMap();
    QTest::newRow("unknown version")
        << QStringLiteral("https://gis.example.org/wms?SERVICE=WMS&LAYERS=a&VERSION=1.0.0")
        << QString() << QVariantMap();
    QTest::newRow("no image")
        << QStringLiteral("https://gis.example.org/wms?SERVICE=WMS&LAYERS=a&FORMAT=text/html")
        << QString() << QVariantMap();
    QTest::newRow("credentials") << QStringLiteral(
                                        "https://u:secret@gis.example.org/wms?SERVICE=WMS&LAYERS=a")
                                 << QString() << QVariantMap();
}

void tst_GisTileSource::wms()
{
    QFETCH(QString, value);
    QFETCH(QString, pageUrl);
    QFETCH(QVariantMap, parameters);
    const GisTileSource source = GisTileSource::fromValue(value);
    if (pageUrl.isEmpty()) {
        QVERIFY(!source.isValid());
        QCOMPARE(source.kind(), GisTileSource::KindNone);
        QVERIFY(source.allowedOrigins().isEmpty());
        QVERIFY2(!source.errorString().contains(QLatin1String("secret")),
                 qPrintable(source.errorString()));
        return;
    }
    QVERIFY2(source.isValid(), qPrintable(source.errorString()));
    QCOMPARE(source.kind(), GisTileSource::KindWms);
    QCOMPARE(QUrl(source.pageUrl()), QUrl(pageUrl));
    QCOMPARE(source.wmsParameters(), parameters);
    QCOMPARE(source.allowedOrigins(), QStringList{GisTileSource::originOf(QUrl(pageUrl))});
    const QVariantMap options = source.layerOptions();
    QCOMPARE(options.value(QStringLiteral("kind")).toString(), QStringLiteral("wms"));
    QCOMPARE(options.value(QStringLiteral("wms")).toMap(), parameters);
    QCOMPARE(options.value(QStringLiteral("name")).toString(), QUrl(pageUrl).host());
}

void tst_GisTileSource::lists_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("pageUrls");
    QTest::addColumn<int>("problems");

    const QString xyz = QStringLiteral("https://{s}.tiles.example.org:8443/{z}/{x}/{y}.png");
    const QString wms = QStringLiteral("https://gis.example.org/wms?SERVICE=WMS&LAYERS=a,b");
    QTest::newRow("one, unnamed") << QStringList{xyz}
                                  << QStringList{QStringLiteral("tiles.example.org")}
                                  << QStringList{xyz} << 0;
    // Names trimmed; empty entries skipped.
    QTest::newRow("separated, named")
        << QStringList{QStringLiteral(" Streets |") + xyz + QStringLiteral(" ; ;") + wms}
        << QStringList{QStringLiteral("Streets"), QStringLiteral("gis.example.org")}
        << QStringList{xyz, QStringLiteral("https://gis.example.org/wms")} << 0;
    QTest::newRow("repeated, files numbered")
        << QStringList{QStringLiteral("Plan|%1"), QStringLiteral("%1;Ortho|%1")}
        << QStringList{QStringLiteral("Plan"), QStringLiteral("campus-png-tms"),
                       QStringLiteral("Ortho")}
        << QStringList{QString::fromLatin1(GisTileScheme::s_tileUrl),
                       QStringLiteral("zntiles://mbtiles/1/{z}/{x}/{y}"),
                       QStringLiteral("zntiles://mbtiles/2/{z}/{x}/{y}")}
        << 0;
    QTest::newRow("one left out")
        << QStringList{QStringLiteral("Broken|https://x.example.org/{q}.png;") + xyz}
        << QStringList{QStringLiteral("tiles.example.org")} << QStringList{xyz} << 1;
}

void tst_GisTileSource::lists()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, names);
    QFETCH(QStringList, pageUrls);
    QFETCH(int, problems);
    for (QString& value : values)
        value.replace(QLatin1String("%1"), _png);
    const GisTileSources list = GisTileSources::fromValues(values);
    QStringList seenNames;
    QStringList seenUrls;
    for (const GisTileSource& source : list.sources()) {
        seenNames << source.name();
        seenUrls << QUrl(source.pageUrl()).toString();
    }
    QCOMPARE(seenNames, names);
    for (QString& url : pageUrls)
        url = QUrl(url).toString();
    QCOMPARE(seenUrls, pageUrls);
    QCOMPARE(list.problems().size(), problems);
    QCOMPARE(list.isValid(), problems == 0);
    QCOMPARE(list.layerOptions().size(), names.size());
}

void tst_GisTileSource::listFromOptions()
{
    // Options come before the setting; each may be a list of its own.
    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"),
                               QStringLiteral("https://setting.example.org/{z}/{x}/{y}.png"));
    const QStringList arguments{
        QStringLiteral("emap-client"), QStringLiteral("--gis-tiles"),
        QStringLiteral(
            "A|https://a.example.org/{z}/{x}/{y}.png;B|https://b.example.org/{z}/{x}/{y}.png"),
        QStringLiteral("--gis-tiles=C|https://c.example.org/wms?SERVICE=WMS&LAYERS=x")};
    QCOMPARE(GisTileSource::optionValues(arguments, QStringLiteral("--gis-tiles")).size(), 2);
    const GisTileSources list = GisTileSources::fromValues(
        GisTileSource::optionValues(arguments, QStringLiteral("--gis-tiles")));
    QCOMPARE(list.sources().size(), 3);
    QCOMPARE(list.allowedOrigins(), (QStringList{QStringLiteral("https://a.example.org:443"),
                                                 QStringLiteral("https://b.example.org:443"),
                                                 QStringLiteral("https://c.example.org:443")}));
    // Each template with its own subdomains, or the shared ones where it gives none.
    const QStringList own{
        QStringLiteral("emap-client"),
        QStringLiteral("--gis-tiles=A|https://{s:a1,a2}.a.example.org/{z}/{x}/{y}.png;"
                       "B|https://{s}.b.example.org/{z}/{x}/{y}.png"),
        QStringLiteral("--gis-tiles"),
        QStringLiteral("C|https://{s:c}.c.example.org/{z}/{x}/{y}.png")};
    const GisTileSources each = GisTileSources::fromValues(
        GisTileSource::optionValues(own, QStringLiteral("--gis-tiles")), QStringLiteral("b1,b2"));
    QVERIFY2(each.isValid(), qPrintable(each.errorString()));
    QCOMPARE(each.allowedOrigins(), (QStringList{QStringLiteral("https://a1.a.example.org:443"),
                                                 QStringLiteral("https://a2.a.example.org:443"),
                                                 QStringLiteral("https://b1.b.example.org:443"),
                                                 QStringLiteral("https://b2.b.example.org:443"),
                                                 QStringLiteral("https://c.c.example.org:443")}));
    QStringList names;
    for (const QVariant& layer : each.layerOptions())
        names << layer.toMap().value(QStringLiteral("name")).toString() + QLatin1Char(':') +
                     layer.toMap()
                         .value(QStringLiteral("subdomains"))
                         .toStringList()
                         .join(QLatin1Char(','));
    QCOMPARE(names, (QStringList{QStringLiteral("A:a1,a2"), QStringLiteral("B:b1,b2"),
                                 QStringLiteral("C:c")}));
    // Without options, the setting.
    QCOMPARE(GisTileSources::configured().sources().size(), 1);
    QCOMPARE(GisTileSources::configured().sources().first().name(),
             QStringLiteral("setting.example.org"));
}

void tst_GisTileSource::mbtilesMetadata_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QByteArray>("mimeType");
    QTest::addColumn<int>("minZoom");
    QTest::addColumn<int>("maxZoom");
    QTest::addColumn<bool>("rowsFromBottom");
    QTest::addColumn<bool>("bounded");

    // GDAL writes format png, minzoom 10 (its overview), maxzoom 11 and the raster's bounds.
    QTest::newRow("as GDAL wrote it")
        << QString() << QByteArray("image/png") << 10 << 11 << true << true;
    QTest::newRow("scheme xyz") << QStringLiteral("INSERT INTO metadata VALUES ('scheme','xyz');")
                                << QByteArray("image/png") << 10 << 11 << false << true;
    QTest::newRow("scheme tms") << QStringLiteral("INSERT INTO metadata VALUES ('scheme','tms');")
                                << QByteArray("image/png") << 10 << 11 << true << true;
    QTest::newRow("format jpg") << QStringLiteral(
                                       "UPDATE metadata SET value = 'jpg' WHERE name = 'format';")
                                << QByteArray("image/jpeg") << 10 << 11 << true << true;
    QTest::newRow("zoom levels set wider")
        << QStringLiteral("UPDATE metadata SET value = '8' WHERE name = 'minzoom';"
                          "UPDATE metadata SET value = '13' WHERE name = 'maxzoom';")
        << QByteArray("image/png") << 8 << 13 << true << true;
    QTest::newRow("nonsense zoom levels and bounds")
        << QStringLiteral("UPDATE metadata SET value = 'deep' WHERE name = 'maxzoom';"
                          "UPDATE metadata SET value = '1,2,3' WHERE name = 'bounds';")
        << QByteArray("image/png") << 10 << 11 << true << false;
    // Then the tiles themselves say which levels there are, and each tile its format.
    QTest::newRow("no metadata") << QStringLiteral("DROP TABLE metadata;") << QByteArray() << 10
                                 << 11 << true << false;
}

void tst_GisTileSource::mbtilesMetadata()
{
    QFETCH(QString, sql);
    QFETCH(QByteArray, mimeType);
    QFETCH(int, minZoom);
    QFETCH(int, maxZoom);
    QFETCH(bool, rowsFromBottom);
    QFETCH(bool, bounded);
    const QString path = _dir->filePath(QStringLiteral("changed.mbtiles"));
    QFile::remove(path);
    QVERIFY(QFile::copy(_png, path));
    if (!sql.isEmpty()) {
        const QString error = TileFixture::run(QStringLiteral("sqlite3"), {path}, sql.toUtf8());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const GisTileSource source = GisTileSource::fromValue(path);
    QVERIFY2(source.isValid(), qPrintable(source.errorString()));
    QCOMPARE(source.kind(), GisTileSource::KindMBTiles);
    QCOMPARE(source.pageUrl(), QString::fromLatin1(GisTileScheme::s_tileUrl));
    QVERIFY(source.allowedOrigins().isEmpty());
    QCOMPARE(source.mimeType(), mimeType);
    QCOMPARE(source.minZoom(), minZoom);
    QCOMPARE(source.maxZoom(), maxZoom);
    QCOMPARE(source.rowsFromBottom(), rowsFromBottom);

    const QVariantMap options = source.layerOptions();
    QCOMPARE(options.value(QStringLiteral("minZoom")).toInt(), minZoom);
    // Above its deepest level the page magnifies the file's tiles.
    QCOMPARE(options.value(QStringLiteral("maxNativeZoom")).toInt(), maxZoom);
    QCOMPARE(options.contains(QStringLiteral("bounds")), bounded);
    if (bounded) {
        const QVariantList corners = options.value(QStringLiteral("bounds")).toList();
        QCOMPARE(corners.size(), 2);
        const QVariantList southWest = corners.at(0).toList();
        const QVariantList northEast = corners.at(1).toList();
        const double margin = 0.001;
        QVERIFY(qAbs(southWest.at(0).toDouble() - (TileFixture::s_lat - 0.02)) < margin);
        QVERIFY(qAbs(southWest.at(1).toDouble() - (TileFixture::s_lng - 0.02)) < margin);
        QVERIFY(qAbs(northEast.at(0).toDouble() - (TileFixture::s_lat + 0.02)) < margin);
        QVERIFY(qAbs(northEast.at(1).toDouble() - (TileFixture::s_lng + 0.02)) < margin);
    }
}

void tst_GisTileSource::unusableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sql");
    QTest::newRow("not a database") << QByteArray("just text\n") << QString();
    QTest::newRow("no tiles table")
        << QByteArray() << QStringLiteral("CREATE TABLE metadata (name TEXT, value TEXT);");
    QTest::newRow("no tiles") << QByteArray()
                              << QStringLiteral(
                                     "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                                     "tile_row INTEGER, tile_data BLOB);");
    QTest::newRow("vector tiles")
        << QByteArray()
        << QStringLiteral("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                          "tile_row INTEGER, tile_data BLOB);"
                          "INSERT INTO tiles VALUES (0, 0, 0, X'00');"
                          "CREATE TABLE metadata (name TEXT, value TEXT);"
                          "INSERT INTO metadata VALUES ('format', 'pbf');");
}

void tst_GisTileSource::unusableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sql);
    const QString path = _dir->filePath(QStringLiteral("unusable.mbtiles"));
    QFile::remove(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (!sql.isEmpty()) {
        const QString error = TileFixture::run(QStringLiteral("sqlite3"), {path}, sql.toUtf8());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const GisTileSource source = GisTileSource::fromValue(path);
    QVERIFY(!source.isValid());
    QCOMPARE(source.kind(), GisTileSource::KindNone);
    QVERIFY2(source.errorString().contains(path), qPrintable(source.errorString()));
}

QTEST_MAIN(tst_GisTileSource)
#include "tst_gistilesource.moc"
