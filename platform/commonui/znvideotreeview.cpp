// The client's channel tree: background reads of the channels table, the filter and clicks.
#include "znvideotreeview.h"

#include "videotreemodel.h"

#include <channeldirectory.h>
#include <ctreenodeinfo.h>
#include <paramsmgr.h>

#include <QCoreApplication>
#include <QItemSelection>
#include <QPointer>
#include <QThreadPool>

// One read of the table. The worker fills ok, channels and error; view is read only on the
// GUI thread, once the result has been posted back there.
struct ZnVideoTreeView::LoadTicket
{
    QPointer<ZnVideoTreeView> view;
    bool ok = false;
    QVector<ChannelRecord> channels;
    QString error;
};

ZnVideoTreeView::ZnVideoTreeView(bool showOffline, bool checkable, bool multiSelect,
                                 QWidget* parent)
    : QTreeView(parent), _model(new VideoTreeModel(showOffline, checkable, this))
{
    setObjectName(QStringLiteral("videoTreeView"));
    setHeaderHidden(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(multiSelect ? ExtendedSelection : SingleSelection);
    setSelectionBehavior(SelectRows);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // Rows are all one line high; saying so spares the view measuring ten thousand of them
    // after every filter.
    setUniformRowHeights(true);
    setModel(_model);
    connect(this, &QAbstractItemView::clicked, this, &ZnVideoTreeView::onTreeClicked);
    connect(_model, &VideoTreeModel::checkedChannelsChanged, this,
            &ZnVideoTreeView::checkedChannelsChanged);
    reload();
}

ZnVideoTreeView::~ZnVideoTreeView() = default;

void ZnVideoTreeView::reload()
{
    auto ticket = std::make_shared<LoadTicket>();
    ticket->view = this;
    _ticket = ticket;
    _loading = true;
    // ParamsMgr belongs to this thread: the worker gets the path and the timeout resolved.
    const QString path = znParamsMgr()->databasePath();
    const int busyTimeoutMs = znParamsMgr()->databaseBusyTimeoutMs();
    // The global pool is waited for when the application ends, so no read outlives it.
    QThreadPool::globalInstance()->start([ticket, path, busyTimeoutMs]() {
        ticket->ok = ChannelDirectory::load(&ticket->channels, &ticket->error, path, busyTimeoutMs);
        QMetaObject::invokeMethod(
            qApp,
            [ticket]() {
                ZnVideoTreeView* view = ticket->view;
                if (view && view->_ticket == ticket)
                    view->_applyLoad(ticket->ok, ticket->channels, ticket->error);
            },
            Qt::QueuedConnection);
    });
}

void ZnVideoTreeView::_applyLoad(bool ok, const QVector<ChannelRecord>& channels,
                                 const QString& error)
{
    _ticket.reset();
    _loading = false;
    if (ok)
        _model->setChannels(channels, _filter);
    else
        _model->setError(tr("Channels could not be loaded: %1").arg(error));
    _applyExpansion();
    emit reloaded();
}

void ZnVideoTreeView::_applyExpansion()
{
    // Right after a reset the view has no layout yet, so expand() only records the index.
    const QList<QModelIndex> indexes = _model->expansion();
    for (const QModelIndex& index : indexes)
        expand(index);
}

int ZnVideoTreeView::channelCount() const
{
    return _model->channelCount();
}

const CTreeNodeInfo* ZnVideoTreeView::nodeInfo(const QModelIndex& index) const
{
    return _model->info(index);
}

QList<const CTreeNodeInfo*> ZnVideoTreeView::selectedChannels() const
{
    QList<const CTreeNodeInfo*> list;
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : indexes) {
        const CTreeNodeInfo* info = _model->info(index);
        if (info && info->GetTreeNodeType() == TREE_NODE_CHANNEL)
            list.append(info);
    }
    return list;
}

QList<const CTreeNodeInfo*> ZnVideoTreeView::checkedChannels() const
{
    return _model->checkedChannels();
}

void ZnVideoTreeView::setFilter(const QString& text)
{
    if (text == _filter)
        return;
    _filter = text;
    // The model resets, which drops the selection; the nodes survive it, so the selection is
    // carried over by node.
    QList<const CTreeNodeInfo*> selected;
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : indexes) {
        if (const CTreeNodeInfo* info = _model->info(index))
            selected.append(info);
    }
    const CTreeNodeInfo* current = _model->info(currentIndex());

    _model->setFilter(text);
    _applyExpansion();

    QItemSelection selection;
    for (const CTreeNodeInfo* info : selected) {
        const QModelIndex index = _model->indexOf(info);
        if (index.isValid())
            selection.select(index, index);
    }
    if (!selection.isEmpty())
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const QModelIndex currentIndex = _model->indexOf(current);
    if (currentIndex.isValid())
        selectionModel()->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
}

void ZnVideoTreeView::onTreeClicked(const QModelIndex& index)
{
    const CTreeNodeInfo* info = _model->info(index);
    if (info && info->GetTreeNodeType() == TREE_NODE_CHANNEL)
        notify(ZN::NOTIFY_EMAP_CHANNEL_SELECTED, info);
}
