// The client's parameters: application name, database location and other settings, read
// from the command line, the environment and the user's settings file.
#pragma once

#include "znlogic_global.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// Settings file (INI): QSettings' user scope for organisation "Zn" and application
// "ZnClient", unless the environment variable EMAP_SETTINGS names another file.
class ZNLOGIC_EXPORT ParamsMgr
{
public:
    ParamsMgr();
    ~ParamsMgr();

    // Caption of the client's questions: setting "app/name", default "Zn Client".
    QString appName() const;

    // The map database: an SQLite file, or a postgresql://user@host:port/dbname address of
    // a database shared by several workstations (never with a password: PGPASSWORD or the
    // password file give it). Option --database PATH (or --database=PATH) of the
    // application's arguments, else the environment variable EMAP_DATABASE, else the
    // setting "database/path", else "Zn/ZnClient/emap.sqlite" in the user's data folder.
    QString databasePath() const;
    // The database file used when nothing else is set.
    static QString defaultDatabaseFile();
    // How long a save waits for another connection's write lock, in milliseconds:
    // setting "database/busyTimeoutMs", default 5000.
    int databaseBusyTimeoutMs() const;
    // Largest map picture decoded, in megabytes of decoded pixels:
    // setting "map/pictureLimitMB", default 256.
    int pictureLimitMB() const;

    // The stream-health probe of the channels' addresses. On unless setting "live/probe" is
    // false (the reference client's option --no-probe sets that override). Its rounds start
    // "live/probeIntervalMs" after the last one ended (default 30000, at least 1000); each
    // probe has "live/probeTimeoutMs" (default 5000, 100 to 600000) and at most
    // "live/probeConcurrency" run at a time (default 32, 1 to 1000).
    bool probeEnabled() const;
    int probeIntervalMs() const;
    int probeTimeoutMs() const;
    int probeConcurrency() const;

    // A setting, or defaultValue when it is not set.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    // Stores a setting in the settings file.
    void setValue(const QString& key, const QVariant& value);
    // Removes a setting from the settings file.
    void remove(const QString& key);
    // Writes what was set to the settings file now and reads what another process wrote
    // there since (the file is otherwise written once control returns to the event loop).
    void sync();

    // Overrides for the process, ahead of every other source (tests and the client's own
    // options use them); an invalid value removes the override.
    void setOverride(const QString& key, const QVariant& value);
    void clearOverrides();

    // Parses the client's options out of arguments (the first being the program).
    void parseArguments(const QStringList& arguments);
    // The value of option ("--name") in arguments, given as "--name value" or "--name=value";
    // the last one wins. Empty when it is not given.
    static QString optionValue(const QStringList& arguments, const QString& option);

    QString settingsFile() const;

private:
    QSettings& _settings() const;

    mutable QSettings* _store = nullptr;
    QVariantHash _overrides;
    QString _argDatabase;
    bool _argumentsParsed = false;
};

// The process's parameters; never null.
ZNLOGIC_EXPORT ParamsMgr* znParamsMgr();
