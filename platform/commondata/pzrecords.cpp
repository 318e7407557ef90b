// Text-field helpers of the SDK records.
#include "pzrecords.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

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
    if (!std::isfinite(value))
        return QByteArray();
    // std::to_chars never looks at the locale, and without a precision it writes the
    // shortest digits that read back as the same double.
    char buffer[64];
    const auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    *scientific.ptr = '\0';
    const int exponent = std::atoi(std::find(buffer, scientific.ptr, 'e') + 1);
    if (exponent < -4 || exponent > 15) {
        // Already "%g"'s exponent form: "d[.ddd]e" with a signed, at least two-digit exponent.
        return QByteArray(buffer, static_cast<qsizetype>(scientific.ptr - buffer));
    }
    const auto fixed =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QByteArray(buffer, static_cast<qsizetype>(fixed.ptr - buffer));
}

} // namespace Pz
