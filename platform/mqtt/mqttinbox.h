// The bounded hand-over of the event bus's findings from the network thread to the GUI thread.
#pragma once

#include "mqtt_global.h"
#include "mqttevent.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <mutex>

// Events wait in arrival order. An event about the same thing as one still waiting (the same
// channel's state, the same alarm) replaces it in place, so a flood about a few channels
// costs a few entries (never across a connection event). When the queue holds maxEvents events or
// maxBytes of them, push() waits until the GUI thread has taken some: the network thread stops
// reading, and TCP holds the broker back, so nothing is lost and memory stays bounded.
class ZNMQTT_EXPORT MqttInbox
{
public:
    explicit MqttInbox(qsizetype maxEvents = 50000, qsizetype maxBytes = 32 * 1024 * 1024);

    // Network thread. Adds or merges event; true when the GUI thread must be woken (the first
    // event since it last emptied the queue). Returns false without adding once closed.
    bool push(const MqttEvent& event, bool* wake);
    // Network thread. Counts a message dropped for reason; wake as for push().
    void noteDropped(const QString& reason, bool* wake);
    // Makes a waiting push() return and every later one refuse (the source is stopping).
    void close();
    void reopen();

    // GUI thread. Takes up to max events, oldest first, and the drops counted since the last
    // call. more tells whether events are left (the caller comes back for them).
    QVector<MqttEvent> take(int max, QHash<QString, quint64>* drops, bool* more);

    // The most events and bytes held at once so far.
    qsizetype peakEvents() const;
    qsizetype peakBytes() const;

private:
    const qsizetype _maxEvents;
    const qsizetype _maxBytes;
    mutable std::mutex _mutex;
    std::condition_variable _roomFreed;
    std::deque<MqttEvent> _queue;
    QHash<QString, quint64> _positionByKey; // absolute position of the waiting event
    quint64 _firstPosition = 0;             // absolute position of _queue.front()
    qsizetype _bytes = 0;
    qsizetype _peakEvents = 0;
    qsizetype _peakBytes = 0;
    QHash<QString, quint64> _drops;
    bool _wakePending = false;
    bool _closed = false;
};
