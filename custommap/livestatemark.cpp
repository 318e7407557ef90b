// The marks of the live states and the texts that describe them.
#include "livestatemark.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {
constexpr qreal kMark = 11; // the mark's size in item pixels

const QColor kOnline(46, 184, 92);
const QColor kOffline(110, 110, 110);
const QColor kAlarm(230, 30, 30);

QPainterPath triangle(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

QString dateTimeText(const QDateTime& time)
{
    return QLocale().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

LiveStateMark::Look LiveStateMark::lookOf(const ChannelLiveState::Summary& summary)
{
    if (summary.unacknowledgedAlarms > 0)
        return Alarm;
    if (summary.activeAlarms > 0)
        return AlarmAcknowledged;
    if (summary.channels == 0)
        return Unknown;
    switch (summary.worst) {
    case ZnLive::State::Offline:
        return Offline;
    case ZnLive::State::Online:
        return Online;
    case ZnLive::State::Unknown:
        break;
    }
    return Unknown;
}

LiveStateMark::Look LiveStateMark::lookOf(const QString& channelId)
{
    if (channelId.isEmpty())
        return Unknown;
    // Asked for every item on every paint: no list is built unless the channel has alarms.
    ChannelLiveState* live = znChannelLiveState();
    const int seriousness = live->seriousness(channelId);
    if (seriousness > int(ZnLive::State::Offline))
        return Alarm;
    if (!live->alarms(channelId).isEmpty())
        return AlarmAcknowledged;
    switch (ZnLive::State(seriousness)) {
    case ZnLive::State::Online:
        return Online;
    case ZnLive::State::Offline:
        return Offline;
    case ZnLive::State::Unknown:
        break;
    }
    return Unknown;
}

QRectF LiveStateMark::markBounds(const QRectF& icon)
{
    // The marks lie inside the icon; a count reaches over the start of the label.
    return icon.adjusted(0, 0, 3 * kMark, 0);
}

void LiveStateMark::paintSymbol(QPainter* painter, const QRectF& r, Look look, bool lit)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    switch (look) {
    case Unknown:
        break;
    case Online:
        painter->setPen(QPen(Qt::white, 1.5));
        painter->setBrush(kOnline);
        painter->drawEllipse(r.adjusted(1, 1, -1, -1));
        break;
    case Offline: {
        painter->setPen(QPen(Qt::white, 1.5));
        painter->setBrush(kOffline);
        painter->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        const QRectF x =
            r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
        painter->drawLine(x.topLeft(), x.bottomRight());
        painter->drawLine(x.topRight(), x.bottomLeft());
        break;
    }
    case AlarmAcknowledged:
    case Alarm: {
        const bool filled = look == Alarm && lit;
        painter->setPen(QPen(filled ? Qt::white : kAlarm, 1.2));
        painter->setBrush(filled ? QBrush(kAlarm) : QBrush(Qt::white));
        painter->drawPath(triangle(r));
        painter->setPen(QPen(filled ? Qt::white : kAlarm, 1.6, Qt::SolidLine, Qt::FlatCap));
        const qreal cx = r.center().x();
        painter->drawLine(QPointF(cx, r.top() + r.height() * 0.32),
                          QPointF(cx, r.bottom() - r.height() * 0.32));
        painter->drawPoint(QPointF(cx, r.bottom() - r.height() * 0.16));
        break;
    }
    }
    painter->restore();
}

QPixmap LiveStateMark::symbol(Look look, int size, qreal devicePixelRatio, bool lit)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(&painter, QRectF(0, 0, size, size), look, lit);
    return pixmap;
}

namespace {
// The marks drawn over items, rendered once per look, phase and device scale: a map repaints
// thousands of them, and an antialiased shape costs many times a pixmap.
const QPixmap& markPixmap(LiveStateMark::Look look, bool lit, qreal scale)
{
    struct Cached
    {
        qreal scale = 0;
        QPixmap pixmap;
    };
    static Cached s_cache[LiveStateMark::Alarm + 1][2];
    Cached& cached = s_cache[look][lit ? 1 : 0];
    if (cached.scale != scale) {
        cached.scale = scale;
        cached.pixmap = LiveStateMark::symbol(look, int(kMark), scale, lit);
    }
    return cached.pixmap;
}

// The painter's scale from item to device pixels, in quarter steps.
qreal deviceScale(const QPainter* painter)
{
    const qreal world = painter->worldTransform().m11();
    const qreal device = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    return qBound(0.25, qRound(world * device * 4) / 4.0, 8.0);
}
} // namespace

void LiveStateMark::paint(QPainter* painter, const QRectF& icon, Look look, bool lit, int count)
{
    if (look == Unknown && count <= 0)
        return;
    if (painter->worldTransform().type() <= QTransform::TxScale) {
        _paintFast(painter, icon, look, lit, count);
        return;
    }
    // Inside the icon: an item repaints only its own bounds.
    const QRectF topRight(icon.right() - kMark, icon.top(), kMark, kMark);
    const QRectF bottomRight(icon.right() - kMark, icon.bottom() - kMark, kMark, kMark);
    if (look == Offline) {
        painter->fillRect(icon, QColor(40, 40, 40, 150));
        paintSymbol(painter, bottomRight, look, lit);
    } else if (look == Online) {
        paintSymbol(painter, bottomRight, look, lit);
    } else if (look == Alarm || look == AlarmAcknowledged) {
        if (look == Alarm && lit) {
            painter->save();
            painter->setPen(QPen(kAlarm, 2));
            painter->setBrush(QColor(230, 30, 30, 70));
            painter->drawRect(icon.adjusted(1, 1, -1, -1));
            painter->restore();
        }
        paintSymbol(painter, topRight, look, lit);
    }
    if (count > 0)
        _paintCount(painter, icon, count);
}

void LiveStateMark::_paintFast(QPainter* painter, const QRectF& icon, Look look, bool lit,
                               int count)
{
    const qreal scale = deviceScale(painter);
    const QRectF topRight(icon.right() - kMark, icon.top(), kMark, kMark);
    const QRectF bottomRight(icon.right() - kMark, icon.bottom() - kMark, kMark, kMark);
    if (look == Offline)
        painter->fillRect(icon, QColor(40, 40, 40, 150));
    if (look == Alarm && lit) {
        painter->save();
        painter->setPen(QPen(kAlarm, 2));
        painter->setBrush(QColor(230, 30, 30, 70));
        painter->drawRect(icon.adjusted(1, 1, -1, -1));
        painter->restore();
    }
    if (look != Unknown) {
        const bool top = look == Alarm || look == AlarmAcknowledged;
        painter->drawPixmap((top ? topRight : bottomRight).topLeft(),
                            markPixmap(look, look == Alarm ? lit : true, scale));
    }
    if (count > 0)
        _paintCount(painter, icon, count);
}

void LiveStateMark::_paintCount(QPainter* painter, const QRectF& icon, int count)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QString text = QString::number(count);
    QFont font = painter->font();
    font.setPixelSize(9);
    font.setBold(true);
    painter->setFont(font);
    const QRectF pill(icon.right() + 1, icon.top(), 5 + 6 * text.size(), kMark);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kAlarm);
    painter->drawRoundedRect(pill, kMark / 2, kMark / 2);
    painter->setPen(Qt::white);
    painter->drawText(pill, Qt::AlignCenter, text);
    painter->restore();
}

void LiveStateMark::paintFocus(QPainter* painter, const QRectF& icon)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(255, 214, 0), 3));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(icon.adjusted(1.5, 1.5, -1.5, -1.5));
    painter->restore();
}

QString LiveStateMark::stateText(const ChannelStatus& status)
{
    switch (status.state) {
    case ZnLive::State::Online:
        return tr("online");
    case ZnLive::State::Offline:
        return status.reason.isEmpty() ? tr("offline") : tr("offline (%1)").arg(status.reason);
    case ZnLive::State::Unknown:
        break;
    }
    return tr("unknown");
}

QString LiveStateMark::summaryText(const ChannelLiveState::Summary& summary)
{
    QStringList parts;
    if (summary.activeAlarms > 0)
        parts << QStringLiteral("\u26A0%1").arg(summary.activeAlarms);
    if (summary.offline > 0)
        parts << QStringLiteral("\u2715%1").arg(summary.offline);
    return parts.join(QLatin1Char(' '));
}

QString LiveStateMark::channelToolTip(const QString& name, const QString& channelId)
{
    ChannelLiveState* live = znChannelLiveState();
    const ChannelStatus status = live->status(channelId);
    QStringList lines;
    lines << name << tr("Channel: %1").arg(channelId) << tr("State: %1").arg(stateText(status));
    if (status.since.isValid())
        lines << tr("Since: %1").arg(dateTimeText(status.since));
    const QVector<ChannelAlarm> alarms = live->alarms(channelId);
    if (!alarms.isEmpty()) {
        const ChannelAlarm& latest = alarms.first();
        lines << tr("Latest alarm: %1 (%2)").arg(latest.text, dateTimeText(latest.time));
        if (latest.acknowledged)
            lines << tr("Acknowledged");
    }
    return lines.join(QLatin1Char('\n'));
}

QString LiveStateMark::mapToolTip(const QString& name, const ChannelLiveState::Summary& summary)
{
    QStringList lines;
    lines << name << tr("Cameras: %1").arg(summary.channels)
          << tr("Offline: %1").arg(summary.offline)
          << tr("Active alarms: %1").arg(summary.activeAlarms);
    if (summary.unacknowledgedAlarms > 0)
        lines << tr("Unacknowledged: %1").arg(summary.unacknowledgedAlarms);
    return lines.join(QLatin1Char('\n'));
}
