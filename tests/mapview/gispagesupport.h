// What the tests of the real GIS page share: QtWebEngine prepared before the application
// object exists, and script run in the page with its answer awaited.
#pragma once

#include <gismapview.h>
#include <gistilescheme.h>
#include <mywebview.h>

#include <QCoreApplication>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <unistd.h>

namespace GisPageSupport {

// Initialised while the test's statics are, before main creates the application object,
// as QtWebEngine and the tile scheme need.
inline const bool s_webEngineReady = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GisTileScheme::registerScheme();
    return true;
}();

// The result of script in view's page, waiting for it.
inline QVariant runScript(GisMapView* view, const QString& script)
{
    // Shared, so an answer that comes after the wait gave up writes nowhere harmful.
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view->webView()->page()->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 20000))
        qWarning("script did not answer: %s", qPrintable(script));
    return answer->value;
}

} // namespace GisPageSupport
