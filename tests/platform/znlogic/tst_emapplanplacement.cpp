// Picture maps placed on a GIS map: the corners and control points that can serve and those
// that cannot, the transform both ways, the cameras' longitudes and latitudes, the placement
// stored with the plan in SQLite and on a PostgreSQL server, hostile stored values, and the
// placement in the exported files.
#include "sqlfixture.h"
#include "treefixture.h"

#include <emapconfigfile.h>
#include <emapnoderecord.h>
#include <emapplacements.h>
#include <emapplanplacement.h>
#include <emapstore.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <paramsmgr.h>
#include <pgtestserver.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <sqlite3.h>

using namespace SqlFixture;
using namespace TreeFixture;

namespace {

using Problem = EMapPlanPlacement::Problem;

// NaN fails every ordered comparison, so a range check written as "too low or too high" lets it
// through. The rows using it therefore expect NotFinite, not OutOfWorld.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A building about 200 m by 125 m in Guangzhou, turned by about 20 degrees.
EMapPlanPlacement building()
{
    // Points are (longitude, latitude), given as top left, top right, bottom left. The fourth
    // corner follows from them: 113.2758 + 113.2744 - 113.2740 = 113.2762 and 23.1186 + 23.1170 -
    // 23.1180 = 23.1176, up to the small bend that Mercator adds.
    return EMapPlanPlacement::fromCorners(QPointF(113.2740, 23.1180), QPointF(113.2758, 23.1186),
                                          QPointF(113.2744, 23.1170));
}

// Compares each axis by itself, not the distance. In degrees the default 1e-9 is about a tenth of
// a millimetre on the ground; for scene points the same number counts scene units, so those
// callers pass their own tolerance. A NaN on either side gives false.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Twelve significant digits leave nine decimals on a longitude such as 113.274, enough to show a
// difference at the default tolerance of near().
QString text(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12);
}

} // namespace

// Tests a placement from the bare geometry up to the stored and exported forms. The corner and
// control point tests need no tree; the others load one from a database, fill it through
// _addSite() and compare results with building(), the reference placement. The temporary directory
// is renewed for each test and data row, while the PostgreSQL server runs for the whole class, so
// each server test takes a database of its own from _address().
class tst_EMapPlanPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void corners_data();
    void corners();
    void controlPoints_data();
    void controlPoints();
    void camerasInBothCoordinates();
    void placingIsAnEditOfPlansOnGisMapsOnly();
    void storedAndReloaded_data();
    void storedAndReloaded();
    void hostileStoredPlacementsIgnored_data();
    void hostileStoredPlacementsIgnored();
    void exported();

private:
    // A GIS map with a picture map (1600 x 1000 pixels) under it and two cameras on that.
    struct Site
    {
        // Plain pointers into the tree given to _addSite(); the Site owns none of them. Once a
        // node is deleted its pointer must be replaced, as the undo check does with plan.
        EMapTreeNode* gis = nullptr;
        EMapTreeNode* plan = nullptr;
        EMapTreeNode* corner = nullptr; // at the plan's top-left corner
        EMapTreeNode* middle = nullptr; // at the plan's middle
    };
    Site _addSite(EMapTree& tree);
    // A new database of store ("sqlite" or "postgresql"); name: the server's database name.
    QString _address(const QString& store, QString* name = nullptr);
    // Runs sql on the database of _address() as another program would.
    bool _runSql(const QString& store, const QString& address, const QString& name,
                 const QString& sql);

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::PgTestServer> _server;
    // Counts up for the whole run and is not reset by init(), because the server keeps its
    // databases from one data row to the next and a repeated name would clash.
    int _databases = 0;
};

void tst_EMapPlanPlacement::initTestCase()
{
    // Without a running server initTestCase() fails and QtTest runs none of the tests, including
    // those that use only SQLite.
    _server = std::make_unique<TestSupport::PgTestServer>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->error()));
}

void tst_EMapPlanPlacement::cleanupTestCase()
{
    _server.reset();
}

void tst_EMapPlanPlacement::init()
{
    // QtTest calls init() before each data row as well as each plain test, so every run starts
    // with an empty directory, no database file and no picture.
    _dir = std::make_unique<TestSupport::TempDir>();
}

void tst_EMapPlanPlacement::cleanup()
{
    // The parameter manager outlives a single test, so an override left in place would reach the
    // tests that follow.
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

tst_EMapPlanPlacement::Site tst_EMapPlanPlacement::_addSite(EMapTree& tree)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(_dir->filePath(QStringLiteral("site.png")));
    Site s;
    s.gis = addGisMap(tree, QStringLiteral("Campus"), 113.275, 23.117, 16);
    // An absolute path: a server's maps resolve relative ones elsewhere.
    s.plan = addMap(tree, s.gis, QStringLiteral("Site plan"),
                    _dir->filePath(QStringLiteral("site.png")), QPointF(113.275, 23.117));
    // The cameras are put at points of the plan's own scene rectangle, so their expected map
    // positions are known beforehand: the top left corner must land on the placement's top left,
    // the centre on the middle of its parallelogram. The null check covers a map that could not be
    // added.
    const QRectF plan = s.plan ? s.plan->planRect() : QRectF();
    s.corner =
        addChannel(tree, s.plan, QStringLiteral("cam-1"), QStringLiteral("Gate"), plan.topLeft());
    s.middle =
        addChannel(tree, s.plan, QStringLiteral("cam-2"), QStringLiteral("Yard"), plan.center());
    return s;
}

QString tst_EMapPlanPlacement::_address(const QString& store, QString* name)
{
    // The path is the same throughout one test, so a second call names the same file. name stays
    // untouched here, as only the server needs it.
    if (store == QLatin1String("sqlite"))
        return _dir->databasePath();
    // Incremented before use, so the first database is placements_1 and the next placements_2.
    const QString database = QStringLiteral("placements_%1").arg(++_databases);
    if (name)
        *name = database;
    return _server->createDatabase(database);
}

bool tst_EMapPlanPlacement::_runSql(const QString& store, const QString& address,
                                    const QString& name, const QString& sql)
{
    if (store == QLatin1String("sqlite"))
        return runSql(address, sql);
    // Starts as false, so the statement counts as failed unless psql() reports success.
    bool ok = false;
    _server->psql(name, sql, &ok);
    return ok;
}

void tst_EMapPlanPlacement::corners_data()
{
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("topRight");
    QTest::addColumn<QPointF>("bottomLeft");
    QTest::addColumn<int>("problem");
    const QPointF tl(113.2740, 23.1180);
    QTest::newRow("a building") << tl << QPointF(113.2758, 23.1186) << QPointF(113.2744, 23.1170)
                                << int(EMapPlanPlacement::NoProblem);
    // The top right corner lies west of the top left one, which flips the sign of the area the two
    // sides span. A plan seen from behind is still a valid transform, so the check for degenerate
    // corners must go by the size of the area and not its sign.
    QTest::newRow("mirrored") << tl << QPointF(113.2722, 23.1186) << QPointF(113.2744, 23.1170)
                              << int(EMapPlanPlacement::NoProblem);
    QTest::newRow("NaN") << tl << QPointF(NaN, 23.1186) << QPointF(113.2744, 23.1170)
                         << int(EMapPlanPlacement::NotFinite);
    QTest::newRow("infinite") << tl << QPointF(113.2758, 23.1186)
                              << QPointF(113.2744, std::numeric_limits<double>::infinity())
                              << int(EMapPlanPlacement::NotFinite);
    // 85.01 is a real latitude but is still refused: the accepted range ends below it, well short
    // of 90.
    QTest::newRow("near the pole") << QPointF(10, 85.01) << QPointF(10.01, 85.01)
                                   << QPointF(10, 85.0) << int(EMapPlanPlacement::OutOfWorld);
    // The three given corners all stay within 180 degrees. Only the derived one leaves the world:
    // 180.0 + 179.9995 - 179.999 = 180.0005, so checking the input alone would miss it.
    QTest::newRow("fourth corner past the date line")
        << QPointF(179.999, 10.0) << QPointF(180.0, 10.0) << QPointF(179.9995, 9.999)
        << int(EMapPlanPlacement::OutOfWorld);
    QTest::newRow("three corners in a line")
        << tl << QPointF(113.2750, 23.1190) << QPointF(113.2760, 23.1200)
        << int(EMapPlanPlacement::Degenerate);
    // The sides run (0.0010, 0) and (0.0020, 0.0001) degrees from the top left, only about three
    // degrees apart. The area is not zero, so the check needs a threshold and not a comparison
    // with zero.
    QTest::newRow("nearly in a line")
        << tl << QPointF(113.2750, 23.1180) << QPointF(113.2760, 23.1181)
        << int(EMapPlanPlacement::Degenerate);
    // The top side has no length and so no direction, which leaves the transform without an
    // inverse.
    QTest::newRow("two corners on one spot")
        << tl << tl << QPointF(113.2744, 23.1170) << int(EMapPlanPlacement::Degenerate);
    // 3e-8 degrees is about 3 mm. The sides stand at right angles, so nothing but the size is
    // wrong with this one.
    QTest::newRow("a few millimetres") << tl << tl + QPointF(3e-8, 0) << tl + QPointF(0, -3e-8)
                                       << int(EMapPlanPlacement::AbsurdScale);
    // Well formed and within the world, but about 1700 km wide and 1100 km high, so it tests the
    // upper limit of the scale.
    QTest::newRow("a continent") << QPointF(100, 40) << QPointF(120, 40) << QPointF(100, 30)
                                 << int(EMapPlanPlacement::AbsurdScale);
}

void tst_EMapPlanPlacement::corners()
{
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, topRight);
    QFETCH(QPointF, bottomLeft);
    QFETCH(int, problem);

    Problem found = EMapPlanPlacement::NoProblem;
    const EMapPlanPlacement p =
        EMapPlanPlacement::fromCorners(topLeft, topRight, bottomLeft, &found);
    QCOMPARE(int(found), problem);
    // A problem and a null placement go together: a refused input yields no half-filled object,
    // and an accepted one is not null.
    QCOMPARE(p.isNull(), problem != EMapPlanPlacement::NoProblem);
    if (!p.isNull()) {
        QCOMPARE(p.topLeft(), topLeft);
        // The sum is taken in degrees, while the transform works in Mercator, where latitudes
        // stretch unevenly. For the building the two differ by a few 1e-9 degrees, more than the
        // default tolerance allows, hence 1e-7.
        QVERIFY(near(p.bottomRight(), topRight + bottomLeft - topLeft, 1e-7));
    }
    // The stored form reads the same way: what cannot serve is no placement.
    const QVariant values[] = {topLeft.x(),  topLeft.y(),    topRight.x(),
                               topRight.y(), bottomLeft.x(), bottomLeft.y()};
    // The six values go in as longitude then latitude for top left, top right and bottom left. In
    // the refused rows p is null, so the columns must read back as null too.
    QCOMPARE(EMapPlanPlacement::fromColumns(values), p);
}

void tst_EMapPlanPlacement::controlPoints_data()
{
    QTest::addColumn<QList<QPointF>>("scene");
    QTest::addColumn<QList<QPointF>>("geo");
    QTest::addColumn<int>("problem");
    // Points of the building's plan and where the building's placement puts them.
    const QRectF plan(-800, -500, 1600, 1000);
    // Scene and map points are paired by position in the two lists, so both need the same order
    // and exactly three entries.
    const QList<QPointF> scene{{-600, -300}, {500, -200}, {100, 400}};
    QList<QPointF> geo;
    // Computed from the reference placement, so solving for the corners must give the building
    // back. The first point is 200/1600 = 0.125 along the top side and 200/1000 = 0.2 down the
    // left one: about 113.2740 + 0.125 * 0.0018 + 0.2 * 0.0004 = 113.274305 and 23.1180 + 0.125 *
    // 0.0006 - 0.2 * 0.0010 = 23.117875.
    for (const QPointF& s : scene)
        geo << building().toGeo(plan, s);
    QTest::newRow("three points of the building")
        << scene << geo << int(EMapPlanPlacement::NoProblem);
    // Three picture points in a line fix the transform only along that line; what lies beside it
    // could go anywhere, however good the map points are.
    QTest::newRow("picture points in a line") << QList<QPointF>{{-600, -300}, {0, 0}, {600, 300}}
                                              << geo << int(EMapPlanPlacement::Degenerate);
    // Here the picture points are sound, but the whole plan would be squashed onto one line and
    // toScene() could not tell its points apart.
    QTest::newRow("map points in a line")
        << scene << QList<QPointF>{{113.274, 23.117}, {113.275, 23.118}, {113.276, 23.119}}
        << int(EMapPlanPlacement::Degenerate);
    QTest::newRow("one point twice") << QList<QPointF>{{-600, -300}, {-600, -300}, {100, 400}}
                                     << geo << int(EMapPlanPlacement::Degenerate);
    QTest::newRow("NaN") << scene << QList<QPointF>{geo.at(0), {NaN, 23.1}, geo.at(2)}
                         << int(EMapPlanPlacement::NotFinite);
    // 91 is finite, so it passes the NaN check and has to be caught by the range check.
    QTest::newRow("a latitude past the map")
        << scene << QList<QPointF>{geo.at(0), {113.27, 91}, geo.at(2)}
        << int(EMapPlanPlacement::OutOfWorld);
    // A metre on the map for a whole picture side: each point of the plan under a millimetre.
    QTest::newRow("absurd scale") << scene
                                  << QList<QPointF>{{113.274, 23.117},
                                                    {113.2740001, 23.117},
                                                    {113.274, 23.1170001}}
                                  << int(EMapPlanPlacement::AbsurdScale);
}

void tst_EMapPlanPlacement::controlPoints()
{
    QFETCH(QList<QPointF>, scene);
    QFETCH(QList<QPointF>, geo);
    QFETCH(int, problem);

    // Must be the same rectangle as in controlPoints_data(), where the map points were computed
    // with it; a different one would move the solved corners.
    const QRectF plan(-800, -500, 1600, 1000);
    Problem found = EMapPlanPlacement::NoProblem;
    // Only bare pointers are passed, without a count, so each list must hold at least three
    // points.
    const EMapPlanPlacement p =
        EMapPlanPlacement::fromControlPoints(plan, scene.constData(), geo.constData(), &found);
    QCOMPARE(int(found), problem);
    QCOMPARE(p.isNull(), problem != EMapPlanPlacement::NoProblem);
    // The refused rows end here, since a null placement has no corners or transform to compare.
    if (p.isNull())
        return;
    // The corners of the placement the points were taken from, and both ways for every point.
    QVERIFY2(near(p.topLeft(), building().topLeft()), qPrintable(text(p.topLeft())));
    QVERIFY2(near(p.topRight(), building().topRight()), qPrintable(text(p.topRight())));
    QVERIFY2(near(p.bottomLeft(), building().bottomLeft()), qPrintable(text(p.bottomLeft())));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(near(p.toGeo(plan, scene.at(i)), geo.at(i)));
        // The tolerance is in scene units here. 1600 of them cover about 0.0018 degrees, so 1e-6
        // of a unit is about 1e-12 degrees, a much stricter check than the one in the other
        // direction.
        QVERIFY(near(p.toScene(plan, geo.at(i)), scene.at(i), 1e-6));
    }
}

void tst_EMapPlanPlacement::camerasInBothCoordinates()
{
    auto owner = load(_dir->databasePath());
    EMapTree& tree = *owner;
    const Site s = _addSite(tree);
    QVERIFY(s.corner && s.middle);
    QPointF at;
    // Until its plan is placed, a camera has no longitude and latitude to report.
    QVERIFY(!EMapPlanPlacement::geoPositionOf(s.corner, &at));
    QVERIFY(tree.setPlanPlacement(s.plan, building()));

    // The position follows from the placement now on the plan, with no save or reload in between.
    QVERIFY(EMapPlanPlacement::geoPositionOf(s.corner, &at));
    QVERIFY2(near(at, building().topLeft()), qPrintable(text(at)));
    QVERIFY(EMapPlanPlacement::geoPositionOf(s.middle, &at));
    // The middle of the parallelogram (in Mercator, within a hair of the corners' mean).
    const QPointF mean = (building().topLeft() + building().bottomRight()) / 2;
    // The mean of opposite corners is about (113.2751, 23.1178). It is taken in degrees and not in
    // Mercator, hence the wider tolerance.
    QVERIFY2(near(at, mean, 1e-7), qPrintable(text(at)));
    // Moving a camera on the plan moves it on the map; the scene point stays its position.
    const QRectF plan = s.plan->planRect();
    QVERIFY(s.middle->setData(EMapTreeNode::PositionRole, plan.bottomRight()));
    QVERIFY(EMapPlanPlacement::geoPositionOf(s.middle, &at));
    QVERIFY2(near(at, building().bottomRight(), 1e-9), qPrintable(text(at)));
    QCOMPARE(s.middle->position(), plan.bottomRight());
    // Cameras straight on the GIS map and maps themselves have none.
    EMapTreeNode* onGis =
        addChannel(tree, s.gis, QStringLiteral("cam-3"), QStringLiteral("Road"), QPointF(113, 23));
    // This camera's own position is already in degrees, (113, 23), and there is no plan to convert
    // through, so the call returns false.
    QVERIFY(!EMapPlanPlacement::geoPositionOf(onGis, &at));
    QVERIFY(!EMapPlanPlacement::geoPositionOf(s.plan, &at));
}

void tst_EMapPlanPlacement::placingIsAnEditOfPlansOnGisMapsOnly()
{
    auto tree = load(_dir->databasePath());
    Site s = _addSite(*tree);
    // Added with no parent, so it is a picture map with no GIS map above it to be placed on.
    EMapTreeNode* floor =
        addMap(*tree, nullptr, QStringLiteral("Floor"), _dir->filePath(QStringLiteral("site.png")));
    QVERIFY(floor && s.plan);
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    // The flag has to be clear at this point, or the checks below could not tell whether a refused
    // or an accepted placement set it.
    QVERIFY(!tree->_unsavedChanges);

    // Neither a top-level picture map, nor the GIS map, nor a camera.
    QVERIFY(!tree->setPlanPlacement(floor, building()));
    QVERIFY(!tree->setPlanPlacement(s.gis, building()));
    QVERIFY(!tree->setPlanPlacement(s.corner, building()));
    QVERIFY(!tree->_unsavedChanges);

    // The spies start after the refused calls, so their counts begin with the first accepted
    // placement.
    QSignalSpy changed(tree.get(), &EMapTree::dataChanged);
    QSignalSpy edited(tree.get(), &EMapTree::nodeDataEdited);
    QVERIFY(tree->setPlanPlacement(s.plan, building()));
    QCOMPARE(s.plan->planPlacement(), building());
    QVERIFY(tree->_unsavedChanges);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<EMapTreeNode*>(), s.plan);
    // Reported with the placement before, as every field's edit is (what undo puts back).
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(1).toInt(), int(EMapTreeNode::PlanPlacementRole));
    QVERIFY(edited.at(0).at(2).value<EMapPlanPlacement>().isNull());
    // Setting the role directly must report an edit just as setPlanPlacement() does. Taking the
    // placement off and putting it back makes three edits in all, and the old value of the third
    // is the null placement.
    QVERIFY(
        s.plan->setData(EMapTreeNode::PlanPlacementRole, QVariant::fromValue(EMapPlanPlacement())));
    QVERIFY(s.plan->planPlacement().isNull());
    QVERIFY(s.plan->setData(EMapTreeNode::PlanPlacementRole, QVariant::fromValue(building())));
    QCOMPARE(edited.count(), 3);
    QCOMPARE(edited.at(2).at(2).value<EMapPlanPlacement>(), EMapPlanPlacement());

    // A plan deleted and put back (undo) comes back placed.
    const EMapNodeRecord record = tree->record(s.plan);
    const int row = s.plan->row();
    QVERIFY(tree->deleteNode(s.plan, false));
    EMapTreeNode* back = tree->restoreNode(s.gis, row, record);
    QVERIFY(back);
    QCOMPARE(back->planPlacement(), building());
    s.plan = back;
    changed.clear();

    // Giving up puts the stored (none) back on the same node.
    tree->giveupSaving();
    // The only save came before the plan was placed, so the database holds no placement and giving
    // up must clear the one in memory.
    QVERIFY(s.plan->planPlacement().isNull());
    QVERIFY(!tree->_unsavedChanges);
}

void tst_EMapPlanPlacement::storedAndReloaded_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("SQLite") << QStringLiteral("sqlite");
    QTest::newRow("PostgreSQL") << QStringLiteral("postgresql");
}

void tst_EMapPlanPlacement::storedAndReloaded()
{
    QFETCH(QString, store);
    const QString address = _address(store);
    QVERIFY(!address.isEmpty());
    QString guid;
    QString camera;
    {
        // Each tree lives in its own block, so the next load() has to read from the database. Node
        // pointers end with their tree, and only the two guids are carried across.
        auto tree = load(address);
        const Site s = _addSite(*tree);
        QVERIFY(s.plan);
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
        // Placed after the first save: written as a change of the one row.
        QVERIFY(tree->setPlanPlacement(s.plan, building()));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
        guid = s.plan->guid();
        camera = s.corner->guid();
    }
    {
        auto tree = load(address);
        EMapTreeNode* plan = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
        QVERIFY(plan);
        const EMapPlanPlacement p = plan->planPlacement();
        QVERIFY(!p.isNull());
        // 1e-12 on a longitude of 113 takes about 15 significant digits, so both stores must keep
        // the columns at almost full double precision. A single precision column would fail here.
        QVERIFY2(near(p.topLeft(), building().topLeft(), 1e-12), qPrintable(text(p.topLeft())));
        QVERIFY(near(p.topRight(), building().topRight(), 1e-12));
        QVERIFY(near(p.bottomLeft(), building().bottomLeft(), 1e-12));
        QPointF at;
        QVERIFY(EMapPlanPlacement::geoPositionOf(
            tree->findNode(camera, EMapTreeNode::GuidRole, nullptr), &at));
        // Looser than for the corners, since this point has gone through the transform and not
        // just through storage.
        QVERIFY(near(at, building().topLeft(), 1e-9));
        // Taken off: stored as none.
        QVERIFY(tree->setPlanPlacement(plan, EMapPlanPlacement()));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    auto tree = load(address);
    EMapTreeNode* plan = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(plan);
    QVERIFY(plan->planPlacement().isNull());
}

void tst_EMapPlanPlacement::hostileStoredPlacementsIgnored_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("values");
    const QString sqlite = QStringLiteral("sqlite");
    const QString server = QStringLiteral("postgresql");
    // The values are SQL literals pasted into an UPDATE. SQLite keeps text it cannot convert even
    // in a numeric column, so words can turn up where a number is expected.
    QTest::newRow("NaN as text") << sqlite
                                 << QStringLiteral(
                                        "'NaN', 23.118, 113.2758, 23.1186, 113.2744, 23.117");
    QTest::newRow("words") << sqlite
                           << QStringLiteral("'east', 23.118, 113.2758, 23.1186, 113.2744, 23.117");
    // Five good numbers are not enough: a single NULL among the six must make the whole placement
    // count as none.
    QTest::newRow("one missing") << sqlite
                                 << QStringLiteral(
                                        "113.274, 23.118, 113.2758, NULL, 113.2744, 23.117");
    QTest::newRow("in a line") << sqlite
                               << QStringLiteral(
                                      "113.274, 23.118, 113.275, 23.119, 113.276, 23.12");
    QTest::newRow("absurd scale") << sqlite << QStringLiteral("100, 40, 120, 40, 100, 30");
    QTest::newRow("past the pole")
        << sqlite << QStringLiteral("113.274, 88, 113.2758, 88, 113.274, 87.99");
    // PostgreSQL's floating-point types take 'NaN' and 'Infinity' as real values, so here they
    // arrive as numbers and not as text. It would refuse a word like 'east', so that case has a
    // SQLite row only.
    QTest::newRow("server: NaN") << server
                                 << QStringLiteral(
                                        "'NaN', 23.118, 113.2758, 23.1186, 113.2744, 23.117");
    QTest::newRow("server: infinite")
        << server << QStringLiteral("113.274, 23.118, 'Infinity', 23.1186, 113.2744, 23.117");
    QTest::newRow("server: in a line")
        << server << QStringLiteral("113.274, 23.118, 113.275, 23.119, 113.276, 23.12");
}

void tst_EMapPlanPlacement::hostileStoredPlacementsIgnored()
{
    QFETCH(QString, store);
    QFETCH(QString, values);
    QString name;
    const QString path = _address(store, &name);
    QVERIFY(!path.isEmpty());
    QString guid;
    {
        auto tree = load(path);
        const Site s = _addSite(*tree);
        // A good placement is stored first, so the null found after the UPDATE comes from the bad
        // values and not from a plan that was never placed.
        QVERIFY(tree->setPlanPlacement(s.plan, building()));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
        guid = s.plan->guid();
    }
    // Splits on a comma followed by a space, so each data row must be written with exactly that
    // separator to give six parts.
    const QStringList v = values.split(QStringLiteral(", "));
    QVERIFY(_runSql(store, path, name,
                    QStringLiteral("UPDATE maps SET geo_tl_lng = %1, geo_tl_lat = %2, "
                                   "geo_tr_lng = %3, geo_tr_lat = %4, geo_bl_lng = %5, "
                                   "geo_bl_lat = %6 WHERE guid = '%7'")
                        .arg(v.at(0), v.at(1), v.at(2), v.at(3), v.at(4), v.at(5), guid)));
    auto tree = load(path);
    EMapTreeNode* plan = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(plan);
    QVERIFY(plan->planPlacement().isNull());
    QPointF at;
    // The camera on the plan must behave as it does on an unplaced one, with no position worked
    // out from the bad numbers.
    QVERIFY(!EMapPlanPlacement::geoPositionOf(plan->childs().first(), &at));
    // A save of the map writes no hostile value back: it is not placed.
    QVERIFY(plan->setData(EMapTreeNode::DescriptionRole, QStringLiteral("edited")));
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    // coalesce() gives the first value that is not NULL, so the result is NULL only if all three
    // longitude columns are.
    const QString stored = QStringLiteral("SELECT coalesce(geo_tl_lng, geo_tr_lng, geo_bl_lng) "
                                          "FROM maps WHERE guid = '%1'")
                               .arg(guid);
    // The two helpers show NULL differently: scalar() as "<null>", psql as an empty line, which
    // trimmed() reduces to an empty string.
    if (store == QLatin1String("sqlite"))
        QCOMPARE(scalar(path, stored), QStringLiteral("<null>"));
    else
        QCOMPARE(_server->psql(name, stored).trimmed(), QString());
}

void tst_EMapPlanPlacement::exported()
{
    auto tree = load(_dir->databasePath());
    const Site s = _addSite(*tree);
    QVERIFY(tree->setPlanPlacement(s.plan, building()));
    EMapConfig config;
    // The order matters below: the plan is maps.at(1), and the corner camera, added first to the
    // items, is the first CSV line after the header and the first GeoJSON feature.
    config.maps << toMapRow(s.gis, QString()) << toMapRow(s.plan, s.gis->guid());
    config.items << toItemRow(s.corner, s.plan->guid()) << toItemRow(s.middle, s.plan->guid());

    // The placements CSV: the camera's x and y on the plan and its longitude and latitude.
    const QList<QByteArray> lines = EMapPlacements::toCsv(config).split('\n');
    QCOMPARE(lines.size(), 4); // header, two cameras, the end
    // Splitting on bare commas works because no name in this site contains one. Field 3 is the x
    // on the plan, fields 5 and 6 the longitude and latitude.
    const QList<QByteArray> fields = lines.at(1).trimmed().split(',');
    QCOMPARE(fields.at(3).toDouble(), s.plan->planRect().left());
    QVERIFY(near(QPointF(fields.at(5).toDouble(), fields.at(6).toDouble()), building().topLeft()));

    // GeoJSON: both cameras as points where the plan puts them.
    const QJsonArray features = QJsonDocument::fromJson(EMapPlacements::geoJson(config))
                                    .object()
                                    .value("features")
                                    .toArray();
    QCOMPARE(features.size(), 2);
    // GeoJSON puts the longitude before the latitude, the same order as x and y in the placement's
    // points.
    const QJsonArray first =
        features.at(0).toObject()["geometry"].toObject()["coordinates"].toArray();
    QVERIFY(near(QPointF(first.at(0).toDouble(), first.at(1).toDouble()), building().topLeft()));

    // The manifest keeps the placement; one that cannot serve is left out when read.
    EMapConfig back;
    QString error;
    QVERIFY2(EMapConfigFile::fromManifest(EMapConfigFile::toManifest(config),
                                          QStringLiteral("x.zip"), &back, &error),
             qPrintable(error));
    QCOMPARE(back.maps.at(1).placement, building());
    // Qt's JSON classes hand out copies, so the changed plan has to be put back into the array and
    // the array into the root, or the edit would be lost.
    QJsonObject root = QJsonDocument::fromJson(EMapConfigFile::toManifest(config)).object();
    QJsonArray maps = root["maps"].toArray();
    QJsonObject plan = maps.at(1).toObject();
    plan["placement"] = QJsonArray{113.274, 23.118, 113.275, 23.119, 113.276, 23.12};
    maps[1] = plan;
    root["maps"] = maps;
    // The bad placement must not fail the whole manifest: reading still succeeds, and only that
    // map comes back unplaced.
    QVERIFY2(EMapConfigFile::fromManifest(QJsonDocument(root).toJson(), QStringLiteral("x.zip"),
                                          &back, &error),
             qPrintable(error));
    QVERIFY(back.maps.at(1).placement.isNull());
}

QTEST_MAIN(tst_EMapPlanPlacement)
#include "tst_emapplanplacement.moc"
