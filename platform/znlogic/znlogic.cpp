// Sizing helpers of the client: fixed sizes that follow the skin's scale.
#include "znlogic.h"

#include "skinmgr.h"

#include <QWidget>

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
