// The client window's tab widget: a page laying itself out again repaints only what moved.
#include <clienttabs.h>

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class tst_ClientTabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageRelayoutRepaintsOnlyWhatMoved();
    void tabBarAndSizeStillLaidOut();

private:
    ClientTabs* _tabs = nullptr;
    QLabel* _path = nullptr;
    QWidget* _map = nullptr;
};

void tst_ClientTabs::init()
{
    // A page as the map page is built: a breadcrumb above the map, which takes the rest.
    _tabs = new ClientTabs;
    auto page = new QWidget;
    auto layout = new QVBoxLayout(page);
    _path = new QLabel(QStringLiteral("Headquarters >"));
    _map = new QWidget;
    _map->setMinimumSize(400, 300);
    layout->addWidget(_path);
    layout->addWidget(_map, 1);
    layout->addStretch(0);
    _tabs->addTab(page, QStringLiteral("Map"));
    _tabs->resize(800, 600);
    _tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(_tabs));
}

void tst_ClientTabs::cleanup()
{
    delete _tabs;
    _tabs = nullptr;
}

void tst_ClientTabs::pageRelayoutRepaintsOnlyWhatMoved()
{
    const QRect mapBefore = _map->geometry();
    PaintCounter mapPaints(_map);
    PaintCounter pathPaints(_path);
    // A longer path: the breadcrumb's size hints change and its layout passes the request up.
    _path->setText(QStringLiteral("Campus > Site plan > Headquarters > Floor 1 >"));
    QTRY_VERIFY(pathPaints.count > 0);
    // The requests passed up to the tab widget, and the repaints they ask for, are posted
    // events: each pass delivers what the one before posted.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::sendPostedEvents();
    QCOMPARE(_map->geometry(), mapBefore);
    QCOMPARE(mapPaints.count, 0);
}

void tst_ClientTabs::tabBarAndSizeStillLaidOut()
{
    const int barWidth = _tabs->tabBar()->width();
    _tabs->setTabText(0, QStringLiteral("Electronic map of the whole site"));
    QTRY_VERIFY(_tabs->tabBar()->width() > barWidth);

    QWidget* page = _tabs->widget(0);
    const QSize pageBefore = page->size();
    _tabs->resize(900, 700);
    QTRY_COMPARE(page->size(), pageBefore + QSize(100, 100));
}

QTEST_MAIN(tst_ClientTabs)
#include "tst_clienttabs.moc"
