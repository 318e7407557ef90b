// The left panel: maps, channels and other items.
#include "leftbar.h"

#include "addcustomizedmapdlg.h"
#include "addgismapdlg.h"
#include "livestaterollup.h"
#include "maptreestatedelegate.h"

#include <btntabwidget.h>
#include <emapmodel.h>
#include <emapotheritemlistmodel.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <modalsection.h>
#include <searchlineedit.h>
#include <treeitemdelegate.h>
#include <znlogic.h>
#include <znvideotreeview.h>

#include <QAction>
#include <QDebug>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// Runs a Dialog over parent and makes its map on Add. On the heap and guarded: the left bar,
// and the dialog with it, may be destroyed while the dialog's loop runs.
template <typename Dialog>
EMapTreeNode* addMapThrough(QWidget* parent)
{
    QPointer<Dialog> dlg = new Dialog(parent);
    const int result = dlg->exec();
    if (!dlg)
        return nullptr;
    const std::unique_ptr<Dialog> owner(dlg.data());
    return result == QDialog::Accepted ? dlg->createMapNode() : nullptr;
}

} // namespace

LeftBar::LeftBar(QWidget* parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    _addNewMapMenu = new QMenu(this);
    _customizedMapAction = new QAction(tr("Customized map"), this);
    _gisMapAction = new QAction(tr("Gis map"), this);
    _addNewMapMenu->addAction(_customizedMapAction);
    // GIS maps are offered too: an operator has no other way to add one.
    _addNewMapMenu->addAction(_gisMapAction);
    connect(_addNewMapMenu, &QMenu::triggered, this, &LeftBar::onMenuActionTriggered);

    _tabWidget = new BtnTabWidget;
    _tabWidget->addTab(tr("Maps"), QStringLiteral("tabBtn"), _createMapsPage(), 100);
    _tabWidget->addTab(tr("Videos"), QStringLiteral("tabBtn"), _createVideosPage(), 100);
    _tabWidget->addTab(tr("Others"), QStringLiteral("tabBtn"), _createOthersPage(), 100);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_tabWidget);
}

LeftBar::~LeftBar() = default;

QWidget* LeftBar::_createMapsPage()
{
    auto page = new QFrame;
    _addNewMapBtn = new QPushButton;
    _addNewMapBtn->setToolTip(tr("Add New Map"));
    _addNewMapBtn->setObjectName(QStringLiteral("addNewMapBtn"));
    ZnLogic::setMyFixedHeight(_addNewMapBtn, 30);
    connect(_addNewMapBtn, &QPushButton::clicked, this, &LeftBar::onAddNewMapBtnClicked);

    _mapTreeView = new QTreeView;
    _mapTreeView->setHeaderHidden(true);
    _mapTreeView->setFocusPolicy(Qt::NoFocus);
    _mapTreeView->setFrameStyle(QFrame::NoFrame);
    _mapTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _mapTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree may hold many thousands of nodes: with one row height the view lays out
    // after a rebuild without asking the delegate about every row.
    _mapTreeView->setUniformRowHeights(true);
    _eMapModel = new EMapModel(this);
    _eMapModel->updateModel(znEMapTree()->rootNode());
    _mapTreeView->setModel(_eMapModel);
    connect(znEMapTree(), &EMapTree::dataChanged, this, &LeftBar::onEMapTreeDataChanged);
    _mapTreeView->setItemDelegate(new MapTreeStateDelegate(this));
    // The rows show the live state below them; the roll-up reports at most once a frame.
    connect(znLiveStateRollup(), &LiveStateRollup::summariesChanged, _mapTreeView->viewport(),
            qOverload<>(&QWidget::update));
    connect(_mapTreeView, &QTreeView::clicked, this, &LeftBar::onEMapTreeViewClicked);

    auto layout = new QVBoxLayout(page);
    ZnLogic::setMyContentsMargins(layout, 20, 10, 20, 10);
    layout->addWidget(_addNewMapBtn);
    layout->addWidget(_mapTreeView);
    return page;
}

QWidget* LeftBar::_createVideosPage()
{
    auto page = new QWidget;
    auto search = new SearchLineEdit;
    search->setPlaceholderText(tr("Input video name"));
    ZnLogic::setMyFixedHeight(search, 30);
    _videoTreeView = new ZnVideoTreeView(false, false, false, nullptr);
    connect(search, &QLineEdit::textChanged, _videoTreeView, &ZnVideoTreeView::setFilter);
    auto layout = new QVBoxLayout(page);
    ZnLogic::setMyContentsMargins(layout, 20, 20, 20, 20);
    layout->addWidget(search);
    layout->addWidget(_videoTreeView);
    return page;
}

QWidget* LeftBar::_createOthersPage()
{
    auto page = new QWidget;
    _otherItemsView = new QListView;
    _otherItemsView->setFocusPolicy(Qt::NoFocus);
    _otherItemsView->setDragEnabled(true);
    _otherItemsView->setModel(new EMapOtherItemListModel(this));
    auto layout = new QVBoxLayout(page);
    ZnLogic::setMyContentsMargins(layout, 20, 10, 20, 10);
    layout->addWidget(_otherItemsView);
    return page;
}

void LeftBar::clearMapModel()
{
    _eMapModel->updateModel(nullptr);
}

void LeftBar::rebuildMapModel()
{
    _eMapModel->updateModel(znEMapTree()->rootNode());
}

void LeftBar::onAddNewMapBtnClicked()
{
    const QRect r = _addNewMapBtn->rect();
    _addNewMapMenu->popup(
        _addNewMapBtn->mapToGlobal(QPoint((r.right() - r.left()) / 2, (r.bottom() - r.top()) / 2)));
}

void LeftBar::onEMapTreeDataChanged(EMapTreeNode*, int dataStatusType)
{
    if (dataStatusType != EMapTree::StatusNodeAdded &&
        dataStatusType != EMapTree::StatusNodeRemoved)
        return;
    rebuildMapModel();
    qDebug("_eMapModel rebuild\n");
}

void LeftBar::_announce(EMapTreeNode* node)
{
    node->announceClick();
    notify(ZN::NOTIFY_EMAP_NODE_CLICKED, node);
}

void LeftBar::onEMapTreeViewClicked(const QModelIndex& index)
{
    // nodeOf() refuses invalid indexes and the internal pointers of other models.
    if (EMapTreeNode* node = EMapModel::nodeOf(index))
        _announce(node);
}

void LeftBar::onMenuActionTriggered(QAction* ac)
{
    // The new map joins the tree the operator looked at: a reload waits for the dialog.
    const ModalSection section;
    const QPointer<LeftBar> self = this;
    QPointer<EMapTreeNode> node;
    if (ac == _customizedMapAction)
        node = addMapThrough<AddCustomizedMapDlg>(this);
    else if (ac == _gisMapAction)
        node = addMapThrough<AddGisMapDlg>(this);
    if (!self || !node)
        return;
    const QModelIndex index = _eMapModel->createNewMapIndex(node);
    _mapTreeView->setCurrentIndex(index);
    if (index.isValid() && index.internalPointer())
        _announce(static_cast<EMapTreeNode*>(index.internalPointer()));
}

void LeftBar::setState(ZN::StateType state)
{
    IClientUiElement::setState(state);
    const bool editing = state == ZN::STATE_EDIT;
    _addNewMapBtn->setVisible(editing);
    // The channel tree serves both states: in the edit state cameras are dragged from it onto
    // the map, in any other a pick jumps to the map the camera is on (the page does that), so
    // there it drags nothing.
    _videoTreeView->setDragEnabled(editing);
    _tabWidget->setTabVisible(OthersTab, editing);
    if (!editing)
        _tabWidget->setCurrenTab(MapsTab);
}

void LeftBar::setNotify(const ZN::_NOTIFY_PARAM* param)
{
    if (!param || param->type != ZN::NOTIFY_EMAP_NODE_SELECTED)
        return;
    auto node = static_cast<EMapTreeNode*>(const_cast<void*>(param->data));
    const QModelIndex index = _eMapModel->findIndexOfNode(node, QModelIndex());
    if (index.isValid())
        _mapTreeView->setCurrentIndex(index);
}
