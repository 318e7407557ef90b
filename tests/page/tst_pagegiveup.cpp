// Giving up through the page's "Don't save" button after each kind of edit: the tree is what a
// fresh load gives, the stored nodes are the same objects, and the left bar and the map opened
// afterwards show the stored maps.
#include "../platform/znlogic/treefixture.h"
#include "pagefixture.h"

#include <customizemapview.h>
#include <emapmodel.h>
#include <leftbar.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>

#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using TestSupport::buttonWithText;

namespace {

// Walks depth first, each node directly before its own subtree, and leaves out the node passed in.
// For A with child B, then C, under the root, the result is A, B, C.
QVector<EMapTreeNode*> allNodes(const EMapTreeNode* under)
{
    QVector<EMapTreeNode*> out;
    for (EMapTreeNode* child : under->childs(false)) {
        out.append(child);
        out += allNodes(child);
    }
    return out;
}

// Every field of every node, depth first.
QStringList snapshot(const EMapTree& tree)
{
    QStringList out;
    for (const EMapTreeNode* n : allNodes(tree.rootNode())) {
        const EMapTreeNode* parent = n->parentNode();
        // The parent's guid and the row are part of the text, so a node moved or reordered differs
        // even if its own data is unchanged. 17 significant digits tell any two doubles apart, so
        // a tiny shift in position shows too.
        out.append(QStringList{
            QString::number(n->kind()), n->guid(), parent ? parent->guid() : QString(),
            QString::number(n->row()), n->name(), n->channelId(), n->imagePath(), n->description(),
            n->extraText(), QString::number(n->position().x(), 'g', 17),
            QString::number(n->position().y(), 'g', 17), QString::number(n->zoom())}
                       .join(u'|'));
    }
    return out;
}

// Reads the file through a tree of its own, independent of what the shared tree holds in memory.
// If the load fails, the error text becomes the only entry, so a comparison prints the reason.
QStringList freshLoad(const QString& path)
{
    EMapTree tree;
    tree.setDatabasePath(path);
    return tree.create() ? snapshot(tree) : QStringList{tree.lastError()};
}

// Goes through the shared tree, as the page does, and returns null if the tree refuses the node;
// callers check for that. The empty braces zero the fields that are not set here.
EMapTreeNode* addChannel(EMapTreeNode* map, const QString& id, const QString& name)
{
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, id);
    Pz::setFieldText(item.szName, name);
    EMapTreeNode* node = znEMapTree()->createNode(item);
    return znEMapTree()->addNewNodeTo(map, node) ? node : nullptr;
}

// Presses the confirmation's Yes with the mouse once it shows.
void pressYesWhenAsked(QStringList* asked)
{
    // This only arms the answer, so it has to run before the click that opens the dialog. The
    // lambda keeps the bare pointer, so the list must outlive the dialog.
    TestSupport::whenModalShown([asked](QWidget* modal) {
        asked->append(TestSupport::modalText(modal));
        QPushButton* yes = buttonWithText(modal, QStringLiteral("Yes"));
        QVERIFY(yes);
        QTest::mouseClick(yes, Qt::LeftButton);
    });
}

} // namespace

class tst_PageGiveUp : public QObject
{
    Q_OBJECT

private slots:
    void giveUpShowsStoredMaps_data();
    void giveUpShowsStoredMaps();
};

void tst_PageGiveUp::giveUpShowsStoredMaps_data()
{
    QTest::addColumn<QStringList>("edits");
    // The row's name is also the key that the test's if-chain looks for, so the two spellings must
    // match.
    for (const char* edit : {"camera moved", "map renamed", "properties changed", "channel added",
                             "map added", "hot region deleted with its cameras", "map deleted"})
        QTest::newRow(edit) << QStringList{QString::fromLatin1(edit)};
    // Order matters here: the properties are written to the hot region before it is deleted.
    QTest::newRow("several edits")
        << QStringList{QStringLiteral("camera moved"),
                       QStringLiteral("channel added"),
                       QStringLiteral("properties changed"),
                       QStringLiteral("hot region deleted with its cameras"),
                       QStringLiteral("map added"),
                       QStringLiteral("map renamed"),
                       QStringLiteral("campus camera removed")};
}

void tst_PageGiveUp::giveUpShowsStoredMaps()
{
    QFETCH(QStringList, edits);

    PageFixture f;
    EMapTree* tree = znEMapTree();
    // Cameras on the hot region and on the GIS map, stored, so that there is a subtree to take.
    QVERIFY(addChannel(f.floor, QStringLiteral("cam-2"), QStringLiteral("Stairs")));
    // Two more cameras on the hot region, so that deleting it takes several stored children along
    // and giving up has to bring back their order too.
    QVERIFY(addChannel(f.floor, QStringLiteral("cam-3"), QStringLiteral("Lift")));
    QVERIFY(addChannel(f.campus, QStringLiteral("cam-4"), QStringLiteral("Gate west")));
    QVERIFY(tree->saveToDatabase());
    const QString path = tree->databasePath();
    // The expected result is read from the file after the save and before the first edit, so it
    // holds the added cameras and none of the edits.
    const QStringList stored = freshLoad(path);

    f.page->show();
    f.page->init(ZN::TAB_MAIN, ZN::STATE_EDIT, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    auto leftBar = f.child<LeftBar>("leftBar");
    auto view = f.page->findChild<CustomizeMapView*>();
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq.data());
    // The map is on screen before the edits; otherwise finding the view hidden after giving up
    // would prove nothing.
    QVERIFY(view->isVisible());

    // Remembers which object stood for each guid. A QPointer turns null when its node is
    // destroyed, so a new node with the same guid can't pass for the old one.
    QHash<QString, QPointer<EMapTreeNode>> loaded;
    for (EMapTreeNode* n : allNodes(tree->rootNode()))
        loaded.insert(n->guid(), n);
    for (const QString& edit : std::as_const(edits)) {
        if (edit == QLatin1String("camera moved")) {
            f.camera->setData(EMapTreeNode::PositionRole, QPointF(40, -30));
        } else if (edit == QLatin1String("map renamed")) {
            f.hq->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Head office"));
        } else if (edit == QLatin1String("properties changed")) {
            f.floor->setData(EMapTreeNode::DescriptionRole, QStringLiteral("second floor"));
            f.floor->setData(EMapTreeNode::ImagePathRole, QStringLiteral("floor-2.png"));
            f.campus->setData(EMapTreeNode::ZoomRole, 16);
            f.campus->setData(EMapTreeNode::ExtraTextRole, QStringLiteral("north"));
        } else if (edit == QLatin1String("channel added")) {
            QVERIFY(addChannel(f.hq, QStringLiteral("cam-9"), QStringLiteral("Lobby")));
        } else if (edit == QLatin1String("map added")) {
            QVERIFY(f.addMap(nullptr, QStringLiteral("Depot"), PZ_EMAP_CUSTOMIZED));
        } else if (edit == QLatin1String("hot region deleted with its cameras")) {
            QVERIFY(tree->deleteMapNode(f.floor, false));
        } else if (edit == QLatin1String("map deleted")) {
            QVERIFY(tree->deleteMapNode(f.hq, false));
        } else if (edit == QLatin1String("campus camera removed")) {
            // first() needs a child to be there; the camera stored on the campus above ensures it.
            QVERIFY(tree->deleteNode(f.campus->childs(false).first(), false));
        }
    }
    // Catches an edit that had no effect, with which the comparisons below would pass without
    // testing anything.
    QVERIFY(tree->_unsavedChanges);
    // The stored nodes still in the tree are the ones to survive.
    QHash<QString, QPointer<EMapTreeNode>> survivors;
    for (EMapTreeNode* n : allNodes(tree->rootNode())) {
        // A node added by an edit has no entry under its guid, so value() gives null and the node
        // is left out. Deleted nodes are no longer in the tree and are not visited.
        if (loaded.value(n->guid()) == n)
            survivors.insert(n->guid(), n);
    }
    auto frame = f.child<QWidget>("btnLayoutFrame");
    QVERIFY(frame->isVisible());
    // Created after the edits, so it counts only what giving up itself emits.
    QSignalSpy reloading(tree, &EMapTree::aboutToReload);

    QStringList asked;
    pressYesWhenAsked(&asked);
    QPushButton* dontSave = buttonWithText(frame, QStringLiteral("Don't save"));
    QVERIFY(dontSave);
    // The dialog is answered within this call, which is why the question can be compared straight
    // afterwards.
    QTest::mouseClick(dontSave, Qt::LeftButton);
    QCOMPARE(asked, QStringList{QStringLiteral("Are you sure you want to give up saving?")});

    QVERIFY(!tree->_unsavedChanges);
    // Giving up must restore the tree without announcing a reload, in line with the stored nodes
    // staying the same objects.
    QCOMPARE(reloading.count(), 0);
    QCOMPARE(snapshot(*tree), stored);
    for (auto it = survivors.cbegin(); it != survivors.cend(); ++it)
        QCOMPARE(tree->findNode(it.key(), EMapTreeNode::GuidRole, nullptr), it.value().data());
    // No map shown, no save frame; the left bar lists the stored maps.
    QVERIFY(!frame->isVisible());
    QVERIFY(!view->isVisible());
    QVERIFY(!f.child<QWidget>("nodeNavigationBar")->isVisible());
    QCOMPARE(TreeFixture::modelRows(*leftBar->mapModel()), TreeFixture::treeRows(tree->rootNode()));
    TreeFixture::flushDeletes();
    // Being found in the tree is not enough: a node could still be queued for deletion. After the
    // flush, such a node would have left a null pointer here.
    for (auto it = survivors.cbegin(); it != survivors.cend(); ++it)
        QVERIFY2(it.value(), qPrintable(it.key()));

    // The operator opens the headquarters from the left bar: its stored items show.
    EMapTreeNode* hq =
        tree->findNode(QStringLiteral("Headquarters"), EMapTreeNode::DisplayNameRole, nullptr);
    // Looked up again by its stored name, because the rows that delete or rename this map may
    // leave the earlier pointer null or would show a name that wasn't restored.
    QVERIFY(hq);
    QTreeView* treeView = leftBar->mapTreeView();
    const QModelIndex hqIndex = leftBar->mapModel()->findIndexOfNode(hq, QModelIndex());
    QVERIFY(hqIndex.isValid());
    // An item view takes mouse events on its viewport, and visualRect() is in the viewport's
    // coordinates, so the centre of the row can be used as it is.
    QTest::mouseClick(treeView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      treeView->visualRect(hqIndex).center());
    // Polled, so the map may also open in a later pass of the event loop.
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->scene()->mapNode(), hq);
    for (EMapTreeNode* child : hq->childs(false)) {
        MyGraphicsItem* item = view->scene()->itemOf(child);
        QVERIFY2(item, qPrintable(child->name()));
        QCOMPARE(item->pos(), child->position());
    }
    // One item per child and no other (badges of grouped items aside).
    int items = 0;
    // The cast gives null for items of other types, so they add 0. With an item already found for
    // each child, an equal count rules out leftovers, such as one for a camera that giving up
    // removed.
    for (QGraphicsItem* item : view->scene()->items())
        items += qgraphicsitem_cast<MyGraphicsItem*>(item) ? 1 : 0;
    QCOMPARE(items, int(hq->childs(false).size()));
}

QTEST_MAIN(tst_PageGiveUp)
#include "tst_pagegiveup.moc"
