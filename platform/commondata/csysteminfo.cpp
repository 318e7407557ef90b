// Unique ids for new maps and items.
#include "csysteminfo.h"

#include <QUuid>

#include <cstring>

bool CSystemInfo::GetGuid(char* buffer, int size)
{
    if (!buffer || size < 1)
        return false;
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // One byte stays reserved for the terminator: a 10-byte buffer gets 9 characters, and a size
    // of 1 yields just the terminator.
    const int length = qMin(static_cast<int>(id.size()), size - 1);
    std::memcpy(buffer, id.constData(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return true;
}
