// Where a live-video popup goes: beside the icon that opened it, clear of the other popups,
// inside the screen.
#include "popupplacement.h"

#include <algorithm>

namespace {
// The sides of the icon, in the order they are tried.
enum class Side
{
    Right,
    Left,
    Below,
    Above,
};

constexpr Side kSides[] = {Side::Right, Side::Left, Side::Below, Side::Above};

// The popup's rectangle on side at shift step (0, 1, -1, 2, -2, … along the side), or an
// empty rectangle when that side has no room across it.
QRect candidate(Side side, int step, const QSize& popup, const QRect& anchor, const QRect& screen)
{
    const int gap = PopupPlacement::Gap;
    QRect rect(QPoint(), popup);
    const bool horizontal = side == Side::Right || side == Side::Left;
    if (horizontal) {
        const int x =
            side == Side::Right ? anchor.right() + 1 + gap : anchor.left() - gap - popup.width();
        rect.moveTo(x, anchor.top() + step * (popup.height() + gap));
        if (rect.left() < screen.left() || rect.right() > screen.right())
            return QRect();
        // Kept on the screen along the side, which may push it next to the icon's end.
        rect.moveTop(std::clamp(rect.top(), screen.top(),
                                std::max(screen.top(), screen.bottom() - popup.height() + 1)));
    } else {
        const int y =
            side == Side::Below ? anchor.bottom() + 1 + gap : anchor.top() - gap - popup.height();
        rect.moveTo(anchor.left() + step * (popup.width() + gap), y);
        if (rect.top() < screen.top() || rect.bottom() > screen.bottom())
            return QRect();
        rect.moveLeft(std::clamp(rect.left(), screen.left(),
                                 std::max(screen.left(), screen.right() - popup.width() + 1)));
    }
    return rect;
}

bool clearOf(const QRect& rect, const QVector<QRect>& taken)
{
    return std::none_of(taken.begin(), taken.end(),
                        [&rect](const QRect& other) { return other.intersects(rect); });
}

// 0, 1, -1, 2, -2, …
int stepAt(int index)
{
    return index % 2 ? (index + 1) / 2 : -(index / 2);
}
} // namespace

QPoint PopupPlacement::place(const QSize& popup, const QRect& anchor, const QVector<QRect>& taken,
                             const QRect& screen)
{
    const int across = std::max(1, std::max(screen.width(), screen.height()) /
                                       std::max(1, std::min(popup.width(), popup.height())));
    const int steps = 2 * across + 1;
    QRect fallback;
    for (const Side side : kSides) {
        for (int i = 0; i < steps; ++i) {
            const QRect rect = candidate(side, stepAt(i), popup, anchor, screen);
            if (rect.isEmpty() || rect.intersects(anchor))
                continue;
            if (clearOf(rect, taken))
                return rect.topLeft();
            if (fallback.isNull())
                fallback = rect;
        }
    }
    if (!fallback.isNull())
        return fallback.topLeft();
    // No room beside the icon at all: on the screen, as near the icon as it fits.
    const int x = std::clamp(anchor.right() + 1 + Gap, screen.left(),
                             std::max(screen.left(), screen.right() - popup.width() + 1));
    const int y = std::clamp(anchor.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() - popup.height() + 1));
    return QPoint(x, y);
}
