// The ready-drawn pieces of a picture map's items: icons at device size, haloed labels, badges.
#pragma once

#include "znelectronicmappage_global.h"

#include <QCache>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

class QSvgRenderer;

// Every piece is drawn once for the size and pixel ratio it is shown at and then only copied:
// a frame of a dense map draws hundreds of them.
class ZNEMAPPAGE_EXPORT MapItemPixmaps
{
public:
    MapItemPixmaps();
    ~MapItemPixmaps();

    // Forgets every piece (a new map: the skin may have changed).
    void clear();

    // The icon of kind at size logical pixels and ratio device pixels each: rendered from the
    // skin's SVG of the icon when there is one, else fallback scaled smoothly. Null for a
    // null fallback without an SVG.
    QPixmap icon(int kind, const QPixmap& fallback, const QSize& size, qreal ratio);
    // label laid out in a rectangle of size (item units) with font, drawn at factor logical
    // pixels per unit and ratio, in colour with a one-pixel halo of the opposite lightness so
    // that it reads on light and dark plans alike. Its top-left corner is one logical pixel
    // above and left of the rectangle's.
    QPixmap label(const QString& label, const QSizeF& size, const QFont& font, double factor,
                  qreal ratio, const QColor& colour);
    // A round badge of side logical pixels showing count, in the worst live look of the
    // items it stands for (LiveStateMark::Look): grey with the offline mark when one is
    // offline, red with the alarm mark when one has an alarm, amber otherwise.
    QPixmap badge(int count, int side, qreal ratio, int look = 0);

    // The margin around a label's rectangle that its halo takes, in logical pixels.
    static constexpr int HaloMargin = 1;

private:
    QSvgRenderer* _rendererOf(int kind);

    QHash<int, std::shared_ptr<QSvgRenderer>> _renderers;
    QHash<int, QPixmap> _icons;
    QSize _iconSize;
    qreal _iconRatio = 0;
    QCache<QString, QPixmap> _labels;
    QCache<QString, QPixmap> _badges;
};
