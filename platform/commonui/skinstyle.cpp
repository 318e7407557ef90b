// The client's widget style under its skin.
#include "skinstyle.h"

#include <skinmgr.h>

#include <QApplication>

SkinStyle::SkinStyle() = default;

SkinStyle::~SkinStyle() = default;

void SkinStyle::apply(QApplication* application)
{
    // The application owns the style it is given.
    QApplication::setStyle(new SkinStyle);
    application->setStyleSheet(znSkinMgr()->styleSheet());
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const
{
    // The platform's style derives some metrics from others, asked of this style again (an
    // icon size of a line edit from the small icon size): only the outermost call scales.
    ++_depth;
    const int pixels = QProxyStyle::pixelMetric(metric, option, widget);
    --_depth;
    return _depth == 0 ? pixels * znSkinMgr()->scale() : pixels;
}
