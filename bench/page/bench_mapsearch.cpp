// Finding cameras and maps among 100,000 nodes as the operator types: the search index, and the
// page's search field with its results list, each keystroke against a bare linear scan of the
// same names with QString::contains.
#include <benchsupport.h>

#include <emaptree.h>
#include <emaptreenode.h>
#include <livestaterollup.h>
#include <mapsearchbox.h>
#include <mapsearchindex.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <searchlineedit.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// 100 sites of 10 floors (1,100 maps), 90 cameras on each floor: 100,100 nodes.
constexpr int kSites = 100;
constexpr int kFloors = 10;
constexpr int kCamerasPerFloor = 90;
constexpr int kNodes = kSites + kSites * kFloors * (1 + kCamerasPerFloor);

const char* const kWords[] = {"Gate", "Lobby", "Parking", "Stairs",   "Dock",    "Corridor",
                              "Lift", "Roof",  "Office",  "Entrance", "Cashier", "Server room"};

// What each keystroke case types: a letter, a word's beginning, a whole name, a channel
// identifier, a site name, and a text that matches nothing.
// What every figure is compared with.
const char* const kBaseline = "the same names and identifiers in a list, each asked "
                              "QString::contains(text, Qt::CaseInsensitive)";

const std::vector<std::string> kQueries = {"p",         "par",     "parking 4711",
                                           "ch-051234", "site 42", "zzzzzz"};

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

EMapTree* tree()
{
    static bool built = false;
    EMapTree* t = znEMapTree();
    if (built)
        return t;
    built = true;
    znParamsMgr()->setOverride(QStringLiteral("database/path"),
                               tempDir().filePath(QStringLiteral("emap.sqlite")));
    t->create();
    int camera = 0;
    for (int s = 0; s < kSites; ++s) {
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        Pz::setFieldText(info.szMapName, QStringLiteral("Site %1").arg(s));
        EMapTreeNode* site = t->createNode(info);
        t->addNewNodeTo(nullptr, site);
        for (int f = 0; f < kFloors; ++f) {
            Pz::setFieldText(info.szMapName, QStringLiteral("Floor %1").arg(f));
            EMapTreeNode* floor = t->createNode(info);
            t->addNewNodeTo(site, floor);
            for (int c = 0; c < kCamerasPerFloor; ++c, ++camera) {
                __tagPzEMapItemParam item{};
                item.nItemType = PZ_EMAP_ITEM_CHANNEL;
                Pz::setFieldText(item.szChannelId,
                                 QStringLiteral("ch-%1").arg(camera, 6, 10, QLatin1Char('0')));
                Pz::setFieldText(
                    item.szName,
                    QStringLiteral("%1 %2").arg(QLatin1String(kWords[camera % 12])).arg(camera));
                t->addNewNodeTo(floor, t->createNode(item));
            }
        }
    }
    return t;
}

QString query(const benchmark::State& state)
{
    return QString::fromStdString(kQueries.at(size_t(state.range(0))));
}

void checkSize(benchmark::State& state, int nodes)
{
    if (nodes != kNodes)
        state.SkipWithError("the tree does not hold the nodes asked for");
}

// The index, laid out once: one search per iteration.
void BM_IndexFind(benchmark::State& state)
{
    MapSearchIndex index(tree());
    checkSize(state, index.size());
    const QString text = query(state);
    int total = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.find(text, MapSearchBox::s_maxResults, &total));
    state.counters["found"] = total;
}

// The baseline: every name (and identifier) in a list, each asked QString::contains ignoring
// case, the first 50 hits kept.
void BM_BareContainsScan(benchmark::State& state)
{
    struct Entry
    {
        QString name;
        QString id;
    };
    std::vector<Entry> entries;
    std::vector<const EMapTreeNode*> stack{tree()->rootNode()};
    while (!stack.empty()) {
        const EMapTreeNode* node = stack.back();
        stack.pop_back();
        if (node != tree()->rootNode())
            entries.push_back({node->name(), node->channelId()});
        for (const EMapTreeNode* child : node->childs(false))
            stack.push_back(child);
    }
    checkSize(state, int(entries.size()));
    const QString text = query(state);
    int total = 0;
    for (auto _ : state) {
        std::vector<int> hits;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name.contains(text, Qt::CaseInsensitive) ||
                entries[i].id.contains(text, Qt::CaseInsensitive))
                hits.push_back(int(i));
        }
        total = int(hits.size());
        benchmark::DoNotOptimize(hits);
    }
    state.counters["found"] = total;
}

// A node renamed before every search: its entry is rewritten in place, then the index searched.
void BM_IndexFindAfterRename(benchmark::State& state)
{
    MapSearchIndex index(tree());
    checkSize(state, index.size());
    EMapTreeNode* renamed = tree()->rootNode()->childs(false).first();
    const QString text = query(state);
    int round = 0;
    for (auto _ : state) {
        renamed->setData(EMapTreeNode::DisplayNameRole,
                         QStringLiteral("Site renamed %1").arg(++round));
        benchmark::DoNotOptimize(index.find(text, MapSearchBox::s_maxResults));
    }
}

// The page's field: the text set as a keystroke sets it, the index searched and the list of
// up to 50 results (path, live state mark and text) filled and laid out.
void BM_SearchBoxKeystroke(benchmark::State& state)
{
    tree();
    QWidget page;
    page.resize(1200, 800);
    MapSearchBox box(&page, &page);
    box.resize(260, 30);
    page.show();
    checkSize(state, box.index()->size());
    // The roll-up behind a map's state is counted once after the tree changed, by whatever
    // shows the tree first (the map tree's rows); not a cost of the search.
    znLiveStateRollup()->summary(tree()->rootNode()->childs(false).first());
    const QString text = query(state);
    for (auto _ : state) {
        box.field()->setText(text);
        state.PauseTiming();
        box.field()->clear();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_IndexFind)->DenseRange(0, int(kQueries.size()) - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareContainsScan)
    ->DenseRange(0, int(kQueries.size()) - 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexFindAfterRename)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchBoxKeystroke)
    ->DenseRange(0, int(kQueries.size()) - 1)
    ->Unit(benchmark::kMicrosecond);

ZN_BENCH_TIME_LIMIT_BASE("BM_IndexFind/0", "BM_BareContainsScan/0", 50,
                         "search index, one letter, ms (100,100 nodes)", kBaseline);
ZN_BENCH_TIME_LIMIT_BASE("BM_IndexFind/2", "BM_BareContainsScan/2", 50,
                         "search index, a whole camera name, ms (100,100 nodes)", kBaseline);
ZN_BENCH_TIME_LIMIT_BASE("BM_IndexFind/3", "BM_BareContainsScan/3", 50,
                         "search index, a channel identifier, ms (100,100 nodes)", kBaseline);
ZN_BENCH_RATIO("BM_IndexFind/2", "BM_BareContainsScan/2", 1.0,
               "search index vs a bare contains scan, a whole camera name", kBaseline);
ZN_BENCH_TIME_LIMIT("BM_IndexFindAfterRename/1", 50,
                    "search after a rename (its entry rewritten), ms (100,100 nodes)",
                    "none: an absolute limit on the first keystroke after the tree changed");
ZN_BENCH_TIME_LIMIT_BASE("BM_SearchBoxKeystroke/1", "BM_BareContainsScan/1", 50,
                         "search field keystroke, 3 letters, results listed, ms (100,100 nodes)",
                         kBaseline);
ZN_BENCH_TIME_LIMIT_BASE("BM_SearchBoxKeystroke/3", "BM_BareContainsScan/3", 50,
                         "search field keystroke, a channel identifier, results listed, ms "
                         "(100,100 nodes)",
                         kBaseline);
