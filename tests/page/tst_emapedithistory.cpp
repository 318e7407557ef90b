// Undo and redo of the map editor: every kind of edit taken back and made again, several items
// of a picture map at once (rubber band, Ctrl+click, moving, deleting, copy and paste), the
// keys and buttons, and what giving up and saving do to the steps.
#include "pagefixture.h"

#include <customizemapview.h>
#include <gismapview.h>
#include <modalanswers.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <mywebview.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <QWebEnginePage>

namespace {

// Upper limit for the waits that involve the web engine. A wait ends as soon as its condition
// holds, so the full 30 seconds pass only when a check is about to fail.
constexpr int PageTimeoutMs = 30000;

QVariant js(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    // A separate flag is needed because a script may rightly answer with nothing; an invalid
    // result alone could not tell "no answer yet" from "the answer is empty".
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, PageTimeoutMs))
        return QVariant();
    return result;
}

// The tree as text: every node's GUID, kind, fields and place, depth first in display order.
void dumpInto(const EMapTreeNode* node, int depth, QStringList* out)
{
    for (const EMapTreeNode* child : node->childs(false)) {
        // The GUID is part of the line, so a node that came back as a new one with equal fields
        // still counts as a difference. The indent of two blanks per level and the order of the
        // lines show a node that returned under another parent or at another place among its
        // siblings.
        out->append(QStringLiteral("%1%2 k%3 '%4' (%5,%6) z%7 '%8' '%9'")
                        .arg(QString(depth * 2, QLatin1Char(' ')), child->guid())
                        .arg(child->kind())
                        .arg(child->name())
                        .arg(child->position().x())
                        .arg(child->position().y())
                        .arg(child->zoom())
                        .arg(child->description(), child->channelId()));
        // Goes down before the next sibling is written, so that a node's subtree stands directly
        // below its line.
        dumpInto(child, depth + 1, out);
    }
}

// Two trees are taken as equal when these texts are equal. The root itself gets no line; its
// children stand at depth 0, and a tree without nodes gives an empty text. It takes any EMapTree,
// which lets undoRedo() compare the page's tree with a second one read from the file.
QString dump(const EMapTree* tree)
{
    QStringList lines;
    dumpInto(tree->rootNode(), 0, &lines);
    return lines.join(QLatin1Char('\n'));
}

EMapTreeNode* addCamera(EMapTreeNode* map, const QString& id, const QString& name, QPointF pos)
{
    // The empty braces zero the whole record, so the fields not set here go to createNode() as
    // zeros rather than as stack garbage.
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, id);
    Pz::setFieldText(item.szName, name);
    EMapTreeNode* node = znEMapTree()->createNode(item);
    // The position is set before the node joins the map, so the node arrives complete and the
    // position is no later change of a node in the tree.
    node->setData(EMapTreeNode::PositionRole, pos);
    return znEMapTree()->addNewNodeTo(map, node) ? node : nullptr;
}

// The kinds of edit undoRedo() can make. They travel through the test table as int, because QTest
// columns need a type known to the meta-type system, and are cast back for the switch.
enum Edit
{
    MoveCamera,
    RenameCamera,
    ChangeDescription,
    PanGisMap,
    AddCamera,
    DeleteCamera,
    DeleteHotRegion,
    AddMap,
    DeleteMap,
};

} // namespace

// Each test builds its own PageFixture on the stack and calls _start() before it touches _view or
// the buttons. Edits are made either straight on the tree or by mouse and keys, then _settle()
// lets the step close, and the outcome is read from the tree, the scene items and the button
// tooltips.
class tst_EMapEditHistory : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void undoRedo_data();
    void undoRedo();
    void groupMoveByMouseIsOneStep();
    void groupDeleteAsksPerHotRegion();
    void arrowKeysInARowAreOneStep();
    void copyAndPasteOncePerMap();
    void giveUpClearsSaveKeeps();
    void gisMapFollowsUndo();

private:
    // The page in the edit state, shown and active; with showHq the plan of hq on the map.
    void _start(PageFixture& f, bool showHq);
    QPushButton* _button(PageFixture& f, const char* name) { return f.child<QPushButton>(name); }
    // Waits until the last edit is a step of its own (the buttons follow the steps).
    void _settle(PageFixture& f);
    static void _key(QWidget* target, int key, Qt::KeyboardModifiers mods);

    // Belongs to the page of the running test's fixture and is valid no longer than that; _start()
    // sets it.
    CustomizeMapView* _view = nullptr;
};

void tst_EMapEditHistory::cleanup()
{
    // Qt Test calls this after every test and every data row. The fixture was a local of the test
    // and is gone by then, so the pointer into its page must not be carried over.
    _view = nullptr;
}

void tst_EMapEditHistory::_start(PageFixture& f, bool showHq)
{
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.page->show();
    f.page->activateWindow();
    // Mouse and key events of the tests depend on focus, and a widget gets the focus only in the
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    _view = f.page->findChild<CustomizeMapView*>();
    QVERIFY(_view);
    // The starting point of every test: entering the edit state must not itself leave a step
    // behind.
    QVERIFY(!_button(f, "undoBtn")->isEnabled());
    if (showHq) {
        // The plan has to be on the scene first, since the positions below are counted from the
        // centre of its sceneRect().
        f.page->switchMapView(f.hq);
        QCOMPARE(_view->scene()->mapNode(), f.hq.data());
        // The camera and the hot region apart in the middle of the plan.
        const QPointF centre = _view->scene()->sceneRect().center();
        // Other tests build on these offsets: the camera lies 40 to the right of the centre and
        // the hot region 40 to the left, at the same height. arrowKeysInARowAreOneStep() clicks at
        // +40, and the rubber band in groupDeleteAsksPerHotRegion() spans -90 to +90.
        f.camera->setData(EMapTreeNode::PositionRole, centre + QPointF(40, 0));
        f.floor->setData(EMapTreeNode::PositionRole, centre + QPointF(-40, 0));
        f.page->switchMapView(f.hq);
        // The two moves above are edits too. Closing them here keeps them out of the test's own
        // first step, but it also means that tests with the plan start with steps already on the
        // stack.
        _settle(f);
    }
}

void tst_EMapEditHistory::_settle(PageFixture& f)
{
    // When older steps exist the button is enabled already and this passes at once; then the turn
    // of the event loop below is what closes the new step.
    QTRY_VERIFY(_button(f, "undoBtn")->isEnabled());
    // Steps close from the event loop: one more turn and nothing is pending.
    QCoreApplication::processEvents();
}

void tst_EMapEditHistory::_key(QWidget* target, int key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(target, Qt::Key(key), mods);
}

// Nine kinds of edit, each with and without a save before the undo, make 18 rows. The tip is the
// exact text the undo button must show after the edit, so it also checks that the step names the
// right action and node.
void tst_EMapEditHistory::undoRedo_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("savedBeforeUndo");
    QTest::addColumn<QString>("undoTip");

    const struct
    {
        const char* name;
        Edit edit;
        const char* tip;
    } rows[] = {
        {"move", MoveCamera, "Undo move of Gate"},
        {"rename", RenameCamera, "Undo rename of Gate"},
        {"property", ChangeDescription, "Undo change of Headquarters"},
        {"GIS centre and zoom", PanGisMap, "Undo view change of Campus"},
        {"add by drop", AddCamera, "Undo adding Door"},
        {"delete camera", DeleteCamera, "Undo deletion of Gate"},
        {"delete hot region with its camera", DeleteHotRegion, "Undo deletion of Floor 1"},
        {"add map", AddMap, "Undo adding Annex"},
        {"delete map with everything", DeleteMap, "Undo deletion of Headquarters"},
    };
    for (const auto& row : rows) {
        // Runs each edit a second time with a save between edit and undo, for instance "move" and
        // "move, saved first".
        for (const bool saved : {false, true})
            QTest::addRow("%s%s", row.name, saved ? ", saved first" : "")
                << int(row.edit) << saved << QString::fromLatin1(row.tip);
    }
}

// Takes one edit through its whole life: made, undone, redone, undone and saved, then redone and
// given up. The dumps taken before and after the edit are the two states that every later stage
// must match exactly.
void tst_EMapEditHistory::undoRedo()
{
    QFETCH(int, edit);
    QFETCH(bool, savedBeforeUndo);
    QFETCH(QString, undoTip);

    PageFixture f;
    _start(f, false);
    EMapTree* tree = znEMapTree();
    QPushButton* undo = _button(f, "undoBtn");
    QPushButton* redo = _button(f, "redoBtn");
    if (edit == DeleteHotRegion) {
        // Something under the hot region goes with it and comes back with it.
        QVERIFY(
            addCamera(f.floor, QStringLiteral("cam-9"), QStringLiteral("Stairs"), QPointF(5, 5)));
        // The extra camera raises the unsaved flag. Saving lowers it again, so that the check
        // after the edit shows that the edit itself raised it.
        QVERIFY(tree->saveToDatabase());
        // Closes the adding of the camera as a step of its own. If it shared a step with the
        // deletion that follows, one undo would take the camera away too and miss the state in
        // "before".
        _settle(f);
    }
    const QString before = dump(tree);

    switch (Edit(edit)) {
    case MoveCamera:
        f.camera->setData(EMapTreeNode::PositionRole, f.camera->position() + QPointF(30, 20));
        break;
    case RenameCamera:
        f.camera->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Gate 2"));
        break;
    case ChangeDescription:
        f.hq->setData(EMapTreeNode::DescriptionRole, QStringLiteral("north wing"));
        break;
    case PanGisMap:
        // Two changes, centre and zoom, with no turn of the event loop between them. They must
        // form one step, since a single undo below has to bring both back.
        f.campus->setData(EMapTreeNode::PositionRole, QPointF(116.4, 39.9));
        f.campus->setData(EMapTreeNode::ZoomRole, 14);
        break;
    case AddCamera:
        QVERIFY(addCamera(f.hq, QStringLiteral("cam-2"), QStringLiteral("Door"), QPointF(7, 8)));
        break;
    case DeleteCamera:
        QVERIFY(tree->deleteNode(f.camera, false));
        break;
    case DeleteHotRegion:
        QVERIFY(tree->deleteNode(f.floor, false));
        break;
    case AddMap:
        QVERIFY(f.addMap(nullptr, QStringLiteral("Annex"), PZ_EMAP_CUSTOMIZED));
        break;
    case DeleteMap:
        QVERIFY(tree->deleteMapNode(f.hq, false));
        break;
    }
    _settle(f);
    const QString after = dump(tree);
    // Guards the rest of the test: if the edit had changed nothing, the comparisons after undo and
    // redo would pass without proving anything.
    QVERIFY(after != before);
    QVERIFY(tree->_unsavedChanges);
    QCOMPARE(undo->toolTip(), undoTip);
    QVERIFY(!redo->isEnabled());
    // With this save the file holds the edited state, so the undo that follows leads away from the
    // file and must raise the unsaved flag once more.
    if (savedBeforeUndo) {
        QVERIFY(tree->saveToDatabase());
        QVERIFY(!tree->_unsavedChanges);
    }

    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(dump(tree), before);
    QVERIFY(tree->_unsavedChanges);
    QVERIFY(redo->isEnabled());
    // The redo tip is the undo tip with its first four letters exchanged: "Undo move of Gate"
    // becomes "Redo move of Gate". replace() changes the string it is called on, hence the copy.
    QCOMPARE(redo->toolTip(), QString(undoTip).replace(0, 4, QStringLiteral("Redo")));

    QTest::mouseClick(redo, Qt::LeftButton);
    QCOMPARE(dump(tree), after);
    QVERIFY(tree->_unsavedChanges);

    // What was put back is saved as it was: the same rows, GUIDs and order from the file.
    QTest::mouseClick(undo, Qt::LeftButton);
    QVERIFY(tree->saveToDatabase());
    // A second, independent tree read from the same file. Comparing it with "before" shows what
    // was really written, which the tree in memory could not. The path has to be set before
    // create() reads from it.
    EMapTree reread;
    reread.setDatabasePath(f.dir.databasePath());
    QVERIFY(reread.create());
    QCOMPARE(dump(&reread), before);
    // And a give-up after undoing goes back to the file.
    QTest::mouseClick(redo, Qt::LeftButton);
    // The redo has just put the edited state in memory while the file holds the state before it,
    // so "before" can come back here only from the file.
    tree->giveupSaving();
    QCOMPARE(dump(tree), before);
}

// Selects three cameras by rubber band and Ctrl+click, drags them together, and expects one step
// that undo and redo treat as a whole, in the tree and in the scene.
void tst_EMapEditHistory::groupMoveByMouseIsOneStep()
{
    PageFixture f;
    _start(f, true);
    MyGraphicsScene* scene = _view->scene();
    MyGraphicsView* graphicsView = _view->graphicsView();
    QWidget* viewport = graphicsView->viewport();
    const QPointF centre = scene->sceneRect().center();
    // Three cameras apart in the middle of the plan; the hot region out of the way.
    EMapTreeNode* second =
        addCamera(f.hq, QStringLiteral("cam-2"), QStringLiteral("Door"), centre + QPointF(60, 0));
    EMapTreeNode* third =
        addCamera(f.hq, QStringLiteral("cam-3"), QStringLiteral("Hall"), centre + QPointF(60, 60));
    f.camera->setData(EMapTreeNode::PositionRole, centre + QPointF(-80, 0));
    // Far above the first camera and outside the band, so that the hot region is neither selected
    // nor hit by a click meant for a camera.
    f.floor->setData(EMapTreeNode::PositionRole, centre + QPointF(-80, -100));
    f.page->switchMapView(f.hq);
    _settle(f);
    QVERIFY(scene->itemOf(second) && scene->itemOf(third));
    const QString before = dump(znEMapTree());

    // Shift + drag over the empty map around the second and third camera.
    const QPoint from = graphicsView->mapFromScene(centre + QPointF(20, -30));
    // The band spans +20 to +130 across and -30 to +90 down from the centre. That takes in the
    // cameras at (60, 0) and (60, 60) and leaves out the first one at (-80, 0).
    const QPoint to = graphicsView->mapFromScene(centre + QPointF(130, 90));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ShiftModifier, to);
    QTRY_COMPARE(scene->selectedItems().size(), 2);
    // Ctrl+click adds the first camera.
    const QPoint gate = graphicsView->mapFromScene(scene->itemOf(f.camera)->pos());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, gate);
    QTRY_COMPARE(scene->selectedItems().size(), 3);
    QVERIFY(scene->itemOf(f.camera)->isSelected());
    // Selecting is no edit: the tree must be untouched until the drag.
    QCOMPARE(dump(znEMapTree()), before);

    // One drag moves all three.
    const QPointF start = f.camera->position();
    const QPointF secondStart = second->position();
    QTest::mousePress(viewport, Qt::LeftButton, {}, gate);
    // Five moves of (8, 6) end at (40, 30), where the button is released. Several move events must
    // still make a single step.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(viewport, gate + QPoint(8 * step, 6 * step));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, gate + QPoint(40, 30));
    const QPointF moved = f.camera->position() - start;
    // Only a lower limit, because the distance in the scene depends on the scale of the view. What
    // counts is that the second camera travels by exactly the same vector.
    QVERIFY(moved.manhattanLength() > 20);
    QCOMPARE(second->position() - secondStart, moved);
    QTRY_COMPARE(_button(f, "undoBtn")->toolTip(), QStringLiteral("Undo move of 3 items"));
    const QString after = dump(znEMapTree());

    // Ctrl+Z takes the whole drag back, items included; Ctrl+Shift+Z and Ctrl+Y make it again.
    _key(viewport, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(dump(znEMapTree()), before);
    // The scene items are checked besides the nodes, since an undo that changed only the tree
    // would leave the picture out of date.
    QCOMPARE(scene->itemOf(second)->pos(), secondStart);
    QCOMPARE(scene->itemOf(f.camera)->pos(), start);
    _key(viewport, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(dump(znEMapTree()), after);
    QCOMPARE(scene->itemOf(second)->pos(), secondStart + moved);
    _key(viewport, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(dump(znEMapTree()), before);
    _key(viewport, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(dump(znEMapTree()), after);
}

void tst_EMapEditHistory::groupDeleteAsksPerHotRegion()
{
    PageFixture f;
    _start(f, true);
    MyGraphicsScene* scene = _view->scene();
    MyGraphicsView* graphicsView = _view->graphicsView();
    QWidget* viewport = graphicsView->viewport();
    const QPointF centre = scene->sceneRect().center();
    // Gives the hot region content, so that the undo has to bring back more than the region
    // itself.
    QVERIFY(addCamera(f.floor, QStringLiteral("cam-9"), QStringLiteral("Stairs"), QPointF(1, 2)));
    _settle(f);
    const QString before = dump(znEMapTree());
    // Kept as a copy, because f.floor is null once the region is deleted; the restored node is
    // looked up by this GUID.
    const QString floorGuid = f.floor->guid();

    const QPoint from = graphicsView->mapFromScene(centre + QPointF(-90, -40));
    const QPoint to = graphicsView->mapFromScene(centre + QPointF(90, 40));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ShiftModifier, to);
    QTRY_COMPARE(scene->selectedItems().size(), 2);

    // The answer has to be lined up before the key is pressed, as the question box is modal and
    // comes up while the key is being handled.
    TestSupport::ModalAnswers answers;
    answers.expectClick(QStringLiteral("Yes"));
    _key(viewport, Qt::Key_Delete, {});
    // Two items are deleted but only one question is expected: the hot region asks, the camera
    // goes without one.
    QCOMPARE(answers.takeShown(),
             QStringList{QStringLiteral("Are you sure about deleting this hot region?")});
    // Both handles turn null when their nodes go. From here on the test must not use f.floor or
    // f.camera, even after the undo.
    QTRY_VERIFY(!f.floor && !f.camera);
    // One step, closed once the last question is answered.
    QTRY_COMPARE(_button(f, "undoBtn")->toolTip(), QStringLiteral("Undo deletion of 2 items"));
    // The box gone, the page's window has the keyboard again.
    f.page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));

    _key(viewport, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(dump(znEMapTree()), before);
    EMapTreeNode* floor = znEMapTree()->findNode(floorGuid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(floor);
    // The camera placed inside the region came back with it.
    QCOMPARE(floor->childs().size(), 1);
    QVERIFY(scene->itemOf(floor));
    QCOMPARE(scene->items().size() >= 2, true);
}

void tst_EMapEditHistory::arrowKeysInARowAreOneStep()
{
    PageFixture f;
    _start(f, true);
    MyGraphicsScene* scene = _view->scene();
    MyGraphicsView* graphicsView = _view->graphicsView();
    QWidget* viewport = graphicsView->viewport();
    const QPointF centre = scene->sceneRect().center();
    const QPoint gate = graphicsView->mapFromScene(centre + QPointF(40, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, gate);
    QTRY_VERIFY(scene->itemOf(f.camera)->isSelected());
    const QPointF start = f.camera->position();
    // _start() has left steps of its own on the stack, so the counts below are relative to this
    // number.
    const int stepsBefore = f.page->findChild<QUndoStack*>()->count();

    // Each press a step of its own at first, merged into the one before.
    for (int i = 0; i < 3; ++i) {
        _key(graphicsView, Qt::Key_Right, {});
        // From the second press on the count is above stepsBefore already, because the presses
        // merge; the turn of the event loop after this line is what lets each new step close and
        // merge.
        QTRY_VERIFY(f.page->findChild<QUndoStack*>()->count() > stepsBefore);
        QCoreApplication::processEvents();
    }
    // Each press moves the camera by one unit, so three presses give +3 in x.
    QCOMPARE(f.camera->position(), start + QPointF(3, 0));
    QTRY_COMPARE(_button(f, "undoBtn")->toolTip(), QStringLiteral("Undo move of Gate"));
    QCOMPARE(f.page->findChild<QUndoStack*>()->count(), stepsBefore + 1);

    // A drag right after is a step of its own.
    QTest::mousePress(viewport, Qt::LeftButton, {}, gate + QPoint(3, 0));
    QTest::mouseMove(viewport, gate + QPoint(20, 10));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, gate + QPoint(20, 10));
    // One step for the three merged presses and one for the drag. The first undo therefore returns
    // to start + 3 and the second takes all three presses back at once.
    QTRY_COMPARE(f.page->findChild<QUndoStack*>()->count(), stepsBefore + 2);
    QTest::mouseClick(_button(f, "undoBtn"), Qt::LeftButton);
    QCOMPARE(f.camera->position(), start + QPointF(3, 0));
    QTest::mouseClick(_button(f, "undoBtn"), Qt::LeftButton);
    QCOMPARE(f.camera->position(), start);
    QCOMPARE(scene->itemOf(f.camera)->pos(), start);
}

// A paste puts a camera on the shown map unless its channel is there already, which is tried on
// the camera's own map and, after one successful paste, on the hot region's map.
void tst_EMapEditHistory::copyAndPasteOncePerMap()
{
    PageFixture f;
    _start(f, true);
    MyGraphicsScene* scene = _view->scene();
    QWidget* viewport = _view->graphicsView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      _view->graphicsView()->mapFromScene(scene->itemOf(f.camera)->pos()));
    QTRY_VERIFY(scene->itemOf(f.camera)->isSelected());
    _key(viewport, Qt::Key_C, Qt::ControlModifier);
    // On the same map the camera is there already.
    _key(viewport, Qt::Key_V, Qt::ControlModifier);
    // Still just the camera and the hot region of the fixture: the paste added nothing.
    QCOMPARE(f.hq->childs().size(), 2);

    f.page->switchMapView(f.floor);
    QCOMPARE(scene->mapNode(), f.floor.data());
    const QString before = dump(znEMapTree());
    viewport->setFocus();
    _key(viewport, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.floor->childs().size(), 1);
    EMapTreeNode* copy = f.floor->childs().first();
    QCOMPARE(copy->channelId(), QStringLiteral("cam-1"));
    // The copy shows the same channel but is a node of its own, so undoing the paste cannot touch
    // the original.
    QVERIFY(copy->guid() != f.camera->guid());
    QVERIFY(scene->itemOf(copy));
    // A second paste finds the channel on this map and leaves the count at 1.
    _key(viewport, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.floor->childs().size(), 1);
    QTRY_COMPARE(_button(f, "undoBtn")->toolTip(), QStringLiteral("Undo adding Gate"));
    _key(viewport, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(dump(znEMapTree()), before);
    QTRY_VERIFY(scene->items().isEmpty() || !scene->itemOf(copy));
}

void tst_EMapEditHistory::giveUpClearsSaveKeeps()
{
    PageFixture f;
    _start(f, false);
    EMapTree* tree = znEMapTree();
    const QPointF start = f.camera->position();
    f.camera->setData(EMapTreeNode::PositionRole, start + QPointF(10, 10));
    _settle(f);

    // Saving keeps the steps; undoing after it is an edit again.
    {
        TestSupport::ModalAnswers answers;
        answers.expectClick(QStringLiteral("OK"));
        const auto buttons = f.page->findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text() == QStringLiteral("Save"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // Also proves that the button was found and its box came up: with no "Save" button the
        // answer would still be pending.
        QCOMPARE(answers.pending(), 0);
    }
    QVERIFY(!tree->_unsavedChanges);
    QVERIFY(_button(f, "undoBtn")->isEnabled());
    // The file now holds the moved camera, so going back to the start makes the tree differ from
    // it again.
    QTest::mouseClick(_button(f, "undoBtn"), Qt::LeftButton);
    QCOMPARE(f.camera->position(), start);
    QVERIFY(tree->_unsavedChanges);

    // Giving up forgets every step.
    f.camera->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Gate 2"));
    _settle(f);
    {
        TestSupport::ModalAnswers answers;
        answers.expectClick(QStringLiteral("Yes"));
        const auto buttons = f.page->findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text() == QStringLiteral("Don't save"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(answers.pending(), 0);
    }
    QVERIFY(!tree->_unsavedChanges);
    QVERIFY(!_button(f, "undoBtn")->isEnabled());
    QVERIFY(!_button(f, "redoBtn")->isEnabled());
    // With no step left the tooltip names no action, only the bare word.
    QCOMPARE(_button(f, "undoBtn")->toolTip(), QStringLiteral("Undo"));
}

void tst_EMapEditHistory::gisMapFollowsUndo()
{
    PageFixture f;
    _start(f, false);
    EMapTreeNode* marker =
        addCamera(f.campus, QStringLiteral("cam-7"), QStringLiteral("Pier"), QPointF(10, 20));
    QVERIFY(marker);
    // Taken now because the marker is deleted further down; both the tree and the web page are
    // asked by GUID afterwards.
    const QString guid = marker->guid();
    f.page->switchMapView(f.campus);
    auto* gis = f.page->findChild<GisMapView*>();
    // The web page loads and draws its items on its own time, and the script below finds the
    // marker only after that.
    QTRY_VERIFY_WITH_TIMEOUT(gis->webView()->itemsShown(), PageTimeoutMs);
    _settle(f);
    QWebEnginePage* page = gis->webView()->page();
    // Asks for the item first, so that a missing marker gives null instead of a script error.
    // arg() fills both places of %1 with the GUID.
    const QString lngOf =
        QStringLiteral("znGis.item('%1') ? znGis.item('%1').lng : null").arg(guid);
    QCOMPARE(js(page, lngOf).toDouble(), 10.0);

    // A marker moved (as its drag reports it) and then deleted: two steps.
    gis->itemDragEvent(guid, 11.5, 20.5);
    // Ends the move before the deletion starts, so that they can be undone one at a time.
    _settle(f);
    QTRY_COMPARE(_button(f, "undoBtn")->toolTip(), QStringLiteral("Undo move of Pier"));
    QVERIFY(znEMapTree()->deleteNode(marker, false));
    QTRY_COMPARE(_button(f, "undoBtn")->toolTip(), QStringLiteral("Undo deletion of Pier"));

    // Undone by the keys on the web view the operator works in: the marker is back, with its
    // GUID, where it was moved to; then where it was placed.
    QWidget* proxy = gis->webView()->focusProxy();
    QVERIFY(proxy);
    proxy->setFocus();
    QTRY_VERIFY(proxy->hasFocus());
    _key(proxy, Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, f.campus));
    // The tree changes at once but the web page follows later, so its value is polled until it
    // arrives.
    QTRY_COMPARE_WITH_TIMEOUT(js(page, lngOf).toDouble(), 11.5, PageTimeoutMs);
    QTest::mouseClick(_button(f, "undoBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(js(page, lngOf).toDouble(), 10.0, PageTimeoutMs);
    QTest::mouseClick(_button(f, "redoBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(js(page, lngOf).toDouble(), 11.5, PageTimeoutMs);
    QTest::mouseClick(_button(f, "redoBtn"), Qt::LeftButton);
    // The deletion is redone as well: the page must have no item for this GUID, which is what the
    // empty QVariant stands for.
    QTRY_COMPARE_WITH_TIMEOUT(js(page, QStringLiteral("znGis.item('%1')").arg(guid)), QVariant(),
                              PageTimeoutMs);
}

QTEST_MAIN(tst_EMapEditHistory)
#include "tst_emapedithistory.moc"
