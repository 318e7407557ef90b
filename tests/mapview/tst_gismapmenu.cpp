// The context menu of a GIS map on the real GIS page, opened with a real right click on the
// web view: the entries of markers and of the map beside them in each state, and what
// choosing them does.
#include "../platform/znlogic/treefixture.h"
#include "gispagesupport.h"

#include <addcustomizedmapdlg.h>
#include <contextmenutest.h>
#include <customizemapnodepropertywidget.h>
#include <emaptree.h>
#include <gismapview.h>
#include <gispagetest.h>
#include <modalanswers.h>
#include <mywebview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace TreeFixture;
using namespace ContextMenuTest;

namespace {

using GisPageSupport::s_webEngineReady;

QVariant js(GisMapView* view, const QString& script)
{
    return GisPageSupport::runScript(view, script);
}

// Wraps the text in double quotes without escaping, so it suits guids but not text that holds
// quotes, backslashes or line breaks.
QString quotedJs(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Each test builds a small map tree in a temporary database, shows it in a GisMapView and
// right-clicks a marker or the bare map. A menu runs its own event loop, so the callback that
// answers it must be in place before the click. Results are read from the tree, the recorded
// notifications, the popup count and the page's script.
class tst_GisMapMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesOffered_data();
    void entriesOffered();
    void entryChosen_data();
    void entryChosen();
    void nodeGoneWhileMenuOpen_data();
    void nodeGoneWhileMenuOpen();

private:
    void _showAndWait();
    EMapTreeNode* _target(const QString& name) const;
    // Where the page shows name's marker, or an empty spot of the map for "background".
    QPoint _pointOf(const QString& name);
    // Right-clicks at name's point; the menu shown, if any, gets choice (empty: Esc). Returns
    // the entries shown (empty when no menu opened). Without expectMenu the wait for one that
    // must not come is short.
    QStringList _rightClick(const QString& name, const QString& choice, bool expectMenu = true);

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<GisMapView> _view;
    // These turn null when the tree deletes the node, which lets tests check that a node survived.
    QPointer<EMapTreeNode> _map;
    QPointer<EMapTreeNode> _cam;
    QPointer<EMapTreeNode> _region;
};

void tst_GisMapMenu::init()
{
    QVERIFY(s_webEngineReady);
    _dir = std::make_unique<TestSupport::TempDir>();
    // The override must be in place before create(), so that the tree is made with the temporary
    // database path.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY(znEMapTree()->create());
    _map = addGisMap(*znEMapTree(), QStringLiteral("Campus"), 113.264385, 23.129112, 12);
    // The camera lies north-east of the map's centre and the region south-west of it, so the two
    // markers are apart and a click on one does not hit the other.
    _cam = addChannel(*znEMapTree(), _map, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                      QPointF(113.27, 23.13));
    _region =
        addMap(*znEMapTree(), _map, QStringLiteral("Store"), QString(), QPointF(113.26, 23.12));
    QVERIFY(_map && _cam && _region);
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<GisMapView>();
    // Installed before any map is shown, since the tests query the page as soon as it reports its
    // items.
    GisPageTest::installTestScript(_view->webView()->page());
    // A fixed size keeps the background point predictable: with a web view 800 wide it is 700,
    // 100.
    _view->resize(800, 600);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
}

void tst_GisMapMenu::cleanup()
{
    PreviewVideoWnd::clearPopupWnds();
    // The view goes before the tree is created anew, so it never holds nodes of a tree that has
    // been replaced.
    _view.reset();
    _recorder.reset();
    znEMapTree()->create();
    flushDeletes();
    // Comes last, so the create() above still runs with the temporary path and not with the
    // configured one.
    znParamsMgr()->clearOverrides();
}

// Call after setState. The three waits cover the drawn items, the script channel and the widget
// that takes the mouse events, all of which a right click depends on.
void tst_GisMapMenu::_showAndWait()
{
    _view->showMapNode(_map);
    QTRY_VERIFY_WITH_TIMEOUT(_view->webView()->itemsShown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(js(_view.get(), QStringLiteral("znGis.channelReady()")).toBool(),
                             30000);
    // The web view's focus proxy is the widget that receives input, and it can be missing until
    // the page has been set up.
    QTRY_VERIFY(_view->webView()->focusProxy());
}

// Returns null for "background" and for any other name; callers take null to mean the map itself.
EMapTreeNode* tst_GisMapMenu::_target(const QString& name) const
{
    if (name == QLatin1String("camera"))
        return _cam;
    if (name == QLatin1String("hot region"))
        return _region;
    return nullptr;
}

QPoint tst_GisMapMenu::_pointOf(const QString& name)
{
    if (EMapTreeNode* node = _target(name))
        return GisPageTest::markerPoint(_view->webView()->page(), node->guid());
    // The top right, far from both markers near the centre.
    return QPoint(_view->webView()->width() - 100, 100);
}

QStringList tst_GisMapMenu::_rightClick(const QString& name, const QString& choice, bool expectMenu)
{
    const QPoint at = _pointOf(name);
    // A point outside the view means that there is nothing to click. The empty result then looks
    // like "no menu", so the warning tells the two apart in the log.
    if (!_view->webView()->rect().contains(at)) {
        qWarning("no marker for %s", qPrintable(name));
        return {};
    }
    // The callback shares ownership of both values, so they stay valid for as long as the timer
    // keeps it.
    auto shown = std::make_shared<QStringList>();
    auto answered = std::make_shared<bool>(false);
    // Set up before the click, because the menu's own loop may already be running by the time
    // control returns here.
    const QPointer<QTimer> watch = whenMenuShown([shown, answered, choice](QMenu* menu) {
        *shown = entryTexts(menu);
        *answered = true;
        // The entries are read first, since choosing one closes the menu.
        choose(menu, choice);
    });
    rightClick(_view->webView()->focusProxy(), at);
    // The page's report comes through the channel: wait for it, then for the menu's loop.
    js(_view.get(), QStringLiteral("1"));
    // When no menu is expected the full wait would be spent on every such row, so one second has
    // to do.
    if (!QTest::qWaitFor([&] { return *answered; }, expectMenu ? 10000 : 1000)) {
        // Stops the watch, so it cannot answer a menu opened later. If the timer is already gone
        // the pointer is null and the delete does nothing.
        delete watch.data();
        return {};
    }
    if (!QTest::qWaitFor([] { return !shownMenu(); }, 10000))
        qWarning("the menu is still open");
    return *shown;
}

void tst_GisMapMenu::entriesOffered_data()
{
    addItemEntryRows();
    // An empty list means that no menu may open at all, not that an empty one is shown.
    QTest::newRow("background, preview") << "background" << int(ZN::STATE_PREVIEW) << QStringList();
    QTest::newRow("background, edit") << "background" << int(ZN::STATE_EDIT)
                                      << QStringList{QStringLiteral("Add hot region here...")};
}

void tst_GisMapMenu::entriesOffered()
{
    QFETCH(QString, target);
    QFETCH(int, state);
    QFETCH(QStringList, entries);
    _view->setState(ZN::StateType(state));
    _showAndWait();
    // Cleared after the map is shown, so notifications sent while loading are not counted against
    // the menu.
    _recorder->clear();
    // Esc closes the menu: nothing happens.
    QCOMPARE(_rightClick(target, QString(), !entries.isEmpty()), entries);
    QCOMPARE(_recorder->entries.size(), 0);
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    // Both pointers would be null if closing the menu had deleted the nodes.
    QVERIFY(_cam && _region);
    // Never the engine's own menu.
    QVERIFY(!shownMenu());
}

void tst_GisMapMenu::entryChosen_data()
{
    addChoiceColumns();
    QTest::newRow("live video") << "camera" << int(ZN::STATE_PREVIEW) << "Live video";
    QTest::newRow("open map") << "hot region" << int(ZN::STATE_PREVIEW) << "Open map";
    QTest::newRow("properties") << "hot region" << int(ZN::STATE_EDIT) << "Properties";
    QTest::newRow("rename") << "camera" << int(ZN::STATE_EDIT) << "Rename...";
    QTest::newRow("delete") << "camera" << int(ZN::STATE_EDIT) << "Delete";
    QTest::newRow("add hot region")
        << "background" << int(ZN::STATE_EDIT) << "Add hot region here...";
}

void tst_GisMapMenu::entryChosen()
{
    QFETCH(QString, target);
    QFETCH(int, state);
    QFETCH(QString, entry);
    _view->setState(ZN::StateType(state));
    _showAndWait();
    QPointer<EMapTreeNode> node = _target(target);
    // Taken now because the "Delete" row destroys the node, and the guid is still needed to look
    // for it afterwards. It stays empty for the background.
    const QString guid = node ? node->guid() : QString();
    // Answers are queued before the click: a modal dialog blocks in its own loop, so nothing after
    // the click could fill it in.
    TestSupport::ModalAnswers answers;
    if (entry == QLatin1String("Rename...")) {
        answers.expect([](QDialog* dlg) {
            auto* edit = dlg->findChild<QLineEdit*>();
            // Selects the old name, so that typing replaces "Gate" instead of adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("North gate"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
    } else if (entry == QLatin1String("Add hot region here...")) {
        answers.expect([](QDialog* dlg) {
            auto* form = qobject_cast<AddCustomizedMapDlg*>(dlg);
            QVERIFY(form);
            QTest::keyClicks(form->propertyWidget()->lineEdit(0), QStringLiteral("Annex"));
            TestSupport::ModalAnswers::click(form, QStringLiteral("Add"));
        });
    }
    const int children = _map->childs(false).size();
    _recorder->clear();

    QVERIFY(!_rightClick(target, entry).isEmpty());
    // Waits until each queued dialog has been answered. Rows that queue nothing pass at once, and
    // the next check makes sure that no dialog turned up for them.
    QTRY_COMPARE(answers.pending(), 0);
    QVERIFY(!answers.takeShown().contains(QStringLiteral("<unexpected dialog>")));

    if (entry == QLatin1String("Live video")) {
        QTRY_COMPARE(PreviewVideoWnd::popupCount(), 1);
    } else if (entry == QLatin1String("Open map")) {
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), 1);
        // Compares addresses only: the last notification must carry the very node that was
        // clicked.
        QCOMPARE(_recorder->entries.last().data, static_cast<const void*>(node.data()));
    } else if (entry == QLatin1String("Properties")) {
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 1);
        QCOMPARE(_recorder->entries.last().data, static_cast<const void*>(node.data()));
        QCOMPARE(js(_view.get(), QStringLiteral("znGis.selected()")).toString(), guid);
    } else if (entry == QLatin1String("Rename...")) {
        QCOMPARE(node->name(), QStringLiteral("North gate"));
        // The tree has the new name at once, but the label on the page follows asynchronously, so
        // only the label is waited for.
        QTRY_COMPARE(
            js(_view.get(), QStringLiteral("znGis.labelOf(%1)").arg(quotedJs(guid))).toString(),
            QStringLiteral("North gate"));
    } else if (entry == QLatin1String("Delete")) {
        // Searches by the saved guid, as the node pointer can no longer be used for this.
        QTRY_VERIFY(!znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr));
        QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_DELETED), 1);
        QVERIFY(
            !js(_view.get(), QStringLiteral("znGis.markerShown(%1)").arg(quotedJs(guid))).toBool());
        QVERIFY(_region);
    } else if (entry == QLatin1String("Add hot region here...")) {
        // The map starts with two children, the camera and the region, so the count goes from 2 to
        // 3.
        QTRY_COMPARE(_map->childs(false).size(), children + 1);
        EMapTreeNode* added = _map->childs(false).last();
        QCOMPARE(added->kind(), int(EMapTreeNode::KindHotRegion));
        QCOMPARE(added->name(), QStringLiteral("Annex"));
        QTRY_VERIFY(
            js(_view.get(), QStringLiteral("znGis.markerShown(%1)").arg(quotedJs(added->guid())))
                .toBool());
        // North-east of the centre, where the operator pointed.
        QVERIFY(added->position().x() > _map->position().x());
        // The click at 700, 100 is right of and above the middle of an 800 by 600 view. Latitude
        // grows upwards while y grows downwards, so both coordinates must exceed the centre's.
        QVERIFY(added->position().y() > _map->position().y());
    }
    if (entry != QLatin1String("Live video"))
        QCOMPARE(PreviewVideoWnd::popupCount(), 0);
}

void tst_GisMapMenu::nodeGoneWhileMenuOpen_data()
{
    addNodeChoiceRows();
}

void tst_GisMapMenu::nodeGoneWhileMenuOpen()
{
    QFETCH(QString, target);
    QFETCH(int, state);
    QFETCH(QString, entry);
    _view->setState(ZN::StateType(state));
    _showAndWait();
    // A QPointer, so that the deletion inside the menu callback leaves null here and not a
    // dangling pointer.
    QPointer<EMapTreeNode> node = _target(target);
    const QPoint at = _pointOf(target);
    TestSupport::ModalGuard noDialog;
    bool answered = false;
    // Deletes the node while its menu is open and only then chooses the entry. That order is the
    // point of the test: the entry must cope with a target that has gone since the menu was built.
    const QPointer<QTimer> watch = whenMenuShown([node, entry, &answered](QMenu* menu) {
        // Another workstation's save deleted it meanwhile.
        znEMapTree()->deleteNode(node, false);
        answered = true;
        choose(menu, entry);
    });
    _recorder->clear();
    rightClick(_view->webView()->focusProxy(), at);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    QTRY_VERIFY(!shownMenu());
    delete watch.data();
    QCOMPARE(noDialog.shown, 0);
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    // Counts only the open-map notification, since the deletion itself may leave others in the
    // recorder.
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_OPEN_MAP), 0);
}

QTEST_MAIN(tst_GisMapMenu)
#include "tst_gismapmenu.moc"
