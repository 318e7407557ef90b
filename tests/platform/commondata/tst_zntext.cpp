// Bounding texts before they are shaped: what is kept, where the cut falls, the ellipsis.
#include <zntext.h>

#include <QTest>

class tst_ZnText : public QObject
{
    Q_OBJECT

private slots:
    void displayPrefix_data();
    void displayPrefix();
};

void tst_ZnText::displayPrefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("empty") << QString() << 4 << QString();
    QTest::newRow("shorter") << "abc" << 4 << "abc";
    QTest::newRow("exactly the limit") << "abcd" << 4 << "abcd";
    QTest::newRow("one over") << "abcde" << 4 << QString("abcd" + ellipsis);
    // U+1F600 is a surrogate pair: it goes whole when the cut would split it.
    QTest::newRow("pair across the cut") << QString("abc" + QString::fromUcs4(U"\U0001F600") + "z")
                                         << 4 << QString("abc" + ellipsis);
    QTest::newRow("pair before the cut")
        << QString("ab" + QString::fromUcs4(U"\U0001F600") + "yz") << 4
        << QString("ab" + QString::fromUcs4(U"\U0001F600") + ellipsis);
    QTest::newRow("limit below one") << "abc" << 0 << QString("a" + ellipsis);
}

void tst_ZnText::displayPrefix()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(ZnText::displayPrefix(text, limit), expected);
}

QTEST_MAIN(tst_ZnText)
#include "tst_zntext.moc"
