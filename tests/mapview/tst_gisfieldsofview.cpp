// Cameras' fields of view on the real GIS page: a sector in metres per camera while the map's
// switch is on, following the camera's values and the switch, and a longitude and latitude
// written by the property form moving the marker.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <emaptree.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <mywebview.h>
#include <paramsmgr.h>

#include <QPointer>
#include <QTest>

#include <memory>

using namespace GisPageSupport;
using namespace TreeFixture;

// Changes the camera and map nodes through setData and reads what the page then draws by running
// JavaScript in it. Fixture methods build a new tree with one map and two cameras, and a new view,
// for each test and each data row. A test calls _showAndWait before it reads the page, then polls
// with the QTRY macros, because a node's change reaches the page asynchronously.
class tst_GisFieldsOfView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sectorsWhileTheSwitchIsOn();
    void sectorFollowsTheCamera_data();
    void sectorFollowsTheCamera();
    void positionWrittenElsewhereMovesTheMarker();

private:
    void _showAndWait();
    QVariantMap _sector(const EMapTreeNode* node) const;
    QVariant _js(const QString& script) const { return runScript(_view.get(), script); }

    // Not reset in cleanup: the directory lasts until the next init replaces it, so it is still
    // there when cleanup calls create() again.
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<GisMapView> _view;
    // The nodes are not owned here; a QPointer turns null once its node is deleted.
    QPointer<EMapTreeNode> _map;
    QPointer<EMapTreeNode> _cam;
    QPointer<EMapTreeNode> _other;
};

// A failed check here keeps the test function from running, so the tests use the nodes and the
// view without checking them again.
void tst_GisFieldsOfView::init()
{
    QVERIFY(s_webEngineReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.264385, 23.129112, 15);
    _cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                      QPointF(113.265, 23.13));
    _other = addChannel(*znEMapTree(), _map, QStringLiteral("cam-2"), QStringLiteral("Dock"),
                        QPointF(113.263, 23.128));
    QVERIFY(_map && _cam && _other);
    _view = std::make_unique<GisMapView>();
    GisPageTest::installTestScript(_view->webView()->page(), false);
    _view->resize(800, 600);
    _view->show();
}

void tst_GisFieldsOfView::cleanup()
{
    // The view goes first, while the nodes it shows still exist. The overrides are cleared last,
    // so create() still runs with the temporary database path.
    _view.reset();
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
}

// On a timeout the macro marks the test failed and returns from this helper only; the caller
// carries on.
void tst_GisFieldsOfView::_showAndWait()
{
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_js(QStringLiteral("znGis.channelReady()")).toBool(), 30000);
}

// An answer that is no object becomes an empty map, whose missing keys read as 0.
QVariantMap tst_GisFieldsOfView::_sector(const EMapTreeNode* node) const
{
    return _js(QStringLiteral("znGis.fieldOfView('%1')").arg(node->guid())).toMap();
}

void tst_GisFieldsOfView::sectorsWhileTheSwitchIsOn()
{
    _showAndWait();
    QCOMPARE(_js(QStringLiteral("typeof window.setFieldsOfView")).toString(),
             QStringLiteral("function"));
    // Off until turned on.
    QTRY_COMPARE(_js(QStringLiteral("znGis.fieldOfViewCount()")).toInt(), 0);
    // The map is already on screen, so this covers a switch change reaching a live page.
    QVERIFY(_map->setData(EMapTreeNode::FieldsOfViewShownRole, true));
    QTRY_COMPARE(_js(QStringLiteral("znGis.fieldOfViewCount()")).toInt(), 2);
    // The default: facing north, 60 degrees, 100 metres.
    const QVariantMap sector = _sector(_cam);
    QCOMPARE(sector.value(QStringLiteral("direction")).toDouble(), 0.0);
    QCOMPARE(sector.value(QStringLiteral("angle")).toDouble(), 60.0);
    // The reach is measured from the drawn outline, hence the tolerance: 99.6 passes, 99.4 does
    // not.
    QVERIFY(std::abs(sector.value(QStringLiteral("reach")).toDouble() - 100) < 0.5);
    QVERIFY(_map->setData(EMapTreeNode::FieldsOfViewShownRole, false));
    QTRY_COMPARE(_js(QStringLiteral("znGis.fieldOfViewCount()")).toInt(), 0);

    // Shown again with the switch on: drawn with the items.
    QVERIFY(_map->setData(EMapTreeNode::FieldsOfViewShownRole, true));
    _showAndWait();
    QTRY_COMPARE(_js(QStringLiteral("znGis.fieldOfViewCount()")).toInt(), 2);
}

void tst_GisFieldsOfView::sectorFollowsTheCamera_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("key");
    // Each value differs from the defaults of 0, 60 and 100, so a sector that was not redrawn
    // cannot pass.
    QTest::newRow("direction") << int(EMapTreeNode::FovDirectionRole) << 225.0
                               << QStringLiteral("direction");
    QTest::newRow("angle") << int(EMapTreeNode::FovAngleRole) << 360.0 << QStringLiteral("angle");
    QTest::newRow("range") << int(EMapTreeNode::FovRangeRole) << 2500.0 << QStringLiteral("reach");
}

void tst_GisFieldsOfView::sectorFollowsTheCamera()
{
    QFETCH(int, role);
    QFETCH(double, value);
    QFETCH(QString, key);

    QVERIFY(_map->setData(EMapTreeNode::FieldsOfViewShownRole, true));
    _showAndWait();
    QTRY_COMPARE(_js(QStringLiteral("znGis.fieldOfViewCount()")).toInt(), 2);
    QVERIFY(_cam->setData(role, value));
    // Metres on the ground: the outline's farthest point lies the range away.
    QTRY_VERIFY2(std::abs(_sector(_cam).value(key).toDouble() - value) < value * 0.001,
                 qPrintable(_sector(_cam).value(key).toString()));
    // One camera's new direction must not turn the other's sector.
    QCOMPARE(_sector(_other).value(QStringLiteral("direction")).toDouble(), 0.0);
}

void tst_GisFieldsOfView::positionWrittenElsewhereMovesTheMarker()
{
    QVERIFY(_map->setData(EMapTreeNode::FieldsOfViewShownRole, true));
    _showAndWait();
    const QString item = QStringLiteral("znGis.item('%1')").arg(_cam->guid());
    // x is the longitude, y the latitude.
    QVERIFY(_cam->setData(EMapTreeNode::PositionRole, QPointF(113.2661234, 23.1312345)));
    QTRY_COMPARE(_js(item + QStringLiteral(".lng")).toDouble(), 113.2661234);
    QCOMPARE(_js(item + QStringLiteral(".lat")).toDouble(), 23.1312345);
    // Polled apart from the marker, as the sector may be redrawn later.
    QTRY_COMPARE(_sector(_cam).value(QStringLiteral("lng")).toDouble(), 113.2661234);
    QTRY_VERIFY(_js(QStringLiteral("znGis.markerShown('%1')").arg(_cam->guid())).toBool());
}

QTEST_MAIN(tst_GisFieldsOfView)
#include "tst_gisfieldsofview.moc"
