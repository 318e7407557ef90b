// Item model of the channel tree: builds the nodes, filters them and carries them in drags.
#include "videotreemodel.h"

#include <ctreenodeinfo.h>
#include <pzrecords.h>
#include <skinmgr.h>

#include <QMimeData>
#include <QSet>
#include <QStringMatcher>

#include <cstring>

namespace {
// Names the format of a drag whose payload is a bare address in decimal, so it has a meaning only
// inside the process that started the drag.
const QString MimeFormat = QStringLiteral("pointer/CTreeNodeInfo");
} // namespace

// One row of the tree. The parent, children and text are set once while the tree is built; shown,
// row, visible and expand are rewritten by each _filter() pass, and checked moves with the user's
// marks. For a hidden node row keeps an old value, so visible has to be tested before an index is
// made from it.
struct VideoTreeModel::Node
{
    std::unique_ptr<CTreeNodeInfo> info; // null for the root and the error row
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::vector<Node*> shown; // the children that the current filter keeps, in order
    QString text;
    QString folded; // text case-folded once, so that filtering compares without folding
    int row = 0;    // position in parent->shown
    // Channels at or below this node, filtered out or not: 1 for a channel itself, so one
    // comparison with checked gives the check state at every level.
    int channels = 0;
    int checked = 0; // checked channels at or below this node
    bool visible = true;
    bool expand = false;
    bool offline = false;

    bool isChannel() const { return info && info->GetTreeNodeType() == TREE_NODE_CHANNEL; }
};

// Everything that one load produces. Nodes point at each other and at root, so a Tree stays at one
// heap address and is handed over by moving the pointer to it. The node links and marks hold as
// soon as it is built, but nothing is shown until _filter() has filled the shown lists.
struct VideoTreeModel::Tree
{
    Node root;
    std::deque<Node> nodes; // a deque keeps node addresses stable while it grows
    QHash<const CTreeNodeInfo*, Node*> byInfo;
    std::vector<Node*> channels; // in tree order
    QString filter;              // case-folded

    // Appends a node below parent and takes over info. The new node gets no row here, because
    // positions depend on the filter.
    Node* add(Node* parent, std::unique_ptr<CTreeNodeInfo> info, const QString& text)
    {
        nodes.emplace_back();
        Node* node = &nodes.back();
        node->info = std::move(info);
        node->parent = parent;
        node->text = text;
        node->folded = text.toCaseFolded();
        parent->children.push_back(node);
        // The error row has no info and stays out of the lookup, so looking up a null pointer
        // finds nothing.
        if (node->info)
            byInfo.insert(node->info.get(), node);
        return node;
    }
};

// Starts with an empty tree, so the other methods can use _tree without a null test. The icons are
// fetched once here and shared by all rows.
VideoTreeModel::VideoTreeModel(bool showOffline, bool checkable, QObject* parent)
    : QAbstractItemModel(parent), _tree(std::make_unique<Tree>()), _showOffline(showOffline),
      _checkable(checkable), _groupIcon(znSkinMgr()->getPixmap(QStringLiteral("Common"),
                                                               QStringLiteral("list-toggle.png"))),
      _deviceIcon(
          znSkinMgr()->getPixmap(QStringLiteral("Common"), QStringLiteral("property-icon.png"))),
      _channelIcon(znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("channel.png"))),
      _offlineIcon(
          znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("channel-offline.png")))
{}

// Defined here because the unique_ptr can delete a Tree only where that type is complete; the
// header merely declares it.
VideoTreeModel::~VideoTreeModel() = default;

// Builds the new tree completely on the side, then swaps it in with one reset. Groups and devices
// appear in the order in which their first channel comes.
void VideoTreeModel::setChannels(const QVector<ChannelRecord>& channels, const QString& filter)
{
    // Marks are carried over by channel identifier, as the old nodes are about to be retired. They
    // must be collected before _replace().
    QSet<QString> checkedIds;
    for (const Node* c : _tree->channels) {
        if (c->checked)
            checkedIds.insert(Pz::fieldText(c->info->GetChannelParam()->szChannelId));
    }

    auto tree = std::make_unique<Tree>();
    QHash<QString, Node*> groups;
    QHash<QString, QHash<QString, Node*>> devices;
    tree->channels.reserve(std::size_t(channels.size()));
    // A stack record: it is 2.6 KB and copied into the node anyway.
    __tagPzChannelParam param;
    for (const ChannelRecord& c : channels) {
        // The reference stays valid for the whole pass, since nothing else is inserted into groups
        // until the next record.
        Node*& group = groups[c.group];
        if (!group) {
            // Only the shown name is substituted; the key stays empty. A group really called "(No
            // group)" therefore gets a node of its own.
            const QString name = c.group.isEmpty() ? tr("(No group)") : c.group;
            group = tree->add(&tree->root, std::make_unique<CTreeNodeInfo>(TREE_NODE_GROUP, name),
                              name);
        }
        // Keyed by group and then device, so the same device name in two groups gives two nodes.
        Node*& device = devices[c.group][c.device];
        if (!device) {
            const QString name = c.device.isEmpty() ? tr("(No device)") : c.device;
            device =
                tree->add(group, std::make_unique<CTreeNodeInfo>(TREE_NODE_DEVICE, name), name);
        }
        // The record is reused for each channel; clearing it keeps the previous channel's text out
        // and leaves the fields not set below at zero.
        std::memset(&param, 0, sizeof param);
        Pz::setFieldText(param.szChannelId, c.id);
        Pz::setFieldText(param.szChannelName, c.name);
        Pz::setFieldText(param.szDeviceName, c.device);
        Pz::setFieldText(param.szStreamUrl, c.streamUrl);
        Pz::setFieldText(param.szSubStreamUrl, c.subStreamUrl);
        Node* channel = tree->add(device, std::make_unique<CTreeNodeInfo>(param), c.name);
        // One address of either kind is enough to count as online.
        channel->offline = c.streamUrl.isEmpty() && c.subStreamUrl.isEmpty();
        channel->channels = 1;
        // Marks and totals are added at all three levels together, so a group's counts equal the
        // sums over its devices.
        if (checkedIds.contains(c.id)) {
            channel->checked = 1;
            device->checked += 1;
            group->checked += 1;
        }
        device->channels += 1;
        group->channels += 1;
        tree->channels.push_back(channel);
    }
    tree->filter = filter.toCaseFolded();
    _replace(std::move(tree));
    // Sent even when every mark survived, because the infos returned by checkedChannels() are now
    // different objects. It comes after the swap, so a listener already reads the new tree.
    if (!checkedIds.isEmpty())
        emit checkedChannelsChanged();
}

void VideoTreeModel::setError(const QString& message)
{
    // Must be read before the swap; the error tree holds no channels and so no marks.
    const bool hadChecked = !checkedChannels().isEmpty();
    auto tree = std::make_unique<Tree>();
    tree->add(&tree->root, nullptr, message);
    _replace(std::move(tree));
    if (hadChecked)
        emit checkedChannelsChanged();
}

// Swaps trees inside one reset and filters before the reset ends, so views never see a tree whose
// shown lists are still empty.
void VideoTreeModel::_replace(std::unique_ptr<Tree> tree)
{
    beginResetModel();
    // Shared ownership keeps the lambda below copyable, which a captured unique_ptr would not.
    std::shared_ptr<Tree> retired(std::move(_tree));
    _tree = std::move(tree);
    _filter(_tree->filter);
    endResetModel();
    // The old nodes may still be in use by whoever triggered the reload (a drag payload, a
    // notification being handled): they go once control is back in the event loop. Should the
    // model die first, the discarded call frees them all the same.
    QMetaObject::invokeMethod(
        this, [retired]() mutable { retired.reset(); }, Qt::QueuedConnection);
}

// Changes which rows show, not the nodes or their marks. The whole pass runs inside a reset,
// because rows are renumbered without insert or remove signals.
void VideoTreeModel::setFilter(const QString& text)
{
    beginResetModel();
    _filter(text.toCaseFolded());
    endResetModel();
}

// Rebuilds the shown lists, rows and expand flags in one walk. Callers must pass case-folded text
// and hold a model reset open. Take group North, device NVR-1 and channels Gate and Yard: "gate"
// shows only Gate and expands both ancestors; "nvr" shows both channels but expands only the
// group; "north" shows everything and expands nothing.
void VideoTreeModel::_filter(const QString& folded)
{
    Tree& tree = *_tree;
    tree.filter = folded;
    const bool all = folded.isEmpty();
    // Boyer-Moore over names folded at load time: the names are compared as they are.
    const QStringMatcher matcher(folded, Qt::CaseSensitive);
    const auto matches = [&](const Node* n) { return all || matcher.indexIn(n->folded) >= 0; };

    tree.root.shown.clear();
    for (Node* group : tree.root.children) {
        // The error row passes any filter, so the message cannot be filtered away.
        if (!group->info) { // the error row
            group->row = int(tree.root.shown.size());
            tree.root.shown.push_back(group);
            continue;
        }
        const bool groupOwn = matches(group);
        bool groupExpand = false;
        group->shown.clear();
        for (Node* device : group->children) {
            // A match is inherited downwards: a matching group or device keeps all channels below
            // it.
            const bool deviceOwn = groupOwn || matches(device);
            bool deviceExpand = false;
            device->shown.clear();
            for (Node* channel : device->children) {
                const bool own = matches(channel);
                // Only a channel's own match opens its device; inherited visibility does not.
                deviceExpand = deviceExpand || own;
                channel->visible = own || deviceOwn;
                if (channel->visible) {
                    channel->row = int(device->shown.size());
                    device->shown.push_back(channel);
                }
            }
            // A group's own match shows its devices but expands nothing below it.
            const bool deviceMatched = deviceExpand || (!groupOwn && deviceOwn) || all;
            // Devices are kept by what is left below them, so a visible node always has visible
            // ancestors.
            device->visible = !device->shown.empty();
            // With no filter each channel matches, which would open every device; excluding that
            // case leaves only the groups open.
            device->expand = deviceExpand && !all;
            if (device->visible) {
                groupExpand = groupExpand || deviceMatched;
                device->row = int(group->shown.size());
                group->shown.push_back(device);
            }
        }
        group->visible = !group->shown.empty();
        group->expand = groupExpand;
        if (group->visible) {
            group->row = int(tree.root.shown.size());
            tree.root.shown.push_back(group);
        }
    }
}

// Lists a group before its devices. Skipping closed groups loses nothing, since an expanded device
// always marks its group too.
QList<QModelIndex> VideoTreeModel::expansion() const
{
    QList<QModelIndex> list;
    for (Node* group : _tree->root.shown) {
        if (!group->expand)
            continue;
        list.append(_indexOf(group));
        for (Node* device : group->shown) {
            if (device->expand)
                list.append(_indexOf(device));
        }
    }
    return list;
}

const CTreeNodeInfo* VideoTreeModel::info(const QModelIndex& index) const
{
    const Node* node = _nodeOf(index);
    return node ? node->info.get() : nullptr;
}

// Looks the pointer up by address only, so an info from a retired tree yields an invalid index.
QModelIndex VideoTreeModel::indexOf(const CTreeNodeInfo* info) const
{
    Node* node = _tree->byInfo.value(info);
    for (const Node* n = node; n && n != &_tree->root; n = n->parent) {
        if (!n->visible)
            return QModelIndex();
    }
    return node ? _indexOf(node) : QModelIndex();
}

int VideoTreeModel::channelCount() const
{
    return int(_tree->channels.size());
}

QList<const CTreeNodeInfo*> VideoTreeModel::checkedChannels() const
{
    QList<const CTreeNodeInfo*> list;
    for (const Node* c : _tree->channels) {
        if (c->checked)
            list.append(c->info.get());
    }
    return list;
}

bool VideoTreeModel::hasError() const
{
    return !_tree->root.children.empty() && !_tree->root.children.front()->info;
}

// Also returns null for an invalid index, which Qt uses for the root; index() and rowCount() put
// the root in themselves.
VideoTreeModel::Node* VideoTreeModel::_nodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex VideoTreeModel::_indexOf(Node* node) const
{
    return node && node != &_tree->root ? createIndex(node->row, 0, node) : QModelIndex();
}

// Rows count positions among the shown children, so the same row may be another node after a
// filter change.
QModelIndex VideoTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const Node* p = parent.isValid() ? _nodeOf(parent) : &_tree->root;
    if (!p || row >= int(p->shown.size()))
        return QModelIndex();
    return createIndex(row, 0, p->shown[std::size_t(row)]);
}

QModelIndex VideoTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = _nodeOf(child);
    return node ? _indexOf(node->parent) : QModelIndex();
}

int VideoTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node* p = parent.isValid() ? _nodeOf(parent) : &_tree->root;
    return p ? int(p->shown.size()) : 0;
}

int VideoTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool VideoTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

// Answers the error row first, as the role switch below reads info.
QVariant VideoTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = _nodeOf(index);
    if (!node)
        return QVariant();
    if (!node->info) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return node->text;
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        return node->text;
    case Qt::DecorationRole:
        switch (node->info->GetTreeNodeType()) {
        case TREE_NODE_GROUP:
            return _groupIcon;
        case TREE_NODE_DEVICE:
            return _deviceIcon;
        default:
            return _showOffline && node->offline ? _offlineIcon : _channelIcon;
        }
    case Qt::ToolTipRole:
        if (_showOffline && node->offline)
            return tr("%1 (offline: no stream address)").arg(node->text);
        return node->text;
    case Qt::CheckStateRole:
        if (!_checkable)
            return QVariant();
        if (node->checked == 0)
            return Qt::Unchecked;
        // With 2 of 3 channels checked a device is partially checked; a channel has a total of 1
        // and so is never partial. Filtered-out channels count as well.
        return node->checked == node->channels ? Qt::Checked : Qt::PartiallyChecked;
    default:
        return QVariant();
    }
}

bool VideoTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Node* node = _nodeOf(index);
    if (!_checkable || role != Qt::CheckStateRole || !node || !node->info)
        return false;
    // Anything but Unchecked checks the row, a partial state included.
    _setChecked(node, value.toInt() != Qt::Unchecked);
    return true;
}

// Sets the whole subtree, including channels that the filter hides. If a device has 1 of 3 checked
// in a group with 2 of 5, checking it moves the device to 3 and the group by 2 to 4.
void VideoTreeModel::_setChecked(Node* node, bool checked)
{
    const int before = node->checked;
    const int after = checked ? node->channels : 0;
    // Equal counts mean that the subtree is already wholly in the wanted state, so no signal is
    // sent.
    if (before == after)
        return;
    // Every channel below takes the new mark; the counts above move by the difference.
    std::vector<Node*> pending{node};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        n->checked = checked ? n->channels : 0;
        pending.insert(pending.end(), n->children.begin(), n->children.end());
    }
    for (Node* p = node->parent; p && p != &_tree->root; p = p->parent)
        p->checked += after - before;
    _emitCheckChanged(node);
    emit checkedChannelsChanged();
}

// Repaints the node and its ancestors, whose state may have turned partial, then the rows below.
// Counts must be final before this runs.
void VideoTreeModel::_emitCheckChanged(Node* node)
{
    if (!node->visible)
        return;
    const QList<int> roles{Qt::CheckStateRole};
    for (Node* p = node; p && p != &_tree->root; p = p->parent) {
        const QModelIndex i = _indexOf(p);
        emit dataChanged(i, i, roles);
    }
    _emitSubtreeChanged(node);
}

// One dataChanged can only span rows of a single parent, hence one signal per level and the
// recursion.
void VideoTreeModel::_emitSubtreeChanged(Node* node)
{
    if (node->shown.empty())
        return;
    const QModelIndex parent = _indexOf(node);
    emit dataChanged(index(0, 0, parent), index(int(node->shown.size()) - 1, 0, parent),
                     {Qt::CheckStateRole});
    for (Node* child : node->shown)
        _emitSubtreeChanged(child);
}

Qt::ItemFlags VideoTreeModel::flags(const QModelIndex& index) const
{
    const Node* node = _nodeOf(index);
    // Without flags the error row is disabled: it can be neither selected, checked nor dragged.
    if (!node || !node->info)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (_checkable)
        f |= Qt::ItemIsUserCheckable;
    if (node->isChannel())
        f |= Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    return f;
}

QStringList VideoTreeModel::mimeTypes() const
{
    return {MimeFormat};
}

// The payload does not keep the info alive. The delayed release in _replace() covers a reload that
// happens while the drag is being handled.
QMimeData* VideoTreeModel::mimeData(const QModelIndexList& indexes) const
{
    for (const QModelIndex& index : indexes) {
        const Node* node = _nodeOf(index);
        if (node && node->isChannel()) {
            auto mime = new QMimeData;
            mime->setData(MimeFormat, QByteArray::number(quintptr(node->info.get())));
            return mime;
        }
    }
    return nullptr;
}

// Copy only, so a view does not remove the dragged row after a drop.
Qt::DropActions VideoTreeModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
