// The check box of a map's property form that turns its cameras' fields of view on and off.
#pragma once

#include "emaptreenode.h"
#include "znlogic_global.h"

#include <QCheckBox>
#include <QPointer>

// Shows the map's FieldsOfViewShownRole and writes a click back to it at once; follows a
// change made elsewhere (a give-up). The node is not owned.
class ZNLOGIC_EXPORT FieldsOfViewSwitch : public QCheckBox
{
    Q_OBJECT

public:
    explicit FieldsOfViewSwitch(EMapTreeNode* map, QWidget* parent = nullptr);

private slots:
    void onToggled(bool checked);
    void onNodeFieldsOfViewShownChanged(EMapTreeNode* node, bool shown);

private:
    QPointer<EMapTreeNode> _map;
};
