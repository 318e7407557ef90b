// Zoom to fit on the picture-map view: the compass bar's button and Ctrl+0 driven by real
// input, plans that do not fit fitted as they open (and as the operator comes back to them
// from another map, grouped for the fitted scale), and a fitted plan that stays fitted and
// centred as the view changes size.
#include "../platform/znlogic/treefixture.h"

#include <channellivestate.h>
#include <compassbar.h>
#include <customizemapview.h>
#include <mapgroupbadge.h>
#include <mapitemgroups.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QAction>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using namespace TreeFixture;

namespace {

// The scene rectangle as painted in the viewport.
QRectF shownPlan(MyGraphicsView* view)
{
    return view->viewportTransform().mapRect(view->sceneRect());
}

// Whether the whole plan shows, as large as the viewport allows: inside it, and touching
// (but for the small margin) two of its opposite sides.
bool fitted(MyGraphicsView* view)
{
    const QRectF plan = shownPlan(view);
    const QRectF room = QRectF(view->viewport()->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    const bool inside = room.contains(plan);
    const bool tight = plan.width() >= room.width() - 12 || plan.height() >= room.height() - 12;
    return inside && tight && view->isFitted();
}

// Whether the plan's centre is at the viewport's centre (within a pixel).
bool centred(MyGraphicsView* view)
{
    const QPointF offset = shownPlan(view).center() - QRectF(view->viewport()->rect()).center();
    return std::abs(offset.x()) <= 1.0 && std::abs(offset.y()) <= 1.0;
}

void wheel(QWidget* viewport, int delta)
{
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

class tst_ZoomToFit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fitButtonShowsTheWholePlan_data();
    void fitButtonShowsTheWholePlan();
    void ctrlZeroFits();
    void planThatDoesNotFitOpensFitted();
    void planThatFitsKeepsTheZoom();
    void fittedPlanStaysFittedWhenResized_data();
    void fittedPlanStaysFittedWhenResized();
    void zoomingLeavesTheFit();
    void backToAPlanGroupsForTheFittedScale();

private:
    QPushButton* _fitButton() const
    {
        return _view->compassBar()->findChild<QPushButton*>(QStringLiteral("zoomFitBtn"));
    }

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    // 3000 x 1500: does not fit a 1000 x 600 view at its own size. Small: the view's plan.
    QPointer<EMapTreeNode> _large;
    QPointer<EMapTreeNode> _small;
};

void tst_ZoomToFit::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    QImage image(3000, 1500, QImage::Format_RGB32);
    image.fill(QColor(180, 190, 200));
    const QString picture = _dir->filePath(QStringLiteral("large.png"));
    QVERIFY(image.save(picture));
    _large = addMap(*tree, nullptr, QStringLiteral("Site"), picture);
    _small = addMap(*tree, nullptr, QStringLiteral("Room"));
    QVERIFY(_large && _small);
    QCOMPARE(_large->planRect(), QRectF(-1500, -750, 3000, 1500));
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
}

void tst_ZoomToFit::cleanup()
{
    ChannelLiveState* live = znChannelLiveState();
    for (const ChannelAlarm& alarm : live->activeAlarms())
        live->endAlarm(alarm.id);
    _view.reset();
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

void tst_ZoomToFit::fitButtonShowsTheWholePlan_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<int>("zoom");
    QTest::newRow("small plan zoomed in") << false << 6;
    QTest::newRow("small plan zoomed out") << false << 0;
    QTest::newRow("large plan zoomed in") << true << 4;
}

void tst_ZoomToFit::fitButtonShowsTheWholePlan()
{
    QFETCH(bool, large);
    QFETCH(int, zoom);

    _view->showMapNode(large ? _large : _small);
    MyGraphicsView* graphics = _view->graphicsView();
    graphics->setZoom(zoom);
    QVERIFY(!graphics->isFitted());
    // Panned away first: the fit centres the plan again.
    graphics->scrollBy(200, 100);

    QPushButton* button = _fitButton();
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(fitted(graphics));
    QVERIFY(centred(graphics));
    // The compass shows the level the fitted scale lies at.
    QCOMPARE(_view->compassBar()->zoomValue(), graphics->zoom());
    QVERIFY(graphics->scaleFactor() <= 7.45);
}

void tst_ZoomToFit::ctrlZeroFits()
{
    _view->showMapNode(_small);
    MyGraphicsView* graphics = _view->graphicsView();
    graphics->setZoom(7);
    _view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    QVERIFY(_view->zoomToFitAction()->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_0));
    // The key a person presses, delivered to the map the cursor is over.
    QTest::keyClick(graphics->viewport(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(fitted(graphics));
    QVERIFY(centred(graphics));

    // Without Ctrl the key does nothing.
    graphics->setZoom(7);
    QTest::keyClick(graphics->viewport(), Qt::Key_0);
    QVERIFY(!graphics->isFitted());
    QCOMPARE(graphics->zoom(), 7);
}

void tst_ZoomToFit::planThatDoesNotFitOpensFitted()
{
    MyGraphicsView* graphics = _view->graphicsView();
    _view->showMapNode(_small);
    QVERIFY(!graphics->isFitted());
    _view->showMapNode(_large);
    QVERIFY(fitted(graphics));
    QVERIFY(centred(graphics));
    // Below level 0's scale: the whole site shows all the same, and the compass is at 0.
    QVERIFY(graphics->scaleFactor() < 0.8);
    QCOMPARE(graphics->zoom(), 0);
    QCOMPARE(_view->compassBar()->zoomValue(), 0);

    // A map opened while the view is fitted is fitted too.
    _view->showMapNode(_small);
    QVERIFY(fitted(graphics));
}

void tst_ZoomToFit::planThatFitsKeepsTheZoom()
{
    MyGraphicsView* graphics = _view->graphicsView();
    _view->showMapNode(_small);
    graphics->setZoom(3);
    _view->showMapNode(_small);
    QVERIFY(!graphics->isFitted());
    QCOMPARE(graphics->zoom(), 3);
    QCOMPARE(graphics->scaleFactor(), 1.953125);
}

void tst_ZoomToFit::fittedPlanStaysFittedWhenResized_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("narrower") << QSize(700, 600);
    QTest::newRow("wider") << QSize(1600, 600);
    QTest::newRow("lower") << QSize(1000, 400);
}

void tst_ZoomToFit::fittedPlanStaysFittedWhenResized()
{
    QFETCH(QSize, size);

    MyGraphicsView* graphics = _view->graphicsView();
    _view->showMapNode(_large);
    QVERIFY(fitted(graphics));
    const double before = graphics->scaleFactor();
    _view->resize(size);
    QTRY_COMPARE(graphics->size(), size - QSize(2, 2));
    QVERIFY(fitted(graphics));
    QVERIFY(centred(graphics));
    QVERIFY(graphics->scaleFactor() != before);

    // Not fitted: the scale stays and the plan keeps its centre.
    graphics->setZoom(2);
    _view->resize(1000, 600);
    QTRY_COMPARE(graphics->size(), QSize(998, 598));
    QVERIFY(!graphics->isFitted());
    QCOMPARE(graphics->scaleFactor(), 1.5625);
    QVERIFY(centred(graphics));
}

void tst_ZoomToFit::zoomingLeavesTheFit()
{
    MyGraphicsView* graphics = _view->graphicsView();
    _view->showMapNode(_large);
    QVERIFY(fitted(graphics));
    // At level 0 already: a step down is no zoom, and the plan stays fitted.
    wheel(graphics->viewport(), -120);
    QVERIFY(fitted(graphics));
    wheel(graphics->viewport(), 120);
    QVERIFY(!graphics->isFitted());
    QCOMPARE(graphics->zoom(), 1);
    QCOMPARE(graphics->scaleFactor(), 1.0);
    QCOMPARE(_view->compassBar()->zoomValue(), 1);
}

void tst_ZoomToFit::backToAPlanGroupsForTheFittedScale()
{
    // Four cameras 40 scene pixels apart: apart at 1:1, one group at the site's fitted scale
    // (about a third), but for the one in an alarm that waits for acknowledgement.
    QList<EMapTreeNode*> cameras;
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        ids << QStringLiteral("cam-%1").arg(i + 1);
        cameras << addChannel(*znEMapTree(), _large, ids.last(),
                              QStringLiteral("Camera %1").arg(i + 1),
                              QPointF(40 * (i % 2), 40 * (i / 2)));
        QVERIFY(cameras.last());
    }
    ChannelLiveState* live = znChannelLiveState();
    live->setKnownChannels(ids);
    ChannelAlarm alarm;
    alarm.id = QStringLiteral("a1");
    alarm.channelId = ids.last();
    alarm.type = QStringLiteral("motion");
    alarm.time = QDateTime::currentDateTimeUtc();
    QVERIFY(live->raiseAlarm(alarm));

    MyGraphicsView* graphics = _view->graphicsView();
    MyGraphicsScene* scene = _view->scene();
    _view->showMapNode(_large);
    QVERIFY(fitted(graphics));
    QCOMPARE(scene->badges().size(), size_t(1));
    // The operator zooms in, where the cameras stand apart, and leaves for another map (the
    // page hides the picture view for a GIS map) and comes back: the site opens fitted again.
    wheel(graphics->viewport(), 120);
    QCOMPARE(graphics->scaleFactor(), 1.0);
    QVERIFY(scene->badges().empty());
    _view->hide();
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    _view->showMapNode(_large);
    QVERIFY(fitted(graphics));

    // One badge for the three cameras, drawn at its size on the screen; the alarmed camera
    // shows on its own, and a press there reaches it.
    QCOMPARE(scene->badges().size(), size_t(1));
    const MapGroupBadge* badge = scene->badges().front();
    QCOMPARE(badge->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(scene->badgeOf(scene->itemOf(cameras[i])), badge);
    const QRect onScreen = graphics->mapFromScene(badge->sceneBoundingRect()).boundingRect();
    QVERIFY2(qAbs(onScreen.width() - MapItemGroups::BadgeSide) <= 4,
             qPrintable(QString::number(onScreen.width())));
    const MyGraphicsItem* alarmed = scene->itemOf(cameras.last());
    QVERIFY(!scene->badgeOf(alarmed) && alarmed->isVisible());
    QCOMPARE(
        graphics->itemAt(graphics->mapFromScene(alarmed->mapToScene(alarmed->iconRect().center()))),
        alarmed);

    // A press on the badge (where it shows, not under the alarmed camera's icon) zooms in to
    // where its cameras stand apart.
    QPoint press;
    for (int y = onScreen.top(); y <= onScreen.bottom() && press.isNull(); ++y) {
        for (int x = onScreen.left(); x <= onScreen.right() && press.isNull(); ++x) {
            if (graphics->itemAt(x, y) == badge)
                press = QPoint(x, y);
        }
    }
    QVERIFY(!press.isNull());
    QTest::mouseClick(graphics->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    QTRY_COMPARE(graphics->zoom(), 1);
    QVERIFY(!graphics->isFitted());
    QVERIFY(scene->badges().empty());
    for (const EMapTreeNode* camera : std::as_const(cameras))
        QVERIFY(scene->itemOf(camera)->isVisible());
}

QTEST_MAIN(tst_ZoomToFit)
#include "tst_zoomtofit.moc"
