// The property bar: its title and layout, the state rules, which notifications show and clear
// a node's form, keeping and replacing forms, and nodes that the tree destroys under a form.
#include "../platform/znlogic/treefixture.h"

#include <channelnodepropertywidget.h>
#include <customizemapnodepropertywidget.h>
#include <gismapnodepropertywidget.h>
#include <propertybar.h>
#include <skinmgr.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A saved tree (so that giving up loads it again) and a property bar in the edit state.
struct BarFixture
{
    // Saves only after all three nodes exist, so a later give-up has the whole tree to load. The
    // bar's state and visibility are left to each test, which must call setState before it expects
    // a form.
    BarFixture()
    {
        tree.setDatabasePath(dir.databasePath());
        tree.create();
        hq = TreeFixture::addMap(tree, nullptr, QStringLiteral("Headquarters"));
        campus = TreeFixture::addGisMap(tree, QStringLiteral("Campus"), 113.2, 23.1, 15);
        camera = TreeFixture::addChannel(tree, hq, QStringLiteral("cam-1"), QStringLiteral("Gate"));
        tree.saveToDatabase();
        bar.resize(260, 500);
    }

    // The parameter block lives on this stack frame, so the bar has to take what it needs before
    // setNotify returns. The data pointer is an EMapTreeNode address or null.
    void send(ZN::NotifyType type, const void* data)
    {
        const ZN::_NOTIFY_PARAM param{type, data};
        bar.setNotify(&param);
    }
    // Relies on the order checked in titleAndLayout: item 1 of the main layout is the one that
    // holds the form. Its count is 0 with no form and 1 with a form shown.
    QVBoxLayout* contentLayout() const
    {
        return qobject_cast<QVBoxLayout*>(bar.layout()->itemAt(1)->layout());
    }
    // Data rows are built before any fixture exists, so they name a node by string and the test
    // resolves it here. A name that is not listed, such as "none", gives null, which the clearing
    // rows use as "no node".
    EMapTreeNode* node(const QString& name) const
    {
        if (name == QLatin1String("hq"))
            return hq;
        if (name == QLatin1String("campus"))
            return campus;
        if (name == QLatin1String("camera"))
            return camera;
        // The hidden root is the one node that has no form.
        if (name == QLatin1String("root"))
            return tree.rootNode();
        return nullptr;
    }

    // Members are destroyed in reverse order: the bar and its form go first, then the tree with
    // its nodes, and the directory of the database last. Keep this order when adding members.
    TestSupport::TempDir dir;
    EMapTree tree;
    // These pointers turn null when the tree destroys a node, which lets a test see the
    // destruction instead of holding a dangling address.
    QPointer<EMapTreeNode> hq, campus, camera;
    PropertyBar bar;
};

// Every property form alive in the process: a node hands out a new one each time it is asked.
int liveForms()
{
    // Hidden forms and forms still waiting for their deferred deletion are counted too, so tests
    // that expect an old form to be gone call flushDeletes first. A form that was created but
    // never shown also raises the number.
    int n = 0;
    const auto widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        if (qobject_cast<CustomizeMapNodePropertyWidget*>(w) ||
            qobject_cast<GisMapNodePropertyWidget*>(w) ||
            qobject_cast<ChannelNodePropertyWidget*>(w))
            ++n;
    }
    return n;
}

// The three form classes are tried in turn. A null form or a widget of another class fails every
// cast and gives null, so comparing the result with a live node also proves that a form is there.
EMapTreeNode* formNode(QWidget* form)
{
    if (auto f = qobject_cast<CustomizeMapNodePropertyWidget*>(form))
        return f->node();
    if (auto f = qobject_cast<GisMapNodePropertyWidget*>(form))
        return f->node();
    if (auto f = qobject_cast<ChannelNodePropertyWidget*>(form))
        return f->node();
    return nullptr;
}

} // namespace

// Each slot with a _data partner runs once per row, and every run that needs nodes builds its own
// BarFixture. The counts from liveForms span the whole process, so no test may leave a form behind
// for the next one.
class tst_PropertyBar : public QObject
{
    Q_OBJECT

private slots:
    void titleAndLayout();
    void visibleExactlyInEditState_data();
    void visibleExactlyInEditState();
    void pickShowsTheNodesForm_data();
    void pickShowsTheNodesForm();
    void sameNodeTwiceAsksOnce();
    void anotherNodeReplacesTheForm();
    void nodeWithoutForm();
    void notificationsThatClear_data();
    void notificationsThatClear();
    void otherNotificationsIgnored();
    void picksOutsideEditStateIgnored_data();
    void picksOutsideEditStateIgnored();
    void leavingEditStateDeletesTheForm();
    void destroyedNodeDiscardsItsForm_data();
    void destroyedNodeDiscardsItsForm();
};

void tst_PropertyBar::titleAndLayout()
{
    PropertyBar bar;
    auto title = bar.findChild<QFrame*>(QStringLiteral("itemTitleFrame"));
    auto icon = bar.findChild<QLabel*>(QStringLiteral("itemIconLabel"));
    auto text = bar.findChild<QLabel*>(QStringLiteral("itemTitleText"));
    // QVERIFY returns from the test on failure, which keeps the dereferences below from running on
    // a null pointer.
    QVERIFY(title && icon && text);
    // Equal minimum and maximum make the height fixed; with a scale of 2 both must be 62.
    QCOMPARE(title->minimumHeight(), 31 * znSkinMgr()->scale());
    QCOMPARE(title->maximumHeight(), 31 * znSkinMgr()->scale());
    QCOMPARE(title->frameShape(), QFrame::Panel);
    QCOMPARE(title->frameShadow(), QFrame::Plain);
    QCOMPARE(icon->text(), QString());
    QCOMPARE(text->text(), QStringLiteral("Property"));

    auto titleLayout = qobject_cast<QHBoxLayout*>(title->layout());
    QVERIFY(titleLayout);
    QCOMPARE(titleLayout->spacing(), 8);
    QCOMPARE(titleLayout->contentsMargins(), QMargins(20, 2, 2, 2));
    QCOMPARE(titleLayout->count(), 3);
    QCOMPARE(titleLayout->itemAt(0)->widget(), icon);
    QCOMPARE(titleLayout->itemAt(0)->alignment(), Qt::AlignCenter);
    QCOMPARE(titleLayout->itemAt(1)->widget(), text);
    QCOMPARE(titleLayout->itemAt(1)->alignment(), Qt::AlignCenter);
    // The spacer after the icon and the text takes the remaining width, so both stay at the left.
    QVERIFY(titleLayout->itemAt(2)->spacerItem());

    // The title, the form right under it, and the free space at the bottom.
    auto main = qobject_cast<QVBoxLayout*>(bar.layout());
    QVERIFY(main);
    QCOMPARE(main->spacing(), 10);
    QCOMPARE(main->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(main->count(), 3);
    QCOMPARE(main->itemAt(0)->widget(), title);
    auto content = qobject_cast<QVBoxLayout*>(main->itemAt(1)->layout());
    QVERIFY(content);
    QCOMPARE(content->spacing(), 0);
    QCOMPARE(content->contentsMargins(), QMargins(20, 20, 20, 20));
    QCOMPARE(content->count(), 0);
    QVERIFY(main->itemAt(2)->spacerItem());
    QCOMPARE(bar.propertyWidget(), nullptr);
    QCOMPARE(bar.currentNode(), nullptr);
}

void tst_PropertyBar::visibleExactlyInEditState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("visible");
    QTest::newRow("edit") << int(ZN::STATE_EDIT) << true;
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW) << false;
    // A value that is neither edit nor preview shows that the bar is visible in the edit state
    // alone, not merely hidden in preview.
    QTest::newRow("another state") << 5 << false;
}

void tst_PropertyBar::visibleExactlyInEditState()
{
    QFETCH(int, state);
    QFETCH(bool, visible);
    BarFixture f;
    f.bar.show();
    // Entering the edit state first makes the other rows test a real change away from it, while
    // the edit row sets the same state twice and must stay visible.
    f.bar.setState(ZN::STATE_EDIT);
    f.bar.setState(ZN::StateType(state));
    QCOMPARE(f.bar.isVisible(), visible);
    QCOMPARE(int(f.bar.state()), state);
}

void tst_PropertyBar::pickShowsTheNodesForm_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("node");
    // The number in a row name is the value of the notification. Together the rows cover both
    // kinds of pick and all three form classes.
    QTest::newRow("37, customized map")
        << int(ZN::NOTIFY_EMAP_NODE_CLICKED) << QStringLiteral("hq");
    QTest::newRow("39, GIS map") << int(ZN::NOTIFY_EMAP_NODE_SELECTED) << QStringLiteral("campus");
    QTest::newRow("39, channel") << int(ZN::NOTIFY_EMAP_NODE_SELECTED) << QStringLiteral("camera");
}

void tst_PropertyBar::pickShowsTheNodesForm()
{
    QFETCH(int, type);
    QFETCH(QString, node);
    BarFixture f;
    f.bar.setState(ZN::STATE_EDIT);
    EMapTreeNode* picked = f.node(node);
    f.send(ZN::NotifyType(type), picked);

    QWidget* form = f.bar.propertyWidget();
    QVERIFY(form);
    QCOMPARE(formNode(form), picked);
    QCOMPARE(f.bar.currentNode(), picked);
    // The bar is the parent of the form, so a form still shown when the bar is destroyed goes with
    // it.
    QCOMPARE(form->parentWidget(), &f.bar);
    QCOMPARE(f.contentLayout()->count(), 1);
    QCOMPARE(f.contentLayout()->itemAt(0)->widget(), form);
    // A node creates a new form on each request, so a second request during one pick would make
    // this 2.
    QCOMPARE(liveForms(), 1);
}

void tst_PropertyBar::sameNodeTwiceAsksOnce()
{
    BarFixture f;
    f.bar.setState(ZN::STATE_EDIT);
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    const QPointer<QWidget> form = f.bar.propertyWidget();
    QVERIFY(form);
    // What the operator typed stays.
    auto typed = qobject_cast<CustomizeMapNodePropertyWidget*>(form.data());
    QVERIFY(typed);
    typed->descriptionEdit()->setPlainText(QStringLiteral("half typed"));

    // A click in the tree and the view's answer: the same node twice in a row.
    f.send(ZN::NOTIFY_EMAP_NODE_SELECTED, f.hq);
    // Had the second pick scheduled the form for deletion, it would be destroyed here and the
    // comparisons below would fail.
    TreeFixture::flushDeletes();
    QCOMPARE(f.bar.propertyWidget(), form.data());
    QCOMPARE(liveForms(), 1);
    QCOMPARE(typed->descriptionEdit()->toPlainText(), QStringLiteral("half typed"));
}

void tst_PropertyBar::anotherNodeReplacesTheForm()
{
    BarFixture f;
    f.bar.setState(ZN::STATE_EDIT);
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    const QPointer<QWidget> old = f.bar.propertyWidget();
    f.send(ZN::NOTIFY_EMAP_NODE_SELECTED, f.campus);

    QWidget* form = f.bar.propertyWidget();
    QVERIFY(qobject_cast<GisMapNodePropertyWidget*>(form));
    QCOMPARE(formNode(form), f.campus.data());
    QCOMPARE(f.bar.currentNode(), f.campus.data());
    // The old form must have left the layout already, although the widget itself still exists at
    // this point.
    QCOMPARE(f.contentLayout()->count(), 1);
    QCOMPARE(f.contentLayout()->itemAt(0)->widget(), form);
    // The old form is deleted later, never inside the notification.
    QVERIFY(old);
    QVERIFY(!old->isVisible());
    TreeFixture::flushDeletes();
    QVERIFY(!old);
    QCOMPARE(liveForms(), 1);
}

// Picks the root after a node with a form, then the root again, then a node with a form, so both
// the way into the empty panel and the way out of it are covered.
void tst_PropertyBar::nodeWithoutForm()
{
    BarFixture f;
    f.bar.setState(ZN::STATE_EDIT);
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    const QPointer<QWidget> old = f.bar.propertyWidget();
    EMapTreeNode* root = f.node(QStringLiteral("root"));

    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, root);
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    // The root is remembered even though it has no form, so a null propertyWidget does not imply a
    // null currentNode.
    QCOMPARE(f.bar.currentNode(), root);
    QCOMPARE(f.contentLayout()->count(), 0);
    TreeFixture::flushDeletes();
    QVERIFY(!old);

    f.send(ZN::NOTIFY_EMAP_NODE_SELECTED, root);
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    QCOMPARE(f.bar.currentNode(), root);

    f.send(ZN::NOTIFY_EMAP_NODE_SELECTED, f.camera);
    QVERIFY(qobject_cast<ChannelNodePropertyWidget*>(f.bar.propertyWidget()));
    QCOMPARE(f.bar.currentNode(), f.camera.data());
    QCOMPARE(liveForms(), 1);
}

void tst_PropertyBar::notificationsThatClear_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("data");
    QTest::newRow("38") << int(ZN::NOTIFY_EMAP_PROPERTY_CLEAR) << QStringLiteral("none");
    // 40 empties the panel whatever node was deleted.
    QTest::newRow("40, the shown node")
        << int(ZN::NOTIFY_EMAP_NODE_DELETED) << QStringLiteral("hq");
    QTest::newRow("40, another node")
        << int(ZN::NOTIFY_EMAP_NODE_DELETED) << QStringLiteral("camera");
    QTest::newRow("39 without a node")
        << int(ZN::NOTIFY_EMAP_NODE_SELECTED) << QStringLiteral("none");
}

// No node is really deleted here: the rows for 40 only send the notification. That is why hq is
// still alive and can be picked again at the end.
void tst_PropertyBar::notificationsThatClear()
{
    QFETCH(int, type);
    QFETCH(QString, data);
    BarFixture f;
    f.bar.setState(ZN::STATE_EDIT);
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    const QPointer<QWidget> old = f.bar.propertyWidget();
    QVERIFY(old);

    f.send(ZN::NotifyType(type), f.node(data));
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    QCOMPARE(f.bar.currentNode(), nullptr);
    QCOMPARE(f.contentLayout()->count(), 0);
    // The form leaves the panel at once but is destroyed only when deferred deletions run, as with
    // a replaced form.
    QVERIFY(old);
    TreeFixture::flushDeletes();
    QVERIFY(!old);
    QCOMPARE(liveForms(), 0);

    // The node is forgotten too: picking it again asks it for a new form.
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    QVERIFY(f.bar.propertyWidget());
    QCOMPARE(liveForms(), 1);
}

void tst_PropertyBar::otherNotificationsIgnored()
{
    BarFixture f;
    f.bar.setState(ZN::STATE_EDIT);
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    QWidget* form = f.bar.propertyWidget();
    // The data is campus while hq is shown, so a notification wrongly taken for a pick would
    // change both the form and the current node.
    for (ZN::NotifyType type : {ZN::NOTIFY_TOOLBAR_COMMAND, ZN::NOTIFY_EMAP_OPEN_MAP,
                                ZN::NOTIFY_EMAP_CHANNEL_SELECTED, ZN::NOTIFY_MENU_TOGGLE})
        f.send(type, f.campus);
    // A null parameter block must be ignored as well and leave the shown form in place.
    f.bar.setNotify(nullptr);
    QCOMPARE(f.bar.propertyWidget(), form);
    QCOMPARE(f.bar.currentNode(), f.hq.data());
    QCOMPARE(liveForms(), 1);
}

void tst_PropertyBar::picksOutsideEditStateIgnored_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("preview") << int(ZN::STATE_PREVIEW);
    QTest::newRow("another state") << 5;
}

void tst_PropertyBar::picksOutsideEditStateIgnored()
{
    QFETCH(int, state);
    BarFixture f;
    f.bar.show();
    f.bar.setState(ZN::StateType(state));
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    f.send(ZN::NOTIFY_EMAP_NODE_SELECTED, f.campus);
    // The direct call has to obey the same state rule as the two notifications above.
    f.bar.showNodeProperty(f.camera);
    QVERIFY(!f.bar.isVisible());
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    QCOMPARE(f.bar.currentNode(), nullptr);
    QCOMPARE(liveForms(), 0);

    // Picks made outside the edit state are dropped, not kept for later, so the bar comes back
    // empty.
    f.bar.setState(ZN::STATE_EDIT);
    QVERIFY(f.bar.isVisible());
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    QCOMPARE(f.contentLayout()->count(), 0);
}

void tst_PropertyBar::leavingEditStateDeletesTheForm()
{
    BarFixture f;
    f.bar.show();
    f.bar.setState(ZN::STATE_EDIT);
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    const QPointer<QWidget> old = f.bar.propertyWidget();

    f.bar.setState(ZN::STATE_PREVIEW);
    QVERIFY(!f.bar.isVisible());
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    QCOMPARE(f.bar.currentNode(), nullptr);
    TreeFixture::flushDeletes();
    QVERIFY(!old);

    f.bar.setState(ZN::STATE_EDIT);
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    // This is the same node as before the state change. If the bar still remembered it, the pick
    // would count as a repeat and bring no form.
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.hq);
    QVERIFY(f.bar.propertyWidget());
    QCOMPARE(formNode(f.bar.propertyWidget()), f.hq.data());
    QCOMPARE(liveForms(), 1);
}

void tst_PropertyBar::destroyedNodeDiscardsItsForm_data()
{
    QTest::addColumn<bool>("giveUp");
    QTest::newRow("give-up after a save elsewhere replaces every node") << true;
    QTest::newRow("the node is deleted") << false;
}

// The two rows differ in timing: after a give-up the camera must be gone as soon as giveupSaving
// returns, while a deleted node goes only when deferred deletions run. The checks after the branch
// are the same for both.
void tst_PropertyBar::destroyedNodeDiscardsItsForm()
{
    QFETCH(bool, giveUp);
    BarFixture f;
    f.bar.show();
    f.bar.setState(ZN::STATE_EDIT);
    f.send(ZN::NOTIFY_EMAP_NODE_CLICKED, f.camera);
    const QPointer<QWidget> old = f.bar.propertyWidget();
    QVERIFY(old);

    if (giveUp) {
        QVERIFY(TestSupport::saveElsewhere(f.tree.databasePath()));
        f.tree.giveupSaving();
    } else {
        QVERIFY(f.tree.deleteNode(f.camera, false));
        // Removed, not destroyed yet: the form stays until the node goes.
        QCOMPARE(f.bar.propertyWidget(), old.data());
        TreeFixture::flushDeletes();
    }
    QVERIFY(!f.camera);
    QCOMPARE(f.bar.propertyWidget(), nullptr);
    QCOMPARE(f.bar.currentNode(), nullptr);
    QCOMPARE(f.contentLayout()->count(), 0);
    // Depending on the row, the form may already be destroyed or still be waiting for deletion; if
    // it still exists, it must at least be hidden, since the bar itself is shown.
    if (old)
        QVERIFY(!old->isVisible());
    TreeFixture::flushDeletes();
    QVERIFY(!old);
    QCOMPARE(liveForms(), 0);

    // A node that lives now (after a give-up perhaps at the old address) gets a form of its
    // own.
    EMapTreeNode* hq =
        f.tree.findNode(QStringLiteral("Headquarters"), EMapTreeNode::DisplayNameRole, nullptr);
    // The nodes are looked up again because the fixture's pointers do not follow a reload. After a
    // give-up cam-1 exists again under Headquarters; after the deletion it does not, so that row
    // picks the map.
    EMapTreeNode* next =
        giveUp ? f.tree.findNode(QStringLiteral("cam-1"), EMapTreeNode::ChannelIdRole, hq) : hq;
    QVERIFY(next);
    // A bar that kept the old address could mistake a new node at that address for a repeated pick
    // and show nothing.
    f.send(ZN::NOTIFY_EMAP_NODE_SELECTED, next);
    QCOMPARE(formNode(f.bar.propertyWidget()), next);
    QCOMPARE(f.bar.currentNode(), next);
    QCOMPARE(liveForms(), 1);
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_PropertyBar)
#include "tst_propertybar.moc"
