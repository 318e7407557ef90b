// Bounding of texts before they are shaped.
#include "zntext.h"

namespace ZnText {

QString displayPrefix(const QString& text, qsizetype limit)
{
    if (limit < 1)
        limit = 1;
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // A surrogate pair stays whole or goes whole.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    QString prefix;
    prefix.reserve(cut + 1);
    prefix.append(QStringView(text).left(cut));
    prefix.append(QChar(0x2026));
    return prefix;
}

} // namespace ZnText
