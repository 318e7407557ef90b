// Whether the web engine that draws the GIS maps can start in this process.
#include "webenginesandbox.h"

#include <unistd.h>

QString WebEngineSandbox::rootProblem()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return QString();
    const QStringList flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (flags.contains(QLatin1String("--no-sandbox")))
        return QString();
    // Turning the sandbox off stays the operator's choice: it guards the process against the
    // web content it shows.
    return tr("The client runs as root, and the web engine that shows the GIS maps cannot run "
              "its sandbox as root.\n\nStart the client as a normal user, or with "
              "./scripts/run (which turns the sandbox off for root), or set "
              "QTWEBENGINE_DISABLE_SANDBOX=1 to run it as root without the sandbox.");
}
