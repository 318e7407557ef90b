// A long, seeded run of random operator operations on the page, with every view checked
// against the map tree after each operation and the database checked after each save.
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
#include <mapgroupbadge.h>
#include <modalanswers.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <nodenavigationbar.h>
#include <nodenavigationbarbutton.h>
#include <paramsmgr.h>
#include <previewvideownd.h>
#include <propertybar.h>
#include <pzrecords.h>
#include <testsupport.h>
#include <znelectronicmappage.h>
#include <znvideotreeview.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGraphicsSceneDragDropEvent>
#include <QHashSeed>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <random>

namespace {

// About fifteen seconds; ZN_SOAK_OPS sets another number.
constexpr int DefaultOperations = 10000;

QtMessageHandler s_previousHandler = nullptr;

// The left bar reports every model rebuild on the debug output, and the offscreen platform
// every window it cannot raise or resize: thousands of lines here, which would use up the
// test's message budget before a failure could report its seed.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("_eMapModel rebuild")))
        return;
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// One line per node, depth first, with everything the database keeps of it.
void dumpNode(const EMapTreeNode* node, int depth, QStringList* out)
{
    const QPointF p = node->position();
    out->append(QStringLiteral("%1%2|%3|%4|%5|%6|%7|%8|%9")
                    .arg(QString(depth, QLatin1Char(' ')), QString::number(node->kind()),
                         node->guid(), node->name(), node->channelId(), node->imagePath(),
                         node->description(), node->extraText(),
                         QStringLiteral("%1,%2,%3")
                             .arg(QString::number(p.x(), 'g', 17), QString::number(p.y(), 'g', 17),
                                  QString::number(node->zoom()))));
    for (const EMapTreeNode* child : node->childs(false))
        dumpNode(child, depth + 1, out);
}

QStringList dumpTree(const EMapTree* tree)
{
    QStringList out;
    for (const EMapTreeNode* child : tree->rootNode()->childs(false))
        dumpNode(child, 0, &out);
    return out;
}

QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void collectIndexes(const QAbstractItemModel* model, const QModelIndex& parent,
                    QModelIndexList* out)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        out->append(index);
        collectIndexes(model, index, out);
    }
}

// Names an operator might type; the hostile ones have a test of their own.
const QStringList& names()
{
    static const QStringList s_names = {
        QStringLiteral("Gate"),           QStringLiteral("Lobby \"east\""),
        QStringLiteral("C:\\cams\\1"),    QStringLiteral("%1 and %2"),
        QStringLiteral("</script>"),      QStringLiteral("北门"),
        QStringLiteral("\U0001F600 cam"), QStringLiteral("  "),
        QStringLiteral("it's"),           QString(),
    };
    return s_names;
}

} // namespace

class tst_PageSoak : public QObject, public IClientNotifySink
{
    Q_OBJECT

public:
    void deliver(IClientUiElement*, const ZN::_NOTIFY_PARAM* param) override
    {
        if (_page)
            _page->setNotify(param);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mapStaysPutWhilePanelsChange();
    void soak();

private:
    using Operation = void (tst_PageSoak::*)();
    struct Step
    {
        const char* name;
        Operation run;
        int weight;
    };

    // Operations; each checks its own effect with QVERIFY.
    void _openFromTree();
    void _openFromBreadcrumb();
    void _switchState();
    void _dropChannel();
    void _dropHotRegion();
    void _moveItem();
    void _rename();
    void _deleteItem();
    void _deleteMap();
    void _addMap();
    void _save();
    void _giveUp();
    void _toggleList();
    void _openByDoubleClick();
    void _pickChannel();
    void _zoom();

    // What must hold between any two operations.
    void _checkInvariants();
    void _checkModel(const QModelIndex& parent, const EMapTreeNode* node);
    void _checkDatabase();

    void _settle();
    int _random(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(_rng); }
    bool _coin() { return _random(2) == 0; }
    const QString& _randomName() { return names().at(_random(int(names().size()))); }
    bool _editing() const { return _page->state() == ZN::STATE_EDIT; }
    EMapTreeNode* _shownMap() const;
    void _clickTab(int tab);
    void _clickButton(QAbstractButton* button);
    // A random viewport point whose scene point lies inside the scene rectangle.
    bool _randomScenePoint(QPoint* onViewport);
    MyGraphicsItem* _randomItem();
    // Whether a click at onViewport reaches the map (not the compass over it) and picks one
    // item for certain.
    bool _reachable(const QPoint& onViewport) const;
    MyGraphicsItem* _itemAt(const QPoint& onViewport) const;
    QPoint _onViewport(const MyGraphicsItem* item) const;
    void _answerQuestion(bool yes, const QString& thenOk = QString());
    void _expectShown(const QStringList& texts);
    void _afterSave();
    void _afterGiveUp();

    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<ZnElectronicMapPage> _page;
    std::unique_ptr<TestSupport::ModalAnswers> _modals;
    IClientNotifySink* _previousSink = nullptr;
    std::mt19937 _rng;
    EMapTree* _tree = nullptr;
    LeftBar* _leftBar = nullptr;
    CustomizeMapView* _mapView = nullptr;
    GisMapView* _gisView = nullptr;
    PropertyBar* _propertyBar = nullptr;
    NodeNavigationBar* _breadcrumb = nullptr;
    QWidget* _saveFrame = nullptr;
    // The tree as the database holds it, as of the last save or load.
    QStringList _stored;
    // Set by an operation that got as far as acting (the others found nothing to act on).
    bool _acted = false;
};

void tst_PageSoak::initTestCase()
{
    // Hash orders the same in every run, so that a seed replays its run as closely as can be.
    QHashSeed::setDeterministicGlobalSeed();
    s_previousHandler = qInstallMessageHandler(quietHandler);
    _dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(_dir->isValid());
    qputenv("EMAP_SETTINGS", _dir->filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 50);
    QVERIFY(TestSupport::writePicture(_dir->filePath(QStringLiteral("plan.png")), 64, 48));

    _tree = znEMapTree();
    QVERIFY(_tree->create());
    QString error;
    QVector<ChannelRecord> channels;
    for (int i = 1; i <= 6; ++i)
        channels.append({QStringLiteral("cam-%1").arg(i), QStringLiteral("Camera %1").arg(i),
                         QStringLiteral("NVR"), QStringLiteral("Site"), QString(), QString()});
    channels[1].name = QStringLiteral("Yard \"north\" \\ %1");
    QVERIFY2(ChannelDirectory::replaceAll(channels, &error), qPrintable(error));
    const auto addMap = [this](EMapTreeNode* parent, const QString& name, const QString& image) {
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        Pz::setFieldText(info.szMapName, name);
        Pz::setFieldText(info.szImagePath, image);
        EMapTreeNode* node = _tree->createNode(info);
        _tree->addNewNodeTo(parent, node);
        return node;
    };
    EMapTreeNode* hq = addMap(nullptr, QStringLiteral("Headquarters"), QStringLiteral("plan.png"));
    addMap(hq, QStringLiteral("Floor 1"), QString());
    addMap(nullptr, QStringLiteral("Depot"), QStringLiteral("missing.png"));
    QVERIFY2(_tree->saveToDatabase(), qPrintable(_tree->lastError()));

    _previousSink = IClientUiElement::setNotifySink(this);
    _modals = std::make_unique<TestSupport::ModalAnswers>();
    _page = std::make_unique<ZnElectronicMapPage>();
    _stored = dumpTree(_tree);
    _page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    _page->resize(1200, 800);
    _page->show();
    QVERIFY(QTest::qWaitForWindowExposed(_page.get()));
    _leftBar = _page->findChild<LeftBar*>(QStringLiteral("leftBar"));
    _mapView = _page->findChild<CustomizeMapView*>();
    _gisView = _page->findChild<GisMapView*>();
    _propertyBar = _page->findChild<PropertyBar*>(QStringLiteral("propertyBar"));
    _breadcrumb = _page->findChild<NodeNavigationBar*>(QStringLiteral("nodeNavigationBar"));
    _saveFrame = _page->findChild<QWidget*>(QStringLiteral("btnLayoutFrame"));
    QVERIFY(_leftBar && _mapView && _gisView && _propertyBar && _breadcrumb && _saveFrame);
    ZnVideoTreeView* videos = _leftBar->videoTreeView();
    videos->reload();
    QTRY_VERIFY(!videos->isLoading());
    QCOMPARE(videos->channelCount(), 6);
}

void tst_PageSoak::cleanupTestCase()
{
    if (_page) {
        // Nobody is left to answer a question about unsaved edits.
        if (_tree->_unsavedChanges)
            _tree->giveupSaving();
        _page->unInit(nullptr);
        _page.reset();
    }
    _modals.reset();
    IClientUiElement::setNotifySink(_previousSink);
    znParamsMgr()->clearOverrides();
    qInstallMessageHandler(s_previousHandler);
}

void tst_PageSoak::mapStaysPutWhilePanelsChange()
{
    // Pressing a node of another kind swaps the property form, and the first edit after a
    // save brings up the save frame: neither may resize the map view, which would centre the
    // scene again and move the map under the operator's pointer.
    _clickTab(LeftBar::MapsTab);
    QTreeView* tree = _leftBar->mapTreeView();
    const QModelIndex hq = tree->model()->index(0, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(hq).center());
    _settle();
    EMapTreeNode* map = _shownMap();
    QVERIFY(map);
    QCOMPARE(map->name(), QStringLiteral("Headquarters"));
    QVERIFY(!_tree->_unsavedChanges);
    MyGraphicsItem* region = _mapView->scene()->itemOf(map->childs(false).value(0));
    QVERIFY(region);
    MyGraphicsView* view = _mapView->graphicsView();
    const QPoint origin = view->mapFromScene(QPointF(0, 0));
    const int width = _mapView->width();

    QPoint empty;
    for (int attempt = 0; attempt < 50 && (empty.isNull() || _itemAt(empty)); ++attempt)
        QVERIFY(_randomScenePoint(&empty));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, empty);
    _settle();
    QCOMPARE(_propertyBar->currentNode(), map);
    QCOMPARE(_mapView->width(), width);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, _onViewport(region));
    _settle();
    QCOMPARE(_propertyBar->currentNode(), region->node());
    QCOMPARE(_mapView->width(), width);

    region->node()->setData(EMapTreeNode::DescriptionRole, QStringLiteral("edited"));
    _settle();
    QVERIFY(_saveFrame->isVisible());
    QCOMPARE(_mapView->width(), width);
    QCOMPARE(view->mapFromScene(QPointF(0, 0)), origin);

    _modals->expectClick(QStringLiteral("Yes"));
    QTest::mouseClick(buttonWithText(_saveFrame, QStringLiteral("Don't save")), Qt::LeftButton);
    _expectShown({QStringLiteral("Are you sure you want to give up saving?")});
    _settle();
}

void tst_PageSoak::soak()
{
    const QByteArray seedText = qgetenv("ZN_SOAK_SEED");
    const quint32 seed = seedText.isEmpty() ? std::random_device()() : seedText.toUInt();
    const int operations = qEnvironmentVariableIsSet("ZN_SOAK_OPS")
                               ? qEnvironmentVariableIntValue("ZN_SOAK_OPS")
                               : DefaultOperations;
    qInfo("soak: seed %u, %d operations (ZN_SOAK_SEED=%u replays this run)", seed, operations,
          seed);
    _rng.seed(seed);

    static const Step steps[] = {
        {"open from tree", &tst_PageSoak::_openFromTree, 14},
        {"open from breadcrumb", &tst_PageSoak::_openFromBreadcrumb, 6},
        {"switch state", &tst_PageSoak::_switchState, 6},
        {"drop channel", &tst_PageSoak::_dropChannel, 12},
        {"drop hot region", &tst_PageSoak::_dropHotRegion, 6},
        {"move item", &tst_PageSoak::_moveItem, 12},
        {"rename", &tst_PageSoak::_rename, 8},
        {"delete item", &tst_PageSoak::_deleteItem, 8},
        {"delete map", &tst_PageSoak::_deleteMap, 2},
        {"add map", &tst_PageSoak::_addMap, 3},
        {"save", &tst_PageSoak::_save, 4},
        {"give up", &tst_PageSoak::_giveUp, 3},
        {"toggle list", &tst_PageSoak::_toggleList, 2},
        {"open by double click", &tst_PageSoak::_openByDoubleClick, 4},
        {"pick channel", &tst_PageSoak::_pickChannel, 3},
        {"zoom", &tst_PageSoak::_zoom, 2},
    };
    int total = 0;
    for (const Step& step : steps)
        total += step.weight;

    QStringList recent;
    QHash<const char*, int> acted;
    for (int n = 0; n < operations; ++n) {
        int pick = _random(total);
        const Step* step = steps;
        while (pick >= step->weight)
            pick -= (step++)->weight;
        recent.append(QString::fromLatin1(step->name));
        if (recent.size() > 12)
            recent.removeFirst();
        _acted = false;
        (this->*step->run)();
        acted[step->name] += _acted ? 1 : 0;
        _settle();
        if (!QTest::currentTestFailed())
            _checkInvariants();
        if (QTest::currentTestFailed()) {
            qWarning("soak failed at operation %d (%s), seed %u; the last ones: %s", n, step->name,
                     seed, qPrintable(recent.join(QStringLiteral(", "))));
            return;
        }
    }
    QStringList tally;
    for (const Step& step : steps)
        tally.append(QStringLiteral("%1 %2").arg(QLatin1String(step.name)).arg(acted[step.name]));
    qInfo("soak: operations carried out: %s", qPrintable(tally.join(QStringLiteral(", "))));
    QVERIFY(acted["save"] > 0 || operations < 100);
}

void tst_PageSoak::_settle()
{
    // Layouts follow a panel that was shown or hidden in more than one pass, and the map
    // view centres its scene again when it is resized.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Nodes the tree removed are destroyed with deleteLater: let that happen, so that any
    // widget still holding one shows up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

EMapTreeNode* tst_PageSoak::_shownMap() const
{
    return _mapView->isVisible() ? _mapView->mapNode() : nullptr;
}

void tst_PageSoak::_clickTab(int tab)
{
    if (_leftBar->tabWidget()->currentIndex() == tab)
        return;
    QPushButton* button = _leftBar->tabWidget()->tabButton(tab);
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(_leftBar->tabWidget()->currentIndex(), tab);
}

void tst_PageSoak::_clickButton(QAbstractButton* button)
{
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

bool tst_PageSoak::_randomScenePoint(QPoint* onViewport)
{
    MyGraphicsView* view = _mapView->graphicsView();
    const QRect viewport = view->viewport()->rect().adjusted(2, 2, -2, -2);
    const QRectF r = _mapView->scene()->sceneRect();
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QPointF scenePos(r.left() + _random(int(r.width()) + 1),
                               r.top() + _random(int(r.height()) + 1));
        const QPoint p = view->mapFromScene(scenePos);
        if (viewport.contains(p) && _reachable(p) && r.contains(view->mapToScene(p))) {
            *onViewport = p;
            return true;
        }
    }
    return false;
}

MyGraphicsItem* tst_PageSoak::_randomItem()
{
    QList<MyGraphicsItem*> items;
    const auto all = _mapView->scene()->items();
    for (QGraphicsItem* each : all) {
        if (auto item = qgraphicsitem_cast<MyGraphicsItem*>(each))
            items.append(item);
    }
    if (items.isEmpty())
        return nullptr;
    MyGraphicsItem* item = items.at(_random(int(items.size())));
    // Only an item whose icon shows in the viewport, not under the compass, can be pressed;
    // an item grouped under a badge (hidden) or covered by one cannot.
    const QPoint at = _onViewport(item);
    return item->isVisible() && _mapView->graphicsView()->viewport()->rect().contains(at) &&
                   _reachable(at) && _itemAt(at)
               ? item
               : nullptr;
}

bool tst_PageSoak::_reachable(const QPoint& onViewport) const
{
    // The compass bar floats over the map's top-left corner and takes the clicks there.
    MyGraphicsView* view = _mapView->graphicsView();
    QWidget* viewport = view->viewport();
    if (_mapView->childAt(viewport->mapTo(_mapView, onViewport)) != viewport)
        return false;
    // A press selects what covers the pixel, the scene reports what lies under the pixel's
    // scene point: on an item's very edge the two can differ, which is not under test here.
    return view->itemAt(onViewport) ==
           _mapView->scene()->itemAt(view->mapToScene(onViewport), QTransform());
}

MyGraphicsItem* tst_PageSoak::_itemAt(const QPoint& onViewport) const
{
    // As a press finds it: the topmost item under the viewport pixel.
    return qgraphicsitem_cast<MyGraphicsItem*>(_mapView->graphicsView()->itemAt(onViewport));
}

QPoint tst_PageSoak::_onViewport(const MyGraphicsItem* item) const
{
    return _mapView->graphicsView()->mapFromScene(item->mapToScene(item->iconRect().center()));
}

void tst_PageSoak::_answerQuestion(bool yes, const QString& thenOk)
{
    _modals->expectClick(yes ? QStringLiteral("Yes") : QStringLiteral("No"));
    if (!thenOk.isEmpty())
        _modals->expectClick(QStringLiteral("OK"));
}

void tst_PageSoak::_expectShown(const QStringList& texts)
{
    QCOMPARE(_modals->takeShown(), texts);
    QCOMPARE(_modals->pending(), 0);
}

void tst_PageSoak::_afterSave()
{
    QVERIFY(!_tree->_unsavedChanges);
    _stored = dumpTree(_tree);
    _checkDatabase();
}

void tst_PageSoak::_afterGiveUp()
{
    QVERIFY(!_tree->_unsavedChanges);
    QVERIFY(!_mapView->isVisible());
    QVERIFY(!_breadcrumb->isVisible());
    QVERIFY(!_saveFrame->isVisible());
    QCOMPARE(dumpTree(_tree), _stored);
}

void tst_PageSoak::_openFromTree()
{
    if (!_leftBar->isVisible())
        return;
    _clickTab(LeftBar::MapsTab);
    QTreeView* view = _leftBar->mapTreeView();
    view->expandAll();
    QModelIndexList rows;
    collectIndexes(view->model(), QModelIndex(), &rows);
    if (rows.isEmpty())
        return;
    const QModelIndex index = rows.at(_random(int(rows.size())));
    QPointer<EMapTreeNode> node = EMapModel::nodeOf(index);
    QVERIFY(node);
    EMapTreeNode* before = _shownMap();
    view->scrollTo(index);
    // A row indented past the narrow list's right edge has no place an operator can click.
    const QRect row = view->visualRect(index);
    if (!row.isValid() || !view->viewport()->rect().contains(row.center()))
        return;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    _acted = true;
    QVERIFY(node);
    if (node->isMap()) {
        QVERIFY(_mapView->isVisible());
        QCOMPARE(_mapView->mapNode(), node.data());
        QCOMPARE(_breadcrumb->currentMapNode(), node.data());
    } else {
        // A channel opens nothing; on the shown map its item becomes the selected one.
        QCOMPARE(_shownMap(), before);
        if (MyGraphicsItem* item = _mapView->scene()->itemOf(node))
            QCOMPARE(_mapView->scene()->selectedItems(), QList<QGraphicsItem*>{item});
    }
    QCOMPARE(EMapModel::nodeOf(view->currentIndex()), node.data());
}

void tst_PageSoak::_openFromBreadcrumb()
{
    if (!_breadcrumb->isVisible() || _breadcrumb->buttons().isEmpty())
        return;
    const auto& buttons = _breadcrumb->buttons();
    NodeNavigationBarButton* button = buttons.at(_random(int(buttons.size())));
    QPointer<EMapTreeNode> node = button->node();
    QVERIFY(node);
    _clickButton(button);
    _acted = true;
    QCOMPARE(_shownMap(), node.data());
    QCOMPARE(_breadcrumb->currentMapNode(), node.data());
}

void tst_PageSoak::_switchState()
{
    const bool toEdit = !_editing();
    auto button = _page->findChild<QPushButton*>(toEdit ? QStringLiteral("editBtn")
                                                        : QStringLiteral("previewBtn"));
    const bool asks = !toEdit && _tree->_unsavedChanges;
    const bool yes = _coin();
    if (asks)
        _answerQuestion(yes, yes ? QStringLiteral("OK") : QString());
    _clickButton(button);
    _acted = true;
    QCOMPARE(_page->state(), toEdit ? ZN::STATE_EDIT : ZN::STATE_PREVIEW);
    if (!asks) {
        _expectShown({});
        return;
    }
    if (yes) {
        _expectShown({QStringLiteral("Map have been changed,do you want to save?"),
                      QStringLiteral("Save to database successfully.")});
        _afterSave();
    } else {
        _expectShown({QStringLiteral("Map have been changed,do you want to save?")});
        _afterGiveUp();
    }
}

void tst_PageSoak::_dropChannel()
{
    EMapTreeNode* map = _shownMap();
    if (!_editing() || !map || !_leftBar->isVisible())
        return;
    _clickTab(LeftBar::VideosTab);
    ZnVideoTreeView* videos = _leftBar->videoTreeView();
    QModelIndexList rows;
    collectIndexes(videos->model(), QModelIndex(), &rows);
    QModelIndexList channels;
    for (const QModelIndex& index : std::as_const(rows)) {
        const CTreeNodeInfo* info = videos->nodeInfo(index);
        if (info && info->GetTreeNodeType() == TREE_NODE_CHANNEL)
            channels.append(index);
    }
    QVERIFY(!channels.isEmpty());
    const QModelIndex channel = channels.at(_random(int(channels.size())));
    const QString id = Pz::fieldText(videos->nodeInfo(channel)->GetChannelParam()->szChannelId);
    const std::unique_ptr<QMimeData> mime(videos->model()->mimeData({channel}));
    QVERIFY(mime);
    QPoint at;
    if (!_randomScenePoint(&at))
        return;
    const QPointF scenePos = _mapView->graphicsView()->mapToScene(at);
    QPointer<EMapTreeNode> existing = _tree->findNode(id, EMapTreeNode::ChannelIdRole, map);
    const int childrenBefore = int(map->childs(false).size());

    // The drag began in this process at the video tree, as the scene's drop event says.
    MyGraphicsScene* scene = _mapView->scene();
    QGraphicsSceneDragDropEvent move(QEvent::GraphicsSceneDragMove);
    move.setScenePos(scenePos);
    move.setMimeData(mime.get());
    move.setSource(videos);
    move.setPossibleActions(Qt::CopyAction);
    move.setProposedAction(Qt::CopyAction);
    move.setAccepted(false);
    QCoreApplication::sendEvent(scene, &move);
    QVERIFY(move.isAccepted());
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setScenePos(scenePos);
    drop.setMimeData(mime.get());
    drop.setSource(videos);
    drop.setPossibleActions(Qt::CopyAction);
    drop.setProposedAction(Qt::CopyAction);
    QCoreApplication::sendEvent(scene, &drop);
    _acted = true;

    if (existing) {
        QCOMPARE(int(map->childs(false).size()), childrenBefore);
        MyGraphicsItem* item = scene->itemOf(existing);
        QVERIFY(item);
        QCOMPARE(existing->position(), item->pos());
    } else {
        QCOMPARE(int(map->childs(false).size()), childrenBefore + 1);
        EMapTreeNode* added = _tree->findNode(id, EMapTreeNode::ChannelIdRole, map);
        QVERIFY(added);
        QCOMPARE(added->position(), scenePos);
        QVERIFY(scene->itemOf(added));
        QVERIFY(_tree->_unsavedChanges);
        QVERIFY(_saveFrame->isVisible());
    }
}

void tst_PageSoak::_dropHotRegion()
{
    EMapTreeNode* map = _shownMap();
    if (!_editing() || !map || !_leftBar->isVisible())
        return;
    _clickTab(LeftBar::OthersTab);
    QListView* others = _leftBar->otherItemsView();
    const std::unique_ptr<QMimeData> mime(
        others->model()->mimeData({others->model()->index(0, 0)}));
    QVERIFY(mime);
    QPoint at;
    if (!_randomScenePoint(&at))
        return;
    const QPointF scenePos = _mapView->graphicsView()->mapToScene(at);
    const bool add = _random(4) != 0;
    const QString name = _randomName();
    const bool picture = _coin();
    _modals->expect([add, name, picture](QDialog* dlg) {
        auto addDlg = qobject_cast<AddCustomizedMapDlg*>(dlg);
        if (!addDlg) {
            dlg->reject();
            return;
        }
        TestSupport::typeText(addDlg->propertyWidget()->lineEdit(0), name);
        if (picture)
            QTest::keyClicks(addDlg->propertyWidget()->lineEdit(1), QStringLiteral("plan.png"));
        TestSupport::ModalAnswers::click(dlg,
                                         add ? QStringLiteral("Add") : QStringLiteral("Cancel"));
    });
    const QVector<EMapTreeNode*> before = map->childs(false);
    QVERIFY(TestSupport::dragAndDrop(_mapView->graphicsView()->viewport(), mime.get(), at));
    _acted = true;
    QCOMPARE(_modals->takeShown().size(), 1);
    QCOMPARE(_modals->pending(), 0);
    const QVector<EMapTreeNode*>& after = map->childs(false);
    if (!add) {
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(after.size(), before.size() + 1);
    EMapTreeNode* region = after.last();
    QCOMPARE(region->kind(), int(EMapTreeNode::KindHotRegion));
    QCOMPARE(region->name(), name.isEmpty() ? QStringLiteral("New region") : name);
    QCOMPARE(region->imagePath(), picture ? QStringLiteral("plan.png") : QString());
    QCOMPARE(region->position(), scenePos);
    QVERIFY(_mapView->scene()->itemOf(region));
}

void tst_PageSoak::_moveItem()
{
    if (!_shownMap())
        return;
    MyGraphicsItem* picked = _randomItem();
    QPoint to;
    if (!picked || !_randomScenePoint(&to))
        return;
    MyGraphicsView* view = _mapView->graphicsView();
    // Pressed in the middle of the item as drawn (zoomed in it is drawn smaller than its
    // bounding rectangle, which keeps its own size): the view pans as soon as the pointer is
    // over no item, so the pointer must stay well inside the item it drags.
    const QPoint from =
        view->mapFromScene(picked->mapToScene(picked->shape().boundingRect().center()));
    QPointer<MyGraphicsItem> item = _itemAt(from);
    if (item != picked || !view->viewport()->rect().contains(from) || !_reachable(from))
        return;
    QPointer<EMapTreeNode> node = item->node();
    const QPointF start = item->pos();
    const QPointF stored = node->position();
    const QPointF delta = view->mapToScene(to) - view->mapToScene(from);
    QWidget* viewport = view->viewport();
    const bool listShown = _leftBar->isVisible();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Small steps, as a hand makes them: the pointer stays over the item it drags, so the
    // view does not pan.
    const int steps = qMax(1, qMax(qAbs(to.x() - from.x()), qAbs(to.y() - from.y())) / 4);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(viewport, from + (to - from) * i / steps);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    _acted = true;
    QVERIFY(item && node);
    QVERIFY(item->isSelected());
    if (!_editing()) {
        QCOMPARE(item->pos(), start);
        QCOMPARE(node->position(), stored);
        return;
    }
    // The whole item, at its own size, stays inside the scene rectangle.
    const QRectF r = _mapView->scene()->sceneRect();
    const int hw = int(item->itemRect().width() / 2);
    const int hh = int(item->itemRect().height() / 2);
    const QPointF wanted = start + delta;
    const QPointF expected(qMin(qMax(wanted.x(), r.left() + hw), r.right() - hw),
                           qMin(qMax(wanted.y(), r.top() + hh), r.bottom() - hh));
    QCOMPARE(node->position(), item->pos());
    // Held at the edge, the item stays behind the pointer, and the view never pans under a
    // dragged item: it lands where the pointer put it, as far as the edge lets it. The first
    // edit brings back a list the toggle had hidden, which narrows the map view and centres
    // its scene again under the pointer: then only the clamp is certain.
    if (_leftBar->isVisible() == listShown) {
        QCOMPARE(item->pos(), expected);
    } else {
        QCOMPARE(item->pos().x(), qMin(qMax(item->pos().x(), r.left() + hw), r.right() - hw));
        QCOMPARE(item->pos().y(), qMin(qMax(item->pos().y(), r.top() + hh), r.bottom() - hh));
    }
}

void tst_PageSoak::_rename()
{
    EMapTreeNode* map = _shownMap();
    if (!_editing() || !map)
        return;
    MyGraphicsView* view = _mapView->graphicsView();
    QPoint at;
    QPointer<EMapTreeNode> target;
    MyGraphicsItem* picked = _coin() ? _randomItem() : nullptr;
    if (picked) {
        at = _onViewport(picked);
        target = _itemAt(at)->node();
    } else {
        if (!_randomScenePoint(&at))
            return;
        MyGraphicsItem* under = _itemAt(at);
        target = under ? under->node() : map;
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // The new form is shown from the event loop.
    _settle();
    QVERIFY(target);
    QCOMPARE(_propertyBar->currentNode(), target.data());
    QWidget* form = _propertyBar->propertyWidget();
    QVERIFY(form);
    auto edit = form->findChild<QLineEdit*>(QStringLiteral("nameEdit"));
    QVERIFY(edit && edit->isVisible());
    QCOMPARE(edit->text(), target->name());
    const QString name = _randomName();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (name.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        TestSupport::typeText(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
    _acted = true;
    QVERIFY(target);
    QCOMPARE(target->name(), name);
    if (MyGraphicsItem* item = _mapView->scene()->itemOf(target))
        QCOMPARE(item->label(), name);
    // The form hands the focus back, as the operator's next click on the map does.
    view->setFocus();
}

void tst_PageSoak::_deleteItem()
{
    if (!_shownMap())
        return;
    MyGraphicsItem* picked = _randomItem();
    if (!picked)
        return;
    MyGraphicsView* view = _mapView->graphicsView();
    const QPoint at = _onViewport(picked);
    QPointer<MyGraphicsItem> item = _itemAt(at);
    QVERIFY(item);
    QPointer<EMapTreeNode> node = item->node();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(item && item->isSelected());
    const bool region = node->kind() == EMapTreeNode::KindHotRegion;
    const bool yes = _coin();
    const bool editing = _editing();
    if (region && editing)
        _answerQuestion(yes);
    auto toolButton = _page->findChild<QPushButton*>(QStringLiteral("deleteItemBtn"));
    if (toolButton->isVisible() && _coin())
        _clickButton(toolButton);
    else
        QTest::keyClick(view, Qt::Key_Delete);
    _acted = true;
    const bool gone = editing && (!region || yes);
    _expectShown(region && editing
                     ? QStringList{QStringLiteral("Are you sure about deleting this hot region?")}
                     : QStringList{});
    QCOMPARE(bool(item), !gone);
    QVERIFY(node);
    QCOMPARE(_tree->isInTree(node), !gone);
}

void tst_PageSoak::_deleteMap()
{
    auto button = _page->findChild<QPushButton*>(QStringLiteral("deleteMapBtn"));
    if (!button->isVisible())
        return;
    QPointer<EMapTreeNode> map = _shownMap();
    const bool yes = _coin();
    if (map)
        _answerQuestion(yes);
    _clickButton(button);
    _acted = true;
    if (!map) {
        _expectShown({});
        return;
    }
    _expectShown({QStringLiteral("Are you sure about deleting this whole map?")});
    QVERIFY(map);
    QCOMPARE(_tree->isInTree(map), !yes);
    QCOMPARE(_mapView->isVisible(), !yes);
    QCOMPARE(_breadcrumb->isVisible(), !yes);
}

void tst_PageSoak::_addMap()
{
    if (!_leftBar->isVisible())
        return;
    if (!_editing())
        return;
    _clickTab(LeftBar::MapsTab);
    const bool add = _random(4) != 0;
    const QString name = _randomName();
    _modals->expect([add, name](QDialog* dlg) {
        auto addDlg = qobject_cast<AddCustomizedMapDlg*>(dlg);
        if (!addDlg) {
            dlg->reject();
            return;
        }
        TestSupport::typeText(addDlg->propertyWidget()->lineEdit(0), name);
        TestSupport::ModalAnswers::click(dlg,
                                         add ? QStringLiteral("Add") : QStringLiteral("Cancel"));
    });
    const int before = int(_tree->rootNode()->childs(false).size());
    _clickButton(_leftBar->addNewMapBtn());
    QMenu* menu = _leftBar->addNewMapMenu();
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(_leftBar->customizedMapAction()).center());
    _acted = true;
    QCOMPARE(_modals->takeShown().size(), 1);
    QCOMPARE(_modals->pending(), 0);
    const QVector<EMapTreeNode*>& top = _tree->rootNode()->childs(false);
    if (!add) {
        QCOMPARE(int(top.size()), before);
        return;
    }
    QCOMPARE(int(top.size()), before + 1);
    EMapTreeNode* map = top.last();
    QCOMPARE(map->name(), name.isEmpty() ? QStringLiteral("New map") : name);
    // Opened at once.
    QCOMPARE(_shownMap(), map);
}

void tst_PageSoak::_save()
{
    if (!_saveFrame->isVisible())
        return;
    _modals->expectClick(QStringLiteral("OK"));
    _clickButton(buttonWithText(_saveFrame, QStringLiteral("Save")));
    _acted = true;
    _expectShown({QStringLiteral("Save to database successfully.")});
    QVERIFY(!_saveFrame->isVisible());
    _afterSave();
}

void tst_PageSoak::_giveUp()
{
    if (!_saveFrame->isVisible())
        return;
    const bool yes = _coin();
    _answerQuestion(yes);
    const QStringList before = dumpTree(_tree);
    _clickButton(buttonWithText(_saveFrame, QStringLiteral("Don't save")));
    _acted = true;
    _expectShown({QStringLiteral("Are you sure you want to give up saving?")});
    if (yes) {
        _afterGiveUp();
    } else {
        QVERIFY(_saveFrame->isVisible());
        QCOMPARE(dumpTree(_tree), before);
    }
}

void tst_PageSoak::_toggleList()
{
    auto toggle = _page->findChild<QPushButton*>(QStringLiteral("listToggleBtn"));
    QVERIFY(toggle);
    _clickButton(toggle);
    _acted = true;
    // The toggle shows what it says; an edit that brought the list back left it saying
    // "hidden", so that its next click shows the list again.
    QCOMPARE(_leftBar->isVisible(), toggle->isChecked());
}

void tst_PageSoak::_openByDoubleClick()
{
    if (!_shownMap())
        return;
    MyGraphicsItem* picked = _randomItem();
    if (!picked)
        return;
    const QPoint at = _onViewport(picked);
    QPointer<EMapTreeNode> node = _itemAt(at)->node();
    // A channel would play in the preview state: live video is not under test here (and
    // its media framework keeps allocations of its own to the end).
    if (node->kind() == EMapTreeNode::KindChannel && !_editing())
        return;
    EMapTreeNode* before = _shownMap();
    QTest::mouseDClick(_mapView->graphicsView()->viewport(), Qt::LeftButton, {}, at);
    _acted = true;
    QVERIFY(node);
    QCOMPARE(_shownMap(), node->kind() == EMapTreeNode::KindHotRegion ? node.data() : before);
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
}

void tst_PageSoak::_pickChannel()
{
    EMapTreeNode* map = _shownMap();
    if (!_editing() || !map || !_leftBar->isVisible())
        return;
    _clickTab(LeftBar::VideosTab);
    ZnVideoTreeView* videos = _leftBar->videoTreeView();
    videos->expandAll();
    QModelIndexList rows;
    collectIndexes(videos->model(), QModelIndex(), &rows);
    QModelIndexList channels;
    for (const QModelIndex& index : std::as_const(rows)) {
        const CTreeNodeInfo* info = videos->nodeInfo(index);
        if (info && info->GetTreeNodeType() == TREE_NODE_CHANNEL)
            channels.append(index);
    }
    QVERIFY(!channels.isEmpty());
    const QModelIndex channel = channels.at(_random(int(channels.size())));
    const QString id = Pz::fieldText(videos->nodeInfo(channel)->GetChannelParam()->szChannelId);
    videos->scrollTo(channel);
    QTest::mouseClick(videos->viewport(), Qt::LeftButton, {}, videos->visualRect(channel).center());
    _acted = true;
    // The channel's item on the shown map becomes the only selected one.
    if (EMapTreeNode* node = _tree->findNode(id, EMapTreeNode::ChannelIdRole, map)) {
        MyGraphicsItem* item = _mapView->scene()->itemOf(node);
        QVERIFY(item);
        QCOMPARE(_mapView->scene()->selectedItems(), QList<QGraphicsItem*>{item});
    }
}

void tst_PageSoak::_zoom()
{
    if (!_shownMap())
        return;
    QWidget* viewport = _mapView->graphicsView()->viewport();
    const QPoint centre = viewport->rect().center();
    const int before = _mapView->graphicsView()->zoom();
    // Mostly the first few levels, where the whole map still shows.
    const bool up = _random(4) >= before;
    QWheelEvent wheel(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, up ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    _acted = true;
    QCOMPARE(_mapView->graphicsView()->zoom(), qBound(0, before + (up ? 1 : -1), 10));
}

void tst_PageSoak::_checkInvariants()
{
    // The left bar shows the tree.
    EMapModel* model = _leftBar->mapModel();
    QCOMPARE(model->rootNode(), _tree->rootNode());
    _checkModel(QModelIndex(), _tree->rootNode());
    if (QTest::currentTestFailed())
        return;
    if (const QModelIndex current = _leftBar->mapTreeView()->currentIndex(); current.isValid())
        QVERIFY(_tree->isInTree(EMapModel::nodeOf(current)));

    // The views hold live nodes or none; the shown one shows its map's children.
    EMapTreeNode* map = _mapView->mapNode();
    QVERIFY(!map || _tree->isInTree(map));
    QVERIFY(!_gisView->mapNode() || _tree->isInTree(_gisView->mapNode()));
    MyGraphicsScene* scene = _mapView->scene();
    QCOMPARE(scene->mapNode(), map);
    if (_mapView->isVisible()) {
        QVERIFY(map);
        QCOMPARE(_breadcrumb->currentMapNode(), map);
    }
    QSet<const EMapTreeNode*> shown;
    const auto all = scene->items();
    // Every hidden item stands behind exactly one badge.
    int grouped = 0;
    int hidden = 0;
    for (const MapGroupBadge* badge : scene->badges()) {
        for (const MyGraphicsItem* member : badge->members()) {
            QVERIFY(all.contains(const_cast<MyGraphicsItem*>(member)) && !member->isVisible());
            ++grouped;
        }
    }
    for (QGraphicsItem* each : all) {
        if (each->type() == MapGroupBadge::Type || each->type() == MapGroupHolder::Type)
            continue;
        auto item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        QVERIFY(item);
        hidden += item->isVisible() ? 0 : 1;
        EMapTreeNode* node = item->node();
        QVERIFY(node && _tree->isInTree(node));
        QCOMPARE(node->parentNode(), map);
        QVERIFY(!shown.contains(node));
        shown.insert(node);
        QCOMPARE(item->pos(), node->position());
        QCOMPARE(item->label(), node->name());
        QCOMPARE(item->flags(), scene->itemFlags());
    }
    QCOMPARE(int(shown.size()), map ? int(map->childs(false).size()) : 0);
    QCOMPARE(hidden, grouped);

    // The breadcrumb and the property bar hold live nodes or none.
    if (_breadcrumb->isVisible()) {
        const EMapTreeNode* node = _breadcrumb->currentMapNode();
        for (NodeNavigationBarButton* button : _breadcrumb->buttons()) {
            QVERIFY(button->node() && _tree->isInTree(button->node()));
            QCOMPARE(button->node(), node);
            node = node->parentNode();
        }
        QVERIFY(!node);
    }
    QVERIFY(!_propertyBar->currentNode() || _tree->isInTree(_propertyBar->currentNode()));
    QCOMPARE(_propertyBar->isVisible(), _editing());

    // Unsaved edits are offered for saving exactly in the edit state.
    // (and hidden with the list).
    QCOMPARE(_saveFrame->isVisible(),
             _editing() && _tree->_unsavedChanges && _leftBar->isVisible());
    QCOMPARE(_modals->pending(), 0);
    QCOMPARE(_modals->takeShown(), QStringList());
}

void tst_PageSoak::_checkModel(const QModelIndex& parent, const EMapTreeNode* node)
{
    const EMapModel* model = _leftBar->mapModel();
    const QVector<EMapTreeNode*>& children = node->childs(false);
    QCOMPARE(model->rowCount(parent), int(children.size()));
    for (int row = 0; row < int(children.size()); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QCOMPARE(EMapModel::nodeOf(index), children.at(row));
        QCOMPARE(index.data().toString(), children.at(row)->name());
        _checkModel(index, children.at(row));
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_PageSoak::_checkDatabase()
{
    // A second tree on the same file reads what the first one saved.
    EMapTree second;
    second.setDatabasePath(_dir->databasePath());
    QVERIFY2(second.create(), qPrintable(second.lastError()));
    QCOMPARE(dumpTree(&second), dumpTree(_tree));
}

QTEST_MAIN(tst_PageSoak)
#include "tst_pagesoak.moc"
