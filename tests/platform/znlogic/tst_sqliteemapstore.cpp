// The map database: round trips, one commit per save, and files that must be refused or
// that make a save fail without losing anything.
#include "hostilerows.h"
#include "treefixture.h"

#include <channeldirectory.h>
#include <emapstore.h>
#include <paramsmgr.h>
#include <sqliteemapstore.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

using namespace TreeFixture;

namespace {

// An unreadable file gives an empty array, which differs from every real digest, since SHA-256
// yields 32 bytes even for an empty file.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Everything stored about maps and items, as text, read through a connection of its own.
QString dump(const QString& path)
{
    sqlite3* db = nullptr;
    // Opening read-only without the create flag makes a missing file an error instead of leaving a
    // new empty database behind. A file that is not a database can still pass here, because SQLite
    // reads the contents only when the first statement is prepared.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it is closed on this path
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return QStringLiteral("<unreadable>");
    }
    QString out;
    // Sorting by guid makes the text independent of the order in which rows were written, so dumps
    // taken before and after a full rewrite can be compared directly.
    for (const char* sql :
         {"SELECT * FROM maps ORDER BY guid", "SELECT * FROM items ORDER BY guid"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // A failed prepare, for example on a table that does not exist, leaves stmt null. That
        // table then adds nothing to the text, and finalizing null below is harmless.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            // The type is asked for before the text, because fetching the text may convert the
            // value. NULL is written out as a word so that it differs from an empty string. Each
            // value ends with a bar, which lets tests search for a whole column such as |Sound|.
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                out += (sqlite3_column_type(stmt, i) == SQLITE_NULL
                            ? QStringLiteral("<null>")
                            : QString::fromUtf8(
                                  reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)))) +
                       u'|';
            out += u'\n';
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// A short structural description of a tree: kinds, names, positions, zooms, in order.
QString describe(const EMapTreeNode* node, int depth = 0)
{
    QString out;
    for (const EMapTreeNode* child : node->childs(false)) {
        // Two spaces per level make a node's parent part of the text: a node that moved to another
        // map changes the result even if its own fields did not. The GUID is left out, so two
        // trees built separately with the same contents compare equal.
        out += QString(depth * 2, u' ') +
               QStringLiteral("%1 %2 %3 (%4,%5) z%6 %7 %8 %9\n")
                   .arg(child->kind())
                   .arg(child->name(), child->channelId())
                   .arg(child->position().x())
                   .arg(child->position().y())
                   .arg(child->zoom())
                   .arg(child->imagePath(), child->description(), child->extraText());
        out += describe(child, depth + 1);
    }
    return out;
}

// Runs sql on a connection of its own (another program's); false on any failure.
bool runSql(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    // Without the create flag a wrong path fails here instead of producing a new empty file.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    // Waits up to ten seconds if another connection holds a lock, so a tree that has the same file
    // open does not make the statement fail at once.
    sqlite3_busy_timeout(db, 10000);
    // sqlite3_exec runs all statements in a semicolon-separated string and stops at the first
    // error. otherProgramsWritesAreFollowed relies on this to drop six triggers in one call.
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A new map database at path holding the rows that sql inserts.
bool writeRows(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QString error;
    // Unlike the other helpers this one uses plain sqlite3_open, which creates the file when it is
    // missing. The schema has to exist before runSql inserts anything, so a failure here skips the
    // rows altogether.
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    SqliteEMapStore::createSchema(db, &error);
    sqlite3_close(db);
    return ok && runSql(path, sql);
}

// Returns -1 when the file cannot be read, so that a failed query is not mistaken for a database
// with no triggers.
int countTriggers(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'", -1, &stmt,
                       nullptr);
    const int count = stmt && sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

// The child process of otherProgramsWritesAreFollowed: another client on the same file that
// renames a map and saves.
int renameAndSave(const QString& path, const QString& from, const QString& to)
{
    EMapTree tree;
    tree.setDatabasePath(path);
    EMapTreeNode* node =
        tree.create() ? tree.findNode(from, EMapTreeNode::DisplayNameRole, nullptr) : nullptr;
    // The checks run in order, so nothing is saved unless the map was found and renamed. The
    // caller becomes the exit code of the child process: 0 for a completed save, 2 for any
    // failure, with the reason on stderr where the parent test picks it up.
    if (!node || !node->setData(EMapTreeNode::DisplayNameRole, to) || !tree.saveToDatabase()) {
        std::fprintf(stderr, "%s\n", qPrintable(tree.lastError()));
        return 2;
    }
    return 0;
}

// Makes a file impossible to write for this process, even as root; undone on destruction.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path) : _path(path)
    {
        // Root is not bound by permission bits, so for root the file gets the immutable attribute
        // instead. execute() returns a negative number if chattr cannot be started and the tool's
        // own exit code otherwise, so anything but 0 leaves _ok false and the test can skip.
        if (geteuid() == 0)
            _ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        else
            _ok = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    ~ReadOnlyFile() { release(); }
    // May be called early and again by the destructor: clearing _ok makes the second call do
    // nothing. It also does nothing if the constructor failed, so a file that was never protected
    // is left alone.
    void release()
    {
        if (!_ok)
            return;
        // This has to mirror the constructor's choice. An immutable file cannot be deleted, not
        // even by root, so the temporary folder could not be removed if the attribute stayed.
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), _path});
        else
            QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        _ok = false;
    }
    // Tells whether the protection is in force now; it is false after release() as well as after a
    // failed constructor.
    bool ok() const { return _ok; }

private:
    QString _path;
    bool _ok = false;
};

} // namespace

// Qt Test runs each test slot between init() and cleanup(), so every test gets a fresh TempDir. A
// slot whose name ends in _data fills a table, and the slot of the same name without the suffix
// then runs once per row, again with its own init() and cleanup().
class tst_SqliteEMapStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip();
    void oneCommitPerSave();
    void giveUpRestoresSavedTree();
    void giveUpAfterFileReplacedLoadsIt();
    void refusedFiles_data();
    void refusedFiles();
    void readOnlyFileFailsSave();
    void lockedFileFailsSave();
    void twoClientsSaveInTurn();
    void newFolderIsCreated();
    void unplaceableRowsAreKept_data();
    void unplaceableRowsAreKept();
    void deletedMapTakesItsKeptRows();
    void otherProgramsWritesAreFollowed_data();
    void otherProgramsWritesAreFollowed();
    void ownWritesAreNotAnnounced();

private:
    void buildSample(EMapTree& tree);
    // A new file at path holding the sample tree, as this program saves it.
    bool writeSample(const QString& path);

    // Owned by the fixture and valid only from init() to cleanup(). Qt Test calls cleanup() after
    // a failed check too, so an early return from a test does not leak it.
    TestSupport::TempDir* _dir = nullptr;
};

void tst_SqliteEMapStore::init()
{
    _dir = new TestSupport::TempDir;
    // lockedFileFailsSave keeps the write lock for the whole of a save attempt, so a long busy
    // timeout would only delay the failure it expects.
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 50);
}

void tst_SqliteEMapStore::cleanup()
{
    // Undoes the override from init() so that it does not carry over into the next test. The trees
    // are local to the test functions and are destroyed by now, before their folder goes.
    znParamsMgr()->clearOverrides();
    delete _dir;
    _dir = nullptr;
}

// Builds four maps (Floor, Lab, City, Station) and four channels, cam-1 to cam-4. Tests depend on
// the order at the top level, where childs(false).first() is Floor and last() is City, and on Lab
// holding cam-3. The values are picked to strain storage: a non-ASCII name, quotes, a line break,
// negative and fractional positions, and an empty image path.
void tst_SqliteEMapStore::buildSample(EMapTree& tree)
{
    EMapTreeNode* floor =
        addMap(tree, nullptr, QStringLiteral("Floor \u4e00"), QStringLiteral("/maps/floor.png"));
    EMapTreeNode* lab = addMap(tree, floor, QStringLiteral("Lab"), QStringLiteral("lab.png"),
                               QPointF(-120.5, 33.25));
    addChannel(tree, floor, QStringLiteral("cam-1"), QStringLiteral("Hall"), QPointF(10, -20));
    addChannel(tree, floor, QStringLiteral("cam-2"), QStringLiteral("Stairs \"east\""),
               QPointF(30, 40));
    addChannel(tree, lab, QStringLiteral("cam-3"), QStringLiteral("Bench"), QPointF(-1.5, 2.5));
    EMapTreeNode* city = addGisMap(tree, QStringLiteral("City"), 113.275, 23.117, 15);
    city->setData(EMapTreeNode::ExtraTextRole, QStringLiteral("district 9"));
    city->setData(EMapTreeNode::DescriptionRole, QStringLiteral("line one\nline two"));
    addChannel(tree, city, QStringLiteral("cam-4"), QStringLiteral("Square"),
               QPointF(113.2641, 23.1291));
    addMap(tree, city, QStringLiteral("Station"), QString(), QPointF(113.3, 23.2));
}

// The tree is local, so it is gone when the caller goes on with the file. The file has been saved
// exactly once, which puts it at revision 1.
bool tst_SqliteEMapStore::writeSample(const QString& path)
{
    EMapTree tree;
    tree.setDatabasePath(path);
    if (!tree.create())
        return false;
    buildSample(tree);
    return tree.saveToDatabase();
}

void tst_SqliteEMapStore::roundTrip()
{
    EMapTree tree;
    tree.setDatabasePath(_dir->databasePath());
    QVERIFY(tree.create());
    buildSample(tree);
    // Taken before the save, so the comparison with the reopened tree would also show a save that
    // altered the tree in memory.
    const QString before = describe(tree.rootNode());
    QVERIFY(tree._unsavedChanges);
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QVERIFY(!tree._unsavedChanges);

    EMapTree reopened;
    reopened.setDatabasePath(_dir->databasePath());
    QVERIFY2(reopened.create(), qPrintable(reopened.lastError()));
    QCOMPARE(describe(reopened.rootNode()), before);
    // Loading builds nodes too, but that must not count as an edit.
    QVERIFY(!reopened._unsavedChanges);
    QCOMPARE(reopened.nodeCount(), tree.nodeCount());

    // GUIDs survive and the indexes are rebuilt.
    EMapTreeNode* lab =
        reopened.findNode(QStringLiteral("Lab"), EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(lab);
    // Looking up by GUID must return the same object, not merely an equal one, which shows that
    // the index refers to the nodes in the tree.
    QCOMPARE(reopened.findNode(lab->guid(), EMapTreeNode::GuidRole, nullptr), lab);
    QVERIFY(reopened.findNode(QStringLiteral("cam-3"), EMapTreeNode::ChannelIdRole, lab));

    // Saving an edited tree replaces what was stored, deletions included.
    QVERIFY(reopened.deleteMapNode(lab, false));
    QVERIFY(reopened.saveToDatabase());
    EMapTree third;
    third.setDatabasePath(_dir->databasePath());
    QVERIFY(third.create());
    QCOMPARE(describe(third.rootNode()), describe(reopened.rootNode()));
    QVERIFY(!third.findNode(QStringLiteral("cam-3"), EMapTreeNode::ChannelIdRole, nullptr));
}

void tst_SqliteEMapStore::oneCommitPerSave()
{
    EMapTree tree;
    tree.setDatabasePath(_dir->databasePath());
    QVERIFY(tree.create());
    buildSample(tree);
    QVERIFY(tree.saveToDatabase());

    SqliteEMapStore store(_dir->databasePath(), 50);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    EMapStoreData data;
    QVERIFY(store.load(&data, &error));
    // Floor, Lab, City and Station make four maps, and cam-1 to cam-4 make four items.
    QCOMPARE(data.maps.size(), 4);
    QCOMPARE(data.items.size(), 4);
    // Read just before the save, so commits made while opening or loading do not matter. Writing
    // eight rows must then raise the count by exactly one: with a single transaction, a reader or
    // a crash sees the old tree or the new one, but never a mixture.
    const int commits = store.commitCount();
    QVERIFY(store.save(tree.rootNode(), EMapStoreUnplaced(), &error));
    QCOMPARE(store.commitCount(), commits + 1);
}

void tst_SqliteEMapStore::giveUpRestoresSavedTree()
{
    EMapTree tree;
    tree.setDatabasePath(_dir->databasePath());
    QVERIFY(tree.create());
    buildSample(tree);
    QVERIFY(tree.saveToDatabase());
    const QString saved = describe(tree.rootNode());

    EMapTreeNode* floor = tree.rootNode()->childs(false).first();
    // A QPointer turns null when its object is deleted. That is how this test tells a node
    // restored in place from one that was replaced by a reload.
    QPointer<EMapTreeNode> watch(floor);
    floor->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
    addChannel(tree, floor, QStringLiteral("cam-9"), QStringLiteral("New"));
    tree.deleteMapNode(tree.rootNode()->childs(false).last(), false);
    QVERIFY(tree._unsavedChanges);

    // The spies are set up after the edits, so they record only what giveupSaving() emits.
    QSignalSpy changed(&tree, &EMapTree::dataChanged);
    QSignalSpy reloading(&tree, &EMapTree::aboutToReload);
    tree.giveupSaving();
    QVERIFY(!tree._unsavedChanges);
    QCOMPARE(describe(tree.rootNode()), saved);
    // Put back in place: the stored node is the same object with its name back, and only
    // that change is reported.
    QCOMPARE(reloading.count(), 0);
    QVERIFY(watch);
    QCOMPARE(watch->name(), QStringLiteral("Floor \u4e00"));
    // Three edits are undone, a rename, an added channel and a deleted map, but only the rename is
    // expected to arrive through dataChanged.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<EMapTreeNode*>(), watch.data());
    QCOMPARE(changed.at(0).at(1).toInt(), int(EMapTree::StatusDataChanged));

    // Saved elsewhere meanwhile: the give-up loads the tree again and replaces every node.
    watch->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed again"));
    QVERIFY(TestSupport::saveElsewhere(_dir->databasePath()));
    // Drops the signal from the first give-up so that the count below starts at zero. The
    // reloading spy needs no clearing because it was still at 0.
    changed.clear();
    tree.giveupSaving();
    QVERIFY(!tree._unsavedChanges);
    // The text is the same as after the first give-up, so it cannot show which way the tree was
    // restored. The signal counts and the null watch below do that.
    QCOMPARE(describe(tree.rootNode()), saved);
    QCOMPARE(reloading.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(1).toInt(), int(EMapTree::StatusReloaded));
    QVERIFY(!watch);
}

void tst_SqliteEMapStore::giveUpAfterFileReplacedLoadsIt()
{
    // Another file is put in the database's place (a restored backup) at the same revision:
    // giving up loads it, though the tree's own connection still reads the old file.
    const QString path = _dir->databasePath();
    QVERIFY(writeSample(path));
    const QString other = _dir->filePath(QStringLiteral("backup.sqlite"));
    {
        // The block ends the writing tree's life before the file is copied. In write-ahead mode,
        // recent changes can sit in a separate log until the last connection closes, and the
        // QFile::copy below takes the main file only.
        EMapTree tree;
        tree.setDatabasePath(other);
        QVERIFY(tree.create());
        addMap(tree, nullptr, QStringLiteral("Backup"), QString());
        QVERIFY(tree.saveToDatabase());
    }
    EMapTree backup;
    backup.setDatabasePath(other);
    QVERIFY(backup.create());
    const QString restored = describe(backup.rootNode());

    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    // Each file was saved once, so both are at revision 1. This is the point of the test:
    // comparing revision numbers alone would not reveal that the file was exchanged.
    QCOMPARE(tree.loadedRevision(), backup.loadedRevision());
    tree.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                    QStringLiteral("Renamed"));
    // On Unix a removed file lives on for connections that have it open, so the tree would keep
    // reading the old contents. The removal is also needed because QFile::copy refuses to
    // overwrite an existing file.
    QVERIFY(QFile::remove(path));
    // The old log and its index belong to the removed file and must not be left beside the new
    // one. The results are not checked, since either file may be absent.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QVERIFY(QFile::copy(other, path));
    tree.giveupSaving();
    QVERIFY(!tree._unsavedChanges);
    QCOMPARE(describe(tree.rootNode()), restored);
}

void tst_SqliteEMapStore::refusedFiles_data()
{
    // kind selects how refusedFiles() builds the file; message is a fragment that the error text
    // must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("text file") << "text"
                               << "is not a map database";
    QTest::newRow("another program's database") << "foreign"
                                                << "is not a map database";
    QTest::newRow("newer schema") << "newer"
                                  << "newer version";
    QTest::newRow("damaged pages") << "corrupt"
                                   << "damaged";
}

void tst_SqliteEMapStore::refusedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    const QString path = _dir->databasePath();
    if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes 200 lines of 47 bytes, 9400 in all. That is far more than SQLite's 100-byte
        // header, so the file must be refused for its contents and not for being short.
        for (int i = 0; i < 200; ++i)
            f.write("these are the operator's notes, not a database\n");
    } else {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // A perfectly valid SQLite database, but without the map tables, so a check that only asks
        // whether SQLite can open the file would let it through.
        if (kind == QLatin1String("foreign")) {
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE invoices(id INTEGER, total REAL)", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
        } else {
            QString error;
            QVERIFY(SqliteEMapStore::createSchema(db, &error));
            // The schema is complete and only the version number is raised, so the version is the
            // only ground for refusing it.
            if (kind == QLatin1String("newer")) {
                QCOMPARE(sqlite3_exec(
                             db, "UPDATE emap_meta SET value = '99' WHERE key = 'schema_version'",
                             nullptr, nullptr, nullptr),
                         SQLITE_OK);
            } else {
                // With a rollback journal the rows go into the main file, which is the one damaged
                // below, and no write-ahead log is left holding intact copies of the pages.
                sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
                // One transaction around all 2000 inserts avoids a separate commit, and its disk
                // sync, for each row.
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                for (int i = 0; i < 2000; ++i) {
                    const QByteArray sql = "INSERT INTO maps (guid, kind, name) VALUES ('g" +
                                           QByteArray::number(i) +
                                           "', 2, 'a fairly long map name to fill pages " +
                                           QByteArray::number(i) + "')";
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
                }
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
        }
        sqlite3_close(db);
        // The damage is done only after the connection is closed, so that SQLite has finished
        // writing and cannot put good pages back.
        if (kind == QLatin1String("corrupt")) {
            // Keep the header and the schema page, scramble the table's pages.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            // Confirms that the table really covers many pages: 2000 names of about 40 characters
            // come to some 80,000 bytes, above the 65,536 required here.
            QVERIFY(size > 16 * 4096);
            f.seek(3 * 4096);
            // Overwrites everything after the first 12,288 bytes and ends exactly at the old end
            // of the file. The length still matches the header, so the file is damaged and not
            // truncated.
            f.write(QByteArray(int(size - 3 * 4096), '\xA5'));
        }
    }
    // The hash covers every byte, so it would also reveal a changed header or journal mode that a
    // comparison of rows would miss.
    const QByteArray before = fileHash(path);

    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(!tree.create());
    QVERIFY2(tree.lastError().contains(message), qPrintable(tree.lastError()));
    QVERIFY(tree.lastError().contains(path));
    // After a refused open the tree still has a root node, with nothing below it, so it can take
    // the edit that follows.
    QVERIFY(tree.rootNode()->childs(false).isEmpty());

    // Nothing may be written to a refused file, not even by an operator's save.
    addMap(tree, nullptr, QStringLiteral("Floor"));
    QVERIFY(!tree.saveToDatabase());
    QVERIFY(tree._unsavedChanges);
    QCOMPARE(fileHash(path), before);
    // Writes in write-ahead mode could sit in the log and leave the main file's hash unchanged, so
    // the log is checked too. An empty one is accepted because it holds no data.
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")) ||
            QFile(path + QStringLiteral("-wal")).size() == 0);
}

void tst_SqliteEMapStore::readOnlyFileFailsSave()
{
    const QString path = _dir->databasePath();
    QVERIFY(writeSample(path));
    const QString stored = dump(path);

    // Must come before the tree opens the file, since permission bits are checked at opening and a
    // connection that already had write access would keep it.
    ReadOnlyFile guard(path);
    if (!guard.ok())
        QSKIP("this file system cannot make the file read-only");

    EMapTree tree;
    tree.setDatabasePath(path);
    // A read-only file must still open and show its maps; only the save is expected to fail.
    QVERIFY2(tree.create(), qPrintable(tree.lastError()));
    EMapTreeNode* floor = tree.rootNode()->childs(false).first();
    QVERIFY(floor->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Edited")));
    addChannel(tree, floor, QStringLiteral("cam-new"), QStringLiteral("New"));
    const QString edited = describe(tree.rootNode());

    QVERIFY(!tree.saveToDatabase());
    QVERIFY2(tree.lastError().contains(QStringLiteral("read-only")), qPrintable(tree.lastError()));
    QVERIFY(tree._unsavedChanges);
    QCOMPARE(describe(tree.rootNode()), edited);
    QCOMPARE(dump(path), stored);

    // Once the file is writable again the same edits save.
    guard.release();
    // The same tree object saves without another create(), so having first opened the file while
    // it was read-only must not keep it from writing later.
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QVERIFY(!tree._unsavedChanges);
    EMapTree reopened;
    reopened.setDatabasePath(path);
    QVERIFY(reopened.create());
    QCOMPARE(describe(reopened.rootNode()), edited);
}

void tst_SqliteEMapStore::lockedFileFailsSave()
{
    const QString path = _dir->databasePath();
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    buildSample(tree);
    QVERIFY(tree.saveToDatabase());
    const QString stored = dump(path);

    // Another workstation's program holds the write lock.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write. Nothing is
    // changed under it, so the ROLLBACK below releases the lock and leaves the contents as they
    // were.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    tree.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                    QStringLiteral("Edited"));
    const QString edited = describe(tree.rootNode());
    QVERIFY(!tree.saveToDatabase());
    QVERIFY2(tree.lastError().contains(QStringLiteral("in use")), qPrintable(tree.lastError()));
    QVERIFY(tree._unsavedChanges);
    QCOMPARE(describe(tree.rootNode()), edited);

    QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    QCOMPARE(dump(path), stored);

    // The retry must work with no reload in between: the failed attempt may not lose the edits,
    // and the other connection's lock alone must not count as a conflicting change.
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QVERIFY(dump(path).contains(QStringLiteral("Edited")));
}

void tst_SqliteEMapStore::twoClientsSaveInTurn()
{
    // Two workstations share one file.
    const QString path = _dir->databasePath();
    QVERIFY(writeSample(path));
    EMapTree first;
    first.setDatabasePath(path);
    QVERIFY(first.create());
    EMapTree second;
    second.setDatabasePath(path);
    // Both trees have now loaded revision 1. The first one's save makes it 2, so the second is
    // behind when it tries to save.
    QVERIFY(second.create());

    first.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                     QStringLiteral("First's name"));
    QVERIFY2(first.saveToDatabase(), qPrintable(first.lastError()));
    const QString firstTree = describe(first.rootNode());
    const QString stored = dump(path);

    // The second client edits City while the first renamed Floor. The save must be refused all the
    // same, because a conflict concerns the whole stored tree and not single nodes.
    addChannel(second, second.rootNode()->childs(false).last(), QStringLiteral("cam-9"),
               QStringLiteral("Second's camera"));
    const QString secondEdits = describe(second.rootNode());
    QVERIFY(!second.saveToDatabase());
    QCOMPARE(second.lastError(), EMapStore::conflictMessage());
    // Shown under "Save to database failed!": the reason and what to do.
    QVERIFY2(second.lastError().contains(QStringLiteral("another workstation")) &&
                 second.lastError().contains(QStringLiteral("Choose \"Don't save\"")),
             qPrintable(second.lastError()));
    QVERIFY(second._unsavedChanges);
    QCOMPARE(describe(second.rootNode()), secondEdits);
    QCOMPARE(dump(path), stored);

    // Giving up discards cam-9 and loads the first client's tree, so the channel has to be added
    // again before the second save.
    second.giveupSaving();
    QCOMPARE(describe(second.rootNode()), firstTree);
    addChannel(second, second.rootNode()->childs(false).last(), QStringLiteral("cam-9"),
               QStringLiteral("Second's camera"));
    QVERIFY2(second.saveToDatabase(), qPrintable(second.lastError()));
    // Now the first is behind.
    first.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                     QStringLiteral("Again"));
    // The second client's save took the file to revision 3 while the first tree still stands at 2,
    // so the refusal works in both directions.
    QVERIFY(!first.saveToDatabase());
}

void tst_SqliteEMapStore::newFolderIsCreated()
{
    // Neither a nor b exists yet, so create() has to make both folders as well as the file.
    const QString path = _dir->filePath(QStringLiteral("a/b/maps.sqlite"));
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY2(tree.create(), qPrintable(tree.lastError()));
    QVERIFY(QFile::exists(path));
    addMap(tree, nullptr, QStringLiteral("Floor"));
    QVERIFY(tree.saveToDatabase());
    // The journal is a write-ahead log.
    sqlite3* db = nullptr;
    // Write-ahead mode is recorded in the database file, so a new connection reports what the tree
    // set up and not a default of its own.
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    // The text belongs to the statement and is valid only until it is finalized, so it is copied
    // and compared first.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
             QByteArray("wal"));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void tst_SqliteEMapStore::unplaceableRowsAreKept_data()
{
    // Supplies the two columns fetched by the test: rows, the SQL that inserts the data, and
    // shown, the number of nodes the tree should have after loading it.
    HostileRows::addData();
}

void tst_SqliteEMapStore::unplaceableRowsAreKept()
{
    QFETCH(QString, rows);
    QFETCH(int, shown);

    const QString path = _dir->databasePath();
    QVERIFY(writeRows(path, rows));
    const QString stored = dump(path);

    // Twice: the second load reads what the first save wrote.
    for (int round = 0; round < 2; ++round) {
        EMapTree tree;
        tree.setDatabasePath(path);
        QVERIFY2(tree.create(), qPrintable(tree.lastError()));
        // shown can be lower than the number of stored rows. The dump comparison after the save
        // proves that the rows without a node are still written back with every column unchanged.
        QCOMPARE(tree.nodeCount(), shown);
        QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
        QCOMPARE(dump(path), stored);
    }

    // An edit of what is shown leaves the kept rows as they are.
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    // Each data row must therefore include a map named Sound that can be shown; without it there
    // would be nothing to edit here.
    EMapTreeNode* sound =
        tree.findNode(QStringLiteral("Sound"), EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(sound);
    QVERIFY(sound->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Edited")));
    QVERIFY(tree.saveToDatabase());
    // The bars limit the replacement to a whole column value. replace() changes its string in
    // place, so it works on a copy of stored.
    QCOMPARE(dump(path),
             QString(stored).replace(QStringLiteral("|Sound|"), QStringLiteral("|Edited|")));
}

void tst_SqliteEMapStore::deletedMapTakesItsKeptRows()
{
    const QString path = _dir->databasePath();
    // Of these five rows only floor and other become nodes. The map of kind 99 and the two items
    // of kind 5 cannot be placed and are kept aside, each tied to the map its row names.
    QVERIFY(writeRows(path, HostileRows::map("floor", nullptr, 2, "Floor", 0) +
                                HostileRows::map("kept-map", "floor", 99, "Kept", 0) +
                                HostileRows::item("kept-item", "floor", 5, "c1", 0) +
                                HostileRows::map("other", nullptr, 2, "Other", 1) +
                                HostileRows::item("other-item", "other", 5, "c2", 0)));
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    QCOMPARE(tree.nodeCount(), 2);
    // A GUID that a kept row holds is not taken by a new node.
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szGuid, QStringLiteral("kept-map"));
    // The kept row has no node, so a check of the visible nodes alone would accept this GUID and
    // the next save would have two rows with the same one.
    QVERIFY(!tree.addNewNodeTo(nullptr, tree.createNode(info)));
    QVERIFY(tree.deleteMapNode(
        tree.findNode(QStringLiteral("floor"), EMapTreeNode::GuidRole, nullptr), false));
    QVERIFY(tree.saveToDatabase());
    const QString stored = dump(path);
    QVERIFY2(!stored.contains(QStringLiteral("kept-")), qPrintable(stored));
    // other was not deleted, so its kept item has to remain; clearing out all kept rows would fail
    // here.
    QVERIFY2(stored.contains(QStringLiteral("other-item|")), qPrintable(stored));
}

void tst_SqliteEMapStore::otherProgramsWritesAreFollowed_data()
{
    QTest::addColumn<QString>("sql"); // empty: another client renames Lab and saves
    QTest::addColumn<bool>("oldFile");

    QTest::newRow("another client's save") << QString() << false;
    // Three statements, each on a current and on an older file, make six rows; with the client's
    // save above, the test runs seven times.
    for (bool oldFile : {false, true}) {
        const char* file = oldFile ? ", file written before writes were counted" : "";
        QTest::addRow("UPDATE maps%s", file)
            << "UPDATE maps SET name = 'Outside' WHERE name = 'Lab'" << oldFile;
        // The new item takes its map_guid from a SELECT because the GUID of Lab is not known when
        // this table is written.
        QTest::addRow("INSERT INTO items%s", file)
            << "INSERT INTO items (guid, map_guid, kind, channel_id, name) "
               "SELECT 'outside-cam', guid, 6, 'cam-77', 'Outside' FROM maps WHERE name = 'Lab'"
            << oldFile;
        QTest::addRow("DELETE FROM items%s", file)
            << "DELETE FROM items WHERE channel_id = 'cam-3'" << oldFile;
    }
}

void tst_SqliteEMapStore::otherProgramsWritesAreFollowed()
{
    QFETCH(QString, sql);
    QFETCH(bool, oldFile);

    const QString path = _dir->databasePath();
    QVERIFY(writeSample(path));
    if (oldFile) {
        // Without these six triggers the file looks as it did before writes were counted, one for
        // each of insert, update and delete on both tables. Opening it must put them all back.
        QVERIFY(runSql(path, QStringLiteral("DROP TRIGGER emap_count_maps_insert;"
                                            "DROP TRIGGER emap_count_maps_update;"
                                            "DROP TRIGGER emap_count_maps_delete;"
                                            "DROP TRIGGER emap_count_items_insert;"
                                            "DROP TRIGGER emap_count_items_update;"
                                            "DROP TRIGGER emap_count_items_delete;")));
        QCOMPARE(countTriggers(path), 0);
    }
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY2(tree.create(), qPrintable(tree.lastError()));
    // This version counts the writes of every program from its first open on.
    QCOMPARE(countTriggers(path), 6);
    QSignalSpy heard(&tree, &EMapTree::changedElsewhere);
    EMapTreeNode* city = tree.rootNode()->childs(false).last();
    // Left unsaved on purpose, so that the other program's write meets a tree with an edit to
    // lose.
    addChannel(tree, city, QStringLiteral("cam-9"), QStringLiteral("Edit made here"));

    // Another program writes to the file.
    QProcess other;
    // An empty sql starts this same executable again, and main() passes it on to renameAndSave().
    // Otherwise the sqlite3 command-line tool, which has to be installed, runs the statement. That
    // tool knows nothing about revisions, so only the triggers in the file can make its write
    // noticeable.
    if (sql.isEmpty())
        other.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--rename-and-save"), path, QStringLiteral("Lab"),
                     QStringLiteral("Outside")});
    else
        other.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), path, sql});
    QVERIFY(other.waitForFinished(30000));
    QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0,
             other.readAllStandardError().constData());
    const QString stored = dump(path);

    // The macro keeps the event loop running while it waits, which a plain comparison would not
    // do, so the tree gets the chance to notice the change and emit the signal.
    QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 1, 15000);
    QVERIFY(!tree.saveToDatabase());
    QCOMPARE(tree.lastError(), EMapStore::conflictMessage());
    QVERIFY(tree._unsavedChanges);
    QCOMPARE(dump(path), stored);

    // "Don't save" loads what the other program wrote; saving on top of it works again.
    tree.giveupSaving();
    // A tree loaded from scratch serves as the reference, so one comparison covers the rename, the
    // insert and the delete alike.
    EMapTree fresh;
    fresh.setDatabasePath(path);
    QVERIFY(fresh.create());
    QCOMPARE(describe(tree.rootNode()), describe(fresh.rootNode()));
    addChannel(tree, tree.rootNode()->childs(false).last(), QStringLiteral("cam-9"),
               QStringLiteral("Edit made here"));
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
}

void tst_SqliteEMapStore::ownWritesAreNotAnnounced()
{
    const QString path = _dir->databasePath();
    EMapTree tree;
    tree.setDatabasePath(path);
    QVERIFY(tree.create());
    QSignalSpy heard(&tree, &EMapTree::changedElsewhere);
    buildSample(tree);
    QVERIFY(tree.saveToDatabase());
    // The sample consists of eight rows, but the revision goes up by one for the save and not by
    // one per row.
    QCOMPARE(tree.loadedRevision(), 1);
    tree.rootNode()->childs(false).first()->setData(EMapTreeNode::DisplayNameRole,
                                                    QStringLiteral("Again"));
    QVERIFY(tree.saveToDatabase());
    // One revision per save, however many rows it writes.
    QCOMPARE(tree.loadedRevision(), 2);
    // The channel list shares the file but is not the maps.
    QVector<ChannelRecord> channels(1);
    channels[0].id = QStringLiteral("cam-1");
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(channels, &error, path), qPrintable(error));
    // Absence can only be shown by waiting: three intervals give the tree time to look at the file
    // more than once, so a false announcement would have come by now.
    QTest::qWait(3 * SqliteEMapStore::FollowIntervalMs);
    QCOMPARE(heard.count(), 0);
    // The channel list's write must not count as a conflict either, so this save has to go through
    // without a reload.
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
}

int main(int argc, char** argv)
{
    // Five arguments are the program, the switch, the path, the old name and the new name. This is
    // tested before Qt Test sees the command line, since it would reject a switch it does not
    // know.
    if (argc == 5 && qstrcmp(argv[1], "--rename-and-save") == 0) {
        // The child only edits and saves, so it needs no graphical application object.
        QCoreApplication app(argc, argv);
        return renameAndSave(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
    }
    QApplication app(argc, argv);
    tst_SqliteEMapStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sqliteemapstore.moc"
