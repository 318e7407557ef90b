// Export and import of the whole map configuration against a save of the same tree.
#include <benchsupport.h>

#include <channeldirectory.h>
#include <emapconfigexchange.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int ChannelsPerMap = 100;

QTemporaryDir& tempDir()
{
    // Created on first use and removed with its contents at exit. The benchmarks share it, so each
    // gives its databases and archives names of their own.
    static QTemporaryDir dir;
    return dir;
}

void removeDatabase(const QString& path)
{
    // The empty suffix stands for the database itself, the other two for SQLite's log and
    // shared-memory files. A log left behind could be replayed into the new database of the same
    // name.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// maps x ChannelsPerMap channels through the page's records, and the channel list naming
// every channel; not saved.
std::unique_ptr<EMapTree> buildTree(int nodes, const QString& path)
{
    removeDatabase(path);
    auto tree = std::make_unique<EMapTree>();
    tree->setDatabasePath(path);
    tree->create();
    QVector<ChannelRecord> channels;
    // 100,000 gives 1,000 maps, hence 101,000 nodes with the maps counted. Anything below 100
    // still gives one map with its full 100 channels.
    const int maps = qMax(1, nodes / ChannelsPerMap);
    for (int m = 0; m < maps; ++m) {
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        Pz::setFieldText(info.szMapName, QStringLiteral("Floor %1").arg(m));
        EMapTreeNode* map = tree->createNode(info);
        tree->addNewNodeTo(nullptr, map);
        for (int c = 0; c < ChannelsPerMap; ++c) {
            const QString id = QStringLiteral("ch-%1-%2").arg(m).arg(c);
            __tagPzEMapItemParam item{};
            item.nItemType = PZ_EMAP_ITEM_CHANNEL;
            Pz::setFieldText(item.szChannelId, id);
            Pz::setFieldText(item.szName, QStringLiteral("Camera %1 on floor %2").arg(c).arg(m));
            // Each camera gets its own position: x runs from -300 to 417.75 along a map, and y
            // rises by 0.5 from one map to the next.
            Pz::setFieldBytes(item.szX, Pz::positionText(c * 7.25 - 300));
            Pz::setFieldBytes(item.szY, Pz::positionText(m * 0.5 - 200));
            tree->addNewNodeTo(map, tree->createNode(item));
            channels.append({id, id, QStringLiteral("NVR"), QString(), QString(), QString()});
        }
    }
    // The channel list goes into the same file that the tree is saved to later, so an export of
    // that path finds both.
    ChannelDirectory::replaceAll(channels, nullptr, path);
    return tree;
}

// The first save of a new tree: every row written.
void BM_SaveWholeTree(benchmark::State& state)
{
    const QString path = tempDir().filePath(QStringLiteral("save.sqlite"));
    for (auto _ : state) {
        // A new tree on a deleted database for each iteration, because saving the same tree twice
        // would leave the second save without rows to write.
        state.PauseTiming();
        auto tree = buildTree(int(state.range(0)), path);
        state.ResumeTiming();
        if (!tree->saveToDatabase())
            state.SkipWithError(qPrintable(tree->lastError()));
    }
}

void BM_ExportConfiguration(benchmark::State& state)
{
    const QString path = tempDir().filePath(QStringLiteral("export.sqlite"));
    // The tree is a temporary that is gone after this statement. The export works from the
    // database file alone.
    buildTree(int(state.range(0)), path)->saveToDatabase();
    const QString file = tempDir().filePath(QStringLiteral("export.zip"));
    QString error;
    for (auto _ : state) {
        if (!EMapConfigExchange::exportTo(path, file, &error))
            state.SkipWithError(qPrintable(error));
    }
}

// Into a database without maps whose channel list knows the cameras already, as a site
// prepared offline arrives at its own system: the same rows a save of the tree writes.
void BM_ImportConfiguration(benchmark::State& state)
{
    // The setup runs the whole chain once: tree to database, database to archive, and the channel
    // list read back from the database for seeding each target.
    const QString source = tempDir().filePath(QStringLiteral("source.sqlite"));
    buildTree(int(state.range(0)), source)->saveToDatabase();
    const QString file = tempDir().filePath(QStringLiteral("import.zip"));
    QString error;
    if (!EMapConfigExchange::exportTo(source, file, &error))
        state.SkipWithError(qPrintable(error));
    QVector<ChannelRecord> channels;
    ChannelDirectory::load(&channels, &error, source);
    const QString target = tempDir().filePath(QStringLiteral("target.sqlite"));
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the second iteration would import over the maps of the first. Deleting the
        // file drops the channel list too, so it is written again before the clock resumes.
        removeDatabase(target);
        ChannelDirectory::replaceAll(channels, nullptr, target);
        state.ResumeTiming();
        if (!EMapConfigExchange::importFrom(target, file, EMapConfigExchange::Mode::Replace, false,
                                            nullptr, &error))
            state.SkipWithError(qPrintable(error));
    }
}

} // namespace

BENCHMARK(BM_SaveWholeTree)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ExportConfiguration)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ImportConfiguration)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The number after the slash is the Arg given to the benchmarks above. A change there has to be
// made in these names as well.
ZN_BENCH_RATIO("BM_ExportConfiguration/100000", "BM_SaveWholeTree/100000", 2.0,
               "export of the whole configuration, 101,000 nodes and 100,000 channels",
               "the first save of the same tree: one transaction writing every row");
// The import is held against the same baseline as the export, and its target is emptied of maps
// before each run, as the baseline's database is.
ZN_BENCH_RATIO("BM_ImportConfiguration/100000", "BM_SaveWholeTree/100000", 2.0,
               "import of that configuration into a database without maps",
               "the first save of the same tree: one transaction writing every row");
