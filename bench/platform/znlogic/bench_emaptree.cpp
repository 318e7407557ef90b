// The map tree's hot paths against bare baselines: saving, loading, look-ups and the tree model.
#include <benchsupport.h>

#include <emapmodel.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <minimalnodemodel.h>
#include <pzrecords.h>
#include <sqliteemapstore.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

// Fixes the shape of every tree here. SavedTree picks its camera by it, and
// BM_FindNodeByGuidAllNodes derives the number of channels from it.
constexpr int ChannelsPerMap = 100;

QTemporaryDir& tempDir()
{
    // One directory for all benchmarks of this program, deleted with its contents at exit.
    // Benchmarks that use the same file name in it rely on buildTree() removing the earlier
    // database.
    static QTemporaryDir dir;
    return dir;
}

// A tree of maps x ChannelsPerMap channels, built through the same records the page uses.
std::unique_ptr<EMapTree> buildTree(int nodes, const QString& path)
{
    // The database and its log go together: a log that outlived its database could be replayed
    // into the new one.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    auto tree = std::make_unique<EMapTree>();
    // The path has to be set before create(), which loads whatever the database holds. Here the
    // file was just removed, so the tree starts without maps.
    tree->setDatabasePath(path);
    tree->create();
    // The argument counts channels, not nodes: 100,000 gives 1,000 maps and 101,000 nodes, and
    // 1,000 gives 10 maps and 1,010 nodes. Below 100 there is still one full map.
    const int maps = qMax(1, nodes / ChannelsPerMap);
    for (int m = 0; m < maps; ++m) {
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        Pz::setFieldText(info.szMapName, QStringLiteral("Floor %1").arg(m));
        Pz::setFieldText(info.szImagePath, QStringLiteral("/maps/floor-%1.png").arg(m));
        EMapTreeNode* map = tree->createNode(info);
        tree->addNewNodeTo(nullptr, map);
        for (int c = 0; c < ChannelsPerMap; ++c) {
            __tagPzEMapItemParam item{};
            item.nItemType = PZ_EMAP_ITEM_CHANNEL;
            // The map number is part of the identifier, so no two channels of a tree share one:
            // the fourth camera of the third map is ch-2-3.
            Pz::setFieldText(item.szChannelId, QStringLiteral("ch-%1-%2").arg(m).arg(c));
            Pz::setFieldText(item.szName, QStringLiteral("Camera %1 on floor %2").arg(c).arg(m));
            Pz::setFieldBytes(item.szX, Pz::positionText(c * 7.25 - 300));
            Pz::setFieldBytes(item.szY, Pz::positionText(m * 0.5 - 200));
            tree->addNewNodeTo(map, tree->createNode(item));
        }
    }
    // Nothing has been saved yet. A caller that needs the rows in the file calls saveToDatabase()
    // itself.
    return tree;
}

// The rows of a tree as UTF-8, ready to bind, for the raw SQLite baselines.
struct RawRows
{
    // The texts are held as converted bytes so that the raw save only binds them. The conversion
    // from QString happens before its timing starts.
    struct Map
    {
        QByteArray guid, name, imagePath;
        int kind, order;
    };
    struct Item
    {
        QByteArray guid, mapGuid, channelId, name;
        double x, y;
        int kind, order;
    };
    std::vector<Map> maps;
    std::vector<Item> items;
};

// Reads exactly two levels, the maps under the root and the children of each map, which is the
// shape buildTree() makes. Maps nested in maps would end up among the items.
RawRows rowsOf(const EMapTree& tree)
{
    RawRows rows;
    for (const EMapTreeNode* map : tree.rootNode()->childs(false)) {
        rows.maps.push_back({map->guid().toUtf8(), map->name().toUtf8(), map->imagePath().toUtf8(),
                             map->kind(), map->row()});
        for (const EMapTreeNode* item : map->childs(false))
            rows.items.push_back({item->guid().toUtf8(), map->guid().toUtf8(),
                                  item->channelId().toUtf8(), item->name().toUtf8(),
                                  item->position().x(), item->position().y(), item->kind(),
                                  item->row()});
    }
    return rows;
}

sqlite3* openRaw(const QString& path, bool create)
{
    // With create the file is started anew and given the store's own schema, so the raw save works
    // on the same tables. Without it an existing database is opened as it stands, its rows kept.
    if (create) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
    }
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    if (create) {
        QString error;
        SqliteEMapStore::createSchema(db, &error);
    }
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // The journal mode is stored in the database, but the synchronous setting belongs to the
    // connection and has to be given on each open. With FULL, every commit in WAL mode waits for
    // the log to reach the disk.
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return db;
}

void bindText(sqlite3_stmt* s, int i, const QByteArray& text)
{
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying them, so text must stay
    // alive and unchanged until the statement has run or the parameter is bound anew. The callers
    // pass arrays that outlive their loops.
    sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_STATIC);
}

// The bare form of a save as ours makes it: in one transaction, the stored revision read and
// raised, the same tables emptied and every row inserted again with prepared statements.
void rawSave(sqlite3* db, const RawRows& rows)
{
    // IMMEDIATE takes the write lock before the revision is read, so no other connection can raise
    // it between the read and the write below.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* revision = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM emap_meta WHERE key = 'revision'", -1, &revision,
                       nullptr);
    // A database without a revision row counts as 0, so its first save stores 1.
    const qint64 stored =
        sqlite3_step(revision) == SQLITE_ROW ? sqlite3_column_int64(revision, 0) : 0;
    sqlite3_finalize(revision);
    sqlite3_stmt* bump = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO emap_meta (key, value) VALUES ('revision', ?)",
                       -1, &bump, nullptr);
    sqlite3_bind_int64(bump, 1, stored + 1);
    sqlite3_step(bump);
    sqlite3_finalize(bump);
    // Items are deleted before the maps and inserted after them, so at no point does an item row
    // name a map that is absent.
    sqlite3_exec(db, "DELETE FROM items", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM maps", nullptr, nullptr, nullptr);
    sqlite3_stmt* map = nullptr;
    sqlite3_stmt* item = nullptr;
    // The maps of these trees all lie at the top level, so parent_guid is a fixed NULL. The
    // columns that the rows don't carry get constants, which leaves five parameters to bind per
    // map.
    sqlite3_prepare_v2(db,
                       "INSERT INTO maps (guid, parent_guid, kind, name, image_path, description, "
                       "extra_text, center_lng, center_lat, zoom, pos_x, pos_y, sort_order) "
                       "VALUES (?, NULL, ?, ?, ?, '', '', 0, 0, 0, 0, 0, ?)",
                       -1, &map, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO items (guid, map_guid, kind, channel_id, name, pos_x, pos_y, sort_order) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        -1, &item, nullptr);
    for (const RawRows::Map& m : rows.maps) {
        bindText(map, 1, m.guid);
        sqlite3_bind_int(map, 2, m.kind);
        bindText(map, 3, m.name);
        bindText(map, 4, m.imagePath);
        sqlite3_bind_int(map, 5, m.order);
        sqlite3_step(map);
        // A statement that has been stepped must be reset before it takes new values, otherwise
        // the binds of the next row are refused. The old bindings survive the reset and are
        // overwritten one by one.
        sqlite3_reset(map);
    }
    for (const RawRows::Item& i : rows.items) {
        bindText(item, 1, i.guid);
        bindText(item, 2, i.mapGuid);
        sqlite3_bind_int(item, 3, i.kind);
        bindText(item, 4, i.channelId);
        bindText(item, 5, i.name);
        sqlite3_bind_double(item, 6, i.x);
        sqlite3_bind_double(item, 7, i.y);
        sqlite3_bind_int(item, 8, i.order);
        sqlite3_step(item);
        sqlite3_reset(item);
    }
    sqlite3_finalize(map);
    sqlite3_finalize(item);
    // The commit is inside the timed part, so the wait for the disk counts in the baseline as it
    // does in a save of the tree.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_Save(benchmark::State& state)
{
    const QString path = tempDir().filePath(QStringLiteral("save.sqlite"));
    auto tree = buildTree(int(state.range(0)), path);
    for (auto _ : state) {
        if (!tree->saveToDatabase())
            state.SkipWithError(qPrintable(tree->lastError()));
    }
    // nodeCount() includes the maps, so an argument of 100,000 is reported as 101,000 items per
    // iteration.
    state.SetItemsProcessed(state.iterations() * tree->nodeCount());
}

void BM_RawSqliteSave(benchmark::State& state)
{
    const QString path = tempDir().filePath(QStringLiteral("save-raw.sqlite"));
    // This tree is never saved. It only supplies the rows and the node count, while the raw save
    // writes to a database of its own.
    const auto tree =
        buildTree(int(state.range(0)), tempDir().filePath(QStringLiteral("scratch.sqlite")));
    const RawRows rows = rowsOf(*tree);
    sqlite3* db = openRaw(path, true);
    for (auto _ : state)
        rawSave(db, rows);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * tree->nodeCount());
}

QString savedDatabase(int nodes)
{
    const QString path = tempDir().filePath(QStringLiteral("load-%1.sqlite").arg(nodes));
    // Built once per size and then reused, so BM_Create and BM_RawSqliteSelect read the very same
    // file, whichever of them runs first.
    if (!QFile::exists(path))
        buildTree(nodes, path)->saveToDatabase();
    return path;
}

void BM_Create(benchmark::State& state)
{
    const QString path = savedDatabase(int(state.range(0)));
    for (auto _ : state) {
        auto tree = std::make_unique<EMapTree>();
        tree->setDatabasePath(path);
        if (!tree->create())
            state.SkipWithError(qPrintable(tree->lastError()));
        benchmark::DoNotOptimize(tree->nodeCount());
        // Destroying a tree of 101,000 nodes takes time of its own. It is kept off the clock, so
        // the figure covers opening and loading only.
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

void BM_RawSqliteSelect(benchmark::State& state)
{
    const QString path = savedDatabase(int(state.range(0)));
    // Passing true here would delete the saved database that is about to be read.
    sqlite3* db = openRaw(path, false);
    for (auto _ : state) {
        std::size_t bytes = 0;
        double sum = 0;
        // Each query with the type of its columns, read as the load reads them: t text,
        // i integer, d double.
        const std::pair<const char*, const char*> queries[] = {
            {"SELECT guid, parent_guid, kind, name, image_path, description, extra_text, "
             "center_lng, center_lat, zoom, pos_x, pos_y, sort_order FROM maps ORDER BY "
             "sort_order",
             "ttitttdddiddi"},
            {"SELECT guid, map_guid, kind, channel_id, name, pos_x, pos_y, sort_order "
             "FROM items ORDER BY sort_order",
             "ttittddi"}};
        for (const auto& [sql, types] : queries) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            const int columns = sqlite3_column_count(s);
            while (sqlite3_step(s) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    if (types[c] == 'i') {
                        sum += double(sqlite3_column_int(s, c));
                    } else if (types[c] == 'd') {
                        sum += sqlite3_column_double(s, c);
                    } else {
                        // The text is fetched before its length, so the length is that of the
                        // UTF-8 form. A NULL, such as the parent of a top-level map, yields a null
                        // pointer and 0 bytes.
                        benchmark::DoNotOptimize(sqlite3_column_text(s, c));
                        bytes += std::size_t(sqlite3_column_bytes(s, c));
                    }
                }
            }
            sqlite3_finalize(s);
        }
        // The totals are handed over so that the compiler can't drop the column reads whose
        // results nothing else uses.
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
}

// Look-ups of a fixed set of nodes spread over the whole tree: the time per look-up must not
// grow with the tree. (Cycling through every node of a large tree instead measures cache
// misses, which any index pays; BM_FindNodeByGuidAllNodes shows that figure.)
constexpr int LookupSet = 64;

QStringList spreadGuids(const EMapTree& tree, int count)
{
    // Only channels are collected, map by map, so neighbours in the list are neighbours in the
    // tree.
    QStringList all;
    for (const EMapTreeNode* map : tree.rootNode()->childs(false))
        for (const EMapTreeNode* item : map->childs(false))
            all.append(item->guid());
    QStringList picked;
    // Picks at even distances: 64 out of 1,000 are entries 0, 15, 31 and so on up to 984, and out
    // of 100,000 the last is 98,437. With count equal to the size, each entry is taken once. The
    // product is computed as qsizetype because 99,999 x 100,000 does not fit an int.
    for (int i = 0; i < count; ++i)
        picked.append(all.at(qsizetype(i) * all.size() / count));
    return picked;
}

void BM_FindNodeByGuid(benchmark::State& state)
{
    const auto tree =
        buildTree(int(state.range(0)), tempDir().filePath(QStringLiteral("find.sqlite")));
    const QStringList guids = spreadGuids(*tree, LookupSet);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree->findNode(guids.at(i), EMapTreeNode::GuidRole, nullptr));
        i = (i + 1) % guids.size();
    }
}

void BM_FindNodeByGuidAllNodes(benchmark::State& state)
{
    const auto tree =
        buildTree(int(state.range(0)), tempDir().filePath(QStringLiteral("find.sqlite")));
    // One node in 101 is a map, so this is the number of channels: 101,000 - 1,000 = 100,000, or
    // 1,010 - 10 = 1,000.
    const QStringList guids =
        spreadGuids(*tree, tree->nodeCount() - tree->nodeCount() / (ChannelsPerMap + 1));
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree->findNode(guids.at(i), EMapTreeNode::GuidRole, nullptr));
        // 7919 is prime and shares no factor with 1,000 or 100,000, so the walk visits every GUID
        // once before it repeats. Each step lands far from the last, about 79 maps on in the large
        // tree.
        i = (i + 7919) % guids.size();
    }
}

void BM_FindChannelOnMap(benchmark::State& state)
{
    const auto tree =
        buildTree(int(state.range(0)), tempDir().filePath(QStringLiteral("find.sqlite")));
    // The maps and identifiers are collected beforehand, so the timed loop holds little besides
    // findNode().
    std::vector<std::pair<EMapTreeNode*, QString>> lookups;
    const auto& maps = tree->rootNode()->childs(false);
    for (int i = 0; i < LookupSet; ++i) {
        // With 1,000 maps the look-ups fall on 64 different ones. With 10 maps each is used six or
        // seven times.
        EMapTreeNode* map = maps.at(qsizetype(i) * maps.size() / LookupSet);
        // The step of 37 has no factor in common with the 100 channels of a map, so the 64
        // look-ups use 64 different rows: 0, 37, 74, 11 and so on.
        const EMapTreeNode* item = map->childs(false).at((i * 37) % map->childs(false).size());
        lookups.emplace_back(map, item->channelId());
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& l = lookups[i];
        benchmark::DoNotOptimize(tree->findNode(l.second, EMapTreeNode::ChannelIdRole, l.first));
        i = (i + 1) % lookups.size();
    }
}

// What a view does after a model reset when every branch is expanded.
std::size_t walk(const QAbstractItemModel& model, const QModelIndex& parent)
{
    // Counts the indexes below parent, not parent itself: a model showing one map with 100
    // channels gives 101. Both model benchmarks use this same walk, so its calls weigh equally on
    // the two sides.
    std::size_t n = 0;
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        benchmark::DoNotOptimize(model.data(index, Qt::DisplayRole));
        benchmark::DoNotOptimize(model.parent(index));
        n += 1 + walk(model, index);
    }
    return n;
}

void BM_EMapModelBuild(benchmark::State& state)
{
    const auto tree =
        buildTree(int(state.range(0)), tempDir().filePath(QStringLiteral("model.sqlite")));
    // The heap is measured once, before timing: reading the allocator's statistics walks its
    // free lists and leaves the caches cold for the build that follows, which the baseline's
    // builds would not suffer.
    std::size_t retained = 0;
    {
        const std::size_t before = BenchSupport::heapInUse();
        auto model = std::make_unique<EMapModel>();
        model->updateModel(tree->rootNode());
        // The walk comes before the second heap reading, so whatever the model sets up only when
        // it is asked for rows is counted too.
        benchmark::DoNotOptimize(walk(*model, QModelIndex()));
        retained = BenchSupport::heapInUse() - before;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<EMapModel>();
        state.ResumeTiming();
        model->updateModel(tree->rootNode());
        benchmark::DoNotOptimize(walk(*model, QModelIndex()));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    // The divisor includes the maps: at the limit of 200 bytes, a tree of 101,000 nodes allows the
    // model 20,200,000 bytes.
    state.counters["model bytes per node"] = double(retained) / tree->nodeCount();
}

void BM_MinimalModelBuild(benchmark::State& state)
{
    const auto tree =
        buildTree(int(state.range(0)), tempDir().filePath(QStringLiteral("model.sqlite")));
    for (auto _ : state) {
        state.PauseTiming();
        // As in BM_EMapModelBuild, making and destroying the model stay off the clock. What
        // remains is giving it the root and walking every row.
        auto model = std::make_unique<MinimalNodeModel>();
        state.ResumeTiming();
        model->setRoot(tree->rootNode());
        benchmark::DoNotOptimize(walk(*model, QModelIndex()));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Save)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteSave)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteSelect)->Arg(100000)->Unit(benchmark::kMillisecond);
// The same look-ups run on a small and a large tree, because the small one's time is the baseline
// for the large one.
BENCHMARK(BM_FindNodeByGuid)->Arg(1000)->Arg(100000)->Repetitions(5);
BENCHMARK(BM_FindNodeByGuidAllNodes)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FindChannelOnMap)->Arg(1000)->Arg(100000)->Repetitions(5);
// Short cases are repeated and compared by their medians: one run of ten milliseconds is at
// the mercy of whatever else the machine does.
BENCHMARK(BM_EMapModelBuild)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_MinimalModelBuild)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(9);

// BM_Save saves a tree that is already stored: after its first iteration there is nothing to
// write, so it has no baseline. A save that rewrites every node is judged below
// (BM_SaveEveryNodeChanged against the same raw sqlite3 save).
ZN_BENCH_RATIO("BM_Create/100000", "BM_RawSqliteSelect/100000", 3.0,
               "create() 100,000 nodes vs raw select",
               "raw sqlite3: steps the load's two SELECTs, numbers read as int/double, texts as "
               "their UTF-8 bytes; builds no nodes");
// The tree grows a hundredfold between the two cases while the allowed factor is 2.0, so a search
// that passes over all nodes would go far beyond it.
ZN_BENCH_RATIO(
    "BM_FindNodeByGuid/100000", "BM_FindNodeByGuid/1000", 2.0, "findNode by GUID, 100,000 vs 1,000",
    "the same 64 look-ups in a tree of 1,000 nodes: the time must not grow with the tree");
ZN_BENCH_RATIO(
    "BM_FindChannelOnMap/100000", "BM_FindChannelOnMap/1000", 2.0,
    "findNode channel on map, 100,000 vs 1,000",
    "the same 64 look-ups in a tree of 1,000 nodes: the time must not grow with the tree");
ZN_BENCH_RATIO(
    "BM_EMapModelBuild/100000", "BM_MinimalModelBuild/100000", 1.2,
    "EMapModel build+walk vs minimal model",
    "a QAbstractItemModel of 40 lines whose indexes point at the nodes, walked the same way");
ZN_BENCH_COUNTER_LIMIT("BM_EMapModelBuild/100000", "model bytes per node", 200,
                       "EMapModel bytes per node",
                       "none: heap the model holds after the walk, divided by the node count");

// Saves that cost what the edit costs: one moved camera on a large tree against the bare
// form of that write, and a change to every node against the whole-tree baseline.
namespace {

// Gives 2,000 maps and 202,000 nodes. The limits at the end spell the number out in the benchmark
// names, so the two must be changed together.
constexpr int LargeTree = 200000;

qint64 walBytes(const QString& path)
{
    // A log that does not exist counts as 0 bytes.
    return QFile(path + QStringLiteral("-wal")).size();
}

// Empties the write-ahead log of path (through a connection of its own), so that the next
// commit's frames are all it holds.
void truncateLog(sqlite3* db)
{
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

// A saved tree of `nodes` nodes at path, and a camera in the middle of it.
struct SavedTree
{
    SavedTree(int nodes, const QString& path) : tree(buildTree(nodes, path))
    {
        // Saving here leaves the tree with nothing pending, so the next save has only the
        // benchmark's own edit to write.
        tree->saveToDatabase();
        const auto& maps = tree->rootNode()->childs(false);
        // For 200,000 channels this is row 50 of map 1000, the channel ch-1000-50. The node
        // belongs to the tree, so the pointer is valid only as long as tree is.
        camera = maps.at(maps.size() / 2)->childs(false).at(ChannelsPerMap / 2);
    }
    std::unique_ptr<EMapTree> tree;
    EMapTreeNode* camera = nullptr;
};

void BM_SaveAfterOneMove(benchmark::State& state)
{
    const QString path = tempDir().filePath(QStringLiteral("save-one-move.sqlite"));
    SavedTree saved(int(state.range(0)), path);
    // A second connection, used to empty the log between saves. While it is open the log file also
    // stays in place, since SQLite deletes it when the last connection closes.
    sqlite3* log = openRaw(path, false);
    qint64 logged = 0;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // x alternates between 10.5 and -10.5, so every iteration really moves the camera. Setting
        // the same position again would leave the save without a change.
        saved.camera->setData(EMapTreeNode::PositionRole, QPointF(++step % 2 ? 10.5 : -10.5, 3));
        truncateLog(log);
        state.ResumeTiming();
        if (!saved.tree->saveToDatabase())
            state.SkipWithError(qPrintable(saved.tree->lastError()));
        state.PauseTiming();
        // Read right after the save and before the next iteration empties the log, so each reading
        // is the growth caused by one save.
        logged += walBytes(path);
        state.ResumeTiming();
    }
    sqlite3_close(log);
    // The average over the iterations. The lower bound of 1 avoids a division by zero when the
    // loop was skipped.
    state.counters["WAL bytes"] = double(logged) / double(qMax<qint64>(1, state.iterations()));
}

// The bare form of that save: one transaction that updates the camera's row and counts up
// the revision, through sqlite3 on the same file, journal and synchronous setting.
void BM_RawSqliteOneRowUpdate(benchmark::State& state)
{
    const QString path = tempDir().filePath(QStringLiteral("save-one-row.sqlite"));
    SavedTree saved(int(state.range(0)), path);
    // The identifier is copied out first, because reset() destroys the tree and leaves
    // saved.camera dangling.
    const QByteArray guid = saved.camera->guid().toUtf8();
    saved.tree.reset();
    sqlite3* db = openRaw(path, false);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE items SET pos_x = ?, pos_y = ? WHERE guid = ?", -1, &update,
                       nullptr);
    sqlite3_stmt* bump = nullptr;
    // The revision is raised inside SQL without being read back, so each transaction changes just
    // two rows: the camera's and this one.
    sqlite3_prepare_v2(db,
                       "UPDATE emap_meta SET value = CAST(value AS INTEGER) + 1 "
                       "WHERE key = 'revision'",
                       -1, &bump, nullptr);
    qint64 logged = 0;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        truncateLog(db);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // The same two positions in turn as in BM_SaveAfterOneMove, so this row changes in every
        // iteration as well.
        sqlite3_bind_double(update, 1, ++step % 2 ? 10.5 : -10.5);
        sqlite3_bind_double(update, 2, 3);
        bindText(update, 3, guid);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_step(bump);
        sqlite3_reset(bump);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        logged += walBytes(path);
        state.ResumeTiming();
    }
    // Both statements have to be finalized first: sqlite3_close() refuses to close a connection
    // that still has prepared ones.
    sqlite3_finalize(update);
    sqlite3_finalize(bump);
    sqlite3_close(db);
    state.counters["WAL bytes"] = double(logged) / double(qMax<qint64>(1, state.iterations()));
}

// Every node renamed, then saved: the whole tree is written.
void BM_SaveEveryNodeChanged(benchmark::State& state)
{
    const QString path = tempDir().filePath(QStringLiteral("save-every-node.sqlite"));
    SavedTree saved(int(state.range(0)), path);
    QVector<EMapTreeNode*> nodes;
    for (EMapTreeNode* map : saved.tree->rootNode()->childs(false)) {
        nodes.append(map);
        nodes += map->childs(false);
    }
    // The original names are kept so that the suffix never piles up: Floor 0 becomes "Floor 0 *",
    // then Floor 0 again. Each iteration thus changes every name.
    QStringList names;
    for (const EMapTreeNode* node : std::as_const(nodes))
        names.append(node->name());
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString suffix = ++step % 2 ? QStringLiteral(" *") : QString();
        for (int i = 0; i < nodes.size(); ++i)
            nodes.at(i)->setData(EMapTreeNode::DisplayNameRole, names.at(i) + suffix);
        state.ResumeTiming();
        if (!saved.tree->saveToDatabase())
            state.SkipWithError(qPrintable(saved.tree->lastError()));
    }
    state.SetItemsProcessed(state.iterations() * saved.tree->nodeCount());
}

} // namespace

BENCHMARK(BM_SaveAfterOneMove)->Arg(LargeTree)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_RawSqliteOneRowUpdate)->Arg(LargeTree)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Uses 100,000 rather than LargeTree because its baseline, BM_RawSqliteSave, runs at that size.
BENCHMARK(BM_SaveEveryNodeChanged)->Arg(100000)->Unit(benchmark::kMillisecond);

ZN_BENCH_TIME_LIMIT_BASE("BM_SaveAfterOneMove/200000", "BM_RawSqliteOneRowUpdate/200000", 20.0,
                         "save after one move, 200,000 nodes",
                         "raw sqlite3 on the same file and journal: one transaction that updates "
                         "the moved camera's row and raises the revision");
// With pages of 4,096 bytes, a log takes 32 bytes plus 4,120 for each page written, so 65,536
// bytes leave room for 15 pages. A save that rewrote the whole tree would need far more.
ZN_BENCH_COUNTER_LIMIT(
    "BM_SaveAfterOneMove/200000", "WAL bytes", 65536,
    "WAL growth of a save after one move, 200,000 nodes",
    "none: bytes in the write-ahead log after that save, the log emptied before");
ZN_BENCH_RATIO("BM_SaveEveryNodeChanged/100000", "BM_RawSqliteSave/100000", 3.0,
               "save after every node changed, 100,000 nodes vs raw sqlite3",
               "raw sqlite3, one transaction: reads and raises the revision, deletes every row and "
               "inserts all 101,000 again with prepared statements");
