// Saves that write only what changed since the tree was loaded or last saved: after any edit
// a save and a load give back exactly the tree in memory, rows the tree could not show stay
// as they were, a small edit writes a few rows, and conflicts and give-ups after such saves.
// Giving up after any edit yields the tree a fresh load gives, in place.
#include "savefixture.h"
#include "treefixture.h"

#include <emapmodel.h>
#include <paramsmgr.h>

#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace SaveFixture;

namespace {

// Rows the tree keeps without showing them: a map of an unknown kind under a shown room with
// an item of its own, an item of an unknown kind on a hot region, and a top-level map whose
// stored parent does not exist.
const char* const KeptRows[] = {
    "INSERT INTO maps (guid, parent_guid, kind, name, sort_order) "
    "VALUES ('kept-map', 'hot-1-1-in', 99, 'Kept', 50), ('kept-orphan', 'nowhere', 2, 'Orphan', 0)",
    "INSERT INTO items (guid, map_guid, kind, channel_id, name, sort_order) "
    "VALUES ('kept-map-cam', 'kept-map', 6, 'k1', 'Kept camera', 0), "
    "('kept-odd', 'hot-0-0', 99, 'k2', 'Odd item', 60)"};

// The rows that the tree does not show (the orphan it shows is checked by its stored parent).
QStringList keptRows(const QString& path)
{
    return query(
        path,
        QStringLiteral("SELECT guid || '|' || ifnull(parent_guid, '<null>') || '|' || kind || "
                       "'|' || name FROM maps WHERE guid LIKE 'kept-%' AND guid <> 'kept-orphan' "
                       "UNION ALL SELECT guid || '|' || map_guid || '|' || kind || '|' || name "
                       "FROM items WHERE guid LIKE 'kept-%' ORDER BY 1"));
}

QString orphansStoredParent(const QString& path)
{
    return query(path, QStringLiteral("SELECT ifnull(parent_guid, '<null>') FROM maps WHERE guid = "
                                      "'kept-orphan'"))
        .join(u',');
}

// A camera still in the tree whatever the random edits removed.
EMapTreeNode* someCamera(const EMapTree& tree)
{
    for (EMapTreeNode* n : allNodes(tree)) {
        if (n->kind() == EMapTreeNode::KindChannel)
            return n;
    }
    return nullptr;
}

qint64 storedRevision(const QString& path)
{
    return query(path, QStringLiteral("SELECT value FROM emap_meta WHERE key = 'revision'"))
        .value(0)
        .toLongLong();
}

EMapTreeNode* node(EMapTree& tree, const char* guid)
{
    return tree.findNode(QString::fromLatin1(guid), EMapTreeNode::GuidRole, nullptr);
}

// The rows that a save of tree writes into path (of a tree freshly loaded from it for null).
int writesOfSave(const QString& path, EMapTree* tree)
{
    EMapTree fresh;
    if (!tree) {
        fresh.setDatabasePath(path);
        if (!fresh.create())
            return -1;
        tree = &fresh;
    }
    if (!FaultTrigger::arm(path, 0, false) || !tree->saveToDatabase())
        return -1;
    const int writes = query(path, QStringLiteral("SELECT seen FROM zn_fault")).value(0).toInt();
    return FaultTrigger::disarm(path) ? writes : -1;
}

} // namespace

class tst_IncrementalSave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedTreeEqualsTreeInMemory_data();
    void storedTreeEqualsTreeInMemory();
    void conflictAfterIncrementalSave();
    void giveUpAfterIncrementalSave();
    void giveUpEqualsFreshLoad_data();
    void giveUpEqualsFreshLoad();

private:
    // The file of every case: the tree of buildTree() and the kept rows.
    void _writeFile();
    static void _edit(EMapTree& tree, const QString& edit);

    TestSupport::TempDir* _dir = nullptr;
};

void tst_IncrementalSave::init()
{
    _dir = new TestSupport::TempDir;
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 5000);
}

void tst_IncrementalSave::cleanup()
{
    znParamsMgr()->clearOverrides();
    delete _dir;
    _dir = nullptr;
}

void tst_IncrementalSave::_writeFile()
{
    EMapTree tree;
    tree.setDatabasePath(_dir->databasePath());
    QVERIFY(tree.create());
    buildTree(tree, 2, 2, 8);
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    for (const char* sql : KeptRows)
        QVERIFY(exec(_dir->databasePath(), QString::fromLatin1(sql)));
    QVERIFY(FaultTrigger::install(_dir->databasePath()));
}

void tst_IncrementalSave::_edit(EMapTree& tree, const QString& edit)
{
    if (edit == QLatin1String("camera moved")) {
        node(tree, "site-0-cam-3")->setData(EMapTreeNode::PositionRole, QPointF(-12.5, 7.125));
    } else if (edit == QLatin1String("map renamed")) {
        node(tree, "hot-1-0")->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    } else if (edit == QLatin1String("every field of a picture map")) {
        EMapTreeNode* map = node(tree, "hot-0-1-in");
        map->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Room \u4e8c"));
        map->setData(EMapTreeNode::ImagePathRole, QStringLiteral("other/room.png"));
        map->setData(EMapTreeNode::DescriptionRole, QStringLiteral("two\nlines"));
        map->setData(EMapTreeNode::PositionRole, QPointF(1.0 / 3, -2.0 / 7));
        map->setData(EMapTreeNode::ZoomRole, 4);
    } else if (edit == QLatin1String("every field of the GIS map")) {
        EMapTreeNode* map = node(tree, "site-2");
        map->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("City"));
        map->setData(EMapTreeNode::ExtraTextRole, QStringLiteral("district"));
        map->setData(EMapTreeNode::DescriptionRole, QStringLiteral("about"));
        map->setData(EMapTreeNode::PositionRole, QPointF(113.0000001, 23.9999999));
        map->setData(EMapTreeNode::ZoomRole, 17);
    } else if (edit == QLatin1String("camera's channel and name")) {
        EMapTreeNode* camera = node(tree, "hot-1-1-cam-0");
        camera->setData(EMapTreeNode::ChannelIdRole, QStringLiteral("id-other"));
        camera->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Other"));
    } else if (edit == QLatin1String("camera added")) {
        addChannel(tree, node(tree, "site-1"), QStringLiteral("new-cam"), QStringLiteral("id-new"),
                   QStringLiteral("New"), QPointF(3, 4));
    } else if (edit == QLatin1String("hot region added with cameras")) {
        EMapTreeNode* hot = addMap(tree, node(tree, "hot-0-0"), QStringLiteral("new-hot"),
                                   PZ_EMAP_CUSTOMIZED, QStringLiteral("New hot"), QPointF(9, 9));
        for (int c = 0; c < 3; ++c)
            addChannel(tree, hot, QStringLiteral("new-hot-cam-%1").arg(c),
                       QStringLiteral("id-nh-%1").arg(c), QStringLiteral("c%1").arg(c),
                       QPointF(c, c));
    } else if (edit == QLatin1String("first child removed, the others move up")) {
        tree.deleteNode(node(tree, "site-1")->childs(false).first(), false);
    } else if (edit == QLatin1String("two cameras removed, one after them renamed")) {
        EMapTreeNode* room = node(tree, "hot-1-0-in");
        tree.deleteNode(room->childs(false).at(0), false);
        tree.deleteNode(room->childs(false).at(0), false);
        room->childs(false).at(1)->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Third"));
    } else if (edit == QLatin1String("hot region removed with its subtree and kept row")) {
        tree.deleteMapNode(node(tree, "hot-0-0"), false);
    } else if (edit == QLatin1String("map removed with its kept map")) {
        tree.deleteMapNode(node(tree, "hot-1-1-in"), false);
    } else if (edit == QLatin1String("a third of the tree removed")) {
        tree.deleteMapNode(node(tree, "site-0"), false);
    } else if (edit == QLatin1String("camera moved to another map")) {
        // What a drag from one map to another does: the node goes, one with its GUID comes.
        tree.deleteNode(node(tree, "site-0-cam-0"), false);
        TreeFixture::flushDeletes();
        addChannel(tree, node(tree, "site-1"), QStringLiteral("site-0-cam-0"),
                   QStringLiteral("id-site-0-cam-0"), QStringLiteral("Moved"), QPointF(1, 2));
    } else if (edit == QLatin1String("GUID of a removed map taken by a camera")) {
        tree.deleteMapNode(node(tree, "hot-0-1-in"), false);
        TreeFixture::flushDeletes();
        addChannel(tree, node(tree, "site-1"), QStringLiteral("hot-0-1-in"), QStringLiteral("id-x"),
                   QStringLiteral("Was a map"), QPointF(1, 2));
    } else if (edit == QLatin1String("added and removed before the save")) {
        EMapTreeNode* camera =
            addChannel(tree, node(tree, "site-0"), QStringLiteral("brief"), QStringLiteral("id-b"),
                       QStringLiteral("Brief"), QPointF());
        camera->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Briefer"));
        tree.deleteNode(camera, false);
    } else if (edit == QLatin1String("top-level map with a stored parent renamed")) {
        node(tree, "kept-orphan")->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Found"));
    } else if (edit == QLatin1String("changed and changed back")) {
        EMapTreeNode* camera = node(tree, "site-1-cam-1");
        const QPointF was = camera->position();
        camera->setData(EMapTreeNode::PositionRole, QPointF(5, 5));
        camera->setData(EMapTreeNode::PositionRole, was);
    } else if (edit == QLatin1String("several edits")) {
        for (const char* each :
             {"camera moved", "map renamed", "camera added", "hot region added with cameras",
              "two cameras removed, one after them renamed", "every field of the GIS map",
              "hot region removed with its subtree and kept row", "camera moved to another map"})
            _edit(tree, QString::fromLatin1(each));
        // Edited after it was put on a map of its own: its first state is the stored one.
        node(tree, "site-1-cam-2")->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("A"));
        tree.deleteNode(node(tree, "site-1-cam-2"), false);
    } else if (edit == QLatin1String("every node changed")) {
        for (EMapTreeNode* n : allNodes(tree))
            n->setData(EMapTreeNode::DisplayNameRole, n->name() + QStringLiteral(" all"));
    }
}

void tst_IncrementalSave::storedTreeEqualsTreeInMemory_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("whole");           // the save rewrites the whole tree
    QTest::addColumn<QStringList>("keptGone"); // kept rows that go with the edit

    const QStringList none;
    for (const char* edit :
         {"camera moved", "map renamed", "every field of a picture map",
          "every field of the GIS map", "camera's channel and name", "camera added",
          "hot region added with cameras", "first child removed, the others move up",
          "two cameras removed, one after them renamed", "camera moved to another map",
          "GUID of a removed map taken by a camera", "added and removed before the save",
          "top-level map with a stored parent renamed", "changed and changed back", ""})
        QTest::newRow(*edit ? edit : "nothing changed")
            << QString::fromLatin1(edit) << false << none;
    QTest::newRow("hot region removed with its subtree and kept row")
        << "hot region removed with its subtree and kept row" << false
        << QStringList{QStringLiteral("kept-odd")};
    // The kept map's own item stays, as a full save keeps it: its map is not in the tree.
    QTest::newRow("map removed with its kept map")
        << "map removed with its kept map" << false << QStringList{QStringLiteral("kept-map")};
    QTest::newRow("a third of the tree removed")
        << "a third of the tree removed" << true << QStringList{QStringLiteral("kept-odd")};
    QTest::newRow("every node changed") << "every node changed" << true << none;
}

void tst_IncrementalSave::storedTreeEqualsTreeInMemory()
{
    QFETCH(QString, edit);
    QFETCH(bool, whole);
    QFETCH(QStringList, keptGone);

    _writeFile();
    const QString path = _dir->databasePath();
    QStringList kept = keptRows(path);
    QCOMPARE(kept.size(), 3);
    const int storedRows =
        query(path, QStringLiteral("SELECT (SELECT count(*) FROM maps) + (SELECT count(*) "
                                   "FROM items)"))
            .value(0)
            .toInt();

    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    // Shown below the sites; with "top-level map with a stored parent renamed" it is edited.
    QVERIFY(node(tree, "kept-orphan"));
    _edit(tree, edit);
    TreeFixture::flushDeletes();
    const qint64 revision = storedRevision(path);
    QVERIFY(FaultTrigger::arm(path, 0, false)); // counts the rows written, fails none
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    const int writes = query(path, QStringLiteral("SELECT seen FROM zn_fault")).value(0).toInt();
    QVERIFY(FaultTrigger::disarm(path));
    QCOMPARE(storedRevision(path), revision + 1);
    if (whole)
        QVERIFY2(writes >= storedRows + tree.nodeCount(), qPrintable(QString::number(writes)));
    else
        QVERIFY2(writes < storedRows / 2, qPrintable(QString::number(writes)));

    QCOMPARE(storedTree(path), snapshot(tree));
    for (const QString& guid : std::as_const(keptGone))
        kept.removeIf([&guid](const QString& row) { return row.startsWith(guid + u'|'); });
    QCOMPARE(keptRows(path), kept);
    QCOMPARE(orphansStoredParent(path), QStringLiteral("nowhere"));
    QCOMPARE(integrityCheck(path), QStringLiteral("ok"));

    // The next save starts from this one: a further edit lands on top of it.
    smallEdit(tree, 1);
    TreeFixture::flushDeletes();
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QCOMPARE(storedRevision(path), revision + 2);
    QCOMPARE(storedTree(path), snapshot(tree));
    QCOMPARE(keptRows(path), kept);
    QCOMPARE(orphansStoredParent(path), QStringLiteral("nowhere"));
}

void tst_IncrementalSave::conflictAfterIncrementalSave()
{
    _writeFile();
    const QString path = _dir->databasePath();
    EMapTree first;
    first.setDatabasePath(path);
    QVERIFY(first.create());
    EMapTree second;
    second.setDatabasePath(path);
    QVERIFY(second.create());

    smallEdit(first, 1);
    QVERIFY2(first.saveToDatabase(), qPrintable(first.lastError()));
    const QStringList firstTree = snapshot(first);
    const QStringList stored = dumpDatabase(path);

    // The second still holds the tree before the first's save: its save would undo it.
    smallEdit(second, 2);
    const QStringList secondEdits = snapshot(second);
    QVERIFY(!second.saveToDatabase());
    QCOMPARE(second.lastError(), EMapStore::conflictMessage());
    QCOMPARE(dumpDatabase(path), stored);
    QCOMPARE(snapshot(second), secondEdits);
    QVERIFY(second._unsavedChanges);

    second.giveupSaving();
    TreeFixture::flushDeletes();
    QCOMPARE(snapshot(second), firstTree);
    smallEdit(second, 2);
    QVERIFY2(second.saveToDatabase(), qPrintable(second.lastError()));
    QCOMPARE(storedTree(path), snapshot(second));

    // Now the first is behind, also for a save of one field.
    const QStringList secondTree = dumpDatabase(path);
    someCamera(first)->setData(EMapTreeNode::PositionRole, QPointF(1, 1));
    QVERIFY(!first.saveToDatabase());
    QCOMPARE(first.lastError(), EMapStore::conflictMessage());
    QCOMPARE(dumpDatabase(path), secondTree);
}

void tst_IncrementalSave::giveUpAfterIncrementalSave()
{
    _writeFile();
    const QString path = _dir->databasePath();
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    smallEdit(tree, 1);
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    const QStringList saved = snapshot(tree);
    const QStringList stored = dumpDatabase(path);

    // Edits of every kind, given up: the tree is the saved one again, the file untouched.
    smallEdit(tree, 2);
    _edit(tree, QStringLiteral("hot region removed with its subtree and kept row"));
    _edit(tree, QStringLiteral("every field of the GIS map"));
    tree.giveupSaving();
    TreeFixture::flushDeletes();
    QCOMPARE(snapshot(tree), saved);
    QCOMPARE(dumpDatabase(path), stored);

    // What was given up is not written by the next save: only the new edit is.
    someCamera(tree)->setData(EMapTreeNode::PositionRole, QPointF(-1, -1));
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QCOMPARE(storedTree(path), snapshot(tree));
    QVERIFY(node(tree, "hot-0-0"));
    QVERIFY(keptRows(path).contains(QStringLiteral("kept-odd|hot-0-0|99|Odd item")));
}

void tst_IncrementalSave::giveUpEqualsFreshLoad_data()
{
    storedTreeEqualsTreeInMemory_data();
    QTest::newRow("several edits") << "several edits" << false << QStringList();
}

void tst_IncrementalSave::giveUpEqualsFreshLoad()
{
    QFETCH(QString, edit);

    _writeFile();
    const QString path = _dir->databasePath();
    const QStringList fresh = storedTree(path);
    const QStringList kept = keptRows(path);
    // What a save right after a fresh load writes (the rows whose stored order is not their
    // place), counted on a copy.
    const QString copy = _dir->filePath(QStringLiteral("copy.sqlite"));
    QVERIFY(exec(path, QStringLiteral("VACUUM INTO '%1'").arg(copy)));
    const int freshWrites = writesOfSave(copy, nullptr);
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    QHash<QString, QPointer<EMapTreeNode>> loaded;
    for (EMapTreeNode* n : allNodes(tree))
        loaded.insert(n->guid(), n);
    _edit(tree, edit);
    // The stored nodes the edit left in the tree survive the give-up as they are.
    QHash<QString, QPointer<EMapTreeNode>> survivors;
    for (EMapTreeNode* n : allNodes(tree)) {
        if (loaded.value(n->guid()) == n)
            survivors.insert(n->guid(), n);
    }
    EMapModel model;
    model.updateModel(tree.rootNode());
    QSignalSpy reloading(&tree, &EMapTree::aboutToReload);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy statuses(&tree, &EMapTree::dataChanged);

    tree.giveupSaving();
    QVERIFY(!tree._unsavedChanges);
    QCOMPARE(snapshot(tree), fresh);
    QCOMPARE(reloading.count(), 0);
    QCOMPARE(resets.count(), 0);
    for (const QList<QVariant>& status : std::as_const(statuses))
        QCOMPARE(status.at(1).toInt(), int(EMapTree::StatusDataChanged));
    // The model followed row by row.
    QCOMPARE(TreeFixture::modelRows(model), TreeFixture::treeRows(tree.rootNode()));
    TreeFixture::flushDeletes();
    for (auto it = survivors.cbegin(); it != survivors.cend(); ++it) {
        QVERIFY2(it.value(), qPrintable(it.key()));
        QCOMPARE(node(tree, qPrintable(it.key())), it.value().data());
    }
    // Every node is found again by its GUID and its channel, and is live.
    QCOMPARE(tree.nodeCount(), int(fresh.size()));
    for (EMapTreeNode* n : allNodes(tree)) {
        QVERIFY(tree.isInTree(n));
        QCOMPARE(tree.findNode(n->guid(), EMapTreeNode::GuidRole, nullptr), n);
        if (n->kind() == EMapTreeNode::KindChannel)
            QCOMPARE(tree.findNode(n->channelId(), EMapTreeNode::ChannelIdRole, n->parentNode()),
                     n);
    }
    QCOMPARE(TreeFixture::modelRows(model), TreeFixture::treeRows(tree.rootNode()));

    // Nothing given up is written: the next save writes what it writes after a fresh load.
    QCOMPARE(writesOfSave(path, &tree), freshWrites);
    QCOMPARE(storedTree(path), fresh);
    QCOMPARE(keptRows(path), kept);
    QCOMPARE(orphansStoredParent(path), QStringLiteral("nowhere"));
}

QTEST_MAIN(tst_IncrementalSave)
#include "tst_incrementalsave.moc"
