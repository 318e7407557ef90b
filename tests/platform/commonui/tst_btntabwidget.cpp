// The button tab widget: adding tabs, the current tab, clicking, hiding tabs.
#include <btntabwidget.h>

#include <paramsmgr.h>
#include <skinmgr.h>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Exercises a widget whose buttons and stacked pages must agree on one current tab, whether the
// change comes from a click, from code or from hiding a tab. Before each test and data row, init
// builds and shows a widget with three tabs; cleanup destroys it and drops the skin override.
// Tests of an empty widget or another skin build their own instead. The raw pointers in _pages
// refer to pages parented inside the widget, so they are valid only while _tabs holds it.
class tst_BtnTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addTabs();
    void minimumWidthFollowsSkin_data();
    void minimumWidthFollowsSkin();
    void clickingButtonMakesTabCurrent_data();
    void clickingButtonMakesTabCurrent();
    void setCurrenTab_data();
    void setCurrenTab();
    void hidingTabs_data();
    void hidingTabs();
    void showingTabAgain();

private:
    QTemporaryDir _dir;
    std::unique_ptr<BtnTabWidget> _tabs;
    QList<QWidget*> _pages;
};

void tst_BtnTabWidget::initTestCase()
{
    QVERIFY(_dir.isValid());
    // Set before init builds the first widget, and pointing into a temporary directory that is
    // removed with the test object.
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
}

void tst_BtnTabWidget::init()
{
    _tabs = std::make_unique<BtnTabWidget>();
    _pages.clear();
    const QStringList titles{QStringLiteral("Maps"), QStringLiteral("Channels"),
                             QStringLiteral("Alarms")};
    for (const QString& title : titles) {
        auto page = new QLabel(title);
        _pages << page;
        // The page is already in the list, so the expected index is the list's size less one: 0
        // for the first, 2 for the third.
        QCOMPARE(_tabs->addTab(title, QStringLiteral("tabBtn"), page, 60), int(_pages.size()) - 1);
    }
    _tabs->resize(400, 300);
    _tabs->show();
    // The window must really be exposed, since later checks rely on isVisible and on mouse clicks
    // reaching the buttons.
    QVERIFY(QTest::qWaitForWindowExposed(_tabs.get()));
}

void tst_BtnTabWidget::cleanup()
{
    // The widget goes before the skin is reloaded. The override is undone here and not in the
    // test, because a failed check leaves a test early.
    _tabs.reset();
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), QVariant());
    znSkinMgr()->reload();
}

void tst_BtnTabWidget::addTabs()
{
    BtnTabWidget tabs;
    // The spy is attached while the widget is empty, so that it catches the signal of the very
    // first tab.
    QSignalSpy changed(&tabs, &BtnTabWidget::currentChanged);
    QCOMPARE(tabs.count(), 0);
    QCOMPARE(tabs.currentIndex(), -1);
    // An index without a tab gives null and not an error; with two tabs, 2 and -1 are checked the
    // same way below.
    QVERIFY(!tabs.tabButton(0));
    QVERIFY(!tabs.widget(0));

    auto first = new QLabel(QStringLiteral("first"));
    QCOMPARE(tabs.addTab(QStringLiteral("Maps"), QStringLiteral("mapsTabBtn"), first, 60), 0);
    QCOMPARE(tabs.addTab(QStringLiteral("Channels"), QStringLiteral("channelsTabBtn"), nullptr, 60),
             1);
    QCOMPARE(tabs.count(), 2);
    // The first tab added becomes current, and says so once.
    QCOMPARE(tabs.currentIndex(), 0);
    // Adding the second tab must not signal, as the current tab stays 0.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 0);

    QCOMPARE(tabs.widget(0), first);
    QCOMPARE(first->parentWidget()->parentWidget(), &tabs); // in the widget's stack
    QVERIFY(tabs.widget(1));                                // an empty page stands in for null
    QPushButton* button = tabs.tabButton(0);
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Maps"));
    QCOMPARE(button->objectName(), QStringLiteral("mapsTabBtn"));
    QCOMPARE(tabs.tabButton(1)->objectName(), QStringLiteral("channelsTabBtn"));
    QVERIFY(button->isCheckable());
    QVERIFY(button->isChecked());
    QVERIFY(!tabs.tabButton(1)->isChecked());
    QVERIFY(!tabs.tabButton(2));
    QVERIFY(!tabs.tabButton(-1));
    QVERIFY(!tabs.widget(-1));
}

void tst_BtnTabWidget::minimumWidthFollowsSkin_data()
{
    QTest::addColumn<bool>("fourK");
    QTest::addColumn<int>("expected");
    // The same request of 90 pixels gives 90 on the default skin and twice that, 180, on the 4K
    // one.
    QTest::newRow("default skin") << false << 90;
    QTest::newRow("4K skin") << true << 180;
}

void tst_BtnTabWidget::minimumWidthFollowsSkin()
{
    QFETCH(bool, fourK);
    QFETCH(int, expected);
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), fourK);
    // The override and the reload come before the widget is built, so that addTab works out the
    // minimum width with the new skin.
    znSkinMgr()->reload();
    BtnTabWidget tabs;
    tabs.addTab(QStringLiteral("Maps"), QStringLiteral("tabBtn"), nullptr, 90);
    QCOMPARE(tabs.tabButton(0)->minimumWidth(), expected);
}

void tst_BtnTabWidget::clickingButtonMakesTabCurrent_data()
{
    QTest::addColumn<int>("index");
    // Tab 0 has no row: it is current from the start, so clicking it would not signal a change.
    QTest::newRow("second") << 1;
    QTest::newRow("third") << 2;
}

void tst_BtnTabWidget::clickingButtonMakesTabCurrent()
{
    QFETCH(int, index);
    QSignalSpy changed(_tabs.get(), &BtnTabWidget::currentChanged);
    QTest::mouseClick(_tabs->tabButton(index), Qt::LeftButton);
    QCOMPARE(_tabs->currentIndex(), index);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), index);
    QVERIFY(_pages.at(index)->isVisible());
    // The page shown by init must give way; index is 1 or 2 here, so page 0 can never be the right
    // one.
    QVERIFY(!_pages.at(0)->isVisible());
    // Exclusive: only the current tab's button is checked.
    for (int i = 0; i < _tabs->count(); ++i)
        QCOMPARE(_tabs->tabButton(i)->isChecked(), i == index);

    // Clicking the current tab again changes nothing.
    QTest::mouseClick(_tabs->tabButton(index), Qt::LeftButton);
    QCOMPARE(_tabs->currentIndex(), index);
    // A lone checkable button would switch off on the second click; the current tab's button has
    // to stay checked.
    QVERIFY(_tabs->tabButton(index)->isChecked());
    QCOMPARE(changed.count(), 1);
}

void tst_BtnTabWidget::setCurrenTab_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    QTest::newRow("valid") << 2 << 2;
    QTest::newRow("first") << 0 << 0;
    // Invalid indexes expect 1, the tab chosen before the call, because they must leave it alone.
    QTest::newRow("negative") << -1 << 1;
    QTest::newRow("one past the end") << 3 << 1;
    QTest::newRow("far out") << 99 << 1;
}

void tst_BtnTabWidget::setCurrenTab()
{
    QFETCH(int, index);
    QFETCH(int, expected);
    // Starting from tab 1 makes index 0 a real change. The spy comes after this call, so the
    // preparation is not counted.
    _tabs->setCurrenTab(1);
    QSignalSpy changed(_tabs.get(), &BtnTabWidget::currentChanged);
    _tabs->setCurrenTab(index);
    QCOMPARE(_tabs->currentIndex(), expected);
    // An expected 1 means the call was ignored, so no signal; both valid rows move away from 1 and
    // signal once.
    QCOMPARE(changed.count(), expected == 1 ? 0 : 1);
    QVERIFY(_tabs->tabButton(expected)->isChecked());
    QVERIFY(_pages.at(expected)->isVisible());
}

void tst_BtnTabWidget::hidingTabs_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("expected");

    // Hiding the middle tab falls back to the one before it, while hiding tab 0 moves on to tab 1.
    QTest::newRow("hide current middle") << 1 << QList<int>{1} << 0;
    QTest::newRow("hide current first") << 0 << QList<int>{0} << 1;
    QTest::newRow("hide other") << 2 << QList<int>{0} << 2;
    // Hiding 0 leaves the current tab 2 alone; hiding 2 then leaves tab 1 as the single choice.
    QTest::newRow("hide first then current") << 2 << QList<int>{0, 2} << 1;
    // With each tab hidden in turn the current one moves from 0 to 1 to 2. Hiding 2 leaves nothing
    // to move to, so it stays current although hidden.
    QTest::newRow("hide all keeps last current") << 0 << QList<int>{0, 1, 2} << 2;
    QTest::newRow("out of range ignored") << 1 << QList<int>{-1, 5} << 1;
}

void tst_BtnTabWidget::hidingTabs()
{
    QFETCH(int, current);
    QFETCH(QList<int>, hidden);
    QFETCH(int, expected);

    _tabs->setCurrenTab(current);
    QCOMPARE(_tabs->currentIndex(), current);
    for (int index : hidden)
        _tabs->setTabVisible(index, false);

    QCOMPARE(_tabs->currentIndex(), expected);
    QVERIFY(_tabs->tabButton(expected)->isChecked());
    for (int i = 0; i < _tabs->count(); ++i) {
        const bool shouldShow = !hidden.contains(i);
        QCOMPARE(_tabs->isTabVisible(i), shouldShow);
        QCOMPARE(_tabs->tabButton(i)->isVisible(), shouldShow);
    }
    // A hidden tab cannot be made current.
    if (!hidden.isEmpty() && hidden.first() >= 0 && hidden.first() != expected) {
        // In "hide other", tab 0 is hidden and tab 2 must stay current. The out-of-range row never
        // gets here, as its first entry is -1.
        _tabs->setCurrenTab(hidden.first());
        QCOMPARE(_tabs->currentIndex(), expected);
    }
}

void tst_BtnTabWidget::showingTabAgain()
{
    _tabs->setTabVisible(2, false);
    QVERIFY(!_tabs->tabButton(2)->isVisible());
    _tabs->setTabVisible(2, true);
    QVERIFY(_tabs->tabButton(2)->isVisible());
    // Showing a tab again does not select it; it can merely be clicked once more.
    QCOMPARE(_tabs->currentIndex(), 0);
    QTest::mouseClick(_tabs->tabButton(2), Qt::LeftButton);
    QCOMPARE(_tabs->currentIndex(), 2);
}

QTEST_MAIN(tst_BtnTabWidget)
#include "tst_btntabwidget.moc"
