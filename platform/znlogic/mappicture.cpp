// Bounded decoding of map pictures from regular files only.
#include "mappicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// QImageReader's allocation limit is process-wide; readers on several workers share it.
QMutex s_limitMutex;

// Opens path for reading if, at the moment it is opened, it is a regular file. A FIFO
// opened for reading waits for a writer, so the file is opened without waiting and checked
// through the open descriptor: what was checked is what is read.
MapPicture::Status openRegular(const QString& path, QFile* file)
{
    const QFileInfo info(path);
    if (!info.exists())
        return MapPicture::NotFound;
    if (!info.isFile())
        return MapPicture::NotRegularFile;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? MapPicture::NotFound : MapPicture::NotReadable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return MapPicture::NotRegularFile;
    }
    // Regular files never wait; blocking reads are what QFile expects.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return MapPicture::NotReadable;
    }
#else
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly))
        return MapPicture::NotReadable;
#endif
    return MapPicture::Decoded;
}

} // namespace

MapPicture::Result MapPicture::read(const QString& path, int limitMB)
{
    Result result;
    result.path = path;
    result.limitMB = qMax(1, limitMB);
    if (path.isEmpty())
        return result;
    QFile file;
    result.status = openRegular(path, &file);
    if (result.status != Decoded)
        return result;

    // The suffix is the first guess at the format, as when the reader opens a path itself.
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        result.status = NotImage;
        return result;
    }
    const qint64 limitBytes = qint64(result.limitMB) * 1024 * 1024;
    result.size = reader.size();
    // A hostile or broken header can declare gigapixels; refuse before decoding.
    if (result.size.isValid() &&
        qint64(result.size.width()) * result.size.height() * 4 > limitBytes) {
        result.status = TooLarge;
        return result;
    }
    // Qt's own guard covers formats whose size is only known while decoding.
    {
        QMutexLocker lock(&s_limitMutex);
        if (QImageReader::allocationLimit() != result.limitMB)
            QImageReader::setAllocationLimit(result.limitMB);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        result.status = Damaged;
        return result;
    }
    if (qint64(image.width()) * image.height() * 4 > limitBytes) {
        result.size = image.size();
        result.status = TooLarge;
        return result;
    }
    result.status = Decoded;
    result.image = std::move(image);
    return result;
}

QPixmap MapPicture::load(const QString& path, int limitMB)
{
    Result result = read(path, limitMB);
    if (result.status != Decoded)
        return QPixmap();
    return QPixmap::fromImage(std::move(result.image));
}

QSize MapPicture::declaredSize(const QString& path)
{
    if (path.isEmpty())
        return QSize();
    QFile file;
    if (openRegular(path, &file) != Decoded)
        return QSize();
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return QSize();
    const QSize size = reader.size();
    // Shown turned as its header asks, as read() decodes it.
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
               ? size.transposed()
               : size;
}
