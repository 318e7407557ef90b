// The page's boxes and dialogs against another workstation's save on a shared PostgreSQL
// database: the reload waits until the box or dialog has closed, and the answer acts on what
// the operator was asked about.
#include "pagefixture.h"

#include <customizemapview.h>
#include <leftbar.h>
#include <modalanswers.h>
#include <modalsection.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <pgtestserver.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The box or dialog during which the other workstation saves.
enum class Modal
{
    DeleteMapQuestion,
    SaveResultBox,
    AddCustomizedMapDialog,
    AddGisMapDialog,
    HotRegionDropDialog,
    HotRegionDeleteQuestion,
    StateChangePrompt,
    UnInitPrompt,
};

// The name the other workstation gives the shown map. Finding it in the page's tree later proves
// that the other's save was loaded; not finding it proves that the tree was left alone.
const QString Renamed = QStringLiteral("Floor 1 (renamed)");

// What the test saw while the box or dialog was open.
struct DuringModal
{
    // These are filled in by the callback that answers the box and checked only after the box has
    // closed. A QVERIFY inside the callback would return before a button is pressed and leave the
    // box open.
    bool otherSaved = false;
    bool heard = false;
    bool treeKept = false;
    QString text;
};

} // namespace

// Lets a Modal be a column of the test data: addColumn and QFETCH need the type registered. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Modal)

class tst_ModalSection : public QObject
{
    Q_OBJECT

private slots:
    void sectionsDeferUntilTheLastCloses();
    void reloadWaitsForTheBox_data();
    void reloadWaitsForTheBox();

private:
    QString _sharedDatabase();
    void _open(Modal modal, PageFixture& f);

    // Started by the first row that needs it and kept for the later ones. The counter below gives
    // each row a database of its own, so no row sees another's saves.
    std::unique_ptr<TestSupport::PgTestServer> _pgServer;
    int _pgDatabases = 0;
};

void tst_ModalSection::sectionsDeferUntilTheLastCloses()
{
    QObject context;
    int calls = 0;
    // Held by pointer so that the test can close the outer section at a chosen moment, after the
    // inner one has gone with its block.
    auto outer = std::make_unique<ModalSection>();
    {
        const ModalSection inner;
        ModalSection::whenAllClosed(&context, [&calls]() { ++calls; });
        QVERIFY(ModalSection::isAnyOpen());
    }
    // The inner section has closed but the outer is still open. A call queued too early would run
    // here and raise the count to 1.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    outer.reset();
    QVERIFY(!ModalSection::isAnyOpen());
    // From the event loop, not from inside the closing scope.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);

    // A context destroyed meanwhile takes its call with it.
    auto gone = std::make_unique<QObject>();
    {
        const ModalSection section;
        ModalSection::whenAllClosed(gone.get(), [&calls]() { ++calls; });
        // The context goes while the section is still open, so the call is already waiting when
        // its context disappears.
        gone.reset();
    }
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

// Returns an empty string when the server is not running; the caller checks for that before it
// builds a page on the address.
QString tst_ModalSection::_sharedDatabase()
{
    if (!_pgServer)
        _pgServer = std::make_unique<TestSupport::PgTestServer>();
    if (!_pgServer->isRunning())
        return QString();
    return _pgServer->createDatabase(QStringLiteral("modal_%1").arg(++_pgDatabases));
}

void tst_ModalSection::reloadWaitsForTheBox_data()
{
    QTest::addColumn<Modal>("modal");
    QTest::addColumn<bool>("deletedElsewhere");
    QTest::addColumn<QString>("answer");
    // Whether the answer left edits here: the page then says that the maps changed elsewhere
    // rather than loading them.
    QTest::addColumn<bool>("editsAfter");

    QTest::newRow("delete-map question, map deleted elsewhere, Yes")
        << Modal::DeleteMapQuestion << true << "Yes" << true;
    QTest::newRow("delete-map question, map renamed elsewhere, Yes")
        << Modal::DeleteMapQuestion << false << "Yes" << true;
    QTest::newRow("delete-map question, map renamed elsewhere, No")
        << Modal::DeleteMapQuestion << false << "No" << false;
    // The edit to the headquarters map is saved by the time this box shows, so nothing is left
    // unsaved and the page may reload once it closes.
    QTest::newRow("save-result box") << Modal::SaveResultBox << false << "OK" << false;
    QTest::newRow("add customized map, Add")
        << Modal::AddCustomizedMapDialog << false << "Add" << true;
    QTest::newRow("add GIS map, Cancel") << Modal::AddGisMapDialog << false << "Cancel" << false;
    QTest::newRow("hot-region dialog of a drop, Add")
        << Modal::HotRegionDropDialog << false << "Add" << true;
    QTest::newRow("hot-region delete question, Yes")
        << Modal::HotRegionDeleteQuestion << false << "Yes" << true;
    QTest::newRow("state change prompt, Yes (save conflicts)")
        << Modal::StateChangePrompt << false << "Yes" << true;
    // Answering No gives up the edit made before the prompt, so the tree counts as unchanged and
    // the other's maps are loaded.
    QTest::newRow("unInit prompt, No") << Modal::UnInitPrompt << false << "No" << false;
}

void tst_ModalSection::reloadWaitsForTheBox()
{
    QFETCH(Modal, modal);
    QFETCH(bool, deletedElsewhere);
    QFETCH(QString, answer);
    QFETCH(bool, editsAfter);

    const QString address = _sharedDatabase();
    QVERIFY2(!address.isEmpty(), qPrintable(_pgServer->error()));
    PageFixture f(address);
    if (modal == Modal::HotRegionDeleteQuestion) {
        // Saved at once, so that this row starts without unsaved changes like the other rows that
        // need none.
        f.addMap(f.floor, QStringLiteral("Store room"), PZ_EMAP_CUSTOMIZED);
        QVERIFY(znEMapTree()->saveToDatabase());
    }
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.page->switchMapView(f.floor);
    auto view = f.page->findChild<CustomizeMapView*>();
    QVERIFY(view && view->isVisible());
    const QString floorGuid = f.floor->guid();
    const bool promptRow = modal == Modal::StateChangePrompt || modal == Modal::UnInitPrompt;
    // The prompts and the save need an unsaved edit. It is made to a different map than the one
    // the other workstation changes.
    if (promptRow || modal == Modal::SaveResultBox)
        f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Mine"));
    QCOMPARE(znEMapTree()->_unsavedChanges, promptRow || modal == Modal::SaveResultBox);
    QSignalSpy heard(znEMapTree(), &EMapTree::changedElsewhere);

    // Inside the box: another workstation changes the shown map and saves, and the page
    // hears of it before the operator answers.
    DuringModal during;
    TestSupport::ModalAnswers answers;
    // Registered before the box is opened, because _open does not return until the box has been
    // answered.
    answers.expect([&](QDialog* dlg) {
        during.text = TestSupport::modalText(dlg);
        // A second tree on the same database plays the other workstation. It has nodes of its own,
        // so the shown map is looked up by its GUID and not through the fixture's pointers.
        EMapTree other;
        other.setDatabasePath(address);
        if (other.create()) {
            if (EMapTreeNode* floor = other.findNode(floorGuid, EMapTreeNode::GuidRole, nullptr)) {
                if (deletedElsewhere)
                    other.deleteMapNode(floor, false);
                else
                    floor->setData(EMapTreeNode::DisplayNameRole, Renamed);
                during.otherSaved = other.saveToDatabase();
            }
        }
        // The signal may already have come during the save, and wait() only notices a later one,
        // so the count is looked at first.
        during.heard = during.otherSaved && (heard.size() > 0 || heard.wait(10000));
        // The fixture's pointers turn null when their nodes are destroyed. Checking them first
        // keeps two null pointers from passing as the same map.
        during.treeKept = f.hq && f.floor && view->mapNode() == f.floor;
        if (QPushButton* button = TestSupport::buttonWithText(dlg, answer))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            dlg->reject();
    });
    // The save that the prompt's Yes runs fails on the other's save: its box says why.
    QString failure;
    // The second answer expected in this row, after the prompt's own: the failed save opens
    // another box within the same click.
    if (modal == Modal::StateChangePrompt) {
        answers.expect([&failure](QDialog* dlg) {
            failure = TestSupport::modalText(dlg);
            TestSupport::ModalAnswers::click(dlg, QStringLiteral("OK"));
        });
    }

    _open(modal, f);
    QVERIFY(during.otherSaved);
    QVERIFY(during.heard);
    QVERIFY2(during.treeKept, "the tree was loaded again while the box was open");
    // Nothing pending means that each expected box did appear; the filter below catches boxes
    // nobody expected.
    QCOMPARE(answers.pending(), 0);
    const QStringList unexpected = answers.takeShown().filter(QStringLiteral("<unexpected"));
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char(' '))));

    auto label = f.child<QLabel>("changedElsewhereLabel");
    if (editsAfter) {
        // The answer acted on the tree the operator saw; the other's save is announced.
        QTRY_VERIFY(label->isVisible());
        QVERIFY(znEMapTree()->_unsavedChanges);
        QVERIFY(!znEMapTree()->findNode(Renamed, EMapTreeNode::DisplayNameRole, nullptr));
        if (modal == Modal::DeleteMapQuestion)
            QVERIFY(!znEMapTree()->findNode(floorGuid, EMapTreeNode::GuidRole, nullptr));
        else
            QVERIFY(f.floor);
    } else {
        // Nothing here was unsaved: the page loaded the other's maps once the box closed.
        QTRY_VERIFY(!f.hq);
        QVERIFY(!label->isVisible());
        QVERIFY(!znEMapTree()->_unsavedChanges);
        QVERIFY(znEMapTree()->findNode(Renamed, EMapTreeNode::DisplayNameRole, nullptr));
    }
    if (modal == Modal::StateChangePrompt) {
        // The page changes to preview even though the save failed, and the edits stay in the tree.
        QCOMPARE(f.page->state(), ZN::STATE_PREVIEW);
        QVERIFY(!znEMapTree()->lastError().isEmpty());
        QCOMPARE(failure,
                 QStringLiteral("Save to database failed!\n\n") + znEMapTree()->lastError());
    }
    QVERIFY(!QApplication::activeModalWidget());
}

// Starts the box the way an operator would, except for unInit, which is called directly. A QVERIFY
// failing in here leaves only this method; the caller then stops because otherSaved is still
// false.
void tst_ModalSection::_open(Modal modal, PageFixture& f)
{
    auto leftBar = f.child<LeftBar>("leftBar");
    auto view = f.page->findChild<CustomizeMapView*>();
    QWidget* viewport = view->graphicsView()->viewport();
    switch (modal) {
    case Modal::DeleteMapQuestion:
        QTest::mouseClick(f.child<QPushButton>("deleteMapBtn"), Qt::LeftButton);
        return;
    case Modal::SaveResultBox:
        QTest::mouseClick(
            TestSupport::buttonWithText(f.child<QWidget>("btnLayoutFrame"), QStringLiteral("Save")),
            Qt::LeftButton);
        return;
    case Modal::AddCustomizedMapDialog:
    case Modal::AddGisMapDialog: {
        QTest::mouseClick(leftBar->addNewMapBtn(), Qt::LeftButton);
        QMenu* menu = leftBar->findChild<QMenu*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // The menu's first entry adds a customized map, its second a GIS map.
        const int row = modal == Modal::AddCustomizedMapDialog ? 0 : 1;
        QAction* action = menu->actions().value(row);
        QVERIFY(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
    }
    case Modal::HotRegionDropDialog: {
        QListView* others = leftBar->otherItemsView();
        const std::unique_ptr<QMimeData> mime(
            others->model()->mimeData({others->model()->index(0, 0)}));
        QVERIFY(mime);
        // The drop position is in viewport coordinates, so the centre of the plan is converted
        // from the scene first.
        const QPoint pos = view->graphicsView()->mapFromScene(view->scene()->sceneRect().center());
        QVERIFY(TestSupport::dragAndDrop(viewport, mime.get(), pos));
        return;
    }
    case Modal::HotRegionDeleteQuestion: {
        MyGraphicsScene* scene = view->scene();
        EMapTreeNode* region = znEMapTree()->findNode(QStringLiteral("Store room"),
                                                      EMapTreeNode::DisplayNameRole, nullptr);
        QVERIFY(region && scene->itemOf(region));
        // The Delete key acts on the selection, so the region is selected before the key is sent.
        scene->selectItem(scene->itemOf(region));
        QTest::keyClick(view->graphicsView(), Qt::Key_Delete);
        return;
    }
    case Modal::StateChangePrompt:
        QTest::mouseClick(f.child<QPushButton>("previewBtn"), Qt::LeftButton);
        return;
    case Modal::UnInitPrompt:
        f.page->unInit(nullptr);
        return;
    }
}

QTEST_MAIN(tst_ModalSection)
#include "tst_modalsection.moc"
