// The graphics view of a picture map: eleven zoom levels, wheel zoom and panning.
#include "mygraphicsview.h"

#include "mapfieldofviewitem.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTransform>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double s_minScale = 0.8;
constexpr double s_maxScale = 7.45;
// The smallest scale zoom to fit uses: a plan a thousand times the viewport still shows.
constexpr double s_minFitScale = 0.001;
// Pixels left free around a fitted plan, so that its outline shows.
constexpr int s_fitMargin = 4;

} // namespace

MyGraphicsView::MyGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // A large plan paints thousands of items a frame; the map's items and background leave
    // the painter as they found it, so the per-item save and restore is pure cost.
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
    // The view takes no focus, so Space is watched wherever the keyboard focus is.
    qApp->installEventFilter(this);
}

MyGraphicsView::~MyGraphicsView() = default;

double MyGraphicsView::scaleOfZoom(int level)
{
    // Level 1 is the picture's own size and no level shows 1.25: the steps jump from 1.0
    // straight to 1.25 squared.
    double scale = 1.0;
    if (level <= 0)
        scale = s_minScale;
    else if (level >= 2)
        scale = std::pow(1.25, level);
    return qBound(s_minScale, scale, s_maxScale);
}

double MyGraphicsView::maxScale()
{
    return s_maxScale;
}

void MyGraphicsView::setZoom(int level)
{
    level = qBound(_minZoom, level, _maxZoom);
    if (level == _zoom)
        return;
    _zoom = level;
    emit zoomChanged(level);
    setScale(scaleOfZoom(level));
}

void MyGraphicsView::setScale(double scale)
{
    // A NaN would pass both bounds and poison the transformation.
    if (std::isnan(scale))
        return;
    // A scale given outright wins over a fit still waiting for the view to show, and over a
    // centre held.
    _fitted = false;
    _fitWhenShown = false;
    _centreHeld = false;
    if (scale <= s_minScale)
        scale = s_minScale;
    else if (scale >= s_maxScale)
        scale = s_maxScale;
    _applyScale(scale);
}

void MyGraphicsView::zoomToFit()
{
    const QRectF plan = sceneRect();
    // The viewport as it is without scroll bars, which a fitted plan never needs.
    const QSize room = maximumViewportSize() - QSize(2 * s_fitMargin, 2 * s_fitMargin);
    if (plan.isEmpty() || room.isEmpty())
        return;
    const double scale =
        qBound(s_minFitScale, qMin(room.width() / plan.width(), room.height() / plan.height()),
               s_maxScale);
    int level = _minZoom;
    while (level < _maxZoom && scaleOfZoom(level + 1) <= scale)
        ++level;
    if (level != _zoom) {
        _zoom = level;
        emit zoomChanged(level);
    }
    _applyScale(scale);
    _fitted = true;
    _centerOnScene();
}

void MyGraphicsView::fitNewPlan()
{
    if (!isVisible()) {
        _fitWhenShown = true;
        return;
    }
    _fitWhenShown = false;
    if (_fitted || !sceneFits(1.0))
        zoomToFit();
}

bool MyGraphicsView::sceneFits(double scale) const
{
    const QSizeF shown = sceneRect().size() * scale;
    const QSize room = maximumViewportSize();
    return shown.width() <= room.width() && shown.height() <= room.height();
}

void MyGraphicsView::_applyScale(double scale)
{
    if (scale == _scaleFactor)
        return;
    _scaleFactor = scale;
    // Replaced, not combined, so that rounding never accumulates over many zoom steps.
    setTransform(QTransform::fromScale(scale, scale));
    emit scaleChanged(scale);
}

void MyGraphicsView::holdCentre(const QPointF& scenePoint)
{
    _heldCentre = scenePoint;
    _centreHeld = true;
    centerOn(scenePoint);
}

void MyGraphicsView::scrollBy(int dx, int dy)
{
    _centreHeld = false;
    if (dx != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    if (dy != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

bool MyGraphicsView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
            _spaceHeld = type == QEvent::KeyPress;
    } else if (type == QEvent::ApplicationDeactivate) {
        // The release may go to another program.
        _spaceHeld = false;
    }
    return QGraphicsView::eventFilter(watched, event);
}

void MyGraphicsView::mousePressEvent(QMouseEvent* event)
{
    _centreHeld = false;
    const Qt::MouseButton button = event->button();
    if (_freePanButton == Qt::NoButton &&
        (button == Qt::MiddleButton || (button == Qt::LeftButton && _spaceHeld))) {
        _freePanButton = button;
        _freePanPoint = event->position().toPoint();
        viewport()->setCursor(Qt::SizeAllCursor);
        event->accept();
        return;
    }
    if (_freePanButton != Qt::NoButton) {
        event->accept();
        return;
    }
    // Any button starts a pan; a press on an item is left to the item by the base handling.
    _lastPoint = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

void MyGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (_freePanButton != Qt::NoButton) {
        if (event->button() == _freePanButton)
            _endFreePan();
        event->accept();
        return;
    }
    _lastPoint = QPoint(0, 0);
    viewport()->setCursor(Qt::ArrowCursor);
    QGraphicsView::mouseReleaseEvent(event);
}

void MyGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (_freePanButton != Qt::NoButton) {
        const QPoint pos = event->position().toPoint();
        scrollBy(_freePanPoint.x() - pos.x(), _freePanPoint.y() - pos.y());
        _freePanPoint = pos;
        event->accept();
        return;
    }
    if (!_lastPoint.isNull()) {
        const QPoint pos = event->position().toPoint();
        // An item dragged in the edit state can fall behind the pointer: the plan's edge holds
        // it, or brings it in at the drag's start when it stood over the edge; a cone's handle
        // lags behind a quick pointer. Panning then would move the plan under the item, and it
        // would not land where the pointer lets go.
        const QGraphicsItem* grabber = scene() ? scene()->mouseGrabberItem() : nullptr;
        const bool dragged = grabber && ((grabber->flags() & QGraphicsItem::ItemIsMovable) ||
                                         grabber->type() == MapFieldOfViewItem::Type);
        if (dragged || itemAt(pos)) {
            // The last point is kept, so leaving the item catches up with the whole distance.
            viewport()->setCursor(Qt::OpenHandCursor);
        } else {
            viewport()->setCursor(Qt::SizeAllCursor);
            scrollBy(_lastPoint.x() - pos.x(), _lastPoint.y() - pos.y());
            _lastPoint = pos;
        }
    }
    // Still needed over an item: it drags a grabbed movable item.
    QGraphicsView::mouseMoveEvent(event);
}

void MyGraphicsView::wheelEvent(QWheelEvent* event)
{
    _centreHeld = false;
    const QPoint delta = event->angleDelta();
    // One level per notch of 120, however many events bring it.
    _wheelAngle += delta.y() != 0 ? delta.y() : delta.x();
    const int steps = _wheelAngle / QWheelEvent::DefaultDeltasPerStep;
    _wheelAngle -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        setZoom(_zoom + steps);
    // Always about the scene's centre, and never the base handling: the wheel must not scroll.
    _centerOnScene();
    event->accept();
}

void MyGraphicsView::resizeEvent(QResizeEvent* event)
{
    _centerOnScene();
    QGraphicsView::resizeEvent(event);
    // A fitted plan stays fitted as the view narrows or widens (the property panel).
    if (_fitWhenShown && isVisible())
        fitNewPlan();
    else if (_fitted)
        zoomToFit();
    else if (_centreHeld)
        centerOn(_heldCentre);
}

void MyGraphicsView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    if (_fitWhenShown)
        fitNewPlan();
}

void MyGraphicsView::_endFreePan()
{
    _freePanButton = Qt::NoButton;
    viewport()->setCursor(Qt::ArrowCursor);
}

void MyGraphicsView::_centerOnScene()
{
    centerOn(sceneRect().center());
}
