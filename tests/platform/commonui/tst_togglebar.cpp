// The toggle bar: its two toggles, their signals, and where added buttons go.
#include <togglebar.h>

#include <paramsmgr.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// Checks a bar that holds a list toggle and a menu toggle at its left or right end, and takes
// further buttons beside them or at the far end. The constructor's second argument picks the
// aligned end; addButton's flags pick initial visibility and the side. Layout is judged by real
// coordinates, so those tests show the bar and wait for it to be exposed. Each test builds its own
// bar, and buttons passed to addButton become its children.
class tst_ToggleBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void togglesStartShown();
    void toggleSignals_data();
    void toggleSignals();
    void addedButtonsLayout_data();
    void addedButtonsLayout();
    void addedButtonVisibility_data();
    void addedButtonVisibility();

private:
    QTemporaryDir _dir;
};

void tst_ToggleBar::initTestCase()
{
    QVERIFY(_dir.isValid());
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    // One skin image is looked up first, so that a skin that was never rendered gives this message
    // and not a puzzling icon failure.
    QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/skin/default/images/Common/list-toggle.png")),
             "the skin is not rendered beside the test binary (build target ZnSkin)");
}

void tst_ToggleBar::togglesStartShown()
{
    ToggleBar bar(nullptr, true);
    QPushButton* list = bar.listToggleBtn();
    QPushButton* menu = bar.menuToggleBtn();
    QVERIFY(list);
    QVERIFY(menu);
    QCOMPARE(list->objectName(), QStringLiteral("listToggleBtn"));
    QCOMPARE(menu->objectName(), QStringLiteral("menuToggleBtn"));
    QVERIFY(list->isCheckable());
    QVERIFY(menu->isCheckable());
    // Both toggles start checked, which stands for shown; toggleSignals relies on this when it
    // expects false from the first click.
    QVERIFY(list->isChecked());
    QVERIFY(menu->isChecked());
    QCOMPARE(list->toolTip(), ToggleBar::tr("Show or hide the list"));
    QCOMPARE(menu->toolTip(), ToggleBar::tr("Show or hide the menu"));
    QVERIFY(!list->icon().isNull());
    QVERIFY(!menu->icon().isNull());
}

void tst_ToggleBar::toggleSignals_data()
{
    QTest::addColumn<bool>("list");
    QTest::newRow("list toggle") << true;
    QTest::newRow("menu toggle") << false;
}

void tst_ToggleBar::toggleSignals()
{
    QFETCH(bool, list);
    ToggleBar bar(nullptr, true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Both signals are watched in each row, so that a toggle reporting through the other's signal
    // is caught too.
    QSignalSpy listSpy(&bar, &ToggleBar::listToggleBtnClicked);
    QSignalSpy menuSpy(&bar, &ToggleBar::menuToggleBtnClicked);
    QPushButton* toggle = list ? bar.listToggleBtn() : bar.menuToggleBtn();
    QSignalSpy& clicked = list ? listSpy : menuSpy;
    QSignalSpy& other = list ? menuSpy : listSpy;

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // The argument is the state after the click: the toggle starts checked, so the first click
    // reports false and the second true.
    QCOMPARE(clicked.at(0).at(0).toBool(), false);
    QVERIFY(!toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).toBool(), true);
    QVERIFY(toggle->isChecked());

    QCOMPARE(other.count(), 0);
    // Set by code, not clicked: the page restoring its layout must not echo back.
    toggle->setChecked(false);
    // The second click left the toggle on, so setting it to false is a real change; the count
    // still stays at 2.
    QCOMPARE(clicked.count(), 2);
}

void tst_ToggleBar::addedButtonsLayout_data()
{
    QTest::addColumn<bool>("rightAligned");
    QTest::addColumn<bool>("beforeToggles");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("besideToggles");

    const QString list = QStringLiteral("listToggleBtn");
    const QString menu = QStringLiteral("menuToggleBtn");
    // Both right-aligned rows give the same order from left to right, so only the gap to the
    // toggles tells them apart. On the left, the far end puts a and b behind the toggles instead.
    QTest::newRow("right, before toggles")
        << true << true << QStringList{"a", "b", list, menu} << true;
    QTest::newRow("right, far end") << true << false << QStringList{"a", "b", list, menu} << false;
    QTest::newRow("left, before toggles")
        << false << true << QStringList{"a", "b", list, menu} << true;
    QTest::newRow("left, far end") << false << false << QStringList{list, menu, "a", "b"} << false;
}

void tst_ToggleBar::addedButtonsLayout()
{
    QFETCH(bool, rightAligned);
    QFETCH(bool, beforeToggles);
    QFETCH(QStringList, order);
    QFETCH(bool, besideToggles);

    ToggleBar bar(nullptr, rightAligned);
    auto a = new QPushButton(QStringLiteral("A"));
    a->setObjectName(QStringLiteral("a"));
    auto b = new QPushButton(QStringLiteral("B"));
    b->setObjectName(QStringLiteral("b"));
    bar.addButton(a, true, beforeToggles);
    bar.addButton(b, true, beforeToggles);
    // A null button must be passed over without upsetting the two already added.
    bar.addButton(nullptr, true, beforeToggles);
    QCOMPARE(a->parentWidget(), &bar);
    QCOMPARE(b->parentWidget(), &bar);

    // A width of 600 leaves the stretch far more room than the buttons need, so a far-end gap
    // exceeds 100 pixels.
    bar.resize(600, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    QList<QWidget*> widgets{a, b, bar.listToggleBtn(), bar.menuToggleBtn()};
    // Sorting by x turns the layout into the order seen on screen, which the names then spell out.
    std::sort(widgets.begin(), widgets.end(),
              [](QWidget* l, QWidget* r) { return l->x() < r->x(); });
    QStringList names;
    for (QWidget* w : widgets)
        names << w->objectName();
    QCOMPARE(names, order);

    // The toggles sit at the bar's aligned end.
    if (rightAligned)
        QVERIFY(bar.menuToggleBtn()->geometry().right() > bar.width() - 20);
    else
        QVERIFY(widgets.first()->x() < 20);

    // Beside the toggles the buttons follow each other closely; at the far end the stretch
    // lies between them and the toggles.
    const int gap = rightAligned || beforeToggles
                        ? bar.listToggleBtn()->x() - b->geometry().right()
                        : a->x() - bar.menuToggleBtn()->geometry().right();
    // The gap is measured between neighbours: from b's right edge to the list toggle where a and b
    // stand left of the toggles, and from the menu toggle's right edge to a where they stand
    // right. Up to 20 pixels is normal spacing; over 100 can only be the stretch.
    if (besideToggles)
        QVERIFY2(gap <= 20, qPrintable(QString::number(gap)));
    else
        QVERIFY2(gap > 100, qPrintable(QString::number(gap)));
}

void tst_ToggleBar::addedButtonVisibility_data()
{
    QTest::addColumn<bool>("visible");
    QTest::newRow("visible") << true;
    QTest::newRow("hidden") << false;
}

void tst_ToggleBar::addedButtonVisibility()
{
    QFETCH(bool, visible);
    ToggleBar bar(nullptr, true);
    auto button = new QPushButton(QStringLiteral("Save"));
    bar.addButton(button, visible, true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Pending events are handled first, so a button that is to stay hidden would be caught if the
    // bar's showing made it appear late.
    QCoreApplication::processEvents();
    QCOMPARE(button->isVisible(), visible);
    QVERIFY(bar.listToggleBtn()->isVisible());
    QVERIFY(bar.menuToggleBtn()->isVisible());

    // The page shows it later, e.g. in the edit state; it then takes its place.
    button->setVisible(true);
    QVERIFY(button->isVisible());
    // The layout is redone through a posted event, so the position is polled: right after
    // setVisible the button may still have its old geometry.
    QTRY_VERIFY(button->geometry().right() < bar.listToggleBtn()->x());
}

QTEST_MAIN(tst_ToggleBar)
#include "tst_togglebar.moc"
