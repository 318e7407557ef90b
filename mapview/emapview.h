// Common base of the page's two map views: the shown map node, its announcement, the
// notifications a view sends, the live-preview popup of a channel and the turning of a drop
// into a node of the shown map.
#pragma once

#include "dropitemresult.h"
#include "znelectronicmappage_global.h"

#include <iclientuielement.h>

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class EMapTreeNode;
class QMimeData;
struct __tagPzChannelParam;
struct __tagPzEMapInfo;
struct __tagPzEMapItemParam;

class ZNEMAPPAGE_EXPORT EMapView : public QFrame, public IClientUiElement
{
    Q_OBJECT

public:
    // The two drag payloads the views accept, both decimal text: the address of a
    // CTreeNodeInfo of the dragging process (the client's video tree), and a node kind (the
    // "Others" list). When a drag carries both, the first one decides.
    static constexpr const char* s_treeNodeMimeFormat = "pointer/CTreeNodeInfo";
    static constexpr const char* s_itemTypeMimeFormat = "int/itemType";

    explicit EMapView(QWidget* parent = nullptr);
    ~EMapView() override;

    // The map shown now, or null. Not owned: nodes belong to the map tree.
    // The shown map; null when none is shown or its node has been destroyed.
    EMapTreeNode* mapNode() const;

    // Shows mapNode (null: no map). The base records the node, emits mapShowed and sends
    // notification 39; overrides bring their display to the node first and call the base last.
    virtual void showMapNode(EMapTreeNode* mapNode);

    // Notification 39 (a node was selected), also with a null node.
    void notifyNodeSelected(EMapTreeNode* node);
    // Notification 40 (a node was deleted from the tree); nothing for a null node.
    void notifyNodeDeleted(EMapTreeNode* node);
    // Notification 41 (open this map), also with a null node.
    void notifyOpenMap(EMapTreeNode* node);

    // Opens a live-video popup for a channel node beside its icon, given on the screen
    // (PopupPlacement: never over the icon or another open popup, inside the screen); does
    // nothing for null or a node that is not a channel. The popup is a child window of this
    // view, registered with PreviewVideoWnd's popup list, and lives until the operator closes
    // it (its close button, or Esc) or the page clears the popups. Each call opens another
    // window. The point form stands for an icon of one pixel there.
    void openChannelPreview(EMapTreeNode* node, const QRect& iconOnScreen);
    void openChannelPreview(EMapTreeNode* node, const QPoint& pos);

    // Turns a drop at (x, y) onto the shown map into a node under it: scene coordinates on a
    // customized map, longitude and latitude in degrees on a GIS map. A channel becomes a
    // channel item, or is reported as DropExisting when the map has it already (the builder
    // never moves it); a hot-region template runs AddCustomizedMapDlg modally (this view is
    // its parent) and becomes a hot region unless the dialog is cancelled. Any other kind
    // gives DropCreated without a node. DropNothing, with nothing created, for: no shown
    // map, null or unknown data, a NaN or infinite position, text that is not a decimal
    // number, kind 0, a device-tree node that is not a channel or has no channel parameters,
    // a cancelled dialog, and a node the tree refuses.
    //
    // fromThisProcess: whether the drop event names a source widget, that is whether the drag
    // began in this process (QDropEvent::source() / QGraphicsSceneDragDropEvent::source()
    // not null); drop targets pass exactly that. A "pointer/CTreeNodeInfo" address is used
    // only then, and only when CTreeNodeInfo::fromAddress vouches for it as a live node;
    // otherwise the drop gives DropNothing. The default (false) never reads an address.
    DropItemResult buildDropItem(const QMimeData* mimeData, double x, double y,
                                 bool fromThisProcess = false);

    // The record buildDropItem hands to the map tree for a channel dropped at (x, y): zero
    // everywhere but a fresh GUID, the channel's identifier (at 96) and name (at 148) copied
    // byte for byte up to their NUL and cut, if need be, at a character boundary to fit with
    // their NUL, the item kind 4, and the position texts of Pz::positionText at 1300 and 1332.
    // x and y must be finite.
    static __tagPzEMapItemParam channelItemRecord(const __tagPzChannelParam& channel, double x,
                                                  double y);
    // The record of a hot region at (x, y): zero everywhere but a fresh GUID, "dsfdfd" at 96,
    // the map kind 1, the position texts at 660 and 692, imagePath at 728 and name at 1764
    // (tr("New region") when name is empty), as UTF-8 cut at a character boundary.
    static __tagPzEMapInfo hotRegionRecord(const QString& name, const QString& imagePath, double x,
                                           double y);

signals:
    void mapShowed(EMapTreeNode* mapNode);

private:
    DropItemResult _buildChannelItem(EMapTreeNode* map, const __tagPzChannelParam* channel,
                                     double x, double y);
    DropItemResult _buildHotRegion(EMapTreeNode* map, double x, double y);

    // Guarded: the tree destroys nodes on give-up and when a map is deleted with its
    // sub-maps, while a hidden view still holds its last map.
    QPointer<EMapTreeNode> _mapNode;
};
