// The topic layout and payloads of the MQTT event bus, and their parser.
#pragma once

#include "mqtt_global.h"
#include "mqttevent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Under the prefix P (setting "mqtt/topicPrefix", default "zn"):
//   P/channels/<channelId>/state            {"state":"online|offline|unknown","reason":"...",
//                                            "since":"ISO 8601"}          retained, QoS 1
//   P/channels/<channelId>/alarms/<alarmId> {"type":"motion","severity":"info|minor|major|
//                                            critical","text":"...","time":"ISO 8601",
//                                            "active":true|false}         retained, QoS 1
//   P/alarms/<alarmId>/ack                  {"by":"workstation/user","time":"ISO 8601"}
//                                                                           retained, QoS 1
// An empty retained payload clears a topic: a cleared state is unknown, a cleared alarm is over.
// Reentrant: the network thread parses with its own instance.
class ZNMQTT_EXPORT MqttTopics
{
public:
    // Messages larger than this are dropped unread.
    static constexpr int MaxPayloadBytes = 64 * 1024;

    enum class Result
    {
        Ok,
        Ignored,       // nothing to apply (an acknowledgement cleared)
        OutsideLayout, // a topic under the prefix that the layout does not have
        Malformed,     // not the JSON the topic takes
        TooLarge,
    };

    explicit MqttTopics(const QString& prefix = QStringLiteral("zn"));

    QString prefix() const { return _prefix; }
    // What a workstation subscribes to, in this order: the channels' topics before the
    // acknowledgements, so that a retained acknowledgement finds its alarm already there.
    QStringList subscriptions() const;
    QString stateTopic(const QString& channelId) const;
    QString alarmTopic(const QString& channelId, const QString& alarmId) const;
    QString ackTopic(const QString& alarmId) const;
    // The payload of an acknowledgement.
    static QByteArray ackPayload(const QString& by, const QDateTime& time);

    // Parses a message received on topic into event.
    Result parse(const QString& topic, const QByteArray& payload, MqttEvent* event) const;
    // A short reason for a result other than Ok and Ignored, for the drop counts.
    static QString reason(Result result);

private:
    QString _prefix;
};
