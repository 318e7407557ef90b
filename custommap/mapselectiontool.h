// Several items of a picture map at once in the edit state: a rubber band, copy and paste.
#pragma once

#include "znelectronicmappage_global.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVector>

class CustomizeMapView;
class QAction;
class QRubberBand;

// In the edit state, on the view's viewport:
// - a left-button drag that starts on the empty map with Shift held selects the items it
//   touches, with Ctrl held adds them to the selection (without either a drag pans, as ever);
//   Ctrl+click on an item adds it to the selection or takes it out (the scene's own handling);
// - Ctrl+C copies the selected cameras, Ctrl+V places them on the shown map (this one or
//   another) where they were, each camera once per map: one already there is left out.
// Moving several selected items together and deleting them are the scene's; the undo history
// makes each of them one step.
class ZNEMAPPAGE_EXPORT MapSelectionTool : public QObject
{
    Q_OBJECT

public:
    // view: the owner (QObject parent), never null.
    explicit MapSelectionTool(CustomizeMapView* view);
    ~MapSelectionTool() override;

    // Copies the selected cameras; returns how many.
    int copySelected();
    // Places the copied cameras on the shown map; returns how many were placed.
    int paste();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Copied
    {
        QString channelId;
        QString name;
        QPointF position;
    };

    bool _editing() const;
    void _selectBand(const QRect& rect, bool add);

    CustomizeMapView* _view;
    QObject* _viewport;
    QRubberBand* _band = nullptr;
    QPoint _bandOrigin;
    bool _bandAdds = false;
    QAction* _copyAction;
    QAction* _pasteAction;
    // Shared by every map the view shows, and by the view's maps only.
    QVector<Copied> _copied;
};
