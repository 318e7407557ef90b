// The channel tree: its shape, the filter, drags, clicks, check marks and unreadable databases.
#include <channeldirectory.h>
#include <ctreenodeinfo.h>
#include <paramsmgr.h>
#include <skinmgr.h>
#include <testsupport.h>
#include <znvideotreeview.h>

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Builds one record, with the stream URLs derived from the identifier: "n2" gives paths ending in
// /n2/main and /n2/sub. An offline channel has both URLs empty, and that is its only mark.
ChannelRecord channel(const char* id, const QString& name, const char* device, const char* group,
                      bool online = true)
{
    const QString url = QStringLiteral("rtsp://127.0.0.1/%1").arg(QLatin1String(id));
    return {QLatin1String(id),
            name,
            QLatin1String(device),
            QLatin1String(group),
            online ? url + QStringLiteral("/main") : QString(),
            online ? url + QStringLiteral("/sub") : QString()};
}

// Stored out of tree order on purpose: the view groups them by group and device.
QVector<ChannelRecord> seedChannels()
{
    // Two groups with two devices each. The names hold characters special to wildcards and regular
    // expressions, and some outside ASCII, for the filter tests. Only s5 is offline. Changing a
    // name or adding a record affects the expected lists in most tests below.
    return {
        channel("s1", QStringLiteral("Yard *wide*"), "Yard unit", "South site"),
        channel("n1", QStringLiteral("Gate entry"), "Gate NVR", "North site"),
        channel("s4", QStringLiteral("Dock C:\\cam"), "Dock recorder", "South site"),
        channel("n3", QStringLiteral("Lobby cam.1"), "Lobby box", "North site"),
        channel("s2", QStringLiteral("Yard (east)"), "Yard unit", "South site"),
        channel("n2", QStringLiteral("Gate exit"), "Gate NVR", "North site"),
        channel("n4", QStringLiteral("Lobby cam21"), "Lobby box", "North site"),
        channel("s5", QStringLiteral("Dock ceiling"), "Dock recorder", "South site", false),
        channel("s3", QStringLiteral("Yard [west]"), "Yard unit", "South site"),
        channel("n5", QStringLiteral("T\u00fcr S\u00fcd"), "Lobby box", "North site"),
    };
}

// Reading runs in the background and starts with the constructor, so a test has to wait here
// before it looks at rows. The wait keeps handling events, and returns false if loading does not
// end before the time limit.
bool loaded(const ZnVideoTreeView& view)
{
    return QTest::qWaitFor([&view]() { return !view.isLoading(); });
}

// Empty for a null node and for groups and devices, which have no channel parameters.
QString channelId(const CTreeNodeInfo* info)
{
    return info && info->GetChannelParam() ? Pz::fieldText(info->GetChannelParam()->szChannelId)
                                           : QString();
}

// The row at "group/device/channel", by display text.
QModelIndex indexAt(const QAbstractItemModel* model, const QString& path)
{
    // An invalid index stands for the root, so the first part is looked up among the top-level
    // rows.
    QModelIndex parent;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        QModelIndex found;
        for (int r = 0; r < model->rowCount(parent) && !found.isValid(); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            if (i.data().toString() == part)
                found = i;
        }
        // One missing part ends the search with an invalid index. Callers can use that to show
        // that a row is absent, as nodeInfo() gives null for it.
        if (!found.isValid())
            return QModelIndex();
        parent = found;
    }
    return parent;
}

// Every row the model shows, as paths, and the names of the expanded ones.
void walk(const ZnVideoTreeView& view, const QModelIndex& parent, const QString& prefix,
          QStringList* rows, QStringList* expanded)
{
    const QAbstractItemModel* model = view.model();
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        const QString path = prefix + i.data().toString();
        rows->append(path);
        // Only the plain name is kept for expanded rows while rows gets the full path, so the two
        // lists are compared against differently written expectations.
        if (view.isExpanded(i))
            expanded->append(i.data().toString());
        // Goes into collapsed rows as well, parent before children, so the list is everything the
        // model offers and not just what is open on screen.
        walk(view, i, path + QLatin1Char('/'), rows, expanded);
    }
}

// Renders the icon at the size of the reference pixmap so that the two images can be compared
// pixel by pixel.
QImage iconImage(const QModelIndex& index, const QPixmap& like)
{
    return index.data(Qt::DecorationRole).value<QIcon>().pixmap(like.size()).toImage();
}

} // namespace

// Each test gets a fresh folder with a seeded channel database from init(), creates a view, waits
// with loaded() and then inspects the view's model by path. The three constructor flags switch the
// offline icon, the check marks and multiple selection, and most tests leave them all off. Rows
// are looked up again after a filter or reload, because positions and nodes can change. cleanup()
// runs when the test's views are already destroyed.
class tst_ZnVideoTreeView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void treeShape();
    void filter_data();
    void filter();
    void filterKeepsSelection();
    void dragPayloadOfChannel();
    void noDragForContainers_data();
    void noDragForContainers();
    void clickNotifies_data();
    void clickNotifies();
    void unreadableDatabaseShowsErrorRow();
    void reloadFreesOldNodesAfterwards();
    void checkMarksFollowTheTree();
    void selectionMode_data();
    void selectionMode();
    void offlineIcon_data();
    void offlineIcon();

private:
    // The folder of the current test's database; made in init(), deleted in cleanup().
    std::unique_ptr<TestSupport::TempDir> _dir;
};

void tst_ZnVideoTreeView::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(_dir->isValid());
    // Set before the seeding, because replaceAll() is given no path.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(seedChannels(), &error), qPrintable(error));
}

void tst_ZnVideoTreeView::cleanup()
{
    // No read may still be running against the folder that goes now.
    QThreadPool::globalInstance()->waitForDone();
    // The setting lets go of the path before the folder behind it is deleted.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), QVariant());
    _dir.reset();
}

void tst_ZnVideoTreeView::treeShape()
{
    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    const QAbstractItemModel* model = view.model();

    QCOMPARE(view.objectName(), QStringLiteral("videoTreeView"));
    QVERIFY(view.isHeaderHidden());
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    // Counts channels only; the two groups and four devices are not included.
    QCOMPARE(view.channelCount(), 10);

    QStringList rows, expanded;
    walk(view, QModelIndex(), QString(), &rows, &expanded);
    // Groups and devices are in alphabetical order, channels in the order of their identifiers:
    // s1, s2, s3 gives *wide*, (east), [west], while sorting by character would put the
    // parenthesis first.
    const QStringList tree{
        "North site",
        "North site/Gate NVR",
        "North site/Gate NVR/Gate entry",
        "North site/Gate NVR/Gate exit",
        "North site/Lobby box",
        "North site/Lobby box/Lobby cam.1",
        "North site/Lobby box/Lobby cam21",
        QStringLiteral("North site/Lobby box/T\u00fcr S\u00fcd"),
        "South site",
        "South site/Dock recorder",
        "South site/Dock recorder/Dock C:\\cam",
        "South site/Dock recorder/Dock ceiling",
        "South site/Yard unit",
        "South site/Yard unit/Yard *wide*",
        "South site/Yard unit/Yard (east)",
        "South site/Yard unit/Yard [west]",
    };
    QCOMPARE(rows, tree);
    // A fresh tree opens the groups only, so devices are in sight and channels are not.
    QCOMPARE(expanded, QStringList({"North site", "South site"}));

    const QPixmap channelPixmap =
        znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("channel.png"));
    // Without this check a missing skin file could let the icon comparisons below pass on two
    // empty images.
    QVERIFY(!channelPixmap.isNull());
    for (const QString& path : tree) {
        const QModelIndex index = indexAt(model, path);
        const CTreeNodeInfo* info = view.nodeInfo(index);
        QVERIFY2(info, qPrintable(path));
        QCOMPARE(info->name(), path.section(QLatin1Char('/'), -1));
        QVERIFY(!(model->flags(index) & Qt::ItemIsEditable));
        // The number of slashes gives the level: "North site" has none and is a group, "North
        // site/Gate NVR" has one and is a device, two make a channel.
        const TREE_NODE_TYPE expected = path.count(QLatin1Char('/')) == 0   ? TREE_NODE_GROUP
                                        : path.count(QLatin1Char('/')) == 1 ? TREE_NODE_DEVICE
                                                                            : TREE_NODE_CHANNEL;
        QCOMPARE(info->GetTreeNodeType(), expected);
        // This includes the offline channel s5, which shows the normal icon because the view was
        // created with the offline flag off.
        if (expected == TREE_NODE_CHANNEL)
            QCOMPARE(iconImage(index, channelPixmap), channelPixmap.toImage());
        else
            QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    const CTreeNodeInfo* exit = view.nodeInfo(indexAt(model, "North site/Gate NVR/Gate exit"));
    const __tagPzChannelParam* param = exit->GetChannelParam();
    QVERIFY(param);
    QCOMPARE(Pz::fieldText(param->szChannelId), QStringLiteral("n2"));
    QCOMPARE(Pz::fieldText(param->szChannelName), QStringLiteral("Gate exit"));
    QCOMPARE(Pz::fieldText(param->szDeviceName), QStringLiteral("Gate NVR"));
    QCOMPARE(Pz::fieldText(param->szStreamUrl), QStringLiteral("rtsp://127.0.0.1/n2/main"));
    QCOMPARE(Pz::fieldText(param->szSubStreamUrl), QStringLiteral("rtsp://127.0.0.1/n2/sub"));
    QVERIFY(!view.nodeInfo(QModelIndex()));
}

void tst_ZnVideoTreeView::filter_data()
{
    QTest::addColumn<QString>("text");
    // Groups and devices are left out here; filter() derives them from these paths.
    QTest::addColumn<QStringList>("channels"); // every channel row left, as a path
    // A row is expanded when something below it matches by its own name. A match on the row itself
    // keeps its children available but does not open it.
    QTest::addColumn<QStringList>("expanded");

    const QStringList north{"North site"};
    const QStringList south{"South site"};
    QTest::newRow("substring") << "exit" << QStringList{"North site/Gate NVR/Gate exit"}
                               << QStringList{"North site", "Gate NVR"};
    QTest::newRow("any case") << "GATE ENTRY" << QStringList{"North site/Gate NVR/Gate entry"}
                              << QStringList{"North site", "Gate NVR"};
    QTest::newRow("any case, not ASCII")
        << QStringLiteral("S\u00dcD")
        << QStringList{QStringLiteral("North site/Lobby box/T\u00fcr S\u00fcd")}
        << QStringList{"North site", "Lobby box"};
    // The device and both channels contain "gate", so the device is opened as well as the group.
    QTest::newRow("device and its channels")
        << "gate" << QStringList{"North site/Gate NVR/Gate entry", "North site/Gate NVR/Gate exit"}
        << QStringList{"North site", "Gate NVR"};
    // Only the device matches, so its group opens, the device stays closed, and both channels
    // remain although neither contains the word.
    QTest::newRow("device name shows its channels")
        << "recorder"
        << QStringList{"South site/Dock recorder/Dock C:\\cam",
                       "South site/Dock recorder/Dock ceiling"}
        << south;
    // The group itself matches: all five channels below it remain and nothing is opened.
    QTest::newRow("group name shows everything below")
        << "NORTH"
        << QStringList{"North site/Gate NVR/Gate entry", "North site/Gate NVR/Gate exit",
                       "North site/Lobby box/Lobby cam.1", "North site/Lobby box/Lobby cam21",
                       QStringLiteral("North site/Lobby box/T\u00fcr S\u00fcd")}
        << QStringList();
    QTest::newRow("dot") << "." << QStringList{"North site/Lobby box/Lobby cam.1"}
                         << QStringList{"North site", "Lobby box"};
    // Special characters count literally. Read as a regular expression, "cam.1" would also find
    // "Lobby cam21".
    QTest::newRow("dot inside") << "cam.1" << QStringList{"North site/Lobby box/Lobby cam.1"}
                                << QStringList{"North site", "Lobby box"};
    QTest::newRow("star") << "*wide*" << QStringList{"South site/Yard unit/Yard *wide*"}
                          << QStringList{"South site", "Yard unit"};
    QTest::newRow("parenthesis") << "(east" << QStringList{"South site/Yard unit/Yard (east)"}
                                 << QStringList{"South site", "Yard unit"};
    QTest::newRow("bracket") << "[west]" << QStringList{"South site/Yard unit/Yard [west]"}
                             << QStringList{"South site", "Yard unit"};
    QTest::newRow("backslash") << "\\" << QStringList{"South site/Dock recorder/Dock C:\\cam"}
                               << QStringList{"South site", "Dock recorder"};
    QTest::newRow("backslash inside")
        << "c:\\CAM" << QStringList{"South site/Dock recorder/Dock C:\\cam"}
        << QStringList{"South site", "Dock recorder"};
    QTest::newRow("no match") << "no such camera" << QStringList() << QStringList();
    // Clearing the filter must also bring back the initial expansion, with the groups open and the
    // devices closed.
    QTest::newRow("empty restores")
        << ""
        << QStringList{"North site/Gate NVR/Gate entry",
                       "North site/Gate NVR/Gate exit",
                       "North site/Lobby box/Lobby cam.1",
                       "North site/Lobby box/Lobby cam21",
                       QStringLiteral("North site/Lobby box/T\u00fcr S\u00fcd"),
                       "South site/Dock recorder/Dock C:\\cam",
                       "South site/Dock recorder/Dock ceiling",
                       "South site/Yard unit/Yard *wide*",
                       "South site/Yard unit/Yard (east)",
                       "South site/Yard unit/Yard [west]"}
        << QStringList{"North site", "South site"};
}

void tst_ZnVideoTreeView::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, channels);
    QFETCH(QStringList, expanded);

    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    // Filtered once before, so that every row also shows what a second filter undoes.
    view.setFilter(QStringLiteral("yard"));
    // Only the group "South site" has anything with "yard" in it, so one top-level row is left.
    QCOMPARE(view.model()->rowCount(), 1);
    view.setFilter(text);
    QCOMPARE(view.filter(), text);

    // Exactly the channels, with the groups and devices above them and nothing else.
    QStringList rows;
    // Rebuilds the full row list from the channel paths: each group and device is added once, just
    // before its first channel. The two Gate NVR channels give the group, the device, Gate entry
    // and Gate exit, four rows in walk() order.
    for (const QString& path : std::as_const(channels)) {
        for (const QString& above :
             {path.section(QLatin1Char('/'), 0, 0), path.section(QLatin1Char('/'), 0, 1)}) {
            if (!rows.contains(above))
                rows.append(above);
        }
        rows.append(path);
    }
    QStringList shownRows, shownExpanded;
    walk(view, QModelIndex(), QString(), &shownRows, &shownExpanded);
    QCOMPARE(shownRows, rows);
    QCOMPARE(shownExpanded, expanded);
    // The count stays that of the loaded channels, whatever the filter hides.
    QCOMPARE(view.channelCount(), 10);
}

void tst_ZnVideoTreeView::filterKeepsSelection()
{
    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    const QModelIndex exit = indexAt(view.model(), "North site/Gate NVR/Gate exit");
    view.setCurrentIndex(exit);
    const CTreeNodeInfo* info = view.nodeInfo(exit);

    view.setFilter(QStringLiteral("ex"));
    // "ex" hides Gate entry, so Gate exit moves from the second row of its device to the first.
    // The current index is therefore asked for again, and it must lead to the same node object as
    // before.
    QCOMPARE(view.nodeInfo(view.currentIndex()), info);
    QCOMPARE(view.selectedChannels(), QList<const CTreeNodeInfo*>{info});

    view.setFilter(QStringLiteral("yard"));
    // A channel that the filter hides is no longer selected, so nothing can act on a row out of
    // sight.
    QVERIFY(view.selectedChannels().isEmpty());
}

void tst_ZnVideoTreeView::dragPayloadOfChannel()
{
    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    QAbstractItemModel* model = view.model();
    const QString format = QStringLiteral("pointer/CTreeNodeInfo");
    QVERIFY(view.dragEnabled());
    QCOMPARE(model->supportedDragActions(), Qt::CopyAction);
    QCOMPARE(model->mimeTypes(), QStringList{format});

    const QModelIndex yard = indexAt(model, "South site/Yard unit/Yard (east)");
    QVERIFY(model->flags(yard) & Qt::ItemIsDragEnabled);
    // A selection that also holds the device still carries the channel.
    const std::unique_ptr<QMimeData> mime(model->mimeData({yard.parent(), yard}));
    // A null result would mean that there is nothing to drag.
    QVERIFY(mime);
    QVERIFY(mime->hasFormat(format));
    bool ok = false;
    // The payload is the node's address written as a decimal number, so it means something only
    // inside this process and while the node exists.
    const quintptr address = mime->data(format).toULongLong(&ok);
    QVERIFY(ok);
    // Turns the number back into a node; the checks below make sure it is the view's own node and
    // not a copy.
    const CTreeNodeInfo* info = CTreeNodeInfo::fromAddress(address);
    QVERIFY(info);
    QCOMPARE(info, view.nodeInfo(yard));
    QCOMPARE(info->GetTreeNodeType(), TREE_NODE_CHANNEL);
    QCOMPARE(channelId(info), QStringLiteral("s2"));
}

void tst_ZnVideoTreeView::noDragForContainers_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("group") << "North site";
    QTest::newRow("device") << "North site/Gate NVR";
}

void tst_ZnVideoTreeView::noDragForContainers()
{
    QFETCH(QString, path);
    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    const QModelIndex index = indexAt(view.model(), path);
    QVERIFY(index.isValid());
    QVERIFY(!(view.model()->flags(index) & Qt::ItemIsDragEnabled));
    // A container cannot be dragged but has to stay enabled, or it could not be clicked or
    // selected.
    QVERIFY(view.model()->flags(index) & Qt::ItemIsEnabled);
    const std::unique_ptr<QMimeData> mime(view.model()->mimeData({index}));
    // A selection without a channel gives no data at all, not an empty payload.
    QVERIFY(!mime);
}

void tst_ZnVideoTreeView::clickNotifies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("channel"); // the identifier notified; empty for none
    QTest::newRow("channel") << "North site/Gate NVR/Gate exit"
                             << "n2";
    QTest::newRow("device") << "North site/Gate NVR"
                            << "";
    QTest::newRow("group") << "South site"
                           << "";
}

void tst_ZnVideoTreeView::clickNotifies()
{
    QFETCH(QString, path);
    QFETCH(QString, channel);

    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    // Rows inside collapsed parents have no visible rectangle to click on, so the tree is opened
    // and made large enough first.
    view.expandAll();
    view.resize(320, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Created after loading and showing, so that only notifications from the click are counted.
    TestSupport::NotifyRecorder recorder;
    QStringList seen;
    // The identifier is read during delivery, while the node behind the pointer is sure to be the
    // one the view passed on.
    recorder.onDeliver = [&seen](IClientUiElement*, const ZN::_NOTIFY_PARAM* param) {
        if (param->type == ZN::NOTIFY_EMAP_CHANNEL_SELECTED)
            seen.append(channelId(static_cast<const CTreeNodeInfo*>(param->data)));
    };
    const QModelIndex index = indexAt(view.model(), path);
    QVERIFY(index.isValid());
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());

    QCOMPARE(view.currentIndex(), index);
    if (channel.isEmpty()) {
        // A click on a group or device makes it current but sends no notification of any type.
        QCOMPARE(recorder.entries.size(), 0);
        return;
    }
    QCOMPARE(seen, QStringList{channel});
    QCOMPARE(recorder.entries.size(), 1);
    QCOMPARE(recorder.entries.first().sender, static_cast<IClientUiElement*>(&view));
    // The notification carries the view's own node, which a receiver may use only as long as the
    // view keeps it.
    QCOMPARE(recorder.entries.first().data, static_cast<const void*>(view.nodeInfo(index)));
}

void tst_ZnVideoTreeView::unreadableDatabaseShowsErrorRow()
{
    QFile file(_dir->databasePath());
    // Overwrites the seeded database with text, so the file exists and can be opened but does not
    // hold a database.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("These are notes about the cameras, not a database.\n").repeated(40));
    // Closing writes out what is still buffered before the view starts to read the file.
    file.close();

    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    const QAbstractItemModel* model = view.model();
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex row = model->index(0, 0);
    // The error row is for reading only: it can be neither selected nor dragged and has no
    // children.
    QCOMPARE(model->flags(row), Qt::NoItemFlags);
    QCOMPARE(model->rowCount(row), 0);
    QVERIFY(row.data().toString().startsWith(QStringLiteral("Channels could not be loaded:")));
    QVERIFY(row.data().toString().contains(_dir->databasePath()));
    QCOMPARE(view.channelCount(), 0);
    // The row has no node, so code that handles channels gets null for it.
    QVERIFY(!view.nodeInfo(row));
    // Filtering an error keeps it in sight.
    view.setFilter(QStringLiteral("gate"));
    QCOMPARE(model->rowCount(), 1);

    // Once the file is a database again, a reload brings the channels back.
    QVERIFY(QFile::remove(_dir->databasePath()));
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(seedChannels(), &error), qPrintable(error));
    view.reload();
    QVERIFY(loaded(view));
    QCOMPARE(view.channelCount(), 10);
    QVERIFY(indexAt(model, "North site/Gate NVR/Gate entry").isValid());
}

void tst_ZnVideoTreeView::reloadFreesOldNodesAfterwards()
{
    ZnVideoTreeView view(false, false, false);
    QVERIFY(loaded(view));
    // Kept as a number because the node is going to be freed; isLive() is asked about the address
    // and the old pointer is never followed.
    const auto old = quintptr(view.nodeInfo(indexAt(view.model(), "South site/Yard unit")));
    QVERIFY(CTreeNodeInfo::isLive(old));

    QString error;
    QVERIFY(ChannelDirectory::replaceAll({channel("x1", QStringLiteral("Roof"), "Mast", "East")},
                                         &error));
    bool liveWhenReplaced = false;
    int countWhenReplaced = -1;
    // Connected before the spy and run during the signal: at that moment the new rows are in place
    // and the old nodes must still exist, so receivers can let go of pointers they hold.
    connect(&view, &ZnVideoTreeView::reloaded, this, [&]() {
        liveWhenReplaced = CTreeNodeInfo::isLive(old);
        countWhenReplaced = view.channelCount();
    });
    QSignalSpy reloaded(&view, &ZnVideoTreeView::reloaded);
    // Two reloads in a row: only the second one's rows are put in place.
    view.reload();
    view.reload();
    // Both reads are finished here, but their results reach the view through events. loaded()
    // handles these, and sendPostedEvents() flushes a late one, which would raise the signal count
    // above 1.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(loaded(view));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reloaded.count(), 1);

    QCOMPARE(countWhenReplaced, 1);
    QVERIFY(liveWhenReplaced);
    // The old nodes are freed later from the event loop, so the test waits for that instead of
    // checking once.
    QTRY_VERIFY(!CTreeNodeInfo::isLive(old));
    QCOMPARE(channelId(view.nodeInfo(indexAt(view.model(), "East/Mast/Roof"))),
             QStringLiteral("x1"));
}

void tst_ZnVideoTreeView::checkMarksFollowTheTree()
{
    // Without the check flag a row offers no check state at all, which is different from being
    // unchecked.
    ZnVideoTreeView plain(false, false, false);
    QVERIFY(loaded(plain));
    const QModelIndex plainYard = indexAt(plain.model(), "South site/Yard unit");
    QVERIFY(!(plain.model()->flags(plainYard) & Qt::ItemIsUserCheckable));
    QVERIFY(!plainYard.data(Qt::CheckStateRole).isValid());

    ZnVideoTreeView view(false, true, false);
    QVERIFY(loaded(view));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Created after loading, so it counts only changes made by the test.
    QSignalSpy changed(&view, &ZnVideoTreeView::checkedChannelsChanged);
    const auto ids = [&view]() {
        QStringList list;
        const auto checked = view.checkedChannels();
        for (const CTreeNodeInfo* info : checked)
            list.append(channelId(info));
        return list;
    };
    // A path that is not found also reads as 0, the value of Qt::Unchecked, so paths given here
    // have to match the tree exactly.
    const auto state = [&view](const char* path) {
        return indexAt(view.model(), QLatin1String(path)).data(Qt::CheckStateRole).toInt();
    };

    // Space on the current row, as the operator would toggle it.
    const QModelIndex yard = indexAt(view.model(), "South site/Yard unit");
    QVERIFY(view.model()->flags(yard) & Qt::ItemIsUserCheckable);
    view.setFocus();
    view.setCurrentIndex(yard);
    QTest::keyClick(&view, Qt::Key_Space);
    // Checking a device changes three channels but must be reported as a single change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ids(), QStringList({"s1", "s2", "s3"}));
    QCOMPARE(state("South site/Yard unit/Yard (east)"), int(Qt::Checked));
    // The group is only partly checked, because the channels of Dock recorder are still unchecked.
    QCOMPARE(state("South site"), int(Qt::PartiallyChecked));

    // Opened so that the channel row can become current and receive the key.
    view.expand(yard);
    view.setCurrentIndex(indexAt(view.model(), "South site/Yard unit/Yard (east)"));
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(ids(), QStringList({"s1", "s3"}));
    QCOMPARE(state("South site/Yard unit"), int(Qt::PartiallyChecked));

    // A group checks its channels that the filter hides as well.
    view.setFilter(QStringLiteral("dock"));
    QVERIFY(view.model()->setData(indexAt(view.model(), "South site"), Qt::Checked,
                                  Qt::CheckStateRole));
    // The filter shows only Dock recorder, yet s2 is checked again and s1 and s3 stay checked. The
    // identifiers come in tree order, with Dock recorder ahead of Yard unit.
    QCOMPARE(ids(), QStringList({"s4", "s5", "s1", "s2", "s3"}));
    QCOMPARE(state("South site"), int(Qt::Checked));
    QCOMPARE(state("South site/Dock recorder/Dock ceiling"), int(Qt::Checked));
    view.setFilter(QString());
    // Nothing was checked in the other group, and clearing the filter must not change that.
    QCOMPARE(state("North site"), int(Qt::Unchecked));
    QCOMPARE(state("South site/Yard unit/Yard (east)"), int(Qt::Checked));

    // Marks survive a reload for the channels that are still there.
    view.reload();
    QVERIFY(loaded(view));
    // A reload builds new nodes, so the marks have to be carried over to them; the order stays the
    // same too.
    QCOMPARE(ids(), QStringList({"s4", "s5", "s1", "s2", "s3"}));
}

void tst_ZnVideoTreeView::selectionMode_data()
{
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<QStringList>("selected"); // after a click and a Ctrl+click
    // With single selection the second click replaces the first one even with Ctrl held, so only
    // n2 remains; with multiple selection it is added.
    QTest::newRow("single") << false << QStringList{"n2"};
    QTest::newRow("multiple") << true << QStringList{"n1", "n2"};
}

void tst_ZnVideoTreeView::selectionMode()
{
    QFETCH(bool, multiSelect);
    QFETCH(QStringList, selected);

    ZnVideoTreeView view(false, false, multiSelect);
    QVERIFY(loaded(view));
    view.expandAll();
    view.resize(320, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QModelIndex entry = indexAt(view.model(), "North site/Gate NVR/Gate entry");
    const QModelIndex exit = indexAt(view.model(), "North site/Gate NVR/Gate exit");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(entry).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view.visualRect(exit).center());

    QStringList ids;
    const auto channels = view.selectedChannels();
    for (const CTreeNodeInfo* info : channels)
        ids.append(channelId(info));
    // Sorted because only the set of selected channels matters, not the order in which the view
    // returns them.
    ids.sort();
    QCOMPARE(ids, selected);
}

void tst_ZnVideoTreeView::offlineIcon_data()
{
    QTest::addColumn<bool>("showOffline");
    // With the flag off the offline channel must look like any other, so the normal icon is
    // expected for it.
    QTest::addColumn<QString>("offlineIcon"); // of the channel without stream URLs
    QTest::newRow("shown") << true << "channel-offline.png";
    QTest::newRow("not shown") << false << "channel.png";
}

void tst_ZnVideoTreeView::offlineIcon()
{
    QFETCH(bool, showOffline);
    QFETCH(QString, offlineIcon);

    ZnVideoTreeView view(showOffline, false, false);
    QVERIFY(loaded(view));
    const QPixmap online = znSkinMgr()->getPixmap(QStringLiteral("EMap"), "channel.png");
    const QPixmap offline = znSkinMgr()->getPixmap(QStringLiteral("EMap"), offlineIcon);
    // Makes sure the reference exists, since two empty images would compare as equal.
    QVERIFY(!offline.isNull());
    QCOMPARE(iconImage(indexAt(view.model(), "South site/Dock recorder/Dock ceiling"), offline),
             offline.toImage());
    // The online channel of the same device keeps the normal icon in both rows, so the flag
    // affects offline channels only.
    QCOMPARE(iconImage(indexAt(view.model(), "South site/Dock recorder/Dock C:\\cam"), online),
             online.toImage());
}

QTEST_MAIN(tst_ZnVideoTreeView)
#include "tst_znvideotreeview.moc"
