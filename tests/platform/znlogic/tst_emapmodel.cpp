// The map-tree item model: its shape over a tree and how it follows additions, renames,
// removals, reloads and look-ups without ever holding a destroyed node.
#include <emapmodel.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>
#include <testsupport.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QEvent>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <memory>

namespace {

// Puts a map record into tree below parent; a null parent makes a top-level map. The record type
// is PZ_EMAP_CUSTOMIZED at every depth, yet the fixture expects a map added below another map to
// be a hot region, so the kind comes from the place in the tree. Returns null when the tree
// refuses the node, which lets callers check creation and insertion with one QVERIFY.
EMapTreeNode* addMap(EMapTree& tree, EMapTreeNode* parent, const QString& name)
{
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, name);
    EMapTreeNode* node = tree.createNode(info);
    return tree.addNewNodeTo(parent, node) ? node : nullptr;
}

EMapTreeNode* addChannel(EMapTree& tree, EMapTreeNode* map, const QString& id, const QString& name)
{
    // The braces zero the record, so fields not set below hold zero rather than stack garbage.
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, id);
    Pz::setFieldText(item.szName, name);
    EMapTreeNode* node = tree.createNode(item);
    return tree.addNewNodeTo(map, node) ? node : nullptr;
}

// Destroys the nodes whose deletion has been posted with deferred-delete events. A test body
// doesn't return to an event loop, so without this call removed nodes would stay in memory and the
// state after their destruction would go untested. The null receiver stands for all objects.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every node the model shows, depth first. A node that is no live node of tree comes back
// as null and is not descended into, so a stale node fails the test instead of crashing it.
void collectShown(const EMapModel& model, const EMapTree& tree, const QModelIndex& parent,
                  QVector<EMapTreeNode*>* out)
{
    // A parent is appended before its children, so the fixture comes out as Floor 1, Gate, Server
    // room, Rack, Cage, Door, Yard, Fence. The expected name lists of the tests depend on this
    // order.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        EMapTreeNode* node = EMapModel::nodeOf(index);
        if (!tree.contains(node)) {
            out->append(nullptr);
            continue;
        }
        out->append(node);
        collectShown(model, tree, index, out);
    }
}

QVector<EMapTreeNode*> shownNodes(const EMapModel& model, const EMapTree& tree)
{
    QVector<EMapTreeNode*> nodes;
    collectShown(model, tree, QModelIndex(), &nodes);
    return nodes;
}

QStringList shownNames(const EMapModel& model, const EMapTree& tree)
{
    QStringList names;
    // The null entries from collectShown become a text that no expected list contains, so a stale
    // node shows up as a readable difference in QCOMPARE.
    for (const EMapTreeNode* node : shownNodes(model, tree))
        names.append(node ? node->name() : QStringLiteral("<destroyed>"));
    return names;
}

// The index of node reached from the top through index(), row by row.
QModelIndex walkTo(const EMapModel& model, const EMapTreeNode* node)
{
    // Climbs from node to the model's root collecting row numbers, then goes down again with them.
    // For Door under the tree root the climb meets rows 0, 1, 1, 0 (Door, Cage, Server room, Floor
    // 1), and prepending puts them in top-down order. It doesn't use findIndexOfNode, so the tests
    // can check that method against it. The root itself gives no rows and so an invalid index.
    QVector<int> rows;
    for (const EMapTreeNode* n = node; n && n != model.rootNode(); n = n->parentNode())
        rows.prepend(n->row());
    QModelIndex index;
    for (int row : std::as_const(rows))
        index = model.index(row, 0, index);
    return index;
}

// The tree built by init() in the order of collectShown. A node added to or moved in init() has to
// be changed here too, as well as in the rows and lists of the data functions.
const QStringList kAllNames{"Floor 1", "Gate", "Server room", "Rack",
                            "Cage",    "Door", "Yard",        "Fence"};

} // namespace

// Qt Test runs init() before and cleanup() after each data row, so every row starts with its own
// database, tree and model. The _data slots run before init(), when no node exists yet, which is
// why rows give nodes by name and the tests resolve them through named().
class tst_EMapModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheTree_data();
    void showsTheTree();
    void addInsertsRows_data();
    void addInsertsRows();
    void renameChangesData_data();
    void renameChangesData();
    void deleteRemovesRows_data();
    void deleteRemovesRows();
    void reloadResets_data();
    void reloadResets();
    void nullRootEmpties_data();
    void nullRootEmpties();
    void deletedRootEmpties_data();
    void deletedRootEmpties();
    void destroyedTreeEmpties();
    void findIndexOfNode_data();
    void findIndexOfNode();
    void findIndexOfNodeRefuses_data();
    void findIndexOfNodeRefuses();
    void createNewMapIndex_data();
    void createNewMapIndex();

private:
    // "" is null, "<root>" the tree's hidden root, anything else a node's display name.
    EMapTreeNode* named(const QString& name) const;

    // Declared in order of dependency: the tester watches the model, the model follows the tree,
    // and the tree's database lies in the directory. Members are destroyed in reverse, which
    // matches cleanup().
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<EMapTree> _tree;
    std::unique_ptr<EMapModel> _model;
    std::unique_ptr<QAbstractItemModelTester> _tester;
};

void tst_EMapModel::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    _tree = std::make_unique<EMapTree>();
    // The path has to be set before create(), which works on the database found there. In the new
    // directory the tree starts without maps.
    _tree->setDatabasePath(_dir->databasePath());
    QVERIFY2(_tree->create(), qPrintable(_tree->lastError()));

    // Floor 1 [Gate, Server room [Rack, Cage [Door]]], Yard [Fence]
    EMapTree& tree = *_tree;
    // The order of the additions fixes the row numbers the tests expect: Gate is row 0 and Server
    // room row 1 of Floor 1, Rack is row 0 and Cage row 1 of Server room. Names must stay unique,
    // because named() looks nodes up by them.
    EMapTreeNode* floor = addMap(tree, nullptr, QStringLiteral("Floor 1"));
    QVERIFY(addChannel(tree, floor, QStringLiteral("cam-1"), QStringLiteral("Gate")));
    EMapTreeNode* room = addMap(tree, floor, QStringLiteral("Server room"));
    QVERIFY(addChannel(tree, room, QStringLiteral("cam-2"), QStringLiteral("Rack")));
    EMapTreeNode* cage = addMap(tree, room, QStringLiteral("Cage"));
    QVERIFY(addChannel(tree, cage, QStringLiteral("cam-3"), QStringLiteral("Door")));
    EMapTreeNode* yard = addMap(tree, nullptr, QStringLiteral("Yard"));
    QVERIFY(addChannel(tree, yard, QStringLiteral("cam-4"), QStringLiteral("Fence")));
    // Floor 1 and Server room were made from the same record type; the test data counts on the
    // nested one being a hot region.
    QCOMPARE(room->kind(), int(EMapTreeNode::KindHotRegion));

    // The tester checks the model's consistency after every change it reports.
    _model = std::make_unique<EMapModel>();
    // Attached while the model is still empty, so the first updateModel() of each test is checked
    // as well. In QtTest mode a broken model fails the running test instead of just logging a
    // warning.
    _tester = std::make_unique<QAbstractItemModelTester>(
        _model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_EMapModel::cleanup()
{
    // The order matters: the model goes while its tree still exists, and the tree goes before the
    // directory with its database. A tree dying under a living model is a case of its own, tested
    // in destroyedTreeEmpties().
    _tester.reset();
    _model.reset();
    _tree.reset();
    _dir.reset();
}

EMapTreeNode* tst_EMapModel::named(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    if (name == QLatin1String("<root>"))
        return _tree->rootNode();
    // Searches by the current display name, so a node can't be found by its old name once it is
    // renamed or deleted. Tests that do either fetch the pointer first. After a reload the same
    // name leads to the new node.
    return _tree->findNode(name, EMapTreeNode::DisplayNameRole, nullptr);
}

void tst_EMapModel::showsTheTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("children");

    // One row for each kind of node; Door lies four levels down, so its row also covers index()
    // and parent() through the whole depth.
    QTest::newRow("customized map") << "Floor 1" << int(EMapTreeNode::KindCustomizedMap) << true;
    QTest::newRow("hot region") << "Server room" << int(EMapTreeNode::KindHotRegion) << true;
    QTest::newRow("channel deep down") << "Door" << int(EMapTreeNode::KindChannel) << false;
}

void tst_EMapModel::showsTheTree()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, children);

    _model->updateModel(_tree->rootNode());
    QCOMPARE(_model->rootNode(), _tree->rootNode());
    // The root passed to updateModel() isn't a row itself. Its children, Floor 1 and Yard, are the
    // top-level rows.
    QCOMPARE(_model->rowCount(), 2);
    QCOMPARE(shownNames(*_model, *_tree), kAllNames);

    EMapTreeNode* node = named(name);
    const QModelIndex index = walkTo(*_model, node);
    QVERIFY(index.isValid());
    QCOMPARE(EMapModel::nodeOf(index), node);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), name);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), name);
    QCOMPARE(index.data(Qt::UserRole).toInt(), kind);
    // Without a skin the icon is a null pixmap, but a pixmap all the same.
    QCOMPARE(index.data(Qt::DecorationRole).metaType(), QMetaType::fromType<QPixmap>());
    // Compared as a whole, so any further flag, such as editable or draggable, fails the test.
    QCOMPARE(_model->flags(index), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QCOMPARE(_model->hasChildren(index), children);
    QCOMPARE(_model->rowCount(index), int(node->childs(false).size()));
    // The parent of a top-level row is the invalid index, which carries no node; the hidden root
    // must not come out here.
    QCOMPARE(EMapModel::nodeOf(index.parent()),
             node->parentNode() == _tree->rootNode() ? nullptr : node->parentNode());

    // Indexes of other models carry no node.
    QStringListModel other(QStringList{name});
    QCOMPARE(EMapModel::nodeOf(other.index(0)), static_cast<EMapTreeNode*>(nullptr));
    QCOMPARE(EMapModel::nodeOf(QModelIndex()), static_cast<EMapTreeNode*>(nullptr));
}

void tst_EMapModel::addInsertsRows_data()
{
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<bool>("channel");
    QTest::addColumn<int>("row");

    // New nodes go to the end, so the expected row is the number of children the parent had
    // before: two for the top level, Floor 1 and Server room, and one for Cage, which holds just
    // Door.
    QTest::newRow("top-level map") << "" << false << 2;
    QTest::newRow("hot region under a map") << "Floor 1" << false << 2;
    QTest::newRow("channel under a hot region") << "Server room" << true << 2;
    QTest::newRow("channel in a branch never looked at") << "Cage" << true << 1;
}

void tst_EMapModel::addInsertsRows()
{
    QFETCH(QString, parentName);
    QFETCH(bool, channel);
    QFETCH(int, row);

    _model->updateModel(_tree->rootNode());
    EMapTreeNode* parent = named(parentName);
    const QModelIndex parentIndex = _model->findIndexOfNode(parent, QModelIndex());
    // An invalid index means the top level in Qt. Without this check, a parent that wasn't found
    // would be taken for the top level in the comparisons below.
    QCOMPARE(parentIndex.isValid(), parent != nullptr);

    QSignalSpy aboutToInsert(_model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(_model.get(), &QAbstractItemModel::rowsInserted);
    EMapTreeNode* node =
        channel ? addChannel(*_tree, parent, QStringLiteral("cam-9"), QStringLiteral("New"))
                : addMap(*_tree, parent, QStringLiteral("New"));
    QVERIFY(node);

    QCOMPARE(aboutToInsert.count(), 1);
    QCOMPARE(inserted.count(), 1);
    for (const QSignalSpy* spy : {&aboutToInsert, &inserted}) {
        // The signal arguments are the parent, the first and the last row. One node was added, so
        // first and last are equal.
        QCOMPARE(spy->at(0).at(0).value<QModelIndex>(), parentIndex);
        QCOMPARE(spy->at(0).at(1).toInt(), row);
        QCOMPARE(spy->at(0).at(2).toInt(), row);
    }
    // parentIndex may be used again after the insertion, since new children don't move the
    // parent's own row.
    const QModelIndex index = _model->index(row, 0, parentIndex);
    QCOMPARE(EMapModel::nodeOf(index), node);
    QCOMPARE(index.data().toString(), QStringLiteral("New"));
    QCOMPARE(_model->findIndexOfNode(node, QModelIndex()), index);
}

void tst_EMapModel::renameChangesData_data()
{
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reported");

    QTest::newRow("top-level map") << "<root>"
                                   << "Floor 1" << true;
    QTest::newRow("channel in a hot region") << "<root>"
                                             << "Rack" << true;
    QTest::newRow("below a map root") << "Floor 1"
                                      << "Door" << true;
    // Gate is below Floor 1, so a model rooted at Yard has no index for it and must stay silent
    // although the tree itself changed.
    QTest::newRow("outside a map root") << "Yard"
                                        << "Gate" << false;
}

void tst_EMapModel::renameChangesData()
{
    QFETCH(QString, rootName);
    QFETCH(QString, name);
    QFETCH(bool, reported);

    _model->updateModel(named(rootName));
    EMapTreeNode* node = named(name);
    QSignalSpy changed(_model.get(), &QAbstractItemModel::dataChanged);
    QVERIFY(node->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed")));

    // One rename gives exactly one signal; a second one would mean the model reports the same
    // change twice.
    QCOMPARE(changed.count(), reported ? 1 : 0);
    if (!reported)
        return;
    const QModelIndex index = _model->findIndexOfNode(node, QModelIndex());
    QVERIFY(index.isValid());
    // Top left and bottom right are the same index, so just the renamed cell is announced and not
    // its siblings.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), index);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), index);
    // Qt reads an empty role list as "all roles", but the test asks for the display role by name,
    // so an empty list fails here.
    QVERIFY(changed.at(0).at(2).value<QList<int>>().contains(Qt::DisplayRole));
    QCOMPARE(index.data().toString(), QStringLiteral("Renamed"));
}

void tst_EMapModel::deleteRemovesRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");

    // The last column lists what remains, in the order of collectShown.
    QTest::newRow("channel") << "Gate"
                             << "Floor 1" << 0
                             << QStringList{"Floor 1", "Server room", "Rack", "Cage",
                                            "Door",    "Yard",        "Fence"};
    QTest::newRow("hot region with its subtree")
        << "Cage"
        << "Server room" << 1
        << QStringList{"Floor 1", "Gate", "Server room", "Rack", "Yard", "Fence"};
    QTest::newRow("map with its subtree") << "Floor 1"
                                          << "" << 0 << QStringList{"Yard", "Fence"};
}

void tst_EMapModel::deleteRemovesRows()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(int, row);
    QFETCH(QStringList, left);

    _model->updateModel(_tree->rootNode());
    EMapTreeNode* node = named(name);
    const QModelIndex parentIndex = _model->findIndexOfNode(named(parentName), QModelIndex());
    // Taken before the deletion, like the node list and the persistent index, because afterwards
    // the nodes can't be asked for their children any more.
    const int rowsBefore = _model->rowCount(parentIndex);
    // Everything in the subtree, and a persistent index on its deepest node, as a view holds.
    QVector<EMapTreeNode*> removed{node};
    // The vector grows while it is walked, so it is read by position and its size is asked again
    // on each turn; iterators could be left dangling by the append. For Floor 1 it becomes Floor
    // 1, Gate, Server room, Rack, Cage, Door, and the last entry is the deepest node. For Gate it
    // stays at one entry.
    for (int i = 0; i < removed.size(); ++i)
        removed += removed.at(i)->childs(false);
    const QPersistentModelIndex watched = _model->findIndexOfNode(removed.last(), QModelIndex());
    QVERIFY(watched.isValid());

    QSignalSpy aboutToRemove(_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy rowsRemoved(_model.get(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(_tree->deleteNode(node, false));

    // A whole subtree goes with one pair of signals for its top row. The descendants get no
    // signals of their own, yet the persistent index on the deepest of them must turn invalid too.
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(rowsRemoved.count(), 1);
    for (const QSignalSpy* spy : {&aboutToRemove, &rowsRemoved}) {
        QCOMPARE(spy->at(0).at(0).value<QModelIndex>(), parentIndex);
        QCOMPARE(spy->at(0).at(1).toInt(), row);
        QCOMPARE(spy->at(0).at(2).toInt(), row);
    }
    // Checked before flushDeletes(): the row has to be gone at once, not when the node is finally
    // destroyed.
    QCOMPARE(_model->rowCount(parentIndex), rowsBefore - 1);
    QVERIFY(!watched.isValid());

    // Once the nodes are destroyed the model still works and shows none of them (the
    // pointers are compared, never followed).
    flushDeletes();
    // Collected before the new map is added below, since a new node could be given the address of
    // a destroyed one and would then look like a stale entry.
    const QVector<EMapTreeNode*> shown = shownNodes(*_model, *_tree);
    for (const EMapTreeNode* gone : std::as_const(removed))
        QVERIFY(!shown.contains(gone));
    QCOMPARE(shownNames(*_model, *_tree), left);
    // Shows that the model still follows the tree after the deletion: the new map must appear as
    // its last top-level row.
    QVERIFY(addMap(*_tree, nullptr, QStringLiteral("After")));
    QCOMPARE(_model->index(_model->rowCount() - 1, 0).data().toString(), QStringLiteral("After"));
}

void tst_EMapModel::reloadResets_data()
{
    QTest::addColumn<bool>("giveUp");
    QTest::addColumn<QString>("rootName");

    QTest::newRow("create, tree root") << false << "<root>";
    QTest::newRow("give up, tree root") << true << "<root>";
    QTest::newRow("create, map root") << false << "Floor 1";
    QTest::newRow("give up, map root") << true << "Floor 1";
}

void tst_EMapModel::reloadResets()
{
    QFETCH(bool, giveUp);
    QFETCH(QString, rootName);

    // The save fixes the state a reload brings back. "Unsaved" is added after it and must be
    // missing afterwards, which the comparison with kAllNames proves.
    QVERIFY2(_tree->saveToDatabase(), qPrintable(_tree->lastError()));
    QVERIFY(addMap(*_tree, named(QStringLiteral("Server room")), QStringLiteral("Unsaved")));
    const bool treeRoot = rootName == QLatin1String("<root>");
    _model->updateModel(named(rootName));
    // Door is below both roots used in the rows, so the persistent index is valid in each case
    // before the reload.
    const QPersistentModelIndex watched =
        _model->findIndexOfNode(named(QStringLiteral("Door")), QModelIndex());
    QVERIFY(watched.isValid());

    QSignalSpy aboutToReset(_model.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(_model.get(), &QAbstractItemModel::modelReset);
    if (giveUp) {
        // Saved elsewhere meanwhile: the give-up loads the tree again.
        QVERIFY(TestSupport::saveElsewhere(_tree->databasePath()));
        _tree->giveupSaving();
    } else
        QVERIFY(_tree->create());

    // The reload must arrive as one reset, however many nodes were replaced, and it invalidates
    // every persistent index.
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QVERIFY(!watched.isValid());
    // Only the tree's own root survives a reload; a map root went with the old nodes.
    QCOMPARE(_model->rootNode(), treeRoot ? _tree->rootNode() : nullptr);
    QCOMPARE(shownNames(*_model, *_tree), treeRoot ? kAllNames : QStringList());

    // A model on the tree root keeps following the new nodes.
    QSignalSpy inserted(_model.get(), &QAbstractItemModel::rowsInserted);
    // Cage is looked up anew because the reload replaced the nodes. With a map root the model has
    // no root left, so the tree grows but no insertion may be reported.
    QVERIFY(addMap(*_tree, named(QStringLiteral("Cage")), QStringLiteral("Later")));
    QCOMPARE(inserted.count(), treeRoot ? 1 : 0);
}

void tst_EMapModel::nullRootEmpties_data()
{
    QTest::addColumn<bool>("removedNode");

    QTest::newRow("null") << false;
    // Removed but not destroyed yet: its subtree goes at the next event loop.
    QTest::newRow("node removed from the tree") << true;
}

void tst_EMapModel::nullRootEmpties()
{
    QFETCH(bool, removedNode);

    EMapTreeNode* root = nullptr;
    if (removedNode) {
        // The pointer still leads to existing memory, as the destruction is deferred, but the node
        // no longer belongs to the tree. updateModel() must treat it like null. flushDeletes()
        // must not run before that call.
        root = named(QStringLiteral("Server room"));
        QVERIFY(_tree->deleteNode(root, false));
    }
    // Gives the model a filled tree first, so the next updateModel() has something to empty and to
    // detach from.
    _model->updateModel(_tree->rootNode());
    QSignalSpy reset(_model.get(), &QAbstractItemModel::modelReset);
    _model->updateModel(root);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(_model->rootNode(), static_cast<EMapTreeNode*>(nullptr));
    QCOMPARE(_model->rowCount(), 0);
    QVERIFY(!_model->hasChildren());

    // Detached from the tree: its changes no longer reach the model.
    QSignalSpy inserted(_model.get(), &QAbstractItemModel::rowsInserted);
    QVERIFY(addMap(*_tree, nullptr, QStringLiteral("Later")));
    // An addition, a reload and the pending destruction would each reach a model that was still
    // attached; the counts below show that none of them did.
    QVERIFY(_tree->create());
    flushDeletes();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
}

void tst_EMapModel::deletedRootEmpties_data()
{
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("empties");

    QTest::newRow("root deleted") << "Cage"
                                  << "Cage" << true;
    QTest::newRow("ancestor of the root deleted") << "Cage"
                                                  << "Floor 1" << true;
    QTest::newRow("another branch deleted") << "Cage"
                                            << "Yard" << false;
}

void tst_EMapModel::deletedRootEmpties()
{
    QFETCH(QString, rootName);
    QFETCH(QString, name);
    QFETCH(bool, empties);

    EMapTreeNode* root = named(rootName);
    _model->updateModel(root);
    // Rooted at Cage, the model shows its one channel, Door, as row 0.
    QCOMPARE(shownNames(*_model, *_tree), QStringList{"Door"});
    const QPersistentModelIndex watched = _model->index(0, 0);

    QSignalSpy reset(_model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy rowsRemoved(_model.get(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(_tree->deleteNode(named(name), false));
    // The counts are taken after the destruction, so a second reset sent when the nodes really die
    // would be noticed.
    flushDeletes();

    QCOMPARE(reset.count(), empties ? 1 : 0);
    // The root has no row in its own model, so its loss is reported as a reset and not as a row
    // removal. Yard lies outside the root, so its deletion is not reported at all.
    QCOMPARE(rowsRemoved.count(), 0);
    QCOMPARE(watched.isValid(), !empties);
    QCOMPARE(_model->rootNode(), empties ? nullptr : root);
    QCOMPARE(shownNames(*_model, *_tree), empties ? QStringList() : QStringList{"Door"});
}

void tst_EMapModel::destroyedTreeEmpties()
{
    // A second tree with its own database file is used, so the one from init() stays intact for
    // cleanup().
    auto other = std::make_unique<EMapTree>();
    other->setDatabasePath(_dir->filePath(QStringLiteral("other.sqlite")));
    QVERIFY(other->create());
    QVERIFY(addMap(*other, nullptr, QStringLiteral("Elsewhere")));
    _model->updateModel(other->rootNode());
    const QPersistentModelIndex watched = _model->index(0, 0);
    QVERIFY(watched.isValid());

    QSignalSpy reset(_model.get(), &QAbstractItemModel::modelReset);
    // No event loop runs between this line and the checks, so the model has to drop its root while
    // the tree is being destroyed. Otherwise rowCount() below would work on freed nodes.
    other.reset();
    QCOMPARE(reset.count(), 1);
    QVERIFY(!watched.isValid());
    QCOMPARE(_model->rowCount(), 0);
    QCOMPARE(_model->rootNode(), static_cast<EMapTreeNode*>(nullptr));
}

void tst_EMapModel::findIndexOfNode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<bool>("found");

    QTest::newRow("deep, from the top") << "Door"
                                        << "" << true;
    QTest::newRow("deep, below its top-level map") << "Door"
                                                   << "Floor 1" << true;
    QTest::newRow("deep, below its hot region") << "Door"
                                                << "Cage" << true;
    QTest::newRow("top-level map from the top") << "Yard"
                                                << "" << true;
    // A given parent limits the search to the nodes below it. The parent itself doesn't count, so
    // a node isn't found below itself.
    QTest::newRow("below another map") << "Door"
                                       << "Yard" << false;
    QTest::newRow("below itself") << "Door"
                                  << "Door" << false;
    QTest::newRow("below its own child") << "Cage"
                                         << "Door" << false;
}

void tst_EMapModel::findIndexOfNode()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(bool, found);

    _model->updateModel(_tree->rootNode());
    EMapTreeNode* node = named(name);
    const QModelIndex parent = _model->findIndexOfNode(named(parentName), QModelIndex());
    // Makes sure a named parent really has an index. An invalid one would mean a search from the
    // top, and the test would no longer check the limit.
    QCOMPARE(parent.isValid(), !parentName.isEmpty());

    // No index below the top has been asked for before: the branch was never expanded.
    const QModelIndex index = _model->findIndexOfNode(node, parent);
    QCOMPARE(index.isValid(), found);
    if (found) {
        QCOMPARE(EMapModel::nodeOf(index), node);
        QCOMPARE(index, walkTo(*_model, node));
    }
}

void tst_EMapModel::findIndexOfNodeRefuses_data()
{
    QTest::addColumn<QString>("what");

    QTest::newRow("null") << "null";
    QTest::newRow("the hidden root") << "root";
    QTest::newRow("node not added yet") << "loose";
    QTest::newRow("node of another tree") << "foreign";
    QTest::newRow("destroyed node") << "destroyed";
    QTest::newRow("outside a map root") << "outside";
    QTest::newRow("parent index of another model") << "foreignParent";
}

void tst_EMapModel::findIndexOfNodeRefuses()
{
    QFETCH(QString, what);

    EMapTree other;
    other.setDatabasePath(_dir->filePath(QStringLiteral("other.sqlite")));
    QVERIFY(other.create());
    QStringListModel otherModel(QStringList{QStringLiteral("x")});

    _model->updateModel(_tree->rootNode());
    // Stays null for the "null" row; the other rows set it below. Apart from "foreignParent", all
    // of them search from the top.
    EMapTreeNode* node = nullptr;
    QModelIndex parent;
    if (what == QLatin1String("root")) {
        node = _tree->rootNode();
    } else if (what == QLatin1String("loose")) {
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        // Created but not passed to addNewNodeTo(), so the node has no place in the tree and
        // therefore no row.
        node = _tree->createNode(info);
    } else if (what == QLatin1String("foreign")) {
        node = addMap(other, nullptr, QStringLiteral("Elsewhere"));
    } else if (what == QLatin1String("destroyed")) {
        node = named(QStringLiteral("Door"));
        QVERIFY(_tree->deleteNode(node, false));
        flushDeletes();
        // From here on node is a dangling pointer. It may be compared but not followed, by
        // contains() as well as by findIndexOfNode().
        QVERIFY(!_tree->contains(node));
    } else if (what == QLatin1String("outside")) {
        // Makes Floor 1 the model's root, which leaves Fence, below Yard, in the tree but outside
        // the model.
        _model->updateModel(named(QStringLiteral("Floor 1")));
        node = named(QStringLiteral("Fence"));
    } else if (what == QLatin1String("foreignParent")) {
        node = named(QStringLiteral("Door"));
        // Door would be found from the top, so a refusal can come from nothing but the foreign
        // parent index.
        parent = otherModel.index(0);
    }
    // Without this check, a failed setup or a mistyped row value would leave node null, and the
    // test would pass as a second "null" case.
    QVERIFY(what == QLatin1String("null") || node);

    QVERIFY(!_model->findIndexOfNode(node, parent).isValid());
}

void tst_EMapModel::createNewMapIndex_data()
{
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");

    // row -1: no index.
    QTest::newRow("top-level map") << "<root>"
                                   << "Yard" << 1;
    QTest::newRow("hot region") << "<root>"
                                << "Server room" << -1;
    QTest::newRow("channel") << "<root>"
                             << "Gate" << -1;
    QTest::newRow("null") << "<root>"
                          << "" << -1;
    // An index is given for a direct child of the model's root. Server room is refused under the
    // tree root but has row 1 under Floor 1, after Gate in row 0.
    QTest::newRow("direct child of a map root") << "Floor 1"
                                                << "Server room" << 1;
    QTest::newRow("the map root itself") << "Floor 1"
                                         << "Floor 1" << -1;
    QTest::newRow("top-level map outside a map root") << "Floor 1"
                                                      << "Yard" << -1;
}

void tst_EMapModel::createNewMapIndex()
{
    QFETCH(QString, rootName);
    QFETCH(QString, name);
    QFETCH(int, row);

    _model->updateModel(named(rootName));
    EMapTreeNode* node = named(name);
    const QModelIndex index = _model->createNewMapIndex(node);
    QCOMPARE(index.isValid(), row >= 0);
    // The comparisons below need a real row; for a refused node the invalid index is the whole
    // result.
    if (row < 0)
        return;
    QCOMPARE(index, _model->index(row, 0));
    QCOMPARE(EMapModel::nodeOf(index), node);
}

// Creates the application object before the tests run. The model hands out QPixmap values, and
// those need a GUI application.
QTEST_MAIN(tst_EMapModel)
#include "tst_emapmodel.moc"
