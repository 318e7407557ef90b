// An operator's day with the reference client: the sample maps in a fresh database, live
// video, edits on the picture map and on the GIS map through the real widgets, saving and
// giving up, and what a second client finds in the database afterwards.
#include "../platform/playview/clipfixture.h"
#include "operatordayhelpers.h"

#include <clientwindow.h>
#include <compassbar.h>
#include <sampledata.h>

#include <addcustomizedmapdlg.h>
#include <btntabwidget.h>
#include <channelnodepropertywidget.h>
#include <customizemapnodepropertywidget.h>
#include <customizemapview.h>
#include <dropitemresult.h>
#include <emapmodel.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <gistilescheme.h>
#include <leftbar.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>
#include <propertybar.h>
#include <skinmgr.h>
#include <testsupport.h>
#include <znelectronicmappage.h>
#include <znvideotreeview.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <memory>
#include <unistd.h>

namespace {

// Runs before the application object exists, as the client's main() does.
const bool s_clientReady = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    GisTileScheme::registerScheme();
    return true;
}();

} // namespace

using namespace OperatorDay;

// The renamed camera; the backslash must survive the second client's printout.
static const QString FrontDoor = QStringLiteral("Front door\\North");

// Runs a helper that checks with QVERIFY, and ends the test function when it failed.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

class tst_OperatorDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensHeadquartersFromTree();
    void doubleClickedChannelPlays();
    void zoomsAndPansThePlan();
    void editsPictureMap();
    void savedEditsReachSecondClient();
    void givenUpEditIsGone();
    void editsGisMap();

private:
    QString _clientPath() const;
    QList<PrintedNode> _printedTree();
    void _clickTreeRow(const QString& name);
    void _clickToolbar(const char* objectName);
    void _clickTab(int tab);
    void _save();
    QPoint _onViewport(const QPointF& scenePos) const;
    QPoint _onViewport(MyGraphicsItem* item) const;
    MyGraphicsItem* _itemNamed(const QString& name) const;

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<ClientWindow> _window;
    ZnElectronicMapPage* _page = nullptr;
    LeftBar* _leftBar = nullptr;
    CustomizeMapView* _mapView = nullptr;
    GisMapView* _gisView = nullptr;
    QWidget* _saveFrame = nullptr;
    // What the picture-map edits left, to be found after the save.
    QString _placedCamera;
    QPointF _placedCameraPos;
    QString _placedRegion;
    QPointF _placedRegionPos;
    QString _movedGuid;
    QPointF _movedPos;
    QString _deletedRegion;
    // The steps build on each other: once one failed, the rest are skipped.
    bool _broken = false;
};

void tst_OperatorDay::initTestCase()
{
    QVERIFY(s_clientReady);
    QVERIFY2(QFile::exists(_clientPath()), qPrintable(_clientPath()));
    _dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(_dir->isValid());
    // No user settings are read or written, here or in the second client.
    qputenv("EMAP_SETTINGS", _dir->filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());

    // Where scripts/run puts its clip: the sample channels play it.
    QVERIFY(QDir(_dir->path()).mkpath(QStringLiteral("samples")));
    QString error;
    QVERIFY2(
        ClipFixture::makeClip(_dir->filePath(QStringLiteral("samples/sample-clip.mp4")), &error),
        qPrintable(error));

    // As the client's main() starts.
    qApp->setStyleSheet(znSkinMgr()->styleSheet());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    QVERIFY(SampleData::seedIfEmpty(tree));

    _window = std::make_unique<ClientWindow>();
    // The window opens at a share of its screen, and the minimal platform's screen is far
    // smaller than a workstation's: the day is walked at a workstation's window size.
    _window->resize(1400, 860);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _page = _window->page();
    _leftBar = _page->findChild<LeftBar*>(QStringLiteral("leftBar"));
    _mapView = _page->findChild<CustomizeMapView*>();
    _gisView = _page->findChild<GisMapView*>();
    _saveFrame = _page->findChild<QWidget*>(QStringLiteral("btnLayoutFrame"));
    QVERIFY(_leftBar && _mapView && _gisView && _saveFrame);
    // Tells the test where the GIS page draws each marker; in every later load of the page.
    GisPageTest::installTestScript(_gisView->webView()->page());
}

void tst_OperatorDay::cleanupTestCase()
{
    PreviewVideoWnd::clearPopupWnds();
    // Closed as the operator closes it, unless a failed step left edits that it would ask
    // about with no one to answer.
    if (_window && !znEMapTree()->_unsavedChanges)
        _window->close();
    _window.reset();
    znParamsMgr()->clearOverrides();
}

void tst_OperatorDay::init()
{
    if (_broken)
        QSKIP("an earlier step of the day failed");
}

void tst_OperatorDay::cleanup()
{
    if (QTest::currentTestFailed())
        _broken = true;
}

QString tst_OperatorDay::_clientPath() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client");
}

QList<PrintedNode> tst_OperatorDay::_printedTree()
{
    QProcess client;
    client.start(_clientPath(), {QStringLiteral("--database"), _dir->databasePath(),
                                 QStringLiteral("--print-tree")});
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished();
        qWarning("the second client did not finish");
        return {};
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        qWarning("the second client failed: %s", client.readAllStandardError().constData());
        return {};
    }
    return parseTree(QString::fromUtf8(client.readAllStandardOutput()));
}

void tst_OperatorDay::_clickTreeRow(const QString& name)
{
    QTreeView* tree = _leftBar->mapTreeView();
    const QModelIndex index = rowWithText(tree->model(), name);
    QVERIFY2(index.isValid(), qPrintable(name));
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

void tst_OperatorDay::_clickToolbar(const char* objectName)
{
    auto button = _page->findChild<QPushButton*>(QString::fromLatin1(objectName));
    QVERIFY2(button && button->isVisible(), objectName);
    QTest::mouseClick(button, Qt::LeftButton);
}

void tst_OperatorDay::_clickTab(int tab)
{
    QPushButton* button = _leftBar->tabWidget()->tabButton(tab);
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

void tst_OperatorDay::_save()
{
    QVERIFY(_saveFrame->isVisible());
    QPushButton* save = buttonWithText(_saveFrame, QStringLiteral("Save"));
    QVERIFY(save);
    QStringList shown;
    TestSupport::answerModals({QStringLiteral("OK")}, &shown);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(shown, QStringList{QStringLiteral("Save to database successfully.")});
    QVERIFY(!_saveFrame->isVisible());
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

QPoint tst_OperatorDay::_onViewport(const QPointF& scenePos) const
{
    return _mapView->graphicsView()->mapFromScene(scenePos);
}

QPoint tst_OperatorDay::_onViewport(MyGraphicsItem* item) const
{
    return onViewport(_mapView, item);
}

MyGraphicsItem* tst_OperatorDay::_itemNamed(const QString& name) const
{
    return itemNamed(_mapView, name);
}

void tst_OperatorDay::opensHeadquartersFromTree()
{
    QVERIFY(!_mapView->isVisible());
    STEP(_clickTreeRow(QStringLiteral("Headquarters")));
    QTRY_VERIFY(_mapView->isVisible());
    QVERIFY(!_gisView->isVisible());
    QVERIFY(_mapView->scene()->mapNode());
    QCOMPARE(_mapView->scene()->mapNode()->name(), QStringLiteral("Headquarters"));
    // Three cameras and the floor below.
    for (const char* name : {"Camera 1", "Camera 2", "Camera 3", "Floor 1"})
        QVERIFY2(_itemNamed(QString::fromLatin1(name)), name);
    QVERIFY(_page->findChild<QWidget*>(QStringLiteral("nodeNavigationBar"))->isVisible());
    // The tree marks the map shown.
    QCOMPARE(_leftBar->mapTreeView()->currentIndex().data().toString(),
             QStringLiteral("Headquarters"));
}

void tst_OperatorDay::doubleClickedChannelPlays()
{
    MyGraphicsItem* camera = _itemNamed(QStringLiteral("Camera 1"));
    QVERIFY(camera);
    QTest::mouseDClick(_mapView->graphicsView()->viewport(), Qt::LeftButton, {},
                       _onViewport(camera));
    QTRY_COMPARE(PreviewVideoWnd::popupCount(), 1);
    const auto popups = _mapView->findChildren<PreviewVideoWnd*>();
    QCOMPARE(popups.size(), 1);
    PreviewVideoWnd* popup = popups.first();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->titleText(), QStringLiteral("Camera 1"));
    QCOMPARE(popup->channelId(), QStringLiteral("cam-01"));
    // Frames play: the status text gives way to the video.
    QTRY_VERIFY_WITH_TIMEOUT(popup->player() &&
                                 popup->player()->playbackState() == QMediaPlayer::PlayingState &&
                                 popup->statusText().isEmpty(),
                             PlayTimeoutMs);

    // The operator closes it with its own button.
    auto close = popup->findChild<QPushButton*>(QStringLiteral("previewCloseBtn"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE(PreviewVideoWnd::popupCount(), 0);
}

void tst_OperatorDay::zoomsAndPansThePlan()
{
    MyGraphicsView* view = _mapView->graphicsView();
    QWidget* viewport = view->viewport();
    auto* slider = _mapView->compassBar()->findChild<QSlider*>(QStringLiteral("slider"));
    QVERIFY(slider);
    // The sample plan is larger than the map area: it opened fitted, the compass at the level
    // below the fitted scale.
    QVERIFY(view->isFitted());
    const int fittedLevel = view->zoom();
    QVERIFY(fittedLevel < 2);
    QCOMPARE(slider->value(), fittedLevel);

    // One wheel notch in; the compass follows.
    const QPoint middle = viewport->rect().center();
    QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCOMPARE(view->zoom(), fittedLevel + 1);
    QCOMPARE(slider->value(), fittedLevel + 1);

    // The compass's zoom-in button, until the plan overflows the view.
    auto* zoomIn = _mapView->compassBar()->findChild<QPushButton*>(QStringLiteral("zoominBtn"));
    QVERIFY(zoomIn);
    QTest::mouseClick(zoomIn, Qt::LeftButton, {}, zoomIn->rect().center());
    QCOMPARE(view->zoom(), fittedLevel + 2);
    QCOMPARE(slider->value(), fittedLevel + 2);
    QScrollBar* across = view->horizontalScrollBar();
    while (across->maximum() == across->minimum() && view->zoom() < 10)
        QTest::mouseClick(zoomIn, Qt::LeftButton, {}, zoomIn->rect().center());
    QVERIFY(across->maximum() > across->minimum());
    QCOMPARE(slider->value(), view->zoom());

    // Dragging the empty background pans the plan.
    const QPoint ground(12, viewport->height() - 12);
    QVERIFY(!view->itemAt(ground));
    const int before = across->value();
    dragWithMouse(viewport, ground, ground + QPoint(80, 0));
    QVERIFY(across->value() < before);

    // Back to the plan's own size through the compass.
    auto* zoomOut = _mapView->compassBar()->findChild<QPushButton*>(QStringLiteral("zoomoutBtn"));
    QVERIFY(zoomOut);
    while (view->zoom() > 1)
        QTest::mouseClick(zoomOut, Qt::LeftButton, {}, zoomOut->rect().center());
    QCOMPARE(view->zoom(), 1);
    QCOMPARE(slider->value(), 1);
}

void tst_OperatorDay::editsPictureMap()
{
    // Edit state: the toolbar's button.
    STEP(_clickToolbar("editBtn"));
    QCOMPARE(_page->state(), ZN::STATE_EDIT);
    QVERIFY(_leftBar->tabWidget()->tabButton(LeftBar::VideosTab)->isVisible());
    QVERIFY(!_saveFrame->isVisible());
    QVERIFY(_page->findChild<PropertyBar*>(QStringLiteral("propertyBar"))->isVisible());
    settle();
    MyGraphicsView* view = _mapView->graphicsView();
    QWidget* viewport = view->viewport();
    EMapTreeNode* hq = _mapView->scene()->mapNode();
    QVERIFY(hq);
    EMapTree* tree = znEMapTree();

    // A camera from the "Videos" tab, dragged from the channel tree onto the map.
    STEP(_clickTab(LeftBar::VideosTab));
    ZnVideoTreeView* videos = _leftBar->videoTreeView();
    QTRY_VERIFY(videos->isVisible() && !videos->isLoading() && videos->channelCount() == 8);
    settle();
    const QModelIndex camera6 = rowWithText(videos->model(), QStringLiteral("Camera 6"));
    QVERIFY(camera6.isValid());
    const QPoint cameraDrop = _onViewport(QPointF(-150, 150));
    const QPointF cameraScenePos = view->mapToScene(cameraDrop);
    const std::unique_ptr<QMimeData> cameraMime(videos->model()->mimeData({camera6}));
    QVERIFY(cameraMime);
    bool accepted = false;
    TestSupport::duringDrag(videos, cameraMime.get(), [&] {
        accepted = TestSupport::dragAndDrop(viewport, cameraMime.get(), cameraDrop);
    });
    QVERIFY(accepted);
    MyGraphicsItem* placed = _itemNamed(QStringLiteral("Camera 6"));
    QVERIFY(placed);
    QCOMPARE(placed->pos(), cameraScenePos);
    EMapTreeNode* cam6 = tree->findNode(QStringLiteral("cam-06"), EMapTreeNode::ChannelIdRole, hq);
    QVERIFY(cam6);
    QCOMPARE(cam6->parentNode(), hq);
    QCOMPARE(cam6->position(), cameraScenePos);
    _placedCamera = cam6->guid();
    _placedCameraPos = cameraScenePos;
    // Unsaved edits: the Save frame is offered.
    QVERIFY(_saveFrame->isVisible());

    // The hot region from the "Others" list; the dialog asks for its name.
    STEP(_clickTab(LeftBar::OthersTab));
    QListView* others = _leftBar->otherItemsView();
    QTRY_VERIFY(others->isVisible());
    settle();
    std::unique_ptr<QMimeData> regionMime(
        others->model()->mimeData({others->model()->index(0, 0)}));
    QVERIFY(regionMime);
    auto dialogAnswered = std::make_shared<bool>(false);
    TestSupport::whenModalShown([dialogAnswered](QWidget* modal) {
        auto dlg = qobject_cast<AddCustomizedMapDlg*>(modal);
        if (!dlg)
            return;
        QLineEdit* name = dlg->propertyWidget()->lineEdit(0);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Archive"));
        if (QPushButton* add = buttonWithText(dlg, QStringLiteral("Add"))) {
            *dialogAnswered = true;
            QTest::mouseClick(add, Qt::LeftButton);
        }
    });
    const QPoint regionDrop = _onViewport(QPointF(-330, 40));
    const QPointF regionScenePos = view->mapToScene(regionDrop);
    QVERIFY(TestSupport::dragAndDrop(viewport, regionMime.get(), regionDrop));
    QVERIFY(*dialogAnswered);
    MyGraphicsItem* region = _itemNamed(QStringLiteral("Archive"));
    QVERIFY(region);
    QCOMPARE(region->pos(), regionScenePos);
    EMapTreeNode* archive =
        tree->findNode(QStringLiteral("Archive"), EMapTreeNode::DisplayNameRole, hq);
    QVERIFY(archive);
    QCOMPARE(archive->kind(), int(EMapTreeNode::KindHotRegion));
    QCOMPARE(archive->position(), regionScenePos);
    _placedRegion = archive->guid();
    _placedRegionPos = regionScenePos;
    // The new region shows in the map tree under the map.
    QVERIFY(rowWithText(_leftBar->mapModel(), QStringLiteral("Archive")).isValid());

    // Camera 1 moves: pressed, dragged and let go on the map.
    MyGraphicsItem* cam1 = _itemNamed(QStringLiteral("Camera 1"));
    QVERIFY(cam1);
    QPointer<EMapTreeNode> cam1Node = cam1->node();
    // Selected first: its form replaces the map's in the property panel.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, _onViewport(cam1));
    QVERIFY(cam1->isSelected());
    settle();
    const QPoint from = _onViewport(cam1);
    const QPoint to = from + QPoint(60, 45);
    const QPointF expected = cam1->pos() + (view->mapToScene(to) - view->mapToScene(from));
    dragWithMouse(viewport, from, to);
    QCOMPARE(cam1->pos(), expected);
    QCOMPARE(cam1Node->position(), expected);
    _movedGuid = cam1Node->guid();
    _movedPos = expected;

    // The pressed camera's form is in the property panel: the operator renames it there.
    ChannelNodePropertyWidget* form = nullptr;
    QTRY_VERIFY([&] {
        const auto forms = _page->findChildren<ChannelNodePropertyWidget*>();
        for (ChannelNodePropertyWidget* f : forms) {
            if (f->isVisible() && f->nameEdit()->text() == QStringLiteral("Camera 1"))
                form = f;
        }
        return form != nullptr;
    }());
    QLineEdit* nameEdit = form->nameEdit();
    QTest::mouseClick(nameEdit, Qt::LeftButton);
    QTest::keyClick(nameEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameEdit, FrontDoor);
    QTest::keyClick(nameEdit, Qt::Key_Return);
    QCOMPARE(cam1Node->name(), FrontDoor);
    QTRY_COMPARE(cam1->label(), FrontDoor);
    QVERIFY(rowWithText(_leftBar->mapModel(), FrontDoor).isValid());

    // The floor's hot region goes, with its cameras, after a question.
    MyGraphicsItem* floor = _itemNamed(QStringLiteral("Floor 1"));
    QVERIFY(floor);
    _deletedRegion = floor->node()->guid();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, _onViewport(floor));
    QVERIFY(floor->isSelected());
    settle();
    QStringList shown;
    TestSupport::answerModals({QStringLiteral("Yes")}, &shown);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(shown, QStringList{QStringLiteral("Are you sure about deleting this hot region?")});
    QVERIFY(!_itemNamed(QStringLiteral("Floor 1")));
    QVERIFY(!tree->findNode(_deletedRegion, EMapTreeNode::GuidRole, nullptr));
    QVERIFY(!rowWithText(_leftBar->mapModel(), QStringLiteral("Floor 1")).isValid());
    QVERIFY(znEMapTree()->_unsavedChanges);
}

void tst_OperatorDay::savedEditsReachSecondClient()
{
    STEP(_save());

    const QList<PrintedNode> nodes = _printedTree();
    QVERIFY(!nodes.isEmpty());
    const PrintedNode* hq = byName(nodes, QStringLiteral("Headquarters"));
    QVERIFY(hq);
    QCOMPARE(hq->depth, 0);
    const PrintedNode* camera = byGuid(nodes, _placedCamera);
    QVERIFY(camera);
    QCOMPARE(camera->kind, QStringLiteral("channel"));
    QCOMPARE(camera->name, QStringLiteral("Camera 6"));
    QCOMPARE(camera->depth, 1);
    QCOMPARE(QPointF(camera->x, camera->y), _placedCameraPos);
    const PrintedNode* region = byGuid(nodes, _placedRegion);
    QVERIFY(region);
    QCOMPARE(region->kind, QStringLiteral("region"));
    QCOMPARE(region->name, QStringLiteral("Archive"));
    QCOMPARE(QPointF(region->x, region->y), _placedRegionPos);
    const PrintedNode* moved = byGuid(nodes, _movedGuid);
    QVERIFY(moved);
    QCOMPARE(moved->name, FrontDoor);
    QCOMPARE(QPointF(moved->x, moved->y), _movedPos);
    QVERIFY(!byName(nodes, QStringLiteral("Camera 1")));
    // The deleted region is gone, and the cameras on it with it.
    QVERIFY(!byGuid(nodes, _deletedRegion));
    QVERIFY(!byName(nodes, QStringLiteral("Floor 1")));
    QVERIFY(!byName(nodes, QStringLiteral("Camera 4")));
    QVERIFY(!byName(nodes, QStringLiteral("Camera 5")));
    // Untouched nodes are still there, where they were.
    const PrintedNode* cam2 = byName(nodes, QStringLiteral("Camera 2"));
    QVERIFY(cam2);
    QCOMPARE(QPointF(cam2->x, cam2->y), QPointF(120, -120));
    QVERIFY(byName(nodes, QStringLiteral("Campus")));
}

void tst_OperatorDay::givenUpEditIsGone()
{
    // Another move, then the operator leaves the edit state and gives it up.
    MyGraphicsItem* cam2 = _itemNamed(QStringLiteral("Camera 2"));
    QVERIFY(cam2);
    const QString guid = cam2->node()->guid();
    QWidget* viewport = _mapView->graphicsView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, _onViewport(cam2));
    settle();
    const QPoint from = _onViewport(cam2);
    const QPoint to = from + QPoint(-70, 80);
    dragWithMouse(viewport, from, to);
    QVERIFY(cam2->pos() != QPointF(120, -120));
    QVERIFY(_saveFrame->isVisible());

    QStringList shown;
    TestSupport::answerModals({QStringLiteral("No")}, &shown);
    STEP(_clickToolbar("previewBtn"));
    QCOMPARE(shown, QStringList{QStringLiteral("Map have been changed,do you want to save?")});
    QCOMPARE(_page->state(), ZN::STATE_PREVIEW);
    // The shown map closed and the edits went.
    QVERIFY(!_mapView->isVisible());
    QVERIFY(!_saveFrame->isVisible());
    QVERIFY(!znEMapTree()->_unsavedChanges);

    // Opened again, the map shows the camera where it was saved, and the saved edits.
    STEP(_clickTreeRow(QStringLiteral("Headquarters")));
    QTRY_VERIFY(_mapView->isVisible());
    MyGraphicsItem* again = _itemNamed(QStringLiteral("Camera 2"));
    QVERIFY(again);
    QCOMPARE(again->pos(), QPointF(120, -120));
    QVERIFY(_itemNamed(FrontDoor));
    QVERIFY(_itemNamed(QStringLiteral("Archive")));
    QVERIFY(!_itemNamed(QStringLiteral("Floor 1")));

    const QList<PrintedNode> nodes = _printedTree();
    const PrintedNode* stored = byGuid(nodes, guid);
    QVERIFY(stored);
    QCOMPARE(QPointF(stored->x, stored->y), QPointF(120, -120));
}

void tst_OperatorDay::editsGisMap()
{
    STEP(_clickToolbar("editBtn"));
    QCOMPARE(_page->state(), ZN::STATE_EDIT);
    STEP(_clickTab(LeftBar::MapsTab));
    STEP(_clickTreeRow(QStringLiteral("Campus")));
    QTRY_VERIFY(_gisView->isVisible());
    QVERIFY(!_mapView->isVisible());
    MyWebView* web = _gisView->webView();
    QTRY_VERIFY_WITH_TIMEOUT(web->itemsShown(), PageTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(js(web, QStringLiteral("znGis.channelReady()")).toBool(),
                             PageTimeoutMs);
    EMapTreeNode* campus = _gisView->mapNode();
    QVERIFY(campus);
    QCOMPARE(campus->name(), QStringLiteral("Campus"));
    // Two cameras and the marker of the site plan placed on the campus.
    QCOMPARE(js(web, QStringLiteral("znGis.markerCount()")).toInt(), 3);
    QCOMPARE(js(web, QStringLiteral("znGis.view()")).toMap().value(QStringLiteral("zoom")).toInt(),
             16);
    // Only showing the map changes nothing, once the page has reported what it does.
    settle();
    js(web, QStringLiteral("1"));
    QVERIFY(!znEMapTree()->_unsavedChanges);
    QVERIFY(!_saveFrame->isVisible());

    // A camera dropped on the map lands at the point's longitude and latitude. Qt 6.4 hands
    // drags to the render widget that QtWebEngine puts inside the view.
    STEP(_clickTab(LeftBar::VideosTab));
    ZnVideoTreeView* videos = _leftBar->videoTreeView();
    QTRY_VERIFY(videos->isVisible());
    const QModelIndex camera8 = rowWithText(videos->model(), QStringLiteral("Camera 8"));
    QVERIFY(camera8.isValid());
    QTRY_VERIFY(web->focusProxy());
    QWidget* target = web->focusProxy();
    const QPoint dropAt(web->width() / 3, web->height() / 3);
    const double lng = js(web, QStringLiteral("calcLng(\"%1\")").arg(dropAt.x())).toDouble();
    const double lat = js(web, QStringLiteral("calcLat(\"%1\")").arg(dropAt.y())).toDouble();
    QSignalSpy drops(web, &MyWebView::dropFinished);
    const std::unique_ptr<QMimeData> cameraMime(videos->model()->mimeData({camera8}));
    QVERIFY(cameraMime);
    bool accepted = false;
    TestSupport::duringDrag(videos, cameraMime.get(), [&] {
        accepted = TestSupport::dragAndDrop(target, cameraMime.get(), dropAt);
    });
    QVERIFY(accepted);
    QTRY_COMPARE_WITH_TIMEOUT(drops.count(), 1, PageTimeoutMs);
    QCOMPARE(drops.first().at(0).toInt(), int(DropItemResult::DropCreated));
    EMapTreeNode* cam8 =
        znEMapTree()->findNode(QStringLiteral("cam-08"), EMapTreeNode::ChannelIdRole, campus);
    QVERIFY(cam8);
    QCOMPARE(cam8->position(), QPointF(lng, lat));
    const QString cam8Guid = cam8->guid();
    QTRY_COMPARE(js(web, QStringLiteral("znGis.markerCount()")).toInt(), 4);
    QVERIFY(_saveFrame->isVisible());

    // Camera 7's marker is dragged with the mouse; it keeps the point where it was let go.
    EMapTreeNode* cam7 =
        znEMapTree()->findNode(QStringLiteral("cam-07"), EMapTreeNode::ChannelIdRole, campus);
    QVERIFY(cam7);
    const QString cam7Guid = cam7->guid();
    const QPointF cam7Before = cam7->position();
    QVERIFY(js(web, QStringLiteral("znGis.markerDraggable(%1)").arg(quoted(cam7Guid))).toBool());
    const QPoint cam7At = GisPageTest::markerPoint(web->page(), cam7Guid);
    QVERIFY(web->rect().contains(cam7At));
    GisPageTest::Mouse(target).drag(cam7At, cam7At + QPoint(40, -30));
    QTRY_VERIFY_WITH_TIMEOUT(cam7->position() != cam7Before, PageTimeoutMs);
    const QVariantMap cam7Item =
        js(web, QStringLiteral("znGis.item(%1)").arg(quoted(cam7Guid))).toMap();
    const QPointF cam7Dragged(cam7Item.value(QStringLiteral("lng")).toDouble(),
                              cam7Item.value(QStringLiteral("lat")).toDouble());
    QCOMPARE(cam7->position(), cam7Dragged);
    // East and north of where it was.
    QVERIFY(cam7Dragged.x() > cam7Before.x() && cam7Dragged.y() > cam7Before.y());

    // The operator drags the map with the mouse (left and down: the view goes east and
    // north) and zooms in one wheel notch; the page reports each new view.
    const QPointF before = campus->position();
    // Pressed on empty ground: a press on a marker would drag the marker.
    const QPoint ground(target->width() * 3 / 4, target->height() * 2 / 3);
    dragWithMouse(target, ground, ground + QPoint(-120, 80));
    QTRY_VERIFY_WITH_TIMEOUT(
        campus->position().x() > before.x() && campus->position().y() > before.y(), PageTimeoutMs);
    QCOMPARE(campus->zoom(), 16);
    const QPoint centre(target->width() / 2, target->height() / 2);
    QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    QTRY_COMPARE_WITH_TIMEOUT(campus->zoom(), 17, PageTimeoutMs);
    // The map holds the view the page shows, once its last report has come in.
    QTRY_VERIFY_WITH_TIMEOUT(showsViewOf(web, campus), PageTimeoutMs);
    const QPointF centreLngLat = campus->position();
    // The markers stayed where they were put.
    QCOMPARE(cam7->position(), cam7Dragged);

    STEP(_save());

    // A second client finds the camera, the dragged marker and the map's view.
    const QList<PrintedNode> nodes = _printedTree();
    const PrintedNode* map = byGuid(nodes, campus->guid());
    QVERIFY(map);
    QCOMPARE(map->kind, QStringLiteral("gis"));
    QCOMPARE(QPointF(map->x, map->y), centreLngLat);
    QCOMPARE(map->zoom, 17);
    const PrintedNode* dropped = byGuid(nodes, cam8Guid);
    QVERIFY(dropped);
    QCOMPARE(dropped->name, QStringLiteral("Camera 8"));
    QCOMPARE(QPointF(dropped->x, dropped->y), QPointF(lng, lat));
    const PrintedNode* dragged = byGuid(nodes, cam7Guid);
    QVERIFY(dragged);
    QCOMPARE(QPointF(dragged->x, dragged->y), cam7Dragged);

    // Reopened here, the page shows the saved view and the markers where they were left.
    STEP(_clickTab(LeftBar::MapsTab));
    STEP(_clickTreeRow(QStringLiteral("Headquarters")));
    QTRY_VERIFY(_mapView->isVisible());
    STEP(_clickTreeRow(QStringLiteral("Campus")));
    QTRY_VERIFY(_gisView->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(web->itemsShown(), PageTimeoutMs);
    QCOMPARE(js(web, QStringLiteral("znGis.markerCount()")).toInt(), 4);
    QCOMPARE(campus->zoom(), 17);
    QCOMPARE(campus->position(), centreLngLat);
    QVERIFY(showsViewOf(web, campus));
    const QVariantMap marker =
        js(web, QStringLiteral("znGis.item(%1)").arg(quoted(cam7Guid))).toMap();
    QVERIFY(qAbs(marker.value(QStringLiteral("lng")).toDouble() - cam7Dragged.x()) < 1e-9);
    QVERIFY(qAbs(marker.value(QStringLiteral("lat")).toDouble() - cam7Dragged.y()) < 1e-9);
}

QTEST_MAIN(tst_OperatorDay)
#include "tst_operatorday.moc"
