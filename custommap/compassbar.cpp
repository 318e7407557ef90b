// The control floating over a picture map: a four-way pan pad and the zoom buttons and slider.
#include "compassbar.h"

#include <skinmgr.h>
#include <znlogic.h>

#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QSpacerItem>

namespace {

QPushButton* createButton(const QString& objectName)
{
    auto* button = new QPushButton();
    button->setObjectName(objectName);
    return button;
}

} // namespace

CompassBar::CompassBar(QWidget* parent) : QWidget(parent)
{
    _compass = createButton(QStringLiteral("compass"));
    ZnLogic::setMyFixedSize(_compass, 86, 86);

    _zoominBtn = createButton(QStringLiteral("zoominBtn"));
    ZnLogic::setMyFixedSize(_zoominBtn, 35, 27);

    _slider = new QSlider(Qt::Vertical);
    _slider->setObjectName(QStringLiteral("slider"));
    ZnLogic::setMyFixedSize(_slider, 35, 110);
    _slider->setRange(0, 10);
    _slider->setSingleStep(1);
    _slider->setValue(1);
    // The slider only follows the bar's own logic; with focus the keys would move it away from
    // the map's zoom level without anyone hearing of it.
    _slider->setFocusPolicy(Qt::NoFocus);

    _zoomoutBtn = createButton(QStringLiteral("zoomoutBtn"));
    ZnLogic::setMyFixedSize(_zoomoutBtn, 35, 27);

    _zoomFitBtn = createButton(QStringLiteral("zoomFitBtn"));
    ZnLogic::setMyFixedSize(_zoomFitBtn, 35, 27);
    _zoomFitBtn->setToolTip(tr("Zoom to fit (Ctrl+0)"));
    _zoomFitBtn->setFocusPolicy(Qt::NoFocus);
    connect(_zoomFitBtn, &QPushButton::clicked, this, &CompassBar::fitRequested);

    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<QWidget*> children = {_compass, _zoominBtn, _slider, _zoomoutBtn, _zoomFitBtn};
    for (int row = 0; row < children.size(); ++row) {
        QWidget* child = children.at(row);
        child->setAttribute(Qt::WA_MouseTracking);
        child->installEventFilter(this);
        layout->addWidget(child, row, 0, Qt::AlignHCenter);
    }
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Expanding),
                    children.size(), 0, 1, 1, Qt::AlignHCenter);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CompassBar::~CompassBar() = default;

void CompassBar::setZoomValue(int value)
{
    if (_slider->value() != value)
        _slider->setValue(value);
}

int CompassBar::zoomValue() const
{
    return _slider->value();
}

bool CompassBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _compass && watched != _zoominBtn && watched != _slider &&
        watched != _zoomoutBtn && watched != _zoomFitBtn)
        return QWidget::eventFilter(watched, event);
    // The fit button is an ordinary button: only the wheel and the cursor are the bar's.
    if (watched == _zoomFitBtn && event->type() != QEvent::Wheel &&
        event->type() != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::Wheel:
        // Neither the slider nor the map below may move by the wheel over the bar.
        return true;
    case QEvent::MouseMove:
        setCursor(Qt::PointingHandCursor);
        break;
    // Qt turns a double click into a second press of the widget; taking it as one keeps fast
    // clicks counting and keeps the slider from paging on its own.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == _slider) {
            if (mouse->button() == Qt::LeftButton)
                _sliderPressed(mouse->position().toPoint());
            // Every press is taken: the style lets other buttons jump the slider, and nothing
            // would tell the map.
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            break;
        if (watched == _compass)
            _compassPressed(mouse->position().toPoint());
        else if (watched == _zoominBtn)
            _stepZoom(1);
        else
            _stepZoom(-1);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CompassBar::_sliderPressed(const QPoint& pos)
{
    const int range = _slider->maximum() - _slider->minimum();
    const int height = _slider->height();
    if (height <= 0)
        return;
    const double exact = range - range * (static_cast<double>(pos.y()) / height);
    const int value = qBound(_slider->minimum(), static_cast<int>(exact), _slider->maximum());
    if (value == _slider->value())
        return;
    _slider->setValue(value);
    emit zoomChanged(value);
}

void CompassBar::_compassPressed(const QPoint& pos)
{
    // The arms follow the pad's picture, which the 4K skin draws twice as large.
    const int unit = znSkinMgr()->scale();
    const int arm = 26 * unit;
    const int half = 8 * unit;
    const int cx = (_compass->width() - 1) / 2;
    const int cy = (_compass->height() - 1) / 2;

    struct Arm
    {
        QRect rect;
        int dir;
    };
    // Where the arms overlap at the centre the first one in this order wins.
    const Arm arms[] = {
        {QRect(cx - arm, cy - half, arm, 2 * half), 2},
        {QRect(cx - half, cy - arm, 2 * half, arm), 3},
        {QRect(cx, cy - half, arm, 2 * half), 0},
        {QRect(cx - half, cy, 2 * half, arm), 1},
    };
    for (const Arm& candidate : arms) {
        if (candidate.rect.contains(pos)) {
            emit directionChanged(candidate.dir);
            return;
        }
    }
}

void CompassBar::_stepZoom(int step)
{
    const int value = _slider->value() + step;
    if (value > _slider->maximum() || value < _slider->minimum())
        return;
    _slider->setValue(value);
    emit zoomChanged(value);
}
