// The client's channel tree: groups, devices and channels from the channels table.
#pragma once

#include "zncommonui_global.h"

#include <iclientuielement.h>

#include <QList>
#include <QString>
#include <QTreeView>
#include <QVector>

#include <memory>

class CTreeNodeInfo;
class VideoTreeModel;
struct ChannelRecord;

// Shows the channels table of the map database as groups, then devices, then channels.
// Channel rows drag as "pointer/CTreeNodeInfo" (the decimal address of the row's
// CTreeNodeInfo) and a click on one sends NOTIFY_EMAP_CHANNEL_SELECTED with its
// const CTreeNodeInfo*. The nodes belong to the view; one stays valid until the next reload
// has replaced it and control has returned to the event loop.
//
// The table is read on a worker thread so that a locked or slow database never stalls the
// window: the tree fills when the read finishes, and reloaded() says so.
class ZNCOMMONUI_EXPORT ZnVideoTreeView : public QTreeView, public IClientUiElement
{
    Q_OBJECT

public:
    // showOffline: mark channels that have no stream URL with the offline icon and tooltip;
    //   false shows every channel alike.
    // checkable: a check box on every row (a group or device checks every channel below
    //   it, shown or filtered out); see checkedChannels().
    // multiSelect: extended selection (Ctrl/Shift); false selects one row at a time.
    // false, false, false: a plain single-selection tree of all channels.
    ZnVideoTreeView(bool showOffline, bool checkable, bool multiSelect, QWidget* parent = nullptr);
    ~ZnVideoTreeView() override;

    // Re-reads the channels table of znParamsMgr()->databasePath() in the background; the
    // current rows stay until the read ends. A read that fails replaces them with one
    // disabled row that tells why. A reload started before the previous one ended wins.
    void reload();
    // Whether a reload has not finished yet.
    bool isLoading() const { return _loading; }

    // Channels held, including those the filter hides; 0 while the table cannot be read.
    int channelCount() const;
    // The node behind an index of this view's model, or null (an invalid index, the error
    // row, another model's index). Owned by the view.
    const CTreeNodeInfo* nodeInfo(const QModelIndex& index) const;
    // The selected channels in selection order (groups and devices left out). Owned by the
    // view.
    QList<const CTreeNodeInfo*> selectedChannels() const;
    // The checked channels in tree order; always empty unless checkable. Owned by the view.
    QList<const CTreeNodeInfo*> checkedChannels() const;
    QString filter() const { return _filter; }

public slots:
    // Shows the channels whose names contain text, ignoring case, with every character taken
    // literally. A device or group also shows when its own name contains text, then with
    // everything below it. The groups and devices above a match are expanded; an empty text
    // shows everything with the groups expanded and the devices collapsed.
    void setFilter(const QString& text);

private slots:
    void onTreeClicked(const QModelIndex& index);

signals:
    // A reload has put its rows (or its error row) in place.
    void reloaded();
    // A check mark changed.
    void checkedChannelsChanged();

private:
    struct LoadTicket;

    void _applyLoad(bool ok, const QVector<ChannelRecord>& channels, const QString& error);
    void _applyExpansion();

    VideoTreeModel* _model;
    QString _filter;
    std::shared_ptr<LoadTicket> _ticket; // the reload whose result is awaited
    bool _loading = false;
};
