// Stream health: every channel's stream address probed in the background, its state reported
// to the live state as source "probe".
#pragma once

#include "livestate_global.h"
#include "livestatetypes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

class ChannelLiveState;
class StreamProbeJob;

// Belongs to the GUI thread and never blocks it: sockets are asynchronous (host names are
// looked up by Qt's resolver threads), file checks run on a worker of the probe's own pool.
//
// What each address is asked:
// - rtsp://, rtspt://, rtspu:// (port 554) and rtsps:// (TLS, port 322): a DESCRIBE over TCP.
//   200 is online. 401 is online when the address carries no credentials (the server answers
//   and guards the stream; the probe has no password to offer); with credentials the probe
//   answers the challenge (Basic or Digest) once, and a second 401 is offline. Any other
//   status is offline with the status in the reason.
// - http:// and https:// (TLS): a GET whose answer is read up to its headers. 2xx and 3xx are
//   online, 401 and 403 online as above; anything else offline. TLS certificates are verified.
// - file:// URLs and plain paths: a regular file that exists, is not empty and opens for reading.
// Other addresses (and empty ones) are not probed: the probe says nothing about them.
//
// Every probe ends within the timeout: an address that never answers costs one timeout, a
// server that sends garbage or never ends its answer is cut off after MaxAnswerBytes. At most
// `concurrency` probes run at a time; the next round starts `interval` after one ends.
class ZNLIVESTATE_EXPORT StreamHealthProbe : public QObject
{
    Q_OBJECT

public:
    struct Target
    {
        QString channelId;
        QString address;
    };
    struct Config
    {
        int intervalMs = 30000; // from the end of one round to the start of the next
        int timeoutMs = 5000;   // per probe, from its start to its verdict
        int concurrency = 32;   // probes (sockets or file checks) at a time
    };
    // The name under which the probe reports to the live state.
    static QString sourceName() { return QStringLiteral("probe"); }
    // The most bytes read of one answer.
    static constexpr int MaxAnswerBytes = 16 * 1024;

    // state: where the findings go; null means znChannelLiveState().
    explicit StreamHealthProbe(ChannelLiveState* state = nullptr, QObject* parent = nullptr);
    ~StreamHealthProbe() override;

    // Values below their minimum (interval 0, timeout 100 ms, concurrency 1) are raised to it.
    // Takes effect for the probes started after the call.
    void setConfig(const Config& config);
    Config config() const { return _config; }

    // The channels and their addresses. Those that cannot be probed are left out; a channel
    // that could be probed before and cannot now has its report withdrawn (unknown, as far as
    // the probe goes). A round under way starts again over the new targets.
    void setTargets(const QVector<Target>& targets);
    int targetCount() const { return _targets.size(); }
    // Whether the probe would ask anything about this address.
    static bool canProbe(const QString& address);

    // Starts a round at once and then one every interval. stop() aborts the probes under way
    // and withdraws every report of the probe (its channels fall back to unknown).
    void start();
    void stop();
    bool isRunning() const { return _running; }
    // Probes under way now; never more than the concurrency.
    int probesRunning() const { return _inFlight.size(); }

signals:
    // One channel's verdict, as reported to the live state.
    void probed(const QString& channelId, ZnLive::State state, const QString& reason);
    // Every target of a round has its verdict.
    void roundFinished(int probed);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct InFlight
    {
        QString channelId;
        int timerId = 0;
        StreamProbeJob* job = nullptr; // null for a file check
    };

    void _startRound();
    void _pump();
    void _launch(const Target& target);
    void _finish(quint64 serial, ZnLive::State state, const QString& reason);
    void _abortAll();
    ChannelLiveState* _state() const;

    Config _config;
    QVector<Target> _targets;
    int _next = 0; // the next target of the round under way
    int _roundProbed = 0;
    bool _running = false;
    bool _inRound = false;
    quint64 _serial = 0;
    QHash<quint64, InFlight> _inFlight;
    QHash<int, quint64> _byTimer;
    QTimer _roundTimer;
    // A live state created by the caller may go first; the global one outlives the probe.
    QPointer<ChannelLiveState> _explicitState;
    bool _useGlobal = false;
    // File checks only; waited for on destruction, so their results never outlive the probe.
    QThreadPool _files;
};
