// Serves the tiles of MBTiles files to the GIS page under the URL scheme "zntiles".
#include "gistilescheme.h"

#include "gistilesource.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <sqlite3.h>

void GisTileScheme::registerScheme()
{
    if (isRegistered())
        return;
    QWebEngineUrlScheme scheme(s_scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local: only local pages (ours) may load from it; no network, no CORS from remote.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool GisTileScheme::isRegistered()
{
    return QWebEngineUrlScheme::schemeByName(s_scheme).name() == s_scheme;
}

QString GisTileScheme::tileUrlFor(int index)
{
    return index == 0 ? QString::fromLatin1(s_tileUrl)
                      : QStringLiteral("zntiles://mbtiles/%1/{z}/{x}/{y}").arg(index);
}

GisTileScheme::GisTileScheme(const QString& mbtilesPath, QObject* parent)
    : GisTileScheme(QStringList{mbtilesPath}, parent)
{}

namespace {

// What a query is told while it runs: stop when the handler goes or the time is up.
struct QueryLimit
{
    const std::atomic<bool>* closing;
    QDeadlineTimer deadline;

    static int check(void* self)
    {
        const auto limit = static_cast<const QueryLimit*>(self);
        return limit->closing->load() || limit->deadline.hasExpired() ? 1 : 0;
    }
};

// The tile at z, x, row of the MBTiles file at path, read on a connection of its own (opened
// per request: a few tens of microseconds for a local file, and nothing shared between
// threads); empty when there is none or the query was stopped.
QByteArray readTile(const QByteArray& path, int z, int x, qint64 row,
                    const std::atomic<bool>* closing)
{
    sqlite3* db = nullptr;
    QByteArray data;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        QueryLimit limit{closing, QDeadlineTimer(GisTileScheme::QueryTimeoutMs)};
        sqlite3_progress_handler(db, 1000, &QueryLimit::check, &limit);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND "
                               "tile_column = ?2 AND tile_row = ?3",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(stmt, 1, z);
            sqlite3_bind_int(stmt, 2, x);
            sqlite3_bind_int64(stmt, 3, row);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const void* blob = sqlite3_column_blob(stmt, 0);
                data = QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return data;
}

} // namespace

GisTileScheme::GisTileScheme(const QStringList& mbtilesPaths, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), _closing(std::make_shared<std::atomic<bool>>(false)),
      _pending(std::make_shared<std::atomic<int>>(0))
{
    _workers.setMaxThreadCount(2);
    for (const QString& path : mbtilesPaths)
        _files.push_back(_open(path));
}

GisTileScheme::File GisTileScheme::_open(const QString& mbtilesPath)
{
    // The file's metadata says how rows are counted and what the tiles are.
    File file;
    const GisTileSource source = GisTileSource::fromValue(mbtilesPath);
    if (source.kind() != GisTileSource::KindMBTiles)
        return file;
    file.rowsFromBottom = source.rowsFromBottom();
    file.mimeType = source.mimeType();
    file.path = source.filePath().toUtf8();
    sqlite3* db = nullptr;
    file.usable =
        sqlite3_open_v2(file.path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return file;
}

GisTileScheme::~GisTileScheme()
{
    // Queries still running stop at their next progress check; their answers, queued to this
    // object, are dropped with it.
    _closing->store(true);
    _workers.clear();
    _workers.waitForDone();
}

void GisTileScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    QStringList parts = job->requestUrl().path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool ok[3] = {false, false, false};
    qsizetype index = 0;
    if (parts.size() == 4) {
        bool indexOk = false;
        index = parts.takeFirst().toInt(&indexOk);
        if (!indexOk || index <= 0)
            index = -1;
    }
    if (index < 0 || index >= qsizetype(_files.size()) || !_files[size_t(index)].usable ||
        parts.size() != 3) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const File& file = _files[size_t(index)];
    const int z = parts.at(0).toInt(&ok[0]);
    const int x = parts.at(1).toInt(&ok[1]);
    const int y = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || z < 0 || z > 30) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (_pending->load() >= MaxPending) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The page counts rows from the top; MBTiles from the bottom unless its "scheme" says xyz.
    const qint64 row = file.rowsFromBottom ? (qint64(1) << z) - 1 - y : y;
    // The engine may delete the job while its tile is read: held as a guarded pointer.
    QPointer<QWebEngineUrlRequestJob> guard(job);
    ++*_pending;
    _workers.start([this, guard, path = file.path, mime = file.mimeType, z, x, row,
                    closing = _closing, pending = _pending]() {
        const QByteArray data = readTile(path, z, x, row, closing.get());
        --*pending;
        if (closing->load())
            return;
        QMetaObject::invokeMethod(
            this, [guard, data, mime]() { _answer(guard, data, mime); }, Qt::QueuedConnection);
    });
}

void GisTileScheme::_answer(QWebEngineUrlRequestJob* job, const QByteArray& data, QByteArray mime)
{
    if (!job)
        return;
    if (data.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (mime.isEmpty())
        mime = data.startsWith("\xff\xd8") ? "image/jpeg" : "image/png";
    auto* buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}
