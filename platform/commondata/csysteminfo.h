// System services of the client: unique ids.
#pragma once

#include "commondata_global.h"

class COMMONDATA_EXPORT CSystemInfo
{
public:
    // Writes a fresh unique id (36 characters, "xxxxxxxx-xxxx-..."), NUL-terminated, into
    // buffer; never writes more than size bytes, cutting the id when the buffer is smaller.
    // Returns false (and writes nothing) for a null buffer or a size below 1.
    static bool GetGuid(char* buffer, int size);
};
