// The shared layout of the add-map dialogs.
#include "addmapdialoglayout.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <znlogic.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace AddMapDialogLayout {

namespace {
// The button starts without a parent; it gets one when the finished layout is installed on a
// widget.
QPushButton* dialogButton(const QString& text)
{
    auto button = new QPushButton(text);
    button->setProperty("buttonType", QStringLiteral("typeNormalBtn3"));
    ZnLogic::setMyFixedSize(button, 80, 22);
    return button;
}
} // namespace

// Both button pointers are written through unconditionally, so neither may be null. The layout has
// no parent yet: the caller has to install it, which also gives the form and buttons their parent
// widget.
QLayout* create(QWidget* form, const QString& addText, const QString& cancelText,
                QPushButton** addBtn, QPushButton** cancelBtn)
{
    *addBtn = dialogButton(addText);
    (*addBtn)->setDefault(true);
    *cancelBtn = dialogButton(cancelText);
    auto buttons = new QHBoxLayout;
    ZnLogic::setMySpacing(buttons, 10);
    buttons->addStretch();
    buttons->addWidget(*addBtn);
    buttons->addWidget(*cancelBtn);
    auto content = new QVBoxLayout;
    content->addWidget(form);
    // Takes up the spare height, keeping the buttons at the bottom.
    content->addStretch();
    content->addLayout(buttons);
    return content;
}

EMapTreeNode* addToTree(const __tagPzEMapInfo& info, const QString& description)
{
    EMapTreeNode* node = znEMapTree()->createNode(info);
    if (!node)
        return nullptr;
    // Before the node joins the tree, so that adding it is the only change reported.
    if (!description.isEmpty())
        node->setData(EMapTreeNode::DescriptionRole, description);
    // The null parent means the top level. The outcome is not checked here, so a returned node
    // alone does not prove that it joined the tree.
    znEMapTree()->addNewNodeTo(nullptr, node);
    return node;
}

} // namespace AddMapDialogLayout
