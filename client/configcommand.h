// The client's --export and --import options: move a whole map configuration without a
// window.
#pragma once

#include <QCommandLineOption>
#include <QCoreApplication>

class QCommandLineParser;

class ConfigCommand
{
    Q_DECLARE_TR_FUNCTIONS(ConfigCommand)

public:
    // Exit codes: done, the file or database refused it, the options do not fit together.
    enum ExitCode
    {
        Done = 0,
        Refused = 1,
        Usage = 2,
    };

    // Declares the options on parser.
    explicit ConfigCommand(QCommandLineParser* parser);

    // Whether the command line asks for an export or an import.
    bool isRequested() const;
    // Runs it on the database of ParamsMgr, reporting on stdout and stderr.
    int run() const;

private:
    QCommandLineParser* _parser;
    QCommandLineOption _export;
    QCommandLineOption _import;
    QCommandLineOption _merge;
    QCommandLineOption _replace;
    QCommandLineOption _dryRun;
};
