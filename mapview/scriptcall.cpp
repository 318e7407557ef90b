// Builds the script calls sent to the GIS page from their fixed patterns.
#include "scriptcall.h"

#include <pzrecords.h>

namespace {

bool needsEscape(char16_t c)
{
    // Line and paragraph separators end a line in older script engines; "<" keeps
    // "</script>" harmless should a call ever be embedded in markup.
    return c < 0x20 || c == u'\\' || c == u'"' || c == u'\'' || c == u'<' || c == 0x7f ||
           c == 0x2028 || c == 0x2029;
}

void appendQuoted(QString& out, const QString& text)
{
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = begin + text.size();
    const char16_t* run = begin;
    for (const char16_t* p = begin; p != end; ++p) {
        const char16_t c = *p;
        if (!needsEscape(c))
            continue;
        // Plain stretches are copied whole: most names need no escape at all.
        out.append(QStringView(run, p - run));
        run = p + 1;
        switch (c) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\'':
            out += QLatin1String("\\'");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escaped[6] = {
                '\\',       'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15],
                hex[c & 15]};
            out += QLatin1String(escaped, 6);
        }
        }
    }
    out.append(QStringView(run, end - run));
}

} // namespace

QString ScriptCall::quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    appendQuoted(out, text);
    return out;
}

QString ScriptCall::format(const QString& pattern, const QStringList& args)
{
    QString out;
    qsizetype size = pattern.size();
    for (const QString& arg : args)
        size += arg.size() + 2;
    out.reserve(size);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = pattern.indexOf(QLatin1Char('%'), from);
        if (at < 0 || at + 1 >= pattern.size())
            break;
        const int n = int(pattern.at(at + 1).unicode()) - '0';
        if (n >= 1 && n <= args.size()) {
            out.append(QStringView(pattern).mid(from, at - from));
            appendQuoted(out, args.at(n - 1));
            from = at + 2;
        } else {
            out.append(QStringView(pattern).mid(from, at + 1 - from));
            from = at + 1;
        }
    }
    out.append(QStringView(pattern).mid(from));
    return out;
}

QString ScriptCall::coordinate(double value)
{
    return QString::fromLatin1(Pz::positionText(value));
}
