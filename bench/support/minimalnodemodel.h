// The bare baseline of the map tree's model for the benchmarks: the least a tree model over
// the nodes can be. Header-only; the benchmark that includes it links the data layer.
#pragma once

#include <emaptreenode.h>

#include <QAbstractItemModel>

// The least a tree model over the nodes can be: rows from the child list, parents from the node.
class MinimalNodeModel : public QAbstractItemModel
{
public:
    void setRoot(EMapTreeNode* root)
    {
        beginResetModel();
        _root = root;
        endResetModel();
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        const EMapTreeNode* p =
            parent.isValid() ? static_cast<EMapTreeNode*>(parent.internalPointer()) : _root;
        if (!p || row < 0 || column != 0 || row >= p->childs(false).size())
            return QModelIndex();
        return createIndex(row, 0, p->childs(false).at(row));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return QModelIndex();
        EMapTreeNode* p = static_cast<EMapTreeNode*>(child.internalPointer())->parentNode();
        return !p || p == _root ? QModelIndex() : createIndex(p->row(), 0, p);
    }
    int rowCount(const QModelIndex& parent) const override
    {
        const EMapTreeNode* p =
            parent.isValid() ? static_cast<EMapTreeNode*>(parent.internalPointer()) : _root;
        return p ? int(p->childs(false).size()) : 0;
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return static_cast<EMapTreeNode*>(index.internalPointer())->name();
    }

private:
    EMapTreeNode* _root = nullptr;
};
