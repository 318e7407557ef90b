// An undo step of the map editor: its changes taken back and made again.
#include "emapeditcommand.h"

#include "emapedithistory.h"

#include <emaptree.h>
#include <emaptreenode.h>

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QStringList>

namespace {

// QUndoStack tries to merge two commands only if their ids are equal and not -1.
constexpr int MoveCommandId = 1;
// Moves further apart than this are steps of their own.
constexpr qint64 MergeWindowMs = 1500;

// The GUIDs of steps that only move nodes (position, and a GIS map's zoom), sorted; empty for
// any other steps.
QString moveKey(const QVector<EMapEditStep>& steps)
{
    // Position steps of b and a and a zoom step of a give "a b". Sorting makes the key independent
    // of the order in which the nodes were reported.
    QStringList guids;
    for (const EMapEditStep& step : steps) {
        if (step.kind != EMapEditStep::SetField ||
            (step.role != EMapTreeNode::PositionRole && step.role != EMapTreeNode::ZoomRole))
            return QString();
        guids.append(step.guid);
    }
    guids.sort();
    guids.removeDuplicates();
    return guids.join(QLatin1Char(' '));
}

} // namespace

// The key is computed from _steps, not from the parameter, which has been moved from by then. This
// relies on _steps being declared before _mergeKey.
EMapEditCommand::EMapEditCommand(EMapEditHistory* history, QVector<EMapEditStep> steps,
                                 const QString& text, bool mergeable)
    : QUndoCommand(text), _history(history), _steps(std::move(steps)),
      _mergeKey(mergeable ? moveKey(_steps) : QString()),
      _lastChangeMs(QDateTime::currentMSecsSinceEpoch())
{}

void EMapEditCommand::undo()
{
    _history->_beginApply();
    // Backwards, because a later step can build on an earlier one: a field set on a node just
    // added must be taken back before the node goes. The surrounding calls keep the history from
    // recording these changes.
    for (auto it = _steps.crbegin(); it != _steps.crend(); ++it)
        _apply(*it, false);
    _history->_endApply();
}

void EMapEditCommand::redo()
{
    // Pushed after the edit was made.
    if (!_pushed) {
        _pushed = true;
        return;
    }
    _history->_beginApply();
    for (const EMapEditStep& step : std::as_const(_steps))
        _apply(step, true);
    _history->_endApply();
}

void EMapEditCommand::_apply(const EMapEditStep& step, bool forward)
{
    EMapTree* tree = _history->tree();
    if (!tree)
        return;
    switch (step.kind) {
    case EMapEditStep::SetField:
        // A step whose node cannot be found is skipped, and the rest still run.
        if (EMapTreeNode* node = _history->_node(step.guid)) {
            node->setData(step.role, forward ? step.after : step.before);
            _history->_touched(node);
        }
        return;
    case EMapEditStep::AddNode:
    case EMapEditStep::RemoveNode: {
        // Redoing an addition and undoing a removal both put the node back; the other two
        // combinations delete it.
        const bool putBack = (step.kind == EMapEditStep::AddNode) == forward;
        if (!putBack) {
            if (EMapTreeNode* node = _history->_node(step.guid))
                tree->deleteNode(node, false);
            return;
        }
        EMapTreeNode* parent =
            step.parentGuid.isEmpty() ? nullptr : _history->_node(step.parentGuid);
        // A missing parent must not be passed on as null, since null stands for the top level and
        // the node would land there.
        if (!step.parentGuid.isEmpty() && !parent)
            return;
        if (EMapTreeNode* node = tree->restoreNode(parent, step.row, step.record))
            _history->_touched(node);
        return;
    }
    }
}

int EMapEditCommand::id() const
{
    return _mergeKey.isEmpty() ? -1 : MoveCommandId;
}

bool EMapEditCommand::mergeWith(const QUndoCommand* other)
{
    // The cast relies on the stack calling this only for equal ids, and on no other kind of
    // command on it using MoveCommandId.
    const auto* next = static_cast<const EMapEditCommand*>(other);
    if (next->_mergeKey != _mergeKey || next->_lastChangeMs - _lastChangeMs > MergeWindowMs)
        return false;
    // Where the nodes were before the first move, where they are after the last.
    QHash<QPair<QString, int>, int> index;
    // Maps each node and role to its step. A move from 10 to 12 followed by one from 12 to 15
    // becomes a single step from 10 to 15; a role not seen before is appended.
    for (int i = 0; i < _steps.size(); ++i)
        index.insert(qMakePair(_steps.at(i).guid, _steps.at(i).role), i);
    for (const EMapEditStep& step : next->_steps) {
        const auto it = index.constFind(qMakePair(step.guid, step.role));
        if (it == index.constEnd())
            _steps.append(step);
        else
            _steps[it.value()].after = step.after;
    }
    // The window runs from the latest change: moves at 0, 1000 and 2000 ms all merge, though the
    // first and last are 2000 ms apart.
    _lastChangeMs = next->_lastChangeMs;
    return true;
}
