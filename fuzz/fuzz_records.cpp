// The SDK records from arbitrary bytes: the map tree decodes every text field within its own
// room, turns position texts into finite numbers, takes the integers as they are and
// refuses unknown kinds; writing a text into a field always leaves it NUL-terminated.
#include "fuzzapp.h"
#include "fuzzcheck.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// A field's text as the tree must read it: up to the NUL or the end of the field.
template <std::size_t N>
QString expectedText(const char (&field)[N])
{
    const void* nul = std::memchr(field, '\0', N);
    const std::size_t length = nul ? std::size_t(static_cast<const char*>(nul) - field) : N;
    return QString::fromUtf8(field, qsizetype(length));
}

// Bytes into a record on the heap with nothing after it, so that a decoder reading past the
// record's end meets the address sanitizer.
template <typename Record>
std::unique_ptr<Record> recordFrom(const uint8_t* data, size_t size)
{
    auto record = std::make_unique<Record>();
    std::memset(record.get(), 0, sizeof(Record));
    std::memcpy(record.get(), data, size < sizeof(Record) ? size : sizeof(Record));
    return record;
}

bool isFinitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

void checkMapRecord(EMapTree& tree, const uint8_t* data, size_t size)
{
    const auto info = recordFrom<__tagPzEMapInfo>(data, size);
    const EMapTreeNode* node = tree.createNode(*info);
    if (info->nMapType != PZ_EMAP_CUSTOMIZED && info->nMapType != PZ_EMAP_GIS) {
        ZN_FUZZ_CHECK(!node);
        return;
    }
    ZN_FUZZ_CHECK(node);
    ZN_FUZZ_CHECK(node->name() == expectedText(info->szMapName));
    ZN_FUZZ_CHECK(isFinitePoint(node->position()));
    ZN_FUZZ_CHECK(!node->guid().isEmpty());
    const QString guid = expectedText(info->szGuid).trimmed();
    ZN_FUZZ_CHECK(guid.isEmpty() || node->guid() == guid);
    if (info->nMapType == PZ_EMAP_GIS) {
        ZN_FUZZ_CHECK(node->kind() == EMapTreeNode::KindGisMap);
        ZN_FUZZ_CHECK(node->zoom() == info->nZoomLevel);
        ZN_FUZZ_CHECK(node->extraText() == expectedText(info->szExtraInfo));
        ZN_FUZZ_CHECK(node->imagePath().isEmpty());
    } else {
        ZN_FUZZ_CHECK(node->kind() == EMapTreeNode::KindCustomizedMap);
        ZN_FUZZ_CHECK(node->imagePath() == expectedText(info->szImagePath));
    }
}

void checkItemRecord(EMapTree& tree, const uint8_t* data, size_t size)
{
    const auto item = recordFrom<__tagPzEMapItemParam>(data, size);
    const EMapTreeNode* node = tree.createNode(*item);
    if (item->nItemType != PZ_EMAP_ITEM_CHANNEL) {
        ZN_FUZZ_CHECK(!node);
        return;
    }
    ZN_FUZZ_CHECK(node);
    ZN_FUZZ_CHECK(node->kind() == EMapTreeNode::KindChannel);
    ZN_FUZZ_CHECK(node->channelId() == expectedText(item->szChannelId));
    ZN_FUZZ_CHECK(node->name() == expectedText(item->szName));
    ZN_FUZZ_CHECK(isFinitePoint(node->position()));
    ZN_FUZZ_CHECK(!node->guid().isEmpty());
}

// setFieldBytes: NUL-terminated within the room, a prefix of the text up to its first NUL,
// zero after it, and never half a UTF-8 character at the cut.
void checkFieldWrite(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    char field[48 + 1];
    std::memset(field, 0x5a, sizeof field);
    const std::size_t room = size > 0 ? 1 + data[0] % 48 : 48;
    Pz::setFieldBytes(field, room, text);
    ZN_FUZZ_CHECK(field[room] == 0x5a);
    const char* nul = static_cast<const char*>(std::memchr(field, '\0', room));
    ZN_FUZZ_CHECK(nul);
    const qsizetype length = nul - field;
    ZN_FUZZ_CHECK(text.startsWith(QByteArray(field, length)));
    for (std::size_t i = std::size_t(length); i < room; ++i)
        ZN_FUZZ_CHECK(field[i] == '\0');
    const QByteArray whole = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    if (length < whole.size()) {
        // At most the bytes of one character before the room's end are given up (a broken
        // sequence may look one byte longer than a character can be).
        ZN_FUZZ_CHECK(length >= qsizetype(room) - 5);
        // A valid text is cut between characters only.
        if (QString::fromUtf8(whole).toUtf8() == whole) {
            ZN_FUZZ_CHECK((static_cast<unsigned char>(whole[length]) & 0xC0) != 0x80);
            ZN_FUZZ_CHECK(length >= qsizetype(room) - 4);
        }
    } else {
        ZN_FUZZ_CHECK(length == whole.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzApplication<QGuiApplication>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Nodes that never join the tree live until the tree goes: start a new one now and then.
    static std::unique_ptr<EMapTree> tree;
    static int runs = 0;
    if (!tree || ++runs % 4096 == 0)
        tree = std::make_unique<EMapTree>();

    const uint8_t selector = data[0];
    switch (selector % 3) {
    case 0:
        checkMapRecord(*tree, data + 1, size - 1);
        break;
    case 1:
        checkItemRecord(*tree, data + 1, size - 1);
        break;
    default:
        checkFieldWrite(data + 1, size - 1);
        break;
    }
    return 0;
}
