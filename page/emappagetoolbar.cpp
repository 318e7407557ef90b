// The electronic-map page's toolbar.
#include "emappagetoolbar.h"

#include <togglebar.h>
#include <znlogic.h>

#include <QHBoxLayout>
#include <QPushButton>

// Turns toolbar clicks into commands for the page. Preview, edit, delete-map and delete-item each
// have a slot that passes a command number to _sendCommand(), which wraps it in a record and hands
// that to notify(). Preview and edit also switch the four editing buttons off or on, as init()
// does from the page's state, so these three callers share showEditToolBtn(). All six buttons sit
// in one ToggleBar, whose two toggle signals are passed on unchanged.
EMapPageToolBar::EMapPageToolBar(QWidget* parent) : QFrame(parent)
{
    _previewBtn = _createButton("previewBtn", tr("Preview Map"));
    connect(_previewBtn, &QPushButton::clicked, this, &EMapPageToolBar::onPreviewEMapBtnClicked);
    _editBtn = _createButton("editBtn", tr("Edit Map"));
    connect(_editBtn, &QPushButton::clicked, this, &EMapPageToolBar::onSettingEMapBtnClicked);
    _deleteMapBtn = _createButton("deleteMapBtn", tr("Delete Map"));
    connect(_deleteMapBtn, &QPushButton::clicked, this, &EMapPageToolBar::onDeleteEMapBtnClicked);
    _deleteItemBtn = _createButton("deleteItemBtn", tr("Delete Item"));
    connect(_deleteItemBtn, &QPushButton::clicked, this,
            &EMapPageToolBar::onDeleteEMapItemBtnClicked);

    // No click is connected here, unlike the four above: whoever takes these two through
    // undoButton() and redoButton() connects them.
    _undoBtn = _createButton("undoBtn", tr("Undo"));
    _redoBtn = _createButton("redoBtn", tr("Redo"));

    _toggleBar = new ToggleBar(this, true);
    for (QPushButton* button :
         {_previewBtn, _editBtn, _deleteMapBtn, _deleteItemBtn, _undoBtn, _redoBtn})
        _toggleBar->addButton(button, true, true);
    connect(_toggleBar, &ToggleBar::listToggleBtnClicked, this,
            &EMapPageToolBar::listToggleClicked);
    connect(_toggleBar, &ToggleBar::menuToggleBtnClicked, this,
            &EMapPageToolBar::menuToggleClicked);

    auto layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    ZnLogic::setMyContentsMargins(layout, 5, 5, 35, 5);
    layout->addWidget(_toggleBar);
}

EMapPageToolBar::~EMapPageToolBar() = default;

QPushButton* EMapPageToolBar::_createButton(const char* objectName, const QString& toolTip)
{
    auto button = new QPushButton;
    button->setObjectName(QString::fromLatin1(objectName));
    // A style sheet can select on this property. Qt matches such selectors when the widget is
    // polished, so it is set at creation; a later change would not restyle the button by itself.
    button->setProperty("buttonType", QStringLiteral("typeToolBtn"));
    button->setToolTip(toolTip);
    return button;
}

void EMapPageToolBar::init(ZN::TabType, ZN::StateType state, void*)
{
    // Any state other than STATE_EDIT hides the editing buttons.
    showEditToolBtn(state == ZN::STATE_EDIT);
}

void EMapPageToolBar::showEditToolBtn(bool show)
{
    _deleteMapBtn->setVisible(show);
    _deleteItemBtn->setVisible(show);
    _undoBtn->setVisible(show);
    _redoBtn->setVisible(show);
}

void EMapPageToolBar::_sendCommand(int command)
{
    // Built afresh for every click; receivers read it during the call only.
    EMapToolBarCommand record;
    record.command = command;
    notify(ZN::NOTIFY_TOOLBAR_COMMAND, &record);
}

void EMapPageToolBar::onPreviewEMapBtnClicked()
{
    _sendCommand(CmdPreviewEMap);
    // Runs once notify() has returned, so this visibility replaces whatever a receiver set through
    // init() during the command.
    showEditToolBtn(false);
}

void EMapPageToolBar::onSettingEMapBtnClicked()
{
    _sendCommand(CmdSettingEMap);
    showEditToolBtn(true);
}

void EMapPageToolBar::onDeleteEMapBtnClicked()
{
    _sendCommand(CmdDeleteEMap);
}

void EMapPageToolBar::onDeleteEMapItemBtnClicked()
{
    _sendCommand(CmdDeleteEMapItem);
}
