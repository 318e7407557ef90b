// Sizing helpers of the client: fixed sizes, margins and spacing that follow the skin's scale.
#pragma once

#include "znlogic_global.h"

class QLayout;
class QWidget;

class ZNLOGIC_EXPORT ZnLogic
{
public:
    // Fixed sizes in pixels of the default skin, multiplied by SkinMgr::scale().
    // A null widget is ignored.
    static void setMyFixedHeight(QWidget* widget, int height);
    static void setMyFixedWidth(QWidget* widget, int width);
    static void setMyFixedSize(QWidget* widget, int width, int height);
    // A layout's margins and spacing in pixels of the default skin, multiplied likewise. A
    // null layout is ignored.
    static void setMyContentsMargins(QLayout* layout, int left, int top, int right, int bottom);
    static void setMySpacing(QLayout* layout, int spacing);
};
