// The scene of a picture map: the map's picture as background, one item per child node, and
// the map's gestures (drops, presses, double clicks, deletion).
#pragma once

#include "znelectronicmappage_global.h"

#include <QCache>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <emaptree.h>
#include <emaptreenode.h>

#include "livestatemark.h"
#include "mapitempixmaps.h"

#include <functional>
#include <vector>

class CustomizeMapView;
class MapFieldsOfView;
class MapGroupBadge;
class MapLiveStateOverlay;
class MyGraphicsItem;

// Level of detail: items whose icons overlap at the view's scale are hidden behind one
// MapGroupBadge per group (MapItemGroups decides), and labels that would cover other items
// are left out. The groups follow the scale, the selection and every change of the items. A
// camera in an alarm that waits for acknowledgement is never hidden in a group; a change of
// the live state moves only the items concerned in or out of their groups.
//
// The scene rectangle is the shown map's plan rectangle (EMapTreeNode::planRect), stretched
// over by its picture. A map stored before plans were kept gets the rectangle that this scene
// gave every map then: 0.8 of the view's size when the first map was shown. Nodes are held weakly:
// a destroyed map node clears the scene, and the item of a node that leaves the tree leaves the
// scene.
class ZNEMAPPAGE_EXPORT MyGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // view: the owning view (QObject parent); read for its state, size and graphics view and
    // called for notifications, drops and previews. Never null.
    explicit MyGraphicsScene(CustomizeMapView* view);
    ~MyGraphicsScene() override;

    // Shows node's children as items over its picture. Showing the map shown now again keeps
    // its items when there is one for every child at the child's position (the selection is
    // cleared), and rebuilds every item otherwise. When another map replaces the one shown
    // at a scale of 1 or more, the items that show on their own are kept out of the scene:
    // showing that map again puts them back, each brought up to its node (name, position, the
    // flags of the state now); items of nodes gone are deleted and the others are made anew.
    // Null only drops the connections to the shown map (clearMap empties).
    // fit, when given, runs once the scene rectangle is node's plan and before the items are
    // grouped (the view fits the plan there): a scale set meanwhile regroups nothing, and the
    // items are grouped once, at the scale the map shows at.
    void setMapNode(EMapTreeNode* node, const std::function<void()>& fit = {});
    // Deletes every item (and those kept) and forgets the map node.
    void clearMap();
    // The map shown now, or null (also once the tree has destroyed it).
    EMapTreeNode* mapNode() const { return _mapNode.data(); }
    // Whether a map has been shown, which fixes the rectangle of maps without a plan.
    bool isSceneRectFixed() const { return _sceneRectFixed; }

    // Creates the item of node with the flags of the current state at the node's position;
    // null does nothing. Returns the item (owned by the scene), or null.
    MyGraphicsItem* addNodeItem(EMapTreeNode* node);
    // Moves node's item to pos; in the edit state the item clamps it and writes it to node.
    void moveNodeItem(EMapTreeNode* node, QPointF pos);
    // The first item, in the scene's order, whose node has the channel identifier id (role 8);
    // null for an empty id or none. Owned by the scene.
    MyGraphicsItem* findItem(const QString& id) const;
    // The item of node, or null.
    MyGraphicsItem* itemOf(const EMapTreeNode* node) const;
    // Makes item the only selected item; null only deselects.
    void selectItem(MyGraphicsItem* item);
    // Adds items to the selection (those behind a group badge leave their group).
    void addToSelection(const QList<MyGraphicsItem*>& items);
    // Deletes the selected items and their nodes, asking before each hot region.
    void deleteSelectedItems();
    // Gives every item the flags of the view's current state and repaints.
    void updateItemFlags();
    // What a double click on item does: a map or hot region opens its map, a camera (outside
    // the edit state) its live video beside the icon. Null does nothing.
    void openItem(MyGraphicsItem* item);

    // The depth of the scene's index for a map of items items; each map shown gets its own.
    static int indexDepthFor(int items);

    // Flags of the items in the view's current state.
    QGraphicsItem::GraphicsItemFlags itemFlags() const;
    // The geometry width of a label measured with the labels' font (MyGraphicsItem::
    // measuredWidth). Each item keeps the width of its label, and the items of the map shown
    // before are kept, so a label is measured once per item rather than once per showing.
    int labelWidth(const QString& label);
    // node's icon (its IconRole, which follows its kind) scaled to 25 x 25, read once per
    // kind for each map shown: asking the skin costs more than drawing the icon.
    QPixmap iconFor(const EMapTreeNode* node);
    // The live state drawn over the items; owned by the scene, never null.
    MapLiveStateOverlay* liveStateOverlay() const { return _liveStateOverlay; }
    // The cameras' fields of view; owned by the scene, never null.
    MapFieldsOfView* fieldsOfView() const { return _fieldsOfView; }
    // The items' icons, labels and badges drawn for the sizes they show at.
    MapItemPixmaps& pixmaps() { return _pixmaps; }
    // The font labels are measured and drawn with (the view's, as of the last map shown).
    const QFont& labelFont() const { return _labelFont; }

    // The view's scale, which the groups and the items' drawn size follow (1 until told).
    double viewScale() const { return _viewScale; }
    // Regroups for scale; at maximal the view cannot zoom further and nothing is grouped,
    // so that every item can be reached.
    void setViewScale(double scale, bool maximal);
    // Recomputes the groups and the labels shown from the items as they are now.
    void regroup();
    // The badges of the groups now, owned by the scene.
    const std::vector<MapGroupBadge*>& badges() const { return _badges; }
    // Zooms the view in to the first level at which badge's group splits, centred on it; the
    // view changes once control returns to the event loop (the badge is replaced then).
    void zoomIntoGroup(const MapGroupBadge* badge);
    // The badge of a group of count items at side logical pixels.
    QPixmap badgePixmap(int count, int side, qreal ratio, LiveStateMark::Look look)
    {
        return _pixmaps.badge(count, side, ratio, look);
    }
    // The badge that stands for item now, or null when it shows alone.
    MapGroupBadge* badgeOf(const MyGraphicsItem* item);
    // The live state changed which items must show alone (an alarm waiting for its
    // acknowledgement): alone take theirs out of their groups, free may group again. Only
    // the groups concerned change; the next whole regrouping decides afresh.
    void updateKeptAlone(const std::vector<MyGraphicsItem*>& alone,
                         const std::vector<MyGraphicsItem*>& free);

private slots:
    void onMapNodeDestroyed();
    void onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType);
    void onEMapTreeNodeClicked(EMapTreeNode* node);
    void onEMapTreeNodeRemoved(EMapTreeNode* node);
    void onEMapTreeAboutToReload();

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    friend class MyGraphicsItem;

    // The items of the map shown before, out of the scene and owned by it, in the order they
    // were shown, with what their geometry was measured with. One map: going back to the map
    // before is the common step, and every kept item holds as much memory as a shown one.
    struct KeptItems
    {
        QPointer<EMapTreeNode> map;
        std::vector<MyGraphicsItem*> items;
        QFont font;
        int skinScale = 0;
    };

    void _disconnectMap();
    // Runs fit (if any) with the regrouping that a change of scale brings held back.
    void _fitBeforeGrouping(const std::function<void()>& fit);
    void _clearItems();
    // Takes the shown map's items that show on their own out of the scene into _kept
    // (replacing what it held) and deletes the rest; zoomed out it deletes them all.
    void _keepItems();
    // Deletes the kept items.
    void _dropKept();
    // The kept items of node (taken out of _kept), or none.
    KeptItems _takeKept(const EMapTreeNode* node);
    // Shows node's children: kept's items put back, brought up to their nodes; new ones for
    // the others. Grouped before they join the scene.
    void _showItemsOf(const EMapTreeNode* node, KeptItems kept);
    // A new item of node (connected, in _items), not in the scene yet.
    MyGraphicsItem* _newItem(EMapTreeNode* node, QGraphicsItem::GraphicsItemFlags flags);
    // Groups items and picks the labels shown. joining: the items in the map's order when
    // none of them is in the scene yet; they join it grouped. Null when all are in it.
    void _group(const std::vector<MyGraphicsItem*>& items,
                const std::vector<MyGraphicsItem*>* joining);
    void _followFont();
    // Measures the labels of waiting (items whose widths are not known), all at once when
    // there are many.
    void _measureLabels(const std::vector<MyGraphicsItem*>& waiting);
    void _removeItem(MyGraphicsItem* item);
    void _forgetItem(MyGraphicsItem* item);
    // Shows every item again without badges.
    void _dropGroups();
    void _dropBadges();
    // Whether the items are those of node's children, one each, at their positions.
    bool _itemsMatch(const EMapTreeNode* node) const;
    QGraphicsItem* _groupHolder();
    // Whether item is never grouped: selected, or its alarm waits for acknowledgement.
    bool _keptAlone(const MyGraphicsItem* item) const;
    // An item in an alarm that waits for acknowledgement is drawn above the badges.
    void _raiseIfAlarmed(MyGraphicsItem* item);
    // Shows item on its own, with its label when that covers nothing.
    void _showAlone(MyGraphicsItem* item);
    // Replaces badge by one for members (none for fewer than two: they show alone).
    void _replaceBadge(MapGroupBadge* badge, std::vector<MyGraphicsItem*> members);
    void _addBadge(std::vector<MyGraphicsItem*> members, const QPointF& centre);
    void _indexBadge(MapGroupBadge* badge);
    void _joinAGroup(MyGraphicsItem* item);
    QPixmap _backgroundFor(const QPixmap& picture, const QSize& deviceSize);
    QRectF _planRectFor(EMapTreeNode* node);
    void _followPosition(MyGraphicsItem* item, const EMapTreeNode* node);

    CustomizeMapView* _view;
    QPointer<EMapTreeNode> _mapNode;
    QPointer<EMapTree> _tree;
    bool _sceneRectFixed = false;
    // The rectangle of maps without a plan, fixed when the first map is shown.
    QRectF _unplannedRect;
    // One item per node, for the tree's per-node reports.
    QHash<const EMapTreeNode*, MyGraphicsItem*> _items;
    KeptItems _kept;
    QHash<int, QPixmap> _icons;
    MapItemPixmaps _pixmaps;
    QFont _labelFont;
    QFontMetrics _labelMetrics{QFont()};
    double _viewScale = 1;
    bool _groupingOff = false;
    // Set while every item goes at once: nothing is regrouped then.
    bool _clearing = false;
    bool _regroupQueued = false;
    bool _followingPosition = false;
    // Set while a map is being shown: the scale changes without a regrouping.
    bool _showingMap = false;
    std::vector<MapGroupBadge*> _badges;
    // Badges of groups a live change dissolved, hidden until a group needs one; deleted with
    // the others at the next regrouping.
    std::vector<MapGroupBadge*> _spareBadges;
    // The badge of each grouped item, made when first asked for after the groups changed.
    QHash<const MyGraphicsItem*, MapGroupBadge*> _badgeOfItem;
    bool _badgeOfItemKnown = false;
    // The parent of the grouped items, made on the first grouping; owned by the scene.
    QGraphicsItem* _holder = nullptr;
    // The picture scaled to the device size it was last drawn at.
    QPixmap _scaledBackground;
    qint64 _scaledBackgroundKey = 0;
    MapLiveStateOverlay* _liveStateOverlay;
    MapFieldsOfView* _fieldsOfView;
};
