// The two forms of the item batch on the real GIS page: the data form the page announces it
// takes, and one call per item for a page without the announcement. Both give the page the
// same items, unit for unit, on small and on clustered maps.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <emaptree.h>
#include <gisitemdata.h>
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
    QCOMPARE(perItem, announced ? 0 : 2 + extra);

    QCOMPARE(js(_view.get(), QStringLiteral("znGis.itemCount()")).toInt(), 2 + extra);
    for (const EMapTreeNode* node : {cam, region})
        QCOMPARE(js(_view.get(), s_itemInPage.arg(node->guid())).toList(), expectedInPage(node));
    if (extra > 0)
        QTRY_VERIFY(js(_view.get(), QStringLiteral("znGis.clusterCount()")).toInt() > 0);
    else
        QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(), 2);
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

QTEST_MAIN(tst_GisItemBatch)
#include "tst_gisitembatch.moc"
