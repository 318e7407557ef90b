// The electronic-map page: views, states, saving and the notification hub.
#include "znelectronicmappage.h"

#include "alarmlistwidget.h"
#include "customizemapview.h"
#include "emapedithistory.h"
#include "emappagetoolbar.h"
#include "emapundocontrols.h"
#include "gislivestate.h"
#include "gismapview.h"
#include "leftbar.h"
#include "livestaterollup.h"
#include "mapareahint.h"
#include "maplivestateoverlay.h"
#include "mapplacementmenu.h"
#include "mapscenefollower.h"
#include "mapsearchbox.h"
#include "mapviewmemory.h"
#include "modalsection.h"
#include "mygraphicsitem.h"
#include "mygraphicsscene.h"
#include "mygraphicsview.h"
#include "nodenavigationbar.h"
#include "propertybar.h"

#include <ctreenodeinfo.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <paramsmgr.h>
#include <previewvideownd.h>
#include <pzrecords.h>
#include <skinmgr.h>
#include <znlogic.h>
#include <znmessagebox.h>
#include <znvideotreeview.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

int ZnElectronicMapPage::s_independentCount = 0;

namespace {
constexpr int Yes = QMessageBox::Yes;
constexpr int No = QMessageBox::No;
constexpr int YesNo = QMessageBox::Yes | QMessageBox::No;
constexpr int Ok = QMessageBox::Ok;
} // namespace

ZnElectronicMapPage::ZnElectronicMapPage(QWidget* parent) : ZnPage(parent)
{
    znEMapTree()->create();
    _create();
}

ZnElectronicMapPage::~ZnElectronicMapPage()
{
    s_independentCount = qMax(0, s_independentCount - 1);
    _viewMemory->save();
    PreviewVideoWnd::clearPopupWnds();
}

void ZnElectronicMapPage::keyPressEvent(QKeyEvent* event)
{
    // A key press reaches the page only when the widget with the keyboard left it unused, so
    // an Esc meant for an editor or a box never closes a popup.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        PreviewVideoWnd::closeNewestPopupWnd()) {
        event->accept();
        return;
    }
    ZnPage::keyPressEvent(event);
}

void ZnElectronicMapPage::_create()
{
    _eMapPageToolBar = new EMapPageToolBar(nullptr);
    _eMapPageToolBar->setObjectName(QStringLiteral("eMapPageToolBar"));

    _btnSaveConf = new QPushButton(tr("Save"), nullptr);
    _btnSaveConf->setProperty("buttonType", QStringLiteral("typeNormalBtn2"));
    _btnSaveConf->setMinimumWidth(80 * znSkinMgr()->scale());
    _btnDonotSaveConf = new QPushButton(tr("Don't save"), nullptr);
    _btnDonotSaveConf->setProperty("buttonType", QStringLiteral("typeNormalBtn"));
    _btnDonotSaveConf->setMinimumWidth(80 * znSkinMgr()->scale());

    _btnLayoutFrame = new QFrame(this);
    _btnLayoutFrame->setObjectName(QStringLiteral("btnLayoutFrame"));
    auto btnLayout = new QHBoxLayout(_btnLayoutFrame);
    btnLayout->addStretch(0);
    btnLayout->addWidget(_btnSaveConf);
    btnLayout->addWidget(_btnDonotSaveConf);
    _btnLayoutFrame->hide();
    _mapChanged = false;
    // Wherever the keyboard is in the window; a box or dialog of its own keeps the key.
    auto saveAction = new QAction(tr("Save"), this);
    saveAction->setShortcut(QKeySequence::Save);
    saveAction->setShortcutContext(Qt::WindowShortcut);
    connect(saveAction, &QAction::triggered, this, &ZnElectronicMapPage::onSaveActionTriggered);
    addAction(saveAction);

    _nodeNavigationBar = new NodeNavigationBar(nullptr);
    _nodeNavigationBar->setObjectName(QStringLiteral("nodeNavigationBar"));
    _nodeNavigationBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ZnLogic::setMyFixedHeight(_nodeNavigationBar, 30);
    _nodeNavigationBar->hide();
    connect(_nodeNavigationBar, &NodeNavigationBar::mapNodeClicked, this,
            &ZnElectronicMapPage::onNodeNavigationBarMapNodeClicked);

    _customizeMapView = new CustomizeMapView(this);
    _customizeMapView->IClientUiElement::init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    _gisMapView = new GisMapView(this);
    _gisMapView->IClientUiElement::init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    connect(_customizeMapView, &EMapView::mapShowed, this,
            &ZnElectronicMapPage::onEMapViewMapShowed);
    connect(_gisMapView, &EMapView::mapShowed, this, &ZnElectronicMapPage::onEMapViewMapShowed);

    auto viewGrid = new QGridLayout;
    viewGrid->setSpacing(0);
    viewGrid->setContentsMargins(0, 0, 0, 0);
    viewGrid->addWidget(_customizeMapView, 0, 0, 1, 1);
    viewGrid->addWidget(_gisMapView, 0, 0, 1, 1);
    viewGrid->addWidget(new MapAreaHint(_customizeMapView, _gisMapView, nullptr), 0, 0, 1, 1);
    _viewMemory = new MapViewMemory(_customizeMapView, _gisMapView, this);
    auto container = new QFrame(this);
    container->setObjectName(QStringLiteral("mapViewcContainer"));
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->setLayout(viewGrid);
    // Over the map rather than beside it: the map keeps its size when alarms come and go.
    _alarmList = new AlarmListWidget(container);
    connect(_alarmList, &AlarmListWidget::showOnMapRequested, this,
            &ZnElectronicMapPage::onAlarmListShowOnMapRequested);
    connect(_alarmList, &AlarmListWidget::liveVideoRequested, this,
            &ZnElectronicMapPage::onAlarmListLiveVideoRequested);

    _changedElsewhereLabel = new QLabel(
        tr("The maps were changed on another workstation. Your edits cannot be saved over "
           "those changes; choose \"Don't save\" to load the current maps."),
        this);
    _changedElsewhereLabel->setObjectName(QStringLiteral("changedElsewhereLabel"));
    _changedElsewhereLabel->setWordWrap(true);
    _changedElsewhereLabel->setContentsMargins(QMargins(8, 4, 8, 4) * znSkinMgr()->scale());
    _changedElsewhereLabel->hide();

    auto mapColumn = new QVBoxLayout;
    mapColumn->setContentsMargins(0, 0, 0, 0);
    mapColumn->setSpacing(0);
    mapColumn->addWidget(_changedElsewhereLabel);
    // The search field shares the top row with the breadcrumb, in both states.
    _searchBox = new MapSearchBox(this, this);
    ZnLogic::setMyFixedWidth(_searchBox, 260);
    ZnLogic::setMyFixedHeight(_searchBox, 30);
    connect(_searchBox, &MapSearchBox::resultChosen, this,
            &ZnElectronicMapPage::onSearchBoxResultChosen);
    _findAction = new QAction(tr("Find"), this);
    _findAction->setObjectName(QStringLiteral("findAction"));
    _findAction->setShortcut(QKeySequence::Find);
    // Wherever the keyboard is in the page's window, as long as the page is shown.
    _findAction->setShortcutContext(Qt::WindowShortcut);
    addAction(_findAction);
    connect(_findAction, &QAction::triggered, this, &ZnElectronicMapPage::onFindActionTriggered);
    auto topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(0);
    topRow->addWidget(_nodeNavigationBar, 1);
    topRow->addWidget(_searchBox, 0, Qt::AlignRight);
    mapColumn->addLayout(topRow);
    mapColumn->addWidget(container);
    _customizeMapView->hide();
    _gisMapView->hide();
    _curMapView = nullptr;

    _leftBar = new LeftBar(this);
    _leftBar->setObjectName(QStringLiteral("leftBar"));
    ZnLogic::setMyFixedWidth(_leftBar, 220);
    auto leftColumn = new QVBoxLayout;
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    leftColumn->addWidget(_leftBar);
    // The column keeps the left bar's width when the frame appears: a wider column would
    // narrow the map view, which centres its scene again, on the first edit after a save.
    ZnLogic::setMyFixedWidth(_btnLayoutFrame, 220);
    leftColumn->addWidget(_btnLayoutFrame);

    _propertyBar = new PropertyBar(this);
    _propertyBar->setObjectName(QStringLiteral("propertyBar"));
    // One width whatever form it shows: a bar that followed its form would resize the map
    // view on every press of another kind of node, and the view centres its scene again on a
    // resize, so the map would jump under a pressed pointer. Wide enough for every form,
    // narrow enough that its line edits leave the map its room.
    ZnLogic::setMyFixedWidth(_propertyBar, 280);
    _propertyBar->hide();

    auto body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addLayout(leftColumn);
    body->addLayout(mapColumn);
    body->addWidget(_propertyBar);

    auto pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addLayout(body);
    pageLayout->addWidget(_eMapPageToolBar);

    connect(znEMapTree(), &EMapTree::dataChanged, this,
            &ZnElectronicMapPage::onEMapTreeDataChanged);
    connect(_btnSaveConf, &QPushButton::clicked, this, &ZnElectronicMapPage::onBtnSaveConfClicked);
    connect(_btnDonotSaveConf, &QPushButton::clicked, this,
            &ZnElectronicMapPage::onBtnDonotSaveConfClicked);
    connect(_eMapPageToolBar, &EMapPageToolBar::listToggleClicked, this,
            &ZnElectronicMapPage::onListToggleClicked);
    connect(_eMapPageToolBar, &EMapPageToolBar::menuToggleClicked, this,
            &ZnElectronicMapPage::onMenuToggleClicked);
    connect(znEMapTree(), &EMapTree::changedElsewhere, this,
            &ZnElectronicMapPage::onEMapTreeChangedElsewhere);

    // Every edit of the tree is a step; a drag on a picture map is one however long.
    _editHistory = new EMapEditHistory(znEMapTree(), this);
    _editHistory->watch(_customizeMapView->graphicsView()->viewport());
    _undoControls = new EMapUndoControls(_editHistory, this, _eMapPageToolBar->undoButton(),
                                         _eMapPageToolBar->redoButton());
    auto sceneFollower = new MapSceneFollower(_customizeMapView->scene());
    connect(_editHistory, &EMapEditHistory::applied, sceneFollower, &MapSceneFollower::follow);
    connect(_editHistory, &EMapEditHistory::applied, this,
            &ZnElectronicMapPage::onEditHistoryApplied);
}

void ZnElectronicMapPage::init(ZN::TabType tab, ZN::StateType state, void* data)
{
    setState(state);
    _eMapPageToolBar->init(tab, state, data);
}

bool ZnElectronicMapPage::_askToSave(bool dismissalKeepsEdits)
{
    // The box's loop may destroy the page (its host closing): nothing of it is touched then.
    const QPointer<ZnElectronicMapPage> self = this;
    const ModalSection section;
    const int answer = ZnMessageBox::question(
        this, tr("Map have been changed,do you want to save?"), znParamsMgr()->appName(), YesNo, 0);
    if (!self)
        return false;
    if (answer == Yes)
        onBtnSaveConfClicked();
    else if (answer == No || !dismissalKeepsEdits)
        _giveupSaving();
    return self;
}

void ZnElectronicMapPage::openLastMap()
{
    const LastMapView stored = LastMapView::load();
    EMapTreeNode* node = MapViewMemory::mapToOpen(stored);
    switchMapView(node);
    // The breadcrumb appears with the map: the view takes its final size before it is given
    // a centre, since a resize centres the scene again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    _viewMemory->restore(_curMapView ? _curMapView->mapNode() : nullptr, stored);
}

void ZnElectronicMapPage::unInit(void*)
{
    _viewMemory->save();
    if (znEMapTree()->_unsavedChanges)
        _askToSave(false);
}

bool ZnElectronicMapPage::confirmClose()
{
    if (!znEMapTree()->_unsavedChanges)
        return true;
    // A dismissed box changed nothing, a failed save kept the edits: either way the
    // operator's edits are still here and the host must not close over them.
    return _askToSave(true) && !znEMapTree()->_unsavedChanges;
}

void ZnElectronicMapPage::setState(ZN::StateType state)
{
    IClientUiElement::setState(state);
    if (state != ZN::STATE_EDIT && znEMapTree()->_unsavedChanges && !_askToSave(false))
        return;
    _undoControls->setEditing(state == ZN::STATE_EDIT);
    _leftBar->setState(state);
    _propertyBar->setState(state);
    _gisMapView->setState(state);
    _customizeMapView->setState(state);
}

void ZnElectronicMapPage::setNotify(const ZN::_NOTIFY_PARAM* param)
{
    if (!param)
        return;
    switch (param->type) {
    case ZN::NOTIFY_EMAP_NODE_CLICKED:
    case ZN::NOTIFY_EMAP_OPEN_MAP:
        switchMapView(static_cast<EMapTreeNode*>(const_cast<void*>(param->data)));
        _passOn(param);
        return;
    case ZN::NOTIFY_EMAP_CHANNEL_SELECTED:
        // In the edit state the map view selects the camera on the map shown; otherwise the
        // pick goes to the map where the camera is.
        if (state() == ZN::STATE_EDIT)
            _passOn(param);
        else
            _jumpToChannel(param->data);
        return;
    case ZN::NOTIFY_TOOLBAR_COMMAND: {
        const auto command = static_cast<const EMapToolBarCommand*>(param->data);
        if (!command)
            return;
        switch (command->command) {
        case CmdPreviewEMap:
            setState(ZN::STATE_PREVIEW);
            return;
        case CmdSettingEMap:
            setState(ZN::STATE_EDIT);
            return;
        case CmdDeleteEMap:
            _deleteCurrentMap();
            return;
        default:
            _passOn(param);
            return;
        }
    }
    default:
        _passOn(param);
        return;
    }
}

void ZnElectronicMapPage::_passOn(const ZN::_NOTIFY_PARAM* param)
{
    _leftBar->setNotify(param);
    _propertyBar->setNotify(param);
    if (_curMapView)
        _curMapView->setNotify(param);
}

void ZnElectronicMapPage::_deleteCurrentMap()
{
    if (state() != ZN::STATE_EDIT || !_curMapView)
        return;
    // The question's loop may destroy the page, leave the edit state, or show or remove
    // another map: Yes deletes the map the operator was asked about, and only while it is
    // still the one shown.
    const QPointer<ZnElectronicMapPage> self = this;
    const QPointer<EMapView> view = _curMapView;
    const QPointer<EMapTreeNode> node = view->mapNode();
    const bool hadNode = node;
    const ModalSection section;
    const int answer =
        ZnMessageBox::question(this, tr("Are you sure about deleting this whole map?"),
                               znParamsMgr()->appName(), YesNo, 0);
    if (answer != Yes || !self || state() != ZN::STATE_EDIT || !view || view != _curMapView)
        return;
    if (hadNode != bool(node) || view->mapNode() != node)
        return;
    znEMapTree()->deleteMapNode(node, false);
    _curMapView->showMapNode(nullptr);
    _curMapView = nullptr;
    _gisMapView->hide();
    _customizeMapView->hide();
    _nodeNavigationBar->hide();
}

ZN::_PageData ZnElectronicMapPage::pageData()
{
    ZN::_PageData data;
    data.pageKind = 9;
    data.title = tr("Electronic Map");
    data.icon = znSkinMgr()->getPixmap(QStringLiteral("MainFrame"), QStringLiteral("emap.png"),
                                       QSize(), -1, -1);
    data.bDetachable = false;
    return data;
}

void ZnElectronicMapPage::switchMapView(EMapTreeNode* node)
{
    if (!node)
        return;
    const int kind = node->data(EMapTreeNode::KindRole).toInt();
    if (kind == EMapTreeNode::KindGisMap) {
        _gisMapView->show();
        _customizeMapView->hide();
        _curMapView = _gisMapView;
    } else if (kind == EMapTreeNode::KindCustomizedMap || kind == EMapTreeNode::KindHotRegion) {
        _gisMapView->hide();
        _customizeMapView->show();
        _curMapView = _customizeMapView;
    } else {
        return;
    }
    _nodeNavigationBar->show();
    _curMapView->showMapNode(node);
}

void ZnElectronicMapPage::onAlarmListShowOnMapRequested(const QString& channelId)
{
    EMapTreeNode* shown = _curMapView ? _curMapView->mapNode() : nullptr;
    const QVector<EMapTreeNode*> items = znLiveStateRollup()->placementsNearest(channelId, shown);
    if (items.isEmpty()) {
        _alarmList->setPlacementNote(tr("The camera is not placed on any map."));
        return;
    }
    QStringList others;
    for (qsizetype i = 1; i < items.size(); ++i)
        others << items.at(i)->parentNode()->name();
    _alarmList->setPlacementNote(
        others.isEmpty() ? QString()
                         : tr("Also placed on: %1").arg(others.join(QStringLiteral(", "))));
    _showOnMap(items.first());
}

void ZnElectronicMapPage::_showOnMap(EMapTreeNode* node)
{
    if (!node)
        return;
    EMapTreeNode* shown = _curMapView ? _curMapView->mapNode() : nullptr;
    EMapTreeNode* map = node->isMap() ? node : node->parentNode();
    // The shown map is not shown anew: that would rebuild its items or reload its page.
    if (map != shown)
        switchMapView(map);
    if (node == map)
        return;
    if (_curMapView == _gisMapView) {
        _gisMapView->liveState()->focusNode(node);
    } else if (_curMapView == _customizeMapView) {
        MyGraphicsScene* scene = _customizeMapView->scene();
        scene->liveStateOverlay()->focusItem(scene->itemOf(node));
    }
}

void ZnElectronicMapPage::onFindActionTriggered()
{
    _searchBox->focusField();
}

void ZnElectronicMapPage::onSearchBoxResultChosen(EMapTreeNode* node)
{
    _showOnMap(node);
}

void ZnElectronicMapPage::onPlacementMenuPlacementChosen(EMapTreeNode* item)
{
    _showOnMap(item);
}

void ZnElectronicMapPage::_jumpToChannel(const void* channelInfo)
{
    // Only a live node of the client's channel tree is read.
    const CTreeNodeInfo* info = CTreeNodeInfo::fromAddress(reinterpret_cast<quintptr>(channelInfo));
    const __tagPzChannelParam* channel =
        info && info->GetTreeNodeType() == TREE_NODE_CHANNEL ? info->GetChannelParam() : nullptr;
    if (!channel)
        return;
    EMapTreeNode* shown = _curMapView ? _curMapView->mapNode() : nullptr;
    const QVector<EMapTreeNode*> items =
        znLiveStateRollup()->placementsNearest(Pz::fieldText(channel->szChannelId), shown);
    ZnVideoTreeView* tree = _leftBar->videoTreeView();
    const QRect row = tree->visualRect(tree->currentIndex());
    const QPoint beside = tree->viewport()->mapToGlobal(
        row.isValid() ? QPoint(row.left() + row.height(), row.bottom()) : QPoint());
    if (items.isEmpty()) {
        QToolTip::showText(beside, tr("The camera is not placed on any map."), tree);
        return;
    }
    if (items.size() == 1) {
        _showOnMap(items.first());
        return;
    }
    delete _placementMenu;
    _placementMenu = new MapPlacementMenu(items, this);
    connect(_placementMenu, &QMenu::aboutToHide, _placementMenu, &QObject::deleteLater);
    connect(_placementMenu, &MapPlacementMenu::placementChosen, this,
            &ZnElectronicMapPage::onPlacementMenuPlacementChosen);
    _placementMenu->popup(beside);
}

void ZnElectronicMapPage::onAlarmListLiveVideoRequested(const QString& channelId, const QPoint& pos)
{
    const QVector<EMapTreeNode*> items = znLiveStateRollup()->placements(channelId);
    if (!items.isEmpty())
        (_curMapView ? _curMapView : _customizeMapView)->openChannelPreview(items.first(), pos);
}

void ZnElectronicMapPage::onEMapViewMapShowed(EMapTreeNode* mapNode)
{
    _nodeNavigationBar->setCurrentMapNode(mapNode);
}

void ZnElectronicMapPage::onNodeNavigationBarMapNodeClicked(EMapTreeNode* mapNode)
{
    switchMapView(mapNode);
}

void ZnElectronicMapPage::onEMapTreeDataChanged(EMapTreeNode*, int)
{
    if (state() != ZN::STATE_EDIT)
        return;
    _mapChanged = true;
    _leftBar->setVisible(true);
    _btnLayoutFrame->setVisible(true);
}

QString ZnElectronicMapPage::_saveFailedText()
{
    QString text = tr("Save to database failed!");
    const QString reason = znEMapTree()->lastError();
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    return text;
}

void ZnElectronicMapPage::onBtnSaveConfClicked()
{
    const QPointer<ZnElectronicMapPage> self = this;
    const ModalSection section;
    if (znEMapTree()->saveToDatabase()) {
        ZnMessageBox::information(this, tr("Save to database successfully."), QString(), Ok, 0);
        if (!self)
            return;
        _btnLayoutFrame->hide();
        _changedElsewhereLabel->hide();
        _mapChanged = false;
    } else {
        ZnMessageBox::information(this, _saveFailedText(), QString(), Ok, 0);
    }
}

void ZnElectronicMapPage::onSaveActionTriggered()
{
    if (state() != ZN::STATE_EDIT)
        return;
    // A field still being typed in is part of what is saved: it is finished first, as a
    // click on the Save button finishes it. The keyboard goes back there afterwards; the
    // save's box may have destroyed it.
    const QPointer<QWidget> editor = QApplication::focusWidget();
    if (editor && isAncestorOf(editor))
        editor->clearFocus();
    // Only what the Save button offers: nothing unsaved means no button and nothing to do.
    if (znEMapTree()->_unsavedChanges)
        onBtnSaveConfClicked();
    if (editor && isAncestorOf(editor) && editor->isVisible())
        editor->setFocus(Qt::OtherFocusReason);
}

void ZnElectronicMapPage::onBtnDonotSaveConfClicked()
{
    const QPointer<ZnElectronicMapPage> self = this;
    const ModalSection section;
    const int answer = ZnMessageBox::question(this, tr("Are you sure you want to give up saving?"),
                                              znParamsMgr()->appName(), YesNo, 0);
    if (answer == Yes && self)
        _giveupSaving();
}

void ZnElectronicMapPage::_giveupSaving()
{
    if (_curMapView) {
        _curMapView->showMapNode(nullptr);
        _curMapView = nullptr;
        _gisMapView->hide();
        _customizeMapView->hide();
    }
    // A form left open would show the edits given up, or a node that a reload destroys.
    _propertyBar->clearProperty();
    _leftBar->clearMapModel();
    // The steps would take back edits that are gone.
    _editHistory->giveUp();
    _leftBar->rebuildMapModel();
    _nodeNavigationBar->hide();
    _btnLayoutFrame->hide();
    _changedElsewhereLabel->hide();
    _mapChanged = false;
    // The tree now holds the newest maps: a save elsewhere that waited is followed.
    _changedElsewherePending = false;
}

void ZnElectronicMapPage::onEMapTreeChangedElsewhere()
{
    // A box or dialog holds nodes across its loop, and its answer acts on them: a reload
    // now would pull them from under it, or let Yes act on a node the operator never saw.
    if (ModalSection::isAnyOpen()) {
        if (!_changedElsewherePending) {
            _changedElsewherePending = true;
            ModalSection::whenAllClosed(this, [this]() {
                if (std::exchange(_changedElsewherePending, false))
                    onEMapTreeChangedElsewhere();
            });
        }
        return;
    }
    if (znEMapTree()->_unsavedChanges) {
        _changedElsewhereLabel->show();
        return;
    }
    // Nothing here would be lost: load the other workstation's maps and stay on the map
    // shown, if it is still there (its node is replaced by the reload).
    const EMapTreeNode* shown = _curMapView ? _curMapView->mapNode() : nullptr;
    const QString guid = shown ? shown->guid() : QString();
    _giveupSaving();
    if (!guid.isEmpty())
        switchMapView(znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr));
}

void ZnElectronicMapPage::onEditHistoryApplied()
{
    const EMapTree* tree = znEMapTree();
    if (_curMapView) {
        EMapTreeNode* map = _curMapView->mapNode();
        if (!map || !tree->isInTree(map)) {
            // The map shown was taken away (its adding undone).
            _curMapView->showMapNode(nullptr);
            _curMapView = nullptr;
            _gisMapView->hide();
            _customizeMapView->hide();
            _nodeNavigationBar->hide();
        } else if (_curMapView == _gisMapView) {
            // The GIS page shows what it was given (a marker taken away included): it is
            // given the map again.
            _gisMapView->showMapNode(map);
        }
    }
    // A form shows its node's fields as it was made: it is made again, or goes with its node.
    if (EMapTreeNode* shown = _propertyBar->currentNode()) {
        _propertyBar->clearProperty();
        if (tree->isInTree(shown))
            _propertyBar->showNodeProperty(shown);
    }
}

void ZnElectronicMapPage::onListToggleClicked(bool visible)
{
    _leftBar->setVisible(visible);
    _btnLayoutFrame->setVisible(visible && _mapChanged);
}

void ZnElectronicMapPage::onMenuToggleClicked(bool visible)
{
    // The flag travels in place of the data pointer.
    const ZN::_NOTIFY_PARAM param{ZN::NOTIFY_MENU_TOGGLE,
                                  reinterpret_cast<const void*>(quintptr(visible ? 1 : 0))};
    notify(&param);
}

bool ZnElectronicMapPage::isIndependent()
{
    return s_independentCount > 0;
}

void ZnElectronicMapPage::setIndependent(bool independent)
{
    s_independentCount += independent ? 1 : -1;
    if (s_independentCount < 0)
        s_independentCount = 0;
}
