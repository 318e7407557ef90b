// A picture map on the page: a fitted plan stays whole when the edit state's property panel
// narrows the view, and a map that only gets its plan by being shown asks nobody to save.
#include "pagefixture.h"

#include <customizemapview.h>
#include <mygraphicsview.h>

#include <QImage>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

// Whether the whole plan shows in the viewport, as large as it allows, and centred.
bool fittedAndCentred(MyGraphicsView* view)
{
    // Maps the scene rectangle through the viewport transform, so plan and room are both in
    // viewport pixels.
    const QRectF plan = view->viewportTransform().mapRect(view->sceneRect());
    // Half a pixel of slack on each side, so that rounding in the transform does not count as the
    // plan sticking out.
    const QRectF room = QRectF(view->viewport()->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    const QPointF offset = plan.center() - room.center();
    // A fit that keeps proportions fills one direction only, so either is enough: in an 800 by 600
    // viewport the room is 801 by 601, and a plan of 796 by 398 passes on width (796 >= 789)
    // though its height falls short of 589.
    return view->isFitted() && room.contains(plan) &&
           (plan.width() >= room.width() - 12 || plan.height() >= room.height() - 12) &&
           std::abs(offset.x()) <= 1.0 && std::abs(offset.y()) <= 1.0;
}

} // namespace

class tst_PagePlanView : public QObject
{
    Q_OBJECT

private slots:
    void editStateKeepsThePlanFitted();
    void showingAMapAsksNobodyToSave();
};

void tst_PagePlanView::editStateKeepsThePlanFitted()
{
    PageFixture f;
    QVERIFY(f.channelsRead);
    EMapTree* tree = znEMapTree();
    QImage image(3000, 1500, QImage::Format_RGB32);
    image.fill(QColor(180, 190, 200));
    const QString picture = f.dir.filePath(QStringLiteral("site.png"));
    QVERIFY(image.save(picture));
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, QStringLiteral("Site"));
    Pz::setFieldText(info.szImagePath, picture);
    EMapTreeNode* site = tree->createNode(info);
    QVERIFY(tree->addNewNodeTo(nullptr, site));
    // Stored before the page opens, so that leaving the edit state later finds no unsaved edits to
    // ask about.
    QVERIFY(tree->saveToDatabase());

    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    f.page->init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    f.page->switchMapView(site);
    auto* view = f.page->findChild<CustomizeMapView*>();
    QVERIFY(view && view->isVisible());
    MyGraphicsView* graphics = view->graphicsView();
    QVERIFY(fittedAndCentred(graphics));
    const int previewWidth = graphics->width();

    TestSupport::ModalGuard boxes;
    QTest::mouseClick(f.child<QPushButton>("editBtn"), Qt::LeftButton);
    auto* propertyBar = f.child<QWidget>("propertyBar");
    QVERIFY(propertyBar);
    QTRY_VERIFY(propertyBar->isVisible());
    // Polled because the layout follows the panel through the event loop; checking the fit before
    // the view has narrowed would only test the old size again.
    QTRY_VERIFY(graphics->width() < previewWidth);
    QVERIFY(fittedAndCentred(graphics));

    QTest::mouseClick(f.child<QPushButton>("previewBtn"), Qt::LeftButton);
    QTRY_COMPARE(graphics->width(), previewWidth);
    QVERIFY(fittedAndCentred(graphics));
    QCOMPARE(boxes.shown, 0);
}

void tst_PagePlanView::showingAMapAsksNobodyToSave()
{
    PageFixture f;
    QVERIFY(f.channelsRead);
    EMapTree* tree = znEMapTree();
    // The precondition of the test: with a plan rectangle already set, showing the map would have
    // nothing to fill in.
    QVERIFY(f.hq && f.hq->planRect().isNull());
    QVERIFY(!tree->_unsavedChanges);

    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    f.page->init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
    TestSupport::ModalGuard boxes;
    f.page->switchMapView(f.hq);
    // The switch alone has filled in the rectangle, and that must not count as an edit.
    QVERIFY(!f.hq->planRect().isNull());
    QVERIFY(!tree->_unsavedChanges);

    // Going back to preview is where unsaved edits raise the question, so the round trip through
    // the edit state would expose a wrongly set flag.
    QTest::mouseClick(f.child<QPushButton>("editBtn"), Qt::LeftButton);
    f.page->switchMapView(f.floor);
    QTest::mouseClick(f.child<QPushButton>("previewBtn"), Qt::LeftButton);
    QCOMPARE(boxes.shown, 0);
    QVERIFY(!f.child<QWidget>("btnLayoutFrame")->isVisible());
    // Closing the page is another point where unsaved edits could raise a question, hence the
    // second count.
    f.page->unInit(nullptr);
    QCOMPARE(boxes.shown, 0);
}

QTEST_MAIN(tst_PagePlanView)
#include "tst_pageplanview.moc"
