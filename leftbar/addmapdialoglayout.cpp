// The shared layout of the add-map dialogs.
#include "addmapdialoglayout.h"

#include <znlogic.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace AddMapDialogLayout {

namespace {
QPushButton* dialogButton(const QString& text)
{
    auto button = new QPushButton(text);
    button->setProperty("buttonType", QStringLiteral("typeNormalBtn3"));
    ZnLogic::setMyFixedSize(button, 80, 22);
    return button;
}
} // namespace

QLayout* create(QWidget* form, const QString& addText, const QString& cancelText,
                QPushButton** addBtn, QPushButton** cancelBtn)
{
    *addBtn = dialogButton(addText);
    (*addBtn)->setDefault(true);
    *cancelBtn = dialogButton(cancelText);
    auto buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(*addBtn);
    buttons->addWidget(*cancelBtn);
    auto content = new QVBoxLayout;
    content->addWidget(form);
    content->addStretch();
    content->addLayout(buttons);
    return content;
}

} // namespace AddMapDialogLayout
