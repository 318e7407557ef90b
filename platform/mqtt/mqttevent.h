// One finding of the MQTT event bus, parsed on the network thread and applied to the live
// state on the GUI thread.
#pragma once

#include <livestatetypes.h>

#include <QString>

struct MqttEvent
{
    enum class Kind
    {
        State,        // channelId's state
        Alarm,        // alarm raised or updated
        AlarmEnded,   // alarm.id is over
        Acknowledged, // alarm.id acknowledged elsewhere (by)
        Connected,    // the broker accepted the connection
        Disconnected, // the connection is gone (text says why)
        CaughtUp,     // every retained message of the subscriptions has arrived
    };
    Kind kind = Kind::State;
    QString channelId;
    ChannelStatus status;
    ChannelAlarm alarm;
    QString text; // Acknowledged: who; Disconnected: why

    // The events that stand for the same thing, of which only the newest is worth applying.
    // Empty for the connection's own events, which are never merged.
    QString coalesceKey() const;
    // Roughly the memory the event holds, for the bound of the queue.
    qsizetype weight() const;
};
