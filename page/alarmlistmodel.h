// The active alarms as a list model: unacknowledged first, then newest first.
#pragma once

#include "znelectronicmappage_global.h"

#include <livestatetypes.h>

#include <QAbstractTableModel>
#include <QTimer>
#include <QVector>

// Follows znChannelLiveState(): its reports are gathered and the list is read again at most
// four times a second (a list the operator reads needs no more), and only reset when what it
// shows changed.
class ZNEMAPPAGE_EXPORT AlarmListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        TimeColumn,
        CameraColumn,
        AlarmColumn,
        StateColumn,
        ColumnCount
    };
    enum Role
    {
        AlarmIdRole = Qt::UserRole,
        ChannelIdRole,
        AcknowledgedRole,
    };

    explicit AlarmListModel(QObject* parent = nullptr);
    ~AlarmListModel() override;

    // Reads the active alarms now.
    void refresh();
    const ChannelAlarm& alarmAt(int row) const { return _alarms.at(row); }
    int unacknowledgedCount() const { return _unacknowledged; }
    // The camera's name as the maps show it, or its channel identifier.
    static QString cameraName(const QString& channelId);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The list was read again and differs from before.
    void alarmsChanged();

private:
    QVector<ChannelAlarm> _alarms;
    QVector<QString> _cameras;
    int _unacknowledged = 0;
    QTimer _refreshTimer;
};
