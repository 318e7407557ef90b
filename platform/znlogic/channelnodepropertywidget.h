// Property form of a channel item: its editable name, read-only identifier, exact place (and,
// on a placed plan, its longitude and latitude) and field of view.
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
    // The item's longitude and latitude, read-only, when its picture map is placed on a GIS
    // map (EMapPlanPlacement); null otherwise.
    QLineEdit* longitudeEdit() const { return _longitudeEdit; }
    QLineEdit* latitudeEdit() const { return _latitudeEdit; }
    // Place and field of view; null without a node.
    ItemPlacementFields* placementFields() const { return _placement; }

private slots:
    void onNameEditingFinished();
    void onNodeDisplayNameChanged(EMapTreeNode* node, const QString& name);
    void onNodePositionChanged();

private:
    QPointer<EMapTreeNode> _node;
    QLineEdit* _nameEdit;
    QLineEdit* _channelIdEdit;
    QLineEdit* _longitudeEdit = nullptr;
    QLineEdit* _latitudeEdit = nullptr;
    ItemPlacementFields* _placement = nullptr;
};
