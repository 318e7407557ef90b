// The context menu of a picture map: what the entries do on a picture map.
#include "picturemapmenu.h"

#include "customizemapview.h"
#include "mapitemmenu.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"
#include "mygraphicsview.h"

#include <QAction>
#include <QMimeData>
#include <QPointer>

MyGraphicsItem* PictureMapMenu::itemAt(CustomizeMapView* view, const QPointF& scenePos)
{
    const QList<QGraphicsItem*> under = view->scene()->items(scenePos);
    for (QGraphicsItem* each : under) {
        if (auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each))
            return item->node() ? item : nullptr;
    }
    return nullptr;
}

void PictureMapMenu::popUp(CustomizeMapView* view, const QPointF& scenePos, const QPoint& screenPos)
{
    MyGraphicsScene* scene = view->scene();
    if (!scene->mapNode())
        return;
    QPointer<MyGraphicsItem> item = itemAt(view, scenePos);
    MapItemMenu menu(view, item ? item->node() : nullptr);
    QList<MapItemMenu::Entry> entries =
        MapItemMenu::entriesFor(menu.node(), view->state(), MapItemMenu::PictureMap);
    // A hot region dropped outside the plan would be refused too.
    if (!scene->sceneRect().contains(scenePos))
        entries.removeAll(MapItemMenu::AddHotRegion);
    // The item's icon now, before the menu's event loop: the view may scroll meanwhile, but
    // the popup then still goes beside where the operator pointed.
    const QRect icon = item ? view->iconOnScreen(item) : QRect(screenPos, QSize(1, 1));
    const MapItemMenu::Entry entry = menu.exec(entries, screenPos);
    if (entry == MapItemMenu::NoEntry || (menu.node() && !item))
        return;
    // The property panel shows the selected item's form; the item shows it is the one.
    if (entry == MapItemMenu::Properties)
        scene->selectItem(item);
    if (menu.run(entry, icon))
        return;
    switch (entry) {
    case MapItemMenu::Delete:
        // The toolbar's and the Delete key's path, with its question for a hot region.
        scene->selectItem(item);
        scene->deleteSelectedItems();
        break;
    case MapItemMenu::ZoomToFit:
        view->zoomToFitAction()->trigger();
        break;
    case MapItemMenu::AddHotRegion: {
        // Exactly what a drop of the hot-region template at the point does.
        QMimeData mime;
        mime.setData(QLatin1String(EMapView::s_itemTypeMimeFormat),
                     QByteArray::number(EMapTreeNode::KindHotRegion));
        QPointer<CustomizeMapView> guard = view;
        const DropItemResult result = view->buildDropItem(&mime, scenePos.x(), scenePos.y());
        if (guard && result.code == DropItemResult::DropCreated && result.node) {
            scene->addNodeItem(result.node);
            scene->update();
        }
        break;
    }
    default:
        break;
    }
}
