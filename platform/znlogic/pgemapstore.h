// The map database on a PostgreSQL server, shared by several workstations (Qt's QPSQL
// driver): the same tables and schema version as the SQLite file, and notifications of the
// other workstations' saves.
#pragma once

#include "emapstore.h"
#include "pgaddress.h"

#include <memory>

class QObject;

class PgEMapStore : public EMapStore
{
public:
    // The name under which every save, and every other write to the maps, is announced to
    // the other workstations (payload: the new revision).
    static constexpr const char* SavedChannel = "emap_tree_saved";

    // address: postgresql://user@host:port/dbname (see PgAddress); busyTimeoutMs: how long a
    // save waits for another workstation's save to finish.
    PgEMapStore(const QString& address, int busyTimeoutMs);
    ~PgEMapStore() override;

    bool open(QString* error) override;
    bool isOpen() const override { return _open; }
    bool load(EMapStoreData* data, QString* error) override;
    using EMapStore::save;
    bool save(const EMapTreeNode* root, const EMapStoreUnplaced& unplaced,
              const EMapStoreChanges& changes, QString* error) override;
    qint64 revision() const override { return _revision; }
    QString currentState() const override;
    bool resume(const QString& state) override;
    void setChangedElsewhereHandler(std::function<void(qint64 revision)> handler) override;

    // Connects to address under connectionName and checks the database as open() does,
    // creating the schema in an empty one (also used for the channel list). False with
    // error set, and no connection left, when refused.
    static bool openChecked(const QString& address, const QString& connectionName, QString* error);
    // A connection name of its own for each caller.
    static QString newConnectionName();

private:
    void _close();
    bool _connect(QString* error);
    bool _reconnectIfLost(QString* error);
    void _onNotification(const QString& name, const QVariant& payload, bool fromElsewhere);

    QString _address;
    QString _display;
    int _busyTimeoutMs;
    QString _connection;
    bool _open = false;
    qint64 _revision = 0;
    // The tables _revision was read or written with (their object identifiers): empty
    // before the first load or save.
    QString _tables;
    std::function<void(qint64)> _changedElsewhere;
    std::unique_ptr<QObject> _listener;
};
