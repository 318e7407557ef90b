// The map database in an SQLite file (WAL journal), through SQLite's own API.
#pragma once

#include "emapstore.h"

struct sqlite3;

class SqliteEMapStore : public EMapStore
{
public:
    // The schema version this code writes; files of a newer one are refused.
    static constexpr int SchemaVersion = 1;

    SqliteEMapStore(const QString& path, int busyTimeoutMs);
    ~SqliteEMapStore() override;

    bool open(QString* error) override;
    bool isOpen() const override { return _db != nullptr; }
    bool load(EMapStoreData* data, QString* error) override;
    bool save(const EMapTreeNode* root, QString* error) override;
    qint64 revision() const override { return _revision; }

    // Transactions committed through this store's connection since it was opened.
    int commitCount() const { return _commits; }

    // Creates the schema in an open, empty database (also used to seed channels).
    static bool createSchema(sqlite3* db, QString* error);
    // Opens path for the other readers and writers of the same file (the channel list):
    // the same checks as open(); null with error set when refused.
    static sqlite3* openChecked(const QString& path, int busyTimeoutMs, QString* error);

private:
    void _close();
    static int _onCommit(void* store);

    QString _path;
    int _busyTimeoutMs;
    sqlite3* _db = nullptr;
    int _commits = 0;
    qint64 _revision = 0;
};
