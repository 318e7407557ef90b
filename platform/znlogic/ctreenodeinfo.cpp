// Device-tree nodes and the registry of live ones.
#include "ctreenodeinfo.h"

#include <QSet>

#include <cstring>

namespace {
// A node enters its address in a process-wide set when it is constructed and removes it when
// destroyed, so isLive and fromAddress can judge a bare number without dereferencing it.
QSet<quintptr>& registry()
{
    // Created on first use, so it exists even for a node constructed during static initialization.
    static QSet<quintptr> live;
    return live;
}
} // namespace

CTreeNodeInfo::CTreeNodeInfo(TREE_NODE_TYPE type, const QString& name) : _type(type), _name(name)
{
    // Leaves no indeterminate bytes in a node without a channel record; GetChannelParam returns
    // null for such a node's type.
    std::memset(&_channel, 0, sizeof _channel);
    registry().insert(reinterpret_cast<quintptr>(this));
}

CTreeNodeInfo::CTreeNodeInfo(const __tagPzChannelParam& channel)
    : _type(TREE_NODE_CHANNEL), _name(Pz::fieldText(channel.szChannelName)), _channel(channel)
{
    registry().insert(reinterpret_cast<quintptr>(this));
}

CTreeNodeInfo::~CTreeNodeInfo()
{
    registry().remove(reinterpret_cast<quintptr>(this));
}

const __tagPzChannelParam* CTreeNodeInfo::GetChannelParam() const
{
    return _type == TREE_NODE_CHANNEL ? &_channel : nullptr;
}

bool CTreeNodeInfo::isLive(quintptr address)
{
    return address != 0 && registry().contains(address);
}

const CTreeNodeInfo* CTreeNodeInfo::fromAddress(quintptr address)
{
    return isLive(address) ? reinterpret_cast<const CTreeNodeInfo*>(address) : nullptr;
}
