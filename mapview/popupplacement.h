// Where a live-video popup goes: beside the icon that opened it, clear of the other popups,
// inside the screen.
#pragma once

#include "znelectronicmappage_global.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class ZNEMAPPAGE_EXPORT PopupPlacement
{
public:
    // The top-left corner, in the coordinates of the rectangles given, of a popup of size
    // popup next to anchor (the icon, on the screen): to its right, else to its left, below or
    // above, shifted along that side past the rectangles in taken (the popups already open),
    // and inside screen. When no place is free, the first one beside the icon that fits on the
    // screen, over other popups if it must; the icon itself is covered only when the popup
    // cannot fit on the screen beside it at all.
    static QPoint place(const QSize& popup, const QRect& anchor, const QVector<QRect>& taken,
                        const QRect& screen);

    // The space left between the icon and a popup, and between two popups.
    static constexpr int Gap = 8;
};
