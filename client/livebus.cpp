// Starting the MQTT event bus of the reference client.
#include "livebus.h"

#include <channeldirectory.h>
#include <channellivestate.h>
#include <mqttconfig.h>
#include <mqttlivesource.h>

#include <QStringList>

MqttLiveSource* LiveBus::start(QObject* parent, QString* error)
{
    const MqttConfig config = MqttConfig::configured();
    if (!config.isValid()) {
        *error = config.errorString();
        return nullptr;
    }
    if (!config.isEnabled())
        return nullptr;
    ChannelLiveState* live = znChannelLiveState();
    // The bus may only report channels the client has; the retained states arrive as soon as
    // it connects, so the channels are named first (unless the client already did).
    if (live->knownCount() == 0) {
        QVector<ChannelRecord> channels;
        QString loadError;
        if (ChannelDirectory::load(&channels, &loadError)) {
            QStringList ids;
            ids.reserve(channels.size());
            for (const ChannelRecord& channel : std::as_const(channels))
                ids.append(channel.id);
            live->setKnownChannels(ids);
        }
    }
    auto* source = new MqttLiveSource(live, parent);
    if (!source->start(config)) {
        *error = source->errorString();
        delete source;
        return nullptr;
    }
    return source;
}
