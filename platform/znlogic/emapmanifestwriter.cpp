// The configuration file's JSON manifest, written as text: every map and item row and the
// channel list.
#include "emapconfigfile.h"
#include "emapconfigfileinternal.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <cstdio>

using namespace EMapConfigInternal;

namespace {

// Writes the manifest's JSON text directly: QJsonDocument would first build a document of
// every row, which costs as much again as a save of the tree.
class JsonWriter
{
public:
    // The reserve is only a starting capacity; the buffer still grows when the text turns out
    // longer.
    explicit JsonWriter(qsizetype reserve) { _out.reserve(reserve); }

    // Moves the text out without copying it, so this is the last call on a writer.
    QByteArray take() { return std::move(_out); }
    void raw(const char* text) { _out.append(text); }
    // "key": with the comma before every key but the first of an object.
    void key(const char* name)
    {
        if (_first)
            _first = false;
        else
            _out.append(',');
        _out.append('"').append(name).append("\":");
    }
    void open(char bracket)
    {
        _out.append(bracket);
        // The first key inside the new bracket must not get a comma, whatever came before it in
        // the enclosing object.
        _first = true;
    }
    void close(char bracket)
    {
        _out.append(bracket);
        // The closed object or list was itself a value, so the next key of the enclosing object
        // needs a comma. This lets one flag serve every depth without a stack.
        _first = false;
    }
    void text(const char* name, const QString& value)
    {
        key(name);
        string(value);
    }
    void number(const char* name, double value)
    {
        key(name);
        // The shortest text that reads back as the same double; JSON has no infinities.
        if (std::isfinite(value))
            _out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
        else
            _out.append("null");
    }
    void integer(const char* name, qint64 value)
    {
        key(name);
        _out.append(QByteArray::number(value));
    }
    void string(const QString& value)
    {
        _out.append('"');
        const QByteArray utf8 = value.toUtf8();
        for (const char c : utf8) {
            // Where char is signed, the bytes of a non-ASCII character are negative and would pass
            // the test for control characters below.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                _out.append('\\').append(c);
            } else if (u < 0x20) {
                // The escape takes six characters and the closing zero, which fits in eight.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(u));
                _out.append(escaped);
            } else {
                _out.append(c);
            }
        }
        _out.append('"');
    }

private:
    QByteArray _out;
    bool _first = true;
};

// Whether config holds anything version 1 cannot carry: fields of view, placed plans.
bool usesVersion2(const EMapConfig& config)
{
    // A single map or item is enough. Opening angles that equal the defaults do not count, because
    // the reader restores the defaults when the key is absent. A plan rectangle does not count
    // either and is written under both versions.
    for (const EMapStoreMapRow& m : config.maps) {
        if (m.fovShown || !m.placement.isNull())
            return true;
    }
    for (const EMapStoreItemRow& i : config.items) {
        if (i.fov != EMapFieldOfView())
            return true;
    }
    return false;
}

// The keys must match those fromManifest asks for. Optional ones are left out when empty, and the
// reader turns their absence back into the same empty value. The flag fov is decided once for the
// whole file, so either every map has "fieldsOfView" or none has.
void writeMap(JsonWriter& w, const EMapStoreMapRow& row, const QString& picture, bool fov)
{
    w.open('{');
    w.text("guid", row.guid);
    w.key("parent");
    if (row.parentGuid.isEmpty())
        w.raw("null");
    else
        w.string(row.parentGuid);
    w.integer("kind", row.kind);
    w.text("name", row.name);
    w.text("imagePath", row.imagePath);
    w.text("description", row.description);
    w.text("extraText", row.extraText);
    w.number("centerLng", row.centerLng);
    w.number("centerLat", row.centerLat);
    w.integer("zoom", row.zoom);
    w.number("x", row.posX);
    w.number("y", row.posY);
    w.integer("order", row.order);
    if (!picture.isEmpty())
        w.text("picture", picture);
    if (fov) {
        w.key("fieldsOfView");
        w.raw(row.fovShown ? "true" : "false");
    }
    if (!row.planRect.isNull()) {
        const QRectF& r = row.planRect;
        w.key("plan");
        // Written with raw() instead of open(), which leaves the comma flag alone; key() has
        // already cleared it, so the next key still gets its comma. The commas between the numbers
        // are put in by hand.
        w.raw("[");
        const double sides[] = {r.left(), r.top(), r.width(), r.height()};
        for (int i = 0; i < 4; ++i) {
            if (i)
                w.raw(",");
            w.raw(QByteArray::number(sides[i], 'g', QLocale::FloatingPointShortest).constData());
        }
        w.raw("]");
    }
    if (!row.placement.isNull()) {
        const EMapPlanPlacement& g = row.placement;
        // Three corners as x and y pairs: top left, top right, bottom left. The reader passes the
        // six numbers on in this order, so changing it would misplace plans from existing files.
        const double values[] = {g.topLeft().x(),  g.topLeft().y(),    g.topRight().x(),
                                 g.topRight().y(), g.bottomLeft().x(), g.bottomLeft().y()};
        w.key("placement");
        w.raw("[");
        for (int i = 0; i < 6; ++i) {
            if (i)
                w.raw(",");
            w.raw(QByteArray::number(values[i], 'g', QLocale::FloatingPointShortest).constData());
        }
        w.raw("]");
    }
    w.close('}');
}

// With fov set, the three values are written even for an item that holds the defaults. Their
// order, direction, angle, range, is the one Fields::fov() reads.
void writeItem(JsonWriter& w, const EMapStoreItemRow& row, bool fov)
{
    w.open('{');
    w.text("guid", row.guid);
    w.text("map", row.mapGuid);
    w.integer("kind", row.kind);
    w.text("channel", row.channelId);
    w.text("name", row.name);
    w.number("x", row.posX);
    w.number("y", row.posY);
    w.integer("order", row.order);
    if (fov) {
        w.key("fov");
        w.raw("[");
        const double values[] = {row.fov.direction, row.fov.angle, row.fov.range};
        for (int i = 0; i < 3; ++i) {
            if (i)
                w.raw(",");
            w.raw(QByteArray::number(values[i], 'g', QLocale::FloatingPointShortest).constData());
        }
        w.raw("]");
    }
    w.close('}');
}

void writeChannel(JsonWriter& w, const ChannelRecord& c)
{
    w.open('{');
    w.text("id", c.id);
    w.text("name", c.name);
    w.text("device", c.device);
    w.text("group", c.group);
    w.text("streamUrl", c.streamUrl);
    w.text("subStreamUrl", c.subStreamUrl);
    w.close('}');
}

} // namespace

// Builds the whole manifest in memory and returns it as UTF-8 text. It checks nothing: a loop or a
// repeated GUID is written as it stands and is refused only on reading.
QByteArray EMapConfigFile::toManifest(const EMapConfig& config)
{
    // About 200 bytes a row is an estimate that spares most regrowth of the buffer.
    JsonWriter w((config.maps.size() + config.items.size() + config.channels.size()) * 200);
    w.open('{');
    w.text("format", QLatin1String(FormatName));
    // The lowest version that can hold the content is written, so a configuration without the
    // newer features stays readable for programs that know only version 1.
    const bool fov = usesVersion2(config);
    w.integer("version", fov ? EMapConfig::FieldsOfViewVersion : 1);
    w.text("exported", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    w.key("maps");
    w.open('[');
    for (qsizetype i = 0; i < config.maps.size(); ++i) {
        // The writer's own comma logic works on keys, so list elements need theirs put in here,
        // before all but the first.
        if (i)
            w.raw(",");
        // A map without a picture is not in pictureOf, which then gives an empty string, and
        // writeMap leaves the key out.
        writeMap(w, config.maps.at(i), config.pictureOf.value(config.maps.at(i).guid), fov);
    }
    w.close(']');
    w.key("items");
    w.open('[');
    for (qsizetype i = 0; i < config.items.size(); ++i) {
        if (i)
            w.raw(",");
        writeItem(w, config.items.at(i), fov);
    }
    w.close(']');
    w.key("channels");
    w.open('[');
    for (qsizetype i = 0; i < config.channels.size(); ++i) {
        if (i)
            w.raw(",");
        writeChannel(w, config.channels.at(i));
    }
    w.close(']');
    w.close('}');
    return w.take();
}
