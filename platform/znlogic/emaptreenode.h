// A node of the client's map tree: a customized map, a GIS map, a hot region or a channel item.
#pragma once

#include "emapfieldofview.h"
#include "emapplanplacement.h"
#include "mappicture.h"
#include "znlogic_global.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVector>

class EMapTree;
template <typename T>
class QFutureWatcher;

// Nodes belong to their EMapTree: never delete one yourself. A removed node is destroyed
// with deleteLater(), so a pointer stays valid until the event loop runs again; keep a
// QPointer<EMapTreeNode> for anything held across events.
class ZNLOGIC_EXPORT EMapTreeNode : public QObject
{
    Q_OBJECT

public:
    enum Kind
    {
        KindRoot = 0,
        KindCustomizedMap = 2,
        KindGisMap = 3,
        KindHotRegion = 4,
        KindChannel = 6,
    };

    enum Role
    {
        PositionRole = 0,       // QPointF: scene point, or longitude/latitude (GIS centre)
        KindRole = 1,           // int, Kind
        IconRole = 2,           // QPixmap from the skin by kind
        PictureRole = 3,        // QPixmap decoded from the image path, cached; null until decoded
        DisplayNameRole = 5,    // QString
        PropertyWidgetRole = 7, // qulonglong address of a new QWidget the caller owns; 0 if none
        ChannelIdRole = 8,      // QString
        GuidRole = 9,           // QString
        ZoomRole = 11,          // int, GIS zoom level
        ImagePathRole = 32,     // QString, picture file of a customized map or hot region
        DescriptionRole = 33,   // QString
        ExtraTextRole = 34,     // QString, a GIS map's extra text
        // EMapPlanPlacement of a hot region of a GIS map (EMapTree::canPlace).
        PlanPlacementRole = 35,
        // A channel's field of view (EMapFieldOfView's units and limits); values outside
        // the limits or not finite are refused.
        FovDirectionRole = 40, // double, degrees clockwise from up / north, 0 to below 360
        FovAngleRole = 41,     // double, opening angle in degrees
        FovRangeRole = 42,     // double, scene units on a picture map, metres on a GIS map
        // bool, a map's: whether its cameras' fields of view are drawn.
        FieldsOfViewShownRole = 43,
    };

    // The node's value for a role; an invalid QVariant for a role it does not have.
    QVariant data(int role) const;
    // Stores a value. A changed value emits the node's signal for it and the tree's
    // dataChanged(node, 0), and sets the tree's unsaved-changes flag. Returns false for
    // a role that cannot be written (kind, icon, picture, property widget, GUID) or a
    // value of the wrong type.
    bool setData(int role, const QVariant& value);

    // Children in display order. The flag is reserved and ignored; callers pass false.
    const QVector<EMapTreeNode*>& childs(bool reserved = false) const;
    // The parent, or null for a top-level map, the root and a node outside the tree.
    EMapTreeNode* parentNode() const
    {
        return _parent && _parent->_kind != KindRoot ? _parent : nullptr;
    }
    // Position among the parent's children, -1 outside the tree.
    int row() const { return _row; }
    // The tree that owns the node.
    EMapTree* tree() const { return _tree; }

    int kind() const { return _kind; }
    // The skin image (group "EMap") that IconRole shows for kind, e.g. "channel.png"; empty
    // for a kind without one. The skin may hold an SVG of the same name beside it.
    static QString iconFile(int kind);
    bool isMap() const
    {
        return _kind == KindCustomizedMap || _kind == KindGisMap || _kind == KindHotRegion;
    }
    const QString& guid() const { return _guid; }
    const QString& name() const { return _name; }
    const QString& channelId() const { return _channelId; }
    const QString& imagePath() const { return _imagePath; }
    const QString& description() const { return _description; }
    const QString& extraText() const { return _extraText; }
    QPointF position() const { return _position; }
    int zoom() const { return _zoom; }
    // A channel's field of view (every other kind keeps the defaults).
    const EMapFieldOfView& fieldOfView() const { return _fov; }
    // A map's: whether the fields of view of its cameras are drawn. Off until turned on: the
    // cameras of a map made before fields of view were kept all face up, which says nothing.
    bool fieldsOfViewShown() const { return _fovShown; }
    // The plan rectangle of a picture map, in scene units: the rectangle its picture is
    // stretched over and its items' positions refer to. Null until the map has one
    // (EMapTree::adoptPlanRect); always null for GIS maps and items.
    QRectF planRect() const { return _planRect; }
    // Where a picture map lies on the GIS map that is its parent (EMapTree::setPlanPlacement);
    // null when it is not placed, and for every other node.
    EMapPlanPlacement planPlacement() const { return _placement; }
    // The picture file with a relative path resolved next to the database.
    QString picturePath() const;

    // The map picture: null when there is none, when it cannot be decoded, and while it is
    // being decoded. Never blocks: the first call for an image path starts decoding on a
    // worker thread, and pictureChanged() follows when it is done. Decoded once per image
    // path and kept until the path changes.
    QPixmap picture() const;
    // What became of the picture, without its image: MapPicture::Loading until
    // pictureChanged(), MapPicture::NoPicture without a path. Starts decoding as picture()
    // does.
    MapPicture::Result pictureStatus() const;
    // Forgets a picture that could not be shown (missing, unreadable, not an image, ...), so
    // that the next picture() reads the file again, as when a map is shown anew after its
    // file was mended. A decoded picture stays.
    void retryPicture();
    // Reports a click on the node, as the left bar does for a click in its tree: emits
    // clicked(), then the tree's nodeClicked() (the picture map listens there). Emitting
    // clicked() alone reaches only the node's own listeners.
    void announceClick();

signals:
    void clicked();
    void displayNameChanged(EMapTreeNode* node, const QString& name);
    void imagePathChanged(EMapTreeNode* node);
    void centerAndZoomChanged(EMapTreeNode* node, const QPointF& center, int zoom);
    // Our own: the position of an item or hot region changed.
    void positionChanged(EMapTreeNode* node, const QPointF& position);
    // Our own: a channel's direction, opening angle or range changed.
    void fieldOfViewChanged(EMapTreeNode* node);
    // Our own: a map's fields of view were turned on or off.
    void fieldsOfViewShownChanged(EMapTreeNode* node, bool shown);
    // Our own: decoding of the picture ended (picture() and pictureStatus() tell how).
    void pictureChanged(EMapTreeNode* node);

private:
    friend class EMapTree;

    EMapTreeNode(EMapTree* tree, int kind, const QString& guid);
    ~EMapTreeNode() override;

    void _startPictureDecoding() const;
    void _onPictureDecoded();
    void _forgetPicture();

    EMapTree* _tree;
    EMapTreeNode* _parent = nullptr;
    int _row = -1;
    int _kind;
    int _zoom = 0;
    bool _fovShown = false;
    EMapFieldOfView _fov;
    QPointF _position;
    QRectF _planRect;
    EMapPlanPlacement _placement;
    QString _guid;
    QString _name;
    QString _channelId;
    QString _imagePath;
    QString _description;
    QString _extraText;
    QVector<EMapTreeNode*> _children;
    // Channels among the direct children by identifier (maps only).
    QHash<QString, EMapTreeNode*> _channelIndex;
    mutable QPixmap _picture;
    // Status, path and size of the picture; its image is moved into _picture.
    mutable MapPicture::Result _pictureStatus;
    // The decoding under way, a child of the node: a node destroyed (or given another path)
    // meanwhile takes the watcher with it, and the worker's result is dropped.
    mutable QFutureWatcher<MapPicture::Result>* _pictureWatcher = nullptr;
};
