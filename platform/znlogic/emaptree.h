// The client's map tree: maps, hot regions and channel items, loaded from and saved to the
// map database.
#pragma once

#include "emapfieldofview.h"
#include "emapplanplacement.h"
#include "znlogic_global.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

class EMapStore;
class QRectF;
class EMapTreeNode;
struct EMapNodeRecord;
struct EMapStoreData;
struct EMapStoreUnplaced;
struct __tagPzEMapInfo;
struct __tagPzEMapItemParam;

class ZNLOGIC_EXPORT EMapTree : public QObject
{
    Q_OBJECT

public:
    // Status of dataChanged().
    enum DataStatus
    {
        StatusDataChanged = 0, // a node's data changed
        StatusNodeAdded = 1,   // a node was added; tree models must be rebuilt
        StatusReloaded = 2,    // the whole tree was loaded again; every old node is gone
        StatusNodeRemoved = 3, // a node and its subtree were removed; models must be rebuilt
    };

    explicit EMapTree(QObject* parent = nullptr);
    ~EMapTree() override;

    // The database: an SQLite file, or a postgresql://user@host:port/dbname address of a
    // database shared by several workstations. Empty means the setting from ParamsMgr.
    // Takes effect on create().
    void setDatabasePath(const QString& path);
    QString databasePath() const;
    // The folder that relative picture paths are resolved against: the database file's, so
    // that both travel together; for a database on a server, the workstation's own data
    // folder (where the default database file lies). Empty when no database is set.
    QString pictureFolder() const;

    // Loads the tree from the database, replacing every node (destroyed at once: no old
    // node survives a reload). A second call reloads, unless the tree holds nothing that a
    // save would write and the database still holds what it was loaded from or last saved as (its
    // revision unchanged, every write counted): then the nodes stay and nothing is emitted, so that
    // a host that opened the tree before creating the page does not load it twice. Stored rows that
    // the tree cannot show (a map of an unknown kind, an item without its map, a GUID taken twice)
    // are kept as they are and written back by every save; a map whose parent cannot be shown is
    // shown at the top level and saved with the parent it was stored with. Creates the database
    // when the file does not exist or is empty. Returns false and leaves an empty tree when the
    // database cannot be used; lastError() says why in words the client can show.
    bool create();
    // Whether the last create() opened the database.
    bool isOpen() const;
    // The revision of the stored tree that the tree in memory was loaded from or last
    // saved as. A save made elsewhere since then makes saveToDatabase() fail until the
    // tree is loaded again (giveupSaving()).
    qint64 loadedRevision() const;
    QString lastError() const;

    // The hidden root; its children are the top-level maps. Never null; stays the same
    // object across reloads.
    EMapTreeNode* rootNode() const { return _root; }

    // Writes what changed since the tree was loaded or last saved (the rows of new, removed
    // and changed nodes; a change to most of the tree rewrites it whole) in one transaction.
    // On failure nothing in the database changes, the edits stay in memory, the unsaved flag stays
    // set, lastError() says why and false comes back.
    bool saveToDatabase();
    // Drops every unsaved edit and clears the unsaved flag. While the database still holds
    // what the tree was loaded from or last saved as (same database, revision unchanged), only
    // what changed is put back, and the tree is then equal in every field and order to a fresh
    // load:
    // - a node that was in the tree at the last load or save and still is survives: the same
    //   object, its fields and row restored (with the signals of setData());
    // - a node added since leaves as deleteNode(node, true) removes it (nodeAboutToBeRemoved,
    //   nodeRemoved, destroyed with deleteLater());
    // - a node removed since comes back as a new object with its GUID and fields, in its place
    //   (nodeAboutToBeAdded, nodeAdded for the top of each subtree put back).
    // dataChanged() then reports only the restored fields (status 0), never 1, 2 or 3; nothing
    // is emitted when nothing was edited. When the database was written elsewhere meanwhile,
    // was replaced by another file, or is not open, the tree is loaded again as by create():
    // every node is replaced (aboutToReload, dataChanged(root, 2)). Views that must show no node
    // of the edits (the page hides its map and rebuilds the left bar's model around a give-up)
    // do so themselves; a QPointer to a stored node stays valid across a give-up in place.
    void giveupSaving();

    // A new node from a record, owned by the tree but not yet in it (destroyed with the
    // tree if never added), or null for a record of an unknown kind.
    EMapTreeNode* createNode(const __tagPzEMapInfo& info);
    EMapTreeNode* createNode(const __tagPzEMapItemParam& item);

    // Adds node as the last child of parent; a null parent makes it a top-level map.
    // A map created as a customized map becomes a hot region under another map. Refused
    // (false, nothing added) for a null node, a node already in the tree, a channel or hot
    // region without a map as parent, a channel whose identifier is already on that map,
    // a parent that is not a map, and a GUID already in the tree or held by a kept row.
    bool addNewNodeTo(EMapTreeNode* parent, EMapTreeNode* node);

    // Gives a picture map (customized map or hot region) of this tree its plan rectangle
    // when it has none: kept from then on and written with the next save, but not counted as
    // an edit (no unsaved flag, no dataChanged), so that only showing a map never asks to
    // save. False, changing nothing, when map has a plan already, is not a picture map of
    // this tree or rect cannot serve (EMapPlanRect::isUsable).
    bool adoptPlanRect(EMapTreeNode* map, const QRectF& rect);
    // Lays a picture map of this tree whose parent is a GIS map on that map, or takes it off
    // with a null placement: an edit (unsaved flag, dataChanged(map, 0)). False, changing
    // nothing, for any other node, a map without a plan rectangle, or a placement that is
    // neither null nor one that can serve (a null one comes from EMapPlanPlacement's makers
    // for everything degenerate).
    bool setPlanPlacement(EMapTreeNode* map, const EMapPlanPlacement& placement);
    // Whether setPlanPlacement would take placement for map.
    bool canPlace(const EMapTreeNode* map, const EMapPlanPlacement& placement) const;

    // Remove node and everything under it (kept rows that name a removed map go too).
    // silent = true suppresses dataChanged (the page always passes false). The nodes are
    // destroyed with deleteLater().
    bool deleteNode(EMapTreeNode* node, bool silent = false);
    // The same for a map or hot region; refuses other kinds.
    bool deleteMapNode(EMapTreeNode* node, bool silent = false);

    // node and everything under it, as values (an empty record for a node not in the tree).
    EMapNodeRecord record(const EMapTreeNode* node) const;
    // Puts a recorded subtree back as child number row of parent (null: the top level; a row
    // out of range: the last), with the GUIDs and fields recorded, as an edit: the nodes are
    // written by the next save and leave with a give-up unless the database holds them. The
    // signals are those of addNewNodeTo() for the top node. Returns it, or null when the
    // parent cannot take it or a recorded GUID (or a channel on that map) is already taken.
    EMapTreeNode* restoreNode(EMapTreeNode* parent, int row, const EMapNodeRecord& record);

    // The node whose data of role equals text: with under set, among the direct children
    // of under; with null, in the whole tree. GUIDs (role 9) and channels under a map
    // (role 8) are found in constant time. Null if none.
    EMapTreeNode* findNode(const QString& text, int role, EMapTreeNode* under) const;

    // Whether node is a live node of this tree (in it, or created and not yet destroyed).
    // Does not dereference node.
    bool contains(const EMapTreeNode* node) const;
    // Whether node lies in the tree below the root.
    bool isInTree(const EMapTreeNode* node) const;
    // Number of nodes below the root.
    int nodeCount() const { return _guidIndex.size(); }

    // True from the first edit until a successful save or a give-up. Read directly.
    bool _unsavedChanges = false;

signals:
    void dataChanged(EMapTreeNode* node, int dataStatusType);
    // Fine-grained change signals for item models, emitted also by silent deletions.
    // nodeAboutToBeAdded: node is about to become child number row of parent.
    void nodeAboutToBeAdded(EMapTreeNode* parent, int row);
    void nodeAdded(EMapTreeNode* node);
    // nodeAboutToBeRemoved: node is still in place; nodeRemoved: node and its subtree have
    // left the tree (they are destroyed later).
    void nodeAboutToBeRemoved(EMapTreeNode* node);
    void nodeRemoved(EMapTreeNode* node);
    // Every node below the root is about to be destroyed; dataChanged(root, 2) follows.
    void aboutToReload();
    // Another workstation or program wrote to the maps in the database since this tree was
    // loaded or saved (announced by PostgreSQL, noticed within a second in an SQLite file). The
    // tree itself does not change: with no unsaved edits the follower reloads it (giveupSaving());
    // with edits those can only be given up, since a save would fail.
    void changedElsewhere();
    // A field of node (in the tree) took a new value through EMapTreeNode::setData(); before
    // is the value it had. Emitted before dataChanged().
    void nodeDataEdited(EMapTreeNode* node, int role, const QVariant& before);
    // Our own: node reported a click (EMapTreeNode::announceClick(), as the left bar does),
    // right after its clicked(). One connection here hears every node: a connection to each
    // node costs each its own connection list.
    void nodeClicked(EMapTreeNode* node);

private:
    friend class EMapTreeNode;

    EMapTreeNode* _newNode(int kind, const QString& guid);
    bool _load();
    // What giving up needs: a stored node's row, as loaded or last saved, kept from its first
    // change on. _remember() is called before every change of a node.
    struct StoredNode
    {
        QString parentGuid; // empty at the top level
        int kind = 0;
        int row = 0;
        int zoom = 0;
        QPointF position;
        QString name;
        QString channelId;
        QString imagePath;
        QString description;
        QString extraText;
        QRectF planRect; // null when the map had none stored
        EMapPlanPlacement placement;
        EMapFieldOfView fov;
        bool fovShown = false;
    };
    void _remember(const EMapTreeNode* node);
    void _rememberSubtree(const EMapTreeNode* node);
    bool _restoreStored();
    void _putBack(EMapTreeNode* parent, EMapTreeNode* node, int row);
    void _markStored();
    void _place(EMapStoreData& data);
    void _clear();
    // Appends node to parent's children and indexes it by GUID; _link() leaves the GUID out.
    void _attach(EMapTreeNode* parent, EMapTreeNode* node);
    void _link(EMapTreeNode* parent, EMapTreeNode* node);
    void _unindexSubtree(EMapTreeNode* node, QVector<EMapTreeNode*>* removed);
    void _dropUnplacedUnder(const QVector<EMapTreeNode*>& removed);
    void _nodeDataChanged(EMapTreeNode* node, int role, const QVariant& before);
    bool _canRestore(const EMapNodeRecord& record) const;
    EMapTreeNode* _fromRecord(const EMapNodeRecord& record);
    void _nodeDestroyed(EMapTreeNode* node);
    void _channelIdChanged(EMapTreeNode* node, const QString& oldId);
    void _forgetChanges();

    EMapTreeNode* _root;
    QString _databasePath;
    QString _lastError;
    std::unique_ptr<EMapStore> _store;
    // The stored rows the tree could not place, and their GUIDs (which new nodes may not take).
    std::unique_ptr<EMapStoreUnplaced> _unplaced;
    QSet<QString> _unplacedGuids;
    QHash<QString, EMapTreeNode*> _guidIndex;
    QSet<const EMapTreeNode*> _liveNodes;
    // What the next save writes: the nodes in the tree whose stored rows differ from them
    // (new, changed, or moved to another position among their siblings), and the GUIDs of
    // stored rows to delete (removed nodes, kept rows that went with a removed map).
    QSet<const EMapTreeNode*> _changed;
    QSet<QString> _removedMaps;
    QSet<QString> _removedItems;
    // How to give the edits up without a load: the stored nodes changed, moved or removed since
    // the last load or save (by GUID), the nodes added since, the kept rows as stored, and the
    // GUIDs of stored nodes whose stored order differed from their row at load (every save
    // writes those, as after a fresh load).
    QHash<QString, StoredNode> _stored;
    QSet<const EMapTreeNode*> _added;
    std::unique_ptr<EMapStoreUnplaced> _unplacedStored;
    QSet<QString> _misordered;
    bool _restoring = false;
};

// The process's map tree; never null. Destroyed when the application object goes away.
ZNLOGIC_EXPORT EMapTree* znEMapTree();
