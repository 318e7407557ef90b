// Export macro of the ZnLogic library.
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZNLOGIC_LIBRARY)
#define ZNLOGIC_EXPORT Q_DECL_EXPORT
#else
#define ZNLOGIC_EXPORT Q_DECL_IMPORT
#endif
