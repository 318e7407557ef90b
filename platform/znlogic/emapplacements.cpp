// Placements CSV and GeoJSON of the map configuration.
#include "emapplacements.h"

#include "emapconfigfile.h"
#include "emaptreenode.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

namespace {

// Writes the channel items of a configuration as CSV or GeoJSON and reads such a CSV back into
// placements. Both exports first collect the picture maps placed on a GIS map, then use them to
// work out where an item of such a plan lies geographically. The parser decodes the text, splits
// it into records, checks the header and then validates line by line, stopping at the first error.
// The header, the exported lines and the parser's field numbers all follow the order of Columns,
// so they have to change together.
struct PlacementText
{
    Q_DECLARE_TR_FUNCTIONS(EMapPlacements)
};

const char* const Columns[] = {"map",       "channel",  "name",      "x",     "y",
                               "longitude", "latitude", "direction", "angle", "range"};
constexpr int ColumnCount = int(sizeof(Columns) / sizeof(Columns[0]));

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b" becomes "a ""b""". Working on UTF-8 bytes is sound because these ASCII characters
// do not occur inside a multi-byte sequence.
QByteArray quoted(const QString& text)
{
    QByteArray b = text.toUtf8();
    if (b.contains(',') || b.contains('"') || b.contains('\n') || b.contains('\r')) {
        b.replace("\"", "\"\"");
        b = '"' + b + '"';
    }
    return b;
}

// Seventeen significant digits bring a double back unchanged when it is parsed again; the price is
// text such as 0.10000000000000001 for 0.1.
QByteArray number(double d)
{
    return QByteArray::number(d, 'g', 17);
}

} // namespace

QByteArray EMapPlacements::header()
{
    QByteArray h;
    for (int i = 0; i < ColumnCount; ++i)
        h += (i ? "," : "") + QByteArray(Columns[i]);
    return h + "\r\n";
}

namespace {

// The picture maps of config placed on a GIS map that is their parent, by GUID.
QHash<QString, const EMapStoreMapRow*> placedPlans(const EMapConfig& config)
{
    // All maps are indexed before any is judged, because a parent may come after its child in the
    // list. The pointers refer to the rows of config.maps, so the result is usable only while
    // config lives and its maps stay unchanged.
    QHash<QString, const EMapStoreMapRow*> byGuid;
    for (const EMapStoreMapRow& m : config.maps)
        byGuid.insert(m.guid, &m);
    QHash<QString, const EMapStoreMapRow*> placed;
    for (const EMapStoreMapRow& m : config.maps) {
        const EMapStoreMapRow* parent = byGuid.value(m.parentGuid);
        if (!m.placement.isNull() && !m.planRect.isNull() && parent &&
            parent->kind == EMapTreeNode::KindGisMap)
            placed.insert(m.guid, &m);
    }
    return placed;
}

// The longitude and latitude of an item on a placed plan (also in a picture map's CSV line).
bool geoOfItem(const QHash<QString, const EMapStoreMapRow*>& placed, const EMapStoreItemRow& item,
               QPointF* lngLat)
{
    // Finds nothing for an item that sits directly on a GIS map or on a plan that is not placed.
    const EMapStoreMapRow* plan = placed.value(item.mapGuid);
    if (!plan)
        return false;
    *lngLat = plan->placement.toGeo(plan->planRect, QPointF(item.posX, item.posY));
    // toGeo() answers NaN for a plan rectangle without area. lngLat has been overwritten by then,
    // so callers must look at the result before using it.
    return std::isfinite(lngLat->x()) && std::isfinite(lngLat->y());
}

} // namespace

QByteArray EMapPlacements::toCsv(const EMapConfig& config)
{
    QHash<QString, int> kindOf;
    for (const EMapStoreMapRow& m : config.maps)
        kindOf.insert(m.guid, m.kind);
    const QHash<QString, const EMapStoreMapRow*> placed = placedPlans(config);
    QByteArray out = header();
    for (const EMapStoreItemRow& item : config.items) {
        // An item of a GIS map stores its longitude and latitude in posX and posY. They go to the
        // geographic columns, and x and y stay empty.
        const bool gis = kindOf.value(item.mapGuid) == EMapTreeNode::KindGisMap;
        QPointF onPlan;
        const bool placedItem = !gis && geoOfItem(placed, item, &onPlan);
        const QByteArray x = gis ? QByteArray() : number(item.posX);
        const QByteArray y = gis ? QByteArray() : number(item.posY);
        const QByteArray lng =
            gis ? number(item.posX) : (placedItem ? number(onPlan.x()) : QByteArray());
        const QByteArray lat =
            gis ? number(item.posY) : (placedItem ? number(onPlan.y()) : QByteArray());
        out += quoted(item.mapGuid) + ',' + quoted(item.channelId) + ',' + quoted(item.name) + ',' +
               x + ',' + y + ',' + lng + ',' + lat + ',' + number(item.fov.direction) + ',' +
               number(item.fov.angle) + ',' + number(item.fov.range) + "\r\n";
    }
    return out;
}

bool EMapPlacements::fromCsv(const QByteArray& csv, const QString& fileName,
                             QVector<EMapPlacement>* placements, QString* error)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(csv);
    if (decode.hasError()) {
        // The first line that is not UTF-8: no byte of a multi-byte sequence is a newline.
        const QList<QByteArray> rawLines = csv.split('\n');
        int line = 1;
        for (; line <= rawLines.size(); ++line) {
            QStringDecoder probe(QStringDecoder::Utf8);
            (void)QString(probe(rawLines.at(line - 1)));
            if (probe.hasError())
                break;
        }
        *error = PlacementText::tr("%1, line %2: the text is not UTF-8.").arg(fileName).arg(line);
        return false;
    }
    // A byte-order mark left in the text would stick to the first column name and make the header
    // check fail.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Split into records of fields, honouring quotes.
    QVector<QStringList> records;
    // Runs parallel to records and holds the line each one starts on. The record number would not
    // do, since blank lines are dropped and a quoted field may span several lines.
    QVector<int> lines;
    QStringList fields;
    QString field;
    bool inQuotes = false;
    // Remembers that the current field had quotes, which tells "" from nothing at all and catches
    // text after the closing quote.
    bool wasQuoted = false;
    int line = 1;
    int recordLine = 1;
    // Closes the last field and the record. A blank line comes out as one empty unquoted field and
    // is dropped, while a line holding just "" is kept as a record.
    const auto endRecord = [&]() {
        fields.append(field);
        if (!(fields.size() == 1 && fields.first().isEmpty() && !wasQuoted)) {
            records.append(fields);
            lines.append(recordLine);
        }
        fields.clear();
        field.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row stand for one, so "a""b" reads as a"b; the second is skipped
                // lest it close the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // Line breaks inside quotes belong to the field but still count, so that later
                // messages name the right line.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (!field.isEmpty() || wasQuoted) {
                *error = PlacementText::tr("%1, line %2: a quote inside a field that is not "
                                           "quoted.")
                             .arg(fileName)
                             .arg(line);
                return false;
            }
            inQuotes = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r')) {
            // Dropping carriage returns outside quotes makes CRLF and LF files read alike.
            continue;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            recordLine = ++line;
        } else {
            // Even a space between the closing quote and the comma is refused.
            if (wasQuoted) {
                *error = PlacementText::tr("%1, line %2: text after a closing quote.")
                             .arg(fileName)
                             .arg(line);
                return false;
            }
            field += c;
        }
    }
    // The open quote has swallowed the rest of the text, so the line where its record began is the
    // useful one to name.
    if (inQuotes) {
        *error = PlacementText::tr("%1, line %2: a quote is never closed.")
                     .arg(fileName)
                     .arg(recordLine);
        return false;
    }
    // Takes in a last line without a newline. After a final newline all three conditions are false
    // and no extra record appears.
    if (!field.isEmpty() || !fields.isEmpty() || wasQuoted)
        endRecord();
    if (records.isEmpty()) {
        *error = PlacementText::tr("%1: no header line.").arg(fileName);
        return false;
    }
    const QStringList& head = records.first();
    // The size is checked first, which keeps head.at(i) in range. Case and surrounding blanks are
    // forgiven, a different order is not.
    bool headOk = head.size() == ColumnCount;
    for (int i = 0; headOk && i < ColumnCount; ++i)
        headOk = head.at(i).trimmed().compare(QLatin1String(Columns[i]), Qt::CaseInsensitive) == 0;
    if (!headOk) {
        *error = PlacementText::tr("%1, line %2: the columns must be %3.")
                     .arg(fileName)
                     .arg(lines.first())
                     .arg(QString::fromLatin1(header().trimmed()));
        return false;
    }
    // Collected apart and handed over at the end, so the caller's list is untouched when a later
    // line fails.
    QVector<EMapPlacement> out;
    for (int r = 1; r < records.size(); ++r) {
        const QStringList& f = records.at(r);
        const int at = lines.at(r);
        if (f.size() != ColumnCount) {
            *error = PlacementText::tr("%1, line %2: %3 columns instead of %4.")
                         .arg(fileName)
                         .arg(at)
                         .arg(f.size())
                         .arg(ColumnCount);
            return false;
        }
        EMapPlacement p;
        p.line = at;
        p.map = f.at(0).trimmed();
        p.channelId = f.at(1).trimmed();
        p.name = f.at(2);
        QString badColumn;
        // Returns whether the field holds a number. An empty field is merely absent and gives
        // false without an error; text that is no number sets badColumn, and so do infinity and
        // NaN, which parse but are of no use as coordinates.
        const auto real = [&](int column, double* value) {
            const QString t = f.at(column).trimmed();
            if (t.isEmpty())
                return false;
            bool ok = false;
            *value = t.toDouble(&ok);
            if (!ok || !std::isfinite(*value))
                badColumn = QLatin1String(Columns[column]);
            return ok;
        };
        const bool x = real(3, &p.x);
        const bool y = real(4, &p.y);
        const bool lng = real(5, &p.longitude);
        const bool lat = real(6, &p.latitude);
        // The field of view is clamped into its limits when imported; only text that is no
        // number at all is refused.
        for (int column = 7; column < ColumnCount; ++column) {
            bool number = true;
            if (!f.at(column).trimmed().isEmpty())
                f.at(column).trimmed().toDouble(&number);
            // A bad coordinate found earlier keeps precedence in the message.
            if (!number && badColumn.isEmpty())
                badColumn = QLatin1String(Columns[column]);
        }
        p.direction = f.at(7).trimmed();
        p.angle = f.at(8).trimmed();
        p.range = f.at(9).trimmed();
        if (!badColumn.isEmpty()) {
            *error = PlacementText::tr("%1, line %2: \"%3\" is not a number.")
                         .arg(fileName)
                         .arg(at)
                         .arg(badColumn);
            return false;
        }
        p.hasXY = x && y;
        p.hasLngLat = lng && lat;
        // Here x, y, lng and lat are flags for a filled field, not coordinates. Half a pair is
        // refused even beside a complete one: x = 5 with y empty fails although longitude and
        // latitude are both given.
        if (p.map.isEmpty() || p.channelId.isEmpty() || (!p.hasXY && !p.hasLngLat) || (x != y) ||
            (lng != lat)) {
            *error = PlacementText::tr("%1, line %2: a placement needs a map, a channel and "
                                       "either x and y or longitude and latitude.")
                         .arg(fileName)
                         .arg(at);
            return false;
        }
        out.append(p);
    }
    *placements = std::move(out);
    return true;
}

QByteArray EMapPlacements::geoJson(const EMapConfig& config)
{
    QHash<QString, const EMapStoreMapRow*> gisMaps;
    for (const EMapStoreMapRow& m : config.maps) {
        if (m.kind == EMapTreeNode::KindGisMap)
            gisMaps.insert(m.guid, &m);
    }
    const QHash<QString, const EMapStoreMapRow*> placed = placedPlans(config);
    QJsonArray features;
    for (const EMapStoreItemRow& item : config.items) {
        // A camera on a placed plan is a point of the map too, where the plan puts it.
        QPointF at(item.posX, item.posY);
        // For an item of a GIS map the stored position is already longitude and latitude, in the
        // order GeoJSON wants, so only items of placed plans are converted.
        const EMapStoreMapRow* map = gisMaps.value(item.mapGuid);
        if (!map && geoOfItem(placed, item, &at))
            map = placed.value(item.mapGuid);
        // An item whose map has no geographic position is left out of the collection.
        if (!map)
            continue;
        features.append(
            QJsonObject{{"type", "Feature"},
                        {"id", item.guid},
                        {"geometry", QJsonObject{{"type", "Point"},
                                                 {"coordinates", QJsonArray{at.x(), at.y()}}}},
                        {"properties", QJsonObject{{"name", item.name},
                                                   {"channel", item.channelId},
                                                   {"map", map->guid},
                                                   {"mapName", map->name}}}});
    }
    return QJsonDocument(QJsonObject{{"type", "FeatureCollection"}, {"features", features}})
        .toJson(QJsonDocument::Compact);
}
