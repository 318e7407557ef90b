// Runs a task once a window has shown its first frame.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

// What the task costs comes after the operator sees the window: showing the map that was
// shown last (which at a large site takes a second) waits for the window's first frame. The
// task runs once, from the event loop; not at all when the window goes first.
class AfterFirstFrame : public QObject
{
public:
    // window: shown already (it has its native window), and outlives nothing here.
    AfterFirstFrame(QWidget* window, std::function<void()> task);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _run();

    std::function<void()> _task;
    bool _queued = false;
};
