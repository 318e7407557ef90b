// Records of subtrees and putting them back: the place, the GUIDs, the refusals, the signals,
// what a save and a give-up make of a node put back, and the old value reported with an edit.
#include "treefixture.h"

#include <emapmodel.h>
#include <emapnoderecord.h>
#include <emaptree.h>
#include <emaptreenode.h>

#include <QSignalSpy>
#include <QTest>

using namespace TreeFixture;

// Exercises recording a subtree, deleting it and putting it back, plus the signal that reports an
// edit. Each test body builds its own tree in a temporary directory and takes the record while the
// node still exists, because the record is what outlives the deletion. restoreNode then gets the
// record with a parent and a row, and returns null when it refuses. The save test also opens a
// second tree on the same path to see what was really written.
class tst_EMapTreeRecord : public QObject
{
    Q_OBJECT

private slots:
    void putBackInItsPlace();
    void refused_data();
    void refused();
    void saveAndGiveUp_data();
    void saveAndGiveUp();
    void editReportsTheOldValue();
};

void tst_EMapTreeRecord::putBackInItsPlace()
{
    // Declared before the tree and so destroyed after it: the directory outlasts the tree that
    // uses the database in it.
    TestSupport::TempDir dir;
    EMapTree tree;
    tree.setDatabasePath(dir.databasePath());
    QVERIFY(tree.create());
    EMapTreeNode* hq = addMap(tree, nullptr, QStringLiteral("HQ"));
    // Added to HQ before Gate, so Floor has row 0 there, the row it is restored to below.
    EMapTreeNode* floor = addMap(tree, hq, QStringLiteral("Floor"));
    EMapTreeNode* stairs =
        addChannel(tree, floor, QStringLiteral("cam-9"), QStringLiteral("Stairs"), QPointF(3, 4));
    addChannel(tree, hq, QStringLiteral("cam-1"), QStringLiteral("Gate"));
    // Fields of view come back with the nodes too.
    QVERIFY(stairs->setData(EMapTreeNode::FovDirectionRole, 135.0));
    QVERIFY(stairs->setData(EMapTreeNode::FovRangeRole, 42.0));
    QVERIFY(floor->setData(EMapTreeNode::FieldsOfViewShownRole, true));
    // Taken after the last edit and before the deletion; both the tree and the model are measured
    // against it.
    const QStringList before = treeRows(tree.rootNode());
    // Copied out because floor must not be used once the deletion has been flushed.
    const QString guid = floor->guid();

    const EMapNodeRecord record = tree.record(floor);
    // Stairs is the one child; Gate hangs under HQ and is no part of this record.
    QCOMPARE(record.children.size(), 1);
    QVERIFY(tree.deleteNode(floor, false));
    flushDeletes();
    QVERIFY(!tree.findNode(guid, EMapTreeNode::GuidRole, nullptr));

    EMapModel model;
    // The model is filled while Floor is missing and updateModel is not called again, so its rows
    // can match only if it follows the restore by itself.
    model.updateModel(tree.rootNode());
    // Both spies start after the deletion, so they hear the restore alone.
    QSignalSpy aboutToAdd(&tree, &EMapTree::nodeAboutToBeAdded);
    QSignalSpy changed(&tree, &EMapTree::dataChanged);
    EMapTreeNode* back = tree.restoreNode(hq, 0, record);
    QVERIFY(back);
    QCOMPARE(back->guid(), guid);
    QCOMPARE(back->kind(), int(EMapTreeNode::KindHotRegion));
    QCOMPARE(back->row(), 0);
    QCOMPARE(treeRows(tree.rootNode()), before);
    QCOMPARE(modelRows(model), before);
    // One announcement covers the whole subtree: Stairs returns with Floor and gets none of its
    // own. Argument 1 is the row.
    QCOMPARE(aboutToAdd.size(), 1);
    QCOMPARE(aboutToAdd.first().at(1).toInt(), 0);
    QCOMPARE(changed.last().at(1).toInt(), int(EMapTree::StatusNodeAdded));
    // Found as any node is: by GUID, and its camera by channel.
    QCOMPARE(tree.findNode(guid, EMapTreeNode::GuidRole, nullptr), back);
    // The search starts at the restored node, so the camera has to be inside that subtree.
    EMapTreeNode* stairsBack =
        tree.findNode(QStringLiteral("cam-9"), EMapTreeNode::ChannelIdRole, back);
    QVERIFY(stairsBack);
    QCOMPARE(stairsBack->data(EMapTreeNode::FovDirectionRole).toDouble(), 135.0);
    QCOMPARE(stairsBack->data(EMapTreeNode::FovRangeRole).toDouble(), 42.0);
    QVERIFY(back->data(EMapTreeNode::FieldsOfViewShownRole).toBool());
    QVERIFY(tree._unsavedChanges);
}

void tst_EMapTreeRecord::refused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("GUID in the tree") << "guid";
    QTest::newRow("camera already on the map") << "channel";
    QTest::newRow("camera at the top level") << "camera top";
    QTest::newRow("hot region at the top level") << "region top";
    QTest::newRow("GIS map under a map") << "gis under";
    QTest::newRow("parent is a camera") << "camera parent";
    // Has no branch in refused(): the default record stays empty and is offered to HQ, a parent
    // that does take nodes.
    QTest::newRow("empty record") << "empty";
}

void tst_EMapTreeRecord::refused()
{
    QFETCH(QString, what);
    TestSupport::TempDir dir;
    EMapTree tree;
    tree.setDatabasePath(dir.databasePath());
    QVERIFY(tree.create());
    EMapTreeNode* hq = addMap(tree, nullptr, QStringLiteral("HQ"));
    EMapTreeNode* floor = addMap(tree, hq, QStringLiteral("Floor"));
    EMapTreeNode* gate = addChannel(tree, hq, QStringLiteral("cam-1"), QStringLiteral("Gate"));
    EMapTreeNode* gis = addGisMap(tree, QStringLiteral("Campus"), 1, 2, 3);
    // A branch below changes just what its case needs; what it leaves alone is an empty record and
    // HQ as the parent.
    EMapNodeRecord record;
    EMapTreeNode* parent = hq;
    if (what == QLatin1String("guid")) {
        // Floor stays in the tree, so the GUID in its record is still in use.
        record = tree.record(floor);
    } else if (what == QLatin1String("channel")) {
        record = tree.record(gate);
        // With a GUID that is not in use, the channel still held by Gate is the ground left for
        // refusing.
        record.guid = QStringLiteral("fresh");
    } else if (what == QLatin1String("camera top")) {
        record = tree.record(gate);
        // Deleting the original first frees its GUID and channel, so the refusal must come from
        // the place.
        QVERIFY(tree.deleteNode(gate, false));
        parent = nullptr;
    } else if (what == QLatin1String("region top")) {
        record = tree.record(floor);
        QVERIFY(tree.deleteNode(floor, false));
        parent = nullptr;
    } else if (what == QLatin1String("gis under")) {
        record = tree.record(gis);
        QVERIFY(tree.deleteNode(gis, false));
    } else if (what == QLatin1String("camera parent")) {
        record = tree.record(floor);
        QVERIFY(tree.deleteNode(floor, false));
        // Gate is a camera and stays in the tree; the same record came from under HQ, where it was
        // accepted.
        parent = gate;
    }
    // Counted after the branch has done its deleting, so a difference could come only from the
    // restore.
    const int count = tree.nodeCount();
    QVERIFY(!tree.restoreNode(parent, 0, record));
    QCOMPARE(tree.nodeCount(), count);
}

void tst_EMapTreeRecord::saveAndGiveUp_data()
{
    QTest::addColumn<bool>("savedBeforeDeleting");
    QTest::addColumn<bool>("savedAfterDeleting");
    QTest::addColumn<bool>("keptByGiveUp");
    // Held by the file when given up: kept. Not held (never saved, or saved as deleted): gone.
    QTest::newRow("stored, put back") << true << false << true;
    QTest::newRow("stored, deleted and saved, put back") << true << true << false;
    QTest::newRow("never saved, put back") << false << false << false;
}

// Deletes and restores the same node twice: the first round ends in a save, the second in a
// give-up.
void tst_EMapTreeRecord::saveAndGiveUp()
{
    QFETCH(bool, savedBeforeDeleting);
    QFETCH(bool, savedAfterDeleting);
    QFETCH(bool, keptByGiveUp);
    TestSupport::TempDir dir;
    EMapTree tree;
    tree.setDatabasePath(dir.databasePath());
    QVERIFY(tree.create());
    EMapTreeNode* hq = addMap(tree, nullptr, QStringLiteral("HQ"));
    addChannel(tree, hq, QStringLiteral("cam-0"), QStringLiteral("Lobby"));
    // Sits at row 1 between Lobby and Yard, so a restore at either end would show in the rows.
    EMapTreeNode* gate =
        addChannel(tree, hq, QStringLiteral("cam-1"), QStringLiteral("Gate"), QPointF(5, 6));
    addChannel(tree, hq, QStringLiteral("cam-2"), QStringLiteral("Yard"));
    if (savedBeforeDeleting)
        QVERIFY(tree.saveToDatabase());
    const QString guid = gate->guid();
    const EMapNodeRecord record = tree.record(gate);
    QVERIFY(tree.deleteNode(gate, false));
    if (savedAfterDeleting)
        QVERIFY(tree.saveToDatabase());
    QVERIFY(tree.restoreNode(hq, 1, record));

    // A save writes it back in its place.
    {
        EMapTree saved;
        saved.setDatabasePath(dir.databasePath());
        QVERIFY(tree.saveToDatabase());
        // Created after the save, so this tree shows what the file holds and not what the first
        // tree has in memory.
        QVERIFY(saved.create());
        QCOMPARE(treeRows(saved.rootNode()), treeRows(tree.rootNode()));
        // Taken back once more, unsaved, for the give-up below.
        EMapTreeNode* again = tree.findNode(guid, EMapTreeNode::GuidRole, nullptr);
        QVERIFY(tree.deleteNode(again, false));
        // The save above stored Gate in every case. Where it is expected to vanish, its deletion
        // must reach the file too, or the give-up would find it there and keep it.
        if (!keptByGiveUp)
            QVERIFY(tree.saveToDatabase());
        QVERIFY(tree.restoreNode(hq, 1, record));
    }
    tree.giveupSaving();
    flushDeletes();
    EMapTreeNode* found = tree.findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QCOMPARE(bool(found), keptByGiveUp);
    if (found) {
        QCOMPARE(found->row(), 1);
        QCOMPARE(found->position(), QPointF(5, 6));
    }
    QVERIFY(!tree._unsavedChanges);
}

void tst_EMapTreeRecord::editReportsTheOldValue()
{
    TestSupport::TempDir dir;
    EMapTree tree;
    tree.setDatabasePath(dir.databasePath());
    QVERIFY(tree.create());
    EMapTreeNode* hq = addMap(tree, nullptr, QStringLiteral("HQ"));
    EMapTreeNode* gate =
        addChannel(tree, hq, QStringLiteral("cam-1"), QStringLiteral("Gate"), QPointF(1, 2));
    // Connected after the nodes are added, so setting them up is not counted.
    QSignalSpy edited(&tree, &EMapTree::nodeDataEdited);
    QVERIFY(gate->setData(EMapTreeNode::PositionRole, QPointF(3, 4)));
    // The same position again succeeds but reports nothing, which is why three calls give two
    // signals.
    QVERIFY(gate->setData(EMapTreeNode::PositionRole, QPointF(3, 4)));
    QVERIFY(gate->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Gate 2")));
    QCOMPARE(edited.size(), 2);
    QCOMPARE(edited.at(0).at(1).toInt(), int(EMapTreeNode::PositionRole));
    // Argument 2 is the value before the edit: (1, 2), although the node is already at (3, 4).
    QCOMPARE(edited.at(0).at(2).toPointF(), QPointF(1, 2));
    QCOMPARE(edited.at(1).at(2).toString(), QStringLiteral("Gate"));
}

QTEST_MAIN(tst_EMapTreeRecord)
#include "tst_emaptreerecord.moc"
