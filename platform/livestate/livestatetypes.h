// The records of the live situation: a channel's state and an alarm on a channel.
#pragma once

#include "livestate_global.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace ZnLive {
// Ordered from the least to the most serious: a roll-up takes the largest.
enum class State
{
    Online = 0,
    Unknown = 1, // no source has said anything, or the sources that did are gone
    Offline = 2,
};

// Ordered from the least to the most serious.
enum class Severity
{
    Info = 0,
    Minor = 1,
    Major = 2,
    Critical = 3,
};

ZNLIVESTATE_EXPORT QString stateName(State state); // "online", "offline", "unknown"
ZNLIVESTATE_EXPORT bool stateFromName(const QString& name, State* state);
ZNLIVESTATE_EXPORT QString severityName(Severity severity); // "info" … "critical"
ZNLIVESTATE_EXPORT bool severityFromName(const QString& name, Severity* severity);
} // namespace ZnLive

struct ZNLIVESTATE_EXPORT ChannelStatus
{
    ZnLive::State state = ZnLive::State::Unknown;
    QString reason;  // why it is offline, in the source's words; empty otherwise
    QDateTime since; // when this state began (UTC); null while unknown from the start
};

struct ZNLIVESTATE_EXPORT ChannelAlarm
{
    QString id;        // chosen by the alarm's source, unique among active alarms
    QString channelId; // the channel identifier (the map's item identifier)
    QString type;      // e.g. "motion", "tamper", "videoloss"; free text
    ZnLive::Severity severity = ZnLive::Severity::Major;
    QString text;   // what the operator reads
    QDateTime time; // when it was raised (UTC)
    bool acknowledged = false;
    QString acknowledgedBy; // who acknowledged it, when known
};

Q_DECLARE_METATYPE(ChannelStatus)
Q_DECLARE_METATYPE(ChannelAlarm)
