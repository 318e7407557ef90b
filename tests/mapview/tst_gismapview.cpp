// The GIS view on the real GIS page in QtWebEngine: loading, the page's reports in each
// state, the delete command, drops, the lockdown and the tiles of an MBTiles file.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <ctreenodeinfo.h>
#include <dropitemresult.h>
#include <emaptree.h>
#include <gisbridge.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <gistilescheme.h>
#include <gisurlinterceptor.h>
#include <giswebpage.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>
#include <skinmgr.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMetaProperty>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>

#include <cstring>
#include <memory>
#include <unistd.h>

using namespace TreeFixture;

namespace {

using GisPageSupport::s_webEngineReady;

// Runs the script in the view's page and hands back its result, so a check can read page state in
// one expression. Calls made this way do not show up in MyWebView::scriptCalled: several tests
// count that signal as 0 after calling this.
QVariant js(GisMapView* view, const QString& script)
{
    return GisPageSupport::runScript(view, script);
}

// The zero fill comes first because memcpy() copies no end mark: the untouched zero bytes after
// "cam-1" are what ends the text. Both texts must be shorter than their fields, since nothing here
// cuts them.
__tagPzChannelParam channelParam(const QByteArray& id, const QByteArray& name)
{
    __tagPzChannelParam channel;
    std::memset(&channel, 0, sizeof channel);
    std::memcpy(channel.szChannelId, id.constData(), size_t(id.size()));
    std::memcpy(channel.szChannelName, name.constData(), size_t(name.size()));
    return channel;
}

// Adds the quotes and escapes nothing, so the text must hold no quote, backslash or line break.
// The tests pass GUIDs; names with odd characters reach the page through the node instead.
QString quotedJs(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The UTF-16 units of a text, as the page's charCodeAt() lists them.
QVariantList unitsOf(const QString& text)
{
    // Plain integers, so that the list compares with the numbers charCodeAt() returns. A character
    // outside the 16-bit range gives two entries: U+1F4F9 becomes 55357 and 56569.
    QVariantList units;
    for (const QChar ch : text)
        units << int(ch.unicode());
    return units;
}

} // namespace

// Qt Test runs init() before and cleanup() after each data row, so a row starts with a new
// database folder, tree, recorder and view and cannot see what another row changed. A slot named
// like a test plus _data supplies that test's rows.
class tst_GisMapView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemsAppearOnlyAfterLoad();
    void namesAreTextOnly();
    void showingTwiceLoadsTwice();
    void nullMapLoadsEmptyAddress();
    void stateSendsDragging_data();
    void stateSendsDragging();
    void clickSelects();
    void doubleClick_data();
    void doubleClick();
    void dragOnlyInEdit_data();
    void dragOnlyInEdit();
    void deleteCommand_data();
    void deleteCommand();
    void centreReports_data();
    void centreReports();
    void centreReportDuringShowChangesNothing();
    void reportsReachOnlyTheShownMap_data();
    void reportsReachOnlyTheShownMap();
    void resizeIsNoCentreReport();
    void dropOfExistingChannelRebuilds();
    void dropEventThroughFocusProxy();
    void dropAfterMapChangedDoesNothing();
    void navigationAndWindowsRefused();
    void bridgeShowsOnlyCallBacks();
    void interceptorConfines_data();
    void interceptorConfines();
    void mbtilesServed();
    void loadWhileLoadingShowsTheLatestMap();
    void hiddenMapCentreMovesNothing();
    void namesArriveUnchanged_data();
    void namesArriveUnchanged();
    void hugeNameIsCut();
    void gesturesBeforeChannelReadyArrive();
    void calcLngStaysInTheWorld();
    void panRightAfterResizeIsTaken();
    void touchpadWheelZoomsPerNotch();
    void selectionLooksAsOnPictureMaps();
    void markersFollowTheView_data();
    void markersFollowTheView();

private:
    // With holdChannel the test script keeps the page's channel to the program closed until a test
    // calls znTest.openChannel(). The default leaves the channel to open by itself.
    void _makeView(bool holdChannel = false);
    void _showAndWait(EMapTreeNode* map);
    // Where the page draws node's marker inside the web view; (-1, -1) when it does not.
    QPoint _markerAt(EMapTreeNode* node);
    // The operator's mouse on the page.
    GisPageTest::Mouse _mouse();
    // Whether the page shows map's centre and zoom.
    bool _showsViewOf(const EMapTreeNode* map);

    // Kept after cleanup() until the next init() replaces it, because cleanup() still builds a
    // tree with the database path inside this folder.
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<GisMapView> _view;
    // The three nodes belong to the tree, not to the fixture. init() sets them afresh for each
    // row, and a test that deletes one must not use its pointer afterwards.
    EMapTreeNode* _map = nullptr;
    EMapTreeNode* _cam = nullptr;
    EMapTreeNode* _region = nullptr;
};

// The order matters. The database path is overridden before create(), so the tree works in the
// temporary folder. The recorder starts after the nodes are added, so building the tree leaves no
// entries in it, and it exists before the view can send anything.
void tst_GisMapView::init()
{
    QVERIFY(s_webEngineReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    // The tests rely on this start: centre 113.264385 east, 23.129112 north, zoom 12, with one
    // channel and one hot region as its two markers. The channel lies slightly north-east of the
    // centre and the region slightly south-west, so both are inside the view.
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.264385, 23.129112, 12);
    QVERIFY(_map);
    _cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                      QPointF(113.27, 23.13));
    _region =
        addMap(*znEMapTree(), _map, QStringLiteral("Store"), QString(), QPointF(113.26, 23.12));
    QVERIFY(_cam && _region);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _makeView();
}

// May be called again within a test to replace the view from init(), for example after a setting
// was overridden. The test script goes into the page before anything is loaded, so znTest is there
// from the first load on. The fixed size keeps the pixel positions used by the tests, such as
// (600, 450), inside the view.
void tst_GisMapView::_makeView(bool holdChannel)
{
    _view = std::make_unique<GisMapView>();
    GisPageTest::installTestScript(_view->webView()->page(), holdChannel);
    _view->resize(800, 600);
    _view->show();
}

// A marker can have a point outside the visible area, where a click would miss the page. Such a
// point is turned into (-1, -1), so callers need to test only x() >= 0 before they use the mouse.
QPoint tst_GisMapView::_markerAt(EMapTreeNode* node)
{
    const QPoint at = GisPageTest::markerPoint(_view->webView()->page(), node->guid());
    return _view->webView()->rect().contains(at) ? at : QPoint(-1, -1);
}

// QWebEngineView takes its input through a child widget, its focus proxy, so mouse events have to
// go there. The proxy is looked up on each call, and the view itself stands in while there is
// none.
GisPageTest::Mouse tst_GisMapView::_mouse()
{
    QWidget* proxy = _view->webView()->focusProxy();
    return GisPageTest::Mouse(proxy ? proxy : _view->webView());
}

// The zoom must match exactly. Longitude is the node's x and latitude its y, each compared to
// within 1e-9 degrees, about a tenth of a millimetre on the ground, which leaves room for rounding
// in the page but not for a one-pixel shift.
bool tst_GisMapView::_showsViewOf(const EMapTreeNode* map)
{
    const QVariantMap view = js(_view.get(), QStringLiteral("znGis.view()")).toMap();
    return view.value(QStringLiteral("zoom")).toInt() == map->zoom() &&
           qAbs(view.value(QStringLiteral("lng")).toDouble() - map->position().x()) < 1e-9 &&
           qAbs(view.value(QStringLiteral("lat")).toDouble() - map->position().y()) < 1e-9;
}

// The view goes before the tree is built anew, because it holds a pointer to the shown node.
// flushDeletes() then runs the deletions still pending. The overrides are cleared last: create()
// must still see the temporary database path.
void tst_GisMapView::cleanup()
{
    PreviewVideoWnd::clearPopupWnds();
    _view.reset();
    _recorder.reset();
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
}

// Three things become ready at different times: the items in the page, the page's channel for its
// reports, and the child widget that takes the mouse. A test that clicks or drags needs all three.
// A wait that times out records the failure and leaves this helper, not the test that called it.
void tst_GisMapView::_showAndWait(EMapTreeNode* map)
{
    _view->showMapNode(map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(js(_view.get(), QStringLiteral("znGis.channelReady()")).toBool(),
                             30000);
    QTRY_VERIFY(_view->webView()->focusProxy());
}

void tst_GisMapView::itemsAppearOnlyAfterLoad()
{
    // The spy is set up before the load starts, so the finished signal cannot slip by before
    // loads.wait() listens for it.
    QSignalSpy loads(_view->webView(), &QWebEngineView::loadFinished);
    _view->showMapNode(_map);
    QVERIFY(!_view->isPageLoaded());
    QCOMPARE(GisMapView::pageUrl(), QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                                        QStringLiteral("/emap/BMap_Index.html")));

    // A drag before the load is not accepted.
    QMimeData mime;
    mime.setData(QString::fromLatin1(EMapView::s_itemTypeMimeFormat), "4");
    // A drag event may start out accepted, so it is set to ignored first. The later check then
    // shows what the view did with it and not the event's starting value.
    QDragMoveEvent early(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    early.ignore();
    // Qt hands moves and drops to the widget that took the drag's enter event.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(_view->webView(), &enter);
    QApplication::sendEvent(_view->webView(), &early);
    QVERIFY(!early.isAccepted());

    QVERIFY(loads.wait(30000));
    QCOMPARE(loads.first().at(0).toBool(), true);
    QVERIFY(_view->isPageLoaded());
    // The address is compared without its query, because the view adds a load number there, as
    // loadWhileLoadingShowsTheLatestMap() checks.
    QCOMPARE(_view->webView()->url().adjusted(QUrl::RemoveQuery), GisMapView::pageUrl());
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    // Two markers, one for the channel and one for the hot region. The map's own node is not among
    // them.
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(), 2);
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.mapGuid()")).toString(), _map->guid());
    const QVariantMap view = js(_view.get(), QStringLiteral("znGis.view()")).toMap();
    QCOMPARE(view.value(QStringLiteral("zoom")).toInt(), 12);
    QVERIFY(qAbs(view.value(QStringLiteral("lng")).toDouble() - 113.264385) < 1e-6);

    // The drag now goes to the child Qt delivers it to, and is accepted there.
    QTRY_VERIFY(_view->webView()->focusProxy());
    QDragMoveEvent late(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    late.ignore();
    QDragEnterEvent lateEnter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
    // The enter event goes first and must be accepted, as Qt sends no moves to a widget that
    // refused it. Both are sent to the child and not to the view, so this also shows that the view
    // watches its child's events.
    QApplication::sendEvent(_view->webView()->focusProxy(), &lateEnter);
    QVERIFY(lateEnter.isAccepted());
    QApplication::sendEvent(_view->webView()->focusProxy(), &late);
    QVERIFY(late.isAccepted());
}

void tst_GisMapView::namesAreTextOnly()
{
    // The name tries two ways to stop being text. As HTML it is an image whose failed load would
    // run a handler, and as script its backslash and quote could end a string literal. Either
    // would set window.pwned, so that variable and the label's text are both checked.
    const QString hostile =
        QStringLiteral("<img src=x onerror=\"window.pwned=1\">\\';window.pwned=2;//");
    QVERIFY(_cam->setData(EMapTreeNode::DisplayNameRole, hostile));
    _showAndWait(_map);
    QCOMPARE(
        js(_view.get(), QStringLiteral("znGis.labelOf(%1)").arg(quotedJs(_cam->guid()))).toString(),
        hostile);
    QCOMPARE(js(_view.get(), QStringLiteral("typeof window.pwned")).toString(),
             QStringLiteral("undefined"));
    // The label could show the right text and still hold an element, so the page is also searched
    // for an image inside a label.
    QCOMPARE(js(_view.get(), QStringLiteral("document.querySelectorAll('.zn-label img').length"))
                 .toInt(),
             0);
}

void tst_GisMapView::showingTwiceLoadsTwice()
{
    // Showing the same map again is a full load and not a shortcut: two loads finish and
    // clearItems() is sent once for each. The marker count stays at 2, so the second showing does
    // not add to the first.
    QSignalSpy loads(_view->webView(), &QWebEngineView::loadFinished);
    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    _showAndWait(_map);
    _showAndWait(_map);
    QTRY_COMPARE(loads.count(), 2);
    int clears = 0;
    for (const QList<QVariant>& args : calls)
        clears += args.at(0).toString() == QStringLiteral("clearItems()") ? 1 : 0;
    QCOMPARE(clears, 2);
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(), 2);
}

void tst_GisMapView::nullMapLoadsEmptyAddress()
{
    // A real map is shown first so that there is something to leave. The spies come after it, so
    // the single mapShowed signal counted below, which carries a null node, belongs to the null
    // map.
    _showAndWait(_map);
    QSignalSpy showed(_view.get(), &EMapView::mapShowed);
    QSignalSpy drops(_view->webView(), &MyWebView::dropFinished);
    _view->showMapNode(nullptr);
    QVERIFY(!_view->isPageLoaded());
    QCOMPARE(showed.count(), 1);
    QCOMPARE(showed.first().at(0).value<EMapTreeNode*>(), nullptr);
    QTRY_COMPARE(_view->webView()->url(), QUrl(QStringLiteral("about:blank")));

    // With no map shown a drop still has to finish and report its result, or whoever waits for
    // dropFinished would hang. It reports DropNothing and the node count stays the same.
    const int nodes = znEMapTree()->nodeCount();
    QMimeData mime;
    mime.setData(QString::fromLatin1(EMapView::s_itemTypeMimeFormat), "4");
    _view->webView()->dropMimeAt(&mime, QPoint(100, 100), true);
    QVERIFY(drops.wait(20000));
    QCOMPARE(drops.first().at(0).toInt(), int(DropItemResult::DropNothing));
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
}

// The flag travels as quoted text, "1" or "0". Edit is the one row that turns dragging on: the
// bare number 5 is expected to behave like preview, so the choice is made by testing for edit and
// not for preview.
void tst_GisMapView::stateSendsDragging_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("draggable");
    QTest::newRow("edit") << int(ZN::STATE_EDIT) << QStringLiteral("enableMarkersDragging(\"1\")")
                          << true;
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW)
                             << QStringLiteral("enableMarkersDragging(\"0\")") << false;
    QTest::newRow("other") << 5 << QStringLiteral("enableMarkersDragging(\"0\")") << false;
}

void tst_GisMapView::stateSendsDragging()
{
    QFETCH(int, state);
    QFETCH(QString, call);
    QFETCH(bool, draggable);
    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    // Starts from a different state, so that setState() further down is a real change. In the
    // preview row the view goes to edit here and to preview after the load, which must give
    // exactly one call.
    _view->setState(state == ZN::STATE_EDIT ? ZN::STATE_PREVIEW : ZN::STATE_EDIT);
    QCOMPARE(calls.count(), 0); // not loaded yet: nothing sent
    _showAndWait(_map);
    // Drops the calls sent while the map was loading, so the count that follows belongs to
    // setState() alone.
    calls.clear();
    _view->setState(ZN::StateType(state));
    QCOMPARE(calls.count(), 1);
    QCOMPARE(calls.first().at(0).toString(), call);
    // The call is sent at once, but the page runs it later in its own process, so its effect is
    // polled for.
    QTRY_COMPARE(
        js(_view.get(), QStringLiteral("znGis.markerDraggable(%1)").arg(quotedJs(_cam->guid())))
            .toBool(),
        draggable);
}

void tst_GisMapView::clickSelects()
{
    _showAndWait(_map);
    // Clears what showing the map may have recorded, so that the count of 1 comes from the click.
    _recorder->clear();
    const QPoint at = _markerAt(_cam);
    QVERIFY(at.x() >= 0);
    _mouse().click(at);
    QTRY_COMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 1);
    const auto& entry = _recorder->entries.last();
    QCOMPARE(entry.type, ZN::NOTIFY_EMAP_NODE_SELECTED);
    QCOMPARE(entry.data, static_cast<const void*>(_cam));
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.selected()")).toString(), _cam->guid());

    // An unknown GUID selects nothing.
    _recorder->clear();
    // Called directly, as the page would report a click. The notification is still sent, with a
    // null node, so receivers must cope with null data.
    _view->itemClickEvent(QStringLiteral("no-such-guid"));
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 1);
    QCOMPARE(_recorder->entries.last().data, nullptr);
}

void tst_GisMapView::doubleClick_data()
{
    // The kind of node decides what opens and the state decides whether a channel does. A channel
    // gives one preview window in the preview state and none in edit, while a hot region opens its
    // map in both states.
    QTest::addColumn<bool>("channel");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("previews");
    QTest::addColumn<int>("openMaps");
    QTest::newRow("channel in preview") << true << int(ZN::STATE_PREVIEW) << 1 << 0;
    QTest::newRow("channel in edit") << true << int(ZN::STATE_EDIT) << 0 << 0;
    QTest::newRow("hot region in preview") << false << int(ZN::STATE_PREVIEW) << 0 << 1;
    QTest::newRow("hot region in edit") << false << int(ZN::STATE_EDIT) << 0 << 1;
}

void tst_GisMapView::doubleClick()
{
    QFETCH(bool, channel);
    QFETCH(int, state);
    QFETCH(int, previews);
    QFETCH(int, openMaps);
    _view->setState(ZN::StateType(state));
    _showAndWait(_map);
    EMapTreeNode* node = channel ? _cam : _region;
    // The operator's double click, on a marker not selected before: its first click selects it.
    const QPoint at = _markerAt(node);
    QVERIFY(at.x() >= 0);
    _mouse().doubleClick(at);
    // Only an expected effect is waited for here. Where none is expected there is nothing to poll,
    // and the counts at the end of the test prove that nothing happened.
    if (openMaps)
        QTRY_COMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), openMaps);
    if (previews) {
        QTRY_COMPARE(PreviewVideoWnd::popupCount(), previews);
        // Beside the marker's icon, never over it.
        const QPoint middle = _view->webView()->mapToGlobal(at);
        const int half = GisMapView::MarkerIconSize / 2;
        const QRect icon(middle - QPoint(half, half), QSize(2 * half, 2 * half));
        QVERIFY(!PreviewVideoWnd::openPopupWnds().last()->frameGeometry().intersects(icon));
    }
    // Let any further report arrive before counting what did not happen.
    js(_view.get(), QStringLiteral("1"));
    // Lets the program handle the events already queued. The script before it makes a full trip to
    // the page and back, so a report sent earlier by the page has had its chance to arrive.
    QTest::qWait(0);
    QCOMPARE(PreviewVideoWnd::popupCount(), previews);
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), openMaps);
}

void tst_GisMapView::dragOnlyInEdit_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("moved");
    QTest::newRow("edit") << int(ZN::STATE_EDIT) << true;
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW) << false;
}

void tst_GisMapView::dragOnlyInEdit()
{
    QFETCH(int, state);
    QFETCH(bool, moved);
    _view->setState(ZN::StateType(state));
    _showAndWait(_map);
    QSignalSpy positions(_cam, &EMapTreeNode::positionChanged);
    const QPointF before = _cam->position();
    // Made after the load, so a count of 0 later means that the drag itself caused no script call:
    // the page has already moved the marker and needs no order to redraw it.
    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    // Dragged with the mouse, 60 pixels right and 40 up.
    const QPoint at = _markerAt(_cam);
    QVERIFY(at.x() >= 0);
    _mouse().drag(at, at + QPoint(60, -40));
    if (moved) {
        QTRY_VERIFY(_cam->position() != before);
        // The node must hold exactly the coordinates the page keeps for the item, as they come
        // from its report. Screen y grows downwards, so going 40 pixels up raises the latitude
        // while 60 pixels right raises the longitude.
        const QVariantMap item =
            js(_view.get(), QStringLiteral("znGis.item(%1)").arg(quotedJs(_cam->guid()))).toMap();
        QCOMPARE(_cam->position(), QPointF(item.value(QStringLiteral("lng")).toDouble(),
                                           item.value(QStringLiteral("lat")).toDouble()));
        QVERIFY(_cam->position().x() > before.x() && _cam->position().y() > before.y());
        // The marker lies under the pointer that let it go.
        QCOMPARE(_markerAt(_cam), at + QPoint(60, -40));
        // The markers are not redrawn.
        QCOMPARE(calls.count(), 0);
    } else {
        js(_view.get(), QStringLiteral("1"));
        QTest::qWait(0);
        QCOMPARE(_cam->position(), before);
        QCOMPARE(positions.count(), 0);
    }
}

// Two conditions must hold together, the edit state and a loaded page. The other rows each break
// one of them and expect that no script is sent.
void tst_GisMapView::deleteCommand_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("edit, loaded") << int(ZN::STATE_EDIT) << true << true;
    QTest::newRow("preview, loaded") << int(ZN::STATE_PREVIEW) << true << false;
    QTest::newRow("edit, before load") << int(ZN::STATE_EDIT) << false << false;
}

void tst_GisMapView::deleteCommand()
{
    QFETCH(int, state);
    QFETCH(bool, loaded);
    QFETCH(bool, deleted);
    _view->setState(ZN::StateType(state));
    if (loaded) {
        _showAndWait(_map);
        // deleteCurrentMarker() names no node and works on the page's selection, so the marker is
        // clicked first and the test waits until the page has it selected.
        const QPoint at = _markerAt(_cam);
        QVERIFY(at.x() >= 0);
        _mouse().click(at);
        QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.selected()")).toString(), _cam->guid());
    } else {
        _view->showMapNode(_map);
    }
    // A copy is taken because the node may be gone by the time it is looked up again, and reading
    // its GUID through _cam would then touch freed memory.
    const QString guid = _cam->guid();
    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    _recorder->clear();
    EMapToolBarCommand command;
    command.command = CmdDeleteEMapItem;
    ZN::_NOTIFY_PARAM param{ZN::NOTIFY_TOOLBAR_COMMAND, &command};
    // The command is handled inside this call: the script is checked right after it, and both
    // structures live on the stack. The deletion itself comes later, once the page has answered,
    // and is therefore waited for.
    _view->setNotify(&param);
    if (deleted) {
        QCOMPARE(calls.count(), 1);
        QCOMPARE(calls.first().at(0).toString(), QStringLiteral("deleteCurrentMarker()"));
        QTRY_VERIFY(!znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr));
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), 1);
        // One marker is left, the hot region's.
        QCOMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(), 1);
    } else {
        QCOMPARE(calls.count(), 0);
        QVERIFY(znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr));
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), 0);
    }

    // The page cannot delete in the preview state even when it reports a deletion.
    if (!deleted && state == ZN::STATE_PREVIEW) {
        _view->itemDeleteEvent(guid);
        QVERIFY(znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr));
    }
}

void tst_GisMapView::centreReports_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("taken");
    QTest::newRow("edit") << int(ZN::STATE_EDIT) << true;
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW) << false;
}

void tst_GisMapView::centreReports()
{
    QFETCH(int, state);
    QFETCH(bool, taken);
    _view->setState(ZN::StateType(state));
    _showAndWait(_map);
    // The program's own centerAndZoom was not reported back.
    QCOMPARE(_map->zoom(), 12);
    const QPointF before = _map->position();
    // The operator drags the map on empty ground to the left and down: the view goes east
    // and north.
    _mouse().drag(QPoint(600, 150), QPoint(480, 230));
    if (taken) {
        QTRY_VERIFY(_map->position().x() > before.x() && _map->position().y() > before.y());
        QCOMPARE(_map->zoom(), 12);
        // Once the page's last report of the move is in, the map holds what the page shows.
        QTRY_VERIFY(_showsViewOf(_map));
    } else {
        // Waits until the page itself has moved. Without this the unchanged node would prove
        // nothing, as the drag might not have reached the page yet.
        QTRY_VERIFY(js(_view.get(), QStringLiteral("znGis.view().lng")).toDouble() > before.x());
        js(_view.get(), QStringLiteral("1"));
        QTest::qWait(0);
        QCOMPARE(_map->zoom(), 12);
        QCOMPARE(_map->position(), before);
    }
}

void tst_GisMapView::centreReportDuringShowChangesNothing()
{
    _view->setState(ZN::STATE_EDIT);
    _showAndWait(_map);
    // Sends the items again, which leaves itemsShown() false until the page has them. A centre
    // report in that gap is ignored although the state is edit and the GUID is that of the shown
    // map, so the map cannot take over an in-between position.
    _view->webView()->showMapItems(_map);
    QVERIFY(!_view->webView()->itemsShown());
    _view->itemCenterAndZoomEvent(_map->guid(), 1.0, 2.0, 3);
    QCOMPARE(_map->zoom(), 12);
    QCOMPARE(_map->position(), QPointF(113.264385, 23.129112));
    QTRY_VERIFY(_view->webView()->itemsShown());
}

// Even the shown map itself cannot be deleted or dragged by a report: those two are for its items,
// and a centre report is for the map alone. The row without a shown map uses a node that would be
// a valid target if its map were shown.
void tst_GisMapView::reportsReachOnlyTheShownMap_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("mapShown");
    // The page knows the shown map and its markers only; anything else it names is forged.
    QTest::newRow("delete the shown map")
        << QStringLiteral("delete") << QStringLiteral("map") << true;
    QTest::newRow("delete another map")
        << QStringLiteral("delete") << QStringLiteral("other map") << true;
    QTest::newRow("delete another map's item")
        << QStringLiteral("delete") << QStringLiteral("other item") << true;
    QTest::newRow("delete with no map shown")
        << QStringLiteral("delete") << QStringLiteral("item") << false;
    QTest::newRow("drag another map's item")
        << QStringLiteral("drag") << QStringLiteral("other item") << true;
    QTest::newRow("drag the shown map") << QStringLiteral("drag") << QStringLiteral("map") << true;
    QTest::newRow("centre another map")
        << QStringLiteral("centre") << QStringLiteral("other map") << true;
    QTest::newRow("centre an item") << QStringLiteral("centre") << QStringLiteral("item") << true;
}

void tst_GisMapView::reportsReachOnlyTheShownMap()
{
    QFETCH(QString, call);
    QFETCH(QString, target);
    QFETCH(bool, mapShown);
    // The second map is in the same tree, so its nodes can be found by GUID. Finding a node is
    // thus not enough for a report to be taken: it also has to belong to what is shown.
    EMapTreeNode* other = addGisMap(*znEMapTree(), QStringLiteral("Harbour"), 114.1, 22.3, 10);
    QVERIFY(other);
    EMapTreeNode* otherItem = addChannel(*znEMapTree(), other, QStringLiteral("cam-9"),
                                         QStringLiteral("Pier"), QPointF(114.1, 22.3));
    QVERIFY(otherItem);
    const QHash<QString, EMapTreeNode*> nodes{{QStringLiteral("map"), _map},
                                              {QStringLiteral("item"), _cam},
                                              {QStringLiteral("other map"), other},
                                              {QStringLiteral("other item"), otherItem}};
    EMapTreeNode* node = nodes.value(target);
    QVERIFY(node);
    _view->setState(ZN::STATE_EDIT);
    if (call == QLatin1String("centre"))
        _showAndWait(_map); // centre reports count only once the items are in the page
    else if (mapShown)
        _view->showMapNode(_map);
    // Set up after the map is shown, so a change counted here can come only from the report. The
    // events are called directly and not through the page, which is why the result is checked at
    // once without waiting.
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);

    const QString guid = node->guid();
    if (call == QLatin1String("delete"))
        _view->itemDeleteEvent(guid);
    else if (call == QLatin1String("drag"))
        _view->itemDragEvent(guid, 1.5, 2.5);
    else
        _view->itemCenterAndZoomEvent(guid, 1.5, 2.5, 3);

    QCOMPARE(changes.count(), 0);
    QCOMPARE(znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr), node);
    // No node starts at (1.5, 2.5), so finding one there would mean the report was taken.
    QVERIFY(node->position() != QPointF(1.5, 2.5));
}

void tst_GisMapView::resizeIsNoCentreReport()
{
    _view->setState(ZN::STATE_EDIT);
    _showAndWait(_map);
    // Reset because building the tree may have set it. If it is true again after the resize, the
    // resize was taken for an edit and the user would be asked to save something nobody changed.
    znEMapTree()->_unsavedChanges = false;
    const QPointF centre = _map->position();

    // As when the property panel appears beside the map in the edit state.
    _view->resize(_view->width() - 280, _view->height());
    // The page learns of its new size some time after the widget has it, so the wait ends only
    // when both agree. The view is now 520 pixels wide, and the drag at the end stays inside that.
    QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.mapSize().x")).toInt(),
                 _view->webView()->width());
    // Leaflet reports the end of a resize's move 200 ms later: wait for the page's timers.
    js(_view.get(), QStringLiteral("znTest.settle(400)"));
    QTRY_VERIFY(js(_view.get(), QStringLiteral("znTest.settled")).toBool());

    QCOMPARE(_map->position(), centre);
    QCOMPARE(_map->zoom(), 12);
    QVERIFY(!znEMapTree()->_unsavedChanges);

    // The operator's own move afterwards is still taken.
    _mouse().drag(QPoint(400, 150), QPoint(300, 150));
    QTRY_VERIFY(_map->position().x() > centre.x());
    QTRY_VERIFY(_showsViewOf(_map));
}

void tst_GisMapView::dropOfExistingChannelRebuilds()
{
    // The dragged channel has the id "cam-1", which the map already holds as _cam. The drop
    // therefore has to move that node and not add a second one.
    _view->setState(ZN::STATE_EDIT);
    _showAndWait(_map);
    CTreeNodeInfo channel(channelParam("cam-1", "Gate"));
    QMimeData mime;
    // The drag data is the address of the channel object written as a decimal number, so the
    // object must stay alive until the drop has finished. Here it lives on the stack for the whole
    // test.
    mime.setData(QString::fromLatin1(EMapView::s_treeNodeMimeFormat),
                 QByteArray::number(quintptr(&channel)));
    // The page is asked beforehand where pixel (200, 150) lies, through the same functions the
    // drop uses. The view does not move in between, so the node's new position can be compared
    // exactly.
    const double lng = js(_view.get(), QStringLiteral("calcLng(\"200\")")).toDouble();
    const double lat = js(_view.get(), QStringLiteral("calcLat(\"150\")")).toDouble();
    const int nodes = znEMapTree()->nodeCount();
    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    QSignalSpy drops(_view->webView(), &MyWebView::dropFinished);
    _view->webView()->dropMimeAt(&mime, QPoint(200, 150), true);
    QVERIFY(drops.wait(20000));
    QCOMPARE(drops.first().at(0).toInt(), int(DropItemResult::DropExisting));
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
    QCOMPARE(_cam->position(), QPointF(lng, lat));
    QStringList sent;
    for (const QList<QVariant>& args : calls)
        sent << args.at(0).toString();
    // The order is part of the check: the point is converted while the page still shows the old
    // items, and only then are the items cleared and sent again with the new position.
    QCOMPARE(sent.at(0), QStringLiteral("calcLng(\"200\")"));
    QCOMPARE(sent.at(1), QStringLiteral("calcLat(\"150\")"));
    QCOMPARE(sent.at(2), QStringLiteral("clearItems()"));
    QTRY_VERIFY(_view->webView()->itemsShown());
    const QVariantMap item =
        js(_view.get(), QStringLiteral("znGis.item(%1)").arg(quotedJs(_cam->guid()))).toMap();
    QVERIFY(qAbs(item.value(QStringLiteral("lng")).toDouble() - lng) < 1e-9);
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(), 2);
}

void tst_GisMapView::dropEventThroughFocusProxy()
{
    _view->setState(ZN::StateType(ZN::STATE_EDIT));
    _showAndWait(_map);
    QTRY_VERIFY(_view->webView()->focusProxy());
    // A kind without a node of its own: the drop is taken and nothing is created.
    QMimeData mime;
    mime.setData(QString::fromLatin1(EMapView::s_itemTypeMimeFormat), "9");
    const QUrl before = _view->webView()->url();
    QSignalSpy drops(_view->webView(), &MyWebView::dropFinished);
    // Enter, move and drop are sent in the order Qt uses, to the child widget that receives them
    // in real use. Each event is tied to the one before it: Qt delivers no drop to a widget that
    // did not take the enter.
    QDragEnterEvent enter(QPoint(50, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(_view->webView()->focusProxy(), &enter);
    QDragMoveEvent move(QPoint(50, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(_view->webView()->focusProxy(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(QPointF(50, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(_view->webView()->focusProxy(), &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(drops.wait(20000));
    // DropCreated here means that the drop was taken, not that a node exists: the marker count
    // stays at 2. The address must not change either, as a web view can otherwise open what is
    // dropped on it.
    QCOMPARE(drops.first().at(0).toInt(), int(DropItemResult::DropCreated));
    QCOMPARE(_view->webView()->url(), before);
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(), 2);
}

void tst_GisMapView::dropAfterMapChangedDoesNothing()
{
    _view->setState(ZN::STATE_EDIT);
    _showAndWait(_map);
    CTreeNodeInfo channel(channelParam("cam-1", "Gate"));
    QMimeData mime;
    mime.setData(QString::fromLatin1(EMapView::s_treeNodeMimeFormat),
                 QByteArray::number(quintptr(&channel)));
    const QPointF before = _cam->position();
    QSignalSpy drops(_view->webView(), &MyWebView::dropFinished);
    // Returns before the drop is done, because the page has to convert the point first. The result
    // comes later through dropFinished, which leaves room for the next statement to change the
    // map.
    _view->webView()->dropMimeAt(&mime, QPoint(200, 150), true);
    _view->showMapNode(_map); // a new load while the page converts the point
    // The same map is shown again, yet the drop is given up: what counts is the new load, not a
    // different node. A point converted by a page that is being replaced can no longer be relied
    // on.
    QVERIFY(drops.wait(20000));
    QCOMPARE(drops.first().at(0).toInt(), int(DropItemResult::DropNothing));
    QCOMPARE(_cam->position(), before);
}

void tst_GisMapView::navigationAndWindowsRefused()
{
    _showAndWait(_map);
    // The page is asked to go to a web address and then to a local file. The second matters
    // because the map page is a local file too, so sharing its scheme must not be enough. The
    // trailing 1 in each script gives it a plain number as result.
    auto* page = _view->webView()->gisPage();
    QSignalSpy refused(page, &GisWebPage::navigationRefused);
    js(_view.get(), QStringLiteral("location.href = 'https://example.invalid/'; 1"));
    QTRY_COMPARE(refused.count(), 1);
    js(_view.get(), QStringLiteral("location.href = 'file:///etc/hostname'; 1"));
    QTRY_COMPARE(refused.count(), 2);
    // A refused navigation must leave the map working: the address and both markers are still
    // there afterwards.
    QCOMPARE(_view->webView()->url().adjusted(QUrl::RemoveQuery), GisMapView::pageUrl());
    QCOMPARE(js(_view.get(), QStringLiteral("window.open('https://example.invalid/') === null"))
                 .toBool(),
             true);
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.markerCount()")).toInt(), 2);
}

void tst_GisMapView::bridgeShowsOnlyCallBacks()
{
    _showAndWait(_map);
    // znTest.bridge is set once the channel is open. Before that the lists read below would have
    // nothing to describe.
    QTRY_VERIFY(js(_view.get(), QStringLiteral("znTest.bridge !== null")).toBool());
    QStringList functions =
        js(_view.get(), QStringLiteral("znTest.bridgeFunctions()")).toStringList();
    // qwebchannel.js's own helpers on every object.
    // qwebchannel.js lists each method also under its signature; deleteLater on a
    // registered object is refused by the channel itself.
    functions.removeIf([](const QString& name) { return name.contains(QLatin1Char('(')); });
    for (const char* helper :
         {"unwrapQObject", "unwrapProperties", "propertyUpdate", "signalEmitted", "deleteLater"})
        functions.removeAll(QString::fromLatin1(helper));
    // Sorted because the order in which the page lists the functions does not matter. A new call
    // back has to be added to the expected list in its alphabetical place.
    functions.sort();
    // The call backs, and the one question the page asks (what the keyboard's item is called).
    QCOMPARE(functions,
             (QStringList{QStringLiteral("escapeKeyEvent"), QStringLiteral("itemAccessible"),
                          QStringLiteral("itemCenterAndZoomEvent"),
                          QStringLiteral("itemClickEvent"), QStringLiteral("itemContextMenuEvent"),
                          QStringLiteral("itemDblClickEvent"), QStringLiteral("itemDeleteEvent"),
                          QStringLiteral("itemDragEvent"), QStringLiteral("mapContextMenuEvent"),
                          QStringLiteral("planCornersEvent")}));
    // The bridge is an object of its own and not the view, so that page script cannot reach the
    // slots a widget brings along, such as close or setStyleSheet, nor the view's own methods.
    const QStringList members =
        js(_view.get(), QStringLiteral("znTest.bridgeMembers()")).toStringList();
    QVERIFY(members.contains(QStringLiteral("tileUrl")));
    QVERIFY(members.contains(QStringLiteral("clusterThreshold")));
    for (const char* widgetSlot : {"close", "hide", "setStyleSheet", "showMapNode", "setState",
                                   "setNotify", "buildDropItem"})
        QVERIFY2(!members.contains(QString::fromLatin1(widgetSlot)), widgetSlot);
    // Settings are read-only: the channel offers page script no way to change them.
    const QMetaObject* meta = _view->webView()->bridge()->metaObject();
    for (const char* name : {"tileUrl", "clusterThreshold"}) {
        // An unknown name gives index -1 and from that an invalid property, so isValid() also
        // catches a setting that was renamed.
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        QVERIFY2(property.isValid() && !property.isWritable(), name);
    }
}

// The refused rows are near misses. The climbing path begins with the page's folder but resolves
// to /opt/app/secret.txt, "emap2" shares its letters but not the closing slash, and port 8443 is
// on the right host but differs from the default 443.
void tst_GisMapView::interceptorConfines_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const QString page = QStringLiteral("/opt/app/emap/");
    QTest::newRow("page") << QStringLiteral("file:///opt/app/emap/BMap_Index.html") << true;
    QTest::newRow("page library") << QStringLiteral("file:///opt/app/emap/lib/leaflet.js") << true;
    QTest::newRow("icon") << QStringLiteral("file:///opt/skin/EMap/channel.png") << true;
    QTest::newRow("climbing out") << QStringLiteral("file:///opt/app/emap/../secret.txt") << false;
    QTest::newRow("other file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("prefix sibling") << QStringLiteral("file:///opt/app/emap2/x.js") << false;
    QTest::newRow("channel script") << QStringLiteral("qrc:///qtwebchannel/qwebchannel.js") << true;
    QTest::newRow("other resource") << QStringLiteral("qrc:///other.js") << false;
    QTest::newRow("tile source") << QStringLiteral("https://tiles.example.org/3/4/5.png") << true;
    QTest::newRow("other host") << QStringLiteral("https://evil.example.org/x.js") << false;
    QTest::newRow("other port") << QStringLiteral("https://tiles.example.org:8443/3/4/5.png")
                                << false;
    QTest::newRow("own tiles") << QStringLiteral("zntiles://mbtiles/1/0/0") << true;
}

void tst_GisMapView::interceptorConfines()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    // The three arguments are the page's folder, the icon folder and the tile address. The host in
    // the tile address is what makes the "tile source" row pass, while scheme, host and port must
    // all fit it.
    GisUrlInterceptor interceptor(QStringLiteral("/opt/app/emap/"),
                                  QStringLiteral("/opt/skin/EMap/"),
                                  QStringLiteral("https://tiles.example.org/{z}/{x}/{y}.png"));
    QCOMPARE(interceptor.isAllowed(QUrl(url)), allowed);
    // Without a tile address no web host is open, so the tile that the first interceptor lets
    // through is refused here.
    GisUrlInterceptor offline(QStringLiteral("/opt/app/emap/"), QStringLiteral("/opt/skin/EMap/"),
                              QString());
    QCOMPARE(offline.isAllowed(QUrl(QStringLiteral("https://tiles.example.org/3/4/5.png"))), false);
}

void tst_GisMapView::mbtilesServed()
{
    QVERIFY(GisTileScheme::isRegistered());
    const QString path = _dir->filePath(QStringLiteral("tiles.mbtiles"));
    // One picture serves for all tiles. Zoom level 2 has 4 by 4 tiles, and all 16 are written, so
    // it makes no difference that MBTiles counts its rows from the bottom while web maps count
    // from the top.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "PNG"));
    QString sql = QStringLiteral("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                                 "tile_row INTEGER, tile_data BLOB);\n");
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y)
            sql +=
                QStringLiteral("INSERT INTO tiles VALUES (2, %1, %2, X'%3');\n")
                    .arg(QString::number(x), QString::number(y), QString::fromLatin1(png.toHex()));
    }
    // The file is made with the sqlite3 command line program, which must be installed where the
    // tests run.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path});
    QVERIFY(sqlite.waitForStarted());
    sqlite.write(sql.toLatin1());
    // Closing the input tells sqlite3 that the script is complete. Without it the program would
    // keep waiting for more and waitForFinished() would time out.
    sqlite.closeWriteChannel();
    QVERIFY(sqlite.waitForFinished());
    QCOMPARE(sqlite.exitCode(), 0);

    // Set before the view is made again: the view from init() was built without this setting, and
    // tileUrl() is checked on the new one before anything is loaded.
    znParamsMgr()->setOverride(QStringLiteral("gis/tiles"), path);
    _makeView();
    QCOMPARE(_view->webView()->tileUrl(), QString::fromLatin1(GisTileScheme::s_tileUrl));
    // The file holds tiles for zoom level 2 alone, so at the map's usual 12 none would be found.
    QVERIFY(_map->setData(EMapTreeNode::ZoomRole, 2));
    _showAndWait(_map);
    QTRY_VERIFY_WITH_TIMEOUT(js(_view.get(), QStringLiteral("znGis.tilesLoaded")).toInt() > 0,
                             30000);
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.tileUrl()")).toString(),
             QString::fromLatin1(GisTileScheme::s_tileUrl));
}

void tst_GisMapView::loadWhileLoadingShowsTheLatestMap()
{
    EMapTreeNode* other = addGisMap(*znEMapTree(), QStringLiteral("Harbour"), 114.1, 22.3, 10);
    QVERIFY(other);
    EMapTreeNode* pier = addChannel(*znEMapTree(), other, QStringLiteral("cam-9"),
                                    QStringLiteral("Pier"), QPointF(114.1, 22.3));
    QVERIFY(pier);
    _showAndWait(_map);
    // The operator picks the next map, and the report of the first map's load comes only
    // now, as it does when the engine finishes that load just as the next one starts.
    QWebEnginePage* page = _view->webView()->page();
    // Both signals go into one list, because their order is the point of the test: the items may
    // be sent only after the load that belongs to the new map.
    QStringList events;
    connect(page, &QWebEnginePage::loadFinished, this,
            [&](bool) { events << QStringLiteral("loaded"); });
    connect(_view->webView(), &MyWebView::scriptCalled, this, [&](const QString& call) {
        if (call == QLatin1String("clearItems()"))
            events << QStringLiteral("items");
    });
    _view->showMapNode(other);
    // The first map's load is long finished, so its late report is produced by hand. It reaches
    // the view after showMapNode(), when a plain "loaded" could be mistaken for the new map's.
    emit page->loadFinished(true);
    // Nothing goes to the page until the new map's own load is reported.
    QCOMPARE(events, QStringList{QStringLiteral("loaded")});
    QVERIFY(!_view->webView()->itemsShown());
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QCOMPARE(_view->mapNode(), other);
    QTRY_COMPARE_WITH_TIMEOUT(js(_view.get(), QStringLiteral("znGis.mapGuid()")).toString(),
                              other->guid(), 30000);
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.itemCount()")).toInt(), 1);
    QVERIFY(js(_view.get(), QStringLiteral("znGis.item(%1) !== null").arg(quotedJs(pier->guid())))
                .toBool());
    QVERIFY(_showsViewOf(other));
    // The first "loaded" is the late one and brings no items. The second is the new map's own, and
    // the items follow it once.
    QCOMPARE(events, (QStringList{QStringLiteral("loaded"), QStringLiteral("loaded"),
                                  QStringLiteral("items")}));
    // The load number in the address is what tells two loads of the same page apart. This is the
    // second load of this view, hence 2.
    QCOMPARE(QUrlQuery(_view->webView()->url()).queryItemValue(QStringLiteral("load")),
             QStringLiteral("2"));
}

void tst_GisMapView::hiddenMapCentreMovesNothing()
{
    EMapTreeNode* other = addGisMap(*znEMapTree(), QStringLiteral("Harbour"), 114.1, 22.3, 10);
    QVERIFY(other);
    _view->setState(ZN::STATE_EDIT);
    _showAndWait(_map);
    _showAndWait(other);
    // Made after both maps were shown, so it starts at 0 and counts just the calls caused by the
    // changes below.
    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    // The map shown before changes its centre and zoom (its property fields, another
    // workstation): the page shows another map and stays where it is.
    QVERIFY(_map->setData(EMapTreeNode::PositionRole, QPointF(1.5, 2.5)));
    QVERIFY(_map->setData(EMapTreeNode::ZoomRole, 3));
    js(_view.get(), QStringLiteral("1"));
    QCOMPARE(calls.count(), 0);
    QVERIFY(_showsViewOf(other));
    // The shown map's own change still moves the page.
    QVERIFY(other->setData(EMapTreeNode::ZoomRole, 7));
    QCOMPARE(calls.count(), 1);
    QTRY_VERIFY(_showsViewOf(other));
}

void tst_GisMapView::namesArriveUnchanged_data()
{
    QTest::addColumn<QString>("name");
    // The letter after the code must not be a hex digit. C++ reads such an escape for as long as
    // hex digits follow, so with "b" in place of "z" the number would run on into the letter.
    QTest::newRow("lone high surrogate") << QString::fromUtf16(u"a\xd800z");
    QTest::newRow("lone low surrogate") << QString::fromUtf16(u"a\xdc00z");
    QTest::newRow("swapped pair") << QString::fromUtf16(u"\xdc00\xd800");
    QTest::newRow("emoji") << QString::fromUtf8("cam \xF0\x9F\x93\xB9");
    QTest::newRow("CJK") << QString::fromUtf8("\xE5\xA4\xA7\xE9\x97\xA8");
}

void tst_GisMapView::namesArriveUnchanged()
{
    QFETCH(QString, name);
    QVERIFY(_cam->setData(EMapTreeNode::DisplayNameRole, name));
    _showAndWait(_map);
    // Compared unit by unit in the page: a lone surrogate would not survive a result's way
    // back to the program either.
    const QString units = QStringLiteral("Array.from(%1, (s) => Array.from({length: s.length}, "
                                         "(_, i) => s.charCodeAt(i)))");
    // The outer text turns a list of strings into a list of unit lists, so "ab" arrives as [97,
    // 98]. Both the item's stored name and its drawn label are asked for, since either could be
    // altered on its own.
    const QVariantList got =
        js(_view.get(), units.arg(QStringLiteral("[znGis.item(%1).name, znGis.labelOf(%1)]")
                                      .arg(quotedJs(_cam->guid()))))
            .toList();
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).toList(), unitsOf(name));
    QCOMPARE(got.at(1).toList(), unitsOf(name));

    // A rename in the edit state travels the same way.
    _view->setState(ZN::STATE_EDIT);
    // Doubling a name gives a different text made of the same difficult parts. For the swapped
    // pair the join in the middle even forms a valid pair, d800 followed by dc00, with a lone half
    // left on each side.
    const QString renamed = name + name;
    QVERIFY(_cam->setData(EMapTreeNode::DisplayNameRole, renamed));
    // The rename reaches the page later, so it is polled for. value(0) gives an empty entry when
    // the list is still short, where at(0) would stop the test.
    QTRY_COMPARE(js(_view.get(),
                    units.arg(QStringLiteral("[znGis.labelOf(%1)]").arg(quotedJs(_cam->guid()))))
                     .toList()
                     .value(0)
                     .toList(),
                 unitsOf(renamed));
}

void tst_GisMapView::hugeNameIsCut()
{
    // As a name read from a file may be: tens of millions of characters.
    const QString huge = QString(20'000'000, QLatin1Char('n'));
    QVERIFY(_cam->setData(EMapTreeNode::DisplayNameRole, huge));
    // The limit applies before sending: no script call may carry the full name, and 2000
    // characters leave room for the shortened label together with the rest of a call.
    QSignalSpy calls(_view->webView(), &MyWebView::scriptCalled);
    _showAndWait(_map);
    for (const QList<QVariant>& args : calls)
        QVERIFY(args.at(0).toString().size() < 2000);
    const QString label =
        js(_view.get(), QStringLiteral("znGis.labelOf(%1)").arg(quotedJs(_cam->guid()))).toString();
    // The limit includes the ellipsis, so a cut label has s_labelLimit - 1 units of the name
    // followed by U+2026. chopped(1) takes the ellipsis off again to show that the rest is the
    // start of the name.
    QCOMPARE(label.size(), MyWebView::s_labelLimit);
    QVERIFY(label.endsWith(QChar(0x2026)));
    QVERIFY(huge.startsWith(label.chopped(1)));
    // Never half of a surrogate pair.
    const QString pairs = QString::fromUtf8("\xF0\x9F\x93\xB9").repeated(1000);
    // At most the limit and not equal to it: when the cut would fall inside a pair, the whole pair
    // is left out and the label is one unit shorter. The unit before the ellipsis must then not be
    // a first half.
    QVERIFY(MyWebView::labelText(pairs).size() <= MyWebView::s_labelLimit);
    QVERIFY(!MyWebView::labelText(pairs).chopped(1).back().isHighSurrogate());
    QCOMPARE(MyWebView::labelText(QStringLiteral("Gate")), QStringLiteral("Gate"));
}

void tst_GisMapView::gesturesBeforeChannelReadyArrive()
{
    // The page's channel to the program opens late (a loaded machine): markers are there and
    // the operator clicks one before it is open.
    _makeView(true);
    // _showAndWait() cannot be used here, because it waits for the channel that this test holds
    // closed.
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY(_view->webView()->focusProxy());
    QVERIFY(!js(_view.get(), QStringLiteral("znGis.channelReady()")).toBool());
    QTRY_VERIFY(_markerAt(_cam).x() >= 0);
    _recorder->clear();
    _mouse().click(_markerAt(_cam));
    QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.selected()")).toString(), _cam->guid());
    // The page has selected the marker on its own, but the program cannot know yet. This shows
    // that the channel really was closed at the time of the click, so the later notification must
    // come from a kept report.
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 0);
    QVERIFY(js(_view.get(), QStringLiteral("znTest.openChannel()")).toBool());
    // Exactly one: the click is delivered once the channel opens, neither lost nor repeated.
    QTRY_COMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 1);
    QCOMPARE(_recorder->entries.last().data, static_cast<const void*>(_cam));
}

void tst_GisMapView::calcLngStaysInTheWorld()
{
    // At zoom 1 an 800 pixel wide view shows the world more than once across the date line.
    QVERIFY(_map->setData(EMapTreeNode::PositionRole, QPointF(170, 10)));
    QVERIFY(_map->setData(EMapTreeNode::ZoomRole, 1));
    _showAndWait(_map);
    const int width = _view->webView()->width();
    // Starts below any possible longitude, so that the first sample replaces it. The samples are
    // 50 pixels, about 35 degrees, apart.
    double east = -1000;
    for (int x = 0; x <= width; x += 50) {
        const double lng = js(_view.get(), QStringLiteral("calcLng(\"%1\")").arg(x)).toDouble();
        QVERIFY2(lng >= -180 && lng <= 180, qPrintable(QString::number(lng)));
        east = qMax(east, lng);
    }
    // A function that returned a constant such as 0 would pass the range check, so the largest
    // value must also lie beyond the centre's 170 degrees.
    QVERIFY(east > 170);
}

void tst_GisMapView::panRightAfterResizeIsTaken()
{
    _view->setState(ZN::STATE_EDIT);
    _showAndWait(_map);
    const QPointF centre = _map->position();
    // As when the property panel appears, and the operator drags the map at once.
    _view->resize(_view->width() - 280, _view->height());
    // Unlike resizeIsNoCentreReport(), the test does not wait for the page's timers after the new
    // size has arrived. The drag falls into the time when the end of the resize is still to be
    // reported, and must not be swallowed together with it.
    QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.mapSize().x")).toInt(),
                 _view->webView()->width());
    _mouse().drag(QPoint(400, 150), QPoint(300, 150));
    QTRY_VERIFY(_map->position().x() > centre.x());
    QTRY_VERIFY(_showsViewOf(_map));
}

void tst_GisMapView::touchpadWheelZoomsPerNotch()
{
    _view->setState(ZN::STATE_EDIT);
    _showAndWait(_map);
    QWidget* proxy = _view->webView()->focusProxy();
    const QPoint centre(proxy->width() / 2, proxy->height() / 2);
    int sent = 0;
    const auto wheel = [&](int angle) {
        // Qt counts wheel angles in eighths of a degree, and 120 is one notch of a common mouse
        // wheel. The pixel delta is a whole-number quarter of it: 3 for a step of 15, -30 for a
        // full notch back.
        QWheelEvent event(centre, proxy->mapToGlobal(centre), QPoint(0, angle / 4),
                          QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(proxy, &event);
        // A running sum with sign, matched against the page's own sum: 105 after seven steps, 120
        // after the eighth and 0 after the notch back.
        sent += angle;
    };
    // Waits until the page has had every wheel event, and then for every timer it started.
    const auto settle = [&] {
        // First the events, then the timers: settling before the last wheel event has arrived
        // would end too early and read the old zoom.
        QTRY_COMPARE(js(_view.get(), QStringLiteral("znTest.wheelAngle")).toInt(), sent);
        js(_view.get(), QStringLiteral("znTest.settle(300)"));
        QTRY_VERIFY(js(_view.get(), QStringLiteral("znTest.settled")).toBool());
    };
    // A touchpad: seven small steps make less than a notch.
    for (int i = 0; i < 7; ++i)
        wheel(15);
    settle();
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt(), 12);
    // The eighth completes it: one level.
    wheel(15);
    settle();
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt(), 13);
    // In the edit state the new zoom also goes back into the node, through the same report as a
    // move.
    QTRY_COMPARE(_map->zoom(), 13);
    // A mouse wheel's notch is one level as before.
    wheel(-120);
    settle();
    QCOMPARE(js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt(), 12);
}

void tst_GisMapView::selectionLooksAsOnPictureMaps()
{
    _showAndWait(_map);
    // The same question is asked about the same marker twice, once while it is selected and once
    // after the selection has moved on.
    const QString frame = QStringLiteral("znTest.iconFrame(%1)").arg(quotedJs(_cam->guid()));
    _mouse().click(_markerAt(_cam));
    QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.selected()")).toString(), _cam->guid());
    // The picture maps' selected item: a red dotted frame of two pixels round the icon.
    QVariantMap selected = js(_view.get(), frame).toMap();
    // The style is read from the page as text, so the red must be given in the form in which a
    // browser reports colours, rgb(255, 0, 0).
    QCOMPARE(selected.value(QStringLiteral("style")).toString(), QStringLiteral("dotted"));
    QCOMPARE(selected.value(QStringLiteral("width")).toString(), QStringLiteral("2px"));
    QCOMPARE(selected.value(QStringLiteral("colour")).toString(), QStringLiteral("rgb(255, 0, 0)"));
    // Another marker selected: the frame goes with the selection.
    _mouse().click(_markerAt(_region));
    QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.selected()")).toString(), _region->guid());
    _mouse().click(QPoint(600, 450)); // moves the pointer off the markers
    const QVariantMap left = js(_view.get(), frame).toMap();
    // The first marker must have lost its frame completely, not just its colour.
    QCOMPARE(left.value(QStringLiteral("style")).toString(), QStringLiteral("none"));
}

void tst_GisMapView::markersFollowTheView_data()
{
    QTest::addColumn<bool>("zoom");
    QTest::newRow("drag") << false;
    // Leaflet's animated zoom, which moves every marker on its own.
    QTest::newRow("double click") << true;
}

void tst_GisMapView::markersFollowTheView()
{
    QFETCH(bool, zoom);
    _showAndWait(_map);
    // Compares two points in the page: where the marker is drawn, and where its longitude and
    // latitude belong in the current view. The rounded difference "0,0" means that it sits in its
    // place. Joining the numbers as text also turns a rounded -0 into "0".
    const QString place =
        QStringLiteral("(function(){var a=znTest.markerPoint(%1),b=znTest.pointOf(%2,%3);"
                       "return Math.round(a.x-b.x)+','+Math.round(a.y-b.y);})()")
            .arg(quotedJs(_cam->guid()))
            .arg(_cam->position().x(), 0, 'g', 17)
            .arg(_cam->position().y(), 0, 'g', 17);
    QCOMPARE(js(_view.get(), place).toString(), QStringLiteral("0,0"));
    const QVariantMap before = js(_view.get(), QStringLiteral("znGis.view()")).toMap();
    // Far from the markers, which lie near the middle.
    if (zoom)
        _mouse().doubleClick(QPoint(60, 60));
    else
        _mouse().drag(QPoint(100, 100), QPoint(220, 160));
    // Makes sure that the view has begun to move. Otherwise the last check could pass on the old
    // picture, where the marker was in its place anyway.
    QTRY_VERIFY(js(_view.get(), QStringLiteral("znGis.view()")).toMap() != before);
    // The node keeps its zoom of 12, as this test does not switch to the edit state, so the page
    // has to reach 13.
    if (zoom)
        QTRY_COMPARE(js(_view.get(), QStringLiteral("znGis.view().zoom")).toInt(),
                     _map->zoom() + 1);
    // Polled, because during the animation the marker may be on its way. What counts is that it
    // ends up exactly on its coordinates.
    QTRY_COMPARE(js(_view.get(), place).toString(), QStringLiteral("0,0"));
}

// Supplies main() with the application object that widgets need. The include after it is required
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_GisMapView)
#include "tst_gismapview.moc"
