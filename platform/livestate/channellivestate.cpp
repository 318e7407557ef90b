// The live situation of the channels: held per source, combined, and signalled in batches.
#include "channellivestate.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>

// Merges what several sources say about a channel into one shown state and keeps the active alarms
// beside it. A report or alarm for a known channel updates its entry, and a visible change puts
// the channel identifier in a pending set that a zero-interval timer hands to the views in one
// signal. Alarms live in a hash by id; the entries hold only their ids, and two sets ordered by
// age pick what goes when the limit is passed, so these structures must change together. Refused
// input is counted by reason and logged at intervals. setKnownChannels() has to come first, since
// nothing is accepted before it.
Q_LOGGING_CATEGORY(lcLiveState, "zn.livestate")

namespace {
struct NamedState
{
    ZnLive::State state;
    const char* name;
};
// Both directions of the conversion search this table, so a name that is written out reads back as
// the same state. Rows are matched by value, so their order does not matter.
constexpr NamedState kStateNames[] = {
    {ZnLive::State::Online, "online"},
    {ZnLive::State::Unknown, "unknown"},
    {ZnLive::State::Offline, "offline"},
};
struct NamedSeverity
{
    ZnLive::Severity severity;
    const char* name;
};
constexpr NamedSeverity kSeverityNames[] = {
    {ZnLive::Severity::Info, "info"},
    {ZnLive::Severity::Minor, "minor"},
    {ZnLive::Severity::Major, "major"},
    {ZnLive::Severity::Critical, "critical"},
};

// Unacknowledged first, then newest first; the id keeps the order total.
bool alarmBefore(const ChannelAlarm& a, const ChannelAlarm& b)
{
    // An unacknowledged alarm from 09:00 therefore sorts before an acknowledged one from 12:00;
    // time decides only between alarms with equal flags.
    if (a.acknowledged != b.acknowledged)
        return !a.acknowledged;
    if (a.time != b.time)
        return a.time > b.time;
    return a.id < b.id;
}

constexpr int kDropLogIntervalMs = 60 * 1000;
} // namespace

QString ZnLive::stateName(State state)
{
    for (const NamedState& named : kStateNames)
        if (named.state == state)
            return QString::fromLatin1(named.name);
    return QStringLiteral("unknown");
}

// On an unmatched name *state is left as it was, so a caller can preset a fallback. The pointer is
// written without a null check.
bool ZnLive::stateFromName(const QString& name, State* state)
{
    for (const NamedState& named : kStateNames) {
        if (name.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
            *state = named.state;
            return true;
        }
    }
    return false;
}

QString ZnLive::severityName(Severity severity)
{
    for (const NamedSeverity& named : kSeverityNames)
        if (named.severity == severity)
            return QString::fromLatin1(named.name);
    return QStringLiteral("major");
}

bool ZnLive::severityFromName(const QString& name, Severity* severity)
{
    for (const NamedSeverity& named : kSeverityNames) {
        if (name.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
            *severity = named.severity;
            return true;
        }
    }
    return false;
}

ChannelLiveState::ChannelLiveState(QObject* parent) : QObject(parent)
{
    // Registration by type lets these records travel as arguments of queued signals and calls.
    qRegisterMetaType<ChannelStatus>();
    qRegisterMetaType<ChannelAlarm>();
    _flushTimer.setSingleShot(true);
    // Zero means the next pass of the event loop: changes made in one go are gathered until
    // control returns there.
    _flushTimer.setInterval(0);
    connect(&_flushTimer, &QTimer::timeout, this, &ChannelLiveState::_flush);
}

ChannelLiveState::~ChannelLiveState() = default;

// Replaces the whole set. Entries that fall out take their alarms with them, directly and without
// _removeAlarm(), so no change is signalled for them.
void ChannelLiveState::setKnownChannels(const QStringList& channelIds)
{
    _known = QSet<QString>(channelIds.begin(), channelIds.end());
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (_known.contains(it.key())) {
            ++it;
            continue;
        }
        for (const QString& alarmId : std::as_const(it->alarmIds)) {
            // The age index is found through the alarm's own time and flag, so it must be cleared
            // while the record still exists.
            _indexAlarm(_alarms.value(alarmId), false);
            _alarms.remove(alarmId);
        }
        _pending.remove(it.key());
        it = _entries.erase(it);
    }
}

bool ChannelLiveState::setState(const QString& source, const QString& channelId,
                                ZnLive::State state, const QString& reason, const QDateTime& since)
{
    if (!_known.contains(channelId)) {
        _drop(QStringLiteral("unknown channel"));
        return false;
    }
    // Creates the entry on a channel's first report; the check above keeps the hash within the
    // known set.
    Entry& entry = _entries[channelId];
    auto report = std::find_if(entry.reports.begin(), entry.reports.end(),
                               [&source](const Report& r) { return r.source == source; });
    if (report == entry.reports.end()) {
        entry.reports.append(Report{source, {}});
        // Appending may reallocate the vector, so the iterator is taken afresh.
        report = entry.reports.end() - 1;
    } else if (report->status.state == state && report->status.reason == reason &&
               (since.isNull() || report->status.since == since)) {
        // A repeat that brings nothing new is accepted but wakes no view. A null since counts as
        // nothing new.
        return true;
    }
    // Decides whether the start time survives. Offline reported at 10:00 without a time, then at
    // 10:05 with another reason, keeps 10:00; Online at 10:07 starts at 10:07.
    const bool sameState = report->status.state == state && !report->status.since.isNull();
    report->status.state = state;
    report->status.reason = reason;
    if (!since.isNull())
        report->status.since = since.toUTC();
    else if (!sameState)
        report->status.since = QDateTime::currentDateTimeUtc();
    // A copy, because _recompute() overwrites the shown status. A report outranked by another
    // source changes nothing visible and is not signalled.
    const ChannelStatus before = entry.shown;
    _recompute(entry);
    if (before.state != entry.shown.state || before.reason != entry.shown.reason ||
        before.since != entry.shown.since)
        _changed(channelId);
    return true;
}

void ChannelLiveState::forgetSource(const QString& source)
{
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        const auto removed =
            std::remove_if(it->reports.begin(), it->reports.end(),
                           [&source](const Report& r) { return r.source == source; });
        if (removed == it->reports.end())
            continue;
        it->reports.erase(removed, it->reports.end());
        const ZnLive::State before = it->shown.state;
        _recompute(*it);
        if (before != it->shown.state)
            _changed(it.key());
    }
}

ChannelStatus ChannelLiveState::status(const QString& channelId) const
{
    const auto it = _entries.constFind(channelId);
    return it == _entries.constEnd() ? ChannelStatus() : it->shown;
}

bool ChannelLiveState::raiseAlarm(const ChannelAlarm& alarm)
{
    if (alarm.id.isEmpty()) {
        _drop(QStringLiteral("alarm without identifier"));
        return false;
    }
    if (!_known.contains(alarm.channelId)) {
        _drop(QStringLiteral("unknown channel"));
        return false;
    }
    auto existing = _alarms.find(alarm.id);
    if (existing != _alarms.end()) {
        ChannelAlarm updated = alarm;
        // Acknowledgement is sticky: an update that lacks it inherits the flag and the name from
        // the held alarm.
        if (!updated.acknowledged && existing->acknowledged) {
            updated.acknowledged = true;
            updated.acknowledgedBy = existing->acknowledgedBy;
        }
        if (existing->channelId != updated.channelId) {
            _removeAlarm(alarm.id);
        } else {
            if (updated.time.isNull())
                updated.time = existing->time;
            // Must precede the overwrite: the old time and flag locate the index key, and a
            // changed one would leave a stale key behind.
            _indexAlarm(*existing, false);
            *existing = updated;
            _indexAlarm(updated, true);
            _changed(updated.channelId);
            return true;
        }
    }
    ChannelAlarm added = alarm;
    if (added.time.isNull())
        added.time = QDateTime::currentDateTimeUtc();
    _alarms.insert(added.id, added);
    _indexAlarm(added, true);
    _entries[added.channelId].alarmIds.append(added.id);
    _changed(added.channelId);
    _enforceAlarmLimit();
    // The limit may have evicted the newcomer itself. With a limit of 2 and unacknowledged alarms
    // from 10:00 and 10:05, one arriving with time 09:55 is the oldest and goes at once, so it is
    // not announced.
    if (_alarms.contains(added.id))
        emit alarmRaised(added);
    return true;
}

bool ChannelLiveState::endAlarm(const QString& alarmId)
{
    if (!_alarms.contains(alarmId))
        return false;
    _removeAlarm(alarmId);
    return true;
}

bool ChannelLiveState::acknowledge(const QString& alarmId, const QString& by)
{
    auto it = _alarms.find(alarmId);
    if (it == _alarms.end() || it->acknowledged)
        return false;
    // The flag selects the age set, so the alarm leaves one set before the flag flips and enters
    // the other afterwards.
    _indexAlarm(*it, false);
    it->acknowledged = true;
    it->acknowledgedBy = by;
    _indexAlarm(*it, true);
    // The signal carries a copy, as a connected slot may end this alarm and invalidate the
    // iterator.
    const ChannelAlarm acknowledged = *it;
    _changed(acknowledged.channelId);
    emit alarmAcknowledged(acknowledged);
    return true;
}

ChannelAlarm ChannelLiveState::alarm(const QString& alarmId) const
{
    return _alarms.value(alarmId);
}

QVector<ChannelAlarm> ChannelLiveState::alarms(const QString& channelId) const
{
    QVector<ChannelAlarm> result;
    const auto it = _entries.constFind(channelId);
    if (it == _entries.constEnd())
        return result;
    for (const QString& alarmId : it->alarmIds)
        result.append(_alarms.value(alarmId));
    std::sort(result.begin(), result.end(), [](const ChannelAlarm& a, const ChannelAlarm& b) {
        return a.time != b.time ? a.time > b.time : a.id < b.id;
    });
    return result;
}

QVector<ChannelAlarm> ChannelLiveState::activeAlarms() const
{
    QVector<ChannelAlarm> result;
    result.reserve(_alarms.size());
    for (const ChannelAlarm& alarm : _alarms)
        result.append(alarm);
    std::sort(result.begin(), result.end(), alarmBefore);
    return result;
}

void ChannelLiveState::setMaxActiveAlarms(int count)
{
    // Zero or less becomes 1. A negative limit would keep the eviction loop running with both age
    // sets empty.
    _maxActiveAlarms = qMax(1, count);
    _enforceAlarmLimit();
}

ChannelLiveState::Summary ChannelLiveState::summarize(const QStringList& channelIds) const
{
    Summary summary;
    for (const QString& channelId : channelIds) {
        ++summary.channels;
        const auto it = _entries.constFind(channelId);
        const ZnLive::State state =
            it == _entries.constEnd() ? ZnLive::State::Unknown : it->shown.state;
        if (state == ZnLive::State::Offline)
            ++summary.offline;
        // Relies on the enumerators being ordered from least to most serious. Here unknown counts
        // as worse than online, the reverse of the ranking in _recompute().
        summary.worst = qMax(summary.worst, state);
        if (it == _entries.constEnd())
            continue;
        for (const QString& alarmId : it->alarmIds) {
            // Needs no end check as long as an id in alarmIds has its record in _alarms; code that
            // removes one must remove the other.
            const ChannelAlarm& alarm = *_alarms.constFind(alarmId);
            ++summary.activeAlarms;
            if (!alarm.acknowledged) {
                ++summary.unacknowledgedAlarms;
                summary.worstSeverity = qMax(summary.worstSeverity, alarm.severity);
            }
        }
    }
    return summary;
}

int ChannelLiveState::seriousness(const QString& channelId) const
{
    const auto it = _entries.constFind(channelId);
    if (it == _entries.constEnd())
        return int(ZnLive::State::Unknown);
    int worst = int(it->shown.state);
    for (const QString& alarmId : it->alarmIds) {
        const ChannelAlarm& alarm = *_alarms.constFind(alarmId);
        // The offset lifts unacknowledged alarms above the plain states, which requires the state
        // values to stay below 3. Acknowledged alarms add nothing.
        if (!alarm.acknowledged)
            worst = qMax(worst, 3 + int(alarm.severity));
    }
    return worst;
}

void ChannelLiveState::noteDropped(const QString& reason)
{
    _drop(reason);
}

void ChannelLiveState::_changed(const QString& channelId)
{
    _pending.insert(channelId);
    if (!_flushTimer.isActive())
        _flushTimer.start();
}

void ChannelLiveState::_flush()
{
    if (_pending.isEmpty())
        return;
    // Emptied before the emission, so changes made by a connected slot collect in a fresh set and
    // restart the timer instead of being lost.
    const QSet<QString> changed = std::exchange(_pending, {});
    emit channelsChanged(changed);
}

void ChannelLiveState::_recompute(Entry& entry) const
{
    // Offline outranks online, online outranks unknown: a source that sees the stream is
    // believed over one that has no word.
    const auto rank = [](ZnLive::State s) {
        return s == ZnLive::State::Offline ? 2 : s == ZnLive::State::Online ? 1 : 0;
    };
    const Report* shown = nullptr;
    for (const Report& report : entry.reports) {
        // Strictly greater, so on a tie the earlier report in the list stays: if two sources say
        // offline, the first one's reason and time are shown.
        if (!shown || rank(report.status.state) > rank(shown->status.state))
            shown = &report;
    }
    entry.shown = shown ? shown->status : ChannelStatus();
}

void ChannelLiveState::_drop(const QString& reason)
{
    ++_droppedTotal;
    const bool first = _dropsSinceLog.isEmpty();
    ++_dropsSinceLog[reason];
    // The first drop after a quiet minute is logged at once. Otherwise the first one sets a timer
    // and later ones are only counted: after a log at 0 s, a drop at 20 s waits 40,000 ms, and one
    // at 30 s joins the same line.
    if (first && (!_sinceLog.isValid() || _sinceLog.elapsed() >= kDropLogIntervalMs)) {
        _logDrops();
        return;
    }
    if (first) {
        // The clock is read again here and may have passed the interval since the test, hence the
        // floor of 0 below.
        const qint64 wait = kDropLogIntervalMs - _sinceLog.elapsed();
        QTimer::singleShot(int(qMax<qint64>(0, wait)), this, &ChannelLiveState::_logDrops);
    }
}

void ChannelLiveState::_logDrops()
{
    if (_dropsSinceLog.isEmpty())
        return;
    QStringList parts;
    quint64 total = 0;
    for (auto it = _dropsSinceLog.constBegin(); it != _dropsSinceLog.constEnd(); ++it) {
        parts.append(QStringLiteral("%1: %2").arg(it.key()).arg(it.value()));
        total += it.value();
    }
    // Hash order is arbitrary; sorting keeps the reasons in a steady order from line to line.
    parts.sort();
    qCWarning(lcLiveState).noquote()
        << QStringLiteral("dropped %1 live-state report(s) (%2)").arg(total).arg(parts.join(", "));
    _dropsSinceLog.clear();
    _sinceLog.start();
}

void ChannelLiveState::_removeAlarm(const QString& alarmId)
{
    const auto it = _alarms.constFind(alarmId);
    if (it == _alarms.constEnd())
        return;
    // Copied because erasing the alarm destroys the record it comes from.
    const QString channelId = it->channelId;
    _indexAlarm(*it, false);
    _alarms.erase(it);
    const auto entry = _entries.find(channelId);
    if (entry != _entries.end())
        entry->alarmIds.removeOne(alarmId);
    _changed(channelId);
}

void ChannelLiveState::_enforceAlarmLimit()
{
    while (_alarms.size() > _maxActiveAlarms) {
        // The oldest acknowledged alarm goes first; without one, the oldest of all.
        const std::set<AgeKey>& from =
            _acknowledgedByAge.empty() ? _unacknowledgedByAge : _acknowledgedByAge;
        // A copy is needed: _removeAlarm() erases the set element that holds this string.
        const QString id = from.begin()->second;
        _removeAlarm(id);
        _drop(QStringLiteral("too many active alarms"));
    }
}

// Callers pass the record exactly as it was indexed. The id in the key keeps alarms with the same
// millisecond apart.
void ChannelLiveState::_indexAlarm(const ChannelAlarm& alarm, bool add)
{
    std::set<AgeKey>& index = alarm.acknowledged ? _acknowledgedByAge : _unacknowledgedByAge;
    const AgeKey key(alarm.time.toMSecsSinceEpoch(), alarm.id);
    if (add)
        index.insert(key);
    else
        index.erase(key);
}

namespace {
ChannelLiveState* s_liveState = nullptr;
void destroyLiveState()
{
    delete s_liveState;
    // Cleared so that a later znChannelLiveState() call does not return a deleted object.
    s_liveState = nullptr;
}
} // namespace

ChannelLiveState* znChannelLiveState()
{
    if (!s_liveState) {
        s_liveState = new ChannelLiveState;
        // Post routines run when the application object is destroyed; this one is registered once
        // per instance created.
        qAddPostRoutine(destroyLiveState);
    }
    return s_liveState;
}
