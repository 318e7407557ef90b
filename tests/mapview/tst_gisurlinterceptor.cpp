// The GIS page's request interceptor towards tile servers: exactly the hosts a template names,
// each subdomain expanded, and nothing for a template that is refused.
#include <gistilesources.h>
#include <gisurlinterceptor.h>

#include <QTest>
#include <QUrl>

class tst_GisUrlInterceptor : public QObject
{
    Q_OBJECT

private slots:
    void tileHosts_data();
    void tileHosts();
    void severalSources_data();
    void severalSources();
};

void tst_GisUrlInterceptor::tileHosts_data()
{
    QTest::addColumn<QString>("tileUrl");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");

    const QString osmLike = QStringLiteral("https://{s}.tile.example.org/{z}/{x}/{y}.png");
    for (const char* sub : {"a", "b", "c"}) {
        QTest::addRow("subdomain %s", sub)
            << osmLike << QStringLiteral("https://%1.tile.example.org/12/3340/1780.png").arg(sub)
            << true;
    }
    QTest::newRow("subdomain in capitals")
        << osmLike << QStringLiteral("https://B.TILE.example.org/1/0/0.png") << true;
    QTest::newRow("default port written")
        << osmLike << QStringLiteral("https://a.tile.example.org:443/1/0/0.png") << true;
    QTest::newRow("subdomain not listed")
        << osmLike << QStringLiteral("https://d.tile.example.org/1/0/0.png") << false;
    QTest::newRow("bare domain") << osmLike << QStringLiteral("https://tile.example.org/1/0/0.png")
                                 << false;
    QTest::newRow("other scheme") << osmLike
                                  << QStringLiteral("http://a.tile.example.org/1/0/0.png") << false;
    QTest::newRow("other port") << osmLike
                                << QStringLiteral("https://a.tile.example.org:8443/1/0/0.png")
                                << false;
    QTest::newRow("lookalike host")
        << osmLike << QStringLiteral("https://a.tile.example.org.evil.test/1/0/0.png") << false;
    QTest::newRow("credentials added")
        << osmLike << QStringLiteral("https://u:p@a.tile.example.org/1/0/0.png") << false;

    const QString loopback = QStringLiteral("http://127.0.0.1:8765/{z}/{x}/{y}.png");
    QTest::newRow("loopback server")
        << loopback << QStringLiteral("http://127.0.0.1:8765/1/0/0.png") << true;
    QTest::newRow("loopback, other port")
        << loopback << QStringLiteral("http://127.0.0.1:8766/1/0/0.png") << false;
    QTest::newRow("loopback, other address")
        << loopback << QStringLiteral("http://127.0.0.2:8765/1/0/0.png") << false;

    // A refused template opens nothing, not even its own host.
    QTest::newRow("template with password")
        << QStringLiteral("https://user:secret@tiles.example.org/{z}/{x}/{y}.png")
        << QStringLiteral("https://tiles.example.org/1/0/0.png") << false;
}

void tst_GisUrlInterceptor::tileHosts()
{
    QFETCH(QString, tileUrl);
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const GisUrlInterceptor interceptor(QStringLiteral("/opt/app/emap/"),
                                        QStringLiteral("/opt/skin/EMap/"), tileUrl);
    QCOMPARE(interceptor.isAllowed(QUrl(url)), allowed);
}

void tst_GisUrlInterceptor::severalSources_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("template, first subdomain")
        << QStringLiteral("https://a.tiles.example.org/1/0/0.png") << true;
    QTest::newRow("template, last subdomain")
        << QStringLiteral("https://b.tiles.example.org/1/0/0.png") << true;
    QTest::newRow("template, subdomain not listed")
        << QStringLiteral("https://c.tiles.example.org/1/0/0.png") << false;
    QTest::newRow("WMS host")
        << QStringLiteral("http://127.0.0.1:8765/wms?SERVICE=WMS&REQUEST=GetMap&BBOX=0,0,1,1")
        << true;
    QTest::newRow("WMS host, other port") << QStringLiteral("http://127.0.0.1:8766/wms") << false;
    QTest::newRow("WMS host over https") << QStringLiteral("https://127.0.0.1:8765/wms") << false;
    QTest::newRow("host of a source left out")
        << QStringLiteral("https://broken.example.org/1/0/0.png") << false;
    QTest::newRow("host not configured")
        << QStringLiteral("https://elsewhere.example.org/x.png") << false;
    QTest::newRow("MBTiles scheme") << QStringLiteral("zntiles://mbtiles/1/2/3/4") << true;
}

void tst_GisUrlInterceptor::severalSources()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const GisTileSources sources = GisTileSources::fromValues(
        {QStringLiteral("Streets|https://{s}.tiles.example.org/{z}/{x}/{y}.png;"
                        "Broken|https://broken.example.org/{q}.png"),
         QStringLiteral("Plan|http://127.0.0.1:8765/wms?SERVICE=WMS&LAYERS=plan")},
        QStringLiteral("ab"));
    QCOMPARE(sources.sources().size(), 2);
    const GisUrlInterceptor interceptor(QStringLiteral("/opt/app/emap/"),
                                        QStringLiteral("/opt/skin/EMap/"), sources);
    QCOMPARE(interceptor.isAllowed(QUrl(url)), allowed);
}

QTEST_MAIN(tst_GisUrlInterceptor)
#include "tst_gisurlinterceptor.moc"
