// The MQTT configuration: broker URL, credentials (file or environment) and settings.
#include "mqttconfig.h"

#include <paramsmgr.h>

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

namespace {
// Builds the broker configuration from the command line, the stored settings and the environment.
// configured() finds the address, lets setUrl() check and split it, then adds the remaining
// settings, the password and the checks of the TLS files. It stops at the first problem, which it
// leaves as a message in _error. The order matters for the user name, which several sources may
// give, the later one replacing the earlier.
QString setting(const char* key, const QString& fallback = QString())
{
    return znParamsMgr()->value(QString::fromLatin1(key), fallback).toString();
}

} // namespace

MqttConfig MqttConfig::configured(const QStringList& givenArguments)
{
    // Without arguments from the caller the application's own are used, but only if an application
    // object exists to give them.
    const QStringList arguments = givenArguments.isEmpty() && QCoreApplication::instance()
                                      ? QCoreApplication::arguments()
                                      : givenArguments;
    MqttConfig config;
    QString url = ParamsMgr::optionValue(arguments, QStringLiteral("--mqtt"));
    if (url.isEmpty())
        url = setting("mqtt/url");
    // No address anywhere is not an error: the configuration goes back as constructed, with no
    // message.
    if (url.isEmpty())
        return config;
    config.user = setting("mqtt/user");
    if (!config.setUrl(url))
        return config;
    if (const QString user = qEnvironmentVariable("EMAP_MQTT_USER"); !user.isEmpty())
        config.user = user;
    config.topicPrefix = setting("mqtt/topicPrefix", QStringLiteral("zn"));
    // "zn/site//" becomes "zn/site", while "/" becomes empty and is refused below.
    while (config.topicPrefix.endsWith(QLatin1Char('/')))
        config.topicPrefix.chop(1);
    config.caFile = setting("mqtt/caFile");
    config.certFile = setting("mqtt/certFile");
    config.keyFile = setting("mqtt/keyFile");
    config.clientId = setting("mqtt/clientId");
    config.workstation = setting("mqtt/workstation", QSysInfo::machineHostName());
    // Text that is not a number reads as 0 and so ends up at the lower bound, not at the default.
    config.keepAliveS =
        qBound(5, znParamsMgr()->value(QStringLiteral("mqtt/keepAliveS"), 30).toInt(), 3600);
    config.reconnectMaxS =
        qBound(1, znParamsMgr()->value(QStringLiteral("mqtt/reconnectMaxS"), 30).toInt(), 3600);

    // + and # are the wildcards of MQTT subscriptions and may not appear in a topic that is
    // published to.
    if (config.topicPrefix.isEmpty() || config.topicPrefix.contains(QLatin1Char('+')) ||
        config.topicPrefix.contains(QLatin1Char('#'))) {
        config._error = tr("The MQTT topic prefix \"%1\" cannot be used: it must not be empty "
                           "nor hold + or #.")
                            .arg(config.topicPrefix);
        return config;
    }
    const QString passwordFile = setting("mqtt/passwordFile");
    const QByteArray envPassword = qgetenv("EMAP_MQTT_PASSWORD");
    // A password in the environment wins, and the file is then not even opened.
    if (!envPassword.isEmpty()) {
        config.password = QString::fromUtf8(envPassword);
    } else if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            config._error = tr("The MQTT password file %1 cannot be read.").arg(passwordFile);
            return config;
        }
        // Only the first line counts, without its line ending; spaces are kept, as they may belong
        // to the password.
        config.password =
            QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    }
    for (const QString& file : {config.caFile, config.certFile, config.keyFile}) {
        if (!file.isEmpty() && !QFileInfo(file).isReadable()) {
            config._error = tr("The MQTT TLS file %1 cannot be read.").arg(file);
            return config;
        }
    }
    // True when exactly one of the two is given; both or neither pass.
    if (config.certFile.isEmpty() != config.keyFile.isEmpty()) {
        config._error = tr("An MQTT client certificate needs its key, and a key its certificate.");
        return config;
    }
    return config;
}

bool MqttConfig::setUrl(const QString& text)
{
    _error.clear();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) ||
        url.host().isEmpty() || (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
        // The text is not repeated: it might hold a password.
        _error = tr("The MQTT broker address is not of the form mqtt://host:port or "
                    "mqtts://host:port.");
        // A failure clears the host and leaves port, tls and user as they were, as those are
        // assigned only after every check has passed.
        host.clear();
        return false;
    }
    if (!url.password().isEmpty()) {
        _error = tr("The MQTT broker address must not hold a password: give it in the "
                    "environment variable EMAP_MQTT_PASSWORD or in the password file.");
        host.clear();
        return false;
    }
    tls = scheme == QLatin1String("mqtts");
    host = url.host();
    port = url.port(tls ? 8883 : 1883);
    if (!url.userName().isEmpty())
        user = url.userName();
    return true;
}

QString MqttConfig::displayUrl() const
{
    // QUrl::host() gives an IPv6 address without its brackets; they are put back so that its
    // colons are not confused with the port's. The user name is left out of the result.
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), shownHost)
        .arg(port);
}
