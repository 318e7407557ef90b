// The map tree's row painter: one row height, the skin's backgrounds, icon then text.
#include <treeitemdelegate.h>

#include <paramsmgr.h>
#include <skinmgr.h>
#include <testsupport.h>
#include <zntext.h>

#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills the test images and is the base for the expected blends, so both sides of a comparison
// start from one colour.
const QColor s_viewBackground(0x26, 0x2c, 0x35);

// Mixes a translucent colour onto an opaque one as the painter does: each channel is over * a +
// under * (1 - a). At an alpha of 0.25, a channel of 1.0 over 0.2 gives 0.25 + 0.15 = 0.4. The
// result is opaque.
QColor blend(const QColor& over, const QColor& under)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a),
                            over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

// Allows 2 steps per channel, because blending in a premultiplied 8-bit image rounds differently
// from the floating-point blend. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
           qAbs(a.blue() - b.blue()) <= 2;
}

QString describe(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

// Calls the delegate directly, without a view: sizeHint is asked for its numbers, and paintRow
// renders one row into an image whose pixels are then checked. Row height, icon size and colours
// come from the skin through static functions, so cleanup has to undo the 4K override before the
// next test or data row.
class tst_TreeItemDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sizeHintHasFixedRowHeight_data();
    void sizeHintHasFixedRowHeight();
    void paintsBackgroundForState_data();
    void paintsBackgroundForState();
    void paintsIconThenText();
    void longTextStaysInRow();
    void hugeTextIsCutBeforeShaping();

private:
    // Paints row of model into an image of the view's background; the row's rect is
    // rowRect.
    QImage paintRow(const QModelIndex& index, QStyle::State state, const QRect& rowRect,
                    const QSize& imageSize) const;

    QTemporaryDir _dir;
};

void tst_TreeItemDelegate::initTestCase()
{
    QVERIFY(_dir.isValid());
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
}

void tst_TreeItemDelegate::cleanup()
{
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), QVariant());
    // The reload is needed as well as the dropped override, so that later rows see the default
    // sizes again.
    znSkinMgr()->reload();
}

// Stands in for a view: it builds the style option by hand, with the row's rect, state and font,
// and returns the finished image. The image may be larger than the row, which lets callers look
// for paint outside it.
QImage tst_TreeItemDelegate::paintRow(const QModelIndex& index, QStyle::State state,
                                      const QRect& rowRect, const QSize& imageSize) const
{
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(s_viewBackground);
    TreeItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = rowRect;
    option.state = state | QStyle::State_Enabled;
    option.font = QFont();
    // The metrics must belong to the font set above, as the option holds them separately.
    option.fontMetrics = QFontMetrics(option.font);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    // Painting is ended before the image is returned, because the painter would otherwise still be
    // active on it.
    painter.end();
    return image;
}

void tst_TreeItemDelegate::sizeHintHasFixedRowHeight_data()
{
    QTest::addColumn<bool>("fourK");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("expectedHeight");
    QTest::addColumn<int>("expectedIcon");

    QTest::newRow("default skin") << false << QStringLiteral("Floor 1") << 9 << 28 << 16;
    // A 20-point font must not stretch the row: its height stays 28. On the 4K skin, 28 becomes 56
    // and the icon's 16 becomes 32.
    QTest::newRow("default skin, large font")
        << false << QStringLiteral("Floor 1") << 20 << 28 << 16;
    QTest::newRow("default skin, empty") << false << QString() << 9 << 28 << 16;
    QTest::newRow("4K skin") << true << QStringLiteral("Floor 1") << 9 << 56 << 32;
}

void tst_TreeItemDelegate::sizeHintHasFixedRowHeight()
{
    QFETCH(bool, fourK);
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QFETCH(int, expectedHeight);
    QFETCH(int, expectedIcon);
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), fourK);
    znSkinMgr()->reload();

    QStandardItemModel model;
    auto item = new QStandardItem(text);
    QFont font;
    font.setPointSize(pointSize);
    // The font is set on the item and not in the option, so the delegate has to take it from the
    // model to measure the right width.
    item->setFont(font);
    model.appendRow(item);
    TreeItemDelegate delegate;
    QStyleOptionViewItem option;
    const QSize hint = delegate.sizeHint(option, model.index(0, 0));
    QCOMPARE(hint.height(), expectedHeight);
    QCOMPARE(TreeItemDelegate::rowHeight(), expectedHeight);
    QCOMPARE(TreeItemDelegate::iconSize(), expectedIcon);
    if (!text.isEmpty())
        QVERIFY(hint.width() >= QFontMetrics(font).horizontalAdvance(text));
}

void tst_TreeItemDelegate::paintsBackgroundForState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("expected");

    // Selection wins over hover: the row with both states expects this same colour, with no hover
    // colour mixed in.
    const QColor selected = blend(TreeItemDelegate::selectedBackground(), s_viewBackground);
    QTest::newRow("plain") << int(QStyle::State_None) << s_viewBackground;
    QTest::newRow("hover") << int(QStyle::State_MouseOver)
                           << blend(TreeItemDelegate::hoverBackground(), s_viewBackground);
    QTest::newRow("selected") << int(QStyle::State_Selected) << selected;
    QTest::newRow("selected and hovered")
        << int(QStyle::State_Selected | QStyle::State_MouseOver) << selected;
}

void tst_TreeItemDelegate::paintsBackgroundForState()
{
    QFETCH(int, state);
    QFETCH(QColor, expected);
    // The colours the skin promises: the hover one opaque, the selection the accent.
    QCOMPARE(TreeItemDelegate::hoverBackground(), QColor(0x2a, 0x33, 0x40));
    // Comparing rgb() leaves the alpha out, so the selection may be a translucent form of the
    // accent.
    QCOMPARE(TreeItemDelegate::selectedBackground().rgb(), QColor(0x2f, 0x8f, 0xff).rgb());

    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("A")));
    // The row starts at y 10 in an image 60 high. At a height of 28 it ends at 37, which leaves
    // background above and below to check.
    const QRect row(0, 10, 200, TreeItemDelegate::rowHeight());
    const QImage image = paintRow(model.index(0, 0), QStyle::State(state), row, QSize(200, 60));

    // Far right of the row: nothing but background there.
    const QColor inRow = image.pixelColor(190, row.center().y());
    // The painted colour is compared with a tolerance, while pixels outside the row must match
    // exactly since nothing blends there.
    QVERIFY2(near(inRow, expected),
             qPrintable(describe(inRow) + QStringLiteral(" != ") + describe(expected)));
    // Outside the row nothing is painted.
    QCOMPARE(image.pixelColor(190, 5), s_viewBackground);
    QCOMPARE(image.pixelColor(190, row.bottom() + 3), s_viewBackground);
}

void tst_TreeItemDelegate::paintsIconThenText()
{
    QStandardItemModel model;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    auto item = new QStandardItem(QIcon(red), QStringLiteral("WWWWWWWW"));
    model.appendRow(item);
    const QRect row(0, 0, 300, TreeItemDelegate::rowHeight());
    const QImage image = paintRow(model.index(0, 0), QStyle::State_Selected, row, row.size());

    // The icon comes first, vertically centred.
    int firstRed = -1;
    // The scan runs along the row's middle line and stops at the first pure red pixel, the icon's
    // left edge.
    for (int x = 0; x < row.width() && firstRed < 0; ++x) {
        if (image.pixelColor(x, row.center().y()) == QColor(Qt::red))
            firstRed = x;
    }
    QVERIFY(firstRed >= 0);
    QVERIFY(firstRed < 12);
    // The icon is 16 pixels wide, so firstRed + 15 is its last column and firstRed + 17 lies past
    // it. In a 28-pixel row the y is (28 - 16) / 2 + 8 = 14, the icon's middle.
    QCOMPARE(image.pixelColor(firstRed + 15, row.top() + (row.height() - 16) / 2 + 8),
             QColor(Qt::red));
    QVERIFY(image.pixelColor(firstRed + 17, row.center().y()) != QColor(Qt::red));

    // The text follows the icon, in the selected text colour (white): the brightest pixel
    // right of the icon is white or close to it.
    int brightest = 0;
    int brightestX = -1;
    for (int x = firstRed + 16; x < row.width(); ++x) {
        for (int y = 0; y < row.height(); ++y) {
            // qGray weighs the channels as (11r + 16g + 5b) / 32. The opaque accent comes to (517
            // + 2288 + 1275) / 32, about 127, so a value above 230 can only come from the text.
            const int value = qGray(image.pixel(x, y));
            if (value > brightest) {
                brightest = value;
                brightestX = x;
            }
        }
    }
    QVERIFY2(brightest > 230, qPrintable(QString::number(brightest)));
    QVERIFY(brightestX > firstRed + 16);
}

void tst_TreeItemDelegate::longTextStaysInRow()
{
    QStandardItemModel model;
    // 200 wide letters cannot fit in 120 pixels. The image is 400 wide, so text running on would
    // land in the 280 columns to the right of the row.
    model.appendRow(new QStandardItem(QString(200, QLatin1Char('W'))));
    const QRect row(0, 0, 120, TreeItemDelegate::rowHeight());
    const QImage image =
        paintRow(model.index(0, 0), QStyle::State_None, row, QSize(400, row.height()));

    bool textPainted = false;
    for (int x = 0; x < row.width(); ++x) {
        for (int y = 0; y < row.height(); ++y)
            textPainted = textPainted || image.pixelColor(x, y) != s_viewBackground;
    }
    // Without this check, a delegate that drew no text at all would pass the search for stray
    // pixels below.
    QVERIFY(textPainted);
    // The rect's right() is its last column, 119, so the search starts at 120.
    for (int x = row.right() + 1; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != s_viewBackground)
                QFAIL(qPrintable(QStringLiteral("painted outside the row at %1,%2").arg(x).arg(y)));
        }
    }
}

void tst_TreeItemDelegate::hugeTextIsCutBeforeShaping()
{
    // Measuring and eliding shape the whole text: a name of millions of characters froze the
    // tree. The delegate works on a bounded prefix.
    const QString huge(20'000'000, QLatin1Char('x'));
    QStandardItemModel model;
    model.appendRow(new QStandardItem(huge));
    TreeItemDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QFont();
    option.fontMetrics = QFontMetrics(option.font);
    QSize hint;
    {
        // The inner scope limits the watchdog to the two calls under test; it is gone before the
        // comparisons. The image from paintRow is dropped, as finishing in time is what counts.
        TestSupport::Watchdog watchdog(120000);
        hint = delegate.sizeHint(option, model.index(0, 0));
        paintRow(model.index(0, 0), QStyle::State_Selected, QRect(0, 0, 300, 28), QSize(300, 28));
    }
    const QString cut = ZnText::displayPrefix(huge);
    // The prefix is DisplayLimit characters long, plus one for the ellipsis.
    QCOMPARE(cut.size(), ZnText::DisplayLimit + 1);
    QCOMPARE(delegate.displayText(huge, QLocale()), cut);
    QStandardItemModel bounded;
    bounded.appendRow(new QStandardItem(cut));
    // The size hint of the huge name equals that of its cut form, which shows that the delegate
    // measures the prefix and not the full text.
    QCOMPARE(hint, delegate.sizeHint(option, bounded.index(0, 0)));
    // Other values are bounded as well, and short texts stay as they are.
    QCOMPARE(delegate.displayText(QStringLiteral("Floor 1"), QLocale()), QStringLiteral("Floor 1"));
}

QTEST_MAIN(tst_TreeItemDelegate)
#include "tst_treeitemdelegate.moc"
