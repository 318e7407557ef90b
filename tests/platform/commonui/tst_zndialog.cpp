// The client's dialog: its title bar, closing it, its content and moving it by the title bar.
#include <zndialog.h>

#include <testsupport.h>

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Puts ZnDialog through its paces as a real window and compares what callers and the user would
// see. Each test builds its own dialog on the stack, so no state passes from one test to the next.
// Closing and dragging are data driven: the function ending in _data fills a table, and the test
// of the same name runs once per row. Where exec() blocks, the step that ends the dialog has to be
// scheduled before the call. Where positions or geometry matter, the dialog is shown and exposed
// first.
class tst_ZnDialog : public QObject
{
    Q_OBJECT

private slots:
    void framelessWithTitleBar();
    void titleText();
    void closingRejects_data();
    void closingRejects();
    void contentIsInstalledAndReplaced();
    void nullContentRemovesContent();
    void dragMovesDialog_data();
    void dragMovesDialog();
};

void tst_ZnDialog::framelessWithTitleBar()
{
    ZnDialog dialog;
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    // The type is compared after masking because the value of Qt::Dialog contains the bit of
    // Qt::Window; a plain bit test would also accept other window types.
    QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    // The accessors must return the very widgets found under these object names, so renaming an
    // object breaks this test even if the accessor still works.
    QCOMPARE(dialog.titleBar(), dialog.findChild<QFrame*>(QStringLiteral("dialogTitleBar")));
    QCOMPARE(dialog.titleLabel(), dialog.findChild<QLabel*>(QStringLiteral("dialogTitleText")));
    QCOMPARE(dialog.closeButton(),
             dialog.findChild<QPushButton*>(QStringLiteral("dialogCloseBtn")));
    QCOMPARE(dialog.titleLabel()->parentWidget(), dialog.titleBar());
    QCOMPARE(dialog.closeButton()->parentWidget(), dialog.titleBar());
    // Enter must never close a dialog through its close button.
    QVERIFY(!dialog.closeButton()->autoDefault());
}

void tst_ZnDialog::titleText()
{
    ZnDialog dialog;
    QVERIFY(dialog.titleText().isEmpty());
    dialog.setTitleText(QStringLiteral("Add Map"));
    QCOMPARE(dialog.titleText(), QStringLiteral("Add Map"));
    QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("Add Map"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Map"));
    // Text that looks like markup must come back unchanged, and the label must be fixed to plain
    // text, as automatic detection would render it in bold and drop the tags.
    dialog.setTitleText(QStringLiteral("<b>Rename</b>"));
    QCOMPARE(dialog.titleText(), QStringLiteral("<b>Rename</b>"));
    QCOMPARE(dialog.titleLabel()->textFormat(), Qt::PlainText);
}

void tst_ZnDialog::closingRejects_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("close button") << QStringLiteral("closeButton");
}

void tst_ZnDialog::closingRejects()
{
    QFETCH(QString, how);
    ZnDialog dialog;
    dialog.setTitleText(QStringLiteral("Question"));
    auto layout = new QVBoxLayout;
    auto ok = new QPushButton(QStringLiteral("OK"));
    // The content offers a real way to accept, so a count of zero on accepted further down means
    // that neither closing path ended up on this button.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok);
    dialog.setContentLayout(layout);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    QWidget* seen = nullptr;
    // Registered before exec(), which does not return until the dialog is closed. The lambda may
    // capture locals by reference because they all outlive that call.
    TestSupport::whenModalShown([&](QWidget* modal) {
        seen = modal;
        if (how == QLatin1String("escape"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    });
    const int result = dialog.exec();

    // If the callback never ran, seen is still null and the comparison fails here.
    QCOMPARE(seen, &dialog);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(!dialog.isVisible());
}

void tst_ZnDialog::contentIsInstalledAndReplaced()
{
    ZnDialog dialog;
    dialog.setTitleText(QStringLiteral("Content"));
    auto first = new QVBoxLayout;
    // QPointer turns null when the label is destroyed, which makes its deletion visible later
    // without touching freed memory.
    QPointer<QLabel> firstLabel = new QLabel(QStringLiteral("first"));
    first->addWidget(firstLabel);
    dialog.setContentLayout(first);
    QVERIFY(dialog.contentWidget());
    QCOMPARE(dialog.contentWidget()->layout(), first);
    // The label was created without a parent; installing the layout must have brought it into the
    // dialog's widget tree.
    QCOMPARE(firstLabel->window(), &dialog);

    auto second = new QVBoxLayout;
    auto secondLabel = new QLabel(QStringLiteral("second"));
    second->addWidget(secondLabel);
    dialog.setContentLayout(second);
    // The earlier content went away with its widgets.
    QVERIFY(firstLabel.isNull());
    QCOMPARE(dialog.contentWidget()->layout(), second);
    // The empty name matches labels of any name, so a label left over from the first content would
    // raise the count to 3.
    QCOMPARE(dialog.findChildren<QLabel*>(QString(), Qt::FindChildrenRecursively).size(),
             2); // the title text and the second label

    // Layouts give widgets their final geometry when the window is shown, so positions are only
    // compared after the exposure.
    dialog.resize(320, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(secondLabel->isVisible());
    // The content sits under the title bar, not over it.
    const QPoint labelTop = secondLabel->mapTo(&dialog, QPoint(0, 0));
    QVERIFY2(labelTop.y() > dialog.titleBar()->geometry().bottom(),
             qPrintable(QStringLiteral("label at %1, title bar ends at %2")
                            .arg(labelTop.y())
                            .arg(dialog.titleBar()->geometry().bottom())));
}

void tst_ZnDialog::nullContentRemovesContent()
{
    ZnDialog dialog;
    auto layout = new QVBoxLayout;
    QPointer<QLabel> label = new QLabel(QStringLiteral("gone"));
    layout->addWidget(label);
    dialog.setContentLayout(layout);
    dialog.setContentLayout(nullptr);
    QVERIFY(label.isNull());
    QVERIFY(!dialog.contentWidget());
}

void tst_ZnDialog::dragMovesDialog_data()
{
    QTest::addColumn<QString>("grab");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QList<QPoint>>("steps");
    QTest::addColumn<QPoint>("expectedMove");

    // Steps are offsets from the grabbed point, one mouse move each, and expectedMove is their
    // sum: (30, 10) and then (-50, 25) must leave the dialog at (-20, 35) from its start.
    QTest::newRow("title bar, one step") << QStringLiteral("bar") << Qt::LeftButton
                                         << QList<QPoint>{QPoint(57, 33)} << QPoint(57, 33);
    QTest::newRow("title bar, two steps")
        << QStringLiteral("bar") << Qt::LeftButton << QList<QPoint>{QPoint(30, 10), QPoint(-50, 25)}
        << QPoint(-20, 35);
    QTest::newRow("title text") << QStringLiteral("text") << Qt::LeftButton
                                << QList<QPoint>{QPoint(-40, 60)} << QPoint(-40, 60);
    QTest::newRow("right button does not drag") << QStringLiteral("bar") << Qt::RightButton
                                                << QList<QPoint>{QPoint(57, 33)} << QPoint(0, 0);
}

void tst_ZnDialog::dragMovesDialog()
{
    QFETCH(QString, grab);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QList<QPoint>, steps);
    QFETCH(QPoint, expectedMove);

    ZnDialog dialog;
    dialog.setTitleText(QStringLiteral("Drag me"));
    dialog.resize(300, 160);
    dialog.move(200, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The window system may apply the position late, so the test waits for it before it takes
    // start as the reference.
    QTRY_COMPARE(dialog.pos(), QPoint(200, 150));

    QWidget* target = grab == QLatin1String("text") ? static_cast<QWidget*>(dialog.titleLabel())
                                                    : dialog.titleBar();
    // Points are in the target's own coordinates; 150 is half of the dialog's width of 300.
    const QPoint press = grab == QLatin1String("text") ? QPoint(20, 10) : QPoint(150, 12);
    const QPoint start = dialog.pos();
    QTest::mousePress(target, button, Qt::NoModifier, press);
    QPoint moved(0, 0);
    for (const QPoint& step : steps) {
        // Relative to the target where it is now: the target travels with the dialog, so
        // press + step lies step further than the point that was grabbed.
        QTest::mouseMove(target, press + step);
        // For the right button moved stays at (0, 0), so the check below demands after each step
        // that the dialog has not moved.
        if (button == Qt::LeftButton)
            moved += step;
        QTRY_COMPARE(dialog.pos(), start + moved);
    }
    // The dialog has caught up with the cursor by now, so this point lies one more step away from
    // the grabbed one. The release itself must not move the dialog: with the single step (57, 33)
    // the total stays (57, 33).
    QTest::mouseRelease(target, button, Qt::NoModifier, press + steps.last());

    QTRY_COMPARE(dialog.pos(), start + expectedMove);
    // After the release a move without a button leaves the dialog where it is.
    const QPoint afterDrag = dialog.pos();
    QTest::mouseMove(target, press + QPoint(80, 80));
    // QCOMPARE does not wait, so pending events are handled first to give an unwanted move the
    // chance to show.
    QCoreApplication::processEvents();
    QCOMPARE(dialog.pos(), afterDrag);
}

QTEST_MAIN(tst_ZnDialog)
#include "tst_zndialog.moc"
