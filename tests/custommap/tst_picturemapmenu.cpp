// The context menu of a picture map, opened with a real right click on the viewport: the
// entries each kind of item and the background offer in each state, what choosing them does,
// and a node that goes while the menu is open.
#include "../platform/znlogic/treefixture.h"

#include <addcustomizedmapdlg.h>
#include <contextmenutest.h>
#include <customizemapnodepropertywidget.h>
#include <customizemapview.h>
#include <modalanswers.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>

#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace TreeFixture;
using namespace ContextMenuTest;

// Right-clicks the viewport of a real map view and checks both what its menu lists and what a
// chosen entry does. Each test gets a fresh temporary database holding one floor with a camera and
// a hot region, and a view showing that floor. The menu runs inside the mouse press, so the code
// that reads it and picks an entry is armed before the click and runs while the click is still in
// progress. Dialogs that an entry opens are answered the same way, from handlers queued
// beforehand. Effects are then read from the node tree, the scene, the open video popups and the
// recorded notifications.
class tst_PictureMapMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesOffered_data();
    void entriesOffered();
    void entryChosen_data();
    void entryChosen();
    void nodeGoneWhileMenuOpen_data();
    void nodeGoneWhileMenuOpen();
    void nodeGoneWhileRenaming();

private:
    EMapTreeNode* _target(const QString& name) const;
    // The viewport point of name's icon, or of the empty plan for "background".
    QPoint _pointOf(const QString& name) const;
    // Right-clicks at name's point and gives the menu to answer; returns the entries shown.
    QStringList _rightClick(const QString& name, const QString& choice);

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    // These pointers turn null by themselves when a test deletes the node, so a later check can
    // ask whether a node still exists without touching freed memory.
    QPointer<EMapTreeNode> _floor;
    QPointer<EMapTreeNode> _camera;
    QPointer<EMapTreeNode> _storeRoom;
};

void tst_PictureMapMenu::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    // Set before the tree is created, so that the tree is made at the temporary path.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _floor = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    _camera = addChannel(*tree, _floor, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                         QPointF(100, 50));
    _storeRoom = addMap(*tree, _floor, QStringLiteral("Store room"), QString(), QPointF(-200, 0));
    QVERIFY(_floor && _camera && _storeRoom);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _view->showMapNode(_floor);
    _view->show();
    // Clicks are aimed by viewport coordinates, so the window must be on screen at its final size
    // before a test computes a point.
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
}

void tst_PictureMapMenu::cleanup()
{
    // The popup count is static, not kept per view, so a window left by the live video rows would
    // break the next row's expected count of 0.
    PreviewVideoWnd::clearPopupWnds();
    _view.reset();
    _recorder.reset();
    // Comes after the view is gone and before the override and the directory go, so pending
    // deletions run while the database path still holds.
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

// Names other than the two items give null, which the callers treat as the background.
EMapTreeNode* tst_PictureMapMenu::_target(const QString& name) const
{
    if (name == QLatin1String("camera"))
        return _camera;
    if (name == QLatin1String("hot region"))
        return _storeRoom;
    return nullptr;
}

// The point depends on the current zoom and scroll, so ask for it only after the state and zoom
// are set. A name without an item in the scene falls through to the background point.
QPoint tst_PictureMapMenu::_pointOf(const QString& name) const
{
    MyGraphicsView* view = _view->graphicsView();
    if (const MyGraphicsItem* item = _view->scene()->itemOf(_target(name)))
        return view->mapFromScene(item->mapToScene(item->iconRect().center()));
    // Inside the plan, away from both items.
    return view->mapFromScene(QPointF(250, -150));
}

// An empty choice closes the menu with Esc. The returned list is empty if no menu opened.
QStringList tst_PictureMapMenu::_rightClick(const QString& name, const QString& choice)
{
    // Shared with the callback, which holds its own copy, so the list stays valid however long the
    // timer lives.
    auto shown = std::make_shared<QStringList>();
    const QPointer<QTimer> watch = whenMenuShown([shown, choice](QMenu* menu) {
        *shown = entryTexts(menu);
        choose(menu, choice);
    });
    rightClick(_view->graphicsView()->viewport(), _pointOf(name));
    // A menu that did not open must not be waited for by the next test.
    delete watch.data();
    // The menu ran inside the press; nothing of it may stay open.
    if (shownMenu())
        qWarning("the menu is still open");
    return *shown;
}

void tst_PictureMapMenu::entriesOffered_data()
{
    addItemEntryRows();
    QTest::newRow("background, preview")
        << "background" << int(ZN::STATE_PREVIEW) << QStringList{QStringLiteral("Zoom to fit")};
    QTest::newRow("background, edit")
        << "background" << int(ZN::STATE_EDIT)
        << QStringList{QStringLiteral("Zoom to fit"), QStringLiteral("Add hot region here...")};
}

void tst_PictureMapMenu::entriesOffered()
{
    QFETCH(QString, target);
    QFETCH(int, state);
    QFETCH(QStringList, entries);
    _view->setState(ZN::StateType(state));
    // Cleared after the state change, so only notifications caused by the click are counted.
    _recorder->clear();
    // Comparing whole lists also checks the order of the entries and that there are no extra ones.
    QCOMPARE(_rightClick(target, QString()), entries);
    // Closed with Esc: nothing happened (the press itself reports what it hit, as any
    // press does).
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), 0);
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), 0);
    QVERIFY(_view->scene()->selectedItems().isEmpty());
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    QVERIFY(_camera && _storeRoom);
}

void tst_PictureMapMenu::entryChosen_data()
{
    addChoiceColumns();
    // Kept as int because a value streamed into a row must have exactly the type of its column.
    const int preview = ZN::STATE_PREVIEW;
    const int edit = ZN::STATE_EDIT;
    QTest::newRow("live video") << "camera" << preview << "Live video";
    QTest::newRow("live video, edit") << "camera" << edit << "Live video";
    QTest::newRow("open map") << "hot region" << preview << "Open map";
    QTest::newRow("properties") << "camera" << edit << "Properties";
    QTest::newRow("rename camera") << "camera" << edit << "Rename...";
    QTest::newRow("rename hot region") << "hot region" << edit << "Rename...";
    QTest::newRow("delete camera") << "camera" << edit << "Delete";
    QTest::newRow("delete hot region") << "hot region" << edit << "Delete";
    QTest::newRow("zoom to fit") << "background" << preview << "Zoom to fit";
    QTest::newRow("add hot region") << "background" << edit << "Add hot region here...";
}

void tst_PictureMapMenu::entryChosen()
{
    QFETCH(QString, target);
    QFETCH(int, state);
    QFETCH(QString, entry);
    _view->setState(ZN::StateType(state));
    // Leaves the fitted state, so a fitted view afterwards proves that the entry acted. Level 3 is
    // a scale of 1.953125: with the plan centred, the background point (250, -150) lies about 488
    // pixels right and 293 up, just inside the 499 and 299 of half a 998 x 598 view. A higher
    // level would push it out of sight.
    _view->graphicsView()->setZoom(3);
    QPointer<EMapTreeNode> node = _target(target);
    // Measured before the click, while the item is sure to exist; the background has no icon and
    // gets an empty rectangle.
    const QRect icon = node ? _view->iconOnScreen(_view->scene()->itemOf(node)) : QRect();
    // Mapped back from the whole pixel that will be clicked, not taken as (250, -150), because
    // rounding to a pixel moves the point slightly.
    const QPointF backgroundPoint = _view->graphicsView()->mapToScene(_pointOf(target));
    const int children = _floor->childs(false).size();
    TestSupport::ModalAnswers answers;
    if (entry == QLatin1String("Rename...")) {
        answers.expect([](QDialog* dlg) {
            auto* edit = dlg->findChild<QLineEdit*>();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("Door 2"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
    } else if (entry == QLatin1String("Delete") && target == QLatin1String("hot region")) {
        // Only a hot region's deletion is confirmed; the camera row queues no answer, so a
        // question there counts as unexpected.
        answers.expectClick(QStringLiteral("Yes"));
    } else if (entry == QLatin1String("Add hot region here...")) {
        answers.expect([](QDialog* dlg) {
            auto* form = qobject_cast<AddCustomizedMapDlg*>(dlg);
            // A failure here leaves only this handler; the test function itself carries on to its
            // own checks.
            QVERIFY(form);
            QTest::keyClicks(form->propertyWidget()->lineEdit(0), QStringLiteral("Annex"));
            TestSupport::ModalAnswers::click(form, QStringLiteral("Add"));
        });
    }
    _recorder->clear();

    _rightClick(target, entry);
    // Nothing pending means that each dialog the entry should open did open.
    QCOMPARE(answers.pending(), 0);
    QVERIFY(!answers.takeShown().contains(QStringLiteral("<unexpected dialog>")));

    const int previews = PreviewVideoWnd::popupCount();
    if (entry == QLatin1String("Live video")) {
        QCOMPARE(previews, 1);
        // Beside the icon, as a double click opens it.
        QVERIFY(!PreviewVideoWnd::openPopupWnds().last()->frameGeometry().intersects(icon));
        return;
    }
    QCOMPARE(previews, 0);
    if (entry == QLatin1String("Open map")) {
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), 1);
        QCOMPARE(_recorder->entries.last().data, static_cast<const void*>(node.data()));
    } else if (entry == QLatin1String("Properties")) {
        // The press may report something too, so the last notification is the one checked.
        QCOMPARE(_recorder->entries.last().type, ZN::NOTIFY_EMAP_NODE_SELECTED);
        QCOMPARE(_recorder->entries.last().data, static_cast<const void*>(node.data()));
        QVERIFY(_view->scene()->itemOf(node)->isSelected());
    } else if (entry == QLatin1String("Rename...")) {
        QCOMPARE(node->name(), QStringLiteral("Door 2"));
        QCOMPARE(_view->scene()->itemOf(node)->label(), QStringLiteral("Door 2"));
        QVERIFY(znEMapTree()->_unsavedChanges);
    } else if (entry == QLatin1String("Delete")) {
        // The node may be destroyed already or only taken out of the tree; the null test comes
        // first so that the tree is not asked about a null node.
        QVERIFY(!node || !znEMapTree()->isInTree(node));
        QVERIFY(!_view->scene()->itemOf(node));
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), 1);
    } else if (entry == QLatin1String("Zoom to fit")) {
        QVERIFY(_view->graphicsView()->isFitted());
    } else if (entry == QLatin1String("Add hot region here...")) {
        QCOMPARE(_floor->childs(false).size(), children + 1);
        EMapTreeNode* added = _floor->childs(false).last();
        QCOMPARE(added->kind(), int(EMapTreeNode::KindHotRegion));
        QCOMPARE(added->name(), QStringLiteral("Annex"));
        // Where the operator pointed, as a drop there places it.
        QVERIFY(QLineF(added->position(), backgroundPoint).length() < 1.0);
        QVERIFY(_view->scene()->itemOf(added));
    }
}

void tst_PictureMapMenu::nodeGoneWhileMenuOpen_data()
{
    addNodeChoiceRows();
    // On a living hot region this entry asks for confirmation; with the node gone, not even the
    // question may appear.
    QTest::newRow("delete") << "hot region" << int(ZN::STATE_EDIT) << "Delete";
}

void tst_PictureMapMenu::nodeGoneWhileMenuOpen()
{
    QFETCH(QString, target);
    QFETCH(int, state);
    QFETCH(QString, entry);
    _view->setState(ZN::StateType(state));
    QPointer<EMapTreeNode> node = _target(target);
    const QPoint at = _pointOf(target);
    TestSupport::ModalGuard noDialog;
    // Armed directly and not through _rightClick, because the node has to go after the menu has
    // opened but before the entry is chosen.
    const QPointer<QTimer> watch = whenMenuShown([node, entry](QMenu* menu) {
        // Another workstation's save deleted it meanwhile.
        znEMapTree()->deleteNode(node, false);
        choose(menu, entry);
    });
    _recorder->clear();
    rightClick(_view->graphicsView()->viewport(), at);
    delete watch.data();
    QCOMPARE(noDialog.shown, 0);
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), 0);
    // The deletion in the callback comes after the recorder was cleared, yet zero is expected: a
    // count here would come from the menu entry deleting a second time.
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), 0);
}

void tst_PictureMapMenu::nodeGoneWhileRenaming()
{
    _view->setState(ZN::STATE_EDIT);
    QPointer<EMapTreeNode> camera = _camera;
    // The spy needs a living node when it is made, but keeps its count after the node is
    // destroyed.
    QSignalSpy renamed(camera.data(), &EMapTreeNode::displayNameChanged);
    TestSupport::ModalAnswers answers;
    // The order matters: the new name is typed first, then the node goes, and only then does
    // Return accept the dialog, so the rename resumes with a valid name and no node.
    answers.expect([camera](QDialog* dlg) {
        auto* edit = dlg->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Door 2"));
        znEMapTree()->deleteNode(camera, false);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    _rightClick(QStringLiteral("camera"), QStringLiteral("Rename..."));
    QCOMPARE(answers.pending(), 0);
    // Deleted, not renamed: the name is written into no node.
    QCOMPARE(renamed.count(), 0);
    // Covers both outcomes of the deletion: the node is destroyed, or it still exists and keeps
    // its old name.
    QVERIFY(!camera || camera->name() == QStringLiteral("Gate"));
}

QTEST_MAIN(tst_PictureMapMenu)
#include "tst_picturemapmenu.moc"
