// A breadcrumb button.
#include "nodenavigationbarbutton.h"

#include <emaptreenode.h>
#include <zntext.h>

// Turns the button's ordinary click into a signal that carries the button itself, so that one slot
// can serve a whole path of buttons, and rewrites the text when its node is renamed.
NodeNavigationBarButton::NodeNavigationBarButton(EMapTreeNode* node, QWidget* parent)
    : QPushButton(parent), _node(node)
{
    connect(this, &QPushButton::clicked, this, &NodeNavigationBarButton::onClicked);
    if (node)
        connect(node, &EMapTreeNode::displayNameChanged, this,
                &NodeNavigationBarButton::onNodeDisplayNameChanged);
}

NodeNavigationBarButton::~NodeNavigationBarButton() = default;

EMapTreeNode* NodeNavigationBarButton::node() const
{
    return _node;
}

void NodeNavigationBarButton::onClicked()
{
    // Picks the overload with a sender; the inherited clicked(bool) that led here is not emitted
    // again.
    emit clicked(this);
}

void NodeNavigationBarButton::onNodeDisplayNameChanged(EMapTreeNode*, const QString& name)
{
    setText(ZnText::displayPrefix(name) + QStringLiteral(" > "));
}
