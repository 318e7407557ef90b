// The real GIS page with many items: the two forms of the item batch (the data form the page
// announces it takes, and one call per item for a page without the announcement) give the
// page the same items, unit for unit, on small and on clustered maps; the clusters, drawn on
// a canvas, open under the operator's click.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <emaptree.h>
#include <gisitemdata.h>
#include <gispagetest.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <skinmgr.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>

using namespace TreeFixture;

namespace {

using GisPageSupport::s_webEngineReady;

QVariant js(GisMapView* view, const QString& script)
{
    return GisPageSupport::runScript(view, script);
}

// Makes the page of every later load one without the announcement, as an older or a
// replacement page is: its own assignment is swallowed.
void withoutAnnouncement(QWebEnginePage* page)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("noFeatures"));
    script.setSourceCode(
        QStringLiteral("Object.defineProperty(window, 'gisPageFeatures', "
                       "{ get: () => undefined, set: () => {}, configurable: false });"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    page->scripts().insert(script);
}

// What the page holds of an item, with its name as UTF-16 units (a lone surrogate would not
// survive the answer's way back as text).
const QString s_itemInPage = QStringLiteral(
    "(function (g) { const i = znGis.item(g); if (!i) return null;"
    " return [i.guid, i.icon, Array.from({length: i.name.length}, (_, k) => i.name.charCodeAt(k)),"
    " i.lng, i.lat]; })('%1')");

QVariantList expectedInPage(const EMapTreeNode* node)
{
    QVariantList units;
    for (const QChar ch : MyWebView::labelText(node->name()))
        units << int(ch.unicode());
    return {node->guid(), MyWebView::iconPath(node->kind()), units, node->position().x(),
            node->position().y()};
}

} // namespace

class tst_GisItemBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bothFormsGiveTheSameItems_data();
    void bothFormsGiveTheSameItems();
    void mapShownBeforeTheAnswerIsSent();
    void clickOnClusterZoomsIn();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<GisMapView> _view;
    EMapTreeNode* _map = nullptr;
};

void tst_GisItemBatch::init()
{
    QVERIFY(s_webEngineReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.264385, 23.129112, 12);
    QVERIFY(_map);
    _view = std::make_unique<GisMapView>();
    _view->resize(800, 600);
    _view->show();
}

void tst_GisItemBatch::cleanup()
{
    _view.reset();
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
}

void tst_GisItemBatch::bothFormsGiveTheSameItems_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QString>("name");
    const QString hostile = QString::fromUtf16(u"a\"b'c\\d\ne\x2028</script>\x01\xd800z");
    for (const bool announced : {true, false}) {
        const char* form = announced ? "data form" : "per-item calls";
        QTest::addRow("%s, plain", form) << announced << 0 << QStringLiteral("Gate");
        QTest::addRow("%s, hostile name", form) << announced << 0 << hostile;
        QTest::addRow("%s, long name", form) << announced << 0 << QString(500, QLatin1Char('n'));
        // Above the page's cluster threshold.
        QTest::addRow("%s, clustered", form) << announced << 2500 << hostile;
    }
}

void tst_GisItemBatch::bothFormsGiveTheSameItems()
{
    QFETCH(bool, announced);
    QFETCH(int, extra);
    QFETCH(QString, name);
    EMapTreeNode* cam =
        addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"), name, QPointF(113.27, 23.13));
    EMapTreeNode* region = addMap(*znEMapTree(), _map, QStringLiteral("Store \"1\""), QString(),
                                  QPointF(-0.000001, 51.123456789));
    QVERIFY(cam && region);
    QVector<const EMapTreeNode*> checked{cam, region};
    // Coordinates with few and many decimals, tiny, negative and at the ends of the world:
    // each arrives as the same double.
    const QPointF positions[] = {{0, 0},
                                 {-180, -85.05112878},
                                 {179.99999999, 89.123456785},
                                 {1e-9, -3.3333333333333335},
                                 {113.123456789012, 0.1 + 0.2},
                                 {-0.5, 1e-5}};
    for (const QPointF& pos : positions) {
        checked << addChannel(*znEMapTree(), _map, QStringLiteral("at-%1").arg(checked.size()),
                              QStringLiteral("At"), pos);
        QVERIFY(checked.back());
    }
    for (int i = 0; i < extra; ++i)
        QVERIFY(addChannel(*znEMapTree(), _map, QStringLiteral("ch-%1").arg(i),
                           QStringLiteral("Camera %1").arg(i),
                           QPointF(113.2 + (i % 50) * 0.002, 23.1 + (i / 50) * 0.002)));
    if (!announced)
        withoutAnnouncement(_view->webView()->page());

    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QCOMPARE(_view->webView()->takesItemData(), announced);

    int perItem = 0;
    int data = 0;
    for (const QList<QVariant>& args : calls) {
        const QString call = args.at(0).toString();
        perItem += call.startsWith(QLatin1String("addItem_lnglat("));
        data += call.startsWith(QLatin1String("addItems("));
    }
    QCOMPARE(data, announced ? 1 : 0);
    QCOMPARE(perItem, announced ? 0 : int(checked.size()) + extra);

    QCOMPARE(js(_view.get(), QStringLiteral("znGis.itemCount()")).toInt(),
             int(checked.size()) + extra);
    for (const EMapTreeNode* node : checked)
        QCOMPARE(js(_view.get(), s_itemInPage.arg(node->guid())).toList(), expectedInPage(node));
    if (extra > 0)
        QTRY_VERIFY(js(_view.get(), QStringLiteral("znGis.clusterCount()")).toInt() > 0);
    else
        QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(),
                     int(checked.size()));
}

void tst_GisItemBatch::mapShownBeforeTheAnswerIsSent()
{
    // The page has loaded but not yet told which features it has: the items wait for that,
    // and a second map shown meanwhile replaces the first.
    EMapTreeNode* other = addGisMap(*znEMapTree(), QStringLiteral("Dock"), 10, 50, 9);
    QVERIFY(other);
    QVERIFY(addChannel(*znEMapTree(), other, QStringLiteral("cam-2"), QStringLiteral("Quay"),
                       QPointF(10.01, 50.01)));
    QSignalSpy loaded(_view->webView(), &MyWebView::pageLoaded);
    _view->showMapNode(_map);
    QVERIFY(loaded.wait(30000));
    _view->webView()->showMapItems(other);
    QVERIFY(!_view->webView()->itemsShown());
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QVERIFY(_view->webView()->takesItemData());
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.mapGuid()")).toString(), other->guid());
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.itemCount()")).toInt(), 1);
}

void tst_GisItemBatch::clickOnClusterZoomsIn()
{
    for (int i = 0; i < 2500; ++i)
        QVERIFY(addChannel(*znEMapTree(), _map, QStringLiteral("ch-%1").arg(i),
                           QStringLiteral("Camera %1").arg(i),
                           QPointF(113.2 + (i % 50) * 0.002, 23.1 + (i / 50) * 0.002)));
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY(_view->webView()->focusProxy());
    QTRY_VERIFY(js(_view.get(), QStringLiteral("znGis.clusterCount()")).toInt() > 0);
    const int zoom = js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt();
    // The cluster nearest the middle of the view, where no control lies over it.
    const QVariantMap at = js(_view.get(), QStringLiteral("znGis.clusterPoints().sort((a, b) =>"
                                                          " Math.hypot(a.x - 400, a.y - 300) -"
                                                          " Math.hypot(b.x - 400, b.y - 300))[0]"))
                               .toMap();
    const QPoint point(qRound(at.value(QStringLiteral("x")).toDouble()),
                       qRound(at.value(QStringLiteral("y")).toDouble()));
    QVERIFY(_view->webView()->rect().contains(point));
    GisPageTest::Mouse(_view->webView()->focusProxy()).click(point);
    QTRY_VERIFY(js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt() > zoom);

    // Beside every cluster the click is the map's: nothing zooms.
    const int opened = js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt();
    const QVariantMap free =
        js(_view.get(), QStringLiteral("(function () { const ps = znGis.clusterPoints();"
                                       " for (let y = 120; y < 560; y += 7)"
                                       " for (let x = 80; x < 760; x += 7)"
                                       " if (ps.every((p) => Math.hypot(p.x - x, p.y - y) > 30))"
                                       " return {x, y}; return null; })()"))
            .toMap();
    if (!free.isEmpty()) {
        GisPageTest::Mouse(_view->webView()->focusProxy())
            .click(QPoint(free.value(QStringLiteral("x")).toInt(),
                          free.value(QStringLiteral("y")).toInt()));
        // A round trip through the page after the click, then the view is unchanged.
        QTRY_VERIFY(js(_view.get(), QStringLiteral("true")).toBool());
        QCOMPARE(js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt(), opened);
    }
}

QTEST_MAIN(tst_GisItemBatch)
#include "tst_gisitembatch.moc"
