// Item model of the map tree, kept in step with the tree through its change signals.
#include "emapmodel.h"

#include "emaptree.h"
#include "emaptreenode.h"

EMapModel::EMapModel(QObject* parent) : QAbstractItemModel(parent) {}

EMapModel::~EMapModel() = default;

void EMapModel::updateModel(EMapTreeNode* root)
{
    EMapTree* tree = root ? root->tree() : nullptr;
    // A node outside the tree is either not added yet or removed and about to be destroyed
    // with its subtree: the model would not hear of either.
    if (!tree || (root != tree->rootNode() && !tree->isInTree(root))) {
        root = nullptr;
        tree = nullptr;
    }
    if (_resetting) {
        // Called while the tree reloads: the reset already running ends with the reload,
        // unless the model no longer follows that tree and so never hears the end of it.
        _root = root;
        if (tree == _tree)
            return;
        _attach(tree);
        _resetting = false;
        endResetModel();
        return;
    }
    beginResetModel();
    _root = root;
    _attach(tree);
    endResetModel();
}

QModelIndex EMapModel::createNewMapIndex(EMapTreeNode* node) const
{
    if (!node || node == _root || !_holds(node))
        return QModelIndex();
    const EMapTreeNode* parent = node->parentNode();
    return !parent || parent == _root ? _indexOf(node) : QModelIndex();
}

QModelIndex EMapModel::findIndexOfNode(EMapTreeNode* node, const QModelIndex& parent) const
{
    // _holds() asks the tree before touching node, so a dangling pointer stops there.
    if (!node || node == _root || !_holds(node))
        return QModelIndex();
    if (!parent.isValid())
        return _indexOf(node);
    if (parent.model() != this)
        return QModelIndex();
    const EMapTreeNode* above = nodeOf(parent);
    if (!_holds(above))
        return QModelIndex();
    for (const EMapTreeNode* n = node->parentNode(); n; n = n->parentNode()) {
        if (n == above)
            return _indexOf(node);
    }
    return QModelIndex();
}

EMapTreeNode* EMapModel::nodeOf(const QModelIndex& index)
{
    // The internal pointer of another model's index is no node.
    if (!index.isValid() || !qobject_cast<const EMapModel*>(index.model()))
        return nullptr;
    return static_cast<EMapTreeNode*>(index.internalPointer());
}

QModelIndex EMapModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return QModelIndex();
    const EMapTreeNode* node = _nodeAt(parent);
    if (!node)
        return QModelIndex();
    const QVector<EMapTreeNode*>& children = node->childs(false);
    if (row >= children.size())
        return QModelIndex();
    return createIndex(row, 0, children.at(row));
}

QModelIndex EMapModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.model() != this)
        return QModelIndex();
    return _indexOf(static_cast<EMapTreeNode*>(child.internalPointer())->parentNode());
}

int EMapModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const EMapTreeNode* node = _nodeAt(parent);
    return node ? int(node->childs(false).size()) : 0;
}

int EMapModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 1;
}

QVariant EMapModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const auto node = static_cast<const EMapTreeNode*>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        return node->data(EMapTreeNode::DisplayNameRole);
    case Qt::DecorationRole:
        return node->data(EMapTreeNode::IconRole);
    case Qt::ToolTipRole:
        return node->name();
    case Qt::UserRole:
        return node->data(EMapTreeNode::KindRole);
    default:
        return QVariant();
    }
}

Qt::ItemFlags EMapModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool EMapModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const EMapTreeNode* node = _nodeAt(parent);
    return node && !node->childs(false).isEmpty();
}

void EMapModel::onTreeNodeAboutToBeAdded(EMapTreeNode* parent, int row)
{
    if (_resetting || !_holds(parent))
        return;
    beginInsertRows(_indexOf(parent), row, row);
    _inserting = true;
}

void EMapModel::onTreeNodeAdded(EMapTreeNode* node)
{
    Q_UNUSED(node);
    if (!_inserting)
        return;
    _inserting = false;
    endInsertRows();
}

void EMapModel::onTreeAboutToReload()
{
    if (_resetting)
        return;
    beginResetModel();
    _resetting = true;
}

void EMapModel::onTreeNodeAboutToBeRemoved(EMapTreeNode* node)
{
    if (_resetting || !_root)
        return;
    // The root's subtree goes with it: nothing is left to show.
    for (const EMapTreeNode* n = _root; n; n = n->parentNode()) {
        if (n == node) {
            updateModel(nullptr);
            return;
        }
    }
    if (!_holds(node))
        return;
    const QModelIndex parent = _indexOf(node->parentNode());
    beginRemoveRows(parent, node->row(), node->row());
    _removing = true;
}

void EMapModel::onTreeNodeRemoved(EMapTreeNode* node)
{
    Q_UNUSED(node);
    if (!_removing)
        return;
    _removing = false;
    endRemoveRows();
}

void EMapModel::onTreeDataChanged(EMapTreeNode* node, int dataStatusType)
{
    if (dataStatusType == EMapTree::StatusReloaded) {
        if (!_resetting)
            beginResetModel();
        _resetting = false;
        // Only the tree's own root outlives a reload.
        if (!_tree || _root != _tree->rootNode()) {
            _root = nullptr;
            _attach(nullptr);
        }
        endResetModel();
        return;
    }
    // Additions and removals arrive through their own signals.
    if (dataStatusType != EMapTree::StatusDataChanged || _resetting || node == _root ||
        !_holds(node))
        return;
    const QModelIndex index = _indexOf(node);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
}

void EMapModel::onTreeDestroyed()
{
    // The tree has destroyed its nodes without a word; drop every index that named them.
    if (!_resetting)
        beginResetModel();
    _resetting = false;
    _inserting = false;
    _removing = false;
    _root = nullptr;
    _tree = nullptr;
    endResetModel();
}

bool EMapModel::_holds(const EMapTreeNode* node) const
{
    if (!node || !_root)
        return false;
    if (node == _root)
        return true;
    if (!_tree || !_tree->isInTree(node))
        return false;
    if (_root == _tree->rootNode())
        return true;
    for (const EMapTreeNode* n = node->parentNode(); n; n = n->parentNode()) {
        if (n == _root)
            return true;
    }
    return false;
}

EMapTreeNode* EMapModel::_nodeAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return _root;
    return index.model() == this ? static_cast<EMapTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex EMapModel::_indexOf(EMapTreeNode* node) const
{
    // Top-level nodes have the root as parent, or none at all: both mean the invisible top.
    if (!node || node == _root)
        return QModelIndex();
    return createIndex(node->row(), 0, node);
}

void EMapModel::_attach(EMapTree* tree)
{
    if (_tree == tree)
        return;
    if (_tree)
        disconnect(_tree, nullptr, this, nullptr);
    _tree = tree;
    if (!tree)
        return;
    connect(tree, &EMapTree::nodeAboutToBeAdded, this, &EMapModel::onTreeNodeAboutToBeAdded);
    connect(tree, &EMapTree::nodeAdded, this, &EMapModel::onTreeNodeAdded);
    connect(tree, &EMapTree::nodeAboutToBeRemoved, this, &EMapModel::onTreeNodeAboutToBeRemoved);
    connect(tree, &EMapTree::nodeRemoved, this, &EMapModel::onTreeNodeRemoved);
    connect(tree, &EMapTree::aboutToReload, this, &EMapModel::onTreeAboutToReload);
    connect(tree, &EMapTree::dataChanged, this, &EMapModel::onTreeDataChanged);
    connect(tree, &QObject::destroyed, this, &EMapModel::onTreeDestroyed);
}
