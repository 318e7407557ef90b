// The list model of the active alarms.
#include "alarmlistmodel.h"

#include "livestatemark.h"
#include "livestaterollup.h"

#include <channellivestate.h>
#include <zntext.h>

#include <QFont>
#include <QLocale>

namespace {
constexpr int kRefreshMs = 250;

// Compares position by position, so the same alarms in another order count as a different list. An
// acknowledgement alone also makes a difference, since it changes the row's font, mark and state
// text.
bool sameList(const QVector<ChannelAlarm>& a, const QVector<ChannelAlarm>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].acknowledged != b[i].acknowledged ||
            a[i].text != b[i].text || a[i].time != b[i].time || a[i].severity != b[i].severity)
            return false;
    }
    return true;
}
} // namespace

AlarmListModel::AlarmListModel(QObject* parent) : QAbstractTableModel(parent)
{
    _refreshTimer.setSingleShot(true);
    _refreshTimer.setInterval(kRefreshMs);
    connect(&_refreshTimer, &QTimer::timeout, this, &AlarmListModel::refresh);
    // qOverload<> picks the start() without arguments, which uses the interval set above.
    connect(znChannelLiveState(), &ChannelLiveState::channelsChanged, &_refreshTimer,
            qOverload<>(&QTimer::start));
    // A new alarm or an acknowledgement made here shows at once.
    connect(znChannelLiveState(), &ChannelLiveState::alarmRaised, this, &AlarmListModel::refresh);
    connect(znChannelLiveState(), &ChannelLiveState::alarmAcknowledged, this,
            &AlarmListModel::refresh);
    // Fills the model before anything can be connected to it: the alarmsChanged() of this first
    // read reaches nobody, so an owner has to read unacknowledgedCount() itself after
    // construction.
    refresh();
}

AlarmListModel::~AlarmListModel() = default;

QString AlarmListModel::cameraName(const QString& channelId)
{
    // A channel may be placed more than once; the first placement gives the name.
    const QVector<EMapTreeNode*> placed = znLiveStateRollup()->placements(channelId);
    return placed.isEmpty() ? channelId : ZnText::displayPrefix(placed.first()->name());
}

void AlarmListModel::refresh()
{
    // Gathered reports may still be waiting: the list read now covers them.
    _refreshTimer.stop();
    QVector<ChannelAlarm> alarms = znChannelLiveState()->activeAlarms();
    // A reset makes attached views drop their selection and current row, so an equal list leaves
    // the model untouched and sends no signal.
    if (sameList(alarms, _alarms))
        return;
    beginResetModel();
    // Rows keep the order in which activeAlarms() delivers them; nothing is sorted here. _cameras
    // is rebuilt in the same order, because data() looks up both lists by the same row.
    _alarms = std::move(alarms);
    _cameras.clear();
    _cameras.reserve(_alarms.size());
    _unacknowledged = 0;
    // as_const keeps the loop from detaching the implicitly shared vector.
    for (const ChannelAlarm& alarm : std::as_const(_alarms)) {
        _cameras.append(cameraName(alarm.channelId));
        if (!alarm.acknowledged)
            ++_unacknowledged;
    }
    endResetModel();
    // Sent after the reset has ended, so that receivers already find the new rows and the new
    // count.
    emit alarmsChanged();
}

int AlarmListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent, which is a cell, has none.
    return parent.isValid() ? 0 : int(_alarms.size());
}

int AlarmListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _alarms.size())
        return QVariant();
    const ChannelAlarm& alarm = _alarms.at(index.row());
    switch (role) {
    case AlarmIdRole:
        return alarm.id;
    case ChannelIdRole:
        return alarm.channelId;
    case AcknowledgedRole:
        return alarm.acknowledged;
    case Qt::FontRole:
        // An empty variant leaves acknowledged rows in the view's own font.
        if (!alarm.acknowledged) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    case Qt::DecorationRole:
        if (index.column() == TimeColumn)
            return LiveStateMark::symbol(
                alarm.acknowledged ? LiveStateMark::AlarmAcknowledged : LiveStateMark::Alarm, 12);
        return QVariant();
    case Qt::ToolTipRole:
        return LiveStateMark::channelToolTip(_cameras.at(index.row()), alarm.channelId);
    case Qt::DisplayRole:
        // Only the display role goes on to the choice by column below.
        break;
    default:
        return QVariant();
    }
    switch (index.column()) {
    case TimeColumn:
        // The date is not shown: 22:30:05 UTC reads 00:30:05 on a machine two hours ahead, with no
        // sign of the new day.
        return QLocale().toString(alarm.time.toLocalTime(), QStringLiteral("HH:mm:ss"));
    case CameraColumn:
        return _cameras.at(index.row());
    case AlarmColumn:
        // An alarm without text shows its type instead.
        return ZnText::displayPrefix(alarm.text.isEmpty() ? alarm.type : alarm.text);
    case StateColumn:
        return alarm.acknowledged ? tr("Acknowledged") : tr("New");
    default:
        return QVariant();
    }
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case TimeColumn:
        return tr("Time");
    case CameraColumn:
        return tr("Camera");
    case AlarmColumn:
        return tr("Alarm");
    case StateColumn:
        return tr("State");
    default:
        return QVariant();
    }
}
