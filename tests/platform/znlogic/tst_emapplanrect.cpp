// The plan rectangle of picture maps in the map database: new maps planned on their pictures,
// plans given by a showing that are no edit, files of the previous layout (which the previous
// build can still read and write), and stored plans that cannot serve, in SQLite and on a
// PostgreSQL server.
#include "sqlfixture.h"
#include "treefixture.h"

#include <emapplanrect.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <paramsmgr.h>
#include <pgtestserver.h>
#include <sqliteemapstore.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <sqlite3.h>

using namespace SqlFixture;
using namespace TreeFixture;

namespace {

// Joins the four plan columns of one map into a single comparable text. In SQL, joining with NULL
// gives NULL, so each column is coalesced first and a missing value shows up as <null> in its own
// place. SQLite prints real numbers with a decimal part, hence the expected texts such as -400.0.
QString storedPlan(const QString& path, const QString& guid)
{
    return scalar(path,
                  QStringLiteral("SELECT coalesce(plan_left, '<null>') || ',' || "
                                 "coalesce(plan_top, '<null>') || ',' || coalesce(plan_width, "
                                 "'<null>') || ',' || coalesce(plan_height, '<null>') FROM "
                                 "maps WHERE guid = '%1'")
                      .arg(guid));
}

// Stored plans that cannot serve: the SQL values of the four columns.
void addHostilePlans()
{
    // Each row is pasted as SQL text into an UPDATE, so NULL and quoted strings work as they
    // stand. The tests split it at a comma followed by a space, so a new row must use exactly that
    // separator and give four values.
    QTest::addColumn<QString>("values");
    QTest::newRow("empty") << QStringLiteral("-10, -10, 0, 20");
    QTest::newRow("negative width") << QStringLiteral("-10, -10, -400, 300");
    QTest::newRow("negative height") << QStringLiteral("-10, -10, 400, -300");
    QTest::newRow("absurdly large") << QStringLiteral("-5e11, -5e11, 1e12, 1e12");
    // The size of 400 by 300 would do on its own; it is the left edge at 9e8 that rules this plan
    // out.
    QTest::newRow("far away") << QStringLiteral("9e8, 0, 400, 300");
    // Three of the values are fine. One NULL must void the whole plan, not be read as a zero width
    // or filled in.
    QTest::newRow("one missing") << QStringLiteral("-200, -150, NULL, 300");
}

} // namespace

// Every test function run, and so every data row, gets a new directory from init(), while the
// PostgreSQL server is shared by the whole run. SQLite tests can therefore reuse one database
// path, but server tests need a database name of their own each time.
class tst_EMapPlanRect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void usable_data();
    void usable();
    void newMapPlannedOnItsPicture_data();
    void newMapPlannedOnItsPicture();
    void adoptingIsNoEdit();
    void adoptedPlanWrittenWithTheNextSave_data();
    void adoptedPlanWrittenWithTheNextSave();
    void giveUpForgetsAnAdoptedPlan();
    void fileOfThePreviousLayout();
    void hostilePlansIgnored_data();
    void hostilePlansIgnored();
    void hostilePlansIgnoredOnServer_data();
    void hostilePlansIgnoredOnServer();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::PgTestServer> _server;
    // Counts the databases created on the shared server, to give each data row a fresh name.
    int _databases = 0;
};

void tst_EMapPlanRect::initTestCase()
{
    _server = std::make_unique<TestSupport::PgTestServer>();
    // Qt Test runs no test function once initTestCase() has failed, so without a running server
    // the SQLite tests are not run either.
    QVERIFY2(_server->isRunning(), qPrintable(_server->error()));
}

void tst_EMapPlanRect::cleanupTestCase()
{
    _server.reset();
}

void tst_EMapPlanRect::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    // Set again before each test function, because cleanup() clears the overrides after each one.
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 2000);
}

void tst_EMapPlanRect::cleanup()
{
    znParamsMgr()->clearOverrides();
    // The trees are locals of the test functions, so they are already destroyed when their
    // directory goes.
    _dir.reset();
}

// Pairs accepted rectangles with ones that fail for a single reason each where possible, so that a
// broken check can be told from the row name.
void tst_EMapPlanRect::usable_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("usable");
    QTest::newRow("a view's") << QRectF(-400, -240, 800, 480) << true;
    // A side of exactly 1 still serves, and the rectangle need not contain the origin.
    QTest::newRow("off the origin") << QRectF(10, 20, 1, 1) << true;
    QTest::newRow("largest") << QRectF(-5e5, -5e5, 1e6, 1e6) << true;
    QTest::newRow("null") << QRectF() << false;
    QTest::newRow("empty") << QRectF(0, 0, 0, 10) << false;
    QTest::newRow("below one unit") << QRectF(0, 0, 0.5, 10) << false;
    QTest::newRow("negative") << QRectF(0, 0, -10, 10) << false;
    // Every ordered comparison with NaN is false, so a check that merely rejects sides below 1
    // would let this through.
    QTest::newRow("NaN side") << QRectF(0, 0, nan, 10) << false;
    QTest::newRow("NaN corner") << QRectF(nan, 0, 10, 10) << false;
    QTest::newRow("infinite") << QRectF(0, 0, inf, 10) << false;
    QTest::newRow("too large") << QRectF(0, 0, 2e6, 10) << false;
    QTest::newRow("too far") << QRectF(2e6, 0, 10, 10) << false;
    // The far edge counts as well as the corner and the size: 9e5 + 2e5 = 1.1e6 is out of range,
    // although a width of 2e5 is well below the accepted 1e6.
    QTest::newRow("reaching too far") << QRectF(9e5, 0, 2e5, 10) << false;
}

void tst_EMapPlanRect::usable()
{
    QFETCH(QRectF, rect);
    QFETCH(bool, usable);
    QCOMPARE(EMapPlanRect::isUsable(rect), usable);
    // The same rectangle taken apart and read back as stored columns must get the same verdict
    // from both functions, so that whatever isUsable() refuses cannot come in from a database.
    const QRectF read =
        EMapPlanRect::fromColumns(rect.left(), rect.top(), rect.width(), rect.height());
    // An unusable rectangle is expected as a null one, not as the input, so the NaN rows never
    // compare NaN with itself, which would fail.
    QCOMPARE(read, usable ? rect : QRectF());
}

// A plan is centred on the origin and keeps the picture's proportions. The longer side stays as it
// is between 1024 and 4096 in these rows, and is otherwise brought to the nearer of the two.
void tst_EMapPlanRect::newMapPlannedOnItsPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRectF>("plan");
    QTest::newRow("its own pixels") << QSize(1600, 1000) << QRectF(-800, -500, 1600, 1000);
    // The longer side goes from 400 to 1024, a factor of 2.56, so the height becomes 100 * 2.56 =
    // 256 and the corner lies at minus half of each side: -512, -128.
    QTest::newRow("small, enlarged") << QSize(400, 100) << QRectF(-512, -128, 1024, 256);
    // Here the factor is 4096 / 8000 = 0.512, which turns the height of 2000 into 1024.
    QTest::newRow("large, reduced") << QSize(8000, 2000) << QRectF(-2048, -512, 4096, 1024);
    QTest::newRow("upright") << QSize(1200, 1800) << QRectF(-600, -900, 1200, 1800);
    // A default QSize is invalid, which makes the test add the map without an image file.
    QTest::newRow("no picture") << QSize() << QRectF();
}

void tst_EMapPlanRect::newMapPlannedOnItsPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QRectF, plan);

    const QString path = _dir->databasePath();
    QString guid;
    {
        auto tree = load(path);
        QString file;
        if (picture.isValid()) {
            // Relative, as the sample maps are: resolved next to the database.
            file = QStringLiteral("plan.png");
            QImage image(picture, QImage::Format_RGB32);
            // A new QImage holds uninitialised pixels until it is filled.
            image.fill(Qt::gray);
            // The picture has to be on disk before the map is added, since the plan is expected
            // right after addMap(), ahead of any save.
            QVERIFY(image.save(_dir->filePath(file)));
        }
        EMapTreeNode* map = addMap(*tree, nullptr, QStringLiteral("Floor"), file);
        QVERIFY(map);
        QCOMPARE(map->planRect(), plan);
        guid = map->guid();
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    // The first tree went out of scope above, so this plan can only come from the file.
    auto tree = load(path);
    EMapTreeNode* map = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(map);
    QCOMPARE(map->planRect(), plan);
}

// Adopting a plan must neither emit dataChanged nor mark the tree as unsaved; otherwise merely
// showing a map would look like an edit by the operator. The second half goes through the calls
// that must be refused and leave the nodes as they were.
void tst_EMapPlanRect::adoptingIsNoEdit()
{
    auto tree = load(_dir->databasePath());
    EMapTreeNode* floor = addMap(*tree, nullptr, QStringLiteral("Floor"));
    EMapTreeNode* region = addMap(*tree, floor, QStringLiteral("Region"));
    EMapTreeNode* gis = addGisMap(*tree, QStringLiteral("City"), 113.2, 23.1, 12);
    EMapTreeNode* camera =
        addChannel(*tree, floor, QStringLiteral("cam-1"), QStringLiteral("Gate"), QPointF(1, 2));
    QVERIFY(floor && region && gis && camera);
    // A map without a picture starts with no plan, and that is what lets adoptPlanRect() accept
    // one.
    QVERIFY(floor->planRect().isNull());
    QVERIFY(tree->saveToDatabase());
    // Adding the nodes was an edit, so the flag has to be down before adopting for the later check
    // to mean anything.
    QVERIFY(!tree->_unsavedChanges);

    // Created after the nodes are added, so the spy counts only signals raised by adopting.
    QSignalSpy changed(tree.get(), &EMapTree::dataChanged);
    const QRectF plan(-400, -240, 800, 480);
    QVERIFY(tree->adoptPlanRect(floor, plan));
    // A nested map holds a plan of its own, here 810 by 490, independent of its parent's.
    QVERIFY(tree->adoptPlanRect(region, plan.adjusted(0, 0, 10, 10)));
    QCOMPARE(floor->planRect(), plan);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!tree->_unsavedChanges);

    // Kept once given; only picture maps have one, and only a rectangle that can serve.
    QVERIFY(!tree->adoptPlanRect(floor, QRectF(0, 0, 10, 10)));
    // The refused rectangle was usable in itself, so the refusal came from the plan already held.
    // The first plan stays.
    QCOMPARE(floor->planRect(), plan);
    QVERIFY(!tree->adoptPlanRect(gis, plan));
    QVERIFY(!tree->adoptPlanRect(camera, plan));
    QVERIFY(!tree->adoptPlanRect(nullptr, plan));
    // A map still without a plan is needed here, so that the refusal below can be due only to the
    // negative width.
    EMapTreeNode* lobby = addMap(*tree, nullptr, QStringLiteral("Lobby"));
    QVERIFY(!tree->adoptPlanRect(lobby, QRectF(0, 0, -5, 5)));
    QVERIFY(lobby->planRect().isNull());
    QVERIFY(gis->planRect().isNull() && camera->planRect().isNull());
}

void tst_EMapPlanRect::adoptedPlanWrittenWithTheNextSave_data()
{
    QTest::addColumn<int>("otherMaps");
    // Few changes among many rows write only the changed rows; most rows write everything.
    QTest::newRow("written with what changed") << 8;
    // Floor is then the only map, so its change already covers the whole table.
    QTest::newRow("written with everything") << 0;
}

// Follows one plan through both ways of saving: adopted in memory, absent from the file, then
// written by a save that an unrelated rename brings about. A save that looked only at edited nodes
// would lose it.
void tst_EMapPlanRect::adoptedPlanWrittenWithTheNextSave()
{
    QFETCH(int, otherMaps);

    const QString path = _dir->databasePath();
    auto tree = load(path);
    EMapTreeNode* floor = addMap(*tree, nullptr, QStringLiteral("Floor"));
    for (int i = 0; i < otherMaps; ++i)
        addMap(*tree, nullptr, QStringLiteral("Other %1").arg(i));
    QVERIFY(tree->saveToDatabase());
    const QString guid = floor->guid();
    QCOMPARE(storedPlan(path, guid), QStringLiteral("<null>,<null>,<null>,<null>"));

    QVERIFY(tree->adoptPlanRect(floor, QRectF(-400, -240, 800, 480)));
    // Nothing is written by a showing; the operator's next save takes it along.
    QCOMPARE(storedPlan(path, guid), QStringLiteral("<null>,<null>,<null>,<null>"));
    // With no other maps the last child is Floor itself; otherwise the rename is there to give the
    // save a real edit besides the adopted plan.
    QVERIFY(tree->rootNode()->childs().last()->setData(EMapTreeNode::DisplayNameRole,
                                                       QStringLiteral("Renamed")));
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    QCOMPARE(storedPlan(path, guid), QStringLiteral("-400.0,-240.0,800.0,480.0"));

    auto again = load(path);
    EMapTreeNode* reloaded = again->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(reloaded);
    QCOMPARE(reloaded->planRect(), QRectF(-400, -240, 800, 480));
}

// An adopted plan is no edit, yet giving up must drop it with the rest of the unsaved state, or
// the next save would still write it.
void tst_EMapPlanRect::giveUpForgetsAnAdoptedPlan()
{
    const QString path = _dir->databasePath();
    auto tree = load(path);
    const QString guid = addMap(*tree, nullptr, QStringLiteral("Floor"))->guid();
    QVERIFY(tree->saveToDatabase());
    // Nodes are looked up by guid here and again after giveupSaving(), so the test does not rely
    // on a node pointer surviving that call.
    EMapTreeNode* floor = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(tree->adoptPlanRect(floor, QRectF(-400, -240, 800, 480)));
    tree->giveupSaving();
    floor = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(floor);
    QVERIFY(floor->planRect().isNull());
    // Saving after giving up shows that no pending write of the plan was left behind.
    QVERIFY(tree->saveToDatabase());
    QCOMPARE(storedPlan(path, guid), QStringLiteral("<null>,<null>,<null>,<null>"));
}

// Takes one file back and forth between the two layouts: the columns are dropped, loaded without,
// brought back by a save, and then written by the statements of the previous build.
void tst_EMapPlanRect::fileOfThePreviousLayout()
{
    const QString path = _dir->databasePath();
    QString guid;
    {
        auto tree = load(path);
        EMapTreeNode* floor = addMap(*tree, nullptr, QStringLiteral("Floor"));
        // The camera is not kept as a row of maps, so the count of that table further down comes
        // to 1.
        addChannel(*tree, floor, QStringLiteral("cam-1"), QStringLiteral("Gate"), QPointF(1, 2));
        guid = floor->guid();
        QVERIFY(tree->saveToDatabase());
    }
    // The maps table as the previous build created it: without the plan columns.
    QVERIFY(runSql(path, QStringLiteral("ALTER TABLE maps DROP COLUMN plan_left; ALTER TABLE maps "
                                        "DROP COLUMN plan_top; ALTER TABLE maps DROP COLUMN "
                                        "plan_width; ALTER TABLE maps DROP COLUMN plan_height;")));

    {
        auto tree = load(path);
        EMapTreeNode* floor = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
        QVERIFY(floor);
        QVERIFY(floor->planRect().isNull());
        // A plain load gives the file nothing new.
        QCOMPARE(storedPlan(path, guid), QStringLiteral("<no row>"));
        QVERIFY(tree->adoptPlanRect(floor, QRectF(-400, -240, 800, 480)));
        // No edit comes before this save: the adopted plan alone is enough to have it written, and
        // the missing columns are added along the way.
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    QCOMPARE(storedPlan(path, guid), QStringLiteral("-400.0,-240.0,800.0,480.0"));
    // The plan columns raise no schema version: it stays the one this build wrote.
    QCOMPARE(scalar(path, QStringLiteral("SELECT value FROM emap_meta WHERE key = "
                                         "'schema_version'")),
             QString::number(SqliteEMapStore::SchemaVersion));

    // What the previous build runs on the file: its load, its save of changed rows (which
    // keeps the plan), and its save of everything (which drops it: this build then plans the
    // map again on its next showing).
    QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM (SELECT guid, parent_guid, kind, "
                                         "name, image_path, description, extra_text, center_lng, "
                                         "center_lat, zoom, pos_x, pos_y, sort_order FROM maps)")),
             QStringLiteral("1"));
    // Its saves mark their transaction as this build's do.
    const QString begin = QStringLiteral(
        "BEGIN IMMEDIATE; INSERT INTO emap_meta (key, value) VALUES ('save_in_progress', '1'); ");
    const QString commit = QStringLiteral("; DELETE FROM emap_meta WHERE key = "
                                          "'save_in_progress'; COMMIT;");
    // The guid already exists, so the conflict branch runs and the name becomes Older, not Floor.
    // An upsert changes only the columns it names, and the plan columns are not among them.
    QVERIFY(runSql(
        path,
        begin +
            QStringLiteral(
                "INSERT INTO maps (guid, parent_guid, kind, name, image_path, description, "
                "extra_text, center_lng, center_lat, zoom, pos_x, pos_y, sort_order) VALUES ('%1', "
                "NULL, 2, 'Floor', '', '', '', 0, 0, 0, 0, 0, 0) ON CONFLICT (guid) DO UPDATE SET "
                "parent_guid = excluded.parent_guid, kind = excluded.kind, name = 'Older', "
                "image_path = excluded.image_path, description = excluded.description, extra_text "
                "= "
                "excluded.extra_text, center_lng = excluded.center_lng, center_lat = "
                "excluded.center_lat, zoom = excluded.zoom, pos_x = excluded.pos_x, pos_y = "
                "excluded.pos_y, sort_order = excluded.sort_order")
                .arg(guid) +
            commit));
    QCOMPARE(storedPlan(path, guid), QStringLiteral("-400.0,-240.0,800.0,480.0"));
    // Deleting the row takes its plan along, and the new row names no plan columns, so they are
    // left without a value.
    QVERIFY(runSql(path, begin +
                             QStringLiteral("DELETE FROM maps; INSERT INTO maps (guid, "
                                            "parent_guid, kind, name, image_path, description, "
                                            "extra_text, center_lng, center_lat, zoom, pos_x, "
                                            "pos_y, sort_order) VALUES ('%1', NULL, 2, 'Oldest', "
                                            "'', '', '', 0, 0, 0, 0, 0, 0)")
                                 .arg(guid) +
                             commit));
    auto tree = load(path);
    EMapTreeNode* floor = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(floor && floor->planRect().isNull());
    // The name proves that the tree was read from the row inserted last, and not from the upserted
    // one.
    QCOMPARE(floor->name(), QStringLiteral("Oldest"));
}

void tst_EMapPlanRect::hostilePlansIgnored_data()
{
    addHostilePlans();
    // SQLite reads a literal beyond the range of a double as infinity, so 1e999 is stored as an
    // infinite width.
    QTest::newRow("infinite") << QStringLiteral("-10, -10, 1e999, 20");
    // SQLite keeps text that is no number as text.
    QTest::newRow("NaN as text") << QStringLiteral("'NaN', -10, 20, 20");
    QTest::newRow("words") << QStringLiteral("'left', 'top', 'wide', 'high'");
}

// Plants an unusable plan twice, once for each way of saving: first all 9 maps are edited and
// everything is written, then a single rename among the 9 leaves only the changed rows to write.
void tst_EMapPlanRect::hostilePlansIgnored()
{
    QFETCH(QString, values);

    const QString path = _dir->databasePath();
    QString guid;
    {
        auto tree = load(path);
        guid = addMap(*tree, nullptr, QStringLiteral("Floor"))->guid();
        for (int i = 0; i < 8; ++i)
            addMap(*tree, nullptr, QStringLiteral("Other %1").arg(i));
        QVERIFY(tree->saveToDatabase());
    }
    const QStringList columns = values.split(QStringLiteral(", "));
    // The arg() overload taking several strings replaces all markers in one pass, so a value
    // containing a percent sign would not be filled in again.
    QVERIFY(
        runSql(path, QStringLiteral("UPDATE maps SET plan_left = %1, plan_top = %2, plan_width = "
                                    "%3, plan_height = %4 WHERE guid = '%5'")
                         .arg(columns.at(0), columns.at(1), columns.at(2), columns.at(3), guid)));
    // Kept as SQLite prints it rather than as the row spells it, so the second planting can be
    // compared exactly.
    const QString hostile = storedPlan(path, guid);

    // Read as none; a save of everything writes none back.
    {
        auto tree = load(path);
        EMapTreeNode* floor = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
        QVERIFY(floor);
        QVERIFY(floor->planRect().isNull());
        const auto& maps = tree->rootNode()->childs();
        for (EMapTreeNode* map : maps)
            QVERIFY(map->setData(EMapTreeNode::DescriptionRole, QStringLiteral("all")));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
        QCOMPARE(storedPlan(path, guid), QStringLiteral("<null>,<null>,<null>,<null>"));
    }
    // Once more with the hostile plan, this time given a plan by a showing, as a map stored
    // before plans were kept: the next save writes that one.
    QVERIFY(
        runSql(path, QStringLiteral("UPDATE maps SET plan_left = %1, plan_top = %2, plan_width = "
                                    "%3, plan_height = %4 WHERE guid = '%5'")
                         .arg(columns.at(0), columns.at(1), columns.at(2), columns.at(3), guid)));
    // The save above had cleared the columns, so this makes sure the unusable plan is really back.
    QCOMPARE(storedPlan(path, guid), hostile);
    auto tree = load(path);
    EMapTreeNode* floor = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(floor && floor->planRect().isNull());
    // An unusable stored plan counts as none, so it does not stand in the way of a new one as a
    // usable plan would.
    QVERIFY(tree->adoptPlanRect(floor, QRectF(-400, -240, 800, 480)));
    QVERIFY(tree->rootNode()->childs().last()->setData(EMapTreeNode::DisplayNameRole,
                                                       QStringLiteral("Renamed")));
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    QCOMPARE(storedPlan(path, guid), QStringLiteral("-400.0,-240.0,800.0,480.0"));
}

void tst_EMapPlanRect::hostilePlansIgnoredOnServer_data()
{
    addHostilePlans();
    // PostgreSQL takes these quoted words as real floating point values, so here NaN and infinity
    // reach the reader as numbers, unlike the NaN text in SQLite.
    QTest::newRow("NaN") << QStringLiteral("'NaN', -10, 20, 20");
    QTest::newRow("infinite") << QStringLiteral("-10, -10, 'Infinity', 20");
}

void tst_EMapPlanRect::hostilePlansIgnoredOnServer()
{
    QFETCH(QString, values);

    // The first data row uses plans_1, the next plans_2, and so on; the server keeps running
    // between rows.
    const QString database = QStringLiteral("plans_%1").arg(++_databases);
    const QString address = _server->createDatabase(database);
    QVERIFY2(!address.isEmpty(), qPrintable(_server->error()));
    QString guid;
    {
        auto tree = load(address);
        guid = addMap(*tree, nullptr, QStringLiteral("Floor"))->guid();
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    const QStringList columns = values.split(QStringLiteral(", "));
    bool ok = false;
    _server->psql(database,
                  QStringLiteral("UPDATE maps SET plan_left = %1, plan_top = %2, plan_width = %3, "
                                 "plan_height = %4 WHERE guid = '%5'")
                      .arg(columns.at(0), columns.at(1), columns.at(2), columns.at(3), guid),
                  &ok);
    // If the UPDATE failed, the plan would be null anyway and the checks below would pass without
    // testing anything.
    QVERIFY2(ok, qPrintable(_server->error()));
    // PostgreSQL wants one type within coalesce, so the numbers are cast to text before the <null>
    // marker can stand in for them. The left edge and the width stand for the whole plan here.
    const QString planSql =
        QStringLiteral("SELECT coalesce(plan_left::text, '<null>') || ',' || "
                       "coalesce(plan_width::text, '<null>') FROM maps WHERE guid = '%1'")
            .arg(guid);

    auto tree = load(address);
    EMapTreeNode* floor = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(floor);
    QVERIFY(floor->planRect().isNull());
    // The only map: its save writes everything, and no hostile value goes back.
    QVERIFY(floor->setData(EMapTreeNode::DescriptionRole, QStringLiteral("edited")));
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    QCOMPARE(_server->psql(database, planSql).trimmed(), QStringLiteral("<null>,<null>"));

    QVERIFY(tree->adoptPlanRect(floor, QRectF(-400, -240, 800, 480)));
    QVERIFY(floor->setData(EMapTreeNode::DescriptionRole, QStringLiteral("again")));
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    // PostgreSQL prints a whole number without a decimal part, so this is -400 where SQLite gives
    // -400.0.
    QCOMPARE(_server->psql(database, planSql).trimmed(), QStringLiteral("-400,800"));
    // A second tree reads all four values back from the server, including the two that the query
    // leaves out.
    auto again = load(address);
    EMapTreeNode* reloaded = again->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(reloaded);
    QCOMPARE(reloaded->planRect(), QRectF(-400, -240, 800, 480));
}

// The test class is declared in a source file, so its generated moc code has to be included here,
// after the class.
QTEST_MAIN(tst_EMapPlanRect)
#include "tst_emapplanrect.moc"
