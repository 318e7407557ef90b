// Parsing of the event bus's topics and JSON payloads.
#include "mqtttopics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {
// A JSON member that must be a string when present.
bool readString(const QJsonObject& object, const char* key, QString* value)
{
    const QJsonValue v = object.value(QLatin1String(key));
    // An absent or null member succeeds without touching *value, so whatever the caller put there
    // beforehand serves as the default. parse() relies on this when it reads "id".
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    *value = v.toString();
    return true;
}

// A JSON member that must be an ISO 8601 time when present.
bool readTime(const QJsonObject& object, const char* key, QDateTime* time)
{
    QString text;
    if (!readString(object, key, &text))
        return false;
    if (text.isEmpty())
        return true;
    *time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The second format is tried only when the first yields an invalid time. A failed read leaves
    // *time invalid rather than restoring its old value. On success, 10:00:00+02:00 ends up as
    // 08:00:00 UTC, and a text without an offset is taken as local time.
    if (!time->isValid())
        *time = QDateTime::fromString(text, Qt::ISODate);
    if (!time->isValid())
        return false;
    *time = time->toUTC();
    return true;
}

bool parseObject(const QByteArray& payload, QJsonObject* object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    // Valid JSON whose top level is an array is refused too, because the topics take members by
    // name.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

// One level of a topic naming a channel or an alarm.
bool isIdentifier(const QString& level)
{
    // Both characters are wildcards in MQTT subscription filters and cannot stand in a published
    // topic name. A slash needs no check here, since parse() has already split on it.
    return !level.isEmpty() && !level.contains(QLatin1Char('+')) &&
           !level.contains(QLatin1Char('#'));
}
} // namespace

// An alarm's start and end share one key, while its acknowledgement has its own, so neither of
// those can stand in for the other. The letter in front keeps a channel and an alarm with equal
// identifiers apart.
QString MqttEvent::coalesceKey() const
{
    switch (kind) {
    case Kind::State:
        return QStringLiteral("s/") + channelId;
    case Kind::Alarm:
    case Kind::AlarmEnded:
        return QStringLiteral("a/") + alarm.id;
    case Kind::Acknowledged:
        return QStringLiteral("k/") + alarm.id;
    default:
        return QString();
    }
}

qsizetype MqttEvent::weight() const
{
    // The strings' characters and a fixed share for the record, the key and the index.
    return 256 + 2 * (channelId.size() + status.reason.size() + alarm.id.size() +
                      alarm.channelId.size() + alarm.type.size() + alarm.text.size() + text.size());
}

MqttTopics::MqttTopics(const QString& prefix) : _prefix(prefix) {}

QStringList MqttTopics::subscriptions() const
{
    return {_prefix + QStringLiteral("/channels/#"), _prefix + QStringLiteral("/alarms/#")};
}

QString MqttTopics::stateTopic(const QString& channelId) const
{
    // The two values go in with a single arg() call, so a "%2" inside the prefix is not taken for
    // a placeholder, as it would be with chained calls.
    return QStringLiteral("%1/channels/%2/state").arg(_prefix, channelId);
}

QString MqttTopics::alarmTopic(const QString& channelId, const QString& alarmId) const
{
    return QStringLiteral("%1/channels/%2/alarms/%3").arg(_prefix, channelId, alarmId);
}

QString MqttTopics::ackTopic(const QString& alarmId) const
{
    return QStringLiteral("%1/alarms/%2/ack").arg(_prefix, alarmId);
}

QByteArray MqttTopics::ackPayload(const QString& by, const QDateTime& time)
{
    QJsonObject object;
    object.insert(QStringLiteral("by"), by);
    // Converting to UTC first makes the text end in Z, so a reader in another time zone gets the
    // same instant.
    object.insert(QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString MqttTopics::reason(Result result)
{
    switch (result) {
    case Result::OutsideLayout:
        return QStringLiteral("MQTT topic outside the layout");
    case Result::Malformed:
        return QStringLiteral("malformed MQTT payload");
    case Result::TooLarge:
        // The figure is written out here, so it has to change together with MaxPayloadBytes.
        return QStringLiteral("MQTT payload over 64 KB");
    default:
        return QString();
    }
}

MqttTopics::Result MqttTopics::parse(const QString& topic, const QByteArray& payload,
                                     MqttEvent* event) const
{
    // The slash is part of the comparison so that prefix "zn" does not accept
    // "zn2/channels/c1/state".
    if (!topic.startsWith(_prefix + QLatin1Char('/')))
        return Result::OutsideLayout;
    if (payload.size() > MaxPayloadBytes)
        return Result::TooLarge;
    // With prefix "zn", "zn/channels/c1/state" becomes channels, c1, state. Empty levels are kept,
    // so "zn/channels//state" still has three and is turned away by isIdentifier().
    const QStringList levels = topic.mid(_prefix.size() + 1).split(QLatin1Char('/'));
    const bool cleared = payload.isEmpty();
    QJsonObject object;
    // This comes before the layout checks, so broken JSON on an unknown topic is reported as
    // Malformed, not OutsideLayout.
    if (!cleared && !parseObject(payload, &object))
        return Result::Malformed;

    if (levels.size() == 3 && levels.at(0) == QLatin1String("channels") &&
        levels.at(2) == QLatin1String("state") && isIdentifier(levels.at(1))) {
        *event = MqttEvent();
        event->kind = MqttEvent::Kind::State;
        event->channelId = levels.at(1);
        if (cleared)
            return Result::Ok; // unknown
        QString state;
        // Members are written into the event as they are read, so after Malformed it may be half
        // filled; use it only after Ok.
        if (!readString(object, "state", &state) ||
            !ZnLive::stateFromName(state, &event->status.state) ||
            !readString(object, "reason", &event->status.reason) ||
            !readTime(object, "since", &event->status.since))
            return Result::Malformed;
        return Result::Ok;
    }
    if (levels.size() == 4 && levels.at(0) == QLatin1String("channels") &&
        levels.at(2) == QLatin1String("alarms") && isIdentifier(levels.at(1)) &&
        isIdentifier(levels.at(3))) {
        *event = MqttEvent();
        ChannelAlarm& alarm = event->alarm;
        alarm.channelId = levels.at(1);
        alarm.id = levels.at(3);
        event->channelId = alarm.channelId;
        event->kind = MqttEvent::Kind::AlarmEnded;
        if (cleared)
            return Result::Ok;
        // Starting from the topic's identifier lets a payload omit "id", while a differing one is
        // rejected.
        QString id = alarm.id;
        QString severity;
        // Unlike the string members, an explicit null is Malformed here: only an absent member or
        // a real boolean passes.
        const QJsonValue active = object.value(QLatin1String("active"));
        if (!readString(object, "id", &id) || id != alarm.id ||
            !readString(object, "type", &alarm.type) || !readString(object, "text", &alarm.text) ||
            !readString(object, "severity", &severity) ||
            (!severity.isEmpty() && !ZnLive::severityFromName(severity, &alarm.severity)) ||
            !readTime(object, "time", &alarm.time) || !(active.isUndefined() || active.isBool()))
            return Result::Malformed;
        // An absent "active" counts as true, so only an explicit false leaves the kind at
        // AlarmEnded.
        if (active.toBool(true))
            event->kind = MqttEvent::Kind::Alarm;
        return Result::Ok;
    }
    if (levels.size() == 3 && levels.at(0) == QLatin1String("alarms") &&
        levels.at(2) == QLatin1String("ack") && isIdentifier(levels.at(1))) {
        if (cleared)
            return Result::Ignored; // the alarm is over and its acknowledgement cleared
        *event = MqttEvent();
        event->kind = MqttEvent::Kind::Acknowledged;
        event->alarm.id = levels.at(1);
        QDateTime time;
        if (!readString(object, "by", &event->text) || !readTime(object, "time", &time))
            return Result::Malformed;
        return Result::Ok;
    }
    return Result::OutsideLayout;
}
