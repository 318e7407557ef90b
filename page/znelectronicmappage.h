// The "Electronic Map" page of the client: the entry point of the library.
#pragma once

#include "znelectronicmappage_global.h"

#include <znpage.h>

#include <QPointer>

class AlarmListWidget;
class CustomizeMapView;
class EMapEditHistory;
class EMapUndoControls;
class EMapPageToolBar;
class EMapTreeNode;
class EMapView;
class GisMapView;
class LeftBar;
class MapViewMemory;
class MapPlacementMenu;
class MapSearchBox;
class NodeNavigationBar;
class PropertyBar;
class QAction;
class QFrame;
class QLabel;
class QPushButton;

// The client creates the page, calls init(), then any number of setState(), setNotify() and
// pageData(), then unInit() (which offers to save unsaved edits), and destroys it (which
// closes every live-preview popup). Every notification sent by the page's elements must be
// delivered back to setNotify() by the client, synchronously.
class ZNEMAPPAGE_EXPORT ZnElectronicMapPage : public ZnPage
{
    Q_OBJECT

public:
    explicit ZnElectronicMapPage(QWidget* parent = nullptr);
    ~ZnElectronicMapPage() override;

    void init(ZN::TabType tab, ZN::StateType state, void* data) override;
    void unInit(void* data) override;
    void setState(ZN::StateType state) override;
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;
    ZN::_PageData pageData() override;

    // For a host about to close: without unsaved edits returns true at once. Otherwise asks
    // the question of unInit(); Yes saves, No gives the edits up, and true is returned once
    // nothing is left unsaved. A box closed without an answer (its close button, Escape)
    // means "not now": the edits and the state stay, and false tells the host to stay open,
    // as does a save that failed. unInit() afterwards asks nothing more.
    bool confirmClose();

    // Opens the map shown last on this workstation with the zoom and centre it had (the
    // settings' "lastMap" group), or the first map when that one is gone or none is stored,
    // and from now on keeps the shown map and its view there (a moment after each change,
    // and at unInit()). A page that is never asked leaves the settings alone. Call it once,
    // after init() and once the page is shown, so that the views have their size.
    void openLastMap();

    // Shows node in the view that fits its kind (2 and 4 picture maps, 3 GIS maps); any
    // other kind, and null, changes nothing.
    void switchMapView(EMapTreeNode* node);

    static bool isIndependent();
    static void setIndependent(bool independent);

protected slots:
    void onEMapViewMapShowed(EMapTreeNode* mapNode);
    void onNodeNavigationBarMapNodeClicked(EMapTreeNode* mapNode);
    void onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType);
    void onBtnSaveConfClicked();
    void onBtnDonotSaveConfClicked();
    // Ctrl+S: in the edit state, with edits unsaved, saves as the Save button does.
    void onSaveActionTriggered();
    void onListToggleClicked(bool visible);
    void onMenuToggleClicked(bool visible);
    // Another workstation saved the shared maps: follow it when nothing here is unsaved,
    // otherwise say so (without a box: the operator may be in the middle of an edit). While a
    // box or dialog is open this waits until the last one has closed.
    void onEMapTreeChangedElsewhere();
    // Opens the map where the camera is placed (the nearest to the shown map when it is
    // placed on several, the others named under the list), centres on it and flashes it.
    void onAlarmListShowOnMapRequested(const QString& channelId);
    void onAlarmListLiveVideoRequested(const QString& channelId, const QPoint& pos);
    void onFindActionTriggered();
    void onSearchBoxResultChosen(EMapTreeNode* node);
    void onPlacementMenuPlacementChosen(EMapTreeNode* item);
    // An undo or redo changed nodes: the views and the property form follow them.
    void onEditHistoryApplied();

protected:
    // Esc that no part of the page used closes the newest live-video popup.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _create();
    void _giveupSaving();
    void _deleteCurrentMap();
    void _passOn(const ZN::_NOTIFY_PARAM* param);
    // Asks whether to save unsaved edits; saves on Yes, gives them up on No, and on a box
    // closed without an answer unless dismissalKeepsEdits. Returns false when the page was
    // destroyed while the box was open.
    bool _askToSave(bool dismissalKeepsEdits);
    // The save-failed message with the reason and the next step the tree gives.
    static QString _saveFailedText();
    // Opens a map, or the map of an item, centres on the item and flashes it.
    void _showOnMap(EMapTreeNode* node);
    // A camera picked in the channel tree in the preview state: opens the map where it is
    // placed; when it is placed on several, lists them beside the channel tree's row.
    void _jumpToChannel(const void* channelInfo);

    EMapPageToolBar* _eMapPageToolBar = nullptr;
    QFrame* _btnLayoutFrame = nullptr;
    bool _mapChanged = false;
    QPushButton* _btnSaveConf = nullptr;
    QPushButton* _btnDonotSaveConf = nullptr;
    LeftBar* _leftBar = nullptr;
    PropertyBar* _propertyBar = nullptr;
    NodeNavigationBar* _nodeNavigationBar = nullptr;
    CustomizeMapView* _customizeMapView = nullptr;
    GisMapView* _gisMapView = nullptr;
    EMapView* _curMapView = nullptr;
    QLabel* _changedElsewhereLabel = nullptr;
    AlarmListWidget* _alarmList = nullptr;
    MapViewMemory* _viewMemory = nullptr;
    MapSearchBox* _searchBox = nullptr;
    QAction* _findAction = nullptr;
    EMapEditHistory* _editHistory = nullptr;
    EMapUndoControls* _undoControls = nullptr;
    // The open list of a camera's maps; it deletes itself once closed.
    QPointer<MapPlacementMenu> _placementMenu;
    // Another workstation's save waits for the page's boxes and dialogs to close; a give-up
    // meanwhile loads the newest maps and settles it.
    bool _changedElsewherePending = false;

    static int s_independentCount;
};
