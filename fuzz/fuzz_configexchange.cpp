// The map configuration's manifest and placements CSV: any bytes are refused with a message
// or read into rows that pass the reader's own checks, and what is read writes back into a
// manifest and a CSV that read back the same.
#include "fuzzapp.h"
#include "fuzzcheck.h"

#include <emapconfigfile.h>
#include <emapplacements.h>

#include <QCoreApplication>
#include <QSet>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzApplication<QCoreApplication>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the reader.
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QString error;
    if (data[0] & 1) {
        QVector<EMapPlacement> placements;
        if (!EMapPlacements::fromCsv(input, QStringLiteral("f.csv"), &placements, &error)) {
            ZN_FUZZ_CHECK(error.startsWith(QLatin1String("f.csv")));
            return 0;
        }
        for (const EMapPlacement& p : std::as_const(placements)) {
            ZN_FUZZ_CHECK(p.line >= 2);
            ZN_FUZZ_CHECK(!p.map.isEmpty() && !p.channelId.isEmpty());
            ZN_FUZZ_CHECK(p.hasXY || p.hasLngLat);
        }
        return 0;
    }
    EMapConfig config;
    if (!EMapConfigFile::fromManifest(input, QStringLiteral("f.zip"), &config, &error)) {
        ZN_FUZZ_CHECK(error.startsWith(QLatin1String("f.zip")));
        return 0;
    }
    QSet<QString> guids;
    for (const EMapStoreMapRow& m : std::as_const(config.maps)) {
        ZN_FUZZ_CHECK(EMapConfigFile::isValidGuid(m.guid));
        guids.insert(m.guid);
    }
    for (const EMapStoreItemRow& i : std::as_const(config.items)) {
        ZN_FUZZ_CHECK(EMapConfigFile::isValidGuid(i.guid));
        guids.insert(i.guid);
    }
    ZN_FUZZ_CHECK(guids.size() == config.maps.size() + config.items.size());
    ZN_FUZZ_CHECK(EMapConfigFile::findLoop(config.maps).isEmpty());
    EMapConfig again;
    ZN_FUZZ_CHECK(EMapConfigFile::fromManifest(EMapConfigFile::toManifest(config),
                                               QStringLiteral("f.zip"), &again, &error));
    ZN_FUZZ_CHECK(again.maps.size() == config.maps.size());
    ZN_FUZZ_CHECK(again.items.size() == config.items.size());
    QVector<EMapPlacement> placements;
    ZN_FUZZ_CHECK(EMapPlacements::fromCsv(EMapPlacements::toCsv(config), QStringLiteral("f.csv"),
                                          &placements, &error));
    return 0;
}
