// The electronic-map page: layout, states and prompts, saving and giving up, the notification
// hub, switching views, deleting maps, toggles, the tab description, the popups, and following
// the saves of other workstations on a shared database.
#include "pagefixture.h"

#include <customizemapview.h>
#include <emapmodel.h>
#include <emapstore.h>
#include <gismapview.h>
#include <leftbar.h>
#include <mygraphicsview.h>
#include <nodenavigationbar.h>
#include <pgtestserver.h>
#include <previewvideownd.h>
#include <propertybar.h>
#include <skinmgr.h>

#include <QTreeView>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

namespace {

// Searches the descendants at every depth, hidden ones included, and compares the whole text
// exactly. The first match wins and nullptr means there is none, so a caller that uses the result
// unchecked relies on the text being right.
QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Holds the database's write lock, as another workstation's program would.
class WriteLock
{
public:
    // Opens a connection of its own and takes the lock at once. The constructor cannot report a
    // failure, so callers check ok() before they rely on the lock.
    explicit WriteLock(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &_db);
        // Waits its turn behind the page's own connections, as another program would.
        sqlite3_busy_timeout(_db, 10000);
        // IMMEDIATE takes the write lock here; a plain BEGIN would wait for the first write, and
        // the page could still save in the meantime. If the lock is not had within the 10000 ms
        // set above, _ok stays false.
        _ok = sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock()
    {
        // Nothing was written, so the rollback only lets the lock go. When BEGIN failed there is
        // no transaction, and the error of this call is ignored.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(_db);
    }
    bool ok() const { return _ok; }

private:
    sqlite3* _db = nullptr;
    bool _ok = false;
};

} // namespace

// Every test builds its own PageFixture, so none depends on the edits of another. What does
// outlast a test is the PostgreSQL server below and the static independence counter of the page. A
// slot ending in _data supplies the rows for the slot of the same name.
class tst_ZnElectronicMapPage : public QObject
{
    Q_OBJECT

private slots:
    void layoutAfterConstruction();
    void previewWithUnsavedEditsAsks();
    void editStateNeverAsks();
    void answeringNoGivesUp();
    void answeringYesWithFailingDatabase();
    void saveAndDontSave();
    void switchMapViewByKind_data();
    void switchMapViewByKind();
    void notificationsActedOnAndPassedOn();
    void toolbarCommands();
    void deleteMap_data();
    void deleteMap();
    void treeChangeInPreviewChangesNothing();
    void listToggleAndSaveFrame();
    void menuToggleNotifies();
    void unInitAsksOnlyWithUnsavedEdits();
    void pageData();
    void independenceCounter();
    void destructionClosesPopups();
    void escOnThePageClosesTheNewestPopup();
    void followsSaveElsewhere_data();
    void followsSaveElsewhere();
    void keepsEditsWhenChangedElsewhere();

private:
    // A new database on a PostgreSQL server of the test's own, started on first use; empty
    // (with the server's error()) when there is none.
    QString sharedDatabase();

    // Kept for the whole run, so the shared-database tests use one server and get a fresh database
    // each.
    std::unique_ptr<TestSupport::PgTestServer> _pgServer;
    // Numbers the databases, so that two tests, or two rows of one test, never share a name.
    int _pgDatabases = 0;
};

void tst_ZnElectronicMapPage::layoutAfterConstruction()
{
    PageFixture f;
    f.page->show();
    // Geometry and visibility are read below, and they mean something only once the window is
    // really on the screen and its layout has run.
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));

    auto leftBar = f.child<LeftBar>("leftBar");
    auto toolbar = f.child<QWidget>("eMapPageToolBar");
    QVERIFY(leftBar && toolbar);
    QVERIFY(leftBar->isVisible());
    QCOMPARE(leftBar->width(), 220);
    QVERIFY(toolbar->isVisible());
    // The toolbar is the bottom strip, under the body row.
    QVERIFY(toolbar->geometry().top() >= leftBar->geometry().bottom());
    // These parts start hidden and appear only with an edit, a shown map or the edit state; the
    // empty container holds the place of the map views until then.
    QVERIFY(!f.child<QWidget>("btnLayoutFrame")->isVisible());
    QVERIFY(!f.child<QWidget>("nodeNavigationBar")->isVisible());
    QVERIFY(!f.child<QWidget>("propertyBar")->isVisible());
    QVERIFY(!f.page->findChild<CustomizeMapView*>()->isVisible());
    QVERIFY(!f.page->findChild<GisMapView*>()->isVisible());
    QVERIFY(f.child<QWidget>("mapViewcContainer")->isVisible());
}

void tst_ZnElectronicMapPage::previewWithUnsavedEditsAsks()
{
    PageFixture f;
    f.page->init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    // Changing a node's data through setData is what marks the tree as unsaved; the next line
    // makes sure of it, or the missing question would have another cause.
    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    QVERIFY(znEMapTree()->_unsavedChanges);

    // Already in the preview state: it asks all the same.
    QStringList shown;
    // The answer has to be arranged before the call that asks: the question box blocks inside
    // setState until something presses a button. The same order holds in every test that expects a
    // box.
    TestSupport::answerModals({QStringLiteral("No")}, &shown);
    f.page->setState(ZN::STATE_PREVIEW);
    QCOMPARE(shown, QStringList{QStringLiteral("Map have been changed,do you want to save?")});
    // The answer No dropped the edits, so the flag is down although nothing was saved.
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

void tst_ZnElectronicMapPage::editStateNeverAsks()
{
    PageFixture f;
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    bool asked = false;
    // Should a question come after all, it is noted and closed, so the test fails at the check
    // below and does not hang in the box.
    TestSupport::whenModalShown(
        [&asked](QWidget* modal) {
            asked = true;
            modal->close();
        },
        200);
    f.page->setState(ZN::STATE_EDIT);
    // Keeps the event loop running for a while, so a question that comes late is still noticed
    // before asked is read.
    QTest::qWait(250);
    QVERIFY(!asked);
    QVERIFY(znEMapTree()->_unsavedChanges);
}

void tst_ZnElectronicMapPage::answeringNoGivesUp()
{
    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    // Shows the map first, so that the checks after giving up can tell that the view and the
    // breadcrumb were taken away and were not just never there.
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq.data());
    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    auto frame = f.child<QWidget>("btnLayoutFrame");
    QVERIFY(frame->isVisible());

    TestSupport::answerModals({QStringLiteral("No")});
    f.page->setState(ZN::STATE_PREVIEW);
    QVERIFY(!f.child<QWidget>("nodeNavigationBar")->isVisible());
    QVERIFY(!frame->isVisible());
    QVERIFY(!f.page->findChild<CustomizeMapView*>()->isVisible());
    // Given up in place: the stored node stays, with its name back.
    QVERIFY(f.hq);
    QCOMPARE(f.hq->name(), QStringLiteral("Headquarters"));
    auto leftBar = f.child<LeftBar>("leftBar");
    // Checks the list through its model as well: the same two top rows, with the old name on the
    // first, so the revert reached the list and not only the node.
    QCOMPARE(leftBar->mapModel()->rowCount(), 2);
    QCOMPARE(leftBar->mapModel()->index(0, 0).data().toString(), QStringLiteral("Headquarters"));

    // Hiding and showing the list does not bring the frame back.
    auto toggle = f.page->findChild<QPushButton*>(QStringLiteral("listToggleBtn"));
    QVERIFY(toggle);
    // The first click hides the list and the second shows it. Showing the list brings the frame
    // back while a change is pending, so a hidden frame here means that the page has forgotten the
    // change.
    toggle->click();
    toggle->click();
    QVERIFY(leftBar->isVisible());
    QVERIFY(!frame->isVisible());
}

void tst_ZnElectronicMapPage::answeringYesWithFailingDatabase()
{
    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    auto frame = f.child<QWidget>("btnLayoutFrame");
    QVERIFY(frame->isVisible());

    // Taken after the edit and before the save. It is declared after the fixture and therefore
    // destroyed first, so the database is free again when the page is torn down.
    WriteLock lock(f.dir.databasePath());
    QVERIFY(lock.ok());
    QStringList shown;
    // Two boxes follow each other: the question, answered Yes, and then the report of the failed
    // save, closed with OK.
    TestSupport::answerModals({QStringLiteral("Yes"), QStringLiteral("OK")}, &shown);
    f.page->setState(ZN::STATE_PREVIEW);
    // lastError() is read after setState has returned, so it holds the reason of the save that
    // just failed.
    QCOMPARE(shown, (QStringList{QStringLiteral("Map have been changed,do you want to save?"),
                                 QStringLiteral("Save to database failed!\n\n") +
                                     znEMapTree()->lastError()}));
    // The state changed, the edits and the frame stay.
    QCOMPARE(f.page->state(), ZN::STATE_PREVIEW);
    QVERIFY(znEMapTree()->_unsavedChanges);
    QVERIFY(f.hq);
    QCOMPARE(f.hq->name(), QStringLiteral("Renamed"));
    QVERIFY(frame->isVisible());
}

void tst_ZnElectronicMapPage::saveAndDontSave()
{
    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    auto frame = f.child<QWidget>("btnLayoutFrame");
    // The lookup does not depend on the frame being visible, so the buttons can be fetched before
    // the first edit brings the frame up.
    QPushButton* save = buttonWithText(frame, QStringLiteral("Save"));
    QPushButton* dontSave = buttonWithText(frame, QStringLiteral("Don't save"));
    QVERIFY(save && dontSave);

    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Saved name"));
    QStringList shown;
    TestSupport::answerModals({QStringLiteral("OK")}, &shown);
    save->click();
    QCOMPARE(shown, QStringList{QStringLiteral("Save to database successfully.")});
    QVERIFY(!frame->isVisible());
    QVERIFY(!znEMapTree()->_unsavedChanges);

    // Don't save: No keeps everything, Yes gives the edits up.
    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Unsaved name"));
    // Emptied so that the comparison below sees the texts of this step alone.
    shown.clear();
    TestSupport::answerModals({QStringLiteral("No")}, &shown);
    dontSave->click();
    QCOMPARE(shown, QStringList{QStringLiteral("Are you sure you want to give up saving?")});
    QVERIFY(frame->isVisible());
    QCOMPARE(f.hq->name(), QStringLiteral("Unsaved name"));

    TestSupport::answerModals({QStringLiteral("Yes")});
    dontSave->click();
    QVERIFY(!frame->isVisible());
    QVERIFY(!znEMapTree()->_unsavedChanges);
    // The name found is the saved one and not the fixture's first name, Headquarters: giving up
    // goes back to the last save.
    QVERIFY(znEMapTree()->findNode(QStringLiteral("Saved name"), EMapTreeNode::DisplayNameRole,
                                   nullptr));
}

// The view follows from the kind of node: a customized map and a hot region use the picture view,
// a GIS map the other one, and a channel or a null node neither.
void tst_ZnElectronicMapPage::switchMapViewByKind_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("visibleView");

    QTest::newRow("customized map") << "hq"
                                    << "custom";
    QTest::newRow("hot region") << "floor"
                                << "custom";
    QTest::newRow("gis map") << "campus"
                             << "gis";
    QTest::newRow("channel") << "camera"
                             << "none";
    QTest::newRow("null") << "null"
                          << "none";
}

void tst_ZnElectronicMapPage::switchMapViewByKind()
{
    QFETCH(QString, node);
    QFETCH(QString, visibleView);

    PageFixture f;
    f.page->show();
    // The rows carry names because the nodes exist only once the fixture of this run is built. The
    // row "null" matches none of the names and ends as nullptr.
    EMapTreeNode* n = node == QLatin1String("hq")       ? f.hq.data()
                      : node == QLatin1String("floor")  ? f.floor.data()
                      : node == QLatin1String("campus") ? f.campus.data()
                      : node == QLatin1String("camera") ? f.camera.data()
                                                        : nullptr;
    auto custom = f.page->findChild<CustomizeMapView*>();
    auto gis = f.page->findChild<GisMapView*>();
    // The spies have to listen before the switch, or an announcement made during the call would be
    // missed.
    QSignalSpy shown(custom, &EMapView::mapShowed);
    QSignalSpy gisShown(gis, &EMapView::mapShowed);

    f.page->switchMapView(n);
    QCOMPARE(custom->isVisible(), visibleView == QLatin1String("custom"));
    QCOMPARE(gis->isVisible(), visibleView == QLatin1String("gis"));
    // The breadcrumb goes with the map: it is visible with either view and hidden when there is
    // none.
    QCOMPARE(f.child<QWidget>("nodeNavigationBar")->isVisible(),
             visibleView != QLatin1String("none"));
    // Both views are cast to their common base, because the branches of the conditional need one
    // type.
    EMapView* view = visibleView == QLatin1String("custom") ? static_cast<EMapView*>(custom)
                     : visibleView == QLatin1String("gis")  ? static_cast<EMapView*>(gis)
                                                            : nullptr;
    if (view) {
        QCOMPARE(view->mapNode(), n);
        // The view's announcement rebuilt the breadcrumb and came back as notification 39.
        QCOMPARE(f.page->findChild<NodeNavigationBar*>()->currentMapNode(), n);
        QCOMPARE(f.sent.last().type, ZN::NOTIFY_EMAP_NODE_SELECTED);
        QCOMPARE(f.sent.last().data, static_cast<const void*>(n));
    } else {
        // With a channel or a null node neither view may announce a map, so both counts together
        // are 0.
        QCOMPARE(shown.count() + gisShown.count(), 0);
    }
}

void tst_ZnElectronicMapPage::notificationsActedOnAndPassedOn()
{
    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    auto gis = f.page->findChild<GisMapView*>();
    auto custom = f.page->findChild<CustomizeMapView*>();
    auto property = f.page->findChild<PropertyBar*>();

    // 37 with a GIS map switches views and reaches the property bar.
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.campus.data());
    QVERIFY(gis->isVisible());
    QVERIFY(!custom->isVisible());
    QCOMPARE(property->currentNode(), f.campus.data());

    // 41 with a hot region uses the picture view.
    f.send(ZN::NOTIFY_EMAP_OPEN_MAP, f.floor.data());
    QVERIFY(custom->isVisible());
    QVERIFY(!gis->isVisible());
    QCOMPARE(custom->mapNode(), f.floor.data());

    // 37 with a channel changes no view but is passed on: the property bar shows it.
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.camera.data());
    // The floor opened by 41 is still the map of the view, which shows that the channel went to
    // the property bar without touching it.
    QCOMPARE(custom->mapNode(), f.floor.data());
    QVERIFY(custom->isVisible());
    QCOMPARE(property->currentNode(), f.camera.data());

    // Other types go to the children: 38 empties the property bar, 39 selects in the left bar.
    f.send(ZN::NOTIFY_EMAP_PROPERTY_CLEAR, nullptr);
    QCOMPARE(property->currentNode(), static_cast<EMapTreeNode*>(nullptr));
    // The property bar was emptied just above, so finding the camera in it afterwards proves that
    // 39 fills it and does more than move the selection in the list.
    f.send(ZN::NOTIFY_EMAP_NODE_SELECTED, f.camera.data());
    auto leftBar = f.page->findChild<LeftBar*>();
    QCOMPARE(EMapModel::nodeOf(leftBar->mapTreeView()->currentIndex()), f.camera.data());
    QCOMPARE(property->currentNode(), f.camera.data());

    // Null nodes and records change nothing.
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, nullptr);
    f.send(ZN::NOTIFY_TOOLBAR_COMMAND, nullptr);
    // The floor opened earlier and the edit state are both still in place after the two null
    // notifications.
    QCOMPARE(custom->mapNode(), f.floor.data());
    QCOMPARE(f.page->state(), ZN::STATE_EDIT);
}

void tst_ZnElectronicMapPage::toolbarCommands()
{
    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    auto edit = f.page->findChild<QPushButton*>(QStringLiteral("editBtn"));
    auto preview = f.page->findChild<QPushButton*>(QStringLiteral("previewBtn"));
    auto leftBar = f.page->findChild<LeftBar*>();

    edit->click();
    // Clicking the button sends exactly one command. The page acts on it by changing its state,
    // and the left bar and the property bar follow.
    QCOMPARE(f.commands, QList<int>{CmdSettingEMap});
    QCOMPARE(f.page->state(), ZN::STATE_EDIT);
    QCOMPARE(leftBar->state(), ZN::STATE_EDIT);
    QVERIFY(f.page->findChild<PropertyBar*>()->isVisible());

    // There are no unsaved edits, so going back to preview raises no question; one would block the
    // click here.
    preview->click();
    QCOMPARE(f.page->state(), ZN::STATE_PREVIEW);
    QVERIFY(!f.page->findChild<PropertyBar*>()->isVisible());

    // The delete-item command is the current view's; the page passes it on untouched.
    f.page->switchMapView(f.hq);
    // The record lives on this stack frame and the notification carries only its address, so it
    // has to stay in scope for the whole send.
    EMapToolBarCommand record;
    record.command = CmdDeleteEMapItem;
    f.send(ZN::NOTIFY_TOOLBAR_COMMAND, &record);
    QCOMPARE(f.page->state(), ZN::STATE_PREVIEW);
    // The guarded pointer is still set: the command for deleting an item did not take the map
    // itself.
    QVERIFY(f.hq);
}

void tst_ZnElectronicMapPage::deleteMap_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("mapShown");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deleted");

    // A map goes only when three things hold: the edit state, a map on show and the answer Yes.
    // The first two rows each lack one of the first two, and their empty answer means that no
    // question may come.
    QTest::newRow("preview state") << false << true << QString() << false;
    QTest::newRow("no map shown") << true << false << QString() << false;
    QTest::newRow("answered no") << true << true << "No" << false;
    QTest::newRow("answered yes") << true << true << "Yes" << true;
}

void tst_ZnElectronicMapPage::deleteMap()
{
    QFETCH(bool, editing);
    QFETCH(bool, mapShown);
    QFETCH(QString, answer);
    QFETCH(bool, deleted);

    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, editing ? ZN::STATE_EDIT : ZN::STATE_PREVIEW, nullptr);
    if (mapShown)
        f.page->switchMapView(f.campus);
    QStringList shown;
    if (!answer.isEmpty())
        TestSupport::answerModals({answer}, &shown);

    EMapToolBarCommand record;
    record.command = CmdDeleteEMap;
    f.send(ZN::NOTIFY_TOOLBAR_COMMAND, &record);

    // A question must have come exactly when the row has an answer. In the rows without one
    // nothing is arranged to close a box.
    QCOMPARE(shown.isEmpty(), answer.isEmpty());
    if (!answer.isEmpty())
        QCOMPARE(shown.first(), QStringLiteral("Are you sure about deleting this whole map?"));
    QCOMPARE(znEMapTree()->isInTree(f.campus), !deleted);
    auto gis = f.page->findChild<GisMapView*>();
    // For "answered no" this is true and not false, so the map stays visible; for "answered yes"
    // it is true and not true, so the view is hidden. With no map shown it is false from the
    // start.
    QCOMPARE(gis->isVisible(), mapShown && !deleted);
    if (deleted) {
        // The view has to let go of the deleted node, or it would keep pointing at a map that has
        // left the tree.
        QCOMPARE(gis->mapNode(), static_cast<EMapTreeNode*>(nullptr));
        QVERIFY(!f.child<QWidget>("nodeNavigationBar")->isVisible());
    }
}

void tst_ZnElectronicMapPage::treeChangeInPreviewChangesNothing()
{
    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    auto leftBar = f.page->findChild<LeftBar*>();
    auto toggle = f.page->findChild<QPushButton*>(QStringLiteral("listToggleBtn"));
    toggle->click(); // hide the list
    QVERIFY(!leftBar->isVisible());
    // Adding a map changes the tree. In the edit state this would bring back the list and show the
    // save frame; in preview the page does neither.
    f.addMap(nullptr, QStringLiteral("Annex"), PZ_EMAP_CUSTOMIZED);
    QVERIFY(!leftBar->isVisible());
    QVERIFY(!f.child<QWidget>("btnLayoutFrame")->isVisible());
    // ...and showing the list again does not bring a save frame: _mapChanged stayed false.
    toggle->click();
    QVERIFY(leftBar->isVisible());
    QVERIFY(!f.child<QWidget>("btnLayoutFrame")->isVisible());
}

void tst_ZnElectronicMapPage::listToggleAndSaveFrame()
{
    PageFixture f;
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    auto leftBar = f.page->findChild<LeftBar*>();
    auto frame = f.child<QWidget>("btnLayoutFrame");
    auto toggle = f.page->findChild<QPushButton*>(QStringLiteral("listToggleBtn"));

    f.addMap(nullptr, QStringLiteral("Annex"), PZ_EMAP_CUSTOMIZED);
    QVERIFY(frame->isVisible());
    // Hiding the list hides the frame too, but the change stays pending, which is why the frame
    // can return later.
    toggle->click();
    QVERIFY(!leftBar->isVisible());
    QVERIFY(!frame->isVisible());
    // A change in the edit state brings the hidden list back.
    f.addMap(nullptr, QStringLiteral("Depot"), PZ_EMAP_CUSTOMIZED);
    QVERIFY(leftBar->isVisible());
    QVERIFY(frame->isVisible());
    // The toggle still says "hidden": its next click shows the list, and the frame with it.
    toggle->click();
    QVERIFY(leftBar->isVisible());
    QVERIFY(frame->isVisible());
    // The click before brought the toggle back in step with the list, so this one hides the list
    // and the frame again.
    toggle->click();
    QVERIFY(!frame->isVisible());
}

void tst_ZnElectronicMapPage::menuToggleNotifies()
{
    PageFixture f;
    auto toggle = f.page->findChild<QPushButton*>(QStringLiteral("menuToggleBtn"));
    QVERIFY(toggle);
    toggle->click();
    toggle->click();
    QList<quintptr> values;
    // Other notifications may be recorded too, so only the menu ones are picked out. Their data is
    // a number carried in the pointer, not an address: 0 for the first click and 1 for the second,
    // so it must not be dereferenced.
    for (const auto& e : std::as_const(f.sent)) {
        if (e.type == ZN::NOTIFY_MENU_TOGGLE)
            values.append(quintptr(e.data));
    }
    QCOMPARE(values, (QList<quintptr>{0, 1}));
}

void tst_ZnElectronicMapPage::unInitAsksOnlyWithUnsavedEdits()
{
    PageFixture f;
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.page->unInit(nullptr); // nothing to save: no question (a question would block here)

    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("To save"));
    QStringList shown;
    // Yes answers the question about saving, and OK closes the report that the save worked; hence
    // the size of 2 checked below.
    TestSupport::answerModals({QStringLiteral("Yes"), QStringLiteral("OK")}, &shown);
    f.page->unInit(nullptr);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), QStringLiteral("Save to database successfully."));
    // A second tree reads the same database file afresh, so the name is found only if it was
    // really written and not just kept in memory.
    EMapTree reopened;
    reopened.setDatabasePath(f.dir.databasePath());
    QVERIFY(reopened.create());
    QVERIFY(reopened.findNode(QStringLiteral("To save"), EMapTreeNode::DisplayNameRole, nullptr));
}

void tst_ZnElectronicMapPage::pageData()
{
    PageFixture f;
    const ZN::_PageData data = f.page->pageData();
    QCOMPARE(data.pageKind, 9);
    QCOMPARE(data.title, QStringLiteral("Electronic Map"));
    QVERIFY(!data.icon.isNull());
    // Pixmaps have no comparison of their own, so both are turned into images and compared by
    // content.
    QCOMPARE(
        data.icon.toImage(),
        znSkinMgr()->getPixmap(QStringLiteral("MainFrame"), QStringLiteral("emap.png")).toImage());
    QCOMPARE(data.badgeCount, 0);
    const bool flags[] = {data.bClosable, data.bDetachable, data.bShowTitle, data.bShowIcon,
                          data.bDefaultPage};
    // The order matches the array above: closable, detachable, show title, show icon, default
    // page. A new flag has to be added to both arrays and to the loop's bound.
    const bool expected[] = {false, false, true, true, false};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(flags[i], expected[i]);
}

void tst_ZnElectronicMapPage::independenceCounter()
{
    // The counter is static and outlives each page, so the test first makes sure that it starts at
    // zero.
    ZnElectronicMapPage::setIndependent(false);
    QVERIFY(!ZnElectronicMapPage::isIndependent());
    {
        PageFixture f;
        ZnElectronicMapPage::setIndependent(true);
        ZnElectronicMapPage::setIndependent(true);
    }
    // Two raises and one page destruction leave one.
    QVERIFY(ZnElectronicMapPage::isIndependent());
    ZnElectronicMapPage::setIndependent(false);
    QVERIFY(!ZnElectronicMapPage::isIndependent());
    // Lowering at zero must stay at zero. If it went to -1, the raise on the next line would only
    // reach 0 and the page would not count as independent.
    ZnElectronicMapPage::setIndependent(false);
    ZnElectronicMapPage::setIndependent(true);
    QVERIFY(ZnElectronicMapPage::isIndependent());
    // Leaves the counter at zero for the tests that follow.
    ZnElectronicMapPage::setIndependent(false);
}

void tst_ZnElectronicMapPage::destructionClosesPopups()
{
    // Held by pointer so that the fixture can be destroyed before the test ends and the popups
    // counted afterwards.
    auto f = std::make_unique<PageFixture>();
    auto view = f->page->findChild<CustomizeMapView*>();
    f->page->switchMapView(f->hq);
    view->openChannelPreview(f->camera, QPoint(100, 100));
    // A second preview of the same camera opens a popup of its own and does not reuse the first,
    // so the count is 2.
    view->openChannelPreview(f->camera, QPoint(200, 200));
    QCOMPARE(PreviewVideoWnd::popupCount(), 2);
    f.reset();
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
}

void tst_ZnElectronicMapPage::escOnThePageClosesTheNewestPopup()
{
    PageFixture f;
    auto view = f.page->findChild<CustomizeMapView*>();
    f.page->switchMapView(f.hq);
    f.page->show();
    view->openChannelPreview(f.camera, QPoint(100, 100));
    view->openChannelPreview(f.camera, QPoint(200, 200));
    const QList<PreviewVideoWnd*> open = PreviewVideoWnd::openPopupWnds();
    QCOMPARE(open.size(), 2);
    // Guarded pointers, because a closed popup is deleted and a plain pointer could not tell. The
    // list is ordered by opening, with the oldest first.
    QPointer<PreviewVideoWnd> older = open.at(0);
    QPointer<PreviewVideoWnd> newer = open.at(1);

    // The operator goes back to the map and presses Esc there.
    f.page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    // The key goes to the viewport of the map, which is where the keyboard is after a click on the
    // map, and not to a popup.
    QWidget* viewport = view->graphicsView()->viewport();
    QTest::keyClick(viewport, Qt::Key_Escape);
    // The deletion may need another round of the event loop, so this waits for it. The check after
    // it shows that one Esc closes one popup only.
    QTRY_VERIFY(newer.isNull());
    QVERIFY(older);
    // The window system may hand the keyboard to the popup left; the operator takes it back.
    f.page->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), f.page.get());
    QTest::keyClick(viewport, Qt::Key_Escape);
    QTRY_VERIFY(older.isNull());
    // With none open it does nothing.
    QTest::keyClick(viewport, Qt::Key_Escape);
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
}

QString tst_ZnElectronicMapPage::sharedDatabase()
{
    // The server object is made once and kept even if it did not start, so a caller that gets an
    // empty address can still ask it for error(). A failed start is not tried again.
    if (!_pgServer)
        _pgServer = std::make_unique<TestSupport::PgTestServer>();
    if (!_pgServer->isRunning())
        return QString();
    // The counter is raised before use, so the first database is page_1 and the second page_2.
    return _pgServer->createDatabase(QStringLiteral("page_%1").arg(++_pgDatabases));
}

void tst_ZnElectronicMapPage::followsSaveElsewhere_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("shownMapDeleted");

    QTest::newRow("preview, shown map renamed") << int(ZN::STATE_PREVIEW) << false;
    QTest::newRow("preview, shown map deleted") << int(ZN::STATE_PREVIEW) << true;
    // Being in the edit state alone does not stop the page from following; only unsaved edits do,
    // as keepsEditsWhenChangedElsewhere() shows.
    QTest::newRow("edit state without edits") << int(ZN::STATE_EDIT) << false;
}

void tst_ZnElectronicMapPage::followsSaveElsewhere()
{
    QFETCH(int, state);
    QFETCH(bool, shownMapDeleted);

    const QString address = sharedDatabase();
    QVERIFY2(!address.isEmpty(), qPrintable(_pgServer->error()));
    PageFixture f(address);
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::StateType(state), nullptr);
    f.page->switchMapView(f.floor);
    auto view = f.page->findChild<CustomizeMapView*>();
    QVERIFY(view->isVisible());
    // Copied before the other save, because the reload replaces the node objects and only the guid
    // finds the same map again.
    const QString floorGuid = f.floor->guid();

    // Another workstation changes the shown map and saves.
    EMapTree other;
    other.setDatabasePath(address);
    QVERIFY2(other.create(), qPrintable(other.lastError()));
    EMapTreeNode* floor = other.findNode(floorGuid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(floor);
    if (shownMapDeleted)
        QVERIFY(other.deleteMapNode(floor, false));
    else
        floor->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Floor 1 (renamed)"));
    QVERIFY2(other.saveToDatabase(), qPrintable(other.lastError()));

    QSignalSpy heard(znEMapTree(), &EMapTree::changedElsewhere);
    // Waiting runs the event loop, through which the news of the other save arrives. It ends at
    // the signal, or fails after five seconds.
    QVERIFY(heard.wait(5000));
    // With nothing of its own to lose, the page reloads silently: no question, and no label about
    // a change elsewhere.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!f.child<QLabel>("changedElsewhereLabel")->isVisible());
    EMapTreeNode* reloaded = znEMapTree()->findNode(floorGuid, EMapTreeNode::GuidRole, nullptr);
    if (shownMapDeleted) {
        QVERIFY(!reloaded);
        QVERIFY(!view->isVisible());
        QVERIFY(!f.child<NodeNavigationBar>("nodeNavigationBar")->isVisible());
    } else {
        QVERIFY(reloaded);
        QCOMPARE(reloaded->name(), QStringLiteral("Floor 1 (renamed)"));
        QVERIFY(view->isVisible());
        // The view has to move to the new node object with the same guid; the one it showed before
        // went with the old tree.
        QCOMPARE(view->mapNode(), reloaded);
    }
    // The left bar lists the reloaded tree: the old nodes are gone.
    QVERIFY(!f.hq);
    auto model = qobject_cast<EMapModel*>(f.child<LeftBar>("leftBar")->mapTreeView()->model());
    QVERIFY(model);
    EMapTreeNode* hq = znEMapTree()->findNode(QStringLiteral("Headquarters"),
                                              EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(model->findIndexOfNode(hq, QModelIndex()).isValid());
}

void tst_ZnElectronicMapPage::keepsEditsWhenChangedElsewhere()
{
    const QString address = sharedDatabase();
    QVERIFY2(!address.isEmpty(), qPrintable(_pgServer->error()));
    PageFixture f(address);
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.page->switchMapView(f.hq);
    // This side edits the floor and the other one the headquarters. The save is refused all the
    // same, so a conflict concerns the database as a whole and not a single node.
    f.floor->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Mine"));
    auto label = f.child<QLabel>("changedElsewhereLabel");
    QVERIFY(!label->isVisible());

    EMapTree other;
    other.setDatabasePath(address);
    QVERIFY(other.create());
    other.findNode(f.hq->guid(), EMapTreeNode::GuidRole, nullptr)
        ->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Theirs"));
    QVERIFY(other.saveToDatabase());

    QSignalSpy heard(znEMapTree(), &EMapTree::changedElsewhere);
    QVERIFY(heard.wait(5000));
    // With unsaved edits the page does not reload. It shows the label and opens no box, so the
    // operator's work is not interrupted.
    QVERIFY(label->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    // Nothing of this workstation's moved.
    QVERIFY(f.floor);
    QCOMPARE(f.floor->name(), QStringLiteral("Mine"));
    QCOMPARE(f.page->findChild<CustomizeMapView*>()->mapNode(), f.hq.data());

    // A save would overwrite the other's: it fails and the edits stay.
    auto frame = f.child<QWidget>("btnLayoutFrame");
    QStringList shown;
    TestSupport::answerModals({QStringLiteral("OK")}, &shown);
    buttonWithText(frame, QStringLiteral("Save"))->click();
    // The box says why and what to do next.
    QCOMPARE(znEMapTree()->lastError(), EMapStore::conflictMessage());
    QCOMPARE(shown, QStringList{QStringLiteral("Save to database failed!\n\n") +
                                EMapStore::conflictMessage()});
    // The failed save drops nothing: the edited node, the unsaved flag and the label all stay, so
    // giving up is still possible.
    QVERIFY(f.floor && znEMapTree()->_unsavedChanges);
    QVERIFY(label->isVisible());

    // Giving up loads the other's maps.
    TestSupport::answerModals({QStringLiteral("Yes")});
    // This is the way out of the conflict: the edit "Mine" is given up, the tree is read again
    // with the other's name, and the label goes.
    buttonWithText(frame, QStringLiteral("Don't save"))->click();
    QVERIFY(!label->isVisible());
    QVERIFY(
        znEMapTree()->findNode(QStringLiteral("Theirs"), EMapTreeNode::DisplayNameRole, nullptr));
}

// Supplies main() with an application object and runs the private slots in the order of their
// declaration. The moc output is included after it because the class with Q_OBJECT is declared in
// a source file and not in a header.
QTEST_MAIN(tst_ZnElectronicMapPage)
#include "tst_znelectronicmappage.moc"
