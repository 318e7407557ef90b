// What the tests of the real GIS page share: QtWebEngine prepared before the application
// object exists, and script run in the page with its answer awaited.
#pragma once

#include <gismapview.h>
#include <gispagetest.h>
#include <gistilescheme.h>
#include <mywebview.h>

#include <QCoreApplication>
#include <QTest>
#include <QVariant>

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
    return GisPageTest::js(view->webView()->page(), script);
}

} // namespace GisPageSupport
