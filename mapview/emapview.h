// Common base of the page's two map views: the shown map node, its announcement, the
// notifications a view sends, and the live-preview popup of a channel.
#pragma once

#include "znelectronicmappage_global.h"

#include <iclientuielement.h>

#include <QFrame>
#include <QPoint>

class EMapTreeNode;

class ZNEMAPPAGE_EXPORT EMapView : public QFrame, public IClientUiElement
{
    Q_OBJECT

public:
    explicit EMapView(QWidget* parent = nullptr);
    ~EMapView() override;

    // The map shown now, or null. Not owned: nodes belong to the map tree.
    EMapTreeNode* mapNode() const { return _mapNode; }

    // Shows mapNode (null: no map). The base records the node, emits mapShowed and sends
    // notification 39; overrides bring their display to the node first and call the base last.
    virtual void showMapNode(EMapTreeNode* mapNode);

    // Notification 39 (a node was selected), also with a null node.
    void notifyNodeSelected(EMapTreeNode* node);
    // Notification 40 (a node was deleted from the tree); nothing for a null node.
    void notifyNodeDeleted(EMapTreeNode* node);
    // Notification 41 (open this map), also with a null node.
    void notifyOpenMap(EMapTreeNode* node);

    // Opens a live-video popup for a channel node with its top-left corner at the screen
    // point pos; does nothing for null or a node that is not a channel. The popup is a child
    // window of this view and lives until the operator closes it or the page clears popups.
    void openChannelPreview(EMapTreeNode* node, const QPoint& pos);

signals:
    void mapShowed(EMapTreeNode* mapNode);

private:
    EMapTreeNode* _mapNode = nullptr;
};
