// The client's MQTT event bus: started when a broker is configured, feeding the live state.
#pragma once

#include <QString>

class MqttLiveSource;
class QObject;

class LiveBus
{
public:
    // When the option --mqtt or the setting "mqtt/url" names a broker, starts a source that
    // feeds the process's live state, owned by parent; else returns null. Sets error (and
    // returns null) when the configuration cannot be used.
    static MqttLiveSource* start(QObject* parent, QString* error);
};
