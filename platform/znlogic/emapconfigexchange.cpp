// Export and import of the map configuration through the map database's own store, so that
// an import is one save: one transaction, the revision check against concurrent saves, and
// the other workstations notified.
#include "emapconfigexchange.h"

#include "channeldirectory.h"
#include "emapconfigfile.h"
#include "emapplacements.h"
#include "emaptree.h"
#include "emaptreenode.h"
#include "paramsmgr.h"
#include "pgaddress.h"
#include "pgemapstore.h"
#include "sqliteemapstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <memory>

namespace {

// Moves a map configuration between a database and a file, and merges placement lists into a
// database. Both directions start with Target::open, which loads the stored rows, the channels and
// the picture folder. An import then fills result, newChannels and pictures in memory, through
// importConfig or importPlacements; report compares result with stored, and apply writes pictures,
// channels and rows in that order. The file is checked in full before apply runs, so a refused
// file or a dry run writes no picture, channel or row.
struct ExchangeText
{
    Q_DECLARE_TR_FUNCTIONS(EMapConfigExchange)
};

std::unique_ptr<EMapStore> openStore(const QString& where, QString* error)
{
    const int busyTimeoutMs = znParamsMgr()->databaseBusyTimeoutMs();
    std::unique_ptr<EMapStore> store;
    if (PgAddress::isAddress(where))
        store = std::make_unique<PgEMapStore>(where, busyTimeoutMs);
    else
        store = std::make_unique<SqliteEMapStore>(where, busyTimeoutMs);
    // A store that does not open is dropped, so callers need to test only the pointer; the reason
    // is in error.
    if (!store->open(error))
        store.reset();
    return store;
}

// Asks a temporary EMapTree set to this database, so that the folder comes from the same rule the
// tree itself uses.
QString pictureFolderOf(const QString& databasePath)
{
    EMapTree tree;
    tree.setDatabasePath(databasePath);
    return tree.pictureFolder();
}

// A file name made of letters, digits, "._-" only, never starting with a dot.
QString safeFileName(const QString& name)
{
    // Works on single UTF-16 units and puts an underscore for each one outside the set: "plan
    // é.png" becomes "plan__.png".
    QString out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        out += ok ? c : QLatin1Char('_');
    }
    // "..a.png" becomes "a.png". A name made of dots alone ends up empty and is replaced by
    // "picture" below; longer names are cut to 100 characters.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("picture") : out.left(100);
}

// A relative path below the picture folder that may be written as it is.
bool isSafeRelativePath(const QString& path)
{
    // The backslash is refused because Windows treats it as a separator, which the split on '/'
    // below would not see.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.contains(QLatin1Char('\\')))
        return false;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        // "maps/floor1.png" passes. "../a.png" fails on its first part and "maps//a.png" on the
        // empty part. Comparing with safeFileName also refuses other characters and parts longer
        // than 100.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.startsWith(QLatin1Char('.')) || safeFileName(part) != part)
            return false;
    }
    return true;
}

// The GUID is left out because report pairs the two rows by it before comparing them.
bool sameMap(const EMapStoreMapRow& a, const EMapStoreMapRow& b)
{
    return a.parentGuid == b.parentGuid && a.kind == b.kind && a.name == b.name &&
           a.imagePath == b.imagePath && a.description == b.description &&
           a.extraText == b.extraText && a.centerLng == b.centerLng && a.centerLat == b.centerLat &&
           a.zoom == b.zoom && a.posX == b.posX && a.posY == b.posY && a.order == b.order &&
           a.planRect == b.planRect && a.placement == b.placement;
}

bool sameItem(const EMapStoreItemRow& a, const EMapStoreItemRow& b)
{
    return a.mapGuid == b.mapGuid && a.kind == b.kind && a.channelId == b.channelId &&
           a.name == b.name && a.posX == b.posX && a.posY == b.posY && a.order == b.order;
}

QString describeMap(const EMapStoreMapRow& m)
{
    return ExchangeText::tr("map \"%1\" (%2)").arg(m.name, m.guid);
}

QString describeItem(const EMapStoreItemRow& i)
{
    return ExchangeText::tr("channel %1 \"%2\" on map %3 (%4)")
        .arg(i.channelId, i.name, i.mapGuid, i.guid);
}

// The stored rows, the channel list and the picture folder of one database, and what an
// import would make of them.
struct Target
{
    // Kept from open to apply, so that the rows are saved through the same store that loaded them.
    std::unique_ptr<EMapStore> store;
    EMapStoreData stored;
    QVector<ChannelRecord> channels;
    QString pictureFolder;

    // The full set of rows after the import, not a list of differences: a stored row missing here
    // is reported as removed.
    EMapStoreData result;
    // Only channels whose identifier the database does not have yet; a stored channel keeps its
    // own record.
    QVector<ChannelRecord> newChannels;
    // Relative path -> bytes of the pictures to write.
    QVector<QPair<QString, QByteArray>> pictures;

    bool open(const QString& databasePath, QString* error)
    {
        store = openStore(databasePath, error);
        if (!store || !store->load(&stored, error))
            return false;
        if (!ChannelDirectory::load(&channels, error, databasePath))
            return false;
        pictureFolder = pictureFolderOf(databasePath);
        return true;
    }

    void report(EMapImportReport* r) const
    {
        // Holds pointers into stored.maps, which stay valid because nothing here changes that
        // vector. The same goes for oldItems.
        QHash<QString, const EMapStoreMapRow*> oldMaps;
        for (const EMapStoreMapRow& m : stored.maps)
            oldMaps.insert(m.guid, &m);
        QHash<QString, const EMapStoreItemRow*> oldItems;
        for (const EMapStoreItemRow& i : stored.items)
            oldItems.insert(i.guid, &i);
        // GUIDs of maps and items together; the two loops over stored look up what is missing from
        // it.
        QSet<QString> kept;
        for (const EMapStoreMapRow& m : result.maps) {
            kept.insert(m.guid);
            const EMapStoreMapRow* old = oldMaps.value(m.guid);
            if (!old)
                r->added.append(describeMap(m));
            else if (!sameMap(*old, m))
                r->changed.append(describeMap(m));
        }
        for (const EMapStoreItemRow& i : result.items) {
            kept.insert(i.guid);
            const EMapStoreItemRow* old = oldItems.value(i.guid);
            if (!old)
                r->added.append(describeItem(i));
            else if (!sameItem(*old, i))
                r->changed.append(describeItem(i));
        }
        // Finds something only after a Replace import: Merge and placements both start from the
        // stored rows and drop none.
        for (const EMapStoreMapRow& m : stored.maps) {
            if (!kept.contains(m.guid))
                r->removed.append(describeMap(m));
        }
        for (const EMapStoreItemRow& i : stored.items) {
            if (!kept.contains(i.guid))
                r->removed.append(describeItem(i));
        }
        for (const auto& p : pictures)
            r->pictures.append(p.first);
        for (const ChannelRecord& c : newChannels)
            r->channels.append(c.id);
    }

    // Writes the pictures, the new channels and the rows; undoes the first two when the
    // rows cannot be saved.
    bool apply(const QString& databasePath, QString* error)
    {
        QStringList written;
        // Deletes only what this call wrote. placePictures lists a picture only when no file has
        // its path, so no earlier file is lost here. Folders that were created stay.
        const auto undo = [&]() {
            for (const QString& path : std::as_const(written))
                QFile::remove(path);
        };
        const QDir folder(pictureFolder);
        for (const auto& p : std::as_const(pictures)) {
            const QString path = folder.filePath(p.first);
            // The folder of the picture, such as "imported", may not exist yet, and QSaveFile does
            // not create it.
            QDir().mkpath(QFileInfo(path).absolutePath());
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
            // write leaves no partial picture under this path. Only committed files reach written.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(p.second) != p.second.size() ||
                !file.commit()) {
                *error = ExchangeText::tr("Cannot write the picture %1: %2; nothing was imported.")
                             .arg(path, file.errorString());
                undo();
                return false;
            }
            written.append(path);
        }
        // replaceAll rewrites the whole table, so the stored channels must be passed along with
        // the new ones. They come first: with three stored and two new, the new ones get
        // sort_order 3 and 4.
        if (!newChannels.isEmpty() &&
            !ChannelDirectory::replaceAll(channels + newChannels, error, databasePath)) {
            undo();
            return false;
        }
        // The rows are handed over as they are, beside a freshly made tree, so no tree has to be
        // built from them for the save.
        EMapTree empty;
        EMapStoreUnplaced rows;
        rows.maps = result.maps;
        rows.items = result.items;
        if (!store->save(empty.rootNode(), rows, error)) {
            undo();
            // The channels were committed in a transaction of their own, so a failed save of the
            // rows does not undo them; the loaded list is written back. The null error keeps the
            // message of the failed save.
            if (!newChannels.isEmpty())
                ChannelDirectory::replaceAll(channels, nullptr, databasePath);
            return false;
        }
        return true;
    }
};

// Chooses where each picture of config goes: its own relative path when that is free or
// holds the same bytes, else a new name under "imported/". Updates the rows' image paths.
void placePictures(const EMapConfig& config, Target* t)
{
    const QDir folder(t->pictureFolder);
    QHash<QString, QByteArray> planned;
    // Tells what is at a relative path: -1 nothing, 1 the same bytes, 0 something else. planned is
    // asked first because its pictures are not on disk yet. A file that exists but cannot be read
    // counts as something else, so it is not overwritten.
    const auto holds = [&](const QString& rel, const QByteArray& bytes) {
        if (planned.contains(rel))
            return planned.value(rel) == bytes ? 1 : 0;
        QFile f(folder.filePath(rel));
        if (!f.exists())
            return -1;
        return f.open(QIODevice::ReadOnly) && f.readAll() == bytes ? 1 : 0;
    };
    for (EMapStoreMapRow& m : t->result.maps) {
        // Empty for a map whose picture is not in the file, and for a stored map that the file
        // does not mention. Such rows keep their path unchanged.
        const QString entry = config.pictureOf.value(m.guid);
        if (entry.isEmpty())
            continue;
        const QByteArray bytes = config.pictures.value(entry);
        QString rel = m.imagePath;
        // A path that is not safe is treated as taken, which sends it to the renaming below
        // without touching the disk.
        int state = isSafeRelativePath(rel) ? holds(rel, bytes) : 0;
        if (state == 0) {
            // Only the last part of the old path is used: "/srv/plan 1.png" gives "plan_1.png".
            const QFileInfo base(safeFileName(QFileInfo(m.imagePath).fileName()));
            // Tries names until one is free or already holds these bytes. For plan.png the order
            // is imported/plan.png, imported/plan-2.png, imported/plan-3.png.
            for (int n = 1; state == 0; ++n) {
                rel = QStringLiteral("imported/") +
                      (n == 1 ? base.fileName()
                              : base.completeBaseName() + QLatin1Char('-') + QString::number(n) +
                                    (base.suffix().isEmpty() ? QString()
                                                             : QLatin1Char('.') + base.suffix()));
                state = holds(rel, bytes);
            }
        }
        // With state 1 the picture is already there or already planned, so it is not listed again.
        // Two maps with the same path and bytes therefore share one file.
        if (state < 0) {
            planned.insert(rel, bytes);
            t->pictures.append({rel, bytes});
        }
        m.imagePath = rel;
    }
}

bool importConfig(const QString& file, EMapConfigExchange::Mode mode, Target* t, QString* error)
{
    EMapConfig config;
    if (!EMapConfigFile::read(file, &config, error))
        return false;
    QSet<QString> known;
    for (const ChannelRecord& c : std::as_const(t->channels))
        known.insert(c.id);
    QSet<QString> offered;
    for (const ChannelRecord& c : std::as_const(config.channels))
        offered.insert(c.id);
    // Checked in both modes and before result is filled: an item may name a channel from the
    // database or from the file itself.
    for (const EMapStoreItemRow& i : std::as_const(config.items)) {
        if (!known.contains(i.channelId) && !offered.contains(i.channelId)) {
            *error = ExchangeText::tr("%1, entry %2: item %3 names the channel \"%4\", which "
                                      "neither the file nor the database lists; nothing was "
                                      "imported.")
                         .arg(file, QLatin1String(EMapConfig::ManifestEntry), i.guid, i.channelId);
            return false;
        }
    }
    for (const ChannelRecord& c : std::as_const(config.channels)) {
        if (!known.contains(c.id))
            t->newChannels.append(c);
    }
    if (mode == EMapConfigExchange::Mode::Replace) {
        t->result.maps = config.maps;
        t->result.items = config.items;
    } else {
        // Rows of the same GUID are replaced in place, new ones follow.
        QHash<QString, int> mapAt;
        // Both indexes describe the stored rows only. Their positions stay valid during the loops,
        // since rows are replaced in place or appended and never moved.
        QHash<QString, int> itemAt;
        t->result.maps = t->stored.maps;
        t->result.items = t->stored.items;
        for (int i = 0; i < t->result.maps.size(); ++i)
            mapAt.insert(t->result.maps.at(i).guid, i);
        for (int i = 0; i < t->result.items.size(); ++i)
            itemAt.insert(t->result.items.at(i).guid, i);
        for (const EMapStoreMapRow& m : std::as_const(config.maps)) {
            // Maps and items share one set of GUIDs in report, so a GUID must not change from one
            // kind to the other.
            if (itemAt.contains(m.guid)) {
                *error = ExchangeText::tr("%1: map %2 has the GUID of a stored item; nothing was "
                                          "imported.")
                             .arg(file, m.guid);
                return false;
            }
            if (const auto at = mapAt.find(m.guid); at != mapAt.end())
                t->result.maps[at.value()] = m;
            else
                t->result.maps.append(m);
        }
        for (const EMapStoreItemRow& i : std::as_const(config.items)) {
            if (mapAt.contains(i.guid)) {
                *error = ExchangeText::tr("%1: item %2 has the GUID of a stored map; nothing was "
                                          "imported.")
                             .arg(file, i.guid);
                return false;
            }
            if (const auto at = itemAt.find(i.guid); at != itemAt.end())
                t->result.items[at.value()] = i;
            else
                t->result.items.append(i);
        }
        // A stored map may have been moved under one of its own descendants.
        if (const QString loop = EMapConfigFile::findLoop(t->result.maps); !loop.isEmpty()) {
            *error = ExchangeText::tr("%1: with the stored maps, the parents of map %2 would form "
                                      "a loop; nothing was imported.")
                         .arg(file, loop);
            return false;
        }
    }
    // Comes last, when the rows are accepted, because it reads the picture folder and rewrites the
    // image paths in result.
    placePictures(config, t);
    return true;
}

// Places the channels of a placements CSV: matched by map and channel identifier, moved
// when already there, else added.
// The field of view of a placement line: each value given replaces the camera's, clamped
// into its limits (a value that is not finite takes the default).
EMapFieldOfView fieldOfViewOf(const EMapPlacement& p, const EMapFieldOfView& current)
{
    // An empty text means that the column was not given. With direction "90" and the other two
    // empty, only the direction changes before the values are clamped.
    const auto value = [](const QString& text, double kept) {
        return text.isEmpty() ? kept : text.toDouble();
    };
    return EMapFieldOfView::clamped(value(p.direction, current.direction),
                                    value(p.angle, current.angle), value(p.range, current.range));
}

bool importPlacements(const QString& file, Target* t, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = ExchangeText::tr("Cannot open %1: %2.").arg(file, f.errorString());
        return false;
    }
    // Tested before readAll, so that a file over the limit is not loaded into memory.
    if (f.size() > EMapConfigLimits().maxEntrySize) {
        *error = ExchangeText::tr("%1 is too large for a placements file.").arg(file);
        return false;
    }
    QVector<EMapPlacement> placements;
    if (!EMapPlacements::fromCsv(f.readAll(), file, &placements, error))
        return false;
    t->result = t->stored;
    QHash<QString, int> mapByGuid;
    // Names need not be unique, so all row positions of a name are kept; more than one makes the
    // name ambiguous below.
    QHash<QString, QVector<int>> mapsByName;
    for (int i = 0; i < t->result.maps.size(); ++i) {
        mapByGuid.insert(t->result.maps.at(i).guid, i);
        mapsByName[t->result.maps.at(i).name].append(i);
    }
    QHash<QString, int> itemOf; // map GUID + '\n' + channel -> item row
    QHash<QString, int> nextOrder;
    for (int i = 0; i < t->result.items.size(); ++i) {
        const EMapStoreItemRow& row = t->result.items.at(i);
        itemOf.insert(row.mapGuid + QLatin1Char('\n') + row.channelId, i);
        // One more than the highest order used on the map: items with orders 0 and 4 give 5. A map
        // without an entry starts at 0.
        nextOrder[row.mapGuid] = qMax(nextOrder.value(row.mapGuid), row.order + 1);
    }
    // Child maps are counted with the items of their parent, so a new item gets an order behind
    // both.
    for (const EMapStoreMapRow& m : std::as_const(t->result.maps)) {
        if (!m.parentGuid.isEmpty())
            nextOrder[m.parentGuid] = qMax(nextOrder.value(m.parentGuid), m.order + 1);
    }
    QSet<QString> known;
    for (const ChannelRecord& c : std::as_const(t->channels))
        known.insert(c.id);
    QSet<QString> seen;
    for (const EMapPlacement& p : std::as_const(placements)) {
        // Sets error with the line number and returns false, so that a check can end the import
        // with a single return. Only the copy in result has been changed by then.
        const auto fail = [&](const QString& why) {
            *error = ExchangeText::tr("%1, line %2: %3; nothing was imported.")
                         .arg(file)
                         .arg(p.line)
                         .arg(why);
            return false;
        };
        // The GUID is tried first; a name is accepted only when exactly one map has it.
        int map = mapByGuid.value(p.map, -1);
        if (map < 0 && mapsByName.value(p.map).size() == 1)
            map = mapsByName.value(p.map).first();
        if (map < 0)
            return fail(
                mapsByName.value(p.map).size() > 1
                    ? ExchangeText::tr("several maps are called \"%1\"; use its GUID").arg(p.map)
                    : ExchangeText::tr("no map \"%1\"").arg(p.map));
        const EMapStoreMapRow& mapRow = t->result.maps.at(map);
        const bool gis = mapRow.kind == EMapTreeNode::KindGisMap;
        // The kind of the map decides which pair of coordinates is required; having the other pair
        // does not help.
        if (gis ? !p.hasLngLat : !p.hasXY)
            return fail(
                gis ? ExchangeText::tr("map \"%1\" is a GIS map and needs longitude and latitude")
                          .arg(mapRow.name)
                    : ExchangeText::tr("map \"%1\" is a picture map and needs x and y")
                          .arg(mapRow.name));
        if (!known.contains(p.channelId))
            return fail(ExchangeText::tr("unknown channel \"%1\"").arg(p.channelId));
        const QString key = mapRow.guid + QLatin1Char('\n') + p.channelId;
        // A second line for the same channel and map is refused, so the outcome does not depend on
        // the order of the lines.
        if (seen.contains(key))
            return fail(
                ExchangeText::tr("channel \"%1\" is placed on that map twice").arg(p.channelId));
        seen.insert(key);
        // x carries the longitude and y the latitude on a GIS map.
        const QPointF at = gis ? QPointF(p.longitude, p.latitude) : QPointF(p.x, p.y);
        if (const auto it = itemOf.find(key); it != itemOf.end()) {
            EMapStoreItemRow& row = t->result.items[it.value()];
            row.posX = at.x();
            row.posY = at.y();
            // An empty name column leaves the stored name; a new item takes the channel identifier
            // instead.
            if (!p.name.isEmpty())
                row.name = p.name;
            // Starts from the row's own field of view, so columns left empty keep its values. A
            // new item starts from a default EMapFieldOfView.
            row.fov = fieldOfViewOf(p, row.fov);
        } else {
            EMapStoreItemRow row;
            row.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            row.mapGuid = mapRow.guid;
            row.kind = EMapTreeNode::KindChannel;
            row.channelId = p.channelId;
            row.name = p.name.isEmpty() ? p.channelId : p.name;
            row.posX = at.x();
            row.posY = at.y();
            // Takes the next free order and advances it, so several new channels on one map follow
            // each other in file order.
            row.order = nextOrder[mapRow.guid]++;
            row.fov = fieldOfViewOf(p, EMapFieldOfView());
            // The size before the append is the position the new row is about to get, so this must
            // come before it.
            itemOf.insert(key, t->result.items.size());
            t->result.items.append(row);
        }
    }
    return true;
}

} // namespace

QString EMapImportReport::text() const
{
    QStringList lines;
    // Writes the title with the number of entries even when there are none, as in "Added: 0", then
    // one indented line per entry.
    const auto section = [&lines](const QString& title, const QStringList& entries) {
        lines.append(title.arg(entries.size()));
        for (const QString& e : entries)
            lines.append(QStringLiteral("  ") + e);
    };
    section(ExchangeText::tr("Added: %1"), added);
    section(ExchangeText::tr("Changed: %1"), changed);
    section(ExchangeText::tr("Removed: %1"), removed);
    section(ExchangeText::tr("Pictures written: %1"), pictures);
    section(ExchangeText::tr("Channels added: %1"), channels);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool EMapConfigExchange::exportTo(const QString& databasePath, const QString& file, QString* error,
                                  const Progress& progress)
{
    if (progress)
        progress(ExchangeText::tr("Reading the maps"), 0, 3);
    Target t;
    if (!t.open(databasePath, error))
        return false;
    EMapConfig config;
    config.maps = t.stored.maps;
    config.items = t.stored.items;
    config.channels = t.channels;
    if (progress)
        progress(ExchangeText::tr("Reading the pictures"), 1, 3);
    const QDir folder(t.pictureFolder);
    // Keyed by absolute path, so a picture used by several maps is read and packed once.
    QHash<QString, QString> entryOfFile;
    for (const EMapStoreMapRow& m : std::as_const(config.maps)) {
        if (m.imagePath.isEmpty())
            continue;
        // A relative path is resolved against the picture folder, while an absolute one is used as
        // it is.
        const QString path = QFileInfo(folder, m.imagePath).absoluteFilePath();
        QString entry = entryOfFile.value(path);
        if (entry.isEmpty()) {
            QFile picture(path);
            // A picture that is not there is not exported; the map keeps its path.
            if (!picture.open(QIODevice::ReadOnly))
                continue;
            // The running number keeps entries apart when files in different folders have the same
            // name: pictures/1-plan.png and pictures/2-plan.png. It starts at 1 because the map is
            // still empty for the first picture.
            entry = QStringLiteral("pictures/%1-%2")
                        .arg(entryOfFile.size() + 1)
                        .arg(safeFileName(QFileInfo(path).fileName()));
            config.pictures.insert(entry, picture.readAll());
            entryOfFile.insert(path, entry);
        }
        // Set for a reused entry too, since each map needs its own link to the picture.
        config.pictureOf.insert(m.guid, entry);
    }
    if (progress)
        progress(ExchangeText::tr("Writing %1").arg(file), 2, 3);
    const bool ok = EMapConfigFile::write(file, config, error);
    if (ok && progress)
        progress(QString(), 3, 3);
    return ok;
}

// error must not be null, since the import steps write their messages through it without a test;
// report and progress may be left out.
bool EMapConfigExchange::importFrom(const QString& databasePath, const QString& file, Mode mode,
                                    bool dryRun, EMapImportReport* report, QString* error,
                                    const Progress& progress)
{
    if (progress)
        progress(ExchangeText::tr("Reading %1").arg(file), 0, 3);
    Target t;
    if (!t.open(databasePath, error))
        return false;
    // The file name alone decides the format, in upper or lower case. For a placements file mode
    // has no effect, as importPlacements always works on the stored rows.
    const bool csv = file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    if (!(csv ? importPlacements(file, &t, error) : importConfig(file, mode, &t, error)))
        return false;
    // Filled before anything is written, so a dry run gets the same report, and it describes the
    // intended changes even when apply then fails.
    if (report)
        t.report(report);
    if (dryRun)
        return true;
    if (progress)
        progress(ExchangeText::tr("Writing the maps"), 2, 3);
    const bool ok = t.apply(databasePath, error);
    if (ok && progress)
        progress(QString(), 3, 3);
    return ok;
}
