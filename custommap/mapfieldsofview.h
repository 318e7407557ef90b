// The cameras' fields of view on a picture map: one cone under each camera's icon, shown as
// the map's switch says, with handles on the selected cameras in the edit state.
#pragma once

#include "znelectronicmappage_global.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include <emaptreenode.h>

class CustomizeMapView;
class MapFieldOfViewItem;
class MyGraphicsItem;
class MyGraphicsScene;

// Owned by the scene, which tells it of every item it adds, every map shown, every change of
// state and every report of a node's data; it follows the selection itself.
class ZNEMAPPAGE_EXPORT MapFieldsOfView : public QObject
{
    Q_OBJECT

public:
    MapFieldsOfView(MyGraphicsScene* scene, CustomizeMapView* view);

    // Gives item the cone of its camera while the shown map shows them; nothing for other
    // kinds.
    void attach(MyGraphicsItem* item);
    // The cone of item, or null.
    static MapFieldOfViewItem* coneOf(const MyGraphicsItem* item);
    // Makes or removes the cones by the shown map's switch and puts handles on the selected
    // cameras in the edit state.
    void refresh();
    // node's data changed (its item, if any, is item): a camera's cone follows its field of
    // view, the shown map's switch shows or hides them all.
    void onNodeDataChanged(EMapTreeNode* node, MyGraphicsItem* item);

private slots:
    void onSceneSelectionChanged();

private:
    bool _shown() const;
    bool _editing() const;

    MyGraphicsScene* _scene;
    CustomizeMapView* _view;
    bool _lastShown = false;
    // The cameras whose cones show handles now.
    QVector<QPointer<EMapTreeNode>> _editable;
};
