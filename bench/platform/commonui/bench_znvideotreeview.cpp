// The channel tree's filter against a recursive QSortFilterProxyModel over the same rows.
#include <benchsupport.h>

#include <channeldirectory.h>
#include <paramsmgr.h>
#include <znvideotreeview.h>

#include <QCoreApplication>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

namespace {

constexpr int Groups = 10;
constexpr int ChannelsPerDevice = 20;

// Two texts that each iteration alternates between, so that every iteration refilters: one
// matches 111 channels spread over the tree, the other 50 devices by their own names.
const QString& filterText(std::size_t iteration)
{
    static const QString texts[2] = {QStringLiteral("camera 12"), QStringLiteral("gate")};
    return texts[iteration % 2];
}

// channels channels in channels / 20 devices over 10 groups; every tenth device is a gate.
QString seededDatabase(int channels)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("channels-%1.sqlite").arg(channels));
    if (QFile::exists(path))
        return path;
    const int devices = channels / ChannelsPerDevice;
    QVector<ChannelRecord> list;
    list.reserve(channels);
    for (int c = 0; c < channels; ++c) {
        const int d = c / ChannelsPerDevice;
        const int g = d * Groups / devices;
        const QString device =
            d % 10 == 0 ? QStringLiteral("Gate %1").arg(d) : QStringLiteral("Device %1").arg(d);
        list.append({QStringLiteral("ch-%1").arg(c), QStringLiteral("Camera %1").arg(c), device,
                     QStringLiteral("Site %1").arg(g),
                     QStringLiteral("rtsp://10.0.%1.%2/main").arg(d / 250).arg(d % 250),
                     QString()});
    }
    QString error;
    if (!ChannelDirectory::replaceAll(list, &error, path))
        qFatal("%s", qPrintable(error));
    return path;
}

// Forces the layout that a paint would run, with the first row as the probe: both texts
// leave rows, and asking for a row's rectangle makes the view lay out what is pending.
void layOut(QTreeView& view)
{
    benchmark::DoNotOptimize(view.visualRect(view.model()->index(0, 0)));
}

// Whether the view holds a layout of the rows of its last filter: without one, a row has no
// rectangle.
bool laidOut(QTreeView& view)
{
    return !view.visualRect(view.model()->index(0, 0)).isEmpty();
}

void BM_VideoTreeFilter(benchmark::State& state)
{
    znParamsMgr()->setOverride(QStringLiteral("database/path"),
                               seededDatabase(int(state.range(0))));
    ZnVideoTreeView view(false, false, false);
    while (view.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (view.channelCount() != state.range(0))
        state.SkipWithError("the channels did not load");
    layOut(view);
    std::size_t i = 0;
    for (auto _ : state) {
        view.setFilter(filterText(i++));
        layOut(view);
    }
    if (!laidOut(view))
        state.SkipWithError("the view did not lay out");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    znParamsMgr()->setOverride(QStringLiteral("database/path"), QVariant());
}

// The same rows in a QStandardItemModel under a recursive, case-insensitive fixed-string
// proxy, in a QTreeView that expands the ancestors of what matched as the channel tree does.
void BM_ProxyFilter(benchmark::State& state)
{
    QVector<ChannelRecord> channels;
    QString error;
    if (!ChannelDirectory::load(&channels, &error, seededDatabase(int(state.range(0)))))
        state.SkipWithError(qPrintable(error));
    QStandardItemModel source;
    QStandardItem* group = nullptr;
    QStandardItem* device = nullptr;
    for (const ChannelRecord& c : std::as_const(channels)) {
        if (!group || group->text() != c.group) {
            group = new QStandardItem(c.group);
            source.appendRow(group);
            device = nullptr;
        }
        if (!device || device->text() != c.device) {
            device = new QStandardItem(c.device);
            group->appendRow(device);
        }
        device->appendRow(new QStandardItem(c.name));
    }

    QSortFilterProxyModel proxy;
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setAutoAcceptChildRows(true); // a device that matches shows its channels
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&source);
    QTreeView view;
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setModel(&proxy);
    for (int g = 0; g < proxy.rowCount(); ++g)
        view.expand(proxy.index(g, 0));
    layOut(view);

    const auto matches = [&proxy](const QModelIndex& index, const QString& text) {
        return proxy.data(index).toString().contains(text, Qt::CaseInsensitive);
    };
    std::size_t i = 0;
    for (auto _ : state) {
        const QString& text = filterText(i++);
        proxy.setFilterFixedString(text);
        // Drops the expansion and the layout, as the channel tree's model reset does: the
        // cheapest way found, collapseAll() instead about doubles this baseline.
        view.reset();
        for (int g = 0; g < proxy.rowCount(); ++g) {
            const QModelIndex groupIndex = proxy.index(g, 0);
            const bool groupOwn = matches(groupIndex, text);
            bool expandGroup = false;
            for (int d = 0; d < proxy.rowCount(groupIndex); ++d) {
                const QModelIndex deviceIndex = proxy.index(d, 0, groupIndex);
                bool expandDevice = false;
                for (int c = 0; c < proxy.rowCount(deviceIndex) && !expandDevice; ++c)
                    expandDevice = matches(proxy.index(c, 0, deviceIndex), text);
                if (expandDevice)
                    view.expand(deviceIndex);
                expandGroup =
                    expandGroup || expandDevice || (!groupOwn && matches(deviceIndex, text));
            }
            if (expandGroup)
                view.expand(groupIndex);
        }
        layOut(view);
    }
    if (!laidOut(view))
        state.SkipWithError("the view did not lay out");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_VideoTreeFilter)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyFilter)->Arg(10000)->Unit(benchmark::kMillisecond);

ZN_BENCH_RATIO("BM_VideoTreeFilter/10000", "BM_ProxyFilter/10000", 2.0,
               "ZnVideoTreeView::setFilter vs QSortFilterProxyModel",
               "the same rows in a QStandardItemModel under a recursive, case-insensitive "
               "QSortFilterProxyModel in a QTreeView that expands the ancestors of the matches");
