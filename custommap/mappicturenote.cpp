// The note over a picture map whose picture cannot be shown.
#include "mappicturenote.h"

#include <emaptreenode.h>
#include <zntext.h>

MapPictureNote::MapPictureNote(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("mapPictureNote"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMargin(10);
    // Readable over any picture, and never in the way of the map's own gestures.
    setStyleSheet(QStringLiteral("#mapPictureNote { background: rgba(32, 36, 44, 220); "
                                 "color: #f5c542; border: 1px solid #f5c542; }"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

MapPictureNote::~MapPictureNote() = default;

void MapPictureNote::setMapNode(EMapTreeNode* node)
{
    if (_node)
        disconnect(_node, nullptr, this, nullptr);
    _node = node;
    if (node) {
        connect(node, &EMapTreeNode::pictureChanged, this,
                &MapPictureNote::onMapNodePictureChanged);
        connect(node, &EMapTreeNode::imagePathChanged, this,
                &MapPictureNote::onMapNodePictureChanged);
        connect(node, &QObject::destroyed, this, &MapPictureNote::onMapNodePictureChanged);
    }
    _update();
}

QString MapPictureNote::noteText(const MapPicture::Result& status)
{
    // A path read from a file can be of any length; the note shows where it begins.
    const QString path = ZnText::displayPrefix(status.path);
    switch (status.status) {
    case MapPicture::NotFound:
        return tr("Picture not found: %1").arg(path) + QLatin1Char('\n') +
               tr("Put the file back, or choose another picture in the map's properties.");
    case MapPicture::NotRegularFile:
        return tr("Picture is not a regular file: %1").arg(path) + QLatin1Char('\n') +
               tr("Choose a picture file in the map's properties.");
    case MapPicture::NotReadable:
        return tr("Picture not readable: %1").arg(path) + QLatin1Char('\n') +
               tr("Let the client read the file, or choose another picture in the map's "
                  "properties.");
    case MapPicture::NotImage:
        return tr("Picture is not an image: %1").arg(path) + QLatin1Char('\n') +
               tr("Choose a PNG, JPEG, BMP, GIF or SVG picture in the map's properties.");
    case MapPicture::Damaged:
        return tr("Picture is damaged: %1").arg(path) + QLatin1Char('\n') +
               tr("Choose a PNG, JPEG, BMP, GIF or SVG picture in the map's properties.");
    case MapPicture::TooLarge:
        return tr("Picture too large: %1×%2, the limit is %3 MB (setting map/pictureLimitMB)")
                   .arg(status.size.width())
                   .arg(status.size.height())
                   .arg(status.limitMB) +
               QLatin1Char('\n') +
               tr("Choose a smaller picture in the map's properties, or raise the limit.");
    case MapPicture::NoPicture:
    case MapPicture::Loading:
    case MapPicture::Decoded:
        break;
    }
    return QString();
}

void MapPictureNote::onMapNodePictureChanged()
{
    _update();
}

void MapPictureNote::_update()
{
    const QString note = _node ? noteText(_node->pictureStatus()) : QString();
    setText(note);
    setVisible(!note.isEmpty());
}
