// The children of a shown map that show a live state: its channel items by channel identifier,
// and its hot regions.
#include "mapchildindex.h"

#include <utility>

bool MapChildIndex::update(EMapTreeNode* map)
{
    if (_valid && map == _map)
        return false;
    Kept left;
    if (_valid && _map) {
        left.map = _map;
        left.channels = std::exchange(_channels, {});
        left.regions = std::exchange(_regions, {});
    }
    _valid = true;
    _map = map;
    _channels.clear();
    _regions.clear();
    if (map && _before.map == map) {
        _channels = std::move(_before.channels);
        _regions = std::move(_before.regions);
        _before = std::move(left);
        return true;
    }
    _before = std::move(left);
    if (!map)
        return true;
    _channels.reserve(map->childs(false).size());
    for (const EMapTreeNode* child : map->childs(false)) {
        if (!child)
            continue;
        if (child->kind() == EMapTreeNode::KindChannel && !child->channelId().isEmpty())
            _channels[child->channelId()].append(child);
        else if (child->kind() == EMapTreeNode::KindHotRegion)
            _regions.append(child);
    }
    return true;
}

const QVector<const EMapTreeNode*>& MapChildIndex::channelItems(const QString& channelId) const
{
    static const QVector<const EMapTreeNode*> none;
    const auto it = _channels.constFind(channelId);
    return it == _channels.constEnd() ? none : *it;
}
