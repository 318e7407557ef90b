// Export macro of the ZnCommonUI library.
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZNCOMMONUI_LIBRARY)
#define ZNCOMMONUI_EXPORT Q_DECL_EXPORT
#else
#define ZNCOMMONUI_EXPORT Q_DECL_IMPORT
#endif
