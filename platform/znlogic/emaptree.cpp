// The map tree: node ownership, structure, indexes, saving and giving up.
#include "emaptree.h"

#include "emapplanrect.h"
#include "emapstore.h"
#include "emaptreenode.h"
#include "mappicture.h"
#include "paramsmgr.h"
#include "pgaddress.h"

#include <csysteminfo.h>
#include <pzrecords.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

namespace {

// Surrounding blanks are trimmed, and text that is no finite number counts as 0.0, so a bad record
// field cannot put a NaN or an infinity into a node's position: " 12.5 " gives 12.5, while "",
// "abc", "inf" and "12,5" give 0.0.
double coordinate(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// The root is made in the body because _newNode() inserts it into _liveNodes, which is declared
// after _root and so is not yet constructed when _root is initialised.
EMapTree::EMapTree(QObject* parent)
    : QObject(parent), _root(nullptr), _unplaced(std::make_unique<EMapStoreUnplaced>())
{
    // Registered so that node pointers can travel in queued signals and in QVariant.
    qRegisterMetaType<EMapTreeNode*>();
    _root = _newNode(EMapTreeNode::KindRoot, QString());
}

EMapTree::~EMapTree()
{
    // Nodes are not QObject children (a QObject child list would make removals linear), so
    // they are destroyed here; detach them first so they do not call back.
    const QSet<const EMapTreeNode*> nodes = _liveNodes;
    // The loop below runs over the copy. The root is in the set as well, since _newNode() made it,
    // so it goes with the rest.
    _liveNodes.clear();
    for (const EMapTreeNode* node : nodes) {
        auto n = const_cast<EMapTreeNode*>(node);
        n->_tree = nullptr;
        delete n;
    }
}

void EMapTree::setDatabasePath(const QString& path)
{
    _databasePath = path;
}

// The fallback is asked for on every call, so without a path set here the answer follows the
// setting.
QString EMapTree::databasePath() const
{
    return _databasePath.isEmpty() ? znParamsMgr()->databasePath() : _databasePath;
}

QString EMapTree::pictureFolder() const
{
    const QString where = databasePath();
    if (where.isEmpty())
        return QString();
    // An address is not a file path, so it must be caught before QFileInfo takes a folder from it.
    // A file such as /data/maps/a.db gives /data/maps.
    if (PgAddress::isAddress(where))
        return QFileInfo(ParamsMgr::defaultDatabaseFile()).absolutePath();
    return QFileInfo(where).absolutePath();
}

bool EMapTree::isOpen() const
{
    return _store && _store->isOpen();
}

qint64 EMapTree::loadedRevision() const
{
    return _store ? _store->revision() : 0;
}

QString EMapTree::lastError() const
{
    return _lastError;
}

// Membership in _liveNodes is what makes the tree the owner. The node has no parent and is in no
// GUID index until _attach() is called.
EMapTreeNode* EMapTree::_newNode(int kind, const QString& guid)
{
    auto node = new EMapTreeNode(this, kind, guid);
    _liveNodes.insert(node);
    return node;
}

// Without this, contains() would answer true for a destroyed node. _unindexSubtree() leaves _added
// alone, so a node added and then deleted stays in that set until it is dropped here.
void EMapTree::_nodeDestroyed(EMapTreeNode* node)
{
    _liveNodes.remove(node);
    _added.remove(node);
}

bool EMapTree::contains(const EMapTreeNode* node) const
{
    return node && _liveNodes.contains(node);
}

// The lookup in contains() comes first because the walk reads _parent, which only a live node has.
// The root itself answers true, which is why deleteNode() and addNewNodeTo() test for it
// separately.
bool EMapTree::isInTree(const EMapTreeNode* node) const
{
    if (!contains(node))
        return false;
    for (const EMapTreeNode* n = node; n; n = n->_parent) {
        if (n == _root)
            return true;
    }
    return false;
}

// Destroys every node but the root at once and empties all bookkeeping that refers to them. It
// emits nothing and leaves _unsavedChanges and _lastError as they are, so both are the caller's
// concern.
void EMapTree::_clear()
{
    const QSet<const EMapTreeNode*> nodes = _liveNodes;
    for (const EMapTreeNode* node : nodes) {
        if (node == _root)
            continue;
        auto n = const_cast<EMapTreeNode*>(node);
        n->_tree = nullptr;
        delete n;
    }
    _liveNodes.clear();
    _liveNodes.insert(_root);
    // The root outlives the others, so its own child list and channel index must be emptied by
    // hand or they would keep pointers to destroyed nodes.
    _root->_children.clear();
    _root->_channelIndex.clear();
    _guidIndex.clear();
    _unplaced = std::make_unique<EMapStoreUnplaced>();
    _unplacedGuids.clear();
    _forgetChanges();
    _stored.clear();
    _added.clear();
    _misordered.clear();
    _unplacedStored.reset();
}

// Empties only what the next save would write. _stored and _added, which a give-up needs, are left
// for the caller to deal with.
void EMapTree::_forgetChanges()
{
    _changed.clear();
    _removedMaps.clear();
    _removedItems.clear();
}

// The insert replaces an entry with the same GUID, so the caller must have ruled out duplicates,
// as addNewNodeTo() does.
void EMapTree::_attach(EMapTreeNode* parent, EMapTreeNode* node)
{
    _link(parent, node);
    _guidIndex.insert(node->_guid, node);
}

void EMapTree::_link(EMapTreeNode* parent, EMapTreeNode* node)
{
    node->_parent = parent;
    // Taken before the append, so that _row equals the node's index in _children: the fourth child
    // gets row 3. deleteNode() relies on this when it removes by row.
    node->_row = int(parent->_children.size());
    parent->_children.append(node);
    if (node->_kind == EMapTreeNode::KindChannel && !node->_channelId.isEmpty()) {
        // The first item of a channel is the one found (a damaged file may hold more).
        EMapTreeNode*& first = parent->_channelIndex[node->_channelId];
        if (!first)
            first = node;
    }
}

// Lists node and all its descendants, parents before children, and moves their GUIDs from the
// index to the rows to delete. Links between the nodes below node are kept, so listeners of
// nodeRemoved() can still walk the subtree.
void EMapTree::_unindexSubtree(EMapTreeNode* node, QVector<EMapTreeNode*>* removed)
{
    removed->append(node);
    // A removed node must not be written by the next save, and its pointer would dangle here once
    // the node is destroyed.
    _changed.remove(node);
    (node->isMap() ? _removedMaps : _removedItems).insert(node->_guid);
    const auto it = _guidIndex.constFind(node->_guid);
    // Erased only when the entry is this very node, so that another node listed under the same
    // GUID stays findable.
    if (it != _guidIndex.constEnd() && it.value() == node)
        _guidIndex.erase(it);
    for (EMapTreeNode* child : std::as_const(node->_children))
        _unindexSubtree(child, removed);
}

void EMapTree::_dropUnplacedUnder(const QVector<EMapTreeNode*>& removed)
{
    if (_unplaced->maps.isEmpty() && _unplaced->items.isEmpty() &&
        _unplaced->storedParents.isEmpty())
        return;
    // A removed map takes the stored rows that hang under it along, shown or not.
    QSet<QString> gone;
    for (const EMapTreeNode* node : removed) {
        _unplaced->storedParents.remove(node->_guid);
        if (node->isMap())
            gone.insert(node->_guid);
    }
    // Besides picking the rows, the predicate frees each GUID for new nodes and notes the stored
    // row for deletion. Without the note the row would stay in the database when only changes are
    // written.
    _unplaced->items.removeIf([&](const EMapStoreItemRow& row) {
        const bool under = gone.contains(row.mapGuid);
        if (under) {
            _unplacedGuids.remove(row.guid);
            _removedItems.insert(row.guid);
        }
        return under;
    });
    _unplaced->maps.removeIf([&](const EMapStoreMapRow& row) {
        const bool under = gone.contains(row.parentGuid);
        if (under) {
            _unplacedGuids.remove(row.guid);
            _removedMaps.insert(row.guid);
        }
        return under;
    });
}

bool EMapTree::saveToDatabase()
{
    if (!isOpen()) {
        // An earlier message, such as why opening failed, says more than this general one and is
        // kept.
        if (_lastError.isEmpty())
            _lastError = QCoreApplication::translate("EMapTree", "No map database is open.");
        return false;
    }
    EMapStoreChanges changes;
    // A change to most rows is cheaper written whole, as the first save of a tree is.
    changes.everything =
        2 * qint64(_changed.size() + _removedMaps.size() + _removedItems.size()) >= nodeCount();
    if (!changes.everything) {
        changes.written.reserve(_changed.size());
        for (const EMapTreeNode* node : std::as_const(_changed))
            changes.written.append(node);
        changes.removedMaps = QVector<QString>(_removedMaps.cbegin(), _removedMaps.cend());
        changes.removedItems = QVector<QString>(_removedItems.cbegin(), _removedItems.cend());
    }
    QString error;
    if (!_store->save(_root, *_unplaced, changes, &error)) {
        // Nothing was written: the same changes go into the next save.
        _lastError = error;
        return false;
    }
    // Reached only after a successful save: the change lists may be dropped now, and the state
    // just written becomes the one a later give-up returns to.
    _forgetChanges();
    _markStored();
    _lastError.clear();
    _unsavedChanges = false;
    return true;
}

void EMapTree::giveupSaving()
{
    // While the database is the one loaded from and still at the revision loaded or saved,
    // what changed is put back (should a stored row it needs be missing, the tree is loaded
    // after all); otherwise the tree is loaded again through a new connection, which also
    // reaches a file put in the old one's place.
    const QString state = isOpen() ? _store->currentState() : QString();
    // The order matters: each test runs only if the one before it succeeded, so nothing is put
    // back in place unless the store could resume at the state just read. Any failure falls
    // through to the full load.
    if (!state.isEmpty() && _store->resume(state) && _restoreStored())
        _lastError.clear();
    else
        create();
    _unsavedChanges = false;
}

// Makes a node that is owned but not yet placed. The GUID is not checked for duplicates here, and
// the hot region kind is never chosen here; addNewNodeTo() settles both once the parent is known.
EMapTreeNode* EMapTree::createNode(const __tagPzEMapInfo& info)
{
    int kind = 0;
    if (info.nMapType == PZ_EMAP_CUSTOMIZED)
        kind = EMapTreeNode::KindCustomizedMap;
    else if (info.nMapType == PZ_EMAP_GIS)
        kind = EMapTreeNode::KindGisMap;
    else
        return nullptr;
    QString guid = Pz::fieldText(info.szGuid).trimmed();
    if (guid.isEmpty())
        guid = newGuid();
    EMapTreeNode* node = _newNode(kind, guid);
    node->_name = Pz::fieldText(info.szMapName);
    // Longitude is x and latitude is y, for picture maps too.
    node->_position = QPointF(coordinate(Pz::fieldText(info.szLongitude)),
                              coordinate(Pz::fieldText(info.szLatitude)));
    if (kind == EMapTreeNode::KindGisMap) {
        node->_extraText = Pz::fieldText(info.szExtraInfo);
        node->_zoom = info.nZoomLevel;
    } else {
        node->_imagePath = Pz::fieldText(info.szImagePath);
    }
    return node;
}

// Only channel items become nodes; other item types give null before anything is allocated. An
// empty channel identifier is accepted, and _link() then leaves the node out of the channel index.
EMapTreeNode* EMapTree::createNode(const __tagPzEMapItemParam& item)
{
    if (item.nItemType != PZ_EMAP_ITEM_CHANNEL)
        return nullptr;
    QString guid = Pz::fieldText(item.szGuid).trimmed();
    if (guid.isEmpty())
        guid = newGuid();
    EMapTreeNode* node = _newNode(EMapTreeNode::KindChannel, guid);
    node->_channelId = Pz::fieldText(item.szChannelId);
    node->_name = Pz::fieldText(item.szName);
    node->_position =
        QPointF(coordinate(Pz::fieldText(item.szX)), coordinate(Pz::fieldText(item.szY)));
    return node;
}

// All refusals come before the first signal and before any list changes, so a false result leaves
// the tree untouched. Keep new checks above the emit.
bool EMapTree::addNewNodeTo(EMapTreeNode* parent, EMapTreeNode* node)
{
    if (!contains(node) || node == _root || node->_parent || isInTree(node))
        return false;
    if (!parent)
        parent = _root;
    // A map that was created but not yet added cannot be a parent, so subtrees are built from the
    // top down.
    if (parent != _root && (!isInTree(parent) || !parent->isMap()))
        return false;
    if (_guidIndex.contains(node->_guid) || _unplacedGuids.contains(node->_guid))
        return false;

    const bool topLevel = parent == _root;
    switch (node->_kind) {
    // The same channel may lie on several maps, but only once on each. Items without an identifier
    // are not compared.
    case EMapTreeNode::KindChannel:
        if (topLevel ||
            (!node->_channelId.isEmpty() && parent->_channelIndex.contains(node->_channelId)))
            return false;
        break;
    case EMapTreeNode::KindCustomizedMap:
    case EMapTreeNode::KindHotRegion:
        // A picture map placed on another map is a hot region of it.
        node->_kind = topLevel ? EMapTreeNode::KindCustomizedMap : EMapTreeNode::KindHotRegion;
        break;
    case EMapTreeNode::KindGisMap:
        if (!topLevel)
            return false;
        break;
    default:
        return false;
    }

    // A new picture map is planned on its picture, not on whichever window shows it first.
    const bool pictureMap = node->_kind == EMapTreeNode::KindCustomizedMap ||
                            node->_kind == EMapTreeNode::KindHotRegion;
    if (pictureMap && node->_planRect.isNull())
        node->_planRect = EMapPlanRect::forPicture(MapPicture::declaredSize(node->picturePath()));

    // The announced row is the one _link() is about to assign. Item models must hear of it before
    // the child list grows.
    emit nodeAboutToBeAdded(parent, int(parent->_children.size()));
    _attach(parent, node);
    _changed.insert(node);
    // _changed makes the next save write the node; _added makes a give-up remove it rather than
    // look for a stored state.
    _added.insert(node);
    _unsavedChanges = true;
    emit nodeAdded(node);
    emit dataChanged(node, StatusNodeAdded);
    return true;
}

bool EMapTree::adoptPlanRect(EMapTreeNode* map, const QRectF& rect)
{
    if (!contains(map) || (map->_kind != EMapTreeNode::KindCustomizedMap &&
                           map->_kind != EMapTreeNode::KindHotRegion))
        return false;
    if (!map->_planRect.isNull() || !EMapPlanRect::isUsable(rect))
        return false;
    // Written with the next save the operator makes; a give-up forgets it, and the next
    // showing gives the same rectangle again.
    _remember(map);
    map->_planRect = rect;
    // A map not yet in the tree takes the rectangle too, but is queued for saving only when
    // addNewNodeTo() places it.
    if (isInTree(map))
        _changed.insert(map);
    return true;
}

bool EMapTree::setPlanPlacement(EMapTreeNode* map, const EMapPlanPlacement& placement)
{
    // Through the node's field, so that the edit is recorded (and undone) as any other.
    return isInTree(map) &&
           map->setData(EMapTreeNode::PlanPlacementRole, QVariant::fromValue(placement));
}

bool EMapTree::canPlace(const EMapTreeNode* map, const EMapPlanPlacement& placement) const
{
    // These tests apply to a null placement as well, so even taking a map off needs a hot region
    // with a plan rectangle directly under a GIS map.
    if (!isInTree(map) || map->_kind != EMapTreeNode::KindHotRegion || !map->_parent ||
        map->_parent->_kind != EMapTreeNode::KindGisMap || map->_planRect.isNull())
        return false;
    // Only the makers' checked placements are taken, whatever a caller put together.
    return placement.isNull() ||
           EMapPlanPlacement::fromCorners(placement.topLeft(), placement.topRight(),
                                          placement.bottomLeft()) == placement;
}

// The steps run in a fixed order: announce while node is in place, remember the old state, unlink,
// drop the indexes, announce again, and destroy later.
bool EMapTree::deleteNode(EMapTreeNode* node, bool silent)
{
    if (node == _root || !isInTree(node))
        return false;
    emit nodeAboutToBeRemoved(node);

    EMapTreeNode* parent = node->_parent;
    // Must precede every change below, because a give-up rebuilds the subtree from what is kept
    // here.
    _rememberSubtree(node);
    parent->_children.remove(node->_row);
    // Later siblings move up by one, and as the row is stored, each has to be written. Removing
    // row 1 of five turns rows 2, 3 and 4 into 1, 2 and 3 and marks those three as changed.
    for (int i = node->_row; i < parent->_children.size(); ++i) {
        EMapTreeNode* sibling = parent->_children.at(i);
        _remember(sibling);
        sibling->_row = i;
        _changed.insert(sibling);
    }
    if (node->_kind == EMapTreeNode::KindChannel) {
        const auto it = parent->_channelIndex.constFind(node->_channelId);
        // With duplicate items the index may name a different sibling, whose entry must stay.
        if (it != parent->_channelIndex.constEnd() && it.value() == node) {
            parent->_channelIndex.erase(it);
            // Another item of the same channel (from a damaged file) takes its place.
            for (EMapTreeNode* sibling : std::as_const(parent->_children)) {
                if (sibling->_kind == EMapTreeNode::KindChannel &&
                    sibling->_channelId == node->_channelId) {
                    parent->_channelIndex.insert(sibling->_channelId, sibling);
                    break;
                }
            }
        }
    }
    node->_parent = nullptr;
    node->_row = -1;

    QVector<EMapTreeNode*> removed;
    _unindexSubtree(node, &removed);
    _dropUnplacedUnder(removed);
    _unsavedChanges = true;
    // At this point node is still live, so contains() is true, but isInTree() is false for it and
    // for everything below it.
    emit nodeRemoved(node);
    if (!silent)
        emit dataChanged(node, StatusNodeRemoved);
    // Callers may still hold the pointer during the current event.
    for (EMapTreeNode* n : std::as_const(removed))
        n->deleteLater();
    return true;
}

// contains() guards the call to isMap(), which needs a live node. The root is refused later by
// deleteNode().
bool EMapTree::deleteMapNode(EMapTreeNode* node, bool silent)
{
    if (!contains(node) || !node->isMap())
        return false;
    return deleteNode(node, silent);
}

EMapTreeNode* EMapTree::findNode(const QString& text, int role, EMapTreeNode* under) const
{
    if (under && !contains(under))
        return nullptr;
    if (role == EMapTreeNode::GuidRole) {
        // The index covers the whole tree, so under only filters the hit: a node deeper than a
        // direct child of under is not returned.
        EMapTreeNode* node = _guidIndex.value(text);
        return node && (!under || node->_parent == under) ? node : nullptr;
    }
    // Items with an empty identifier are not indexed, so empty text finds nothing here. Without
    // under, a channel is searched for by the scan below.
    if (role == EMapTreeNode::ChannelIdRole && under)
        return under->_channelIndex.value(text);

    switch (role) {
    case EMapTreeNode::DisplayNameRole:
    case EMapTreeNode::ChannelIdRole:
    case EMapTreeNode::ImagePathRole:
    case EMapTreeNode::DescriptionRole:
    case EMapTreeNode::ExtraTextRole:
        break;
    default:
        // Icons, pictures and property widgets are not looked up by text.
        return nullptr;
    }
    if (under) {
        for (EMapTreeNode* child : under->_children) {
            if (child->data(role).toString() == text)
                return child;
        }
        return nullptr;
    }
    // A depth-first walk with its own stack. Children are pushed in reverse so that the first is
    // taken first: for maps A (with A1 and A2) and B the order is A, A1, A2, B, and the first
    // match in that order wins.
    QVector<EMapTreeNode*> pending(_root->_children.rbegin(), _root->_children.rend());
    while (!pending.isEmpty()) {
        EMapTreeNode* node = pending.takeLast();
        if (node->data(role).toString() == text)
            return node;
        for (auto it = node->_children.crbegin(); it != node->_children.crend(); ++it)
            pending.append(*it);
    }
    return nullptr;
}

// Edits to a node that is not in the tree yet set no flag and emit nothing; addNewNodeTo() reports
// the node as a whole later.
void EMapTree::_nodeDataChanged(EMapTreeNode* node, int role, const QVariant& before)
{
    if (!isInTree(node))
        return;
    _changed.insert(node);
    _unsavedChanges = true;
    emit nodeDataEdited(node, role, before);
    emit dataChanged(node, StatusDataChanged);
}

// Expects node to carry its new identifier already. Going from "7" to "8" drops the entry for "7"
// only if it names this node, and adds "8" only if no sibling holds it, so the item indexed first
// stays the one found.
void EMapTree::_channelIdChanged(EMapTreeNode* node, const QString& oldId)
{
    EMapTreeNode* parent = node->_parent;
    if (!parent)
        return;
    const auto it = parent->_channelIndex.constFind(oldId);
    if (it != parent->_channelIndex.constEnd() && it.value() == node)
        parent->_channelIndex.erase(it);
    if (!node->_channelId.isEmpty() && !parent->_channelIndex.contains(node->_channelId))
        parent->_channelIndex.insert(node->_channelId, node);
}

namespace {
EMapTree* s_tree = nullptr;
void destroyTree()
{
    // Clearing the pointer keeps a later znEMapTree() from returning the destroyed tree.
    delete s_tree;
    s_tree = nullptr;
}
} // namespace

EMapTree* znEMapTree()
{
    if (!s_tree) {
        s_tree = new EMapTree;
        // Registered together with the creation, so the tree is destroyed while the application
        // object is being torn down and not during static destruction.
        qAddPostRoutine(destroyTree);
    }
    return s_tree;
}
