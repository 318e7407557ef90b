// Reading the configuration file's JSON manifest back, with every check made before anything
// is used: version, types, kinds, GUIDs, parents and loops.
#include "emapconfigfile.h"
#include "emapconfigfileinternal.h"
#include "emaptreenode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

using namespace EMapConfigInternal;

namespace {

// Turns the manifest's JSON into an EMapConfig in one pass that stops at the first problem. The
// header is checked first, then maps, items and channels are read in that order, because items are
// matched against the maps read before them. Each list entry goes through a Fields object, which
// returns a value for every request and notes the first bad key in a string that the caller tests
// after the last read. Rows gather in a local EMapConfig that replaces the caller's only when
// everything has passed, so a failure changes nothing but the error text.
bool isMapKind(int kind)
{
    return kind == EMapTreeNode::KindCustomizedMap || kind == EMapTreeNode::KindGisMap ||
           kind == EMapTreeNode::KindHotRegion;
}

// Reads the fields of one manifest object, remembering the first one of a wrong type.
class Fields
{
public:
    // Keeps a reference to the object and a pointer to the caller's string, so both must outlive
    // this reader. The string must start empty, because fail() writes only into an empty one.
    Fields(const QJsonObject& object, QString* bad) : _o(object), _bad(bad) {}

    // An absent key gives an empty string and no failure, so a required text needs a test by the
    // caller, as fromManifest makes for GUIDs and channel ids. A JSON null fails unless nullable
    // is set; the writer puts null for a map without a parent.
    QString text(const char* key, bool nullable = false)
    {
        const QJsonValue v = _o.value(QLatin1String(key));
        if (v.isUndefined() || (nullable && v.isNull()))
            return QString();
        if (!v.isString())
            fail(key);
        return v.toString();
    }
    // An absent number reads as 0. A null or a quoted number such as "12" also gives 0, but is
    // recorded as a failure.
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
        // The range is tested before the cast because converting a double that int cannot hold is
        // undefined. 12.0 gives 12, while 12.5 and 3000000000 fail. A value of the wrong type was
        // already recorded by real(), whose 0 then passes here.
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
        // toArray() gives an empty array for any other type, and the size is tested before an
        // element is looked at. A wrong shape fails the item, whereas numbers out of range are
        // adjusted: [370, 500, 50] becomes direction 10, angle 360 and range 50.
        if (!v.isArray() || a.size() != 3 || !a.at(0).isDouble() || !a.at(1).isDouble() ||
            !a.at(2).isDouble()) {
            fail("fov");
            return EMapFieldOfView();
        }
        return EMapFieldOfView::clamped(a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble());
    }
    // Absent and null both read as false, so a manifest written without the key, as writeMap does
    // for version 1, still loads.
    bool flag(const char* key)
    {
        const QJsonValue v = _o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return false;
        if (!v.isBool())
            fail(key);
        return v.toBool();
    }
    // Reads left, top, width and height, the order in which writeMap puts them. Without a plan the
    // result is a null rectangle, which the writer in turn leaves out.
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
        // An absent or non-array value becomes an empty array and leaves through the size test.
        // Unlike plan(), this method does not call fail(), so a bad placement does not reject its
        // map.
        const QJsonArray a = _o.value(QLatin1String("placement")).toArray();
        if (a.size() != 6)
            return EMapPlanPlacement();
        QVariant values[6];
        for (int i = 0; i < 6; ++i) {
            // An entry that is not a number leaves its QVariant invalid for fromColumns() to
            // judge.
            if (a.at(i).isDouble())
                values[i] = a.at(i).toDouble();
        }
        return EMapPlanPlacement::fromColumns(values);
    }

private:
    void fail(const char* key)
    {
        // Later failures are dropped, so the message names the first bad field in reading order.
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

// Follows the parents upwards from each map and returns a GUID on a loop, or an empty string if
// there is none. With D under A, A under B and B under A, the walk from D marks D, A and B, meets
// A again and returns A, not D. A map that is its own parent is returned at once.
QString EMapConfigFile::findLoop(const QVector<EMapStoreMapRow>& maps)
{
    QHash<QString, QString> parentOf;
    for (const EMapStoreMapRow& m : maps)
        parentOf.insert(m.guid, m.parentGuid);
    // A GUID that is not in the table reads as 0, meaning not visited yet.
    QHash<QString, int> state; // 1 on the current chain, 2 known to reach the top
    for (const EMapStoreMapRow& m : maps) {
        QVector<QString> chain;
        QString g = m.guid;
        // The walk stops at a map without a parent, at one already visited, or after a parent that
        // is not in the list, whose own parent reads as empty. Each GUID is entered once, so the
        // total work grows with the number of maps, not with the depth of the tree.
        while (!g.isEmpty() && state.value(g) == 0) {
            state.insert(g, 1);
            chain.append(g);
            g = parentOf.value(g);
        }
        // State 1 can only come from this walk, because finished chains are raised to 2 below.
        // Meeting a 2 means joining a branch already known to be free of loops.
        if (!g.isEmpty() && state.value(g) == 1)
            return g;
        for (const QString& c : std::as_const(chain))
            state.insert(c, 2);
    }
    return QString();
}

// Checks length and characters, not the layout of a GUID, so "map-1" passes while an empty text, a
// space, a slash or an accented letter does not.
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
    // The version is tested as a double, so 1.5 is refused instead of being cut to 1.
    if (!version.isDouble() || version.toDouble() < 1 ||
        version.toDouble() != std::floor(version.toDouble())) {
        *error = manifestError(file, FileText::tr("no valid version"));
        return false;
    }
    // Keys this reader does not ask for are ignored without a word, so a newer manifest would
    // otherwise load with part of its content lost.
    if (version.toDouble() > EMapConfig::ManifestVersion) {
        *error = manifestError(
            file, FileText::tr("written by a newer version of the program (manifest version %1; "
                               "this version reads up to %2)")
                      .arg(version.toDouble())
                      .arg(EMapConfig::ManifestVersion));
        return false;
    }
    // toArray() would turn a list of the wrong type into an empty one, and the import would
    // succeed with nothing in it. An absent list is allowed and counts as empty.
    for (const char* key : {"maps", "items", "channels"}) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isArray()) {
            *error = manifestError(file, FileText::tr("\"%1\" is not a list").arg(key));
            return false;
        }
    }
    EMapConfig c;
    QSet<QString> guids;
    // Maps and items share one set, so an item cannot reuse a map's GUID either. The index is
    // raised by one because messages count entries from 1.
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
        // An entry that is not an object was read as an empty one, which records no bad field; the
        // isObject() test catches it and the message then names "guid". This test comes before the
        // row is used, since failed fields hold stand-by values such as 0.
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
    // Kept apart from the set above, which also takes in item GUIDs: parents and items may refer
    // to maps only.
    QSet<QString> mapGuids;
    for (const EMapStoreMapRow& m : std::as_const(c.maps))
        mapGuids.insert(m.guid);
    // Parents are checked after the whole list is read, so a child may stand before its parent in
    // the file.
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
        // The identifier is trimmed only for this test and is stored with its spaces.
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
        // Ids are compared exactly as written, so "5" and " 5" count as two channels. The first
        // message covers every cause, without naming the field.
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
