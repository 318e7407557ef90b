// The breadcrumb strip above the map: one button for the shown map and each of its ancestors.
#pragma once

#include "znelectronicmappage_global.h"

#include <emaptreenode.h>

#include <QFrame>
#include <QPointer>
#include <QVector>

class NodeNavigationBarButton;
class QHBoxLayout;
class QSpacerItem;

// Rebuilt from scratch on every setCurrentMapNode(); old buttons leave the layout at once and
// are deleted later from the event loop. Nodes are not owned: a node destroyed by the tree
// (a give-up, a deletion) leaves its button in place, but the button no longer acts.
class ZNEMAPPAGE_EXPORT NodeNavigationBar : public QFrame
{
    Q_OBJECT

public:
    explicit NodeNavigationBar(QWidget* parent = nullptr);
    ~NodeNavigationBar() override;

    // Rebuilds the path for node (top-most ancestor on the left); null empties the bar.
    void setCurrentMapNode(EMapTreeNode* node);
    // The node whose path is shown; null when the bar is empty or the node was destroyed.
    EMapTreeNode* currentMapNode() const { return _mapNode; }
    // The path's buttons, the shown node's first; owned by the bar.
    const QVector<NodeNavigationBarButton*>& buttons() const { return _buttons; }

protected slots:
    void onBtnClicked(NodeNavigationBarButton* sender);
    // Every button shows the roll-up of its map anew.
    void onLiveStateChanged();

signals:
    // The operator asks to open mapNode (an ancestor of the shown node, a map of kind 2, 3 or
    // 4 that is still in the tree).
    void mapNodeClicked(EMapTreeNode* mapNode);

private:
    void clearButtons();
    // The button's text, mark and tooltip from its map's name and roll-up.
    void _showLiveState(NodeNavigationBarButton* button);

    QPointer<EMapTreeNode> _mapNode;
    QVector<NodeNavigationBarButton*> _buttons;
    QHBoxLayout* _layout;
    QSpacerItem* _spacer;
    // Whether _spacer belongs to _layout now (then the layout deletes it).
    bool _spacerInLayout = false;
};
