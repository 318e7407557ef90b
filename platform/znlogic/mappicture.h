// Decoding of map pictures with a bound on the memory a file may claim, safe on any thread.
#pragma once

#include "znlogic_global.h"

#include <QImage>
#include <QMetaType>
#include <QPixmap>
#include <QSize>
#include <QString>

class ZNLOGIC_EXPORT MapPicture
{
public:
    // What became of a picture file.
    enum Status
    {
        NoPicture,      // no path is set: the map has no picture
        Loading,        // decoding has not finished yet
        Decoded,        // image holds the picture
        NotFound,       // nothing exists at the path
        NotRegularFile, // a folder, a FIFO, a device or a socket: never opened
        NotReadable,    // exists, but cannot be opened for reading
        NotImage,       // opened, but in no format the client decodes
        Damaged,        // the format is known but decoding failed (truncated, corrupt)
        TooLarge,       // declares more decoded pixels than the limit allows
    };

    struct Result
    {
        Status status = NoPicture;
        QString path;    // the file that was read
        QImage image;    // null unless status is Decoded
        QSize size;      // the size the file declares, when it declares one
        int limitMB = 0; // the limit the file was checked against
    };

    // Reads the picture at path. Only regular files are opened, and opened so that a file
    // swapped for a FIFO meanwhile cannot block; the size is checked from the file's header
    // before anything is decoded, and no more than limitMB megabytes of decoded pixels are
    // ever allocated. Thread-safe: QImage only, no pixmaps.
    static Result read(const QString& path, int limitMB);

    // The picture at path as a pixmap, or a null pixmap for every failure of read(). GUI
    // thread only, and blocking: the map tree decodes on a worker instead (EMapTreeNode).
    static QPixmap load(const QString& path, int limitMB);

    // The size the picture at path declares in its header, read as read() opens files (never
    // decoding it); invalid when there is no picture there or the header tells no size.
    static QSize declaredSize(const QString& path);
};

Q_DECLARE_METATYPE(MapPicture::Result)
