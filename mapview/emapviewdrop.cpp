// The map view base: turning a dropped channel or hot-region template into a node of the map.
#include "addcustomizedmapdlg.h"
#include "emapview.h"

#include <csysteminfo.h>
#include <ctreenodeinfo.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <modalsection.h>
#include <pzrecords.h>

#include <QMimeData>
#include <QPointer>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// An address as the video tree writes it: decimal digits, optionally signed, of address
// width. Anything else reads as 0.
quintptr addressFromText(const QByteArray& text)
{
    bool ok = false;
    const QByteArray digits = text.trimmed();
    if (digits.startsWith('-')) {
        const qlonglong value = digits.toLongLong(&ok, 10);
        return ok ? static_cast<quintptr>(value) : 0;
    }
    const qulonglong value = digits.toULongLong(&ok, 10);
    return ok && value <= std::numeric_limits<quintptr>::max() ? static_cast<quintptr>(value) : 0;
}

int kindFromText(const QByteArray& text)
{
    bool ok = false;
    const int kind = text.trimmed().toInt(&ok, 10);
    return ok ? kind : 0;
}

} // namespace

DropItemResult EMapView::buildDropItem(const QMimeData* mimeData, double x, double y,
                                       bool fromThisProcess)
{
    EMapTreeNode* map = mapNode();
    // A NaN or infinite position must never reach a record or the GIS page.
    if (!map || !mimeData || !std::isfinite(x) || !std::isfinite(y))
        return {};

    int kind = 0;
    const __tagPzChannelParam* channel = nullptr;
    const QString treeNodeFormat = QString::fromLatin1(s_treeNodeMimeFormat);
    const QString itemTypeFormat = QString::fromLatin1(s_itemTypeMimeFormat);
    if (mimeData->hasFormat(treeNodeFormat)) {
        // The text is an address only inside the process that began the drag, and only
        // while that node lives; anyone can put such text on a drag.
        if (!fromThisProcess)
            return {};
        const CTreeNodeInfo* info =
            CTreeNodeInfo::fromAddress(addressFromText(mimeData->data(treeNodeFormat)));
        if (!info || info->GetTreeNodeType() != TREE_NODE_CHANNEL)
            return {};
        kind = EMapTreeNode::KindChannel;
        channel = info->GetChannelParam();
    } else if (mimeData->hasFormat(itemTypeFormat)) {
        kind = kindFromText(mimeData->data(itemTypeFormat));
    } else {
        return {};
    }

    switch (kind) {
    case 0:
        return {};
    case EMapTreeNode::KindChannel:
        // A channel kind from the "Others" list carries no channel to place.
        if (!channel)
            return {};
        return _buildChannelItem(map, channel, x, y);
    case EMapTreeNode::KindHotRegion:
        return _buildHotRegion(map, x, y);
    default:
        return {DropItemResult::DropCreated, nullptr};
    }
}

DropItemResult EMapView::_buildChannelItem(EMapTreeNode* map, const __tagPzChannelParam* channel,
                                           double x, double y)
{
    // Look the channel up by the identifier as the item record will hold it, so that an
    // identifier too long for the record is still found the second time.
    char storedId[sizeof(__tagPzEMapItemParam::szChannelId)];
    Pz::setFieldBytes(storedId, Pz::fieldBytes(channel->szChannelId));
    const QString id = Pz::fieldText(storedId);
    // An empty identifier names no channel.
    if (id.isEmpty())
        return {};

    EMapTree* tree = znEMapTree();
    if (EMapTreeNode* existing = tree->findNode(id, EMapTreeNode::ChannelIdRole, map))
        return {DropItemResult::DropExisting, existing};

    const __tagPzEMapItemParam item = channelItemRecord(*channel, x, y);
    EMapTreeNode* node = tree->createNode(item);
    const bool added = tree->addNewNodeTo(map, node);
    if (node && !added)
        return {};
    return {DropItemResult::DropCreated, node};
}

DropItemResult EMapView::_buildHotRegion(EMapTreeNode* map, double x, double y)
{
    EMapTree* tree = znEMapTree();
    QPointer<EMapTreeNode> target = map;
    // The region joins the map the operator dropped on: a reload waits for the dialog.
    const ModalSection section;
    // On the heap and guarded: the view, and the dialog with it, may be destroyed meanwhile.
    QPointer<AddCustomizedMapDlg> dlg = new AddCustomizedMapDlg(this);
    const int result = dlg->exec();
    if (!dlg)
        return {};
    const std::unique_ptr<AddCustomizedMapDlg> owner(dlg.data());
    if (result != QDialog::Accepted)
        return {};
    // The dialog ran an event loop: the map may have gone or been replaced meanwhile.
    if (!target || target != mapNode() || !tree->isInTree(target))
        return {};

    const __tagPzEMapInfo info = hotRegionRecord(dlg->_mapName, dlg->_imagePath, x, y);
    EMapTreeNode* node = tree->createNode(info);
    // Before the node joins the tree, so that adding it is the only change reported.
    if (node && !dlg->_description.isEmpty())
        node->setData(EMapTreeNode::DescriptionRole, dlg->_description);
    const bool added = tree->addNewNodeTo(map, node);
    if (node && !added)
        return {};
    return {DropItemResult::DropCreated, node};
}

__tagPzEMapItemParam EMapView::channelItemRecord(const __tagPzChannelParam& channel, double x,
                                                 double y)
{
    __tagPzEMapItemParam item;
    std::memset(&item, 0, sizeof item);
    CSystemInfo::GetGuid(item.szGuid, sizeof item.szGuid);
    Pz::setFieldBytes(item.szChannelId, Pz::fieldBytes(channel.szChannelId));
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldBytes(item.szName, Pz::fieldBytes(channel.szChannelName));
    Pz::setFieldBytes(item.szX, Pz::positionText(x));
    Pz::setFieldBytes(item.szY, Pz::positionText(y));
    return item;
}

__tagPzEMapInfo EMapView::hotRegionRecord(const QString& name, const QString& imagePath, double x,
                                          double y)
{
    __tagPzEMapInfo info;
    std::memset(&info, 0, sizeof info);
    CSystemInfo::GetGuid(info.szGuid, sizeof info.szGuid);
    // A fixed text that hot-region records carry for the data layer.
    Pz::setFieldBytes(info.szRemark, QByteArrayLiteral("dsfdfd"));
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldBytes(info.szLongitude, Pz::positionText(x));
    Pz::setFieldBytes(info.szLatitude, Pz::positionText(y));
    Pz::setFieldText(info.szImagePath, imagePath);
    Pz::setFieldText(info.szMapName, name.isEmpty() ? tr("New region") : name);
    return info;
}
