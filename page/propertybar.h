// The panel beside the map that shows the property form of the picked node, in the edit state.
#pragma once

#include "znelectronicmappage_global.h"

#include <emaptreenode.h>

#include <iclientuielement.h>

#include <QFrame>
#include <QPointer>

class QVBoxLayout;

// Hosts one property form at a time, the one the picked node hands over (its data of role 7).
// Visible in the edit state only. Replaced forms are deleted later from the event loop. The
// node is not owned; when the tree destroys it (a give-up, a deletion) its form is discarded.
class ZNEMAPPAGE_EXPORT PropertyBar : public QFrame, public IClientUiElement
{
    Q_OBJECT

public:
    explicit PropertyBar(QWidget* parent = nullptr);
    ~PropertyBar() override;

    // In the edit state: shows the form of node, asking the node only when it is not the
    // current one; null empties the panel. Outside the edit state: nothing.
    void showNodeProperty(EMapTreeNode* node);
    // Discards the form and forgets the node.
    void clearProperty();

    // The form shown now, or null; owned by the bar.
    QWidget* propertyWidget() const { return _propertyWidget; }
    // The node whose form was last asked for, or null (none, or destroyed since).
    EMapTreeNode* currentNode() const { return _currentNode; }

private slots:
    void onCurrentNodeDestroyed();

public:
    // Shown exactly in the edit state (1); leaving it empties the panel.
    void setState(ZN::StateType state) override;
    // 37 and 39 show their node, 38 and 40 empty the panel; other types are ignored.
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;

private:
    QVBoxLayout* _contentLayout;
    QWidget* _propertyWidget = nullptr;
    // Guarded: a node destroyed by a give-up must not be mistaken for a new node that
    // happens to reuse its address.
    QPointer<EMapTreeNode> _currentNode;
};
