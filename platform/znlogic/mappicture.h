// Decoding of map pictures with a bound on the memory a file may claim.
#pragma once

#include "znlogic_global.h"

#include <QPixmap>
#include <QString>

class ZNLOGIC_EXPORT MapPicture
{
public:
    // The picture at path, or a null pixmap when the file is missing, is not an image, is
    // truncated, or declares more than limitMB megabytes of decoded pixels. The size is
    // checked from the file's header before anything is decoded.
    static QPixmap load(const QString& path, int limitMB);
};
