// A picture map's items following changed nodes.
#include "mapscenefollower.h"

#include "mygraphicsitem.h"
#include "mygraphicsscene.h"

#include <emaptreenode.h>

MapSceneFollower::MapSceneFollower(MyGraphicsScene* scene) : QObject(scene), _scene(scene) {}

MapSceneFollower::~MapSceneFollower() = default;

void MapSceneFollower::follow(const QList<EMapTreeNode*>& nodes)
{
    EMapTreeNode* map = _scene->mapNode();
    if (!map)
        return;
    bool changed = false;
    for (EMapTreeNode* node : nodes) {
        if (!node || node->parentNode() != map)
            continue;
        MyGraphicsItem* item = _scene->itemOf(node);
        if (!item) {
            _scene->addNodeItem(node);
            changed = true;
        } else if (item->pos() != node->position()) {
            // Taken as stored: the node holds a position the item had (or a drop gave).
            const QGraphicsItem::GraphicsItemFlags flags = item->flags();
            item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
            item->setPos(node->position());
            item->setFlags(flags);
            changed = true;
        }
    }
    if (changed) {
        _scene->regroup();
        _scene->update();
    }
}
