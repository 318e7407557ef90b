// Where the MQTT event bus is and how to reach it: broker address, TLS files, credentials and
// topic prefix, from the command line, the environment and the settings.
#pragma once

#include "mqtt_global.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Read with configured(): the option --mqtt URL (or --mqtt=URL) of the arguments, else the
// setting "mqtt/url". URL: mqtt://host[:port] (default port 1883) or mqtts://host[:port]
// (TLS, default port 8883). A URL never carries a password; the password comes from the
// environment variable EMAP_MQTT_PASSWORD or from the file the setting "mqtt/passwordFile"
// names (its first line), the user name from EMAP_MQTT_USER, the URL's user part or the
// setting "mqtt/user". Further settings: "mqtt/topicPrefix" (default "zn"), "mqtt/caFile",
// "mqtt/certFile", "mqtt/keyFile", "mqtt/clientId", "mqtt/keepAliveS" (default 30),
// "mqtt/reconnectMaxS" (longest wait between connection attempts, default 30),
// "mqtt/workstation" (who acknowledges, default the host name).
class ZNMQTT_EXPORT MqttConfig
{
    Q_DECLARE_TR_FUNCTIONS(MqttConfig)

public:
    // The configuration the process is given; arguments default to the application's.
    // Not enabled (isEnabled() false) when no broker is named.
    static MqttConfig configured(const QStringList& arguments = QStringList());
    // Parses a broker URL into this configuration; false with errorString() set.
    bool setUrl(const QString& url);

    bool isEnabled() const { return !host.isEmpty(); }
    bool isValid() const { return _error.isEmpty(); }
    // Why the configuration cannot be used (translated); never repeats a password.
    QString errorString() const { return _error; }
    // The broker as the operator may read it: scheme, host and port, no credentials.
    QString displayUrl() const;

    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile;   // TLS: the certificate authorities to trust (else the system's)
    QString certFile; // TLS: the client's own certificate, optional
    QString keyFile;  // TLS: its private key
    QString user;
    QString password; // never logged, never shown
    QString topicPrefix = QStringLiteral("zn");
    QString clientId;    // empty: one made of the host name and the process id
    QString workstation; // names this workstation in the acknowledgements it sends
    int keepAliveS = 30;
    int reconnectMaxS = 30;

private:
    QString _error;
};
