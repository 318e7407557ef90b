// Serves the tiles of an MBTiles file to the GIS page under the URL scheme "zntiles".
#pragma once

#include "znelectronicmappage_global.h"

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

struct sqlite3;

class ZNEMAPPAGE_EXPORT GisTileScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    static constexpr const char* s_scheme = "zntiles";
    // The URL template the page uses for the tiles of this handler.
    static constexpr const char* s_tileUrl = "zntiles://mbtiles/{z}/{x}/{y}";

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
    ~GisTileScheme() override;

    bool isOpen() const { return _db != nullptr; }

    // Requests look like zntiles://mbtiles/z/x/y with y counted from the top (XYZ).
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    sqlite3* _db = nullptr;
    bool _rowsFromBottom = true;
    QByteArray _mimeType;
};
