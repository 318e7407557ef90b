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

int writePositionText(double value, char (&out)[PositionTextCapacity])
{
    if (!std::isfinite(value))
        return 0;
    // std::to_chars never looks at the locale, and without a precision it writes the
    // shortest digits that read back as the same double.
    char* const end = out + PositionTextCapacity;
    const auto scientific = std::to_chars(out, end, value, std::chars_format::scientific);
    const char* e = std::find(out, scientific.ptr, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e + 1 < scientific.ptr && e[1] == '+'), scientific.ptr, exponent);
    if (exponent < -4 || exponent > 15) {
        // Already "%g"'s exponent form: "d[.ddd]e" with a signed, at least two-digit exponent.
        return int(scientific.ptr - out);
    }
    const auto fixed = std::to_chars(out, end, value, std::chars_format::fixed);
    return int(fixed.ptr - out);
}

QByteArray positionText(double value)
{
    char buffer[PositionTextCapacity];
    const int length = writePositionText(value, buffer);
    return length > 0 ? QByteArray(buffer, length) : QByteArray();
}

} // namespace Pz
