// The left panel of the page: the tree of maps with the add-map menu, the channel tree to drag
// cameras from, and the list of other items (the hot-region template).
#pragma once

#include "znelectronicmappage_global.h"

#include <iclientuielement.h>

#include <QFrame>
#include <QModelIndex>

class BtnTabWidget;
class EMapModel;
class EMapTreeNode;
class QAction;
class QListView;
class QMenu;
class QPushButton;
class QTreeView;
class ZnVideoTreeView;

// Tells the page which map the operator picked in the tree by notification 37 (data: the
// EMapTreeNode, not owned); selects the node of notification 39 in the tree without a word.
// Follows znEMapTree(): the model is rebuilt from the root whenever a node is added or removed.
class ZNEMAPPAGE_EXPORT LeftBar : public QFrame, public IClientUiElement
{
    Q_OBJECT

public:
    // Tabs in the order added.
    enum Tab
    {
        MapsTab = 0,
        VideosTab = 1,
        OthersTab = 2,
    };

    explicit LeftBar(QWidget* parent = nullptr);
    ~LeftBar() override;

    // The model holds no node of the map tree afterwards (around a give-up).
    void clearMapModel();
    // The model shows the map tree again from its root.
    void rebuildMapModel();

    // The parts of the panel, for the page's tests and the client; owned by the panel, never
    // null.
    BtnTabWidget* tabWidget() const { return _tabWidget; }
    QTreeView* mapTreeView() const { return _mapTreeView; }
    EMapModel* mapModel() const { return _eMapModel; }
    QPushButton* addNewMapBtn() const { return _addNewMapBtn; }
    QMenu* addNewMapMenu() const { return _addNewMapMenu; }
    QAction* customizedMapAction() const { return _customizedMapAction; }
    QAction* gisMapAction() const { return _gisMapAction; }
    ZnVideoTreeView* videoTreeView() const { return _videoTreeView; }
    QListView* otherItemsView() const { return _otherItemsView; }

protected slots:
    void onAddNewMapBtnClicked();
    void onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType);
    void onEMapTreeViewClicked(const QModelIndex& index);
    void onMenuActionTriggered(QAction* ac);

public:
    // Edit state (1): add button and all tabs. Any other state: the "Maps" and "Videos" tabs
    // (the channel tree without dragging), "Maps" current, without the add button.
    void setState(ZN::StateType state) override;
    // Notification 39 makes its node current in the tree; everything else is ignored.
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;

private:
    QWidget* _createMapsPage();
    QWidget* _createVideosPage();
    QWidget* _createOthersPage();
    // Makes the node emit clicked() and sends notification 37 with it.
    void _announce(EMapTreeNode* node);

    BtnTabWidget* _tabWidget;
    QTreeView* _mapTreeView = nullptr;
    EMapModel* _eMapModel = nullptr;
    QPushButton* _addNewMapBtn = nullptr;
    QMenu* _addNewMapMenu;
    QAction* _customizedMapAction;
    QAction* _gisMapAction;
    ZnVideoTreeView* _videoTreeView = nullptr;
    QListView* _otherItemsView = nullptr;
};
