// The children of a shown map that show a live state: its channel items by channel identifier,
// and its hot regions.
#pragma once

#include <emaptreenode.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>

// Built on demand for one map and kept until invalidate() is called (the tree changed shape:
// the nodes held may be on their way out). The index of the map shown before is kept too:
// going back to it is the common step, and indexing a large map is costly.
class MapChildIndex
{
public:
    // Indexes map's children unless they are indexed already (now or for the map before);
    // true when the map indexed changed. A null map empties the index.
    bool update(EMapTreeNode* map);
    void invalidate()
    {
        _valid = false;
        _before = Kept();
    }

    // The channel items of a channel identifier (none for an identifier not on the map).
    const QVector<const EMapTreeNode*>& channelItems(const QString& channelId) const;
    const QHash<QString, QVector<const EMapTreeNode*>>& channels() const { return _channels; }
    const QVector<const EMapTreeNode*>& regions() const { return _regions; }

private:
    struct Kept
    {
        QPointer<EMapTreeNode> map;
        QHash<QString, QVector<const EMapTreeNode*>> channels;
        QVector<const EMapTreeNode*> regions;
    };

    QPointer<EMapTreeNode> _map;
    bool _valid = false;
    QHash<QString, QVector<const EMapTreeNode*>> _channels;
    QVector<const EMapTreeNode*> _regions;
    // The index of the map before, while it is valid.
    Kept _before;
};
