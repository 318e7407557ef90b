// The map tree's give-up in place: what the stored nodes were before the edits, and how the
// tree is put back to that without loading it again.
#include "emaptree.h"

#include "emapstore.h"
#include "emaptreenode.h"

#include <QScopedValueRollback>

#include <algorithm>

void EMapTree::_markStored()
{
    // The tree is what the database holds from here on.
    _stored.clear();
    _added.clear();
    _unplacedStored = std::make_unique<EMapStoreUnplaced>(*_unplaced);
    _misordered.clear();
    for (const EMapTreeNode* node : std::as_const(_changed))
        _misordered.insert(node->_guid);
}

void EMapTree::_remember(const EMapTreeNode* node)
{
    // Only the first change matters: it is the stored state that is kept. Nodes added since
    // have no stored state; nodes outside the tree are not saved.
    if (_restoring || !node || node == _root || _added.contains(node) ||
        _stored.contains(node->_guid) || !isInTree(node))
        return;
    StoredNode stored;
    stored.parentGuid = node->_parent == _root ? QString() : node->_parent->_guid;
    stored.kind = node->_kind;
    stored.row = node->_row;
    stored.zoom = node->_zoom;
    stored.position = node->_position;
    stored.name = node->_name;
    stored.channelId = node->_channelId;
    stored.imagePath = node->_imagePath;
    stored.description = node->_description;
    stored.extraText = node->_extraText;
    stored.planRect = node->_planRect;
    stored.placement = node->_placement;
    stored.fov = node->_fov;
    stored.fovShown = node->_fovShown;
    _stored.insert(node->_guid, stored);
}

void EMapTree::_rememberSubtree(const EMapTreeNode* node)
{
    // Below a node added since, every node was added too.
    if (_restoring || _added.contains(node))
        return;
    _remember(node);
    for (const EMapTreeNode* child : std::as_const(node->_children))
        _rememberSubtree(child);
}

void EMapTree::_putBack(EMapTreeNode* parent, EMapTreeNode* node, int row)
{
    row = std::clamp(row, 0, int(parent->_children.size()));
    emit nodeAboutToBeAdded(parent, row);
    node->_parent = parent;
    parent->_children.insert(row, node);
    for (int i = row; i < parent->_children.size(); ++i)
        parent->_children.at(i)->_row = i;
    if (node->_kind == EMapTreeNode::KindChannel && !node->_channelId.isEmpty()) {
        // The first item of a channel is the one found, as after a load.
        EMapTreeNode*& first = parent->_channelIndex[node->_channelId];
        if (!first || first->_row > node->_row)
            first = node;
    }
    emit nodeAdded(node);
}

bool EMapTree::_restoreStored()
{
    if (!_unplacedStored)
        return false;
    const QScopedValueRollback<bool> restoring(_restoring, true);

    // Nodes added since leave first, so that the GUIDs they took are free again; the top of
    // each added subtree takes the rest along. They always follow the stored nodes among
    // their siblings, so no stored node moves.
    QVector<EMapTreeNode*> addedTops;
    for (const EMapTreeNode* node : std::as_const(_added)) {
        if (isInTree(node) && !_added.contains(node->_parent))
            addedTops.append(const_cast<EMapTreeNode*>(node));
    }
    for (EMapTreeNode* node : std::as_const(addedTops))
        deleteNode(node, true);

    // Stored nodes still in the tree get their fields back; removed ones are made anew.
    QHash<QString, EMapTreeNode*> made;
    for (auto it = _stored.cbegin(); it != _stored.cend(); ++it) {
        const StoredNode& stored = it.value();
        if (EMapTreeNode* node = _guidIndex.value(it.key())) {
            node->setData(EMapTreeNode::DisplayNameRole, stored.name);
            node->setData(EMapTreeNode::PositionRole, stored.position);
            node->setData(EMapTreeNode::ZoomRole, stored.zoom);
            if (node->_kind == EMapTreeNode::KindChannel)
                node->setData(EMapTreeNode::ChannelIdRole, stored.channelId);
            node->setData(EMapTreeNode::ImagePathRole, stored.imagePath);
            node->setData(EMapTreeNode::DescriptionRole, stored.description);
            node->setData(EMapTreeNode::ExtraTextRole, stored.extraText);
            if (node->_kind == EMapTreeNode::KindChannel) {
                node->setData(EMapTreeNode::FovDirectionRole, stored.fov.direction);
                node->setData(EMapTreeNode::FovAngleRole, stored.fov.angle);
                node->setData(EMapTreeNode::FovRangeRole, stored.fov.range);
            } else if (node->isMap()) {
                node->setData(EMapTreeNode::FieldsOfViewShownRole, stored.fovShown);
            }
            // A plan given by a showing since is forgotten, as after a load; the next showing
            // gives it again. Not an edit: no signal.
            node->_planRect = stored.planRect;
            if (node->_placement != stored.placement) {
                node->_placement = stored.placement;
                emit dataChanged(node, StatusDataChanged);
            }
            continue;
        }
        EMapTreeNode* node = _newNode(stored.kind, it.key());
        node->_name = stored.name;
        node->_channelId = stored.channelId;
        node->_imagePath = stored.imagePath;
        node->_description = stored.description;
        node->_extraText = stored.extraText;
        node->_position = stored.position;
        node->_zoom = stored.zoom;
        node->_planRect = stored.planRect;
        node->_placement = stored.placement;
        node->_fov = stored.fov;
        node->_fovShown = stored.fovShown;
        // The stored row, until the node is linked.
        node->_row = stored.row;
        made.insert(it.key(), node);
    }

    // A node made under another one made joins it without a signal; the top of each subtree
    // made goes back into its place with one.
    const auto byRow = [](const EMapTreeNode* a, const EMapTreeNode* b) {
        return a->_row < b->_row;
    };
    QHash<EMapTreeNode*, QVector<EMapTreeNode*>> under;
    QVector<EMapTreeNode*> tops;
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        const QString& parentGuid = _stored.value(it.key()).parentGuid;
        if (EMapTreeNode* parent = parentGuid.isEmpty() ? nullptr : made.value(parentGuid))
            under[parent].append(it.value());
        else
            tops.append(it.value());
    }
    for (auto it = under.begin(); it != under.end(); ++it) {
        std::sort(it.value().begin(), it.value().end(), byRow);
        for (EMapTreeNode* child : std::as_const(it.value()))
            _link(it.key(), child);
    }
    for (EMapTreeNode* node : std::as_const(made))
        _guidIndex.insert(node->_guid, node);
    // In rising rows, each goes to its stored row: every stored sibling before it is back.
    std::sort(tops.begin(), tops.end(), byRow);
    for (EMapTreeNode* node : std::as_const(tops)) {
        const QString& parentGuid = _stored.value(node->_guid).parentGuid;
        EMapTreeNode* parent = parentGuid.isEmpty() ? _root : _guidIndex.value(parentGuid);
        if (!parent || (parent != _root && (!parent->isMap() || !isInTree(parent))))
            return false;
        _putBack(parent, node, node->_row);
    }

    *_unplaced = *_unplacedStored;
    _unplacedGuids.clear();
    for (const EMapStoreMapRow& row : std::as_const(_unplaced->maps))
        _unplacedGuids.insert(row.guid);
    for (const EMapStoreItemRow& row : std::as_const(_unplaced->items))
        _unplacedGuids.insert(row.guid);
    // As after a load: what the next save writes is what a load would mark.
    _forgetChanges();
    for (const QString& guid : std::as_const(_misordered)) {
        if (EMapTreeNode* node = _guidIndex.value(guid))
            _changed.insert(node);
    }
    _stored.clear();
    _added.clear();
    _unsavedChanges = false;
    return true;
}
