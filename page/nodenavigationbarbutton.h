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
    // node is not owned and may be null; the button sets no text of its own.
    explicit NodeNavigationBarButton(EMapTreeNode* node, QWidget* parent = nullptr);
    ~NodeNavigationBarButton() override;

    // The node, or null once the tree has destroyed it.
    EMapTreeNode* node() const;

protected slots:
    void onClicked();
    // Shows the new name followed by " > ".
    void onNodeDisplayNameChanged(EMapTreeNode* node, const QString& name);

signals:
    // Emitted with every inherited clicked().
    void clicked(NodeNavigationBarButton* sender);

private:
    // Guarded: a give-up replaces every node, and the button may outlive its node.
    QPointer<EMapTreeNode> _node;
};
