// Whether the web engine that draws the GIS maps can start in this process.
#pragma once

#include <QCoreApplication>
#include <QString>

// Chromium's sandbox cannot run as root, and the web engine then ends the process with a
// message on stderr alone. The client checks first and says what to do.
class WebEngineSandbox
{
    Q_DECLARE_TR_FUNCTIONS(WebEngineSandbox)

public:
    // Empty when the web engine can start; otherwise the explanation for the operator: the
    // process runs as root and neither QTWEBENGINE_DISABLE_SANDBOX nor --no-sandbox in
    // QTWEBENGINE_CHROMIUM_FLAGS turns the sandbox off.
    static QString rootProblem();
};
