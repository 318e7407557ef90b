// Text-field helpers of the SDK records.
#include "pzrecords.h"

#include <cstdio>

namespace Pz {

void setFieldBytes(char* field, std::size_t size, const QByteArray& text)
{
    if (!field || size == 0)
        return;
    std::size_t length = static_cast<std::size_t>(text.size());
    if (const void* nul = std::memchr(text.constData(), '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - text.constData());
    if (length > size - 1) {
        length = size - 1;
        // Do not leave half a UTF-8 character behind: when the first byte that no longer
        // fits continues a character, drop that character's leading bytes too.
        const auto byteAt = [&text](std::size_t i) {
            return static_cast<unsigned char>(text[static_cast<qsizetype>(i)]);
        };
        std::size_t cut = length;
        while (cut > 0 && length - cut < 4 && (byteAt(cut) & 0xC0) == 0x80)
            --cut;
        if (cut < length && (byteAt(cut) & 0xC0) == 0xC0)
            length = cut;
    }
    std::memcpy(field, text.constData(), length);
    std::memset(field + length, 0, size - length);
}

QByteArray positionText(double value)
{
    char buffer[32];
    // "%g" honours the C locale's decimal point; the client never changes LC_NUMERIC,
    // but build the text without relying on it.
    const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
    QByteArray text(buffer, n > 0 ? n : 0);
    text.replace(',', '.');
    return text;
}

} // namespace Pz
