// The reference client's window closing over unsaved edits: the question's answers, a save that
// fails, and a question closed without an answer (Escape, its close button, the window
// system's close): the client then stays open with the edits.
#include "../platform/znlogic/savefixture.h"
#include "clientready.h"

#include <clientwindow.h>

#include <emaptree.h>
#include <emaptreenode.h>
#include <modalanswers.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <testsupport.h>
#include <zndialog.h>
#include <znelectronicmappage.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// Runs before the application object exists, as the client's main() does.
const bool s_clientReady = ClientReady::prepare();

// The database holds Stored before the window opens, and the edit renames the map to Edited, so
// the name read back tells whether the edit was saved.
const QString Stored = QStringLiteral("Headquarters");
const QString Edited = QStringLiteral("Headquarters (edited)");

// How the operator answers the question.
enum class Answer
{
    Yes,
    // Clicks the same button as Yes; the test makes the save fail by holding a write lock on the
    // database while the window closes.
    YesSaveFails,
    No,
    Escape,
    CloseButton,
    WindowClose,
};

// Runs while the question is open, as the callback queued with ModalAnswers, and acts on the
// dialog through the same input events or window close an operator causes.
void answer(QDialog* dlg, Answer how)
{
    switch (how) {
    case Answer::Yes:
    case Answer::YesSaveFails:
        QTest::mouseClick(TestSupport::buttonWithText(dlg, QStringLiteral("Yes")), Qt::LeftButton);
        return;
    case Answer::No:
        QTest::mouseClick(TestSupport::buttonWithText(dlg, QStringLiteral("No")), Qt::LeftButton);
        return;
    case Answer::Escape:
        // A key press goes to the widget with the focus and reaches the dialog if that widget
        // ignores it; without a focus widget the dialog gets it directly.
        QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_Escape);
        return;
    case Answer::CloseButton:
        QTest::mouseClick(qobject_cast<ZnDialog*>(dlg)->closeButton(), Qt::LeftButton);
        return;
    case Answer::WindowClose:
        // As the window system's close button does.
        dlg->windowHandle()->close();
        return;
    }
}

// Reads the first top-level map's name through a second tree, so edits held only in the client's
// tree don't show. A database that cannot be opened yields its error text, which then appears in
// the failed comparison; one without maps yields an empty string.
QString storedName(const QString& path)
{
    EMapTree other;
    other.setDatabasePath(path);
    if (!other.create())
        return other.lastError();
    const QList<EMapTreeNode*> maps = other.rootNode()->childs(false);
    return maps.isEmpty() ? QString() : maps.first()->name();
}

} // namespace

// Lets QFETCH carry an Answer in a QVariant; the macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Answer)

class tst_ClientWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void closeWithUnsavedEdits_data();
    void closeWithUnsavedEdits();

private:
    TestSupport::TempDir _dir;
    std::unique_ptr<ClientWindow> _window;
};

void tst_ClientWindow::initTestCase()
{
    QVERIFY(s_clientReady);
    QVERIFY(_dir.isValid());
    // Each row closes its window; the test goes on.
    QApplication::setQuitOnLastWindowClosed(false);
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
}

void tst_ClientWindow::cleanup()
{
    // Runs after each row, even one that failed halfway. The rows share the tree behind
    // znEMapTree(), so edits left in it would leak into the next row.
    if (znEMapTree()->_unsavedChanges)
        znEMapTree()->giveupSaving();
    _window.reset();
    znParamsMgr()->clearOverrides();
}

void tst_ClientWindow::closeWithUnsavedEdits_data()
{
    QTest::addColumn<Answer>("how");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("stored");

    QTest::newRow("Yes saves and closes") << Answer::Yes << true << Edited;
    // The edits are still unsaved: closing now would lose them.
    QTest::newRow("Yes, the save fails: stays open") << Answer::YesSaveFails << false << Stored;
    QTest::newRow("No gives up and closes") << Answer::No << true << Stored;
    QTest::newRow("Escape: not now") << Answer::Escape << false << Stored;
    QTest::newRow("close button: not now") << Answer::CloseButton << false << Stored;
    QTest::newRow("window system's close: not now") << Answer::WindowClose << false << Stored;
}

void tst_ClientWindow::closeWithUnsavedEdits()
{
    QFETCH(Answer, how);
    QFETCH(bool, closes);
    QFETCH(QString, stored);

    // The row's tag names the file, so no row sees another's maps: "Escape: not now" uses "Escape:
    // not now.sqlite".
    const QString path = _dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentDataTag()));
    znParamsMgr()->setOverride(QStringLiteral("database/path"), path);
    // Keeps the wait short when the save meets the held write lock.
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 50);
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, Stored);
    // A null parent puts the map at the top level, where storedName() looks for it.
    QVERIFY(tree->addNewNodeTo(nullptr, tree->createNode(info)));
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));

    _window = std::make_unique<ClientWindow>();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    ZnElectronicMapPage* page = _window->page();
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("editBtn")), Qt::LeftButton);
    QCOMPARE(page->state(), ZN::STATE_EDIT);
    // From here on the map is found under Edited, no longer under Stored.
    tree->findNode(Stored, EMapTreeNode::DisplayNameRole, nullptr)
        ->setData(EMapTreeNode::DisplayNameRole, Edited);
    QVERIFY(tree->_unsavedChanges);

    TestSupport::ModalAnswers answers;
    // Queued before the close, because the dialogs run and are answered inside the close() call.
    answers.expect([how](QDialog* dlg) { answer(dlg, how); });
    // Answering Yes brings a second dialog, whether the save succeeds or fails; the other answers
    // expect none.
    if (how == Answer::Yes || how == Answer::YesSaveFails)
        answers.expectClick(QStringLiteral("OK"));
    {
        // Stays null except in the failing row. The block ends the lock right after the close,
        // before storedName() opens the database and before the second close.
        std::unique_ptr<SaveFixture::WriteLock> lock;
        if (how == Answer::YesSaveFails) {
            lock = std::make_unique<SaveFixture::WriteLock>(path);
            QVERIFY(lock->ok());
        }
        // The operator closes the main window as the window system's close button does.
        _window->windowHandle()->close();
    }
    QCOMPARE(answers.pending(), 0);
    const QStringList shown = answers.takeShown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), QStringLiteral("Map have been changed,do you want to save?"));
    QVERIFY2(!shown.contains(QStringLiteral("<unexpected dialog>")), qPrintable(shown.join('|')));
    QVERIFY(!QApplication::activeModalWidget());

    QCOMPARE(_window->isVisible(), !closes);
    // After Yes this is "Headquarters (edited)"; after a failed save, No or a dismissed question
    // it is still "Headquarters".
    QCOMPARE(storedName(path), stored);
    if (!closes) {
        // Not now: the edits and the edit state stay, and the next close asks again.
        QCOMPARE(page->state(), ZN::STATE_EDIT);
        QVERIFY(tree->_unsavedChanges);
        QVERIFY(tree->findNode(Edited, EMapTreeNode::DisplayNameRole, nullptr));
        // Giving up the edits this time also shows that the earlier refusal to close did not leave
        // the window stuck.
        answers.expectClick(QStringLiteral("No"));
        _window->windowHandle()->close();
        QCOMPARE(answers.pending(), 0);
        QVERIFY(!_window->isVisible());
        QVERIFY(!tree->_unsavedChanges);
    }
}

QTEST_MAIN(tst_ClientWindow)
#include "tst_clientwindow.moc"
