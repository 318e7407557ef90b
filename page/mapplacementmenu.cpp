// The menu of a camera's placements.
#include "mapplacementmenu.h"

#include "livestatemark.h"
#include "mapsearchindex.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <skinmgr.h>

// Lists the given placements, one action each under a disabled heading, and reports the one
// chosen. An action carries its item's GUID rather than a pointer; onActionTriggered() looks that
// up in the tree and emits placementChosen() only if the item is still there.
MapPlacementMenu::MapPlacementMenu(const QVector<EMapTreeNode*>& items, QWidget* parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("mapPlacementMenu"));
    const int iconSize = int(16 * znSkinMgr()->scale());
    QAction* title = addAction(tr("Placed on several maps:"));
    title->setEnabled(false);
    for (const EMapTreeNode* item : items) {
        const LiveStateMark::Look look = LiveStateMark::lookOf(item->channelId());
        QAction* action =
            addAction(QIcon(LiveStateMark::symbol(look, iconSize, devicePixelRatioF())),
                      MapSearchIndex::pathOf(item));
        // The heading gets no such data, so its GUID reads as empty and onActionTriggered()
        // ignores it.
        action->setData(item->guid());
    }
    connect(this, &QMenu::triggered, this, &MapPlacementMenu::onActionTriggered);
}

MapPlacementMenu::~MapPlacementMenu() = default;

void MapPlacementMenu::onActionTriggered(QAction* action)
{
    const QString guid = action->data().toString();
    if (guid.isEmpty())
        return;
    if (EMapTreeNode* item = znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr))
        emit placementChosen(item);
}
