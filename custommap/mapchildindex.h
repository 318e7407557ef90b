// The children of a shown map that show a live state: its channel items by channel identifier,
// and its hot regions.
#pragma once

#include <emaptreenode.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>

// Built on demand for one map and kept until the map changes or invalidate() is called (the
// tree changed shape: the nodes held may be on their way out).
class MapChildIndex
{
public:
    // Indexes map's children unless they are indexed already; true when it indexed them now.
    // A null map empties the index.
    bool update(EMapTreeNode* map);
    void invalidate() { _valid = false; }

    // The channel items of a channel identifier (none for an identifier not on the map).
    const QVector<const EMapTreeNode*>& channelItems(const QString& channelId) const;
    const QHash<QString, QVector<const EMapTreeNode*>>& channels() const { return _channels; }
    const QVector<const EMapTreeNode*>& regions() const { return _regions; }

private:
    QPointer<EMapTreeNode> _map;
    bool _valid = false;
    QHash<QString, QVector<const EMapTreeNode*>> _channels;
    QVector<const EMapTreeNode*> _regions;
};
