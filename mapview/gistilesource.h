// The raster tiles under the GIS maps: where they come from, which hosts the page may reach
// for them, and how the page lays them out.
#pragma once

#include "znelectronicmappage_global.h"

#include <QCoreApplication>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A value: read once, then handed to the request interceptor, the tile scheme and the page.
class ZNEMAPPAGE_EXPORT GisTileSource
{
    Q_DECLARE_TR_FUNCTIONS(GisTileSource)

public:
    enum Kind
    {
        // Nothing configured: the built-in outline base map only.
        KindNone,
        // An MBTiles file, served to the page through the "zntiles" scheme.
        KindMBTiles,
        // An http(s) URL template with {z}, {x}, {y} (or {-y}), {s} (or {s:list}) and {r}.
        KindTemplate,
        // An OGC Web Map Service: an http(s) URL whose query has SERVICE=WMS and LAYERS.
        KindWms,
    };

    // The subdomains {s} stands for when none are configured, as the page's map library has.
    static constexpr const char* s_defaultSubdomains = "abc";

    // No tiles.
    GisTileSource() = default;

    // value: a path to an MBTiles file, an http(s) URL template or a WMS address (an http(s)
    // URL whose query says SERVICE=WMS; LAYERS required, STYLES, FORMAT (default image/png),
    // TRANSPARENT (default false) and VERSION (1.1.1, the default, or 1.3.0) taken from it,
    // every other parameter but those the page fills in sent along); empty for none.
    // subdomains: what {s} stands for, either a comma-separated list ("t0,t1") or, without a
    // comma, one subdomain per character ("abc"). A template may give its own in the same
    // form, "{s:t0,t1}", which then holds for every {s} of it (the page is given "{s}").
    // A value that cannot be used gives a source of kind KindNone whose errorString() says
    // why.
    static GisTileSource fromValue(const QString& value,
                                   const QString& subdomains = QLatin1String(s_defaultSubdomains));
    // The first of GisTileSources::configured(), or the first entry's problem when one
    // cannot be used.
    static GisTileSource configured();

    Kind kind() const { return _kind; }
    // False when a value was given but cannot be used.
    bool isValid() const { return _error.isEmpty(); }
    // Why the value cannot be used (translated); empty when it can. It never repeats a user
    // name or password the value carried.
    QString errorString() const { return _error; }

    // What the operator sees the source called: the name given with it, else the host of a
    // URL (without {s}), else the MBTiles file's "name" or its base name.
    QString name() const { return _name; }

    // The MBTiles file (absolute), or empty.
    QString filePath() const { return _filePath; }
    // The URL template the page requests tiles with; empty for none.
    QString pageUrl() const { return _pageUrl; }
    // What {s} of pageUrl() stands for; empty when it has no {s}.
    QStringList subdomains() const { return _subdomains; }
    // "scheme://host:port" of every host the template names, each subdomain expanded, in
    // lower case with the scheme's default port written out. Empty for an MBTiles file.
    QStringList allowedOrigins() const { return _origins; }
    // The same form for url; empty for anything but an http(s) URL with a host.
    static QString originOf(const QUrl& url);
    // Every value of option name ("--name VALUE" or "--name=VALUE") in arguments, in order;
    // arguments.first() is the program.
    static QStringList optionValues(const QStringList& arguments, const QString& name);
    // A setting as text, as written: an INI file's unquoted commas do not split it.
    static QString settingText(const QString& key, const QString& defaultValue = QString());

    // Zoom levels the source holds; -1 when unknown (then the page asks at every level).
    int minZoom() const { return _minZoom; }
    int maxZoom() const { return _maxZoom; }
    // West, south, east and north in degrees as x, y, right and bottom; null: the world.
    QRectF bounds() const { return _bounds; }
    // Whether the file counts tile rows from the bottom (MBTiles' own rule, "scheme" "tms");
    // "xyz" counts them from the top.
    bool rowsFromBottom() const { return _rowsFromBottom; }
    // The tiles' MIME type from the file's "format"; empty: found from each tile's bytes.
    QByteArray mimeType() const { return _mimeType; }

    // The WMS parameters the page sends with every GetMap request: "layers", "styles",
    // "format", "transparent" (bool) and "version"; empty for other kinds. pageUrl() is then
    // the service's address with the parameters of the value that are none of these.
    QVariantMap wmsParameters() const { return _wms; }

    // What the page's tile layer is made from: "kind" ("xyz" or "wms"), "name", "url", and
    // when known "subdomains", "minZoom", "maxNativeZoom", "bounds" ([[south, west], [north,
    // east]]) and "wms" (wmsParameters()). Empty for none.
    QVariantMap layerOptions() const;

private:
    friend class GisTileSources;

    static GisTileSource _fromWms(const QString& value);
    static GisTileSource _fromTemplate(const QString& value, QStringList subdomains);
    static GisTileSource _fromFile(const QString& path);
    static QStringList _splitSubdomains(const QString& text);
    static GisTileSource _refused(const QString& error);

    Kind _kind = KindNone;
    QString _error;
    QString _name;
    QVariantMap _wms;
    QString _filePath;
    QString _pageUrl;
    QStringList _subdomains;
    QStringList _origins;
    int _minZoom = -1;
    int _maxZoom = -1;
    QRectF _bounds;
    bool _rowsFromBottom = true;
    QByteArray _mimeType;
};
