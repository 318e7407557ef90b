// Item model of the map tree: maps, hot regions and the channels under their maps.
#pragma once

#include "emaptreenode.h"
#include "znlogic_global.h"

#include <QAbstractItemModel>
#include <QPointer>

class EMapTree;

// An index's internal pointer is its EMapTreeNode. The model follows the tree that owns
// its root: rows are inserted and removed as nodes come and go, names are kept current,
// and a reload or the removal of the root empties the model, so it never holds a destroyed
// node.
class ZNLOGIC_EXPORT EMapModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit EMapModel(QObject* parent = nullptr);
    ~EMapModel() override;

    // Shows the children of root (root itself is hidden); null empties the model.
    void updateModel(EMapTreeNode* root);
    EMapTreeNode* rootNode() const { return _root; }

    // The index of a node just added at the top level (a child of the root); invalid when
    // node is not one.
    QModelIndex createNewMapIndex(EMapTreeNode* node) const;
    // The index of node when it lies anywhere below parent (an invalid parent: the root);
    // invalid for null, for a node the model does not hold, and for a dangling pointer.
    QModelIndex findIndexOfNode(EMapTreeNode* node, const QModelIndex& parent) const;
    // The node of an index, or null.
    static EMapTreeNode* nodeOf(const QModelIndex& index);

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

private slots:
    void onTreeNodeAboutToBeAdded(EMapTreeNode* parent, int row);
    void onTreeNodeAdded(EMapTreeNode* node);
    void onTreeAboutToReload();
    void onTreeNodeAboutToBeRemoved(EMapTreeNode* node);
    void onTreeNodeRemoved(EMapTreeNode* node);
    void onTreeDataChanged(EMapTreeNode* node, int dataStatusType);
    void onTreeDestroyed();

private:
    bool _holds(const EMapTreeNode* node) const;
    EMapTreeNode* _nodeAt(const QModelIndex& index) const;
    QModelIndex _indexOf(EMapTreeNode* node) const;
    void _attach(EMapTree* tree);

    // Plain pointer: the tree signals every way a shown root can go (removal, reload, the
    // tree itself destroyed) and the model drops it then; the hot paths read it constantly.
    EMapTreeNode* _root = nullptr;
    QPointer<EMapTree> _tree;
    bool _inserting = false;
    bool _removing = false;
    bool _resetting = false;
};
