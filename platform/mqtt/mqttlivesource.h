// Feeds the live state from an MQTT event bus (libmosquitto) and passes the operator's
// acknowledgements back to it.
#pragma once

#include "mqtt_global.h"
#include "mqttconfig.h"
#include "mqttinbox.h"
#include "mqtttopics.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class ChannelLiveState;
struct mosquitto;
struct mosquitto_message;

// Lives on the GUI thread. The connection runs on a thread of its own, which does the
// network I/O, the reconnection with back-off (doubling from half a second up to
// MqttConfig::reconnectMaxS) and the parsing of the payloads; it hands the parsed events
// to the GUI thread through a bounded, merging MqttInbox, waking it with one queued call
// per batch. The GUI thread only applies parsed events, a few thousand per pass of the event
// loop, so a flood of messages never freezes it.
//
// States are reported to the live state as source "mqtt". When the connection is lost the
// source's reports are forgotten (the channels turn unknown, unless another source knows
// better); after reconnecting the retained states arrive again. Alarms stay while the
// connection is down; once the source has caught up after a reconnection, the bus's alarms
// that were not retained any more are ended.
//
// An alarm from the bus acknowledged here (ChannelLiveState::alarmAcknowledged) is published
// as a retained acknowledgement; one received from another workstation is applied here.
class ZNMQTT_EXPORT MqttLiveSource : public QObject
{
    Q_OBJECT

public:
    // For monitoring.
    struct Statistics
    {
        quint64 received = 0;     // messages that arrived
        quint64 dropped = 0;      // of them, dropped by this source (malformed, too large, ...)
        quint64 connections = 0;  // successful connections so far
        qsizetype peakQueued = 0; // most events waiting for the GUI thread at once
        qsizetype peakQueuedBytes = 0;
    };

    // The source name under which states are reported.
    static QString sourceName() { return QStringLiteral("mqtt"); }

    explicit MqttLiveSource(ChannelLiveState* live, QObject* parent = nullptr);
    ~MqttLiveSource() override;

    // Starts connecting (the call itself never waits for the network). False with
    // errorString() set when the configuration cannot be used.
    bool start(const MqttConfig& config);
    // Disconnects and forgets the source's states. Waits for the network thread (at most a
    // quarter of a second, or a name lookup under way).
    void stop();

    bool isRunning() const { return _thread.joinable(); }
    bool isConnected() const { return _connected; }
    // Connected, and every retained message of the subscriptions has been applied.
    bool isCaughtUp() const { return _caughtUp; }
    // The last problem with the connection, empty while there has been none.
    QString errorString() const { return _error; }
    Statistics statistics() const;
    const MqttTopics& topics() const { return _topics; }

signals:
    void connectedChanged(bool connected);
    // After each (re)connection, once the retained states and alarms are applied.
    void caughtUp();
    // The connection failed or was lost; the source keeps trying.
    void errorOccurred(const QString& message);

private slots:
    void onLiveAlarmAcknowledged(const ChannelAlarm& alarm);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    void _run();
    void _lost(const QString& why);
    void _push(const MqttEvent& event);
    void _noteDropped(const QString& reason);
    bool _waitBeforeRetry(int* backoffMs);

    void _drain();
    void _apply(const MqttEvent& event);
    void _publishAck(const QString& alarmId, const QByteArray& payload);
    void _forgetEvictedAlarms();

    QPointer<ChannelLiveState> _live; // the host may destroy the live state before its sources
    MqttConfig _config;
    MqttTopics _topics;
    MqttInbox _inbox;
    QTimer _drainTimer;

    // Network thread's own.
    mosquitto* _mosq = nullptr;
    std::thread _thread;
    QString _syncTopic;
    int _lastSubscription = -1;
    bool _sessionUp = false;
    bool _lossReported = false;
    bool _attemptUp = false;
    std::atomic<bool> _stopping{false};
    std::atomic<quint64> _received{0};
    std::atomic<quint64> _connections{0};
    std::mutex _retryMutex;
    std::condition_variable _retryWake;

    // GUI thread's own.
    bool _connected = false;
    bool _caughtUp = false;
    QString _error;
    quint64 _dropped = 0;
    QSet<QString> _busAlarms;               // active alarms that came from the bus
    QSet<QString> _unconfirmed;             // of them, not yet seen again since reconnecting
    QString _applyingAck;                   // the acknowledgement from the bus being applied
    QHash<QString, QByteArray> _unsentAcks; // acknowledgements made while disconnected
};
