// The client's skin: images, the 4K flag, the scale of fixed sizes and the style sheet.
#pragma once

#include "znlogic_global.h"

#include <QPixmap>
#include <QSize>
#include <QString>

// The skin folder holds "default/" and "4k/" (images twice as large), each with
// "images/<group>/<file>" and "style.qss". Its location: setting "skin/path", else the
// folder "skin" beside the application binary.
class ZNLOGIC_EXPORT SkinMgr
{
public:
    SkinMgr();

    // The image file of a skin group, e.g. ("MainFrame", "emap.png"). size: scaled to it
    // (ignoring the aspect ratio) when valid, the image's own size otherwise. index/count:
    // with count > 0 the image is a horizontal strip of count equal frames and frame index
    // is returned; -1, -1 for the whole image. A null pixmap when the file is missing.
    // Pixmaps are cached.
    QPixmap getPixmap(const QString& group, const QString& file, const QSize& size = QSize(),
                      int index = -1, int count = -1) const;
    // The current skin's image folder, ending in a separator.
    QString imagesFilePath() const;
    // The skin folder that holds "default/" and "4k/", ending in a separator.
    QString skinRootPath() const;
    // Whether the 4K skin is in use: setting "skin/4k" (true/false); unset, true when the
    // primary screen is 3840 pixels wide or more.
    bool b4kScreen() const;
    // 1, or 2 on the 4K skin: the factor of every fixed size.
    int scale() const;
    // The application style sheet of the current skin (its "style.qss"), with
    // "url(images/" resolved against the skin's image folder. Empty if there is none.
    QString styleSheet() const;

    // Forgets the cached folder, 4K flag and pixmaps (after a settings change).
    void reload();

private:
    mutable int _is4k = -1;
    mutable QString _root;
};

// The process's skin; never null.
ZNLOGIC_EXPORT SkinMgr* znSkinMgr();
