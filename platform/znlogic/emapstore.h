// Storage behind the map tree: the rows it loads and the interface a database backend offers.
#pragma once

#include <QString>
#include <QVector>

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
    // database is left as it was.
    virtual bool save(const EMapTreeNode* root, QString* error) = 0;
};
