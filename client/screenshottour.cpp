// The screenshot tour: an operator's walk through the sample maps, one screenshot per state.
#include "screenshottour.h"

#include "clientwindow.h"
#include "imagefile.h"

#include <alarmlistwidget.h>
#include <btntabwidget.h>
#include <channellivestate.h>
#include <customizemapview.h>
#include <emapmodel.h>
#include <emappagetoolbar.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapview.h>
#include <leftbar.h>
#include <mapsearchbox.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <mywebview.h>
#include <nodenavigationbar.h>
#include <nodenavigationbarbutton.h>
#include <previewvideownd.h>
#include <propertybar.h>
#include <searchlineedit.h>
#include <znelectronicmappage.h>
#include <znvideotreeview.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The tour finds maps and cameras by their display names, so these must match what
// SampleData::seedIfEmpty writes. A name changed on one side only ends the tour with a failure.
const QString HeadquartersMap = QStringLiteral("Headquarters");
const QString FloorMap = QStringLiteral("Floor 1");
const QString CampusMap = QStringLiteral("Campus");
// Must be a camera on the Headquarters map whose stream plays, as the live-preview step waits for
// its popup to do so.
const QString PreviewCamera = QStringLiteral("Camera 1");
const QString EditedCamera = QStringLiteral("Camera 2");
// The cameras of the hot region, each with its field of view.
const QString FloorCameras[] = {QStringLiteral("Camera 4"), QStringLiteral("Camera 5")};

// The first descendant of type T, at any depth, or the one with the given object name. It is null
// when there is none, and most callers use the result at once, so the page has to be built
// completely before the tour starts.
template <typename T>
T* partOf(QWidget* page, const char* objectName = nullptr)
{
    return objectName ? page->findChild<T*>(QString::fromLatin1(objectName))
                      : page->findChild<T*>();
}

// The popup is a window of its own, so it is looked for among the top-level windows and not below
// the page. A hidden one does not count as open.
PreviewVideoWnd* openPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto wnd = qobject_cast<PreviewVideoWnd*>(widget);
        if (wnd && wnd->isVisible())
            return wnd;
    }
    return nullptr;
}

} // namespace

ScreenshotTour::ScreenshotTour(ClientWindow* window, const QString& dir, QObject* parent)
    : QObject(parent), _window(window), _dir(dir)
{}

ScreenshotTour::~ScreenshotTour() = default;

// Returns at once; the walk runs later from the event loop. The outcome reaches the caller only as
// the application's exit code.
void ScreenshotTour::start()
{
    // The tour decides when the client ends, and with which code.
    QApplication::setQuitOnLastWindowClosed(false);
    // Deferred until the event loop runs, because QCoreApplication::exit has no effect before
    // that.
    QTimer::singleShot(0, this, &ScreenshotTour::_run);
}

// Runs the walk and ends the client in every case, with 0 when all steps succeeded and 4
// otherwise.
void ScreenshotTour::_run()
{
    bool ok = _walk();
    EMapTree* tree = znEMapTree();
    // The tour must leave the map data as it found it. A change fails it even when each screenshot
    // was taken; the names in the message were gathered by the handler that _walk connects.
    if (tree->_unsavedChanges) {
        ok = _fail(QStringLiteral("the map data changed on the way (%1)")
                       .arg(_changedNodes.join(QStringLiteral(", "))));
        // Closing would ask to save what nobody edited, with no one there to answer.
        tree->_unsavedChanges = false;
    }
    // The popups are top-level windows, so they are cleared on their own and not left to the
    // closing of the main window.
    PreviewVideoWnd::clearPopupWnds();
    _window->close();
    QCoreApplication::exit(ok ? 0 : 4);
}

// Runs the steps in a fixed order and stops at the first that fails. The numbers in the file names
// do not follow that order: 05 is taken second and 02 only after 04.
bool ScreenshotTour::_walk()
{
    if (!QDir().mkpath(_dir))
        return _fail(QStringLiteral("cannot create %1").arg(_dir));
    // Connected before the first step, so that a change made by any of them is recorded. Each name
    // is kept once, however often its node changes.
    connect(znEMapTree(), &EMapTree::dataChanged, this, [this](EMapTreeNode* node, int) {
        const QString name =
            node ? node->data(EMapTreeNode::DisplayNameRole).toString() : QStringLiteral("?");
        if (!_changedNodes.contains(name))
            _changedNodes.append(name);
    });
    // On a virtual display there is no window manager to maximise the window. The picture
    // map fixes its scene from the view's size when it first shows a map: the window must
    // have its final size by then.
    const QRect screen = _window->screen()->geometry();
    _window->setGeometry(screen);
    // Setting the geometry does not lay the page out at once. Over three quarters of the screen
    // each way, more than 1440 by 810 on a 1920 by 1080 screen, shows that the layout has caught
    // up.
    if (!_waitFor(
            [this, screen] {
                const QWidget* page = _window->page();
                return _window->isVisible() && _window->geometry() == screen && page->isVisible() &&
                       page->width() > screen.width() * 3 / 4 &&
                       page->height() > screen.height() * 3 / 4;
            },
            "the client window to fill the screen"))
        return false;
    // The steps build on each other. The live preview and the hot region start on the Headquarters
    // map that the first step opens, and the live states need the preview state to which the edit
    // step returns. They come last, so the demo alarms are not in the earlier pictures.
    return _showPreviewTree() && _showLivePreview() && _showHotRegion() && _showGisMap() &&
           _showEditState() && _showLiveStates();
}

bool ScreenshotTour::_showPreviewTree()
{
    auto leftBar = partOf<LeftBar>(_window->page());
    // A row inside a collapsed branch has no rectangle to click, so all branches are opened before
    // the first map is looked for.
    leftBar->mapTreeView()->expandAll();
    if (!_clickMapInTree(HeadquartersMap))
        return false;
    // The map being open does not mean that its items are there; the next step clicks this camera,
    // so wait for it as well.
    if (!_waitFor([this] { return _itemNamed(PreviewCamera) != nullptr; },
                  "the Headquarters map to show its items"))
        return false;
    return _shoot(QStringLiteral("01-preview-map-tree.png"));
}

bool ScreenshotTour::_showLivePreview()
{
    if (!_clickItem(PreviewCamera, true))
        return false;
    // Playing alone is not enough: the status text has to be gone too, or the picture would show
    // the message. Starting a player can take a while, hence the 30 seconds.
    if (!_waitFor(
            [] {
                PreviewVideoWnd* wnd = openPopup();
                return wnd && wnd->player() &&
                       wnd->player()->playbackState() == QMediaPlayer::PlayingState &&
                       wnd->statusText().isEmpty();
            },
            "the live-preview popup to play (is the sample clip there?)", 30000))
        return false;
    if (!_shoot(QStringLiteral("05-live-preview.png")))
        return false;
    // Screenshots take the whole screen, so a popup left open would be in the following ones.
    PreviewVideoWnd::clearPopupWnds();
    return _waitFor([] { return openPopup() == nullptr; }, "the popup to close");
}

bool ScreenshotTour::_showHotRegion()
{
    // Into the hot region by double-clicking it, and back out and in again by the breadcrumb.
    if (!_clickItem(FloorMap, true))
        return false;
    // Between two maps there may be none shown, so the node is checked before its name is read.
    auto isShown = [this](const QString& name) {
        EMapTreeNode* map = _shownMap();
        return map && map->data(EMapTreeNode::DisplayNameRole).toString() == name;
    };
    auto bar = partOf<NodeNavigationBar>(_window->page());
    // Two buttons are the hot region and Headquarters. The count is part of the condition because
    // the click below takes the second button, which must exist by then.
    if (!_waitFor([&] { return isShown(FloorMap) && bar->buttons().size() == 2; },
                  "the hot region to open with its path in the breadcrumb"))
        return false;
    // The bar holds the shown map first, its parent next.
    _click(bar->buttons().at(1));
    // Also waits for the hot region's item, since the next line double-clicks it and would fail
    // without it.
    if (!_waitFor([&] { return isShown(HeadquartersMap) && _itemNamed(FloorMap); },
                  "the breadcrumb to lead back to Headquarters"))
        return false;
    if (!_clickItem(FloorMap, true))
        return false;
    if (!_waitFor([&] { return isShown(FloorMap) && bar->buttons().size() == 2; },
                  "the hot region to open again"))
        return false;
    return _shoot(QStringLiteral("03-hot-region-breadcrumb.png"));
}

bool ScreenshotTour::_showGisMap()
{
    if (!_clickMapInTree(CampusMap))
        return false;
    auto gis = partOf<GisMapView>(_window->page());
    // A loaded page may still be without markers, so both are asked for. The web engine can start
    // slowly, which is why the wait is longer.
    if (!_waitFor(
            [gis] {
                return gis->isVisible() && gis->isPageLoaded() && gis->webView()->itemsShown();
            },
            "the GIS page to load and show its markers", 30000))
        return false;
    return _waitGisStill(gis) && _shoot(QStringLiteral("04-gis-map.png"));
}

// Grabs the view's area from the screen again and again until two grabs in a row are equal. There
// is no signal to wait for here, so equal pictures stand for a finished one.
bool ScreenshotTour::_waitGisStill(QWidget* gis)
{
    // The web view draws in another process: wait until its picture holds still.
    QScreen* screen = _window->screen();
    const QRect area(gis->mapToGlobal(QPoint(0, 0)), gis->size());
    QImage previous;
    return _waitFor(
        [&] {
            // Leaves about 0.3 seconds between grabs. Without the pause two of them could be equal
            // just because nothing new had been drawn yet.
            _settle();
            const QImage now =
                screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            // The first round has nothing to compare with and so counts as moving; at least two
            // grabs are made.
            const bool same = !previous.isNull() && now == previous;
            previous = now;
            return same;
        },
        "the GIS page to finish drawing");
}

namespace {
// The demo situation of the live-state shots: per sample camera its state and alarm.
struct DemoCamera
{
    const char* name;
    ZnLive::State state;
    const char* alarmText; // null: no alarm
    // Has an effect only together with an alarm text.
    bool acknowledged;
};
// The position in this table gives each camera its alarm id and its times, see _feedDemoSituation.
// Camera 8 is not listed, so the tour sets no state for it.
constexpr DemoCamera DemoCameras[] = {
    {"Camera 1", ZnLive::State::Online, nullptr, false},
    {"Camera 2", ZnLive::State::Offline, nullptr, false},
    {"Camera 3", ZnLive::State::Online, "Motion in the entrance hall", false},
    {"Camera 4", ZnLive::State::Online, "Door held open", true},
    {"Camera 5", ZnLive::State::Offline, nullptr, false},
    {"Camera 6", ZnLive::State::Online, "Fence tampered with", false},
    {"Camera 7", ZnLive::State::Offline, nullptr, false},
};
// All demo states are reported under this one source, so that they can be withdrawn together.
const QString DemoSource = QStringLiteral("tour");
} // namespace

// Reports the table's states and alarms when on is true and takes them back when it is false.
// Calls come in pairs, the second also after a failed step.
void ScreenshotTour::_feedDemoSituation(bool on)
{
    ChannelLiveState* live = znChannelLiveState();
    EMapTree* tree = znEMapTree();
    int n = 0;
    for (const DemoCamera& demo : DemoCameras) {
        // Counted up for each entry before anything can skip it, so both passes give a camera the
        // same id: Camera 3 is tour-3 when its alarm is raised and when it is ended.
        const QString alarmId = QStringLiteral("tour-%1").arg(++n);
        if (!on) {
            live->endAlarm(alarmId);
            continue;
        }
        EMapTreeNode* node =
            tree->findNode(QLatin1String(demo.name), EMapTreeNode::DisplayNameRole, nullptr);
        // A name that is not in the tree, or belongs to a node without a channel, is passed over
        // without failing the tour.
        if (!node || node->channelId().isEmpty())
            continue;
        const QString id = node->channelId();
        // The times are spread by position: Camera 1 has had its state for one minute, Camera 7
        // for seven.
        live->setState(DemoSource, id, demo.state,
                       demo.state == ZnLive::State::Offline ? QStringLiteral("no answer")
                                                            : QString(),
                       QDateTime::currentDateTimeUtc().addSecs(-60 * n));
        if (!demo.alarmText)
            continue;
        ChannelAlarm alarm;
        alarm.id = alarmId;
        alarm.channelId = id;
        alarm.type = QStringLiteral("motion");
        alarm.text = QLatin1String(demo.alarmText);
        // 20 seconds per position, so Camera 3's alarm is one minute old and Camera 6's two. Each
        // alarm is younger than its camera's state.
        alarm.time = QDateTime::currentDateTimeUtc().addSecs(-20 * n);
        live->raiseAlarm(alarm);
        // Has to follow raiseAlarm, as it refers to the alarm by its id.
        if (demo.acknowledged)
            live->acknowledge(alarmId, QStringLiteral("tour"));
    }
    if (!on)
        live->forgetSource(DemoSource);
}

// Feeds the demo situation, takes the picture map, the GIS map and the search with it, and
// withdraws it again.
bool ScreenshotTour::_showLiveStates()
{
    ChannelLiveState* live = znChannelLiveState();
    // A client that has not named its channels yet takes those of the sample maps.
    if (live->knownCount() == 0) {
        QStringList ids;
        // A std::function and not a plain auto lambda, since it has to call itself to go down the
        // tree. A channel placed on several maps is collected once for each place.
        std::function<void(EMapTreeNode*)> collect = [&](EMapTreeNode* node) {
            for (EMapTreeNode* child : node->childs(false)) {
                if (!child->channelId().isEmpty())
                    ids << child->channelId();
                collect(child);
            }
        };
        collect(znEMapTree()->rootNode());
        live->setKnownChannels(ids);
    }
    _feedDemoSituation(true);
    auto alarms = partOf<AlarmListWidget>(_window->page());
    // From here on failures are kept in ok instead of returning, so that the demo situation is
    // withdrawn at the end in any case. Once ok is false, the remaining steps are skipped.
    bool ok = _clickMapInTree(HeadquartersMap) &&
              _waitFor([&] { return _itemNamed(PreviewCamera) && alarms->isVisible(); },
                       "the Headquarters map with the alarm list");
    if (ok) {
        QTreeView* list = alarms->listView();
        // Item views take mouse events on their viewport, and visualRect is in its coordinates;
        // the list widget itself would be the wrong target.
        _click(list->viewport(), list->visualRect(list->model()->index(0, 1)).center());
        ok = _shoot(QStringLiteral("09-live-picture-map.png"));
    }
    auto gis = partOf<GisMapView>(_window->page());
    ok = ok && _clickMapInTree(CampusMap) &&
         _waitFor(
             [gis] {
                 return gis->isVisible() && gis->isPageLoaded() && gis->webView()->itemsShown();
             },
             "the GIS page with the live states", 30000) &&
         _waitGisStill(gis) && _shoot(QStringLiteral("10-live-gis-map.png"));
    // Before the demo states are withdrawn, because the results show them.
    ok = ok && _showSearch();
    _feedDemoSituation(false);
    return ok;
}

bool ScreenshotTour::_showSearch()
{
    // Ctrl+F and a few letters over the Headquarters map: cameras and maps with their maps'
    // paths and their live states.
    if (!_clickMapInTree(HeadquartersMap))
        return false;
    ZnElectronicMapPage* page = _window->page();
    auto find = page->findChild<QAction*>(QStringLiteral("findAction"));
    if (!find)
        return _fail(QStringLiteral("no find action on the page"));
    // Triggered directly and not by its shortcut, which would depend on the window having the
    // keyboard focus.
    find->trigger();
    auto box = partOf<MapSearchBox>(page);
    // One key press per letter, as typed. The field inserts the event's text, so the key code can
    // stay unknown.
    for (const QChar c : QStringLiteral("cam")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box->field(), &press);
    }
    if (!_waitFor([box] { return box->resultsShown(); }, "the search results"))
        return false;
    if (!_shoot(QStringLiteral("11-search-results.png")))
        return false;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the field itself, like the letters, so it arrives wherever the focus is.
    QCoreApplication::sendEvent(box->field(), &escape);
    return true;
}

bool ScreenshotTour::_showEditState()
{
    // Into the edit state from a picture map: the GIS page would take the narrower map area
    // for a move of its own.
    if (!_clickMapInTree(HeadquartersMap))
        return false;
    ZnElectronicMapPage* page = _window->page();
    auto toolBar = partOf<EMapPageToolBar>(page);
    // A missing button is ignored by this _click; it shows as a timeout of the wait for the edit
    // state.
    _click(partOf<QPushButton>(toolBar, "editBtn"));
    auto propertyBar = partOf<PropertyBar>(page);
    if (!_waitFor([&] { return page->state() == ZN::STATE_EDIT && propertyBar->isVisible(); },
                  "the edit state"))
        return false;
    // Opens the map again and looks for the camera anew, as the state change may have replaced
    // what was shown.
    if (!_clickMapInTree(HeadquartersMap) ||
        !_waitFor([this] { return _itemNamed(EditedCamera) != nullptr; },
                  "the Headquarters map in the edit state"))
        return false;

    auto leftBar = partOf<LeftBar>(page);
    _click(leftBar->tabWidget()->tabButton(LeftBar::VideosTab));
    ZnVideoTreeView* videos = leftBar->videoTreeView();
    // A tree that has not begun to load is not loading either, so at least one channel is asked
    // for as well.
    if (!_waitFor(
            [&] {
                return videos->isVisible() && !videos->isLoading() && videos->channelCount() > 0;
            },
            "the video tree to fill"))
        return false;
    videos->expandAll();

    // A single click, which selects the camera; a double click is what opens things elsewhere in
    // the tour.
    if (!_clickItem(EditedCamera, false))
        return false;
    // The panel follows the selection with a delay, so it must hold a node and that node must be
    // the clicked camera, not one shown before.
    if (!_waitFor(
            [&] {
                EMapTreeNode* node = propertyBar->currentNode();
                return propertyBar->propertyWidget() && node &&
                       node->data(EMapTreeNode::DisplayNameRole).toString() == EditedCamera;
            },
            "the property panel to show the selected camera"))
        return false;
    // The context menu comes first because it needs the edited camera on the Headquarters map; the
    // group selection then moves on to Floor 1.
    if (!_shoot(QStringLiteral("02-edit-picture-map.png")) || !_showContextMenu(EditedCamera) ||
        !_showGroupSelection())
        return false;
    // Leaving the edit state with changes would ask to save them.
    if (znEMapTree()->_unsavedChanges)
        return false;
    // The following step works in the preview state, so the tour goes back to it and waits until
    // the page says so.
    _click(partOf<QPushButton>(toolBar, "previewBtn"));
    return _waitFor([page] { return page->state() == ZN::STATE_PREVIEW; },
                    "the preview state again");
}

bool ScreenshotTour::_showContextMenu(const QString& name)
{
    MyGraphicsItem* item = _itemNamed(name);
    if (!item)
        return _fail(QStringLiteral("no item \"%1\" on the shown map").arg(name));
    MyGraphicsView* view = partOf<CustomizeMapView>(_window->page())->graphicsView();
    // From the item's coordinates to the scene's and then to the viewport's, where the mouse
    // events below are sent.
    const QPoint pos = view->mapFromScene(item->mapToScene(item->iconRect().center()));
    // The menu runs its own event loop inside the right click: the shot is taken from there,
    // and Esc closes the menu without choosing, so the map stays as it is.
    bool shot = false;
    // Armed before the click, because sending the menu request returns only after the menu has
    // closed. A line placed after it would come too late for the picture.
    QTimer::singleShot(0, this, [this, &shot] {
        shot = _waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                        "the context menu to open") &&
               _shoot(QStringLiteral("12-context-menu.png"));
        // Also done when the shot failed: an open menu would keep its event loop running and the
        // tour would stand still.
        if (QWidget* menu = QApplication::activePopupWidget()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &escape);
        }
    });
    const QPoint global = view->viewport()->mapToGlobal(pos);
    QCursor::setPos(global);
    // As the platform delivers a right click: the press, then the menu request it makes.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(global), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    // Sent by hand, since events delivered with sendEvent do not pass through the platform, which
    // would otherwise add the menu request to a right press.
    QContextMenuEvent request(QContextMenuEvent::Mouse, pos, global);
    QCoreApplication::sendEvent(view->viewport(), &request);
    // Arrives after the menu has closed and ends the press, so the view is not left with a button
    // held down.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(global), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
    return shot && _waitFor([] { return QApplication::activePopupWidget() == nullptr; },
                            "the context menu to close");
}

bool ScreenshotTour::_showGroupSelection()
{
    if (!_clickMapInTree(FloorMap) ||
        !_waitFor([this] { return _itemNamed(FloorCameras[0]) && _itemNamed(FloorCameras[1]); },
                  "the hot region's cameras in the edit state"))
        return false;
    MyGraphicsView* view = partOf<CustomizeMapView>(_window->page())->graphicsView();
    // Starts as a null rectangle, which a union ignores, so it ends up enclosing exactly the two
    // cameras.
    QRectF around;
    for (const QString& name : FloorCameras)
        around |= _itemNamed(name)->sceneBoundingRect();
    // A rubber band starts on the empty map: from the first corner of a margin around both
    // cameras that holds nothing (their fields of view reach out to some sides).
    const QRect band = view->mapFromScene(around).boundingRect().adjusted(-40, -40, 40, 40);
    const QPoint corners[] = {band.topLeft(), band.bottomRight(), band.topRight(),
                              band.bottomLeft()};
    // The order of the corners is the order of preference. A press on an item would act on that
    // item and start no band, so a corner qualifies only when itemAt finds nothing there.
    const QPoint* from = std::find_if(std::begin(corners), std::end(corners),
                                      [view](const QPoint& p) { return !view->itemAt(p); });
    if (from == std::end(corners))
        return _fail(QStringLiteral("no empty spot to start the rubber band from"));
    // The corner opposite to the start, mirrored at the centre: with the centre at (200, 150), a
    // start at (100, 50) leads to (300, 250). It works for whichever corner was found.
    const QPoint to = band.center() * 2 - *from;
    _drag(view->viewport(), *from, to, Qt::ShiftModifier);
    // Looks the items up anew on each poll and holds no pointers between them. It asks that both
    // cameras are selected, not that nothing else is.
    auto allSelected = [this] {
        for (const QString& name : FloorCameras) {
            MyGraphicsItem* item = _itemNamed(name);
            if (!item || !item->isSelected())
                return false;
        }
        return true;
    };
    return _waitFor(allSelected, "the rubber band to select the hot region's cameras") &&
           _shoot(QStringLiteral("13-edit-group-selection.png"));
}

// Polls ready about every 50 ms until it holds, or reports what was awaited and returns false. A
// condition that already holds returns without any wait. The time is looked at only between polls,
// so a slow condition can overrun the limit by its own duration.
bool ScreenshotTour::_waitFor(const std::function<bool()>& ready, const char* what, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs)
            return _fail(QStringLiteral("timed out waiting for %1").arg(QLatin1String(what)));
        // A local event loop instead of a sleep: the client has to go on handling its events, or
        // what is waited for could not happen.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void ScreenshotTour::_settle()
{
    // Layouts post their requests; a few rounds let the resulting paints reach the server.
    for (int round = 0; round < 4; ++round) {
        QEventLoop loop;
        QTimer::singleShot(75, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Takes one screenshot once the client has come to rest, and saves it in the tour's folder under
// the given name. Each step ends its preparations before calling this.
bool ScreenshotTour::_shoot(const QString& fileName)
{
    // A map's picture is decoded on a worker and shows when it is ready.
    if (!_waitFor(
            [this] {
                // No shown map counts as ready, and so does any status other than loading; a
                // picture that cannot be read does not hold up the tour.
                EMapTreeNode* map = _shownMap();
                return !map || map->pictureStatus().status != MapPicture::Loading;
            },
            "the map's picture to be decoded"))
        return false;
    _settle();
    // The whole screen: the popup is a window of its own and the GIS map is drawn by the web
    // engine, neither of which a grab of the main window's widgets would hold.
    const QPixmap shot = _window->screen()->grabWindow(0);
    const QString path = QDir(_dir).filePath(fileName);
    if (shot.isNull() || !ImageFile::save(shot.toImage(), path, "PNG"))
        return _fail(QStringLiteral("cannot write %1").arg(path));
    std::printf("screenshot: %s\n", qPrintable(path));
    // Output to a pipe or a file is buffered, so without the flush the line could appear long
    // after the picture.
    std::fflush(stdout);
    return true;
}

// Sends the events of a left click straight to the widget, so it needs neither the focus nor a
// real pointer. pos is in the widget's own coordinates, which for views means those of the
// viewport.
void ScreenshotTour::_click(QWidget* widget, const QPoint& pos, bool doubleClick)
{
    const QPointF local(pos);
    const QPointF global(widget->mapToGlobal(pos));
    // The pointer goes there too, so that hover effects are those of a real click.
    QCursor::setPos(global.toPoint());
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        // The buttons are those held after the event: the left one for a press, none for a
        // release.
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // Qt reports the second press of a double click as a double-click event, after a complete
    // first click. Widgets therefore see the single click too.
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

void ScreenshotTour::_drag(QWidget* widget, const QPoint& from, const QPoint& to,
                           Qt::KeyboardModifiers modifiers)
{
    // A move names no button as its cause, but the left one stays in the held buttons. That is how
    // a widget tells a drag from plain hovering. The modifiers go with each event, from press to
    // release.
    auto send = [&](QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
        const QPointF global(widget->mapToGlobal(pos));
        QCursor::setPos(global.toPoint());
        QMouseEvent event(type, QPointF(pos), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          modifiers);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // In steps, as a hand moves: the band follows the pointer.
    constexpr int Steps = 8;
    // Multiplied before dividing, since i / Steps alone would be 0 in whole numbers until the last
    // step. Step 4 is half way and step 8 is exactly the end point, where the release follows.
    for (int i = 1; i <= Steps; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / Steps, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Clicks the middle of a widget. Null is ignored, so the result of a failed lookup may be passed
// in.
void ScreenshotTour::_click(QWidget* widget)
{
    if (widget)
        _click(widget, widget->rect().center());
}

// Finds the map's node by name, turns it into a row of the tree view and clicks that row. Returns
// true only when the page shows this very node; clicking the map that is already open succeeds
// too.
bool ScreenshotTour::_clickMapInTree(const QString& name)
{
    EMapTreeNode* node = znEMapTree()->findNode(name, EMapTreeNode::DisplayNameRole, nullptr);
    auto leftBar = partOf<LeftBar>(_window->page());
    const QModelIndex index =
        node ? leftBar->mapModel()->findIndexOfNode(node, QModelIndex()) : QModelIndex();
    if (!index.isValid())
        return _fail(QStringLiteral("no map \"%1\" in the map tree").arg(name));
    QTreeView* tree = leftBar->mapTreeView();
    // Must come before visualRect, whose result depends on how far the view is scrolled.
    tree->scrollTo(index);
    _click(tree->viewport(), tree->visualRect(index).center());
    return _waitFor([this, node] { return _shownMap() == node; }, "the clicked map to open");
}

// The item with this label on the shown picture map. Null while the picture view is hidden, so
// items left in its scene do not count when the GIS map is shown. Callers look an item up again
// after each change of map instead of keeping the pointer.
MyGraphicsItem* ScreenshotTour::_itemNamed(const QString& name) const
{
    auto view = partOf<CustomizeMapView>(_window->page());
    if (!view->isVisible())
        return nullptr;
    for (QGraphicsItem* graphicsItem : view->scene()->items()) {
        auto item = qgraphicsitem_cast<MyGraphicsItem*>(graphicsItem);
        if (item && item->label() == name)
            return item;
    }
    return nullptr;
}

bool ScreenshotTour::_clickItem(const QString& name, bool doubleClick)
{
    MyGraphicsItem* item = _itemNamed(name);
    if (!item)
        return _fail(QStringLiteral("no item \"%1\" on the shown map").arg(name));
    MyGraphicsView* view = partOf<CustomizeMapView>(_window->page())->graphicsView();
    // Scrolls first, because the position worked out below is valid only for the present scroll
    // position.
    view->ensureVisible(item);
    // Aims at the icon and not at the middle of the whole item, whose field of view can reach far
    // out to one side.
    const QPointF onScene = item->mapToScene(item->iconRect().center());
    _click(view->viewport(), view->mapFromScene(onScene), doubleClick);
    return true;
}

// The node of whichever map view is visible, or null when neither is. The steps use it to tell
// when a click has opened its map.
EMapTreeNode* ScreenshotTour::_shownMap() const
{
    ZnElectronicMapPage* page = _window->page();
    auto pictures = partOf<CustomizeMapView>(page);
    if (pictures->isVisible())
        return pictures->mapNode();
    auto gis = partOf<GisMapView>(page);
    return gis->isVisible() ? gis->mapNode() : nullptr;
}

// Returns false so that a step can report its failure and end in one statement. The message goes
// to stderr, apart from the list of screenshots on stdout.
bool ScreenshotTour::_fail(const QString& what)
{
    std::fprintf(stderr, "emap-client: screenshot tour: %s\n", qPrintable(what));
    return false;
}
