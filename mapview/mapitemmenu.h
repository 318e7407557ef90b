// The context menu of a map's item or background, alike on picture and GIS maps: the entries
// a node offers in a state, the menu shown at a screen point, and the entries whose effect is
// the same on both map kinds.
#pragma once

#include "znelectronicmappage_global.h"

#include <zntypes.h>

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class EMapTreeNode;
class EMapView;

// A menu object is made for one right click and lives on the caller's stack; the menu it
// shows is a child of the view. Its node is held weakly: the menu and the rename dialog run
// event loops, during which the tree may delete or reload the node.
class ZNEMAPPAGE_EXPORT MapItemMenu : public QObject
{
    Q_OBJECT

public:
    enum Entry
    {
        NoEntry,
        LiveVideo,
        OpenMap,
        Properties,
        Rename,
        Delete,
        ZoomToFit,
        AddHotRegion,
        // A picture map on a GIS map, in the edit state (GisPlans).
        PlaceOnMap,
        PlaceByControlPoints,
        TakeOffMap
    };
    enum MapKind
    {
        PictureMap,
        GisMap
    };

    // The entries offered for node (null: the map's background) in state, in menu order.
    // Cameras offer live video, sub-maps and hot regions their map; the edit state adds
    // properties (the property panel shows only then), rename and delete. The background
    // offers zoom to fit on picture maps and, in the edit state, a hot region at the point.
    // On a GIS map a picture map in the edit state also offers to be placed on the map (when
    // it is not), placed by control points, and taken off (when it is placed).
    static QList<Entry> entriesFor(const EMapTreeNode* node, ZN::StateType state, MapKind kind);
    // The entry's text as the menu shows it.
    static QString entryText(Entry entry);

    // view: the map view showing node's map; not owned, may go away while the menu is open.
    // node: the item the menu is for, null for the background.
    MapItemMenu(EMapView* view, EMapTreeNode* node);
    ~MapItemMenu() override;

    // The item the menu is for; null for the background and once the node is destroyed.
    EMapTreeNode* node() const { return _node.data(); }
    // Whether the view, its map, its state and (unless null from the start) the node are
    // all still what they were when the menu was made.
    bool isCurrent() const;

    // Shows entries at screenPos and returns the one chosen: NoEntry when entries is empty,
    // the menu was closed without a choice, or the menu is no longer current afterwards.
    Entry exec(const QList<Entry>& entries, const QPoint& screenPos);

    // Carries out the entries that both map kinds handle alike: LiveVideo (the popup beside
    // iconOnScreen), OpenMap (notification 41), Properties (notification 39, which the
    // property panel follows) and Rename (a dialog, then the write the property panel's name
    // field makes). Returns false, doing nothing, for the other entries: they are the view's.
    bool run(Entry entry, const QRect& iconOnScreen);

    // The menu's object name, for finding it among the application's popups.
    static constexpr const char* s_objectName = "mapItemMenu";

private:
    void _rename();

    QPointer<EMapView> _view;
    QPointer<EMapTreeNode> _node;
    QPointer<EMapTreeNode> _map;
    bool _forNode;
    ZN::StateType _state;
};
