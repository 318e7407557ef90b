// The map editor's undo and redo buttons and keys.
#include "emapundocontrols.h"

#include "emapedithistory.h"

#include <QAction>
#include <QPushButton>
#include <QUndoStack>
#include <QWidget>

// Keeps undo and redo in step with an edit history. Keys and buttons both end in one QAction per
// direction, and its triggered signal calls the history. In the other direction, every change of
// the stack and every call of setEditing() runs onStackChanged(), which works out the enabled
// state and the tooltips anew from the stack and _editing. The history is held as a bare pointer
// and read at each refresh, so it must live as long as this object is used.
EMapUndoControls::EMapUndoControls(EMapEditHistory* history, QWidget* window,
                                   QPushButton* undoButton, QPushButton* redoButton)
    : QObject(window), _history(history), _undoAction(new QAction(tr("Undo"), window)),
      _redoAction(new QAction(tr("Redo"), window)), _undoButton(undoButton), _redoButton(redoButton)
{
    _undoAction->setObjectName(QStringLiteral("undoAction"));
    _undoAction->setShortcut(QKeySequence::Undo);
    _redoAction->setObjectName(QStringLiteral("redoAction"));
    // Both redo keys are spelled out because the platform's standard redo key differs between
    // systems.
    _redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {_undoAction, _redoAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only once its action belongs to a widget; the window shortcut context
        // then covers the whole window that widget is in.
        window->addAction(action);
    }
    connect(_undoAction, &QAction::triggered, history, &EMapEditHistory::undo);
    connect(_redoAction, &QAction::triggered, history, &EMapEditHistory::redo);
    // The click goes through trigger(), which does nothing on a disabled action, so button and key
    // obey the same condition.
    connect(undoButton, &QPushButton::clicked, _undoAction, &QAction::trigger);
    connect(redoButton, &QPushButton::clicked, _redoAction, &QAction::trigger);
    QUndoStack* stack = history->stack();
    connect(stack, &QUndoStack::indexChanged, this, &EMapUndoControls::onStackChanged);
    connect(stack, &QUndoStack::cleanChanged, this, &EMapUndoControls::onStackChanged);
    // Sets the starting state: _editing is still false, so everything begins disabled.
    onStackChanged();
}

EMapUndoControls::~EMapUndoControls() = default;

void EMapUndoControls::setEditing(bool editing)
{
    _editing = editing;
    // The stack sends no signal when only the edit state changes, so the refresh is made here.
    onStackChanged();
}

void EMapUndoControls::onStackChanged()
{
    const QUndoStack* stack = _history->stack();
    const bool canUndo = _editing && stack->canUndo();
    const bool canRedo = _editing && stack->canRedo();
    _undoAction->setEnabled(canUndo);
    _redoAction->setEnabled(canRedo);
    // The pointers turn null when the buttons are destroyed; the actions above are updated even
    // then.
    if (!_undoButton || !_redoButton)
        return;
    _undoButton->setEnabled(canUndo);
    _redoButton->setEnabled(canRedo);
    const QString undoText = stack->undoText();
    const QString redoText = stack->redoText();
    _undoButton->setToolTip(canUndo && !undoText.isEmpty() ? tr("Undo %1").arg(undoText)
                                                           : tr("Undo"));
    _redoButton->setToolTip(canRedo && !redoText.isEmpty() ? tr("Redo %1").arg(redoText)
                                                           : tr("Redo"));
}
