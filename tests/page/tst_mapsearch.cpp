// Finding cameras and maps from the page: Ctrl+F, the search field and its results, choosing a
// result, and a pick in the channel tree in the preview state, through real keys and clicks.
#include "pagefixture.h"

#include <QPushButton>
#include <btntabwidget.h>
#include <channeldirectory.h>
#include <channellivestate.h>
#include <customizemapview.h>
#include <leftbar.h>
#include <maplivestateoverlay.h>
#include <mapplacementmenu.h>
#include <mapsearchbox.h>
#include <mapsearchindex.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <searchlineedit.h>
#include <znvideotreeview.h>

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QStandardItemModel>

namespace {
const QString kSource = QStringLiteral("test");

// The fixture's page with its channel list, and "Lobby" (cam-2) placed both in the hot region
// "Floor 1" and on "Headquarters", apart from "Gate".
struct SearchPage
{
    SearchPage()
    {
        QString error;
        ChannelDirectory::replaceAll(
            {{QStringLiteral("cam-1"), QStringLiteral("Gate"), QStringLiteral("NVR 1"),
              QStringLiteral("Site A"), QStringLiteral("rtsp://10.0.0.1/main"), QString()},
             {QStringLiteral("cam-2"), QStringLiteral("Lobby"), QStringLiteral("NVR 2"),
              QStringLiteral("Site B"), QStringLiteral("rtsp://10.0.0.2/main"), QString()}},
            &error, f.dir.databasePath());
        lobbyOnFloor = addCamera(f.floor, QStringLiteral("cam-2"), QStringLiteral("Lobby"));
        lobbyOnHq = addCamera(f.hq, QStringLiteral("cam-2"), QStringLiteral("Lobby"));
        f.camera->setData(EMapTreeNode::PositionRole, QPointF(120, 90));
        lobbyOnHq->setData(EMapTreeNode::PositionRole, QPointF(200, 150));
        f.floor->setData(EMapTreeNode::PositionRole, QPointF(320, 220));
        znEMapTree()->saveToDatabase();
        znChannelLiveState()->setKnownChannels({QStringLiteral("cam-1"), QStringLiteral("cam-2")});
        znChannelLiveState()->setState(kSource, QStringLiteral("cam-1"), ZnLive::State::Online);
        f.page->setState(ZN::STATE_PREVIEW);
        f.page->show();
        f.page->activateWindow();
        shown = QTest::qWaitForWindowActive(f.page.get());
    }
    ~SearchPage() { znChannelLiveState()->forgetSource(kSource); }

    static EMapTreeNode* addCamera(EMapTreeNode* map, const QString& id, const QString& name)
    {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, id);
        Pz::setFieldText(item.szName, name);
        EMapTreeNode* node = znEMapTree()->createNode(item);
        znEMapTree()->addNewNodeTo(map, node);
        return node;
    }

    MapSearchBox* box() const { return f.page->findChild<MapSearchBox*>(); }
    SearchLineEdit* field() const { return box()->field(); }
    QListView* results() const { return box()->resultsView(); }
    CustomizeMapView* mapView() const { return f.page->findChild<CustomizeMapView*>(); }
    MapLiveStateOverlay* overlay() const { return mapView()->scene()->liveStateOverlay(); }
    QString rowText(int row) const { return results()->model()->index(row, 0).data().toString(); }

    // The channel's row clicked in the "Videos" tab, as the operator picks a camera there.
    bool clickChannel(const QString& name) const
    {
        LeftBar* bar = f.page->findChild<LeftBar*>();
        ZnVideoTreeView* videos = bar->videoTreeView();
        videos->reload();
        QTest::mouseClick(bar->tabWidget()->tabButton(LeftBar::VideosTab), Qt::LeftButton);
        if (!QTest::qWaitFor(
                [videos] {
                    return videos->isVisible() && !videos->isLoading() &&
                           videos->channelCount() == 2;
                },
                10000))
            return false;
        const QModelIndexList rows =
            videos->model()->match(videos->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                   Qt::MatchExactly | Qt::MatchRecursive);
        if (rows.isEmpty())
            return false;
        videos->scrollTo(rows.first());
        QTest::mouseClick(videos->viewport(), Qt::LeftButton, {},
                          videos->visualRect(rows.first()).center());
        return true;
    }

    // Ctrl+F from wherever the keyboard is, then the text typed key by key.
    void find(const QString& text) const
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.page.get(),
                        Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(field(), text);
    }

    // Whether the view's centre is the item's position, as far as the scene lets it scroll.
    bool centredOn(const EMapTreeNode* node) const
    {
        MyGraphicsView* view = mapView()->graphicsView();
        const QRect port = view->viewport()->rect();
        const QPointF centre = view->mapToScene(port.center());
        const QPointF at = mapView()->scene()->itemOf(node)->scenePos();
        const QRectF scene = mapView()->scene()->sceneRect();
        const QRectF visible = view->mapToScene(port).boundingRect();
        const auto expected = [](qreal lo, qreal hi, qreal span, qreal at) {
            return span >= hi - lo ? (lo + hi) / 2 : qBound(lo + span / 2, at, hi - span / 2);
        };
        return qAbs(centre.x() - expected(scene.left(), scene.right(), visible.width(), at.x())) <=
                   2 &&
               qAbs(centre.y() - expected(scene.top(), scene.bottom(), visible.height(), at.y())) <=
                   2;
    }

    PageFixture f;
    QPointer<EMapTreeNode> lobbyOnFloor, lobbyOnHq;
    bool shown = false;
};
} // namespace

class tst_MapSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QApplication::closeAllWindows(); }
    void ctrlFFocusesTheField_data();
    void ctrlFFocusesTheField();
    void typingFinds_data();
    void typingFinds();
    void resultShowsPathAndState();
    void choosingOpensCentresAndFlashes_data();
    void choosingOpensCentresAndFlashes();
    void choosingAMapOpensIt();
    void escapeClosesTheResults();
    void renamedIsFoundUnderItsNewName();
    void indexFollowsAddsAndRemovals();
    void renameRewritesItsEntryInPlace_data();
    void renameRewritesItsEntryInPlace();
    void channelTreePickJumps();
    void channelTreePickListsSeveralMaps();
};

void tst_MapSearch::ctrlFFocusesTheField_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW);
    QTest::newRow("edit") << int(ZN::STATE_EDIT);
}

void tst_MapSearch::ctrlFFocusesTheField()
{
    QFETCH(int, state);
    SearchPage p;
    QVERIFY(p.shown);
    p.f.page->setState(ZN::StateType(state));
    p.f.page->switchMapView(p.f.hq);
    MyGraphicsView* view = p.mapView()->graphicsView();
    view->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), view);
    p.field()->setText(QStringLiteral("old"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), p.field());
    // What was there is selected: typing replaces it.
    QCOMPARE(p.field()->selectedText(), QStringLiteral("old"));
    QTest::keyClicks(p.field(), QStringLiteral("gate"));
    QCOMPARE(p.field()->text(), QStringLiteral("gate"));
    QVERIFY(p.box()->resultsShown());
}

void tst_MapSearch::typingFinds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("count");

    QTest::newRow("camera name") << QStringLiteral("gat") << QStringLiteral("Gate (cam-1)") << 1;
    QTest::newRow("camera name, other case")
        << QStringLiteral("GATE") << QStringLiteral("Gate (cam-1)") << 1;
    QTest::newRow("inside the name")
        << QStringLiteral("obb") << QStringLiteral("Lobby (cam-2)") << 2;
    QTest::newRow("channel id") << QStringLiteral("cam-1") << QStringLiteral("Gate (cam-1)") << 1;
    QTest::newRow("map name") << QStringLiteral("headq") << QStringLiteral("Headquarters") << 1;
    QTest::newRow("hot region name") << QStringLiteral("floor") << QStringLiteral("Floor 1") << 1;
    QTest::newRow("GIS map name") << QStringLiteral("camp") << QStringLiteral("Campus") << 1;
    // Names that begin with the text come before those that only contain it ("Floor 1" is
    // first in tree order).
    QTest::newRow("beginning first") << QStringLiteral("l") << QStringLiteral("Lobby (cam-2)") << 3;
}

void tst_MapSearch::typingFinds()
{
    QFETCH(QString, typed);
    QFETCH(QString, first);
    QFETCH(int, count);
    SearchPage p;
    QVERIFY(p.shown);
    p.find(typed);
    QVERIFY(p.box()->resultsShown());
    QCOMPARE(p.results()->model()->rowCount(), count);
    QCOMPARE(p.rowText(0).section(QLatin1Char('\n'), 0, 0), first);
    // Every row is a result (no note row): each names a node.
    for (int row = 0; row < count; ++row)
        QVERIFY(p.box()->nodeAt(row));
}

void tst_MapSearch::resultShowsPathAndState()
{
    SearchPage p;
    QVERIFY(p.shown);
    p.find(QStringLiteral("lobby"));
    QCOMPARE(p.results()->model()->rowCount(), 2);
    // In tree order: the one in the hot region first, with the whole path of its map.
    QCOMPARE(p.box()->nodeAt(0), p.lobbyOnFloor.data());
    QCOMPARE(p.rowText(0),
             QStringLiteral("Lobby (cam-2)\nHeadquarters \u203A Floor 1 \u00B7 unknown"));
    QCOMPARE(p.rowText(1), QStringLiteral("Lobby (cam-2)\nHeadquarters \u00B7 unknown"));
    QVERIFY(!p.results()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    // A camera in alarm says so beside its state.
    ChannelAlarm alarm;
    alarm.id = QStringLiteral("a1");
    alarm.channelId = QStringLiteral("cam-2");
    alarm.type = QStringLiteral("motion");
    alarm.time = QDateTime::currentDateTimeUtc();
    znChannelLiveState()->raiseAlarm(alarm);
    QTRY_VERIFY2(p.rowText(0).endsWith(QStringLiteral("unknown, in alarm")),
                 qPrintable(p.rowText(0)));
    znChannelLiveState()->endAlarm(alarm.id);

    // The list follows the live state while it is open.
    znChannelLiveState()->setState(kSource, QStringLiteral("cam-2"), ZnLive::State::Offline,
                                   QStringLiteral("no route"));
    QTRY_VERIFY2(p.rowText(0).endsWith(QStringLiteral("offline (no route)")),
                 qPrintable(p.rowText(0)));
    // Too many to list: a last row says how many more there are.
    for (int i = 0; i < MapSearchBox::s_maxResults + 5; ++i)
        SearchPage::addCamera(p.f.hq, QStringLiteral("extra-%1").arg(i),
                              QStringLiteral("Lobby extra"));
    p.field()->clear();
    QTest::keyClicks(p.field(), QStringLiteral("lobby"));
    QCOMPARE(p.results()->model()->rowCount(), MapSearchBox::s_maxResults + 1);
    QVERIFY(!p.box()->nodeAt(MapSearchBox::s_maxResults));
    QVERIFY(p.rowText(MapSearchBox::s_maxResults).startsWith(QStringLiteral("7 more")));
}

void tst_MapSearch::choosingOpensCentresAndFlashes_data()
{
    QTest::addColumn<bool>("click");
    QTest::newRow("enter") << false;
    QTest::newRow("click") << true;
}

void tst_MapSearch::choosingOpensCentresAndFlashes()
{
    QFETCH(bool, click);
    SearchPage p;
    QVERIFY(p.shown);
    // Another map is shown, zoomed in so that the view has room to centre.
    p.f.page->switchMapView(p.f.floor);
    p.mapView()->graphicsView()->setTransform(QTransform::fromScale(4, 4));
    p.find(QStringLiteral("lobby"));
    QCOMPARE(p.box()->nodeAt(1), p.lobbyOnHq.data());
    if (click) {
        const QRect row = p.results()->visualRect(p.results()->model()->index(1, 0));
        QTest::mouseClick(p.results()->viewport(), Qt::LeftButton, {}, row.center());
    } else {
        QTest::keyClick(p.field(), Qt::Key_Down);
        QTest::keyClick(p.field(), Qt::Key_Return);
    }
    QVERIFY(!p.box()->resultsShown());
    QCOMPARE(p.mapView()->mapNode(), p.f.hq.data());
    QVERIFY(p.overlay()->isFocused(p.lobbyOnHq));
    QVERIFY(p.centredOn(p.lobbyOnHq));
    // And stays in the middle through the resizes that follow (scroll bars, a panel opening),
    // which otherwise centre the plan.
    QWidget* port = p.mapView()->graphicsView()->viewport();
    const QSize before = port->size();
    p.f.page->resize(p.f.page->size() - QSize(150, 100));
    QTRY_VERIFY(port->size() != before);
    QVERIFY(p.centredOn(p.lobbyOnHq));
    // The keyboard stays in the field for the next search.
    QCOMPARE(QApplication::focusWidget(), p.field());
}

void tst_MapSearch::choosingAMapOpensIt()
{
    SearchPage p;
    QVERIFY(p.shown);
    p.f.page->switchMapView(p.f.hq);
    p.find(QStringLiteral("floor 1"));
    QTest::keyClick(p.field(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(p.mapView()->mapNode(), p.f.floor.data());
    // A map's row says where it lies.
    QCOMPARE(p.rowText(0), QStringLiteral("Floor 1\nHeadquarters"));
}

void tst_MapSearch::escapeClosesTheResults()
{
    SearchPage p;
    QVERIFY(p.shown);
    p.find(QStringLiteral("gate"));
    QVERIFY(p.box()->resultsShown());
    QTest::keyClick(p.field(), Qt::Key_Escape);
    QVERIFY(!p.box()->resultsShown());
    QCOMPARE(p.field()->text(), QStringLiteral("gate"));
    // Down opens them again; emptying the field closes them.
    QTest::keyClick(p.field(), Qt::Key_Down);
    QVERIFY(p.box()->resultsShown());
    p.field()->selectAll();
    QTest::keyClick(p.field(), Qt::Key_Backspace);
    QVERIFY(!p.box()->resultsShown());
}

void tst_MapSearch::renamedIsFoundUnderItsNewName()
{
    SearchPage p;
    QVERIFY(p.shown);
    p.find(QStringLiteral("gate"));
    QCOMPARE(p.results()->model()->rowCount(), 1);
    // Renamed while the list is open (as the property bar writes it): the list follows.
    p.f.camera->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("North door"));
    QTRY_VERIFY(p.rowText(0).startsWith(QStringLiteral("No camera or map matches")));
    QVERIFY(!p.box()->nodeAt(0));
    p.field()->clear();
    QTest::keyClicks(p.field(), QStringLiteral("north"));
    QCOMPARE(p.box()->nodeAt(0), p.f.camera.data());
    QCOMPARE(p.rowText(0).section(QLatin1Char('\n'), 0, 0), QStringLiteral("North door (cam-1)"));
    // A new channel identifier is found too.
    p.f.camera->setData(EMapTreeNode::ChannelIdRole, QStringLiteral("cam-9"));
    QCOMPARE(p.box()->index()->find(QStringLiteral("cam-9"), 10),
             QVector<EMapTreeNode*>{p.f.camera.data()});
}

void tst_MapSearch::indexFollowsAddsAndRemovals()
{
    // A tree of its own, so that a reload replaces only its nodes.
    TestSupport::TempDir dir;
    EMapTree tree;
    tree.setDatabasePath(dir.databasePath());
    QVERIFY(tree.create());
    MapSearchIndex index(&tree);
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, QStringLiteral("Depot"));
    EMapTreeNode* depot = tree.createNode(info);
    QVERIFY(tree.addNewNodeTo(nullptr, depot));
    Pz::setFieldText(info.szMapName, QStringLiteral("Yard"));
    EMapTreeNode* yard = tree.createNode(info);
    QVERIFY(tree.addNewNodeTo(depot, yard));
    QCOMPARE(index.size(), 2);
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, QStringLiteral("cam-7"));
    Pz::setFieldText(item.szName, QStringLiteral("Parking"));
    EMapTreeNode* parking = tree.createNode(item);
    QVERIFY(tree.addNewNodeTo(yard, parking));
    QCOMPARE(index.find(QStringLiteral("parking"), 10), QVector<EMapTreeNode*>{parking});
    QCOMPARE(MapSearchIndex::pathOf(parking), QStringLiteral("Depot \u203A Yard"));
    QVERIFY(tree.saveToDatabase());
    // A reload replaces every node: the results are the new ones.
    tree.giveupSaving();
    const QVector<EMapTreeNode*> found = index.find(QStringLiteral("cam-7"), 10);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->name(), QStringLiteral("Parking"));
    // A map removed takes its cameras out of the results.
    QVERIFY(tree.deleteMapNode(found.first()->parentNode(), false));
    QVERIFY(index.find(QStringLiteral("parking"), 10).isEmpty());
    QVERIFY(index.find(QStringLiteral("yard"), 10).isEmpty());
    QCOMPARE(index.size(), 1);
    // Blanks around the text and control characters are not searched for; empty finds none.
    int total = -1;
    QCOMPARE(index.find(QStringLiteral("  dep\u001Fot "), 10, &total).size(), 1);
    QCOMPARE(total, 1);
    QVERIFY(index.find(QStringLiteral("   "), 10, &total).isEmpty());
    QCOMPARE(total, 0);
}

void tst_MapSearch::renameRewritesItsEntryInPlace_data()
{
    QTest::addColumn<QString>("newName");
    QTest::newRow("longer") << QStringLiteral("South entrance, loading bay 4");
    QTest::newRow("shorter") << QStringLiteral("Sx");
    QTest::newRow("same length") << QStringLiteral("South");
    QTest::newRow("folded case") << QStringLiteral("SÜDTOR");
}

void tst_MapSearch::renameRewritesItsEntryInPlace()
{
    QFETCH(QString, newName);
    // Entries before and after the renamed one: those after it move in the laid-out text.
    TestSupport::TempDir dir;
    EMapTree tree;
    tree.setDatabasePath(dir.databasePath());
    QVERIFY(tree.create());
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, QStringLiteral("Depot"));
    EMapTreeNode* depot = tree.createNode(info);
    QVERIFY(tree.addNewNodeTo(nullptr, depot));
    QVector<EMapTreeNode*> cameras;
    for (int i = 0; i < 4; ++i) {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, QStringLiteral("cam-%1").arg(i));
        Pz::setFieldText(item.szName, QStringLiteral("Gate %1").arg(i));
        cameras.append(tree.createNode(item));
        QVERIFY(tree.addNewNodeTo(depot, cameras.last()));
    }
    MapSearchIndex index(&tree);
    QCOMPARE(index.size(), 5);

    EMapTreeNode* renamed = cameras.at(1);
    QVERIFY(renamed->setData(EMapTreeNode::DisplayNameRole, newName));
    // The old name is gone, the new one found from its start and inside, in either case.
    QCOMPARE(index.find(QStringLiteral("gate 1"), 10), QVector<EMapTreeNode*>{});
    QCOMPARE(index.find(newName.toLower(), 10), QVector<EMapTreeNode*>{renamed});
    QCOMPARE(index.find(newName.mid(1).toUpper(), 10), QVector<EMapTreeNode*>{renamed});
    // Its identifier and every other entry are still where they were, in tree order.
    QCOMPARE(index.find(QStringLiteral("cam-1"), 10), QVector<EMapTreeNode*>{renamed});
    QCOMPARE(index.find(QStringLiteral("gate"), 10),
             (QVector<EMapTreeNode*>{cameras.at(0), cameras.at(2), cameras.at(3)}));
    QCOMPARE(index.find(QStringLiteral("cam-3"), 10), QVector<EMapTreeNode*>{cameras.at(3)});
    QCOMPARE(index.find(QStringLiteral("depot"), 10), QVector<EMapTreeNode*>{depot});
    // A match never runs from the renamed entry into the next one.
    QCOMPARE(index.find(newName.right(2) + QStringLiteral("cam"), 10), QVector<EMapTreeNode*>{});

    // A new identifier, a move and a second rename of the same node follow too.
    QVERIFY(renamed->setData(EMapTreeNode::ChannelIdRole, QStringLiteral("cam-77")));
    QVERIFY(renamed->setData(EMapTreeNode::PositionRole, QPointF(3, 4)));
    QVERIFY(cameras.at(3)->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Yard")));
    QCOMPARE(index.find(QStringLiteral("cam-77"), 10), QVector<EMapTreeNode*>{renamed});
    QCOMPARE(index.find(QStringLiteral("cam-1"), 10), QVector<EMapTreeNode*>{});
    QCOMPARE(index.find(QStringLiteral("yard"), 10), QVector<EMapTreeNode*>{cameras.at(3)});
    QCOMPARE(index.find(QStringLiteral("cam-3"), 10), QVector<EMapTreeNode*>{cameras.at(3)});
    QVERIFY(depot->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Warehouse")));
    QCOMPARE(index.find(QStringLiteral("house"), 10), QVector<EMapTreeNode*>{depot});
    QCOMPARE(index.find(QStringLiteral("gate 2"), 10), QVector<EMapTreeNode*>{cameras.at(2)});
    QCOMPARE(index.size(), 5);
}

void tst_MapSearch::channelTreePickJumps()
{
    SearchPage p;
    QVERIFY(p.shown);
    p.f.page->switchMapView(p.f.floor);
    QVERIFY(p.clickChannel(QStringLiteral("Gate")));
    QCOMPARE(p.mapView()->mapNode(), p.f.hq.data());
    QVERIFY(p.overlay()->isFocused(p.f.camera));
    QVERIFY(!p.f.page->findChild<MapPlacementMenu*>());
}

void tst_MapSearch::channelTreePickListsSeveralMaps()
{
    SearchPage p;
    QVERIFY(p.shown);
    p.f.page->switchMapView(p.f.hq);
    QVERIFY(p.clickChannel(QStringLiteral("Lobby")));

    // Two maps: listed, the nearest (the map shown) first, and nothing opened yet.
    MapPlacementMenu* menu = nullptr;
    QTRY_VERIFY((menu = p.f.page->findChild<MapPlacementMenu*>()) && menu->isVisible());
    QCOMPARE(p.mapView()->mapNode(), p.f.hq.data());
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3); // the title and two maps
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Headquarters"));
    QCOMPARE(actions.at(2)->text(), QStringLiteral("Headquarters \u203A Floor 1"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions.at(2)).center());
    QCOMPARE(p.mapView()->mapNode(), p.f.floor.data());
    QVERIFY(p.overlay()->isFocused(p.lobbyOnFloor));
}

QTEST_MAIN(tst_MapSearch)
#include "tst_mapsearch.moc"
