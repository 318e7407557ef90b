// A map's switch for drawing its cameras' fields of view.
#include "fieldsofviewswitch.h"

FieldsOfViewSwitch::FieldsOfViewSwitch(EMapTreeNode* map, QWidget* parent)
    : QCheckBox(tr("Show fields of view"), parent), _map(map)
{
    // The box is checked before toggled is connected, so building it writes nothing to the map; a
    // null map leaves it unchecked.
    setObjectName(QStringLiteral("fieldsOfViewCheck"));
    setChecked(map && map->fieldsOfViewShown());
    connect(this, &QCheckBox::toggled, this, &FieldsOfViewSwitch::onToggled);
    if (map)
        connect(map, &EMapTreeNode::fieldsOfViewShownChanged, this,
                &FieldsOfViewSwitch::onNodeFieldsOfViewShownChanged);
}

void FieldsOfViewSwitch::onToggled(bool checked)
{
    if (_map)
        _map->setData(EMapTreeNode::FieldsOfViewShownRole, checked);
}

void FieldsOfViewSwitch::onNodeFieldsOfViewShownChanged(EMapTreeNode*, bool shown)
{
    // Without the blocker, setChecked would emit toggled and onToggled would write the reported
    // value back through setData.
    const QSignalBlocker blocker(this);
    setChecked(shown);
}
