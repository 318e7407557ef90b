// Export macro of the CommonData library.
#pragma once

#include <QtCore/qglobal.h>

#if defined(COMMONDATA_LIBRARY)
#define COMMONDATA_EXPORT Q_DECL_EXPORT
#else
#define COMMONDATA_EXPORT Q_DECL_IMPORT
#endif
