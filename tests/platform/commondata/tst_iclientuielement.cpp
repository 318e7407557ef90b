// The page-element base: stored state and synchronous delivery through the process sink.
#include <iclientuielement.h>
#include <testsupport.h>

#include <QTest>

// Checks the element base in three separate steps: the state and tab it stores, delivery of
// notifications to a recording sink, and silence when no sink is set. The sink is static, so
// elements share it and a test that removes it has to put it back. Delivery is synchronous, which
// is why results are read straight after notify. No application object or event loop is created.
class tst_IClientUiElement : public QObject
{
    Q_OBJECT

private slots:
    void keepsState();
    void deliversThroughSink();
    void withoutSinkNothingHappens();
};

void tst_IClientUiElement::keepsState()
{
    IClientUiElement element;
    QCOMPARE(element.state(), ZN::STATE_PREVIEW);
    element.init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    QCOMPARE(element.state(), ZN::STATE_EDIT);
    QCOMPARE(element.tab(), ZN::TAB_MAIN);
    // The state is kept as given: 7 goes in through a cast and must come out as the same number.
    element.setState(static_cast<ZN::StateType>(7));
    QCOMPARE(int(element.state()), 7);
    QVERIFY(element.preSetState(ZN::STATE_EDIT));
    QVERIFY(element.preSetTab(ZN::TAB_MAIN));
}

void tst_IClientUiElement::deliversThroughSink()
{
    IClientUiElement element;
    TestSupport::NotifyRecorder recorder;
    int seenInside = 0;
    int payload = 42;
    // The record lives only during delivery: read it there.
    recorder.onDeliver = [&](IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param) {
        // A failed comparison here returns from the lambda alone; seenInside then stays 0, so the
        // check after notify fails as well.
        QCOMPARE(sender, &element);
        seenInside = *static_cast<const int*>(param->data);
    };

    element.notify(ZN::NOTIFY_EMAP_NODE_SELECTED, &payload);
    QCOMPARE(seenInside, 42);
    QCOMPARE(recorder.entries.size(), 1);
    QCOMPARE(recorder.entries.first().type, ZN::NOTIFY_EMAP_NODE_SELECTED);

    const ZN::_NOTIFY_PARAM param{ZN::NOTIFY_MENU_TOGGLE,
                                  reinterpret_cast<const void*>(quintptr(1))};
    // The callback has to go first: it would read the data pointer as an int, and here that
    // pointer is the bare number 1.
    recorder.onDeliver = nullptr;
    element.notify(&param);
    QCOMPARE(recorder.count(ZN::NOTIFY_MENU_TOGGLE), 1);
    QCOMPARE(quintptr(recorder.entries.last().data), quintptr(1));
}

void tst_IClientUiElement::withoutSinkNothingHappens()
{
    // The displaced sink is returned by the setter and restored at the end, since it is shared
    // beyond this test.
    IClientNotifySink* previous = IClientUiElement::setNotifySink(nullptr);
    IClientUiElement element;
    element.notify(ZN::NOTIFY_EMAP_OPEN_MAP, nullptr); // must not crash
    element.notify(nullptr);
    QCOMPARE(IClientUiElement::notifySink(), static_cast<IClientNotifySink*>(nullptr));
    IClientUiElement::setNotifySink(previous);
}

QTEST_APPLESS_MAIN(tst_IClientUiElement)
#include "tst_iclientuielement.moc"
