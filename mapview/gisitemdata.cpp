// The items of a GIS map as one JSON text.
#include "gisitemdata.h"

#include "mywebview.h"

#include <QPointF>
#include <emaptreenode.h>

#include <charconv>
#include <cmath>

namespace {

// text as a JSON string literal, quotes included. Everything but the quote, the backslash
// and control characters passes as it is: the script literal around the JSON escapes the rest.
void appendJsonString(QString& out, QStringView text)
{
    out += QLatin1Char('"');
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    const char16_t* run = begin;
    for (const char16_t* p = begin; p != end; ++p) {
        const char16_t c = *p;
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(QStringView(run, p - run));
        run = p + 1;
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += QChar(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            const char escaped[6] = {'\\', 'u', '0', '0', hex[(c >> 4) & 15], hex[c & 15]};
            out += QLatin1String(escaped, 6);
        }
    }
    out.append(QStringView(run, end - run));
    out += QLatin1Char('"');
}

void appendCoordinate(QString& out, double value)
{
    // The shortest text that reads back as the same double; JSON takes the exponent form too.
    char text[32];
    const auto written = std::isfinite(value) ? std::to_chars(text, text + sizeof text, value)
                                              : std::to_chars_result{text, std::errc()};
    const qsizetype length = written.ptr - text;
    out += length > 0 ? QLatin1String(text, length) : QLatin1String("null");
}

} // namespace

QString GisItemData::featureName()
{
    return QStringLiteral("addItems");
}

QString GisItemData::json(const QVector<EMapTreeNode*>& nodes, const QString& channelIcon,
                          const QString& regionIcon)
{
    // One pass over the nodes, one text per column.
    const qsizetype n = nodes.size();
    QString guids, names, icons, lngs, lats;
    guids.reserve(n * 41);
    names.reserve(n * 16);
    icons.reserve(n * 2);
    lngs.reserve(n * 12);
    lats.reserve(n * 12);
    for (EMapTreeNode* node : nodes) {
        if (!node)
            continue;
        if (!icons.isEmpty()) {
            guids += QLatin1Char(',');
            names += QLatin1Char(',');
            icons += QLatin1Char(',');
            lngs += QLatin1Char(',');
            lats += QLatin1Char(',');
        }
        appendJsonString(guids, node->guid());
        appendJsonString(names, MyWebView::labelText(node->name()));
        icons += QLatin1Char(node->kind() == EMapTreeNode::KindHotRegion ? '1' : '0');
        const QPointF pos = node->position();
        appendCoordinate(lngs, pos.x());
        appendCoordinate(lats, pos.y());
    }
    QString out;
    out.reserve(guids.size() + names.size() + icons.size() + lngs.size() + lats.size() +
                channelIcon.size() + regionIcon.size() + 80);
    out += QLatin1String("{\"icons\":[");
    appendJsonString(out, channelIcon);
    out += QLatin1Char(',');
    appendJsonString(out, regionIcon);
    out += QLatin1String("],\"guid\":[") + guids + QLatin1String("],\"name\":[") + names +
           QLatin1String("],\"icon\":[") + icons + QLatin1String("],\"lng\":[") + lngs +
           QLatin1String("],\"lat\":[") + lats + QLatin1String("]}");
    return out;
}
