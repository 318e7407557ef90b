// The note over a picture map that says why its picture is not shown and what to do.
#pragma once

#include "znelectronicmappage_global.h"

#include <QLabel>
#include <QPointer>

#include <mappicture.h>

class EMapTreeNode;

// Follows one map node's picture: hidden while the picture decodes, when it is shown and for
// a map without a picture; otherwise shows what happened to the file and what to do. Floats
// over the bottom of its parent, centred, and lets mouse and drag events through to the map
// under it.
class ZNEMAPPAGE_EXPORT MapPictureNote : public QLabel
{
    Q_OBJECT

public:
    // parent: the widget the note floats over; it places itself whenever parent is resized.
    explicit MapPictureNote(QWidget* parent);
    ~MapPictureNote() override;

    // Follows node's picture from now on; null hides the note. node is not owned.
    void setMapNode(EMapTreeNode* node);
    // The note for a picture's status, or an empty text when there is nothing to say.
    static QString noteText(const MapPicture::Result& status);

private slots:
    void onMapNodePictureChanged();

public:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _update();
    void _place();

    // The tree destroys its nodes at its own time (reloads); never read a dead one.
    QPointer<EMapTreeNode> _node;
    int _preferredWidth = 0;
};
