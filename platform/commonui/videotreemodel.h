// Item model behind ZnVideoTreeView: groups, devices and channels with a fast name filter.
#pragma once

#include "zncommonui_global.h"

#include <channeldirectory.h>

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVector>

#include <deque>
#include <memory>
#include <vector>

class CTreeNodeInfo;

// Three levels: groups, their devices, the devices' channels. Every row is backed by a
// CTreeNodeInfo that the model owns; an index's internal pointer is a private node. A filter
// keeps only the rows that match (and their ancestors) and resets the model; the nodes
// themselves survive filtering, so a CTreeNodeInfo stays valid until the next setChannels()
// or setError(), and even then until control returns to the event loop.
class ZNCOMMONUI_EXPORT VideoTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // showOffline: channels without any stream URL get the offline icon and tooltip.
    // checkable: every row has a check box; a group or device checks all channels below it.
    VideoTreeModel(bool showOffline, bool checkable, QObject* parent = nullptr);
    ~VideoTreeModel() override;

    // Replaces every row with the channels, grouped by group then device in the order given,
    // and applies filter. Check marks are kept for channel identifiers that are still there.
    void setChannels(const QVector<ChannelRecord>& channels, const QString& filter);
    // Replaces every row with one disabled row that shows message.
    void setError(const QString& message);
    // Shows only what matches text (see ZnVideoTreeView::setFilter); resets the model.
    void setFilter(const QString& text);

    // The indexes to expand after the last reset: the groups when there is no filter, else
    // the ancestors of the rows that matched.
    QList<QModelIndex> expansion() const;
    // The node of index, or null (the error row, an invalid index, another model's index).
    // Owned by the model.
    const CTreeNodeInfo* info(const QModelIndex& index) const;
    // The index of a node that this model holds and shows; invalid otherwise. Does not
    // dereference info.
    QModelIndex indexOf(const CTreeNodeInfo* info) const;
    // All channels held, shown or filtered out.
    int channelCount() const;
    // The checked channels in tree order, shown or filtered out. Owned by the model.
    QList<const CTreeNodeInfo*> checkedChannels() const;
    bool hasError() const;

signals:
    // A check mark changed, by the user or through setData().
    void checkedChannelsChanged();

public:
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The first channel among indexes, as the decimal address of its CTreeNodeInfo under
    // "pointer/CTreeNodeInfo"; null when indexes hold no channel. The caller owns the result.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Node;
    struct Tree;

    Node* _nodeOf(const QModelIndex& index) const;
    QModelIndex _indexOf(Node* node) const;
    void _filter(const QString& text);
    void _replace(std::unique_ptr<Tree> tree);
    void _setChecked(Node* node, bool checked);
    void _emitCheckChanged(Node* node);
    void _emitSubtreeChanged(Node* node);

    std::unique_ptr<Tree> _tree;
    bool _showOffline;
    bool _checkable;
    QIcon _groupIcon;
    QIcon _deviceIcon;
    QIcon _channelIcon;
    QIcon _offlineIcon;
};
