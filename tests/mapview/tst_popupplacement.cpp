// Where live-video popups go: beside their icon, clear of each other, on the screen.
#include <popupplacement.h>

#include <QTest>

namespace {
const QRect kScreen(0, 0, 1920, 1040);
const QSize kPopup(480, 300);
} // namespace

class tst_PopupPlacement : public QObject
{
    Q_OBJECT

private slots:
    void besideTheIconAndClearOfTheOthers_data();
    void besideTheIconAndClearOfTheOthers();
    void aFullScreenStillLeavesTheIconFree();
    void aPopupLargerThanTheRoomStaysOnTheScreen();
};

void tst_PopupPlacement::besideTheIconAndClearOfTheOthers_data()
{
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<int>("popups");
    QTest::addColumn<int>("firstSide"); // 0 right, 1 left, 2 below
    QTest::newRow("middle, one") << QRect(900, 500, 25, 25) << 1 << 0;
    QTest::newRow("middle, six tile") << QRect(900, 500, 25, 25) << 6 << 0;
    QTest::newRow("at the right edge") << QRect(1880, 400, 25, 25) << 3 << 1;
    QTest::newRow("bottom right corner") << QRect(1890, 1010, 25, 25) << 4 << 1;
    QTest::newRow("top left corner") << QRect(0, 0, 25, 25) << 4 << 0;
    QTest::newRow("a one-pixel icon") << QRect(700, 300, 1, 1) << 3 << 0;
    QTest::newRow("a wide icon spanning the width") << QRect(0, 100, 1920, 25) << 2 << 2;
}

void tst_PopupPlacement::besideTheIconAndClearOfTheOthers()
{
    QFETCH(QRect, icon);
    QFETCH(int, popups);
    QFETCH(int, firstSide);
    QVector<QRect> open;
    for (int i = 0; i < popups; ++i) {
        const QRect rect(PopupPlacement::place(kPopup, icon, open, kScreen), kPopup);
        QVERIFY2(kScreen.contains(rect), qPrintable(QString::number(i)));
        QVERIFY2(!rect.intersects(icon), qPrintable(QString::number(i)));
        for (const QRect& other : std::as_const(open))
            QVERIFY2(!rect.intersects(other), qPrintable(QString::number(i)));
        if (i == 0) {
            const bool onSide = firstSide == 0   ? rect.left() > icon.right()
                                : firstSide == 1 ? rect.right() < icon.left()
                                                 : rect.top() > icon.bottom();
            QVERIFY(onSide);
            // Next to it, not somewhere on the screen.
            const QRect near = icon.adjusted(
                -PopupPlacement::Gap - kPopup.width(), -PopupPlacement::Gap - kPopup.height(),
                PopupPlacement::Gap + kPopup.width(), PopupPlacement::Gap + kPopup.height());
            QVERIFY(near.contains(rect));
        }
        open.append(rect);
    }
}

void tst_PopupPlacement::aFullScreenStillLeavesTheIconFree()
{
    const QRect icon(900, 500, 25, 25);
    // Popups everywhere but on the icon: the new one may cover them, never the icon.
    QVector<QRect> open;
    for (int y = 0; y < kScreen.height(); y += 100)
        for (int x = 0; x < kScreen.width(); x += 100) {
            const QRect tile(x, y, 100, 100);
            if (!tile.intersects(icon))
                open.append(tile);
        }
    const QRect rect(PopupPlacement::place(kPopup, icon, open, kScreen), kPopup);
    QVERIFY(kScreen.contains(rect));
    QVERIFY(!rect.intersects(icon));
}

void tst_PopupPlacement::aPopupLargerThanTheRoomStaysOnTheScreen()
{
    const QRect small(0, 0, 500, 320);
    const QRect rect(PopupPlacement::place(kPopup, QRect(240, 150, 25, 25), {}, small), kPopup);
    QVERIFY(small.contains(rect));
}

QTEST_GUILESS_MAIN(tst_PopupPlacement)
#include "tst_popupplacement.moc"
