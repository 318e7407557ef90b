// Runs a task once a widget has painted next.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Work that can wait for the operator to see a widget: the task runs once, from the event
// loop after the widget's next paint (so its frame is on the screen first); not at all when
// the widget goes first. Owned by the widget.
class AfterNextPaint : public QObject
{
public:
    AfterNextPaint(QWidget* widget, std::function<void()> task);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _task;
};
