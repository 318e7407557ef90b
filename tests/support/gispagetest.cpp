// Helpers for tests and benchmarks on the real GIS page.
#include "gispagetest.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWidget>

#include <memory>

// Resources of a static library are only linked in when named.
static void initTestScriptResource()
{
    // The macro declares a function of the resource's own, so it cannot be used inside a
    // namespace; this wrapper therefore stands outside GisPageTest.
    Q_INIT_RESOURCE(gispagetest);
}

namespace GisPageTest {

namespace {

// Event time in milliseconds; only its differences count.
ulong s_time = 1000000;

} // namespace

void installTestScript(QWebEnginePage* page, bool holdChannel)
{
    initTestScriptResource();
    QFile file(QStringLiteral(":/gispagetest/gispagetest.js"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the GIS page's test script is missing");
    QString source = QString::fromUtf8(file.readAll());
    // Appended behind the script's own source, so window.znTest exists when the line runs, and
    // still before the page's scripts can look at the flag.
    if (holdChannel)
        source += QStringLiteral("\nwindow.znTest.holdChannel = true;\n");
    QWebEngineScript script;
    script.setName(QStringLiteral("znTest"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world shares its window object with the page's scripts and with runJavaScript as
    // js() calls it; in an isolated world neither would see znTest.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // A collection may hold several scripts of one name. Removing the old one first means that a
    // second call replaces it, and its holdChannel setting with it.
    for (const QWebEngineScript& old : page->scripts().find(script.name()))
        page->scripts().remove(old);
    page->scripts().insert(script);
}

QVariant js(QWebEnginePage* page, const QString& script)
{
    // Shared, so an answer that comes after the wait gave up writes nowhere harmful.
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    // The answer comes through the event loop, which qWaitFor keeps running. After 20 s without
    // one the result is an invalid QVariant, and the warning names the script.
    if (!QTest::qWaitFor([&] { return answer->done; }, 20000))
        qWarning("script did not answer: %s", qPrintable(script));
    return answer->value;
}

QPoint markerPoint(QWebEnginePage* page, const QString& guid)
{
    const QVariantMap point =
        js(page,
           QStringLiteral("znTest.markerPoint(%1)").arg(QLatin1Char('"') + guid + QLatin1Char('"')))
            .toMap();
    // A script that gave no answer ends up here too, since an invalid QVariant also converts to an
    // empty map.
    if (point.isEmpty())
        return QPoint(-1, -1);
    return QPoint(qRound(point.value(QStringLiteral("x")).toDouble()),
                  qRound(point.value(QStringLiteral("y")).toDouble()));
}

// Delivers one event synchronously. The buttons argument is the state after the event: the left
// button for a press, none for its release.
void Mouse::_send(int type, const QPoint& pos, int buttons)
{
    // A move changes no button, so it names none here; a button held during a drag shows only in
    // buttons.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(QEvent::Type(type), QPointF(pos), _target->mapToGlobal(QPointF(pos)), button,
                      Qt::MouseButtons(buttons), Qt::NoModifier);
    event.setTimestamp(s_time);
    s_time += 16;
    QApplication::sendEvent(_target, &event);
}

void Mouse::_pause()
{
    // Moves only the event clock and waits for nothing. With an interval of 400 ms the gap is 4000
    // ms; the floor of 100 keeps it at 1000 ms or more even if the platform reports 0.
    s_time += 10 * ulong(qMax(100, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
}

void Mouse::click(const QPoint& pos)
{
    _pause();
    _send(QEvent::MouseMove, pos, Qt::NoButton);
    _send(QEvent::MouseButtonPress, pos, Qt::LeftButton);
    _send(QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

void Mouse::doubleClick(const QPoint& pos)
{
    _pause();
    _send(QEvent::MouseMove, pos, Qt::NoButton);
    _send(QEvent::MouseButtonPress, pos, Qt::LeftButton);
    _send(QEvent::MouseButtonRelease, pos, Qt::NoButton);
    // A widget window delivers the second press as a double-click event only.
    _send(QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
    // By the 16 ms steps of _send the second press comes 32 ms after the first.
    _send(QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

void Mouse::drag(const QPoint& from, const QPoint& to)
{
    _pause();
    _send(QEvent::MouseMove, from, Qt::NoButton);
    _send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    const QPoint delta = to - from;
    // About one move for each 8 pixels of the longer axis: from (0, 0) to (80, 24) takes 10 moves.
    // A short drag still gets 2. Multiplying by i before dividing makes the last move land exactly
    // on to.
    const int steps = qMax(2, qMax(qAbs(delta.x()), qAbs(delta.y())) / 8);
    for (int i = 1; i <= steps; ++i)
        _send(QEvent::MouseMove, from + delta * i / steps, Qt::LeftButton);
    _send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace GisPageTest
