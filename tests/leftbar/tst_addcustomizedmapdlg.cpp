// The add-customized-map dialog: its look and defaults, accepting and cancelling, the record
// of the new map and the map made from it.
#include "../mapview/recordfields.h"

#include <addcustomizedmapdlg.h>
#include <customizemapnodepropertywidget.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <skinmgr.h>
#include <testsupport.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Drives the dialog through its own modal loop and checks three stages in turn: the text members
// it leaves behind, the fixed-size record mapInfo() builds from them, and the node createMapNode()
// puts in the tree. runDialog() arranges for an answer to run once the dialog is up; the answer
// fills the form and closes it, and the test then reads the same dialog object. The tests share
// the process-wide tree, so init() first points it at a database in a new temporary folder, and
// cleanup() takes it away from there before the folder goes.
QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    // findChildren() searches at every depth, so a button inside a nested widget is found too. The
    // text must match exactly: a label with a mnemonic, such as "&Add", would not be found and the
    // result would be nullptr.
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Runs the dialog modally; answer fills and closes it from inside its event loop.
int runDialog(AddCustomizedMapDlg& dlg, std::function<void(AddCustomizedMapDlg*)> answer)
{
    // Has to be registered before exec(), which returns only once the dialog is closed. The answer
    // therefore runs inside the nested event loop, and it has to close the dialog itself.
    TestSupport::whenModalShown([answer](QWidget* modal) {
        if (auto shown = qobject_cast<AddCustomizedMapDlg*>(modal))
            answer(shown);
        else
            qWarning("the modal is not the add-customized-map dialog");
    });
    return dlg.exec();
}

void fill(AddCustomizedMapDlg* dlg, const QString& name, const QString& path,
          const QString& description)
{
    dlg->propertyWidget()->lineEdit(0)->setText(name);
    dlg->propertyWidget()->lineEdit(1)->setText(path);
    dlg->propertyWidget()->descriptionEdit()->setPlainText(description);
}

} // namespace

// QtTest runs the private slots as tests and repeats a test for each row of its _data slot. init()
// and cleanup() surround each row, so rows don't see each other's maps.
class tst_AddCustomizedMapDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lookAndEmptyForm();
    void accepting_data();
    void accepting();
    void rejecting_data();
    void rejecting();
    void mapInfoBytes_data();
    void mapInfoBytes();
    void createMapNode_data();
    void createMapNode();
    void eachRunStartsEmpty();

private:
    // Held by pointer so that init() can make a new folder for each row and cleanup() can decide
    // when the old one goes.
    std::unique_ptr<TestSupport::TempDir> _dir;
};

void tst_AddCustomizedMapDlg::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    // The override has to be in place before create(), or the tree would be set up with the path
    // configured outside the test.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY2(znEMapTree()->create(), qPrintable(znEMapTree()->lastError()));
}

void tst_AddCustomizedMapDlg::cleanup()
{
    // The order matters: first the path override goes, then the tree is created anew without it,
    // and last the folder is released, when the tree has been rebuilt away from its database.
    znParamsMgr()->clearOverrides();
    znEMapTree()->create();
    _dir.reset();
}

void tst_AddCustomizedMapDlg::lookAndEmptyForm()
{
    // Declared before the dialog so that it is destroyed after it. The other way round, the parent
    // would delete a child that lives on the stack.
    QWidget parent;
    AddCustomizedMapDlg dlg(&parent);
    const int scale = znSkinMgr()->scale();

    QCOMPARE(dlg.parentWidget(), &parent);
    QCOMPARE(dlg.titleText(), QStringLiteral("Add customized map"));
    // Equal minimum and maximum sizes make the dialog unresizable. The sizes follow the skin's
    // scale: at a scale of 2 both would be 600 by 460.
    QCOMPARE(dlg.minimumSize(), QSize(300, 230) * scale);
    QCOMPARE(dlg.maximumSize(), QSize(300, 230) * scale);
    QCOMPARE(dlg.styleSheet(), QStringLiteral("QWidget{color:#FFFFFF;}"));
    QVERIFY(dlg.propertyWidget());
    // No node is attached, because the form describes a map that does not exist yet.
    QCOMPARE(dlg.propertyWidget()->node(), nullptr);
    QVERIFY(dlg.isAncestorOf(dlg.propertyWidget()));
    QVERIFY(dlg.propertyWidget()->lineEdit(0)->text().isEmpty());
    QVERIFY(dlg.propertyWidget()->lineEdit(1)->text().isEmpty());
    QVERIFY(dlg.propertyWidget()->descriptionEdit()->toPlainText().isEmpty());
    QVERIFY(dlg._mapName.isEmpty() && dlg._imagePath.isEmpty() && dlg._description.isEmpty());

    QPushButton* add = buttonWithText(&dlg, QStringLiteral("Add"));
    QPushButton* cancel = buttonWithText(&dlg, QStringLiteral("Cancel"));
    QVERIFY(add && cancel);
    // QDialog clicks its default button when Enter reaches it, so the flag has to sit on Add and
    // not on Cancel.
    QVERIFY(add->isDefault());
    QVERIFY(!cancel->isDefault());
    for (QPushButton* b : {add, cancel}) {
        QCOMPARE(b->property("buttonType").toString(), QStringLiteral("typeNormalBtn3"));
        QCOMPARE(b->minimumSize(), QSize(80, 22) * scale);
        QCOMPARE(b->maximumSize(), QSize(80, 22) * scale);
    }
    // The positions below mean something only after the layouts have run, hence the wait for the
    // window to be exposed.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Both at the right edge under the form, Add on the left.
    QVERIFY(add->geometry().right() < cancel->geometry().left());
    QCOMPARE(add->y(), cancel->y());
    // mapTo() converts to the dialog's coordinates, whatever widget the button sits in. In a
    // dialog 300 wide, the right edge of Cancel has to lie beyond 225.
    QVERIFY(cancel->mapTo(&dlg, QPoint(cancel->width(), 0)).x() > dlg.width() * 3 / 4);
    // Being greater than the form's lower edge minus one means at that edge or below it: with a
    // form ending at 180, a top of 180 passes and 179 fails.
    QVERIFY(add->mapTo(&dlg, QPoint(0, 0)).y() >
            dlg.propertyWidget()->mapTo(&dlg, QPoint(0, dlg.propertyWidget()->height())).y() - 1);
    // The white text reaches the form's lines.
    QCOMPARE(dlg.propertyWidget()->lineEdit(0)->palette().color(QPalette::Text), QColor(Qt::white));
}

void tst_AddCustomizedMapDlg::accepting_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Add button") << QStringLiteral("button");
    QTest::newRow("Enter in the name") << QStringLiteral("enter0");
    QTest::newRow("Enter in the picture path") << QStringLiteral("enter1");
    QTest::newRow("keypad Enter in the name") << QStringLiteral("keypad0");
}

void tst_AddCustomizedMapDlg::accepting()
{
    QFETCH(QString, how);
    AddCustomizedMapDlg dlg;
    const int nodes = znEMapTree()->nodeCount();

    const int result = runDialog(dlg, [how](AddCustomizedMapDlg* shown) {
        fill(shown, QStringLiteral("Floor 2"), QStringLiteral("/maps/floor2.png"),
             QStringLiteral("East wing\nsecond line"));
        if (how == QLatin1String("button")) {
            QTest::mouseClick(buttonWithText(shown, QStringLiteral("Add")), Qt::LeftButton);
            return;
        }
        // The last character of the row's value is the index of the line: "enter1" gives 1,
        // "keypad0" gives 0. Qt reports the main Enter key as Key_Return and the one on the keypad
        // as Key_Enter, so both have to be tried.
        QLineEdit* line = shown->propertyWidget()->lineEdit(how.right(1).toInt());
        line->setFocus();
        QTest::keyClick(line,
                        how.startsWith(QLatin1String("keypad")) ? Qt::Key_Enter : Qt::Key_Return);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dlg._mapName, QStringLiteral("Floor 2"));
    QCOMPARE(dlg._imagePath, QStringLiteral("/maps/floor2.png"));
    QCOMPARE(dlg._description, QStringLiteral("East wing\nsecond line"));
    // The dialog only collects: the map is made by createMapNode.
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
}

void tst_AddCustomizedMapDlg::rejecting_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Cancel button") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("title bar close") << QStringLiteral("close");
}

void tst_AddCustomizedMapDlg::rejecting()
{
    QFETCH(QString, how);
    AddCustomizedMapDlg dlg;
    const int nodes = znEMapTree()->nodeCount();
    // The spy also catches a map that is added and removed again, which the node count alone would
    // miss.
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);

    const int result = runDialog(dlg, [how](AddCustomizedMapDlg* shown) {
        // The form is filled first, so that empty members afterwards prove the typed text was
        // dropped and not that there was none.
        fill(shown, QStringLiteral("Floor 2"), QStringLiteral("/maps/floor2.png"),
             QStringLiteral("East wing"));
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(buttonWithText(shown, QStringLiteral("Cancel")), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(shown->propertyWidget()->lineEdit(0), Qt::Key_Escape);
        else
            QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
    });

    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(dlg._mapName.isEmpty());
    QVERIFY(dlg._imagePath.isEmpty());
    QVERIFY(dlg._description.isEmpty());
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
    QCOMPARE(changes.count(), 0);
}

void tst_AddCustomizedMapDlg::mapInfoBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("storedName");
    QTest::addColumn<QByteArray>("storedPath");

    QTest::newRow("typed") << QStringLiteral("Floor 2") << QStringLiteral("/maps/floor2.png")
                           << QByteArray("Floor 2") << QByteArray("/maps/floor2.png");
    // An empty name is replaced by a default one, while an empty path stays empty.
    QTest::newRow("empty name and path")
        << QString() << QString() << QByteArray("New map") << QByteArray();
    // The default applies to an empty name alone; blanks are neither trimmed nor replaced.
    QTest::newRow("blanks are a name")
        << QStringLiteral("   ") << QString() << QByteArray("   ") << QByteArray();
    QTest::newRow("utf-8") << QStringLiteral("Geb\u00e4ude \u20ac")
                           << QStringLiteral("/k\u00f6ln.png")
                           << QByteArray("Geb\xc3\xa4ude \xe2\x82\xac")
                           << QByteArray("/k\xc3\xb6ln.png");
    // The name has 140 bytes and the path 1036, each with one kept for the NUL.
    QTest::newRow("cut at the fields' ends")
        << QString(150, QLatin1Char('n')) << QString(2000, QLatin1Char('p')) << QByteArray(139, 'n')
        << QByteArray(1035, 'p');
    // 139 bytes plus the NUL make 140, and 1035 plus one make 1036, so nothing may be lost here.
    // Together with the row above, this pins the limit from both sides.
    QTest::newRow("exactly fitting")
        << QString(139, QLatin1Char('n')) << QString(1035, QLatin1Char('p')) << QByteArray(139, 'n')
        << QByteArray(1035, 'p');
    // 138 bytes and a two-byte character need 141; 1033 and a three-byte one need 1037.
    QTest::newRow("cut at character boundaries")
        << QString(138, QLatin1Char('n')) + QStringLiteral("\u00e9")
        << QString(1033, QLatin1Char('p')) + QStringLiteral("\u20ac") << QByteArray(138, 'n')
        << QByteArray(1033, 'p');
}

void tst_AddCustomizedMapDlg::mapInfoBytes()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QByteArray, storedName);
    QFETCH(QByteArray, storedPath);
    AddCustomizedMapDlg dlg;
    // The members are set directly, with no modal run, since mapInfo() works from them and not
    // from the form.
    dlg._mapName = name;
    dlg._imagePath = path;
    // Not empty, so that it would show up if it were written into a field expected to be empty,
    // such as the extra text.
    dlg._description = QStringLiteral("not in the record");

    const QByteArray record = RecordFields::bytesOf(dlg.mapInfo());

    // The fields below follow each other without a gap, each offset being the previous offset plus
    // its size: 724 + 4 = 728, 728 + 1036 = 1764, and 1764 + 140 = 1904, the whole record.
    // Changing one size moves all the fields after it.
    QCOMPARE(record.size(), 1904);
    RecordFields::compare(record, {
                                      {"guid", 0, 48, {}},
                                      {"reserved", 48, 48, {}},
                                      {"fixed text of hot regions", 96, 48, {}},
                                      {"map kind", 144, 4, RecordFields::int32Bytes(1)},
                                      {"extra text", 148, 512, {}},
                                      {"longitude", 660, 32, {}},
                                      {"latitude", 692, 32, {}},
                                      {"zoom", 724, 4, {}},
                                      {"image path", 728, 1036, storedPath},
                                      {"name", 1764, 140, storedName},
                                  });
}

void tst_AddCustomizedMapDlg::createMapNode_data()
{
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("name");

    QTest::newRow("named, with description")
        << QStringLiteral("Floor 2") << QStringLiteral("East wing") << QStringLiteral("Floor 2");
    QTest::newRow("empty name") << QString() << QString() << QStringLiteral("New map");
}

void tst_AddCustomizedMapDlg::createMapNode()
{
    QFETCH(QString, typedName);
    QFETCH(QString, description);
    QFETCH(QString, name);
    AddCustomizedMapDlg dlg;
    const QString picture = _dir->filePath(QStringLiteral("floor2.png"));
    // A real file is needed, because the node's picture is later compared with these 40 by 30
    // pixels.
    QVERIFY(TestSupport::writePicture(picture, 40, 30));
    QCOMPARE(runDialog(dlg,
                       [&](AddCustomizedMapDlg* shown) {
                           fill(shown, typedName, picture, description);
                           QTest::mouseClick(buttonWithText(shown, QStringLiteral("Add")),
                                             Qt::LeftButton);
                       }),
             int(QDialog::Accepted));
    // Counted after the dialog has closed, as is the spy's start, so that the differences below
    // come from createMapNode() alone.
    const int topLevel = int(znEMapTree()->rootNode()->childs(false).size());
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);

    EMapTreeNode* node = dlg.createMapNode();

    QVERIFY(node);
    QVERIFY(znEMapTree()->isInTree(node));
    // A top-level map reports no parent, although it is listed among the children of the root
    // node.
    QCOMPARE(node->parentNode(), nullptr);
    QCOMPARE(znEMapTree()->rootNode()->childs(false).size(), topLevel + 1);
    QCOMPARE(znEMapTree()->rootNode()->childs(false).last(), node);
    QCOMPARE(node->kind(), int(EMapTreeNode::KindCustomizedMap));
    QCOMPARE(node->name(), name);
    QCOMPARE(node->imagePath(), picture);
    QCOMPARE(node->description(), description);
    // Retried while the event loop runs, so the picture need not be loaded by the time
    // createMapNode() returns.
    QTRY_COMPARE(node->picture().size(), QSize(40, 30));
    // The record leaves the guid empty, so the node gets its own on creation: 36 characters, as in
    // 32 hex digits and four hyphens.
    QCOMPARE(node->guid().size(), 36);
    // One signal for the whole creation: setting the description must not announce a second
    // change.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<EMapTreeNode*>(), node);
    QCOMPARE(changes.at(0).at(1).toInt(), int(EMapTree::StatusNodeAdded));
    QVERIFY(znEMapTree()->_unsavedChanges);

    // The description is stored with the map.
    const QString guid = node->guid();
    // Until this call the map is just an unsaved change. create() then rebuilds the tree from the
    // database, so the old node pointer is not used again and the map is looked up by its guid.
    QVERIFY(znEMapTree()->saveToDatabase());
    QVERIFY(znEMapTree()->create());
    EMapTreeNode* reloaded = znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(reloaded);
    QCOMPARE(reloaded->description(), description);
    QCOMPARE(reloaded->name(), name);
}

void tst_AddCustomizedMapDlg::eachRunStartsEmpty()
{
    {
        AddCustomizedMapDlg first;
        QCOMPARE(runDialog(first,
                           [](AddCustomizedMapDlg* shown) {
                               fill(shown, QStringLiteral("A"), QStringLiteral("/a.png"),
                                    QStringLiteral("d"));
                               // Calls the slot directly instead of clicking, which accepts the
                               // dialog just the same.
                               shown->onOkBtnClicked();
                           }),
                 int(QDialog::Accepted));
    }
    // The first dialog is already destroyed here, so any text found in this one would have been
    // kept outside the object.
    AddCustomizedMapDlg second;
    QVERIFY(second.propertyWidget()->lineEdit(0)->text().isEmpty());
    QVERIFY(second.propertyWidget()->lineEdit(1)->text().isEmpty());
    QVERIFY(second.propertyWidget()->descriptionEdit()->toPlainText().isEmpty());
}

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(tst_AddCustomizedMapDlg)
#include "tst_addcustomizedmapdlg.moc"
