// The rows that the database backends write for the nodes of the map tree.
#include "emapstore.h"

#include "emaptreenode.h"

// Copies tree nodes into the rows a save writes. A node has a single position(): a GIS map's goes
// to centerLng and centerLat, any other map's to posX and posY, and the unused pair is set to 0.
// The caller passes in the parent's GUID, which storedParentGuid() can supply.
EMapStoreMapRow toMapRow(const EMapTreeNode* node, const QString& parentGuid)
{
    const bool gis = node->kind() == EMapTreeNode::KindGisMap;
    EMapStoreMapRow row;
    row.guid = node->guid();
    row.parentGuid = parentGuid;
    row.kind = node->kind();
    row.name = node->name();
    row.imagePath = node->imagePath();
    row.description = node->description();
    row.extraText = node->extraText();
    row.centerLng = gis ? node->position().x() : 0.0;
    row.centerLat = gis ? node->position().y() : 0.0;
    row.zoom = node->zoom();
    row.posX = gis ? 0.0 : node->position().x();
    row.posY = gis ? 0.0 : node->position().y();
    // The node's place among its siblings, by which a load sorts them again.
    row.order = node->row();
    row.planRect = gis ? QRectF() : node->planRect();
    row.placement = node->planPlacement();
    row.fovShown = node->fieldsOfViewShown();
    return row;
}

EMapStoreItemRow toItemRow(const EMapTreeNode* node, const QString& mapGuid)
{
    EMapStoreItemRow row;
    row.guid = node->guid();
    row.mapGuid = mapGuid;
    row.kind = node->kind();
    row.channelId = node->channelId();
    row.name = node->name();
    row.posX = node->position().x();
    row.posY = node->position().y();
    row.order = node->row();
    row.fov = node->fieldOfView();
    return row;
}

QString storedParentGuid(const EMapTreeNode* node, const EMapStoreUnplaced& unplaced)
{
    const EMapTreeNode* parent = node->parentNode();
    // Without a parent node the map is at the top level, and the lookup gives an empty string
    // unless a parent was stored for it.
    return parent ? parent->guid() : unplaced.parentOfTopLevel(node->guid());
}
