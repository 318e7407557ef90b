// Runs a task once a widget has painted next and the operator has paused.
#include "afternextpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

AfterNextPaint::AfterNextPaint(QWidget* widget, int quietMs, std::function<void()> task)
    : QObject(widget), _task(std::move(task))
{
    _quiet.setSingleShot(true);
    _quiet.setInterval(quietMs);
    connect(&_quiet, &QTimer::timeout, this, &AfterNextPaint::_run);
    widget->installEventFilter(this);
}

bool AfterNextPaint::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (!_painted && watched == parent()) {
            _painted = true;
            watched->removeEventFilter(this);
            // From now on every input counts: the application's filter sees it all.
            QCoreApplication::instance()->installEventFilter(this);
            // Behind the paint: the frame is flushed to the screen before the wait begins.
            _quiet.start();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        if (_painted)
            _quiet.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AfterNextPaint::_run()
{
    QCoreApplication::instance()->removeEventFilter(this);
    _task();
    deleteLater();
}
