// Runs a task once a window has shown its first frame.
#include "afterfirstframe.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

AfterFirstFrame::AfterFirstFrame(QWidget* window, std::function<void()> task)
    : QObject(window), _task(std::move(task))
{
    QWindow* handle = window->windowHandle();
    if (handle && !handle->isExposed())
        handle->installEventFilter(this);
    else
        _run();
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The widgets paint while the expose is handled: the task is queued behind it.
    if (event->type() == QEvent::Expose) {
        watched->removeEventFilter(this);
        _run();
    }
    return QObject::eventFilter(watched, event);
}

void AfterFirstFrame::_run()
{
    if (_queued)
        return;
    _queued = true;
    QTimer::singleShot(0, this, [this]() { _task(); });
}
