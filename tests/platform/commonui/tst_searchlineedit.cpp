// The search field: its icon, and the clear button that appears with text and empties it.
#include <searchlineedit.h>

#include <QAction>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The button the line edit shows for an action, as the operator sees it.
QToolButton* buttonFor(QLineEdit* edit, QAction* action)
{
    // The line edit offers no accessor for the tool buttons it makes for its actions, so the child
    // buttons are searched for the one whose default action matches.
    const auto buttons = edit->findChildren<QToolButton*>();
    for (QToolButton* button : buttons) {
        if (button->defaultAction() == action)
            return button;
    }
    // Null means that no button exists for the action; callers check it before use.
    return nullptr;
}

} // namespace

// Tests the field through the buttons an operator sees, found by buttonFor, as well as through the
// actions behind them. Each test builds and shows its own SearchLineEdit, because button
// visibility and geometry mean something only in an exposed window.
class tst_SearchLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void searchIconLeads();
    void clearButtonFollowsText_data();
    void clearButtonFollowsText();
    void clearButtonClears();

private:
    QTemporaryDir _dir;
};

void tst_SearchLineEdit::initTestCase()
{
    QVERIFY(_dir.isValid());
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    // Icons come from skin files beside the binary. Checking one file first stops the run with a
    // clear message, before icon checks fail for that reason.
    QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/skin/default/images/Common/search.png")),
             "the skin is not rendered beside the test binary (build target ZnSkin)");
}

void tst_SearchLineEdit::searchIconLeads()
{
    SearchLineEdit edit;
    QCOMPARE(edit.objectName(), QStringLiteral("searchLineEdit"));
    QVERIFY(!edit.searchAction()->icon().isNull());
    QVERIFY(!edit.clearAction()->icon().isNull());
    edit.resize(240, 28);
    edit.setText(QStringLiteral("gate"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));

    QToolButton* search = buttonFor(&edit, edit.searchAction());
    QToolButton* clear = buttonFor(&edit, edit.clearAction());
    QVERIFY(search);
    QVERIFY(clear);
    QVERIFY(search->isVisible());
    // The field is 240 wide, so the search button must end left of 120 and the clear button must
    // start right of it.
    QVERIFY(search->geometry().right() < edit.width() / 2);
    QVERIFY(clear->x() > edit.width() / 2);
    // The typed text starts beside the icon, not under it (the icon's button has a margin
    // that the text may use).
    edit.setCursorPosition(0);
    // With the cursor at position 0, its rectangle marks where the text begins, after the margins
    // are applied.
    const QRect cursor = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(cursor.left() > search->geometry().center().x(),
             qPrintable(QStringLiteral("cursor at %1, icon ends at %2")
                            .arg(cursor.left())
                            .arg(search->geometry().right())));
}

void tst_SearchLineEdit::clearButtonFollowsText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("backspaceAll");
    QTest::addColumn<bool>("expectedVisible");
    QTest::newRow("nothing typed") << QString() << false << false;
    QTest::newRow("typed") << QStringLiteral("cam") << false << true;
    QTest::newRow("typed and erased") << QStringLiteral("cam") << true << false;
}

void tst_SearchLineEdit::clearButtonFollowsText()
{
    QFETCH(QString, typed);
    QFETCH(bool, backspaceAll);
    QFETCH(bool, expectedVisible);

    SearchLineEdit edit;
    edit.resize(240, 28);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QToolButton* clear = buttonFor(&edit, edit.clearAction());
    QVERIFY(clear);
    // The field is shown empty, so the clear button must start hidden, whatever the row types
    // next.
    QVERIFY(!clear->isVisible());

    QTest::keyClicks(&edit, typed);
    if (backspaceAll) {
        // One backspace per typed character: three for "cam" leave the field empty again.
        for (int i = 0; i < typed.size(); ++i)
            QTest::keyClick(&edit, Qt::Key_Backspace);
    }
    // The action must have switched as soon as the keys are handled; its button is given time to
    // follow.
    QCOMPARE(edit.clearAction()->isVisible(), expectedVisible);
    QTRY_COMPARE(clear->isVisible(), expectedVisible);

    // Text set by code counts as well.
    edit.setText(QStringLiteral("lobby"));
    // The button may follow the text with a delay, so its state is polled and not read once.
    QTRY_VERIFY(clear->isVisible());
    edit.setText(QString());
    QTRY_VERIFY(!clear->isVisible());
}

void tst_SearchLineEdit::clearButtonClears()
{
    SearchLineEdit edit;
    edit.resize(240, 28);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QTest::keyClicks(&edit, QStringLiteral("gate"));
    QToolButton* clear = buttonFor(&edit, edit.clearAction());
    QVERIFY(clear);
    // The click has to wait until the button is really shown.
    QTRY_VERIFY(clear->isVisible());

    // Attached after the typing, so the four changes made by "gate" are not counted.
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(edit.text().isEmpty());
    // The text is emptied in a single change, so listeners hear once, with an empty string, and
    // not once per character.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QString());
    QTRY_VERIFY(!clear->isVisible());
}

QTEST_MAIN(tst_SearchLineEdit)
#include "tst_searchlineedit.moc"
