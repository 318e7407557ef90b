// Bounded decoding of map pictures.
#include "mappicture.h"

#include <QImage>
#include <QImageReader>

QPixmap MapPicture::load(const QString& path, int limitMB)
{
    if (path.isEmpty())
        return QPixmap();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return QPixmap();
    const qint64 limitBytes = qint64(qMax(1, limitMB)) * 1024 * 1024;
    const QSize size = reader.size();
    // A hostile or broken header can declare gigapixels; refuse before decoding.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > limitBytes)
        return QPixmap();
    // Qt's own guard covers formats whose size is only known while decoding.
    if (QImageReader::allocationLimit() != limitMB)
        QImageReader::setAllocationLimit(limitMB);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return QPixmap();
    return QPixmap::fromImage(std::move(image));
}
