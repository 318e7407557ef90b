// Keyboard operation of a picture map on the page, by real key events, and what assistive
// technology reads of the map's items.
#include "pagefixture.h"

#include <channellivestate.h>
#include <channelnodepropertywidget.h>
#include <compassbar.h>
#include <customizemapview.h>
#include <mapkeyboard.h>
#include <modalanswers.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <previewvideownd.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

// Checks the map's keyboard operation by sending key events to whichever widget holds the focus
// and then reading the cursor, scroll bars, zoom, node data and dialogs. Most of the work goes
// through the table in keys_data(), whose rows keys() plays and judges by their effect; the other
// tests cover leaving the map, clamping, Ctrl+S and accessibility. The tests build their own
// fixture and call _showHq(), which sets _view and puts the focus on the map. A failed check
// inside that helper returns only from the helper, so its callers must ask
// QTest::currentTestFailed() before they use _view.
class tst_MapKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void keys_data();
    void keys();
    void tabLeavesTheMapPastTheEnds_data();
    void tabLeavesTheMapPastTheEnds();
    void nudgeIsClampedAsADragIs();
    void saveShortcut_data();
    void saveShortcut();
    void saveShortcutFinishesTheFieldBeingTyped();
    void accessibleNames_data();
    void accessibleNames();
    void cursorMoveIsReportedAsFocus();

private:
    // The page shown and active with hq on the map and the keyboard on the map.
    void _showHq(PageFixture& f, ZN::StateType state);
    // Asked afresh for each key, since a key may move the focus. It is null while no widget of the
    // application has the focus.
    static QWidget* _focused() { return QApplication::focusWidget(); }

    // Found inside the page of the running test's fixture and set again by each _showHq(); it must
    // not be used once that fixture is gone.
    CustomizeMapView* _view = nullptr;
};

void tst_MapKeyboard::cleanup()
{
    // Qt Test calls cleanup() after each data row. The popup count is shared by the whole process,
    // so a window left by one LiveVideo row would already satisfy the next row's wait for a count
    // of 1.
    PreviewVideoWnd::clearPopupWnds();
}

void tst_MapKeyboard::_showHq(PageFixture& f, ZN::StateType state)
{
    f.page->init(ZN::TAB_MAIN, state, nullptr);
    // Shown first: a map without a plan takes its rectangle from the view's size.
    f.page->show();
    f.page->activateWindow();
    // Key events and focus need an active window, so nothing is clicked or typed before the window
    // system has activated the page.
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    f.page->switchMapView(f.hq);
    _view = f.page->findChild<CustomizeMapView*>();
    QVERIFY(_view);
    QCOMPARE(_view->scene()->mapNode(), f.hq.data());
    // Both items in the middle of the plan, apart, so that a nudge is never clamped.
    const QPointF centre = _view->scene()->sceneRect().center();
    // The items end up 200 plan pixels apart, which leaves the centre line free for the click
    // below.
    _view->scene()->itemOf(f.floor)->setPos(centre - QPointF(100, 0));
    _view->scene()->itemOf(f.camera)->setPos(centre + QPointF(100, 0));
    // The operator clicks the empty map: the keyboard goes there, and no item is selected.
    MyGraphicsView* graphicsView = _view->graphicsView();
    // The point lies 60 below the centre, between the two items and under them. mapFromScene()
    // turns it into the viewport coordinates that mouseClick() expects.
    QTest::mouseClick(graphicsView->viewport(), Qt::LeftButton, {},
                      graphicsView->mapFromScene(centre + QPointF(0, 60)));
    QTRY_COMPARE(_focused(), graphicsView);
}

// Tells keys() which check to run for a row, and with it what the row's two amounts mean. The
// table holds it as a plain int.
enum Effect
{
    CursorOn,    // amount: index of the current item in the map's order
    LiveVideo,   // a popup opened
    OpensMap,    // the floor below hq is shown
    Scrolls,     // amount: horizontal scroll-bar change; amount2: vertical
    MovesItem,   // amount / amount2: the current item's move in plan pixels
    Zooms,       // amount: the zoom level's change
    DeletesItem, // the current item's node left the map
    AsksFirst,   // the hot-region question came; amount: 1 Yes (deleted), 0 No (kept)
};

void tst_MapKeyboard::keys_data()
{
    QTest::addColumn<int>("state");
    // Played after the zoom is set and before the starting values are read, so these keys don't
    // count towards the measured change.
    QTest::addColumn<QTestEventList>("before"); // puts the cursor somewhere first
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("amount2");

    const int preview = ZN::STATE_PREVIEW;
    const int edit = ZN::STATE_EDIT;
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    QTestEventList nothing;
    // With no current item, one Tab lands on the floor (index 0) and one Shift+Tab on the camera
    // (index 1). Rows that need a certain item current therefore start with one or the other.
    QTestEventList tab;
    tab.addKeyClick(Qt::Key_Tab);
    QTestEventList backtab;
    backtab.addKeyClick(Qt::Key_Backtab, Qt::ShiftModifier);

    // The order is the map tree's: the floor, then the camera.
    QTest::newRow("Tab: first item")
        << preview << nothing << int(Qt::Key_Tab) << none << int(CursorOn) << 0 << 0;
    QTest::newRow("Tab: next item")
        << preview << tab << int(Qt::Key_Tab) << none << int(CursorOn) << 1 << 0;
    QTest::newRow("Shift+Tab: last item")
        << preview << nothing << int(Qt::Key_Backtab) << shift << int(CursorOn) << 1 << 0;
    // The first Shift+Tab puts the cursor on index 1, the tested one takes it to 0.
    QTest::newRow("Shift+Tab: previous item")
        << edit << backtab << int(Qt::Key_Backtab) << shift << int(CursorOn) << 0 << 0;
    QTest::newRow("Enter: camera's live video")
        << preview << backtab << int(Qt::Key_Return) << none << int(LiveVideo) << 0 << 0;
    QTest::newRow("keypad Enter: camera's live video")
        << preview << backtab << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(LiveVideo)
        << 0 << 0;
    QTest::newRow("Enter: map item opens its map")
        << preview << tab << int(Qt::Key_Return) << none << int(OpensMap) << 0 << 0;
    // An item is current here, yet in the preview state the arrow pans the map; the same keys in
    // the edit state move the item by 1.
    QTest::newRow("Right pans") << preview << tab << int(Qt::Key_Right) << none << int(Scrolls)
                                << 50 << 0;
    // One arrow step is 50, so Shift gives 10 x 50 = 500 on the vertical bar.
    QTest::newRow("Shift+Down pans ten times")
        << preview << nothing << int(Qt::Key_Down) << shift << int(Scrolls) << 0 << 500;
    QTest::newRow("edit, nothing selected: Left pans")
        << edit << nothing << int(Qt::Key_Left) << none << int(Scrolls) << -50 << 0;
    QTest::newRow("edit: Right moves the item")
        << edit << tab << int(Qt::Key_Right) << none << int(MovesItem) << 1 << 0;
    // Plan coordinates grow downwards, so ten steps up are -10.
    QTest::newRow("edit: Shift+Up moves ten times")
        << edit << backtab << int(Qt::Key_Up) << shift << int(MovesItem) << 0 << -10;
    QTest::newRow("+ zooms in") << preview << nothing << int(Qt::Key_Plus) << shift << int(Zooms)
                                << 1 << 0;
    QTest::newRow("= zooms in") << edit << nothing << int(Qt::Key_Equal) << none << int(Zooms) << 1
                                << 0;
    // keys() starts at zoom 8, so there is a level below to go to: 8 becomes 7.
    QTest::newRow("keypad - zooms out") << preview << nothing << int(Qt::Key_Minus)
                                        << int(Qt::KeypadModifier) << int(Zooms) << -1 << 0;
    QTest::newRow("edit: Delete deletes the camera")
        << edit << backtab << int(Qt::Key_Delete) << none << int(DeletesItem) << 0 << 0;
    // The floor is the hot region, so deleting it asks first, while the camera in the row above
    // goes without a question.
    QTest::newRow("edit: Delete, hot region, Yes")
        << edit << tab << int(Qt::Key_Delete) << none << int(AsksFirst) << 1 << 0;
    QTest::newRow("edit: Delete, hot region, No")
        << edit << tab << int(Qt::Key_Delete) << none << int(AsksFirst) << 0 << 0;
    // The camera must still be the current and selected item afterwards.
    QTest::newRow("preview: Delete does nothing")
        << preview << backtab << int(Qt::Key_Delete) << none << int(CursorOn) << 1 << 0;
}

void tst_MapKeyboard::keys()
{
    QFETCH(int, state);
    QFETCH(QTestEventList, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, effect);
    QFETCH(int, amount);
    QFETCH(int, amount2);

    PageFixture f;
    _showHq(f, ZN::StateType(state));
    if (QTest::currentTestFailed())
        return;
    MyGraphicsView* graphicsView = _view->graphicsView();
    MyGraphicsScene* scene = _view->scene();
    // Zoomed in far enough to pan every way, from the middle.
    graphicsView->setZoom(8);
    graphicsView->centerOn(scene->sceneRect().center());
    before.simulate(_focused());

    // Fetched before the tested key and indexed by the row's amount: 0 is the floor, 1 the camera.
    const QList<MyGraphicsItem*> order = {scene->itemOf(f.floor), scene->itemOf(f.camera)};
    MyGraphicsItem* current = MapKeyboard::currentItem(scene);
    // Position, scroll and zoom are copied before the key so that the checks below can compare
    // differences.
    const QPointF itemPos = current ? current->pos() : QPointF();
    const QPoint scroll(graphicsView->horizontalScrollBar()->value(),
                        graphicsView->verticalScrollBar()->value());
    const int zoom = graphicsView->zoom();
    // Kept apart from the item, because a deletion takes the item off the scene. The pointer turns
    // null if the node is destroyed, and the delete checks require that it still exists then.
    QPointer<EMapTreeNode> node = current ? current->node() : nullptr;

    TestSupport::ModalAnswers answers;
    // The answer has to be queued before the key is sent: a modal question would otherwise hold up
    // keyClick() with nobody to answer it.
    if (effect == AsksFirst)
        answers.expectClick(amount ? QStringLiteral("Yes") : QStringLiteral("No"));
    QTest::keyClick(_focused(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Nothing may be left pending, which shows that the expected question really came.
    QCOMPARE(answers.pending(), 0);
    const QStringList asked = answers.takeShown();

    switch (effect) {
    case CursorOn:
        QCOMPARE(MapKeyboard::currentItem(scene), order.at(amount));
        QVERIFY(order.at(amount)->isSelected());
        // The selection follows the cursor: moving on must deselect the item before.
        QCOMPARE(scene->selectedItems().size(), 1);
        QCOMPARE(_focused(), graphicsView);
        break;
    case LiveVideo:
        // Waits, since the popup need not be there as soon as the key returns.
        QTRY_COMPARE(PreviewVideoWnd::popupCount(), 1);
        break;
    case OpensMap:
        QTRY_COMPARE(scene->mapNode(), f.floor.data());
        break;
    case Scrolls:
        QCOMPARE(graphicsView->horizontalScrollBar()->value() - scroll.x(), amount);
        QCOMPARE(graphicsView->verticalScrollBar()->value() - scroll.y(), amount2);
        if (current)
            QCOMPARE(current->pos(), itemPos);
        break;
    case MovesItem:
        QVERIFY(current);
        QCOMPARE(current->pos() - itemPos, QPointF(amount, amount2));
        // Stored in the node as a drag stores it, and the page offers to save.
        QCOMPARE(current->node()->data(EMapTreeNode::PositionRole).toPointF(), current->pos());
        QVERIFY(znEMapTree()->_unsavedChanges);
        // Moving an item must not pan the map as well.
        QCOMPARE(graphicsView->horizontalScrollBar()->value(), scroll.x());
        break;
    case Zooms:
        QCOMPARE(graphicsView->zoom() - zoom, amount);
        // The zoom shown on the compass bar must follow a zoom made by key.
        QCOMPARE(_view->compassBar()->zoomValue(), graphicsView->zoom());
        break;
    case AsksFirst:
        QCOMPARE(asked,
                 QStringList{QStringLiteral("Are you sure about deleting this hot region?")});
        QVERIFY(node);
        // With Yes (amount 1) the node must be gone from hq's children, with No (amount 0) it must
        // still be there; the next line asks the same of the scene's item.
        QCOMPARE(f.hq->childs(false).contains(node.data()), !amount);
        QCOMPARE(scene->itemOf(node) != nullptr, !amount);
        break;
    case DeletesItem:
        QCOMPARE(asked, QStringList());
        QVERIFY(node);
        QVERIFY(!f.hq->childs(false).contains(node.data()));
        QVERIFY(!scene->itemOf(node));
        break;
    }
}

void tst_MapKeyboard::tabLeavesTheMapPastTheEnds_data()
{
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab past the last item") << true;
    QTest::newRow("Shift+Tab before the first item") << false;
}

void tst_MapKeyboard::tabLeavesTheMapPastTheEnds()
{
    QFETCH(bool, forward);
    PageFixture f;
    _showHq(f, ZN::STATE_PREVIEW);
    if (QTest::currentTestFailed())
        return;
    QWidget* graphicsView = _view->graphicsView();
    // Two items, so two keys reach the far end with the focus still on the map. Only the third key
    // may leave it.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(_focused(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCOMPARE(_focused(), graphicsView);
    QTest::keyClick(_focused(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
    QTRY_VERIFY(_focused() != graphicsView);
    // The focus goes to another widget of the same page, and leaving clears the current item.
    QVERIFY(f.page->isAncestorOf(_focused()));
    QVERIFY(!MapKeyboard::currentItem(_view->scene()));
}

void tst_MapKeyboard::nudgeIsClampedAsADragIs()
{
    PageFixture f;
    _showHq(f, ZN::STATE_EDIT);
    if (QTest::currentTestFailed())
        return;
    MyGraphicsScene* scene = _view->scene();
    MyGraphicsItem* item = scene->itemOf(f.camera);
    const QRectF plan = scene->sceneRect();
    const int halfWidth = int(item->boundingRect().width() / 2);
    // Starts 3 pixels from the limit, less than the 10 that Shift+Left moves. With a half width of
    // 20, the item goes from 23 towards 13 and must stop at 20 from the plan's left edge.
    item->setPos(plan.left() + halfWidth + 3, plan.center().y());
    QTest::keyClick(_focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(MapKeyboard::currentItem(scene), item);
    QTest::keyClick(_focused(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(item->pos().x(), plan.left() + halfWidth);
    // The node must hold the clamped position, not the one the key asked for.
    QCOMPARE(f.camera->data(EMapTreeNode::PositionRole).toPointF(), item->pos());
}

void tst_MapKeyboard::saveShortcut_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("saves");
    QTest::newRow("edit state") << int(ZN::STATE_EDIT) << true;
    QTest::newRow("preview state") << int(ZN::STATE_PREVIEW) << false;
}

void tst_MapKeyboard::saveShortcut()
{
    QFETCH(int, state);
    QFETCH(bool, saves);
    PageFixture f;
    // Both rows start in the edit state, because the unsaved change is made there by a key.
    _showHq(f, ZN::STATE_EDIT);
    if (QTest::currentTestFailed())
        return;
    // An edit by keyboard, then the state to test.
    QTest::keyClick(_focused(), Qt::Key_Tab);
    QTest::keyClick(_focused(), Qt::Key_Right);
    QVERIFY(znEMapTree()->_unsavedChanges);
    if (state != ZN::STATE_EDIT) {
        // Leaving the edit state with unsaved changes asks whether to save; No drops them and
        // clears the flag. The block ends this set of answers before the next one is made.
        TestSupport::ModalAnswers leave;
        leave.expectClick(QStringLiteral("No"));
        f.page->setState(ZN::StateType(state));
        QVERIFY(!znEMapTree()->_unsavedChanges);
        // A fresh edit in the tree that the preview state must not save.
        znEMapTree()->_unsavedChanges = true;
        // The question may have taken the activation away from the page, and the shortcut needs it
        // back.
        f.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    }
    TestSupport::ModalAnswers answers;
    // Only a save that succeeds shows a message, and OK closes it.
    if (saves)
        answers.expectClick(QStringLiteral("OK"));
    // Falls back to the page itself when no widget has the focus after the change of state.
    QTest::keyClick(_focused() ? _focused() : f.page.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(!znEMapTree()->_unsavedChanges, saves);
    QCOMPARE(answers.pending(), 0);
    const QStringList shown = answers.takeShown();
    QCOMPARE(shown,
             saves ? QStringList{QStringLiteral("Save to database successfully.")} : QStringList());
    // Takes back the flag that was set by hand above, which stands for no real edit.
    if (!saves)
        znEMapTree()->_unsavedChanges = false;
}

void tst_MapKeyboard::saveShortcutFinishesTheFieldBeingTyped()
{
    PageFixture f;
    _showHq(f, ZN::STATE_EDIT);
    if (QTest::currentTestFailed())
        return;
    // The camera chosen by keyboard; its name typed in the property panel, without Enter.
    QTest::keyClick(_focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    ChannelNodePropertyWidget* form = nullptr;
    // The panel appears some time after the selection, so the search is repeated until the form
    // exists and is visible.
    QTRY_VERIFY((form = f.page->findChild<ChannelNodePropertyWidget*>()) && form->isVisible());
    QLineEdit* name = form->nameEdit();
    QTest::mouseClick(name, Qt::LeftButton);
    QTRY_COMPARE(_focused(), name);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Lobby"));
    // The typed text is not in the node yet; this makes the later check for "Lobby" prove that
    // Ctrl+S committed it.
    QCOMPARE(f.camera->name(), QStringLiteral("Gate"));

    TestSupport::ModalAnswers answers;
    answers.expectClick(QStringLiteral("OK"));
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(answers.takeShown(), QStringList{QStringLiteral("Save to database successfully.")});
    QCOMPARE(f.camera->name(), QStringLiteral("Lobby"));
    QVERIFY(!znEMapTree()->_unsavedChanges);
    // The field has the window's keyboard again once the window is active.
    QCOMPARE(f.page->focusWidget(), name);
}

void tst_MapKeyboard::accessibleNames_data()
{
    QTest::addColumn<bool>("camera");
    QTest::addColumn<int>("liveState"); // -1: never reported
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");

    QTest::newRow("camera online") << true << int(ZnLive::State::Online)
                                   << "Gate, online, Headquarters" << int(QAccessible::Button);
    QTest::newRow("camera never reported")
        << true << -1 << "Gate, unknown, Headquarters" << int(QAccessible::Button);
    QTest::newRow("map item") << false << -1 << "Floor 1, Headquarters" << int(QAccessible::Link);
}

void tst_MapKeyboard::accessibleNames()
{
    QFETCH(bool, camera);
    QFETCH(int, liveState);
    QFETCH(QString, name);
    QFETCH(int, role);

    PageFixture f;
    ChannelLiveState* live = znChannelLiveState();
    // The channel is made known before its state is reported, and the report must be accepted.
    live->setKnownChannels({QStringLiteral("cam-1")});
    if (liveState >= 0)
        QVERIFY(live->setState(QStringLiteral("test"), QStringLiteral("cam-1"),
                               ZnLive::State(liveState)));
    _showHq(f, ZN::STATE_PREVIEW);
    if (QTest::currentTestFailed())
        return;
    MyGraphicsItem* item = _view->scene()->itemOf(camera ? f.camera : f.floor);

    QAccessibleInterface* viewFace = QAccessible::queryAccessibleInterface(_view->graphicsView());
    QVERIFY(viewFace);
    // Only the two map items count as children: the floor and the camera.
    QCOMPARE(viewFace->childCount(), 2);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), name);
    QCOMPARE(int(face->role()), role);
    QCOMPARE(face->parent(), viewFace);
    // Looking up the index and then the child at that index must lead back to the same interface.
    QCOMPARE(viewFace->child(viewFace->indexOfChild(face)), face);
    QVERIFY(face->rect().intersects(viewFace->rect()));
    // Showing the page selects no item, so none may claim the focus yet.
    QVERIFY(!face->state().focused);
    // The live state outlives the fixture. Without this, the "never reported" row could still find
    // the camera online.
    live->forgetSource(QStringLiteral("test"));
    live->setKnownChannels({});
}

void tst_MapKeyboard::cursorMoveIsReportedAsFocus()
{
    PageFixture f;
    _showHq(f, ZN::STATE_PREVIEW);
    if (QTest::currentTestFailed())
        return;
    MyGraphicsItem* camera = _view->scene()->itemOf(f.camera);
    QAccessibleInterface* viewFace = QAccessible::queryAccessibleInterface(_view->graphicsView());
    // Before the first key there is no current item, so the view reports no focused child.
    QVERIFY(!viewFace->focusChild());
    // What a screen reader asks on the focus report: the item under the cursor, focused.
    QTest::keyClick(_focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QAccessibleInterface* face = viewFace->focusChild();
    QCOMPARE(face, QAccessible::queryAccessibleInterface(camera));
    QVERIFY(face->state().focused);
    QVERIFY(face->state().selected);
    QTest::keyClick(_focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    // The interface obtained earlier is asked again: its state must follow the cursor, which has
    // moved on to the floor.
    QVERIFY(!face->state().focused);
    QCOMPARE(viewFace->focusChild(),
             QAccessible::queryAccessibleInterface(_view->scene()->itemOf(f.floor)));
}

QTEST_MAIN(tst_MapKeyboard)
#include "tst_mapkeyboard.moc"
