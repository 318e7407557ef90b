// Helpers for tests and benchmarks on the real GIS page: a test-only script that finds the
// page's map and markers, and the operator's mouse on the web view's focus proxy.
#pragma once

#include <QPoint>
#include <QString>
#include <QVariant>

class QWebEnginePage;
class QWidget;

namespace GisPageTest {

// Puts the test script (window "znTest") into page; it runs before the page's own scripts of
// every later load. holdChannel: the page's web channel waits for "znTest.openChannel()".
void installTestScript(QWebEnginePage* page, bool holdChannel = false);

// The result of script in page, waiting up to 20 s for it.
QVariant js(QWebEnginePage* page, const QString& script);

// The page pixel at the centre of the icon of the marker of guid; (-1, -1) when the page
// draws no such marker. Needs the test script.
QPoint markerPoint(QWebEnginePage* page, const QString& guid);

// The operator's mouse on target (the web view's focus proxy): real press, move and release
// events, with timestamps that make two clicks a double click only where asked for.
class Mouse
{
public:
    explicit Mouse(QWidget* target) : _target(target) {}

    void click(const QPoint& pos);
    void doubleClick(const QPoint& pos);
    // Presses at from, moves to to in small steps as a hand does and lets go.
    void drag(const QPoint& from, const QPoint& to);

private:
    void _send(int type, const QPoint& pos, int buttons);
    // A new gesture: far from the previous one in time, so it is no double click with it.
    void _pause();

    QWidget* _target;
};

} // namespace GisPageTest
