// Sizing helpers of the client: fixed sizes, margins and spacing that follow the skin's scale.
#include "znlogic.h"

#include "skinmgr.h"

#include <QLayout>
#include <QWidget>

// The scale is read once, at the call, and nothing is remembered: after a scale change the caller
// must call again. At scale 2, a height of 30 becomes 60.
void ZnLogic::setMyFixedHeight(QWidget* widget, int height)
{
    if (widget)
        widget->setFixedHeight(height * znSkinMgr()->scale());
}

void ZnLogic::setMyFixedWidth(QWidget* widget, int width)
{
    if (widget)
        widget->setFixedWidth(width * znSkinMgr()->scale());
}

void ZnLogic::setMyFixedSize(QWidget* widget, int width, int height)
{
    if (widget)
        widget->setFixedSize(width * znSkinMgr()->scale(), height * znSkinMgr()->scale());
}

void ZnLogic::setMyContentsMargins(QLayout* layout, int left, int top, int right, int bottom)
{
    // Held as an int, so the four margins share one whole factor: at 2, a left margin of 4 becomes
    // 8.
    const int scale = znSkinMgr()->scale();
    if (layout)
        layout->setContentsMargins(left * scale, top * scale, right * scale, bottom * scale);
}

void ZnLogic::setMySpacing(QLayout* layout, int spacing)
{
    // On a QGridLayout this sets both the horizontal and the vertical spacing.
    if (layout)
        layout->setSpacing(spacing * znSkinMgr()->scale());
}
