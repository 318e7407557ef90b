// The property form of a channel item: its name is edited and followed, its identifier is
// only shown.
#include "treefixture.h"

#include <channelnodepropertywidget.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace TreeFixture;

namespace {

// Focus only moves inside an active window, as it does on the operator's screen.
bool showActive(QWidget* widget)
{
    // show() goes before activateWindow(), since only a shown window can become active. Callers
    // must check the result: without an active window setFocus() gives no field the focus, and the
    // cases that rest on gaining or losing it would prove nothing.
    widget->show();
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

// Leaves the focus in the line, which the tests of a running edit rely on. Backspace removes the
// selected text in one stroke, so the typed text replaces the old one instead of being added to
// it. A read-only line ignores these keys.
void retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

class tst_ChannelNodePropertyWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsNameAndReadOnlyId();
    void nameIsWritten_data();
    void nameIsWritten();
    void followsRename_data();
    void followsRename();
    void survivesNodeDeletion();
    void goingAwayMidEdit_data();
    void goingAwayMidEdit();

private:
    // Declared before _tree so that the tree is destroyed before the folder its database lies in,
    // even if cleanup() has not run.
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<EMapTree> _tree;
    // Owned by the tree, not by the test. survivesNodeDeletion() leaves it dangling until
    // cleanup() sets it to null.
    EMapTreeNode* _channel = nullptr;
};

void tst_ChannelNodePropertyWidget::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    _tree = std::make_unique<EMapTree>();
    _tree->setDatabasePath(_dir->databasePath());
    QVERIFY2(_tree->create(), qPrintable(_tree->lastError()));
    EMapTreeNode* map = addMap(*_tree, nullptr, QStringLiteral("Floor 1"));
    QVERIFY(map);
    _channel = addChannel(*_tree, map, QStringLiteral("cam-1"), QStringLiteral("Gate"));
    QVERIFY(_channel);
    // Building the tree is not what the tests measure: cleared here, the flag shows only what a
    // test itself does.
    _tree->_unsavedChanges = false;
}

void tst_ChannelNodePropertyWidget::cleanup()
{
    _tree.reset();
    _dir.reset();
    _channel = nullptr;
}

void tst_ChannelNodePropertyWidget::showsNameAndReadOnlyId()
{
    ChannelNodePropertyWidget form(_channel);
    QVERIFY(showActive(&form));

    QCOMPARE(form.node(), _channel);
    QCOMPARE(form.nameEdit()->text(), QStringLiteral("Gate"));
    QCOMPARE(form.channelIdEdit()->text(), QStringLiteral("cam-1"));
    QCOMPARE(form.nameEdit()->objectName(), QStringLiteral("nameEdit"));
    QCOMPARE(form.channelIdEdit()->objectName(), QStringLiteral("channelIdEdit"));
    QCOMPARE(form.nameEdit()->isReadOnly(), false);
    QCOMPARE(form.channelIdEdit()->isReadOnly(), true);
    auto layout = qobject_cast<QFormLayout*>(form.layout());
    QVERIFY(layout);
    auto idLabel = qobject_cast<QLabel*>(layout->labelForField(form.channelIdEdit()));
    QVERIFY(idLabel);
    QCOMPARE(idLabel->text(), QStringLiteral("Channel ID"));

    // Typing into the identifier changes neither the line nor the node.
    retype(form.channelIdEdit(), QStringLiteral("cam-9"));
    QTest::keyClick(form.channelIdEdit(), Qt::Key_Return);
    QCOMPARE(form.channelIdEdit()->text(), QStringLiteral("cam-1"));
    QCOMPARE(_channel->channelId(), QStringLiteral("cam-1"));
    QCOMPARE(_tree->_unsavedChanges, false);
}

void tst_ChannelNodePropertyWidget::nameIsWritten_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byFocusOut");
    // Expected number of name changes and of dataChanged signals alike, 0 or 1; above 0 the tree
    // must also be marked as unsaved. In the last row the text goes from "Gate" to empty and back
    // to "Gate", so a form that wrote merely because something was typed would fail.
    QTest::addColumn<int>("writes");

    QTest::newRow("new name, Return") << "North gate" << false << 1;
    QTest::newRow("new name, focus out") << "North gate" << true << 1;
    QTest::newRow("same name") << "Gate" << false << 0;
}

void tst_ChannelNodePropertyWidget::nameIsWritten()
{
    QFETCH(QString, typed);
    QFETCH(bool, byFocusOut);
    QFETCH(int, writes);

    ChannelNodePropertyWidget form(_channel);
    QVERIFY(showActive(&form));
    // The spies start after the form is built, so they count the writes of the edit alone.
    QSignalSpy names(_channel, &EMapTreeNode::displayNameChanged);
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    retype(form.nameEdit(), typed);
    if (byFocusOut)
        form.channelIdEdit()->setFocus();
    else
        QTest::keyClick(form.nameEdit(), Qt::Key_Return);

    // There is no waiting here: the write has to be done by the time setFocus() or the key click
    // returns.
    QCOMPARE(_channel->name(), typed);
    QCOMPARE(names.count(), writes);
    QCOMPARE(changes.count(), writes);
    QCOMPARE(_tree->_unsavedChanges, writes > 0);
    if (writes) {
        // The signal carries the node first and its new name second.
        QCOMPARE(names.at(0).at(0).value<EMapTreeNode*>(), _channel);
        QCOMPARE(names.at(0).at(1).toString(), typed);
    }
}

void tst_ChannelNodePropertyWidget::followsRename_data()
{
    QTest::addColumn<bool>("editing");
    // "Typing" in the second row means that a rename from outside must not overwrite what the user
    // is in the middle of entering.
    QTest::addColumn<QString>("shown");

    QTest::newRow("not editing") << false << "Renamed";
    QTest::newRow("editing") << true << "Typing";
}

void tst_ChannelNodePropertyWidget::followsRename()
{
    QFETCH(bool, editing);
    QFETCH(QString, shown);

    ChannelNodePropertyWidget form(_channel);
    QVERIFY(showActive(&form));
    if (editing) {
        retype(form.nameEdit(), QStringLiteral("Typing"));
        QVERIFY(form.nameEdit()->hasFocus());
    } else {
        // Takes the focus off the name line, which may have received it when the window became
        // active; otherwise this row would test the editing case.
        form.channelIdEdit()->setFocus();
    }

    QVERIFY(_channel->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed")));
    QCOMPARE(form.nameEdit()->text(), shown);
}

void tst_ChannelNodePropertyWidget::survivesNodeDeletion()
{
    auto form = std::make_unique<ChannelNodePropertyWidget>(_channel);
    QVERIFY(showActive(form.get()));
    // A QPointer turns null when its object is destroyed, so it proves that the node is really
    // gone and not merely taken out of the tree.
    QPointer<EMapTreeNode> guard = _channel;

    QVERIFY(_tree->deleteNode(_channel));
    flushDeletes();
    QVERIFY(guard.isNull());
    QCOMPARE(form->node(), nullptr);
    // Deleting the node may itself mark the tree as changed. Clearing the flag and making the spy
    // only now leaves just the form's writes to be seen.
    _tree->_unsavedChanges = false;
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    // An edit could be written on Return, on loss of focus or when the form is destroyed; with no
    // node left, each of these is tried in turn.
    retype(form->nameEdit(), QStringLiteral("Orphan"));
    QTest::keyClick(form->nameEdit(), Qt::Key_Return);
    form->channelIdEdit()->setFocus();
    form.reset();

    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
}

void tst_ChannelNodePropertyWidget::goingAwayMidEdit_data()
{
    QTest::addColumn<bool>("hiddenFirst");
    QTest::addColumn<QString>("stored");

    // Hiding takes the focus from the line while the form is whole: the edit is finished.
    QTest::newRow("hidden, then destroyed") << true << "Typing";
    // A form that is destroyed writes nothing, even with a line being edited.
    QTest::newRow("destroyed while shown") << false << "Gate";
}

void tst_ChannelNodePropertyWidget::goingAwayMidEdit()
{
    QFETCH(bool, hiddenFirst);
    QFETCH(QString, stored);

    auto form = std::make_unique<ChannelNodePropertyWidget>(_channel);
    QVERIFY(showActive(form.get()));
    retype(form->nameEdit(), QStringLiteral("Typing"));
    // Without this check the second row could pass for the wrong reason: a line that lacks the
    // focus has no running edit to lose.
    QVERIFY(form->nameEdit()->hasFocus());
    if (hiddenFirst)
        form->hide();
    // If the form is still shown, the focused line is destroyed together with it; the name must
    // stay "Gate" although the line held "Typing".
    form.reset();

    QCOMPARE(_channel->name(), stored);
}

QTEST_MAIN(tst_ChannelNodePropertyWidget)
#include "tst_channelnodepropertywidget.moc"
