// The raster tiles under the GIS maps: where they come from, which hosts the page may reach
// for them, and how the page lays them out.
#include "gistilesource.h"

#include "gistilescheme.h"
#include "gistilesources.h"

#include <paramsmgr.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

namespace {

// Highest zoom level a tile pyramid may claim; the page's map stops well below it.
constexpr int s_maxZoomLevel = 30;
// Web Mercator ends here; the page cannot place tiles beyond.
constexpr double s_maxLatitude = 85.0511287798;

} // namespace

// A name without a value at the very end adds nothing, and an option given several times yields a
// value for each occurrence, so the caller decides which one wins.
QStringList GisTileSource::optionValues(const QStringList& arguments, const QString& name)
{
    QStringList values;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // The extra step over i consumes the value, so it is not looked at again as an option:
        // "--t --t" after the program name gives the single value "--t".
        if (arguments.at(i) == name && i + 1 < arguments.size())
            values << arguments.at(++i);
        else if (arguments.at(i).startsWith(name + QLatin1Char('=')))
            values << arguments.at(i).mid(name.size() + 1);
    }
    return values;
}

QString GisTileSource::settingText(const QString& key, const QString& defaultValue)
{
    // An INI file splits an unquoted value at its commas: what was written is what counts.
    const QVariant value = znParamsMgr()->value(key, defaultValue);
    // A value read as the list "a", "b" is joined back to "a,b"; without this, toString() on a
    // list of several entries would give an empty text.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                    : value.toString();
}

namespace {

// The part of an http(s) URL between "://" and the path, query or fragment.
QString authorityOf(const QString& value)
{
    // The value must contain "://", which fromValue has checked by its pattern. If it were
    // missing, indexOf would give -1 and the text would be cut from position 2.
    const qsizetype start = value.indexOf(QStringLiteral("://")) + 3;
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    qsizetype end = value.indexOf(authorityEnd, start);
    if (end < 0)
        end = value.size();
    return value.mid(start, end - start);
}

// How long the queries that learn about a tile file may take together. The file is read on
// the GUI thread when the map is set up, and its "tiles" may be a view over millions of rows:
// past this the file's metadata alone says what it holds.
constexpr int ReadingLimitMs = 300;

// Closes the database and finalises its statement whatever way the reading ends.
struct MBTilesReader
{
    // The deadline starts here and is not renewed, so all queries made through one reader share
    // the same 300 ms. A failed open is kept in error, which makes prepare refuse from then on.
    explicit MBTilesReader(const QString& path) : deadline(ReadingLimitMs)
    {
        const QByteArray name = path.toUtf8();
        // SQLite normally hands back a handle even when opening fails, and the message is read
        // from it; db is null only when the handle itself could not be allocated. In both cases
        // the destructor does the closing.
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        else
            sqlite3_progress_handler(db, 1000, &MBTilesReader::expired, this);
    }
    // SQLite calls this about every 1000 virtual machine instructions while a statement runs. A
    // result other than 0 stops the statement, and sqlite3_step then returns SQLITE_INTERRUPT,
    // which _fromFile takes as "too slow" for its first query.
    static int expired(void* self)
    {
        return static_cast<const MBTilesReader*>(self)->deadline.hasExpired() ? 1 : 0;
    }
    ~MBTilesReader()
    {
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has an unfinalised statement. Both calls accept null, so a reader that failed early
        // needs no special case.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // A copy would finalise and close the same handles twice, and the progress handler holds the
    // address of this very object.
    MBTilesReader(const MBTilesReader&) = delete;
    MBTilesReader& operator=(const MBTilesReader&) = delete;

    // Makes sql the current statement in place of the previous one, whose column values must have
    // been read by then. After a failure stmt is null and error stays set, so later calls fail too
    // without touching the database.
    bool prepare(const char* sql)
    {
        sqlite3_finalize(stmt);
        // Cleared at once so that the early return below cannot leave a finalised statement for
        // the destructor to finalise again.
        stmt = nullptr;
        if (!error.isEmpty())
            return false;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
            return true;
        error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // Valid only after sqlite3_step has returned SQLITE_ROW. The text is copied because SQLite's
    // buffer lasts only until the next step or finalise; an SQL NULL becomes an empty string.
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    }

    QDeadlineTimer deadline;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    QString error;
};

// A zoom level written in the metadata, or -1.
int zoomLevel(const QString& text)
{
    // Missing metadata arrives as an empty text, fails the conversion and gives -1, as do "31" and
    // "-2"; " 12 " gives 12.
    bool ok = false;
    const int level = text.trimmed().toInt(&ok);
    return ok && level >= 0 && level <= s_maxZoomLevel ? level : -1;
}

// "west,south,east,north" in degrees; null when the text is no such box.
QRectF boundsOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return QRectF();
    // Order as in the text: west, south, east, north.
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts.at(i).trimmed().toDouble(&ok);
        if (!ok || !qIsFinite(v[i]))
            return QRectF();
    }
    // The box is cut to what the map can show: "-180,-90,180,90" becomes -180 to 180 and
    // -85.0511287798 to 85.0511287798.
    const double west = qMax(-180.0, v[0]);
    const double east = qMin(180.0, v[2]);
    const double south = qMax(-s_maxLatitude, v[1]);
    const double north = qMin(s_maxLatitude, v[3]);
    // This also turns away a box across the 180 degree meridian, such as west 170 and east -170.
    // The null result means no limit, so the tiles are still requested everywhere.
    if (west >= east || south >= north)
        return QRectF();
    // South is the rectangle's top and north its bottom, upside down compared with a map but with
    // a positive height. layerOptions relies on this order.
    return QRectF(QPointF(west, south), QPointF(east, north));
}

} // namespace

GisTileSource GisTileSource::fromValue(const QString& value, const QString& subdomains)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return GisTileSource();
    static const QRegularExpression web(QStringLiteral("^https?://"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The delimiters on both sides make it a whole parameter: "?service=wms&layers=a" matches,
    // "?service=wmsx" and "?myservice=wms" do not.
    static const QRegularExpression wms(QStringLiteral("[?&]service=wms(&|#|$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (web.match(text).hasMatch()) {
        // Said before anything else and without the value: it holds the secret.
        if (authorityOf(text).contains(QLatin1Char('@'))) {
            return _refused(tr("The tile URL must not carry a user name or password; give the "
                               "tile server's address only."));
        }
        if (wms.match(text).hasMatch())
            return _fromWms(text);
        return _fromTemplate(text, _splitSubdomains(subdomains));
    }
    if (QFileInfo(text).isFile())
        return _fromFile(text);
    return _refused(
        tr("The tile source %1 is neither an MBTiles file nor an http or https URL template.")
            .arg(text));
}

GisTileSource GisTileSource::configured()
{
    const GisTileSources all = GisTileSources::configured();
    // Tested before the list is used, so a configuration with a problem gives no tiles here even
    // if its first entry could be used alone.
    if (!all.isValid())
        return _refused(all.problems().first());
    return all.isEmpty() ? GisTileSource() : all.sources().first();
}

QString GisTileSource::originOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    // International host names are put in their ASCII form, so that both ways of writing them
    // compare equal.
    const QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (defaultPort < 0 || host.isEmpty())
        return QString();
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') +
           QString::number(url.port(defaultPort));
}

QVariantMap GisTileSource::layerOptions() const
{
    // _pageUrl is filled only by the three builders when they succeed, so this covers both an
    // unconfigured and a refused source.
    if (_pageUrl.isEmpty())
        return {};
    // An MBTiles source is reported as "xyz" as well: the page talks to the scheme handler in rows
    // counted from the top, whatever the file's own order.
    QVariantMap options{
        {QStringLiteral("url"), _pageUrl},
        {QStringLiteral("name"), _name},
        {QStringLiteral("kind"), _kind == KindWms ? QStringLiteral("wms") : QStringLiteral("xyz")}};
    if (_kind == KindWms)
        options.insert(QStringLiteral("wms"), _wms);
    if (!_subdomains.isEmpty())
        options.insert(QStringLiteral("subdomains"), _subdomains);
    if (_minZoom >= 0)
        options.insert(QStringLiteral("minZoom"), _minZoom);
    if (_maxZoom >= 0)
        options.insert(QStringLiteral("maxNativeZoom"), _maxZoom);
    // Left out when null, which leaves the layer without a limit.
    if (!_bounds.isNull()) {
        // Latitude comes first here, unlike in the metadata: bounds "5,45,10,50" become [[45, 5],
        // [50, 10]].
        options.insert(QStringLiteral("bounds"),
                       QVariantList{QVariantList{_bounds.top(), _bounds.left()},
                                    QVariantList{_bounds.bottom(), _bounds.right()}});
    }
    return options;
}

GisTileSource GisTileSource::_fromWms(const QString& value)
{
    const QUrl url(value, QUrl::StrictMode);
    const QString origin = url.isValid() ? originOf(url) : QString();
    if (origin.isEmpty()) {
        return _refused(
            tr("The WMS address %1 is not an http or https address with a host name.").arg(value));
    }
    // These entries are both the defaults and the list of recognised names: the loop below takes
    // over a parameter only if its lower-case name is already a key here.
    QVariantMap wms{{QStringLiteral("layers"), QString()},
                    {QStringLiteral("styles"), QString()},
                    {QStringLiteral("format"), QStringLiteral("image/png")},
                    {QStringLiteral("transparent"), false},
                    {QStringLiteral("version"), QStringLiteral("1.1.1")}};
    // The page asks for each tile with these filled in; the server's own extras go along.
    static const QStringList perTile{QStringLiteral("service"), QStringLiteral("request"),
                                     QStringLiteral("srs"),     QStringLiteral("crs"),
                                     QStringLiteral("bbox"),    QStringLiteral("width"),
                                     QStringLiteral("height")};
    // Collects the server's own parameters with their names as spelled: of
    // "?SERVICE=WMS&LAYERS=roads&map=city", only "map=city" ends up here.
    QUrlQuery rest;
    for (const auto& [key, text] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        const QString lower = key.toLower();
        // Handled before the general case because the page is given a bool, not text; anything but
        // "true" counts as false. When a parameter is repeated, the last one wins.
        if (lower == QLatin1String("transparent"))
            wms.insert(lower,
                       text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        else if (wms.contains(lower))
            wms.insert(lower, text.trimmed());
        else if (!perTile.contains(lower))
            rest.addQueryItem(key, text);
    }
    // A parameter that is present but empty replaces its default, so the checks from here on see
    // what was really given: "FORMAT=" is refused rather than read as image/png.
    const QString layers = wms.value(QStringLiteral("layers")).toString();
    if (layers.isEmpty())
        return _refused(tr("The WMS address %1 names no LAYERS.").arg(value));
    const QString version = wms.value(QStringLiteral("version")).toString();
    if (version != QLatin1String("1.1.1") && version != QLatin1String("1.3.0")) {
        return _refused(
            tr("The WMS address %1 asks for version %2; the GIS map speaks 1.1.1 and 1.3.0.")
                .arg(value, version));
    }
    if (!wms.value(QStringLiteral("format")).toString().startsWith(QLatin1String("image/"))) {
        return _refused(tr("The WMS address %1 asks for the format %2, which is no image.")
                            .arg(value, wms.value(QStringLiteral("format")).toString()));
    }
    // The recognised and per-tile parameters must not stay in the address, or they would be sent a
    // second time beside the page's own.
    QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!rest.isEmpty())
        base.setQuery(rest);
    GisTileSource source;
    source._kind = KindWms;
    source._pageUrl = base.toString(QUrl::FullyEncoded);
    source._wms = wms;
    // One origin is enough, since the address has no placeholders that could change its host.
    source._origins << origin;
    source._name = url.host();
    return source;
}

GisTileSource GisTileSource::_fromTemplate(const QString& value, QStringList subdomains)
{
    // "{s:t1,t2}" gives the template subdomains of its own; the page is given "{s}" and them.
    static const QRegularExpression ownList(QStringLiteral("\\{s:([^{}]*)\\}"));
    QStringList own;
    // Each list must be non-empty and equal to the ones before it, because the page gets a single
    // list for all {s}. It also means that an empty own after the loop says the template gave
    // none.
    for (const QRegularExpressionMatch& match : ownList.globalMatch(value)) {
        const QStringList list = _splitSubdomains(match.captured(1));
        if (list.isEmpty())
            return _refused(
                tr("The tile URL %1 gives {s} an empty list of subdomains.").arg(value));
        if (!own.isEmpty() && list != own) {
            return _refused(
                tr("The tile URL %1 gives {s} two different lists of subdomains.").arg(value));
        }
        own = list;
    }
    const QString url = QString(value).replace(ownList, QStringLiteral("{s}"));
    // Whatever the pattern could not replace is malformed, such as "{s:a,b" without its closing
    // brace.
    if (url.contains(QLatin1String("{s:"))) {
        return _refused(tr("The tile URL %1 has a list of subdomains that is not closed: write "
                           "{s:a,b,c}, without braces or ';' inside.")
                            .arg(value));
    }
    if (!own.isEmpty())
        subdomains = own;
    // Taken from the rewritten url, so that a host like "{s:a,b}.example.org" now reads
    // "{s}.example.org" and passes the count of {s} below.
    const QString authority = authorityOf(url);

    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    QStringList used;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(url)) {
        const QString name = match.captured(1);
        static const QStringList known{QStringLiteral("s"),  QStringLiteral("z"),
                                       QStringLiteral("x"),  QStringLiteral("y"),
                                       QStringLiteral("-y"), QStringLiteral("r")};
        // Names are compared exactly, so "{Z}" is refused. Left alone, an unknown placeholder
        // would reach the page with nothing to fill it.
        if (!known.contains(name)) {
            return _refused(tr("The tile URL %1 uses {%2}; it may use {z}, {x}, {y} or {-y}, "
                               "{s} (or {s:a,b,c}) and {r}.")
                                .arg(value, name));
        }
        used << name;
    }
    if (!used.contains(QLatin1String("z")) || !used.contains(QLatin1String("x")) ||
        (!used.contains(QLatin1String("y")) && !used.contains(QLatin1String("-y"))))
        return _refused(tr("The tile URL %1 needs {z}, {x} and {y} (or {-y}).").arg(value));
    // The hosts the page may reach must be known now: a host that changes with the tile
    // could be any host at all.
    if (placeholder.globalMatch(authority).hasNext() &&
        authority.count(QLatin1Char('{')) != authority.count(QStringLiteral("{s}")))
        return _refused(tr("The tile URL %1 may use only {s} in its host name.").arg(value));
    // True wherever {s} stands, in the host or only in the path; both need a list to fill it.
    const bool usesSubdomains = used.contains(QLatin1String("s"));
    if (usesSubdomains && subdomains.isEmpty())
        return _refused(tr("The tile URL %1 uses {s} but no subdomains are set.").arg(value));

    GisTileSource source;
    source._kind = KindTemplate;
    source._pageUrl = url;
    // "{s}.tiles.example.org:8080" reads as "tiles.example.org".
    static const QRegularExpression hostEnd(QStringLiteral(":\\d*$"));
    // Removing {s} leaves its separator behind: ".tiles.example.org" or, from
    // "{s}-tiles.example.org", "-tiles.example.org". This therefore has to run after that removal.
    static const QRegularExpression leadingDots(QStringLiteral("^[.-]+"));
    source._name = QString(authority)
                       .remove(QLatin1String("{s}"))
                       .remove(hostEnd)
                       .remove(leadingDots)
                       .toLower();
    if (usesSubdomains)
        source._subdomains = subdomains;
    // Every tile of one subdomain lies on the host this sample URL names.
    QString sample = url;
    // The host can hold no placeholder but {s}, so any tile number gives the same origin and 0
    // will do.
    for (const char* name : {"{z}", "{x}", "{y}", "{-y}"})
        sample.replace(QLatin1String(name), QLatin1String("0"));
    sample.replace(QLatin1String("{r}"), QString());
    // Without {s} a single empty entry makes the loop run once, so that the one host is checked
    // and recorded too.
    const QStringList expansions = usesSubdomains ? subdomains : QStringList{QString()};
    for (const QString& subdomain : expansions) {
        const QUrl url(QString(sample).replace(QLatin1String("{s}"), subdomain), QUrl::StrictMode);
        const QString origin = url.isValid() ? originOf(url) : QString();
        // The subdomain is blamed only when {s} is part of the host; otherwise the template itself
        // is at fault and the next message applies.
        if (origin.isEmpty() && usesSubdomains && authority.contains(QLatin1String("{s}"))) {
            return _refused(
                tr("The tile subdomain \"%1\" does not make a valid host name.").arg(subdomain));
        }
        if (origin.isEmpty()) {
            return _refused(
                tr("The tile URL %1 is not an http or https address with a host name.").arg(value));
        }
        if (!source._origins.contains(origin))
            source._origins << origin;
    }
    return source;
}

// Reads the zoom range from the tiles first and then lets the metadata refine it. The reader is
// local, so each return, refusals included, closes the database.
GisTileSource GisTileSource::_fromFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    MBTilesReader file(absolute);
    const auto unreadable = [&absolute](const QString& why) {
        return _refused(tr("The tile file %1 cannot be read as MBTiles: %2").arg(absolute, why));
    };
    // The zoom levels the file really holds, for metadata that does not say; every level
    // when the file takes too long to tell.
    if (!file.prepare("SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles"))
        return unreadable(file.error);
    // MIN and MAX give one row even for an empty table, with NULL in it, hence the test of the
    // column type below. An interrupted query has no row, so its columns must not be read.
    const int step = sqlite3_step(file.stmt);
    const bool tooSlow = step == SQLITE_INTERRUPT;
    if (!tooSlow && (step != SQLITE_ROW || sqlite3_column_type(file.stmt, 0) == SQLITE_NULL))
        return unreadable(tr("it holds no tiles"));
    GisTileSource source;
    source._kind = KindMBTiles;
    source._filePath = absolute;
    source._pageUrl = QString::fromLatin1(GisTileScheme::s_tileUrl);
    // Both columns have to be read before the next prepare, which finalises this statement. Values
    // outside 0 to 30 are pulled to the nearer end.
    source._minZoom = tooSlow ? 0 : qBound(0, sqlite3_column_int(file.stmt, 0), s_maxZoomLevel);
    source._maxZoom =
        tooSlow ? s_maxZoomLevel : qBound(0, sqlite3_column_int(file.stmt, 1), s_maxZoomLevel);

    // The metadata table is optional; a file without one is read with the defaults.
    QVariantMap metadata;
    // Names are trimmed and lower-cased to match the lookups below, and a repeated name keeps its
    // last value. Failure here is no refusal: the map just stays empty.
    if (file.prepare("SELECT name, value FROM metadata")) {
        while (sqlite3_step(file.stmt) == SQLITE_ROW)
            metadata.insert(file.text(0).trimmed().toLower(), file.text(1));
    }
    // Any other or missing format leaves the MIME type empty, and the source is still accepted.
    const QString format = metadata.value(QStringLiteral("format")).toString().trimmed().toLower();
    if (format == QLatin1String("png"))
        source._mimeType = "image/png";
    else if (format == QLatin1String("jpg") || format == QLatin1String("jpeg"))
        source._mimeType = "image/jpeg";
    else if (format == QLatin1String("webp"))
        source._mimeType = "image/webp";
    else if (format == QLatin1String("pbf") || format == QLatin1String("mvt"))
        return _refused(tr("The tile file %1 holds vector tiles (%2), which the GIS map cannot "
                           "show.")
                            .arg(absolute, format));
    const int minZoom = zoomLevel(metadata.value(QStringLiteral("minzoom")).toString());
    const int maxZoom = zoomLevel(metadata.value(QStringLiteral("maxzoom")).toString());
    if (minZoom >= 0 && (maxZoom < 0 || minZoom <= maxZoom))
        source._minZoom = minZoom;
    // Compared with the minimum already settled above, so the order matters. For tiles at 3 to 14
    // with metadata minzoom 5 and maxzoom 2, both entries are ignored and 3 to 14 stands.
    if (maxZoom >= 0 && maxZoom >= source._minZoom)
        source._maxZoom = maxZoom;
    source._bounds = boundsOf(metadata.value(QStringLiteral("bounds")).toString());
    source._name = metadata.value(QStringLiteral("name")).toString().trimmed();
    // Only the last suffix is cut: "city.v2.mbtiles" is called "city.v2".
    if (source._name.isEmpty())
        source._name = QFileInfo(absolute).completeBaseName();
    // Only an explicit "xyz" changes the row order; a missing or unknown scheme counts from the
    // bottom.
    source._rowsFromBottom =
        metadata.value(QStringLiteral("scheme")).toString().trimmed().toLower() !=
        QLatin1String("xyz");
    return source;
}

QStringList GisTileSource::_splitSubdomains(const QString& text)
{
    const QString trimmed = text.trimmed();
    QStringList subdomains;
    // The comma alone decides the form: "abc" gives a, b and c, "t0,t1" gives t0 and t1, and a
    // single longer name needs a comma too, as in "t0,". Blank parts are dropped, so "," gives an
    // empty list, which _fromTemplate refuses where {s} is used.
    if (trimmed.contains(QLatin1Char(','))) {
        for (const QString& part : trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!part.trimmed().isEmpty())
                subdomains << part.trimmed();
        }
    } else {
        for (const QChar c : trimmed)
            subdomains << QString(c);
    }
    return subdomains;
}

// Everything but the error keeps its default, so nothing half-read from a bad value can reach the
// page or the list of allowed origins.
GisTileSource GisTileSource::_refused(const QString& error)
{
    GisTileSource source;
    source._error = error;
    return source;
}
