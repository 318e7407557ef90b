// Builds map trees for the tests from the same records the page hands to the tree.
#pragma once

#include <emapmodel.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>
#include <testsupport.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointF>
#include <QStringList>

namespace TreeFixture {

inline EMapTreeNode* addMap(EMapTree& tree, EMapTreeNode* parent, const QString& name,
                            const QString& imagePath = QString(), QPointF pos = QPointF())
{
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, name);
    Pz::setFieldText(info.szImagePath, imagePath);
    Pz::setFieldBytes(info.szLongitude, Pz::positionText(pos.x()));
    Pz::setFieldBytes(info.szLatitude, Pz::positionText(pos.y()));
    EMapTreeNode* node = tree.createNode(info);
    return tree.addNewNodeTo(parent, node) ? node : nullptr;
}

inline EMapTreeNode* addGisMap(EMapTree& tree, const QString& name, double lng, double lat,
                               int zoom)
{
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_GIS;
    Pz::setFieldText(info.szMapName, name);
    Pz::setFieldBytes(info.szLongitude, Pz::positionText(lng));
    Pz::setFieldBytes(info.szLatitude, Pz::positionText(lat));
    info.nZoomLevel = zoom;
    EMapTreeNode* node = tree.createNode(info);
    return tree.addNewNodeTo(nullptr, node) ? node : nullptr;
}

inline EMapTreeNode* addChannel(EMapTree& tree, EMapTreeNode* map, const QString& id,
                                const QString& name, QPointF pos = QPointF())
{
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, id);
    Pz::setFieldText(item.szName, name);
    Pz::setFieldBytes(item.szX, Pz::positionText(pos.x()));
    Pz::setFieldBytes(item.szY, Pz::positionText(pos.y()));
    EMapTreeNode* node = tree.createNode(item);
    return tree.addNewNodeTo(map, node) ? node : nullptr;
}

// Runs the deferred deletions of removed nodes.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What a model of the tree shows, depth first: name and GUID of each row.
inline QStringList modelRows(const QAbstractItemModel& model,
                             const QModelIndex& parent = QModelIndex())
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const EMapTreeNode* n = EMapModel::nodeOf(index);
        out.append(index.data().toString() + u'|' + (n ? n->guid() : QString()));
        out += modelRows(model, index);
    }
    return out;
}

// The same for the nodes below under, as a model of the whole tree shows them.
inline QStringList treeRows(const EMapTreeNode* under)
{
    QStringList out;
    for (const EMapTreeNode* n : under->childs(false)) {
        out.append(n->name() + u'|' + n->guid());
        out += treeRows(n);
    }
    return out;
}

} // namespace TreeFixture
