// The configuration zip (through libzip) and its JSON manifest.
#include "emapconfigfile.h"

#include "emapplacements.h"
#include "emaptreenode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <zip.h>

namespace {

// Shown to the operator with the import's other messages.
struct FileText
{
    Q_DECLARE_TR_FUNCTIONS(EMapConfigFile)
};

const char FormatName[] = "zn-emap-configuration";

bool isMapKind(int kind)
{
    return kind == EMapTreeNode::KindCustomizedMap || kind == EMapTreeNode::KindGisMap ||
           kind == EMapTreeNode::KindHotRegion;
}

// Writes the manifest's JSON text directly: QJsonDocument would first build a document of
// every row, which costs as much again as a save of the tree.
class JsonWriter
{
public:
    explicit JsonWriter(qsizetype reserve) { _out.reserve(reserve); }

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
        _first = true;
    }
    void close(char bracket)
    {
        _out.append(bracket);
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
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                _out.append('\\').append(c);
            } else if (u < 0x20) {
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

// Reads the fields of one manifest object, remembering the first one of a wrong type.
class Fields
{
public:
    Fields(const QJsonObject& object, QString* bad) : _o(object), _bad(bad) {}

    QString text(const char* key, bool nullable = false)
    {
        const QJsonValue v = _o.value(QLatin1String(key));
        if (v.isUndefined() || (nullable && v.isNull()))
            return QString();
        if (!v.isString())
            fail(key);
        return v.toString();
    }
    double real(const char* key)
    {
        const QJsonValue v = _o.value(QLatin1String(key));
        if (v.isUndefined())
            return 0;
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            fail(key);
        return v.toDouble();
    }
    int integer(const char* key)
    {
        const double d = real(key);
        if (d != std::floor(d) || std::fabs(d) > 2147483647.0) {
            fail(key);
            return 0;
        }
        return int(d);
    }
    // A camera's field of view, clamped into its limits; the defaults when absent.
    EMapFieldOfView fov()
    {
        const QJsonValue v = _o.value(QLatin1String("fov"));
        if (v.isUndefined() || v.isNull())
            return EMapFieldOfView();
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != 3 || !a.at(0).isDouble() || !a.at(1).isDouble() ||
            !a.at(2).isDouble()) {
            fail("fov");
            return EMapFieldOfView();
        }
        return EMapFieldOfView::clamped(a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble());
    }
    bool flag(const char* key)
    {
        const QJsonValue v = _o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return false;
        if (!v.isBool())
            fail(key);
        return v.toBool();
    }
    QRectF plan()
    {
        const QJsonValue v = _o.value(QLatin1String("plan"));
        if (v.isUndefined() || v.isNull())
            return QRectF();
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != 4) {
            fail("plan");
            return QRectF();
        }
        for (const QJsonValue& n : a) {
            if (!n.isDouble() || !std::isfinite(n.toDouble())) {
                fail("plan");
                return QRectF();
            }
        }
        return QRectF(a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(),
                      a.at(3).toDouble());
    }

    // Where the plan lies on its GIS map: six numbers, or nothing. One that cannot serve (not
    // six numbers, NaN, points on a line, an absurd scale) is left out, as a database row's.
    EMapPlanPlacement placement() const
    {
        const QJsonArray a = _o.value(QLatin1String("placement")).toArray();
        if (a.size() != 6)
            return EMapPlanPlacement();
        QVariant values[6];
        for (int i = 0; i < 6; ++i) {
            if (a.at(i).isDouble())
                values[i] = a.at(i).toDouble();
        }
        return EMapPlanPlacement::fromColumns(values);
    }

private:
    void fail(const char* key)
    {
        if (_bad->isEmpty())
            *_bad = QLatin1String(key);
    }
    const QJsonObject& _o;
    QString* _bad;
};

QString manifestError(const QString& file, const QString& what)
{
    return FileText::tr("%1, entry %2: %3")
        .arg(file, QLatin1String(EMapConfig::ManifestEntry), what);
}

} // namespace

QString EMapConfigFile::findLoop(const QVector<EMapStoreMapRow>& maps)
{
    QHash<QString, QString> parentOf;
    for (const EMapStoreMapRow& m : maps)
        parentOf.insert(m.guid, m.parentGuid);
    QHash<QString, int> state; // 1 on the current chain, 2 known to reach the top
    for (const EMapStoreMapRow& m : maps) {
        QVector<QString> chain;
        QString g = m.guid;
        while (!g.isEmpty() && state.value(g) == 0) {
            state.insert(g, 1);
            chain.append(g);
            g = parentOf.value(g);
        }
        if (!g.isEmpty() && state.value(g) == 1)
            return g;
        for (const QString& c : std::as_const(chain))
            state.insert(c, 2);
    }
    return QString();
}

namespace {

struct ZipCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

QString zipMessage(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// An entry name that would be unsafe as a path anywhere: absolute, with a drive or a
// backslash, with an empty, "." or ".." component.
bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts.at(i);
        // A folder entry ends in "/".
        if ((p.isEmpty() && i != parts.size() - 1) || p == QLatin1String(".") ||
            p == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

bool EMapConfigFile::isValidGuid(const QString& text)
{
    if (text.isEmpty() || text.size() > 47)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '{' || u == '}' || u == '-' || u == '_' ||
                        u == '.' || u == ':';
        if (!ok)
            return false;
    }
    return true;
}

QByteArray EMapConfigFile::toManifest(const EMapConfig& config)
{
    JsonWriter w((config.maps.size() + config.items.size() + config.channels.size()) * 200);
    w.open('{');
    w.text("format", QLatin1String(FormatName));
    const bool fov = usesVersion2(config);
    w.integer("version", fov ? EMapConfig::FieldsOfViewVersion : 1);
    w.text("exported", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    w.key("maps");
    w.open('[');
    for (qsizetype i = 0; i < config.maps.size(); ++i) {
        if (i)
            w.raw(",");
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

bool EMapConfigFile::fromManifest(const QByteArray& json, const QString& file, EMapConfig* config,
                                  QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = manifestError(file, parse.error != QJsonParseError::NoError
                                         ? FileText::tr("not valid JSON at byte %1 (%2)")
                                               .arg(parse.offset)
                                               .arg(parse.errorString())
                                         : FileText::tr("not a JSON object"));
        return false;
    }
    const QJsonObject root = doc.object();
    if (root.value("format").toString() != QLatin1String(FormatName)) {
        *error = manifestError(file, FileText::tr("not a map configuration"));
        return false;
    }
    const QJsonValue version = root.value("version");
    if (!version.isDouble() || version.toDouble() < 1 ||
        version.toDouble() != std::floor(version.toDouble())) {
        *error = manifestError(file, FileText::tr("no valid version"));
        return false;
    }
    if (version.toDouble() > EMapConfig::ManifestVersion) {
        *error = manifestError(
            file, FileText::tr("written by a newer version of the program (manifest version %1; "
                               "this version reads up to %2)")
                      .arg(version.toDouble())
                      .arg(EMapConfig::ManifestVersion));
        return false;
    }
    for (const char* key : {"maps", "items", "channels"}) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isArray()) {
            *error = manifestError(file, FileText::tr("\"%1\" is not a list").arg(key));
            return false;
        }
    }
    EMapConfig c;
    QSet<QString> guids;
    const auto checkGuid = [&](const QString& guid, const QString& what, int index) {
        if (!isValidGuid(guid)) {
            *error = manifestError(file, FileText::tr("%1 %2 has a malformed GUID \"%3\"")
                                             .arg(what)
                                             .arg(index + 1)
                                             .arg(guid.left(60)));
            return false;
        }
        if (guids.contains(guid)) {
            *error = manifestError(file, FileText::tr("%1 %2: the GUID %3 is used twice")
                                             .arg(what)
                                             .arg(index + 1)
                                             .arg(guid));
            return false;
        }
        guids.insert(guid);
        return true;
    };
    const QJsonArray maps = root.value("maps").toArray();
    for (int i = 0; i < maps.size(); ++i) {
        QString bad;
        const QJsonObject o = maps.at(i).toObject();
        Fields f(o, &bad);
        EMapStoreMapRow row;
        row.guid = f.text("guid");
        row.parentGuid = f.text("parent", true);
        row.kind = f.integer("kind");
        row.name = f.text("name");
        row.imagePath = f.text("imagePath");
        row.description = f.text("description");
        row.extraText = f.text("extraText");
        row.centerLng = f.real("centerLng");
        row.centerLat = f.real("centerLat");
        row.zoom = f.integer("zoom");
        row.posX = f.real("x");
        row.posY = f.real("y");
        row.order = f.integer("order");
        row.planRect = f.plan();
        row.placement = f.placement();
        row.fovShown = f.flag("fieldsOfView");
        const QString picture = f.text("picture");
        if (!maps.at(i).isObject() || !bad.isEmpty()) {
            *error = manifestError(
                file, FileText::tr("map %1: the field \"%2\" is missing or of the wrong type")
                          .arg(i + 1)
                          .arg(bad.isEmpty() ? QStringLiteral("guid") : bad));
            return false;
        }
        if (!checkGuid(row.guid, FileText::tr("map"), i))
            return false;
        if (!isMapKind(row.kind)) {
            *error = manifestError(file, FileText::tr("map %1 (%2) has an unknown kind %3")
                                             .arg(i + 1)
                                             .arg(row.guid)
                                             .arg(row.kind));
            return false;
        }
        if (!picture.isEmpty())
            c.pictureOf.insert(row.guid, picture);
        c.maps.append(row);
    }
    QSet<QString> mapGuids;
    for (const EMapStoreMapRow& m : std::as_const(c.maps))
        mapGuids.insert(m.guid);
    for (const EMapStoreMapRow& m : std::as_const(c.maps)) {
        if (!m.parentGuid.isEmpty() && !mapGuids.contains(m.parentGuid)) {
            *error = manifestError(file, FileText::tr("map %1 names a parent map %2 that is not "
                                                      "in the file")
                                             .arg(m.guid, m.parentGuid));
            return false;
        }
    }
    if (const QString loop = findLoop(c.maps); !loop.isEmpty()) {
        *error = manifestError(file, FileText::tr("the parents of map %1 form a loop").arg(loop));
        return false;
    }
    const QJsonArray items = root.value("items").toArray();
    for (int i = 0; i < items.size(); ++i) {
        QString bad;
        const QJsonObject o = items.at(i).toObject();
        Fields f(o, &bad);
        EMapStoreItemRow row;
        row.guid = f.text("guid");
        row.mapGuid = f.text("map");
        row.kind = f.integer("kind");
        row.channelId = f.text("channel");
        row.name = f.text("name");
        row.posX = f.real("x");
        row.posY = f.real("y");
        row.order = f.integer("order");
        row.fov = f.fov();
        if (!items.at(i).isObject() || !bad.isEmpty()) {
            *error = manifestError(
                file, FileText::tr("item %1: the field \"%2\" is missing or of the wrong type")
                          .arg(i + 1)
                          .arg(bad.isEmpty() ? QStringLiteral("guid") : bad));
            return false;
        }
        if (!checkGuid(row.guid, FileText::tr("item"), i))
            return false;
        if (row.kind != EMapTreeNode::KindChannel || row.channelId.trimmed().isEmpty()) {
            *error = manifestError(file, FileText::tr("item %1 (%2) is not a channel with an "
                                                      "identifier")
                                             .arg(i + 1)
                                             .arg(row.guid));
            return false;
        }
        if (!mapGuids.contains(row.mapGuid)) {
            *error = manifestError(file, FileText::tr("item %1 names a map %2 that is not in the "
                                                      "file")
                                             .arg(row.guid, row.mapGuid));
            return false;
        }
        c.items.append(row);
    }
    const QJsonArray channels = root.value("channels").toArray();
    QSet<QString> channelIds;
    for (int i = 0; i < channels.size(); ++i) {
        QString bad;
        const QJsonObject o = channels.at(i).toObject();
        Fields f(o, &bad);
        ChannelRecord ch;
        ch.id = f.text("id");
        ch.name = f.text("name");
        ch.device = f.text("device");
        ch.group = f.text("group");
        ch.streamUrl = f.text("streamUrl");
        ch.subStreamUrl = f.text("subStreamUrl");
        if (!channels.at(i).isObject() || !bad.isEmpty() || ch.id.trimmed().isEmpty() ||
            channelIds.contains(ch.id)) {
            *error = manifestError(
                file, FileText::tr("channel %1 is malformed or listed twice").arg(i + 1));
            return false;
        }
        channelIds.insert(ch.id);
        c.channels.append(ch);
    }
    *config = std::move(c);
    return true;
}

bool EMapConfigFile::write(const QString& path, const EMapConfig& config, QString* error)
{
    int code = 0;
    // libzip writes a temporary file next to path and renames it on zip_close.
    Zip z(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) {
        *error = FileText::tr("Cannot write %1: %2.").arg(path, zipMessage(code));
        return false;
    }
    // The buffers must live until zip_close.
    QVector<QByteArray> buffers;
    buffers.reserve(3 + config.pictures.size());
    // The three texts of a large tree take a while each: made side by side.
    QFuture<QByteArray> geoJson = QtConcurrent::run(&EMapPlacements::geoJson, std::cref(config));
    QFuture<QByteArray> csv = QtConcurrent::run(&EMapPlacements::toCsv, std::cref(config));
    buffers.append(toManifest(config));
    buffers.append(geoJson.result());
    buffers.append(csv.result());
    const char* names[] = {EMapConfig::ManifestEntry, EMapConfig::GeoJsonEntry,
                           EMapConfig::PlacementsEntry};
    QStringList entryNames;
    for (const char* n : names)
        entryNames.append(QLatin1String(n));
    for (auto it = config.pictures.cbegin(); it != config.pictures.cend(); ++it) {
        buffers.append(it.value());
        entryNames.append(it.key());
    }
    for (int i = 0; i < buffers.size(); ++i) {
        const QByteArray& b = buffers.at(i);
        zip_source_t* source = zip_source_buffer(z.get(), b.constData(), zip_uint64_t(b.size()), 0);
        const zip_int64_t index = source
                                      ? zip_file_add(z.get(), entryNames.at(i).toUtf8().constData(),
                                                     source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                      : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            *error = FileText::tr("Cannot write %1: %2.")
                         .arg(path, QString::fromUtf8(zip_strerror(z.get())));
            return false;
        }
        // Pictures are compressed already; the texts shrink well at deflate's fastest level.
        zip_set_file_compression(z.get(), zip_uint64_t(index),
                                 i >= 3 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, i >= 3 ? 0 : 1);
    }
    if (zip_close(z.get()) != 0) {
        *error = FileText::tr("Cannot write %1: %2.")
                     .arg(path, QString::fromUtf8(zip_strerror(z.get())));
        return false;
    }
    z.release();
    return true;
}

bool EMapConfigFile::read(const QString& path, EMapConfig* config, QString* error,
                          const EMapConfigLimits& limits)
{
    int code = 0;
    Zip z(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!z) {
        *error = code == ZIP_ER_NOENT || code == ZIP_ER_OPEN
                     ? FileText::tr("Cannot open %1: %2.").arg(path, zipMessage(code))
                     : FileText::tr("%1 is not a map configuration file (%2).")
                           .arg(path, zipMessage(code));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count > limits.maxEntries) {
        *error = FileText::tr("%1 holds %2 entries, more than the %3 allowed.")
                     .arg(path)
                     .arg(count)
                     .arg(limits.maxEntries);
        return false;
    }
    QHash<QString, zip_uint64_t> indexOf;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!isSafeEntryName(name)) {
            *error = FileText::tr("%1, entry \"%2\": unsafe path (absolute or with \"..\"); "
                                  "nothing was imported.")
                         .arg(path, name);
            return false;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0) {
            *error = FileText::tr("%1, entry \"%2\": %3.")
                         .arg(path, name, QString::fromUtf8(zip_strerror(z.get())));
            return false;
        }
        const qint64 size = qint64(st.size);
        const qint64 packed = qint64(st.comp_size);
        const qint64 cap = name == QLatin1String(EMapConfig::ManifestEntry) ? limits.maxManifestSize
                                                                            : limits.maxEntrySize;
        total += size;
        if (size < 0 || size > cap || total > limits.maxTotalSize ||
            (size > limits.ratioFloor && size > packed * limits.maxRatio)) {
            *error = FileText::tr("%1, entry \"%2\": too large when unpacked (%3 bytes from %4); "
                                  "nothing was imported.")
                         .arg(path, name)
                         .arg(size)
                         .arg(packed);
            return false;
        }
        if (indexOf.contains(name)) {
            *error = FileText::tr("%1, entry \"%2\": present twice.").arg(path, name);
            return false;
        }
        indexOf.insert(name, zip_uint64_t(i));
    }
    // Reads one entry, never more than its checked size (a lying header fails the CRC).
    const auto readEntry = [&](const QString& name, QByteArray* data) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(z.get(), indexOf.value(name), 0, &st);
        zip_file_t* f = zip_fopen_index(z.get(), indexOf.value(name), 0);
        if (!f) {
            *error = FileText::tr("%1, entry \"%2\": %3.")
                         .arg(path, name, QString::fromUtf8(zip_strerror(z.get())));
            return false;
        }
        data->resize(qsizetype(st.size));
        qint64 got = 0;
        while (got < qint64(st.size)) {
            const zip_int64_t n =
                zip_fread(f, data->data() + got, zip_uint64_t(st.size) - zip_uint64_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        char extra = 0;
        const bool more = got == qint64(st.size) && zip_fread(f, &extra, 1) > 0;
        const bool ok = got == qint64(st.size) && !more;
        QString why = QString::fromUtf8(zip_file_strerror(f));
        zip_fclose(f);
        if (!ok) {
            *error = FileText::tr("%1, entry \"%2\" is damaged (%3); nothing was imported.")
                         .arg(path, name, why);
            return false;
        }
        return true;
    };
    const QString manifestName = QLatin1String(EMapConfig::ManifestEntry);
    if (!indexOf.contains(manifestName)) {
        *error = FileText::tr("%1 is not a map configuration file: it has no %2.")
                     .arg(path, manifestName);
        return false;
    }
    QByteArray manifest;
    EMapConfig c;
    if (!readEntry(manifestName, &manifest) || !fromManifest(manifest, path, &c, error))
        return false;
    for (auto it = c.pictureOf.cbegin(); it != c.pictureOf.cend(); ++it) {
        if (c.pictures.contains(it.value()))
            continue;
        if (!indexOf.contains(it.value())) {
            *error = FileText::tr("%1: the picture \"%2\" of map %3 is missing; nothing was "
                                  "imported.")
                         .arg(path, it.value(), it.key());
            return false;
        }
        QByteArray bytes;
        if (!readEntry(it.value(), &bytes))
            return false;
        c.pictures.insert(it.value(), bytes);
    }
    *config = std::move(c);
    return true;
}
