// Known channels and the stream-health probe, from the channels table and the settings.
#include "livestatewiring.h"

#include <channellivestate.h>
#include <paramsmgr.h>

#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

// Reads the channels table on a worker thread, then hands the channel ids to the shared live state
// and their stream addresses to the probe. start() launches the read, the watcher's finished
// signal brings the result back to _loaded() through the event loop, and channelsLoaded is emitted
// on success and failure alike.
Q_LOGGING_CATEGORY(lcLiveWiring, "zn.client.livestate")

LiveStateWiring::LiveStateWiring(QObject* parent) : QObject(parent)
{
    // Connected before a future is set, so that a quick read cannot finish unnoticed.
    connect(&_watcher, &QFutureWatcher<Loaded>::finished, this, &LiveStateWiring::_loaded);
}

void LiveStateWiring::start(const QString& databasePath)
{
    // ParamsMgr belongs to this thread: the worker is handed the timeout.
    const int busyTimeoutMs = znParamsMgr()->databaseBusyTimeoutMs();
    // The lambda captures copies and not this, so the worker touches no member of the object.
    _watcher.setFuture(QtConcurrent::run([databasePath, busyTimeoutMs]() {
        Loaded loaded;
        loaded.ok =
            ChannelDirectory::load(&loaded.channels, &loaded.error, databasePath, busyTimeoutMs);
        return loaded;
    }));
}

void LiveStateWiring::_loaded()
{
    const Loaded loaded = _watcher.result();
    // A failed read leaves the known channels and the probe as they were.
    if (!loaded.ok) {
        qCWarning(lcLiveWiring) << "channels not read:" << loaded.error;
        emit channelsLoaded(false, 0);
        return;
    }
    QStringList ids;
    QVector<StreamHealthProbe::Target> targets;
    ids.reserve(loaded.channels.size());
    targets.reserve(loaded.channels.size());
    for (const ChannelRecord& channel : loaded.channels) {
        ids.append(channel.id);
        // A main address of blanks only counts as missing.
        const QString address =
            channel.streamUrl.trimmed().isEmpty() ? channel.subStreamUrl : channel.streamUrl;
        targets.append({channel.id, address});
    }
    znChannelLiveState()->setKnownChannels(ids);

    const ParamsMgr* params = znParamsMgr();
    StreamHealthProbe::Config config;
    config.intervalMs = params->probeIntervalMs();
    config.timeoutMs = params->probeTimeoutMs();
    config.concurrency = params->probeConcurrency();
    // The probe gets its settings and targets before it starts.
    _probe.setConfig(config);
    _probe.setTargets(targets);
    if (params->probeEnabled())
        _probe.start();
    else
        _probe.stop();
    emit channelsLoaded(true, int(ids.size()));
}
