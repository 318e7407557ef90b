// Export and import of the whole map configuration between a map database (SQLite file or
// PostgreSQL) and a configuration file, and bulk placement of channels from a CSV.
#pragma once

#include "znlogic_global.h"

#include <QString>
#include <QStringList>

#include <functional>

// What an import adds, changes and removes (one line per map, item, channel or picture).
struct ZNLOGIC_EXPORT EMapImportReport
{
    QStringList added;
    QStringList changed;
    QStringList removed;
    // Picture files written next to the database (relative to its picture folder).
    QStringList pictures;
    // Channels added to the database's channel list.
    QStringList channels;

    // The report as lines for a terminal or a message box.
    QString text() const;
};

namespace EMapConfigExchange {

enum class Mode
{
    Merge,   // rows of the file replace those of the same GUID; every other row stays
    Replace, // the file's rows replace every stored map and item
};

// Called with what is being done and how far (done of total).
using Progress = std::function<void(const QString& step, int done, int total)>;

// Writes every stored map and item, the channel list and the map pictures of the database
// at databasePath to a configuration file at file.
ZNLOGIC_EXPORT bool exportTo(const QString& databasePath, const QString& file, QString* error,
                             const Progress& progress = Progress());

// Imports a configuration file, or (for a file ending in .csv) places channels from a
// placements CSV, into the database at databasePath in one transaction that counts as one
// save: other workstations and the page follow it as any other save. Everything is checked
// first; on any problem nothing is written and error names the file, entry or line. With
// dryRun only report is filled. Pictures are written into the database's picture folder
// (EMapTree::pictureFolder), under safe names, never outside it.
ZNLOGIC_EXPORT bool importFrom(const QString& databasePath, const QString& file, Mode mode,
                               bool dryRun, EMapImportReport* report, QString* error,
                               const Progress& progress = Progress());

} // namespace EMapConfigExchange
