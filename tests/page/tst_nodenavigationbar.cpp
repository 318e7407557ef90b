// The breadcrumb bar and its buttons: the path and its captions, rebuilding and emptying,
// clicks, renames, and nodes that the tree destroys under the bar.
#include "../platform/znlogic/treefixture.h"

#include <nodenavigationbar.h>
#include <nodenavigationbarbutton.h>
#include <zntext.h>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>

#include <memory>

namespace {

// Top: a customized map with a hot region that has a hot region of its own; a GIS map with a
// hot region. Saved, so that giving up loads the same tree again.
struct PathFixture
{
    PathFixture()
    {
        tree.setDatabasePath(dir.databasePath());
        tree.create();
        top = TreeFixture::addMap(tree, nullptr, QStringLiteral("Headquarters"));
        child = TreeFixture::addMap(tree, top, QStringLiteral("Floor 1"));
        grandchild = TreeFixture::addMap(tree, child, QStringLiteral("Server room"));
        gis = TreeFixture::addGisMap(tree, QStringLiteral("Campus"), 113.2, 23.1, 15);
        gisChild = TreeFixture::addMap(tree, gis, QStringLiteral("Gatehouse"));
        tree.saveToDatabase();
        bar.resize(600, 30);
    }

    // The bar's layout as it stands: the buttons' captions left to right, and whether the
    // spacer closes it.
    QStringList captions() const
    {
        QStringList texts;
        for (int i = 0; i < layout()->count(); ++i) {
            if (auto button = qobject_cast<QPushButton*>(layout()->itemAt(i)->widget()))
                texts.append(button->text());
        }
        return texts;
    }
    bool endsWithSpacer() const
    {
        const int n = layout()->count();
        return n > 0 && layout()->itemAt(n - 1)->spacerItem();
    }
    QHBoxLayout* layout() const { return qobject_cast<QHBoxLayout*>(bar.layout()); }
    NodeNavigationBarButton* buttonOf(EMapTreeNode* node) const
    {
        for (NodeNavigationBarButton* b : bar.buttons()) {
            if (b->node() == node)
                return b;
        }
        return nullptr;
    }
    void show()
    {
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
    }
    // Shows a path as the operator sees it: laid out, its buttons on screen.
    void showPath(EMapTreeNode* node)
    {
        bar.setCurrentMapNode(node);
        for (NodeNavigationBarButton* b : bar.buttons())
            QTRY_VERIFY(b->isVisible());
        layout()->activate();
    }

    TestSupport::TempDir dir;
    EMapTree tree;
    QPointer<EMapTreeNode> top, child, grandchild, gis, gisChild;
    NodeNavigationBar bar;
};

int liveButtons(const NodeNavigationBar& bar)
{
    return int(bar.findChildren<NodeNavigationBarButton*>().size());
}

} // namespace

class tst_NodeNavigationBar : public QObject
{
    Q_OBJECT

private slots:
    void constructionAndLook();
    void depthThreePath();
    void singleNode();
    void hugeNamesAreCut();
    void nullEmpties_data();
    void nullEmpties();
    void rebuildLeavesOneSet();
    void newPathIsLaidOutAtOnce();
    void clicks_data();
    void clicks();
    void kindZeroNodeEmitsNothing();
    void renameCaptions();
    void destroyedNodes_data();
    void destroyedNodes();
};

// The map view changes in the same pass: a path laid out later would have the window laid
// out and painted a second time.
void tst_NodeNavigationBar::newPathIsLaidOutAtOnce()
{
    PathFixture f;
    f.show();
    f.showPath(f.gisChild);

    f.bar.setCurrentMapNode(f.grandchild);
    const QList<NodeNavigationBarButton*> buttons = f.bar.buttons();
    QCOMPARE(buttons.size(), 3);
    QList<QRect> placed;
    int right = 0;
    // Left to right, the map at the top first.
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it) {
        NodeNavigationBarButton* b = *it;
        QVERIFY(b->isVisible());
        QCOMPARE(b->x(), right);
        QCOMPARE(b->width(), b->sizeHint().width());
        right = b->geometry().right() + 1;
        placed.append(b->geometry());
    }
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::sendPostedEvents();
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(buttons.size() - 1 - i)->geometry(), placed.at(i));
}

void tst_NodeNavigationBar::constructionAndLook()
{
    NodeNavigationBar bar;
    QCOMPARE(bar.objectName(), QStringLiteral("navigationBar"));
    QCOMPARE(bar.styleSheet(),
             QStringLiteral("#navigationBar{background:none;}QPushButton{background:none;border:"
                            "solid 1px rgb(51,51,51);font-size:12pt;}QPushButton:hover{background:"
                            "rgb(222,214,0);border:solid 1px rgb(51,51,51);}"));
    auto layout = qobject_cast<QHBoxLayout*>(bar.layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->count(), 0);
    QCOMPARE(bar.currentMapNode(), nullptr);
}

void tst_NodeNavigationBar::depthThreePath()
{
    PathFixture f;
    f.show();
    f.showPath(f.grandchild);

    QCOMPARE(f.bar.currentMapNode(), f.grandchild.data());
    QCOMPARE(f.captions(),
             (QStringList{QStringLiteral("Headquarters> "), QStringLiteral("Floor 1> "),
                          QStringLiteral("Server room> ")}));
    QCOMPARE(f.layout()->count(), 4);
    QSpacerItem* spacer = f.layout()->itemAt(3)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(1, 1));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

    // The list runs from the shown node up; the screen from the top-most node right.
    const QVector<NodeNavigationBarButton*>& buttons = f.bar.buttons();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(0)->node(), f.grandchild.data());
    QCOMPARE(buttons.at(1)->node(), f.child.data());
    QCOMPARE(buttons.at(2)->node(), f.top.data());
    QVERIFY(buttons.at(2)->x() < buttons.at(1)->x());
    QVERIFY(buttons.at(1)->x() < buttons.at(0)->x());
    for (NodeNavigationBarButton* b : buttons)
        QCOMPARE(b->parentWidget(), &f.bar);
    // Packed at the left edge: the spacer takes the rest.
    QCOMPARE(buttons.at(2)->x(), 0);
    QVERIFY(buttons.at(0)->geometry().right() < f.bar.width() - 10);
}

void tst_NodeNavigationBar::singleNode()
{
    PathFixture f;
    f.bar.setCurrentMapNode(f.gis);
    QCOMPARE(f.captions(), QStringList{QStringLiteral("Campus> ")});
    QCOMPARE(f.bar.buttons().size(), 1);
    QCOMPARE(f.layout()->count(), 2);
    QVERIFY(f.endsWithSpacer());
}

void tst_NodeNavigationBar::hugeNamesAreCut()
{
    // A button measures its whole caption for its size: a name read from a file that runs to
    // millions of characters is cut first, whether shown or renamed while shown.
    const QString huge(20'000'000, QLatin1Char('x'));
    PathFixture f;
    QVERIFY(f.top->setData(EMapTreeNode::DisplayNameRole, huge));
    f.show();
    {
        TestSupport::Watchdog watchdog(120000);
        f.showPath(f.child);
        QVERIFY(f.child->setData(EMapTreeNode::DisplayNameRole, huge));
        f.bar.repaint();
    }
    const QString cut = ZnText::displayPrefix(huge);
    QCOMPARE(f.captions(), QStringList({cut + QStringLiteral("> "), cut + QStringLiteral(" > ")}));
    QCOMPARE(f.top->name().size(), huge.size());
}

void tst_NodeNavigationBar::nullEmpties_data()
{
    QTest::addColumn<bool>("filled");
    QTest::newRow("empty bar") << false;
    QTest::newRow("filled bar") << true;
}

void tst_NodeNavigationBar::nullEmpties()
{
    QFETCH(bool, filled);
    PathFixture f;
    f.show();
    QList<QPointer<NodeNavigationBarButton>> old;
    if (filled) {
        f.showPath(f.grandchild);
        for (NodeNavigationBarButton* b : f.bar.buttons())
            old.append(b);
    }

    f.bar.setCurrentMapNode(nullptr);

    QCOMPARE(f.bar.currentMapNode(), nullptr);
    QCOMPARE(f.bar.buttons().size(), 0);
    // Buttons and spacer leave the layout at once; the buttons go with the event loop.
    QCOMPARE(f.layout()->count(), 0);
    for (const auto& b : std::as_const(old)) {
        QVERIFY(b);
        QVERIFY(!b->isVisible());
    }
    TreeFixture::flushDeletes();
    for (const auto& b : std::as_const(old))
        QVERIFY(!b);
    QCOMPARE(liveButtons(f.bar), 0);

    // The spacer survived for the next path.
    f.bar.setCurrentMapNode(f.child);
    QCOMPARE(f.layout()->count(), 3);
    QVERIFY(f.endsWithSpacer());
}

void tst_NodeNavigationBar::rebuildLeavesOneSet()
{
    PathFixture f;
    f.bar.setCurrentMapNode(f.grandchild);
    const QVector<NodeNavigationBarButton*> first = f.bar.buttons();
    f.bar.setCurrentMapNode(f.grandchild);

    QCOMPARE(f.layout()->count(), 4);
    QCOMPARE(f.captions().size(), 3);
    for (NodeNavigationBarButton* b : first) {
        QVERIFY(!f.bar.buttons().contains(b));
        QCOMPARE(f.layout()->indexOf(b), -1);
    }
    TreeFixture::flushDeletes();
    QCOMPARE(liveButtons(f.bar), 3);
}

void tst_NodeNavigationBar::clicks_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("emits");
    QTest::newRow("shown node") << QStringLiteral("grandchild") << QStringLiteral("grandchild")
                                << false;
    QTest::newRow("customized map ancestor (kind 2)")
        << QStringLiteral("grandchild") << QStringLiteral("top") << true;
    QTest::newRow("hot region ancestor (kind 4)")
        << QStringLiteral("grandchild") << QStringLiteral("child") << true;
    QTest::newRow("GIS map ancestor (kind 3)")
        << QStringLiteral("gisChild") << QStringLiteral("gis") << true;
    QTest::newRow("single shown GIS map")
        << QStringLiteral("gis") << QStringLiteral("gis") << false;
}

void tst_NodeNavigationBar::clicks()
{
    QFETCH(QString, shown);
    QFETCH(QString, clicked);
    QFETCH(bool, emits);
    PathFixture f;
    const QHash<QString, EMapTreeNode*> nodes{{QStringLiteral("top"), f.top},
                                              {QStringLiteral("child"), f.child},
                                              {QStringLiteral("grandchild"), f.grandchild},
                                              {QStringLiteral("gis"), f.gis},
                                              {QStringLiteral("gisChild"), f.gisChild}};
    f.show();
    f.showPath(nodes.value(shown));
    NodeNavigationBarButton* button = f.buttonOf(nodes.value(clicked));
    QVERIFY(button);
    QSignalSpy spy(&f.bar, &NodeNavigationBar::mapNodeClicked);
    QSignalSpy own(button, qOverload<NodeNavigationBarButton*>(&NodeNavigationBarButton::clicked));

    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(own.count(), 1);
    QCOMPARE(own.first().at(0).value<NodeNavigationBarButton*>(), button);
    QCOMPARE(spy.count(), emits ? 1 : 0);
    if (emits)
        QCOMPARE(spy.first().at(0).value<EMapTreeNode*>(), nodes.value(clicked));
    // The bar waits for the page to show the node.
    QCOMPARE(f.bar.currentMapNode(), nodes.value(shown));
}

void tst_NodeNavigationBar::kindZeroNodeEmitsNothing()
{
    // The tree's root is the only node of kind 0; no path reaches it, so its button is made
    // by hand and wired as the bar wires its own.
    PathFixture f;
    f.show();
    f.showPath(f.child);
    NodeNavigationBarButton rootButton(f.tree.rootNode(), &f.bar);
    rootButton.resize(40, 20);
    rootButton.show();
    QVERIFY(connect(&rootButton, SIGNAL(clicked(NodeNavigationBarButton*)), &f.bar,
                    SLOT(onBtnClicked(NodeNavigationBarButton*))));
    QSignalSpy spy(&f.bar, &NodeNavigationBar::mapNodeClicked);

    QTest::mouseClick(&rootButton, Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    // The same wiring passes a map on.
    NodeNavigationBarButton gisButton(f.gis, &f.bar);
    gisButton.resize(40, 20);
    gisButton.show();
    connect(&gisButton, SIGNAL(clicked(NodeNavigationBarButton*)), &f.bar,
            SLOT(onBtnClicked(NodeNavigationBarButton*)));
    QTest::mouseClick(&gisButton, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void tst_NodeNavigationBar::renameCaptions()
{
    PathFixture f;
    f.bar.setCurrentMapNode(f.grandchild);
    f.child->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Floor 2"));
    QCOMPARE(f.captions(),
             (QStringList{QStringLiteral("Headquarters> "), QStringLiteral("Floor 2 > "),
                          QStringLiteral("Server room> ")}));

    f.bar.setCurrentMapNode(f.grandchild);
    QCOMPARE(f.captions(),
             (QStringList{QStringLiteral("Headquarters> "), QStringLiteral("Floor 2> "),
                          QStringLiteral("Server room> ")}));

    // A button made by hand has no caption until its node is renamed.
    NodeNavigationBarButton button(f.top);
    QCOMPARE(button.text(), QString());
    f.top->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Head office"));
    QCOMPARE(button.text(), QStringLiteral("Head office > "));
}

void tst_NodeNavigationBar::destroyedNodes_data()
{
    QTest::addColumn<bool>("giveUp");
    QTest::newRow("give-up after a save elsewhere replaces every node") << true;
    QTest::newRow("deleting the shown node's parent") << false;
}

void tst_NodeNavigationBar::destroyedNodes()
{
    QFETCH(bool, giveUp);
    PathFixture f;
    f.show();
    f.showPath(f.grandchild);
    const QPointer<NodeNavigationBarButton> childButton = f.buttonOf(f.child);
    const QPointer<NodeNavigationBarButton> topButton = f.buttonOf(f.top);
    QSignalSpy spy(&f.bar, &NodeNavigationBar::mapNodeClicked);

    if (giveUp) {
        QVERIFY(TestSupport::saveElsewhere(f.tree.databasePath()));
        f.tree.giveupSaving();
    } else {
        QVERIFY(f.tree.deleteMapNode(f.child, false));
        // Removed but not destroyed yet: no map to open any more.
        QTest::mouseClick(childButton, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        TreeFixture::flushDeletes();
    }
    QVERIFY(!f.child);
    QVERIFY(!f.grandchild);
    QVERIFY(childButton);
    QCOMPARE(childButton->node(), nullptr);
    QCOMPARE(f.bar.currentMapNode(), nullptr);

    QTest::mouseClick(childButton, Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    // A button whose node lives on still acts (after a give-up its node is gone too).
    QTest::mouseClick(topButton, Qt::LeftButton);
    QCOMPARE(spy.count(), giveUp ? 0 : 1);

    // The stale path still goes on the next rebuild.
    EMapTreeNode* next =
        f.tree.findNode(QStringLiteral("Campus"), EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(next);
    f.bar.setCurrentMapNode(next);
    QCOMPARE(f.captions(), QStringList{QStringLiteral("Campus> ")});
    TreeFixture::flushDeletes();
    QVERIFY(!childButton);
    QCOMPARE(liveButtons(f.bar), 1);
}

QTEST_MAIN(tst_NodeNavigationBar)
#include "tst_nodenavigationbar.moc"
