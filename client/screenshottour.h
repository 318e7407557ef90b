// A scripted walk through the page's main states that saves a screenshot of each.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class ClientWindow;
class EMapTreeNode;
class MyGraphicsItem;
class QWidget;

// Drives the real widgets of the client window the way an operator would (clicks in the map
// tree, the toolbar's buttons, a press on an item, double clicks on the map) on the sample
// maps, waits until each state has really been reached (map shown, GIS page loaded with its
// markers, video playing) and saves the whole screen as a PNG into the folder given. Meant
// for a virtual display filled by the window alone; it leaves the map data unchanged.
//
// The shots, in the order taken: "01-preview-map-tree.png", "05-live-preview.png",
// "03-hot-region-breadcrumb.png", "04-gis-map.png", "02-edit-picture-map.png",
// "12-context-menu.png" (the edit state's menu of a camera), "13-edit-group-selection.png"
// (the hot region's cameras with their fields of view, selected together by a rubber band),
// "09-live-picture-map.png", "10-live-gis-map.png". The last two show a demo situation the
// tour puts into the live state itself as the source "tour" (cameras online, offline and in
// alarm, one alarm acknowledged, the alarm list open) and takes out again afterwards.
class ScreenshotTour : public QObject
{
    Q_OBJECT

public:
    // window: not owned, must outlive the tour. dir: created if missing.
    ScreenshotTour(ClientWindow* window, const QString& dir, QObject* parent = nullptr);
    ~ScreenshotTour() override;

    // Starts the walk from the event loop; at its end the window is closed and the
    // application exits with 0, or with 4 (and a line on stderr) when a state was not
    // reached or a file could not be written.
    void start();

private:
    void _run();
    bool _walk();
    bool _showPreviewTree();
    bool _showLivePreview();
    bool _showHotRegion();
    bool _showGisMap();
    bool _showEditState();
    // Right-clicks the item named name on the shown picture map and shoots its context menu.
    bool _showContextMenu(const QString& name);
    // Opens the hot region in the edit state and selects its cameras with a Shift+drag.
    bool _showGroupSelection();
    bool _showLiveStates();
    bool _showSearch();
    void _feedDemoSituation(bool on);
    bool _waitGisStill(QWidget* gis);

    // Runs the event loop until ready() holds; false (after saying what was awaited) when it
    // does not within timeoutMs.
    bool _waitFor(const std::function<bool()>& ready, const char* what, int timeoutMs = 15000);
    // Lets pending layouts and paints reach the display.
    void _settle();
    bool _shoot(const QString& fileName);

    void _click(QWidget* widget, const QPoint& pos, bool doubleClick = false);
    void _click(QWidget* widget);
    // A left-button drag from one point of widget to another, with modifiers held throughout.
    void _drag(QWidget* widget, const QPoint& from, const QPoint& to,
               Qt::KeyboardModifiers modifiers);
    bool _clickMapInTree(const QString& name);
    MyGraphicsItem* _itemNamed(const QString& name) const;
    // Clicks or double-clicks the item of the shown picture map named name.
    bool _clickItem(const QString& name, bool doubleClick);
    EMapTreeNode* _shownMap() const;
    bool _fail(const QString& what);

    ClientWindow* _window;
    QString _dir;
    // Names of the nodes the map tree reported as changed during the walk.
    QStringList _changedNodes;
};
