// The map tree's records of subtrees: taken before a deletion, put back with the same GUIDs
// in the same place.
#include "emapnoderecord.h"
#include "emaptree.h"
#include "emaptreenode.h"

#include <algorithm>

EMapNodeRecord EMapTree::record(const EMapTreeNode* node) const
{
    EMapNodeRecord r;
    if (!isInTree(node) || node == _root)
        return r;
    r.kind = node->_kind;
    r.guid = node->_guid;
    r.name = node->_name;
    r.channelId = node->_channelId;
    r.imagePath = node->_imagePath;
    r.description = node->_description;
    r.extraText = node->_extraText;
    r.position = node->_position;
    r.zoom = node->_zoom;
    r.planRect = node->_planRect;
    r.placement = node->_placement;
    r.fov = node->_fov;
    r.fovShown = node->_fovShown;
    r.children.reserve(node->_children.size());
    for (const EMapTreeNode* child : node->_children)
        r.children.append(record(child));
    return r;
}

bool EMapTree::_canRestore(const EMapNodeRecord& r) const
{
    if (r.guid.isEmpty() || _guidIndex.contains(r.guid) || _unplacedGuids.contains(r.guid))
        return false;
    return std::all_of(r.children.cbegin(), r.children.cend(),
                       [this](const EMapNodeRecord& child) { return _canRestore(child); });
}

EMapTreeNode* EMapTree::_fromRecord(const EMapNodeRecord& r)
{
    EMapTreeNode* node = _newNode(r.kind, r.guid);
    node->_name = r.name;
    node->_channelId = r.channelId;
    node->_imagePath = r.imagePath;
    node->_description = r.description;
    node->_extraText = r.extraText;
    node->_position = r.position;
    node->_zoom = r.zoom;
    node->_planRect = r.planRect;
    node->_placement = r.placement;
    node->_fov = r.fov;
    node->_fovShown = r.fovShown;
    for (const EMapNodeRecord& childRecord : r.children)
        _attach(node, _fromRecord(childRecord));
    return node;
}

EMapTreeNode* EMapTree::restoreNode(EMapTreeNode* parent, int row, const EMapNodeRecord& r)
{
    if (!parent)
        parent = _root;
    if (parent != _root && (!isInTree(parent) || !parent->isMap()))
        return nullptr;
    const bool topLevel = parent == _root;
    switch (r.kind) {
    case EMapTreeNode::KindChannel:
        if (topLevel || (!r.channelId.isEmpty() && parent->_channelIndex.contains(r.channelId)))
            return nullptr;
        break;
    case EMapTreeNode::KindCustomizedMap:
    case EMapTreeNode::KindGisMap:
        if (!topLevel)
            return nullptr;
        break;
    case EMapTreeNode::KindHotRegion:
        if (topLevel)
            return nullptr;
        break;
    default:
        return nullptr;
    }
    if (!_canRestore(r))
        return nullptr;

    row = row < 0 || row > parent->_children.size() ? int(parent->_children.size()) : row;
    // A give-up needs the siblings' rows as they are before they move.
    for (int i = row; i < parent->_children.size(); ++i)
        _remember(parent->_children.at(i));
    EMapTreeNode* node = _fromRecord(r);
    _putBack(parent, node, row);
    _guidIndex.insert(node->_guid, node);
    // The siblings after it moved one place down: their rows are written again.
    for (int i = node->_row + 1; i < parent->_children.size(); ++i) {
        EMapTreeNode* sibling = parent->_children.at(i);
        _changed.insert(sibling);
    }
    // Every node put back is written by the next save. One that the database holds (removed
    // since the last load or save) is no longer deleted by it, and a give-up keeps it; one that
    // came after the last save leaves with a give-up.
    QVector<EMapTreeNode*> pending{node};
    while (!pending.isEmpty()) {
        EMapTreeNode* n = pending.takeLast();
        _changed.insert(n);
        (n->isMap() ? _removedMaps : _removedItems).remove(n->_guid);
        if (!_stored.contains(n->_guid))
            _added.insert(n);
        pending += n->_children;
    }
    _unsavedChanges = true;
    emit dataChanged(node, StatusNodeAdded);
    return node;
}
