// The ready-drawn pieces of a picture map's items: SVG icons, haloed labels and badges.
#include "mapitempixmaps.h"

#include "livestatemark.h"

#include <emaptreenode.h>
#include <skinmgr.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextOption>

#include <cmath>

namespace {

// Bytes of haloed labels kept: several frames of a 4K screen full of labels.
constexpr int LabelCacheBytes = 48 * 1024 * 1024;
// Every insert passes bytesOf() as the cost, so the limit counts bytes: a badge of 26 by 26 device
// pixels costs 2704 and about 1550 of them fit.
constexpr int BadgeCacheBytes = 4 * 1024 * 1024;

// pixels counts device pixels. With the ratio set on the image, a painter opened on it works in
// logical pixels. The fill is needed because a new QImage starts with undefined contents.
QImage transparentImage(const QSize& pixels, qreal ratio)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// A pixmap's width and height are device pixels whatever its ratio, at 4 bytes each.
int bytesOf(const QPixmap& pixmap)
{
    return qMax(1, pixmap.width() * pixmap.height() * 4);
}

} // namespace

MapItemPixmaps::MapItemPixmaps() : _labels(LabelCacheBytes), _badges(BadgeCacheBytes) {}

MapItemPixmaps::~MapItemPixmaps() = default;

// The remembered icon size and ratio may stay: with _icons empty, the next icon() call draws anew
// anyway.
void MapItemPixmaps::clear()
{
    _renderers.clear();
    _icons.clear();
    _labels.clear();
    _badges.clear();
}

// Null when the kind has no usable SVG. That answer is stored too, so the disk is asked once per
// kind until clear(). _renderers owns the renderer, so the pointer must not be kept past clear().
QSvgRenderer* MapItemPixmaps::_rendererOf(int kind)
{
    auto it = _renderers.constFind(kind);
    if (it == _renderers.constEnd()) {
        std::shared_ptr<QSvgRenderer> renderer;
        QString file = EMapTreeNode::iconFile(kind);
        // The SVG is looked up under the PNG's name: "a.png" becomes "EMap/a.svg" below the skin's
        // image folder. A name with another ending leaves the renderer null.
        if (file.endsWith(QLatin1String(".png"))) {
            file.chop(4);
            const QString path = znSkinMgr()->imagesFilePath() + QStringLiteral("EMap/") + file +
                                 QStringLiteral(".svg");
            if (QFile::exists(path)) {
                renderer = std::make_shared<QSvgRenderer>(path);
                // A file that does not load counts as missing, so that icon() turns to its
                // fallback.
                if (!renderer->isValid())
                    renderer.reset();
            }
        }
        it = _renderers.insert(kind, renderer);
    }
    return it.value().get();
}

QPixmap MapItemPixmaps::icon(int kind, const QPixmap& fallback, const QSize& size, qreal ratio)
{
    // _icons is keyed by kind alone and so holds one size and ratio at a time; a change of either
    // drops them all. The fallback is not compared: the first result for a kind stays until then.
    if (size != _iconSize || ratio != _iconRatio) {
        _icons.clear();
        _iconSize = size;
        _iconRatio = ratio;
    }
    auto it = _icons.constFind(kind);
    if (it != _icons.constEnd())
        return it.value();
    // A side of 25 at ratio 2 gives 50 device pixels. The minimum of 1 keeps the image from being
    // null, which no painter could draw on.
    const QSize pixels(qMax(1, qRound(size.width() * ratio)),
                       qMax(1, qRound(size.height() * ratio)));
    QPixmap result;
    if (QSvgRenderer* renderer = _rendererOf(kind)) {
        // Ratio 1 here, because the SVG is rendered into a rectangle given in device pixels; the
        // real ratio is set on the result below.
        QImage image = transparentImage(pixels, 1);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        painter.end();
        result = QPixmap::fromImage(image);
    } else if (!fallback.isNull()) {
        result = fallback.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    result.setDevicePixelRatio(ratio);
    _icons.insert(kind, result);
    return result;
}

// The font is not part of the cache key, so a change of font needs clear() first. factor must be
// above 0, since the halo's step is divided by it.
QPixmap MapItemPixmaps::label(const QString& label, const QSizeF& size, const QFont& font,
                              double factor, qreal ratio, const QColor& colour)
{
    // The text comes last for two reasons: a "%1" inside it is not replaced by a later arg(), and
    // a "|" inside it cannot be mistaken for a separator. Factors equal to three decimals share
    // one pixmap.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(factor, 0, 'f', 3)
                            .arg(ratio)
                            .arg(colour.rgba())
                            .arg(label);
    if (const QPixmap* cached = _labels.object(key))
        return *cached;
    // For example, 80 by 20 units at factor 0.5 make 42 by 12 logical pixels with the margins, and
    // 84 by 24 device pixels at ratio 2. Rounding up keeps the last column and row.
    const QSizeF logical = size * factor + QSizeF(2 * HaloMargin, 2 * HaloMargin);
    const QSize pixels(qMax(1, int(std::ceil(logical.width() * ratio))),
                       qMax(1, int(std::ceil(logical.height() * ratio))));
    QImage image = transparentImage(pixels, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Translating before scaling keeps the margin in logical pixels; the other way round it would
    // shrink or grow with factor.
    painter.translate(HaloMargin, HaloMargin);
    painter.scale(factor, factor);
    painter.setFont(font);
    const QRectF rect(QPointF(0, 0), size);
    const QTextOption option(Qt::AlignLeft | Qt::AlignHCenter);
    // A light text gets a dark halo and a dark text a light one.
    const QColor halo =
        colour.lightness() > 128 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 220);
    painter.setPen(halo);
    // The halo's logical pixel in item units, as the painter is scaled: at factor 0.5 a step of 2
    // units.
    const double step = HaloMargin / factor;
    // Eight copies of the text, one towards each side and corner, form the halo. The text itself
    // must follow them to lie on top.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0)
                painter.drawText(rect.translated(dx * step, dy * step), label, option);
        }
    }
    painter.setPen(colour);
    painter.drawText(rect, label, option);
    painter.end();
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // Copied before the insert: the cache owns the pixmap from then on and deletes it at once if
    // it costs more than the whole limit.
    const QPixmap result = *pixmap;
    _labels.insert(key, pixmap, bytesOf(result));
    return result;
}

QPixmap MapItemPixmaps::badge(int count, int side, qreal ratio, int look)
{
    // Raised before the key is built, so that all smaller sides share one badge.
    side = qMax(side, 8);
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(count).arg(side).arg(ratio).arg(look);
    if (const QPixmap* cached = _badges.object(key))
        return *cached;
    const int pixels = qMax(1, qRound(side * ratio));
    QImage image = transparentImage(QSize(pixels, pixels), ratio);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Inset by 1 because half of the 1.5 wide pen, 0.75, lies outside the circle and would be cut
    // off at the image's edge.
    const QRectF circle(1, 1, side - 2, side - 2);
    painter.setPen(QPen(Qt::white, 1.5));
    // Amber, unlike any icon of the skin: a badge is never taken for a camera. Its worst
    // member's state shows as on the GIS map's clusters, and by a mark as on the items.
    const bool alarm = look == LiveStateMark::Alarm || look == LiveStateMark::AlarmAcknowledged;
    painter.setBrush(alarm                            ? QColor(230, 30, 30, 235)
                     : look == LiveStateMark::Offline ? QColor(110, 110, 110, 235)
                                                      : QColor(222, 110, 20, 235));
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setBold(true);
    const QString text = QString::number(count);
    // Up to four digits fit inside the circle.
    const double share = text.size() <= 2 ? 0.46 : text.size() == 3 ? 0.36 : 0.28;
    // At side 26 this gives 11 pixels for up to two digits, 9 for three and 7 for more.
    font.setPixelSize(qMax(6, int(side * share)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, text);
    if (alarm || look == LiveStateMark::Offline) {
        // Beside the number, where a mark sits on an icon: at the top right for an alarm, at
        // the bottom right when offline.
        const double mark = side * 0.42;
        LiveStateMark::paintSymbol(&painter,
                                   QRectF(side - mark, alarm ? 0 : side - mark, mark, mark),
                                   LiveStateMark::Look(look), true);
    }
    painter.end();
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // Copied before the insert for the same reason as in label().
    const QPixmap result = *pixmap;
    _badges.insert(key, pixmap, bytesOf(result));
    return result;
}
