// Reading and writing the text fields of the SDK records, and unique ids.
#include <csysteminfo.h>
#include <pzrecords.h>

#include <QSet>
#include <QTest>

#include <cstring>

class tst_PzRecords : public QObject
{
    Q_OBJECT

private slots:
    void fieldText_data();
    void fieldText();
    void setFieldText_data();
    void setFieldText();
    void positionText_data();
    void positionText();
    void guid_data();
    void guid();
    void guidsAreUnique();
};

void tst_PzRecords::fieldText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("terminated") << QByteArray("Gate\0garbage", 12) << QStringLiteral("Gate");
    QTest::newRow("empty") << QByteArray(8, '\0') << QString();
    QTest::newRow("no NUL ends at field end") << QByteArray(8, 'x') << QStringLiteral("xxxxxxxx");
    QTest::newRow("utf-8") << QByteArray("L\xc3\xb6we") << QStringLiteral("L\u00f6we");
    QTest::newRow("invalid utf-8 replaced") << QByteArray("a\xff"
                                                          "b")
                                            << QStringLiteral("a\ufffdb");
}

void tst_PzRecords::fieldText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    // The field is followed by bytes that must never be read.
    struct
    {
        char field[8];
        char after[8];
    } record;
    std::memset(&record, 0, sizeof record);
    std::memset(record.after, 'Z', sizeof record.after);
    std::memcpy(record.field, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 8)));

    QCOMPARE(Pz::fieldText(record.field), expected);
}

void tst_PzRecords::setFieldText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("fits") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("exactly room for NUL") << QStringLiteral("abcdefg") << QByteArray("abcdefg");
    QTest::newRow("cut") << QStringLiteral("abcdefghij") << QByteArray("abcdefg");
    // "abcde" + U+00F6 (2 bytes) would need 8 bytes: the whole character goes.
    QTest::newRow("cut before two-byte char")
        << QStringLiteral("abcdef\u00f6") << QByteArray("abcdef");
    QTest::newRow("cut inside three-byte char")
        << QStringLiteral("abcde\u20ac") << QByteArray("abcde");
    QTest::newRow("three-byte char fits")
        << QStringLiteral("abcd\u20ac") << QByteArray("abcd\xe2\x82\xac");
}

void tst_PzRecords::setFieldText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);

    struct
    {
        char field[8];
        char after[4];
    } record;
    std::memset(&record, 'Z', sizeof record);
    Pz::setFieldText(record.field, text);

    QCOMPARE(QByteArray(record.field), stored);
    for (char c : record.after)
        QCOMPARE(c, 'Z');
    for (size_t i = size_t(stored.size()); i < sizeof record.field; ++i)
        QCOMPARE(record.field[i], '\0');
    QCOMPARE(Pz::fieldText(record.field), QString::fromUtf8(stored));
}

void tst_PzRecords::positionText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("longitude") << 113.264385 << QByteArray("113.264");
    QTest::newRow("latitude") << 23.129112 << QByteArray("23.1291");
    QTest::newRow("whole") << -12.0 << QByteArray("-12");
    QTest::newRow("small") << 0.000012345 << QByteArray("1.2345e-05");
    QTest::newRow("scene x") << -123.456 << QByteArray("-123.456");
    QTest::newRow("scene y") << 987.6543 << QByteArray("987.654");
    QTest::newRow("large") << 1234567.0 << QByteArray("1.23457e+06");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
}

void tst_PzRecords::positionText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(Pz::positionText(value), text);
}

void tst_PzRecords::guid_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("length");

    QTest::newRow("record field") << 48 << 36;
    QTest::newRow("exact") << 37 << 36;
    QTest::newRow("short buffer") << 10 << 9;
    QTest::newRow("only NUL") << 1 << 0;
}

void tst_PzRecords::guid()
{
    QFETCH(int, size);
    QFETCH(int, length);

    QByteArray buffer(64, 'Z');
    QVERIFY(CSystemInfo::GetGuid(buffer.data(), size));
    QCOMPARE(int(qstrlen(buffer.constData())), length);
    for (int i = size; i < buffer.size(); ++i)
        QCOMPARE(buffer.at(i), 'Z');
}

void tst_PzRecords::guidsAreUnique()
{
    QVERIFY(!CSystemInfo::GetGuid(nullptr, 48));
    char tiny[1] = {'Z'};
    QVERIFY(!CSystemInfo::GetGuid(tiny, 0));
    QCOMPARE(tiny[0], 'Z');

    QSet<QByteArray> seen;
    for (int i = 0; i < 1000; ++i) {
        char id[48];
        QVERIFY(CSystemInfo::GetGuid(id, sizeof id));
        seen.insert(QByteArray(id));
    }
    QCOMPARE(seen.size(), 1000);
}

QTEST_APPLESS_MAIN(tst_PzRecords)
#include "tst_pzrecords.moc"
