// The plan rectangle a picture map keeps: a map saved from one window shows every item on the
// same spot of its picture in windows of other sizes, as on other workstations.
#include "../platform/znlogic/treefixture.h"

#include <customizemapview.h>
#include <emaptree.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace TreeFixture;

namespace {

const QList<QPointF> s_positions = {QPointF(-350, -200), QPointF(0, 0), QPointF(310, 170),
                                    QPointF(-100, 150)};

// Where each item of the shown map lies on its picture (0..1 across and down), as painted in
// the view's viewport: the picture is stretched over the scene rectangle.
QList<QPointF> spotsOnPicture(CustomizeMapView* view)
{
    MyGraphicsView* graphics = view->graphicsView();
    const QTransform toViewport = graphics->viewportTransform();
    const QRectF picture = toViewport.mapRect(view->scene()->sceneRect());
    QList<QPointF> spots;
    for (const QPointF& stored : s_positions) {
        MyGraphicsItem* found = nullptr;
        for (QGraphicsItem* each : view->scene()->items()) {
            auto* item = qgraphicsitem_cast<MyGraphicsItem*>(each);
            if (item && item->node() && item->node()->position() == stored)
                found = item;
        }
        if (!found)
            return {};
        const QPointF at = toViewport.map(found->scenePos());
        spots.append(QPointF((at.x() - picture.left()) / picture.width(),
                             (at.y() - picture.top()) / picture.height()));
    }
    return spots;
}

} // namespace

class tst_FixedPlan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sameSpotOnEveryScreen_data();
    void sameSpotOnEveryScreen();
    void showingIsNoEdit();

private:
    std::unique_ptr<CustomizeMapView> _showIn(const QSize& size, EMapTreeNode* map);

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
};

void tst_FixedPlan::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY2(znEMapTree()->create(), qPrintable(znEMapTree()->lastError()));
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
}

void tst_FixedPlan::cleanup()
{
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

std::unique_ptr<CustomizeMapView> tst_FixedPlan::_showIn(const QSize& size, EMapTreeNode* map)
{
    auto view = std::make_unique<CustomizeMapView>();
    view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    view->showMapNode(map);
    return view;
}

void tst_FixedPlan::sameSpotOnEveryScreen_data()
{
    QTest::addColumn<bool>("storedBeforePlans");
    // A map of the previous layout gets the rectangle its first showing gives it, as its
    // items were placed on; a new map is planned on its picture.
    QTest::newRow("map stored before plans were kept") << true;
    QTest::newRow("map created with its picture") << false;
}

void tst_FixedPlan::sameSpotOnEveryScreen()
{
    QFETCH(bool, storedBeforePlans);

    EMapTree* tree = znEMapTree();
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(200, 210, 220));
    const QString picture = _dir->filePath(QStringLiteral("plan.png"));
    QVERIFY(image.save(picture));
    EMapTreeNode* map = nullptr;
    if (storedBeforePlans) {
        map = addMap(*tree, nullptr, QStringLiteral("Floor"));
        QVERIFY(map && map->setData(EMapTreeNode::ImagePathRole, picture));
    } else {
        map = addMap(*tree, nullptr, QStringLiteral("Floor"), picture);
    }
    QVERIFY(map);
    for (int i = 0; i < s_positions.size(); ++i)
        QVERIFY(addChannel(*tree, map, QStringLiteral("cam-%1").arg(i),
                           QStringLiteral("Camera %1").arg(i), s_positions.at(i)));
    QVERIFY(tree->saveToDatabase());
    const QString guid = map->guid();
    // Loaded as the file holds it.
    tree->giveupSaving();
    map = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(map);
    QCOMPARE(map->planRect().isNull(), storedBeforePlans);

    QList<QPointF> saved;
    {
        auto view = _showIn(QSize(1000, 600), map);
        QVERIFY(view);
        saved = spotsOnPicture(view.get());
        QCOMPARE(saved.size(), s_positions.size());
        QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));
    }

    for (const QSize& screen : {QSize(1920, 1080), QSize(3840, 2160)}) {
        // Another workstation: the tree as stored, a window of its own.
        tree->giveupSaving();
        map = tree->findNode(guid, EMapTreeNode::GuidRole, nullptr);
        QVERIFY(map);
        auto view = _showIn(screen, map);
        QVERIFY(view);
        const QList<QPointF> spots = spotsOnPicture(view.get());
        QCOMPARE(spots.size(), saved.size());
        for (int i = 0; i < spots.size(); ++i) {
            QVERIFY2(qAbs(spots.at(i).x() - saved.at(i).x()) < 1e-6 &&
                         qAbs(spots.at(i).y() - saved.at(i).y()) < 1e-6,
                     qPrintable(QStringLiteral("%1x%2, item %3: (%4, %5) instead of (%6, %7)")
                                    .arg(screen.width())
                                    .arg(screen.height())
                                    .arg(i)
                                    .arg(spots.at(i).x())
                                    .arg(spots.at(i).y())
                                    .arg(saved.at(i).x())
                                    .arg(saved.at(i).y())));
        }
        // The stored coordinates are what they were.
        for (EMapTreeNode* child : map->childs())
            QVERIFY(s_positions.contains(child->position()));
    }
}

void tst_FixedPlan::showingIsNoEdit()
{
    EMapTree* tree = znEMapTree();
    EMapTreeNode* map = addMap(*tree, nullptr, QStringLiteral("Floor"));
    QVERIFY(map);
    QVERIFY(tree->saveToDatabase());
    QVERIFY(map->planRect().isNull());
    QSignalSpy changed(tree, &EMapTree::dataChanged);

    auto view = _showIn(QSize(1000, 600), map);
    QVERIFY(view);
    QCOMPARE(map->planRect(), QRectF(-400, -240, 800, 480));
    QCOMPARE(view->scene()->sceneRect(), map->planRect());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!tree->_unsavedChanges);

    // Another window size later in the session keeps the map's plan.
    view.reset();
    view = _showIn(QSize(1920, 1080), map);
    QVERIFY(view);
    QCOMPARE(view->scene()->sceneRect(), QRectF(-400, -240, 800, 480));
    QVERIFY(!tree->_unsavedChanges);
}

QTEST_MAIN(tst_FixedPlan)
#include "tst_fixedplan.moc"
