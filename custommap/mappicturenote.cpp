// The note over a picture map whose picture cannot be shown.
#include "mappicturenote.h"

#include <emaptreenode.h>
#include <zntext.h>

#include <QEvent>

namespace {

// Beyond it the note wraps, so that it never covers the whole map.
constexpr int MaxWidth = 720;
// From the parent's edges.
constexpr int Margin = 20;

} // namespace

// Starts hidden and without a node; setMapNode() gives it something to say. The note sets its own
// geometry, so it watches the parent through an event filter to learn of every resize.
MapPictureNote::MapPictureNote(QWidget* parent) : QLabel(parent)
{
    // The style sheet below selects the note by this name: change both together, or the colours
    // and the border are lost.
    setObjectName(QStringLiteral("mapPictureNote"));
    // The note quotes a file path, and a path that looks like markup must show as it is written.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMargin(10);
    // Readable over any picture, and never in the way of the map's own gestures.
    setStyleSheet(QStringLiteral("#mapPictureNote { background: rgba(32, 36, 44, 220); "
                                 "color: #f5c542; border: 1px solid #f5c542; }"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent)
        parent->installEventFilter(this);
    hide();
}

MapPictureNote::~MapPictureNote() = default;

void MapPictureNote::setMapNode(EMapTreeNode* node)
{
    // The old node's connections go first: its later changes must not refresh the note, and
    // setting the same node twice must not connect it twice.
    if (_node)
        disconnect(_node, nullptr, this, nullptr);
    _node = node;
    if (node) {
        connect(node, &EMapTreeNode::pictureChanged, this,
                &MapPictureNote::onMapNodePictureChanged);
        connect(node, &EMapTreeNode::imagePathChanged, this,
                &MapPictureNote::onMapNodePictureChanged);
        // QPointer is already null when destroyed is emitted, so this last call finds no node and
        // hides the note.
        connect(node, &QObject::destroyed, this, &MapPictureNote::onMapNodePictureChanged);
    }
    _update();
}

// Builds two lines, what happened and what to do about it; _update() splits at the line break to
// measure each. The path goes in with the only arg() call of its string, so a "%1" in a file name
// stays as it is.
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

bool MapPictureNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    return QLabel::eventFilter(watched, event);
}

void MapPictureNote::onMapNodePictureChanged()
{
    _update();
}

void MapPictureNote::_update()
{
    const QString note = _node ? noteText(_node->pictureStatus()) : QString();
    // A wrapping label picks a narrow width of its own: a line each, up to a limit.
    int widest = 0;
    for (const QString& line : note.split(QLatin1Char('\n')))
        widest = qMax(widest, fontMetrics().horizontalAdvance(line));
    // With no frame, a widest line of 500 pixels gives 500 + 2 * 10 + 4 = 524; one of 800 gives
    // 824, is cut to 720 and wraps.
    _preferredWidth = qMin(widest + 2 * (margin() + frameWidth()) + 4, MaxWidth);
    setText(note);
    // Placed after setText(), since the height depends on the text, and before the note is shown,
    // so that it appears where it belongs.
    _place();
    setVisible(!note.isEmpty());
    raise();
}

void MapPictureNote::_place()
{
    const QWidget* area = parentWidget();
    if (!area)
        return;
    // In a parent 400 wide, a preferred 524 becomes 360, leaving 20 on each side; in one 30 wide
    // the difference is negative and the width stays at 1.
    const int width = qMax(1, qMin(_preferredWidth, area->width() - 2 * Margin));
    const int height = heightForWidth(width);
    setGeometry((area->width() - width) / 2, area->height() - Margin - height, width, height);
}
