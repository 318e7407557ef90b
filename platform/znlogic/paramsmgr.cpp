// Settings of the client, from overrides, options, environment and the settings file.
#include "paramsmgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

// Answers each parameter query from layered sources, with process overrides ahead of the settings
// store. The typed getters go through value(), which checks the overrides and then the store, and
// clamp numbers where a range matters. databasePath() walks its own longer chain, because the
// command line and environment rank between those two layers. The store is opened on first use and
// shared by later reads and writes.
ParamsMgr::ParamsMgr() = default;

ParamsMgr::~ParamsMgr()
{
    // Destroying the QSettings also writes out changes still pending; if no setting was ever
    // touched, the pointer is null and this does nothing.
    delete _store;
}

QSettings& ParamsMgr::_settings() const
{
    // EMAP_SETTINGS is consulted only here, so changing it after the first access has no effect on
    // this object.
    if (!_store) {
        const QString file = qEnvironmentVariable("EMAP_SETTINGS");
        _store = file.isEmpty() ? new QSettings(QSettings::IniFormat, QSettings::UserScope,
                                                QStringLiteral("Zn"), QStringLiteral("ZnClient"))
                                : new QSettings(file, QSettings::IniFormat);
    }
    return *_store;
}

QString ParamsMgr::settingsFile() const
{
    return _settings().fileName();
}

QVariant ParamsMgr::value(const QString& key, const QVariant& defaultValue) const
{
    const auto it = _overrides.constFind(key);
    if (it != _overrides.constEnd())
        return it.value();
    return _settings().value(key, defaultValue);
}

void ParamsMgr::setValue(const QString& key, const QVariant& value)
{
    // Reaches the store only: while an override exists for the key, value() goes on returning the
    // override.
    _settings().setValue(key, value);
}

void ParamsMgr::remove(const QString& key)
{
    _settings().remove(key);
}

void ParamsMgr::sync()
{
    _settings().sync();
}

void ParamsMgr::setOverride(const QString& key, const QVariant& value)
{
    if (value.isValid())
        _overrides.insert(key, value);
    else
        _overrides.remove(key);
}

void ParamsMgr::clearOverrides()
{
    _overrides.clear();
}

void ParamsMgr::parseArguments(const QStringList& arguments)
{
    // Set even when the option is absent, so databasePath() won't replace this result with the
    // application's own arguments.
    _argumentsParsed = true;
    _argDatabase = optionValue(arguments, QStringLiteral("--database"));
}

QString ParamsMgr::optionValue(const QStringList& arguments, const QString& option)
{
    QString value;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // Taking the next argument also skips it, so a value is never examined as an option; a
        // trailing "--database" with nothing after it is ignored.
        if (arg == option && i + 1 < arguments.size())
            value = arguments.at(++i);
        else if (arg.startsWith(option + QLatin1Char('=')))
            value = arg.mid(option.size() + 1);
    }
    return value;
}

QString ParamsMgr::appName() const
{
    return value(QStringLiteral("app/name"), QStringLiteral("Zn Client")).toString();
}

QString ParamsMgr::databasePath() const
{
    const QVariant overridden = _overrides.value(QStringLiteral("database/path"));
    if (overridden.isValid())
        return overridden.toString();
    // Without an application object there are no arguments yet; the flag stays false, so a later
    // call tries again.
    if (!_argumentsParsed && QCoreApplication::instance())
        const_cast<ParamsMgr*>(this)->parseArguments(QCoreApplication::arguments());
    if (!_argDatabase.isEmpty())
        return _argDatabase;
    const QString env = qEnvironmentVariable("EMAP_DATABASE");
    if (!env.isEmpty())
        return env;
    const QString configured = _settings().value(QStringLiteral("database/path")).toString();
    if (!configured.isEmpty())
        return configured;
    return defaultDatabaseFile();
}

QString ParamsMgr::defaultDatabaseFile()
{
    // Independent of the host application's own names, so every client shares one file.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(dir).filePath(QStringLiteral("Zn/ZnClient/emap.sqlite"));
}

int ParamsMgr::databaseBusyTimeoutMs() const
{
    return qMax(0, value(QStringLiteral("database/busyTimeoutMs"), 5000).toInt());
}

int ParamsMgr::pictureLimitMB() const
{
    // Text that is no number converts to 0 and so yields 1, not the default 256, which applies
    // only when the key is unset.
    return qMax(1, value(QStringLiteral("map/pictureLimitMB"), 256).toInt());
}

bool ParamsMgr::probeEnabled() const
{
    return value(QStringLiteral("live/probe"), true).toBool();
}

int ParamsMgr::probeIntervalMs() const
{
    return qMax(1000, value(QStringLiteral("live/probeIntervalMs"), 30000).toInt());
}

int ParamsMgr::probeTimeoutMs() const
{
    // A stored 50 becomes 100 and 700000 becomes 600000.
    return qBound(100, value(QStringLiteral("live/probeTimeoutMs"), 5000).toInt(), 600000);
}

int ParamsMgr::probeConcurrency() const
{
    return qBound(1, value(QStringLiteral("live/probeConcurrency"), 32).toInt(), 1000);
}

ParamsMgr* znParamsMgr()
{
    // Built on the first call and owned by the process; callers must not delete it.
    static ParamsMgr instance;
    return &instance;
}
