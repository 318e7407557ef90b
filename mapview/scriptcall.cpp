// Builds the script calls sent to the GIS page from their fixed patterns.
#include "scriptcall.h"

#include <pzrecords.h>

#include <iterator>

namespace {

bool needsEscape(char16_t c)
{
    // Line and paragraph separators end a line in older script engines; "<" keeps
    // "</script>" harmless should a call ever be embedded in markup. Surrogates travel as
    // escapes: the script text reaches the engine as UTF-8, where a lone one would become
    // U+FFFD, while a script string may hold any UTF-16 unit.
    return c < 0x20 || c == u'\\' || c == u'"' || c == u'\'' || c == u'<' || c == 0x7f ||
           c == 0x2028 || c == 0x2029 || (c >= 0xd800 && c <= 0xdfff);
}

void appendQuoted(QString& out, QStringView text)
{
    const char16_t* begin = text.utf16();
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

namespace {

template <typename Args>
void appendFormatted(QString& out, QStringView pattern, const Args& args)
{
    const qsizetype count = qsizetype(args.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = pattern.indexOf(QLatin1Char('%'), from);
        if (at < 0 || at + 1 >= pattern.size())
            break;
        const int n = int(pattern.at(at + 1).unicode()) - '0';
        if (n >= 1 && n <= count) {
            out.append(pattern.mid(from, at - from));
            const auto arg = *(std::begin(args) + (n - 1));
            appendQuoted(out, QStringView(arg));
            from = at + 2;
        } else {
            out.append(pattern.mid(from, at + 1 - from));
            from = at + 1;
        }
    }
    out.append(pattern.mid(from));
}

} // namespace

QString ScriptCall::format(const QString& pattern, const QStringList& args)
{
    QString out;
    qsizetype size = pattern.size();
    for (const QString& arg : args)
        size += arg.size() + 2;
    out.reserve(size);
    appendFormatted(out, pattern, args);
    return out;
}

void ScriptCall::appendFormat(QString& out, QStringView pattern,
                              std::initializer_list<QStringView> args)
{
    appendFormatted(out, pattern, args);
}

QString ScriptCall::coordinate(double value)
{
    return QString::fromLatin1(Pz::positionText(value));
}
