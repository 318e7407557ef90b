// Brings a picture map's items in line with nodes changed behind the scene's back.
#pragma once

#include "znelectronicmappage_global.h"

#include <QList>
#include <QObject>

class EMapTreeNode;
class MyGraphicsScene;

// The scene adds an item for a drop it handles itself and drops the item of a removed node;
// a node put back into the shown map, or moved, by anything else (taking an edit back, say)
// is shown here: follow() with the nodes that changed.
class ZNEMAPPAGE_EXPORT MapSceneFollower : public QObject
{
    Q_OBJECT

public:
    // scene: the scene followed (QObject parent), never null.
    explicit MapSceneFollower(MyGraphicsScene* scene);
    ~MapSceneFollower() override;

public slots:
    // nodes: children of any map; those of the shown map get an item each, at their positions.
    void follow(const QList<EMapTreeNode*>& nodes);

private:
    MyGraphicsScene* _scene;
};
