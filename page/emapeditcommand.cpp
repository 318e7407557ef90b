// An undo step of the map editor: its changes taken back and made again.
#include "emapeditcommand.h"

#include "emapedithistory.h"

#include <emaptree.h>
#include <emaptreenode.h>

namespace {

constexpr int GisViewCommandId = 1;

bool isGisView(const QVector<EMapEditStep>& steps, EMapTree* tree)
{
    if (steps.isEmpty() || !tree)
        return false;
    const QString& guid = steps.first().guid;
    for (const EMapEditStep& step : steps) {
        if (step.kind != EMapEditStep::SetField || step.guid != guid ||
            (step.role != EMapTreeNode::PositionRole && step.role != EMapTreeNode::ZoomRole))
            return false;
    }
    const EMapTreeNode* node = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    return node && node->kind() == EMapTreeNode::KindGisMap;
}

} // namespace

EMapEditCommand::EMapEditCommand(EMapEditHistory* history, QVector<EMapEditStep> steps,
                                 const QString& text)
    : QUndoCommand(text), _history(history), _steps(std::move(steps))
{}

void EMapEditCommand::undo()
{
    _history->_beginApply();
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
        if (EMapTreeNode* node = _history->_node(step.guid)) {
            node->setData(step.role, forward ? step.after : step.before);
            _history->_touched(node);
        }
        return;
    case EMapEditStep::AddNode:
    case EMapEditStep::RemoveNode: {
        const bool putBack = (step.kind == EMapEditStep::AddNode) == forward;
        if (!putBack) {
            if (EMapTreeNode* node = _history->_node(step.guid))
                tree->deleteNode(node, false);
            return;
        }
        EMapTreeNode* parent =
            step.parentGuid.isEmpty() ? nullptr : _history->_node(step.parentGuid);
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
    return isGisView(_steps, _history->tree()) ? GisViewCommandId : -1;
}

bool EMapEditCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const EMapEditCommand*>(other);
    if (next->_steps.isEmpty() || _steps.isEmpty() ||
        next->_steps.first().guid != _steps.first().guid)
        return false;
    // The centre and zoom before the first pan, after the last.
    for (const EMapEditStep& step : next->_steps) {
        auto it = std::find_if(_steps.begin(), _steps.end(),
                               [&](const EMapEditStep& mine) { return mine.role == step.role; });
        if (it == _steps.end())
            _steps.append(step);
        else
            it->after = step.after;
    }
    return true;
}
