// A camera's exact place and field of view in its property form: both kinds of map, values
// shown for reading while the node keeps its digits, typed edits written to the node, input
// outside the limits refused, changes made elsewhere followed; and the map's switch.
#include "treefixture.h"

#include <channelnodepropertywidget.h>
#include <customizemapnodepropertywidget.h>
#include <elidedpathedit.h>
#include <fieldsofviewswitch.h>
#include <itemplacementfields.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <memory>

using namespace TreeFixture;

namespace {

// Key events and focus changes behave as for an operator only in an active window, so tests that
// type or click call this first. It returns false if the window does not become active within the
// default timeout; callers wrap it in QVERIFY to stop there.
bool showActive(QWidget* widget)
{
    widget->show();
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

// Types text into field over what it shows and presses Enter, as the operator does.
void retype(QDoubleSpinBox* field, const QString& text)
{
    // The text shown may end in a unit such as "°", so everything is selected and deleted before
    // typing. Characters go in one at a time, so the spin box can refuse some of them, and Enter
    // then commits what is left.
    field->setFocus();
    QLineEdit* edit = field->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Maps the name column of the data rows to an editor. On a GIS map "x" is the longitude and "y"
// the latitude. An unknown name falls through to the range editor, so a misspelt row would test
// the range without notice.
QDoubleSpinBox* field(const ItemPlacementFields* fields, const QString& name)
{
    if (name == QLatin1String("x"))
        return fields->xEdit();
    if (name == QLatin1String("y"))
        return fields->yEdit();
    if (name == QLatin1String("direction"))
        return fields->directionEdit();
    if (name == QLatin1String("angle"))
        return fields->angleEdit();
    return fields->rangeEdit();
}

// The counterpart of field(): it takes the same names but reads the node, so a test can type into
// one and check that the value arrived in the other. Keep the two lists of names in step.
double valueOf(const EMapTreeNode* node, const QString& name)
{
    if (name == QLatin1String("x"))
        return node->position().x();
    if (name == QLatin1String("y"))
        return node->position().y();
    if (name == QLatin1String("direction"))
        return node->fieldOfView().direction;
    if (name == QLatin1String("angle"))
        return node->fieldOfView().angle;
    return node->fieldOfView().range;
}

} // namespace

// Every data row gets a fresh tree from init() with a picture map and a GIS map, one camera on
// each. The tests build a property form on one of these nodes, then act on one side and check the
// other.
class tst_ItemPlacementFields : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shownForReading_data();
    void shownForReading();
    void typedValueWritten_data();
    void typedValueWritten();
    void leftAsShownKeepsPrecision();
    void badInputRefused_data();
    void badInputRefused();
    void followsChangesElsewhere();
    void switchTurnsTheMapsFieldsOfView();
    void longPathElidedInTheMiddle();

private:
    EMapTreeNode* _camera(bool gis) const { return gis ? _gisCamera : _planCamera; }

    // Declared before the tree, so that even without cleanup() the tree would be destroyed while
    // its directory still exists.
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<EMapTree> _tree;
    // Nodes of _tree that the test never deletes. They are valid only between init() and
    // cleanup().
    EMapTreeNode* _plan = nullptr;
    EMapTreeNode* _planCamera = nullptr;
    EMapTreeNode* _gisCamera = nullptr;
};

void tst_ItemPlacementFields::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    _tree = std::make_unique<EMapTree>();
    _tree->setDatabasePath(_dir->databasePath());
    QVERIFY2(_tree->create(), qPrintable(_tree->lastError()));
    _plan = addMap(*_tree, nullptr, QStringLiteral("Floor 1"));
    _planCamera = addChannel(*_tree, _plan, QStringLiteral("cam-1"), QStringLiteral("Gate"),
                             QPointF(-123.456, 98.7654));
    EMapTreeNode* city = addGisMap(*_tree, QStringLiteral("City"), 113.26, 23.13, 14);
    _gisCamera = addChannel(*_tree, city, QStringLiteral("cam-2"), QStringLiteral("Square"),
                            QPointF(113.264385, 23.129112));
    QVERIFY(_planCamera && _gisCamera);
    // Full precision, as a drag leaves it.
    QVERIFY(_planCamera->setData(EMapTreeNode::PositionRole,
                                 QPointF(-123.45678901234567, 98.765432109876)));
    // The digits go past the six decimals that the form shows, so a rounded value written back by
    // the form can be told from the untouched one.
    QVERIFY(_gisCamera->setData(EMapTreeNode::PositionRole,
                                QPointF(113.26438512345678, 23.12911298765432)));
    // Building the tree counts as editing it. The flag is cleared so that a test finding it set
    // later knows that its own input did it.
    _tree->_unsavedChanges = false;
}

void tst_ItemPlacementFields::cleanup()
{
    // The tree goes first because its database file lies in the directory removed next.
    _tree.reset();
    _dir.reset();
}

// A picture map shows two decimals and a GIS map six: -123.45678901234567 reads -123.46, and
// 23.12911298765432 reads 23.129113. Only the GIS range carries a unit, metres.
void tst_ItemPlacementFields::shownForReading_data()
{
    QTest::addColumn<bool>("gis");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("range");
    QTest::newRow("picture map") << false << QStringLiteral("-123.46") << QStringLiteral("98.77")
                                 << QStringLiteral("100.0");
    QTest::newRow("GIS map") << true << QStringLiteral("113.264385") << QStringLiteral("23.129113")
                             << QStringLiteral("100.0 m");
}

void tst_ItemPlacementFields::shownForReading()
{
    QFETCH(bool, gis);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, range);

    ChannelNodePropertyWidget form(_camera(gis));
    const ItemPlacementFields* fields = form.placementFields();
    QVERIFY(fields);
    QCOMPARE(fields->isGeographic(), gis);
    QCOMPARE(fields->xEdit()->objectName(),
             gis ? QStringLiteral("longitudeEdit") : QStringLiteral("xEdit"));
    QCOMPARE(fields->xEdit()->text(), x);
    QCOMPARE(fields->yEdit()->text(), y);
    // init() sets no field of view, so these are the values a new camera starts with: direction 0,
    // angle 60 and range 100.
    QCOMPARE(fields->directionEdit()->text(), QStringLiteral("0.0°"));
    QCOMPARE(fields->angleEdit()->text(), QStringLiteral("60.0°"));
    QCOMPARE(fields->rangeEdit()->text(), range);
}

// No typed value equals what the camera starts with, so an edit that gets lost cannot pass. Each
// also fits the decimals its field shows, so rounding does not change it.
void tst_ItemPlacementFields::typedValueWritten_data()
{
    QTest::addColumn<bool>("gis");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expected");
    QTest::newRow("x") << false << QStringLiteral("x") << QStringLiteral("250.5") << 250.5;
    QTest::newRow("y") << false << QStringLiteral("y") << QStringLiteral("-17.25") << -17.25;
    QTest::newRow("longitude") << true << QStringLiteral("x") << QStringLiteral("113.5") << 113.5;
    QTest::newRow("latitude") << true << QStringLiteral("y") << QStringLiteral("-33.868820")
                              << -33.86882;
    QTest::newRow("direction") << false << QStringLiteral("direction") << QStringLiteral("135")
                               << 135.0;
    QTest::newRow("angle") << true << QStringLiteral("angle") << QStringLiteral("90.5") << 90.5;
    QTest::newRow("range") << false << QStringLiteral("range") << QStringLiteral("420") << 420.0;
}

void tst_ItemPlacementFields::typedValueWritten()
{
    QFETCH(bool, gis);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(double, expected);

    EMapTreeNode* camera = _camera(gis);
    ChannelNodePropertyWidget form(camera);
    QVERIFY(showActive(&form));
    retype(field(form.placementFields(), name), typed);
    QCOMPARE(valueOf(camera, name), expected);
    QVERIFY(_tree->_unsavedChanges);
}

void tst_ItemPlacementFields::leftAsShownKeepsPrecision()
{
    ChannelNodePropertyWidget form(_planCamera);
    QVERIFY(showActive(&form));
    const ItemPlacementFields* fields = form.placementFields();
    // Into x and out again, and an edit of y only: x keeps every digit.
    fields->xEdit()->setFocus();
    // Enter without typing: if the field committed its shown text, the node's x would become
    // -123.46.
    QTest::keyClick(fields->xEdit(), Qt::Key_Return);
    // The position is stored as one point, so an edit of y writes x too. That x has to come from
    // the node, not from the rounded text in the x field.
    retype(fields->yEdit(), QStringLiteral("12"));
    QCOMPARE(_planCamera->position(), QPointF(-123.45678901234567, 12));
}

void tst_ItemPlacementFields::badInputRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::newRow("angle above 360") << QStringLiteral("angle") << QStringLiteral("999");
    QTest::newRow("angle 0") << QStringLiteral("angle") << QStringLiteral("0");
    QTest::newRow("angle negative") << QStringLiteral("angle") << QStringLiteral("-30");
    QTest::newRow("angle not a number") << QStringLiteral("angle") << QStringLiteral("nan");
    QTest::newRow("range infinite") << QStringLiteral("range") << QStringLiteral("inf");
    QTest::newRow("range negative") << QStringLiteral("range") << QStringLiteral("-5");
    QTest::newRow("range 0") << QStringLiteral("range") << QStringLiteral("0");
    QTest::newRow("range past the limit") << QStringLiteral("range") << QStringLiteral("9999999");
    QTest::newRow("direction 360") << QStringLiteral("direction") << QStringLiteral("360");
    QTest::newRow("direction negative") << QStringLiteral("direction") << QStringLiteral("-1");
    // A finite number, so the check for infinity alone would let it through; the 1e6 bound catches
    // it.
    QTest::newRow("x far off") << QStringLiteral("x") << QStringLiteral("1e300");
}

// Checks limits, not an unchanged value, because a field may accept part of the input. With "999"
// for the angle it can take "99" and refuse the last digit, and 99 is then a proper result.
void tst_ItemPlacementFields::badInputRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);

    ChannelNodePropertyWidget form(_planCamera);
    QVERIFY(showActive(&form));
    QDoubleSpinBox* edit = field(form.placementFields(), name);
    retype(edit, typed);
    // Whatever part of it the field let through, the node holds a value within the limits.
    const EMapFieldOfView& fov = _planCamera->fieldOfView();
    QVERIFY(fov.isValid());
    QVERIFY(std::isfinite(_planCamera->position().x()));
    QVERIFY(std::abs(_planCamera->position().x()) <= 1e6);
    QVERIFY2(edit->value() >= edit->minimum() && edit->value() <= edit->maximum(),
             qPrintable(edit->text()));
    // The node refuses such values from any other caller too.
    const int role = name == QLatin1String("angle")       ? EMapTreeNode::FovAngleRole
                     : name == QLatin1String("range")     ? EMapTreeNode::FovRangeRole
                     : name == QLatin1String("direction") ? EMapTreeNode::FovDirectionRole
                                                          : -1;
    // x has no role of its own, since a position is set as a whole point, so its row ends here.
    if (role >= 0) {
        bool number = false;
        // Text that does not parse as a number is handed to the node as NaN.
        const double value = typed.toDouble(&number);
        // Read after the typing, so it is whatever the field left in the node, not necessarily the
        // value from init().
        const double before = valueOf(_planCamera, name);
        QVERIFY(!_planCamera->setData(role, number ? value : std::nan("")));
        QCOMPARE(valueOf(_planCamera, name), before);
    }
}

void tst_ItemPlacementFields::followsChangesElsewhere()
{
    ChannelNodePropertyWidget form(_planCamera);
    const ItemPlacementFields* fields = form.placementFields();
    QVERIFY(_planCamera->setData(EMapTreeNode::PositionRole, QPointF(5.556, 6)));
    // The direction field shows one decimal. If its update were taken for operator input, the node
    // would end up with 271.3 instead of 271.26.
    QVERIFY(_planCamera->setData(EMapTreeNode::FovDirectionRole, 271.26));
    QCOMPARE(fields->xEdit()->text(), QStringLiteral("5.56"));
    QCOMPARE(fields->directionEdit()->text(), QStringLiteral("271.3°"));
    // Shown, not written back.
    QCOMPARE(_planCamera->fieldOfView().direction, 271.26);
}

void tst_ItemPlacementFields::switchTurnsTheMapsFieldsOfView()
{
    CustomizeMapNodePropertyWidget form(_plan);
    QVERIFY(showActive(&form));
    auto* check = form.findChild<FieldsOfViewSwitch*>(QStringLiteral("fieldsOfViewCheck"));
    QVERIFY(check);
    // Off until turned on.
    QVERIFY(!check->isChecked());
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(_plan->fieldsOfViewShown());
    QVERIFY(_tree->_unsavedChanges);
    // The reverse direction: a change made on the node has to reach the switch, which the click
    // above has just turned on.
    QVERIFY(_plan->setData(EMapTreeNode::FieldsOfViewShownRole, false));
    QVERIFY(!check->isChecked());
}

void tst_ItemPlacementFields::longPathElidedInTheMiddle()
{
    const QString path = QStringLiteral("/srv/site-plans/headquarters/building-north/"
                                        "floors/levels-above-ground/second-floor-east-wing.png");
    QVERIFY(_plan->setData(EMapTreeNode::ImagePathRole, path));
    CustomizeMapNodePropertyWidget form(_plan);
    // Far narrower than the path needs, which forces the field to shorten it.
    form.resize(260, form.sizeHint().height());
    QVERIFY(showActive(&form));
    auto* edit = qobject_cast<ElidedPathEdit*>(form.imagePathEdit());
    QVERIFY(edit);
    // A focused path field shows the whole path, so focus is moved to the name field before the
    // shortened form is checked.
    form.nameEdit()->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    // Only the display is shortened. text() keeps the full path, so code reading the field never
    // gets the ellipsis.
    QCOMPARE(edit->text(), path);
    QCOMPARE(edit->toolTip(), path);
    const QString shown = edit->displayedText();
    // U+2026 is the ellipsis. With the start and the end both kept, the cut has to lie in between,
    // and the root folder and file extension stay readable.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("/srv")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral(".png")), qPrintable(shown));
    // Being edited, the whole path shows.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->displayedText(), path);
}

QTEST_MAIN(tst_ItemPlacementFields)
#include "tst_itemplacementfields.moc"
