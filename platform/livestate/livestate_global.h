// Export macro of the ZnLiveState library.
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZNLIVESTATE_LIBRARY)
#define ZNLIVESTATE_EXPORT Q_DECL_EXPORT
#else
#define ZNLIVESTATE_EXPORT Q_DECL_IMPORT
#endif
