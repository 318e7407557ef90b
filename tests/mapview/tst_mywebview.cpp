// The web widget's call texts towards the GIS page, their order, and its node connections.
#include "../platform/znlogic/treefixture.h"

#include <emaptree.h>
#include <gismapview.h>
#include <gistilescheme.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <skinmgr.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <unistd.h>

using namespace TreeFixture;

namespace {

// Runs before the application object exists, as QtWebEngine needs.
const bool s_webEngineReady = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GisTileScheme::registerScheme();
    return true;
}();

QStringList calls(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class tst_MyWebView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyMapCalls_data();
    void emptyMapCalls();
    void itemsAndIcons();
    void iconForKind_data();
    void iconForKind();
    void hostileNameIsQuoted();
    void moveItemRewritesAndRebuilds();
    void renameAndCentreOnlyInEdit_data();
    void renameAndCentreOnlyInEdit();
    void showingTwiceConnectsOnce();
    void nullNodesSendNothing();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<GisMapView> _view;
    EMapTreeNode* _map = nullptr;
};

void tst_MyWebView::init()
{
    QVERIFY(s_webEngineReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.264385, 23.129112, 12);
    QVERIFY(_map);
    _view = std::make_unique<GisMapView>();
}

void tst_MyWebView::cleanup()
{
    _view.reset();
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
}

void tst_MyWebView::emptyMapCalls_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("dragging");
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW) << false;
    QTest::newRow("edit") << int(ZN::STATE_EDIT) << true;
    QTest::newRow("other value is preview") << 7 << false;
}

void tst_MyWebView::emptyMapCalls()
{
    QFETCH(int, state);
    QFETCH(bool, dragging);
    _view->setState(ZN::StateType(state));
    QSignalSpy spy(_view->webView(), &MyWebView::scriptCalled);
    _view->webView()->showMapItems(_map);
    QStringList expected{QStringLiteral("clearItems()")};
    if (dragging)
        expected << QStringLiteral("enableMarkersDragging(\"1\")");
    expected << QStringLiteral("setMapGuid(\"%1\")").arg(_map->guid())
             << QStringLiteral("centerAndZoom(\"113.264385\",\"23.129112\",\"12\")");
    QCOMPARE(calls(spy), expected);
    QVERIFY(!_view->webView()->itemsShown());
}

void tst_MyWebView::itemsAndIcons()
{
    EMapTreeNode* cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"),
                                   QStringLiteral("Gate"), QPointF(113.25, 23.5));
    EMapTreeNode* region =
        addMap(*znEMapTree(), _map, QStringLiteral("Store"), QString(), QPointF(-0.5, 51.0));
    QVERIFY(cam && region);
    QCOMPARE(region->kind(), int(EMapTreeNode::KindHotRegion));
    const QString images = znSkinMgr()->imagesFilePath();
    QSignalSpy spy(_view->webView(), &MyWebView::scriptCalled);
    _view->webView()->showMapItems(_map);
    const QStringList expected{
        QStringLiteral("clearItems()"),
        QStringLiteral("addItem_lnglat(\"%1\",\"%2EMap/channel.png\",\"Gate\",\"113.25\",\"23.5\")")
            .arg(cam->guid(), images),
        QStringLiteral("addItem_lnglat(\"%1\",\"%2EMap/hot-region.png\",\"Store\",\"-0.5\",\"51\")")
            .arg(region->guid(), images),
        QStringLiteral("setMapGuid(\"%1\")").arg(_map->guid()),
        QStringLiteral("centerAndZoom(\"113.264385\",\"23.129112\",\"12\")"),
    };
    QCOMPARE(calls(spy), expected);
}

void tst_MyWebView::iconForKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("channel") << int(EMapTreeNode::KindChannel)
                             << QStringLiteral("EMap/channel.png");
    QTest::newRow("hot region") << int(EMapTreeNode::KindHotRegion)
                                << QStringLiteral("EMap/hot-region.png");
    QTest::newRow("customized map")
        << int(EMapTreeNode::KindCustomizedMap) << QStringLiteral("EMap/channel.png");
    QTest::newRow("unknown") << 99 << QStringLiteral("EMap/channel.png");
}

void tst_MyWebView::iconForKind()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QCOMPARE(MyWebView::iconPath(kind), znSkinMgr()->imagesFilePath() + file);
}

void tst_MyWebView::hostileNameIsQuoted()
{
    EMapTreeNode* cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"),
                                   QStringLiteral("a\"b\\%1\n"), QPointF(1, 2));
    QVERIFY(cam);
    QSignalSpy spy(_view->webView(), &MyWebView::scriptCalled);
    _view->webView()->addItem(cam);
    QCOMPARE(calls(spy),
             QStringList{QStringLiteral("addItem_lnglat(\"") + cam->guid() +
                         QStringLiteral("\",\"") + MyWebView::iconPath(EMapTreeNode::KindChannel) +
                         QStringLiteral("\",\"a\\\"b\\\\%1\\n\",\"1\",\"2\")")});
}

void tst_MyWebView::moveItemRewritesAndRebuilds()
{
    EMapTreeNode* cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"),
                                   QStringLiteral("Gate"), QPointF(1, 2));
    QVERIFY(cam);
    _view->showMapNode(_map);
    QSignalSpy spy(_view->webView(), &MyWebView::scriptCalled);
    _view->webView()->moveItem(cam, 113.5, -23.25);
    QCOMPARE(cam->position(), QPointF(113.5, -23.25));
    const QStringList sent = calls(spy);
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.first(), QStringLiteral("clearItems()"));
    QVERIFY2(sent.at(1).endsWith(QStringLiteral("\"Gate\",\"113.5\",\"-23.25\")")),
             qPrintable(sent.at(1)));
}

void tst_MyWebView::renameAndCentreOnlyInEdit_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("sent");
    QTest::newRow("edit") << int(ZN::STATE_EDIT) << true;
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW) << false;
}

void tst_MyWebView::renameAndCentreOnlyInEdit()
{
    QFETCH(int, state);
    QFETCH(bool, sent);
    EMapTreeNode* cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"),
                                   QStringLiteral("Gate"), QPointF(1, 2));
    QVERIFY(cam);
    _view->webView()->showMapItems(_map);
    _view->setState(ZN::StateType(state));
    QSignalSpy spy(_view->webView(), &MyWebView::scriptCalled);
    QVERIFY(cam->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Gate \"N\"")));
    QVERIFY(_map->setData(EMapTreeNode::PositionRole, QPointF(100.5, 20.25)));
    QVERIFY(_map->setData(EMapTreeNode::ZoomRole, 9));
    if (!sent) {
        QCOMPARE(calls(spy), QStringList());
        return;
    }
    const QStringList got = calls(spy);
    QVERIFY(got.size() >= 2);
    QCOMPARE(got.first(),
             QStringLiteral("updateItemName(\"%1\",\"Gate \\\"N\\\"\")").arg(cam->guid()));
    QCOMPARE(got.last(), QStringLiteral("centerAndZoom(\"100.5\",\"20.25\",\"9\")"));
}

void tst_MyWebView::showingTwiceConnectsOnce()
{
    EMapTreeNode* cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"),
                                   QStringLiteral("Gate"), QPointF(1, 2));
    QVERIFY(cam);
    _view->setState(ZN::STATE_EDIT);
    _view->webView()->showMapItems(_map);
    _view->webView()->showMapItems(_map);
    _view->webView()->addItem(cam);
    QSignalSpy spy(_view->webView(), &MyWebView::scriptCalled);
    QVERIFY(cam->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Dock")));
    QCOMPARE(calls(spy).size(), 1);
    spy.clear();
    QVERIFY(_map->setData(EMapTreeNode::ZoomRole, 5));
    QCOMPARE(calls(spy).size(), 1);
}

void tst_MyWebView::nullNodesSendNothing()
{
    QSignalSpy spy(_view->webView(), &MyWebView::scriptCalled);
    _view->webView()->showMapItems(nullptr);
    _view->webView()->addItem(nullptr);
    _view->webView()->moveItem(nullptr, 1, 2);
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(tst_MyWebView)
#include "tst_mywebview.moc"
