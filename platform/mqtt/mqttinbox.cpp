// The bounded, merging queue between the MQTT network thread and the GUI thread.
#include "mqttinbox.h"

// Passes events from one producing thread to one consuming thread under a single mutex, with two
// limits on what may wait. push() either overwrites the waiting event of the same key or appends,
// sleeping on _roomFreed while the queue is full; take() and close() end that sleep.
// _positionByKey, _firstPosition and _bytes describe _queue and must change together with it.
// _wakePending lets one wake-up stand for a whole batch, until take() has emptied the queue.
MqttInbox::MqttInbox(qsizetype maxEvents, qsizetype maxBytes)
    : _maxEvents(qMax<qsizetype>(1, maxEvents)), _maxBytes(qMax<qsizetype>(1, maxBytes))
{}

bool MqttInbox::push(const MqttEvent& event, bool* wake)
{
    std::unique_lock<std::mutex> lock(_mutex);
    *wake = false;
    if (_closed)
        return false;
    const QString key = event.coalesceKey();
    const qsizetype weight = event.weight();
    if (!key.isEmpty()) {
        const auto waiting = _positionByKey.constFind(key);
        if (waiting != _positionByKey.constEnd()) {
            // Absolute positions stay valid while the front is popped: with _firstPosition 40, the
            // event at position 43 is _queue[3].
            MqttEvent& slot = _queue[size_t(waiting.value() - _firstPosition)];
            // Merging adds no entry, so it goes ahead without waiting even when the queue is full.
            _bytes += weight - slot.weight();
            slot = event;
            _peakBytes = qMax(_peakBytes, _bytes);
            return true;
        }
        // The connection's own events never wait: they are few and must keep their order.
        _roomFreed.wait(lock, [this] {
            return _closed || (qsizetype(_queue.size()) < _maxEvents && _bytes < _maxBytes);
        });
        if (_closed)
            return false;
        _positionByKey.insert(key, _firstPosition + _queue.size());
    } else {
        // Nothing after a connection event merges into what came before it: a state from
        // before a lost connection must not take the place of one from after it.
        _positionByKey.clear();
    }
    _queue.push_back(event);
    _bytes += weight;
    _peakEvents = qMax(_peakEvents, qsizetype(_queue.size()));
    _peakBytes = qMax(_peakBytes, _bytes);
    *wake = !std::exchange(_wakePending, true);
    return true;
}

void MqttInbox::noteDropped(const QString& reason, bool* wake)
{
    std::lock_guard<std::mutex> lock(_mutex);
    ++_drops[reason];
    *wake = !_closed && !std::exchange(_wakePending, true);
}

void MqttInbox::close()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        _queue.clear();
        _positionByKey.clear();
        _firstPosition = 0;
        _bytes = 0;
        _drops.clear();
        _wakePending = false;
    }
    _roomFreed.notify_all();
}

void MqttInbox::reopen()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _closed = false;
}

QVector<MqttEvent> MqttInbox::take(int max, QHash<QString, quint64>* drops, bool* more)
{
    QVector<MqttEvent> taken;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const int count = int(qMin<qsizetype>(max, qsizetype(_queue.size())));
        taken.reserve(count);
        for (int i = 0; i < count; ++i) {
            MqttEvent& event = _queue.front();
            const QString key = event.coalesceKey();
            if (!key.isEmpty())
                _positionByKey.remove(key);
            // Weighed before the move below, which may leave the event with its strings gone and
            // _bytes too high.
            _bytes -= event.weight();
            taken.append(std::move(event));
            _queue.pop_front();
            ++_firstPosition;
        }
        *drops = std::exchange(_drops, {});
        *more = !_queue.empty();
        // While events are left the flag stays set: the caller comes back unasked, so push() need
        // not wake it.
        if (!*more)
            _wakePending = false;
    }
    _roomFreed.notify_all();
    return taken;
}

qsizetype MqttInbox::peakEvents() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _peakEvents;
}

qsizetype MqttInbox::peakBytes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _peakBytes;
}
