// Runs a task once a widget has painted next.
#include "afternextpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

AfterNextPaint::AfterNextPaint(QWidget* widget, std::function<void()> task)
    : QObject(widget), _task(std::move(task))
{
    widget->installEventFilter(this);
}

bool AfterNextPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Behind the paint: the frame is flushed to the screen before the task runs.
        QTimer::singleShot(0, this, [this]() {
            _task();
            deleteLater();
        });
    }
    return QObject::eventFilter(watched, event);
}
