// The layout both add-map dialogs share: the input form over an Add and a Cancel button.
#pragma once

#include <QString>

class EMapTreeNode;
class QLayout;
struct __tagPzEMapInfo;
class QPushButton;
class QWidget;

namespace AddMapDialogLayout {

// The form, a stretch, then the buttons at the right edge with Add (the default button) on the
// left. The texts come translated in the dialog's own context; the caller connects the buttons.
QLayout* create(QWidget* form, const QString& addText, const QString& cancelText,
                QPushButton** addBtn, QPushButton** cancelBtn);

// Makes the map of info with the given description and adds it at the top level of
// znEMapTree(). The new node (not in the tree if the tree refused it), or null.
EMapTreeNode* addToTree(const __tagPzEMapInfo& info, const QString& description);

} // namespace AddMapDialogLayout
