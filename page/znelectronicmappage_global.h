// Export macro of the ZnElectronicMapPage library.
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZNEMAPPAGE_LIBRARY)
#define ZNEMAPPAGE_EXPORT Q_DECL_EXPORT
#else
#define ZNEMAPPAGE_EXPORT Q_DECL_IMPORT
#endif
