// The item of a map's child node: geometry, clamping, position writing, frames, rename and
// selection from the node, and how it treats a node the tree has destroyed.
#include "../platform/znlogic/treefixture.h"

#include <customizemapview.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>
#include <skinmgr.h>
#include <zntext.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <memory>

using namespace TreeFixture;

namespace {

int expectedWidth(const QWidget* view, const QString& measured)
{
    const QRect r = view->fontMetrics().boundingRect(measured);
    return r.right() - r.left() + 26;
}

// How many pixels of the colour lie on the outline of rect (scene units are pixels here).
int pixelsOnOutline(const QImage& image, const QRect& rect, const QColor& colour)
{
    int n = 0;
    for (int x = rect.left() - 1; x <= rect.right() + 1; ++x) {
        for (int y :
             {rect.top() - 1, rect.top(), rect.top() + 1, rect.bottom(), rect.bottom() + 1}) {
            if (image.pixelColor(x, y) == colour)
                ++n;
        }
    }
    return n;
}

} // namespace

class tst_MyGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void geometry_data();
    void geometry();
    void fourKSkinDoublesTheWholeItem();
    void clampsAtEveryEdge_data();
    void clampsAtEveryEdge();
    void emptyRangeTakesUpperBound();
    void zoomedOutClampsByTheItemsOwnSize();
    void dragFromOverTheEdgeLandsUnderThePointer_data();
    void dragFromOverTheEdgeLandsUnderThePointer();
    void positionWrittenOnlyInEditState();
    void hoverAndSelectionFrames_data();
    void hoverAndSelectionFrames();
    void hoverFollowsTheMouse();
    void zoomedOutIconIsTheScaledIcon();
    void renameFollowsTheName();
    void hugeNameIsCutBeforeShaping();
    void clickedOnNodeSelectsItem_data();
    void clickedOnNodeSelectsItem();
    void destroyedNodeIsNeverTouched();

private:
    QImage _render(const QRectF& source) const;

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    MyGraphicsScene* _scene = nullptr;
    QPointer<EMapTreeNode> _floor;
    QPointer<EMapTreeNode> _camera;
    QPointer<EMapTreeNode> _dock;
};

void tst_MyGraphicsItem::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), false);
    znSkinMgr()->reload();
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _floor = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    _camera =
        addChannel(*tree, _floor, QStringLiteral("cam-1"), QStringLiteral("Gate"), QPointF(0, 0));
    _dock = addChannel(*tree, _floor, QStringLiteral("cam-2"), QStringLiteral("Dock"),
                       QPointF(-200, 100));
    QVERIFY(_floor && _camera && _dock);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _scene = _view->scene();
}

void tst_MyGraphicsItem::cleanup()
{
    _view.reset();
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    znSkinMgr()->reload();
    _dir.reset();
}

QImage tst_MyGraphicsItem::_render(const QRectF& source) const
{
    QImage image(source.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    _scene->render(&painter, QRectF(image.rect()), source);
    return image;
}

void tst_MyGraphicsItem::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("measured"); // empty: no label
    QTest::newRow("no name") << QString() << QString();
    QTest::newRow("name") << QStringLiteral("Gate") << QStringLiteral("Gateaa");
    QTest::newRow("spaces count as a")
        << QStringLiteral("North gate 2") << QStringLiteral("Northagatea2aa");
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("aaaaa");
}

void tst_MyGraphicsItem::geometry()
{
    QFETCH(QString, name);
    QFETCH(QString, measured);
    _camera->setData(EMapTreeNode::DisplayNameRole, name);
    MyGraphicsItem item(_view.get(), _camera);
    const int w = measured.isEmpty() ? 25 : expectedWidth(_view.get(), measured);
    QCOMPARE(item.boundingRect(), QRectF(-(w / 2), -12, w, 25));
    QCOMPARE(item.iconRect(), QRectF(-(w / 2), -12, 25, 25));
    QCOMPARE(item.labelRect(), QRectF(-(w / 2) + 27, -12, w - 27, 25));
    // The same inside the scene, which measures through its cache.
    MyGraphicsItem* shown = _scene->addNodeItem(_camera);
    QCOMPARE(shown->boundingRect(), item.boundingRect());
    QCOMPARE(_scene->labelWidth(name), w);
}

void tst_MyGraphicsItem::fourKSkinDoublesTheWholeItem()
{
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), true);
    znSkinMgr()->reload();
    MyGraphicsItem item(_view.get(), _camera);
    // The icon, its gap to the label and the label's margin double with the skin's font;
    // the label keeps its place beside the icon.
    const QRect text = _view->fontMetrics().boundingRect(QStringLiteral("Gateaa"));
    const int w = text.right() - text.left() + 52;
    QCOMPARE(item.boundingRect(), QRectF(-(w / 2), -24, w, 50));
    QCOMPARE(item.iconRect(), QRectF(-(w / 2), -24, 50, 50));
    QCOMPARE(item.labelRect(), QRectF(-(w / 2) + 54, -24, w - 54, 50));
}

void tst_MyGraphicsItem::clampsAtEveryEdge_data()
{
    QTest::addColumn<QPointF>("proposed");
    QTest::addColumn<QPointF>("expected");
    // The scene rectangle is (-400, -240, 800, 480); hh is 12, hw is half of w.
    QTest::newRow("inside") << QPointF(10.5, -20.25) << QPointF(10.5, -20.25);
    QTest::newRow("left") << QPointF(-1000, 0) << QPointF(-400, 0);
    QTest::newRow("right") << QPointF(1000, 0) << QPointF(400, 0);
    QTest::newRow("top") << QPointF(0, -1000) << QPointF(0, -228);
    QTest::newRow("bottom") << QPointF(0, 1000) << QPointF(0, 228);
    QTest::newRow("top-left corner") << QPointF(-1000, -1000) << QPointF(-400, -228);
    QTest::newRow("bottom-right corner") << QPointF(1000, 1000) << QPointF(400, 228);
}

void tst_MyGraphicsItem::clampsAtEveryEdge()
{
    QFETCH(QPointF, proposed);
    QFETCH(QPointF, expected);
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    MyGraphicsItem* item = _scene->itemOf(_camera);
    const int hw = int(item->boundingRect().width() / 2);
    // The horizontal limits depend on the label; the table gives the scene's edges.
    if (expected.x() == -400)
        expected.setX(-400 + hw);
    else if (expected.x() == 400)
        expected.setX(400 - hw);
    item->setPos(proposed);
    QCOMPARE(item->pos(), expected);
    QCOMPARE(_camera->position(), expected);
    // hw and hh are truncated halves of the rectangle, whose right and bottom edges lie at
    // w - w / 2 and 13: at the right and bottom edges a pixel may stand out.
    QVERIFY(_scene->sceneRect().adjusted(0, 0, 1, 1).contains(item->sceneBoundingRect()));
}

void tst_MyGraphicsItem::emptyRangeTakesUpperBound()
{
    // A view 40 pixels wide gives a scene 32 wide, narrower than the item.
    _view->resize(40, 600);
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    QCOMPARE(_scene->sceneRect(), QRectF(-16, -240, 32, 480));
    MyGraphicsItem* item = _scene->itemOf(_camera);
    const int hw = int(item->boundingRect().width() / 2);
    QVERIFY(hw > 16);
    item->setPos(-100, 0);
    QCOMPARE(item->pos(), QPointF(16 - hw, 0));
}

void tst_MyGraphicsItem::zoomedOutClampsByTheItemsOwnSize()
{
    _view->setState(ZN::STATE_EDIT);
    _view->showMapNode(_floor);
    // The plan fitted into a small view: zoomed far out, an item takes much more of the scene
    // than its own size; it is still placed up to the edge of the plan by its own size.
    _view->resize(200, 150);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    _view->graphicsView()->zoomToFit();
    MyGraphicsItem* item = _scene->itemOf(_camera);
    QVERIFY(item->boundingRect().width() > 2 * item->itemRect().width());
    const int hw = int(item->itemRect().width() / 2);
    item->setPos(-1000, 30);
    QCOMPARE(item->pos(), QPointF(-400 + hw, 30));
    item->setPos(10, 20);
    QCOMPARE(item->pos(), QPointF(10, 20));
}

void tst_MyGraphicsItem::dragFromOverTheEdgeLandsUnderThePointer_data()
{
    // How far right of the plan's edge (x = 400) the item's stored position lies: a name made
    // longer, a drop on the very edge, a map from another program.
    QTest::addColumn<double>("overTheEdge");
    QTest::newRow("on the edge") << -2.0;
    QTest::newRow("beyond the edge") << 30.0;
}

void tst_MyGraphicsItem::dragFromOverTheEdgeLandsUnderThePointer()
{
    QFETCH(double, overTheEdge);
    _dock->setData(EMapTreeNode::PositionRole, QPointF(400 + overTheEdge, 150));
    _view->setState(ZN::STATE_EDIT);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    _view->showMapNode(_floor);
    MyGraphicsView* view = _view->graphicsView();
    QWidget* viewport = view->viewport();
    // Zoomed in by the wheel, so that the plan is larger than the viewport and can pan.
    TestSupport::wheel(viewport, 2);
    const double scale = view->transform().m11();
    QVERIFY(scale > 1);
    MyGraphicsItem* item = _scene->itemOf(_dock);
    view->centerOn(item->pos());
    const int horizontal = view->horizontalScrollBar()->value();
    const int vertical = view->verticalScrollBar()->value();
    // Room to pan: pulling down shows more of the plan above.
    QVERIFY(vertical - view->verticalScrollBar()->minimum() > 120);

    // Pressed in the middle of the item and pulled down in small steps: its first move brings
    // it inside the plan, away from the pointer, and the pointer then drags it from outside.
    const QPoint from = view->mapFromScene(item->pos());
    QCOMPARE(view->itemAt(from), static_cast<QGraphicsItem*>(item));
    const QPoint to = from + QPoint(0, 120);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int y = 4; y <= 120; y += 4)
        QTest::mouseMove(viewport, from + QPoint(0, y));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);

    // The plan stayed where it was under the item, which moved with the pointer as far as the
    // edge lets it.
    QCOMPARE(view->horizontalScrollBar()->value(), horizontal);
    QCOMPARE(view->verticalScrollBar()->value(), vertical);
    const int hw = int(item->itemRect().width() / 2);
    QCOMPARE(item->pos(), QPointF(400 - hw, 150 + 120 / scale));
    QCOMPARE(_dock->position(), item->pos());
}

void tst_MyGraphicsItem::positionWrittenOnlyInEditState()
{
    _view->showMapNode(_floor);
    MyGraphicsItem* item = _scene->itemOf(_camera);
    QSignalSpy moved(_camera.data(), &EMapTreeNode::positionChanged);
    item->setPos(1000, 1000);
    QCOMPARE(item->pos(), QPointF(1000, 1000));
    QCOMPARE(_camera->position(), QPointF(0, 0));
    QCOMPARE(moved.count(), 0);

    _view->setState(ZN::STATE_EDIT);
    item->setPos(30, 40);
    QCOMPARE(_camera->position(), QPointF(30, 40));
    QCOMPARE(moved.count(), 1);
}

void tst_MyGraphicsItem::hoverAndSelectionFrames_data()
{
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("blue");
    QTest::addColumn<bool>("red");
    QTest::newRow("plain") << false << false << false << false;
    QTest::newRow("hovered") << true << false << true << false;
    QTest::newRow("selected") << false << true << false << true;
    QTest::newRow("both: red over blue") << true << true << false << true;
}

void tst_MyGraphicsItem::hoverAndSelectionFrames()
{
    QFETCH(bool, hovered);
    QFETCH(bool, selected);
    QFETCH(bool, blue);
    QFETCH(bool, red);
    _view->showMapNode(_floor);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    MyGraphicsItem* item = _scene->itemOf(_camera);
    if (hovered) {
        QWidget* viewport = _view->graphicsView()->viewport();
        // From elsewhere first: a move to where the cursor already is reports nothing.
        QTest::mouseMove(viewport, _view->graphicsView()->mapFromScene(QPointF(300, -200)));
        QTest::mouseMove(viewport, _view->graphicsView()->mapFromScene(QPointF(0, 0)));
        QTRY_VERIFY(item->isHovered());
    }
    item->setSelected(selected);
    // Scene units are pixels: the icon frame lies at the icon rectangle.
    const QRectF source(-300, -150, 600, 300);
    const QImage image = _render(source);
    const QRect icon = item->iconRect().translated(300, 150).toRect();
    QCOMPARE(pixelsOnOutline(image, icon, QColor(51, 153, 255)) > 10, blue);
    QCOMPARE(pixelsOnOutline(image, icon, QColor(255, 0, 0)) > 10, red);
    // The other item carries no frame.
    const QRect dock = _scene->itemOf(_dock)->iconRect().translated(100, 250).toRect();
    QCOMPARE(pixelsOnOutline(image, dock, QColor(255, 0, 0)), 0);
    QCOMPARE(pixelsOnOutline(image, dock, QColor(51, 153, 255)), 0);
}

void tst_MyGraphicsItem::zoomedOutIconIsTheScaledIcon()
{
    _view->showMapNode(_floor);
    MyGraphicsItem* item = _scene->itemOf(_camera);
    const QRectF source(-300, -150, 600, 300);
    const QRect icon = item->iconRect().translated(300, 150).toRect();
    const QImage full = _render(source).copy(icon);

    // As the view draws at zoom level 0.
    QImage zoomed(480, 240, QImage::Format_ARGB32);
    zoomed.fill(Qt::white);
    QPainter painter(&zoomed);
    _scene->render(&painter, QRectF(zoomed.rect()), source);
    painter.end();
    const QRect device = QTransform::fromScale(0.8, 0.8).mapRect(QRectF(icon)).toRect();
    QCOMPARE(device.size(), QSize(20, 20));

    // The icon lands on its own pixels, as large as the scaled icon and alike to it.
    const QImage expected =
        full.scaled(device.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    qint64 difference = 0;
    for (int y = 0; y < device.height(); ++y) {
        for (int x = 0; x < device.width(); ++x) {
            const QColor a = zoomed.pixelColor(device.topLeft() + QPoint(x, y));
            const QColor b = expected.pixelColor(x, y);
            difference +=
                qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
        }
    }
    QVERIFY2(difference / (device.width() * device.height() * 3) < 16,
             qPrintable(QString::number(difference)));
    // Nothing of it spills to the left, where the item has nothing else to draw.
    for (int y = device.top(); y <= device.bottom(); ++y)
        QCOMPARE(zoomed.pixelColor(device.left() - 2, y), QColor(Qt::white));
}

void tst_MyGraphicsItem::hoverFollowsTheMouse()
{
    _view->showMapNode(_floor);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    MyGraphicsItem* item = _scene->itemOf(_camera);
    QWidget* viewport = _view->graphicsView()->viewport();
    QTest::mouseMove(viewport, _view->graphicsView()->mapFromScene(QPointF(300, -150)));
    QVERIFY(!item->isHovered());
    QTest::mouseMove(viewport, _view->graphicsView()->mapFromScene(QPointF(0, 0)));
    QTRY_VERIFY(item->isHovered());
    QTest::mouseMove(viewport, _view->graphicsView()->mapFromScene(QPointF(300, -200)));
    QTRY_VERIFY(!item->isHovered());
}

void tst_MyGraphicsItem::renameFollowsTheName()
{
    _view->showMapNode(_floor);
    MyGraphicsItem* item = _scene->itemOf(_camera);
    const QString longer = QStringLiteral("Gate and the whole yard");
    _camera->setData(EMapTreeNode::DisplayNameRole, longer);
    const int w = expectedWidth(_view.get(), QStringLiteral("Gateaandatheawholeayardaa"));
    QCOMPARE(item->boundingRect(), QRectF(-(w / 2), -12, w, 25));
    QCOMPARE(item->label(), longer);
    QCOMPARE(item->pos(), QPointF(0, 0));
    // Back to no name: the icon alone.
    _camera->setData(EMapTreeNode::DisplayNameRole, QString());
    QCOMPARE(item->boundingRect(), QRectF(-12, -12, 25, 25));
}

void tst_MyGraphicsItem::clickedOnNodeSelectsItem_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("preview") << 0;
    QTest::newRow("edit") << 1;
}

void tst_MyGraphicsItem::clickedOnNodeSelectsItem()
{
    QFETCH(int, state);
    _view->setState(ZN::StateType(state));
    _view->showMapNode(_floor);
    MyGraphicsItem* dock = _scene->itemOf(_dock);
    dock->setSelected(true);
    _camera->announceClick();
    QCOMPARE(_scene->selectedItems(), QList<QGraphicsItem*>({_scene->itemOf(_camera)}));
    _dock->announceClick();
    QCOMPARE(_scene->selectedItems(), QList<QGraphicsItem*>({dock}));
}

void tst_MyGraphicsItem::destroyedNodeIsNeverTouched()
{
    // A loose item whose node the tree destroys keeps a safe, empty face.
    auto loose = std::make_unique<MyGraphicsItem>(_view.get(), _dock);
    const QRectF bounds = loose->boundingRect();
    QVERIFY(znEMapTree()->deleteNode(_dock, false));
    flushDeletes();
    QVERIFY(!_dock);
    QVERIFY(!loose->node());
    QCOMPARE(loose->boundingRect(), bounds);
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.rect = bounds.toRect();
    loose->paint(&painter, &option, nullptr);
    painter.end();
    QCOMPARE(image.pixelColor(50, 50), QColor(Qt::white));
    // Rename and click reports for it go nowhere.
    loose->onNodeClicked();
    QVERIFY(!loose->isSelected());
}

void tst_MyGraphicsItem::hugeNameIsCutBeforeShaping()
{
    // The label is measured and laid out from a bounded prefix: a name of millions of
    // characters read from a file would otherwise be shaped whole for every showing and paint.
    const QString huge(20'000'000, QLatin1Char('x'));
    const int bounded =
        MyGraphicsItem::measuredWidth(_view->fontMetrics(), ZnText::displayPrefix(huge));
    QVERIFY(_camera->setData(EMapTreeNode::DisplayNameRole, huge));
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    {
        TestSupport::Watchdog watchdog(120000);
        _view->showMapNode(_floor);
        _view->graphicsView()->viewport()->repaint();
        // Renamed while shown.
        QVERIFY(_dock->setData(EMapTreeNode::DisplayNameRole, huge));
        _view->graphicsView()->viewport()->repaint();
    }
    for (EMapTreeNode* node : {_camera.data(), _dock.data()}) {
        MyGraphicsItem* item = _scene->itemOf(node);
        QVERIFY(item);
        QCOMPARE(int(item->boundingRect().width()), bounded);
        // The name itself is kept whole.
        QCOMPARE(item->label().size(), huge.size());
    }
}

QTEST_MAIN(tst_MyGraphicsItem)
#include "tst_mygraphicsitem.moc"
