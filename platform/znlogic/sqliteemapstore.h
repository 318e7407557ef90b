// The map database in an SQLite file (WAL journal), through SQLite's own API. Follows the
// writes of other connections and programs to the file by its change counter.
#pragma once

#include "emapschemaupgrade.h"
#include "emapstore.h"

#include <memory>

class QTimer;
struct sqlite3;

class SqliteEMapStore : public EMapStore
{
public:
    // The schema version this code writes; files of a newer one are refused, files of an
    // older one upgraded (EMapSchemaUpgrade).
    static constexpr int SchemaVersion = EMapSchemaUpgrade::Version;
    // How often the file is looked at for another program's writes.
    static constexpr int FollowIntervalMs = 1000;

    SqliteEMapStore(const QString& path, int busyTimeoutMs);
    ~SqliteEMapStore() override;

    bool open(QString* error) override;
    bool isOpen() const override { return _db != nullptr; }
    bool load(EMapStoreData* data, QString* error) override;
    using EMapStore::save;
    bool save(const EMapTreeNode* root, const EMapStoreUnplaced& unplaced,
              const EMapStoreChanges& changes, QString* error) override;
    qint64 revision() const override { return _revision; }
    QString currentState() const override;
    bool resume(const QString& state) override;
    void setChangedElsewhereHandler(std::function<void(qint64 revision)> handler) override;

    // Transactions committed through this store's connection since it was opened.
    int commitCount() const { return _commits; }

    // Creates the schema in an open, empty database (also used to seed channels).
    static bool createSchema(sqlite3* db, QString* error);
    // Opens path for the other readers and writers of the same file (the channel list):
    // the same checks as open(); null with error set when refused.
    static sqlite3* openChecked(const QString& path, int busyTimeoutMs, QString* error);

private:
    void _close();
    void _adopt(sqlite3* db);
    void _addTriggers();
    void _follow();
    void _poll();
    bool _readDataVersion(qint64* version) const;
    static int _onCommit(void* store);

    QString _path;
    int _busyTimeoutMs;
    sqlite3* _db = nullptr;
    int _commits = 0;
    qint64 _revision = 0;
    // Whether _revision was read or written by this store, and the file it was opened as
    // (device and inode: a file put in place of it is another database).
    bool _current = false;
    quint64 _device = 0;
    quint64 _inode = 0;
    std::function<void(qint64)> _changedElsewhere;
    // Polls the file while a handler is set and the file is open.
    std::unique_ptr<QTimer> _follower;
    qint64 _dataVersion = 0;
};
