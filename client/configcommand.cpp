// Export and import of the map configuration from the command line.
#include "configcommand.h"

#include <emapconfigexchange.h>
#include <paramsmgr.h>

#include <QCommandLineParser>

#include <cstdio>

// Turns the command-line options into one export or import of the whole map configuration and
// reports the outcome as an exit code. The constructor declares the options on a parser it does
// not own, so it has to run before the parser processes the arguments; isRequested() and run()
// read the parsed values and belong after that.
ConfigCommand::ConfigCommand(QCommandLineParser* parser)
    : _parser(parser),
      _export(QStringLiteral("export"),
              QStringLiteral("Write the whole map configuration (maps, items, channels, "
                             "pictures) to a zip file and quit."),
              QStringLiteral("file")),
      _import(QStringLiteral("import"),
              QStringLiteral("Import a configuration zip, or place channels from a placements "
                             "CSV (.csv), and quit."),
              QStringLiteral("file")),
      _merge(QStringLiteral("merge"),
             QStringLiteral("With --import: keep the stored maps and replace those of the same "
                            "GUID (the default).")),
      _replace(QStringLiteral("replace"),
               QStringLiteral("With --import: replace every stored map and item.")),
      _dryRun(QStringLiteral("dry-run"),
              QStringLiteral("With --import: list what would be added, changed and removed, "
                             "and write nothing."))
{
    _parser->addOptions({_export, _import, _merge, _replace, _dryRun});
}

bool ConfigCommand::isRequested() const
{
    return _parser->isSet(_export) || _parser->isSet(_import);
}

// Call it only when isRequested() is true: whatever is not an import is handled as an export.
int ConfigCommand::run() const
{
    const QString database = znParamsMgr()->databasePath();
    const bool importing = _parser->isSet(_import);
    // Options that do not fit together are refused before the database or a file is touched. For
    // example, --export with --dry-run ends here with Usage (2), since --dry-run needs --import.
    if ((importing && _parser->isSet(_export)) ||
        (_parser->isSet(_merge) && _parser->isSet(_replace)) ||
        (!importing &&
         (_parser->isSet(_merge) || _parser->isSet(_replace) || _parser->isSet(_dryRun)))) {
        std::fprintf(stderr, "emap-client: %s\n",
                     qPrintable(tr("Use --export FILE, or --import FILE with at most one of "
                                   "--merge and --replace, and --dry-run.")));
        return Usage;
    }
    QString error;
    if (!importing) {
        if (!EMapConfigExchange::exportTo(database, _parser->value(_export), &error)) {
            std::fprintf(stderr, "emap-client: %s\n", qPrintable(error));
            return Refused;
        }
        return Done;
    }
    // Merge needs no test of its own: with or without --merge the mode is the same, and the option
    // matters only in the check above.
    const auto mode = _parser->isSet(_replace) ? EMapConfigExchange::Mode::Replace
                                               : EMapConfigExchange::Mode::Merge;
    EMapImportReport report;
    if (!EMapConfigExchange::importFrom(database, _parser->value(_import), mode,
                                        _parser->isSet(_dryRun), &report, &error)) {
        std::fprintf(stderr, "emap-client: %s\n", qPrintable(error));
        return Refused;
    }
    // A dry run and a real import both print their report.
    std::fputs(report.text().toUtf8().constData(), stdout);
    return Done;
}
