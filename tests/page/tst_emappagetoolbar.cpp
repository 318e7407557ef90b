// The page toolbar: button visibility by state, the command records it sends, the toggles.
#include <emappagetoolbar.h>
#include <testsupport.h>
#include <togglebar.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Works on a toolbar alone, without a page around it. Clicks are real mouse clicks on the buttons,
// and what the toolbar sends out is caught by a recorder or by signal spies.
class tst_EMapPageToolBar : public QObject
{
    Q_OBJECT

private slots:
    void initShowsDeleteButtonsWhenEditing_data();
    void initShowsDeleteButtonsWhenEditing();
    void buttonsSendCommands_data();
    void buttonsSendCommands();
    void togglesAreRelayed();
    void buttonsHaveNoTextButTooltips();
};

namespace {
// Finds a button by object name and returns null when there is none, so a renamed button shows up
// in these tests.
QPushButton* button(EMapPageToolBar& bar, const QString& name)
{
    return bar.findChild<QPushButton*>(name);
}
} // namespace

void tst_EMapPageToolBar::initShowsDeleteButtonsWhenEditing_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("deleteVisible");
    QTest::newRow("edit") << 1 << true;
    QTest::newRow("preview") << 0 << false;
    // A state that is neither edit nor preview: the delete buttons belong to the edit state only,
    // not to everything except preview.
    QTest::newRow("another state") << 5 << false;
}

void tst_EMapPageToolBar::initShowsDeleteButtonsWhenEditing()
{
    QFETCH(int, state);
    QFETCH(bool, deleteVisible);
    EMapPageToolBar bar;
    // isVisible() is true only when the parents are shown as well, so without this the checks
    // below would fail for every button.
    bar.show();
    bar.init(ZN::TAB_MAIN, static_cast<ZN::StateType>(state), nullptr);
    QVERIFY(button(bar, QStringLiteral("previewBtn"))->isVisible());
    QVERIFY(button(bar, QStringLiteral("editBtn"))->isVisible());
    QCOMPARE(button(bar, QStringLiteral("deleteMapBtn"))->isVisible(), deleteVisible);
    QCOMPARE(button(bar, QStringLiteral("deleteItemBtn"))->isVisible(), deleteVisible);
}

void tst_EMapPageToolBar::buttonsSendCommands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("startEditing");
    QTest::addColumn<bool>("deleteVisibleAfter");

    QTest::newRow("preview") << "previewBtn" << int(CmdPreviewEMap) << true << false;
    QTest::newRow("edit") << "editBtn" << int(CmdSettingEMap) << false << true;
    // The edit button is no toggle: pressed while editing it sends its command again and the
    // delete buttons stay.
    QTest::newRow("edit while editing") << "editBtn" << int(CmdSettingEMap) << true << true;
    QTest::newRow("delete map") << "deleteMapBtn" << int(CmdDeleteEMap) << true << true;
    QTest::newRow("delete item") << "deleteItemBtn" << int(CmdDeleteEMapItem) << true << true;
}

void tst_EMapPageToolBar::buttonsSendCommands()
{
    QFETCH(QString, name);
    QFETCH(int, command);
    QFETCH(bool, startEditing);
    QFETCH(bool, deleteVisibleAfter);

    EMapPageToolBar bar;
    bar.show();
    bar.init(ZN::TAB_MAIN, startEditing ? ZN::STATE_EDIT : ZN::STATE_PREVIEW, nullptr);
    TestSupport::NotifyRecorder recorder;
    QList<QList<qint32>> records;
    // In rows that start in preview the expected value is this same false; reading records.first()
    // below makes sure that the callback ran at all.
    bool deleteVisibleDuringNotify = false;
    recorder.onDeliver = [&](IClientUiElement*, const ZN::_NOTIFY_PARAM* param) {
        // The fields are copied out while the notification is being delivered, so nothing here
        // depends on how long the sender keeps its record.
        const auto r = static_cast<const EMapToolBarCommand*>(param->data);
        records.append({r->command, r->param1, r->param2, r->param3, r->param4, r->param5});
        deleteVisibleDuringNotify = button(bar, QStringLiteral("deleteMapBtn"))->isVisible();
    };

    QTest::mouseClick(button(bar, name), Qt::LeftButton);
    QCOMPARE(recorder.entries.size(), 1);
    QCOMPARE(recorder.entries.first().type, ZN::NOTIFY_TOOLBAR_COMMAND);
    QCOMPARE(recorder.entries.first().sender, static_cast<IClientUiElement*>(&bar));
    // Exactly the command, with all five parameters zero.
    QCOMPARE(records.first(), (QList<qint32>{command, 0, 0, 0, 0, 0}));
    // The visibility changes only after the notification returned.
    QCOMPARE(deleteVisibleDuringNotify, startEditing);
    // In the "edit" row, for example, the delete buttons are still hidden while the listener runs
    // and visible once the click returns. A listener must not expect the new look yet.
    QCOMPARE(button(bar, QStringLiteral("deleteMapBtn"))->isVisible(), deleteVisibleAfter);
    QCOMPARE(button(bar, QStringLiteral("deleteItemBtn"))->isVisible(), deleteVisibleAfter);
}

void tst_EMapPageToolBar::togglesAreRelayed()
{
    EMapPageToolBar bar;
    auto toggles = bar.findChild<ToggleBar*>();
    QVERIFY(toggles);
    QSignalSpy list(&bar, &EMapPageToolBar::listToggleClicked);
    QSignalSpy menu(&bar, &EMapPageToolBar::menuToggleClicked);
    toggles->listToggleBtn()->click();
    toggles->listToggleBtn()->click();
    toggles->menuToggleBtn()->click();
    QCOMPARE(list.count(), 2);
    // Both toggles start switched on, so the first click reports false and the second true.
    QCOMPARE(list.at(0).at(0).toBool(), false);
    QCOMPARE(list.at(1).at(0).toBool(), true);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toBool(), false);
}

void tst_EMapPageToolBar::buttonsHaveNoTextButTooltips()
{
    EMapPageToolBar bar;
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("previewBtn"), QStringLiteral("Preview Map")},
        {QStringLiteral("editBtn"), QStringLiteral("Edit Map")},
        {QStringLiteral("deleteMapBtn"), QStringLiteral("Delete Map")},
        {QStringLiteral("deleteItemBtn"), QStringLiteral("Delete Item")}};
    for (const auto& e : expected) {
        QPushButton* b = button(bar, e.first);
        QVERIFY(b);
        // Without text the tooltip is the button's only wording, so it is compared literally.
        QVERIFY(b->text().isEmpty());
        QCOMPARE(b->toolTip(), e.second);
        // property() gives an invalid value for a name that was never set, which reads as an empty
        // string and fails here.
        QCOMPARE(b->property("buttonType").toString(), QStringLiteral("typeToolBtn"));
    }
}

QTEST_MAIN(tst_EMapPageToolBar)
#include "tst_emappagetoolbar.moc"
