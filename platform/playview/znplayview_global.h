// Export macro of the ZnPlayView library.
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZNPLAYVIEW_LIBRARY)
#define ZNPLAYVIEW_EXPORT Q_DECL_EXPORT
#else
#define ZNPLAYVIEW_EXPORT Q_DECL_IMPORT
#endif
