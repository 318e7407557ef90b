// Placements of channels on maps as CSV (for survey sheets and bulk placement) and the GIS
// items as GeoJSON (for GIS tools).
#pragma once

#include "znlogic_global.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct EMapConfig;

// One line of a placements CSV. A picture map's items sit at x/y, a GIS map's at
// longitude/latitude; the other pair is empty.
struct ZNLOGIC_EXPORT EMapPlacement
{
    int line = 0;
    QString map; // GUID or name of the map
    QString channelId;
    QString name;
    bool hasXY = false;
    double x = 0;
    double y = 0;
    bool hasLngLat = false;
    double longitude = 0;
    double latitude = 0;
    // Field of view as typed (empty: keep the camera's); numbers, possibly out of limits.
    QString direction;
    QString angle;
    QString range;
};

namespace EMapPlacements {

// The header every placements CSV starts with.
ZNLOGIC_EXPORT QByteArray header();
// Every channel item of config, one line each, UTF-8. An item of a picture map placed on a GIS
// map has its longitude and latitude beside its x and y.
ZNLOGIC_EXPORT QByteArray toCsv(const EMapConfig& config);
// Parses a placements CSV (UTF-8, optional byte-order mark, RFC 4180 quotes). False with a
// message naming fileName and the line on wrong columns, a broken quote, text that is not
// UTF-8, a number that is not one, or a line without its coordinates.
ZNLOGIC_EXPORT bool fromCsv(const QByteArray& csv, const QString& fileName,
                            QVector<EMapPlacement>* placements, QString* error);
// The channel items of the GIS maps, and of the picture maps placed on them (where the
// placement puts them), as a GeoJSON FeatureCollection of points.
ZNLOGIC_EXPORT QByteArray geoJson(const EMapConfig& config);

} // namespace EMapPlacements
