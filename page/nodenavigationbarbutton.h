// A button of the breadcrumb bar: it knows the map node it stands for and follows its name.
#pragma once

#include "znelectronicmappage_global.h"

#include <emaptreenode.h>

#include <QPointer>
#include <QPushButton>

class ZNEMAPPAGE_EXPORT NodeNavigationBarButton : public QPushButton
{
    Q_OBJECT

public:
    // node is not owned; the button sets no text of its own.
    NodeNavigationBarButton(EMapTreeNode* node, QWidget* parent = nullptr);
    ~NodeNavigationBarButton() override;

    // The node, or null once it has been destroyed.
    EMapTreeNode* node() const;

signals:
    void clicked(NodeNavigationBarButton* sender);

protected slots:
    void onClicked();
    void onNodeDisplayNameChanged(EMapTreeNode* node, const QString& name);

private:
    QPointer<EMapTreeNode> _node;
};
