// Saves that fail part-way: any write statement, a full disk, a locked database, whether the
// save rewrites the tree or writes only what changed. The file keeps exactly what it held, the
// edits stay in memory, and a retry saves them.
#include "savefixture.h"
#include "treefixture.h"

#include <paramsmgr.h>

#include <QTest>

#include <memory>

using namespace SaveFixture;

class tst_SaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyWriteStatementFailing_data();
    void everyWriteStatementFailing();
    void fullDisk_data();
    void fullDisk();
    void lockedDatabase_data();
    void lockedDatabase();

private:
    // A stored tree (built under the chosen journal) and an editing session on it.
    // small: a few edits, which the save writes row by row; else a session's edits and every
    // node renamed, which rewrites the tree.
    void _start(bool rollbackJournal, int channelsPerMap, bool small = false);
    static void _edit(EMapTree& tree, bool small);
    void _checkUntouched(const QStringList& stored, const QStringList& edited);

    TestSupport::TempDir* _dir = nullptr;
    std::unique_ptr<RollbackJournalOnly> _noWal;
    std::unique_ptr<EMapTree> _tree;
};

void tst_SaveFaults::init()
{
    _dir = new TestSupport::TempDir;
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 50);
}

void tst_SaveFaults::cleanup()
{
    _tree.reset();
    _noWal.reset();
    znParamsMgr()->clearOverrides();
    delete _dir;
    _dir = nullptr;
}

void tst_SaveFaults::_start(bool rollbackJournal, int channelsPerMap, bool small)
{
    if (rollbackJournal)
        _noWal = std::make_unique<RollbackJournalOnly>();
    {
        EMapTree tree;
        tree.setDatabasePath(_dir->databasePath());
        QVERIFY(tree.create());
        buildTree(tree, 1, 2, channelsPerMap);
        QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    }
    QCOMPARE(journalMode(_dir->databasePath()),
             QString::fromLatin1(rollbackJournal ? "delete" : "wal"));
    _tree = std::make_unique<EMapTree>();
    _tree->setDatabasePath(_dir->databasePath());
    QVERIFY(_tree->create());
    _edit(*_tree, small);
    TreeFixture::flushDeletes();
    QVERIFY(_tree->_unsavedChanges);
}

void tst_SaveFaults::_edit(EMapTree& tree, bool small)
{
    if (small) {
        smallEdit(tree, 1);
        return;
    }
    edit(tree, 1);
    for (EMapTreeNode* node : allNodes(tree))
        node->setData(EMapTreeNode::DisplayNameRole, node->name() + QStringLiteral(" w"));
}

// After a failed save: the file as it was, the edits still in memory.
void tst_SaveFaults::_checkUntouched(const QStringList& stored, const QStringList& edited)
{
    QCOMPARE(dumpDatabase(_dir->databasePath()), stored);
    QCOMPARE(integrityCheck(_dir->databasePath()), QStringLiteral("ok"));
    QCOMPARE(snapshot(*_tree), edited);
    QVERIFY(_tree->_unsavedChanges);
    QVERIFY2(_tree->lastError().contains(QStringLiteral("not saved")),
             qPrintable(_tree->lastError()));
}

void tst_SaveFaults::everyWriteStatementFailing_data()
{
    QTest::addColumn<bool>("rollbackJournal");
    QTest::addColumn<QString>("raise");
    QTest::addColumn<bool>("everyAfter");
    QTest::addColumn<bool>("small");

    for (bool small : {false, true}) {
        const char* edits = small ? ", few edits" : "";
        QTest::addRow("log, that write only%s", edits) << false << "ABORT" << false << small;
        QTest::addRow("log, that write and all after it%s", edits)
            << false << "ABORT" << true << small;
        QTest::addRow("log, statement keeps its earlier rows%s", edits)
            << false << "FAIL" << false << small;
        QTest::addRow("log, transaction rolled back%s", edits)
            << false << "ROLLBACK" << false << small;
        QTest::addRow("rollback journal, that write only%s", edits)
            << true << "ABORT" << false << small;
        QTest::addRow("rollback journal, all after it%s", edits)
            << true << "ABORT" << true << small;
    }
}

void tst_SaveFaults::everyWriteStatementFailing()
{
    QFETCH(bool, rollbackJournal);
    QFETCH(QString, raise);
    QFETCH(bool, everyAfter);
    QFETCH(bool, small);

    _start(rollbackJournal, 3, small);
    const QString path = _dir->databasePath();
    const int oldRows = query(path, QStringLiteral("SELECT count(*) FROM maps")).value(0).toInt() +
                        query(path, QStringLiteral("SELECT count(*) FROM items")).value(0).toInt();
    QVERIFY(FaultTrigger::install(path, raise));
    // What the tree's own save of the same edits writes.
    const int writes =
        FaultTrigger::countTreeWrites(path, [small](EMapTree& tree) { _edit(tree, small); });
    if (small) {
        // The changed rows and the revision: far fewer than the stored rows.
        QVERIFY2(writes > 3 && writes < oldRows, qPrintable(QString::number(writes)));
    } else {
        // At least: each stored row deleted, each node of the tree inserted.
        QVERIFY2(writes >= oldRows + _tree->nodeCount(), qPrintable(QString::number(writes)));
    }
    const QStringList edited = snapshot(*_tree);

    int failed = 0;
    for (int k = 1; k <= writes + 1; ++k) {
        QVERIFY(FaultTrigger::arm(path, k, everyAfter));
        const QStringList stored = dumpDatabase(path);
        if (_tree->saveToDatabase()) {
            QCOMPARE(k, writes + 1);
            break;
        }
        ++failed;
        _checkUntouched(stored, edited);
        if (QTest::currentTestFailed()) {
            qWarning("with write %d of %d failing", k, writes);
            return;
        }
    }
    QCOMPARE(failed, writes);
    QVERIFY(!_tree->_unsavedChanges);
    QCOMPARE(storedTree(path), edited);

    // The failed saves kept what the next one writes; after the one that landed, further
    // edits are written on top of it.
    QVERIFY(FaultTrigger::disarm(path));
    smallEdit(*_tree, 2);
    QVERIFY2(_tree->saveToDatabase(), qPrintable(_tree->lastError()));
    QCOMPARE(storedTree(path), snapshot(*_tree));
}

void tst_SaveFaults::fullDisk_data()
{
    QTest::addColumn<bool>("rollbackJournal");

    QTest::newRow("write-ahead log") << false;
    QTest::newRow("rollback journal") << true;
}

void tst_SaveFaults::fullDisk()
{
    QFETCH(bool, rollbackJournal);

    _start(rollbackJournal, 2);
    const QString path = _dir->databasePath();
    // The new tree needs more room than the stored one had.
    for (EMapTreeNode* map : allNodes(*_tree)) {
        for (int c = 0; map->isMap() && c < 150; ++c) {
            const QString guid = map->guid() + QStringLiteral("-more-%1").arg(c);
            addChannel(*_tree, map, guid, guid, QStringLiteral("More %1").arg(c), QPointF(c, -c));
        }
    }
    const QStringList edited = snapshot(*_tree);
    const QStringList stored = dumpDatabase(path);

    DiskFull disk({path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                   path + QStringLiteral("-journal")});
    QVERIFY(disk.ok());
    const bool saved = _tree->saveToDatabase();
    disk.release();
    QVERIFY(!saved);
    // SQLite reports a disk without room as full, a file the kernel will not grow (EFBIG,
    // what the limit gives) as an I/O error: either way the operator is told why.
    const QString error = _tree->lastError();
    QVERIFY2(error.contains(QStringLiteral("is full")) ||
                 error.contains(QStringLiteral("cannot be read or written")),
             qPrintable(error));
    _checkUntouched(stored, edited);

    // Room again: the same edits save.
    QVERIFY2(_tree->saveToDatabase(), qPrintable(_tree->lastError()));
    QCOMPARE(storedTree(path), edited);
}

void tst_SaveFaults::lockedDatabase_data()
{
    QTest::addColumn<bool>("rollbackJournal");
    QTest::addColumn<bool>("writer");

    QTest::newRow("log, another writer") << false << true;
    QTest::newRow("rollback journal, another writer") << true << true;
    // Readers block the commit of a rollback journal, not the start of the save.
    QTest::newRow("rollback journal, another reader") << true << false;
}

void tst_SaveFaults::lockedDatabase()
{
    QFETCH(bool, rollbackJournal);
    QFETCH(bool, writer);

    _start(rollbackJournal, 3);
    const QString path = _dir->databasePath();
    const QStringList edited = snapshot(*_tree);
    const QStringList stored = dumpDatabase(path);
    {
        std::unique_ptr<WriteLock> writeLock;
        std::unique_ptr<ReadLock> readLock;
        if (writer)
            writeLock = std::make_unique<WriteLock>(path);
        else
            readLock = std::make_unique<ReadLock>(path);
        QVERIFY(writer ? writeLock->ok() : readLock->ok());
        QVERIFY(!_tree->saveToDatabase());
        QVERIFY2(_tree->lastError().contains(QStringLiteral("in use")),
                 qPrintable(_tree->lastError()));
    }
    _checkUntouched(stored, edited);

    QVERIFY2(_tree->saveToDatabase(), qPrintable(_tree->lastError()));
    QCOMPARE(storedTree(path), edited);
}

QTEST_MAIN(tst_SaveFaults)
#include "tst_savefaults.moc"
