// Fixed-size records of the client SDK that describe maps, map items and channels,
// and the helpers that read and write their NUL-terminated text fields safely.
#pragma once

#include "commondata_global.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstring>

// Stream selection of the live preview.
enum __enumPzStreamType : qint32
{
    PZ_STREAM_MAIN = 0,
    PZ_STREAM_SUB = 1,
};

// Record values of __tagPzEMapInfo::nMapType.
enum __enumPzEMapType : qint32
{
    PZ_EMAP_CUSTOMIZED = 1,
    PZ_EMAP_GIS = 2,
};

// Record value of __tagPzEMapItemParam::nItemType for a video channel.
enum __enumPzEMapItemType : qint32
{
    PZ_EMAP_ITEM_CHANNEL = 4,
};

// A map: 1904 bytes, zero-filled before use.
struct __tagPzEMapInfo
{
    char szGuid[48];
    char szReserved[48];
    char szRemark[48];
    qint32 nMapType;        // __enumPzEMapType
    char szExtraInfo[512];  // GIS: extra text
    char szLongitude[32];   // GIS: centre; hot region: x in scene coordinates
    char szLatitude[32];    // GIS: centre; hot region: y in scene coordinates
    qint32 nZoomLevel;      // GIS only
    char szImagePath[1036]; // customized map: picture file
    char szMapName[140];
};

// A map item: 1368 bytes, zero-filled before use.
struct __tagPzEMapItemParam
{
    char szGuid[48];
    char szReserved[48];
    char szChannelId[48];
    qint32 nItemType; // __enumPzEMapItemType
    char szName[1152];
    char szX[32];
    char szY[32];
    char szReserved2[4];
};

// A channel of the client's device tree.
struct __tagPzChannelParam
{
    char szChannelId[96];
    char szChannelName[256];
    char szDeviceName[256];
    char szStreamUrl[1024];
    char szSubStreamUrl[1024];
    qint32 nChannelNo;
    qint32 nReserved;
};

static_assert(sizeof(__tagPzEMapInfo) == 1904, "map record size");
static_assert(offsetof(__tagPzEMapInfo, szRemark) == 96, "map record layout");
static_assert(offsetof(__tagPzEMapInfo, nMapType) == 144, "map record layout");
static_assert(offsetof(__tagPzEMapInfo, szExtraInfo) == 148, "map record layout");
static_assert(offsetof(__tagPzEMapInfo, szLongitude) == 660, "map record layout");
static_assert(offsetof(__tagPzEMapInfo, szLatitude) == 692, "map record layout");
static_assert(offsetof(__tagPzEMapInfo, nZoomLevel) == 724, "map record layout");
static_assert(offsetof(__tagPzEMapInfo, szImagePath) == 728, "map record layout");
static_assert(offsetof(__tagPzEMapInfo, szMapName) == 1764, "map record layout");

static_assert(sizeof(__tagPzEMapItemParam) == 1368, "item record size");
static_assert(offsetof(__tagPzEMapItemParam, szChannelId) == 96, "item record layout");
static_assert(offsetof(__tagPzEMapItemParam, nItemType) == 144, "item record layout");
static_assert(offsetof(__tagPzEMapItemParam, szName) == 148, "item record layout");
static_assert(offsetof(__tagPzEMapItemParam, szX) == 1300, "item record layout");
static_assert(offsetof(__tagPzEMapItemParam, szY) == 1332, "item record layout");

static_assert(offsetof(__tagPzChannelParam, szChannelName) == 96, "channel record layout");

namespace Pz {

// The bytes of a text field up to its NUL, or up to the field's end when it has none.
inline QByteArray fieldBytes(const char* field, std::size_t size)
{
    const void* nul = std::memchr(field, '\0', size);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
    return QByteArray(field, static_cast<qsizetype>(length));
}

template <std::size_t N>
QByteArray fieldBytes(const char (&field)[N])
{
    return fieldBytes(field, N);
}

// A text field as UTF-8; invalid sequences become U+FFFD.
template <std::size_t N>
QString fieldText(const char (&field)[N])
{
    return QString::fromUtf8(fieldBytes(field, N));
}

// Writes text into a field of `size` bytes, NUL-terminated, cut on a UTF-8 character
// boundary when it does not fit. The rest of the field is zeroed.
COMMONDATA_EXPORT void setFieldBytes(char* field, std::size_t size, const QByteArray& text);

template <std::size_t N>
void setFieldText(char (&field)[N], const QString& text)
{
    setFieldBytes(field, N, text.toUtf8());
}

template <std::size_t N>
void setFieldBytes(char (&field)[N], const QByteArray& bytes)
{
    setFieldBytes(field, N, bytes);
}

// The text of a position or coordinate, as every record and the GIS page receive it: the
// shortest decimal text that reads back as exactly the same double, in printf's "%g" notation
// of the C locale whatever the process's locale ("." as decimal point, no grouping, no
// trailing zeros or point, ASCII). Fixed notation for a decimal exponent from -4 to 15, that
// is for 1e-4 <= |value| < 1e16, so every whole number up to 2^53 keeps all its digits;
// outside that range the exponent form with a sign and at least two digits ("1.2345e-05",
// "1e+16"). Examples: 113.264385 -> "113.264385", -12 -> "-12", -0.0 -> "-0". At most 24
// characters, so it fits every 32-byte position field. A NaN or infinite value gives an empty
// text: callers reject such values before they build a record.
COMMONDATA_EXPORT QByteArray positionText(double value);

// positionText() written into out without allocating; returns its length (0 for NaN or
// infinity). No terminating zero is written.
constexpr int PositionTextCapacity = 32;
COMMONDATA_EXPORT int writePositionText(double value, char (&out)[PositionTextCapacity]);

} // namespace Pz
