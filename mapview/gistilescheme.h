// Serves the tiles of MBTiles files to the GIS page under the URL scheme "zntiles".
#pragma once

#include "znelectronicmappage_global.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include <atomic>
#include <memory>
#include <vector>

class ZNEMAPPAGE_EXPORT GisTileScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    static constexpr const char* s_scheme = "zntiles";
    // The URL template the page uses for the tiles of this handler's first file.
    static constexpr const char* s_tileUrl = "zntiles://mbtiles/{z}/{x}/{y}";
    // The template of file index: s_tileUrl for 0, "zntiles://mbtiles/N/{z}/{x}/{y}" else.
    static QString tileUrlFor(int index);

    // Declares the scheme to QtWebEngine. Must run before the application object is
    // created (the client's main and the tests do it); later calls do nothing useful.
    static void registerScheme();
    // Whether registerScheme ran in time for handlers to be installed.
    static bool isRegistered();

    // Opens mbtilesPath read-only and follows its metadata: "scheme" (rows counted from the
    // bottom unless it is "xyz") and "format" (the MIME type of the answers; without it, each
    // tile's bytes tell). A file that cannot be read as MBTiles answers every request with
    // "not found".
    explicit GisTileScheme(const QString& mbtilesPath, QObject* parent = nullptr);
    // As above for each file, numbered in order (tileUrlFor).
    explicit GisTileScheme(const QStringList& mbtilesPaths, QObject* parent = nullptr);
    ~GisTileScheme() override;
    GisTileScheme(const GisTileScheme&) = delete;
    GisTileScheme& operator=(const GisTileScheme&) = delete;

    // Whether the first file could be opened as a database.
    bool isOpen() const { return !_files.empty() && _files.front().usable; }

    // How long one tile's query may run before it is stopped and the tile failed (the page
    // then treats it as missing): a worker is never held longer.
    static constexpr int QueryTimeoutMs = 5000;
    // Requests waiting or running at once; beyond this a request fails at once.
    static constexpr int MaxPending = 64;

    // Requests look like zntiles://mbtiles/z/x/y (the first file) or
    // zntiles://mbtiles/N/z/x/y (file N) with y counted from the top (XYZ). The tile is read
    // on a worker thread (a file's "tiles" may be a slow view) and the answer given on this
    // object's thread.
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    struct File
    {
        QByteArray path;
        bool usable = false;
        bool rowsFromBottom = true;
        QByteArray mimeType;
    };
    static File _open(const QString& path);
    // Gives job (if the engine still has it) the tile read for it, or fails it without one.
    static void _answer(QWebEngineUrlRequestJob* job, const QByteArray& data, QByteArray mime);

    std::vector<File> _files;
    // Two workers: the page asks for a few dozen tiles at once and the file is local.
    QThreadPool _workers;
    // Shared with the queries still running: set when this handler goes, to stop them.
    std::shared_ptr<std::atomic<bool>> _closing;
    std::shared_ptr<std::atomic<int>> _pending;
};
