// A private mosquitto broker for the tests, on a free loopback port, and a small publisher.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>

struct mosquitto;

namespace TestSupport {

// Writes its configuration into a temporary folder and runs `mosquitto -c` on a free
// 127.0.0.1 port. Retained messages persist in the folder across stop() and start().
class MqttTestBroker
{
public:
    struct Options
    {
        QString user;     // with a password: anonymous clients are refused
        QString password; // written with mosquitto_passwd
        QString tlsCert;  // server certificate and key: the listener speaks TLS only
        QString tlsKey;
    };

    explicit MqttTestBroker(const Options& options);
    MqttTestBroker() : MqttTestBroker(Options()) {}
    ~MqttTestBroker();
    MqttTestBroker(const MqttTestBroker&) = delete;
    MqttTestBroker& operator=(const MqttTestBroker&) = delete;

    // Starts the broker (again, on the same port) and waits until it accepts connections.
    bool start();
    // Stops it as a service stop does (retained messages are saved).
    void stop();
    // Stops it and forgets every retained message.
    void stopAndWipe();

    bool isRunning() const { return _process.state() == QProcess::Running; }
    int port() const { return _port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(_port); }
    QString error() const { return _error; }
    QString log() const;
    QString folder() const { return _dir.path(); }

private:
    Options _options;
    QTemporaryDir _dir;
    QProcess _process;
    int _port = 0;
    QString _error;
};

// Publishes with libmosquitto, QoS 1, waiting for the broker's acknowledgement of each batch.
class MqttTestPublisher
{
public:
    MqttTestPublisher(int port, const QString& user = QString(),
                      const QString& password = QString());
    ~MqttTestPublisher();
    bool isConnected() const { return _connected; }

    // Queues a message; flush() waits until every queued one of QoS 1 is acknowledged (and so
    // every message before it has reached the broker).
    bool publish(const QString& topic, const QByteArray& payload, bool retain = true, int qos = 1);
    bool flush(int timeoutMs = 60000);

private:
    static void onPublish(mosquitto*, void* self, int mid);
    mosquitto* _mosq = nullptr;
    bool _connected = false;
    quint64 _queued = 0;
    std::atomic<quint64> _acknowledged{0};
};

} // namespace TestSupport
