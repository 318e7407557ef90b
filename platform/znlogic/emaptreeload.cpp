// Opening the map tree's store and loading it: the stored rows placed as nodes under their
// parents, in order, and the rows that cannot be placed kept for the next save.
#include "emaptree.h"

#include "emapstore.h"
#include "emaptreenode.h"
#include "paramsmgr.h"
#include "pgaddress.h"
#include "pgemapstore.h"
#include "sqliteemapstore.h"

#include <algorithm>

bool EMapTree::create()
{
    const QString where = databasePath();
    const int busyTimeoutMs = znParamsMgr()->databaseBusyTimeoutMs();
    // What the tree in memory was loaded from; the old store closes before the new opens.
    const QString loadedState = _store ? _store->currentState() : QString();
    _store.reset();
    if (PgAddress::isAddress(where))
        _store = std::make_unique<PgEMapStore>(where, busyTimeoutMs);
    else
        _store = std::make_unique<SqliteEMapStore>(where, busyTimeoutMs);
    // Queued: whoever follows the signal reloads the tree, which may replace this store
    // while it is still delivering.
    _store->setChangedElsewhereHandler([this](qint64 revision) {
        QMetaObject::invokeMethod(
            this,
            [this, revision]() {
                if (_store && revision > _store->revision())
                    emit changedElsewhere();
            },
            Qt::QueuedConnection);
    });
    QString error;
    const bool opened = _store->open(&error);
    if (!opened) {
        _lastError = error;
        emit aboutToReload();
        _clear();
        _unsavedChanges = false;
        emit dataChanged(_root, StatusReloaded);
        return false;
    }
    // The host opened the tree before creating the page, whose constructor creates it again:
    // a tree without edits that is still what the database holds is kept as it is. (The
    // unsaved flag is public; what the next save would write is what tells.)
    const bool unchanged =
        !_unsavedChanges && _changed.isEmpty() && _removedMaps.isEmpty() && _removedItems.isEmpty();
    if (unchanged && !loadedState.isEmpty() && _store->resume(loadedState)) {
        _lastError.clear();
        return true;
    }
    return _load();
}

bool EMapTree::_load()
{
    EMapStoreData data;
    QString error;
    const bool loaded = _store && _store->load(&data, &error);

    emit aboutToReload();
    _clear();
    _unsavedChanges = false;
    if (!loaded) {
        _lastError = error;
        // A database that cannot be read back is not written to either.
        _store.reset();
        emit dataChanged(_root, StatusReloaded);
        return false;
    }
    _lastError.clear();

    _place(data);
    _markStored();
    emit dataChanged(_root, StatusReloaded);
    return true;
}

namespace {

bool isMapKind(int kind)
{
    return kind == EMapTreeNode::KindCustomizedMap || kind == EMapTreeNode::KindGisMap ||
           kind == EMapTreeNode::KindHotRegion;
}

} // namespace

void EMapTree::_place(EMapStoreData& data)
{
    EMapStoreUnplaced& unplaced = *_unplaced;
    // Tens of thousands of rows: every hash is sized once, and the GUID index alone tells
    // which GUIDs are taken (with the few kept rows' GUIDs beside it).
    const qsizetype rows = data.maps.size() + data.items.size();
    _guidIndex.reserve(rows);
    _liveNodes.reserve(rows + 1);
    // A stored GUID that a row placed before, or a kept row, already holds. The index is
    // filled as rows are placed; for a row that is kept its empty entry is taken out again.
    const auto claim = [this](const QString& guid, EMapTreeNode*** slot) {
        if (!_unplacedGuids.isEmpty() && _unplacedGuids.contains(guid))
            return false;
        EMapTreeNode*& entry = _guidIndex[guid];
        if (entry)
            return false;
        *slot = &entry;
        return true;
    };
    const auto keep = [this](const QString& guid) {
        const auto it = _guidIndex.constFind(guid);
        if (it != _guidIndex.constEnd() && !it.value())
            _guidIndex.erase(it);
        _unplacedGuids.insert(guid);
    };
    QVector<EMapTreeNode*> mapNodes;
    QVector<QString> parentGuids;
    mapNodes.reserve(data.maps.size());
    parentGuids.reserve(data.maps.size());
    for (EMapStoreMapRow& row : data.maps) {
        EMapTreeNode** slot = nullptr;
        if (!claim(row.guid, &slot) || row.guid.isEmpty() || !isMapKind(row.kind)) {
            keep(row.guid);
            unplaced.maps.append(std::move(row));
            continue;
        }
        EMapTreeNode* node = _newNode(row.kind, row.guid);
        *slot = node;
        node->_name = std::move(row.name);
        node->_imagePath = std::move(row.imagePath);
        node->_description = std::move(row.description);
        node->_extraText = std::move(row.extraText);
        node->_zoom = row.zoom;
        if (row.kind != EMapTreeNode::KindGisMap) {
            node->_planRect = row.planRect;
            node->_placement = row.placement;
        }
        node->_fovShown = row.fovShown;
        node->_position = row.kind == EMapTreeNode::KindGisMap
                              ? QPointF(row.centerLng, row.centerLat)
                              : QPointF(row.posX, row.posY);
        node->_row = row.order;
        mapNodes.append(node);
        parentGuids.append(std::move(row.parentGuid));
    }
    // The index holds maps only until the items follow.
    const auto mapOf = [this](const QString& guid) -> EMapTreeNode* {
        EMapTreeNode* node = guid.isEmpty() ? nullptr : _guidIndex.value(guid);
        return node && node->isMap() ? node : nullptr;
    };
    // Maps and items share one display order per parent; link everything first, then sort
    // each child list by the stored order (kept in _row meanwhile).
    for (int i = 0; i < mapNodes.size(); ++i) {
        EMapTreeNode* node = mapNodes.at(i);
        const QString& parentGuid = parentGuids.at(i);
        EMapTreeNode* parent = parentGuid.isEmpty() ? _root : mapOf(parentGuid);
        // A parent that is missing, cannot be shown or would close a loop: the map goes to
        // the top level instead of disappearing, and is saved with its stored parent.
        for (const EMapTreeNode* p = parent; p && p != _root; p = p->_parent) {
            if (p == node) {
                parent = nullptr;
                break;
            }
        }
        if (!parent) {
            parent = _root;
            unplaced.storedParents.insert(node->_guid, parentGuid);
        }
        node->_parent = parent;
        parent->_children.append(node);
    }
    // Items of one map mostly follow each other, sharing its GUID's text (see the stores).
    QString lastMapGuid;
    EMapTreeNode* lastMap = nullptr;
    for (EMapStoreItemRow& row : data.items) {
        if (!row.mapGuid.isSharedWith(lastMapGuid) || lastMapGuid.isNull()) {
            lastMapGuid = row.mapGuid;
            lastMap = mapOf(row.mapGuid);
        }
        EMapTreeNode* map = lastMap;
        EMapTreeNode** slot = nullptr;
        if (!map || !claim(row.guid, &slot) || row.guid.isEmpty() ||
            row.kind != EMapTreeNode::KindChannel) {
            keep(row.guid);
            unplaced.items.append(std::move(row));
            continue;
        }
        EMapTreeNode* node = _newNode(row.kind, row.guid);
        *slot = node;
        node->_channelId = std::move(row.channelId);
        node->_name = std::move(row.name);
        node->_position = QPointF(row.posX, row.posY);
        // Another program's values, or a file's, are made usable rather than refused.
        node->_fov = row.fov.isValid() ? row.fov
                                       : EMapFieldOfView::clamped(row.fov.direction, row.fov.angle,
                                                                  row.fov.range);
        node->_parent = map;
        node->_row = row.order;
        map->_children.append(node);
    }

    // Every GUID placed is unique and indexed by now.
    QVector<EMapTreeNode*> parents{_root};
    parents += mapNodes;
    for (EMapTreeNode* parent : std::as_const(parents)) {
        QVector<EMapTreeNode*> children;
        children.swap(parent->_children);
        std::stable_sort(
            children.begin(), children.end(),
            [](const EMapTreeNode* a, const EMapTreeNode* b) { return a->_row < b->_row; });
        parent->_children.reserve(children.size());
        for (EMapTreeNode* child : std::as_const(children)) {
            const int storedOrder = child->_row;
            _link(parent, child);
            // Saves write only what changed: from here on a stored order is the node's row.
            if (child->_row != storedOrder)
                _changed.insert(child);
        }
    }
}
