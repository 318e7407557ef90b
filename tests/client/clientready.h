// The process set-up that the client's main() makes before the application object exists, for
// the tests that run the client's window in-process.
#pragma once

#include <gistilescheme.h>

#include <QCoreApplication>

#include <unistd.h>

namespace ClientReady {

// Call from a namespace-scope initialiser, before QTEST_MAIN's application object exists.
inline bool prepare()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GisTileScheme::registerScheme();
    return true;
}

} // namespace ClientReady
