// The GIS page's call backs with arbitrary GUIDs, numbers and states, against a live tree and
// GIS views on the real page: a view with its map shown and loaded, reached also through the
// bridge object the page sees, and a view that shows nothing. Nothing may crash, and no node
// outside the shown map may change: the page only knows that map and its markers.
#include "fuzzapp.h"
#include "fuzzcheck.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <gisbridge.h>
#include <gismapview.h>
#include <gistilescheme.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>
#include <pzrecords.h>
#include <zntypes.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// A child of the shown map as it is first made, to put it back after a deletion.
struct ChildSpec
{
    QString guid;
    int kind;
    QString channelId;
    QString name;
    QPointF position;
};

struct Fixture
{
    QTemporaryDir dir;
    EMapTreeNode* shown = nullptr; // the GIS map of the loaded view
    std::vector<ChildSpec> shownChildren;
    QStringList guids; // every node's GUID, the shown map's first
    std::unique_ptr<GisMapView> loaded;
    std::unique_ptr<GisMapView> empty; // never shown a map: not loaded, no map
    // Which map the changes now being made may touch; null: none at all.
    EMapTreeNode* mayChange = nullptr;
    bool watching = false;
};

Fixture* s_fixture = nullptr;

QByteArray position(double value)
{
    return Pz::positionText(value);
}

EMapTreeNode* addGisMap(EMapTree* tree, const char* name, double lng, double lat, int zoom)
{
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_GIS;
    Pz::setFieldBytes(info.szMapName, name);
    Pz::setFieldBytes(info.szLongitude, position(lng));
    Pz::setFieldBytes(info.szLatitude, position(lat));
    info.nZoomLevel = zoom;
    EMapTreeNode* node = tree->createNode(info);
    return tree->addNewNodeTo(nullptr, node) ? node : nullptr;
}

EMapTreeNode* addPictureMap(EMapTree* tree, EMapTreeNode* parent, const QString& guid,
                            const QString& name, QPointF pos)
{
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szGuid, guid);
    Pz::setFieldText(info.szMapName, name);
    Pz::setFieldBytes(info.szLongitude, position(pos.x()));
    Pz::setFieldBytes(info.szLatitude, position(pos.y()));
    EMapTreeNode* node = tree->createNode(info);
    return tree->addNewNodeTo(parent, node) ? node : nullptr;
}

EMapTreeNode* addChannel(EMapTree* tree, EMapTreeNode* map, const QString& guid, const QString& id,
                         const QString& name, QPointF pos)
{
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szGuid, guid);
    Pz::setFieldText(item.szChannelId, id);
    Pz::setFieldText(item.szName, name);
    Pz::setFieldBytes(item.szX, position(pos.x()));
    Pz::setFieldBytes(item.szY, position(pos.y()));
    EMapTreeNode* node = tree->createNode(item);
    return tree->addNewNodeTo(map, node) ? node : nullptr;
}

bool mayChange(const EMapTreeNode* node, bool removal)
{
    const EMapTreeNode* map = s_fixture->mayChange;
    if (!map)
        return false;
    // The map's own centre and zoom, and its items; never the map itself as a whole.
    return node->parentNode() == map || (node == map && !removal);
}

void watchTree(EMapTree* tree)
{
    QObject::connect(tree, &EMapTree::nodeAboutToBeRemoved, [](EMapTreeNode* node) {
        if (s_fixture->watching)
            ZN_FUZZ_CHECK(mayChange(node, true));
    });
    QObject::connect(tree, &EMapTree::dataChanged, [](EMapTreeNode* node, int status) {
        if (!s_fixture->watching)
            return;
        // Removals were judged while the node was still in place; nothing is ever added or
        // reloaded by a call back.
        ZN_FUZZ_CHECK(status == EMapTree::StatusDataChanged ||
                      status == EMapTree::StatusNodeRemoved);
        if (status == EMapTree::StatusDataChanged)
            ZN_FUZZ_CHECK(mayChange(node, false));
    });
}

void processEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The children of the shown map as they were, after call backs deleted some.
void restoreShownMap()
{
    Fixture& f = *s_fixture;
    EMapTree* tree = znEMapTree();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const ChildSpec& child : f.shownChildren) {
        if (tree->findNode(child.guid, EMapTreeNode::GuidRole, f.shown))
            continue;
        EMapTreeNode* node =
            child.kind == EMapTreeNode::KindChannel
                ? addChannel(tree, f.shown, child.guid, child.channelId, child.name, child.position)
                : addPictureMap(tree, f.shown, child.guid, child.name, child.position);
        ZN_FUZZ_CHECK(node);
    }
    tree->_unsavedChanges = false;
}

template <typename T>
T take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

QString takeGuid(const uint8_t*& data, size_t& size)
{
    const Fixture& f = *s_fixture;
    const auto selector = take<uint8_t>(data, size);
    if (selector < 0xC0)
        return f.guids.at(selector % f.guids.size());
    // Free text: a GUID of nobody, or one close to somebody's.
    const size_t length = qMin<size_t>(selector - 0xC0, size);
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(length));
    data += length;
    size -= length;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GisTileScheme::registerScheme();
    startFuzzApplication<QApplication>(argc, argv);

    s_fixture = new Fixture;
    Fixture& f = *s_fixture;
    znParamsMgr()->setOverride(QStringLiteral("database/path"),
                               f.dir.filePath(QStringLiteral("emap.sqlite")));
    EMapTree* tree = znEMapTree();
    ZN_FUZZ_CHECK(tree->create());

    f.shown = addGisMap(tree, "Campus", 113.264385, 23.129112, 12);
    EMapTreeNode* other = addGisMap(tree, "Harbour", 114.1, 22.3, 10);
    EMapTreeNode* plan = addPictureMap(tree, nullptr, QString(), QStringLiteral("Plan"), {});
    ZN_FUZZ_CHECK(f.shown && other && plan);
    ZN_FUZZ_CHECK(addChannel(tree, f.shown, QString(), QStringLiteral("cam-1"),
                             QStringLiteral("Gate"), {113.27, 23.13}));
    ZN_FUZZ_CHECK(addChannel(tree, f.shown, QString(), QStringLiteral("cam-2"),
                             QStringLiteral("Yard \"B\""), {113.25, 23.12}));
    ZN_FUZZ_CHECK(
        addPictureMap(tree, f.shown, QString(), QStringLiteral("Store"), {113.26, 23.12}));
    ZN_FUZZ_CHECK(addChannel(tree, other, QString(), QStringLiteral("cam-1"),
                             QStringLiteral("Pier"), {114.1, 22.3}));
    EMapTreeNode* room = addPictureMap(tree, plan, QString(), QStringLiteral("Room"), {5, 6});
    ZN_FUZZ_CHECK(room);
    ZN_FUZZ_CHECK(
        addChannel(tree, plan, QString(), QStringLiteral("cam-3"), QStringLiteral("Hall"), {1, 2}));
    ZN_FUZZ_CHECK(
        addChannel(tree, room, QString(), QStringLiteral("cam-4"), QStringLiteral("Desk"), {3, 4}));
    ZN_FUZZ_CHECK(tree->saveToDatabase());

    for (const EMapTreeNode* child : f.shown->childs(false))
        f.shownChildren.push_back(
            {child->guid(), child->kind(), child->channelId(), child->name(), child->position()});
    // Depth first from the top, the shown map first; the hidden root's empty GUID too.
    f.guids << f.shown->guid();
    std::vector<const EMapTreeNode*> pending(tree->rootNode()->childs(false).begin(),
                                             tree->rootNode()->childs(false).end());
    while (!pending.empty()) {
        const EMapTreeNode* node = pending.back();
        pending.pop_back();
        if (node != f.shown)
            f.guids << node->guid();
        pending.insert(pending.end(), node->childs(false).begin(), node->childs(false).end());
    }
    f.guids << QString();

    f.loaded = std::make_unique<GisMapView>();
    f.loaded->resize(800, 600);
    f.loaded->show();
    f.loaded->setState(ZN::STATE_EDIT);
    f.loaded->showMapNode(f.shown);
    QDeadlineTimer deadline(60000);
    while (!f.loaded->webView()->itemsShown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ZN_FUZZ_CHECK(f.loaded->webView()->itemsShown());
    f.empty = std::make_unique<GisMapView>();
    f.empty->resize(400, 300);
    f.empty->show();
    processEventsFor(200);

    watchTree(tree);
    restoreShownMap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = *s_fixture;
    f.watching = true;
    // At most a few calls per input, so that each input stays quick.
    for (int call = 0; call < 8 && size > 0; ++call) {
        const auto op = take<uint8_t>(data, size);
        const bool toEmpty = op & 0x80;
        GisMapView* view = toEmpty ? f.empty.get() : f.loaded.get();
        f.mayChange = toEmpty ? nullptr : f.shown;
        ZN_FUZZ_CHECK(view->mapNode() == (toEmpty ? nullptr : f.shown));
        // Through the bridge object, as the page calls, or straight at the view.
        GisBridge* bridge = op & 0x40 ? view->webView()->bridge() : nullptr;
        const QString guid = takeGuid(data, size);
        switch (op & 0x0F) {
        case 0:
            bridge ? bridge->itemDeleteEvent(guid) : view->itemDeleteEvent(guid);
            break;
        case 1:
            bridge ? bridge->itemClickEvent(guid) : view->itemClickEvent(guid);
            break;
        case 2: {
            const auto x = take<int32_t>(data, size);
            const auto y = take<int32_t>(data, size);
            bridge ? bridge->itemDblClickEvent(guid, x, y) : view->itemDblClickEvent(guid, x, y);
            PreviewVideoWnd::clearPopupWnds();
            break;
        }
        case 3: {
            const auto lng = take<double>(data, size);
            const auto lat = take<double>(data, size);
            bridge ? bridge->itemDragEvent(guid, lng, lat) : view->itemDragEvent(guid, lng, lat);
            break;
        }
        case 4: {
            const auto lng = take<double>(data, size);
            const auto lat = take<double>(data, size);
            const auto zoom = take<int32_t>(data, size);
            bridge ? bridge->itemCenterAndZoomEvent(guid, lng, lat, zoom)
                   : view->itemCenterAndZoomEvent(guid, lng, lat, zoom);
            break;
        }
        case 5: {
            EMapToolBarCommand command;
            command.command = take<int32_t>(data, size) & 1 ? CmdDeleteEMapItem : 0;
            const ZN::_NOTIFY_PARAM param{ZN::NOTIFY_TOOLBAR_COMMAND, &command};
            view->setNotify(&param);
            break;
        }
        default: {
            // The edit state, the preview state, or any other value (preview too).
            const auto state = take<uint8_t>(data, size);
            view->setState(ZN::StateType(state % 3 == 2 ? state : state % 3 ? 1 : 0));
            break;
        }
        }
    }
    // The page's own answers, all about the shown map.
    f.mayChange = f.shown;
    QCoreApplication::processEvents();
    f.watching = false;
    restoreShownMap();
    return 0;
}
