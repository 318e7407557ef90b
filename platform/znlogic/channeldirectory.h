// The channels that the client knows: identifier, name, device, group and stream URLs, kept
// in the channels table of the map database.
#pragma once

#include "znlogic_global.h"

#include <QString>
#include <QVector>

struct ZNLOGIC_EXPORT ChannelRecord
{
    QString id;
    QString name;
    QString device;
    QString group;
    QString streamUrl;    // main stream
    QString subStreamUrl; // sub stream; empty when the channel has one stream
};

class ZNLOGIC_EXPORT ChannelDirectory
{
public:
    // Reads every channel of the database at path (empty: ParamsMgr's path), ordered by
    // group, device and their stored order. False with error set when it cannot be read.
    // busyTimeoutMs below 0 takes ParamsMgr's; a caller on another thread passes both path
    // and timeout, since ParamsMgr belongs to the GUI thread.
    static bool load(QVector<ChannelRecord>* channels, QString* error,
                     const QString& path = QString(), int busyTimeoutMs = -1);
    // Replaces every channel in one transaction; false with error set on failure (and the
    // table unchanged).
    static bool replaceAll(const QVector<ChannelRecord>& channels, QString* error,
                           const QString& path = QString());
    // One channel by identifier; false when it is not there or cannot be read.
    static bool find(const QString& id, ChannelRecord* channel, QString* error = nullptr,
                     const QString& path = QString());
};
