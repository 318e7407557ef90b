// The layout both add-map dialogs share: the input form over an Add and a Cancel button.
#pragma once

#include <QString>

class QLayout;
class QPushButton;
class QWidget;

namespace AddMapDialogLayout {

// The form, a stretch, then the buttons at the right edge with Add (the default button) on the
// left. The texts come translated in the dialog's own context; the caller connects the buttons.
QLayout* create(QWidget* form, const QString& addText, const QString& cancelText,
                QPushButton** addBtn, QPushButton** cancelBtn);

} // namespace AddMapDialogLayout
