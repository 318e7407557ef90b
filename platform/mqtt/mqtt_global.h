// Export macro of the ZnMqtt library.
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZNMQTT_LIBRARY)
#define ZNMQTT_EXPORT Q_DECL_EXPORT
#else
#define ZNMQTT_EXPORT Q_DECL_IMPORT
#endif
