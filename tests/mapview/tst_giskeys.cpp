// The GIS map's items by keyboard on the real GIS page, with real keys on the web view's focus
// proxy: Tab and Shift+Tab walk them in the tree's order and on to the next control past the
// ends, the current one is ringed and named as a screen reader reads it, Enter opens it.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <channellivestate.h>
#include <emaptree.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <livestatetypes.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <QVBoxLayout>
#include <cmath>

#include <memory>

using namespace TreeFixture;

namespace {

const QString kSource = QStringLiteral("test");

// A screen reader turns the web engine's accessibility on; the offscreen platform has none, so
// the test asks the engine for it before the engine starts.
const bool s_accessibility = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --force-renderer-accessibility";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    return true;
}();

// Whether what assistive technology reads of face holds an element named name with role. The
// page's elements are the web engine's own objects, built without run-time type information,
// which the undefined-behaviour sanitizer's check of virtual calls cannot tell from a wrong type.
__attribute__((no_sanitize("vptr"))) bool readsAs(QAccessibleInterface* face, const QString& name,
                                                  QAccessible::Role role, int depth = 0)
{
    if (!face || depth > 40)
        return false;
    if (face->role() == role && face->text(QAccessible::Name) == name)
        return true;
    for (int i = 0; i < face->childCount(); ++i) {
        if (readsAs(face->child(i), name, role, depth + 1))
            return true;
    }
    return false;
}

// The rows of a case run in the edit state and in the preview state.
void stateRows()
{
    QTest::addColumn<int>("state");
    QTest::newRow("edit") << int(ZN::STATE_EDIT);
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW);
}

QVariant js(GisMapView* view, const QString& script)
{
    return GisPageSupport::runScript(view, script);
}

} // namespace

class tst_GisKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tabWalksTheItemsAndLeavesPastTheEnds();
    void enterOpens_data();
    void enterOpens();
    void tabGoesOnFromTheClickedMarker();
    void deleteKey_data();
    void deleteKey();
    void arrowsMoveTheItemInTheEditState_data();
    void arrowsMoveTheItemInTheEditState();

private:
    // The window: a field before the map and one after it, in that tab order.
    void _show();
    QWidget* _proxy() const { return _view->webView()->focusProxy(); }
    // The keyboard's current item's GUID in the page (empty: none).
    QString _current() { return js(_view, QStringLiteral("znGis.keys.current()")).toString(); }
    QString _label() { return js(_view, QStringLiteral("znGis.keys.label()")).toString(); }
    QString _activeElement()
    {
        return js(_view, QStringLiteral("document.activeElement.id || "
                                        "document.activeElement.className || "
                                        "document.activeElement.tagName"))
            .toString();
    }
    // Clicks the map where no marker is, so that the map has the keyboard.
    void _clickMap();
    void _tab(bool forward = true);

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<QWidget> _window;
    QLineEdit* _before = nullptr;
    QLineEdit* _after = nullptr;
    GisMapView* _view = nullptr;
    EMapTreeNode* _map = nullptr;
    EMapTreeNode* _gate = nullptr;
    EMapTreeNode* _lobby = nullptr;
    EMapTreeNode* _store = nullptr;
    EMapTreeNode* _harbour = nullptr;
};

void tst_GisKeys::init()
{
    QVERIFY(GisPageSupport::s_webEngineReady && s_accessibility);
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.264385, 23.129112, 12);
    QVERIFY(_map);
    _gate = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                       QPointF(113.29, 23.14));
    _lobby = addChannel(*znEMapTree(), _map, QStringLiteral("cam-2"), QStringLiteral("Lobby"),
                        QPointF(113.24, 23.13));
    _store =
        addMap(*znEMapTree(), _map, QStringLiteral("Store"), QString(), QPointF(113.26, 23.11));
    // Far beyond the window's edge at this zoom.
    _harbour = addChannel(*znEMapTree(), _map, QStringLiteral("cam-3"), QStringLiteral("Harbour"),
                          QPointF(114.30, 22.60));
    QVERIFY(_gate && _lobby && _store && _harbour);
    ChannelLiveState* live = znChannelLiveState();
    live->setKnownChannels(
        {QStringLiteral("cam-1"), QStringLiteral("cam-2"), QStringLiteral("cam-3")});
    QVERIFY(live->setState(kSource, QStringLiteral("cam-1"), ZnLive::State::Online));
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _show();
}

void tst_GisKeys::_show()
{
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    _before = new QLineEdit(_window.get());
    _view = new GisMapView(_window.get());
    _after = new QLineEdit(_window.get());
    layout->addWidget(_before);
    layout->addWidget(_view, 1);
    layout->addWidget(_after);
    GisPageTest::installTestScript(_view->webView()->page(), false);
    _window->resize(800, 660);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(js(_view, QStringLiteral("znGis.channelReady()")).toBool(), 30000);
    QTRY_VERIFY(_proxy());
    // The web engine makes the widget that takes the keyboard with the page.
    QWidget::setTabOrder(_before, _proxy());
    QWidget::setTabOrder(_proxy(), _after);
}

void tst_GisKeys::cleanup()
{
    PreviewVideoWnd::clearPopupWnds();
    _window.reset();
    _view = nullptr;
    _recorder.reset();
    znChannelLiveState()->forgetSource(kSource);
    znChannelLiveState()->setKnownChannels({});
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
}

void tst_GisKeys::_clickMap()
{
    // The top right corner, away from every marker and from the zoom buttons. A click the
    // window system delivers, which gives the keyboard.
    QTest::mouseClick(_proxy(), Qt::LeftButton, {}, QPoint(_proxy()->width() - 40, 40));
    QTRY_COMPARE(QApplication::focusWidget(), _proxy());
    QTRY_COMPARE(_activeElement(), QStringLiteral("map"));
}

void tst_GisKeys::_tab(bool forward)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
}

void tst_GisKeys::tabWalksTheItemsAndLeavesPastTheEnds()
{
    // From the field before the map, Tab gives the map the keyboard, the next Tab its first
    // item.
    _before->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), _before);
    _tab();
    QTRY_COMPARE(QApplication::focusWidget(), _proxy());
    QTRY_COMPARE(_activeElement(), QStringLiteral("map"));
    QCOMPARE(_current(), QString());

    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(_view->webView());
    QVERIFY(page);
    struct Step
    {
        EMapTreeNode* node;
        QString name;
    };
    const QVector<Step> order = {{_gate, QStringLiteral("Gate, online, Campus")},
                                 {_lobby, QStringLiteral("Lobby, unknown, Campus")},
                                 {_store, QStringLiteral("Store, Campus")},
                                 {_harbour, QStringLiteral("Harbour, unknown, Campus")}};
    for (const Step& step : order) {
        _tab();
        QTRY_COMPARE(_current(), step.node->guid());
        // Named as the picture map names its items, and announced: what a screen reader reads.
        const QAccessible::Role role =
            step.node == _store ? QAccessible::Link : QAccessible::Button;
        QTRY_VERIFY2(readsAs(page, step.name, role), qPrintable(step.name));
        QTRY_VERIFY(readsAs(page, step.name, QAccessible::StaticText));
        QCOMPARE(_label(), step.name);
        QCOMPARE(js(_view, QStringLiteral("znGis.keys.announced()")).toString(), step.name);
        QCOMPARE(js(_view, QStringLiteral("document.getElementById('map')"
                                          ".getAttribute('aria-activedescendant')"))
                     .toString(),
                 QStringLiteral("zn-key-cursor"));
        QCOMPARE(js(_view, QStringLiteral("document.getElementById('zn-key-cursor')"
                                          ".getAttribute('role')"))
                     .toString(),
                 step.node == _store ? QStringLiteral("link") : QStringLiteral("button"));
        // Selected as a click selects it: the property panel follows.
        QTRY_COMPARE(js(_view, QStringLiteral("znGis.selected()")).toString(), step.node->guid());
        QTRY_VERIFY(!_recorder->entries.isEmpty() &&
                    _recorder->entries.last().type == ZN::NOTIFY_EMAP_NODE_SELECTED &&
                    _recorder->entries.last().data == step.node);
        // The ring is drawn on the item, inside the map (the far one was panned to).
        const QVariantMap ring = js(_view, QStringLiteral("znGis.keys.ringPoint()")).toMap();
        const QPoint at(ring.value(QStringLiteral("x")).toInt(),
                        ring.value(QStringLiteral("y")).toInt());
        QVERIFY2(_proxy()->rect().adjusted(20, 20, -20, -20).contains(at),
                 qPrintable(QStringLiteral("ring at %1,%2").arg(at.x()).arg(at.y())));
        const QPoint marker = GisPageTest::markerPoint(_view->webView()->page(), step.node->guid());
        QVERIFY((marker - at).manhattanLength() <= 2);
    }

    // Past the last item the page's own controls (the zoom buttons), then the next field.
    _tab();
    QTRY_VERIFY(_activeElement() != QStringLiteral("map"));
    QCOMPARE(_current(), QString());
    QVERIFY(!js(_view, QStringLiteral("znGis.keys.ringShown()")).toBool());
    QTRY_VERIFY(!readsAs(page, order.last().name, QAccessible::Button));
    for (int i = 0; i < 5 && QApplication::focusWidget() != _after; ++i) {
        _tab();
        QTest::qWait(50);
    }
    QTRY_COMPARE(QApplication::focusWidget(), _after);

    // Back: into the page's last control, the map, its last item, and so on to the first.
    for (int i = 0; i < 6 && _activeElement() != QStringLiteral("map"); ++i) {
        _tab(false);
        QTRY_COMPARE(QApplication::focusWidget(), _proxy());
        QTest::qWait(50);
    }
    QTRY_COMPARE(_activeElement(), QStringLiteral("map"));
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        _tab(false);
        QTRY_COMPARE(_current(), it->node->guid());
    }
    _tab(false);
    QTRY_COMPARE(QApplication::focusWidget(), _before);
    QCOMPARE(_current(), QString());
    // The page learns names of the shown map's items only.
    QVERIFY(_view->itemAccessible(_map->guid()).isEmpty());
    QVERIFY(_view->itemAccessible(QStringLiteral("no such guid")).isEmpty());
}

void tst_GisKeys::enterOpens_data()
{
    QTest::addColumn<bool>("channel");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("previews");
    QTest::addColumn<int>("openMaps");
    QTest::newRow("camera in preview") << true << int(ZN::STATE_PREVIEW) << 1 << 0;
    QTest::newRow("camera in edit") << true << int(ZN::STATE_EDIT) << 0 << 0;
    QTest::newRow("hot region") << false << int(ZN::STATE_PREVIEW) << 0 << 1;
}

void tst_GisKeys::enterOpens()
{
    QFETCH(bool, channel);
    QFETCH(int, state);
    QFETCH(int, previews);
    QFETCH(int, openMaps);
    _view->setState(ZN::StateType(state));
    EMapTreeNode* node = channel ? _lobby : _store;
    _clickMap();
    while (_current() != node->guid()) {
        const QString was = _current();
        _tab();
        QTRY_VERIFY(_current() != was);
        QVERIFY(!_current().isEmpty());
    }
    // Enter without a current item (or on the keypad) opens as a double click on it does.
    QTest::keyClick(_proxy(), Qt::Key_Enter, Qt::KeypadModifier);
    if (openMaps) {
        QTRY_COMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), openMaps);
    }
    if (previews) {
        QTRY_COMPARE(PreviewVideoWnd::popupCount(), previews);
        // Beside the marker's icon, as for a double click.
        const QPoint middle = _view->webView()->mapToGlobal(
            GisPageTest::markerPoint(_view->webView()->page(), node->guid()));
        const int half = GisMapView::MarkerIconSize / 2;
        const QRect icon(middle - QPoint(half, half), QSize(2 * half, 2 * half));
        QVERIFY(!PreviewVideoWnd::openPopupWnds().last()->frameGeometry().intersects(icon));
    }
    // Let any further report arrive before counting what did not happen.
    js(_view, QStringLiteral("1"));
    QTest::qWait(0);
    QCOMPARE(PreviewVideoWnd::popupCount(), previews);
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), openMaps);
}

void tst_GisKeys::tabGoesOnFromTheClickedMarker()
{
    const QPoint lobby = GisPageTest::markerPoint(_view->webView()->page(), _lobby->guid());
    QVERIFY(_proxy()->rect().contains(lobby));
    QTest::mouseClick(_proxy(), Qt::LeftButton, {}, lobby);
    QTRY_COMPARE(js(_view, QStringLiteral("znGis.selected()")).toString(), _lobby->guid());
    QTRY_COMPARE(QApplication::focusWidget(), _proxy());
    QTRY_COMPARE(_activeElement(), QStringLiteral("map"));
    _tab();
    QTRY_COMPARE(_current(), _store->guid());
    _tab(false);
    QTRY_COMPARE(_current(), _lobby->guid());
    // The arrows still pan the map, the cursor stays.
    const QVariantMap before = js(_view, QStringLiteral("znGis.view()")).toMap();
    QTest::keyClick(_proxy(), Qt::Key_Right);
    QTRY_VERIFY(
        js(_view, QStringLiteral("znGis.view()")).toMap().value(QStringLiteral("lng")).toDouble() >
        before.value(QStringLiteral("lng")).toDouble() + 1e-3);
    QCOMPARE(_current(), _lobby->guid());
}

void tst_GisKeys::deleteKey_data()
{
    stateRows();
}

void tst_GisKeys::deleteKey()
{
    QFETCH(int, state);
    _view->setState(ZN::StateType(state));
    _clickMap();
    _tab();
    QTRY_COMPARE(_current(), _gate->guid());
    QVERIFY(js(_view, QStringLiteral("znGis.keys.ringShown()")).toBool());
    const QString guid = _gate->guid();
    QTest::keyClick(_proxy(), Qt::Key_Delete);
    if (state != ZN::STATE_EDIT) {
        // Nothing is deleted outside the edit state: the marker and the ring stay.
        js(_view, QStringLiteral("1"));
        QTest::qWait(0);
        QCOMPARE(znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, _map), _gate);
        QCOMPARE(_current(), guid);
        return;
    }
    // As the toolbar's Delete Item does: the marker the keyboard selected goes, the ring with it.
    QTRY_VERIFY(!znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, _map));
    QTRY_COMPARE(_current(), QString());
    QVERIFY(!js(_view, QStringLiteral("znGis.keys.ringShown()")).toBool());
    // Tab starts again at the first item left.
    _tab();
    QTRY_COMPARE(_current(), _lobby->guid());
}

void tst_GisKeys::arrowsMoveTheItemInTheEditState_data()
{
    stateRows();
}

void tst_GisKeys::arrowsMoveTheItemInTheEditState()
{
    QFETCH(int, state);
    _view->setState(ZN::StateType(state));
    _clickMap();
    _tab();
    QTRY_COMPARE(_current(), _gate->guid());
    const QPointF before = _gate->data(EMapTreeNode::PositionRole).toPointF();
    const QString point =
        QStringLiteral("(() => { const c = znGis.leafletMap().getCenter(); const p = "
                       "znGis.leafletMap().latLngToContainerPoint([%1, %2]); return [p.x, p.y, "
                       "c.lng, c.lat]; })()");
    const QVariantList start =
        js(_view, point.arg(before.y(), 0, 'g', 17).arg(before.x(), 0, 'g', 17)).toList();
    QCOMPARE(start.size(), 4);
    // Three pixels right, then ten down.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(_proxy(), Qt::Key_Right);
    QTest::keyClick(_proxy(), Qt::Key_Down, Qt::ShiftModifier);
    if (state != ZN::STATE_EDIT) {
        // Outside the edit state the arrows pan the map, as Leaflet does; the item stays.
        QTRY_VERIFY(js(_view, point.arg(0).arg(0)).toList().value(2) != start.value(2));
        QCOMPARE(_gate->data(EMapTreeNode::PositionRole).toPointF(), before);
        return;
    }
    // The page reports each key's move on its own: the item's place is read again until the
    // last of the four has come in.
    QPointF after;
    QTRY_VERIFY2(
        [&] {
            after = _gate->data(EMapTreeNode::PositionRole).toPointF();
            const QVariantList now =
                js(_view, point.arg(after.y(), 0, 'g', 17).arg(after.x(), 0, 'g', 17)).toList();
            return std::abs(now.value(0).toDouble() - start.value(0).toDouble() - 3) < 0.5 &&
                   std::abs(now.value(1).toDouble() - start.value(1).toDouble() - 10) < 0.5;
        }(),
        qPrintable(
            QStringLiteral("(%1, %2)").arg(after.x(), 0, 'g', 12).arg(after.y(), 0, 'g', 12)));
    // The map itself did not pan, and the ring went with the item.
    QCOMPARE(js(_view, point.arg(0).arg(0)).toList().value(2), start.value(2));
    QVERIFY(znEMapTree()->_unsavedChanges);
}

QTEST_MAIN(tst_GisKeys)
#include "tst_giskeys.moc"
