// The reference client's live state: the channels table names the known channels, and each
// one's stream address is probed in the background.
#pragma once

#include <channeldirectory.h>
#include <streamhealthprobe.h>

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QVector>

class LiveStateWiring : public QObject
{
    Q_OBJECT

public:
    explicit LiveStateWiring(QObject* parent = nullptr);

    // Reads the channels table of the database at path on a worker; then names its channels
    // to znChannelLiveState() and, unless the settings turn it off, starts the probe on their
    // stream addresses (the sub stream's where a channel has no main stream) with the
    // settings' interval, timeout and concurrency.
    void start(const QString& databasePath);
    StreamHealthProbe* probe() { return &_probe; }

signals:
    // The channels are known (ok) or the table could not be read (a warning is logged).
    void channelsLoaded(bool ok, int count);

private:
    struct Loaded
    {
        bool ok = false;
        QString error;
        QVector<ChannelRecord> channels;
    };

    void _loaded();

    StreamHealthProbe _probe;
    QFutureWatcher<Loaded> _watcher;
};
