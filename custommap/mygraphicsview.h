// The graphics view of a picture map: eleven zoom levels, wheel zoom and panning.
#pragma once

#include "znelectronicmappage_global.h"

#include <QGraphicsView>
#include <QPoint>

// A drag on the background pans. A drag with the middle button, or with the left button while
// Space is held, pans wherever it starts, over items too: items never see it.
class ZNEMAPPAGE_EXPORT MyGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    // Starts at zoom level 1 and scale 1.0, without focus; the scene is given later.
    explicit MyGraphicsView(QWidget* parent = nullptr);
    ~MyGraphicsView() override;

    // The zoom level, clamped to minZoom()..maxZoom() (0..10). Level 0 is scale 0.8, level 1
    // is 1.0, level n >= 2 is 1.25^n (clamped by setScale). Emits zoomChanged only when the
    // level changes; an unchanged level leaves the scale alone.
    void setZoom(int level);
    int zoom() const { return _zoom; }
    int minZoom() const { return _minZoom; }
    int maxZoom() const { return _maxZoom; }

    // Replaces the view's transformation by a uniform scale, clamped to 0.8..7.45. Emits
    // scaleChanged only when the factor changes.
    void setScale(double scale);
    // The factor applied on both axes now.
    double scaleFactor() const { return _scaleFactor; }

    // Scales the view so that the whole scene rectangle shows in the viewport, centred; the
    // scale may then lie below level 0's (down to 0.001) but never above 7.45. The zoom level
    // becomes the highest one whose scale is not above the fitted scale, so the compass
    // shows where the map stands and a zoom step goes on from there. The view stays fitted,
    // through every resize, until the zoom level changes or a scale is set.
    void zoomToFit();
    bool isFitted() const { return _fitted; }
    // Whether the scene rectangle shows whole in the viewport at scale.
    bool sceneFits(double scale) const;
    // For a plan just shown: zooms to fit when the view was fitted or the plan does not fit at
    // its own scale. A view not on screen yet has no size to fit into: it decides when shown.
    void fitNewPlan();
    // The scale of zoom level (see setZoom), and the largest scale of any level.
    static double scaleOfZoom(int level);
    static double maxScale();

    // Adds dx / dy (viewport pixels) to the horizontal / vertical scroll bar; a zero delta
    // leaves its bar alone, and each bar clamps to its range.
    void scrollBy(int dx, int dy);
    // Centres on a scene point and keeps it in the middle through the resizes that follow
    // (which otherwise centre the scene: scroll bars appearing, a panel opening), until the
    // operator moves or zooms the view or a scale is set.
    void holdCentre(const QPointF& scenePoint);

signals:
    void scaleChanged(double scale);
    void zoomChanged(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _centerOnScene();
    void _applyScale(double scale);
    void _endFreePan();

    double _scaleFactor = 1.0;
    // Viewport position of the last press or pan step; (0, 0) marks that no pan is running.
    QPoint _lastPoint;
    int _minZoom = 0;
    int _maxZoom = 10;
    int _zoom = 1;
    // Wheel rotation not yet turned into a zoom level, in eighths of a degree: a touchpad
    // sends many events of a few eighths each.
    int _wheelAngle = 0;
    bool _fitted = false;
    bool _fitWhenShown = false;
    QPointF _heldCentre;
    bool _centreHeld = false;
    // The button of a pan that items never see, or NoButton.
    Qt::MouseButton _freePanButton = Qt::NoButton;
    QPoint _freePanPoint;
    bool _spaceHeld = false;
};
