// The page base: its tab description defaults and its part as a page element of the client.
#include <znpage.h>

#include <testsupport.h>

#include <QtTest>

namespace {

// A page that describes its tab, as the client's pages do.
class TitledPage : public ZnPage
{
public:
    // Starts from the base's data and changes two fields, so the remaining fields keep the
    // defaults that pageDataDefaults lists.
    ZN::_PageData pageData() override
    {
        ZN::_PageData data = ZnPage::pageData();
        data.title = QStringLiteral("Electronic Map");
        data.bClosable = true;
        return data;
    }
};

} // namespace

// Checks ZnPage on its own, without a surrounding window: the values it reports untouched, what a
// subclass can change, and how it appears to code that only knows IClientUiElement.
class tst_ZnPage : public QObject
{
    Q_OBJECT

private slots:
    void pageDataDefaults();
    void pageDataIsVirtual();
    void isFrameAndPageElement();
    void stateDefaultsAndStores_data();
    void stateDefaultsAndStores();
    void notifiesAsItself();
};

void tst_ZnPage::pageDataDefaults()
{
    ZnPage page;
    const ZN::_PageData data = page.pageData();
    QCOMPARE(data.pageKind, 0);
    QVERIFY(data.title.isEmpty());
    QVERIFY(data.icon.isNull());
    QCOMPARE(data.tabOrder, 0u);
    QCOMPARE(data.shortcutKey, 0u);
    QCOMPARE(data.reserved, 0u);
    QCOMPARE(data.badgeCount, 0);
    QCOMPARE(data.bClosable, false);
    QCOMPARE(data.bDetachable, true);
    QCOMPARE(data.bShowTitle, true);
    QCOMPARE(data.bShowIcon, true);
    QCOMPARE(data.bDefaultPage, false);
}

void tst_ZnPage::pageDataIsVirtual()
{
    TitledPage titled;
    // Called through a base pointer, so the result shows that the override is reached; bDetachable
    // still true shows that the base's defaults were carried along.
    ZnPage* page = &titled;
    const ZN::_PageData data = page->pageData();
    QCOMPARE(data.title, QStringLiteral("Electronic Map"));
    QCOMPARE(data.bClosable, true);
    QCOMPARE(data.bDetachable, true);
}

void tst_ZnPage::isFrameAndPageElement()
{
    QWidget parent;
    // The parent owns the page and deletes it at the end of the test.
    auto page = new ZnPage(&parent);
    QCOMPARE(page->parentWidget(), &parent);
    QVERIFY(qobject_cast<QFrame*>(page));
    // The interface may sit at another address inside the object, so the way back goes through
    // dynamic_cast and has to arrive at the same page.
    IClientUiElement* element = page;
    QCOMPARE(dynamic_cast<ZnPage*>(element), page);
}

void tst_ZnPage::stateDefaultsAndStores_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("tab");
    QTest::newRow("edit") << int(ZN::STATE_EDIT) << int(ZN::TAB_MAIN);
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW) << int(ZN::TAB_NONE);
}

void tst_ZnPage::stateDefaultsAndStores()
{
    QFETCH(int, state);
    QFETCH(int, tab);
    ZnPage page;
    // Checked before init() because the preview row passes the same values as these defaults; only
    // the edit row shows that init() changes them.
    QCOMPARE(page.state(), ZN::STATE_PREVIEW);
    QCOMPARE(page.tab(), ZN::TAB_NONE);

    page.init(ZN::TabType(tab), ZN::StateType(state), nullptr);
    QCOMPARE(int(page.state()), state);
    QCOMPARE(int(page.tab()), tab);

    // Switching back and forth: the last state set is the one read back.
    page.setState(ZN::STATE_EDIT);
    page.setState(ZN::StateType(state));
    QCOMPARE(int(page.state()), state);
}

void tst_ZnPage::notifiesAsItself()
{
    // Has to exist before notify() is called, or the notification would go unrecorded.
    TestSupport::NotifyRecorder recorder;
    ZnPage page;
    page.notify(ZN::NOTIFY_EMAP_PROPERTY_CLEAR, nullptr);
    QCOMPARE(recorder.entries.size(), 1);
    // Both sides are compared as interface pointers, since the page notifies as an
    // IClientUiElement.
    QCOMPARE(recorder.entries.first().sender, static_cast<IClientUiElement*>(&page));
    QCOMPARE(recorder.entries.first().type, ZN::NOTIFY_EMAP_PROPERTY_CLEAR);
}

QTEST_MAIN(tst_ZnPage)
#include "tst_znpage.moc"
