// Runs a task once a widget has painted next and the operator has paused.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Work that can wait for the operator to see a widget and that must not get in the way of
// what the operator does next: the task runs once, from the event loop, after the widget's
// next paint (so its frame is on the screen first) and once no input (keys, buttons, wheel,
// pointer moves) has come for quietMs; not at all when the widget goes first. Owned by the
// widget.
class AfterNextPaint : public QObject
{
public:
    AfterNextPaint(QWidget* widget, int quietMs, std::function<void()> task);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _run();

    std::function<void()> _task;
    QTimer _quiet;
    bool _painted = false;
};
