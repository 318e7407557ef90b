// The tile sources of the GIS maps: several at once, each with the name the operator picks it
// by, and what the page, its request interceptor and the tile scheme need of all of them.
#pragma once

#include "gistilesource.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A value, read when a GIS view is created.
class ZNEMAPPAGE_EXPORT GisTileSources
{
    Q_DECLARE_TR_FUNCTIONS(GisTileSources)

public:
    // Between a display name and its source in an entry: "Campus|/srv/campus.mbtiles".
    static constexpr char s_nameSeparator = '|';
    // Between the entries of one value: "a.mbtiles;https://{s}.host/{z}/{x}/{y}.png".
    static constexpr char s_listSeparator = ';';
    // How long the page waits for one tile before it counts as failed, ms, and the range a
    // setting may give.
    static constexpr int s_defaultTimeoutMs = 10000;
    static constexpr int s_minTimeoutMs = 100;
    static constexpr int s_maxTimeoutMs = 600000;

    // None.
    GisTileSources() = default;

    // values: entries or ';'-separated lists of them, each "[name|]source" with source as
    // GisTileSource::fromValue() takes it; empty entries are skipped. subdomains: what {s}
    // stands for in every template that gives no list of its own ("{s:t1,t2}"). The MBTiles
    // files are numbered in order for the scheme.
    static GisTileSources
    fromValues(const QStringList& values,
               const QString& subdomains = QLatin1String(GisTileSource::s_defaultSubdomains));
    // The sources of this process: every --gis-tiles option (repeated, or VALUE=..., each
    // possibly a list) of the application's arguments, else the setting "gis/tiles"; the
    // subdomains from the last --gis-tile-subdomains, else "gis/tileSubdomains", else "abc";
    // the tiles' time limit from "gis/tileTimeoutMs" (out of range or no number: the default).
    static GisTileSources configured();

    // The sources that can be used, in the order given.
    const QList<GisTileSource>& sources() const { return _sources; }
    bool isEmpty() const { return _sources.isEmpty(); }
    // True when every entry can be used.
    bool isValid() const { return _problems.isEmpty(); }
    // Why each entry that cannot be used is left out (translated, one per entry).
    QStringList problems() const { return _problems; }
    // The problems, one a line.
    QString errorString() const { return _problems.join(QLatin1Char('\n')); }

    // The MBTiles files, in the order of their scheme numbers.
    QStringList mbtilesFiles() const;
    // allowedOrigins() of all sources, each once.
    QStringList allowedOrigins() const;
    // GisTileSource::layerOptions() of each source, in order, each with "timeoutMs".
    QVariantList layerOptions() const;
    // Past this a tile still not loaded counts as failed and its download is abandoned (a
    // server that accepts and never answers would otherwise keep it pending for good).
    int timeoutMs() const { return _timeoutMs; }

private:
    QList<GisTileSource> _sources;
    QStringList _problems;
    int _timeoutMs = s_defaultTimeoutMs;
};
