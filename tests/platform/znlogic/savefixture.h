// Large map trees with fixed GUIDs, their exact snapshots, and the faults a save can meet:
// a failing write statement, a full disk, a locked or read-only file, a journal without WAL.
#pragma once

#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>
#include <sqliteemapstore.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace SaveFixture {

// How long the fixture's own connections wait for another connection's lock (the program's,
// or the channel tree's read on its thread): they stand for programs that wait their turn.
constexpr int BusyTimeoutMs = 10000;

// Opens path on a connection of the fixture's own; null when it cannot be opened.
inline sqlite3* openFile(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, "unix") != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    return db;
}

inline EMapTreeNode* addMap(EMapTree& tree, EMapTreeNode* parent, const QString& guid, int type,
                            const QString& name, QPointF pos)
{
    __tagPzEMapInfo info{};
    info.nMapType = type;
    Pz::setFieldText(info.szGuid, guid);
    Pz::setFieldText(info.szMapName, name);
    Pz::setFieldBytes(info.szLongitude, Pz::positionText(pos.x()));
    Pz::setFieldBytes(info.szLatitude, Pz::positionText(pos.y()));
    info.nZoomLevel = 12;
    EMapTreeNode* node = tree.createNode(info);
    if (!tree.addNewNodeTo(parent, node))
        return nullptr;
    node->setData(EMapTreeNode::DescriptionRole, QStringLiteral("about %1").arg(name));
    if (type == PZ_EMAP_CUSTOMIZED)
        node->setData(EMapTreeNode::ImagePathRole, QStringLiteral("pictures/%1.png").arg(guid));
    else
        node->setData(EMapTreeNode::ExtraTextRole, QStringLiteral("extra \u4e2d %1").arg(guid));
    return node;
}

inline EMapTreeNode* addChannel(EMapTree& tree, EMapTreeNode* map, const QString& guid,
                                const QString& id, const QString& name, QPointF pos)
{
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szGuid, guid);
    Pz::setFieldText(item.szChannelId, id);
    Pz::setFieldText(item.szName, name);
    Pz::setFieldBytes(item.szX, Pz::positionText(pos.x()));
    Pz::setFieldBytes(item.szY, Pz::positionText(pos.y()));
    EMapTreeNode* node = tree.createNode(item);
    return tree.addNewNodeTo(map, node) ? node : nullptr;
}

inline QPointF somewhere(QRandomGenerator& rng)
{
    return QPointF(rng.generateDouble() * 3000 - 1500, rng.generateDouble() * 2000 - 1000);
}

// sites picture maps and one GIS map, each with hotRegions hot regions holding nested ones,
// and channelsPerMap channels on every map.
inline void buildTree(EMapTree& tree, int sites, int hotRegions, int channelsPerMap)
{
    QRandomGenerator rng(7);
    QVector<EMapTreeNode*> maps;
    for (int s = 0; s <= sites; ++s) {
        const bool gis = s == sites;
        EMapTreeNode* site = addMap(
            tree, nullptr, QStringLiteral("site-%1").arg(s), gis ? PZ_EMAP_GIS : PZ_EMAP_CUSTOMIZED,
            QStringLiteral("Site %1").arg(s), gis ? QPointF(113.264385, 23.129112) : QPointF());
        maps.append(site);
        for (int h = 0; h < hotRegions; ++h) {
            const QString guid = QStringLiteral("hot-%1-%2").arg(s).arg(h);
            EMapTreeNode* hot =
                addMap(tree, site, guid, PZ_EMAP_CUSTOMIZED,
                       QStringLiteral("Region %1.%2").arg(s).arg(h), somewhere(rng));
            maps.append(hot);
            maps.append(addMap(tree, hot, guid + QStringLiteral("-in"), PZ_EMAP_CUSTOMIZED,
                               QStringLiteral("Room %1.%2").arg(s).arg(h), somewhere(rng)));
        }
    }
    for (EMapTreeNode* map : std::as_const(maps)) {
        for (int c = 0; c < channelsPerMap; ++c) {
            const QString guid = map->guid() + QStringLiteral("-cam-%1").arg(c);
            addChannel(tree, map, guid, QStringLiteral("id-") + guid,
                       QStringLiteral("Camera \"%1\" %2").arg(c).arg(map->name()), somewhere(rng));
        }
    }
}

// Every node below the root, depth first.
inline QVector<EMapTreeNode*> allNodes(const EMapTree& tree)
{
    QVector<EMapTreeNode*> out;
    QVector<EMapTreeNode*> pending(tree.rootNode()->childs(false).rbegin(),
                                   tree.rootNode()->childs(false).rend());
    while (!pending.isEmpty()) {
        EMapTreeNode* node = pending.takeLast();
        out.append(node);
        for (auto it = node->childs(false).crbegin(); it != node->childs(false).crend(); ++it)
            pending.append(*it);
    }
    return out;
}

// The operator's edits of one session, the same for the same tree and generation: renames,
// moves, every map field, new and deleted channels, a hot region replaced.
inline void edit(EMapTree& tree, int generation)
{
    QRandomGenerator rng(quint32(generation) * 2654435761u + 1);
    const QString tag = QStringLiteral(" g%1").arg(generation);
    QVector<EMapTreeNode*> nodes = allNodes(tree);
    QVector<EMapTreeNode*> maps;
    for (EMapTreeNode* node : std::as_const(nodes)) {
        if (node->isMap())
            maps.append(node);
    }
    const int changes = qMax(4, int(nodes.size() / 20));
    for (int i = 0; i < changes; ++i) {
        EMapTreeNode* node = nodes.at(rng.bounded(int(nodes.size())));
        node->setData(EMapTreeNode::DisplayNameRole, node->name() + tag);
        if (node->kind() != EMapTreeNode::KindGisMap)
            node->setData(EMapTreeNode::PositionRole, somewhere(rng));
    }
    for (int i = 0; i < 3; ++i) {
        EMapTreeNode* map = maps.at(rng.bounded(int(maps.size())));
        map->setData(EMapTreeNode::DescriptionRole, QStringLiteral("line\none") + tag);
        map->setData(EMapTreeNode::ZoomRole, rng.bounded(3, 19));
        if (map->kind() == EMapTreeNode::KindGisMap) {
            map->setData(EMapTreeNode::ExtraTextRole, QStringLiteral("extra") + tag);
            map->setData(EMapTreeNode::PositionRole,
                         QPointF(113 + rng.generateDouble(), 23 + rng.generateDouble()));
        } else {
            map->setData(EMapTreeNode::ImagePathRole, QStringLiteral("p/%1.png").arg(generation));
        }
    }
    for (int i = 0; i < changes / 4; ++i) {
        EMapTreeNode* node = nodes.at(rng.bounded(int(nodes.size())));
        if (node->kind() == EMapTreeNode::KindChannel && tree.isInTree(node))
            tree.deleteNode(node, false);
    }
    for (int i = 0; i < changes / 4; ++i) {
        EMapTreeNode* map = maps.at(rng.bounded(int(maps.size())));
        if (!tree.isInTree(map))
            continue;
        const QString guid = QStringLiteral("cam-g%1-%2").arg(generation).arg(i);
        addChannel(tree, map, guid, QStringLiteral("id-") + guid, QStringLiteral("New") + tag,
                   somewhere(rng));
    }
    EMapTreeNode* hot = maps.at(rng.bounded(int(maps.size())));
    if (hot->kind() == EMapTreeNode::KindHotRegion && tree.isInTree(hot)) {
        EMapTreeNode* parent = hot->parentNode();
        tree.deleteMapNode(hot, false);
        EMapTreeNode* fresh =
            addMap(tree, parent, QStringLiteral("hot-g%1").arg(generation), PZ_EMAP_CUSTOMIZED,
                   QStringLiteral("Added") + tag, somewhere(rng));
        for (int c = 0; c < 5; ++c)
            addChannel(tree, fresh, fresh->guid() + QStringLiteral("-cam-%1").arg(c),
                       fresh->guid() + QStringLiteral("-id-%1").arg(c),
                       QStringLiteral("c%1").arg(c), somewhere(rng));
    }
}

// A few edits of one session that a save writes as a handful of rows, the same for the same
// tree and generation: a camera moved, a map renamed, a camera removed (the cameras after it
// move up one place), a camera added.
inline void smallEdit(EMapTree& tree, int generation)
{
    QRandomGenerator rng(quint32(generation) * 40503u + 11);
    const QVector<EMapTreeNode*> nodes = allNodes(tree);
    QVector<EMapTreeNode*> maps;
    QVector<EMapTreeNode*> channels;
    for (EMapTreeNode* node : nodes)
        (node->isMap() ? maps : channels).append(node);
    channels.at(rng.bounded(int(channels.size())))
        ->setData(EMapTreeNode::PositionRole, somewhere(rng));
    EMapTreeNode* renamed = maps.at(rng.bounded(int(maps.size())));
    renamed->setData(EMapTreeNode::DisplayNameRole,
                     renamed->name() + QStringLiteral(" s%1").arg(generation));
    tree.deleteNode(channels.at(rng.bounded(int(channels.size()))), false);
    const QString guid = QStringLiteral("cam-s%1").arg(generation);
    addChannel(tree, maps.at(rng.bounded(int(maps.size()))), guid, QStringLiteral("id-") + guid,
               QStringLiteral("Small %1").arg(generation), somewhere(rng));
}

inline QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// Every field of every node, one line per node in display order.
inline QStringList snapshot(const EMapTree& tree)
{
    QStringList out;
    for (const EMapTreeNode* n : allNodes(tree)) {
        const EMapTreeNode* parent = n->parentNode();
        out.append(QStringList{QString::number(n->kind()), n->guid(),
                               parent ? parent->guid() : QString(), QString::number(n->row()),
                               n->name(), n->channelId(), n->imagePath(), n->description(),
                               n->extraText(), number(n->position().x()), number(n->position().y()),
                               QString::number(n->zoom())}
                       .join(u'|'));
    }
    return out;
}

// The tree stored in path, read by a tree of its own; "<error>" when it cannot be read.
inline QStringList storedTree(const QString& path)
{
    EMapTree tree;
    tree.setDatabasePath(path);
    if (!tree.create())
        return {QStringLiteral("<error> ") + tree.lastError()};
    return snapshot(tree);
}

// Runs sql on a connection of its own; the first column of every row.
inline QStringList query(const QString& path, const QString& sql, int* rcOut = nullptr)
{
    sqlite3* db = openFile(path, SQLITE_OPEN_READWRITE);
    QStringList out;
    int rc = db ? SQLITE_OK : SQLITE_CANTOPEN;
    sqlite3_stmt* stmt = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            out.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rcOut)
        *rcOut = rc;
    return out;
}

inline bool exec(const QString& path, const QString& sql)
{
    int rc = 0;
    query(path, sql, &rc);
    return rc == SQLITE_DONE;
}

inline QString integrityCheck(const QString& path)
{
    return query(path, QStringLiteral("PRAGMA integrity_check")).join(u'\n');
}

// The logical contents of the file: its schema and every row of every table, by rowid.
inline QStringList dumpDatabase(const QString& path)
{
    sqlite3* db = openFile(path, SQLITE_OPEN_READONLY);
    QStringList out;
    if (!db)
        return {QStringLiteral("<unreadable>")};
    QStringList tables;
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name", -1, &stmt,
                           nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto text = [stmt](int i) {
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
            };
            out.append(text(0) + u'|' + text(1) + u'|' + text(2));
            if (text(0) == QLatin1String("table"))
                tables.append(text(1));
        }
        sqlite3_finalize(stmt);
    }
    for (const QString& table : std::as_const(tables)) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = "SELECT rowid, * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            out.append(table + QStringLiteral(": <unreadable>"));
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            QString row = table + u':';
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_NULL:
                    row += QStringLiteral("<null>");
                    break;
                case SQLITE_FLOAT:
                    row += number(sqlite3_column_double(stmt, i));
                    break;
                default:
                    row += QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                }
                row += u'|';
            }
            out.append(row);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// Triggers stored in the database file itself, so that the program's own connection meets
// them: once armed, the target-th row written to the tables of maps, items and meta data
// (counting inserts, updates and deletes) fails, and with everyAfter each later one too.
// Since a failed save rolls back, the count restarts with every save.
class FaultTrigger
{
public:
    // raise: ABORT, FAIL or ROLLBACK, the ways a statement can fail inside a transaction.
    static bool install(const QString& path, const QString& raise = QStringLiteral("ABORT"))
    {
        QString sql = QStringLiteral(
            "CREATE TABLE IF NOT EXISTS zn_fault(armed INTEGER NOT NULL, target INTEGER NOT NULL, "
            "every_after INTEGER NOT NULL, seen INTEGER NOT NULL);"
            "DELETE FROM zn_fault; INSERT INTO zn_fault VALUES (0, 0, 0, 0);");
        for (const char* table : {"maps", "items", "emap_meta"}) {
            for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
                const QString name = QStringLiteral("zn_fault_%1_%2").arg(table, op);
                sql +=
                    QStringLiteral("DROP TRIGGER IF EXISTS %1;"
                                   "CREATE TRIGGER %1 BEFORE %2 ON %3 "
                                   "WHEN (SELECT armed FROM zn_fault) BEGIN "
                                   "UPDATE zn_fault SET seen = seen + 1; "
                                   "SELECT RAISE(%4, 'injected fault') FROM zn_fault "
                                   "WHERE seen = target OR (every_after AND seen > target); END;")
                        .arg(name, op, table, raise);
            }
        }
        return execScript(path, sql);
    }
    static bool arm(const QString& path, int target, bool everyAfter)
    {
        return exec(path, QStringLiteral("UPDATE zn_fault SET armed = 1, target = %1, "
                                         "every_after = %2, seen = 0")
                              .arg(target)
                              .arg(everyAfter ? 1 : 0));
    }
    static bool disarm(const QString& path)
    {
        return exec(path, QStringLiteral("UPDATE zn_fault SET armed = 0, seen = 0"));
    }
    // How many rows a save of root writes into the database at path (with the triggers
    // installed), counted on a copy of it.
    static int countWrites(const QString& path, const EMapTreeNode* root)
    {
        const QString copy = path + QStringLiteral(".count");
        QFile::remove(copy);
        if (!exec(path, QStringLiteral("VACUUM INTO '%1'").arg(copy)) || !arm(copy, 0, false))
            return -1;
        int writes = -1;
        {
            SqliteEMapStore store(copy, 50);
            QString error;
            EMapStoreData data;
            if (store.open(&error) && store.load(&data, &error) &&
                store.save(root, EMapStoreUnplaced(), &error))
                writes = query(copy, QStringLiteral("SELECT seen FROM zn_fault")).value(0).toInt();
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(copy + QLatin1String(suffix));
        return writes;
    }

    // How many rows the tree's own save of what edits does to the tree stored in path writes
    // (with the triggers installed), counted on a copy of it.
    template <typename Edits>
    static int countTreeWrites(const QString& path, Edits edits)
    {
        const QString copy = path + QStringLiteral(".count");
        QFile::remove(copy);
        if (!exec(path, QStringLiteral("VACUUM INTO '%1'").arg(copy)) || !arm(copy, 0, false))
            return -1;
        int writes = -1;
        {
            EMapTree tree;
            tree.setDatabasePath(copy);
            if (tree.create()) {
                edits(tree);
                if (tree.saveToDatabase())
                    writes =
                        query(copy, QStringLiteral("SELECT seen FROM zn_fault")).value(0).toInt();
            }
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(copy + QLatin1String(suffix));
        return writes;
    }

private:
    static bool execScript(const QString& path, const QString& sql)
    {
        sqlite3* db = openFile(path, SQLITE_OPEN_READWRITE);
        const bool ok = db && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr,
                                           nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
};

// While it lives, new connections (the program's too) use a file system without shared
// memory, on which SQLite cannot keep a write-ahead log: saves then go through the rollback
// journal, as they do on a network share.
class RollbackJournalOnly
{
public:
    RollbackJournalOnly()
    {
        s_unix = sqlite3_vfs_find("unix");
        _vfs = *s_unix;
        _vfs.zName = "zn-no-shm";
        _vfs.xOpen = &RollbackJournalOnly::open;
        sqlite3_vfs_register(&_vfs, 1);
    }
    ~RollbackJournalOnly()
    {
        sqlite3_vfs_unregister(&_vfs);
        sqlite3_vfs_register(s_unix, 1);
    }
    RollbackJournalOnly(const RollbackJournalOnly&) = delete;
    RollbackJournalOnly& operator=(const RollbackJournalOnly&) = delete;

private:
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags)
    {
        const int rc = s_unix->xOpen(s_unix, name, file, flags, outFlags);
        if (rc == SQLITE_OK && file->pMethods) {
            // Version 1 of the file methods has no shared memory (and no memory mapping).
            if (!s_original) {
                s_original = file->pMethods;
                s_methods = *file->pMethods;
                s_methods.iVersion = 1;
            }
            if (file->pMethods == s_original)
                file->pMethods = &s_methods;
        }
        return rc;
    }

    static inline sqlite3_vfs* s_unix = nullptr;
    static inline const sqlite3_io_methods* s_original = nullptr;
    static inline sqlite3_io_methods s_methods{};
    sqlite3_vfs _vfs{};
};

inline QString journalMode(const QString& path)
{
    return query(path, QStringLiteral("PRAGMA journal_mode")).value(0);
}

// Another program holding the write lock of the database until destroyed.
class WriteLock
{
public:
    explicit WriteLock(const QString& path) : _db(openFile(path, SQLITE_OPEN_READWRITE))
    {
        _ok = _db && sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock()
    {
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(_db);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool ok() const { return _ok; }

private:
    sqlite3* _db = nullptr;
    bool _ok = false;
};

// Another program in the middle of reading the database (a shared lock) until destroyed.
class ReadLock
{
public:
    explicit ReadLock(const QString& path) : _db(openFile(path, SQLITE_OPEN_READWRITE))
    {
        _ok = _db && sqlite3_exec(_db, "BEGIN; SELECT count(*) FROM maps", nullptr, nullptr,
                                  nullptr) == SQLITE_OK;
    }
    ~ReadLock()
    {
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(_db);
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    bool ok() const { return _ok; }

private:
    sqlite3* _db = nullptr;
    bool _ok = false;
};

// Makes a file impossible to write for this process, even as root; undone on destruction.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path) : _path(path)
    {
        if (geteuid() == 0)
            _ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        else
            _ok = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    ~ReadOnlyFile() { release(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    void release()
    {
        if (!_ok)
            return;
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), _path});
        else
            QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        _ok = false;
    }
    bool ok() const { return _ok; }

private:
    QString _path;
    bool _ok = false;
};

// A full disk, as the process meets it: no file it writes may grow past the largest of
// files by more than a few bytes (the kernel's file size limit; making a small file system
// needs root). SQLite's max_page_count would do for one connection only: it is not stored
// in the file, so the program's own connection never sees it.
class DiskFull
{
public:
    explicit DiskFull(const QStringList& files)
    {
        qint64 largest = 0;
        for (const QString& file : files)
            largest = qMax(largest, QFileInfo(file).size());
        getrlimit(RLIMIT_FSIZE, &_saved);
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        // Not on a page boundary: the first write that grows a file is cut short, as on a
        // disk that has just run out of room.
        limit.rlim_cur = rlim_t(largest + 1000);
        _ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~DiskFull() { release(); }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;
    void release()
    {
        if (!_ok)
            return;
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _previousHandler);
        _ok = false;
    }
    bool ok() const { return _ok; }

private:
    rlimit _saved{};
    void (*_previousHandler)(int) = nullptr;
    bool _ok = false;
};

} // namespace SaveFixture
