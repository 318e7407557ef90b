// The map database on a PostgreSQL server shared by several workstations: round trips,
// refused addresses and databases, atomic and checked saves, killed clients, notifications
// of other workstations' saves. Runs against a private server started for the test.
#include "hostilerows.h"
#include "treefixture.h"

#include <channeldirectory.h>
#include <emapstore.h>
#include <paramsmgr.h>
#include <pgemapstore.h>
#include <pgtestserver.h>
#include <sqliteemapstore.h>

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace TreeFixture;

namespace {

// Everything stored about a tree, with every digit, in display order.
QString describe(const EMapTreeNode* node, int depth = 0)
{
    QString out;
    for (const EMapTreeNode* child : node->childs(false)) {
        out += QString(depth * 2, u' ') +
               QStringLiteral("%1 %2 %3 %4 (%5,%6) z%7 [%8] [%9] [%10]\n")
                   .arg(child->kind())
                   .arg(child->guid(), child->name(), child->channelId(),
                        QString::number(child->position().x(), 'g', 17),
                        QString::number(child->position().y(), 'g', 17))
                   .arg(child->zoom())
                   .arg(child->imagePath(), child->description(), child->extraText());
        out += describe(child, depth + 1);
    }
    return out;
}

void buildSample(EMapTree& tree)
{
    EMapTreeNode* floor =
        addMap(tree, nullptr, QStringLiteral("Floor \u4e00"), QStringLiteral("/maps/floor.png"));
    EMapTreeNode* lab = addMap(tree, floor, QStringLiteral("Lab"), QStringLiteral("lab.png"),
                               QPointF(-120.123456789012, 33.25));
    addChannel(tree, floor, QStringLiteral("cam-1"), QStringLiteral("Hall"), QPointF(10, -20));
    addChannel(tree, floor, QStringLiteral("cam-2"), QStringLiteral("O'Brien's \"east\"; --"),
               QPointF(30, 40));
    addChannel(tree, lab, QStringLiteral("cam-3"), QStringLiteral("Bench"), QPointF(-1.5, 2.5));
    EMapTreeNode* city = addGisMap(tree, QStringLiteral("City"), 113.2750123456789, 23.117, 15);
    city->setData(EMapTreeNode::ExtraTextRole, QStringLiteral("district 9"));
    city->setData(EMapTreeNode::DescriptionRole, QStringLiteral("line one\nline two"));
    addChannel(tree, city, QStringLiteral("cam-4"), QStringLiteral("Square"),
               QPointF(113.2641, 23.1291));
    addMap(tree, city, QStringLiteral("Station"), QString(), QPointF(113.3, 23.2));
}

// The child process of killedDuringSave: saves a tree of many nodes again and again, every
// node named after the revision it is saved as, until it is killed.
int saveForever(const QString& address)
{
    EMapTree tree;
    tree.setDatabasePath(address);
    if (!tree.create()) {
        std::fprintf(stderr, "%s\n", qPrintable(tree.lastError()));
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        const QString name = QStringLiteral("gen %1").arg(tree.loadedRevision() + 1);
        QVector<EMapTreeNode*> pending = tree.rootNode()->childs(false);
        while (!pending.isEmpty()) {
            EMapTreeNode* node = pending.takeLast();
            node->setData(EMapTreeNode::DisplayNameRole, name);
            pending += node->childs(false);
        }
        if (!tree.saveToDatabase())
            tree.giveupSaving();
    }
}

} // namespace

class tst_PgEMapStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roundTrip();
    void addressRefused_data();
    void addressRefused();
    void databaseRefused_data();
    void databaseRefused();
    void failedSaveLeavesServerTree();
    void twoClientsSaveInTurn();
    void killedDuringSave();
    void serverRestart();
    void channelList();
    void unplaceableRowsAreKept_data();
    void unplaceableRowsAreKept();
    void outsideWritesAreCounted_data();
    void outsideWritesAreCounted();
    void savesWriteWhatChanged();

private:
    // The map and item rows that the last committed save wrote (those of its transaction).
    int _rowsOfLastSave();
    // Every column of every map and item row, NULL marked, one row a line.
    QString dumpRows(const QString& database);
    // Maps, items and the revision as stored, one row a line, read through psql.
    QString dump(const QString& database);

    std::unique_ptr<TestSupport::PgTestServer> _server;
    QString _database;
    QString _address;
    int _databases = 0;
};

void tst_PgEMapStore::initTestCase()
{
    _server = std::make_unique<TestSupport::PgTestServer>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->error()));
}

void tst_PgEMapStore::cleanupTestCase()
{
    _server.reset();
}

void tst_PgEMapStore::init()
{
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 2000);
    _database = QStringLiteral("emap_%1").arg(++_databases);
    _address = _server->createDatabase(_database);
    QVERIFY2(!_address.isEmpty(), qPrintable(_server->error()));
}

void tst_PgEMapStore::cleanup()
{
    znParamsMgr()->clearOverrides();
}

QString tst_PgEMapStore::dump(const QString& database)
{
    bool ok = false;
    const QString rows = _server->psql(
        database,
        QStringLiteral("SELECT m.guid, m.parent_guid, m.kind, m.name, m.center_lng, m.pos_x, "
                       "m.sort_order FROM maps m ORDER BY guid; SELECT * FROM items ORDER BY guid; "
                       "SELECT value FROM emap_meta WHERE key = 'revision'"),
        &ok);
    return ok ? rows : QStringLiteral("<psql failed: %1>").arg(_server->error());
}

QString tst_PgEMapStore::dumpRows(const QString& database)
{
    bool ok = false;
    const QString rows = _server->psql(
        database,
        QStringLiteral("SELECT guid, coalesce(parent_guid, '<null>'), kind, name, image_path, "
                       "description, extra_text, center_lng, center_lat, zoom, pos_x, pos_y, "
                       "sort_order FROM maps ORDER BY guid; SELECT * FROM items ORDER BY guid"),
        &ok);
    return ok ? rows : QStringLiteral("<psql failed: %1>").arg(_server->error());
}

void tst_PgEMapStore::roundTrip()
{
    EMapTree tree;
    tree.setDatabasePath(_address);
    QVERIFY2(tree.create(), qPrintable(tree.lastError()));
    QCOMPARE(tree.loadedRevision(), 0);
    buildSample(tree);
    const QString before = describe(tree.rootNode());
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QVERIFY(!tree._unsavedChanges);
    QCOMPARE(tree.loadedRevision(), 1);

    EMapTree reopened;
    reopened.setDatabasePath(_address);
    QVERIFY2(reopened.create(), qPrintable(reopened.lastError()));
    QCOMPARE(describe(reopened.rootNode()), before);
    QCOMPARE(reopened.loadedRevision(), 1);
    QCOMPARE(
        _server->psql(_database, QStringLiteral("SELECT value FROM emap_meta WHERE key IN "
                                                "('application', 'schema_version') ORDER BY key")),
        QStringLiteral("zn-emap\n%1\n").arg(SqliteEMapStore::SchemaVersion));

    // Deletions are saved too.
    EMapTreeNode* lab =
        reopened.findNode(QStringLiteral("Lab"), EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(reopened.deleteMapNode(lab, false));
    QVERIFY2(reopened.saveToDatabase(), qPrintable(reopened.lastError()));
    EMapTree third;
    third.setDatabasePath(_address);
    QVERIFY(third.create());
    QCOMPARE(describe(third.rootNode()), describe(reopened.rootNode()));
    QVERIFY(!third.findNode(QStringLiteral("cam-3"), EMapTreeNode::ChannelIdRole, nullptr));
}

void tst_PgEMapStore::addressRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");

    QTest::newRow("password in the address") << "postgresql://emap:hunter2secret@127.0.0.1:%1/emap"
                                             << "password";
    QTest::newRow("password as an option")
        << "postgresql://emap@127.0.0.1:%1/emap?password=hunter2secret"
        << "password";
    QTest::newRow("password after a refused option")
        << "postgresql://emap@127.0.0.1:%1/emap?Bad=1&password=hunter2secret"
        << "option";
    QTest::newRow("option smuggling another setting")
        << "postgresql://emap@127.0.0.1:%1/emap?sslmode=disable;user=postgres"
        << "option";
    QTest::newRow("no server there") << "postgresql://emap@127.0.0.1:1/emap"
                                     << "Cannot connect";
    QTest::newRow("unknown database") << "postgresql://emap@127.0.0.1:%1/nowhere"
                                      << "Cannot connect";
}

void tst_PgEMapStore::addressRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, message);

    EMapTree tree;
    tree.setDatabasePath(address.contains(QLatin1String("%1")) ? address.arg(_server->port())
                                                               : address);
    QVERIFY(!tree.create());
    QVERIFY2(tree.lastError().contains(message), qPrintable(tree.lastError()));
    // A password is never repeated back.
    QVERIFY2(!tree.lastError().contains(QLatin1String("hunter2")), qPrintable(tree.lastError()));
    QVERIFY(tree.rootNode()->childs(false).isEmpty());
    addMap(tree, nullptr, QStringLiteral("Floor"));
    QVERIFY(!tree.saveToDatabase());
    QVERIFY(tree._unsavedChanges);
}

void tst_PgEMapStore::databaseRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    QTest::newRow("another program's database") << "CREATE TABLE invoices(id INTEGER, total REAL)"
                                                << "is not a map database";
    QTest::newRow("newer schema")
        << "UPDATE emap_meta SET value = '99' WHERE key = 'schema_version'"
        << "newer version";
}

void tst_PgEMapStore::databaseRefused()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);

    if (sql.startsWith(QLatin1String("UPDATE"))) {
        EMapTree first;
        first.setDatabasePath(_address);
        QVERIFY(first.create());
        buildSample(first);
        QVERIFY(first.saveToDatabase());
    }
    bool ok = false;
    _server->psql(_database, sql, &ok);
    QVERIFY2(ok, qPrintable(_server->error()));
    const QString before = dump(_database);

    EMapTree tree;
    tree.setDatabasePath(_address);
    QVERIFY(!tree.create());
    QVERIFY2(tree.lastError().contains(message), qPrintable(tree.lastError()));
    addMap(tree, nullptr, QStringLiteral("Floor"));
    QVERIFY(!tree.saveToDatabase());
    QCOMPARE(dump(_database), before);
}

void tst_PgEMapStore::failedSaveLeavesServerTree()
{
    EMapTree tree;
    tree.setDatabasePath(_address);
    QVERIFY(tree.create());
    buildSample(tree);
    QVERIFY(tree.saveToDatabase());
    const QString stored = dump(_database);

    // The server refuses one row late in the save, after the old rows were deleted.
    bool ok = false;
    _server->psql(_database,
                  QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                                 "RAISE EXCEPTION 'refused by the test'; END $$ LANGUAGE plpgsql; "
                                 "CREATE TRIGGER refuse BEFORE INSERT ON items FOR EACH ROW "
                                 "WHEN (NEW.channel_id = 'cam-bad') EXECUTE FUNCTION refuse()"),
                  &ok);
    QVERIFY2(ok, qPrintable(_server->error()));
    EMapTreeNode* floor = tree.rootNode()->childs(false).first();
    floor->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Edited"));
    addChannel(tree, floor, QStringLiteral("cam-bad"), QStringLiteral("Refused"));
    const QString edited = describe(tree.rootNode());

    QVERIFY(!tree.saveToDatabase());
    QVERIFY2(tree.lastError().contains(QLatin1String("refused by the test")),
             qPrintable(tree.lastError()));
    QVERIFY(tree._unsavedChanges);
    QCOMPARE(describe(tree.rootNode()), edited);
    QCOMPARE(dump(_database), stored);
    QCOMPARE(tree.loadedRevision(), 1);

    // Once the server accepts it, the same edits save.
    _server->psql(_database, QStringLiteral("DROP TRIGGER refuse ON items"), &ok);
    QVERIFY(ok);
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    EMapTree reopened;
    reopened.setDatabasePath(_address);
    QVERIFY(reopened.create());
    QCOMPARE(describe(reopened.rootNode()), edited);
}

void tst_PgEMapStore::twoClientsSaveInTurn()
{
    {
        EMapTree seed;
        seed.setDatabasePath(_address);
        QVERIFY(seed.create());
        buildSample(seed);
        QVERIFY(seed.saveToDatabase());
    }
    EMapTree first;
    first.setDatabasePath(_address);
    QVERIFY(first.create());
    EMapTree second;
    second.setDatabasePath(_address);
    QVERIFY(second.create());
    QSignalSpy firstHeard(&first, &EMapTree::changedElsewhere);
    QSignalSpy secondHeard(&second, &EMapTree::changedElsewhere);

    first.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                     QStringLiteral("First's name"));
    QVERIFY2(first.saveToDatabase(), qPrintable(first.lastError()));
    const QString firstTree = describe(first.rootNode());
    const QString stored = dump(_database);

    QVERIFY(secondHeard.wait(5000));
    QCOMPARE(secondHeard.count(), 1);

    EMapTreeNode* city = second.rootNode()->childs(false).last();
    addChannel(second, city, QStringLiteral("cam-9"), QStringLiteral("Second's camera"));
    const QString secondEdits = describe(second.rootNode());
    QVERIFY(!second.saveToDatabase());
    QCOMPARE(second.lastError(), EMapStore::conflictMessage());
    QVERIFY(second._unsavedChanges);
    QCOMPARE(describe(second.rootNode()), secondEdits);
    QCOMPARE(dump(_database), stored);

    // Giving up loads the first's save; after that the second saves again.
    second.giveupSaving();
    QCOMPARE(describe(second.rootNode()), firstTree);
    addChannel(second, second.rootNode()->childs(false).last(), QStringLiteral("cam-9"),
               QStringLiteral("Second's camera"));
    QVERIFY2(second.saveToDatabase(), qPrintable(second.lastError()));
    QVERIFY(firstHeard.wait(5000));
    // Nobody hears their own saves.
    QCOMPARE(firstHeard.count(), 1);
    QTest::qWait(0);
    QCOMPARE(secondHeard.count(), 1);
}

void tst_PgEMapStore::killedDuringSave()
{
    {
        EMapTree seed;
        seed.setDatabasePath(_address);
        QVERIFY(seed.create());
        for (int m = 0; m < 10; ++m) {
            EMapTreeNode* map = addMap(seed, nullptr, QStringLiteral("gen 1"));
            for (int c = 0; c < 10; ++c)
                addChannel(seed, map, QStringLiteral("cam-%1").arg(c), QStringLiteral("gen 1"));
        }
        QVERIFY(seed.saveToDatabase());
    }
    const int maps = 10;
    const int items = 10 * 10;

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(_server->port());
    db.setUserName(QStringLiteral("emap"));
    db.setDatabaseName(_database);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));

    qint64 firstRevision = 0;
    qint64 revision = 0;
    for (int round = 0; round < 200; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--save-forever"), _address});
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        // Somewhere in the first saves, often in the middle of one.
        QThread::usleep(QRandomGenerator::global()->bounded(50000));
        child.kill();
        QVERIFY(child.waitForFinished(10000));

        // Exactly one whole save: every row carries the name of the stored revision.
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral(
            "SELECT (SELECT value FROM emap_meta WHERE key = 'revision'), "
            "(SELECT count(*) FROM maps), (SELECT count(*) FROM items), "
            "(SELECT string_agg(DISTINCT name, ',') FROM (SELECT name FROM maps UNION ALL "
            "SELECT name FROM items) names)")));
        QVERIFY(q.next());
        revision = q.value(0).toLongLong();
        if (round == 0)
            firstRevision = revision;
        QCOMPARE(q.value(1).toInt(), maps);
        QCOMPARE(q.value(2).toInt(), items);
        QCOMPARE(q.value(3).toString(), QStringLiteral("gen %1").arg(revision));
    }
    // Saves landed between the kills, and kills fell in the middle of saves (the server
    // rolled those back when the connection went).
    QVERIFY(revision > firstRevision);
    const QString interrupted =
        QStringLiteral("unexpected EOF on client connection with an open transaction");
    const int torn = int(_server->serverLog().count(interrupted));
    QVERIFY(torn > 0);
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void tst_PgEMapStore::serverRestart()
{
    EMapTree tree;
    tree.setDatabasePath(_address);
    QVERIFY(tree.create());
    buildSample(tree);
    QVERIFY(tree.saveToDatabase());
    EMapTree other;
    other.setDatabasePath(_address);
    QVERIFY(other.create());

    QVERIFY2(_server->restart(), qPrintable(_server->error()));
    // Both connect again on their next statement and listen again.
    tree.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                    QStringLiteral("After the restart"));
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QVERIFY(!other.saveToDatabase());
    QCOMPARE(other.lastError(), EMapStore::conflictMessage());
    other.giveupSaving();
    QSignalSpy heard(&other, &EMapTree::changedElsewhere);
    tree.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                    QStringLiteral("Again"));
    QVERIFY(tree.saveToDatabase());
    QVERIFY(heard.wait(5000));
}

void tst_PgEMapStore::channelList()
{
    QVector<ChannelRecord> channels(3);
    for (int i = 0; i < channels.size(); ++i) {
        channels[i].id = QStringLiteral("cam-%1").arg(i);
        channels[i].name = QStringLiteral("Camera '%1'").arg(i);
        channels[i].device = QStringLiteral("NVR");
        channels[i].group = QStringLiteral("HQ");
        channels[i].streamUrl = QStringLiteral("rtsp://nvr/%1").arg(i);
    }
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(channels, &error, _address), qPrintable(error));
    QVector<ChannelRecord> loaded;
    QVERIFY2(ChannelDirectory::load(&loaded, &error, _address, 1000), qPrintable(error));
    QCOMPARE(loaded.size(), 3);
    QCOMPARE(loaded.at(1).name, QStringLiteral("Camera '1'"));
    ChannelRecord found;
    QVERIFY(ChannelDirectory::find(QStringLiteral("cam-2"), &found, &error, _address));
    QCOMPARE(found.streamUrl, QStringLiteral("rtsp://nvr/2"));
}

void tst_PgEMapStore::unplaceableRowsAreKept_data()
{
    HostileRows::addData();
}

void tst_PgEMapStore::unplaceableRowsAreKept()
{
    QFETCH(QString, rows);
    QFETCH(int, shown);

    {
        EMapTree schema;
        schema.setDatabasePath(_address);
        QVERIFY2(schema.create(), qPrintable(schema.lastError()));
    }
    bool ok = false;
    _server->psql(_database, rows, &ok);
    QVERIFY2(ok, qPrintable(_server->error()));
    const QString stored = dumpRows(_database);

    for (int round = 0; round < 2; ++round) {
        EMapTree tree;
        tree.setDatabasePath(_address);
        QVERIFY2(tree.create(), qPrintable(tree.lastError()));
        QCOMPARE(tree.nodeCount(), shown);
        QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
        QCOMPARE(dumpRows(_database), stored);
    }
}

void tst_PgEMapStore::outsideWritesAreCounted_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("oldDatabase");

    for (bool old : {false, true}) {
        const char* database = old ? ", database created before writes were counted" : "";
        QTest::addRow("UPDATE maps%s", database)
            << "UPDATE maps SET name = 'Outside' WHERE name = 'Lab'" << old;
        QTest::addRow("INSERT INTO items%s", database)
            << "INSERT INTO items (guid, map_guid, kind, channel_id, name) "
               "SELECT 'outside-cam', guid, 6, 'cam-77', 'Outside' FROM maps WHERE name = 'Lab'"
            << old;
        QTest::addRow("DELETE FROM items%s", database)
            << "DELETE FROM items WHERE channel_id = 'cam-3'" << old;
    }
}

void tst_PgEMapStore::outsideWritesAreCounted()
{
    QFETCH(QString, sql);
    QFETCH(bool, oldDatabase);

    {
        EMapTree seed;
        seed.setDatabasePath(_address);
        QVERIFY(seed.create());
        buildSample(seed);
        QVERIFY(seed.saveToDatabase());
    }
    bool ok = false;
    const QString triggersSql =
        QStringLiteral("SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal");
    if (oldDatabase) {
        _server->psql(_database,
                      QStringLiteral("DROP TRIGGER emap_count_maps ON maps; "
                                     "DROP TRIGGER emap_count_items ON items; "
                                     "DROP FUNCTION emap_count_write()"),
                      &ok);
        QVERIFY2(ok, qPrintable(_server->error()));
        QCOMPARE(_server->psql(_database, triggersSql), QStringLiteral("0\n"));
    }
    EMapTree first;
    first.setDatabasePath(_address);
    QVERIFY2(first.create(), qPrintable(first.lastError()));
    QCOMPARE(_server->psql(_database, triggersSql), QStringLiteral("2\n"));
    EMapTree second;
    second.setDatabasePath(_address);
    QVERIFY(second.create());
    QSignalSpy firstHeard(&first, &EMapTree::changedElsewhere);
    QSignalSpy secondHeard(&second, &EMapTree::changedElsewhere);
    EMapTreeNode* city = first.rootNode()->childs(false).last();
    addChannel(first, city, QStringLiteral("cam-9"), QStringLiteral("Edit made here"));

    // An administrator writes through psql.
    _server->psql(_database, sql, &ok);
    QVERIFY2(ok, qPrintable(_server->error()));
    const QString stored = dump(_database);
    QTRY_COMPARE_WITH_TIMEOUT(firstHeard.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(secondHeard.count(), 1, 10000);

    QVERIFY(!first.saveToDatabase());
    QCOMPARE(first.lastError(), EMapStore::conflictMessage());
    QCOMPARE(dump(_database), stored);

    // The other workstation, without edits, loads the change and saves on top of it.
    second.giveupSaving();
    EMapTree fresh;
    fresh.setDatabasePath(_address);
    QVERIFY(fresh.create());
    QCOMPARE(describe(second.rootNode()), describe(fresh.rootNode()));
    second.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                      QStringLiteral("Second's name"));
    QVERIFY2(second.saveToDatabase(), qPrintable(second.lastError()));
}

int tst_PgEMapStore::_rowsOfLastSave()
{
    return _server
        ->psql(_database,
               QStringLiteral("SELECT (SELECT count(*) FROM maps WHERE xmin = r.xmin) + "
                              "(SELECT count(*) FROM items WHERE xmin = r.xmin) FROM emap_meta r "
                              "WHERE key = 'revision'"))
        .trimmed()
        .toInt();
}

void tst_PgEMapStore::savesWriteWhatChanged()
{
    {
        EMapTree seed;
        seed.setDatabasePath(_address);
        QVERIFY(seed.create());
        for (int m = 0; m < 4; ++m) {
            EMapTreeNode* map = addMap(seed, nullptr, QStringLiteral("Floor %1").arg(m));
            addMap(seed, map, QStringLiteral("Room %1").arg(m), QString(), QPointF(m, m));
            for (int c = 0; c < 10; ++c)
                addChannel(seed, map, QStringLiteral("cam-%1-%2").arg(m).arg(c),
                           QStringLiteral("Camera %1").arg(c), QPointF(c, -c));
        }
        QVERIFY(seed.saveToDatabase());
    }
    EMapTree tree;
    tree.setDatabasePath(_address);
    QVERIFY(tree.create());
    EMapTree other;
    other.setDatabasePath(_address);
    QVERIFY(other.create());
    const auto reloaded = [this]() {
        EMapTree fresh;
        fresh.setDatabasePath(_address);
        return fresh.create() ? describe(fresh.rootNode()) : fresh.lastError();
    };
    const auto floor = [&tree](int m) { return tree.rootNode()->childs(false).at(m); };

    // One moved camera: one row.
    floor(1)->childs(false).at(5)->setData(EMapTreeNode::PositionRole, QPointF(0.125, 9));
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QCOMPARE(_rowsOfLastSave(), 1);
    QCOMPARE(reloaded(), describe(tree.rootNode()));

    // A rename, a camera added and the first child of a map removed (its room with it; the
    // others move up): the renamed map, the new camera and the ten moved.
    floor(0)->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Ground"));
    addChannel(tree, floor(2), QStringLiteral("cam-new"), QStringLiteral("New"), QPointF(1, 2));
    QVERIFY(tree.deleteMapNode(floor(3)->childs(false).first(), false));
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QCOMPARE(_rowsOfLastSave(), 12);
    QCOMPARE(reloaded(), describe(tree.rootNode()));
    const QString stored = dumpRows(_database);

    // The other workstation's tree is two saves behind: its save of one field is refused.
    other.rootNode()->childs(false).first()->setData(EMapTreeNode::ZoomRole, 3);
    QVERIFY(!other.saveToDatabase());
    QCOMPARE(other.lastError(), EMapStore::conflictMessage());
    QCOMPARE(dumpRows(_database), stored);

    // Edits given up are not written by the next save.
    floor(2)->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Given up"));
    QVERIFY(tree.deleteMapNode(floor(1), false));
    tree.giveupSaving();
    QCOMPARE(describe(tree.rootNode()), reloaded());
    floor(1)->childs(false).at(2)->setData(EMapTreeNode::PositionRole, QPointF(-3, 3));
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QCOMPARE(_rowsOfLastSave(), 1);
    QCOMPARE(reloaded(), describe(tree.rootNode()));
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0) {
        QCoreApplication app(argc, argv);
        return saveForever(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    tst_PgEMapStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgemapstore.moc"
