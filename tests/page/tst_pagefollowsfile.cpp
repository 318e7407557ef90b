// The page on an SQLite file that another client saves into: without edits it loads the other
// client's maps; with edits it keeps them, says the maps changed elsewhere, and a save fails
// with the reason and what to do.
#include "pagefixture.h"

#include <customizemapview.h>
#include <emapstore.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

class tst_PageFollowsFile : public QObject
{
    Q_OBJECT

private slots:
    void anotherClientSaves_data();
    void anotherClientSaves();
};

void tst_PageFollowsFile::anotherClientSaves_data()
{
    QTest::addColumn<bool>("edits");

    QTest::newRow("no edits here") << false;
    QTest::newRow("edits here") << true;
}

void tst_PageFollowsFile::anotherClientSaves()
{
    QFETCH(bool, edits);

    PageFixture f;
    QVERIFY(f.channelsRead);
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    f.page->switchMapView(f.hq);
    if (edits)
        f.floor->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Mine"));
    auto label = f.child<QLabel>("changedElsewhereLabel");
    QVERIFY(label && !label->isVisible());

    // Another client on the same file.
    EMapTree other;
    other.setDatabasePath(f.dir.databasePath());
    QVERIFY2(other.create(), qPrintable(other.lastError()));
    other.findNode(f.hq->guid(), EMapTreeNode::GuidRole, nullptr)
        ->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Theirs"));
    QVERIFY2(other.saveToDatabase(), qPrintable(other.lastError()));

    EMapTree* tree = znEMapTree();
    if (!edits) {
        QTRY_VERIFY_WITH_TIMEOUT(
            tree->findNode(QStringLiteral("Theirs"), EMapTreeNode::DisplayNameRole, nullptr),
            15000);
        QVERIFY(!label->isVisible());
        // The page stays on the map shown, now the reloaded node.
        QTRY_COMPARE(
            f.page->findChild<CustomizeMapView*>()->mapNode(),
            tree->findNode(QStringLiteral("Theirs"), EMapTreeNode::DisplayNameRole, nullptr));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), 15000);
    QVERIFY(f.floor);
    QCOMPARE(f.floor->name(), QStringLiteral("Mine"));

    auto frame = f.child<QWidget>("btnLayoutFrame");
    QPushButton* save = TestSupport::buttonWithText(frame, QStringLiteral("Save"));
    QVERIFY(save);
    QStringList shown;
    TestSupport::answerModals({QStringLiteral("OK")}, &shown);
    save->click();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("Save to database failed!")),
             qPrintable(shown.first()));
    QCOMPARE(tree->lastError(), EMapStore::conflictMessage());
    QVERIFY(f.floor && tree->_unsavedChanges);
}

QTEST_MAIN(tst_PageFollowsFile)
#include "tst_pagefollowsfile.moc"
