// The panel beside the map that shows the property form of the picked node, in the edit state.
#pragma once

#include "znelectronicmappage_global.h"

#include <emaptreenode.h>

#include <iclientuielement.h>

#include <QFrame>
#include <QPointer>

class QVBoxLayout;

class ZNEMAPPAGE_EXPORT PropertyBar : public QFrame, public IClientUiElement
{
    Q_OBJECT

public:
    explicit PropertyBar(QWidget* parent = nullptr);
    ~PropertyBar() override;

    // Shows the node's property form (its data of role 7) in the edit state; null empties.
    void showNodeProperty(EMapTreeNode* node);
    // Discards the form and forgets the node.
    void clearProperty();

    // The form shown now, or null; owned by the bar.
    QWidget* propertyWidget() const { return _propertyWidget; }
    EMapTreeNode* currentNode() const { return _currentNode; }

    void setState(ZN::StateType state) override;
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;

private:
    QVBoxLayout* _contentLayout;
    QWidget* _propertyWidget = nullptr;
    // A guarded pointer: a node destroyed by a give-up must not be mistaken for a new node
    // that happens to reuse its address.
    QPointer<EMapTreeNode> _currentNode;
};
