// Data roles, signals and the cached picture of a map-tree node.
#include "emaptreenode.h"

#include "channelnodepropertywidget.h"
#include "customizemapnodepropertywidget.h"
#include "emaptree.h"
#include "gismapnodepropertywidget.h"
#include "mappicture.h"
#include "paramsmgr.h"
#include "skinmgr.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Checks that the value is a point with two finite coordinates and writes *point only then. A NaN
// let through would never compare equal to the stored position, so setData would take every repeat
// of it for a change.
bool toFinitePoint(const QVariant& value, QPointF* point)
{
    if (!value.canConvert<QPointF>())
        return false;
    const QPointF p = value.toPointF();
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return false;
    *point = p;
    return true;
}

} // namespace

QString EMapTreeNode::iconFile(int kind)
{
    switch (kind) {
    case EMapTreeNode::KindCustomizedMap:
        return QStringLiteral("customized-map.png");
    case EMapTreeNode::KindGisMap:
        return QStringLiteral("gis-map.png");
    case EMapTreeNode::KindHotRegion:
        return QStringLiteral("hot-region.png");
    case EMapTreeNode::KindChannel:
        return QStringLiteral("channel.png");
    // KindRoot and unknown numbers end here; data() takes the empty name as a sign to return a
    // null pixmap without asking the skin.
    default:
        return QString();
    }
}

EMapTreeNode::EMapTreeNode(EMapTree* tree, int kind, const QString& guid)
    : _tree(tree), _kind(kind), _guid(guid)
{}

// The body runs before the members are destroyed, so the tree can still read fields such as _guid
// during this call.
EMapTreeNode::~EMapTreeNode()
{
    if (_tree)
        _tree->_nodeDestroyed(this);
}

const QVector<EMapTreeNode*>& EMapTreeNode::childs(bool) const
{
    // This is the live list, not a copy: a caller that adds or removes children while iterating
    // must copy it first.
    return _children;
}

QPixmap EMapTreeNode::picture() const
{
    // Decoding sets the status to Loading at once, so repeated calls while it runs start no second
    // worker. A failed status also stops here, and stays until retryPicture() or a new path resets
    // it.
    if (_pictureStatus.status == MapPicture::NoPicture && !_imagePath.isEmpty())
        _startPictureDecoding();
    return _picture;
}

MapPicture::Result EMapTreeNode::pictureStatus() const
{
    // Called for its side effect: on the first request the status returned is then already
    // Loading.
    picture();
    return _pictureStatus;
}

void EMapTreeNode::announceClick()
{
    emit clicked();
    if (_tree)
        emit _tree->nodeClicked(this);
}

void EMapTreeNode::retryPicture()
{
    switch (_pictureStatus.status) {
    case MapPicture::NoPicture:
    case MapPicture::Loading:
    case MapPicture::Decoded:
        return;
    default:
        // Only failures get here. No signal is sent, so nothing is decoded until somebody asks for
        // the picture again.
        _forgetPicture();
    }
}

QString EMapTreeNode::picturePath() const
{
    QString path = _imagePath;
    // A relative picture path is kept next to the database, so both travel together.
    if (!path.isEmpty() && QFileInfo(path).isRelative() && _tree) {
        const QString folder = _tree->pictureFolder();
        // With the folder "/data", "plans/a.png" becomes "/data/plans/a.png". Without a folder the
        // path stays relative and is then resolved against the process's working directory.
        if (!folder.isEmpty())
            path = QDir(folder).filePath(path);
    }
    return path;
}

void EMapTreeNode::_startPictureDecoding() const
{
    const QString path = picturePath();
    _pictureStatus = MapPicture::Result();
    _pictureStatus.status = MapPicture::Loading;
    _pictureStatus.path = path;
    _pictureStatus.limitMB = znParamsMgr()->pictureLimitMB();
    // Decoding is started from const getters, but the watcher needs a non-const parent and
    // receiver.
    auto self = const_cast<EMapTreeNode*>(this);
    _pictureWatcher = new QFutureWatcher<MapPicture::Result>(self);
    // Connected before the future is set, so that even a very quick result cannot finish unheard.
    connect(_pictureWatcher, &QFutureWatcherBase::finished, self, &EMapTreeNode::_onPictureDecoded);
    // A slow share or a large file must never hold up the GUI thread; the worker gets
    // values only, never the node.
    _pictureWatcher->setFuture(QtConcurrent::run(&MapPicture::read, path, _pictureStatus.limitMB));
}

void EMapTreeNode::_onPictureDecoded()
{
    auto* watcher = static_cast<QFutureWatcher<MapPicture::Result>*>(sender());
    // Compares the sender with the current watcher, so a late result for an old path cannot
    // overwrite the state of a newer decoding.
    if (watcher != _pictureWatcher)
        return; // the path changed meanwhile
    MapPicture::Result result = watcher->result();
    _pictureWatcher = nullptr;
    // The watcher is still delivering its signal, so it must not be deleted directly here.
    watcher->deleteLater();
    // The worker hands over a QImage because a QPixmap belongs to the GUI thread; the conversion
    // happens here. Any failure leaves a null pixmap.
    _picture = result.status == MapPicture::Decoded ? QPixmap::fromImage(std::move(result.image))
                                                    : QPixmap();
    // Drops whatever image is left, so that _pictureStatus does not hold a second copy of the
    // pixels beside _picture.
    result.image = QImage();
    _pictureStatus = std::move(result);
    // Sent last and for failures too, so listeners find the picture and its status already in
    // agreement.
    emit pictureChanged(this);
}

void EMapTreeNode::_forgetPicture()
{
    if (_pictureWatcher) {
        // Its result is for the old path; the worker runs on and is not waited for.
        _pictureWatcher->disconnect(this);
        _pictureWatcher->deleteLater();
        _pictureWatcher = nullptr;
    }
    _picture = QPixmap();
    _pictureStatus = MapPicture::Result();
}

QVariant EMapTreeNode::data(int role) const
{
    switch (role) {
    case PositionRole:
        return _position;
    case KindRole:
        return _kind;
    case IconRole: {
        const QString file = iconFile(_kind);
        return file.isEmpty() ? QPixmap() : znSkinMgr()->getPixmap(QStringLiteral("EMap"), file);
    }
    case PictureRole:
        // Reading this role may start decoding, as a direct call of picture() does.
        return picture();
    case DisplayNameRole:
        return _name;
    case PropertyWidgetRole: {
        // Every read builds another form, so read this role only when one is to be shown.
        QWidget* widget = nullptr;
        auto self = const_cast<EMapTreeNode*>(this);
        if (_kind == KindCustomizedMap || _kind == KindHotRegion)
            widget = new CustomizeMapNodePropertyWidget(self);
        else if (_kind == KindGisMap)
            widget = new GisMapNodePropertyWidget(self);
        else if (_kind == KindChannel)
            widget = new ChannelNodePropertyWidget(self);
        return QVariant::fromValue(qulonglong(reinterpret_cast<quintptr>(widget)));
    }
    case ChannelIdRole:
        return _channelId;
    case GuidRole:
        return _guid;
    case ZoomRole:
        return _zoom;
    case ImagePathRole:
        return _imagePath;
    case DescriptionRole:
        return _description;
    case ExtraTextRole:
        return _extraText;
    case PlanPlacementRole:
        return QVariant::fromValue(_placement);
    case FovDirectionRole:
        return _fov.direction;
    case FovAngleRole:
        return _fov.angle;
    case FovRangeRole:
        return _fov.range;
    case FieldsOfViewShownRole:
        return _fovShown;
    default:
        return QVariant();
    }
}

// Each case validates, returns true early for an equal value, stores, emits the node's own signal
// if there is one, and breaks to the shared end that tells the tree. _remember() copies the
// current fields, so it has to run before any of them is changed; for a refused value it merely
// keeps the unchanged state.
bool EMapTreeNode::setData(int role, const QVariant& value)
{
    // A give-up puts the stored value back.
    if (_tree)
        _tree->_remember(this);
    // Pictures, icons and property forms are made when read: never read them here.
    const bool plain = role != IconRole && role != PictureRole && role != PropertyWidgetRole;
    // Read before the switch overwrites the field. If the zoom goes from 12 to 14, the tree is
    // later handed 12.
    const QVariant before = plain && _tree ? data(role) : QVariant();
    switch (role) {
    case PositionRole: {
        QPointF p;
        if (!toFinitePoint(value, &p))
            return false;
        // QPointF compares with a tiny tolerance, so a difference of rounding size counts as no
        // change and the stored point stays.
        if (p == _position)
            return true;
        _position = p;
        emit positionChanged(this, _position);
        // A GIS map's position is its centre, so listeners for the view get it together with the
        // unchanged zoom.
        if (_kind == KindGisMap)
            emit centerAndZoomChanged(this, _position, _zoom);
        break;
    }
    case ZoomRole: {
        bool ok = false;
        // Text holding a number passes as well: "12" is stored as 12, while "abc" clears ok and is
        // refused.
        const int zoom = value.toInt(&ok);
        if (!ok)
            return false;
        if (zoom == _zoom)
            return true;
        _zoom = zoom;
        emit centerAndZoomChanged(this, _position, _zoom);
        break;
    }
    case DisplayNameRole: {
        if (!value.canConvert<QString>())
            return false;
        const QString name = value.toString();
        if (name == _name)
            return true;
        _name = name;
        emit displayNameChanged(this, _name);
        break;
    }
    case ChannelIdRole: {
        if (_kind != KindChannel || !value.canConvert<QString>())
            return false;
        const QString id = value.toString();
        if (id == _channelId)
            return true;
        // The field is already new when the tree is told, so the old identifier, under which the
        // parent's _channelIndex may hold this node, is passed along.
        const QString old = _channelId;
        _channelId = id;
        if (_tree)
            _tree->_channelIdChanged(this, old);
        break;
    }
    case ImagePathRole: {
        if (!value.canConvert<QString>())
            return false;
        const QString path = value.toString();
        if (path == _imagePath)
            return true;
        _imagePath = path;
        // Must precede the signal: a listener that calls picture() right away would otherwise get
        // the old path's picture.
        _forgetPicture();
        emit imagePathChanged(this);
        break;
    }
    case DescriptionRole:
    case ExtraTextRole: {
        if (!value.canConvert<QString>())
            return false;
        // Both texts share this code. Neither has a signal of its own, so only the tree learns of
        // the change.
        QString& field = role == DescriptionRole ? _description : _extraText;
        const QString text = value.toString();
        if (text == field)
            return true;
        field = text;
        break;
    }
    case PlanPlacementRole: {
        if (!value.canConvert<EMapPlanPlacement>())
            return false;
        const auto placement = value.value<EMapPlanPlacement>();
        // Asked before the comparison, so even the placement already held is refused once the tree
        // no longer allows it. A node without a tree cannot be placed.
        if (!_tree || !_tree->canPlace(this, placement))
            return false;
        if (placement == _placement)
            return true;
        _placement = placement;
        break;
    }
    case FovDirectionRole:
    case FovAngleRole:
    case FovRangeRole: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        const bool valid = role == FovDirectionRole ? EMapFieldOfView::isDirection(v)
                           : role == FovAngleRole   ? EMapFieldOfView::isAngle(v)
                                                    : EMapFieldOfView::isRange(v);
        // The range check alone is not enough: text that is no number converts to 0, which is a
        // valid direction, and only ok gives it away.
        if (_kind != KindChannel || !ok || !valid)
            return false;
        double& field = role == FovDirectionRole ? _fov.direction
                        : role == FovAngleRole   ? _fov.angle
                                                 : _fov.range;
        if (v == field)
            return true;
        field = v;
        emit fieldOfViewChanged(this);
        break;
    }
    case FieldsOfViewShownRole: {
        if (!isMap() || !value.canConvert<bool>())
            return false;
        const bool shown = value.toBool();
        if (shown == _fovShown)
            return true;
        _fovShown = shown;
        emit fieldsOfViewShownChanged(this, shown);
        break;
    }
    // Read-only roles and unknown numbers change nothing and never reach the tree's notification.
    default:
        return false;
    }
    // Reached only after a real change, so setting an equal value returns true without counting as
    // an edit. The node's own listeners have already run by now.
    if (_tree)
        _tree->_nodeDataChanged(this, role, before);
    return true;
}
