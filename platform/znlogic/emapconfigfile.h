// The portable file of a whole map configuration: a zip holding a versioned JSON manifest
// (every stored map and item row, the channel list), the map pictures, the GIS items as
// GeoJSON and the placements as CSV. Reading checks everything before anything is used.
#pragma once

#include "channeldirectory.h"
#include "emapstore.h"
#include "znlogic_global.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

struct ZNLOGIC_EXPORT EMapConfig
{
    // The manifest version this code writes and reads up to; a newer file is refused. Later
    // fields are added under new keys with a higher version, and older readers refuse them
    // rather than dropping them unseen.
    static constexpr int ManifestVersion = 2;
    // Version 2 added the cameras' fields of view (items' "fov": [direction, angle, range]),
    // the maps' switch for them ("fieldsOfView") and the placed plans' corners ("placement").
    // A file that uses none of them is written as version 1, which older readers still take.
    static constexpr int FieldsOfViewVersion = 2;
    static constexpr const char* ManifestEntry = "manifest.json";
    static constexpr const char* GeoJsonEntry = "gis-items.geojson";
    static constexpr const char* PlacementsEntry = "placements.csv";

    QVector<EMapStoreMapRow> maps;
    QVector<EMapStoreItemRow> items;
    QVector<ChannelRecord> channels;
    // Map GUID -> the zip entry holding its picture; entry -> the picture's bytes.
    QHash<QString, QString> pictureOf;
    QHash<QString, QByteArray> pictures;
};

// Limits that keep a hostile file from exhausting memory or disk.
struct EMapConfigLimits
{
    qint64 maxEntries = 100000;
    qint64 maxEntrySize = 256ll << 20; // one picture
    qint64 maxManifestSize = 512ll << 20;
    qint64 maxTotalSize = 2ll << 30; // everything unpacked
    qint64 maxRatio = 200;           // unpacked : packed, for entries above ratioFloor
    qint64 ratioFloor = 1ll << 20;
};

namespace EMapConfigFile {

// Whether text can serve as a GUID: 1 to 47 characters (what the records hold) of letters,
// digits and "{}-_.:".
ZNLOGIC_EXPORT bool isValidGuid(const QString& text);

// A map whose chain of parents closes a loop, or empty when every chain ends at the top
// level (or at a parent that is not among maps).
ZNLOGIC_EXPORT QString findLoop(const QVector<EMapStoreMapRow>& maps);

// The manifest as JSON, and back. fromManifest checks the version, types, kinds, GUIDs
// (well-formed, none twice), that every item's map and every map's parent is in the file or
// (for a parent) absent, loops, and that every picture named is among entries; the message
// names the file and the node.
ZNLOGIC_EXPORT QByteArray toManifest(const EMapConfig& config);
ZNLOGIC_EXPORT bool fromManifest(const QByteArray& json, const QString& fileName,
                                 EMapConfig* config, QString* error);

// Writes config to a zip at path (replaced whole, never left half-written).
ZNLOGIC_EXPORT bool write(const QString& path, const EMapConfig& config, QString* error);
// Reads and checks a zip written by write(): entry names (no absolute paths, no ".."), sizes
// and ratios within limits, the manifest and every picture it names.
ZNLOGIC_EXPORT bool read(const QString& path, EMapConfig* config, QString* error,
                         const EMapConfigLimits& limits = EMapConfigLimits());

} // namespace EMapConfigFile
