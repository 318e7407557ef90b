// Position texts: every finite double formats to ASCII "%g"-shaped text that reads back as
// exactly the same double, whatever the locale; NaN and infinities give no text at all.
#include "fuzzapp.h"
#include "fuzzcheck.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QLocale>
#include <QString>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// "%g"'s shape: optional sign, digits with at most one point that is never last, and an
// exponent of a sign and at least two digits.
bool hasGShape(const QByteArray& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == '-')
        ++i;
    const qsizetype digitsFrom = i;
    bool point = false;
    while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
        if (text[i] == '.') {
            if (point || i == digitsFrom)
                return false;
            point = true;
        }
        ++i;
    }
    if (i == digitsFrom || text[i - 1] == '.')
        return false;
    if (i == n)
        return true;
    if (text[i] != 'e' || i + 4 > n || (text[i + 1] != '+' && text[i + 1] != '-'))
        return false;
    for (qsizetype j = i + 2; j < n; ++j) {
        if (!std::isdigit(static_cast<unsigned char>(text[j])))
            return false;
    }
    return true;
}

bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const char* const s_locales[] = {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "ar_EG.UTF-8"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzApplication<QGuiApplication>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const size_t localeIndex = size > sizeof value ? data[sizeof value] % std::size(s_locales) : 0;

    // The process's C and Qt locales must not matter.
    std::setlocale(LC_ALL, s_locales[localeIndex]);
    QLocale::setDefault(localeIndex == 0 ? QLocale::c() : QLocale(QLocale::German));
    const QByteArray text = Pz::positionText(value);
    char raw[Pz::PositionTextCapacity];
    const int length = Pz::writePositionText(value, raw);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());

    ZN_FUZZ_CHECK(length == text.size());
    ZN_FUZZ_CHECK(QByteArray(raw, length) == text);
    if (!std::isfinite(value)) {
        ZN_FUZZ_CHECK(text.isEmpty());
        return 0;
    }
    ZN_FUZZ_CHECK(!text.isEmpty());
    // With its NUL it fits every 32-byte position field.
    ZN_FUZZ_CHECK(text.size() < 32);
    ZN_FUZZ_CHECK(Pz::positionText(value) == text);
    ZN_FUZZ_CHECK(hasGShape(text));

    // Read back by the C library in the C locale, and by Qt as the map tree does.
    char terminated[Pz::PositionTextCapacity + 1];
    std::memcpy(terminated, text.constData(), size_t(text.size()));
    terminated[text.size()] = '\0';
    char* end = nullptr;
    const double viaStrtod = std::strtod(terminated, &end);
    ZN_FUZZ_CHECK(end == terminated + text.size());
    ZN_FUZZ_CHECK(sameDouble(viaStrtod, value));
    bool ok = false;
    const double viaQt = QString::fromLatin1(text).toDouble(&ok);
    ZN_FUZZ_CHECK(ok);
    ZN_FUZZ_CHECK(sameDouble(viaQt, value));

    // And by the map tree from the record the page hands it.
    // Nodes that never join the tree live until the tree goes: start a new one now and then.
    static std::unique_ptr<EMapTree> tree;
    static int created = 0;
    if (!tree || ++created % 4096 == 0)
        tree = std::make_unique<EMapTree>();
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldBytes(item.szGuid, QByteArrayLiteral("fuzz"));
    Pz::setFieldBytes(item.szX, text);
    Pz::setFieldBytes(item.szY, text);
    const EMapTreeNode* node = tree->createNode(item);
    ZN_FUZZ_CHECK(node);
    ZN_FUZZ_CHECK(sameDouble(node->position().x(), value));
    ZN_FUZZ_CHECK(sameDouble(node->position().y(), value));
    return 0;
}
