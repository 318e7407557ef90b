// The numeric fields of a camera on a map: its exact place (x and y on a picture map,
// longitude and latitude on a GIS map) and its field of view (direction, angle, range).
#pragma once

#include "emaptreenode.h"
#include "znlogic_global.h"

#include <QPointer>
#include <QWidget>

class QDoubleSpinBox;
class QFormLayout;

// Each field shows its value rounded for reading and writes it to the node when editing
// finishes, through the node's setData, one role per field; a value left as shown keeps the
// node's full precision. The fields refuse what is not a number or lies outside the limits
// (EMapFieldOfView, the plan's extent, the globe). Values the node reports changed
// elsewhere (a drag, a handle on the map) show unless the field is being edited.
class ZNLOGIC_EXPORT ItemPlacementFields : public QObject
{
    Q_OBJECT

public:
    // Adds the rows to form for node (a channel), its parent map deciding between scene
    // coordinates and longitude/latitude. The fields are children of parent.
    ItemPlacementFields(EMapTreeNode* node, QFormLayout* form, QWidget* parent);
    ~ItemPlacementFields() override;

    // Decimals shown: scene units, degrees of longitude and latitude, the field of view.
    static constexpr int SceneDecimals = 2;
    static constexpr int GeoDecimals = 6;
    static constexpr int FovDecimals = 1;

    bool isGeographic() const { return _geographic; }
    QDoubleSpinBox* xEdit() const { return _x; }
    QDoubleSpinBox* yEdit() const { return _y; }
    QDoubleSpinBox* directionEdit() const { return _direction; }
    QDoubleSpinBox* angleEdit() const { return _angle; }
    QDoubleSpinBox* rangeEdit() const { return _range; }

private slots:
    void onPositionEditingFinished();
    void onFovEditingFinished();
    void onNodePositionChanged(EMapTreeNode* node, const QPointF& position);
    void onNodeFieldOfViewChanged(EMapTreeNode* node);

private:
    QDoubleSpinBox* _newField(const QString& objectName, double min, double max, int decimals,
                              QWidget* parent);
    void _show(QDoubleSpinBox* field, double value);

    QPointer<EMapTreeNode> _node;
    bool _geographic = false;
    QDoubleSpinBox* _x;
    QDoubleSpinBox* _y;
    QDoubleSpinBox* _direction;
    QDoubleSpinBox* _angle;
    QDoubleSpinBox* _range;
};
