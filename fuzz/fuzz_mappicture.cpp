// Map pictures from arbitrary bytes: truncated, garbage or claiming huge sizes. A picture is
// either refused or fits the limit; nothing near the claimed size is ever allocated (the
// runner gives this target a malloc limit well below what a hostile header can claim).
#include "fuzzapp.h"
#include "fuzzcheck.h"

#include <mappicture.h>

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// The largest limit used, in megabytes; scripts/fuzz sets the malloc limit above it.
constexpr int s_maxLimitMB = 64;

QTemporaryDir* s_dir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzApplication<QGuiApplication>(argc, argv);
    // In memory where the system has it: a file per input.
    s_dir = new QTemporaryDir(QFile::exists(QStringLiteral("/dev/shm"))
                                  ? QStringLiteral("/dev/shm/zn-fuzz-XXXXXX")
                                  : QString());
    ZN_FUZZ_CHECK(s_dir->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int limitMB = 1 + data[0] % s_maxLimitMB;
    const QString path = s_dir->filePath(QStringLiteral("picture"));
    {
        QFile file(path);
        ZN_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const QPixmap picture = MapPicture::load(path, limitMB);
    if (!picture.isNull())
        ZN_FUZZ_CHECK(qint64(picture.width()) * picture.height() * 4 <=
                      qint64(limitMB) * 1024 * 1024);
    return 0;
}
