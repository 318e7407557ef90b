// The property form of a customized map: showing, writing back, browsing for a picture,
// following the node, and the forms handed out by the node's property-widget role.
#include "treefixture.h"

#include <channelnodepropertywidget.h>
#include <customizemapnodepropertywidget.h>
#include <gismapnodepropertywidget.h>
#include <zntext.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace TreeFixture;

namespace {

// Focus only moves inside an active window, as it does on the operator's screen.
bool showActive(QWidget* widget)
{
    // The caller has to check the result, because the tests below tell a finished edit from a
    // running one by which field has the focus, and that needs an active window.
    widget->show();
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

// Replaces the line's text the way an operator does: select all, erase, type.
void retype(QLineEdit* edit, const QString& text)
{
    // The focus is not moved here. QTest sends the keys straight to the given line, focused or
    // not, so a test that depends on the focus sets or checks it itself.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Gives an empty string when the form has no form layout or the field no label, so a comparison
// fails with a readable message instead of crashing. It finds only widgets that are the field of a
// row themselves; the picture line sits in a nested layout, and showsNodeValues() looks its label
// up by row.
QString labelText(QWidget* form, QWidget* field)
{
    auto layout = qobject_cast<QFormLayout*>(form->layout());
    auto label = layout ? qobject_cast<QLabel*>(layout->labelForField(field)) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

class tst_CustomizeMapNodePropertyWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nullNodeFormIsEmptyAndWritesNothing();
    void hugeNameInEveryForm_data();
    void hugeNameInEveryForm();
    void showsNodeValues();
    void finishedEditIsWritten_data();
    void finishedEditIsWritten();
    void unchangedValuesWriteNothing();
    void descriptionIsWrittenOnFocusOut();
    void browse_data();
    void browse();
    void followsExternalChanges_data();
    void followsExternalChanges();
    void survivesNodeDeletion();
    void goingAwayMidEdit_data();
    void goingAwayMidEdit();
    void propertyWidgetRole_data();
    void propertyWidgetRole();

private:
    // Members are destroyed in reverse order, so the folder outlives the tree whose database lies
    // in it; cleanup() keeps the same order.
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<EMapTree> _tree;
    // Belongs to the tree. After survivesNodeDeletion() has deleted the node it must not be used
    // until init() sets it again.
    EMapTreeNode* _map = nullptr;
};

void tst_CustomizeMapNodePropertyWidget::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    _tree = std::make_unique<EMapTree>();
    _tree->setDatabasePath(_dir->databasePath());
    QVERIFY2(_tree->create(), qPrintable(_tree->lastError()));
    _map = addMap(*_tree, nullptr, QStringLiteral("Floor 1"), _dir->filePath("floor1.png"));
    QVERIFY(_map);
    QVERIFY(_map->setData(EMapTreeNode::DescriptionRole, QStringLiteral("East wing")));
    // Adding the map and its description is preparation; the tests expect to start from a tree
    // without unsaved changes.
    _tree->_unsavedChanges = false;
}

void tst_CustomizeMapNodePropertyWidget::cleanup()
{
    _tree.reset();
    _dir.reset();
    _map = nullptr;
}

void tst_CustomizeMapNodePropertyWidget::nullNodeFormIsEmptyAndWritesNothing()
{
    CustomizeMapNodePropertyWidget form(nullptr);
    QVERIFY(showActive(&form));
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    QCOMPARE(form.node(), nullptr);
    QCOMPARE(form.lineEdit(0), form.nameEdit());
    QCOMPARE(form.lineEdit(1), form.imagePathEdit());
    // An index outside 0 and 1 gives null on either side of the range, so a caller may probe for a
    // line without knowing how many there are.
    QCOMPARE(form.lineEdit(2), nullptr);
    QCOMPARE(form.lineEdit(-1), nullptr);
    QCOMPARE(form.nameEdit()->objectName(), QStringLiteral("nameEdit"));
    QCOMPARE(form.imagePathEdit()->objectName(), QStringLiteral("imagePathEdit"));
    QCOMPARE(form.browseButton()->objectName(), QStringLiteral("browseBtn"));
    for (int i = 0; i < 2; ++i) {
        QVERIFY(form.lineEdit(i)->text().isEmpty());
        // property() gives an invalid variant for a property that was not set, and toBool() makes
        // false of it. The check therefore holds for a form that does not set the mark as well as
        // for one that clears it.
        QCOMPARE(form.lineEdit(i)->property("invalid").toBool(), false);
    }
    QVERIFY(form.descriptionEdit()->toPlainText().isEmpty());

    form.nameEdit()->setFocus();
    retype(form.nameEdit(), QStringLiteral("New map"));
    QTest::keyClick(form.nameEdit(), Qt::Key_Return);
    retype(form.imagePathEdit(), QStringLiteral("/tmp/none.png"));
    QTest::keyClick(form.imagePathEdit(), Qt::Key_Return);
    form.descriptionEdit()->setFocus();
    QTest::keyClicks(form.descriptionEdit(), QStringLiteral("Notes"));
    // The description is written when it loses the focus, so the focus has to leave it before the
    // checks below mean anything for that field.
    form.nameEdit()->setFocus();

    // The add-map dialog reads what was typed; nothing reaches any tree.
    QCOMPARE(form.nameEdit()->text(), QStringLiteral("New map"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
    QCOMPARE(_map->name(), QStringLiteral("Floor 1"));
}

// The form is not shown: the values and labels must be in place as soon as the constructor
// returns.
void tst_CustomizeMapNodePropertyWidget::showsNodeValues()
{
    CustomizeMapNodePropertyWidget form(_map);

    QCOMPARE(form.node(), _map);
    QCOMPARE(form.nameEdit()->text(), QStringLiteral("Floor 1"));
    QCOMPARE(form.imagePathEdit()->text(), _dir->filePath("floor1.png"));
    QCOMPARE(form.descriptionEdit()->toPlainText(), QStringLiteral("East wing"));
    QCOMPARE(labelText(&form, form.nameEdit()), QStringLiteral("Name"));
    QCOMPARE(labelText(&form, form.descriptionEdit()), QStringLiteral("Description"));
    QCOMPARE(form.browseButton()->text(), QStringLiteral("Browse…"));
    // The path and its button share the picture row, the button after the line.
    auto layout = qobject_cast<QFormLayout*>(form.layout());
    QVERIFY(layout);
    // Rows count from 0, so this is the second one. Its field is a layout and not a widget, which
    // is why the item is asked for its layout() and the label is taken from the row.
    QLayoutItem* pictureRow = layout->itemAt(1, QFormLayout::FieldRole);
    QVERIFY(pictureRow && pictureRow->layout());
    QCOMPARE(pictureRow->layout()->indexOf(form.imagePathEdit()), 0);
    QCOMPARE(pictureRow->layout()->indexOf(form.browseButton()), 1);
    auto pictureLabel = qobject_cast<QLabel*>(layout->itemAt(1, QFormLayout::LabelRole)->widget());
    QVERIFY(pictureLabel);
    QCOMPARE(pictureLabel->text(), QStringLiteral("Picture"));
}

void tst_CustomizeMapNodePropertyWidget::finishedEditIsWritten_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("byFocusOut");
    QTest::addColumn<int>("role");
    // A finished edit must raise the signal of its own field once and leave the other one silent:
    // 1 and 0 for the name, 0 and 1 for the picture. dataChanged is expected once in either case.
    QTest::addColumn<int>("nameSignals");
    QTest::addColumn<int>("pathSignals");

    QTest::newRow("name, Return") << 0 << false << int(EMapTreeNode::DisplayNameRole) << 1 << 0;
    QTest::newRow("name, focus out") << 0 << true << int(EMapTreeNode::DisplayNameRole) << 1 << 0;
    QTest::newRow("picture, Return") << 1 << false << int(EMapTreeNode::ImagePathRole) << 0 << 1;
    QTest::newRow("picture, focus out") << 1 << true << int(EMapTreeNode::ImagePathRole) << 0 << 1;
}

void tst_CustomizeMapNodePropertyWidget::finishedEditIsWritten()
{
    QFETCH(int, line);
    QFETCH(bool, byFocusOut);
    QFETCH(int, role);
    QFETCH(int, nameSignals);
    QFETCH(int, pathSignals);

    CustomizeMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    QSignalSpy names(_map, &EMapTreeNode::displayNameChanged);
    QSignalSpy paths(_map, &EMapTreeNode::imagePathChanged);
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    QLineEdit* edit = form.lineEdit(line);
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    // The text has a letter outside ASCII and a space, and it is no path of an existing file. The
    // picture rows expect it stored all the same, so the form must not refuse or alter a path it
    // cannot find.
    const QString typed = QStringLiteral("Änderung 2");
    retype(edit, typed);
    // Typing alone writes nothing. Without this check a form that wrote on each key could only be
    // noticed by the signal count at the end.
    QCOMPARE(changes.count(), 0);
    if (byFocusOut)
        form.descriptionEdit()->setFocus();
    else
        QTest::keyClick(edit, Qt::Key_Return);

    // Read back through the role the row names, so one check serves both fields.
    QCOMPARE(_map->data(role).toString(), typed);
    QCOMPARE(names.count(), nameSignals);
    QCOMPARE(paths.count(), pathSignals);
    if (nameSignals) {
        QCOMPARE(names.at(0).at(0).value<EMapTreeNode*>(), _map);
        QCOMPARE(names.at(0).at(1).toString(), typed);
    }
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_tree->_unsavedChanges, true);
}

void tst_CustomizeMapNodePropertyWidget::unchangedValuesWriteNothing()
{
    CustomizeMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    // Goes into each line and presses Return with the text as shown. This finishes an edit that
    // has changed nothing, and no signal may follow from it.
    for (int i = 0; i < 2; ++i) {
        form.lineEdit(i)->setFocus();
        QTest::keyClick(form.lineEdit(i), Qt::Key_Return);
    }
    // Entering and leaving the description is its way of finishing an edit, again without a
    // change.
    form.descriptionEdit()->setFocus();
    form.nameEdit()->setFocus();
    // Retyping the same name is no edit either.
    retype(form.nameEdit(), QStringLiteral("Floor 1"));
    QTest::keyClick(form.nameEdit(), Qt::Key_Return);

    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
}

void tst_CustomizeMapNodePropertyWidget::descriptionIsWrittenOnFocusOut()
{
    CustomizeMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    form.descriptionEdit()->setFocus();
    QVERIFY(form.descriptionEdit()->hasFocus());
    // Ctrl+End puts the cursor behind the existing text. Without it the typed words would land
    // wherever the cursor stands, and "East wing" would not become "East wing, second door".
    QTest::keyClick(form.descriptionEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form.descriptionEdit(), QStringLiteral(", second door"));
    QCOMPARE(_map->description(), QStringLiteral("East wing"));

    // In a field of several lines Return is part of the text, so leaving the field is what ends
    // the edit. Up to this point the node keeps the old description.
    form.nameEdit()->setFocus();
    QCOMPARE(_map->description(), QStringLiteral("East wing, second door"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_tree->_unsavedChanges, true);
}

void tst_CustomizeMapNodePropertyWidget::browse_data()
{
    QTest::addColumn<bool>("withNode");
    // Whether the dialog is closed with the new file or cancelled. Only a form with a node and an
    // accepted dialog leads to a write; the input form takes the path into its line and nothing
    // more.
    QTest::addColumn<bool>("accept");

    QTest::newRow("file chosen") << true << true;
    QTest::newRow("cancelled") << true << false;
    QTest::newRow("input form, file chosen") << false << true;
}

void tst_CustomizeMapNodePropertyWidget::browse()
{
    QFETCH(bool, withNode);
    QFETCH(bool, accept);

    // The current picture lies in one folder, the new one in another: the dialog opens
    // where the current one is.
    QVERIFY(QDir(_dir->path()).mkpath(QStringLiteral("current")));
    QVERIFY(QDir(_dir->path()).mkpath(QStringLiteral("new")));
    // Both pictures really exist. The checks below compare canonical paths, and
    // canonicalFilePath() gives an empty string for a file that is not there.
    const QString currentPath = _dir->filePath("current/floor.png");
    const QString chosen = _dir->filePath("new/hall.png");
    QVERIFY(TestSupport::writePicture(currentPath, 8, 8));
    QVERIFY(TestSupport::writePicture(chosen, 8, 8));
    // Replaces the path set by init() so that the form and the node start from the picture in the
    // "current" folder; the flag is cleared again because this is preparation too.
    QVERIFY(_map->setData(EMapTreeNode::ImagePathRole, currentPath));
    _tree->_unsavedChanges = false;

    CustomizeMapNodePropertyWidget form(withNode ? _map : nullptr);
    // A form without a node starts with empty lines. The path is put in by hand so that the dialog
    // has the same starting folder to find as in the other rows.
    if (!withNode)
        form.imagePathEdit()->setText(currentPath);
    QVERIFY(showActive(&form));
    QSignalSpy paths(_map, &EMapTreeNode::imagePathChanged);
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    bool sawFileDialog = false;
    QString openedIn;
    // Registered before the click, since the results are checked right after it and the dialog has
    // to be answered while the click is being handled. The lambda holds local variables by
    // reference and so must run before this function returns.
    TestSupport::whenModalShown([&](QWidget* modal) {
        auto dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            // Some other modal window, such as a message box, is closed so that the test does not
            // hang on it. sawFileDialog then stays false and the test fails below.
            modal->close();
            return;
        }
        sawFileDialog = true;
        openedIn = dialog->directory().absolutePath();
        if (accept) {
            // Type the path as the operator would; selectFile() leaves a focused name line alone.
            auto nameLine = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (nameLine)
                nameLine->setText(chosen);
            // QFileDialog::accept() is protected; through QDialog it still checks the file.
            static_cast<QDialog*>(dialog)->accept();
            // A dialog that refuses the file stays open and would block the test; rejecting it
            // lets the checks report the failure.
            if (dialog->isVisible())
                dialog->reject();
        } else {
            dialog->reject();
        }
    });
    QTest::mouseClick(form.browseButton(), Qt::LeftButton);

    QVERIFY(sawFileDialog);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, in which case two different spellings name the same place.
    QCOMPARE(QFileInfo(openedIn).canonicalFilePath(),
             QFileInfo(_dir->filePath("current")).canonicalFilePath());
    const QString expected = accept ? chosen : currentPath;
    QCOMPARE(QFileInfo(form.imagePathEdit()->text()).canonicalFilePath(),
             QFileInfo(expected).canonicalFilePath());
    const bool written = withNode && accept;
    QCOMPARE(QFileInfo(_map->imagePath()).canonicalFilePath(),
             QFileInfo(written ? chosen : currentPath).canonicalFilePath());
    QCOMPARE(paths.count(), written ? 1 : 0);
    QCOMPARE(changes.count(), written ? 1 : 0);
    QCOMPARE(_tree->_unsavedChanges, written);
}

void tst_CustomizeMapNodePropertyWidget::followsExternalChanges_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("editing");

    QTest::newRow("name") << 0 << false;
    QTest::newRow("name being edited") << 0 << true;
    QTest::newRow("picture") << 1 << false;
    QTest::newRow("picture being edited") << 1 << true;
}

void tst_CustomizeMapNodePropertyWidget::followsExternalChanges()
{
    QFETCH(int, line);
    QFETCH(bool, editing);

    CustomizeMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    QLineEdit* edit = form.lineEdit(line);
    if (editing) {
        edit->setFocus();
        QVERIFY(edit->hasFocus());
        // Leaves text in the line that differs both from the stored value and from the one set
        // below, so the final check tells which of the three is shown.
        retype(edit, QStringLiteral("typing"));
    } else {
        // The description takes the focus, so neither of the two lines counts as being edited.
        form.descriptionEdit()->setFocus();
    }

    const int role = line == 0 ? EMapTreeNode::DisplayNameRole : EMapTreeNode::ImagePathRole;
    QVERIFY(_map->setData(role, QStringLiteral("from elsewhere")));

    QCOMPARE(edit->text(), editing ? QStringLiteral("typing") : QStringLiteral("from elsewhere"));
}

void tst_CustomizeMapNodePropertyWidget::survivesNodeDeletion()
{
    auto form = std::make_unique<CustomizeMapNodePropertyWidget>(_map);
    QVERIFY(showActive(form.get()));
    QPointer<EMapTreeNode> guard = _map;

    QVERIFY(_tree->deleteNode(_map));
    // Pending deletions are carried out first, so the rest of the test runs against a node that no
    // longer exists and not one still waiting to be destroyed.
    flushDeletes();
    QVERIFY(guard.isNull());
    QCOMPARE(form->node(), nullptr);
    // From here on only the form could raise the flag or the signal; the deletion of the map is
    // left out of the count.
    _tree->_unsavedChanges = false;
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    form->nameEdit()->setFocus();
    retype(form->nameEdit(), QStringLiteral("Orphan"));
    QTest::keyClick(form->nameEdit(), Qt::Key_Return);
    // Both lines and the description are filled and left in turn, so each field gets its chance to
    // write to the deleted node before the form itself goes.
    retype(form->imagePathEdit(), QStringLiteral("orphan.png"));
    form->descriptionEdit()->setFocus();
    QTest::keyClicks(form->descriptionEdit(), QStringLiteral("gone"));
    form->nameEdit()->setFocus();
    form.reset();

    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
}

void tst_CustomizeMapNodePropertyWidget::propertyWidgetRole_data()
{
    // A key and not a node, because the data function has no nodes to offer: the test builds them
    // and looks the key up in its table.
    QTest::addColumn<QString>("which");
    QTest::addColumn<QByteArray>("className");

    QTest::newRow("customized map") << "map" << QByteArray("CustomizeMapNodePropertyWidget");
    QTest::newRow("hot region") << "region" << QByteArray("CustomizeMapNodePropertyWidget");
    QTest::newRow("GIS map") << "gis" << QByteArray("GisMapNodePropertyWidget");
    QTest::newRow("channel") << "channel" << QByteArray("ChannelNodePropertyWidget");
    QTest::newRow("root") << "root" << QByteArray();
}

void tst_CustomizeMapNodePropertyWidget::propertyWidgetRole()
{
    QFETCH(QString, which);
    QFETCH(QByteArray, className);

    EMapTreeNode* region = addMap(*_tree, _map, QStringLiteral("Room 3"));
    EMapTreeNode* gis = addGisMap(*_tree, QStringLiteral("City"), 113.275, 23.117, 15);
    EMapTreeNode* channel =
        addChannel(*_tree, _map, QStringLiteral("cam-1"), QStringLiteral("Gate"));
    QVERIFY(region && gis && channel);
    // A map added below another map becomes a hot region. It shares the form class of the
    // customized map, so its row would be worthless if it were of the same kind.
    QCOMPARE(region->kind(), int(EMapTreeNode::KindHotRegion));
    const QHash<QString, EMapTreeNode*> nodes{{"map", _map},
                                              {"region", region},
                                              {"gis", gis},
                                              {"channel", channel},
                                              {"root", _tree->rootNode()}};
    EMapTreeNode* node = nodes.value(which);

    // The role hands out a new form as an address in an integer. Whoever asks for it owns the
    // widget, so it goes into a unique_ptr at once. The root has no form and gives 0, which
    // becomes a null pointer.
    const QVariant address = node->data(EMapTreeNode::PropertyWidgetRole);
    std::unique_ptr<QWidget> widget(reinterpret_cast<QWidget*>(address.toULongLong()));
    if (className.isEmpty()) {
        QCOMPARE(widget.get(), nullptr);
        return;
    }
    QVERIFY(widget);
    // The class name is compared exactly, where a cast would also accept a derived class. The
    // casts that follow only serve to reach node().
    QCOMPARE(QByteArray(widget->metaObject()->className()), className);
    EMapTreeNode* shown = nullptr;
    if (auto w = qobject_cast<CustomizeMapNodePropertyWidget*>(widget.get()))
        shown = w->node();
    else if (auto w = qobject_cast<GisMapNodePropertyWidget*>(widget.get()))
        shown = w->node();
    else if (auto w = qobject_cast<ChannelNodePropertyWidget*>(widget.get()))
        shown = w->node();
    QCOMPARE(shown, node);
    // With a parent the widget would have two owners, the parent and the unique_ptr, and could be
    // deleted twice.
    QCOMPARE(widget->parent(), nullptr);
}

void tst_CustomizeMapNodePropertyWidget::goingAwayMidEdit_data()
{
    QTest::addColumn<bool>("hiddenFirst");
    QTest::addColumn<QString>("stored");

    // Hiding takes the focus from the line while the form is whole: the edit is finished.
    QTest::newRow("hidden, then destroyed") << true << "Typing";
    // A form that is destroyed writes nothing, even with a line being edited.
    QTest::newRow("destroyed while shown") << false << "Floor 1";
}

void tst_CustomizeMapNodePropertyWidget::goingAwayMidEdit()
{
    QFETCH(bool, hiddenFirst);
    QFETCH(QString, stored);

    auto form = std::make_unique<CustomizeMapNodePropertyWidget>(_map);
    QVERIFY(showActive(form.get()));
    retype(form->nameEdit(), QStringLiteral("Typing"));
    // retype() does not set the focus, so the name line must have received it when the form was
    // shown. Otherwise hiding the form would finish no edit.
    QVERIFY(form->nameEdit()->hasFocus());
    if (hiddenFirst)
        form->hide();
    form.reset();

    // The first row stores "Typing" because the edit ended before the form was destroyed; the
    // second keeps the name given by init().
    QCOMPARE(_map->name(), stored);
}

void tst_CustomizeMapNodePropertyWidget::hugeNameInEveryForm_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("customized map") << int(EMapTreeNode::KindCustomizedMap);
    QTest::newRow("GIS map") << int(EMapTreeNode::KindGisMap);
    QTest::newRow("channel") << int(EMapTreeNode::KindChannel);
}

void tst_CustomizeMapNodePropertyWidget::hugeNameInEveryForm()
{
    // Every form's name field gets a bounded prefix of a name of millions of characters (a
    // line edit lays out all it holds), and leaving the field as shown keeps the whole name.
    QFETCH(int, kind);
    EMapTreeNode* node = _map;
    if (kind == EMapTreeNode::KindGisMap)
        node = addGisMap(*_tree, QStringLiteral("Campus"), 113.2, 23.1, 15);
    else if (kind == EMapTreeNode::KindChannel)
        node = addChannel(*_tree, _map, QStringLiteral("cam-1"), QStringLiteral("Gate"));
    QVERIFY(node);
    // Twenty million characters take about 40 MB, as a QString holds two bytes for each. A field
    // that tried to lay out the whole text would stall the test.
    const QString huge(20'000'000, QLatin1Char('x'));
    QVERIFY(node->setData(EMapTreeNode::DisplayNameRole, huge));
    std::unique_ptr<QWidget> form(reinterpret_cast<QWidget*>(
        quintptr(node->data(EMapTreeNode::PropertyWidgetRole).toULongLong())));
    QVERIFY(form);
    // Found by its object name, since the same test runs on three form classes and needs no
    // accessor of any of them.
    auto* nameEdit = form->findChild<QLineEdit*>(QStringLiteral("nameEdit"));
    QVERIFY(nameEdit);
    QCOMPARE(nameEdit->text(), ZnText::displayPrefix(huge));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // Into the field and out again, as the operator does, without typing.
    QTest::mouseClick(nameEdit, Qt::LeftButton);
    // Waits for the focus because the form was only waited for until exposed; the window may
    // become active a little later.
    QTRY_VERIFY(nameEdit->hasFocus());
    // Return finishes the edit while the line holds only the cut text. The form must see that this
    // is what it had shown and not write it, or the rest of the name would be lost; the size check
    // would then find a much shorter name.
    QTest::keyClick(nameEdit, Qt::Key_Return);
    QCOMPARE(node->name().size(), huge.size());
    // Renamed elsewhere while shown: the new name is cut too.
    nameEdit->clearFocus();
    // Three times the limit, so the new name is sure to be cut and the check covers the prefix and
    // not the full text.
    const QString other(3 * ZnText::DisplayLimit, QLatin1Char('y'));
    QVERIFY(node->setData(EMapTreeNode::DisplayNameRole, other));
    QCOMPARE(nameEdit->text(), ZnText::displayPrefix(other));
    // What the operator types is written as typed.
    QTest::mouseClick(nameEdit, Qt::LeftButton);
    QTRY_VERIFY(nameEdit->hasFocus());
    // Typing replaces the selection, so the result is "Hall" alone and not "Hall" joined to the
    // shown prefix.
    nameEdit->selectAll();
    QTest::keyClicks(nameEdit, QStringLiteral("Hall"));
    QTest::keyClick(nameEdit, Qt::Key_Return);
    QCOMPARE(node->name(), QStringLiteral("Hall"));
}

QTEST_MAIN(tst_CustomizeMapNodePropertyWidget)
#include "tst_customizemapnodepropertywidget.moc"
