// The items of a GIS map as one call with their data.
#include "gisitemdata.h"

#include "mywebview.h"

#include <emaptreenode.h>

#include <QPointF>

#include <charconv>
#include <cmath>

namespace {

// Writes straight into the script's own buffer: the text grows by a few characters at a time,
// millions of times for a large map, where each QString append would check and grow on its own.
class Writer
{
public:
    explicit Writer(QString& out) : _out(out) { _point(); }
    ~Writer() { _out.resize(_used()); }

    // Room for n more characters.
    void room(qsizetype n)
    {
        if (_end - _p >= n)
            return;
        const qsizetype used = _used();
        _out.resize(qMax(used + n, 2 * _out.size() + 1024));
        _p = reinterpret_cast<char16_t*>(_out.data()) + used;
        _end = reinterpret_cast<char16_t*>(_out.data()) + _out.size();
    }
    // Latin-1 text within the room made.
    void put(const char* text, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            *_p++ = char16_t(uchar(text[i]));
    }
    template <std::size_t N>
    void put(const char (&text)[N])
    {
        room(N - 1);
        put(text, N - 1);
    }
    void put(char16_t c) { *_p++ = c; }

    // text as a script string literal in double quotes: backslash, quotes, control
    // characters, U+2028, U+2029, "<", DEL and every surrogate escaped, as
    // ScriptCall::quoted() escapes them.
    void scriptString(QStringView text)
    {
        static const char hex[] = "0123456789abcdef";
        room(6 * text.size() + 2);
        put(u'"');
        const char16_t* const end = text.utf16() + text.size();
        for (const char16_t* at = text.utf16(); at != end; ++at) {
            const char16_t c = *at;
            if (c >= 0x20 && c != u'"' && c != u'\\' && c != u'\'' && c != u'<' && c < 0x7f) {
                *_p++ = c;
                continue;
            }
            if (c > 0x7f && c != 0x2028 && c != 0x2029 && (c < 0xd800 || c > 0xdfff)) {
                *_p++ = c;
                continue;
            }
            if (c == u'"' || c == u'\\' || c == u'\'') {
                *_p++ = u'\\';
                *_p++ = c;
                continue;
            }
            const char escaped[6] = {
                '\\',       'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15],
                hex[c & 15]};
            put(escaped, 6);
        }
        put(u'"');
    }

    // A coordinate as text that reads back as the same double: with up to eight decimals
    // (what stored positions have) written directly, else the shortest form; null for NaN
    // and infinity.
    void coordinate(double value)
    {
        room(32);
        const double scaled = value * 1e8;
        if (std::fabs(value) < 1e7) {
            const long long k = std::llround(scaled);
            // k / 10^8 is the decimal whose nearest double is value: the division rounds
            // correctly and k is exact.
            if (double(k) / 1e8 == value) {
                unsigned long long u = k < 0 ? 0ULL - (unsigned long long)k : k;
                if (k < 0)
                    put(u'-');
                char digits[24];
                int n = 0;
                unsigned long long whole = u / 100000000ULL;
                unsigned long long fraction = u % 100000000ULL;
                do {
                    digits[n++] = char('0' + whole % 10);
                    whole /= 10;
                } while (whole);
                while (n)
                    put(char16_t(digits[--n]));
                if (fraction) {
                    put(u'.');
                    int places = 8;
                    while (fraction % 10 == 0) {
                        fraction /= 10;
                        --places;
                    }
                    for (int i = places - 1; i >= 0; --i) {
                        digits[i] = char('0' + fraction % 10);
                        fraction /= 10;
                    }
                    put(digits, places);
                }
                return;
            }
        }
        char text[32];
        const auto written = std::isfinite(value) ? std::to_chars(text, text + sizeof text, value)
                                                  : std::to_chars_result{text, std::errc()};
        if (written.ptr > text)
            put(text, written.ptr - text);
        else
            put("null", 4);
    }

private:
    void _point()
    {
        _p = reinterpret_cast<char16_t*>(_out.data()) + _out.size();
        _end = _p;
    }
    qsizetype _used() const { return _p - reinterpret_cast<const char16_t*>(_out.constData()); }

    QString& _out;
    char16_t* _p = nullptr;
    char16_t* _end = nullptr;
};

// One column, "key":[...], with each node's value written by append. One pass per column
// keeps the script the only text that grows.
template <std::size_t N, typename Append>
void column(Writer& out, const char (&key)[N], const QVector<EMapTreeNode*>& nodes, Append append)
{
    out.put(",");
    out.put(key);
    out.put(":[");
    bool first = true;
    for (const EMapTreeNode* node : nodes) {
        if (!node)
            continue;
        if (!first) {
            out.room(1);
            out.put(u',');
        }
        first = false;
        append(node);
    }
    out.put("]");
}

} // namespace

QString GisItemData::featureName()
{
    return QStringLiteral("addItems");
}

void GisItemData::appendCall(QString& script, const QVector<EMapTreeNode*>& nodes,
                             const QString& channelIcon, const QString& regionIcon)
{
    // A GUID, a typical name, two coordinates and the punctuation, escaped.
    script.reserve(script.size() + nodes.size() * 100 +
                   7 * (channelIcon.size() + regionIcon.size()) + 128);
    Writer out(script);
    out.put("addItems({icons:[");
    out.scriptString(channelIcon);
    out.put(",");
    out.scriptString(regionIcon);
    out.put("]");
    column(out, "guid", nodes, [&](const EMapTreeNode* n) { out.scriptString(n->guid()); });
    column(out, "name", nodes,
           [&](const EMapTreeNode* n) { out.scriptString(MyWebView::labelText(n->name())); });
    column(out, "icon", nodes, [&](const EMapTreeNode* n) {
        out.room(1);
        out.put(n->kind() == EMapTreeNode::KindHotRegion ? u'1' : u'0');
    });
    column(out, "lng", nodes, [&](const EMapTreeNode* n) { out.coordinate(n->position().x()); });
    column(out, "lat", nodes, [&](const EMapTreeNode* n) { out.coordinate(n->position().y()); });
    out.put("})");
}
