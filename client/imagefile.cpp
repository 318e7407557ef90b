// Pictures written through a temporary file that replaces the target once complete.
#include "imagefile.h"

#include <QImage>
#include <QSaveFile>

bool ImageFile::save(const QImage& image, const QString& path, const char* format)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, format)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
