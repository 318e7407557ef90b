// The "Others" list of the left bar: templates of items that can be dragged onto a map.
#pragma once

#include "znlogic_global.h"

#include <QAbstractListModel>

// One row, the hot region, with its icon. Its drag payload is the mime format
// "int/itemType" holding the node kind as decimal text ("4").
class ZNLOGIC_EXPORT EMapOtherItemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit EMapOtherItemListModel(QObject* parent = nullptr);

    // The node kind of a row (EMapTreeNode::KindHotRegion), 0 for an invalid index.
    int itemKind(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
};
