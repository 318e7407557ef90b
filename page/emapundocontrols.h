// The undo and redo buttons and keys of the map editor.
#pragma once

#include "znelectronicmappage_global.h"

#include <QObject>
#include <QPointer>

class EMapEditHistory;
class QAction;
class QPushButton;
class QWidget;

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, anywhere in window's window (a text field
// keeps them for its own text); the buttons do the same, and their tooltips name the step
// ("Undo move of Camera 2"). Everything is enabled in the edit state only, and only while
// there is a step to undo or redo.
class ZNEMAPPAGE_EXPORT EMapUndoControls : public QObject
{
    Q_OBJECT

public:
    // The actions are added to window; the buttons are not owned.
    EMapUndoControls(EMapEditHistory* history, QWidget* window, QPushButton* undoButton,
                     QPushButton* redoButton);
    ~EMapUndoControls() override;

    void setEditing(bool editing);
    QAction* undoAction() const { return _undoAction; }
    QAction* redoAction() const { return _redoAction; }

private slots:
    void onStackChanged();

private:
    EMapEditHistory* _history;
    QAction* _undoAction;
    QAction* _redoAction;
    // Held weakly: the page's children go in their own order.
    QPointer<QPushButton> _undoButton;
    QPointer<QPushButton> _redoButton;
    bool _editing = false;
};
