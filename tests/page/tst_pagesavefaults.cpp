// The page's Save button against a database that refuses the save: the operator is told,
// the stored maps stay as they were, the edits stay on screen, and Save again stores them.
#include "../platform/znlogic/savefixture.h"
#include "pagefixture.h"

#include <QPushButton>
#include <QTest>

#include <memory>

class tst_PageSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void failedSaveKeepsEdits_data();
    void failedSaveKeepsEdits();
};

void tst_PageSaveFaults::failedSaveKeepsEdits_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("write"); // for a failing write: which one, 0 the last
    QTest::addColumn<bool>("everyAfter");

    QTest::newRow("first write") << "write" << 1 << false;
    QTest::newRow("a middle write") << "write" << 6 << false;
    QTest::newRow("the last write") << "write" << 0 << false;
    QTest::newRow("every write from the third") << "write" << 3 << true;
    QTest::newRow("disk full") << "disk" << 0 << false;
    QTest::newRow("read-only file") << "read-only" << 0 << false;
    QTest::newRow("locked by another program") << "locked" << 0 << false;
}

void tst_PageSaveFaults::failedSaveKeepsEdits()
{
    QFETCH(QString, fault);
    QFETCH(int, write);
    QFETCH(bool, everyAfter);

    PageFixture f;
    QVERIFY(f.channelsRead);
    const QString path = f.dir.databasePath();
    QVERIFY(SaveFixture::FaultTrigger::install(path));
    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    EMapTree* tree = znEMapTree();

    std::unique_ptr<SaveFixture::ReadOnlyFile> readOnly;
    if (fault == QLatin1String("read-only")) {
        // Read-only when the client opens it (a file made read-only later stays writable
        // through the descriptor already open, as POSIX has it).
        readOnly = std::make_unique<SaveFixture::ReadOnlyFile>(path);
        if (!readOnly->ok())
            QSKIP("this file system cannot make the file read-only");
        QVERIFY(tree->create());
        f.hq =
            tree->findNode(QStringLiteral("Headquarters"), EMapTreeNode::DisplayNameRole, nullptr);
        f.floor = tree->findNode(QStringLiteral("Floor 1"), EMapTreeNode::DisplayNameRole, nullptr);
        QVERIFY(f.hq && f.floor);
    }
    f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    // Enough new channels that the save needs more room than the file has.
    for (int i = 0; i < 300; ++i)
        SaveFixture::addChannel(*tree, f.floor, QStringLiteral("g-%1").arg(i),
                                QStringLiteral("id-%1").arg(i), QStringLiteral("Camera %1").arg(i),
                                QPointF(i, -i));
    const QStringList edited = SaveFixture::snapshot(*tree);
    auto frame = f.child<QWidget>("btnLayoutFrame");
    QVERIFY(frame->isVisible());
    QPushButton* save = TestSupport::buttonWithText(frame, QStringLiteral("Save"));
    QVERIFY(save);

    QStringList shown;
    QStringList stored;
    {
        std::unique_ptr<SaveFixture::DiskFull> disk;
        std::unique_ptr<SaveFixture::WriteLock> lock;
        if (fault == QLatin1String("write")) {
            const int writes = SaveFixture::FaultTrigger::countWrites(path, tree->rootNode());
            QVERIFY(writes > 6);
            QVERIFY(SaveFixture::FaultTrigger::arm(path, write > 0 ? write : writes, everyAfter));
        } else if (fault == QLatin1String("disk")) {
            disk = std::make_unique<SaveFixture::DiskFull>(
                QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")});
            QVERIFY(disk->ok());
        } else if (fault == QLatin1String("locked")) {
            lock = std::make_unique<SaveFixture::WriteLock>(path);
            QVERIFY(lock->ok());
        }
        stored = SaveFixture::dumpDatabase(path);
        TestSupport::answerModals({QStringLiteral("OK")}, &shown);
        save->click();
    }
    readOnly.reset();
    // The box says why, in the tree's words.
    QVERIFY(!tree->lastError().isEmpty());
    QCOMPARE(shown,
             QStringList{QStringLiteral("Save to database failed!\n\n") + tree->lastError()});
    QCOMPARE(SaveFixture::dumpDatabase(path), stored);
    QVERIFY(SaveFixture::FaultTrigger::disarm(path));
    QCOMPARE(SaveFixture::snapshot(*tree), edited);
    QVERIFY(tree->_unsavedChanges);
    QVERIFY(frame->isVisible());

    // The fault is gone: the same button saves the same edits.
    shown.clear();
    TestSupport::answerModals({QStringLiteral("OK")}, &shown);
    save->click();
    QCOMPARE(shown, QStringList{QStringLiteral("Save to database successfully.")});
    QVERIFY(!frame->isVisible());
    QVERIFY(!tree->_unsavedChanges);
    QCOMPARE(SaveFixture::storedTree(path), edited);
}

QTEST_MAIN(tst_PageSaveFaults)
#include "tst_pagesavefaults.moc"
