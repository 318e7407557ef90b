// The application object the fuzz targets need, on the offscreen platform.
#pragma once

#include <QByteArray>
#include <QtGlobal>

template <typename Application>
void startFuzzApplication(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Millions of inputs would each print the same warnings; a fatal message still aborts.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // libFuzzer keeps argc and argv for the whole run; the application keeps a reference.
    static int s_argc = *argc;
    new Application(s_argc, *argv);
}
