// Storage behind the map tree: the rows it loads and the interface a database backend offers.
#pragma once

#include "emapplanplacement.h"
#include "emapfieldofview.h"

#include <QCoreApplication>
#include <QHash>
#include <QRectF>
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
    // The plan rectangle of a picture map (EMapPlanRect); null when none is stored or the
    // stored one cannot serve.
    QRectF planRect;
    // Where a picture map lies on its GIS map (EMapPlanPlacement); null when not placed or
    // the stored one cannot serve.
    EMapPlanPlacement placement;
    // Whether the map's cameras show their fields of view.
    bool fovShown = false;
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
    EMapFieldOfView fov;
};

// Rows are moved in memory as they are (a load appends hundreds of thousands of them).
Q_DECLARE_TYPEINFO(EMapStoreMapRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(EMapStoreItemRow, Q_RELOCATABLE_TYPE);

struct EMapStoreData
{
    QVector<EMapStoreMapRow> maps;
    QVector<EMapStoreItemRow> items;
    // Counts the writes to the stored tree (emap_meta "revision"; 0 before the first): one
    // per save of this program, and at least one per write by any other program.
    qint64 revision = 0;
};

// The rows a save writes for a map node (parentGuid empty at the top level) and for an item
// node: a GIS map keeps its centre, every other map its position on the parent map.
EMapStoreMapRow toMapRow(const EMapTreeNode* node, const QString& parentGuid);
EMapStoreItemRow toItemRow(const EMapTreeNode* node, const QString& mapGuid);

// What the map tree could not place of the stored rows: a map of a kind it does not know,
// an item without its map or of another kind, a GUID that another row already holds; and the
// stored parents of maps shown at the top level because their own parent cannot be shown
// (missing, not a map, a loop). A save writes these back as they were read, so that a load
// and save of an unchanged tree never drops or moves a row.
struct EMapStoreUnplaced
{
    QVector<EMapStoreMapRow> maps;
    QVector<EMapStoreItemRow> items;
    // GUID of a top-level map -> the parent GUID stored for it.
    QHash<QString, QString> storedParents;

    // The parent GUID to store for a top-level map: the one it was read with, else none.
    QString parentOfTopLevel(const QString& guid) const { return storedParents.value(guid); }
};

// The parent GUID stored for a node in the tree: its parent map's, or for a top-level map
// the one it was read with (else none).
QString storedParentGuid(const EMapTreeNode* node, const EMapStoreUnplaced& unplaced);

// What a save writes. With everything set, the nodes of the tree and the kept rows replace
// whatever is stored. Otherwise the stored rows are known to be those of the tree as last
// loaded or saved: the rows of the nodes in written are inserted or replaced, those of the
// GUIDs in removedMaps and removedItems deleted, and every other row stays as it is.
struct EMapStoreChanges
{
    bool everything = true;
    QVector<const EMapTreeNode*> written;
    QVector<QString> removedMaps;
    QVector<QString> removedItems;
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
    // Reads every map and item, in any order: the tree sorts each map's children by their
    // stored order, and rows of one order by the order they were read in.
    virtual bool load(EMapStoreData* data, QString* error) = 0;
    // Writes the changes to the tree under root (and the kept rows in unplaced) in one
    // transaction that raises the revision by one; on failure the database is left as it
    // was. Several workstations may share the database: the save is refused
    // (conflictMessage()) when another one, or any other program, wrote to the maps since
    // this store last loaded or saved, so that nobody's maps are overwritten unseen.
    virtual bool save(const EMapTreeNode* root, const EMapStoreUnplaced& unplaced,
                      const EMapStoreChanges& changes, QString* error) = 0;
    // Replaces the whole stored tree.
    bool save(const EMapTreeNode* root, const EMapStoreUnplaced& unplaced, QString* error)
    {
        return save(root, unplaced, EMapStoreChanges(), error);
    }
    // The revision that the last load() read or the last save() wrote.
    virtual qint64 revision() const = 0;
    // Which database this store reached and the revision it last read or wrote there, as a
    // token for resume(); empty before the first load or save, or when it cannot tell.
    virtual QString currentState() const { return QString(); }
    // After open(): whether this store reaches the database of state (from currentState() of
    // the store it replaces, or its own) and that still holds the same revision, every write
    // to the maps having raised it since, so that the tree loaded then is what is stored. This
    // store then goes on from that revision without a load. False when it cannot tell.
    virtual bool resume(const QString& state)
    {
        Q_UNUSED(state);
        return false;
    }
    // Called from the event loop with the new revision when another connection wrote to the
    // maps. Stores that cannot learn of it never call it.
    virtual void setChangedElsewhereHandler(std::function<void(qint64 revision)> handler)
    {
        Q_UNUSED(handler);
    }

    static QString conflictMessage()
    {
        return QCoreApplication::translate(
            "EMapTree",
            "The maps were changed on another workstation or by another program after they "
            "were loaded; your edits were not saved, so as not to overwrite those changes. "
            "Choose \"Don't save\" to load the current maps, then make your edits again.");
    }
};
