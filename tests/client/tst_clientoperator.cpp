// The operator at the reference client's own window, with real keys and clicks on it: Ctrl+F and
// a search that jumps to the camera, a context menu's live video, Tab and Enter on the picture
// map and on the GIS map, Esc closing the newest popup, and the edit state's Delete and Ctrl+S on
// both.
#include "../platform/znlogic/treefixture.h"
#include "clientready.h"
#include "operatordayhelpers.h"

#include <clientwindow.h>

#include <contextmenutest.h>
#include <customizemapview.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <maplivestateoverlay.h>
#include <mapsearchbox.h>
#include <modalanswers.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>
#include <sampledata.h>
#include <searchlineedit.h>
#include <testsupport.h>
#include <znelectronicmappage.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace ContextMenuTest;

namespace {

// Runs before the application object exists, as the client's main() does.
const bool s_clientReady = ClientReady::prepare();

} // namespace

class tst_ClientOperator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void searchJumpsToTheCamera();
    void contextMenuPlaysAndEscCloses();
    void tabAndEnterOpenOnThePictureMap();
    void tabAndEnterOpenOnTheGisMap();
    void editStateDeletesAndSavesByKeyboard();

private:
    // Gives the client's window the keyboard again (a popup may have taken it).
    void _activate();
    // The widget with the keyboard, which must lie in the client's window.
    QWidget* _focused() const;
    MyGraphicsItem* _item(const QString& name) const;
    QPoint _onViewport(const MyGraphicsItem* item) const;
    void _find(const QString& text);
    // Ctrl+S where the keyboard is, and the OK of the message that the maps were saved.
    void _saveByKeyboard();

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<ClientWindow> _window;
    ZnElectronicMapPage* _page = nullptr;
    CustomizeMapView* _mapView = nullptr;
    GisMapView* _gisView = nullptr;
};

void tst_ClientOperator::initTestCase()
{
    QVERIFY(s_clientReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(_dir->isValid());
    // No user settings are read or written.
    qputenv("EMAP_SETTINGS", _dir->filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    QVERIFY(SampleData::seedIfEmpty(tree));

    _window = std::make_unique<ClientWindow>();
    _window->resize(1400, 860);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _activate();
    _page = _window->page();
    _mapView = _page->findChild<CustomizeMapView*>();
    _gisView = _page->findChild<GisMapView*>();
    QVERIFY(_mapView && _gisView);
    GisPageTest::installTestScript(_gisView->webView()->page());
}

void tst_ClientOperator::cleanupTestCase()
{
    PreviewVideoWnd::clearPopupWnds();
    if (_window && !znEMapTree()->_unsavedChanges)
        _window->close();
    _window.reset();
    znParamsMgr()->clearOverrides();
}

void tst_ClientOperator::cleanup()
{
    PreviewVideoWnd::clearPopupWnds();
}

void tst_ClientOperator::_activate()
{
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
}

QWidget* tst_ClientOperator::_focused() const
{
    QWidget* focused = QApplication::focusWidget();
    return focused && focused->window() == _window.get() ? focused : _window.get();
}

MyGraphicsItem* tst_ClientOperator::_item(const QString& name) const
{
    return OperatorDay::itemNamed(_mapView, name);
}

QPoint tst_ClientOperator::_onViewport(const MyGraphicsItem* item) const
{
    return OperatorDay::onViewport(_mapView, item);
}

void tst_ClientOperator::_find(const QString& text)
{
    // Ctrl+F wherever the keyboard is in the window, the text typed, Enter on the first result.
    _activate();
    auto* box = _page->findChild<MapSearchBox*>();
    QVERIFY(box);
    QTest::keyClick(_focused(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), box->field());
    box->field()->selectAll();
    QTest::keyClicks(box->field(), text);
    QTRY_VERIFY(box->resultsShown());
    QCOMPARE(box->nodeAt(0)->name().toLower(), text.toLower());
    QTest::keyClick(box->field(), Qt::Key_Return);
}

void tst_ClientOperator::searchJumpsToTheCamera()
{
    // No map shown yet: Ctrl+F anywhere in the window puts the keyboard in the search field.
    QVERIFY(!_mapView->isVisible());
    _find(QStringLiteral("camera 2"));
    if (QTest::currentTestFailed())
        return;

    // The camera's map opens with the camera in view, flashing (the sample plan fits the window
    // whole, so the view has no room to put it in the very middle).
    QTRY_VERIFY(_mapView->isVisible());
    QCOMPARE(_mapView->scene()->mapNode()->name(), QStringLiteral("Headquarters"));
    MyGraphicsItem* camera = _item(QStringLiteral("Camera 2"));
    QVERIFY(camera);
    QVERIFY(_mapView->scene()->liveStateOverlay()->isFocused(camera->node()));
    QWidget* viewport = _mapView->graphicsView()->viewport();
    QTRY_VERIFY(viewport->rect().contains(_onViewport(camera)));
}

void tst_ClientOperator::contextMenuPlaysAndEscCloses()
{
    if (!_mapView->isVisible())
        QSKIP("the search did not open the map");
    MyGraphicsItem* camera = _item(QStringLiteral("Camera 1"));
    QVERIFY(camera);
    QStringList offered;
    const QPointer<QTimer> watch = whenMenuShown([&offered](QMenu* menu) {
        offered = entryTexts(menu);
        choose(menu, QStringLiteral("Live video"));
    });
    rightClick(_mapView->graphicsView()->viewport(), _onViewport(camera));
    delete watch.data();
    QCOMPARE(offered, QStringList{QStringLiteral("Live video")});
    QTRY_COMPARE(PreviewVideoWnd::popupCount(), 1);
    QPointer<PreviewVideoWnd> popup = PreviewVideoWnd::openPopupWnds().first();

    // Back on the map, Esc closes it.
    _activate();
    QTest::keyClick(_mapView->graphicsView()->viewport(), Qt::Key_Escape);
    QTRY_VERIFY(popup.isNull());
}

void tst_ClientOperator::tabAndEnterOpenOnThePictureMap()
{
    if (!_mapView->isVisible())
        QSKIP("the search did not open the map");
    _activate();
    QWidget* viewport = _mapView->graphicsView()->viewport();
    // A click on the plan away from the items gives the map the keyboard.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 30, 30));
    QTRY_COMPARE(QApplication::focusWidget(), _mapView->graphicsView());
    // The items in the tree's order: Camera 1 first, then Camera 2.
    QTest::keyClick(_focused(), Qt::Key_Tab);
    QTest::keyClick(_focused(), Qt::Key_Tab);
    MyGraphicsItem* camera = _item(QStringLiteral("Camera 2"));
    QVERIFY(camera && camera->isSelected());
    QTest::keyClick(_focused(), Qt::Key_Return);
    QTRY_COMPARE(PreviewVideoWnd::popupCount(), 1);
    QPointer<PreviewVideoWnd> popup = PreviewVideoWnd::openPopupWnds().first();
    QCOMPARE(popup->channelId(), camera->node()->channelId());
    _activate();
    QTest::keyClick(_mapView->graphicsView()->viewport(), Qt::Key_Escape);
    QTRY_VERIFY(popup.isNull());
}

void tst_ClientOperator::tabAndEnterOpenOnTheGisMap()
{
    // Found and opened through the search as well.
    _find(QStringLiteral("campus"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(_gisView->isVisible());
    MyWebView* web = _gisView->webView();
    QTRY_VERIFY_WITH_TIMEOUT(web->itemsShown(), 30000);
    QTRY_VERIFY(web->focusProxy());
    QWidget* proxy = web->focusProxy();
    QTRY_VERIFY_WITH_TIMEOUT(
        GisPageTest::js(web->page(), QStringLiteral("znGis.channelReady()")).toBool(), 30000);

    // A click on the map beside the markers, then Tab to the first one and Enter.
    QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(proxy->width() - 40, 40));
    QTRY_COMPARE(QApplication::focusWidget(), proxy);
    QTRY_VERIFY(GisPageTest::js(web->page(), QStringLiteral("document.activeElement.id === 'map'"))
                    .toBool());
    QTest::keyClick(proxy, Qt::Key_Tab);
    const EMapTreeNode* first = _gisView->mapNode()->childs(false).first();
    QTRY_COMPARE(GisPageTest::js(web->page(), QStringLiteral("znGis.keys.current()")).toString(),
                 first->guid());
    QTRY_VERIFY(GisPageTest::js(web->page(), QStringLiteral("znGis.keys.label()"))
                    .toString()
                    .startsWith(first->name() + QStringLiteral(", ")));
    QTest::keyClick(proxy, Qt::Key_Return);
    QTRY_COMPARE(PreviewVideoWnd::popupCount(), 1);
    QPointer<PreviewVideoWnd> popup = PreviewVideoWnd::openPopupWnds().first();
    QCOMPARE(popup->channelId(), first->channelId());
    // Back on the GIS map, Esc (which the page leaves alone) closes it.
    _activate();
    QTRY_COMPARE(QApplication::focusWidget(), proxy);
    QTest::keyClick(proxy, Qt::Key_Escape);
    QTRY_VERIFY(popup.isNull());
}

void tst_ClientOperator::editStateDeletesAndSavesByKeyboard()
{
    _find(QStringLiteral("camera 3"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(_mapView->isVisible());
    QTest::mouseClick(_page->findChild<QPushButton*>(QStringLiteral("editBtn")), Qt::LeftButton);
    QCOMPARE(_page->state(), ZN::STATE_EDIT);

    // The operator clicks the camera and presses Delete: a camera goes without a question.
    MyGraphicsItem* camera = _item(QStringLiteral("Camera 3"));
    QVERIFY(camera);
    const QPointer<EMapTreeNode> node = camera->node();
    const QString mapGuid = node->parentNode()->guid();
    QTest::mouseClick(_mapView->graphicsView()->viewport(), Qt::LeftButton, {},
                      _onViewport(camera));
    QTRY_VERIFY(camera->isSelected());
    QTest::keyClick(_focused(), Qt::Key_Delete);
    QTRY_VERIFY(!_item(QStringLiteral("Camera 3")));
    QVERIFY(znEMapTree()->_unsavedChanges);

    // Ctrl+S saves as the Save button does.
    _saveByKeyboard();
    EMapTree stored;
    stored.setDatabasePath(_dir->databasePath());
    QVERIFY(stored.create());
    // Gone from its map (the site plan has a Camera 3 of its own).
    EMapTreeNode* map = stored.findNode(mapGuid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(map);
    QVERIFY(stored.findNode(QStringLiteral("Camera 2"), EMapTreeNode::DisplayNameRole, map));
    QVERIFY(!stored.findNode(QStringLiteral("Camera 3"), EMapTreeNode::DisplayNameRole, map));

    // The same on the GIS map: the keyboard's first marker deleted with Delete, then Ctrl+S.
    _find(QStringLiteral("campus"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(_gisView->isVisible());
    MyWebView* web = _gisView->webView();
    QTRY_VERIFY_WITH_TIMEOUT(web->itemsShown(), 30000);
    QWidget* proxy = web->focusProxy();
    QVERIFY(proxy);
    QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(proxy->width() - 40, 40));
    QTRY_COMPARE(QApplication::focusWidget(), proxy);
    QTRY_VERIFY(GisPageTest::js(web->page(), QStringLiteral("document.activeElement.id === 'map'"))
                    .toBool());
    const QString marker = _gisView->mapNode()->childs(false).first()->guid();
    QTest::keyClick(proxy, Qt::Key_Tab);
    QTRY_COMPARE(GisPageTest::js(web->page(), QStringLiteral("znGis.keys.current()")).toString(),
                 marker);
    QTest::keyClick(proxy, Qt::Key_Delete);
    QTRY_VERIFY(!znEMapTree()->findNode(marker, EMapTreeNode::GuidRole, nullptr));
    _saveByKeyboard();
    QVERIFY(stored.create());
    QVERIFY(!stored.findNode(marker, EMapTreeNode::GuidRole, nullptr));
}

void tst_ClientOperator::_saveByKeyboard()
{
    TestSupport::ModalAnswers answers;
    answers.expectClick(QStringLiteral("OK"));
    QTest::keyClick(_focused(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(answers.pending(), 0);
    QCOMPARE(answers.takeShown(), QStringList{QStringLiteral("Save to database successfully.")});
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

QTEST_MAIN(tst_ClientOperator)
#include "tst_clientoperator.moc"
