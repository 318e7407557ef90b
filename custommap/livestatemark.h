// How a live state looks on the maps: the marks drawn over item icons and the texts that
// describe a channel's or a map's live situation.
#pragma once

#include "znelectronicmappage_global.h"

#include <channellivestate.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Every look has its own shape, so that it reads without colour: online a filled dot,
// offline a veil over the icon and a crossed disc, an alarm a triangle with "!" (filled
// and framed while unacknowledged, and flashing; hollow once acknowledged). Unknown is the
// plain icon: nothing is claimed about the channel.
class ZNEMAPPAGE_EXPORT LiveStateMark
{
    Q_DECLARE_TR_FUNCTIONS(LiveStateMark)

public:
    enum Look
    {
        Unknown,
        Online,
        Offline,
        AlarmAcknowledged,
        Alarm, // at least one unacknowledged alarm
    };

    static Look lookOf(const ChannelLiveState::Summary& summary);
    // A channel's look in znChannelLiveState().
    static Look lookOf(const QString& channelId);
    static bool flashes(Look look) { return look == Alarm; }

    // Draws look over icon (the icon's rectangle in the painter's coordinates). lit: the
    // phase of the flashing (an unlit alarm keeps its shape without the red frame). count,
    // when above zero, is written beside the mark (the active alarms of a hot region).
    static void paint(QPainter* painter, const QRectF& icon, Look look, bool lit, int count = 0);
    // The mark alone, filling r (a tree row, a button, a list).
    static void paintSymbol(QPainter* painter, const QRectF& r, Look look, bool lit);
    static QPixmap symbol(Look look, int size, qreal devicePixelRatio = 1, bool lit = true);
    // The ring around an item that "Show on map" points at, in its lit phase.
    static void paintFocus(QPainter* painter, const QRectF& icon);
    // The rectangle paint() and paintFocus() may draw in, for an icon rectangle.
    static QRectF markBounds(const QRectF& icon);

    // "online", "offline (reason)", "unknown", in the operator's language.
    static QString stateText(const ChannelStatus& status);
    // A short text of a roll-up for a tree row or a breadcrumb button: the active alarms
    // and the offline channels, e.g. "⚠2 ✕1"; empty when there is nothing to say.
    static QString summaryText(const ChannelLiveState::Summary& summary);
    // The tooltip of a channel: name, channel identifier, state, since when, latest alarm.
    static QString channelToolTip(const QString& name, const QString& channelId);
    // The tooltip of a map or hot region: its name and the roll-up of its channels.
    static QString mapToolTip(const QString& name, const ChannelLiveState::Summary& summary);

private:
    // paint() for a painter that only scales: the marks as pixmaps made for its scale.
    static void _paintFast(QPainter* painter, const QRectF& icon, Look look, bool lit, int count);
    static void _paintCount(QPainter* painter, const QRectF& icon, int count);
};
