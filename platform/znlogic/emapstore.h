// Storage behind the map tree: the rows it loads and the interface a database backend offers.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <functional>

class EMapTreeNode;

struct EMapStoreMapRow
{
    QString guid;
    QString parentGuid; // empty for a top-level map
    int kind = 0;       // node kind: customized map, GIS map or hot region
    QString name;
    QString imagePath;
    QString description;
    QString extraText;
    double centerLng = 0;
    double centerLat = 0;
    int zoom = 0;
    double posX = 0; // position on the parent map (hot regions)
    double posY = 0;
    int order = 0;
};

struct EMapStoreItemRow
{
    QString guid;
    QString mapGuid;
    int kind = 0;
    QString channelId;
    QString name;
    double posX = 0;
    double posY = 0;
    int order = 0;
};

struct EMapStoreData
{
    QVector<EMapStoreMapRow> maps;
    QVector<EMapStoreItemRow> items;
    // Counts the saves of the stored tree (emap_meta "revision"; 0 before the first).
    qint64 revision = 0;
};

class EMapStore
{
public:
    virtual ~EMapStore() = default;

    // Opens (creating when new or empty) the database. Refuses, with a message the client
    // can show, a file that is not a map database, has a newer schema or is damaged; such
    // a file is never written.
    virtual bool open(QString* error) = 0;
    virtual bool isOpen() const = 0;
    // Reads every map and item.
    virtual bool load(EMapStoreData* data, QString* error) = 0;
    // Replaces the stored tree by the nodes under root in one transaction; on failure the
    // database is left as it was. Several workstations may share the database: the save
    // is refused (conflictMessage()) when another one saved since this store last loaded
    // or saved, so that nobody's maps are overwritten unseen.
    virtual bool save(const EMapTreeNode* root, QString* error) = 0;
    // The revision that the last load() read or the last save() wrote.
    virtual qint64 revision() const = 0;
    // Called from the event loop with the new revision when another connection saved the
    // tree. Stores that cannot learn of it never call it.
    virtual void setChangedElsewhereHandler(std::function<void(qint64 revision)> handler)
    {
        Q_UNUSED(handler);
    }

    static QString conflictMessage()
    {
        return QCoreApplication::translate(
            "EMapTree", "The maps were changed on another workstation after they were loaded; "
                        "your edits were not saved, so as not to overwrite those changes.");
    }
};
