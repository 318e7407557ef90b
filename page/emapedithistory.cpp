// The map editor's undo history: the tree's reports gathered into steps.
#include "emapedithistory.h"

#include "modalsection.h"

#include <emaptree.h>
#include <emaptreenode.h>

#include <QEvent>
#include <QMouseEvent>
#include <QSet>
#include <QUndoStack>
#include <QWidget>

// A null history is allowed and makes the group do nothing. The guarded pointer covers a history
// destroyed while the group is still in scope.
EMapEditHistory::Group::Group(EMapEditHistory* history, const QString& text) : _history(history)
{
    if (_history)
        _history->beginGroup(text);
}

EMapEditHistory::Group::~Group()
{
    if (_history)
        _history->endGroup();
}

EMapEditHistory::EMapEditHistory(EMapTree* tree, QObject* parent)
    : QObject(parent), _tree(tree), _stack(new QUndoStack(this))
{
    // A deleted map keeps what lay on it in its step: the oldest steps go.
    _stack->setUndoLimit(500);
    connect(tree, &EMapTree::nodeDataEdited, this, &EMapEditHistory::onEMapTreeNodeDataEdited);
    connect(tree, &EMapTree::nodeAdded, this, &EMapEditHistory::onEMapTreeNodeAdded);
    // Reported before the removal, because _recordNode() still needs the node's parent, row and
    // contents.
    connect(tree, &EMapTree::nodeAboutToBeRemoved, this,
            &EMapEditHistory::onEMapTreeNodeAboutToBeRemoved);
    connect(tree, &EMapTree::aboutToReload, this, &EMapEditHistory::onEMapTreeAboutToReload);
}

EMapEditHistory::~EMapEditHistory()
{
    // The steps go without telling anyone: whoever showed them may be gone already.
    _stack->disconnect();
    // Deleted here and not left to ~QObject, which would destroy it as a child only after this
    // object's own members are gone.
    delete _stack;
}

// Only the outermost group names the step. Changes still pending from before the group are not
// closed first, so they become part of its step.
void EMapEditHistory::beginGroup(const QString& text)
{
    if (_groupDepth++ == 0) {
        _groupText = text;
        _grouped = true;
    }
}

void EMapEditHistory::endGroup()
{
    // An end without a begin is ignored, and an inner end only lowers the depth.
    if (_groupDepth == 0 || --_groupDepth > 0)
        return;
    // A click that changed nothing leaves what follows free to merge.
    if (_pending.isEmpty()) {
        _grouped = false;
        _groupText.clear();
        return;
    }
    // From the event loop, and after the last box or dialog, as a step without a group.
    _queueClose();
}

void EMapEditHistory::flush()
{
    _close();
}

void EMapEditHistory::undo()
{
    // Changes not yet closed become a step first, so that undo takes back the latest edit and not
    // the one before it.
    _close();
    _stack->undo();
}

void EMapEditHistory::redo()
{
    // If this pushes a step, the stack discards the undone ones, and there is nothing left to
    // redo.
    _close();
    _stack->redo();
}

void EMapEditHistory::giveUp()
{
    // While paused, changes reported by the tree are not recorded and a reload does not clear the
    // history; that is done once, below.
    ++_paused;
    if (_tree)
        _tree->giveupSaving();
    --_paused;
    clear();
}

void EMapEditHistory::clear()
{
    // Group depth and a queued close are left alone. The close then finds no steps and pushes
    // nothing.
    _pending.clear();
    _fieldIndex.clear();
    _stack->clear();
}

void EMapEditHistory::watch(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool EMapEditHistory::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The flag pairs one press with one release, so a release whose press was not seen
            // here cannot end a group opened by someone else.
            if (type == QEvent::MouseButtonPress && !_pressGroup) {
                _pressGroup = true;
                beginGroup();
            } else if (type == QEvent::MouseButtonRelease && _pressGroup) {
                // The step itself closes from the event loop, after the release is handled.
                _pressGroup = false;
                endGroup();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool EMapEditHistory::_recording() const
{
    // Off during giveUp() and while a command changes the tree; otherwise an undo would be
    // recorded as a new edit.
    return _paused == 0 && _applying == 0;
}

EMapTreeNode* EMapEditHistory::_node(const QString& guid) const
{
    return _tree && !guid.isEmpty() ? _tree->findNode(guid, EMapTreeNode::GuidRole, nullptr)
                                    : nullptr;
}

void EMapEditHistory::recordFieldChange(EMapTreeNode* node, int role, const QVariant& before,
                                        const QVariant& after)
{
    if (!node || !_recording())
        return;
    const QPair<QString, int> key(node->guid(), role);
    const auto it = _fieldIndex.constFind(key);
    if (it != _fieldIndex.constEnd()) {
        // Only the end value moves on: a field going from 10 to 12 and then to 15 stays one step,
        // from 10 to 15.
        _pending[it.value()].after = after;
    } else {
        EMapEditStep step;
        step.kind = EMapEditStep::SetField;
        step.guid = node->guid();
        step.role = role;
        step.before = before;
        step.after = after;
        // The size before the append is the position the step is about to get, so this must come
        // first.
        _fieldIndex.insert(key, int(_pending.size()));
        _pending.append(std::move(step));
    }
    _queueClose();
}

void EMapEditHistory::onEMapTreeNodeDataEdited(EMapTreeNode* node, int role, const QVariant& before)
{
    // The signal carries only the old value; the new one is read from the node.
    if (_recording())
        recordFieldChange(node, role, before, node->data(role));
}

void EMapEditHistory::onEMapTreeNodeAdded(EMapTreeNode* node)
{
    _recordNode(node, EMapEditStep::AddNode);
}

void EMapEditHistory::onEMapTreeNodeAboutToBeRemoved(EMapTreeNode* node)
{
    _recordNode(node, EMapEditStep::RemoveNode);
}

void EMapEditHistory::_recordNode(EMapTreeNode* node, EMapEditStep::Kind kind)
{
    if (!_recording() || !_tree)
        return;
    EMapEditStep step;
    step.kind = kind;
    step.guid = node->guid();
    const EMapTreeNode* parent = node->parentNode();
    step.parentGuid = parent ? parent->guid() : QString();
    // The row counts as of this moment. If A and then B are removed from A, B, C, both are
    // recorded at row 0; undoing in reverse puts B back at 0, then A at 0, and the order is A, B,
    // C again.
    step.row = node->row();
    step.record = _tree->record(node);
    _append(std::move(step));
}

void EMapEditHistory::onEMapTreeAboutToReload()
{
    // Every node is replaced: no step refers to the tree any more.
    if (_paused == 0)
        clear();
}

void EMapEditHistory::_append(EMapEditStep step)
{
    // A field changed after the node came or went is another change than one before.
    _fieldIndex.clear();
    _pending.append(std::move(step));
    _queueClose();
}

// Defers the close to the event loop, so that all changes made in one turn end up in one step. At
// most one close is waiting at a time, and with a group open none is queued, because endGroup()
// asks for it.
void EMapEditHistory::_queueClose()
{
    if (_closeQueued || _groupDepth > 0)
        return;
    _closeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // Reset before anything else, so that changes arriving later can queue a close again.
            _closeQueued = false;
            if (_groupDepth > 0)
                return;
            // A box or dialog in the middle of an edit (a question per hot region): the
            // step ends with the last of them.
            if (ModalSection::isAnyOpen()) {
                // Set again for the wait: changes made while a box is open join the pending step
                // and queue nothing themselves.
                _closeQueued = true;
                ModalSection::whenAllClosed(this, [this]() {
                    _closeQueued = false;
                    // If a group has been opened in the meantime, its end queues the close.
                    if (_groupDepth == 0)
                        _close();
                });
                return;
            }
            _close();
        },
        Qt::QueuedConnection);
}

void EMapEditHistory::_close()
{
    QVector<EMapEditStep> steps;
    // Taken out before the push, so whatever reacts to the stack's signals finds the pending list
    // empty and can start a new step.
    steps.swap(_pending);
    _fieldIndex.clear();
    const QString groupText = std::exchange(_groupText, QString());
    // A group still open goes on as a step of its own.
    const bool grouped = std::exchange(_grouped, _groupDepth > 0);
    // A field dragged away and back again changed nothing.
    steps.removeIf([](const EMapEditStep& step) {
        // Only field changes can cancel out like this; additions and removals are always kept.
        return step.kind == EMapEditStep::SetField && step.before == step.after;
    });
    if (steps.isEmpty())
        return;
    const QString text = groupText.isEmpty() ? _textFor(steps) : groupText;
    // The push runs the command's first redo(), which does nothing, and may merge it into the
    // previous step. A grouped step is not mergeable, so its key is empty and its id is -1, which
    // also keeps the next step from merging into it.
    _stack->push(new EMapEditCommand(this, std::move(steps), text, !grouped));
}

QString EMapEditHistory::_nameOf(const EMapEditStep& step) const
{
    // Additions and removals carry the name in their record, as the node itself may be gone by
    // now.
    QString name = step.kind == EMapEditStep::SetField ? QString() : step.record.name;
    if (step.kind == EMapEditStep::SetField) {
        // A rename is named after the old name, since the node already has the new one.
        if (step.role == EMapTreeNode::DisplayNameRole)
            name = step.before.toString();
        else if (const EMapTreeNode* node = _node(step.guid))
            name = node->name();
    }
    return name.isEmpty() ? tr("unnamed item") : name;
}

QString EMapEditHistory::_textFor(const QVector<EMapEditStep>& steps) const
{
    // Picks the most specific description that fits all steps, so the order of the tests matters.
    // Moving only the centre of a GIS map also counts as a move, and the view test has to come
    // first to catch it.
    QSet<QString> guids;
    bool adds = false;
    bool removals = false;
    bool moves = true;
    bool renames = true;
    bool gisView = true;
    for (const EMapEditStep& step : steps) {
        // A set, so a node with several changed fields counts once.
        guids.insert(step.guid);
        adds |= step.kind == EMapEditStep::AddNode;
        removals |= step.kind == EMapEditStep::RemoveNode;
        const bool field = step.kind == EMapEditStep::SetField;
        // These flags start out true and survive only if each step fits; a single addition or
        // removal clears all three.
        moves &= field && step.role == EMapTreeNode::PositionRole;
        renames &= field && step.role == EMapTreeNode::DisplayNameRole;
        gisView &= field &&
                   (step.role == EMapTreeNode::PositionRole || step.role == EMapTreeNode::ZoomRole);
    }
    const EMapEditStep& first = steps.first();
    const EMapTreeNode* firstNode = _node(first.guid);
    const bool one = guids.size() == 1;
    const QString name = _nameOf(first);
    const QString count = QString::number(guids.size());
    if (gisView && one && firstNode && firstNode->kind() == EMapTreeNode::KindGisMap)
        return tr("view change of %1").arg(name);
    if (removals && !adds) {
        // The nodes under a removed one went with it: only the tops count.
        int tops = 0;
        for (const EMapEditStep& step : steps)
            tops += step.kind == EMapEditStep::RemoveNode;
        return tops == 1 ? tr("deletion of %1").arg(name)
                         : tr("deletion of %1 items").arg(QString::number(tops));
    }
    if (adds && !removals) {
        int added = 0;
        const EMapEditStep* firstAdd = nullptr;
        for (const EMapEditStep& step : steps) {
            if (step.kind == EMapEditStep::AddNode) {
                ++added;
                // The first step may be a field change made before the addition, so the name comes
                // from the first added node.
                firstAdd = firstAdd ? firstAdd : &step;
            }
        }
        return added == 1 ? tr("adding %1").arg(_nameOf(*firstAdd))
                          : tr("adding %1 items").arg(QString::number(added));
    }
    if (moves)
        return one ? tr("move of %1").arg(name) : tr("move of %1 items").arg(count);
    if (renames && one)
        return tr("rename of %1").arg(name);
    // Also reached by steps that both add and remove nodes, which neither branch above accepts.
    return one ? tr("change of %1").arg(name) : tr("changes of %1 items").arg(count);
}

void EMapEditHistory::_beginApply()
{
    ++_applying;
}

void EMapEditHistory::_endApply()
{
    // The touched nodes are reported once, when the outermost apply ends.
    if (--_applying > 0)
        return;
    QList<EMapTreeNode*> nodes;
    nodes.reserve(_touchedNodes.size());
    for (const QPointer<EMapTreeNode>& node : std::as_const(_touchedNodes)) {
        // A node touched by one step may have been deleted by a later one; the guarded pointer and
        // isInTree() filter those out.
        if (node && _tree && _tree->isInTree(node))
            nodes.append(node);
    }
    // Emptied before the signal, so an undo started by a receiver collects its own nodes.
    // Recording is on again by then, and changes a receiver makes to the tree count as new edits.
    _touchedNodes.clear();
    emit applied(nodes);
}

void EMapEditHistory::_touched(EMapTreeNode* node)
{
    // Not checked for duplicates: a node whose position and zoom were both set appears twice in
    // applied().
    _touchedNodes.append(node);
}
