// The property form of a GIS map: showing, validating and writing back the centre and
// zoom, the texts, and following the node.
#include "treefixture.h"

#include <gismapnodepropertywidget.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace TreeFixture;

namespace {

// Focus only moves inside an active window, as it does on the operator's screen.
bool showActive(QWidget* widget)
{
    widget->show();
    widget->activateWindow();
    // Callers check this result, so a window that never becomes active fails there and not later
    // in a focus check.
    return QTest::qWaitForWindowActive(widget);
}

// Replaces the line's text the way an operator does and confirms it with Return.
void enter(QLineEdit* edit, const QString& text)
{
    // Also takes the focus from the line that had it, which ends the edit there.
    edit->setFocus();
    edit->selectAll();
    // Clears the line on its own, since typing an empty text sends no keys; that is how the rows
    // with an empty value get an empty line.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

bool isMarked(const QLineEdit* edit)
{
    // A property that was never set reads as false, so a line the form has not flagged yet counts
    // as unmarked.
    return edit->property("invalid").toBool();
}

// Indexes for lineEdit(), in the order of the object names checked in the null node test. The
// description has no index, being a plain text edit.
enum Line
{
    NameLine = 0,
    NoteLine = 1,
    LongitudeLine = 2,
    LatitudeLine = 3,
    ZoomLine = 4,
};

} // namespace

// Drives the form through real focus changes and key presses, then looks at the node, the tree's
// signals and its unsaved flag. Qt Test runs init() and cleanup() around each test and each data
// row, so no row sees the edits of another.
class tst_GisMapNodePropertyWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void validation_data();
    void validation();
    void nullNodeFormIsEmptyAndWritesNothing();
    void showsNodeValues();
    void shownValuesRoundTrip_data();
    void shownValuesRoundTrip();
    void textIsWritten_data();
    void textIsWritten();
    void descriptionIsWrittenOnFocusOut();
    void invalidValueIsMarkedAndNotWritten_data();
    void invalidValueIsMarkedAndNotWritten();
    void centerNeedsBothCoordinatesValid();
    void followsExternalChanges();
    void survivesNodeDeletion();
    void goingAwayMidEdit_data();
    void goingAwayMidEdit();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<EMapTree> _tree;
    // Points into _tree and is not deleted here; it dangles once the node is deleted.
    EMapTreeNode* _map = nullptr;
};

void tst_GisMapNodePropertyWidget::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    _tree = std::make_unique<EMapTree>();
    _tree->setDatabasePath(_dir->databasePath());
    QVERIFY2(_tree->create(), qPrintable(_tree->lastError()));
    // Longitude 10.5, latitude 20.5, zoom 5: the values that later tests expect to find untouched
    // after a refused entry.
    _map = addGisMap(*_tree, QStringLiteral("City"), 10.5, 20.5, 5);
    QVERIFY(_map);
    QVERIFY(_map->setData(EMapTreeNode::ExtraTextRole, QStringLiteral("Night layer")));
    QVERIFY(_map->setData(EMapTreeNode::DescriptionRole, QStringLiteral("Downtown")));
    // The edits above are set-up; with the flag lowered, a test that finds it raised knows the
    // form did it.
    _tree->_unsavedChanges = false;
}

void tst_GisMapNodePropertyWidget::cleanup()
{
    // The tree goes before the directory that holds its database.
    _tree.reset();
    _dir.reset();
    _map = nullptr;
}

void tst_GisMapNodePropertyWidget::validation_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Compared for accepted texts only; the 0.0 in the refused rows is a filler.
    QTest::addColumn<double>("value");

    QTest::newRow("longitude") << "lng"
                               << "113.275" << true << 113.275;
    // Blanks around the number are ignored, so this reads as -45.
    QTest::newRow("longitude with blanks") << "lng"
                                           << "  -45 " << true << -45.0;
    // The limits themselves are accepted, and 180.0001 just past them is not.
    QTest::newRow("longitude 180") << "lng"
                                   << "180" << true << 180.0;
    QTest::newRow("longitude -180") << "lng"
                                    << "-180" << true << -180.0;
    QTest::newRow("longitude 180.0001") << "lng"
                                        << "180.0001" << false << 0.0;
    QTest::newRow("longitude 181") << "lng"
                                   << "181" << false << 0.0;
    QTest::newRow("longitude exponent") << "lng"
                                        << "1.5e1" << true << 15.0;
    // Too large for a double, so it must be refused and not taken as infinity.
    QTest::newRow("longitude 1e400") << "lng"
                                     << "1e400" << false << 0.0;
    QTest::newRow("longitude nan") << "lng"
                                   << "nan" << false << 0.0;
    QTest::newRow("longitude inf") << "lng"
                                   << "inf" << false << 0.0;
    // The decimal separator is a point; a comma makes the text invalid.
    QTest::newRow("longitude decimal comma") << "lng"
                                             << "113,275" << false << 0.0;
    QTest::newRow("longitude empty") << "lng"
                                     << "" << false << 0.0;
    QTest::newRow("longitude abc") << "lng"
                                   << "abc" << false << 0.0;
    // Latitude has the narrower range: 120 is refused here but would pass as a longitude.
    QTest::newRow("latitude 90") << "lat"
                                 << "90" << true << 90.0;
    QTest::newRow("latitude -90") << "lat"
                                  << "-90" << true << -90.0;
    QTest::newRow("latitude -90.5") << "lat"
                                    << "-90.5" << false << 0.0;
    QTest::newRow("latitude 120") << "lat"
                                  << "120" << false << 0.0;
    // Zoom runs from 1 to 19 inclusive, so 0 and 20 are the nearest refused values.
    QTest::newRow("zoom 1") << "zoom"
                            << "1" << true << 1.0;
    QTest::newRow("zoom 19") << "zoom"
                             << "19" << true << 19.0;
    QTest::newRow("zoom with blanks") << "zoom"
                                      << " 7 " << true << 7.0;
    QTest::newRow("zoom 0") << "zoom"
                            << "0" << false << 0.0;
    QTest::newRow("zoom 20") << "zoom"
                             << "20" << false << 0.0;
    // Zoom takes whole numbers only; this is refused, not rounded to 3 or 4.
    QTest::newRow("zoom 3.5") << "zoom"
                              << "3.5" << false << 0.0;
    QTest::newRow("zoom empty") << "zoom"
                                << "" << false << 0.0;
}

void tst_GisMapNodePropertyWidget::validation()
{
    QFETCH(QString, what);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    double parsed = -1.0;
    bool ok = false;
    if (what == QLatin1String("zoom")) {
        int zoom = -1;
        ok = GisMapNodePropertyWidget::isValidZoom(text, &zoom);
        parsed = zoom;
        // The output pointer may be left out, and the verdict must be the same without it.
        QCOMPARE(GisMapNodePropertyWidget::isValidZoom(text), ok);
    } else if (what == QLatin1String("lng")) {
        ok = GisMapNodePropertyWidget::isValidLongitude(text, &parsed);
        QCOMPARE(GisMapNodePropertyWidget::isValidLongitude(text), ok);
    } else {
        ok = GisMapNodePropertyWidget::isValidLatitude(text, &parsed);
        QCOMPARE(GisMapNodePropertyWidget::isValidLatitude(text), ok);
    }
    QCOMPARE(ok, valid);
    // What a refused text leaves in the output is not part of the check.
    if (valid)
        QCOMPARE(parsed, value);
}

void tst_GisMapNodePropertyWidget::nullNodeFormIsEmptyAndWritesNothing()
{
    GisMapNodePropertyWidget form(nullptr);
    QVERIFY(showActive(&form));
    // The form has no node, so this tree should hear nothing from it whatever is typed.
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    // Same order as the Line values, which ties those indexes to the actual edits.
    const QStringList names{"nameEdit", "extraTextEdit", "longitudeEdit", "latitudeEdit",
                            "zoomEdit"};
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY(form.lineEdit(i));
        QCOMPARE(form.lineEdit(i)->objectName(), names.at(i));
        QVERIFY(form.lineEdit(i)->text().isEmpty());
        QCOMPARE(isMarked(form.lineEdit(i)), false);
        QVERIFY(form.lineEdit(i)->toolTip().isEmpty());
    }
    // An index past either end gives null.
    QCOMPARE(form.lineEdit(5), nullptr);
    QCOMPARE(form.lineEdit(-1), nullptr);
    QCOMPARE(form.longitudeEdit(), form.lineEdit(LongitudeLine));
    QCOMPARE(form.zoomEdit(), form.lineEdit(ZoomLine));
    QVERIFY(form.descriptionEdit()->toPlainText().isEmpty());
    auto layout = qobject_cast<QFormLayout*>(form.layout());
    QVERIFY(layout);
    // Looked up through the layout, so the text checked is that of the label beside the zoom line.
    auto zoomLabel = qobject_cast<QLabel*>(layout->labelForField(form.zoomEdit()));
    QVERIFY(zoomLabel);
    QCOMPARE(zoomLabel->text(), QStringLiteral("Zoom level"));

    // A line not typed into yet is not flagged while the operator fills the one before it.
    enter(form.longitudeEdit(), QStringLiteral("113.275"));
    QCOMPARE(isMarked(form.longitudeEdit()), false);
    QCOMPARE(isMarked(form.latitudeEdit()), false);

    // The add-map dialog fills defaults and the operator confirms them.
    form.lineEdit(LongitudeLine)->setText(QStringLiteral("113.275"));
    form.lineEdit(LatitudeLine)->setText(QStringLiteral("23.117"));
    form.lineEdit(ZoomLine)->setText(QStringLiteral("15"));
    for (int i = 0; i < names.size(); ++i) {
        form.lineEdit(i)->setFocus();
        QTest::keyClick(form.lineEdit(i), Qt::Key_Return);
        QCOMPARE(isMarked(form.lineEdit(i)), false);
    }
    enter(form.nameEdit(), QStringLiteral("Harbour"));
    form.descriptionEdit()->setFocus();
    QTest::keyClicks(form.descriptionEdit(), QStringLiteral("Pier"));
    // Leaving the description is the moment its text would be written if there were a node.
    form.nameEdit()->setFocus();

    // Confirming must leave the text in the line, even with no node to store it.
    QCOMPARE(form.lineEdit(LatitudeLine)->text(), QStringLiteral("23.117"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
}

void tst_GisMapNodePropertyWidget::showsNodeValues()
{
    // Not shown here: the values must be in place as soon as the form is constructed.
    GisMapNodePropertyWidget form(_map);

    QCOMPARE(form.node(), _map);
    QCOMPARE(form.nameEdit()->text(), QStringLiteral("City"));
    QCOMPARE(form.extraTextEdit()->text(), QStringLiteral("Night layer"));
    QCOMPARE(form.longitudeEdit()->text(), QStringLiteral("10.5"));
    QCOMPARE(form.latitudeEdit()->text(), QStringLiteral("20.5"));
    QCOMPARE(form.zoomEdit()->text(), QStringLiteral("5"));
    QCOMPARE(form.descriptionEdit()->toPlainText(), QStringLiteral("Downtown"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(isMarked(form.lineEdit(i)), false);
}

void tst_GisMapNodePropertyWidget::shownValuesRoundTrip_data()
{
    QTest::addColumn<double>("lng");
    QTest::addColumn<double>("lat");

    QTest::newRow("short") << 113.275 << 23.117;
    // Both numbers use 17 significant digits, so a display cut to fewer would change the stored
    // value.
    QTest::newRow("many digits") << 113.27512345678912 << -23.117123456789123;
    QTest::newRow("limits") << -180.0 << 90.0;
    // With six fixed decimals 1e-7 would read 0.000000, and confirming it would move the map to
    // zero.
    QTest::newRow("tiny") << 1e-7 << -2.5e-9;
}

void tst_GisMapNodePropertyWidget::shownValuesRoundTrip()
{
    QFETCH(double, lng);
    QFETCH(double, lat);

    // A position holds the longitude as x and the latitude as y.
    QVERIFY(_map->setData(EMapTreeNode::PositionRole, QPointF(lng, lat)));
    // Moving the map was set-up, so the flag is lowered before the form exists.
    _tree->_unsavedChanges = false;
    GisMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    // Confirming what is shown must not change the node, not even in the last digit.
    for (QLineEdit* edit : {form.longitudeEdit(), form.latitudeEdit(), form.zoomEdit()}) {
        // Return without typing confirms the very text the form produced from the node.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(isMarked(edit), false);
    }
    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
    double shownLng = 0.0;
    double shownLat = 0.0;
    QVERIFY(GisMapNodePropertyWidget::isValidLongitude(form.longitudeEdit()->text(), &shownLng));
    QVERIFY(GisMapNodePropertyWidget::isValidLatitude(form.latitudeEdit()->text(), &shownLat));
    // Exact: QCOMPARE on doubles would forgive a lossy display.
    QCOMPARE(QByteArray::number(shownLng, 'g', 17), QByteArray::number(lng, 'g', 17));
    // Seventeen significant digits tell any two doubles apart, so equal texts mean equal values.
    QCOMPARE(QByteArray::number(shownLat, 'g', 17), QByteArray::number(lat, 'g', 17));
}

void tst_GisMapNodePropertyWidget::textIsWritten_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("nameSignals");

    QTest::newRow("name") << int(NameLine) << int(EMapTreeNode::DisplayNameRole) << 1;
    // The note is stored like the name but must not announce a name change, hence 0.
    QTest::newRow("note") << int(NoteLine) << int(EMapTreeNode::ExtraTextRole) << 0;
}

void tst_GisMapNodePropertyWidget::textIsWritten()
{
    QFETCH(int, line);
    QFETCH(int, role);
    QFETCH(int, nameSignals);

    GisMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    QSignalSpy names(_map, &EMapTreeNode::displayNameChanged);
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    enter(form.lineEdit(line), QStringLiteral("Harbour"));

    QCOMPARE(_map->data(role).toString(), QStringLiteral("Harbour"));
    QCOMPARE(names.count(), nameSignals);
    // One confirmed line is one change, though the text was typed letter by letter.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_tree->_unsavedChanges, true);

    // The same text again is no edit.
    _tree->_unsavedChanges = false;
    // The line is emptied and retyped on the way, but only the confirmed text is compared with the
    // node, so the count stays at 1.
    enter(form.lineEdit(line), QStringLiteral("Harbour"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_tree->_unsavedChanges, false);
}

void tst_GisMapNodePropertyWidget::descriptionIsWrittenOnFocusOut()
{
    GisMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));

    form.descriptionEdit()->setFocus();
    // Moves the cursor to the end, so the typed words are appended to "Downtown".
    QTest::keyClick(form.descriptionEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form.descriptionEdit(), QStringLiteral(" and port"));
    // Typing alone does not reach the node; the description waits until the focus leaves it.
    QCOMPARE(_map->description(), QStringLiteral("Downtown"));
    form.zoomEdit()->setFocus();

    QCOMPARE(_map->description(), QStringLiteral("Downtown and port"));
    QCOMPARE(_tree->_unsavedChanges, true);
}

// Each row enters a bad text and then a good one in the same line, so both setting and clearing
// the mark are covered.
void tst_GisMapNodePropertyWidget::invalidValueIsMarkedAndNotWritten_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("invalid");
    QTest::addColumn<QString>("valid");
    QTest::addColumn<double>("expected");

    QTest::newRow("longitude 181") << int(LongitudeLine) << "181"
                                   << "113.275" << 113.275;
    QTest::newRow("longitude -180.5") << int(LongitudeLine) << "-180.5"
                                      << "-180" << -180.0;
    // The good text has blanks around it, which must not get in the way of writing 100.5.
    QTest::newRow("longitude abc") << int(LongitudeLine) << "abc"
                                   << " 100.5 " << 100.5;
    QTest::newRow("longitude empty") << int(LongitudeLine) << ""
                                     << "180" << 180.0;
    QTest::newRow("longitude 1e400") << int(LongitudeLine) << "1e400"
                                     << "1e1" << 10.0;
    QTest::newRow("longitude nan") << int(LongitudeLine) << "nan"
                                   << "0" << 0.0;
    QTest::newRow("latitude -90.5") << int(LatitudeLine) << "-90.5"
                                    << " -45 " << -45.0;
    QTest::newRow("latitude 91") << int(LatitudeLine) << "91"
                                 << "90" << 90.0;
    QTest::newRow("latitude inf") << int(LatitudeLine) << "inf"
                                  << "-90" << -90.0;
    QTest::newRow("zoom 0") << int(ZoomLine) << "0"
                            << "15" << 15.0;
    QTest::newRow("zoom 20") << int(ZoomLine) << "20"
                             << "19" << 19.0;
    QTest::newRow("zoom 3.5") << int(ZoomLine) << "3.5"
                              << "1" << 1.0;
    QTest::newRow("zoom abc") << int(ZoomLine) << "abc"
                              << " 7 " << 7.0;
    QTest::newRow("zoom empty") << int(ZoomLine) << ""
                                << "12" << 12.0;
}

void tst_GisMapNodePropertyWidget::invalidValueIsMarkedAndNotWritten()
{
    QFETCH(int, line);
    QFETCH(QString, invalid);
    QFETCH(QString, valid);
    QFETCH(double, expected);

    GisMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    // Both spies span the two entries, so a count of 1 at the end means the bad one added nothing.
    QSignalSpy moves(_map, &EMapTreeNode::centerAndZoomChanged);
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);
    QLineEdit* edit = form.lineEdit(line);

    enter(edit, invalid);
    QCOMPARE(isMarked(edit), true);
    // The tooltip comes and goes with the mark; it is empty again once the value is good.
    QVERIFY(!edit->toolTip().isEmpty());
    QCOMPARE(moves.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
    // The node keeps the values from init() while the bad text is still in the line.
    QCOMPARE(_map->position(), QPointF(10.5, 20.5));
    QCOMPARE(_map->zoom(), 5);
    // Only the line at fault is marked.
    for (int i = 0; i < 5; ++i) {
        if (i != line)
            QCOMPARE(isMarked(form.lineEdit(i)), false);
    }

    enter(edit, valid);
    QCOMPARE(isMarked(edit), false);
    QVERIFY(edit->toolTip().isEmpty());
    QCOMPARE(moves.count(), 1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(_tree->_unsavedChanges, true);
    if (line == ZoomLine) {
        QCOMPARE(_map->zoom(), int(expected));
        QCOMPARE(_map->position(), QPointF(10.5, 20.5));
    } else {
        // Only the edited coordinate changes: 113.275 in the longitude line gives (113.275, 20.5),
        // and 90 in the latitude line gives (10.5, 90).
        const QPointF center =
            line == LongitudeLine ? QPointF(expected, 20.5) : QPointF(10.5, expected);
        QCOMPARE(_map->position(), center);
        QCOMPARE(_map->zoom(), 5);
        // Argument 1 of the signal is the new centre.
        QCOMPARE(moves.at(0).at(1).toPointF(), center);
    }
}

void tst_GisMapNodePropertyWidget::centerNeedsBothCoordinatesValid()
{
    GisMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));
    QSignalSpy moves(_map, &EMapTreeNode::centerAndZoomChanged);

    // The bad latitude goes in first, so the longitude is confirmed while its partner is still
    // invalid.
    enter(form.latitudeEdit(), QStringLiteral("95"));
    enter(form.longitudeEdit(), QStringLiteral("100"));
    // A good longitude is not written beside a bad latitude, and leaves its mark alone.
    QCOMPARE(isMarked(form.longitudeEdit()), false);
    QCOMPARE(isMarked(form.latitudeEdit()), true);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(_map->position(), QPointF(10.5, 20.5));

    // Correcting the latitude also writes the longitude that was waiting in its line: one move,
    // straight from (10.5, 20.5) to (100, 45).
    enter(form.latitudeEdit(), QStringLiteral("45"));
    QCOMPARE(isMarked(form.latitudeEdit()), false);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(_map->position(), QPointF(100, 45));
}

void tst_GisMapNodePropertyWidget::followsExternalChanges()
{
    GisMapNodePropertyWidget form(_map);
    QVERIFY(showActive(&form));

    // A bad zoom waits marked; the operator then starts typing a longitude.
    enter(form.zoomEdit(), QStringLiteral("0"));
    QCOMPARE(isMarked(form.zoomEdit()), true);
    form.longitudeEdit()->setFocus();
    form.longitudeEdit()->selectAll();
    // Typed without Return, so the 12 is still an open edit when the node changes.
    QTest::keyClicks(form.longitudeEdit(), QStringLiteral("12"));
    QVERIFY(form.longitudeEdit()->hasFocus());

    // One change touches two lines that must react differently: the latitude follows it, the
    // longitude has the focus and must not.
    QVERIFY(_map->setData(EMapTreeNode::PositionRole, QPointF(-73.25, 40.75)));
    // The zoom line is not being edited, so the new value replaces the refused 0 and takes its
    // mark away.
    QVERIFY(_map->setData(EMapTreeNode::ZoomRole, 12));
    QVERIFY(_map->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed")));

    // Still the typed text, although the longitude of the node is now -73.25.
    QCOMPARE(form.longitudeEdit()->text(), QStringLiteral("12"));
    QCOMPARE(form.latitudeEdit()->text(), QStringLiteral("40.75"));
    QCOMPARE(form.zoomEdit()->text(), QStringLiteral("12"));
    QCOMPARE(isMarked(form.zoomEdit()), false);
    QCOMPARE(form.nameEdit()->text(), QStringLiteral("Renamed"));

    // The name line being edited keeps what the operator types.
    form.nameEdit()->setFocus();
    // Nothing is selected first, so the mark is added to the shown name instead of replacing it.
    QTest::keyClicks(form.nameEdit(), QStringLiteral("!"));
    QVERIFY(_map->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Again")));
    QCOMPARE(form.nameEdit()->text(), QStringLiteral("Renamed!"));
}

void tst_GisMapNodePropertyWidget::survivesNodeDeletion()
{
    auto form = std::make_unique<GisMapNodePropertyWidget>(_map);
    QVERIFY(showActive(form.get()));
    // Becomes null when the node is destroyed, which proves that the form really is left without
    // one.
    QPointer<EMapTreeNode> guard = _map;

    QVERIFY(_tree->deleteNode(_map));
    // The node is destroyed only here, and the form must have let go of it by then.
    flushDeletes();
    QVERIFY(guard.isNull());
    QCOMPARE(form->node(), nullptr);
    // The deletion is a change of its own; the flag is lowered and the spy started after it, so
    // only writes by the form could show.
    _tree->_unsavedChanges = false;
    QSignalSpy changes(_tree.get(), &EMapTree::dataChanged);

    // "7" is valid in all five lines, as a name, a note, a coordinate or a zoom, so validation is
    // not what keeps it from being written.
    for (int i = 0; i < 5; ++i)
        enter(form->lineEdit(i), QStringLiteral("7"));
    form->descriptionEdit()->setFocus();
    QTest::keyClicks(form->descriptionEdit(), QStringLiteral("gone"));
    form->nameEdit()->setFocus();
    // Destroyed before the checks, so a write made on the way out would be caught too.
    form.reset();

    QCOMPARE(changes.count(), 0);
    QCOMPARE(_tree->_unsavedChanges, false);
}

void tst_GisMapNodePropertyWidget::goingAwayMidEdit_data()
{
    QTest::addColumn<bool>("hiddenFirst");
    // The name the node should have once the form is gone; "City" is the one from init().
    QTest::addColumn<QString>("stored");

    // Hiding takes the focus from the line while the form is whole: the edit is finished.
    QTest::newRow("hidden, then destroyed") << true << "Typing";
    // A form that is destroyed writes nothing, even with a line being edited.
    QTest::newRow("destroyed while shown") << false << "City";
}

void tst_GisMapNodePropertyWidget::goingAwayMidEdit()
{
    QFETCH(bool, hiddenFirst);
    QFETCH(QString, stored);

    auto form = std::make_unique<GisMapNodePropertyWidget>(_map);
    QVERIFY(showActive(form.get()));
    form->nameEdit()->setFocus();
    form->nameEdit()->selectAll();
    // No Return follows, so the edit is still open when the form is hidden or destroyed.
    QTest::keyClicks(form->nameEdit(), QStringLiteral("Typing"));
    QVERIFY(form->nameEdit()->hasFocus());
    // Hiding is the only difference between the two rows; both then destroy the form.
    if (hiddenFirst)
        form->hide();
    form.reset();

    // Read from the node, which belongs to the tree and outlives the form.
    QCOMPARE(_map->name(), stored);
}

QTEST_MAIN(tst_GisMapNodePropertyWidget)
#include "tst_gismapnodepropertywidget.moc"
