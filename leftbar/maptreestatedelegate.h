// The rows of the map tree with the live state: a channel's own mark, and for a map or hot
// region the roll-up of everything below it.
#pragma once

#include "znelectronicmappage_global.h"

#include <treeitemdelegate.h>

#include <QString>

class EMapTreeNode;

// Draws the row as TreeItemDelegate does, narrowed by the mark at its right end: the look of
// the state (LiveStateMark) and, for maps, the number of active alarms and offline channels
// below them. The row's tooltip describes the same.
class ZNEMAPPAGE_EXPORT MapTreeStateDelegate : public TreeItemDelegate
{
    Q_OBJECT

public:
    explicit MapTreeStateDelegate(QObject* parent = nullptr);
    ~MapTreeStateDelegate() override;

    // The text at the right end of node's row (see LiveStateMark::summaryText); empty for a
    // channel and for a map with nothing to report.
    static QString badgeText(const EMapTreeNode* node);
    // The tooltip of node's row.
    static QString toolTipText(const EMapTreeNode* node);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
