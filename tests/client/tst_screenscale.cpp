// The client's window on the screen it is given: it opens sized to the screen's free area, and
// every part of it (icons, compass, breadcrumb, map labels, tree, dialogs) grows by one factor
// on a 4K screen, whether the doubled skin or Qt's own scaling makes it, never both.
//
// The screen comes from outside: CTest runs this test once per screen (an offscreen screen
// configuration, maybe QT_SCALE_FACTOR) with ZN_TEST_SCREEN_FACTOR, the device pixels that one
// pixel of the default skin must cover there.
#include "clientready.h"

#include <clientwindow.h>
#include <sampledata.h>

#include <addcustomizedmapdlg.h>
#include <compassbar.h>
#include <customizemapview.h>
#include <emapmodel.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <leftbar.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <nodenavigationbar.h>
#include <nodenavigationbarbutton.h>
#include <paramsmgr.h>
#include <searchlineedit.h>
#include <skinmgr.h>
#include <skinstyle.h>
#include <testsupport.h>
#include <znelectronicmappage.h>

#include <QApplication>
#include <QFontInfo>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <cmath>
#include <memory>

namespace {

const bool s_clientReady = ClientReady::prepare();

const QString Headquarters = QStringLiteral("Headquarters");
const QString Camera = QStringLiteral("Camera 1");

// Device pixels of a length in a widget's logical pixels.
double devicePixels(const QWidget* widget, double logical)
{
    return logical * widget->devicePixelRatioF();
}

} // namespace

class tst_ScreenScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensSizedToTheScreen();
    void everyPartScalesByOneFactor_data();
    void everyPartScalesByOneFactor();
    void imagesCarryTheDevicePixels();
    void qtScalingIsNeverDoubled();

private:
    // A length of the default skin, as the screen must show it.
    double expected(int defaultPixels) const { return defaultPixels * _factor; }

    TestSupport::TempDir _dir;
    double _factor = 0;
    std::unique_ptr<ClientWindow> _window;
};

void tst_ScreenScale::initTestCase()
{
    QVERIFY(s_clientReady);
    QVERIFY(_dir.isValid());
    bool ok = false;
    _factor = qEnvironmentVariable("ZN_TEST_SCREEN_FACTOR").toDouble(&ok);
    QVERIFY2(ok && _factor > 0, "CTest gives ZN_TEST_SCREEN_FACTOR with the screen");
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir.databasePath());
    // As the client's main() does before it shows a window.
    znSkinMgr()->reload();
    SkinStyle::apply(qApp);
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create() && SampleData::seedIfEmpty(tree), qPrintable(tree->lastError()));

    _window = std::make_unique<ClientWindow>();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));

    // The sample floor plan, opened from the map tree as the operator opens it.
    auto leftBar = _window->page()->findChild<LeftBar*>();
    EMapTreeNode* map = tree->findNode(Headquarters, EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(leftBar && map);
    QTreeView* treeView = leftBar->mapTreeView();
    const QModelIndex index = leftBar->mapModel()->findIndexOfNode(map, QModelIndex());
    QVERIFY(index.isValid());
    treeView->scrollTo(index);
    QTest::mouseClick(treeView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      treeView->visualRect(index).center());
    auto view = _window->page()->findChild<CustomizeMapView*>();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && view->mapNode() == map, 10000);
}

void tst_ScreenScale::cleanupTestCase()
{
    _window.reset();
    znParamsMgr()->clearOverrides();
    znSkinMgr()->reload();
}

void tst_ScreenScale::opensSizedToTheScreen()
{
    const QRect free = _window->screen()->availableGeometry();
    const QRect window = _window->geometry();
    // Four fifths of the free area each way, centred on it.
    QVERIFY2(std::abs(window.width() - free.width() * 0.8) <= 1 &&
                 std::abs(window.height() - free.height() * 0.8) <= 1,
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(window.width())
                            .arg(window.height())
                            .arg(free.width())
                            .arg(free.height())));
    QVERIFY(std::abs(window.center().x() - free.center().x()) <= 1);
    QVERIFY(std::abs(window.center().y() - free.center().y()) <= 1);
    // The map keeps most of the window: the panels beside it are of the skin's size.
    auto view = _window->page()->findChild<CustomizeMapView*>();
    QVERIFY2(view->width() > window.width() / 2, qPrintable(QString::number(view->width())));
}

void tst_ScreenScale::everyPartScalesByOneFactor_data()
{
    QTest::addColumn<QString>("part");
    // Sizes in pixels of the default skin.
    QTest::addColumn<int>("defaultPixels");
    // The pad's 86 pixels and the padding of the sheet's push buttons.
    QTest::newRow("compass") << "compass" << 110;
    QTest::newRow("toolbar button") << "toolbar button" << 30;
    QTest::newRow("tab icon") << "tab icon" << 16;
    QTest::newRow("tree row") << "tree row" << 28;
    QTest::newRow("tree margin") << "tree margin" << 20;
    // Left to the platform's style.
    QTest::newRow("tree indentation") << "tree indentation" << 20;
    QTest::newRow("search icon") << "search icon" << 16;
    // 12 points at the screens' 96 dots an inch.
    QTest::newRow("breadcrumb text") << "breadcrumb text" << 16;
    QTest::newRow("map label text") << "map label text" << 12;
    QTest::newRow("map icon") << "map icon" << 25;
    QTest::newRow("map label offset") << "map label offset" << 27;
    QTest::newRow("dialog") << "dialog" << 300;
}

void tst_ScreenScale::everyPartScalesByOneFactor()
{
    QFETCH(QString, part);
    QFETCH(int, defaultPixels);
    ZnElectronicMapPage* page = _window->page();
    auto view = page->findChild<CustomizeMapView*>();
    MyGraphicsView* mapView = view->graphicsView();
    MyGraphicsItem* item = nullptr;
    for (QGraphicsItem* graphicsItem : view->scene()->items()) {
        auto candidate = qgraphicsitem_cast<MyGraphicsItem*>(graphicsItem);
        if (candidate && candidate->label() == Camera)
            item = candidate;
    }
    QVERIFY(item);
    auto breadcrumb = page->findChild<NodeNavigationBar*>();
    QVERIFY(!breadcrumb->buttons().isEmpty());
    // Buttons added to a shown bar show, and take their style, from the event loop.
    QTRY_VERIFY(breadcrumb->buttons().first()->isVisible());

    double measured = 0;
    if (part == QLatin1String("compass")) {
        QWidget* compass = view->compassBar()->findChild<QPushButton*>(QStringLiteral("compass"));
        measured = devicePixels(compass, compass->width());
    } else if (part == QLatin1String("toolbar button")) {
        auto edit = page->findChild<QPushButton*>(QStringLiteral("editBtn"));
        measured = devicePixels(edit, edit->width());
    } else if (part == QLatin1String("tab icon")) {
        auto tabs = _window->findChild<QTabWidget*>();
        measured = devicePixels(tabs, tabs->iconSize().width());
    } else if (part == QLatin1String("tree row")) {
        QTreeView* tree = page->findChild<LeftBar*>()->mapTreeView();
        measured = devicePixels(tree, tree->visualRect(tree->model()->index(0, 0)).height());
    } else if (part == QLatin1String("tree margin")) {
        // From the left edge of the left bar's page.
        QTreeView* tree = page->findChild<LeftBar*>()->mapTreeView();
        measured = devicePixels(tree, tree->x());
    } else if (part == QLatin1String("tree indentation")) {
        QTreeView* tree = page->findChild<LeftBar*>()->mapTreeView();
        measured = devicePixels(tree, tree->indentation());
    } else if (part == QLatin1String("search icon")) {
        auto search = page->findChild<SearchLineEdit*>();
        measured = devicePixels(
            search, search->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, search));
    } else if (part == QLatin1String("breadcrumb text")) {
        NodeNavigationBarButton* button = breadcrumb->buttons().first();
        measured = devicePixels(button, QFontInfo(button->font()).pixelSize());
    } else if (part == QLatin1String("map label text")) {
        measured = devicePixels(mapView, QFontInfo(mapView->font()).pixelSize());
    } else if (part == QLatin1String("map icon")) {
        // On the screen: items keep their size there at every zoom.
        measured = devicePixels(mapView, item->iconRect().width() * mapView->transform().m11());
    } else if (part == QLatin1String("map label offset")) {
        measured = devicePixels(mapView, (item->labelRect().left() - item->iconRect().left()) *
                                             mapView->transform().m11());
    } else if (part == QLatin1String("dialog")) {
        AddCustomizedMapDlg dialog(_window.get());
        measured = devicePixels(_window.get(), dialog.width());
    }
    QCOMPARE(measured, expected(defaultPixels));
}

void tst_ScreenScale::imagesCarryTheDevicePixels()
{
    // Drawn from as many pixels as they cover on the screen, never enlarged from fewer.
    for (const auto& [group, file, defaultPixels] :
         {std::make_tuple("MainFrame", "emap.png", 24), std::make_tuple("EMap", "channel.png", 25),
          std::make_tuple("EMap", "compass.png", 86)}) {
        const QPixmap pixmap = znSkinMgr()->getPixmap(QLatin1String(group), QLatin1String(file));
        QVERIFY2(!pixmap.isNull(), file);
        const double onScreen = pixmap.deviceIndependentSize().width() * qApp->devicePixelRatio();
        QCOMPARE(onScreen, expected(defaultPixels));
        QCOMPARE(double(pixmap.width()), onScreen);
    }
    // The tab shows the page's icon at that size.
    auto tabs = _window->findChild<QTabWidget*>();
    const QPixmap icon = tabs->tabIcon(0).pixmap(tabs->iconSize(), qApp->devicePixelRatio());
    QCOMPARE(double(icon.width()), expected(16));
}

void tst_ScreenScale::qtScalingIsNeverDoubled()
{
    if (qApp->devicePixelRatio() <= 1.0)
        QSKIP("Qt does not scale this screen");
    // Even asked for by the settings, the doubled skin stays off while Qt scales.
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), true);
    znSkinMgr()->reload();
    QVERIFY(!znSkinMgr()->b4kScreen());
    QCOMPARE(znSkinMgr()->scale(), 1);
    QCOMPARE(znSkinMgr()->imageRatio(), 2);
    QVERIFY(znSkinMgr()->styleSheet().contains(QStringLiteral("font-size: 12px")));
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), QVariant());
    znSkinMgr()->reload();
}

QTEST_MAIN(tst_ScreenScale)
#include "tst_screenscale.moc"
