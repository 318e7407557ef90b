// Labels measured many at once, on other threads as well: the widths equal those measured one
// by one on the GUI thread, whatever the script, font or load of the thread pool, and a large
// map's items get the geometry they would measure for themselves.
#include "../platform/znlogic/treefixture.h"

#include <customizemapview.h>
#include <mapitempixmaps.h>
#include <maplabelwidths.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>
#include <zntext.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <vector>

using namespace TreeFixture;

namespace {

// Enough labels for every thread of the pool to take some.
constexpr int Many = 3 * MapLabelWidths::ParallelFrom;

// The pattern needs a %1, which takes the index: "Camera %1" with 3 gives "Camera 0", "Camera 1"
// and "Camera 2". Since the texts differ, widths returned in the wrong order can show up, as
// between "Camera 9" and "Camera 10".
std::vector<QString> textsOf(const QString& pattern, int count)
{
    std::vector<QString> texts;
    texts.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        texts.push_back(pattern.arg(i));
    return texts;
}

// Sets properties besides the family that change a width, so losing one on the way to another
// thread shows. Where the family is not installed Qt substitutes another, and the comparison still
// holds because both sides use the same font.
QFont styledFont()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(17.5);
    font.setBold(true);
    font.setItalic(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

// Sized in pixels, so its point size reads -1; a copy of the font made from family and point size
// would measure differently.
QFont pixelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(23);
    font.setKerning(false);
    return font;
}

// Holds every thread of the global pool until released, as other work of the process may.
class BusyPool
{
public:
    // Returns once as many jobs as the pool has threads are running, each blocked on _release. The
    // pool has to be idle beforehand: a thread kept by other work would leave the constructor
    // waiting for it.
    BusyPool()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        for (int i = 0; i < pool->maxThreadCount(); ++i) {
            // The job uses the semaphores through this, so the object must outlive every job it
            // started.
            pool->start([this] {
                _started.release();
                _release.acquire();
            });
        }
        // Waits for all the jobs to have begun; start() alone may return before a thread has
        // picked its job up.
        _started.acquire(pool->maxThreadCount());
    }
    // Lets all the jobs go, then waits for the pool to empty before the semaphores are destroyed.
    // The thread limit must be the same as in the constructor, or some jobs would stay blocked and
    // waitForDone() would not return.
    ~BusyPool()
    {
        _release.release(QThreadPool::globalInstance()->maxThreadCount());
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    QSemaphore _started;
    QSemaphore _release;
};

// A move with no button held, which the view takes as hovering and not as a drag.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos)
{
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_MapLabelWidths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sameAsOneByOne_data();
    void sameAsOneByOne();
    void measuresWhileThePoolIsBusy();
    void largeMapItemsMeasureAsAlone_data();
    void largeMapItemsMeasureAsAlone();
    void renamedGroupedItemShowsItsNewLabelWhenZoomedIn();

private:
    void _fillMap(int count, const QString& pattern);
    // Every item's rectangle against the one its label measures on its own with the view's
    // font.
    void _compareWithOneByOne();

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<CustomizeMapView> _view;
    // Belongs to _view and dangles once cleanup() has destroyed it, until init() sets it again.
    MyGraphicsScene* _scene = nullptr;
    QPointer<EMapTreeNode> _map;
};

// Leaves the view hidden and without a map: the tests first fill the map and may change the view's
// font, then show both.
void tst_MapLabelWidths::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    _map = addMap(*tree, nullptr, QStringLiteral("Site plan"));
    QVERIFY(_map);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _scene = _view->scene();
}

// The view goes before the tree's leftovers, the settings and the directory that it was working
// with.
void tst_MapLabelWidths::cleanup()
{
    _view.reset();
    _recorder.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

// Fills 80 columns 9.5 units apart, in rows 12 units apart: item 85 is in column 5 of row 1, at
// (-332.5, -208). Tests pick children by this index, so the order of adding matters.
void tst_MapLabelWidths::_fillMap(int count, const QString& pattern)
{
    // A dense grid over the plan's middle, so that the fitted plan groups most items.
    for (int i = 0; i < count; ++i) {
        const QPointF pos(-380 + (i % 80) * 9.5, -220 + (i / 80) * 12.0);
        QVERIFY(
            addChannel(*znEMapTree(), _map, QStringLiteral("cam-%1").arg(i), pattern.arg(i), pos));
    }
}

// Works out each rectangle again from the node's name, cut by displayPrefix(), and the view's
// current font. A failed check returns from this helper alone, so a caller with more to do must
// ask currentTestFailed().
void tst_MapLabelWidths::_compareWithOneByOne()
{
    const QFontMetrics metrics = _view->fontMetrics();
    int compared = 0;
    for (EMapTreeNode* child : _map->childs(false)) {
        const MyGraphicsItem* item = _scene->itemOf(child);
        QVERIFY(item);
        const int w = MyGraphicsItem::measuredWidth(metrics, ZnText::displayPrefix(child->name()));
        // The half is an integer division: a width of 101 starts at -50, and the rectangle reaches
        // one unit further to the right.
        if (item->itemRect() != QRectF(-(w / 2), -12, w, 25))
            QFAIL(qPrintable(QStringLiteral("%1: %2 wide, %3 measured alone")
                                 .arg(child->name())
                                 .arg(item->itemRect().width())
                                 .arg(w)));
        ++compared;
    }
    QCOMPARE(compared, _map->childs(false).size());
}

// The row of ten texts is for the caller measuring alone; the others have three times
// ParallelFrom. The patterns are ones whose width is not simply a sum over characters.
void tst_MapLabelWidths::sameAsOneByOne_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("count");
    const QFont plain = QApplication::font();
    QTest::newRow("few, measured by the caller") << plain << QStringLiteral("Camera %1") << 10;
    QTest::newRow("latin") << plain << QStringLiteral("Camera %1 on floor 4") << Many;
    // Spaces at both ends count towards the width; a text trimmed on the way would come out
    // narrower.
    QTest::newRow("spaces") << plain << QStringLiteral("  %1   ") << Many;
    QTest::newRow("chinese") << plain << QStringLiteral("北门摄像机 %1 号") << Many;
    QTest::newRow("arabic and latin") << plain << QStringLiteral("كاميرا البوابة %1 Gate") << Many;
    // Each mark joins the letter before it, so two characters take the room of one.
    QTest::newRow("combining marks") << plain << QStringLiteral("Cafe\u0301 n\u0303 %1") << Many;
    // The camera sign lies outside the basic plane and takes two QChars, which must not be
    // measured apart.
    QTest::newRow("emoji") << plain << QStringLiteral("Gate %1 \U0001F4F7") << Many;
    QTest::newRow("long") << plain << QString(300, QLatin1Char('W')) + QStringLiteral("%1") << Many;
    // Pairs such as AV move closer together with kerning, which this font leaves on and the next
    // row's turns off.
    QTest::newRow("styled font") << styledFont() << QStringLiteral("AVAWAY To %1 fi") << Many;
    QTest::newRow("pixel font without kerning")
        << pixelFont() << QStringLiteral("AVAWAY To %1 fi") << Many;
}

// The reference is textWidth() called for each text here on the GUI thread; measure() must return
// one width per text, in the order of the texts.
void tst_MapLabelWidths::sameAsOneByOne()
{
    QFETCH(QFont, font);
    QFETCH(QString, pattern);
    QFETCH(int, count);

    const std::vector<QString> texts = textsOf(pattern, count);
    const std::vector<int> widths = MapLabelWidths::measure(font, texts);
    QCOMPARE(widths.size(), texts.size());
    const QFontMetrics metrics(font);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (widths[i] != MyGraphicsItem::textWidth(metrics, texts[i]))
            QFAIL(qPrintable(QStringLiteral("%1: %2, alone %3")
                                 .arg(texts[i])
                                 .arg(widths[i])
                                 .arg(MyGraphicsItem::textWidth(metrics, texts[i]))));
    }
    // Measured again, by threads that have measured before.
    QCOMPARE(MapLabelWidths::measure(font, texts), widths);
}

void tst_MapLabelWidths::measuresWhileThePoolIsBusy()
{
    // No thread is free: the caller measures everything itself rather than wait for one.
    const std::vector<QString> texts = textsOf(QStringLiteral("Camera %1"), Many);
    std::vector<int> widths;
    {
        // Holds the pool until the end of this block, so its threads come free only after
        // measure() has returned. If measure() waited for one of them, the test would hang here.
        const BusyPool busy;
        widths = MapLabelWidths::measure(QApplication::font(), texts);
    }
    const QFontMetrics metrics(QApplication::font());
    QCOMPARE(widths.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        QCOMPARE(widths[i], MyGraphicsItem::textWidth(metrics, texts[i]));
}

// A default QFont stands for leaving the view's font alone; the test compares with it before
// calling setFont().
void tst_MapLabelWidths::largeMapItemsMeasureAsAlone_data()
{
    QTest::addColumn<QFont>("font");
    QTest::newRow("the view's own font") << QFont();
    QTest::newRow("a larger font on the view") << styledFont();
}

void tst_MapLabelWidths::largeMapItemsMeasureAsAlone()
{
    QFETCH(QFont, font);

    // Some without a name and one too long to be measured whole, among many.
    _fillMap(MapLabelWidths::ParallelFrom + 400, QStringLiteral("Camera %1"));
    _map->childs(false).at(7)->setData(EMapTreeNode::DisplayNameRole, QString());
    // Three times the display limit, so the item has to measure the shortened text, as
    // _compareWithOneByOne() does.
    _map->childs(false).at(8)->setData(EMapTreeNode::DisplayNameRole,
                                       QString(ZnText::DisplayLimit * 3, QLatin1Char('m')));
    // Set before the map is shown, so the first measurement has to use the view's font rather than
    // the application's.
    if (font != QFont())
        _view->setFont(font);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    _view->showMapNode(_map);
    _compareWithOneByOne();
    // A failure inside the helper does not end this function; without this check the second half
    // would run on and report again.
    if (QTest::currentTestFailed())
        return;

    // Another font: the next showing measures every label again with it.
    QFont other = _view->font();
    // Relies on a font sized in points; one sized in pixels would give -1 here and end up at 2.
    other.setPointSizeF(other.pointSizeF() + 3);
    _view->setFont(other);
    EMapTreeNode* elsewhere = addMap(*znEMapTree(), nullptr, QStringLiteral("Elsewhere"));
    // Leaves for an empty map, so that coming back shows the large one anew, with the new font.
    _view->showMapNode(elsewhere);
    _view->showMapNode(_map);
    _compareWithOneByOne();
}

void tst_MapLabelWidths::renamedGroupedItemShowsItsNewLabelWhenZoomedIn()
{
    _fillMap(MapLabelWidths::ParallelFrom + 400, QStringLiteral("Camera %1"));
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    _view->showMapNode(_map);
    // The middle item of the grid, hidden behind a badge on the whole plan.
    EMapTreeNode* node = _map->childs(false).at(40 + 80 * 12);
    // Index 1000 is column 40 of row 12, at (0, -76). The map needs at least 1001 children for it,
    // so ParallelFrom must not drop below 601.
    MyGraphicsItem* item = _scene->itemOf(node);
    QVERIFY(item);
    QVERIFY(_scene->badgeOf(item));
    const QString name = QStringLiteral("North loading dock, the second camera from the gate");
    // Renamed while hidden behind its badge: the label changes at once, and the rectangle checked
    // after zooming in must be that of the new name.
    node->setData(EMapTreeNode::DisplayNameRole, name);
    QCOMPARE(item->label(), name);

    MyGraphicsView* graphicsView = _view->graphicsView();
    QWidget* viewport = graphicsView->viewport();
    // Stops at the last level. The limit of 40 notches keeps the loop finite should the wheel have
    // no effect, and the check after it then fails.
    for (int i = 0; i < 40 && graphicsView->zoom() < graphicsView->maxZoom(); ++i)
        TestSupport::wheel(viewport, 1);
    QCOMPARE(graphicsView->zoom(), graphicsView->maxZoom());
    // Zooming need not keep this item in view, and both the hover and the grabbed picture need it
    // there.
    graphicsView->centerOn(item->pos());
    QVERIFY(!_scene->badgeOf(item));
    QVERIFY(item->isVisible());
    const int w = MyGraphicsItem::measuredWidth(_view->fontMetrics(), name);
    QCOMPARE(item->itemRect(), QRectF(-(w / 2), -12, w, 25));

    // Its long label covers its neighbours: it shows on hover, whole, and goes without a
    // trace when the pointer leaves.
    QVERIFY(!item->isLabelShown());
    // The reference picture without hover: the hovered one is compared with it pixel by pixel, and
    // the last one must equal it.
    const QImage before = viewport->grab().toImage();
    const QPoint icon = graphicsView->mapFromScene(item->mapToScene(item->iconRect().center()));
    sendMouse(viewport, QEvent::MouseMove, icon);
    QTRY_VERIFY(item->isHovered());
    QImage hovered;
    // Hovering alone does not prove that anything was drawn, so this waits for a picture that
    // differs and keeps it for the count.
    QTRY_VERIFY((hovered = viewport->grab().toImage()) != before);
    // What it draws: icon and label as they show at this scale, the label's halo around it.
    const int margin = MapItemPixmaps::HaloMargin + 1;
    // Icon and label together, widened by the halo and one more pixel for rounding.
    const QRect drawn =
        graphicsView->mapFromScene(item->mapRectToScene(item->iconRect() | item->labelRect()))
            .boundingRect()
            .adjusted(-margin, -margin, margin, margin);
    const QRect labelEnd =
        graphicsView->mapFromScene(item->mapRectToScene(item->labelRect())).boundingRect();
    // Parts beyond the viewport are missing from the picture, and changes there would go
    // uncounted.
    QVERIFY(viewport->rect().contains(drawn));
    // No pixel outside may change, and the last quarter of the label must. For a label 400 pixels
    // wide starting at x = 100, that is the part past x = 400, which would stay empty if the
    // drawing were cut at the old name's width.
    int changedOutside = 0;
    int changedAtTheEnd = 0;
    for (int y = 0; y < hovered.height(); ++y) {
        for (int x = 0; x < hovered.width(); ++x) {
            if (hovered.pixel(x, y) == before.pixel(x, y))
                continue;
            if (!drawn.contains(x, y))
                ++changedOutside;
            else if (x > labelEnd.left() + labelEnd.width() * 3 / 4 && labelEnd.contains(x, y))
                ++changedAtTheEnd;
        }
    }
    QCOMPARE(changedOutside, 0);
    QVERIFY(changedAtTheEnd > 20);
    // Moves the pointer to the viewport's corner, away from the item in its centre, so that the
    // hover ends.
    sendMouse(viewport, QEvent::MouseMove, QPoint(2, 2));
    QTRY_VERIFY(!item->isHovered());
    QTRY_COMPARE(viewport->grab().toImage(), before);
}

// Fonts and their metrics need the application object, which this main() creates before any test
// runs.
QTEST_MAIN(tst_MapLabelWidths)
#include "tst_maplabelwidths.moc"
