// The map tree's structure: nodes from records, adding, removing, data changes and look-ups,
// and a second create() that keeps a tree still current.
#include "savefixture.h"
#include "treefixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

using namespace TreeFixture;

// init() gives each test an opened tree on a new database of its own. Many tests clear
// _unsavedChanges after building their nodes, because the building sets it and would hide what the
// tested call does.
class tst_EMapTree : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mapFromRecord_data();
    void mapFromRecord();
    void fieldsAreReadInsideTheirRoom();
    void itemFromRecord_data();
    void itemFromRecord();
    void addReportsAndMarksUnsaved();
    void addRefuses_data();
    void addRefuses();
    void deleteRemovesSubtreeLater();
    void deleteMapNodeRefusesItems();
    void setDataEmitsAndMarks();
    void setDataRefusesReadOnlyRoles_data();
    void setDataRefusesReadOnlyRoles();
    void findNodeScopes();
    void pictureIsCachedUntilPathChanges();
    void propertyWidgetRoleForRootIsNull();
    void secondCreateKeepsCurrentTree_data();
    void secondCreateKeepsCurrentTree();

private:
    TestSupport::TempDir* _dir = nullptr;
    EMapTree* _tree = nullptr;
};

void tst_EMapTree::init()
{
    _dir = new TestSupport::TempDir;
    _tree = new EMapTree;
    // The path has to be set before create(), which opens the database it names.
    _tree->setDatabasePath(_dir->databasePath());
    QVERIFY2(_tree->create(), qPrintable(_tree->lastError()));
}

void tst_EMapTree::cleanup()
{
    // The tree goes first, so that its database is no longer in use when the directory is removed.
    delete _tree;
    delete _dir;
    _tree = nullptr;
    _dir = nullptr;
}

// Records and nodes number their kinds differently: record kind 1 becomes node kind 2, and 2
// becomes 3. The zoom column is the expected result, since the record holds 15 in each row.
void tst_EMapTree::mapFromRecord_data()
{
    QTest::addColumn<int>("recordKind");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("lng");
    QTest::addColumn<QByteArray>("lat");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<int>("zoom");

    // The position of a customized map is taken as it is, even 987.654, which is no possible
    // latitude. Its zoom reads as 0 although the record says 15.
    QTest::newRow("customized") << 1 << 2 << QByteArray("-123.456") << QByteArray("987.654")
                                << QPointF(-123.456, 987.654) << 0;
    QTest::newRow("gis") << 2 << 3 << QByteArray("113.275") << QByteArray("23.117")
                         << QPointF(113.275, 23.117) << 15;
    // Neither "east" nor 1e999, which overflows a double, is a usable number. Each coordinate
    // becomes 0 and the record is still accepted.
    QTest::newRow("gis, text that is no number")
        << 2 << 3 << QByteArray("east") << QByteArray("1e999") << QPointF(0, 0) << 15;
}

void tst_EMapTree::mapFromRecord()
{
    QFETCH(int, recordKind);
    QFETCH(int, kind);
    QFETCH(QByteArray, lng);
    QFETCH(QByteArray, lat);
    QFETCH(QPointF, position);
    QFETCH(int, zoom);

    __tagPzEMapInfo info;
    // Zeroing the record makes its text fields empty and its numbers 0, so the fields not set
    // below hold no leftover bytes.
    std::memset(&info, 0, sizeof info);
    Pz::setFieldText(info.szGuid, QStringLiteral("map-guid"));
    Pz::setFieldText(info.szRemark, QStringLiteral("dsfdfd"));
    info.nMapType = recordKind;
    Pz::setFieldText(info.szExtraInfo, QStringLiteral("district 9"));
    Pz::setFieldBytes(info.szLongitude, lng);
    Pz::setFieldBytes(info.szLatitude, lat);
    info.nZoomLevel = 15;
    Pz::setFieldText(info.szImagePath, QStringLiteral("/maps/floor.png"));
    Pz::setFieldText(info.szMapName, QStringLiteral("Lobby"));

    EMapTreeNode* node = _tree->createNode(info);
    QVERIFY(node);
    QCOMPARE(node->data(EMapTreeNode::KindRole).toInt(), kind);
    QCOMPARE(node->data(EMapTreeNode::GuidRole).toString(), QStringLiteral("map-guid"));
    QCOMPARE(node->data(EMapTreeNode::DisplayNameRole).toString(), QStringLiteral("Lobby"));
    QCOMPARE(node->data(EMapTreeNode::PositionRole).toPointF(), position);
    // The record carries both an extra text and an image path. A GIS map keeps only the first and
    // a customized map only the second; the other one reads as empty.
    const bool gis = kind == EMapTreeNode::KindGisMap;
    QCOMPARE(node->data(EMapTreeNode::ZoomRole).toInt(), zoom);
    QCOMPARE(node->data(EMapTreeNode::ExtraTextRole).toString(),
             gis ? QStringLiteral("district 9") : QString());
    QCOMPARE(node->data(EMapTreeNode::ImagePathRole).toString(),
             gis ? QString() : QStringLiteral("/maps/floor.png"));
    // Created, owned by the tree, but not in it yet.
    QVERIFY(_tree->contains(node));
    QVERIFY(!_tree->isInTree(node));
    // Making a node changes nothing that would be saved; that begins with addNewNodeTo().
    QVERIFY(!_tree->_unsavedChanges);
}

void tst_EMapTree::fieldsAreReadInsideTheirRoom()
{
    __tagPzEMapInfo info;
    std::memset(&info, 0, sizeof info);
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    // The name fills its whole field without a NUL; the bytes after it belong to no field
    // (the record ends there), the image path is invalid UTF-8 with garbage after its NUL.
    std::memset(info.szMapName, 'n', sizeof info.szMapName);
    // sizeof counts the inner NUL and the bytes behind it, so the copy below really puts "garbage"
    // into the field. A reader that ignored the NUL would return it as part of the path.
    const char path[] = "/maps/\xff\xfe.png\0garbage";
    std::memcpy(info.szImagePath, path, sizeof path);

    EMapTreeNode* node = _tree->createNode(info);
    QVERIFY(node);
    // The field has room for 140 bytes and holds no terminator, so the read has to stop at the
    // field's size; one byte more would come from outside the field.
    QCOMPARE(node->name(), QString(140, QLatin1Char('n')));
    // Each of the two bytes that are no valid UTF-8 turns into one replacement character, and the
    // text around them is kept.
    QCOMPARE(node->imagePath(), QStringLiteral("/maps/\ufffd\ufffd.png"));
    // No GUID in the record: the tree makes one.
    QCOMPARE(node->guid().size(), 36);
}

void tst_EMapTree::itemFromRecord_data()
{
    QTest::addColumn<int>("itemType");
    QTest::addColumn<bool>("made");

    QTest::newRow("channel") << 4 << true;
    // 0 and 5 are values no known item type uses, 5 being the direct neighbour of the channel's 4.
    QTest::newRow("unknown 0") << 0 << false;
    QTest::newRow("unknown 5") << 5 << false;
    QTest::newRow("negative") << -1 << false;
}

void tst_EMapTree::itemFromRecord()
{
    QFETCH(int, itemType);
    QFETCH(bool, made);

    __tagPzEMapItemParam item;
    std::memset(&item, 0, sizeof item);
    item.nItemType = itemType;
    Pz::setFieldText(item.szGuid, QStringLiteral("item-guid"));
    Pz::setFieldText(item.szChannelId, QStringLiteral("cam-7"));
    // The letter outside ASCII checks that names pass through the byte field without loss.
    Pz::setFieldText(item.szName, QStringLiteral("Gate \u00d6st"));
    Pz::setFieldText(item.szX, QStringLiteral("-12"));
    // Coordinates are stored as text and may use an exponent, so both the minus sign and this form
    // have to be understood.
    Pz::setFieldText(item.szY, QStringLiteral("1.2345e-05"));

    EMapTreeNode* node = _tree->createNode(item);
    QCOMPARE(node != nullptr, made);
    // For the refused types the null result is all there is to check.
    if (!node)
        return;
    QCOMPARE(node->data(EMapTreeNode::KindRole).toInt(), int(EMapTreeNode::KindChannel));
    QCOMPARE(node->data(EMapTreeNode::ChannelIdRole).toString(), QStringLiteral("cam-7"));
    QCOMPARE(node->data(EMapTreeNode::DisplayNameRole).toString(), QStringLiteral("Gate \u00d6st"));
    QCOMPARE(node->data(EMapTreeNode::PositionRole).toPointF(), QPointF(-12, 1.2345e-05));
    QCOMPARE(node->data(EMapTreeNode::GuidRole).toString(), QStringLiteral("item-guid"));

    // Map records of unknown kinds give null too.
    __tagPzEMapInfo info{};
    info.nMapType = itemType;
    QCOMPARE(_tree->createNode(info) != nullptr, itemType == 1 || itemType == 2);
}

void tst_EMapTree::addReportsAndMarksUnsaved()
{
    QSignalSpy changed(_tree, &EMapTree::dataChanged);
    EMapTreeNode* floor = addMap(*_tree, nullptr, QStringLiteral("Floor 1"));
    QVERIFY(floor);
    QVERIFY(_tree->_unsavedChanges);
    QCOMPARE(changed.count(), 1);
    // dataChanged carries the node first and the status second; the other tests read the status at
    // index 1 as well.
    QCOMPARE(changed.at(0).at(0).value<EMapTreeNode*>(), floor);
    QCOMPARE(changed.at(0).at(1).toInt(), int(EMapTree::StatusNodeAdded));
    // A top-level map reports no parent, although the root node lists it among its children. Code
    // that walks upwards must expect null here and not the root.
    QCOMPARE(floor->parentNode(), static_cast<EMapTreeNode*>(nullptr));
    QCOMPARE(_tree->rootNode()->childs(false).size(), 1);

    // A customized map placed under a map is a hot region of it.
    EMapTreeNode* region = addMap(*_tree, floor, QStringLiteral("Server room"));
    QVERIFY(region);
    // The kind depends on the place: the same sort of map is a hot region once it hangs under
    // another map.
    QCOMPARE(region->data(EMapTreeNode::KindRole).toInt(), int(EMapTreeNode::KindHotRegion));
    QCOMPARE(region->parentNode(), floor);

    EMapTreeNode* cam = addChannel(*_tree, region, QStringLiteral("cam-1"), QStringLiteral("Rack"));
    QVERIFY(cam);
    QCOMPARE(region->childs(false), QVector<EMapTreeNode*>{cam});
    // Three nodes were added, the map, the region and the camera, and each gave exactly one
    // signal.
    QCOMPARE(changed.count(), 3);
}

// Each word selects one forbidden pair of parent and node in addRefuses(). The rows are built so
// that a single rule is broken wherever possible.
void tst_EMapTree::addRefuses_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("null node") << "null";
    QTest::newRow("channel at top level") << "channelTop";
    QTest::newRow("channel under channel") << "channelUnderChannel";
    QTest::newRow("gis map under a map") << "gisUnderMap";
    QTest::newRow("same channel twice on a map") << "duplicateChannel";
    QTest::newRow("node already in the tree") << "twice";
    QTest::newRow("node of another tree") << "foreign";
    QTest::newRow("parent of another tree") << "foreignParent";
}

void tst_EMapTree::addRefuses()
{
    QFETCH(QString, what);

    EMapTreeNode* map = addMap(*_tree, nullptr, QStringLiteral("Floor"));
    EMapTreeNode* cam = addChannel(*_tree, map, QStringLiteral("cam-1"), QStringLiteral("Gate"));
    QVERIFY(map && cam);
    // The second tree gets its own file, so the two share neither nodes nor a database. It makes
    // the nodes that must not be mixed into _tree.
    EMapTree other;
    other.setDatabasePath(_dir->filePath(QStringLiteral("other.sqlite")));
    QVERIFY(other.create());

    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, QStringLiteral("cam-1"));
    __tagPzEMapInfo gis{};
    gis.nMapType = PZ_EMAP_GIS;

    // These start values are the "null" case itself: a valid parent and no node. The other cases
    // replace what they need.
    EMapTreeNode* parent = map;
    EMapTreeNode* node = nullptr;
    if (what == QLatin1String("channelTop")) {
        parent = nullptr;
        node = _tree->createNode(item);
    } else if (what == QLatin1String("channelUnderChannel")) {
        parent = cam;
        // The id differs from the camera's, so the refusal is due to the parent being a channel
        // and not to a duplicate.
        Pz::setFieldText(item.szChannelId, QStringLiteral("cam-2"));
        node = _tree->createNode(item);
    } else if (what == QLatin1String("gisUnderMap")) {
        node = _tree->createNode(gis);
    } else if (what == QLatin1String("duplicateChannel")) {
        // The item still has the id cam-1, which the camera on this map already uses.
        node = _tree->createNode(item);
    } else if (what == QLatin1String("twice")) {
        node = cam;
    } else if (what == QLatin1String("foreign")) {
        node = other.createNode(gis);
        // A GIS map at the top level is allowed, so only the foreign owner can be the reason for
        // refusing this one.
        parent = nullptr;
    } else if (what == QLatin1String("foreignParent")) {
        parent = addGisMap(other, QStringLiteral("Elsewhere"), 1, 2, 3);
        // An id not used before again rules out the duplicate as the reason.
        Pz::setFieldText(item.szChannelId, QStringLiteral("cam-9"));
        node = _tree->createNode(item);
    }

    // Flag, spy and count are set up after the nodes are made, so they record only what
    // addNewNodeTo() does. A refusal must leave all three as they were.
    _tree->_unsavedChanges = false;
    QSignalSpy changed(_tree, &EMapTree::dataChanged);
    const int count = _tree->nodeCount();
    QVERIFY(!_tree->addNewNodeTo(parent, node));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(_tree->nodeCount(), count);
    QVERIFY(!_tree->_unsavedChanges);
}

void tst_EMapTree::deleteRemovesSubtreeLater()
{
    EMapTreeNode* floor = addMap(*_tree, nullptr, QStringLiteral("Floor"));
    EMapTreeNode* keep = addMap(*_tree, nullptr, QStringLiteral("Yard"));
    EMapTreeNode* region = addMap(*_tree, floor, QStringLiteral("Lab"));
    EMapTreeNode* cam = addChannel(*_tree, region, QStringLiteral("cam-1"), QStringLiteral("Door"));
    // A QPointer becomes null when its object is destroyed, which a plain pointer can't show. One
    // watches the deleted node, the other a camera two levels below it.
    QPointer<EMapTreeNode> watchFloor(floor), watchCam(cam);
    const QString camGuid = cam->guid();
    _tree->_unsavedChanges = false;

    QSignalSpy changed(_tree, &EMapTree::dataChanged);
    QVERIFY(_tree->deleteNode(floor, false));
    // Floor, region and camera go together, yet only the deleted node at the top is reported. A
    // listener has to treat everything below it as gone too.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(1).toInt(), int(EMapTree::StatusNodeRemoved));
    QVERIFY(_tree->_unsavedChanges);
    QCOMPARE(_tree->rootNode()->childs(false), QVector<EMapTreeNode*>{keep});
    // Yard was at row 1 behind Floor; the rows close up after the removal.
    QCOMPARE(keep->row(), 0);
    QCOMPARE(_tree->nodeCount(), 1);
    // The look-up by GUID must forget the nodes below the deleted one as well, or it would hand
    // out pointers to objects about to be destroyed.
    QVERIFY(!_tree->findNode(camGuid, EMapTreeNode::GuidRole, nullptr));

    // Still readable during the current event, gone after it.
    QVERIFY(watchFloor && watchCam);
    QCOMPARE(floor->name(), QStringLiteral("Floor"));
    QVERIFY(!_tree->isInTree(cam));
    // The object still exists but is no longer in the tree, so a second deletion is refused and
    // the node is not scheduled twice.
    QVERIFY(!_tree->deleteNode(floor, false));
    // Carries out the pending deletions; from here on floor and cam must not be used any more.
    flushDeletes();
    QVERIFY(!watchFloor);
    QVERIFY(!watchCam);

    // The silent form reports nothing but removes all the same.
    changed.clear();
    QVERIFY(_tree->deleteNode(keep, true));
    QCOMPARE(changed.count(), 0);
    QVERIFY(_tree->rootNode()->childs(false).isEmpty());
    // The root is part of the tree itself and can't be deleted, even when it has no children left.
    QVERIFY(!_tree->deleteNode(_tree->rootNode(), false));
}

void tst_EMapTree::deleteMapNodeRefusesItems()
{
    EMapTreeNode* map = addGisMap(*_tree, QStringLiteral("City"), 113.2, 23.1, 12);
    EMapTreeNode* cam = addChannel(*_tree, map, QStringLiteral("cam-1"), QStringLiteral("Square"));
    // deleteMapNode() takes maps only and returns false for a channel, which stays in the tree.
    // deleteNode() makes no such difference.
    QVERIFY(!_tree->deleteMapNode(cam, false));
    QVERIFY(_tree->isInTree(cam));
    QVERIFY(_tree->deleteMapNode(map, false));
    // The camera went with its map. Its pointer can still be passed here because the pending
    // deletions have not been carried out yet.
    QVERIFY(!_tree->isInTree(cam));
}

void tst_EMapTree::setDataEmitsAndMarks()
{
    EMapTreeNode* gis = addGisMap(*_tree, QStringLiteral("City"), 113.2, 23.1, 12);
    EMapTreeNode* cam = addChannel(*_tree, gis, QStringLiteral("cam-1"), QStringLiteral("Square"));
    _tree->_unsavedChanges = false;

    QSignalSpy treeChanged(_tree, &EMapTree::dataChanged);
    QSignalSpy renamed(cam, &EMapTreeNode::displayNameChanged);
    QSignalSpy centre(gis, &EMapTreeNode::centerAndZoomChanged);
    QSignalSpy picture(gis, &EMapTreeNode::imagePathChanged);

    // Writing a value the node already has changes nothing.
    QVERIFY(cam->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Square")));
    // setData() returns true for an equal value too. True means that the value was accepted, not
    // that something changed, so a caller can't use it to detect a change.
    QCOMPARE(treeChanged.count(), 0);
    QVERIFY(!_tree->_unsavedChanges);

    QVERIFY(cam->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("North square")));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("North square"));
    QCOMPARE(treeChanged.count(), 1);
    QCOMPARE(treeChanged.at(0).at(1).toInt(), int(EMapTree::StatusDataChanged));
    QVERIFY(_tree->_unsavedChanges);

    QVERIFY(gis->setData(EMapTreeNode::PositionRole, QPointF(114.0, 22.5)));
    QVERIFY(gis->setData(EMapTreeNode::ZoomRole, 9));
    // Position and zoom share one signal, sent once for each change with both current values. The
    // second one therefore carries the new zoom 9 together with the position set just before.
    QCOMPARE(centre.count(), 2);
    QCOMPARE(centre.at(1).at(1).toPointF(), QPointF(114.0, 22.5));
    QCOMPARE(centre.at(1).at(2).toInt(), 9);

    QVERIFY(gis->setData(EMapTreeNode::ImagePathRole, QStringLiteral("/tmp/x.png")));
    QCOMPARE(picture.count(), 1);

    // A channel's new identifier is found under its map.
    QVERIFY(cam->setData(EMapTreeNode::ChannelIdRole, QStringLiteral("cam-2")));
    // The look-up has to follow the change of the id: the new one finds the camera, and the old
    // one must find nothing.
    QCOMPARE(_tree->findNode(QStringLiteral("cam-2"), EMapTreeNode::ChannelIdRole, gis), cam);
    QVERIFY(!_tree->findNode(QStringLiteral("cam-1"), EMapTreeNode::ChannelIdRole, gis));
}

// Two sorts of refusal are mixed here: roles that can't be written at all, and writable roles
// given a value of the wrong type or one that is not finite.
void tst_EMapTree::setDataRefusesReadOnlyRoles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("kind") << int(EMapTreeNode::KindRole) << QVariant(3);
    QTest::newRow("guid") << int(EMapTreeNode::GuidRole) << QVariant(QStringLiteral("x"));
    QTest::newRow("icon") << int(EMapTreeNode::IconRole) << QVariant(QPixmap());
    QTest::newRow("position of wrong type")
        << int(EMapTreeNode::PositionRole) << QVariant(QStringLiteral("1,2"));
    QTest::newRow("position not finite")
        << int(EMapTreeNode::PositionRole) << QVariant(QPointF(qInf(), 0));
    QTest::newRow("zoom not a number")
        << int(EMapTreeNode::ZoomRole) << QVariant(QStringLiteral("far"));
}

void tst_EMapTree::setDataRefusesReadOnlyRoles()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);

    EMapTreeNode* map = addGisMap(*_tree, QStringLiteral("City"), 1, 2, 3);
    _tree->_unsavedChanges = false;
    // The value is kept before the attempt, to show that a refused write leaves the node as it was
    // and not half changed.
    const QVariant before = map->data(role);
    QVERIFY(!map->setData(role, value));
    QVERIFY(!_tree->_unsavedChanges);
    // QPixmap has no equality operator, so two icons can't be compared in this way.
    if (role != EMapTreeNode::IconRole)
        QCOMPARE(map->data(role), before);
}

// The tree is Floor with cam-1 and Lab on it, and cam-2 inside Lab. A map as scope covers what
// stands directly on it, and null covers the whole tree.
void tst_EMapTree::findNodeScopes()
{
    EMapTreeNode* floor = addMap(*_tree, nullptr, QStringLiteral("Floor"));
    EMapTreeNode* lab = addMap(*_tree, floor, QStringLiteral("Lab"));
    EMapTreeNode* onFloor =
        addChannel(*_tree, floor, QStringLiteral("cam-1"), QStringLiteral("Hall"));
    EMapTreeNode* inLab = addChannel(*_tree, lab, QStringLiteral("cam-2"), QStringLiteral("Bench"));
    QVERIFY(floor && lab && onFloor && inLab);

    // A camera inside a sub-map is on another map.
    QCOMPARE(_tree->findNode(QStringLiteral("cam-2"), EMapTreeNode::ChannelIdRole, floor),
             static_cast<EMapTreeNode*>(nullptr));
    QCOMPARE(_tree->findNode(QStringLiteral("cam-2"), EMapTreeNode::ChannelIdRole, lab), inLab);
    QCOMPARE(_tree->findNode(QStringLiteral("cam-2"), EMapTreeNode::ChannelIdRole, nullptr), inLab);
    QCOMPARE(_tree->findNode(QStringLiteral("cam-1"), EMapTreeNode::ChannelIdRole, floor), onFloor);

    // GUIDs follow the same rule as channel ids: cam-2 is found from null and from Lab, but not
    // from Floor, which holds it only indirectly.
    QCOMPARE(_tree->findNode(inLab->guid(), EMapTreeNode::GuidRole, nullptr), inLab);
    QCOMPARE(_tree->findNode(inLab->guid(), EMapTreeNode::GuidRole, lab), inLab);
    QCOMPARE(_tree->findNode(inLab->guid(), EMapTreeNode::GuidRole, floor),
             static_cast<EMapTreeNode*>(nullptr));
    QCOMPARE(_tree->findNode(QStringLiteral("Bench"), EMapTreeNode::DisplayNameRole, nullptr),
             inLab);
    QCOMPARE(_tree->findNode(QStringLiteral("Bench"), EMapTreeNode::DisplayNameRole, floor),
             static_cast<EMapTreeNode*>(nullptr));
    // With the root as scope the top-level maps are searched.
    QCOMPARE(
        _tree->findNode(QStringLiteral("Floor"), EMapTreeNode::DisplayNameRole, _tree->rootNode()),
        floor);
    QCOMPARE(_tree->findNode(QStringLiteral("nothing"), EMapTreeNode::GuidRole, nullptr),
             static_cast<EMapTreeNode*>(nullptr));
}

void tst_EMapTree::pictureIsCachedUntilPathChanges()
{
    const QString first = _dir->filePath(QStringLiteral("a.png"));
    const QString second = _dir->filePath(QStringLiteral("b.png"));
    // The sizes all differ, 40x30, 20x10 and later 80x60, so the size alone tells which file, and
    // which state of it, was decoded.
    QVERIFY(TestSupport::writePicture(first, 40, 30));
    QVERIFY(TestSupport::writePicture(second, 20, 10));

    EMapTreeNode* map = addMap(*_tree, nullptr, QStringLiteral("Floor"), first);
    QSignalSpy decoded(map, &EMapTreeNode::pictureChanged);
    // Decoded on a worker: nothing until it is done, then the picture.
    QVERIFY(map->data(EMapTreeNode::PictureRole).value<QPixmap>().isNull());
    // The first request for the picture is what starts the decoding; it returns an empty pixmap at
    // once and does not wait.
    QCOMPARE(int(map->pictureStatus().status), int(MapPicture::Loading));
    // QTRY_COMPARE keeps the event loop running while it repeats the request, so the worker's
    // result can arrive. A plain comparison would fail here.
    QTRY_COMPARE(map->data(EMapTreeNode::PictureRole).value<QPixmap>().size(), QSize(40, 30));
    QCOMPARE(decoded.count(), 1);
    QCOMPARE(decoded.at(0).at(0).value<EMapTreeNode*>(), map);
    QCOMPARE(int(map->pictureStatus().status), int(MapPicture::Decoded));

    // Replacing the file behind the same path is not noticed: the picture is decoded once.
    QVERIFY(TestSupport::writePicture(first, 80, 60));
    QCOMPARE(map->data(EMapTreeNode::PictureRole).value<QPixmap>().size(), QSize(40, 30));

    QVERIFY(map->setData(EMapTreeNode::ImagePathRole, second));
    QTRY_COMPARE(map->data(EMapTreeNode::PictureRole).value<QPixmap>().size(), QSize(20, 10));

    // A relative path is taken from the database's folder.
    QVERIFY(map->setData(EMapTreeNode::ImagePathRole, QStringLiteral("a.png")));
    // Now a.png is read anew and has the size written to it meanwhile, 80x60. Changing the path
    // away and back drops the cached 40x30 picture.
    QTRY_COMPARE(map->data(EMapTreeNode::PictureRole).value<QPixmap>().size(), QSize(80, 60));
    // The status names the full path that the relative one was resolved to.
    QCOMPARE(map->pictureStatus().path, first);
}

void tst_EMapTree::propertyWidgetRoleForRootIsNull()
{
    // The role gives the widget as a number, and 0 stands for none.
    QCOMPARE(_tree->rootNode()->data(EMapTreeNode::PropertyWidgetRole).toULongLong(), 0ull);
    // An unknown role gives an invalid variant and not some default value.
    QVERIFY(!_tree->rootNode()->data(99).isValid());
}

// The tree may be kept only if it equals what the database holds and the database is still the
// same one; each of the other rows breaks one of these conditions.
void tst_EMapTree::secondCreateKeepsCurrentTree_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reloads");

    // A host that opened the tree before the page's constructor creates it again.
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("saved edit") << "saved edit" << false;
    QTest::newRow("unsaved edit") << "unsaved edit" << true;
    // The flag is public: a host may clear it; the edit is still not in the database.
    QTest::newRow("unsaved edit, flag cleared") << "unsaved edit, flag cleared" << true;
    QTest::newRow("another client's save") << "another client's save" << true;
    QTest::newRow("another program's UPDATE") << "another program's UPDATE" << true;
    // The same rows and revision, but another file: nothing tells they are the same.
    QTest::newRow("file replaced by a copy") << "file replaced by a copy" << true;
    QTest::newRow("another database") << "another database" << true;
}

// The tree is saved once, the change named by the row is made, and create() is called a second
// time. The signals and the fate of the floor node then show whether it reloaded.
void tst_EMapTree::secondCreateKeepsCurrentTree()
{
    QFETCH(QString, change);
    QFETCH(bool, reloads);

    const QString path = _dir->databasePath();
    EMapTreeNode* floor = addMap(*_tree, nullptr, QStringLiteral("Floor"));
    addChannel(*_tree, floor, QStringLiteral("cam-1"), QStringLiteral("Gate"), QPointF(1, 2));
    // Memory and database agree from here on, so any difference below comes from the row's own
    // change.
    QVERIFY2(_tree->saveToDatabase(), qPrintable(_tree->lastError()));
    if (change == QLatin1String("saved edit") || change == QLatin1String("unsaved edit"))
        floor->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Edited"));
    if (change == QLatin1String("saved edit"))
        QVERIFY(_tree->saveToDatabase());
    if (change == QLatin1String("unsaved edit, flag cleared")) {
        // This edit adds a node, which the count of 2 near the end would expose if the reload
        // failed to drop it.
        addChannel(*_tree, floor, QStringLiteral("cam-2"), QStringLiteral("Unsaved"));
        _tree->_unsavedChanges = false;
    }
    if (change == QLatin1String("another client's save")) {
        // The second tree stands for another client on the same file. It is closed at the end of
        // the block, before _tree looks at the database again.
        EMapTree other;
        other.setDatabasePath(path);
        QVERIFY(other.create());
        other.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                         QStringLiteral("Theirs"));
        QVERIFY(other.saveToDatabase());
    }
    // This changes the row without any tree saving it, so a check that relies on saves made by
    // trees alone would miss it.
    if (change == QLatin1String("another program's UPDATE"))
        QVERIFY(SaveFixture::exec(path, QStringLiteral("UPDATE items SET name = 'Outside'")));
    if (change == QLatin1String("file replaced by a copy")) {
        const QString copy = path + QStringLiteral(".copy");
        // VACUUM INTO writes a complete copy, including what is still in the write-ahead log, into
        // a file that must not exist yet.
        QVERIFY(SaveFixture::exec(path, QStringLiteral("VACUUM INTO '%1'").arg(copy)));
        QVERIFY(QFile::remove(path));
        // Logs left over from the old file must not be applied to the copy that takes its name.
        // They may be absent, so the results are not checked.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QVERIFY(QFile::rename(copy, path));
    }
    if (change == QLatin1String("another database")) {
        const QString other = _dir->filePath(QStringLiteral("other.sqlite"));
        QVERIFY(SaveFixture::exec(path, QStringLiteral("VACUUM INTO '%1'").arg(other)));
        // The copy has the same content, but the tree was loaded from the other file and has to be
        // read again.
        _tree->setDatabasePath(other);
    }
    const QStringList inMemory = SaveFixture::snapshot(*_tree);
    // Tells whether create() kept the node objects or replaced them. Other code may hold pointers
    // to nodes, and these stay valid only when nothing is reloaded.
    const QPointer<EMapTreeNode> watch(floor);
    QSignalSpy aboutToReload(_tree, &EMapTree::aboutToReload);
    QSignalSpy changed(_tree, &EMapTree::dataChanged);

    QVERIFY2(_tree->create(), qPrintable(_tree->lastError()));
    // A reload is announced before it starts and reported once when it is done; a kept tree sends
    // neither signal, so views have nothing to rebuild.
    QCOMPARE(aboutToReload.count(), reloads ? 1 : 0);
    QCOMPARE(changed.count(), reloads ? 1 : 0);
    QCOMPARE(bool(watch), !reloads);
    // Holds for the unsaved edits too: the reload drops them and returns to the stored state.
    QVERIFY(!_tree->_unsavedChanges);
    // The path is asked from the tree because one row has changed it.
    QCOMPARE(SaveFixture::snapshot(*_tree), SaveFixture::storedTree(_tree->databasePath()));
    if (!reloads)
        QCOMPARE(SaveFixture::snapshot(*_tree), inMemory);

    // Saves go on from the revision found.
    QCOMPARE(_tree->nodeCount(), 2);
    // The map is fetched through the root, since floor points to a destroyed object wherever the
    // tree was reloaded.
    _tree->rootNode()->childs(false).first()->setData(EMapTreeNode::PositionRole, QPointF(5, 6));
    QVERIFY2(_tree->saveToDatabase(), qPrintable(_tree->lastError()));
    QCOMPARE(SaveFixture::storedTree(_tree->databasePath()), SaveFixture::snapshot(*_tree));
}

QTEST_MAIN(tst_EMapTree)
#include "tst_emaptree.moc"
