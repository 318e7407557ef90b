// The drop payload reader: both mime formats with arbitrary text, forged and stale addresses,
// garbage bytes and unterminated channel records. Only a live device-tree node that this
// process registered, dropped from this process, is ever read; everything made lands under
// the shown map.
#include "fuzzapp.h"
#include "fuzzcheck.h"

#include <ctreenodeinfo.h>
#include <dropitemresult.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <emapview.h>
#include <paramsmgr.h>
#include <pzrecords.h>

#include <QApplication>
#include <QDialog>
#include <QMimeData>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Cancels every modal dialog as soon as it shows (the hot-region template's add-map dialog).
class DialogCanceller : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched))
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

struct Fixture
{
    QTemporaryDir dir;
    EMapTreeNode* map = nullptr;
    std::unique_ptr<EMapView> view;
    std::unique_ptr<CTreeNodeInfo> placed; // a channel already on the map
    std::unique_ptr<CTreeNodeInfo> device; // not a channel
    std::unique_ptr<CTreeNodeInfo> group;  // not a channel
    quintptr freed = 0;                    // a CTreeNodeInfo that no longer exists
    __tagPzChannelParam lookalike{};       // channel bytes that are no CTreeNodeInfo
};

Fixture* s_fixture = nullptr;

__tagPzChannelParam channelParam(const char* id, const char* name)
{
    __tagPzChannelParam channel{};
    std::strncpy(channel.szChannelId, id, sizeof channel.szChannelId - 1);
    std::strncpy(channel.szChannelName, name, sizeof channel.szChannelName - 1);
    return channel;
}

// Reads a little-endian value from the input, zero when it runs out.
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

QByteArray decorated(quintptr address, uint8_t style)
{
    QByteArray text = QByteArray::number(qulonglong(address));
    switch (style % 6) {
    case 1:
        return "  " + text + "\n";
    case 2:
        return "+" + text;
    case 3:
        return "000" + text;
    case 4:
        // The same bits as a negative number of address width.
        return QByteArray::number(qlonglong(address));
    case 5:
        return text + "x";
    default:
        return text;
    }
}

QString storedId(const __tagPzChannelParam& channel)
{
    char field[sizeof(__tagPzEMapItemParam::szChannelId)];
    Pz::setFieldBytes(field, Pz::fieldBytes(channel.szChannelId));
    return Pz::fieldText(field);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzApplication<QApplication>(argc, argv);
    qApp->installEventFilter(new DialogCanceller);

    s_fixture = new Fixture;
    Fixture& f = *s_fixture;
    znParamsMgr()->setOverride(QStringLiteral("database/path"),
                               f.dir.filePath(QStringLiteral("emap.sqlite")));
    EMapTree* tree = znEMapTree();
    tree->create();
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldBytes(info.szMapName, QByteArrayLiteral("Floor"));
    f.map = tree->createNode(info);
    tree->addNewNodeTo(nullptr, f.map);
    f.placed = std::make_unique<CTreeNodeInfo>(channelParam("cam-placed", "Placed"));
    f.device = std::make_unique<CTreeNodeInfo>(TREE_NODE_DEVICE, QStringLiteral("NVR"));
    f.group = std::make_unique<CTreeNodeInfo>(TREE_NODE_GROUP, QStringLiteral("Site"));
    {
        CTreeNodeInfo gone(channelParam("cam-gone", "Gone"));
        f.freed = reinterpret_cast<quintptr>(&gone);
    }
    f.lookalike = channelParam("cam-lookalike", "Lookalike");
    f.view = std::make_unique<EMapView>();
    f.view->showMapNode(f.map);
    const DropItemResult first = [&] {
        QMimeData mime;
        mime.setData(QString::fromLatin1(EMapView::s_treeNodeMimeFormat),
                     QByteArray::number(qulonglong(reinterpret_cast<quintptr>(f.placed.get()))));
        return f.view->buildDropItem(&mime, 1, 2, true);
    }();
    ZN_FUZZ_CHECK(first.code == DropItemResult::DropCreated && first.node);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = *s_fixture;
    EMapTree* tree = znEMapTree();
    const int nodesBefore = tree->nodeCount();

    const auto flags = take<uint8_t>(data, size);
    const auto addressMode = take<uint8_t>(data, size);
    const auto style = take<uint8_t>(data, size);
    const auto delta = take<int8_t>(data, size);
    const double x = take<double>(data, size);
    const double y = take<double>(data, size);
    // This run's own channel node, from raw record bytes: its texts need not end.
    __tagPzChannelParam raw{};
    const size_t recordBytes = sizeof raw.szChannelId + sizeof raw.szChannelName;
    std::memcpy(&raw, data, size < recordBytes ? size : recordBytes);
    if (flags & 0x80) {
        data += size < recordBytes ? size : recordBytes;
        size -= size < recordBytes ? size : recordBytes;
    } else {
        // Mostly a well-formed record, so the fuzzer reaches the item building quickly.
        raw = channelParam("cam-fresh", "Fresh");
    }
    auto fresh = std::make_unique<CTreeNodeInfo>(raw);
    const QByteArray rest(reinterpret_cast<const char*>(data), qsizetype(size));

    const bool fromThisProcess = flags & 1;
    const int formats = (flags >> 1) & 3; // 0 pointer, 1 kind, 2 both, 3 neither
    quintptr address = 0;
    switch (addressMode % 8) {
    case 1:
        address = reinterpret_cast<quintptr>(f.placed.get());
        break;
    case 2:
        address = reinterpret_cast<quintptr>(fresh.get());
        break;
    case 3:
        address = reinterpret_cast<quintptr>(addressMode & 8 ? f.device.get() : f.group.get());
        break;
    case 4:
        address = f.freed;
        break;
    case 5:
        address = reinterpret_cast<quintptr>(&f.lookalike);
        break;
    case 6:
        address = reinterpret_cast<quintptr>(f.map);
        break;
    default:
        break;
    }
    const bool forged = address != 0;
    address += quintptr(qintptr(delta));
    const QByteArray pointerText = forged ? decorated(address, style) : rest;

    QMimeData mime;
    if (formats == 0 || formats == 2)
        mime.setData(QString::fromLatin1(EMapView::s_treeNodeMimeFormat), pointerText);
    if (formats == 1 || formats == 2)
        mime.setData(QString::fromLatin1(EMapView::s_itemTypeMimeFormat),
                     forged ? rest : pointerText);
    if (formats == 3)
        mime.setData(QStringLiteral("text/plain"), rest);

    const DropItemResult result = f.view->buildDropItem(&mime, x, y, fromThisProcess);

    const bool finite = std::isfinite(x) && std::isfinite(y);
    const bool pointerPayload = formats == 0 || formats == 2;
    const CTreeNodeInfo* named = nullptr;
    if (address == reinterpret_cast<quintptr>(f.placed.get()))
        named = f.placed.get();
    else if (address == reinterpret_cast<quintptr>(fresh.get()))
        named = fresh.get();

    switch (result.code) {
    case DropItemResult::DropNothing:
        ZN_FUZZ_CHECK(!result.node);
        // The plain address of a live channel from this process is always taken.
        if (pointerPayload && fromThisProcess && finite && named &&
            pointerText == QByteArray::number(qulonglong(address)) &&
            !storedId(*named->GetChannelParam()).isEmpty())
            ZN_FUZZ_CHECK(false);
        break;
    case DropItemResult::DropCreated:
    case DropItemResult::DropExisting:
        ZN_FUZZ_CHECK(finite);
        ZN_FUZZ_CHECK(formats != 3);
        if (pointerPayload) {
            // Only a registered channel of this process is ever read.
            ZN_FUZZ_CHECK(fromThisProcess);
            ZN_FUZZ_CHECK(result.node);
            ZN_FUZZ_CHECK(result.node->parentNode() == f.map);
            ZN_FUZZ_CHECK(result.node->kind() == EMapTreeNode::KindChannel);
            const bool fromPlaced =
                result.node->channelId() == storedId(*f.placed->GetChannelParam());
            const bool fromFresh = result.node->channelId() == storedId(*fresh->GetChannelParam());
            ZN_FUZZ_CHECK(fromPlaced || fromFresh);
            ZN_FUZZ_CHECK(result.code == DropItemResult::DropExisting ||
                          tree->nodeCount() == nodesBefore + 1);
        } else {
            // Kinds without channel parameters make nothing of their own.
            ZN_FUZZ_CHECK(result.code == DropItemResult::DropCreated && !result.node);
            ZN_FUZZ_CHECK(tree->nodeCount() == nodesBefore);
        }
        break;
    default:
        ZN_FUZZ_CHECK(false);
    }

    // Back to the map as it was: one placed channel.
    if (result.code == DropItemResult::DropCreated && result.node)
        tree->deleteNode(result.node, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZN_FUZZ_CHECK(tree->nodeCount() == nodesBefore);
    return 0;
}
