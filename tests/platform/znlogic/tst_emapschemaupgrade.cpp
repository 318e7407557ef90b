// Schema version 2 of the map database: a version-1 file written by the previous build is
// upgraded in one transaction and keeps every row, an upgrade that fails leaves version 1,
// a damaged version marker is refused untouched, and the fields of view survive a save and
// are clamped when another program stored values out of their limits; in SQLite and on a
// PostgreSQL server.
#include "sqlfixture.h"
#include "treefixture.h"

#include <emapschemaupgrade.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <pgtestserver.h>
#include <sqliteemapstore.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <memory>
#include <sqlite3.h>

using namespace SqlFixture;
using namespace TreeFixture;

namespace {

// Written by the previous build (schema 1): maps Lobby (with hot region Stairs) and City
// (GIS), channels cam-1 to cam-4.
const char VersionOneFixture[] = ZN_FIXTURE_DIR "/emap-schema1.db";

// The columns both versions have, every row, in a stable order: what an upgrade must keep.
const char VersionOneRowsSql[] =
    "SELECT group_concat(r, char(10)) FROM (SELECT guid || '|' || coalesce(parent_guid, '') || "
    "'|' || kind || '|' || name || '|' || image_path || '|' || description || '|' || "
    "extra_text || '|' || quote(center_lng) || '|' || quote(center_lat) || '|' || zoom || '|' || "
    "quote(pos_x) || '|' || quote(pos_y) || '|' || sort_order AS r FROM maps UNION ALL "
    "SELECT guid || '|' || map_guid || '|' || kind || '|' || channel_id || '|' || name || '|' || "
    "quote(pos_x) || '|' || quote(pos_y) || '|' || sort_order FROM items ORDER BY r)";

// The marker is read by a query of its own and returned as text, so a damaged value such as "2x"
// can be compared exactly as stored.
QString version(const QString& path)
{
    return scalar(path, QStringLiteral("SELECT value FROM emap_meta WHERE key = 'schema_version'"));
}

// How many of the version-2 columns the file has.
QString fovColumns(const QString& path)
{
    // Version 2 has three such columns in items and one, fov_shown, in maps, so a complete upgrade
    // gives 4 and a version-1 file gives 0. A sum between the two would show an upgrade that
    // stopped halfway.
    return scalar(path, QStringLiteral("SELECT (SELECT count(*) FROM pragma_table_info('items') "
                                       "WHERE name LIKE 'fov_%') + (SELECT count(*) FROM "
                                       "pragma_table_info('maps') WHERE name LIKE 'fov_%')"));
}

// Covers the main database file alone. Pages still waiting in the write-ahead log are not part of
// it, so a caller must checkpoint before taking a hash to compare. A file that can't be opened
// gives an empty array.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The tree is returned even when create() failed, because the callers still read lastError() and
// the nodes from it. A caller that passes ok judges the result itself; without it a failure is
// only printed as a warning and the test goes on. The address may be a file path or the address of
// a server database.
std::unique_ptr<EMapTree> openTree(const QString& address, bool* ok = nullptr)
{
    auto tree = std::make_unique<EMapTree>();
    tree->setDatabasePath(address);
    const bool created = tree->create();
    if (ok)
        *ok = created;
    else if (!created)
        qWarning("%s", qPrintable(tree->lastError()));
    return tree;
}

// Empty when opening address is refused as a damaged database, naming where, with no tree;
// else what happened.
QString refusedAsDamaged(const QString& address, const QString& where)
{
    bool ok = true;
    auto tree = openTree(address, &ok);
    const QString error = tree->lastError();
    // All conditions must hold together: the opening failed, the message says why and where, and
    // no node was left under the root. The callers compare the result with an empty string, so on
    // a failure the text built here appears in the test log as the actual value.
    if (ok || !error.contains(QStringLiteral("is damaged")) || !error.contains(where) ||
        !tree->rootNode()->childs(false).isEmpty())
        return QStringLiteral("opened: %1, message: %2").arg(ok).arg(error);
    return QString();
}

// A null scope searches the whole tree, so the map the camera stands on need not be known. The
// result is null when no channel has the id.
EMapTreeNode* channel(EMapTree& tree, const QString& id)
{
    return tree.findNode(id, EMapTreeNode::ChannelIdRole, nullptr);
}

// Gives direction/angle/range, for example "0/60/100" for the defaults. A null node gives a
// readable text, so a camera that was not loaded shows up as a failed comparison and not as a
// crash. arg() keeps six significant digits of a double, which is too coarse for checking that a
// value was stored exactly.
QString describeFov(const EMapTreeNode* node)
{
    if (!node)
        return QStringLiteral("<no node>");
    const EMapFieldOfView& fov = node->fieldOfView();
    return QStringLiteral("%1/%2/%3").arg(fov.direction).arg(fov.angle).arg(fov.range);
}

} // namespace

// Each test works in a fresh directory made by init(), while one PostgreSQL server, started in
// initTestCase(), serves the whole run. The server tests stay apart by each creating a database of
// their own.
class tst_EMapSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void versionOneFileUpgraded();
    void failedUpgradeLeavesVersionOne();
    void damagedMarkerRefused_data();
    void damagedMarkerRefused();
    void fieldsOfViewSaved();
    void storedValuesClamped_data();
    void storedValuesClamped();
    void serverUpgraded();
    void serverDamagedMarkerRefused();

private:
    QString _copyFixture();

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::PgTestServer> _server;
    // Counted up before use, so the server databases are named upgrade_1, upgrade_2 and so on, and
    // no name is used twice on the shared server.
    int _databases = 0;
};

void tst_EMapSchemaUpgrade::initTestCase()
{
    // A missing fixture is reported here once, with its path. Qt Test runs no test function when
    // initTestCase() fails, so the SQLite tests need a running server as well.
    QVERIFY2(QFile::exists(QLatin1String(VersionOneFixture)), VersionOneFixture);
    _server = std::make_unique<TestSupport::PgTestServer>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->error()));
}

void tst_EMapSchemaUpgrade::cleanupTestCase()
{
    _server.reset();
}

void tst_EMapSchemaUpgrade::init()
{
    // The assignment also destroys the directory of the test before, with whatever database it
    // held.
    _dir = std::make_unique<TestSupport::TempDir>();
}

QString tst_EMapSchemaUpgrade::_copyFixture()
{
    const QString path = _dir->filePath(QStringLiteral("maps.db"));
    // QFile::copy() refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(path);
    if (!QFile::copy(QLatin1String(VersionOneFixture), path))
        return QString();
    // QFile::copy() takes over the permissions of its source. A read-only fixture would give a
    // database that can't be upgraded, so the copy is made writable.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void tst_EMapSchemaUpgrade::versionOneFileUpgraded()
{
    const QString path = _copyFixture();
    QVERIFY(!path.isEmpty());
    QCOMPARE(version(path), QStringLiteral("1"));
    QCOMPARE(fovColumns(path), QStringLiteral("0"));
    const QString rows = scalar(path, QLatin1String(VersionOneRowsSql));
    // The rows are joined by newlines, so there is one more row than newlines: 3 maps (Lobby,
    // Stairs, City) and 4 channels make 7 rows with 6 newlines between them.
    QCOMPARE(rows.count(u'\n') + 1, 7);

    {
        // The block ends the tree's life before the file is queried directly, so the checks after
        // it see what is stored and not what an open tree holds.
        auto tree = openTree(path);
        QCOMPARE(tree->lastError(), QString());
        // Opened: every row became a node, each camera with the default field of view.
        for (const char* id : {"cam-1", "cam-2", "cam-3", "cam-4"})
            QCOMPARE(describeFov(channel(*tree, QLatin1String(id))), QStringLiteral("0/60/100"));
        QVERIFY(tree->findNode(QStringLiteral("Stairs"), EMapTreeNode::DisplayNameRole, nullptr));
        // The upgrade has already written the defaults to the file, so it must not leave the user
        // with changes to save.
        QVERIFY(!tree->_unsavedChanges);
    }
    // Upgraded with the opening, no save needed; every row kept as it was.
    QCOMPARE(version(path), QStringLiteral("2"));
    QCOMPARE(fovColumns(path), QStringLiteral("4"));
    QCOMPARE(scalar(path, QLatin1String(VersionOneRowsSql)), rows);
    // The previous build reads up to schema 1 and refuses anything newer with its message.
    QVERIFY(version(path).toInt() > 1);

    // Opened again: read as version 2, the same nodes.
    auto tree = openTree(path);
    // The marker now says 2, so this opening has to accept the upgraded columns as they are and
    // must not try to add them again.
    QCOMPARE(tree->lastError(), QString());
    QCOMPARE(describeFov(channel(*tree, QStringLiteral("cam-4"))), QStringLiteral("0/60/100"));
    QCOMPARE(scalar(path, QLatin1String(VersionOneRowsSql)), rows);
}

// The fixture gets a trigger that blocks the change of the marker, the tree is opened on it, and
// the file is then compared with its state before the opening.
void tst_EMapSchemaUpgrade::failedUpgradeLeavesVersionOne()
{
    const QString path = _copyFixture();
    QVERIFY(!path.isEmpty());
    // Another program's trigger makes the last step of the upgrade, the version, fail.
    QVERIFY(runSql(path, QStringLiteral("CREATE TRIGGER keep_version BEFORE UPDATE ON emap_meta "
                                        "WHEN new.key = 'schema_version' BEGIN "
                                        "SELECT RAISE(ABORT, 'kept'); END;")));
    const QString rows = scalar(path, QLatin1String(VersionOneRowsSql));
    {
        // No ok is passed: what counts is that the map can still be read from the version-1
        // tables.
        auto tree = openTree(path);
        // Read as version 1 with the defaults.
        QCOMPARE(describeFov(channel(*tree, QStringLiteral("cam-1"))), QStringLiteral("0/60/100"));
    }
    // None of the columns added before the failing step stayed.
    QCOMPARE(version(path), QStringLiteral("1"));
    // RAISE(ABORT) undoes only the statement that hit the trigger and leaves the transaction's
    // earlier statements in force. A count of 0 therefore shows that the whole transaction was
    // rolled back, not just the last step.
    QCOMPARE(fovColumns(path), QStringLiteral("0"));
    QCOMPARE(scalar(path, QLatin1String(VersionOneRowsSql)), rows);
}

void tst_EMapSchemaUpgrade::damagedMarkerRefused_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("dropColumns");
    // A version-2 marker on a file that never got the columns of version 2.
    QTest::newRow("2 without its columns") << QStringLiteral("2") << true;
    // A lenient conversion that stops at the first character that is no digit would read this as
    // 2, so the text has to be checked as a whole.
    QTest::newRow("not a number") << QStringLiteral("2x") << false;
    QTest::newRow("empty") << QString() << false;
    // QString::toInt() skips surrounding spaces and would accept this as 2.
    QTest::newRow("spaces") << QStringLiteral(" 2") << false;
    // This one is a proper integer, so only a check of the range can refuse it.
    QTest::newRow("negative") << QStringLiteral("-2") << false;
}

// A valid version-2 file is made first and only then damaged, so the refusal can come from nothing
// but the marker or the dropped columns.
void tst_EMapSchemaUpgrade::damagedMarkerRefused()
{
    QFETCH(QString, marker);
    QFETCH(bool, dropColumns);

    const QString path = _dir->filePath(QStringLiteral("maps.db"));
    {
        auto tree = openTree(path);
        addChannel(*tree, addMap(*tree, nullptr, QStringLiteral("Floor")), QStringLiteral("cam-1"),
                   QStringLiteral("Door"));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    QVERIFY(runSql(path, QStringLiteral("UPDATE emap_meta SET value = '%1' WHERE key = "
                                        "'schema_version'")
                             .arg(marker)));
    // SQLite drops one column for each ALTER TABLE, hence four statements where PostgreSQL can
    // take several columns in one.
    if (dropColumns)
        QVERIFY(runSql(path, QStringLiteral("ALTER TABLE items DROP COLUMN fov_direction; ALTER "
                                            "TABLE items DROP COLUMN fov_angle; ALTER TABLE items "
                                            "DROP COLUMN fov_range; ALTER TABLE maps DROP COLUMN "
                                            "fov_shown;")));
    // Checkpointed, so that the bytes compared are the whole file.
    QVERIFY(runSql(path, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    const QByteArray before = fileHash(path);

    // For SQLite the message has to name the file, so the path serves both as the address and as
    // the text looked for.
    QCOMPARE(refusedAsDamaged(path, path), QString());
    // Equal hashes show that the refused opening wrote nothing to the file, neither columns nor a
    // corrected marker. The hash is compared before version() opens the file once more.
    QCOMPARE(fileHash(path), before);
    QCOMPARE(version(path), marker);
}

void tst_EMapSchemaUpgrade::fieldsOfViewSaved()
{
    const QString path = _dir->filePath(QStringLiteral("maps.db"));
    QString floorGuid;
    {
        auto tree = openTree(path);
        EMapTreeNode* floor = addMap(*tree, nullptr, QStringLiteral("Floor"));
        // The node dies with its tree at the end of the block; the GUID is what finds the same map
        // in the next tree.
        floorGuid = floor->guid();
        EMapTreeNode* cam =
            addChannel(*tree, floor, QStringLiteral("cam-1"), QStringLiteral("Door"));
        // The many digits matter: a value stored with six significant digits would come back as
        // 123.457 and fail the comparison of doubles below.
        QVERIFY(cam->setData(EMapTreeNode::FovDirectionRole, 123.456789012345));
        QVERIFY(cam->setData(EMapTreeNode::FovAngleRole, 47.5));
        QVERIFY(cam->setData(EMapTreeNode::FovRangeRole, 333.25));
        // A new map does not show the fields, so the true found after reopening can only come from
        // the save.
        QVERIFY(!floor->fieldsOfViewShown());
        QVERIFY(floor->setData(EMapTreeNode::FieldsOfViewShownRole, true));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    // A database created anew starts at version 2 without going through an upgrade.
    QCOMPARE(version(path), QStringLiteral("2"));
    auto tree = openTree(path);
    EMapTreeNode* cam = channel(*tree, QStringLiteral("cam-1"));
    QVERIFY(cam);
    QCOMPARE(cam->fieldOfView().direction, 123.456789012345);
    QCOMPARE(cam->fieldOfView().angle, 47.5);
    QCOMPARE(cam->fieldOfView().range, 333.25);
    EMapTreeNode* floor = tree->findNode(floorGuid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(floor);
    QVERIFY(floor->fieldsOfViewShown());

    // Given up: the stored values come back.
    QVERIFY(cam->setData(EMapTreeNode::FovAngleRole, 90.0));
    QVERIFY(floor->setData(EMapTreeNode::FieldsOfViewShownRole, false));
    tree->giveupSaving();
    // Both nodes are looked up again, so the test does not rely on the old pointers outliving the
    // return to the stored state.
    cam = channel(*tree, QStringLiteral("cam-1"));
    floor = tree->findNode(floorGuid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(cam && floor);
    QCOMPARE(cam->fieldOfView().angle, 47.5);
    QVERIFY(floor->fieldsOfViewShown());
}

void tst_EMapSchemaUpgrade::storedValuesClamped_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("within") << QStringLiteral("10, 20, 30") << QStringLiteral("10/20/30");
    // The direction wraps around the circle, 370 - 360 = 10, whereas the angle stops at its limit
    // of 360 and the range at 100000.
    QTest::newRow("past the limits")
        << QStringLiteral("370, 720, 1e9") << QStringLiteral("10/360/100000");
    // A direction of -90 is the same as 270, so it wraps too. Angle and range stop at their lower
    // limit of 1.
    QTest::newRow("below the limits") << QStringLiteral("-90, 0, -5") << QStringLiteral("270/1/1");
    QTest::newRow("text") << QStringLiteral("'NaN', 'wide', 'far'") << QStringLiteral("0/60/100");
    // SQLite reads 9e999 as infinity. Infinite values are replaced by the defaults and not pulled
    // to the nearest limit: -9e999 gives an angle of 60, not 1.
    QTest::newRow("infinite") << QStringLiteral("9e999, -9e999, 9e999")
                              << QStringLiteral("0/60/100");
    QTest::newRow("null") << QStringLiteral("NULL, NULL, NULL") << QStringLiteral("0/60/100");
}

void tst_EMapSchemaUpgrade::storedValuesClamped()
{
    QFETCH(QString, values);
    QFETCH(QString, expected);

    const QString path = _dir->filePath(QStringLiteral("maps.db"));
    {
        auto tree = openTree(path);
        addChannel(*tree, addMap(*tree, nullptr, QStringLiteral("Floor")), QStringLiteral("cam-1"),
                   QStringLiteral("Door"));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    // Another program's columns, without NOT NULL or a type: the table made anew as it might.
    const QStringList v = values.split(QStringLiteral(", "));
    // The marker stays at 2 and the columns keep their names, so the file passes as a complete
    // version-2 database and only the values are odd. The three-argument arg() fills all places at
    // once. The old table must be dropped before the new one can take its name.
    QVERIFY(runSql(path, QStringLiteral("PRAGMA writable_schema = OFF; CREATE TABLE items2 AS "
                                        "SELECT guid, map_guid, kind, channel_id, name, pos_x, "
                                        "pos_y, sort_order, %1 AS fov_direction, %2 AS fov_angle, "
                                        "%3 AS fov_range FROM items; DROP TABLE items; ALTER TABLE "
                                        "items2 RENAME TO items;")
                             .arg(v.at(0), v.at(1), v.at(2))));
    auto tree = openTree(path);
    QCOMPARE(describeFov(channel(*tree, QStringLiteral("cam-1"))), expected);
}

void tst_EMapSchemaUpgrade::serverUpgraded()
{
    const QString database = QStringLiteral("upgrade_%1").arg(++_databases);
    const QString address = _server->createDatabase(database);
    QVERIFY2(!address.isEmpty(), qPrintable(_server->error()));
    {
        auto tree = openTree(address);
        EMapTreeNode* floor = addMap(*tree, nullptr, QStringLiteral("Floor"));
        addChannel(*tree, floor, QStringLiteral("cam-1"), QStringLiteral("Door"), QPointF(1.5, 2));
        addChannel(*tree, floor, QStringLiteral("cam-2"), QStringLiteral("Desk"), QPointF(3, 4));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    // The database as the previous build left it: schema 1, without the columns.
    bool ok = false;
    // The reverse of the upgrade, done by hand: the four columns go and the marker returns to 1,
    // while the rows themselves stay.
    _server->psql(database,
                  QStringLiteral("ALTER TABLE items DROP COLUMN fov_direction, DROP COLUMN "
                                 "fov_angle, DROP COLUMN fov_range; ALTER TABLE maps DROP COLUMN "
                                 "fov_shown; UPDATE emap_meta SET value = '1' WHERE key = "
                                 "'schema_version'"),
                  &ok);
    QVERIFY2(ok, qPrintable(_server->error()));
    const QString rowsSql = QStringLiteral(
        "SELECT guid, map_guid, channel_id, name, pos_x, pos_y, sort_order FROM items ORDER BY "
        "guid");
    const QString rows = _server->psql(database, rowsSql);
    // Here each row ends with a newline, so two cameras give 2, without the extra one that the
    // SQLite test has to add.
    QCOMPARE(rows.count(u'\n'), 2);

    {
        auto tree = openTree(address);
        QCOMPARE(describeFov(channel(*tree, QStringLiteral("cam-2"))), QStringLiteral("0/60/100"));
        EMapTreeNode* cam = channel(*tree, QStringLiteral("cam-1"));
        QVERIFY(cam);
        // The angle is left alone on purpose, so that the last check finds two stored values
        // beside one default: 45/60/12.5.
        QVERIFY(cam->setData(EMapTreeNode::FovDirectionRole, 45.0));
        QVERIFY(cam->setData(EMapTreeNode::FovRangeRole, 12.5));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    QCOMPARE(_server
                 ->psql(database, QStringLiteral("SELECT value FROM emap_meta WHERE key = "
                                                 "'schema_version'"))
                 .trimmed(),
             QStringLiteral("2"));
    // The query leaves out the new columns, so the rows must be equal even after the upgrade and a
    // save with changed fields of view.
    QCOMPARE(_server->psql(database, rowsSql), rows);
    auto tree = openTree(address);
    QCOMPARE(describeFov(channel(*tree, QStringLiteral("cam-1"))), QStringLiteral("45/60/12.5"));
}

void tst_EMapSchemaUpgrade::serverDamagedMarkerRefused()
{
    const QString database = QStringLiteral("upgrade_%1").arg(++_databases);
    const QString address = _server->createDatabase(database);
    QVERIFY2(!address.isEmpty(), qPrintable(_server->error()));
    {
        auto tree = openTree(address);
        addMap(*tree, nullptr, QStringLiteral("Floor"));
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }
    bool ok = false;
    // Only fov_shown is removed; the three columns of items remain. One missing column has to be
    // enough for a refusal.
    _server->psql(database,
                  QStringLiteral("ALTER TABLE maps DROP COLUMN fov_shown; UPDATE emap_meta SET "
                                 "value = '2' WHERE key = 'schema_version'"),
                  &ok);
    QVERIFY2(ok, qPrintable(_server->error()));
    // For a server the message names the database, so that name is looked for and not the whole
    // address.
    QCOMPARE(refusedAsDamaged(address, database), QString());
    // Nothing was added to it.
    QCOMPARE(_server
                 ->psql(database, QStringLiteral("SELECT count(*) FROM "
                                                 "information_schema.columns WHERE "
                                                 "column_name LIKE 'fov_%'"))
                 .trimmed(),
             QStringLiteral("3"));
}

// The class with Q_OBJECT is declared in this source file, so the output of moc has to be included
// after it.
QTEST_MAIN(tst_EMapSchemaUpgrade)
#include "tst_emapschemaupgrade.moc"
