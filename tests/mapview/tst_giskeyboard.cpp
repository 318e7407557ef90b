// The GIS map by keyboard on the real GIS page: once clicked, the arrows pan and + / - zoom.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <emaptree.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <testsupport.h>

#include <QApplication>
#include <QTest>

#include <memory>

using namespace TreeFixture;

namespace {

QVariant js(GisMapView* view, const QString& script)
{
    return GisPageSupport::runScript(view, script);
}

// A step pans some 80 pixels, hundredths of a degree here; the other axis moves by the
// rounding of the centre to whole pixels only.
int sign(double change)
{
    return qAbs(change) < 1e-3 ? 0 : (change > 0 ? 1 : -1);
}

} // namespace

class tst_GisKeyboard : public QObject
{
    Q_OBJECT

private slots:
    // One page for every row: each compares the view after its key with the view before.
    void initTestCase();
    void cleanupTestCase();
    void keys_data();
    void keys();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<GisMapView> _view;
    EMapTreeNode* _map = nullptr;
};

void tst_GisKeyboard::initTestCase()
{
    QVERIFY(GisPageSupport::s_webEngineReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.264385, 23.129112, 12);
    QVERIFY(_map);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<GisMapView>();
    GisPageTest::installTestScript(_view->webView()->page(), false);
    _view->resize(800, 600);
    _view->show();
    _view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY(_view->webView()->focusProxy());
}

void tst_GisKeyboard::cleanupTestCase()
{
    _view.reset();
    _recorder.reset();
    znEMapTree()->create();
    znParamsMgr()->clearOverrides();
}

void tst_GisKeyboard::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("zoomChange");
    QTest::addColumn<int>("lngSign"); // the centre's move east (+1), west (-1) or none
    QTest::addColumn<int>("latSign"); // north (+1), south (-1) or none

    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 1 << 0;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << -1 << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 0 << 1;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 0 << -1;
    QTest::newRow("+") << int(Qt::Key_Plus) << 1 << 0 << 0;
    QTest::newRow("-") << int(Qt::Key_Minus) << -1 << 0 << 0;
}

void tst_GisKeyboard::keys()
{
    QFETCH(int, key);
    QFETCH(int, zoomChange);
    QFETCH(int, lngSign);
    QFETCH(int, latSign);

    QWidget* proxy = _view->webView()->focusProxy();
    // The operator clicks the map: it takes the keyboard.
    GisPageTest::Mouse(proxy).click(QPoint(proxy->width() / 2, proxy->height() / 2));
    QTRY_COMPARE(QApplication::focusWidget(), proxy);
    QTRY_VERIFY(js(_view.get(), QStringLiteral("document.activeElement === "
                                               "document.getElementById('map')"))
                    .toBool());
    // The view at rest first: the previous row's pan may still be animating when its change
    // was first seen.
    QVariantMap before;
    const auto still = [&] {
        const QVariantMap now = js(_view.get(), QStringLiteral("znGis.view()")).toMap();
        const bool same = now == before;
        before = now;
        return same;
    };
    QTRY_VERIFY_WITH_TIMEOUT(still(), 10000);

    QTest::keyClick(proxy, Qt::Key(key));

    const auto changed = [&] {
        const QVariantMap now = js(_view.get(), QStringLiteral("znGis.view()")).toMap();
        const int zoom = now.value(QStringLiteral("zoom")).toInt() -
                         before.value(QStringLiteral("zoom")).toInt();
        const double lng = now.value(QStringLiteral("lng")).toDouble() -
                           before.value(QStringLiteral("lng")).toDouble();
        const double lat = now.value(QStringLiteral("lat")).toDouble() -
                           before.value(QStringLiteral("lat")).toDouble();
        return zoom == zoomChange && sign(lng) == lngSign && sign(lat) == latSign;
    };
    QTRY_VERIFY_WITH_TIMEOUT(changed(), 10000);
}

QTEST_MAIN(tst_GisKeyboard)
#include "tst_giskeyboard.moc"
