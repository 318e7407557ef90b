// The strip at the bottom of the electronic-map page: preview, edit, delete-map and
// delete-item buttons beside the list and menu toggles.
#pragma once

#include "znelectronicmappage_global.h"

#include <iclientuielement.h>

#include <QFrame>

class QPushButton;
class ToggleBar;

// Each button sends its command (EMapToolBarCommand, notification 7) through the toolbar's
// own IClientUiElement::notify; the page acts on it. The toggles are relayed as signals.
class ZNEMAPPAGE_EXPORT EMapPageToolBar : public QFrame, public IClientUiElement
{
    Q_OBJECT

public:
    explicit EMapPageToolBar(QWidget* parent = nullptr);
    ~EMapPageToolBar() override;

    // Shows the delete buttons for the edit state only; tab and data are not read.
    void init(ZN::TabType tab, ZN::StateType state, void* data) override;

    // Shown in the edit state with the delete buttons; what they do is wired by the page.
    QPushButton* undoButton() const { return _undoBtn; }
    QPushButton* redoButton() const { return _redoBtn; }

signals:
    void listToggleClicked(bool visible);
    void menuToggleClicked(bool visible);

protected slots:
    void onPreviewEMapBtnClicked();
    void onSettingEMapBtnClicked();
    void onDeleteEMapBtnClicked();
    void onDeleteEMapItemBtnClicked();

private:
    void showEditToolBtn(bool show);
    void _sendCommand(int command);
    QPushButton* _createButton(const char* objectName, const QString& toolTip);

    QPushButton* _previewBtn;
    QPushButton* _editBtn;
    QPushButton* _deleteMapBtn;
    QPushButton* _deleteItemBtn;
    QPushButton* _undoBtn;
    QPushButton* _redoBtn;
    ToggleBar* _toggleBar;
};
