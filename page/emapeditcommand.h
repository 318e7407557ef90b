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
    EMapEditCommand(EMapEditHistory* history, QVector<EMapEditStep> steps, const QString& text);

    const QVector<EMapEditStep>& steps() const { return _steps; }

    void undo() override;
    void redo() override;
    // Changes of a GIS map's centre and zoom only, which follow each other as the operator
    // pans: merged into one step per map.
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void _apply(const EMapEditStep& step, bool forward);

    EMapEditHistory* _history;
    QVector<EMapEditStep> _steps;
    bool _pushed = false;
};
