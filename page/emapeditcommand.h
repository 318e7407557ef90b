// One undo step of the map editor: the changes one gesture made to the map tree.
#pragma once

#include "znelectronicmappage_global.h"

#include <emapnoderecord.h>

#include <QString>
#include <QUndoCommand>
#include <QVariant>
#include <QVector>

class EMapEditHistory;

// A change of the tree, by GUID: nodes that a step takes away and puts back are new objects
// with the same GUIDs.
struct EMapEditStep
{
    enum Kind
    {
        SetField,   // role of guid went from before to after (EMapTreeNode::setData)
        AddNode,    // record was added as child number row of parentGuid (empty: top level)
        RemoveNode, // record was removed from there
    };
    Kind kind = SetField;
    QString guid;
    int role = 0;
    QVariant before;
    QVariant after;
    QString parentGuid;
    int row = -1;
    EMapNodeRecord record;
};

// Made by EMapEditHistory from what the tree reported, after the edit happened: the first
// redo() (from QUndoStack::push) does nothing. undo() takes the steps back in reverse order,
// redo() makes them again; the history does not record what they do.
class ZNEMAPPAGE_EXPORT EMapEditCommand : public QUndoCommand
{
public:
    // mergeable: the step may be merged into the one before (it was not made by a gesture that
    // is a step of its own, such as a drag).
    EMapEditCommand(EMapEditHistory* history, QVector<EMapEditStep> steps, const QString& text,
                    bool mergeable);

    const QVector<EMapEditStep>& steps() const { return _steps; }

    void undo() override;
    void redo() override;
    // Moves of the same items one after another within a moment (arrow keys held or pressed
    // in a row, a GIS map panned and zoomed): merged into one step.
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void _apply(const EMapEditStep& step, bool forward);

    EMapEditHistory* _history;
    QVector<EMapEditStep> _steps;
    bool _pushed = false;
    // The GUIDs moved, sorted; empty when the step is not merged with others.
    QString _mergeKey;
    qint64 _lastChangeMs = 0;
};
