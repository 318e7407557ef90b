// The control floating over a picture map: a four-way pan pad and the zoom buttons and slider.
#pragma once

#include "znelectronicmappage_global.h"

#include <QWidget>

class QPushButton;
class QSlider;

class ZNEMAPPAGE_EXPORT CompassBar : public QWidget
{
    Q_OBJECT

public:
    // The children are owned through the bar's layout; their looks come from the style
    // sheet ("compass", "zoominBtn", "slider", "zoomoutBtn", "zoomFitBtn").
    explicit CompassBar(QWidget* parent = nullptr);
    ~CompassBar() override;

    // Moves the slider to value (0..10) without emitting anything, so that a level set from
    // outside never comes back as zoomChanged.
    void setZoomValue(int value);
    // The level the slider shows.
    int zoomValue() const;

signals:
    // An arm of the pan pad was clicked: 0 right, 1 bottom, 2 left, 3 top.
    void directionChanged(int dir);
    // The operator chose the zoom level value on the slider or a zoom button.
    void zoomChanged(int value);
    // The operator asked to see the whole plan (the button under the zoom-out button).
    void fitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _sliderPressed(const QPoint& pos);
    void _compassPressed(const QPoint& pos);
    void _stepZoom(int step);

    QPushButton* _compass = nullptr;
    QPushButton* _zoominBtn = nullptr;
    QSlider* _slider = nullptr;
    QPushButton* _zoomoutBtn = nullptr;
    QPushButton* _zoomFitBtn = nullptr;
};
