// Picture maps placed on the real GIS page: the plan drawn with its cameras where their
// longitudes and latitudes lie, its corners dragged with the real mouse on the web view's
// focus proxy (turn and scale about the opposite corner, move by the middle), a drag that
// would make it degenerate refused, placing by three control points in the dialog opened
// from the menu, a click that selects the plan and a double click that opens it, the
// cameras' live looks, and the search results that tell where its cameras lie.
#include "../platform/znlogic/sqlfixture.h"
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <channellivestate.h>
#include <channelnodepropertywidget.h>
#include <contextmenutest.h>
#include <emapplanplacement.h>
#include <emapplanrect.h>
#include <emaptree.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <gisplanpointsdialog.h>
#include <mapsearchbox.h>
#include <modalanswers.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <searchlineedit.h>

#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace TreeFixture;
using namespace ContextMenuTest;

namespace {

using GisPageSupport::s_webEngineReady;

// The name under which the tests report channel states. cleanup() hands it to forgetSource(), so
// states set under another name would stay for the next test.
const QString kLiveSource = QStringLiteral("test");

// About 250 m by 156 m around the campus, turned by about 10 degrees.
EMapPlanPlacement building()
{
    // The points are (longitude, latitude), in the order top left, top right, bottom left. The
    // middle lies halfway between the last two, at (113.27505, 23.1178), so the placed plan lies
    // around the centre that init() gives the map.
    return EMapPlanPlacement::fromCorners(QPointF(113.2737, 23.1183), QPointF(113.2761, 23.1187),
                                          QPointF(113.2740, 23.1169));
}

bool near(const QPointF& a, const QPointF& b, double tolerance)
{
    // Compared axis by axis, so the tolerance is half the side of a square, not a radius. A
    // tolerance of 1e-7 degrees is about a centimetre on the ground. A NaN coordinate fails the
    // comparison.
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

QString text(const QPointF& p)
{
    // Twelve significant digits leave nine decimals after a longitude such as 113.2737, enough to
    // show in a failure message what differs at a tolerance of 1e-9.
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12);
}

// Replaces what a field holds, as the operator does: select all, type.
void retype(QLineEdit* field, const QString& value)
{
    field->setFocus();
    // Selects the old text so that the first typed character replaces it. Without this the second
    // round in placedByControlPoints() would mix new digits into the old ones.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, value);
}

} // namespace

// QTest calls init() before and cleanup() after a test slot, so each test has its own database,
// tree and view. The helpers with a leading underscore ask the page by script and turn its answers
// into Qt values; the tests compare these with what the tree holds.
class tst_GisPlans : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placedPlanShownWithItsCameras();
    void handlesInTheEditStateOnly();
    void cornerDragTurnsAndScales();
    void middleDragMoves();
    void degenerateDragRefused();
    void placedByControlPoints();
    void menuPlacesAndTakesOff();
    void planStoredWithoutRectanglePlacedAtOnce();
    void clickSelectsAndDoubleClickOpensPlan();
    void camerasShowTheirLiveLooks();
    void camerasChangedWhileShownKeepTheirLooks();
    void searchTellsWhereCamerasLie();

private:
    // The checks in this and the other void helpers return from the helper and not from the test
    // that called it. The test is marked as failed, but its next steps still run.
    void _showAndWait();
    // The plan placed as building(), shown in the edit state with its handles; no unsaved edit.
    void _showPlacedForEditing();
    QVariant _js(const QString& script);
    // The page pixel of a longitude and latitude, and back.
    QPoint _pixelOf(const QPointF& lngLat);
    // A null point when the page does not answer with two numbers.
    QPointF _lngLatAt(const QPointF& pixel);
    // Degrees that a pixel spans at the shown zoom, around the campus.
    double _pixelDegrees();
    GisPageTest::Mouse _mouse();
    // The plan's cameras as the page draws them: name -> (longitude, latitude).
    QHash<QString, QPointF> _pageCameras();
    // How the page shows the live look of the plan's camera called name: "look N" from its
    // dot and "label N" from its label, the mark before the name, whether the dot flashes,
    // and its tooltip, e.g. "look 4 label 4 mark "!" flashing | Gate ...". Empty when the
    // page has no such camera.
    QString _cameraLook(const QString& name);
    // The colour the view shows in the middle of that camera's dot.
    QColor _dotColour(const QString& name);
    // The plan placed as building() and shown with its two cameras.
    void _showPlaced();

    // Holds the database and the picture file. cleanup() leaves it in place, and the next init()
    // puts a new one there.
    std::unique_ptr<TestSupport::TempDir> _dir;
    // Collects the program's notifications. A test that counts them clears it first, since showing
    // a map may already have sent some.
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<GisMapView> _view;
    // The nodes live in the tree, and these pointers turn null when a node is deleted. A test that
    // creates the tree anew has to look its nodes up again by guid.
    QPointer<EMapTreeNode> _map;
    QPointer<EMapTreeNode> _plan;
    QPointer<EMapTreeNode> _gate;
    QPointer<EMapTreeNode> _yard;
};

void tst_GisPlans::init()
{
    // Stops here when the web engine is not ready, rather than letting the waits for the page run
    // into their timeouts.
    QVERIFY(s_webEngineReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    // Has to come before create(), so that the tree works on this test's own database.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    // The size is relied on elsewhere: placedPlanShownWithItsCameras() expects a natural width of
    // 1600, and placedByControlPoints() divides picture pixels by 1600 and 1000.
    QImage picture(1600, 1000, QImage::Format_RGB32);
    // This fill passes neither colour check of camerasShowTheirLiveLooks(): red 40 and blue 60
    // differ by 20, which is not under 20, and blue 60 is not above 200.
    picture.fill(QColor(40, 90, 60));
    QVERIFY(picture.save(_dir->filePath(QStringLiteral("site.png"))));
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.275, 23.1178, 16);
    _plan = addMap(*znEMapTree(), _map, QStringLiteral("Site plan"),
                   _dir->filePath(QStringLiteral("site.png")), QPointF(113.275, 23.1178));
    QVERIFY(_map && _plan && !_plan->planRect().isNull());
    // Cameras are positioned in the plan's own coordinates, not in degrees; the placement turns
    // these into longitude and latitude. Both cameras stand off the middle, where the plan is
    // grabbed to move it.
    const QRectF plan = _plan->planRect();
    _gate = addChannel(*znEMapTree(), _plan, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                       plan.topLeft() + QPointF(160, 100));
    _yard = addChannel(*znEMapTree(), _plan, QStringLiteral("cam-2"), QStringLiteral("Yard"),
                       plan.center() + QPointF(300, 200));
    QVERIFY(_gate && _yard);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<GisMapView>();
    // Done before a map is shown, as the helpers' scripts reach the map through znTest.map and
    // znTest.markers.
    GisPageTest::installTestScript(_view->webView()->page());
    // The size counts: _pixelDegrees() samples around pixel (400, 300), menuPlacesAndTakesOff()
    // expects a plan half as wide as the web view, and a plan without a rectangle gets one derived
    // from the view's size.
    _view->resize(900, 700);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
}

void tst_GisPlans::cleanup()
{
    // The live state is shared by the whole program and outlives the view. It is emptied here and
    // not at the end of a test, because a failed check leaves the test early and the next one
    // would start with its alarms and states.
    ChannelLiveState* live = znChannelLiveState();
    for (const ChannelAlarm& alarm : live->activeAlarms())
        live->endAlarm(alarm.id);
    live->forgetSource(kLiveSource);
    live->setKnownChannels({});
    // The view goes before the tree is created anew, so that it does not show nodes that are being
    // deleted.
    _view.reset();
    _recorder.reset();
    // Still under the override of init(), which is why clearOverrides() comes last: the other way
    // round, the tree would be created on the configured database.
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
}

void tst_GisPlans::_showAndWait()
{
    _view->showMapNode(_map);
    // Three waits, as loading takes several steps: the items are shown, then the page's channel
    // answers, then the web view has the inner widget that takes the mouse. The first two allow 30
    // seconds for the engine to start and load; the last uses QTest's default.
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_js(QStringLiteral("znGis.channelReady()")).toBool(), 30000);
    QTRY_VERIFY(_view->webView()->focusProxy());
}

void tst_GisPlans::_showPlacedForEditing()
{
    // Stored before the map is shown, so the page gets the plan already placed.
    QVERIFY(znEMapTree()->setPlanPlacement(_plan, building()));
    _view->setState(ZN::STATE_EDIT);
    _showAndWait();
    // One number checks two counts: four corner handles and one middle handle give 4 + 10 * 1 =
    // 14. Four corners without the middle would give 4.
    QTRY_COMPARE(_js(QStringLiteral("document.querySelectorAll('.zn-plan-handle').length + "
                                    "10 * document.querySelectorAll('.zn-plan-move').length"))
                     .toInt(),
                 14);
    // Placing the plan above counts as an edit. With the flag put back, a test can tell whether
    // the drag itself changed the tree.
    znEMapTree()->_unsavedChanges = false;
}

QVariant tst_GisPlans::_js(const QString& script)
{
    // The result is the value of the script's last expression, so longer scripts are wrapped in an
    // arrow function that is called at once.
    return GisPageSupport::runScript(_view.get(), script);
}

QPoint tst_GisPlans::_pixelOf(const QPointF& lngLat)
{
    // Leaflet takes latitude first, hence y before x. Seventeen significant digits carry a double
    // over unchanged.
    const QVariantList p =
        _js(QStringLiteral("(() => { const p = znTest.map.latLngToContainerPoint([%1, %2]); "
                           "return [p.x, p.y]; })()")
                .arg(lngLat.y(), 0, 'g', 17)
                .arg(lngLat.x(), 0, 'g', 17))
            .toList();
    // Rounded to a whole pixel, because the mouse works in whole pixels. A point is thus off by up
    // to half a pixel on each axis, which the tests allow for in their tolerances. (-1, -1) stands
    // for no answer.
    return p.size() == 2 ? QPointF(p.at(0).toDouble(), p.at(1).toDouble()).toPoint()
                         : QPoint(-1, -1);
}

QPointF tst_GisPlans::_lngLatAt(const QPointF& pixel)
{
    const QVariantList p =
        _js(QStringLiteral("(() => { const l = znTest.map.containerPointToLatLng([%1, %2]); "
                           "return [l.lng, l.lat]; })()")
                .arg(pixel.x())
                .arg(pixel.y()))
            .toList();
    return p.size() == 2 ? QPointF(p.at(0).toDouble(), p.at(1).toDouble()) : QPointF();
}

double tst_GisPlans::_pixelDegrees()
{
    // Two pixels that are diagonal neighbours differ in both longitude and latitude, so one step
    // measures both. The larger span is returned, and a tolerance built from it is wide enough for
    // either axis.
    const QPointF a = _lngLatAt(QPointF(400, 300));
    const QPointF b = _lngLatAt(QPointF(401, 301));
    return qMax(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
}

GisPageTest::Mouse tst_GisPlans::_mouse()
{
    // Qt WebEngine takes its input in an inner widget, which the view names as its focus proxy. It
    // is asked for at each use, with the view itself as the fallback.
    QWidget* proxy = _view->webView()->focusProxy();
    return GisPageTest::Mouse(proxy ? proxy : _view->webView());
}

QHash<QString, QPointF> tst_GisPlans::_pageCameras()
{
    // Cameras are told from the map's other layers by being circle markers with a tooltip. The
    // tooltip's text becomes the key, so two cameras of the same name would count as one.
    const QVariantList list =
        _js(QStringLiteral(
                "(() => { const out = []; znTest.map.eachLayer((l) => { if (l instanceof "
                "L.CircleMarker && l.getTooltip()) { const ll = l.getLatLng(); "
                "out.push([l.getTooltip().getContent(), ll.lng, ll.lat]); } }); return out; })()"))
            .toList();
    QHash<QString, QPointF> out;
    for (const QVariant& v : list) {
        const QVariantList e = v.toList();
        // An entry that is not name, longitude and latitude is dropped, so it shows up as a wrong
        // count in the caller.
        if (e.size() == 3)
            out.insert(e.at(0).toString(), QPointF(e.at(1).toDouble(), e.at(2).toDouble()));
    }
    return out;
}

QString tst_GisPlans::_cameraLook(const QString& name)
{
    // The look number is read from the class zn-look-N on the dot and on the label separately, so
    // a label left behind by its dot is noticed. The class is read as an attribute because the dot
    // is an SVG element, whose className is no plain string. The mark is the computed content of
    // ::before, which includes its quotation marks; expected texts need them too. The name goes
    // into a quoted script string and must hold no apostrophe or backslash.
    return _js(QStringLiteral(
                   "(() => { let out = ''; znTest.map.eachLayer((l) => { if (!(l instanceof "
                   "L.CircleMarker) || !l.getTooltip() || l.getTooltip().getContent() !== '%1') "
                   "return; const dot = l.getElement(); const label = l.getTooltip().getElement();"
                   "const look = (e) => ((e.getAttribute('class') || '').match(/zn-look-(\\d)/) "
                   "|| [])[1]; const title = dot.querySelector('title'); "
                   "out = 'look ' + look(dot) + ' label ' + look(label) + ' mark ' + "
                   "getComputedStyle(label, '::before').content + (getComputedStyle(dot)"
                   ".animationName === 'none' ? '' : ' flashing') + ' | ' + (title ? "
                   "title.textContent : ''); }); return out; })()")
                   .arg(name))
        .toString();
}

QColor tst_GisPlans::_dotColour(const QString& name)
{
    // The dot's centre comes from the page's own data, so the place to look at follows the plan
    // wherever it is placed.
    const QPoint at = _pixelOf(_pageCameras().value(name));
    // Grabs what the view paints, which tells more than the classes in the page: a look without
    // its style rule would pass _cameraLook() and fail here.
    const QImage image = _view->webView()->grab().toImage();
    // A point outside the picture gives an invalid colour.
    return image.rect().contains(at) ? image.pixelColor(at) : QColor();
}

void tst_GisPlans::_showPlaced()
{
    QVERIFY(znEMapTree()->setPlanPlacement(_plan, building()));
    _showAndWait();
    // Waits for Gate and Yard, so that the looks read next belong to cameras already drawn.
    QTRY_COMPARE(_pageCameras().size(), 2);
}

// Follows two cameras through their looks: 0 not reported, 1 online, 2 offline, 3 alarm
// acknowledged, 4 alarm not yet acknowledged. State set before the map is shown and changes made
// afterwards are both covered.
void tst_GisPlans::camerasShowTheirLiveLooks()
{
    ChannelLiveState* live = znChannelLiveState();
    live->setKnownChannels({QStringLiteral("cam-1"), QStringLiteral("cam-2")});
    // Reported before the plan is shown, so the page has to start with this look rather than learn
    // it from a change. cam-2 is known but not reported.
    live->setState(kLiveSource, QStringLiteral("cam-1"), ZnLive::State::Offline,
                   QStringLiteral("no route"));
    _showPlaced();
    // Shown with the look of now; nothing claimed of a camera never reported.
    QTRY_VERIFY2(_cameraLook(QStringLiteral("Gate"))
                     .startsWith(QStringLiteral("look 2 label 2 "
                                                "mark \"\u2715\" |")),
                 qPrintable(_cameraLook(QStringLiteral("Gate"))));
    QVERIFY2(_cameraLook(QStringLiteral("Yard"))
                 .startsWith(QStringLiteral("look 0 label 0 mark \"\" |")),
             qPrintable(_cameraLook(QStringLiteral("Yard"))));
    QVERIFY2(_cameraLook(QStringLiteral("Gate")).contains(QStringLiteral("Channel: cam-1")),
             qPrintable(_cameraLook(QStringLiteral("Gate"))));
    // The offline dot is grey, the other keeps the plain blue.
    const auto grey = [](const QColor& c) {
        // Red and blue close together and red below 120: a dark, colourless dot. A plain dot, with
        // blue above 200, does not pass unless its red is nearly as high, and then it fails the
        // second condition.
        return qAbs(c.red() - c.blue()) < 20 && c.red() < 120;
    };
    QTRY_VERIFY2(grey(_dotColour(QStringLiteral("Gate"))),
                 qPrintable(_dotColour(QStringLiteral("Gate")).name()));
    QVERIFY2(_dotColour(QStringLiteral("Yard")).blue() > 200,
             qPrintable(_dotColour(QStringLiteral("Yard")).name()));

    // A burst of changes in one pass costs the page one call.
    _js(QStringLiteral("window.planStateCalls = 0; { const f = window.setPlanCameraStates; "
                       "window.setPlanCameraStates = (j) => { ++window.planStateCalls; f(j); }; }"
                       " true"));
    // The changes down to raiseAlarm() run without a return to the event loop, so they can be
    // gathered into one update. A _js() call or a wait between them could let the first part go
    // out early, and the count checked below would rise above 1. The script before this wraps the
    // page's function: it counts the call and then passes it on.
    live->setState(kLiveSource, QStringLiteral("cam-1"), ZnLive::State::Online);
    live->setState(kLiveSource, QStringLiteral("cam-2"), ZnLive::State::Online);
    ChannelAlarm alarm;
    alarm.id = QStringLiteral("yard-alarm");
    // cam-2 has just gone online as well, yet Yard is expected in look 4: an open alarm outranks
    // the online state.
    alarm.channelId = QStringLiteral("cam-2");
    alarm.text = QStringLiteral("Fence cut");
    alarm.time = QDateTime::currentDateTimeUtc();
    QVERIFY(live->raiseAlarm(alarm));
    QTRY_VERIFY2(_cameraLook(QStringLiteral("Yard"))
                     .startsWith(QStringLiteral("look 4 label 4 mark \"!\" flashing |")),
                 qPrintable(_cameraLook(QStringLiteral("Yard"))));
    QVERIFY2(_cameraLook(QStringLiteral("Yard")).contains(QStringLiteral("Fence cut")),
             qPrintable(_cameraLook(QStringLiteral("Yard"))));
    QVERIFY2(_cameraLook(QStringLiteral("Gate"))
                 .startsWith(QStringLiteral("look 1 label 1 mark \"\u25CF\" |")),
             qPrintable(_cameraLook(QStringLiteral("Gate"))));
    // Three changes on two cameras, one call. Read after both new looks have arrived, so the
    // update has been through the page.
    QCOMPARE(_js(QStringLiteral("window.planStateCalls")).toInt(), 1);
    QTRY_VERIFY2(_dotColour(QStringLiteral("Gate")).blue() > 200,
                 qPrintable(_dotColour(QStringLiteral("Gate")).name()));

    // Acknowledged, the alarm is still there, no longer flashing; ended, the camera is online.
    QVERIFY(live->acknowledge(alarm.id));
    // The expected text has the bar right after the mark, so it also fails if the dot is still
    // flashing.
    QTRY_VERIFY2(_cameraLook(QStringLiteral("Yard"))
                     .startsWith(QStringLiteral("look 3 label 3 "
                                                "mark \"!\" |")),
                 qPrintable(_cameraLook(QStringLiteral("Yard"))));
    QVERIFY(live->endAlarm(alarm.id));
    // The online state reported in the burst was kept beneath the alarm and shows again without a
    // new report.
    QTRY_VERIFY2(_cameraLook(QStringLiteral("Yard")).startsWith(QStringLiteral("look 1 ")),
                 qPrintable(_cameraLook(QStringLiteral("Yard"))));
}

// Edits cameras on a plan that is already shown and checks that the tie between camera and channel
// follows each edit: adding, renaming, changing the channel and deleting.
void tst_GisPlans::camerasChangedWhileShownKeepTheirLooks()
{
    ChannelLiveState* live = znChannelLiveState();
    live->setKnownChannels({QStringLiteral("cam-1"), QStringLiteral("cam-2"),
                            QStringLiteral("cam-3"), QStringLiteral("cam-4")});
    // cam-3 and cam-4 get their states before a camera uses them. Their looks later have to come
    // from the state that holds at that time, as no change is reported when the camera is added or
    // given the channel.
    live->setState(kLiveSource, QStringLiteral("cam-3"), ZnLive::State::Offline);
    live->setState(kLiveSource, QStringLiteral("cam-4"), ZnLive::State::Online);
    _showPlaced();
    const auto lookOf = [this](const char* name) {
        // Keeps the first two words: "look 2 label 2 mark ..." becomes "look 2". A camera that is
        // not on the page gives an empty text.
        return _cameraLook(QString::fromUtf8(name)).section(QLatin1Char(' '), 0, 1);
    };

    // Added on the shown plan: drawn in its look.
    QPointer<EMapTreeNode> pole = addChannel(*znEMapTree(), _plan, QStringLiteral("cam-3"),
                                             QStringLiteral("Pole"), _plan->planRect().center());
    QVERIFY(pole);
    QTRY_COMPARE(lookOf("Pole"), QStringLiteral("look 2"));
    // Renamed: the look stays, the tooltip says the new name.
    QVERIFY(_gate->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Main gate")));
    // The first report for cam-1 in this test, made after the renaming, so look 2 shows that
    // changes still reach the renamed camera.
    live->setState(kLiveSource, QStringLiteral("cam-1"), ZnLive::State::Offline);
    QTRY_COMPARE(lookOf("Main gate"), QStringLiteral("look 2"));
    QVERIFY2(_cameraLook(QStringLiteral("Main gate")).contains(QStringLiteral("| Main gate")),
             qPrintable(_cameraLook(QStringLiteral("Main gate"))));
    // Given another channel: that channel's look, and its changes, are the camera's.
    QVERIFY(_yard->setData(EMapTreeNode::ChannelIdRole, QStringLiteral("cam-4")));
    // cam-4 was online before Yard took it over, and cam-2 has not been reported so far; look 1
    // can only come from the new channel.
    QTRY_COMPARE(lookOf("Yard"), QStringLiteral("look 1"));
    // cam-2 no longer has a camera on the plan. Its changes go out together with those of cam-4,
    // and Yard has to end in the look of cam-4.
    live->setState(kLiveSource, QStringLiteral("cam-2"), ZnLive::State::Offline);
    live->setState(kLiveSource, QStringLiteral("cam-4"), ZnLive::State::Offline);
    QTRY_COMPARE(lookOf("Yard"), QStringLiteral("look 2"));
    live->setState(kLiveSource, QStringLiteral("cam-2"), ZnLive::State::Online);
    live->setState(kLiveSource, QStringLiteral("cam-4"), ZnLive::State::Online);
    QTRY_COMPARE(lookOf("Yard"), QStringLiteral("look 1"));
    // Removed: gone from the page, and its channel's next change is nobody's.
    QVERIFY(znEMapTree()->deleteNode(pole));
    QTRY_COMPARE(_cameraLook(QStringLiteral("Pole")), QString());
    // The change of a channel without a camera comes first and one with a camera follows. Waiting
    // for the second shows that the first did not stop the update.
    live->setState(kLiveSource, QStringLiteral("cam-3"), ZnLive::State::Online);
    live->setState(kLiveSource, QStringLiteral("cam-1"), ZnLive::State::Online);
    QTRY_COMPARE(lookOf("Main gate"), QStringLiteral("look 1"));
    QCOMPARE(_pageCameras().size(), 2);
}

void tst_GisPlans::placedPlanShownWithItsCameras()
{
    QVERIFY(znEMapTree()->setPlanPlacement(_plan, building()));
    _showAndWait();
    // complete is also true of a picture that failed to load, so the natural width proves that
    // this picture arrived. The transform test accepts both matrix() and matrix3d().
    QTRY_VERIFY_WITH_TIMEOUT(
        _js(QStringLiteral("(() => { const i = document.querySelector('img.zn-plan'); return "
                           "!!(i && i.complete && i.naturalWidth === 1600 && "
                           "i.style.transform.startsWith('matrix')); })()"))
            .toBool(),
        20000);
    // Each camera where its position on the plan lies on the map, in both coordinates.
    QHash<QString, QPointF> cameras;
    // The macro evaluates its expression again until it matches, so the assignment inside leaves
    // the matching reading in cameras for the loop below.
    QTRY_COMPARE((cameras = _pageCameras()).size(), 2);
    for (EMapTreeNode* camera : {_gate.data(), _yard.data()}) {
        QPointF lngLat;
        QVERIFY(EMapPlanPlacement::geoPositionOf(camera, &lngLat));
        QVERIFY2(near(cameras.value(camera->name()), lngLat, 1e-7),
                 qPrintable(text(cameras.value(camera->name())) + " " + text(lngLat)));
        // The way back: the longitude and latitude, turned into plan coordinates again, have to
        // give the camera's stored position to the nearest whole unit.
        QCOMPARE(building().toScene(_plan->planRect(), lngLat).toPoint(),
                 camera->position().toPoint());
        // And in its properties.
        ChannelNodePropertyWidget form(camera);
        QVERIFY(form.longitudeEdit() && form.latitudeEdit());
        // The form shows seven decimals, so the expected value is rounded alike: 113.27412345678
        // becomes 113.2741235.
        QCOMPARE(form.longitudeEdit()->text().toDouble(), std::round(lngLat.x() * 1e7) / 1e7);
        QCOMPARE(form.latitudeEdit()->text().toDouble(), std::round(lngLat.y() * 1e7) / 1e7);
    }
    // Taken off: gone from the page.
    QVERIFY(znEMapTree()->setPlanPlacement(_plan, EMapPlanPlacement()));
    QTRY_COMPARE(_js(QStringLiteral("document.querySelectorAll('img.zn-plan').length")).toInt(), 0);
    QTRY_COMPARE(_pageCameras().size(), 0);
}

void tst_GisPlans::handlesInTheEditStateOnly()
{
    QVERIFY(znEMapTree()->setPlanPlacement(_plan, building()));
    _showAndWait();
    const QString handles =
        QStringLiteral("document.querySelectorAll('.zn-plan-handle').length + "
                       "10 * document.querySelectorAll('.zn-plan-move').length");
    // Waits for the plan's picture first. Otherwise the count of 0 handles below would also hold
    // on a page that has not drawn the plan yet.
    QTRY_COMPARE(_js(QStringLiteral("document.querySelectorAll('img.zn-plan').length")).toInt(), 1);
    QCOMPARE(_js(handles).toInt(), 0);
    _view->setState(ZN::STATE_EDIT);
    // The map stays shown while the state changes, so the handles have to appear, and further down
    // vanish, without a new showMapNode().
    QTRY_COMPARE(_js(handles).toInt(), 14);
    _view->setState(ZN::STATE_PREVIEW);
    QTRY_COMPARE(_js(handles).toInt(), 0);
}

void tst_GisPlans::cornerDragTurnsAndScales()
{
    _showPlacedForEditing();
    const QPoint from = _pixelOf(building().topRight());
    // Not along the diagonal from the fixed corner, so the plan has to turn as well as grow to
    // keep its corner under the pointer.
    const QPoint to = from + QPoint(50, -70);
    // Asked before the drag, while the map is known to be in the position from which the pixels
    // were taken.
    const QPointF target = _lngLatAt(to);
    _mouse().drag(from, to);
    QTRY_VERIFY(_plan->planPlacement() != building());
    const EMapPlanPlacement moved = _plan->planPlacement();
    // Two pixels of tolerance cover the rounding of the grabbed point and of the drop point. The
    // opposite corner does not depend on the mouse, so it is held to 1e-9 degrees.
    const double pixel = _pixelDegrees();
    // The dragged corner under the pointer, the opposite one where it was.
    QVERIFY2(near(moved.topRight(), target, 2 * pixel),
             qPrintable(text(moved.topRight()) + " " + text(target)));
    QVERIFY2(near(moved.bottomLeft(), building().bottomLeft(), 1e-9),
             qPrintable(text(moved.bottomLeft())));
    // Turned and scaled, its shape kept: the sides keep their proportions in pixels.
    const auto side = [this](const QPointF& a, const QPointF& b) {
        // Measured in pixels, because a degree of longitude and a degree of latitude are not
        // equally long on the map. Proportions taken in degrees would change when the plan turns.
        return QLineF(_pixelOf(a), _pixelOf(b)).length();
    };
    const double before = side(building().topLeft(), building().topRight()) /
                          side(building().topLeft(), building().bottomLeft());
    const double after =
        side(moved.topLeft(), moved.topRight()) / side(moved.topLeft(), moved.bottomLeft());
    QVERIFY2(std::abs(before - after) < 0.02, qPrintable(QString::number(after - before)));
    QVERIFY(znEMapTree()->_unsavedChanges);
    // The cameras follow the plan.
    QPointF gate;
    // Worked out from the new placement in the tree, then compared with what the page draws.
    QVERIFY(EMapPlanPlacement::geoPositionOf(_gate, &gate));
    QTRY_VERIFY(near(_pageCameras().value(QStringLiteral("Gate")), gate, 1e-7));
}

void tst_GisPlans::middleDragMoves()
{
    _showPlacedForEditing();
    const QPointF middle = building().toGeo(_plan->planRect(), _plan->planRect().center());
    const QPoint from = _pixelOf(middle);
    const QPoint delta(-90, 60);
    // The shift is applied in pixels and then turned into degrees, as the pointer moves in pixels.
    // The top left corner has to travel exactly as far as the grabbed middle.
    const QPointF target = _lngLatAt(_pixelOf(building().topLeft()) + delta);
    _mouse().drag(from, from + delta);
    QTRY_VERIFY(_plan->planPlacement() != building());
    const EMapPlanPlacement moved = _plan->planPlacement();
    QVERIFY2(near(moved.topLeft(), target, 2 * _pixelDegrees()),
             qPrintable(text(moved.topLeft()) + " " + text(target)));
    // Moved, not turned: the top side keeps its direction in pixels.
    const QPointF was = _pixelOf(building().topRight()) - _pixelOf(building().topLeft());
    const QPointF now = _pixelOf(moved.topRight()) - _pixelOf(moved.topLeft());
    // angleTo() gives 0 to 360 degrees, so a tiny turn the other way reads as 359.5 rather than
    // -0.5. Both ends of the range count as not turned.
    QVERIFY2(QLineF(QPointF(), was).angleTo(QLineF(QPointF(), now)) < 1.0 ||
                 QLineF(QPointF(), was).angleTo(QLineF(QPointF(), now)) > 359.0,
             qPrintable(text(was) + " " + text(now)));
    // The plan's marker sits in its middle again.
    QVERIFY(
        near(_plan->position(), moved.toGeo(_plan->planRect(), _plan->planRect().center()), 1e-9));
}

void tst_GisPlans::degenerateDragRefused()
{
    _showPlacedForEditing();
    // The top-right corner dropped on the bottom-left one, about which it turns: the plan
    // would shrink to a point.
    const QPoint from = _pixelOf(building().topRight());
    // The drop point is the fixed corner itself, which leaves both sides of the plan with no
    // length.
    const QPoint to = _pixelOf(building().bottomLeft());
    _mouse().drag(from, to);
    // The page is given the stored plan again: its handle goes back to its corner.
    const QString handleAt = QStringLiteral(
        "(() => { for (const m of znTest.markers) { const e = m.getElement && m.getElement(); "
        "if (e && e.classList.contains('zn-plan-handle') && m._map) { const p = "
        "znTest.map.latLngToContainerPoint(m.getLatLng()); if (Math.hypot(p.x - %1, p.y - %2) < "
        "3) return true; } } return false; })()");
    // Waits on the page first, since the placement in the tree reads the same before the drag has
    // been dealt with. The script skips markers no longer on the map and accepts a handle within 3
    // pixels of the corner.
    QTRY_VERIFY_WITH_TIMEOUT(_js(handleAt.arg(from.x()).arg(from.y())).toBool(), 30000);
    QCOMPARE(_plan->planPlacement(), building());
    // A refused drag must not leave the map looking edited, or the operator would be asked to save
    // nothing.
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

void tst_GisPlans::placedByControlPoints()
{
    _view->setState(ZN::STATE_EDIT);
    _showAndWait();
    QVERIFY(_plan->planPlacement().isNull());
    // Three points of the picture (pixels) and where they lie.
    const QPointF pixels[] = {{100, 100}, {1500, 200}, {300, 900}};
    const QPointF geo[] = {{113.2741, 23.1186}, {113.2762, 23.1183}, {113.2742, 23.1172}};
    const QRectF plan = _plan->planRect();
    // The plan's rectangle need not be as large as the picture, so pixels are scaled to it: pixel
    // 100 of 1600 lies a sixteenth of the width from the left, pixel 900 of 1000 at nine tenths of
    // the height.
    QPointF scene[3];
    for (int i = 0; i < 3; ++i)
        scene[i] = QPointF(plan.left() + pixels[i].x() * plan.width() / 1600,
                           plan.top() + pixels[i].y() * plan.height() / 1000);
    // Three pairs that are not in a line fix the placement completely, so the dialog has to arrive
    // at the same corners.
    const EMapPlanPlacement expected = EMapPlanPlacement::fromControlPoints(plan, scene, geo);
    QVERIFY(!expected.isNull());

    // Set up before the menu is opened, because the dialog is modal and has to be answered while
    // it runs.
    TestSupport::ModalAnswers answers;
    // The answer runs inside the dialog, so it only notes what it saw; the checks follow once the
    // dialog has closed.
    bool refusedInLine = false;
    bool stayedOpen = false;
    answers.expect([&](QDialog* dialog) {
        // With some other dialog the flags stay false and the test fails below.
        auto* d = qobject_cast<GisPlanPointsDialog*>(dialog);
        if (!d)
            return;
        // First the map points in a line: refused, the dialog stays.
        const QPointF inLine[] = {{113.2741, 23.1186}, {113.2751, 23.1176}, {113.2761, 23.1166}};
        // Columns 0 and 1 take the picture's pixel, 2 and 3 the longitude and latitude. The map
        // points step by 0.001 east and 0.001 south each time, which puts them on one line.
        for (int p = 0; p < 3; ++p) {
            retype(d->field(p, 0), QString::number(pixels[p].x()));
            retype(d->field(p, 1), QString::number(pixels[p].y()));
            // Ten significant digits, since the default of six would turn 113.2741 into 113.274.
            retype(d->field(p, 2), QString::number(inLine[p].x(), 'g', 10));
            retype(d->field(p, 3), QString::number(inLine[p].y(), 'g', 10));
        }
        TestSupport::ModalAnswers::click(d, QStringLiteral("OK"));
        auto* problem = d->findChild<QLabel*>(QStringLiteral("planPointsProblem"));
        // The message has to be on screen and be the one for a degenerate placement, not merely
        // some refusal.
        refusedInLine =
            problem && problem->isVisible() &&
            problem->text() == GisPlanPointsDialog::problemText(EMapPlanPlacement::Degenerate);
        stayedOpen = d->isVisible();
        // Only the map columns are typed again. The picture's pixels have to have survived the
        // refusal.
        for (int p = 0; p < 3; ++p) {
            retype(d->field(p, 2), QString::number(geo[p].x(), 'g', 10));
            retype(d->field(p, 3), QString::number(geo[p].y(), 'g', 10));
        }
        TestSupport::ModalAnswers::click(d, QStringLiteral("OK"));
    });
    const QPoint marker = GisPageTest::markerPoint(_view->webView()->page(), _plan->guid());
    // A marker outside the web view could not be clicked.
    QVERIFY(_view->webView()->rect().contains(marker));
    // The watch on the menu is started before the click that opens it.
    const QPointer<QTimer> watch = whenMenuShown(
        [](QMenu* menu) { choose(menu, QStringLiteral("Place plan by control points...")); });
    rightClick(_view->webView()->focusProxy(), marker);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->planPlacement().isNull(), 20000);
    QVERIFY(refusedInLine);
    QVERIFY(stayedOpen);
    // Nothing pending means that the dialog did come and the prepared answer was used.
    QCOMPARE(answers.pending(), 0);
    const EMapPlanPlacement placed = _plan->planPlacement();
    QVERIFY2(near(placed.topLeft(), expected.topLeft(), 1e-9), qPrintable(text(placed.topLeft())));
    QVERIFY(near(placed.topRight(), expected.topRight(), 1e-9));
    QVERIFY(near(placed.bottomLeft(), expected.bottomLeft(), 1e-9));
    // Each control point lands on its longitude and latitude.
    for (int i = 0; i < 3; ++i)
        QVERIFY(near(placed.toGeo(plan, scene[i]), geo[i], 1e-6));
    // The page shows it, with its handles.
    QTRY_COMPARE(_js(QStringLiteral("document.querySelectorAll('.zn-plan-handle').length")).toInt(),
                 4);
}

void tst_GisPlans::menuPlacesAndTakesOff()
{
    _view->setState(ZN::STATE_EDIT);
    _showAndWait();
    // Opens the plan's menu, chooses an entry and returns the entries that were offered. The list
    // is shared with the watch, which fills it while the menu is open.
    const auto rightClickPlan = [this](const QString& choice) {
        auto shown = std::make_shared<QStringList>();
        const QPointer<QTimer> watch = whenMenuShown([shown, choice](QMenu* menu) {
            *shown = entryTexts(menu);
            choose(menu, choice);
        });
        rightClick(_view->webView()->focusProxy(),
                   GisPageTest::markerPoint(_view->webView()->page(), _plan->guid()));
        _js(QStringLiteral("1"));
        // Waits for both: the entries noted down and the menu closed. Otherwise the next right
        // click could meet the old menu.
        if (!QTest::qWaitFor([shown] { return !shown->isEmpty() && !shownMenu(); }, 10000))
            qWarning("no menu, or it stays open");
        // A watch that is still alive could answer the next menu with this choice. If it has
        // already gone, the pointer is null and deleting it does nothing.
        delete watch.data();
        return *shown;
    };
    const QStringList editing{QStringLiteral("Properties"), QStringLiteral("Rename..."),
                              QStringLiteral("Delete")};
    // An unplaced plan offers to be placed but not to be taken off. Once it is placed, the list
    // further down has these two the other way round.
    QCOMPARE(rightClickPlan(QStringLiteral("Place plan on the map")),
             QStringList({QStringLiteral("Open map"), QStringLiteral("Place plan on the map"),
                          QStringLiteral("Place plan by control points...")}) +
                 editing);
    QTRY_VERIFY(!_plan->planPlacement().isNull());
    // Unturned, centred on the marker, half as wide as the map area.
    const EMapPlanPlacement placed = _plan->planPlacement();
    const QRectF plan = _plan->planRect();
    QVERIFY(near(placed.toGeo(plan, plan.center()), QPointF(113.275, 23.1178), 1e-9));
    const QPoint tl = _pixelOf(placed.topLeft());
    const QPoint tr = _pixelOf(placed.topRight());
    // Each end is rounded to a whole pixel, so a level side may still differ by one.
    QVERIFY2(std::abs(tl.y() - tr.y()) <= 1, qPrintable(text(tl) + text(tr)));
    QVERIFY2(std::abs((tr.x() - tl.x()) - _view->webView()->width() / 2) <= 2,
             qPrintable(QString::number(tr.x() - tl.x())));
    QTRY_COMPARE(_js(QStringLiteral("document.querySelectorAll('.zn-plan-handle').length")).toInt(),
                 4);

    QCOMPARE(
        rightClickPlan(QStringLiteral("Take plan off the map")),
        QStringList({QStringLiteral("Open map"), QStringLiteral("Place plan by control points..."),
                     QStringLiteral("Take plan off the map")}) +
            editing);
    QTRY_VERIFY(_plan->planPlacement().isNull());
    QTRY_COMPARE(_js(QStringLiteral("document.querySelectorAll('img.zn-plan').length")).toInt(), 0);
}

void tst_GisPlans::planStoredWithoutRectanglePlacedAtOnce()
{
    // The plan as a build before plan rectangles stored it, never opened since.
    const QString plan = _plan->guid();
    // Guids are kept because create() replaces the nodes, and only the guids still lead to them.
    const QString gate = _gate->guid();
    // The tree is saved first so that there is a row to change. The four rectangle columns are
    // then cleared by SQL, and create() loads the tree from that database.
    QVERIFY2(znEMapTree()->saveToDatabase(), qPrintable(znEMapTree()->lastError()));
    QVERIFY(SqlFixture::runSql(_dir->databasePath(),
                               QStringLiteral("UPDATE maps SET plan_left = NULL, plan_top = NULL, "
                                              "plan_width = NULL, plan_height = NULL WHERE guid = "
                                              "'%1'")
                                   .arg(plan)));
    QVERIFY(znEMapTree()->create());
    flushDeletes();
    _plan = znEMapTree()->findNode(plan, EMapTreeNode::GuidRole, nullptr);
    _gate = znEMapTree()->findNode(gate, EMapTreeNode::GuidRole, nullptr);
    _map = _plan ? _plan->parentNode() : nullptr;
    QVERIFY(_plan && _gate && _map);
    QVERIFY(_plan->planRect().isNull());
    // Noted before the plan gets its rectangle, to show below that its cameras are not shifted by
    // it.
    const QPointF gateOnPlan = _gate->position();
    _view->setState(ZN::STATE_EDIT);
    _showAndWait();
    // Showing the map must not by itself count as an edit, even though the plan still lacks its
    // rectangle.
    QVERIFY(!znEMapTree()->_unsavedChanges);

    // Started after loading and showing, so it holds just the edits that the menu entry makes.
    QSignalSpy edits(znEMapTree(), &EMapTree::nodeDataEdited);
    auto shown = std::make_shared<QStringList>();
    const QPointer<QTimer> watch = whenMenuShown([shown](QMenu* menu) {
        *shown = entryTexts(menu);
        choose(menu, QStringLiteral("Place plan on the map"));
    });
    rightClick(_view->webView()->focusProxy(),
               GisPageTest::markerPoint(_view->webView()->page(), plan));
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->planPlacement().isNull(), 10000);
    QVERIFY2(shown->contains(QStringLiteral("Place plan on the map")) &&
                 shown->contains(QStringLiteral("Place plan by control points...")),
             qPrintable(shown->join(QLatin1Char('|'))));
    // Planned as its first showing would have: on 0.8 of the map area.
    QCOMPARE(_plan->planRect(), EMapPlanRect::legacy(_view->size()));
    // The placing is the only edit: the placement (and the marker moved into the plan's
    // middle, where it may stand already).
    QSet<int> roles;
    for (const QList<QVariant>& edit : std::as_const(edits)) {
        QCOMPARE(edit.at(0).value<EMapTreeNode*>(), _plan.data());
        roles << edit.at(1).toInt();
    }
    // The marker's move is reported or not depending on where it stood, so that role is left out.
    // The new rectangle must not appear as an edit of its own: the placement has to be the only
    // role left.
    roles.remove(EMapTreeNode::PositionRole);
    QCOMPARE(roles, QSet<int>{EMapTreeNode::PlanPlacementRole});
    QCOMPARE(_gate->position(), gateOnPlan);
    QVERIFY(znEMapTree()->_unsavedChanges);
    // Drawn with its cameras where they lie on that plan.
    QPointF lngLat;
    QVERIFY(EMapPlanPlacement::geoPositionOf(_gate, &lngLat));
    QTRY_VERIFY(_pageCameras().contains(QStringLiteral("Gate")));
    QVERIFY2(near(_pageCameras().value(QStringLiteral("Gate")), lngLat, 1e-7),
             qPrintable(text(_pageCameras().value(QStringLiteral("Gate"))) + " " + text(lngLat)));

    // Given up, both go: the map is as stored.
    znEMapTree()->giveupSaving();
    flushDeletes();
    // Looked up again by guid, as the nodes held so far may have been replaced.
    EMapTreeNode* stored = znEMapTree()->findNode(plan, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(stored);
    QVERIFY(stored->planPlacement().isNull());
    QVERIFY(stored->planRect().isNull());
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

void tst_GisPlans::clickSelectsAndDoubleClickOpensPlan()
{
    QVERIFY(znEMapTree()->setPlanPlacement(_plan, building()));
    _showAndWait();
    QTRY_VERIFY_WITH_TIMEOUT(
        _js(QStringLiteral("(() => { const i = document.querySelector('img.zn-plan'); return "
                           "!!(i && i.complete && i.style.transform); })()"))
            .toBool(),
        20000);
    _recorder->clear();
    // A spot of the picture away from its marker and cameras.
    const QRectF plan = _plan->planRect();
    // Four fifths across and one fifth down: the upper right of the picture, while Gate stands
    // towards the upper left and Yard to the lower right of the middle.
    const QPoint at = _pixelOf(
        building().toGeo(plan, plan.topLeft() + QPointF(plan.width() * 0.8, plan.height() * 0.2)));
    // A click selects it.
    _mouse().click(at);
    QTRY_COMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 1);
    QCOMPARE(static_cast<const EMapTreeNode*>(_recorder->entries.last().data), _plan.data());
    // A single click must select without opening. The recorder is cleared after this, so the
    // double click is counted from zero.
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), 0);
    _recorder->clear();
    _mouse().doubleClick(at);
    QTRY_COMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), 1);
    QCOMPARE(static_cast<const EMapTreeNode*>(_recorder->entries.last().data), _plan.data());
}

// Works without the map page: the box searches the tree, and the tooltip of a result is worked out
// from the plan's placement.
void tst_GisPlans::searchTellsWhereCamerasLie()
{
    QWidget page;
    page.resize(600, 400);
    auto* box = new MapSearchBox(&page, &page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Finds the result by its node's name, as the order of the rows is not fixed here. An empty
    // text means that Gate is not listed, which lets the waits below poll it.
    const auto tipOfGate = [box]() -> QString {
        for (int row = 0; row < box->resultsView()->model()->rowCount(); ++row) {
            if (box->nodeAt(row) && box->nodeAt(row)->name() == QLatin1String("Gate"))
                return box->resultsView()->model()->index(row, 0).data(Qt::ToolTipRole).toString();
        }
        return QString();
    };
    box->field()->setFocus();
    QTest::keyClicks(box->field(), QStringLiteral("Gate"));
    QTRY_VERIFY(!tipOfGate().isEmpty());
    // The plan is not placed yet, so there is no longitude to tell.
    QVERIFY2(!tipOfGate().contains(QStringLiteral("Longitude")), qPrintable(tipOfGate()));

    QVERIFY(znEMapTree()->setPlanPlacement(_plan, building()));
    QPointF lngLat;
    QVERIFY(EMapPlanPlacement::geoPositionOf(_gate, &lngLat));
    // Deletes the last letter and types it again, "Gate" to "Gat" to "Gate", so that the box
    // searches anew after the placement.
    QTest::keyClick(box->field(), Qt::Key_Backspace);
    QTest::keyClicks(box->field(), QStringLiteral("e"));
    // Seven decimals, as many as the camera's property form shows.
    QTRY_VERIFY2(tipOfGate().endsWith(QStringLiteral("Longitude %1, latitude %2")
                                          .arg(lngLat.x(), 0, 'f', 7)
                                          .arg(lngLat.y(), 0, 'f', 7)),
                 qPrintable(tipOfGate()));
}

// Supplies main() with an application object and runs the slots. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_GisPlans)
#include "tst_gisplans.moc"
