// The MQTT event bus as a source of the live state: the network thread and the hand-over.
#include "mqttlivesource.h"

#include <channellivestate.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSysInfo>

#include <mosquitto.h>

#include <unistd.h>

// Runs a libmosquitto client on its own thread and applies what it receives to the live state on
// the GUI thread. start() prepares the client and launches _run(), which connects, drives the
// network loop and retries; the static callbacks run inside that loop and turn messages into
// events in _inbox. A queued call to _drain() takes them out in batches and _apply() carries them
// out. After a connection, a marker published to the client's own topic shows when the retained
// messages are through, and alarms not seen again by then are ended. Acknowledgements go the other
// way, published directly from the GUI thread.
Q_LOGGING_CATEGORY(lcMqtt, "zn.mqtt", QtInfoMsg)

namespace {
// Also bounds how long an idle loop takes to notice _stopping, and so how long stop() waits for
// it.
constexpr int kLoopTimeoutMs = 250;   // how long the network thread waits for the socket
constexpr int kFirstRetryMs = 500;    // first wait before connecting again
constexpr int kEventsPerPass = 2000;  // applied per pass of the GUI thread's event loop
constexpr int kMaxUnsentAcks = 10000; // acknowledgements held while disconnected

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString describe(int rc)
{
    // The cause is in errno here, so call this right after the failing call, before anything else
    // can overwrite it.
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

const char* orNull(const QByteArray& bytes)
{
    // The pointer belongs to bytes, which must outlive the call it is passed to; hence the named
    // local arrays in start().
    return bytes.isEmpty() ? nullptr : bytes.constData();
}
} // namespace

MqttLiveSource::MqttLiveSource(ChannelLiveState* live, QObject* parent)
    : QObject(parent), _live(live)
{
    _drainTimer.setSingleShot(true);
    // An interval of zero fires once the events already pending have been handled, so input and
    // painting get their turn between two batches.
    _drainTimer.setInterval(0);
    connect(&_drainTimer, &QTimer::timeout, this, &MqttLiveSource::_drain);
    if (live)
        connect(live, &ChannelLiveState::alarmAcknowledged, this,
                &MqttLiveSource::onLiveAlarmAcknowledged);
}

MqttLiveSource::~MqttLiveSource()
{
    stop();
}

bool MqttLiveSource::start(const MqttConfig& config)
{
    // A second start() replaces the running connection; the client and the thread must be gone
    // before new ones are made.
    stop();
    _error.clear();
    if (!config.isValid() || !config.isEnabled()) {
        _error =
            config.isValid() ? QStringLiteral("no MQTT broker configured") : config.errorString();
        return false;
    }
    initLibrary();
    _config = config;
    if (_config.workstation.isEmpty())
        _config.workstation = QSysInfo::machineHostName();
    _topics = MqttTopics(config.topicPrefix);
    const QString clientId =
        config.clientId.isEmpty()
            ? QStringLiteral("zn-emap-%1-%2").arg(_config.workstation).arg(::getpid())
            : config.clientId;
    // The random part keeps two processes with the same client id from taking each other's marker
    // for their own. Example: zn/sync/zn-emap-ws1-4242-9f3c07d2a1b45e68.
    _syncTopic = QStringLiteral("%1/sync/%2-%3")
                     .arg(config.topicPrefix, clientId)
                     .arg(QRandomGenerator::global()->generate64(), 0, 16);
    // Both characters are wildcards in MQTT and not allowed in a topic that is published to.
    _syncTopic.remove(QLatin1Char('+')).remove(QLatin1Char('#'));
    // A clean session: what matters is retained, and it comes again at every connection.
    _mosq = mosquitto_new(utf8(clientId).constData(), true, this);
    if (!_mosq) {
        _error = QStringLiteral("cannot create an MQTT client: %1").arg(describe(MOSQ_ERR_ERRNO));
        return false;
    }
    // Tells the library that several threads use this client: _run() drives the loop while the GUI
    // thread publishes acknowledgements.
    mosquitto_threaded_set(_mosq, true);
    mosquitto_connect_callback_set(_mosq, &MqttLiveSource::onConnect);
    mosquitto_disconnect_callback_set(_mosq, &MqttLiveSource::onDisconnect);
    mosquitto_subscribe_callback_set(_mosq, &MqttLiveSource::onSubscribe);
    mosquitto_message_callback_set(_mosq, &MqttLiveSource::onMessage);
    if (!config.user.isEmpty() || !config.password.isEmpty()) {
        const QByteArray user = utf8(config.user);
        const QByteArray password = utf8(config.password);
        mosquitto_username_pw_set(_mosq, orNull(user), orNull(password));
    }
    if (config.tls) {
        const QByteArray ca = QFile::encodeName(config.caFile);
        const QByteArray cert = QFile::encodeName(config.certFile);
        const QByteArray key = QFile::encodeName(config.keyFile);
        int rc = MOSQ_ERR_SUCCESS;
        // Without a CA file the system's certificates are used, and the directory passed below
        // fills the place of the file, since mosquitto_tls_set() needs one of the two.
        if (ca.isEmpty())
            rc = mosquitto_int_option(_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_set(_mosq, orNull(ca), ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
                                   orNull(cert), orNull(key), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            _error = QStringLiteral("cannot set up TLS for the MQTT broker: %1").arg(describe(rc));
            mosquitto_destroy(_mosq);
            // Null again, so that the next stop() does not destroy the client twice.
            _mosq = nullptr;
            return false;
        }
    }
    // Both must be reset before the thread starts: stop() left the flag set and the inbox closed,
    // and _run() would end at once or have its events refused.
    _stopping = false;
    _inbox.reopen();
    qCInfo(lcMqtt).noquote() << "connecting to the MQTT broker" << config.displayUrl();
    _thread = std::thread(&MqttLiveSource::_run, this);
    return true;
}

void MqttLiveSource::stop()
{
    if (_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_retryMutex);
            // Set under the mutex that _waitBeforeRetry() holds while testing it; otherwise the
            // notification could fall between the test and the sleep, and the full back-off would
            // pass.
            _stopping = true;
        }
        _retryWake.notify_all();
        // Must come before the join: the thread may be waiting in push() for room that only this
        // thread makes, and this thread is about to block.
        _inbox.close(); // a network thread waiting for room goes on
        _thread.join();
    }
    if (_mosq) {
        // Only after the join, because _run() uses the client until it returns.
        mosquitto_destroy(_mosq);
        _mosq = nullptr;
    }
    _drainTimer.stop();
    if (_connected) {
        _connected = false;
        emit connectedChanged(false);
    }
    // _busAlarms and _unsentAcks are kept: after a later start() the alarms are checked against
    // the bus and the acknowledgements sent.
    _caughtUp = false;
    if (_live)
        _live->forgetSource(sourceName());
}

MqttLiveSource::Statistics MqttLiveSource::statistics() const
{
    // Marker messages are not in received, while events merged in the inbox count there one by
    // one.
    Statistics s;
    s.received = _received;
    s.dropped = _dropped;
    s.connections = _connections;
    s.peakQueued = _inbox.peakEvents();
    s.peakQueuedBytes = _inbox.peakBytes();
    return s;
}

// --- network thread ------------------------------------------------------------------------

void MqttLiveSource::_run()
{
    const QByteArray host = utf8(_config.host);
    int backoffMs = kFirstRetryMs;
    // Says that a connection attempt is under way or established; _sessionUp says that the broker
    // has accepted it. The second is set by onConnect() from within the loop call.
    bool socketUp = false;
    while (!_stopping) {
        if (!socketUp) {
            _lossReported = false;
            _attemptUp = false;
            // The name lookup happens here, on this thread.
            const int rc =
                mosquitto_connect_async(_mosq, host.constData(), _config.port, _config.keepAliveS);
            if (rc != MOSQ_ERR_SUCCESS) {
                _lost(QStringLiteral("cannot connect: %1").arg(describe(rc)));
                if (!_waitBeforeRetry(&backoffMs))
                    break;
                continue;
            }
            socketUp = true;
        }
        const int rc = mosquitto_loop(_mosq, kLoopTimeoutMs, 1);
        // The wait goes back to its start only once the broker has accepted a session, so one that
        // takes the connection but refuses the client still meets growing waits.
        if (_sessionUp)
            backoffMs = kFirstRetryMs;
        if (rc == MOSQ_ERR_SUCCESS)
            continue;
        // After a failed loop call the connection is started afresh at the top, not resumed.
        socketUp = false;
        if (_stopping)
            break;
        _lost((_attemptUp ? QStringLiteral("connection lost: %1")
                          : QStringLiteral("cannot connect: %1"))
                  .arg(describe(rc)));
        if (!_waitBeforeRetry(&backoffMs))
            break;
    }
    // Reached with a session still up when stop() was called. The closing handshake is not
    // reported as a loss, since onDisconnect() checks _stopping.
    if (_sessionUp) {
        mosquitto_disconnect(_mosq);
        mosquitto_loop(_mosq, 50, 1); // sends the DISCONNECT
        _sessionUp = false;
    }
}

bool MqttLiveSource::_waitBeforeRetry(int* backoffMs)
{
    std::unique_lock<std::mutex> lock(_retryMutex);
    // Sleeps for the current wait, less when stop() notifies. With reconnectMaxS 30 the waits are
    // 500, 1000, 2000, 4000, 8000, 16000 and then 30000 ms.
    _retryWake.wait_for(lock, std::chrono::milliseconds(*backoffMs),
                        [this] { return bool(_stopping); });
    *backoffMs = qMin(*backoffMs * 2, _config.reconnectMaxS * 1000);
    return !_stopping;
}

void MqttLiveSource::_lost(const QString& why)
{
    _sessionUp = false;
    // One report per attempt: a refusal or a loss is seen by a callback and by the loop.
    if (std::exchange(_lossReported, true))
        return;
    // The first report of an attempt wins, so the broker's own reason for a refusal is kept over
    // the loop's general error that follows. _run() clears the flag for the next attempt.
    MqttEvent event;
    event.kind = MqttEvent::Kind::Disconnected;
    event.text = why;
    _push(event);
}

void MqttLiveSource::_push(const MqttEvent& event)
{
    // May block while the inbox is full, which stops the network loop too. The queued call runs
    // _drain() on the thread this object lives on.
    bool wake = false;
    if (_inbox.push(event, &wake) && wake)
        QMetaObject::invokeMethod(this, &MqttLiveSource::_drain, Qt::QueuedConnection);
}

void MqttLiveSource::_noteDropped(const QString& reason)
{
    bool wake = false;
    _inbox.noteDropped(reason, &wake);
    if (wake)
        QMetaObject::invokeMethod(this, &MqttLiveSource::_drain, Qt::QueuedConnection);
}

void MqttLiveSource::onConnect(mosquitto* mosq, void* data, int rc)
{
    auto* self = static_cast<MqttLiveSource*>(data);
    if (rc != 0) {
        self->_lost(QStringLiteral("the broker refused the connection: %1")
                        .arg(QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    self->_sessionUp = true;
    self->_attemptUp = true;
    ++self->_connections;
    MqttEvent event;
    event.kind = MqttEvent::Kind::Connected;
    // Queued before any subscription is made, so the GUI thread has noted which alarms to confirm
    // before the first retained one arrives.
    self->_push(event);
    // The marker topic first, then the channels before the acknowledgements; once the last
    // subscription is granted, a marker published to ourselves comes back after every
    // retained message.
    QStringList topics = self->_topics.subscriptions();
    topics.prepend(self->_syncTopic);
    for (const QString& topic : std::as_const(topics)) {
        int mid = 0;
        mosquitto_subscribe(mosq, &mid, utf8(topic).constData(), 1);
        // Ends up as the id of the last request. Its answer is handled by a later step of the loop
        // on this same thread, so onSubscribe() cannot see a half-updated value.
        self->_lastSubscription = mid;
    }
}

void MqttLiveSource::onDisconnect(mosquitto*, void* data, int rc)
{
    auto* self = static_cast<MqttLiveSource*>(data);
    // A connection that ends before it was accepted is left to _run(), which words it as a failure
    // to connect.
    if (self->_sessionUp && !self->_stopping)
        self->_lost(QStringLiteral("connection lost: %1").arg(describe(rc)));
}

void MqttLiveSource::onSubscribe(mosquitto* mosq, void* data, int mid, int, const int*)
{
    auto* self = static_cast<MqttLiveSource*>(data);
    // Published without the retain flag, so the broker keeps no marker for later subscribers.
    if (mid == self->_lastSubscription)
        mosquitto_publish(mosq, nullptr, utf8(self->_syncTopic).constData(), 0, nullptr, 1, false);
}

void MqttLiveSource::onMessage(mosquitto*, void* data, const mosquitto_message* message)
{
    auto* self = static_cast<MqttLiveSource*>(data);
    const QString topic = QString::fromUtf8(message->topic);
    if (topic == self->_syncTopic) {
        MqttEvent event;
        event.kind = MqttEvent::Kind::CaughtUp;
        self->_push(event);
        return;
    }
    ++self->_received;
    // Stands as the result when the payload exceeds the limit, as parse() is then skipped.
    MqttTopics::Result result = MqttTopics::Result::TooLarge;
    MqttEvent event;
    // The byte array borrows the library's buffer without copying; it is valid only until this
    // callback returns.
    if (message->payloadlen <= MqttTopics::MaxPayloadBytes)
        result =
            self->_topics.parse(topic,
                                QByteArray::fromRawData(static_cast<const char*>(message->payload),
                                                        message->payloadlen),
                                &event);
    if (result == MqttTopics::Result::Ok)
        self->_push(event);
    else if (result != MqttTopics::Result::Ignored)
        self->_noteDropped(MqttTopics::reason(result));
}

// --- GUI thread ----------------------------------------------------------------------------

void MqttLiveSource::_drain()
{
    QHash<QString, quint64> drops;
    bool more = false;
    // A backlog of 50000 events takes 25 passes of 2000, with the event loop running in between.
    const QVector<MqttEvent> events = _inbox.take(kEventsPerPass, &drops, &more);
    for (auto it = drops.constBegin(); it != drops.constEnd(); ++it) {
        _dropped += it.value();
        if (_live)
            for (quint64 i = 0; i < it.value(); ++i)
                _live->noteDropped(it.key());
    }
    for (const MqttEvent& event : events)
        _apply(event);
    // The rest after the events that came meanwhile (input, paint).
    if (more)
        _drainTimer.start();
}

void MqttLiveSource::_apply(const MqttEvent& event)
{
    if (!_live)
        return;
    switch (event.kind) {
    case MqttEvent::Kind::State:
        _live->setState(sourceName(), event.channelId, event.status.state, event.status.reason,
                        event.status.since);
        break;
    case MqttEvent::Kind::Alarm:
        // Seen again since the reconnection, so CaughtUp must not end it.
        _unconfirmed.remove(event.alarm.id);
        if (_live->raiseAlarm(event.alarm)) {
            _busAlarms.insert(event.alarm.id);
            qCDebug(lcMqtt).noquote() << "alarm" << event.alarm.id << "on" << event.channelId;
            _forgetEvictedAlarms();
        }
        break;
    case MqttEvent::Kind::AlarmEnded: {
        _unconfirmed.remove(event.alarm.id);
        // An alarm that did not come from the bus is left alone, even if the bus announces the end
        // of its id.
        if (!_busAlarms.remove(event.alarm.id))
            break;
        // Its retained acknowledgement is over as well.
        if (_live->alarm(event.alarm.id).acknowledged && _connected)
            _publishAck(event.alarm.id, QByteArray());
        // Comes after the check above, which needs the alarm's acknowledged flag while the live
        // state still has the alarm. The empty retained payload published there makes the broker
        // delete the stored acknowledgement.
        _live->endAlarm(event.alarm.id);
        break;
    }
    case MqttEvent::Kind::Acknowledged:
        // acknowledge() can emit alarmAcknowledged, which leads straight into
        // onLiveAlarmAcknowledged(); the id set here keeps that from publishing the
        // acknowledgement back to the bus.
        _applyingAck = event.alarm.id;
        _live->acknowledge(event.alarm.id, event.text);
        _applyingAck.clear();
        break;
    case MqttEvent::Kind::Connected:
        _connected = true;
        _error.clear();
        // Every alarm from the bus must be seen again, else it ended while we were away.
        _unconfirmed = _busAlarms;
        qCInfo(lcMqtt).noquote() << "connected to the MQTT broker" << _config.displayUrl();
        emit connectedChanged(true);
        break;
    case MqttEvent::Kind::Disconnected: {
        const bool wasConnected = std::exchange(_connected, false);
        _caughtUp = false;
        const QString message =
            QStringLiteral("MQTT broker %1: %2").arg(_config.displayUrl(), event.text);
        // A broker that stays away is reported on every attempt only while the waits are
        // short; the back-off bounds the lines to one per reconnectMaxS.
        if (wasConnected || message != _error)
            qCWarning(lcMqtt).noquote() << message;
        _error = message;
        // Drops the reported states but not the alarms, which stay until CaughtUp can tell which
        // of them are over.
        _live->forgetSource(sourceName());
        if (wasConnected)
            emit connectedChanged(false);
        emit errorOccurred(message);
        break;
    }
    case MqttEvent::Kind::CaughtUp: {
        // What is left was not sent again. With A and B known before the loss and just A arriving
        // since, B is ended here.
        const QSet<QString> gone = std::exchange(_unconfirmed, {});
        for (const QString& alarmId : gone) {
            _busAlarms.remove(alarmId);
            _live->endAlarm(alarmId);
        }
        // Emptied before the loop, because _publishAck() puts back into _unsentAcks what it fails
        // to send, and that must not change the table being walked.
        const QHash<QString, QByteArray> unsent = std::exchange(_unsentAcks, {});
        for (auto it = unsent.constBegin(); it != unsent.constEnd(); ++it)
            _publishAck(it.key(), it.value());
        _caughtUp = true;
        emit caughtUp();
        break;
    }
    }
}

void MqttLiveSource::_forgetEvictedAlarms()
{
    // The live state holds a bounded number of alarms and drops the oldest beyond it; a flood
    // of alarm identifiers must not grow this set without bound either. Pruned when it holds
    // twice what the live state does, so the cost per alarm stays constant.
    if (_busAlarms.size() <= 2 * qMax(_live->activeAlarmCount(), 5000))
        return;
    // Starts above 10000 entries at the least; with 8000 active alarms, above 16000. An id the
    // live state no longer knows comes back as an alarm with an empty id.
    for (auto it = _busAlarms.begin(); it != _busAlarms.end();) {
        if (_live->alarm(*it).id.isEmpty()) {
            _unconfirmed.remove(*it);
            it = _busAlarms.erase(it);
        } else {
            ++it;
        }
    }
}

void MqttLiveSource::onLiveAlarmAcknowledged(const ChannelAlarm& alarm)
{
    // Alarms from other sources are not acknowledged on the bus, nor are acknowledgements that
    // just came from it.
    if (alarm.id == _applyingAck || !_busAlarms.contains(alarm.id))
        return;
    // A name with a slash already includes its workstation and passes unchanged. On ws1, "anna"
    // becomes "ws1/anna"; an empty name takes the USER variable, and if that is empty too, plain
    // "ws1".
    QString by = alarm.acknowledgedBy;
    if (!by.contains(QLatin1Char('/'))) {
        const QString user = by.isEmpty() ? qEnvironmentVariable("USER") : by;
        by = user.isEmpty() ? _config.workstation : _config.workstation + QLatin1Char('/') + user;
    }
    _publishAck(alarm.id, MqttTopics::ackPayload(by, QDateTime::currentDateTimeUtc()));
}

void MqttLiveSource::_publishAck(const QString& alarmId, const QByteArray& payload)
{
    // Used for both publishing and clearing: an empty payload removes the retained message. The
    // initial code stands for "not connected" and leads to the queue below.
    int rc = MOSQ_ERR_NO_CONN;
    if (_mosq && _connected)
        rc = mosquitto_publish(_mosq, nullptr, utf8(_topics.ackTopic(alarmId)).constData(),
                               int(payload.size()), payload.constData(), 1, true);
    // Success means that the library has accepted the message, not that the broker has confirmed
    // it.
    if (rc == MOSQ_ERR_SUCCESS)
        return;
    // Sent once connected again; an acknowledgement is worth keeping, a flood of them is not.
    if (_unsentAcks.size() < kMaxUnsentAcks || _unsentAcks.contains(alarmId))
        _unsentAcks.insert(alarmId, payload);
    else if (_live)
        _live->noteDropped(QStringLiteral("MQTT acknowledgement not sent"));
}
