// Hostile input against the reference client: odd names put in through its dialogs and
// property forms survive saving and a second client's reading exactly; odd picture paths show
// a plain map; database files it cannot use are refused with a clear message and left as
// they were.
#include "operatordayhelpers.h"

#include "clientready.h"

#include <clientwindow.h>
#include <gistilescheme.h>

#include <addcustomizedmapdlg.h>
#include <btntabwidget.h>
#include <channeldirectory.h>
#include <ctreenodeinfo.h>
#include <customizemapnodepropertywidget.h>
#include <customizemapview.h>
#include <emapmodel.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapview.h>
#include <leftbar.h>
#include <mappicturenote.h>
#include <modalanswers.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>
#include <propertybar.h>
#include <pzrecords.h>
#include <testsupport.h>
#include <znelectronicmappage.h>
#include <znvideotreeview.h>

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneDragDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtEndian>

#include <sqlite3.h>

#include <memory>

namespace {

// Runs before the application object exists, as the client's main() does.
const bool s_clientReady = ClientReady::prepare();

// One odd text and the tag its test row goes by. The position in hostileNames() matters as much as
// the text, since channel ids are built from it.
struct HostileName
{
    const char* tag;
    QString text;
};

// Built once on first use and never changed afterwards. Entry i is the name of channel cam-i, of
// GIS camera gis-i and of data row i, so a new entry reaches the tests that loop over the list
// without other edits.
const QList<HostileName>& hostileNames()
{
    static const QList<HostileName> s_names = [] {
        QString longName;
        // Each piece carries the length reached so far, so a lost or repeated stretch would show:
        // the first is 15 characters long with the number 0, the next says 15, then 31. Both
        // non-ASCII characters are single UTF-16 units, so cutting at 10000 cannot split one.
        while (longName.size() < 10000)
            longName += QStringLiteral("Long name %1 \u00e9\u4e2d ").arg(longName.size());
        longName.truncate(10000);
        // These texts are used as they stand: the placeholders in them are never filled in here,
        // so a %1 that changes on the way was substituted by the code under test.
        return QList<HostileName>{
            {"quotes", QStringLiteral("Gate \"A\" 'west' `b`")},
            {"backslashes", QStringLiteral("C:\\new\\table\\ \\\\server\\")},
            {"placeholders", QStringLiteral("%1 %2 %L1 %n %% %s")},
            {"line breaks", QStringLiteral("first\nsecond\r\nthird\ttab")},
            {"separators", QStringLiteral("up\u2028down\u2029end")},
            {"markup", QStringLiteral("</script><script>alert(1)</script><b>&amp;")},
            {"10000 characters", longName},
            {"emoji", QStringLiteral("\U0001F4F7 door \U0001F6AA \U0001F46E\u200D\u2640\uFE0F")},
            {"sql", QStringLiteral("x'); DROP TABLE maps; --")},
        };
    }();
    return s_names;
}

// The longest prefix of text, whole characters only, that fits bytes bytes of UTF-8.
QString fitted(const QString& text, int bytes)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is measured and kept as one character of 4 bytes; halves taken singly
        // would encode wrongly. Sequences joined from several code points may still be cut between
        // them.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        used += int(ch.toUtf8().size());
        // Stops at the first character that does not fit, even if a later, smaller one would:
        // "a中b" in 3 bytes gives "a", because 中 brings the count to 4.
        if (used > bytes)
            break;
        out += ch;
        i += n;
    }
    return out;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller comparing
// contents must first check that it got some.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held; the folder must exist already. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A PNG whose header declares width x height; the image data is a stub.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The chunk type is kept together with its data because the checksum covers both, but not the
    // length that goes before them.
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    // The five one-byte fields that end the header: 8 bits a channel, colour type 6 (RGBA), then
    // zeros for compression, filter and interlace. The length is passed because the zero bytes
    // would otherwise end the string early.
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data alone: 4 + 4 + 5 = 13 bytes, without the four of the type.
    qToBigEndian(quint32(13), be);
    png.append(be, 4);
    png.append(ihdr);
    // CRC-32 of the chunk type and data.
    quint32 crc = 0xffffffffu;
    for (const char c : std::as_const(ihdr)) {
        crc ^= quint8(c);
        // One bit a round: when the low bit is set, 0 - 1 is a mask of ones and the polynomial is
        // mixed in; when it is clear the mask is 0 and the value is only shifted.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    qToBigEndian(crc ^ 0xffffffffu, be);
    png.append(be, 4);
    // Zeros stand where the image data would follow. With a correct header checksum, a reader can
    // take the declared size as real: 20000 x 20000 at 4 bytes a pixel is 1.6 GB.
    png.append(QByteArray(64, '\0'));
    return png;
}

// Runs one or more statements on a connection of its own and creates the file if there is none.
// True needs opening, running and closing to succeed; the close is called even after a failure, so
// the handle is not left open.
bool runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    // Waits its turn behind the client's own connections (the channel tree reads on a thread).
    sqlite3_busy_timeout(db, 10000);
    // After a failed open the statements are skipped, while the close below still runs.
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // The last connection to close folds the write-ahead log into the file.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    return ok;
}

// A map database with count maps, written by the data layer itself.
bool writeDatabase(const QString& path, int count)
{
    EMapTree tree;
    tree.setDatabasePath(path);
    if (!tree.create())
        return false;
    for (int i = 0; i < count; ++i) {
        // Starts zeroed, so fields not set here hold no stray bytes when the record is turned into
        // a node.
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        // The padding gives the file bulk: 400 maps carry more than 40,000 characters of names,
        // which leaves enough to cut in half for the truncated case.
        Pz::setFieldText(info.szMapName, QStringLiteral("Map %1 ").arg(i) + QString(100, u'm'));
        tree.addNewNodeTo(nullptr, tree.createNode(info));
    }
    return tree.saveToDatabase();
}

} // namespace

using namespace OperatorDay;

// Drives one client window, opened in edit state by initTestCase and shared by the tests, on a
// database in a temporary folder; the slots run in the order declared. Names and paths go in
// through dialogs, drops and property forms, are saved, and are read back through a second tree
// and, for names, a second client process. The tests that edit save before they end, which the GIS
// test relies on when it finds no unsaved changes. The refused databases need none of this state:
// they run the client as a separate process in a folder of their own.
class tst_HostileInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void namesSurvive_data();
    void namesSurvive();
    void namesOnGisMap();
    void picturePaths_data();
    void picturePaths();
    void refusedDatabases_data();
    void refusedDatabases();

private:
    QString _clientPath() const;
    void _paste(QLineEdit* edit, const QString& text);
    QLineEdit* _formEdit(const char* objectName) const;
    // Its checks leave only the helper itself when they fail, so a caller that goes on needs to
    // look at QTest::currentTestFailed().
    void _renameInForm(EMapTreeNode* node, const QString& name);
    EMapTreeNode* _addMap(const QString& name);
    EMapTreeNode* _dropRegion(EMapTreeNode* map, const QString& name);
    EMapTreeNode* _dropChannel(EMapTreeNode* map, const QString& channelId);
    void _save();
    void _settle();

    // Declared before the window so that it is destroyed after it: the folder holds the database
    // the window works on.
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<ClientWindow> _window;
    // This and the four pointers below are borrowed from the window and are invalid once _window
    // is reset.
    ZnElectronicMapPage* _page = nullptr;
    LeftBar* _leftBar = nullptr;
    CustomizeMapView* _mapView = nullptr;
    PropertyBar* _propertyBar = nullptr;
    QWidget* _saveFrame = nullptr;
    // Answers the dialogs the client raises and records them. An answer has to be registered
    // before the click that opens its dialog, and takeShown() empties the record for the next
    // check.
    std::unique_ptr<TestSupport::ModalAnswers> _modals;
};

// The order matters: settings file and database path first, then the shared tree, the channels and
// the GIS map, and the window last, so that it starts on the finished database.
void tst_HostileInput::initTestCase()
{
    QVERIFY(s_clientReady);
    // The client program has to lie beside the test program, since two of the tests start it as a
    // process.
    QVERIFY2(QFile::exists(_clientPath()), qPrintable(_clientPath()));
    _dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(_dir->isValid());
    qputenv("EMAP_SETTINGS", _dir->filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    // Points the shared tree and the window at the temporary database; it must be set before the
    // tree is created.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    EMapTree* tree = znEMapTree();
    QVERIFY2(tree->create(), qPrintable(tree->lastError()));
    QVector<ChannelRecord> channels;
    for (int i = 0; i < int(hostileNames().size()); ++i)
        channels.append({QStringLiteral("cam-%1").arg(i), hostileNames().at(i).text,
                         QStringLiteral("NVR"), QStringLiteral("Site"), QString(), QString()});
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(channels, &error), qPrintable(error));
    // A GIS map with a camera of every name, spread over the view.
    __tagPzEMapInfo gis{};
    gis.nMapType = PZ_EMAP_GIS;
    Pz::setFieldText(gis.szMapName, QStringLiteral("Hostile GIS"));
    Pz::setFieldText(gis.szLongitude, QStringLiteral("113.275"));
    Pz::setFieldText(gis.szLatitude, QStringLiteral("23.117"));
    gis.nZoomLevel = 15;
    EMapTreeNode* gisMap = tree->createNode(gis);
    QVERIFY(tree->addNewNodeTo(nullptr, gisMap));
    for (int i = 0; i < int(hostileNames().size()); ++i) {
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, QStringLiteral("gis-%1").arg(i));
        // Nine cameras run from 113.268 to 113.284 east and 23.112 to 23.120 north, around the
        // map's centre. QString::number keeps six significant digits, just enough for these
        // longitudes: a finer step would be rounded away.
        Pz::setFieldText(item.szX, QString::number(113.268 + 0.002 * i));
        Pz::setFieldText(item.szY, QString::number(23.112 + 0.001 * i));
        EMapTreeNode* camera = tree->createNode(item);
        QVERIFY(tree->addNewNodeTo(gisMap, camera));
        // Set on the node instead of through the record, whose text fields have limited room, so
        // the 10000-character name goes in whole. It has to come before the save below.
        camera->setData(EMapTreeNode::DisplayNameRole, hostileNames().at(i).text);
    }
    QVERIFY2(tree->saveToDatabase(), qPrintable(tree->lastError()));

    _modals = std::make_unique<TestSupport::ModalAnswers>();
    _window = std::make_unique<ClientWindow>();
    _window->resize(1400, 900);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _page = _window->page();
    _leftBar = _page->findChild<LeftBar*>(QStringLiteral("leftBar"));
    _mapView = _page->findChild<CustomizeMapView*>();
    _propertyBar = _page->findChild<PropertyBar*>(QStringLiteral("propertyBar"));
    _saveFrame = _page->findChild<QWidget*>(QStringLiteral("btnLayoutFrame"));
    QVERIFY(_leftBar && _mapView && _propertyBar && _saveFrame);
    auto edit = _page->findChild<QPushButton*>(QStringLiteral("editBtn"));
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    // The adding, dropping and renaming in the later tests all happen in this state, which is
    // entered only here.
    QCOMPARE(_page->state(), ZN::STATE_EDIT);
    ZnVideoTreeView* videos = _leftBar->videoTreeView();
    videos->reload();
    // The channels load in the background. _dropChannel walks the model once without waiting, so
    // the rows must be there before the first test.
    QTRY_VERIFY(!videos->isLoading());
    QCOMPARE(videos->channelCount(), int(hostileNames().size()));
}

void tst_HostileInput::cleanupTestCase()
{
    // A test that stopped halfway can leave changes behind; they are given up before the window
    // closes. The window may be null if the set-up failed early.
    if (_window && znEMapTree()->_unsavedChanges)
        znEMapTree()->giveupSaving();
    // The window goes before the dialog answers, so a dialog raised while closing is still met.
    _window.reset();
    _modals.reset();
    znParamsMgr()->clearOverrides();
}

QString tst_HostileInput::_clientPath() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/emap-client");
}

// Lets queued work run, including what that work queues in turn, for three rounds. It does not
// wait for timers or worker threads; those need a QTRY check.
void tst_HostileInput::_settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void tst_HostileInput::_paste(QLineEdit* edit, const QString& text)
{
    // Line breaks cannot be typed into a line edit; they come in by pasting.
    QGuiApplication::clipboard()->setText(text);
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selects the old text so that the paste replaces it. Nothing is committed here: the caller
    // presses Return or clicks Add.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Looks at the form shown now, because the form follows the selected node. Null when no form is
// open or it has no such field.
QLineEdit* tst_HostileInput::_formEdit(const char* objectName) const
{
    QWidget* form = _propertyBar->propertyWidget();
    return form ? form->findChild<QLineEdit*>(QString::fromLatin1(objectName)) : nullptr;
}

// Picks the node on the map with the mouse, then types into the form that opens, as an operator
// would. The node must be the open map or an item on it.
void tst_HostileInput::_renameInForm(EMapTreeNode* node, const QString& name)
{
    if (node == _mapView->mapNode()) {
        // A press on empty ground picks the map itself.
        const QRectF r = _mapView->scene()->sceneRect();
        QTest::mouseClick(_mapView->graphicsView()->viewport(), Qt::LeftButton, {},
                          _mapView->graphicsView()->mapFromScene(r.topLeft() + QPointF(3, 3)));
    } else {
        MyGraphicsItem* item = _mapView->scene()->itemOf(node);
        QVERIFY(item);
        // The icon's centre goes from item to scene to viewport coordinates, so the click hits the
        // item wherever the view has scrolled or zoomed.
        QTest::mouseClick(
            _mapView->graphicsView()->viewport(), Qt::LeftButton, {},
            _mapView->graphicsView()->mapFromScene(item->mapToScene(item->iconRect().center())));
    }
    _settle();
    // Without this check a click that missed would put the name on whichever node was selected
    // before.
    QCOMPARE(_propertyBar->currentNode(), node);
    QLineEdit* edit = _formEdit("nameEdit");
    QVERIFY(edit && edit->isVisible());
    _paste(edit, name);
    // Checked before Return, so a name changed by the field itself is told apart from one changed
    // when it is committed.
    QCOMPARE(edit->text(), name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Adds a map through the menu and its dialog. Null if the menu does not open or the number of
// top-level maps does not grow by exactly one.
EMapTreeNode* tst_HostileInput::_addMap(const QString& name)
{
    _leftBar->tabWidget()->setCurrenTab(LeftBar::MapsTab);
    // Registered ahead of the click, because the dialog is answered while that click is still
    // being handled. An unexpected dialog is rejected, so it cannot block the run; the count below
    // then shows that no map was added.
    _modals->expect([this, name](QDialog* dlg) {
        if (auto add = qobject_cast<AddCustomizedMapDlg*>(dlg)) {
            _paste(add->propertyWidget()->lineEdit(0), name);
            QTest::mouseClick(buttonWithText(dlg, QStringLiteral("Add")), Qt::LeftButton);
        } else {
            dlg->reject();
        }
    });
    const int before = int(znEMapTree()->rootNode()->childs(false).size());
    QTest::mouseClick(_leftBar->addNewMapBtn(), Qt::LeftButton);
    QMenu* menu = _leftBar->addNewMapMenu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return nullptr;
    // Clicks where the entry is drawn instead of triggering the action, so the menu itself takes
    // part.
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(_leftBar->customizedMapAction()).center());
    const QVector<EMapTreeNode*>& top = znEMapTree()->rootNode()->childs(false);
    if (int(top.size()) != before + 1)
        return nullptr;
    _settle();
    return top.last();
}

// Drags the first entry of the other items onto the map and names it in the dialog that follows.
// The map must be the one open in the view, or its child count will not change and the result is
// null.
EMapTreeNode* tst_HostileInput::_dropRegion(EMapTreeNode* map, const QString& name)
{
    _leftBar->tabWidget()->setCurrenTab(LeftBar::OthersTab);
    QListView* others = _leftBar->otherItemsView();
    // The model hands over a new object that the caller must delete, and it has to outlive the
    // drop.
    const std::unique_ptr<QMimeData> mime(
        others->model()->mimeData({others->model()->index(0, 0)}));
    _modals->expect([this, name](QDialog* dlg) {
        if (auto add = qobject_cast<AddCustomizedMapDlg*>(dlg)) {
            _paste(add->propertyWidget()->lineEdit(0), name);
            QTest::mouseClick(buttonWithText(dlg, QStringLiteral("Add")), Qt::LeftButton);
        } else {
            dlg->reject();
        }
    });
    MyGraphicsView* view = _mapView->graphicsView();
    const int before = int(map->childs(false).size());
    // This point and the one in _dropChannel lie 130 units apart across and 90 down, so that a
    // later click on one icon does not land on the other.
    if (!TestSupport::dragAndDrop(view->viewport(), mime.get(),
                                  view->mapFromScene(QPointF(-60, 40))))
        return nullptr;
    _settle();
    return int(map->childs(false).size()) == before + 1 ? map->childs(false).last() : nullptr;
}

// Drops a channel on the open map by its id, since the odd names make poor search keys. No dialog
// is expected here, unlike for a map or a region.
EMapTreeNode* tst_HostileInput::_dropChannel(EMapTreeNode* map, const QString& channelId)
{
    _leftBar->tabWidget()->setCurrenTab(LeftBar::VideosTab);
    ZnVideoTreeView* videos = _leftBar->videoTreeView();
    QModelIndexList rows;
    // A std::function because the walk calls itself for the children of each row; a plain lambda
    // cannot name itself.
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int row = 0; row < videos->model()->rowCount(parent); ++row) {
            const QModelIndex index = videos->model()->index(row, 0, parent);
            const CTreeNodeInfo* info = videos->nodeInfo(index);
            // The type is checked before the channel record is read, as folder rows are in the
            // same tree.
            if (info && info->GetTreeNodeType() == TREE_NODE_CHANNEL &&
                Pz::fieldText(info->GetChannelParam()->szChannelId) == channelId)
                rows.append(index);
            collect(index);
        }
    };
    collect(QModelIndex());
    // The id must match exactly one row; none or several means the video tree is not what the test
    // set up.
    if (rows.size() != 1)
        return nullptr;
    const std::unique_ptr<QMimeData> mime(videos->model()->mimeData(rows));
    // A drag that began at the video tree, as the scene's drop event names it.
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setScenePos(QPointF(70, -50));
    // The event only points at the data, so mime must stay alive until sendEvent returns, which is
    // after the drop was handled.
    drop.setMimeData(mime.get());
    drop.setSource(videos);
    drop.setPossibleActions(Qt::CopyAction);
    drop.setProposedAction(Qt::CopyAction);
    QCoreApplication::sendEvent(_mapView->scene(), &drop);
    _settle();
    return znEMapTree()->findNode(channelId, EMapTreeNode::ChannelIdRole, map);
}

// Saves through the button and confirms the message. The whole list of shown dialogs is compared,
// so callers must have taken the earlier ones with takeShown() first.
void tst_HostileInput::_save()
{
    QVERIFY(_saveFrame->isVisible());
    _modals->expectClick(QStringLiteral("OK"));
    QTest::mouseClick(buttonWithText(_saveFrame, QStringLiteral("Save")), Qt::LeftButton);
    QCOMPARE(_modals->takeShown(), QStringList{QStringLiteral("Save to database successfully.")});
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

void tst_HostileInput::namesSurvive_data()
{
    // Rows carry the index, not the text, because the test also needs it to find the channel
    // cam-i.
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(hostileNames().size()); ++i)
        QTest::newRow(hostileNames().at(i).tag) << i;
}

void tst_HostileInput::namesSurvive()
{
    QFETCH(int, row);
    const QString name = hostileNames().at(row).text;
    const QString channelId = QStringLiteral("cam-%1").arg(row);

    // Put in through the dialogs, a name is cut to its record's room, whole characters only.
    QPointer<EMapTreeNode> map = _addMap(name);
    QVERIFY(map);
    // Short names pass uncut. Of the 10000 characters the first 118 remain: seven whole pieces
    // take 18 + 6 x 19 = 132 bytes, and "Long na" fills the last 7.
    QCOMPARE(map->name(), fitted(name, 139));
    // The new map must be the one on show, as both drops below land on the view's scene.
    QCOMPARE(_mapView->mapNode(), map.data());
    QPointer<EMapTreeNode> region = _dropRegion(map, name);
    QVERIFY(region);
    QCOMPARE(region->name(), fitted(name, 139));
    QPointer<EMapTreeNode> channel = _dropChannel(map, channelId);
    QVERIFY(channel);
    QCOMPARE(channel->name(), fitted(name, 255));
    // One dialog for the map and one for the region. Taking them here also clears the record for
    // _save().
    QCOMPARE(_modals->takeShown().size(), 2);
    QCOMPARE(_modals->pending(), 0);

    // The property forms take the whole name.
    for (EMapTreeNode* node : {map.data(), region.data(), channel.data()}) {
        _renameInForm(node, name);
        // A failed check inside the helper does not stop this function, so it is asked for here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(node->name(), name);
    }
    // Shown as they are: the tree rows, the labels on the map.
    for (EMapTreeNode* node : {map.data(), region.data(), channel.data()}) {
        const QModelIndex index = _leftBar->mapModel()->findIndexOfNode(node, QModelIndex());
        QCOMPARE(index.data().toString(), name);
    }
    QCOMPARE(_mapView->scene()->itemOf(region)->label(), name);
    QCOMPARE(_mapView->scene()->itemOf(channel)->label(), name);
    // Grabbing the page paints it, which sends the long and odd names through layout and drawing
    // too.
    QVERIFY(!_page->grab().isNull());

    _save();
    // The guids are the keys for reading back, since the names are what is being tested.
    const QStringList guids = {map->guid(), region->guid(), channel->guid()};
    // A second tree on the file, and a second client, read the names back exactly.
    EMapTree second;
    second.setDatabasePath(_dir->databasePath());
    QVERIFY2(second.create(), qPrintable(second.lastError()));
    for (const QString& guid : guids) {
        EMapTreeNode* stored = second.findNode(guid, EMapTreeNode::GuidRole, nullptr);
        QVERIFY(stored);
        QCOMPARE(stored->name(), name);
    }
    QProcess client;
    client.start(_clientPath(), {QStringLiteral("--database"), _dir->databasePath(),
                                 QStringLiteral("--print-tree")});
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(client.exitCode(), 0);
    // Names are compared after parsing, so line breaks and quotes must survive the printed form as
    // well.
    const QList<PrintedNode> printed = parseTree(QString::fromUtf8(client.readAllStandardOutput()));
    for (const QString& guid : guids) {
        const PrintedNode* node = byGuid(printed, guid);
        QVERIFY(node);
        QCOMPARE(node->name, name);
    }
}

void tst_HostileInput::namesOnGisMap()
{
    // The names travel into the GIS page's script calls: each must arrive as it is and
    // break no call (every marker is there).
    _leftBar->tabWidget()->setCurrenTab(LeftBar::MapsTab);
    QTreeView* tree = _leftBar->mapTreeView();
    const QModelIndex row = rowWithText(tree->model(), QStringLiteral("Hostile GIS"));
    QVERIFY(row.isValid());
    tree->scrollTo(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
    auto gisView = _page->findChild<GisMapView*>();
    QVERIFY(gisView);
    QTRY_VERIFY(gisView->isVisible());
    MyWebView* web = gisView->webView();
    QTRY_VERIFY_WITH_TIMEOUT(web->itemsShown(), PageTimeoutMs);
    const int count = int(hostileNames().size());
    // A name that broke its script call would leave its marker out and the count short.
    QTRY_COMPARE_WITH_TIMEOUT(js(web, QStringLiteral("znGis.itemCount()")).toInt(), count,
                              PageTimeoutMs);
    EMapTreeNode* map = gisView->mapNode();
    QVERIFY(map);
    for (int i = 0; i < count; ++i) {
        EMapTreeNode* camera = znEMapTree()->findNode(QStringLiteral("gis-%1").arg(i),
                                                      EMapTreeNode::ChannelIdRole, map);
        QVERIFY(camera);
        const QVariantMap item =
            js(web, QStringLiteral("znGis.item(%1)").arg(quoted(camera->guid()))).toMap();
        // As the page shows names: a long one cut to its first characters.
        const QString shown = MyWebView::labelText(hostileNames().at(i).text);
        // The expected text comes from the client's own labelText(), so this checks the way into
        // the page, not where the cut falls.
        QCOMPARE(item.value(QStringLiteral("name")).toString(), shown);
        // A marker drawn on its own (not in a cluster) shows the name as text, never as markup.
        const QVariant label =
            js(web, QStringLiteral("znGis.labelOf(%1)").arg(quoted(camera->guid())));
        // A clustered marker has no label of its own and is passed over; its name was already
        // compared above.
        if (label.isValid() && !label.isNull())
            QCOMPARE(label.toString(), shown);
    }
    // Looking at a map must not change it. This holds only if the earlier tests saved their work.
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

// The columns also decide what is put on disk: a trailing slash makes a folder, content is written
// as it is, shown without content makes a real picture, and neither leaves the path missing.
void tst_HostileInput::picturePaths_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("shown");
    const QByteArray text("not a picture\n");
    QTest::newRow("missing") << QStringLiteral("nowhere/plan.png") << QByteArray() << false;
    QTest::newRow("directory") << QStringLiteral("plans.png/") << QByteArray() << false;
    QTest::newRow("text") << QStringLiteral("notes.png") << text << false;
    QTest::newRow("20000x20000 header")
        << QStringLiteral("huge.png") << pngHeader(20000, 20000) << false;
    QTest::newRow("odd name") << QStringLiteral("plan \"%1\" 'x' \u5e73\u9762.png") << QByteArray()
                              << true;
}

void tst_HostileInput::picturePaths()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, shown);
    const QString path = _dir->filePath(file);
    // The slash is tested first, because the folder row has no content either and would otherwise
    // be taken for a missing file.
    if (file.endsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkpath(path));
    else if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    else if (shown)
        QVERIFY(TestSupport::writePicture(path, 80, 60));

    QPointer<EMapTreeNode> map = _addMap(QStringLiteral("Picture %1").arg(QTest::currentDataTag()));
    QVERIFY(map);
    QCOMPARE(_modals->takeShown().size(), 1);
    // Giving the map its own name again serves to select it and open its form, where the path
    // field is.
    _renameInForm(map, map->name());
    QLineEdit* pathEdit = _formEdit("imagePathEdit");
    QVERIFY(pathEdit);
    _paste(pathEdit, path);
    QTest::keyClick(pathEdit, Qt::Key_Return);
    // The path is kept as typed whether or not there is a usable picture behind it.
    QCOMPARE(map->imagePath(), path);
    // Decoded on a worker; a picture that cannot be shown leaves a plain map with a note
    // over it (never a box).
    QTRY_VERIFY(map->pictureStatus().status != MapPicture::Loading);
    QCOMPARE(map->picture().isNull(), !shown);
    // The note belongs to the map on show, so it is checked only while that is this one.
    if (_mapView->mapNode() == map)
        QTRY_COMPARE(_mapView->pictureNote()->isHidden(), shown);
    QVERIFY(!_mapView->grab().isNull());
    QCOMPARE(_modals->takeShown(), QStringList());
    _save();
    EMapTree second;
    second.setDatabasePath(_dir->databasePath());
    QVERIFY(second.create());
    EMapTreeNode* stored = second.findNode(map->guid(), EMapTreeNode::GuidRole, nullptr);
    QVERIFY(stored);
    QCOMPARE(stored->imagePath(), path);
}

// An empty message means that either of two wordings will do, as a cut file may be reported as
// damaged or as no map database.
void tst_HostileInput::refusedDatabases_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not SQLite") << "plain"
                                << "text"
                                << "is not a map database";
    QTest::newRow("another program's SQLite") << "plain"
                                              << "foreign"
                                              << "is not a map database";
    QTest::newRow("newer schema") << "plain"
                                  << "newer"
                                  << "written by a newer version";
    // The folder name holds placeholders and quotes: a message built by filling in the path and
    // then further arguments would garble it, and the search for the exact path would fail.
    QTest::newRow("newer schema, odd folder") << "maps %2 %1 \"q\""
                                              << "newer"
                                              << "written by a newer version";
    QTest::newRow("truncated") << "plain"
                               << "truncated"
                               << "";
    QTest::newRow("truncated, odd folder") << "maps %2 %1"
                                           << "truncated"
                                           << "";
}

// Makes one unusable file, starts the real client on it twice, and expects exit code 2, nothing on
// standard output, an error naming the file, and the same bytes afterwards.
void tst_HostileInput::refusedDatabases()
{
    QFETCH(QString, folder);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestSupport::TempDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder));
    const QString path = dir.filePath(folder + QStringLiteral("/emap.sqlite"));
    if (kind == QLatin1String("text")) {
        QVERIFY(writeFile(path, QByteArray("maps: none\n").repeated(500)));
    } else if (kind == QLatin1String("foreign")) {
        // A sound SQLite file that lacks the client's tables, so only its content can give it
        // away.
        QVERIFY(runSql(path, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('x')"));
    } else if (kind == QLatin1String("newer")) {
        QVERIFY(writeDatabase(path, 3));
        // Only the version number is raised; the rest is a proper map database, so the refusal
        // must come from the version.
        QVERIFY(runSql(path, "UPDATE emap_meta SET value = '99' WHERE key = 'schema_version'"));
    } else {
        QVERIFY(writeDatabase(path, 400));
        // Moves pages still in the write-ahead log into the main file, so that the cut below takes
        // away real data.
        QVERIFY(runSql(path, "PRAGMA wal_checkpoint(TRUNCATE)"));
        QByteArray bytes = fileBytes(path);
        // Half of more than 8192 bytes still leaves over 4096, well past SQLite's 100-byte header,
        // so the file goes on looking like a database.
        QVERIFY(bytes.size() > 8192);
        bytes.truncate(bytes.size() / 2);
        QVERIFY(writeFile(path, bytes));
    }
    // A leftover log could restore or disturb the pages prepared above. It does no harm if these
    // files are not there.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    const QByteArray before = fileBytes(path);
    // An unreadable file also gives no bytes, and two failed reads would compare as equal at the
    // end.
    QVERIFY(!before.isEmpty());

    for (const QString& option :
         {QStringLiteral("--no-gui-errors"), QStringLiteral("--print-tree")}) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The child would otherwise inherit the settings file that initTestCase put in the
        // environment.
        env.insert(QStringLiteral("EMAP_SETTINGS"), dir.filePath(QStringLiteral("settings.ini")));
        client.setProcessEnvironment(env);
        client.start(_clientPath(), {QStringLiteral("--database"), path, option});
        // A client that accepted the file and opened its window would keep running, and fails here
        // after a minute.
        QVERIFY(client.waitForFinished(60000));
        const QString errors = QString::fromUtf8(client.readAllStandardError());
        QVERIFY2(client.exitCode() == 2, qPrintable(option + QLatin1Char(' ') + errors));
        QVERIFY2(client.readAllStandardOutput().isEmpty(), qPrintable(option));
        // The message names the file as it is and says what is wrong.
        QVERIFY2(errors.contains(path), qPrintable(errors));
        if (!message.isEmpty())
            QVERIFY2(errors.contains(message), qPrintable(errors));
        else
            QVERIFY2(errors.contains(QLatin1String("damaged")) ||
                         errors.contains(QLatin1String("not a map database")),
                     qPrintable(errors));
        // Compared after each run, so a change to the file is laid to the option that caused it.
        QVERIFY2(fileBytes(path) == before, qPrintable(option));
    }
}

QTEST_MAIN(tst_HostileInput)
#include "tst_hostileinput.moc"
