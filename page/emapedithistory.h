// The map editor's undo history: every change of the map tree, grouped into undo steps.
#pragma once

#include "znelectronicmappage_global.h"

#include "emapeditcommand.h"

#include <emaptree.h>
#include <emaptreenode.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QUndoStack;
class QWidget;

// Listens to the tree, so that every edit becomes undoable wherever it is made (a drag, a
// drop, a form of the property panel, the left bar, a GIS page): a field set through
// EMapTreeNode::setData, a node added, a node removed with its subtree. What happens in one
// turn of the event loop is one step; a group (beginGroup() .. endGroup(), or a left-button
// press .. release on a watched widget) is one step however long it lasts, and so is
// whatever happens while a ModalSection is open (a question per hot region, a dialog).
// Successive changes of one field within a step are one change.
//
// A change the tree cannot report (a setting outside it) is recorded with
// recordFieldChange(); a node field set through setData needs nothing more.
class ZNEMAPPAGE_EXPORT EMapEditHistory : public QObject
{
    Q_OBJECT

public:
    // Opens a group on construction and ends it on destruction.
    class Group
    {
    public:
        explicit Group(EMapEditHistory* history, const QString& text = QString());
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        QPointer<EMapEditHistory> _history;
    };

    EMapEditHistory(EMapTree* tree, QObject* parent = nullptr);
    ~EMapEditHistory() override;

    EMapTree* tree() const { return _tree; }
    // The steps; owned by the history.
    QUndoStack* stack() const { return _stack; }

    // Groups nest; the outermost end closes the step. text names the step ("move of %1
    // items"); empty: named after what it holds.
    void beginGroup(const QString& text = QString());
    void endGroup();
    // Closes the open step now (the steps so far become undoable at once).
    void flush();
    // The open step first, then the stack's undo or redo.
    void undo();
    void redo();

    // Records a change of node's role from before to after that was made without setData.
    // Undoing it sets before through setData.
    void recordFieldChange(EMapTreeNode* node, int role, const QVariant& before,
                           const QVariant& after);

    // Gives the tree's edits up (EMapTree::giveupSaving) and forgets every step.
    void giveUp();
    // Forgets every step.
    void clear();

    // A left-button press on widget opens a group, its release closes it.
    void watch(QWidget* widget);

    // Whether an undo or redo is changing the tree now.
    bool isApplying() const { return _applying > 0; }

signals:
    // An undo or redo changed the tree: nodes are those whose fields were set and those put
    // back (the top of each subtree), all in the tree.
    void applied(const QList<EMapTreeNode*>& nodes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onEMapTreeNodeDataEdited(EMapTreeNode* node, int role, const QVariant& before);
    void onEMapTreeNodeAdded(EMapTreeNode* node);
    void onEMapTreeNodeAboutToBeRemoved(EMapTreeNode* node);
    void onEMapTreeAboutToReload();

private:
    friend class EMapEditCommand;

    bool _recording() const;
    // A node added (AddNode) or about to go (RemoveNode), with everything under it.
    void _recordNode(EMapTreeNode* node, EMapEditStep::Kind kind);
    void _append(EMapEditStep step);
    void _queueClose();
    void _close();
    QString _textFor(const QVector<EMapEditStep>& steps) const;
    QString _nameOf(const EMapEditStep& step) const;
    EMapTreeNode* _node(const QString& guid) const;
    // Run by the commands around their changes.
    void _beginApply();
    void _endApply();
    void _touched(EMapTreeNode* node);

    QPointer<EMapTree> _tree;
    QUndoStack* _stack;
    QVector<EMapEditStep> _pending;
    // (GUID, role) of the field changes in _pending, for changes of the same field.
    QHash<QPair<QString, int>, int> _fieldIndex;
    int _groupDepth = 0;
    QString _groupText;
    // Whether the open step had a group: it stays a step of its own.
    bool _grouped = false;
    bool _closeQueued = false;
    bool _pressGroup = false;
    int _paused = 0;
    int _applying = 0;
    QList<QPointer<EMapTreeNode>> _touchedNodes;
};
