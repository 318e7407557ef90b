// The client's skin: images, the 4K flag, the scale of fixed sizes and the style sheet.
#pragma once

#include "znlogic_global.h"

#include <QPixmap>
#include <QSize>
#include <QString>

// The skin folder holds "default/" and "4k/" (images twice as large), each with
// "images/<group>/<file>" and "style.qss"; "default/images" also holds "<name>@2x.png" beside
// each image, drawn at twice its pixels. Its location: setting "skin/path", else the folder
// "skin" beside the application binary.
//
// One decision sizes the whole client: on a 4K screen without Qt's own scaling the doubled
// skin doubles every fixed size, image and font; where Qt scales (a device pixel ratio above
// 1, from the screen or QT_SCALE_FACTOR) the default skin is used in logical pixels and its
// images come in their "@2x" form, so nothing is scaled twice.
class ZNLOGIC_EXPORT SkinMgr
{
public:
    SkinMgr();

    // The image file of a skin group, e.g. ("MainFrame", "emap.png"). size: scaled to it
    // (ignoring the aspect ratio) when valid, the image's own size otherwise. index/count:
    // with count > 0 the image is a horizontal strip of count equal frames and frame index
    // is returned; -1, -1 for the whole image. A null pixmap when the file is missing.
    // Sizes are logical pixels: under Qt's scaling the pixmap holds imageRatio() times as
    // many pixels and says so in its devicePixelRatio(). Pixmaps are cached.
    QPixmap getPixmap(const QString& group, const QString& file, const QSize& size = QSize(),
                      int index = -1, int count = -1) const;
    // The current skin's image folder, ending in a separator.
    QString imagesFilePath() const;
    // The skin folder that holds "default/" and "4k/", ending in a separator.
    QString skinRootPath() const;
    // Whether the 4K skin is in use: setting "skin/4k" (true/false); unset, true when the
    // primary screen is 3840 pixels wide or more. Never while Qt scales the primary screen
    // (device pixel ratio above 1): that scaling already enlarges everything.
    bool b4kScreen() const;
    // 1, or 2 on the 4K skin: the factor of every fixed size, image and font in logical
    // pixels.
    int scale() const;
    // The device pixels per logical pixel of the skin's images: 2 when Qt scales the
    // application (the "@2x" images), else 1.
    int imageRatio() const;
    // The application style sheet of the current skin (its "style.qss"), with
    // "url(images/" resolved against the skin's image folder. Empty if there is none.
    QString styleSheet() const;

    // Forgets the cached folder, 4K flag, image ratio and pixmaps (after a settings or
    // screen change).
    void reload();

private:
    mutable int _is4k = -1;
    mutable int _imageRatio = -1;
    mutable QString _root;
};

// The process's skin; never null.
ZNLOGIC_EXPORT SkinMgr* znSkinMgr();
