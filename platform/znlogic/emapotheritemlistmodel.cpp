// The "Others" list of the left bar and the drag payload of its hot-region template.
#include "emapotheritemlistmodel.h"

#include "emaptreenode.h"
#include "skinmgr.h"

#include <QMimeData>

namespace {

// Serves a fixed one-row list whose row can be dragged as a hot-region template. Data, flags and
// the drag payload all go through itemKind(), which turns an index into a node kind or 0, so an
// index that is not this row yields an empty variant, no flags or no payload.
const QString kItemTypeMime = QStringLiteral("int/itemType");

} // namespace

EMapOtherItemListModel::EMapOtherItemListModel(QObject* parent) : QAbstractListModel(parent) {}

int EMapOtherItemListModel::itemKind(const QModelIndex& index) const
{
    // An index of another model is refused too, so a foreign row 0 cannot pass for the template.
    if (!index.isValid() || index.model() != this || index.row() != 0 || index.column() != 0)
        return 0;
    return EMapTreeNode::KindHotRegion;
}

int EMapOtherItemListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is the row itself, which has nothing below it.
    return parent.isValid() ? 0 : 1;
}

QVariant EMapOtherItemListModel::data(const QModelIndex& index, int role) const
{
    if (itemKind(index) != EMapTreeNode::KindHotRegion)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return tr("Hot region");
    case Qt::DecorationRole:
        return znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("hot-region.png"));
    case Qt::UserRole:
        return int(EMapTreeNode::KindHotRegion);
    default:
        return QVariant();
    }
}

Qt::ItemFlags EMapOtherItemListModel::flags(const QModelIndex& index) const
{
    if (!itemKind(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList EMapOtherItemListModel::mimeTypes() const
{
    return {kItemTypeMime};
}

QMimeData* EMapOtherItemListModel::mimeData(const QModelIndexList& indexes) const
{
    // Null tells the view that there is nothing to drag. One index that is not the template
    // refuses the whole selection.
    if (indexes.isEmpty())
        return nullptr;
    // The map takes one template per drop; every index here names the same row anyway.
    int kind = 0;
    for (const QModelIndex& index : indexes) {
        kind = itemKind(index);
        if (!kind)
            return nullptr;
    }
    auto mime = new QMimeData;
    mime->setData(kItemTypeMime, QByteArray::number(kind));
    return mime;
}

Qt::DropActions EMapOtherItemListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
