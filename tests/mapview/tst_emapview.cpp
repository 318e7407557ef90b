// The map view base: the shown map and its announcement, the notifications, the live-preview
// popups, and turning drops into nodes of the shown map with the exact records they make.
#include "../platform/znlogic/treefixture.h"
#include "recordfields.h"

#include <addcustomizedmapdlg.h>
#include <ctreenodeinfo.h>
#include <customizemapnodepropertywidget.h>
#include <emapview.h>
#include <paramsmgr.h>
#include <previewvideownd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace TreeFixture;

namespace {

// QCOMPARE on doubles and QPointF's == forgive small differences; a position must come back
// exactly as dropped.
bool isExactly(const QPointF& point, double x, double y)
{
    // Both coordinates must be equal as stored doubles, with no tolerance. A NaN equals nothing
    // and so fails, while -0.0 and 0.0 count as the same value, so the sign of a zero is not
    // checked here.
    if (point.x() == x && point.y() == y)
        return true;
    // Seventeen significant digits tell any two different doubles apart, so a mismatch in the last
    // bit still shows as two different numbers in the warning.
    qWarning("position (%.17g, %.17g), expected (%.17g, %.17g)", point.x(), point.y(), x, y);
    return false;
}

// Builds the payload of a drag.
std::unique_ptr<QMimeData> payload(const QList<QPair<QString, QByteArray>>& formats)
{
    auto mime = std::make_unique<QMimeData>();
    // Formats are set in list order, which pointerFormatDecides uses to put the kind ahead of the
    // pointer. Naming a format twice would keep just the later data.
    for (const auto& format : formats)
        mime->setData(format.first, format.second);
    return mime;
}

// Writes an address the way a drag carries it: as unsigned decimal text without a prefix. An
// object at 0x1000 becomes "4096".
QByteArray addressText(const void* address)
{
    return QByteArray::number(quintptr(address));
}

__tagPzChannelParam channelParam(const QByteArray& id, const QByteArray& name)
{
    __tagPzChannelParam channel;
    // Zeroing the whole record first supplies the NUL after both texts, because the copies below
    // never write the last byte of a field.
    std::memset(&channel, 0, sizeof channel);
    // Copies at most the field size less one. The identifier field has 96 bytes, so a 100-byte id
    // keeps its first 95 bytes, and a two-byte character at that edge would be split. The name is
    // cut the same way at 255 of 256 bytes.
    std::memcpy(channel.szChannelId, id.constData(),
                size_t(qMin<qsizetype>(id.size(), sizeof channel.szChannelId - 1)));
    std::memcpy(channel.szChannelName, name.constData(),
                size_t(qMin<qsizetype>(name.size(), sizeof channel.szChannelName - 1)));
    return channel;
}

// Fills the add dialog's form and presses one of its buttons.
void answerHotRegionDialog(const QString& button, const QString& name, const QString& path,
                           const QString& description, QWidget** seenParent = nullptr,
                           std::function<void()> meanwhile = {})
{
    // Call this before the drop: buildDropItem does not return until the dialog is answered, so
    // the answer has to be waiting. The lambda copies the texts and outlives this function, but
    // seenParent is copied as a bare pointer, so the variable behind it must still exist when the
    // dialog opens.
    TestSupport::whenModalShown([=](QWidget* modal) {
        auto dlg = qobject_cast<AddCustomizedMapDlg*>(modal);
        // The cast gives null for any other kind of dialog. Then nothing is typed or pressed, and
        // the warning tells why the test went wrong.
        if (!dlg) {
            qWarning("the modal is not the add-customized-map dialog");
            return;
        }
        if (seenParent)
            *seenParent = dlg->parentWidget();
        // The form's fields are reached by index: 0 is the region's name and 1 its image path.
        // hotRegionThroughDialog reads both back from the new node, so swapping the fields in the
        // dialog makes that test fail.
        dlg->propertyWidget()->lineEdit(0)->setText(name);
        dlg->propertyWidget()->lineEdit(1)->setText(path);
        dlg->propertyWidget()->descriptionEdit()->setPlainText(description);
        // Runs with the form filled in but no button pressed yet, so whatever it changes happens
        // while buildDropItem is still waiting for the dialog.
        if (meanwhile)
            meanwhile();
        const auto buttons = dlg->findChildren<QPushButton*>();
        // Buttons are found by their visible text, so a changed or translated label ends in the
        // warning below. The loop is left straight after the click, because the click may close
        // the dialog that owns the remaining buttons.
        for (QPushButton* b : buttons) {
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        qWarning("no button %s", qPrintable(button));
    });
}

} // namespace

// Tests EMapView against a small map tree kept in a temporary database. Qt Test runs init and
// cleanup around each test function and, where there is a _data function, around each of its rows,
// so no row sees nodes, popups or notifications left by another. The view reaches the tree through
// the global znEMapTree(), which is why both functions also reset that shared tree and its
// database path.
class tst_EMapView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showMapNode_data();
    void showMapNode();
    void showingTheSameNodeTwiceAnnouncesTwice();
    void destroyedMapIsForgotten();
    void notifications_data();
    void notifications();
    void channelPreviewOnlyForChannels_data();
    void channelPreviewOnlyForChannels();
    void twoPreviewsClosedByPopupCleanup();
    void previewsTileBesideTheirIconAndEscClosesThem();

    void dropResults_data();
    void dropResults();
    void nullMimeDataGivesNothing();
    void pointerFormatDecides_data();
    void pointerFormatDecides();
    void channelTwiceGivesExisting();
    void sameChannelOnAnotherMapIsCreated();
    void dropPositionsKeepFullPrecision_data();
    void dropPositionsKeepFullPrecision();
    void channelRecordBytes_data();
    void channelRecordBytes();
    void hotRegionRecordBytes_data();
    void hotRegionRecordBytes();
    void hotRegionThroughDialog_data();
    void hotRegionThroughDialog();
    void hotRegionDialogCancelledCreatesNothing();
    void hotRegionMapGoneDuringDialog();

private:
    // Turns a placeholder such as "@channel" into the address of the object it stands for. The
    // _data functions need this because Qt Test calls them once, before init has made any of these
    // objects.
    QByteArray _resolve(const QByteArray& text) const;

    // Holds the database that the tree loads from and saves to, so it has to outlive every use of
    // the tree within a test.
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<TestSupport::NotifyRecorder> _recorder;
    std::unique_ptr<EMapView> _view;
    // The tree owns these nodes; the members merely point at them. Once create() has reloaded the
    // tree they dangle, and a test has to look its nodes up again.
    EMapTreeNode* _floor = nullptr;
    EMapTreeNode* _lobby = nullptr;
    EMapTreeNode* _campus = nullptr;
    EMapTreeNode* _camera = nullptr;
    EMapTreeNode* _hotRegion = nullptr;
    // These nodes stand for entries of the tree that drags start from. They do not belong to the
    // map tree, and they must stay alive while a payload carrying their address is being dropped.
    std::unique_ptr<CTreeNodeInfo> _channel;
    std::unique_ptr<CTreeNodeInfo> _otherChannel;
    std::unique_ptr<CTreeNodeInfo> _device;
    std::unique_ptr<CTreeNodeInfo> _group;
    std::unique_ptr<CTreeNodeInfo> _bareChannel;
    // Kept as a number and not as a pointer, since the object is already destroyed when a test
    // uses it. It is turned into text and never followed here.
    quintptr _staleAddress = 0;
};

void tst_EMapView::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    // Must come before create(), which loads the tree from this path. With the order reversed the
    // test would load whatever database was configured before.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    // Builds three top-level maps. "Floor 1" holds the channel cam-1 and a hot region, "Campus" is
    // the GIS map, and "Lobby" stays empty, which sameChannelOnAnotherMapIsCreated and
    // hotRegionMapGoneDuringDialog depend on.
    _floor = addMap(*tree, nullptr, QStringLiteral("Floor 1"));
    _lobby = addMap(*tree, nullptr, QStringLiteral("Lobby"));
    _campus = addGisMap(*tree, QStringLiteral("Campus"), 113.275, 23.117, 15);
    _camera = addChannel(*tree, _floor, QStringLiteral("cam-1"), QStringLiteral("Gate"));
    _hotRegion = addMap(*tree, _floor, QStringLiteral("Store room"));
    QVERIFY(_floor && _lobby && _campus && _camera && _hotRegion);
    // Clears the mark after the fixture is built, so that a test finding it set knows the drop did
    // it.
    tree->_unsavedChanges = false;

    // cam-7 is on none of the maps, so a first drop of it creates a node. cam-1 already lies on
    // "Floor 1" and would give DropExisting there.
    _channel = std::make_unique<CTreeNodeInfo>(channelParam("cam-7", "Gate North"));
    _otherChannel = std::make_unique<CTreeNodeInfo>(channelParam("cam-8", "Dock"));
    _device = std::make_unique<CTreeNodeInfo>(TREE_NODE_DEVICE, QStringLiteral("NVR 1"));
    _group = std::make_unique<CTreeNodeInfo>(TREE_NODE_GROUP, QStringLiteral("Site"));
    // A channel node made without a channel record: its identifier is empty.
    _bareChannel = std::make_unique<CTreeNodeInfo>(TREE_NODE_CHANNEL, QStringLiteral("Bare"));
    // Made last, so that no live node can take its address afterwards.
    auto stale = std::make_unique<CTreeNodeInfo>(channelParam("cam-9", "Gone"));
    // The address has to be read while the object still exists; the next line destroys it.
    _staleAddress = quintptr(stale.get());
    stale.reset();

    // The recorder is made after the tree is filled, so its entries begin with what the view does.
    _recorder = std::make_unique<TestSupport::NotifyRecorder>();
    _view = std::make_unique<EMapView>();
}

void tst_EMapView::cleanup()
{
    // The popups are children of the view, so they are closed while their parent still exists.
    PreviewVideoWnd::clearPopupWnds();
    // The view goes before the tree is reloaded, so it never sees its map destroyed during
    // cleanup. destroyedMapIsForgotten covers that case on purpose.
    _view.reset();
    _recorder.reset();
    _channel.reset();
    _otherChannel.reset();
    _device.reset();
    _group.reset();
    _bareChannel.reset();
    // Reloads while the override still names the temporary database, so the shared tree drops this
    // test's nodes without touching another database. The override and the directory go last for
    // the same reason.
    znEMapTree()->create();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

// Compares whole texts, so "+@channel" is not recognised here and dropResults takes the sign off
// first. Text that is no placeholder, such as "garbage" or "4", comes back unchanged.
QByteArray tst_EMapView::_resolve(const QByteArray& text) const
{
    if (text == "@channel")
        return addressText(_channel.get());
    if (text == "@device")
        return addressText(_device.get());
    if (text == "@group")
        return addressText(_group.get());
    if (text == "@bareChannel")
        return addressText(_bareChannel.get());
    if (text == "@stale")
        return QByteArray::number(_staleAddress);
    if (text == "@view")
        return addressText(_view.get());
    // Negates the address as a signed number: 4096 becomes "-4096". The digits are those of a live
    // channel, so the minus sign alone has to make the drop fail.
    if (text == "@channel-negative")
        return QByteArray::number(-qint64(quintptr(_channel.get())));
    // Blanks on both sides must be accepted, so this payload still has to find the channel.
    if (text == "@channel-spaced")
        return " " + addressText(_channel.get()) + " ";
    return text;
}

void tst_EMapView::showMapNode_data()
{
    // Rows name their node by text because the pointers do not exist yet when the rows are built.
    // The empty name matches neither map in the test and so becomes a null node.
    QTest::addColumn<QString>("node");

    QTest::newRow("customized map") << QStringLiteral("floor");
    QTest::newRow("gis map") << QStringLiteral("campus");
    QTest::newRow("null") << QString();
}

void tst_EMapView::showMapNode()
{
    QFETCH(QString, node);
    EMapTreeNode* map = node == QLatin1String("floor")    ? _floor
                        : node == QLatin1String("campus") ? _campus
                                                          : nullptr;
    // Start from another map, so that a null node visibly clears it.
    _view->showMapNode(_lobby);
    // Showing the lobby has itself notified, so the recorder is emptied, and the spy is made after
    // that call. The counts of 1 below then belong to the second call alone.
    _recorder->clear();
    QSignalSpy shown(_view.get(), &EMapView::mapShowed);

    _view->showMapNode(map);

    QCOMPARE(_view->mapNode(), map);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).value<EMapTreeNode*>(), map);
    QCOMPARE(_recorder->entries.size(), 1);
    QCOMPARE(_recorder->entries.at(0).type, ZN::NOTIFY_EMAP_NODE_SELECTED);
    // The notification carries the bare node address, so it is compared as an address. Null is
    // sent as null data and not left out.
    QCOMPARE(_recorder->entries.at(0).data, static_cast<const void*>(map));
    // The recorder keeps the sender as its IClientUiElement base. The cast matters because a
    // base's address can differ from that of the whole object when a class has several bases.
    QCOMPARE(_recorder->entries.at(0).sender, static_cast<IClientUiElement*>(_view.get()));
}

void tst_EMapView::showingTheSameNodeTwiceAnnouncesTwice()
{
    QSignalSpy shown(_view.get(), &EMapView::mapShowed);
    // A new view shows no map, so the first call below is a real change and the second is not.
    QCOMPARE(_view->mapNode(), nullptr);

    _view->showMapNode(_floor);
    _view->showMapNode(_floor);
    _view->showMapNode(nullptr);
    _view->showMapNode(nullptr);

    // All four calls must be announced. A shortcut that skipped an unchanged node would give 2
    // here: one for the floor and one for the first null.
    QCOMPARE(shown.count(), 4);
    QCOMPARE(_recorder->count(ZN::NOTIFY_EMAP_NODE_SELECTED), 4);
    const QList<const void*> data{_floor, _floor, nullptr, nullptr};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(shown.at(i).at(0).value<EMapTreeNode*>(), data.at(i));
        QCOMPARE(_recorder->entries.at(i).data, data.at(i));
    }
    QCOMPARE(_view->mapNode(), nullptr);
}

void tst_EMapView::destroyedMapIsForgotten()
{
    _view->showMapNode(_floor);
    // Reloading the tree destroys every node, the shown map among them.
    QVERIFY(znEMapTree()->create());
    // From here on _floor and the other node members point at destroyed nodes and must not be
    // used. The view has to drop its own pointer without a call to showMapNode.
    flushDeletes();

    QCOMPARE(_view->mapNode(), nullptr);
    // The dragged channel is not part of the map tree and is still alive, so the drop can fail
    // only for want of a map.
    const auto mime = payload({{QStringLiteral("pointer/CTreeNodeInfo"), _resolve("@channel")}});
    QCOMPARE(_view->buildDropItem(mime.get(), 10.0, 20.0, true).code, DropItemResult::DropNothing);
}

void tst_EMapView::notifications_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withNode");
    QTest::addColumn<int>("expectedType"); // 0: nothing is sent

    // A plain literal streamed into a row is stored as a QString, which is what the column and
    // QFETCH expect.
    QTest::newRow("selected") << "selected" << true << int(ZN::NOTIFY_EMAP_NODE_SELECTED);
    QTest::newRow("selected null") << "selected" << false << int(ZN::NOTIFY_EMAP_NODE_SELECTED);
    QTest::newRow("deleted") << "deleted" << true << int(ZN::NOTIFY_EMAP_NODE_DELETED);
    // Deletion is the one notification held back for a null node. Selecting null and opening null
    // are both sent on with null data, as the rows around this one show.
    QTest::newRow("deleted null") << "deleted" << false << 0;
    QTest::newRow("open map") << "open" << true << int(ZN::NOTIFY_EMAP_OPEN_MAP);
    QTest::newRow("open map null") << "open" << false << int(ZN::NOTIFY_EMAP_OPEN_MAP);
}

void tst_EMapView::notifications()
{
    QFETCH(QString, operation);
    QFETCH(bool, withNode);
    QFETCH(int, expectedType);
    EMapTreeNode* node = withNode ? _hotRegion : nullptr;
    // Watches for the view's own signal: these methods send through the recorder's channel, and
    // mapShowed must stay silent.
    QSignalSpy shown(_view.get(), &EMapView::mapShowed);

    if (operation == QLatin1String("selected"))
        _view->notifyNodeSelected(node);
    else if (operation == QLatin1String("deleted"))
        _view->notifyNodeDeleted(node);
    else
        _view->notifyOpenMap(node);

    if (expectedType == 0) {
        QCOMPARE(_recorder->entries.size(), 0);
    } else {
        QCOMPARE(_recorder->entries.size(), 1);
        QCOMPARE(int(_recorder->entries.at(0).type), expectedType);
        QCOMPARE(_recorder->entries.at(0).data, static_cast<const void*>(node));
    }
    // Only showMapNode changes the current map.
    QCOMPARE(shown.count(), 0);
    QCOMPARE(_view->mapNode(), nullptr);
}

void tst_EMapView::channelPreviewOnlyForChannels_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("windows");

    // Of the node kinds tried here the channel alone has live video, so it is the one that opens a
    // window. The hot region lies on the same map, so being a map's child is not enough.
    QTest::newRow("channel") << QStringLiteral("camera") << 1;
    QTest::newRow("hot region") << QStringLiteral("hotRegion") << 0;
    QTest::newRow("customized map") << QStringLiteral("floor") << 0;
    QTest::newRow("gis map") << QStringLiteral("campus") << 0;
    QTest::newRow("null") << QString() << 0;
}

void tst_EMapView::channelPreviewOnlyForChannels()
{
    QFETCH(QString, node);
    QFETCH(int, windows);
    EMapTreeNode* target = node == QLatin1String("camera")      ? _camera
                           : node == QLatin1String("hotRegion") ? _hotRegion
                           : node == QLatin1String("floor")     ? _floor
                           : node == QLatin1String("campus")    ? _campus
                                                                : nullptr;

    _view->openChannelPreview(target, QPoint(40, 60));

    // The two counts check different things: popupCount counts the open popups wherever they
    // belong, while findChildren shows that the window is owned by this view. Opening a preview
    // must also notify nobody.
    QCOMPARE(PreviewVideoWnd::popupCount(), windows);
    QCOMPARE(int(_view->findChildren<PreviewVideoWnd*>().size()), windows);
    QCOMPARE(_recorder->entries.size(), 0);
}

void tst_EMapView::twoPreviewsClosedByPopupCleanup()
{
    // The same camera is opened twice on purpose. A second request makes a second window and does
    // not reuse the first.
    _view->openChannelPreview(_camera, QPoint(100, 120));
    _view->openChannelPreview(_camera, QPoint(300, 140));

    const auto found = _view->findChildren<PreviewVideoWnd*>();
    QCOMPARE(int(found.size()), 2);
    QCOMPARE(PreviewVideoWnd::popupCount(), 2);
    // A QPointer turns null when its object is destroyed, so the last check can tell a deleted
    // window from one that is merely hidden.
    QList<QPointer<PreviewVideoWnd>> windows;
    for (PreviewVideoWnd* wnd : found) {
        windows.append(wnd);
        // The window has the view as parent, so it dies with the view, yet it is a top-level
        // window of its own because of its window flag.
        QCOMPARE(wnd->parentWidget(), _view.get());
        QVERIFY(wnd->isWindow());
        QVERIFY(wnd->isVisible());
        // Masks the flags before comparing, so the three named ones must be set while further
        // flags are allowed.
        QCOMPARE(wnd->windowFlags() &
                     (Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
                 Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QVERIFY(wnd->isTitleEnabled());
        QCOMPARE(wnd->titleText(), QStringLiteral("Gate"));
        QCOMPARE(wnd->channelId(), QStringLiteral("cam-1"));
    }
    // Beside the points they were opened for, never over them.
    const QList<PreviewVideoWnd*> open = PreviewVideoWnd::openPopupWnds();
    QCOMPARE(open.size(), 2);
    // Index 0 is matched with the point of the first call, so openPopupWnds has to list popups in
    // the order they were opened.
    QVERIFY(!open.at(0)->frameGeometry().contains(QPoint(100, 120)));
    QVERIFY(!open.at(1)->frameGeometry().contains(QPoint(300, 140)));

    PreviewVideoWnd::clearPopupWnds();

    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    // The count drops at once, but the widgets may be deleted later from the event loop.
    // QTRY_VERIFY keeps that loop running until both pointers are null or its time is up.
    QTRY_VERIFY(windows.at(0).isNull() && windows.at(1).isNull());
}

void tst_EMapView::previewsTileBesideTheirIconAndEscClosesThem()
{
    // The test screen holds two popups beside an icon in its corner (PopupPlacement's own
    // test tiles more on a larger screen).
    const QRect screen = _view->screen()->availableGeometry();
    // Passes a rectangle where the other tests pass a point. The popups have to avoid the whole 25
    // by 25 area and not just one position.
    const QRect icon(screen.topLeft(), QSize(25, 25));
    for (int i = 0; i < 2; ++i)
        _view->openChannelPreview(_camera, icon);
    const QList<PreviewVideoWnd*> open = PreviewVideoWnd::openPopupWnds();
    QCOMPARE(open.size(), 2);
    for (int i = 0; i < open.size(); ++i) {
        const QRect rect = open.at(i)->frameGeometry();
        QVERIFY(screen.contains(rect));
        QVERIFY(!rect.intersects(icon));
        // Looks at each pair once by comparing a popup with those before it. With two popups that
        // is the single pair 1 and 0.
        for (int j = 0; j < i; ++j)
            QVERIFY(!rect.intersects(open.at(j)->frameGeometry()));
    }

    // Esc in the popup that has the keyboard closes that one.
    QTRY_VERIFY(qobject_cast<PreviewVideoWnd*>(QApplication::activeWindow()));
    // The active window is asked for rather than assumed, because which popup has the keyboard
    // depends on the window system. The QPointer is needed since the key press destroys the
    // window.
    QPointer<QWidget> active = QApplication::activeWindow();
    QTest::keyClick(active, Qt::Key_Escape);
    QTRY_VERIFY(active.isNull());
    // Esc must close just the popup that received it, so the other one is still counted.
    QCOMPARE(PreviewVideoWnd::popupCount(), 1);
    PreviewVideoWnd::clearPopupWnds();
}

void tst_EMapView::dropResults_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("mapShown");
    QTest::addColumn<bool>("fromThisProcess");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("createsNode");

    // Drags come in two forms. The pointer format carries the decimal address of a CTreeNodeInfo;
    // the item type format carries a kind number, with no object behind it.
    const QString pointer = QStringLiteral("pointer/CTreeNodeInfo");
    const QString itemType = QStringLiteral("int/itemType");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int nothing = DropItemResult::DropNothing;
    const int created = DropItemResult::DropCreated;

    QTest::newRow("channel") << pointer << QByteArray("@channel") << true << true << 10.0 << 20.0
                             << created << true;
    // dropResults splits off the plus sign, resolves the rest and puts the sign back. An explicit
    // plus must be accepted, while the minus of "negated address" must not.
    QTest::newRow("channel, signed address")
        << pointer << QByteArray("+@channel") << true << true << 10.0 << 20.0 << created << true;
    QTest::newRow("channel, spaces around") << pointer << QByteArray("@channel-spaced") << true
                                            << true << 10.0 << 20.0 << created << true;
    QTest::newRow("no map shown") << pointer << QByteArray("@channel") << false << true << 10.0
                                  << 20.0 << nothing << false;
    // The address is a good one here, but an address means nothing when it comes from another
    // process, so the flag alone has to stop the drop.
    QTest::newRow("drag from another process")
        << pointer << QByteArray("@channel") << true << false << 10.0 << 20.0 << nothing << false;
    QTest::newRow("device") << pointer << QByteArray("@device") << true << true << 10.0 << 20.0
                            << nothing << false;
    QTest::newRow("group") << pointer << QByteArray("@group") << true << true << 10.0 << 20.0
                           << nothing << false;
    QTest::newRow("channel without identifier") << pointer << QByteArray("@bareChannel") << true
                                                << true << 10.0 << 20.0 << nothing << false;
    // Stale and forged addresses both parse as numbers, so parsing cannot be what rejects them.
    // The address has to be recognised as a live CTreeNodeInfo before anything is read through it.
    QTest::newRow("stale address")
        << pointer << QByteArray("@stale") << true << true << 10.0 << 20.0 << nothing << false;
    QTest::newRow("forged address of another object")
        << pointer << QByteArray("@view") << true << true << 10.0 << 20.0 << nothing << false;
    QTest::newRow("negated address") << pointer << QByteArray("@channel-negative") << true << true
                                     << 10.0 << 20.0 << nothing << false;
    QTest::newRow("address 0") << pointer << QByteArray("0") << true << true << 10.0 << 20.0
                               << nothing << false;
    // Hexadecimal text must not be read as a number, since the drag carries decimal digits.
    QTest::newRow("address not a number")
        << pointer << QByteArray("0x1234abcd") << true << true << 10.0 << 20.0 << nothing << false;
    QTest::newRow("address empty")
        << pointer << QByteArray() << true << true << 10.0 << 20.0 << nothing << false;
    // The value is above 2^64 - 1, which is 18446744073709551615, so it must be refused and not
    // cut down to some other address.
    QTest::newRow("address too large") << pointer << QByteArray("99999999999999999999999") << true
                                       << true << 10.0 << 20.0 << nothing << false;
    // The payload is a channel that would be accepted, so the position alone causes the refusal.
    // The same holds for the infinite y in the next row.
    QTest::newRow("nan x") << pointer << QByteArray("@channel") << true << true << nan << 20.0
                           << nothing << false;
    QTest::newRow("infinite y") << pointer << QByteArray("@channel") << true << true << 10.0 << -inf
                                << nothing << false;
    // Under the item type format "4" would ask for a hot region. Here it must do nothing, because
    // the format and not the text says what was dropped.
    QTest::newRow("unknown format") << QStringLiteral("text/plain") << QByteArray("4") << true
                                    << true << 10.0 << 20.0 << nothing << false;
    QTest::newRow("kind 0") << itemType << QByteArray("0") << true << true << 10.0 << 20.0
                            << nothing << false;
    QTest::newRow("kind not a number")
        << itemType << QByteArray("four") << true << true << 10.0 << 20.0 << nothing << false;
    // Must not be rounded to 4, which would open the hot region dialog. The test counts modal
    // dialogs and would see it.
    QTest::newRow("kind with a point")
        << itemType << QByteArray("4.0") << true << true << 10.0 << 20.0 << nothing << false;
    QTest::newRow("kind empty") << itemType << QByteArray() << true << true << 10.0 << 20.0
                                << nothing << false;
    QTest::newRow("channel kind without a channel")
        << itemType << QByteArray("6") << true << true << 10.0 << 20.0 << nothing << false;
    // For kinds that need no node the result is DropCreated with a null node. Callers therefore
    // have to check the node as well as the code.
    QTest::newRow("kind 2 makes no node")
        << itemType << QByteArray("2") << true << true << 10.0 << 20.0 << created << false;
    QTest::newRow("kind 3 makes no node")
        << itemType << QByteArray("3") << true << true << 10.0 << 20.0 << created << false;
    // Marked as coming from another process and still accepted: a kind number holds no address, so
    // the process check does not apply to it.
    QTest::newRow("unknown kind makes no node")
        << itemType << QByteArray("17") << true << false << 10.0 << 20.0 << created << false;
    // Both refusals of a hot region, without a map and at a NaN position, must come before the
    // dialog opens, so the operator is never asked for a region that cannot be placed.
    QTest::newRow("hot region without a map")
        << itemType << QByteArray("4") << false << true << 10.0 << 20.0 << nothing << false;
    QTest::newRow("hot region at nan")
        << itemType << QByteArray("4") << true << true << 10.0 << nan << nothing << false;
}

void tst_EMapView::dropResults()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, text);
    QFETCH(bool, mapShown);
    QFETCH(bool, fromThisProcess);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, code);
    QFETCH(bool, createsNode);

    if (text.startsWith('+'))
        text = "+" + _resolve(text.mid(1));
    else
        text = _resolve(text);
    // The expected parent is always the floor. Without this call the view has no map, and a valid
    // payload must still give nothing.
    if (mapShown)
        _view->showMapNode(_floor);
    EMapTree* tree = znEMapTree();
    // Counts are taken after the map is shown and just before the drop, so the differences below
    // come from buildDropItem alone.
    const int nodes = tree->nodeCount();
    const int children = int(_floor->childs(false).size());
    QSignalSpy changes(tree, &EMapTree::dataChanged);
    TestSupport::ModalGuard modals;
    const auto mime = payload({{format, text}});

    const DropItemResult result = _view->buildDropItem(mime.get(), x, y, fromThisProcess);

    QCOMPARE(modals.shown, 0);
    QCOMPARE(int(result.code), code);
    // The node is checked apart from the code, since DropCreated can come without one.
    QCOMPARE(result.node != nullptr, createsNode);
    if (createsNode) {
        QCOMPARE(tree->nodeCount(), nodes + 1);
        QCOMPARE(result.node->parentNode(), _floor);
        QCOMPARE(_floor->childs(false).size(), children + 1);
        // A new node is added at the end of its map's children.
        QCOMPARE(_floor->childs(false).last(), result.node);
        QCOMPARE(result.node->kind(), int(EMapTreeNode::KindChannel));
        QCOMPARE(result.node->channelId(), QStringLiteral("cam-7"));
        QCOMPARE(result.node->name(), QStringLiteral("Gate North"));
        QVERIFY(isExactly(result.node->position(), x, y));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).value<EMapTreeNode*>(), result.node);
        QCOMPARE(changes.at(0).at(1).toInt(), int(EMapTree::StatusNodeAdded));
    } else {
        QCOMPARE(tree->nodeCount(), nodes);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!tree->_unsavedChanges);
    }
    // The builder tells the operator nothing; only showing the map notified.
    QCOMPARE(_recorder->entries.size(), mapShown ? 1 : 0);
}

void tst_EMapView::nullMimeDataGivesNothing()
{
    _view->showMapNode(_floor);
    const int nodes = znEMapTree()->nodeCount();

    // A map is shown and the position is finite, so the missing payload is the sole reason for
    // getting nothing.
    const DropItemResult result = _view->buildDropItem(nullptr, 1.0, 2.0, true);

    QCOMPARE(result.code, DropItemResult::DropNothing);
    QCOMPARE(result.node, nullptr);
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
}

void tst_EMapView::pointerFormatDecides_data()
{
    QTest::addColumn<QByteArray>("pointerText");
    QTest::addColumn<QByteArray>("kindText");
    QTest::addColumn<bool>("fromThisProcess");
    QTest::addColumn<int>("code");

    // Were "int/itemType" looked at, each of these would open the hot-region dialog or make
    // a hot region.
    QTest::newRow("channel over hot region")
        << QByteArray("@channel") << QByteArray("4") << true << int(DropItemResult::DropCreated);
    // A device is readable but is no channel. The refusal is final: the builder does not fall back
    // to the kind it could also have read.
    QTest::newRow("device over hot region")
        << QByteArray("@device") << QByteArray("4") << true << int(DropItemResult::DropNothing);
    QTest::newRow("unreadable address over hot region")
        << QByteArray("garbage") << QByteArray("4") << true << int(DropItemResult::DropNothing);
    QTest::newRow("foreign drag over hot region")
        << QByteArray("@channel") << QByteArray("4") << false << int(DropItemResult::DropNothing);
    // Kind 17 alone would give DropCreated, as dropResults shows, so DropNothing here proves that
    // the pointer format was the one that counted.
    QTest::newRow("stale address over unknown kind")
        << QByteArray("@stale") << QByteArray("17") << true << int(DropItemResult::DropNothing);
}

void tst_EMapView::pointerFormatDecides()
{
    QFETCH(QByteArray, pointerText);
    QFETCH(QByteArray, kindText);
    QFETCH(bool, fromThisProcess);
    QFETCH(int, code);
    _view->showMapNode(_floor);
    const int nodes = znEMapTree()->nodeCount();
    // Counts dialogs opened during the drop. A look at kind 4 would show up here even if the
    // result came out right.
    TestSupport::ModalGuard modals;
    // The order in which the formats were set must not matter either.
    const auto mime = payload({{QStringLiteral("int/itemType"), kindText},
                               {QStringLiteral("pointer/CTreeNodeInfo"), _resolve(pointerText)}});

    const DropItemResult result = _view->buildDropItem(mime.get(), 5.0, 6.0, fromThisProcess);

    QCOMPARE(modals.shown, 0);
    QCOMPARE(int(result.code), code);
    const bool created = code == DropItemResult::DropCreated;
    QCOMPARE(znEMapTree()->nodeCount(), nodes + (created ? 1 : 0));
    if (created)
        QCOMPARE(result.node->kind(), int(EMapTreeNode::KindChannel));
    else
        QCOMPARE(result.node, nullptr);
}

void tst_EMapView::channelTwiceGivesExisting()
{
    _view->showMapNode(_floor);
    const auto mime = payload({{QStringLiteral("pointer/CTreeNodeInfo"), _resolve("@channel")}});
    const DropItemResult first = _view->buildDropItem(mime.get(), 10.0, 20.0, true);
    QCOMPARE(first.code, DropItemResult::DropCreated);
    QVERIFY(first.node);
    const int nodes = znEMapTree()->nodeCount();
    // The first drop changed the tree. Clearing the mark and making the spy after it lets the
    // checks below speak for the second drop alone.
    znEMapTree()->_unsavedChanges = false;
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);

    // Uses the same payload at a different position, so a builder that moved the existing node
    // would be caught by the position check.
    const DropItemResult second = _view->buildDropItem(mime.get(), 300.0, 400.0, true);

    QCOMPARE(second.code, DropItemResult::DropExisting);
    QCOMPARE(second.node, first.node);
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
    // The drop target moves it; the builder leaves the node as it was.
    QVERIFY(isExactly(first.node->position(), 10.0, 20.0));
    QCOMPARE(changes.count(), 0);
    QVERIFY(!znEMapTree()->_unsavedChanges);

    // A channel that was on the map before the page opened is found the same way.
    const auto onMap = std::make_unique<CTreeNodeInfo>(channelParam("cam-1", "Gate"));
    const auto again =
        payload({{QStringLiteral("pointer/CTreeNodeInfo"), addressText(onMap.get())}});
    // The dragged object is a fresh one that the tree has never seen, so the match with _camera
    // has to come from the channel identifier and not from the object's address.
    const DropItemResult existing = _view->buildDropItem(again.get(), 1.0, 1.0, true);
    QCOMPARE(existing.code, DropItemResult::DropExisting);
    QCOMPARE(existing.node, _camera);
}

void tst_EMapView::sameChannelOnAnotherMapIsCreated()
{
    // cam-1 is on "Floor 1"; "Lobby" does not have it yet.
    const auto onFloor = std::make_unique<CTreeNodeInfo>(channelParam("cam-1", "Gate"));
    const auto mime =
        payload({{QStringLiteral("pointer/CTreeNodeInfo"), addressText(onFloor.get())}});
    _view->showMapNode(_lobby);

    // The search for an existing node covers the shown map alone. Searching the whole tree would
    // return _camera from the floor and leave the lobby without the channel.
    const DropItemResult result = _view->buildDropItem(mime.get(), 7.0, 8.0, true);

    QCOMPARE(result.code, DropItemResult::DropCreated);
    QVERIFY(result.node && result.node != _camera);
    QCOMPARE(result.node->parentNode(), _lobby);
    QCOMPARE(result.node->channelId(), QStringLiteral("cam-1"));
}

void tst_EMapView::dropPositionsKeepFullPrecision_data()
{
    QTest::addColumn<bool>("gis");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    // Six significant digits would turn 113.264385 into 113.264, so any step that formats a
    // coordinate with a common default would fail this row.
    QTest::newRow("street-level gis position") << true << 113.264385 << 23.129112;
    QTest::newRow("western, southern") << true << -0.1275812345678 << -33.86785;
    QTest::newRow("scene position") << false << -123.456 << 987.6543;
    // The x value needs an exponent or many decimals to survive as text. The sign of the zero
    // passes either way here; channelRecordBytes checks it as "-0".
    QTest::newRow("tiny scene offset") << false << 0.000012345 << -0.0;
}

void tst_EMapView::dropPositionsKeepFullPrecision()
{
    QFETCH(bool, gis);
    QFETCH(double, x);
    QFETCH(double, y);
    EMapTreeNode* map = gis ? _campus : _floor;
    _view->showMapNode(map);

    const auto channel = payload({{QStringLiteral("pointer/CTreeNodeInfo"), _resolve("@channel")}});
    const DropItemResult item = _view->buildDropItem(channel.get(), x, y, true);
    QCOMPARE(item.code, DropItemResult::DropCreated);
    QVERIFY(isExactly(item.node->position(), x, y));

    // Prepared after the channel drop, which opens no dialog, and before the region drop, which
    // waits inside buildDropItem until this answer presses "Add".
    answerHotRegionDialog(QStringLiteral("Add"), QStringLiteral("Annex"), QString(), QString());
    const auto region = payload({{QStringLiteral("int/itemType"), QByteArray("4")}});
    const DropItemResult hot = _view->buildDropItem(region.get(), x, y, true);
    QCOMPARE(hot.code, DropItemResult::DropCreated);
    QVERIFY(hot.node);
    QVERIFY(isExactly(hot.node->position(), x, y));

    // And the same after a save and a fresh load from the database.
    const QString mapGuid = map->guid();
    QVERIFY(znEMapTree()->saveToDatabase());
    // Destroys all nodes, so map, item.node and hot.node must not be used below. The guid copied
    // beforehand is what finds the same map again.
    QVERIFY(znEMapTree()->create());
    flushDeletes();
    EMapTreeNode* reloaded = znEMapTree()->findNode(mapGuid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(reloaded);
    // Searches below the reloaded map, by channel identifier here and by display name for the
    // region. Neither "cam-7" nor "Annex" is used by the fixture's own nodes, so a hit is the
    // saved item.
    EMapTreeNode* reloadedItem =
        znEMapTree()->findNode(QStringLiteral("cam-7"), EMapTreeNode::ChannelIdRole, reloaded);
    QVERIFY(reloadedItem);
    QVERIFY(isExactly(reloadedItem->position(), x, y));
    EMapTreeNode* reloadedHot =
        znEMapTree()->findNode(QStringLiteral("Annex"), EMapTreeNode::DisplayNameRole, reloaded);
    QVERIFY(reloadedHot);
    QVERIFY(isExactly(reloadedHot->position(), x, y));
}

void tst_EMapView::channelRecordBytes_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QByteArray>("storedId");
    QTest::addColumn<QByteArray>("storedX");
    QTest::addColumn<QByteArray>("storedY");

    QTest::newRow("scene position")
        << QByteArray("cam-7") << QByteArray("Gate North") << -123.456 << 987.6543
        << QByteArray("cam-7") << QByteArray("-123.456") << QByteArray("987.6543");
    // The literal is split because a hex escape takes as many hex digits as follow: written
    // together, \xbc and the letter d would be read as one escape.
    QTest::newRow("gis position") << QByteArray("34020000001320000001")
                                  << QByteArray("Tor S\xc3\xbc"
                                                "d")
                                  << 113.264385 << 23.129112 << QByteArray("34020000001320000001")
                                  << QByteArray("113.264385") << QByteArray("23.129112");
    // Coordinates are stored as the shortest text that gives the same double back, with an
    // exponent of at least two digits: 0.000012345 becomes "1.2345e-05".
    QTest::newRow("exponent forms")
        << QByteArray("c") << QByteArray("n") << 0.000012345 << 1e20 << QByteArray("c")
        << QByteArray("1.2345e-05") << QByteArray("1e+20");
    QTest::newRow("negative zero") << QByteArray("c") << QByteArray("n") << -0.0 << 0.0
                                   << QByteArray("c") << QByteArray("-0") << QByteArray("0");
    // The identifier field has 48 bytes: 47 and the NUL.
    QTest::newRow("identifier cut at the field's end")
        << QByteArray(60, 'i') << QByteArray("n") << 1.0 << 2.0 << QByteArray(47, 'i')
        << QByteArray("1") << QByteArray("2");
    QTest::newRow("identifier exactly fits")
        << QByteArray(47, 'i') << QByteArray("n") << 1.0 << 2.0 << QByteArray(47, 'i')
        << QByteArray("1") << QByteArray("2");
    // 46 bytes and a two-byte character need 49: the whole character goes.
    QTest::newRow("identifier cut at a character boundary")
        << QByteArray(46, 'i') + "\xc3\xa9" << QByteArray("n") << 1.0 << 2.0 << QByteArray(46, 'i')
        << QByteArray("1") << QByteArray("2");
    // 255 bytes fill the channel's own name field up to its NUL and must arrive whole, since the
    // record's name field has 1152 bytes.
    QTest::newRow("full-length name") << QByteArray("c") << QByteArray(255, 'n') << 1.0 << 2.0
                                      << QByteArray("c") << QByteArray("1") << QByteArray("2");
}

void tst_EMapView::channelRecordBytes()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, name);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QByteArray, storedId);
    QFETCH(QByteArray, storedX);
    QFETCH(QByteArray, storedY);
    // The 95-byte limit is that of the channel's own field. An id of 60 bytes passes it untouched,
    // so the cut to 47 bytes must happen while the record is made.
    __tagPzChannelParam channel = channelParam(id.left(95), name);
    // Bytes after the NUL of the channel's texts are not copied.
    const qsizetype idLength = qMin<qsizetype>(id.size(), 95);
    // Fills everything behind the NUL with a visible letter. For "cam-7" the NUL is at index 5, so
    // indexes 6 to 95 are filled, 90 bytes. A copy of the whole field would carry the letters into
    // the record.
    std::memset(channel.szChannelId + idLength + 1, 'Z', size_t(96 - idLength - 1));
    std::memset(channel.szChannelName + name.size() + 1, 'Z', size_t(256 - name.size() - 1));

    const QByteArray record = RecordFields::bytesOf(EMapView::channelItemRecord(channel, x, y));

    QCOMPARE(record.size(), 1368);
    // Each entry gives a label, an offset, a size and the expected content, and the fields join
    // without gaps up to 1364 + 4 = 1368. The kind numbers are not those of a drag: 4 is a channel
    // here, while as an item type it asks for a hot region.
    RecordFields::compare(record, {
                                      {"guid", 0, 48, {}},
                                      {"reserved", 48, 48, {}},
                                      {"channel identifier", 96, 48, storedId},
                                      {"item kind", 144, 4, RecordFields::int32Bytes(4)},
                                      {"channel name", 148, 1152, name},
                                      {"x", 1300, 32, storedX},
                                      {"y", 1332, 32, storedY},
                                      {"reserved at the end", 1364, 4, {}},
                                  });
    // A failing check inside compare leaves only that helper, so the test has to ask for itself
    // whether to go on.
    if (QTest::currentTestFailed())
        return;
    // Each record has a unique id of its own.
    const QByteArray other = RecordFields::bytesOf(EMapView::channelItemRecord(channel, x, y));
    QVERIFY(record.left(48) != other.left(48));
}

void tst_EMapView::hotRegionRecordBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QByteArray>("storedName");
    QTest::addColumn<QByteArray>("storedPath");
    QTest::addColumn<QByteArray>("storedX");
    QTest::addColumn<QByteArray>("storedY");

    QTest::newRow("named") << QStringLiteral("Annex") << QStringLiteral("/maps/annex.png")
                           << -123.456 << 987.6543 << QByteArray("Annex")
                           << QByteArray("/maps/annex.png") << QByteArray("-123.456")
                           << QByteArray("987.6543");
    // An empty name is replaced by "New region", while an empty path stays empty. The next row
    // shows that blanks are not trimmed and count as a name.
    QTest::newRow("empty name") << QString() << QString() << 12.5 << -7.25
                                << QByteArray("New region") << QByteArray() << QByteArray("12.5")
                                << QByteArray("-7.25");
    QTest::newRow("blank name is a name")
        << QStringLiteral("  ") << QString() << 0.0 << 0.0 << QByteArray("  ") << QByteArray()
        << QByteArray("0") << QByteArray("0");
    QTest::newRow("utf-8") << QStringLiteral("Halle S\u00fcd") << QStringLiteral("/b\u00e4r.png")
                           << 113.264385 << 1e-7
                           << QByteArray("Halle S\xc3\xbc"
                                         "d")
                           << QByteArray("/b\xc3\xa4r.png") << QByteArray("113.264385")
                           << QByteArray("1e-07");
    // The name field has 140 bytes, the path field 1036: each keeps one for the NUL.
    QTest::newRow("cut at the fields' ends")
        << QString(200, QLatin1Char('n')) << QString(1100, QLatin1Char('p')) << 1.0 << 2.0
        << QByteArray(139, 'n') << QByteArray(1035, 'p') << QByteArray("1") << QByteArray("2");
    // 137 bytes and a three-byte character need 141; 1034 and a two-byte one need 1037.
    QTest::newRow("cut at character boundaries")
        << QString(137, QLatin1Char('n')) + QStringLiteral("\u20ac")
        << QString(1034, QLatin1Char('p')) + QStringLiteral("\u00e9") << 1.0 << 2.0
        << QByteArray(137, 'n') << QByteArray(1034, 'p') << QByteArray("1") << QByteArray("2");
}

void tst_EMapView::hotRegionRecordBytes()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QByteArray, storedName);
    QFETCH(QByteArray, storedPath);
    QFETCH(QByteArray, storedX);
    QFETCH(QByteArray, storedY);

    const QByteArray record = RecordFields::bytesOf(EMapView::hotRegionRecord(name, path, x, y));

    // Moving or resizing any field shifts those after it and would make saved records unreadable
    // at these offsets. The last field starts at 1764 and has 140 bytes, which gives 1904.
    QCOMPARE(record.size(), 1904);
    RecordFields::compare(record, {
                                      {"guid", 0, 48, {}},
                                      {"reserved", 48, 48, {}},
                                      {"fixed text", 96, 48, QByteArray("dsfdfd")},
                                      {"map kind", 144, 4, RecordFields::int32Bytes(1)},
                                      {"extra text", 148, 512, {}},
                                      {"x", 660, 32, storedX},
                                      {"y", 692, 32, storedY},
                                      {"zoom", 724, 4, {}},
                                      {"image path", 728, 1036, storedPath},
                                      {"name", 1764, 140, storedName},
                                  });
}

void tst_EMapView::hotRegionThroughDialog_data()
{
    QTest::addColumn<bool>("gis");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("name");

    QTest::newRow("named, customized map")
        << false << QStringLiteral("Annex") << QStringLiteral("Annex");
    // The default name has to appear on the node as well, and not just in the record bytes.
    QTest::newRow("empty name") << false << QString() << QStringLiteral("New region");
    QTest::newRow("on a gis map") << true << QStringLiteral("Depot") << QStringLiteral("Depot");
}

void tst_EMapView::hotRegionThroughDialog()
{
    QFETCH(bool, gis);
    QFETCH(QString, typedName);
    QFETCH(QString, name);
    EMapTreeNode* map = gis ? _campus : _floor;
    _view->showMapNode(map);
    const QString picture = _dir->filePath(QStringLiteral("annex.png"));
    // Written from inside the dialog's callback while buildDropItem runs, so it has to live in
    // this function until the drop returns.
    QWidget* dialogParent = nullptr;
    answerHotRegionDialog(QStringLiteral("Add"), typedName, picture, QStringLiteral("West wing"),
                          &dialogParent);
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);
    const int nodes = znEMapTree()->nodeCount();
    const auto mime = payload({{QStringLiteral("int/itemType"), QByteArray("4")}});

    const DropItemResult result = _view->buildDropItem(mime.get(), 12.5, -7.25);

    // With the view as its parent the dialog stays in front of the map it belongs to.
    QCOMPARE(dialogParent, _view.get());
    QCOMPARE(result.code, DropItemResult::DropCreated);
    QVERIFY(result.node);
    QCOMPARE(znEMapTree()->nodeCount(), nodes + 1);
    QCOMPARE(result.node->parentNode(), map);
    QCOMPARE(result.node->kind(), int(EMapTreeNode::KindHotRegion));
    QCOMPARE(result.node->name(), name);
    QCOMPARE(result.node->imagePath(), picture);
    // hotRegionRecord has no parameter for a description, so this text has to reach the node by a
    // way of its own.
    QCOMPARE(result.node->description(), QStringLiteral("West wing"));
    QVERIFY(isExactly(result.node->position(), 12.5, -7.25));
    // Adding the node is the one change reported.
    QCOMPARE(changes.count(), 1);
    // A single report of type added means the name, picture and description were in place without
    // a separate change being announced for them.
    QCOMPARE(changes.at(0).at(1).toInt(), int(EMapTree::StatusNodeAdded));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void tst_EMapView::hotRegionDialogCancelledCreatesNothing()
{
    _view->showMapNode(_floor);
    // The name is typed before "Cancel" is pressed, so a builder that read the form without asking
    // how the dialog ended would create "Annex".
    answerHotRegionDialog(QStringLiteral("Cancel"), QStringLiteral("Annex"), QString(), QString());
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);
    const int nodes = znEMapTree()->nodeCount();
    const auto mime = payload({{QStringLiteral("int/itemType"), QByteArray("4")}});

    const DropItemResult result = _view->buildDropItem(mime.get(), 1.0, 2.0, true);

    QCOMPARE(result.code, DropItemResult::DropNothing);
    QCOMPARE(result.node, nullptr);
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
    QCOMPARE(changes.count(), 0);
    // init cleared the mark, so a cancelled dialog must not leave the tree looking changed and in
    // need of saving.
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

void tst_EMapView::hotRegionMapGoneDuringDialog()
{
    _view->showMapNode(_floor);
    // While the dialog is open the page shows another map.
    answerHotRegionDialog(QStringLiteral("Add"), QStringLiteral("Annex"), QString(), QString(),
                          nullptr, [this]() { _view->showMapNode(_lobby); });
    const int nodes = znEMapTree()->nodeCount();
    const auto mime = payload({{QStringLiteral("int/itemType"), QByteArray("4")}});

    // The floor still exists, but it is no longer the shown map when "Add" is pressed. The region
    // must go neither to the map the drop was made on nor to the one shown now.
    const DropItemResult result = _view->buildDropItem(mime.get(), 1.0, 2.0, true);

    QCOMPARE(result.code, DropItemResult::DropNothing);
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
    // The node count above already rules out an addition to any map; this check names the one a
    // builder would hit if it read the shown map again after the dialog.
    QVERIFY(_lobby->childs(false).isEmpty());
}

// Supplies a main() with a QApplication, which the widgets, popups and dialogs need, and runs the
// test slots in the order the class declares them.
QTEST_MAIN(tst_EMapView)
#include "tst_emapview.moc"
