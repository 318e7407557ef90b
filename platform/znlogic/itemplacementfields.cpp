// A camera's exact place and field of view as numeric fields of its property form.
#include "itemplacementfields.h"

#include "emapplanrect.h"

#include <QDoubleSpinBox>
#include <QFormLayout>

#include <cmath>

namespace {

// Scales, rounds to a whole number and scales back: 12.346 with 2 decimals becomes 1234.6, then
// 1235, then 12.35. Halves go away from zero.
double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

ItemPlacementFields::ItemPlacementFields(EMapTreeNode* node, QFormLayout* form, QWidget* parent)
    : QObject(parent), _node(node)
{
    const EMapTreeNode* map = node ? node->parentNode() : nullptr;
    // Decided once, here: the limits, decimals and labels of the rows follow from it, so a node
    // that moves to a map of another kind needs a new object. A null node or one without a parent
    // gets scene coordinates.
    _geographic = map && map->kind() == EMapTreeNode::KindGisMap;
    const double extent = EMapPlanRect::MaxExtent;
    if (_geographic) {
        _x = _newField(QStringLiteral("longitudeEdit"), -180, 180, GeoDecimals, parent);
        _y = _newField(QStringLiteral("latitudeEdit"), -90, 90, GeoDecimals, parent);
        form->addRow(tr("Longitude"), _x);
        form->addRow(tr("Latitude"), _y);
    } else {
        _x = _newField(QStringLiteral("xEdit"), -extent, extent, SceneDecimals, parent);
        _y = _newField(QStringLiteral("yEdit"), -extent, extent, SceneDecimals, parent);
        form->addRow(tr("X"), _x);
        form->addRow(tr("Y"), _y);
    }
    // The largest direction shown below 360 (which is 0 again).
    const double lastDirection = 360 - std::pow(10.0, -FovDecimals);
    // With one decimal the upper limit is 360 - 0.1 = 359.9. Wrapping lets a step up from there
    // land on 0, and a step down from 0 land on 359.9.
    _direction = _newField(QStringLiteral("directionEdit"), 0, lastDirection, FovDecimals, parent);
    _direction->setWrapping(true);
    _direction->setSuffix(QStringLiteral("°"));
    _angle = _newField(QStringLiteral("angleEdit"), EMapFieldOfView::MinAngle,
                       EMapFieldOfView::MaxAngle, FovDecimals, parent);
    _angle->setSuffix(QStringLiteral("°"));
    _range = _newField(QStringLiteral("rangeEdit"), EMapFieldOfView::MinRange,
                       EMapFieldOfView::MaxRange, FovDecimals, parent);
    // The range reads as metres on a GIS map only; on a picture map it is shown as a bare number.
    if (_geographic)
        _range->setSuffix(tr(" m"));
    form->addRow(tr("Direction"), _direction);
    form->addRow(tr("Field of view"), _angle);
    form->addRow(tr("Range"), _range);

    for (QDoubleSpinBox* field : {_x, _y})
        connect(field, &QDoubleSpinBox::editingFinished, this,
                &ItemPlacementFields::onPositionEditingFinished);
    for (QDoubleSpinBox* field : {_direction, _angle, _range})
        connect(field, &QDoubleSpinBox::editingFinished, this,
                &ItemPlacementFields::onFovEditingFinished);
    // The slots are called directly for the first fill, since the signals report later changes
    // only. Without a node the fields keep their initial values and the editing slots write
    // nothing.
    if (_node) {
        onNodePositionChanged(_node, _node->position());
        onNodeFieldOfViewChanged(_node);
        connect(_node, &EMapTreeNode::positionChanged, this,
                &ItemPlacementFields::onNodePositionChanged);
        connect(_node, &EMapTreeNode::fieldOfViewChanged, this,
                &ItemPlacementFields::onNodeFieldOfViewChanged);
    }
}

ItemPlacementFields::~ItemPlacementFields()
{
    // The fields go after this object (they are the form's children): a focused one would
    // report editingFinished into it.
    for (QDoubleSpinBox* field : {_x, _y, _direction, _angle, _range})
        field->disconnect(this);
}

QDoubleSpinBox* ItemPlacementFields::_newField(const QString& objectName, double min, double max,
                                               int decimals, QWidget* parent)
{
    auto field = new QDoubleSpinBox(parent);
    field->setObjectName(objectName);
    field->setDecimals(decimals);
    // The range comes after the decimals because QDoubleSpinBox rounds its limits to the decimals
    // set at that moment.
    field->setRange(min, max);
    // Written once the operator is done, not at every keystroke.
    field->setKeyboardTracking(false);
    field->setAccelerated(true);
    return field;
}

void ItemPlacementFields::_show(QDoubleSpinBox* field, double value)
{
    // A focused field is skipped so that a change from elsewhere does not replace what is being
    // typed; its neighbours still follow.
    if (field->hasFocus())
        return;
    const QSignalBlocker blocker(field);
    field->setValue(value);
}

// Either field's edit ends here and both are written as one point, so the untouched one must not
// lose digits. With x stored as 10.237 and shown as 10.24, changing y to 5 writes (10.237, 5), not
// (10.24, 5).
void ItemPlacementFields::onPositionEditingFinished()
{
    if (!_node)
        return;
    const int decimals = _x->decimals();
    const QPointF p = _node->position();
    // A field left as shown keeps the node's own digits.
    const double x = _x->value() == rounded(p.x(), decimals) ? p.x() : _x->value();
    const double y = _y->value() == rounded(p.y(), decimals) ? p.y() : _y->value();
    // Leaving a field without a change gives back the node's own x and y, and setData is not
    // called.
    if (x != p.x() || y != p.y())
        _node->setData(EMapTreeNode::PositionRole, QPointF(x, y));
}

void ItemPlacementFields::onFovEditingFinished()
{
    // The sender tells which of the three fields was left, and so which role is written. A direct
    // call has no sender, which makes the cast null and ends the slot.
    auto* field = qobject_cast<QDoubleSpinBox*>(sender());
    if (!_node || !field)
        return;
    const EMapFieldOfView& fov = _node->fieldOfView();
    const int role = field == _direction ? EMapTreeNode::FovDirectionRole
                     : field == _angle   ? EMapTreeNode::FovAngleRole
                                         : EMapTreeNode::FovRangeRole;
    const double stored = field == _direction ? fov.direction
                          : field == _angle   ? fov.angle
                                              : fov.range;
    // The comparison is made with the stored value as shown: an angle of 42.34 appears as 42.3, so
    // leaving it at 42.3 writes nothing, while 42.5 is written.
    if (field->value() != rounded(stored, field->decimals()))
        _node->setData(role, field->value());
}

void ItemPlacementFields::onNodePositionChanged(EMapTreeNode*, const QPointF& position)
{
    _show(_x, position.x());
    _show(_y, position.y());
}

void ItemPlacementFields::onNodeFieldOfViewChanged(EMapTreeNode* node)
{
    const EMapFieldOfView& fov = node->fieldOfView();
    _show(_direction, fov.direction);
    _show(_angle, fov.angle);
    _show(_range, fov.range);
}
