// The menu that lists the maps a camera is placed on, for the operator to pick one.
#pragma once

#include "znelectronicmappage_global.h"

#include <QMenu>
#include <QVector>

class EMapTreeNode;

// One entry per placement, in the order given: the path of the item's map and the camera's
// live state mark. Choosing one emits placementChosen() with its item (looked up again by
// GUID, so a node removed while the menu was open is never handed on).
class ZNEMAPPAGE_EXPORT MapPlacementMenu : public QMenu
{
    Q_OBJECT

public:
    MapPlacementMenu(const QVector<EMapTreeNode*>& items, QWidget* parent = nullptr);
    ~MapPlacementMenu() override;

signals:
    void placementChosen(EMapTreeNode* item);

private slots:
    void onActionTriggered(QAction* action);
};
