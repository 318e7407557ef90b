// What a drop onto the shown map became, for the drop target to act on.
#pragma once

#include <QtGlobal>

class EMapTreeNode;

struct DropItemResult
{
    enum Code : qint32
    {
        // Nothing was created; the drop target does nothing.
        DropNothing = 0,
        // A new item under the current map: node is the one created, or null when the
        // dropped kind makes none (the drop target then shows nothing either).
        DropCreated = 1,
        // The dropped channel already has a node on the current map: node is that node, and
        // the drop target moves it to the drop position.
        DropExisting = 2,
    };

    Code code = DropNothing;
    // Not owned: nodes belong to the map tree. Null for DropNothing.
    EMapTreeNode* node = nullptr;
};
