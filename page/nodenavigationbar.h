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

class ZNEMAPPAGE_EXPORT NodeNavigationBar : public QFrame
{
    Q_OBJECT

public:
    explicit NodeNavigationBar(QWidget* parent = nullptr);
    ~NodeNavigationBar() override;

    // Rebuilds the path for node (top-most ancestor on the left); null empties the bar.
    void setCurrentMapNode(EMapTreeNode* node);
    EMapTreeNode* currentMapNode() const { return _mapNode; }
    // The path's buttons, the shown node's first.
    const QVector<NodeNavigationBarButton*>& buttons() const { return _buttons; }

signals:
    void mapNodeClicked(EMapTreeNode* mapNode);

protected slots:
    void onBtnClicked(NodeNavigationBarButton* sender);

private:
    void clearButtons();

    QPointer<EMapTreeNode> _mapNode;
    QVector<NodeNavigationBarButton*> _buttons;
    QHBoxLayout* _layout;
    QSpacerItem* _spacer;
    bool _spacerInLayout = false;
};
