// Rounds over every target, at most `concurrency` probes at a time, each cut off at the
// timeout; the verdicts go to the live state.
#include "streamhealthprobe.h"

#include "channellivestate.h"
#include "streamprobejob.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimerEvent>
#include <QUrl>

namespace {

// Keeps a list of channels that can be probed and walks it in rounds: _startRound resets the
// cursor, _pump launches targets while there is room, and each verdict passes through _finish,
// which frees a place and pumps again until the round ends and the timer is armed. A serial number
// ties a verdict to its entry in _inFlight, and _byTimer leads from a timeout back to that serial.
// Whichever comes first, answer, timeout or abort, removes the entry, and a later one finds
// nothing. Pool threads touch none of this state; they queue their result back to the object's
// thread.
enum class Kind
{
    None,
    Network,
    File,
};

Kind kindOf(const QString& address, QUrl* url)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return Kind::None;
    // A plain path: no scheme before "://".
    if (!trimmed.contains(QLatin1String("://"))) {
        *url = QUrl::fromLocalFile(trimmed);
        return Kind::File;
    }
    *url = QUrl(trimmed, QUrl::StrictMode);
    if (!url->isValid())
        return Kind::None;
    const QString scheme = url->scheme().toLower();
    // A file on another host (file://server/share/...) is not this machine's to check.
    if (scheme == QLatin1String("file"))
        return url->host().isEmpty() || url->host() == QLatin1String("localhost") ? Kind::File
                                                                                  : Kind::None;
    if (url->host().isEmpty())
        return Kind::None;
    return StreamProbeJob::isRtsp(*url) || StreamProbeJob::isHttp(*url) ? Kind::Network
                                                                        : Kind::None;
}

struct FileVerdict
{
    // Offline from the start, so a failing branch only has to give its reason.
    ZnLive::State state = ZnLive::State::Offline;
    QString reason;
};

// On a worker: a stat or an open may wait on a slow disk or a network share.
FileVerdict checkFile(const QString& path)
{
    FileVerdict verdict;
    const QFileInfo info(path);
    if (!info.exists()) {
        verdict.reason = StreamHealthProbe::tr("file not found");
    } else if (!info.isFile()) {
        // Never opened: a pipe or a device could block the reader.
        verdict.reason = StreamHealthProbe::tr("not a regular file");
    } else if (info.size() == 0) {
        verdict.reason = StreamHealthProbe::tr("the file is empty");
    } else if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        verdict.reason = StreamHealthProbe::tr("the file cannot be read");
    } else {
        verdict.state = ZnLive::State::Online;
    }
    return verdict;
}

} // namespace

StreamHealthProbe::StreamHealthProbe(ChannelLiveState* state, QObject* parent)
    : QObject(parent), _explicitState(state), _useGlobal(!state)
{
    // Single shot: _pump arms it when a round ends, so a slow round is never overtaken by the
    // next.
    _roundTimer.setSingleShot(true);
    connect(&_roundTimer, &QTimer::timeout, this, &StreamHealthProbe::_startRound);
    _files.setMaxThreadCount(2);
}

StreamHealthProbe::~StreamHealthProbe()
{
    _running = false;
    _abortAll();
    // The results of the checks under way are queued to this object; none may arrive later.
    _files.clear();
    // Blocks until the checks already running return; clear() has dropped the ones still waiting
    // for a thread.
    _files.waitForDone();
}

ChannelLiveState* StreamHealthProbe::_state() const
{
    // A separate flag, because the QPointer also turns null when the caller's live state is
    // destroyed; the reports then stop instead of moving to the global one.
    return _useGlobal ? znChannelLiveState() : _explicitState.data();
}

void StreamHealthProbe::setConfig(const Config& config)
{
    _config.intervalMs = qMax(0, config.intervalMs);
    _config.timeoutMs = qMax(100, config.timeoutMs);
    // With 0, _pump would launch nothing and a round over any target would never end.
    _config.concurrency = qMax(1, config.concurrency);
    // Between rounds the wait starts over with the new interval; during a round the timer is idle
    // and _pump reads the new value at the end.
    if (_running && _roundTimer.isActive())
        _roundTimer.start(_config.intervalMs);
}

bool StreamHealthProbe::canProbe(const QString& address)
{
    QUrl url;
    return kindOf(address, &url) != Kind::None;
}

void StreamHealthProbe::setTargets(const QVector<Target>& targets)
{
    QVector<Target> probed;
    probed.reserve(targets.size());
    QSet<QString> ids;
    for (const Target& target : targets) {
        if (canProbe(target.address)) {
            probed.append(target);
            ids.insert(target.channelId);
        }
    }
    // Channels that can no longer be probed: what the probe said of them no longer holds.
    if (ChannelLiveState* state = _state()) {
        // Compared by channel, not by address: a channel that only changes its address keeps its
        // last report until the new verdict. Needs the old list, so it comes before the move
        // below.
        for (const Target& old : std::as_const(_targets))
            if (!ids.contains(old.channelId))
                state->setState(sourceName(), old.channelId, ZnLive::State::Unknown);
    }
    // The cursor and the entries belong to the old list; they go before it is replaced.
    _abortAll();
    _targets = std::move(probed);
    _targets.squeeze();
    if (_running)
        _startRound();
}

void StreamHealthProbe::start()
{
    _running = true;
    if (!_inRound)
        _startRound();
}

void StreamHealthProbe::stop()
{
    _running = false;
    _roundTimer.stop();
    // Before the reports are withdrawn, so that no late verdict can bring one back.
    _abortAll();
    if (ChannelLiveState* state = _state())
        state->forgetSource(sourceName());
}

void StreamHealthProbe::_startRound()
{
    // start() and setTargets() may begin a round while the timer is still waiting for one.
    _roundTimer.stop();
    _inRound = true;
    _next = 0;
    _roundProbed = 0;
    _pump();
}

void StreamHealthProbe::_pump()
{
    // With 40 targets and a concurrency of 32, the first call launches 32; the other 8 follow one
    // by one as _finish frees places.
    while (_running && _inFlight.size() < _config.concurrency && _next < _targets.size())
        _launch(_targets.at(_next++));
    if (_inRound && _inFlight.isEmpty() && _next >= _targets.size()) {
        // An empty target list ends here at once with a count of 0. State and timer are settled
        // before the signal, so a slot may call stop() or start() from it.
        _inRound = false;
        if (_running)
            _roundTimer.start(_config.intervalMs);
        emit roundFinished(_roundProbed);
    }
}

void StreamHealthProbe::_launch(const Target& target)
{
    // Never reused, unlike timer ids, so a late result cannot be taken for a newer probe's.
    const quint64 serial = ++_serial;
    InFlight entry;
    entry.channelId = target.channelId;
    entry.timerId = startTimer(_config.timeoutMs);
    QUrl url;
    switch (kindOf(target.address, &url)) {
    case Kind::Network:
        entry.job = new StreamProbeJob(url, MaxAnswerBytes, this);
        break;
    case Kind::File:
    case Kind::None: // not among the targets
        break;
    }
    // Registered before the job starts, so a verdict finds its entry however early it comes.
    _byTimer.insert(entry.timerId, serial);
    _inFlight.insert(serial, entry);
    if (entry.job) {
        connect(entry.job, &StreamProbeJob::finished, this,
                [this, serial](ZnLive::State state, const QString& reason) {
                    _finish(serial, state, reason);
                });
        entry.job->start();
        return;
    }
    const QString path = url.toLocalFile();
    _files.start([this, serial, path]() {
        const FileVerdict verdict = checkFile(path);
        QMetaObject::invokeMethod(
            this, [this, serial, verdict]() { _finish(serial, verdict.state, verdict.reason); },
            Qt::QueuedConnection);
    });
}

void StreamHealthProbe::timerEvent(QTimerEvent* event)
{
    const auto it = _byTimer.constFind(event->timerId());
    if (it == _byTimer.constEnd()) {
        QObject::timerEvent(event);
        return;
    }
    _finish(it.value(), ZnLive::State::Offline,
            tr("no answer within %1 s").arg(QString::number(_config.timeoutMs / 1000.0)));
}

void StreamHealthProbe::_finish(quint64 serial, ZnLive::State state, const QString& reason)
{
    const auto it = _inFlight.find(serial);
    if (it == _inFlight.end())
        return; // cut off by its timeout, or aborted
    // A copy: the erase below invalidates the iterator, and the entry must be gone before any slot
    // runs.
    const InFlight entry = it.value();
    _inFlight.erase(it);
    killTimer(entry.timerId);
    _byTimer.remove(entry.timerId);
    if (entry.job) {
        entry.job->disconnect(this);
        // Not deleted directly: this often runs inside the job's own finished() signal.
        entry.job->deleteLater();
    }
    ++_roundProbed;
    if (ChannelLiveState* live = _state())
        live->setState(sourceName(), entry.channelId, state, reason);
    emit probed(entry.channelId, state, reason);
    _pump();
}

void StreamHealthProbe::_abortAll()
{
    for (const InFlight& entry : std::as_const(_inFlight)) {
        killTimer(entry.timerId);
        if (entry.job) {
            entry.job->disconnect(this);
            entry.job->deleteLater();
        }
    }
    _inFlight.clear();
    _byTimer.clear();
    // An aborted round emits no roundFinished(). File checks under way run on, but their serials
    // are no longer known.
    _inRound = false;
}
