// A node of the client's device tree (group, device or channel) as carried by drags.
#pragma once

#include "znlogic_global.h"

#include <pzrecords.h>

#include <QString>

enum TREE_NODE_TYPE : qint32
{
    TREE_NODE_UNKNOWN = 0,
    TREE_NODE_ROOT = 1,
    TREE_NODE_GROUP = 2,
    TREE_NODE_DEVICE = 3,
    TREE_NODE_CHANNEL = 5,
};

// Every live CTreeNodeInfo is registered for the process, so that a drop target can check
// an address read from a drag payload before it uses it.
class ZNLOGIC_EXPORT CTreeNodeInfo
{
public:
    // A group or device node.
    CTreeNodeInfo(TREE_NODE_TYPE type, const QString& name);
    // A channel node; the record is copied.
    explicit CTreeNodeInfo(const __tagPzChannelParam& channel);
    ~CTreeNodeInfo();

    CTreeNodeInfo(const CTreeNodeInfo&) = delete;
    CTreeNodeInfo& operator=(const CTreeNodeInfo&) = delete;

    TREE_NODE_TYPE GetTreeNodeType() const { return _type; }
    // The channel's parameters, or null for a node that is not a channel. Owned by the node.
    const __tagPzChannelParam* GetChannelParam() const;
    QString name() const { return _name; }

    // Whether address is a live CTreeNodeInfo of this process. Does not dereference it.
    static bool isLive(quintptr address);
    // The node at address if it is live, else null.
    static const CTreeNodeInfo* fromAddress(quintptr address);

private:
    TREE_NODE_TYPE _type;
    QString _name;
    __tagPzChannelParam _channel;
};
