// The configuration zip (through libzip): written whole, read back within limits.
#include "emapconfigfile.h"

#include "emapconfigfileinternal.h"
#include "emapplacements.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <zip.h>

using namespace EMapConfigInternal;

namespace {

// Packs an EMapConfig into one zip through libzip and unpacks such a zip again. Writing builds the
// manifest, GeoJSON and CSV texts, adds them and the pictures as in-memory sources, and leaves the
// actual output to zip_close. Reading first walks the entry headers, checking names, sizes and
// duplicates and noting the index of each name; then it unpacks the manifest, which decides which
// pictures to load. The GeoJSON and CSV entries count towards the limits but are not read back. A
// guard discards the archive on early returns.
struct ZipCloser
{
    // Drops pending changes without writing them, so an early return in write leaves an existing
    // file at path as it was; zip_close here would commit a half-built archive.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Serves failures of zip_open, which returns no archive that zip_strerror could be asked about,
// only a code.
QString zipMessage(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text belongs to e, so it is copied before zip_error_fini releases it.
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// An entry name that would be unsafe as a path anywhere: absolute, with a drive or a
// backslash, with an empty, "." or ".." component.
bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    // "a//b" splits into "a", "", "b" and is refused for its empty middle part; "a/" has its empty
    // part last and passes.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts.at(i);
        // A folder entry ends in "/".
        if ((p.isEmpty() && i != parts.size() - 1) || p == QLatin1String(".") ||
            p == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

bool EMapConfigFile::write(const QString& path, const EMapConfig& config, QString* error)
{
    int code = 0;
    // libzip writes a temporary file next to path and renames it on zip_close.
    Zip z(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) {
        *error = FileText::tr("Cannot write %1: %2.").arg(path, zipMessage(code));
        return false;
    }
    // The buffers must live until zip_close.
    QVector<QByteArray> buffers;
    buffers.reserve(3 + config.pictures.size());
    // The three texts of a large tree take a while each: made side by side.
    QFuture<QByteArray> geoJson = QtConcurrent::run(&EMapPlacements::geoJson, std::cref(config));
    // std::cref spares a copy of the whole configuration per task. config must then outlive both
    // tasks, which the result() calls below ensure by waiting; the manifest is built on this
    // thread meanwhile.
    QFuture<QByteArray> csv = QtConcurrent::run(&EMapPlacements::toCsv, std::cref(config));
    buffers.append(toManifest(config));
    buffers.append(geoJson.result());
    buffers.append(csv.result());
    // Same order as the buffers appended above: buffers and entryNames are matched by index, and
    // the compression choice below relies on the texts being the first three.
    const char* names[] = {EMapConfig::ManifestEntry, EMapConfig::GeoJsonEntry,
                           EMapConfig::PlacementsEntry};
    QStringList entryNames;
    for (const char* n : names)
        entryNames.append(QLatin1String(n));
    for (auto it = config.pictures.cbegin(); it != config.pictures.cend(); ++it) {
        buffers.append(it.value());
        entryNames.append(it.key());
    }
    for (int i = 0; i < buffers.size(); ++i) {
        const QByteArray& b = buffers.at(i);
        // The final 0 leaves the bytes owned by buffers; libzip keeps just the pointer and reads
        // it in zip_close, so buffers must not change from here on.
        zip_source_t* source = zip_source_buffer(z.get(), b.constData(), zip_uint64_t(b.size()), 0);
        const zip_int64_t index = source
                                      ? zip_file_add(z.get(), entryNames.at(i).toUtf8().constData(),
                                                     source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                      : -1;
        // A successful zip_file_add hands the source to the archive; after a failure it is still
        // ours to free.
        if (index < 0) {
            if (source)
                zip_source_free(source);
            *error = FileText::tr("Cannot write %1: %2.")
                         .arg(path, QString::fromUtf8(zip_strerror(z.get())));
            return false;
        }
        // Pictures are compressed already; the texts shrink well at deflate's fastest level.
        zip_set_file_compression(z.get(), zip_uint64_t(index),
                                 i >= 3 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, i >= 3 ? 0 : 1);
    }
    // Compression and output happen here, so a full disk, for example, shows up only now. On
    // failure the archive stays open and the guard discards it.
    if (zip_close(z.get()) != 0) {
        *error = FileText::tr("Cannot write %1: %2.")
                     .arg(path, QString::fromUtf8(zip_strerror(z.get())));
        return false;
    }
    // A successful zip_close has already freed the archive; without the release the guard would
    // free it again.
    z.release();
    return true;
}

bool EMapConfigFile::read(const QString& path, EMapConfig* config, QString* error,
                          const EMapConfigLimits& limits)
{
    int code = 0;
    Zip z(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!z) {
        *error = code == ZIP_ER_NOENT || code == ZIP_ER_OPEN
                     ? FileText::tr("Cannot open %1: %2.").arg(path, zipMessage(code))
                     : FileText::tr("%1 is not a map configuration file (%2).")
                           .arg(path, zipMessage(code));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count > limits.maxEntries) {
        *error = FileText::tr("%1 holds %2 entries, more than the %3 allowed.")
                     .arg(path)
                     .arg(count)
                     .arg(limits.maxEntries);
        return false;
    }
    QHash<QString, zip_uint64_t> indexOf;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry without a readable name becomes an empty one, which isSafeEntryName refuses.
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!isSafeEntryName(name)) {
            *error = FileText::tr("%1, entry \"%2\": unsafe path (absolute or with \"..\"); "
                                  "nothing was imported.")
                         .arg(path, name);
            return false;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0) {
            *error = FileText::tr("%1, entry \"%2\": %3.")
                         .arg(path, name, QString::fromUtf8(zip_strerror(z.get())));
            return false;
        }
        // The header's size is unsigned 64-bit; a value too large for qint64 turns negative and is
        // refused below.
        const qint64 size = qint64(st.size);
        const qint64 packed = qint64(st.comp_size);
        const qint64 cap = name == QLatin1String(EMapConfig::ManifestEntry) ? limits.maxManifestSize
                                                                            : limits.maxEntrySize;
        total += size;
        // With the default limits, an entry of 2097152 bytes packed into 10000 is refused, as
        // 10000 * 200 is only 2000000; packed into 11000 it passes. Entries up to ratioFloor skip
        // the ratio test, since small repetitive texts can shrink a lot harmlessly.
        if (size < 0 || size > cap || total > limits.maxTotalSize ||
            (size > limits.ratioFloor && size > packed * limits.maxRatio)) {
            *error = FileText::tr("%1, entry \"%2\": too large when unpacked (%3 bytes from %4); "
                                  "nothing was imported.")
                         .arg(path, name)
                         .arg(size)
                         .arg(packed);
            return false;
        }
        if (indexOf.contains(name)) {
            *error = FileText::tr("%1, entry \"%2\": present twice.").arg(path, name);
            return false;
        }
        indexOf.insert(name, zip_uint64_t(i));
    }
    // Reads one entry, never more than its checked size (a lying header fails the CRC).
    const auto readEntry = [&](const QString& name, QByteArray* data) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(z.get(), indexOf.value(name), 0, &st);
        zip_file_t* f = zip_fopen_index(z.get(), indexOf.value(name), 0);
        if (!f) {
            *error = FileText::tr("%1, entry \"%2\": %3.")
                         .arg(path, name, QString::fromUtf8(zip_strerror(z.get())));
            return false;
        }
        // The loop above has already held this size to the entry's cap, which bounds the
        // allocation.
        data->resize(qsizetype(st.size));
        qint64 got = 0;
        // zip_fread may deliver less than asked, so it is repeated; an early end or an error
        // leaves got short and the entry counts as damaged.
        while (got < qint64(st.size)) {
            const zip_int64_t n =
                zip_fread(f, data->data() + got, zip_uint64_t(st.size) - zip_uint64_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        char extra = 0;
        const bool more = got == qint64(st.size) && zip_fread(f, &extra, 1) > 0;
        const bool ok = got == qint64(st.size) && !more;
        // Taken before zip_fclose, which frees the handle that owns the message.
        QString why = QString::fromUtf8(zip_file_strerror(f));
        zip_fclose(f);
        if (!ok) {
            *error = FileText::tr("%1, entry \"%2\" is damaged (%3); nothing was imported.")
                         .arg(path, name, why);
            return false;
        }
        return true;
    };
    const QString manifestName = QLatin1String(EMapConfig::ManifestEntry);
    if (!indexOf.contains(manifestName)) {
        *error = FileText::tr("%1 is not a map configuration file: it has no %2.")
                     .arg(path, manifestName);
        return false;
    }
    QByteArray manifest;
    // Filled separately and moved into config at the very end, so a failed read leaves the
    // caller's configuration untouched.
    EMapConfig c;
    if (!readEntry(manifestName, &manifest) || !fromManifest(manifest, path, &c, error))
        return false;
    for (auto it = c.pictureOf.cbegin(); it != c.pictureOf.cend(); ++it) {
        // Several maps may name the same entry; its bytes are unpacked and stored once.
        if (c.pictures.contains(it.value()))
            continue;
        if (!indexOf.contains(it.value())) {
            *error = FileText::tr("%1: the picture \"%2\" of map %3 is missing; nothing was "
                                  "imported.")
                         .arg(path, it.value(), it.key());
            return false;
        }
        QByteArray bytes;
        if (!readEntry(it.value(), &bytes))
            return false;
        c.pictures.insert(it.value(), bytes);
    }
    *config = std::move(c);
    return true;
}
