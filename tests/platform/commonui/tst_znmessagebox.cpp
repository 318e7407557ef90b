// The client's message box: answers by its buttons, its close button and Escape; what it
// shows; its default button; where it appears.
#include <znmessagebox.h>

#include <testsupport.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// Plain int, because the box takes and returns its buttons as int masks. QMessageBox and
// QDialogButtonBox use the same values for these buttons, which is why clickStandardButton can
// cast them.
constexpr int s_ok = QMessageBox::Ok;
constexpr int s_yes = QMessageBox::Yes;
constexpr int s_no = QMessageBox::No;
constexpr int s_cancel = QMessageBox::Cancel;

// What a box showed, read while it was open.
struct Shown
{
    // Stays false when the modal widget is not a ZnMessageBox or the callback never ran, so tests
    // check it before they trust the other fields.
    bool isBox = false;
    bool modal = false;
    QString objectName;
    QString title;
    QString windowTitle;
    QString text;
    // Starts as AutoText so that a check for PlainText cannot pass on an unread value.
    Qt::TextFormat format = Qt::AutoText;
    bool wordWrap = false;
    bool hasIcon = false;
    int buttons = 0;
    QStringList buttonTexts;
    // Runs parallel to buttonTexts: entry i of both lists belongs to the same button.
    QList<bool> defaults;
    QRect geometry;
};

// Copies everything into a value, since the callers compare only after the static call has
// returned and the box is closed. Another kind of widget gives a Shown with its initial values.
Shown read(QWidget* modal)
{
    Shown shown;
    auto box = qobject_cast<ZnMessageBox*>(modal);
    shown.isBox = box != nullptr;
    if (!box)
        return shown;
    shown.modal = box->isModal();
    shown.objectName = box->objectName();
    shown.title = box->titleText();
    shown.windowTitle = box->windowTitle();
    auto label = box->findChild<QLabel*>(QStringLiteral("messageText"));
    // Without this label text stays empty and format stays AutoText, so the test fails on its
    // comparison instead of crashing here.
    if (label) {
        shown.text = label->text();
        shown.format = label->textFormat();
        shown.wordWrap = label->wordWrap();
    }
    shown.hasIcon = !box->iconLabel()->pixmap().isNull();
    shown.buttons = int(box->buttonBox()->standardButtons());
    const auto buttons = box->buttonBox()->buttons();
    for (QAbstractButton* b : buttons) {
        // Button texts can carry a mnemonic marker that depends on the platform; removing it turns
        // "&Yes" into "Yes" for the comparison.
        shown.buttonTexts << b->text().remove(QLatin1Char('&'));
        auto push = qobject_cast<QPushButton*>(b);
        // Only push buttons can be a default button; a button of another class counts as false but
        // still takes its place in the list.
        shown.defaults << (push && push->isDefault());
    }
    // Includes the window frame, to match the parent's frameGeometry() in centredOnParent.
    shown.geometry = box->frameGeometry();
    return shown;
}

// Clicks the box's standard button value, like the operator does.
void clickStandardButton(QWidget* modal, int value)
{
    auto box = qobject_cast<ZnMessageBox*>(modal);
    // Null in two cases, when the widget is not a message box and when the box does not have this
    // button; both end in close() below.
    QAbstractButton* button =
        box ? box->buttonBox()->button(QDialogButtonBox::StandardButton(value)) : nullptr;
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        modal->close(); // the test then fails on the answer, instead of hanging
}

// Lets one data table drive both static functions. The call blocks until the box is answered, so
// whenModalShown has to be set up before it.
int ask(bool question, QWidget* parent, const QString& text, const QString& caption, int buttons,
        int defaultButton)
{
    return question ? ZnMessageBox::question(parent, text, caption, buttons, defaultButton)
                    : ZnMessageBox::information(parent, text, caption, buttons, defaultButton);
}

} // namespace

// Tests the static calls of ZnMessageBox from outside: a callback is registered with
// whenModalShown, the blocking call opens the box, and the callback copies its state with read()
// and then answers it by click or key. The checks follow after the call has returned, on the
// copied Shown and on the returned answer. A callback that left the box open would keep the call
// from returning.
class tst_ZnMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void showsCaptionTextAndButtons_data();
    void showsCaptionTextAndButtons();
    void markupIsShownLiterally();
    void enterAndDefaultButton_data();
    void enterAndDefaultButton();
    void centredOnParent();
    void centredOnScreenWithoutParent();
};

// The column clicked counts only for the action "button"; the rows that dismiss the box carry 0
// there. Their expected answer is 0 too, a value that no button has.
void tst_ZnMessageBox::answers_data()
{
    QTest::addColumn<bool>("question");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("expected");

    QTest::newRow("yes") << true << (s_yes | s_no) << s_yes << "button" << s_yes << s_yes;
    QTest::newRow("no") << true << (s_yes | s_no) << s_yes << "button" << s_no << s_no;
    QTest::newRow("cancel") << true << (s_yes | s_no | s_cancel) << 0 << "button" << s_cancel
                            << s_cancel;
    QTest::newRow("ok") << false << s_ok << s_ok << "button" << s_ok << s_ok;
    // Dismissing a yes/no box gives 0 and not No, so a caller can tell a refusal from a box that
    // was closed without an answer.
    QTest::newRow("close button, question")
        << true << (s_yes | s_no) << s_yes << "closeButton" << 0 << 0;
    QTest::newRow("close button, information") << false << s_ok << s_ok << "closeButton" << 0 << 0;
    QTest::newRow("escape, question") << true << (s_yes | s_no) << s_yes << "escape" << 0 << 0;
    QTest::newRow("escape, information") << false << s_ok << s_ok << "escape" << 0 << 0;
}

void tst_ZnMessageBox::answers()
{
    QFETCH(bool, question);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(QString, action);
    QFETCH(int, clicked);
    QFETCH(int, expected);

    Shown shown;
    TestSupport::whenModalShown([&](QWidget* modal) {
        // The state is read before the answer, because the answer closes the box.
        shown = read(modal);
        if (action == QLatin1String("button"))
            clickStandardButton(modal, clicked);
        else if (action == QLatin1String("closeButton"))
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("dialogCloseBtn")),
                              Qt::LeftButton);
        else
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    const int answer = ask(question, nullptr, QStringLiteral("Delete the map?"),
                           QStringLiteral("Zn Client"), buttons, defaultButton);

    QVERIFY(shown.isBox);
    QVERIFY(shown.modal);
    QCOMPARE(answer, expected);
    // The box must be gone as a modal window too, or it would keep blocking input to the other
    // windows.
    QVERIFY(!QApplication::activeModalWidget());
}

// The mask passed in and the mask shown have separate columns because the last two rows differ: 0
// becomes OK, and Yes with the stray bit 0x1 becomes Yes alone.
void tst_ZnMessageBox::showsCaptionTextAndButtons_data()
{
    QTest::addColumn<bool>("question");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expectedButtons");
    QTest::addColumn<QStringList>("expectedTexts");

    QTest::newRow("question yes/no")
        << true << (s_yes | s_no) << (s_yes | s_no) << QStringList{"Yes", "No"};
    QTest::newRow("question yes/no/cancel")
        << true << (s_yes | s_no | s_cancel) << (s_yes | s_no | s_cancel)
        << QStringList{"Yes", "No", "Cancel"};
    QTest::newRow("information ok") << false << s_ok << s_ok << QStringList{"OK"};
    QTest::newRow("empty mask shows ok") << false << 0 << s_ok << QStringList{"OK"};
    QTest::newRow("unknown bits ignored") << true << (s_yes | 0x1) << s_yes << QStringList{"Yes"};
}

void tst_ZnMessageBox::showsCaptionTextAndButtons()
{
    QFETCH(bool, question);
    QFETCH(int, buttons);
    QFETCH(int, expectedButtons);
    QFETCH(QStringList, expectedTexts);

    const QString text = QStringLiteral(
        "The map \"Floor 1\" has unsaved changes that will be lost if it is closed now.");
    Shown shown;
    TestSupport::whenModalShown([&](QWidget* modal) {
        shown = read(modal);
        // Escape works whatever buttons the row asks for, so one way of closing serves the whole
        // table; the answer is not looked at here.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    ask(question, nullptr, text, QStringLiteral("Zn Client"), buttons, 0);

    QVERIFY(shown.isBox);
    QCOMPARE(shown.objectName, QStringLiteral("znMessageBox"));
    QCOMPARE(shown.title, QStringLiteral("Zn Client"));
    QCOMPARE(shown.windowTitle, QStringLiteral("Zn Client"));
    QCOMPARE(shown.text, text);
    // The sentence is long on purpose: text like this has to wrap instead of stretching the box.
    QVERIFY(shown.wordWrap);
    QVERIFY(shown.hasIcon);
    QCOMPARE(shown.buttons, expectedButtons);
    QStringList texts = shown.buttonTexts;
    QStringList expected = expectedTexts;
    // The platform decides the order of the buttons; the set is what counts.
    texts.sort();
    expected.sort();
    QCOMPARE(texts, expected);
}

// The label returns the string it was given whatever its format, so equal text alone would not
// show that tags and the entity are drawn as typed; the plain text format settles that.
void tst_ZnMessageBox::markupIsShownLiterally()
{
    const QString text = QStringLiteral("Delete <b>Gate</b> &amp; <i>Lobby</i>?");
    Shown shown;
    TestSupport::whenModalShown([&](QWidget* modal) {
        shown = read(modal);
        clickStandardButton(modal, s_no);
    });
    const int answer =
        ZnMessageBox::question(nullptr, text, QStringLiteral("Zn Client"), s_yes | s_no, 0);

    QCOMPARE(answer, s_no);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.format, Qt::PlainText);
}

void tst_ZnMessageBox::enterAndDefaultButton_data()
{
    // For rows where Enter must do nothing, expected names the button that is clicked afterwards,
    // and so also the answer of the call.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<bool>("enterAnswers");
    QTest::addColumn<int>("expected");

    // When Enter does not answer, the test clicks the last button of expected afterwards.
    QTest::newRow("yes/no, none") << (s_yes | s_no) << 0 << false << s_no;
    QTest::newRow("yes/no, yes") << (s_yes | s_no) << s_yes << true << s_yes;
    QTest::newRow("yes/no, no") << (s_yes | s_no) << s_no << true << s_no;
    // Cancel is not in the mask, so the box must have no default at all: Return and Enter leave it
    // open, and the click on No gives the answer.
    QTest::newRow("yes/no, not among the buttons") << (s_yes | s_no) << s_cancel << false << s_no;
    // The toolkit would make OK the default on its own; "none" must win.
    QTest::newRow("ok, none") << s_ok << 0 << false << s_ok;
    QTest::newRow("ok/cancel, cancel") << (s_ok | s_cancel) << s_cancel << true << s_cancel;
}

void tst_ZnMessageBox::enterAndDefaultButton()
{
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(bool, enterAnswers);
    QFETCH(int, expected);

    Shown shown;
    bool answeredByEnter = false;
    TestSupport::whenModalShown([&](QWidget* modal) {
        shown = read(modal);
        QWidget* focus = QApplication::focusWidget();
        // Return goes to the focused widget if it belongs to the box, as real typing would, and to
        // the box itself if focus is nowhere or in another window.
        QTest::keyClick(focus && focus->window() == modal ? focus : modal, Qt::Key_Return);
        // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter, so both
        // are tried.
        QTest::keyClick(modal, Qt::Key_Enter);
        // An answered box is already hidden here, although the static call has not returned yet. A
        // box that is still visible ignored both keys and needs the click.
        answeredByEnter = !modal->isVisible();
        if (!answeredByEnter)
            clickStandardButton(modal, expected);
    });
    const int answer = ZnMessageBox::question(nullptr, QStringLiteral("Save the map?"),
                                              QStringLiteral("Zn Client"), buttons, defaultButton);

    // Counts across all buttons, so a second default button fails as well as a missing one. The
    // cast gives both sides of QCOMPARE the same type.
    QCOMPARE(int(shown.defaults.count(true)), enterAnswers ? 1 : 0);
    QCOMPARE(answeredByEnter, enterAnswers);
    QCOMPARE(answer, expected);
}

void tst_ZnMessageBox::centredOnParent()
{
    QWidget parent;
    parent.setGeometry(60, 80, 640, 420);
    parent.show();
    // The parent has to be on screen first, so that its frame geometry is the one the box is
    // centred on.
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    Shown shown;
    TestSupport::whenModalShown([&](QWidget* modal) {
        shown = read(modal);
        clickStandardButton(modal, s_ok);
    });
    QCOMPARE(ZnMessageBox::information(&parent, QStringLiteral("Saved."),
                                       QStringLiteral("Zn Client"), s_ok, s_ok),
             s_ok);

    // Centres are whole pixels and get rounded: an area starting at 60 and 640 wide has its centre
    // at 379. The sum of both offsets may therefore reach 2, so (1, -1) passes and (2, 1) fails.
    const QPoint offset = shown.geometry.center() - parent.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("box centre off by %1,%2").arg(offset.x()).arg(offset.y())));
}

void tst_ZnMessageBox::centredOnScreenWithoutParent()
{
    Shown shown;
    TestSupport::whenModalShown([&](QWidget* modal) {
        shown = read(modal);
        clickStandardButton(modal, s_ok);
    });
    ZnMessageBox::information(nullptr, QStringLiteral("Saved."), QStringLiteral("Zn Client"), s_ok,
                              s_ok);

    // The available area leaves out parts reserved by the desktop, such as a task bar, so its
    // centre can differ from that of the full screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = shown.geometry.center() - screen.center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("box centre off by %1,%2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(tst_ZnMessageBox)
#include "tst_znmessagebox.moc"
