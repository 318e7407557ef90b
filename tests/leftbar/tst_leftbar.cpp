// The left bar: its tabs and parts, the state rules, tree clicks and selections, following the
// map tree, and adding maps through its menu and the real dialogs.
#include "../page/pagefixture.h"

#include <addcustomizedmapdlg.h>
#include <addgismapdlg.h>
#include <btntabwidget.h>
#include <channeldirectory.h>
#include <customizemapnodepropertywidget.h>
#include <customizemapview.h>
#include <emapmodel.h>
#include <emapotheritemlistmodel.h>
#include <gismapnodepropertywidget.h>
#include <gismapview.h>
#include <leftbar.h>
#include <searchlineedit.h>
#include <skinmgr.h>
#include <treeitemdelegate.h>
#include <znvideotreeview.h>

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Every message of a kind that passes while the object lives.
class MessageCapture
{
public:
    // The message handler is global to the process, so the one in place is kept for the destructor
    // to put back. Captured messages are not passed on to it: output logged while this object
    // lives stays out of the test log.
    MessageCapture() : _previous(qInstallMessageHandler(&MessageCapture::handle))
    {
        s_current = this;
    }
    ~MessageCapture()
    {
        // The old handler comes back before the pointer is cleared, so from then on messages take
        // their usual way again.
        qInstallMessageHandler(_previous);
        s_current = nullptr;
    }
    // Counts whole messages equal to text, not messages that contain it, so a trailing newline has
    // to be given too.
    int count(const QString& text) const { return int(_messages.count(text)); }

private:
    // Static because Qt takes a plain function pointer as handler; s_current leads it back to the
    // object.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // The null check covers a message that arrives between installing the handler and setting
        // s_current. Warnings and other kinds are dropped, not stored.
        if (s_current && type == QtDebugMsg)
            s_current->_messages.append(message);
    }

    QtMessageHandler _previous;
    QStringList _messages;
    // Holds one object, so captures must not overlap: a second one would take over the messages
    // and leave null behind when it ends.
    static MessageCapture* s_current;
};

MessageCapture* MessageCapture::s_current = nullptr;

// Compared as a whole message by MessageCapture::count, newline included. A change to the logged
// wording has to be made here as well, or the rows that expect a rebuild count 0.
const QString RebuildLine = QStringLiteral("_eMapModel rebuild\n");

// A sample map tree and channel list in a temporary database, and a left bar over them that
// sends its notifications to a recorder.
struct BarFixture
{
    // Builds the data first and the bar last, so that the bar starts over a filled tree and
    // channel list.
    BarFixture()
    {
        // Must come before the first use of the map tree, so that the tree is created in and saved
        // to the temporary database.
        znParamsMgr()->setOverride(QStringLiteral("database/path"), dir.databasePath());
        QString error;
        // Two cameras on two different sites: the video tree then has one top-level row for each
        // camera, and a filter that matches one camera takes the other's row away.
        ChannelDirectory::replaceAll(
            {{QStringLiteral("cam-1"), QStringLiteral("Gate"), QStringLiteral("NVR 1"),
              QStringLiteral("Site A"), QStringLiteral("rtsp://10.0.0.1/main"), QString()},
             {QStringLiteral("cam-2"), QStringLiteral("Lobby"), QStringLiteral("NVR 2"),
              QStringLiteral("Site B"), QStringLiteral("rtsp://10.0.0.2/main"), QString()}},
            &error, dir.databasePath());
        EMapTree* tree = znEMapTree();
        tree->create();
        // Two top-level maps, one of them with a child. The tests count on this shape: 2 rows at
        // the top, 1 under Headquarters, and Campus as the last row while Headquarters is
        // collapsed.
        hq = addMap(nullptr, QStringLiteral("Headquarters"), PZ_EMAP_CUSTOMIZED);
        floor = addMap(hq, QStringLiteral("Floor 1"), PZ_EMAP_CUSTOMIZED);
        campus = addMap(nullptr, QStringLiteral("Campus"), PZ_EMAP_GIS);
        // Saved so that a later giveupSaving(), which loads the tree again, finds these maps;
        // clearAndRebuildMapModel looks up Headquarters afterwards.
        tree->saveToDatabase();
        bar = std::make_unique<LeftBar>();
        bar->resize(220, 500);
    }
    ~BarFixture()
    {
        // The bar goes while the path override still holds. Left to the member destructors, it
        // would outlive the override, since those run after this body.
        bar.reset();
        znParamsMgr()->clearOverrides();
    }

    // Makes a node and puts it into the tree, which are two separate steps: createNode alone
    // leaves it outside. A null parent puts it at the top level. Static, so that it also serves
    // calls that add maps in the middle of a test.
    static EMapTreeNode* addMap(EMapTreeNode* parent, const QString& name, int kind)
    {
        // The braces zero the whole record, so the fields not set below hold zeros rather than
        // leftover memory.
        __tagPzEMapInfo info{};
        info.nMapType = kind;
        Pz::setFieldText(info.szMapName, name);
        EMapTreeNode* node = znEMapTree()->createNode(info);
        znEMapTree()->addNewNodeTo(parent, node);
        return node;
    }

    QModelIndex indexOf(EMapTreeNode* node) const
    {
        // The search starts from the invalid index, which stands for the root. The result is
        // invalid when the model does not hold the node, as after clearMapModel().
        return bar->mapModel()->findIndexOfNode(node, QModelIndex());
    }
    EMapTreeNode* currentNode() const
    {
        return EMapModel::nodeOf(bar->mapTreeView()->currentIndex());
    }
    // Needed before mouse clicks and isVisible() checks, as a child of a hidden window is not
    // visible. Returns void because a failing QVERIFY leaves the function with a plain return.
    void show()
    {
        bar->move(40, 40);
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    }

    // Members are destroyed in reverse order, so the directory, declared first, is removed after
    // everything that may use the database in it.
    TestSupport::TempDir dir;
    // Declared before the bar and therefore alive for the bar's whole life.
    TestSupport::NotifyRecorder recorder;
    // These turn null when their node is destroyed, for example by a reload, so a test has to look
    // nodes up again after one.
    QPointer<EMapTreeNode> hq, floor, campus;
    std::unique_ptr<LeftBar> bar;
};

// Finds the first button at any depth below parent whose text equals the given one exactly, or
// null when there is none.
QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The argument false asks for direct children alone, without deeper nodes such as Floor 1. The
// list is a snapshot of pointers, so two of them compare equal when the same nodes stand in the
// same order.
QList<EMapTreeNode*> topLevelNodes()
{
    return znEMapTree()->rootNode()->childs(false);
}

} // namespace

// Each test slot builds its own fixture, so no tree, bar or recorded notification carries over
// from one test or data row to the next. Qt runs a slot once for each row of the function with the
// same name and the suffix _data.
class tst_LeftBar : public QObject
{
    Q_OBJECT

private slots:
    void partsAndTabs();
    void searchFieldFiltersVideoTree();
    void stateRules_data();
    void stateRules();
    void treeClickSendsOne37_data();
    void treeClickSendsOne37();
    void clickOnEmptyAreaDoesNothing();
    void selection39_data();
    void selection39();
    void rebuildsOnlyOnAddAndRemove_data();
    void rebuildsOnlyOnAddAndRemove();
    void clearAndRebuildMapModel();
    void menuEntriesAndPosition();
    void addMapThroughDialog_data();
    void addMapThroughDialog();
};

void tst_LeftBar::partsAndTabs()
{
    BarFixture f;
    LeftBar& bar = *f.bar;
    QCOMPARE(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(bar.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    BtnTabWidget* tabs = bar.tabWidget();
    QCOMPARE(tabs->count(), 3);
    const QStringList titles{QStringLiteral("Maps"), QStringLiteral("Videos"),
                             QStringLiteral("Others")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tabs->tabButton(i)->text(), titles.at(i));
        QCOMPARE(tabs->tabButton(i)->objectName(), QStringLiteral("tabBtn"));
    }
    QCOMPARE(tabs->currentIndex(), int(LeftBar::MapsTab));
    QVERIFY(tabs->widget(LeftBar::MapsTab)->isAncestorOf(bar.addNewMapBtn()));
    QVERIFY(tabs->widget(LeftBar::MapsTab)->isAncestorOf(bar.mapTreeView()));
    QVERIFY(tabs->widget(LeftBar::VideosTab)->isAncestorOf(bar.videoTreeView()));
    QVERIFY(tabs->widget(LeftBar::OthersTab)->isAncestorOf(bar.otherItemsView()));

    QPushButton* add = bar.addNewMapBtn();
    QCOMPARE(add->objectName(), QStringLiteral("addNewMapBtn"));
    QCOMPARE(add->text(), QString());
    QCOMPARE(add->toolTip(), QStringLiteral("Add New Map"));
    // Maximum and minimum agree, which fixes the height: at a scale of 2 both are 60.
    QCOMPARE(add->maximumHeight(), 30 * znSkinMgr()->scale());
    QCOMPARE(add->minimumHeight(), 30 * znSkinMgr()->scale());

    QTreeView* tree = bar.mapTreeView();
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->focusPolicy(), Qt::NoFocus);
    QCOMPARE(tree->frameShape(), QFrame::NoFrame);
    QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(tree->uniformRowHeights());
    QVERIFY(qobject_cast<TreeItemDelegate*>(tree->itemDelegate()));
    QCOMPARE(tree->itemDelegate()->parent(), &bar);
    QCOMPARE(tree->model(), bar.mapModel());
    // The cast reaches QObject's parent() without arguments, which a tree model's own
    // parent(index) hides.
    QCOMPARE(static_cast<QObject*>(bar.mapModel())->parent(), &bar);
    QCOMPARE(bar.mapModel()->rootNode(), znEMapTree()->rootNode());
    // Headquarters and Campus; Floor 1 counts as a row of Headquarters, not of the root.
    QCOMPARE(bar.mapModel()->rowCount(), 2);

    QListView* others = bar.otherItemsView();
    QCOMPARE(others->focusPolicy(), Qt::NoFocus);
    QVERIFY(others->dragEnabled());
    QVERIFY(qobject_cast<EMapOtherItemListModel*>(others->model()));
    QCOMPARE(others->model()->parent(), &bar);
}

void tst_LeftBar::searchFieldFiltersVideoTree()
{
    BarFixture f;
    ZnVideoTreeView* videos = f.bar->videoTreeView();
    // Checked before waiting, because a load that is already over sends no further signal and the
    // wait would run into its timeout.
    if (videos->isLoading())
        QVERIFY(QSignalSpy(videos, &ZnVideoTreeView::reloaded).wait());
    // The first count is of cameras, the second of top-level rows, which are sites. Both are 2
    // because each camera has a site of its own.
    QCOMPARE(videos->channelCount(), 2);
    QCOMPARE(videos->model()->rowCount(), 2);

    auto search = f.bar->tabWidget()->widget(LeftBar::VideosTab)->findChild<SearchLineEdit*>();
    QVERIFY(search);
    QCOMPARE(search->placeholderText(), QStringLiteral("Input video name"));
    QCOMPARE(search->maximumHeight(), 30 * znSkinMgr()->scale());
    // Typed as key events, so the link from the field to the tree is tested too. The lower-case
    // text has to find "Lobby", so the match must ignore case.
    QTest::keyClicks(search, QStringLiteral("lob"));
    QCOMPARE(videos->filter(), QStringLiteral("lob"));
    // Only the site of "Lobby" is left.
    QCOMPARE(videos->model()->rowCount(), 1);
    search->clear();
    QCOMPARE(videos->filter(), QString());
    QCOMPARE(videos->model()->rowCount(), 2);
}

void tst_LeftBar::stateRules_data()
{
    // The states are set one after the other; the other two columns tell what must hold after the
    // last of them.
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("toolsShown");
    QTest::addColumn<int>("current");

    // The "Others" tab is current before the states are set.
    QTest::newRow("no state yet") << QList<int>{} << true << int(LeftBar::OthersTab);
    QTest::newRow("edit") << QList<int>{ZN::STATE_EDIT} << true << int(LeftBar::OthersTab);
    QTest::newRow("preview") << QList<int>{ZN::STATE_PREVIEW} << false << int(LeftBar::MapsTab);
    // A state that is neither edit nor preview must act like preview: tools hidden and the maps
    // tab current.
    QTest::newRow("another state") << QList<int>{5} << false << int(LeftBar::MapsTab);
    // Preview hides the "Others" tab and moves to the maps. Edit then brings the tab back but does
    // not return to it, so the maps stay current.
    QTest::newRow("preview, then edit")
        << QList<int>{ZN::STATE_PREVIEW, ZN::STATE_EDIT} << true << int(LeftBar::MapsTab);
    QTest::newRow("edit, then preview")
        << QList<int>{ZN::STATE_EDIT, ZN::STATE_PREVIEW} << false << int(LeftBar::MapsTab);
}

void tst_LeftBar::stateRules()
{
    QFETCH(QList<int>, states);
    QFETCH(bool, toolsShown);
    QFETCH(int, current);

    BarFixture f;
    f.show();
    BtnTabWidget* tabs = f.bar->tabWidget();
    // Starts from the tab that preview hides, so that staying there and falling back to the maps
    // give different results.
    QTest::mouseClick(tabs->tabButton(LeftBar::OthersTab), Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), int(LeftBar::OthersTab));

    for (int state : std::as_const(states))
        f.bar->setState(ZN::StateType(state));

    QVERIFY(tabs->tabButton(LeftBar::MapsTab)->isVisible());
    // The channel tree is there in every state (a pick jumps to the camera's map), but only
    // the edit state drags cameras from it.
    QVERIFY(tabs->tabButton(LeftBar::VideosTab)->isVisible());
    QCOMPARE(f.bar->videoTreeView()->dragEnabled(), toolsShown);
    QCOMPARE(tabs->tabButton(LeftBar::OthersTab)->isVisible(), toolsShown);
    QCOMPARE(tabs->currentIndex(), current);
    // The add button sits on the maps page: ask it as that page sees it.
    QCOMPARE(f.bar->addNewMapBtn()->isVisibleTo(tabs->widget(LeftBar::MapsTab)), toolsShown);
    if (!states.isEmpty())
        QCOMPARE(int(f.bar->state()), states.last());
}

void tst_LeftBar::treeClickSendsOne37_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("edit") << int(ZN::STATE_EDIT);
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW);
}

void tst_LeftBar::treeClickSendsOne37()
{
    QFETCH(int, state);
    BarFixture f;
    f.bar->setState(ZN::StateType(state));
    f.show();
    QSignalSpy clicked(f.campus.data(), &EMapTreeNode::clicked);
    // Watches a node that is not clicked, to show that the signal comes from the clicked node
    // alone.
    QSignalSpy otherClicked(f.hq.data(), &EMapTreeNode::clicked);
    // The picture map hears clicks through the tree.
    QSignalSpy treeClicked(znEMapTree(), &EMapTree::nodeClicked);

    QTreeView* tree = f.bar->mapTreeView();
    const QModelIndex index = f.indexOf(f.campus);
    QVERIFY(index.isValid());
    // Drops whatever was sent while the state was set and the bar shown, so the count below
    // belongs to the click.
    f.recorder.clear();
    // The click goes to the viewport, because visualRect() gives its coordinates there and not in
    // the tree view itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());

    QCOMPARE(clicked.count(), 1);
    QCOMPARE(otherClicked.count(), 0);
    QCOMPARE(treeClicked.count(), 1);
    QCOMPARE(treeClicked.first().first().value<EMapTreeNode*>(), f.campus.data());
    QCOMPARE(f.recorder.entries.size(), 1);
    QCOMPARE(f.recorder.entries.first().type, ZN::NOTIFY_EMAP_NODE_CLICKED);
    QCOMPARE(f.recorder.entries.first().data, static_cast<const void*>(f.campus.data()));
    // The bar is cast to the interface first: a base class pointer can differ in value from the
    // pointer to the whole object.
    QCOMPARE(f.recorder.entries.first().sender, static_cast<IClientUiElement*>(f.bar.get()));
}

void tst_LeftBar::clickOnEmptyAreaDoesNothing()
{
    BarFixture f;
    f.show();
    QTreeView* tree = f.bar->mapTreeView();
    const QRect last = tree->visualRect(f.indexOf(f.campus));
    // Campus is the last visible row, so a point three row heights below it is free. With rows 20
    // pixels high, Campus ends at y 39 and the click lands at y 99.
    const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
    // Guards the test itself: if a row lay under the point, the click would not be on an empty
    // area.
    QVERIFY(!tree->indexAt(below).isValid());
    f.recorder.clear();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(f.recorder.entries.size(), 0);
}

void tst_LeftBar::selection39_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("selects");
    // Floor 1 lies under Headquarters, which is collapsed.
    QTest::newRow("node in a collapsed branch") << QStringLiteral("floor") << true;
    QTest::newRow("top-level node") << QStringLiteral("campus") << true;
    QTest::newRow("null node") << QStringLiteral("null") << false;
    QTest::newRow("node outside the tree") << QStringLiteral("outside") << false;
}

void tst_LeftBar::selection39()
{
    QFETCH(QString, which);
    QFETCH(bool, selects);
    BarFixture f;
    f.show();
    QTreeView* tree = f.bar->mapTreeView();
    QVERIFY(!tree->isExpanded(f.indexOf(f.hq)));
    // A known starting point that is neither of the nodes to select, so a selection that is
    // ignored shows as Headquarters still being current.
    tree->setCurrentIndex(f.indexOf(f.hq));

    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    // Created but not added to the tree, so the model has no index for it.
    EMapTreeNode* outside = znEMapTree()->createNode(info);
    EMapTreeNode* node = which == QLatin1String("floor")     ? f.floor.data()
                         : which == QLatin1String("campus")  ? f.campus.data()
                         : which == QLatin1String("outside") ? outside
                                                             : nullptr;
    QSignalSpy floorClicked(f.floor.data(), &EMapTreeNode::clicked);
    QSignalSpy campusClicked(f.campus.data(), &EMapTreeNode::clicked);
    f.recorder.clear();

    // The same kind of message the bar gets when a node is selected elsewhere: the type, then the
    // node as its data.
    const ZN::_NOTIFY_PARAM param{ZN::NOTIFY_EMAP_NODE_SELECTED, node};
    f.bar->setNotify(&param);

    // A null or foreign node must leave the current row as it was, not clear it.
    QCOMPARE(f.currentNode(), selects ? node : f.hq.data());
    // Following a selection is silent. Changing the current row from code must not pass for a
    // user's click, so neither a notification nor a clicked signal may come of it.
    QCOMPARE(f.recorder.entries.size(), 0);
    QCOMPARE(floorClicked.count(), 0);
    QCOMPARE(campusClicked.count(), 0);
}

void tst_LeftBar::rebuildsOnlyOnAddAndRemove_data()
{
    // Names the operation that the test performs; status is the second argument of the dataChanged
    // signal expected from it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("rebuilds");
    QTest::newRow("0: data changed") << QStringLiteral("rename") << 0 << false;
    QTest::newRow("1: node added") << QStringLiteral("add") << 1 << true;
    QTest::newRow("2: reloaded") << QStringLiteral("reload") << 2 << false;
    QTest::newRow("3: node removed") << QStringLiteral("remove") << 3 << true;
    // No tree operation is used for these values, so the test emits the signal itself to show that
    // the bar ignores them.
    QTest::newRow("4: unknown") << QStringLiteral("signal") << 4 << false;
    QTest::newRow("-1: unknown") << QStringLiteral("signal") << -1 << false;
}

void tst_LeftBar::rebuildsOnlyOnAddAndRemove()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(bool, rebuilds);
    BarFixture f;
    EMapTree* tree = znEMapTree();
    QSignalSpy statuses(tree, &EMapTree::dataChanged);
    QSignalSpy resets(f.bar->mapModel(), &QAbstractItemModel::modelReset);

    // Created after the fixture, so messages logged while the bar was built are not counted, and
    // destroyed before it, so teardown logs as usual.
    MessageCapture messages;
    if (change == QLatin1String("rename")) {
        f.campus->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Park"));
    } else if (change == QLatin1String("add")) {
        // Added below Headquarters, not at the top, so the root still has 2 rows at the end while
        // the bar has to rebuild all the same.
        BarFixture::addMap(f.hq, QStringLiteral("Floor 2"), PZ_EMAP_CUSTOMIZED);
    } else if (change == QLatin1String("reload")) {
        // A give-up loads the tree again when another workstation saved meanwhile.
        QVERIFY(TestSupport::saveElsewhere(tree->databasePath()));
        tree->giveupSaving();
    } else if (change == QLatin1String("remove")) {
        tree->deleteMapNode(f.campus, false);
    } else {
        emit tree->dataChanged(f.hq, status);
    }

    // One change must send one signal; a second would make the rebuild and reset counts below
    // ambiguous.
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(statuses.first().at(1).toInt(), status);
    QCOMPARE(messages.count(RebuildLine), rebuilds ? 1 : 0);
    // The model follows additions and removals row by row on its own, and a reload resets
    // it from the tree's side: only the left bar's rebuild resets it on 1 and 3.
    if (change != QLatin1String("reload"))
        QCOMPARE(resets.count(), rebuilds ? 1 : 0);
    // Holds for each kind of change, whether the bar rebuilt the model or not: the model ends on
    // the tree's present root with as many rows. After the removal of Campus that is 1 row.
    QCOMPARE(f.bar->mapModel()->rootNode(), tree->rootNode());
    QCOMPARE(f.bar->mapModel()->rowCount(), int(tree->rootNode()->childs(false).size()));
}

void tst_LeftBar::clearAndRebuildMapModel()
{
    BarFixture f;
    EMapModel* model = f.bar->mapModel();
    f.bar->clearMapModel();
    QCOMPARE(model->rootNode(), nullptr);
    QCOMPARE(model->rowCount(), 0);
    // The node itself still exists in the tree; it is the model that no longer knows it.
    QVERIFY(!f.indexOf(f.hq).isValid());

    // As the page gives up: nothing the reload destroys is held meanwhile.
    znEMapTree()->giveupSaving();
    f.bar->rebuildMapModel();
    QCOMPARE(model->rootNode(), znEMapTree()->rootNode());
    QCOMPARE(model->rowCount(), 2);
    // Looked up by name because the reload makes f.hq unfit to rely on.
    EMapTreeNode* hq = znEMapTree()->findNode(QStringLiteral("Headquarters"),
                                              EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(hq);
    // Floor 1 is back below Headquarters, so the rebuild covers deeper levels and not just the top
    // one.
    QCOMPARE(model->rowCount(f.indexOf(hq)), 1);
}

void tst_LeftBar::menuEntriesAndPosition()
{
    BarFixture f;
    f.bar->setState(ZN::STATE_EDIT);
    f.show();
    QPushButton* add = f.bar->addNewMapBtn();
    QMenu* menu = f.bar->addNewMapMenu();
    QCOMPARE(menu->parent(), f.bar.get());
    QCOMPARE(f.bar->customizedMapAction()->parent(), f.bar.get());
    QCOMPARE(f.bar->gisMapAction()->parent(), f.bar.get());
    QCOMPARE(menu->actions(),
             (QList<QAction*>{f.bar->customizedMapAction(), f.bar->gisMapAction()}));
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Customized map"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Gis map"));

    // The click has to return with the menu still open: a menu run by a blocking exec() would hold
    // the test here.
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_VERIFY(menu->isVisible());
    const QRect r = add->rect();
    // right() is left() + width - 1, so the sum halves width - 1 and height - 1. For a button of
    // 200 by 30 the point is (99, 14), not (100, 15).
    const QPoint centre =
        add->mapToGlobal(QPoint((r.right() - r.left()) / 2, (r.bottom() - r.top()) / 2));
    QCOMPARE(menu->geometry().topLeft(), centre);
    // No entry may be preselected when the menu opens.
    QCOMPARE(menu->activeAction(), nullptr);
    menu->hide();
    // Opening and closing the menu without a choice must tell nobody anything.
    QCOMPARE(f.recorder.entries.size(), 0);
}

void tst_LeftBar::addMapThroughDialog_data()
{
    QTest::addColumn<bool>("gis");
    QTest::addColumn<bool>("accept");
    QTest::newRow("customized map") << false << true;
    QTest::newRow("GIS map") << true << true;
    QTest::newRow("customized map, cancelled") << false << false;
    QTest::newRow("GIS map, cancelled") << true << false;
}

void tst_LeftBar::addMapThroughDialog()
{
    QFETCH(bool, gis);
    QFETCH(bool, accept);
    // Uses the whole page instead of a bare bar, because the test also checks that the page opens
    // the new map in a view.
    PageFixture f;
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.page->move(0, 0);
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    auto bar = f.child<LeftBar>("leftBar");
    QVERIFY(bar);
    // Taken before the menu is used; the cancelled rows need the very same nodes afterwards, and
    // the accepted ones exactly one more.
    const QList<EMapTreeNode*> before = topLevelNodes();

    bool answered = false;
    const QString name = gis ? QStringLiteral("Harbour") : QStringLiteral("Basement");
    // Set up before the clicks, since a modal dialog can hold the click that opens it until it is
    // closed. The answer therefore has to come from this callback and not from the lines after the
    // click.
    TestSupport::whenModalShown([&](QWidget* modal) {
        answered = true;
        QLineEdit* nameEdit = nullptr;
        // The dialog's class must match the chosen entry. If the wrong one opens, nameEdit stays
        // null and the dialog is closed unanswered.
        if (auto dlg = qobject_cast<AddGisMapDlg*>(modal); dlg && gis)
            nameEdit = dlg->propertyWidget()->lineEdit(0);
        else if (auto dlg = qobject_cast<AddCustomizedMapDlg*>(modal); dlg && !gis)
            nameEdit = dlg->propertyWidget()->lineEdit(0);
        if (!nameEdit) {
            modal->close();
            return;
        }
        // Removes any text the field starts with, so the name is exactly what is typed. This
        // happens in the cancelled rows too: even a filled-in dialog must add nothing.
        nameEdit->clear();
        QTest::keyClicks(nameEdit, name);
        QPushButton* button =
            buttonWithText(modal, accept ? QStringLiteral("Add") : QStringLiteral("Cancel"));
        // Without the expected button the dialog is closed anyway, so that it does not stay open
        // and block the test.
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            modal->close();
    });
    // Forgets what the page sent while it was set up; just the messages caused by adding the map
    // are looked at.
    f.sent.clear();
    QTest::mouseClick(bar->addNewMapBtn(), Qt::LeftButton);
    QMenu* menu = bar->addNewMapMenu();
    QTRY_VERIFY(menu->isVisible());
    QAction* action = gis ? bar->gisMapAction() : bar->customizedMapAction();
    // Clicks the entry where the menu draws it, as a user would, rather than triggering the action
    // directly.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(answered);

    const QList<EMapTreeNode*> after = topLevelNodes();
    if (!accept) {
        QCOMPARE(after, before);
        QCOMPARE(f.sent.size(), 0);
        return;
    }
    QCOMPARE(after.size(), before.size() + 1);
    // A new map goes to the end of the top level.
    EMapTreeNode* node = after.last();
    QCOMPARE(node->name(), name);
    QCOMPARE(node->kind(),
             gis ? int(EMapTreeNode::KindGisMap) : int(EMapTreeNode::KindCustomizedMap));
    // A top-level node reports no parent, although rootNode() lists it among its children.
    QCOMPARE(node->parentNode(), nullptr);
    // Shown at the top level of the tree, and current there.
    const QModelIndex current = bar->mapTreeView()->currentIndex();
    QCOMPARE(EMapModel::nodeOf(current), node);
    QVERIFY(!current.parent().isValid());
    // Announced once, and opened by the page in the view of its kind.
    int announced = 0;
    // Counts just the click messages that carry the new node; other messages may pass without
    // failing the test.
    for (const auto& e : std::as_const(f.sent))
        announced += e.type == ZN::NOTIFY_EMAP_NODE_CLICKED && e.data == node ? 1 : 0;
    QCOMPARE(announced, 1);
    // Both branches are cast to the common base, as the conditional operator needs one type for
    // its two results.
    EMapView* view = gis ? static_cast<EMapView*>(f.page->findChild<GisMapView*>())
                         : static_cast<EMapView*>(f.page->findChild<CustomizeMapView*>());
    QVERIFY(view->isVisible());
    QCOMPARE(view->mapNode(), node);
}

QTEST_MAIN(tst_LeftBar)
#include "tst_leftbar.moc"
