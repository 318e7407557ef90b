// The picture maps laid on the shown GIS map: the page's view of them and their placing.
#include "gisplans.h"

#include "gismapview.h"
#include "gisplanlooks.h"
#include "gisplanpointsdialog.h"
#include "mywebview.h"
#include "scriptcall.h"

#include <emapplanrect.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <mappicture.h>
#include <zntypes.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QPointer>

#include <cmath>

namespace {

bool underGisMap(const EMapTreeNode* node)
{
    const EMapTreeNode* parent = node ? node->parentNode() : nullptr;
    return node && node->kind() == EMapTreeNode::KindHotRegion && parent &&
           parent->kind() == EMapTreeNode::KindGisMap;
}

// A picture map that may lie on its GIS map: it has a plan rectangle.
bool onGisMap(const EMapTreeNode* node)
{
    return underGisMap(node) && !node->planRect().isNull();
}

QJsonArray lngLat(const QPointF& p)
{
    return QJsonArray{p.x(), p.y()};
}

} // namespace

GisPlans::GisPlans(GisMapView* view, MyWebView* webView)
    : QObject(view), _view(view), _webView(webView), _looks(new GisPlanLooks(webView, this))
{
    connect(webView, &MyWebView::itemsShownChanged, this, &GisPlans::onItemsShownChanged);
    connect(znEMapTree(), &EMapTree::dataChanged, this, &GisPlans::onEMapTreeDataChanged);
}

EMapPlanPlacement GisPlans::firstPlacement(const EMapTreeNode* map, int zoom, int widthPixels)
{
    const QPointF centre = map->position();
    // Metres per pixel of Web Mercator at the centre's latitude.
    const double metresPerPixel =
        156543.03392 * std::cos(centre.y() * M_PI / 180.0) / std::pow(2.0, qBound(0, zoom, 22));
    const double metres =
        qBound(EMapPlanPlacement::MinSideMetres * 10, metresPerPixel * qMax(200, widthPixels) / 2,
               EMapPlanPlacement::MaxSideMetres / 2);
    return EMapPlanPlacement::centredAt(map->planRect(), centre, metres);
}

bool GisPlans::canHavePlan(const EMapTreeNode* node)
{
    return !node->planRect().isNull() || MapPicture::declaredSize(node->picturePath()).isValid();
}

bool GisPlans::isPlaceable(const EMapTreeNode* node) const
{
    return _view && underGisMap(node) && canHavePlan(node) &&
           node->parentNode() == _view->mapNode();
}

bool GisPlans::_plan(EMapTreeNode* node) const
{
    // A map stored before plan rectangles were kept gets the one its first showing would give
    // it: the picture view lies where this view does, with its size. Not an edit of its own:
    // only the placing is one (and giving up forgets both).
    return !node->planRect().isNull() ||
           znEMapTree()->adoptPlanRect(node, EMapPlanRect::legacy(_view->size()));
}

void GisPlans::placeAtMarker(EMapTreeNode* node)
{
    if (!isPlaceable(node) || !_plan(node))
        return;
    setPlacement(node, firstPlacement(node, _view->mapNode()->zoom(),
                                      _webView ? _webView->width() : _view->width()));
}

bool GisPlans::setPlacement(EMapTreeNode* node, const EMapPlanPlacement& placement)
{
    if (!isPlaceable(node) || (!placement.isNull() && !_plan(node)) ||
        !znEMapTree()->setPlanPlacement(node, placement)) {
        refresh();
        return false;
    }
    if (!placement.isNull()) {
        // The map's marker, which opens it and offers its menu, lies in the plan's middle.
        const QRectF plan = node->planRect();
        const QPointF middle = placement.toGeo(plan, plan.center());
        node->setData(EMapTreeNode::PositionRole, middle);
        if (_webView && _view->isPageLoaded())
            _webView->addItem(node);
    }
    return true;
}

void GisPlans::placeByControlPoints(EMapTreeNode* node)
{
    // The points of the picture are taken to the plan: it must have one first.
    if (!isPlaceable(node) || !_plan(node))
        return;
    EMapPlanPlacement start = node->planPlacement();
    if (start.isNull() && _webView)
        start = firstPlacement(node, _view->mapNode()->zoom(), _webView->width());
    QPointer<EMapTreeNode> guarded(node);
    GisPlanPointsDialog dialog(node->planRect(), MapPicture::declaredSize(node->picturePath()),
                               start, _view);
    const int result = dialog.exec();
    // The dialog's loop may have seen the node go, the map change or the edit state end.
    if (result != QDialog::Accepted || !guarded || !isPlaceable(guarded) ||
        _view->state() != ZN::STATE_EDIT)
        return;
    setPlacement(guarded, dialog.placement());
}

void GisPlans::refresh()
{
    _refreshQueued = false;
    if (!_view || !_webView || !_view->isPageLoaded())
        return;
    const EMapTreeNode* map = _view->mapNode();
    QJsonArray plans;
    QHash<QString, QString> pictures;
    _looks->clear();
    for (const EMapTreeNode* child : map ? map->childs(false) : QVector<EMapTreeNode*>()) {
        if (!onGisMap(child) || child->planPlacement().isNull())
            continue;
        const EMapPlanPlacement g = child->planPlacement();
        const QRectF plan = child->planRect();
        QJsonArray cameras;
        for (EMapTreeNode* item : child->childs(false)) {
            if (item->kind() != EMapTreeNode::KindChannel)
                continue;
            // Shares of the plan's sides: the page draws in the same projection as the
            // transform, so these land where the computed longitude and latitude lie.
            QJsonObject camera{
                {QStringLiteral("guid"), item->guid()},
                {QStringLiteral("name"), MyWebView::labelText(item->name())},
                {QStringLiteral("u"), (item->position().x() - plan.left()) / plan.width()},
                {QStringLiteral("v"), (item->position().y() - plan.top()) / plan.height()}};
            _looks->describe(item, &camera);
            cameras.append(camera);
        }
        plans.append(QJsonObject{
            {QStringLiteral("guid"), child->guid()},
            {QStringLiteral("name"), MyWebView::labelText(child->name())},
            {QStringLiteral("picture"), _pictureUrl(child, &pictures)},
            {QStringLiteral("corners"),
             QJsonArray{lngLat(g.topLeft()), lngLat(g.topRight()), lngLat(g.bottomLeft())}},
            {QStringLiteral("cameras"), cameras}});
    }
    // Only the pictures of the plans shown now are kept.
    _pictures = pictures;
    // A map without placed plans (most) costs the page no call at all.
    if (plans.isEmpty() && !_pageHasPlans)
        return;
    _pageHasPlans = !plans.isEmpty();
    const QJsonObject all{{QStringLiteral("editable"), _view->state() == ZN::STATE_EDIT},
                          {QStringLiteral("plans"), plans}};
    _webView->callScript(
        ScriptCall::format(QStringLiteral("setPlans(\"%1\")"),
                           {QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))}));
}

void GisPlans::cornersMoved(const QString& guid, const QString& json)
{
    if (!_view || _view->state() != ZN::STATE_EDIT)
        return;
    EMapTreeNode* map = _view->mapNode();
    EMapTreeNode* node = map ? znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, map) : nullptr;
    if (!isPlaceable(node))
        return;
    const QJsonArray corners = QJsonDocument::fromJson(json.toUtf8()).array();
    QPointF points[3];
    bool ok = corners.size() == 3;
    for (int i = 0; ok && i < 3; ++i) {
        const QJsonArray p = corners.at(i).toArray();
        ok = p.size() == 2 && p.at(0).isDouble() && p.at(1).isDouble();
        if (ok)
            points[i] = QPointF(p.at(0).toDouble(), p.at(1).toDouble());
    }
    const EMapPlanPlacement placement =
        ok ? EMapPlanPlacement::fromCorners(points[0], points[1], points[2]) : EMapPlanPlacement();
    // A drag that made the plan degenerate (or a report that is not corners) is refused: the
    // page goes back to the stored placement.
    if (placement.isNull())
        refresh();
    else
        setPlacement(node, placement);
}

void GisPlans::onItemsShownChanged(bool shown)
{
    if (!shown)
        return;
    // The page may hold the plans of an earlier showing on the same page.
    _pageHasPlans = true;
    refresh();
}

void GisPlans::onEMapTreeDataChanged(EMapTreeNode* node, int status)
{
    // A hidden view loads its page anew when it is shown again (and refreshes then).
    if (!_view || !_view->isPageLoaded() || !_view->isVisible())
        return;
    const EMapTreeNode* map = _view->mapNode();
    if (status != EMapTree::StatusDataChanged) {
        _scheduleRefresh();
        return;
    }
    // A plan of the shown map, or an item on one.
    for (const EMapTreeNode* n = node; n; n = n->parentNode()) {
        if (n->parentNode() == map && onGisMap(n)) {
            _scheduleRefresh();
            return;
        }
    }
}

QString GisPlans::_pictureUrl(const EMapTreeNode* node, QHash<QString, QString>* used) const
{
    const QString path = node->picturePath();
    const QFileInfo info(path);
    const QString key = path + QLatin1Char('\n') +
                        QString::number(info.lastModified().toMSecsSinceEpoch()) +
                        QLatin1Char('\n') + QString::number(info.size());
    const auto it = _pictures.constFind(key);
    if (it != _pictures.constEnd()) {
        used->insert(key, it.value());
        return it.value();
    }
    QString url;
    QFile file(path);
    if (info.size() <= MaxPictureBytes && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.read(MaxPictureBytes + 1);
        if (bytes.size() <= MaxPictureBytes) {
            const QString mime = QMimeDatabase().mimeTypeForData(bytes).name();
            if (mime.startsWith(QLatin1String("image/")))
                url = QStringLiteral("data:") + mime + QStringLiteral(";base64,") +
                      QString::fromLatin1(bytes.toBase64());
        }
    }
    used->insert(key, url);
    return url;
}

void GisPlans::_scheduleRefresh()
{
    if (_refreshQueued)
        return;
    _refreshQueued = true;
    QMetaObject::invokeMethod(this, &GisPlans::refresh, Qt::QueuedConnection);
}
