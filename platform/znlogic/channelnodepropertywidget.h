// Property form of a channel item: its editable name, read-only identifier, exact place and
// field of view.
#pragma once

#include "emaptreenode.h"
#include "znlogic_global.h"

#include <QPointer>
#include <QWidget>

class ItemPlacementFields;
class QLineEdit;

class ZNLOGIC_EXPORT ChannelNodePropertyWidget : public QWidget
{
    Q_OBJECT

public:
    // node must be a channel; the form writes the name back when editing finishes.
    explicit ChannelNodePropertyWidget(EMapTreeNode* node, QWidget* parent = nullptr);
    ~ChannelNodePropertyWidget() override;

    EMapTreeNode* node() const { return _node; }
    QLineEdit* nameEdit() const { return _nameEdit; }
    QLineEdit* channelIdEdit() const { return _channelIdEdit; }
    // Place and field of view; null without a node.
    ItemPlacementFields* placementFields() const { return _placement; }

private slots:
    void onNameEditingFinished();
    void onNodeDisplayNameChanged(EMapTreeNode* node, const QString& name);

private:
    QPointer<EMapTreeNode> _node;
    QLineEdit* _nameEdit;
    QLineEdit* _channelIdEdit;
    ItemPlacementFields* _placement = nullptr;
};
