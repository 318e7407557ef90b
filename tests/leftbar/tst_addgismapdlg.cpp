// The add-GIS-map dialog: its look and defaults, accepting and cancelling, default names,
// zoom parsing, the record of the new map and the map made from it.
#include "../mapview/recordfields.h"

#include <addgismapdlg.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapnodepropertywidget.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <skinmgr.h>
#include <testsupport.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Follows the typed texts from the form into the dialog's members, from there into the fixed-size
// record, and finally into a node of the shared tree and its database. The form starts with
// default texts, and the members take them over only when the dialog is accepted, so most tests
// run it modally through runDialog() and read the members, mapInfo() or createMapNode()
// afterwards. Parsing the zoom and replacing an empty name happen after that copy, not in the
// form. Each test row gets a newly created tree in a temporary folder of its own.
QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    // The search covers nested widgets and stops at the first button with exactly this text; with
    // no match the result is nullptr.
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Runs the dialog modally; answer fills and closes it from inside its event loop.
int runDialog(AddGisMapDlg& dlg, std::function<void(AddGisMapDlg*)> answer)
{
    // Registered ahead of exec(), which blocks until the dialog closes. The type check keeps the
    // answer from being run on some other modal window.
    TestSupport::whenModalShown([answer](QWidget* modal) {
        if (auto shown = qobject_cast<AddGisMapDlg*>(modal))
            answer(shown);
        else
            qWarning("the modal is not the add-GIS-map dialog");
    });
    return dlg.exec();
}

// Goes through a real mouse click, so the connection from the button to the dialog is tested along
// with what the slot does.
void clickAdd(AddGisMapDlg* dlg)
{
    QTest::mouseClick(buttonWithText(dlg, QStringLiteral("Add")), Qt::LeftButton);
}

} // namespace

// Each row of a _data slot is a run of its own, with init() before it and cleanup() after it, so a
// map made in one row does not count in the next.
class tst_AddGisMapDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults_data();
    void defaults();
    void look();
    void acceptingWithEnter_data();
    void acceptingWithEnter();
    void rejecting_data();
    void rejecting();
    void defaultNames_data();
    void defaultNames();
    void zoomParsing_data();
    void zoomParsing();
    void mapInfoBytes_data();
    void mapInfoBytes();
    void createMapNodeCarriesEverything();

private:
    // Replaced for each row; it has to live as long as the tree uses the database inside it.
    std::unique_ptr<TestSupport::TempDir> _dir;
};

void tst_AddGisMapDlg::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    // Set before create(), which is to open the database in the temporary folder and not the
    // configured one.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY2(znEMapTree()->create(), qPrintable(znEMapTree()->lastError()));
}

void tst_AddGisMapDlg::cleanup()
{
    // Without the override the tree is rebuilt away from the temporary database; only then may the
    // folder be released.
    znParamsMgr()->clearOverrides();
    znEMapTree()->create();
    _dir.reset();
}

void tst_AddGisMapDlg::defaults_data()
{
    // The index is the line's place in the form: 0 name, 1 second line, 2 longitude, 3 latitude, 4
    // zoom. The other tests use the same numbers, so inserting a line in the form would shift them
    // all.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");

    QTest::newRow("name") << 0 << QStringLiteral("New gis");
    QTest::newRow("second line") << 1 << QString();
    QTest::newRow("longitude") << 2 << QStringLiteral("113.275");
    QTest::newRow("latitude") << 3 << QStringLiteral("23.117");
    QTest::newRow("zoom") << 4 << QStringLiteral("15");
}

void tst_AddGisMapDlg::defaults()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    AddGisMapDlg dlg;

    QCOMPARE(dlg.propertyWidget()->lineEdit(line)->text(), text);
    // The members stay empty until Add.
    const QStringList members{dlg._mapName,      dlg._secondText, dlg._longitudeText,
                              dlg._latitudeText, dlg._zoomText,   dlg._description};
    // Joined with no separator, the six members give an empty text only if each of them is empty,
    // so one comparison covers them.
    QCOMPARE(members.join(QString()), QString());
}

void tst_AddGisMapDlg::look()
{
    // Comes before the dialog so that it is destroyed later; a parent going first would delete a
    // dialog that is on the stack.
    QWidget parent;
    AddGisMapDlg dlg(&parent);
    const int scale = znSkinMgr()->scale();

    QCOMPARE(dlg.parentWidget(), &parent);
    QCOMPARE(dlg.titleText(), QStringLiteral("Add gis map"));
    // Minimum and maximum are the same, which fixes the size. It grows with the skin's scale, to
    // 600 by 860 at a scale of 2.
    QCOMPARE(dlg.minimumSize(), QSize(300, 430) * scale);
    QCOMPARE(dlg.maximumSize(), QSize(300, 430) * scale);
    // Unlike the customized dialog it keeps the client's colours.
    QCOMPARE(dlg.styleSheet(), QString());
    QCOMPARE(dlg.propertyWidget()->node(), nullptr);
    QVERIFY(dlg.isAncestorOf(dlg.propertyWidget()));
    QVERIFY(dlg.propertyWidget()->descriptionEdit()->toPlainText().isEmpty());

    QPushButton* add = buttonWithText(&dlg, QStringLiteral("Add"));
    QPushButton* cancel = buttonWithText(&dlg, QStringLiteral("Cancel"));
    QVERIFY(add && cancel);
    // The Enter key reaches Add through this flag, as QDialog clicks its default button.
    QVERIFY(add->isDefault());
    for (QPushButton* b : {add, cancel}) {
        QCOMPARE(b->property("buttonType").toString(), QStringLiteral("typeNormalBtn3"));
        QCOMPARE(b->minimumSize(), QSize(80, 22) * scale);
        QCOMPARE(b->maximumSize(), QSize(80, 22) * scale);
    }
    // Shown before the positions are compared, since the layouts place the buttons only then.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(add->geometry().right() < cancel->geometry().left());
}

void tst_AddGisMapDlg::acceptingWithEnter_data()
{
    QTest::addColumn<int>("line");

    // One row for each of the five lines, as Enter has to accept the dialog from whichever line
    // has the focus.
    for (int line = 0; line < 5; ++line)
        QTest::addRow("Enter in line %d", line) << line;
}

void tst_AddGisMapDlg::acceptingWithEnter()
{
    QFETCH(int, line);
    AddGisMapDlg dlg;
    const int nodes = znEMapTree()->nodeCount();

    const int result = runDialog(dlg, [line](AddGisMapDlg* shown) {
        // Just the second line and the description are changed. The other expected values are the
        // defaults, which shows that untouched lines are copied into the members as well.
        shown->propertyWidget()->lineEdit(1)->setText(QStringLiteral("district 4"));
        shown->propertyWidget()->descriptionEdit()->setPlainText(QStringLiteral("Harbour"));
        QLineEdit* edit = shown->propertyWidget()->lineEdit(line);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dlg._mapName, QStringLiteral("New gis"));
    QCOMPARE(dlg._secondText, QStringLiteral("district 4"));
    QCOMPARE(dlg._longitudeText, QStringLiteral("113.275"));
    QCOMPARE(dlg._latitudeText, QStringLiteral("23.117"));
    QCOMPARE(dlg._zoomText, QStringLiteral("15"));
    QCOMPARE(dlg._description, QStringLiteral("Harbour"));
    // Accepting adds nothing to the tree; that is left to createMapNode().
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
}

void tst_AddGisMapDlg::rejecting_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Cancel button") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("title bar close") << QStringLiteral("close");
}

void tst_AddGisMapDlg::rejecting()
{
    QFETCH(QString, how);
    AddGisMapDlg dlg;
    const int nodes = znEMapTree()->nodeCount();
    // Counts changes as they happen, so an addition that is undone again would not go unnoticed.
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);

    const int result = runDialog(dlg, [how](AddGisMapDlg* shown) {
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(buttonWithText(shown, QStringLiteral("Cancel")), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(shown->propertyWidget()->lineEdit(2), Qt::Key_Escape);
        else
            QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
    });

    QCOMPARE(result, int(QDialog::Rejected));
    // The form shows defaults for these three from the start, so empty members prove that nothing
    // is copied on cancelling, even with no typing.
    QVERIFY(dlg._mapName.isEmpty());
    QVERIFY(dlg._longitudeText.isEmpty());
    QVERIFY(dlg._zoomText.isEmpty());
    QCOMPARE(znEMapTree()->nodeCount(), nodes);
    QCOMPARE(changes.count(), 0);
}

void tst_AddGisMapDlg::defaultNames_data()
{
    // Needed because an empty typed text alone can't tell a form left as it was from one that was
    // cleared. The first keeps "New gis" from the form, the second falls back to "New gis map".
    QTest::addColumn<bool>("retype");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");

    QTest::newRow("unchanged") << false << QString() << QStringLiteral("New gis");
    QTest::newRow("cleared") << true << QString() << QStringLiteral("New gis map");
    QTest::newRow("blanks are a name") << true << QStringLiteral("  ") << QStringLiteral("  ");
    QTest::newRow("typed") << true << QStringLiteral("Harbour") << QStringLiteral("Harbour");
}

void tst_AddGisMapDlg::defaultNames()
{
    QFETCH(bool, retype);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    AddGisMapDlg dlg;

    QCOMPARE(runDialog(dlg,
                       [&](AddGisMapDlg* shown) {
                           if (retype) {
                               // Clears the line with real keys, as a user would. With an empty
                               // typed text no further key follows, and the line stays empty.
                               QLineEdit* edit = shown->propertyWidget()->lineEdit(0);
                               edit->selectAll();
                               QTest::keyClick(edit, Qt::Key_Backspace);
                               QTest::keyClicks(edit, typed);
                           }
                           clickAdd(shown);
                       }),
             int(QDialog::Accepted));
    // Both calls use the same accepted dialog, and the record and the node must agree on the name,
    // fallback included.
    const __tagPzEMapInfo info = dlg.mapInfo();
    EMapTreeNode* node = dlg.createMapNode();

    QCOMPARE(Pz::fieldText(info.szMapName), name);
    QVERIFY(node);
    QCOMPARE(node->name(), name);
    QCOMPARE(node->kind(), int(EMapTreeNode::KindGisMap));
}

void tst_AddGisMapDlg::zoomParsing_data()
{
    QTest::addColumn<QString>("zoomText");
    QTest::addColumn<int>("zoom");

    // The whole text has to be a decimal integer, otherwise the zoom is 0: "08" is 8 and not
    // octal, "0x10" and "12abc" give 0 instead of a partial value, and 99999999999 exceeds the
    // 32-bit limit of 2147483647. A negative number is kept, with no clamping to a range. A result
    // of 0 therefore doesn't tell whether the text was wrong.
    QTest::newRow("default") << QStringLiteral("15") << 15;
    QTest::newRow("one digit") << QStringLiteral("7") << 7;
    QTest::newRow("leading zero") << QStringLiteral("08") << 8;
    QTest::newRow("negative") << QStringLiteral("-3") << -3;
    QTest::newRow("decimal point") << QStringLiteral("15.0") << 0;
    QTest::newRow("fraction") << QStringLiteral("1.5") << 0;
    QTest::newRow("letters") << QStringLiteral("abc") << 0;
    QTest::newRow("digits and letters") << QStringLiteral("12abc") << 0;
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("too large") << QStringLiteral("99999999999") << 0;
}

void tst_AddGisMapDlg::zoomParsing()
{
    QFETCH(QString, zoomText);
    QFETCH(int, zoom);
    AddGisMapDlg dlg;
    QCOMPARE(runDialog(dlg,
                       [&](AddGisMapDlg* shown) {
                           shown->propertyWidget()->lineEdit(4)->setText(zoomText);
                           clickAdd(shown);
                       }),
             int(QDialog::Accepted));
    // The member keeps the text just as typed, even "abc"; the number appears only in the record
    // and the node.
    QCOMPARE(dlg._zoomText, zoomText);

    const __tagPzEMapInfo info = dlg.mapInfo();
    EMapTreeNode* node = dlg.createMapNode();

    QCOMPARE(info.nZoomLevel, zoom);
    QVERIFY(node);
    QCOMPARE(node->zoom(), zoom);
}

void tst_AddGisMapDlg::mapInfoBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QByteArray>("storedName");
    QTest::addColumn<QByteArray>("storedSecond");
    QTest::addColumn<QByteArray>("storedLongitude");
    QTest::addColumn<QByteArray>("storedLatitude");
    QTest::addColumn<qint32>("storedZoom");

    QTest::newRow("defaults") << QStringLiteral("New gis") << QString() << QStringLiteral("113.275")
                              << QStringLiteral("23.117") << QStringLiteral("15")
                              << QByteArray("New gis") << QByteArray() << QByteArray("113.275")
                              << QByteArray("23.117") << 15;
    // Longitude and latitude are stored as typed, numbers or not.
    QTest::newRow("as typed") << QStringLiteral("Harbour") << QStringLiteral("district 4")
                              << QStringLiteral(" east ") << QStringLiteral("23,117")
                              << QStringLiteral("3") << QByteArray("Harbour")
                              << QByteArray("district 4") << QByteArray(" east ")
                              << QByteArray("23,117") << 3;
    // The name alone has a fallback once the form is cleared. The defaults for longitude, latitude
    // and zoom belong to the form and do not return here.
    QTest::newRow("empty name") << QString() << QString() << QString() << QString() << QString()
                                << QByteArray("New gis map") << QByteArray() << QByteArray()
                                << QByteArray() << 0;
    QTest::newRow("utf-8") << QStringLiteral("K\u00fcste") << QStringLiteral("\u20ac zone")
                           << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("4")
                           << QByteArray("K\xc3\xbcste") << QByteArray("\xe2\x82\xac zone")
                           << QByteArray("1") << QByteArray("2") << 4;
    // The second line has 512 bytes, longitude and latitude 32, the name 140.
    QTest::newRow("cut at the fields' ends")
        << QString(200, QLatin1Char('n')) << QString(600, QLatin1Char('s'))
        << QStringLiteral("113.27533333333333333333333333333333") << QString(40, QLatin1Char('9'))
        << QStringLiteral("19") << QByteArray(139, 'n') << QByteArray(511, 's')
        << QByteArray("113.275333333333333333333333333") << QByteArray(31, '9') << 19;
    // Two-byte characters placed so that their second byte would be the NUL's.
    QTest::newRow("cut at character boundaries")
        << QString(138, QLatin1Char('n')) + QStringLiteral("\u00e9")
        << QString(510, QLatin1Char('s')) + QStringLiteral("\u00e9")
        << QString(30, QLatin1Char('1')) + QStringLiteral("\u00b0")
        << QString(29, QLatin1Char('2')) + QStringLiteral("\u20ac") << QStringLiteral("1")
        << QByteArray(138, 'n') << QByteArray(510, 's') << QByteArray(30, '1')
        << QByteArray(29, '2') << 1;
}

void tst_AddGisMapDlg::mapInfoBytes()
{
    QFETCH(QString, name);
    QFETCH(QString, second);
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, zoom);
    QFETCH(QByteArray, storedName);
    QFETCH(QByteArray, storedSecond);
    QFETCH(QByteArray, storedLongitude);
    // A character that does not fit is dropped whole. In the last row 29 digits and a three-byte
    // character take 32 bytes, and the NUL would be the 33rd in a field of 32, so 29 bytes remain
    // and not 31.
    QFETCH(QByteArray, storedLatitude);
    QFETCH(qint32, storedZoom);
    AddGisMapDlg dlg;
    QCOMPARE(runDialog(dlg,
                       [&](AddGisMapDlg* shown) {
                           // The order of this list has to match the line numbers of the form, 0
                           // to 4. Going through the form also tests the copy into the members,
                           // not just the record.
                           const QStringList texts{name, second, longitude, latitude, zoom};
                           for (int i = 0; i < texts.size(); ++i)
                               shown->propertyWidget()->lineEdit(i)->setText(texts.at(i));
                           // The record has no field for the description. It is filled here so
                           // that it would be noticed if it turned up in another field.
                           shown->propertyWidget()->descriptionEdit()->setPlainText(
                               QStringLiteral("not in the record"));
                           clickAdd(shown);
                       }),
             int(QDialog::Accepted));

    const QByteArray record = RecordFields::bytesOf(dlg.mapInfo());

    // Same layout as for a customized map, each field starting where the one before it ends: 148 +
    // 512 = 660, 660 + 32 = 692, 692 + 32 = 724. What differs is the kind, 2 instead of 1, the use
    // of the text at 148, the position and the zoom, and an image path left empty.
    QCOMPARE(record.size(), 1904);
    RecordFields::compare(record, {
                                      {"guid", 0, 48, {}},
                                      {"reserved", 48, 48, {}},
                                      {"fixed text of hot regions", 96, 48, {}},
                                      {"map kind", 144, 4, RecordFields::int32Bytes(2)},
                                      {"second line", 148, 512, storedSecond},
                                      {"longitude", 660, 32, storedLongitude},
                                      {"latitude", 692, 32, storedLatitude},
                                      {"zoom", 724, 4, RecordFields::int32Bytes(storedZoom)},
                                      {"image path", 728, 1036, {}},
                                      {"name", 1764, 140, storedName},
                                  });
}

void tst_AddGisMapDlg::createMapNodeCarriesEverything()
{
    AddGisMapDlg dlg;
    QCOMPARE(runDialog(dlg,
                       [](AddGisMapDlg* shown) {
                           // None of these values is a default, so a node that took its data from
                           // anywhere but the accepted form would fail.
                           shown->propertyWidget()->lineEdit(0)->setText(QStringLiteral("Port"));
                           shown->propertyWidget()->lineEdit(1)->setText(QStringLiteral("zone B"));
                           shown->propertyWidget()->lineEdit(2)->setText(QStringLiteral("114.1"));
                           shown->propertyWidget()->lineEdit(3)->setText(QStringLiteral("22.5"));
                           shown->propertyWidget()->lineEdit(4)->setText(QStringLiteral("12"));
                           shown->propertyWidget()->descriptionEdit()->setPlainText(
                               QStringLiteral("Container terminal\nnorth gate"));
                           clickAdd(shown);
                       }),
             int(QDialog::Accepted));
    // Started after the dialog has closed, so that it records createMapNode() and nothing earlier.
    QSignalSpy changes(znEMapTree(), &EMapTree::dataChanged);

    EMapTreeNode* node = dlg.createMapNode();

    QVERIFY(node);
    QVERIFY(znEMapTree()->isInTree(node));
    // Top-level maps have no parent node, even though the root lists them as its children.
    QCOMPARE(node->parentNode(), nullptr);
    QCOMPARE(znEMapTree()->rootNode()->childs(false).last(), node);
    QCOMPARE(node->kind(), int(EMapTreeNode::KindGisMap));
    QCOMPARE(node->name(), QStringLiteral("Port"));
    QCOMPARE(node->extraText(), QStringLiteral("zone B"));
    // The record holds longitude and latitude as text, the node as numbers: longitude becomes x
    // and latitude y.
    QCOMPARE(node->position(), QPointF(114.1, 22.5));
    QCOMPARE(node->zoom(), 12);
    QCOMPARE(node->description(), QStringLiteral("Container terminal\nnorth gate"));
    // Position, zoom and description must all be part of the one announced addition, without a
    // further signal for any of them.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(1).toInt(), int(EMapTree::StatusNodeAdded));

    // The description is stored with the map.
    const QString guid = node->guid();
    // Saving and creating the tree again forces the description through the database. The node
    // from before is not touched after create(); the guid copied above finds its successor.
    QVERIFY(znEMapTree()->saveToDatabase());
    QVERIFY(znEMapTree()->create());
    EMapTreeNode* reloaded = znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr);
    QVERIFY(reloaded);
    QCOMPARE(reloaded->description(), QStringLiteral("Container terminal\nnorth gate"));
}

// Generates main() with the application object the widgets need. The moc output has to be included
// here, as the test class is declared in a source file.
QTEST_MAIN(tst_AddGisMapDlg)
#include "tst_addgismapdlg.moc"
