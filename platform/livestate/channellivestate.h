// The one place that holds the live situation of every channel: its state as reported by each
// source, and its active alarms. It only holds and signals; sources feed it and views follow it.
#pragma once

#include "livestate_global.h"
#include "livestatetypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <set>
#include <utility>

// Belongs to the GUI thread and is not thread-safe: a source working on another thread hands
// its findings over with queued calls (QMetaObject::invokeMethod with Qt::QueuedConnection).
//
// Several sources may report the same channel (a stream probe and an event bus, say). The
// state shown is the most serious one reported: offline if any source says offline, else
// online if any says online, else unknown. A source that loses contact calls forgetSource(),
// and its reports no longer count.
//
// Only known channels are held (setKnownChannels): a report about any other identifier is
// dropped and counted, so a flood of made-up identifiers cannot grow the memory. Drops, also
// those that sources count for their own reasons (noteDropped), are logged once a minute at
// most, never once per message.
class ZNLIVESTATE_EXPORT ChannelLiveState : public QObject
{
    Q_OBJECT

public:
    // Roll-up of a set of channels.
    struct Summary
    {
        ZnLive::State worst = ZnLive::State::Online; // Online for an empty set
        int channels = 0;
        int offline = 0;
        int activeAlarms = 0;
        int unacknowledgedAlarms = 0;
        ZnLive::Severity worstSeverity = ZnLive::Severity::Info; // of the unacknowledged ones
    };

    explicit ChannelLiveState(QObject* parent = nullptr);
    ~ChannelLiveState() override;

    // The channel identifiers that may be reported. Reports held for identifiers no longer in
    // the set are dropped (their channels leave channelsChanged's next set).
    void setKnownChannels(const QStringList& channelIds);
    bool isKnown(const QString& channelId) const { return _known.contains(channelId); }
    int knownCount() const { return _known.size(); }

    // source: a short name of the reporting source ("probe", "mqtt", a host's own). False when
    // the channel is not known (dropped and counted). since: when the state began; null means
    // now, or, when the source already reported this state, the time it first did.
    bool setState(const QString& source, const QString& channelId, ZnLive::State state,
                  const QString& reason = QString(), const QDateTime& since = QDateTime());
    // Every state that source reported stops counting (the channels fall back to the other
    // sources' reports, or to unknown). Its alarms stay: they stay true until ended.
    void forgetSource(const QString& source);
    // The state shown for a channel (unknown for one never reported or not known).
    ChannelStatus status(const QString& channelId) const;

    // Adds an alarm, or updates the active alarm with the same id (its acknowledgement is kept
    // unless the update carries one). False when its channel is not known or its id is empty
    // (dropped and counted). Emits alarmRaised() for an alarm not active before.
    bool raiseAlarm(const ChannelAlarm& alarm);
    // The alarm is over: it leaves the active alarms. False when it was not active.
    bool endAlarm(const QString& alarmId);
    // Marks an active alarm acknowledged and emits alarmAcknowledged() so that the sources can
    // pass it on; false (and no signal) when it is not active or already acknowledged, which
    // also stops an acknowledgement that comes back from the bus from going round again.
    bool acknowledge(const QString& alarmId, const QString& by = QString());

    // The active alarm with that id; an empty id in the result when there is none.
    ChannelAlarm alarm(const QString& alarmId) const;
    // A channel's active alarms, newest first.
    QVector<ChannelAlarm> alarms(const QString& channelId) const;
    // Every active alarm: unacknowledged first, then newest first.
    QVector<ChannelAlarm> activeAlarms() const;
    int activeAlarmCount() const { return _alarms.size(); }
    // At most this many active alarms are held (default 10,000); beyond it the oldest
    // acknowledged one, or else the oldest, is dropped and counted.
    void setMaxActiveAlarms(int count);

    Summary summarize(const QStringList& channelIds) const;
    // Most serious first: an unacknowledged alarm, then offline, unknown, online. For sorting
    // and roll-ups: larger is worse.
    int seriousness(const QString& channelId) const;

    // A source dropped a message for its own reason (malformed, too large, outside the topic
    // layout); counted and logged with the others.
    void noteDropped(const QString& reason);
    quint64 droppedCount() const { return _droppedTotal; }

signals:
    // The channels whose state or alarms changed since the last emission. Changes are
    // gathered and emitted once per pass of the event loop, so a burst of reports costs the
    // views one update.
    void channelsChanged(const QSet<QString>& channelIds);
    // An alarm that was not active before; emitted at once (for an announcement).
    void alarmRaised(const ChannelAlarm& alarm);
    // An alarm acknowledged here (acknowledge() returned true).
    void alarmAcknowledged(const ChannelAlarm& alarm);

private:
    struct Report
    {
        QString source;
        ChannelStatus status;
    };
    struct Entry
    {
        QVector<Report> reports; // one per source, usually one or two
        ChannelStatus shown;
        QStringList alarmIds;
    };

    void _changed(const QString& channelId);
    void _flush();
    void _recompute(Entry& entry) const;
    void _drop(const QString& reason);
    void _logDrops();
    void _removeAlarm(const QString& alarmId);
    void _indexAlarm(const ChannelAlarm& alarm, bool add);
    void _enforceAlarmLimit();

    QSet<QString> _known;
    QHash<QString, Entry> _entries;
    QHash<QString, ChannelAlarm> _alarms;
    // The active alarms by age, acknowledged and not, so that the limit finds its victim
    // without a scan.
    using AgeKey = std::pair<qint64, QString>;
    std::set<AgeKey> _acknowledgedByAge;
    std::set<AgeKey> _unacknowledgedByAge;
    int _maxActiveAlarms = 10000;
    QSet<QString> _pending;
    QTimer _flushTimer;
    quint64 _droppedTotal = 0;
    QHash<QString, quint64> _dropsSinceLog;
    QElapsedTimer _sinceLog;
};

// The host's one live state, created on first use and destroyed with the application.
ZNLIVESTATE_EXPORT ChannelLiveState* znChannelLiveState();
