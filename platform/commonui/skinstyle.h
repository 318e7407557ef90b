// The client's widget style under its skin: the platform's style with every metric that the
// skin's style sheet leaves to it (icon sizes, indentation, frames, scroll bars, margins of
// layouts left at their defaults) grown by the skin's scale.
#pragma once

#include "zncommonui_global.h"

#include <QProxyStyle>

class QApplication;

// The doubled skin doubles the style sheet's pixels and the fixed sizes; what neither sets
// comes from the style, and this style doubles it too. With the default skin (also under Qt's
// own scaling) it changes nothing.
class ZNCOMMONUI_EXPORT SkinStyle : public QProxyStyle
{
    Q_OBJECT

public:
    SkinStyle();
    ~SkinStyle() override;

    // Styles the application with the current skin: this style under the skin's style sheet.
    // Before the first widget is created, as the client's start does.
    static void apply(QApplication* application);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    // How deep pixelMetric() is in calls to itself.
    mutable int _depth = 0;
};
