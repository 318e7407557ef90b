// Reading and writing the text fields of the SDK records, and unique ids.
#include <csysteminfo.h>
#include <pzrecords.h>

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// Checks three conversions on fixed-size buffers and numbers: text fields read and written within
// their bounds, doubles turned into the shortest text that reads back exactly, and ids cut to the
// buffer they get. The buffer tests lay 'Z' bytes behind the field, so a read or write past its
// end shows up in the result. The position tests combine a table of exact texts with a seeded
// random sweep and a run under a comma-decimal locale. That run changes process-wide state and
// must restore it before it checks anything.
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
    void positionTextReadsBackExactly();
    void positionTextIgnoresLocale_data();
    void positionTextIgnoresLocale();
    void guid_data();
    void guid();
    void guidsAreUnique();
};

void tst_PzRecords::fieldText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The explicit length keeps the bytes behind the NUL: 4 letters, the NUL and 7 more make 12.
    // Without it the array would end at "Gate".
    QTest::newRow("terminated") << QByteArray("Gate\0garbage", 12) << QStringLiteral("Gate");
    QTest::newRow("empty") << QByteArray(8, '\0') << QString();
    QTest::newRow("no NUL ends at field end") << QByteArray(8, 'x') << QStringLiteral("xxxxxxxx");
    QTest::newRow("utf-8") << QByteArray("L\xc3\xb6we") << QStringLiteral("L\u00f6we");
    // The literal is split because 'b' is a hex digit and would otherwise be taken into the \xff
    // escape.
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
    // At most the field's 8 bytes are copied, so the 12-byte row stores "Gate", the NUL and "gar".
    // Shorter rows keep the zeros set above as their terminator.
    std::memcpy(record.field, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 8)));

    QCOMPARE(Pz::fieldText(record.field), expected);
}

void tst_PzRecords::setFieldText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("fits") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("exactly room for NUL") << QStringLiteral("abcdefg") << QByteArray("abcdefg");
    // An 8-byte field holds 7 bytes of text and the NUL, so ten letters are cut to "abcdefg".
    QTest::newRow("cut") << QStringLiteral("abcdefghij") << QByteArray("abcdefg");
    // "abcde" + U+00F6 (2 bytes) would need 8 bytes: the whole character goes.
    QTest::newRow("cut before two-byte char")
        << QStringLiteral("abcdef\u00f6") << QByteArray("abcdef");
    // Five letters plus the euro sign's 3 bytes make 8, which leaves no room for the NUL, so the
    // sign is dropped whole. With four letters the total is 7 and it fits.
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
    // Filling the whole record with 'Z' serves two checks: the bytes behind the field must stay
    // 'Z', and the unused part of the field must not.
    std::memset(&record, 'Z', sizeof record);
    Pz::setFieldText(record.field, text);

    QCOMPARE(QByteArray(record.field), stored);
    for (char c : record.after)
        QCOMPARE(c, 'Z');
    // The rest of the field is zeroed, not just terminated: after "abc" the bytes 3 to 7 must be
    // NUL, so no old content stays in the record.
    for (size_t i = size_t(stored.size()); i < sizeof record.field; ++i)
        QCOMPARE(record.field[i], '\0');
    QCOMPARE(Pz::fieldText(record.field), QString::fromUtf8(stored));
}

void tst_PzRecords::positionText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    // Values that need six digits or fewer look as printf's "%g" writes them.
    QTest::newRow("latitude, six digits") << 23.1291 << QByteArray("23.1291");
    QTest::newRow("whole") << -12.0 << QByteArray("-12");
    QTest::newRow("scene x") << -123.456 << QByteArray("-123.456");
    QTest::newRow("small") << 0.000012345 << QByteArray("1.2345e-05");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray("-0");
    QTest::newRow("one half") << 0.5 << QByteArray("0.5");
    // Every digit the double needs, and not one more.
    QTest::newRow("longitude") << 113.264385 << QByteArray("113.264385");
    QTest::newRow("latitude") << 23.129112 << QByteArray("23.129112");
    QTest::newRow("scene y") << 987.6543 << QByteArray("987.6543");
    // The sum is a different double from 0.3, so the text needs 17 digits to tell them apart.
    QTest::newRow("not a short decimal") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("seventeen digits") << 1.0 / 3.0 << QByteArray("0.3333333333333333");
    QTest::newRow("negative longitude") << -179.99999999999997 << QByteArray("-179.99999999999997");
    // Fixed notation from 1e-4 up to below 1e16, the exponent form outside.
    QTest::newRow("lowest fixed") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("below fixed") << 0.00001 << QByteArray("1e-05");
    QTest::newRow("million") << 1e6 << QByteArray("1000000");
    QTest::newRow("seven digits") << 1234567.0 << QByteArray("1234567");
    QTest::newRow("2^53") << 9007199254740992.0 << QByteArray("9007199254740992");
    // Doubles of this size are 2 apart, so this is the last one below 1e16.
    QTest::newRow("highest fixed") << 9999999999999998.0 << QByteArray("9999999999999998");
    QTest::newRow("above fixed") << 1e16 << QByteArray("1e+16");
    QTest::newRow("three-digit exponent") << -1.5e300 << QByteArray("-1.5e+300");
    QTest::newRow("largest") << 1.7976931348623157e308 << QByteArray("1.7976931348623157e+308");
    QTest::newRow("smallest subnormal") << 5e-324 << QByteArray("5e-324");
    QTest::newRow("smallest normal")
        << -2.2250738585072014e-308 << QByteArray("-2.2250738585072014e-308");
    QTest::newRow("small, full precision") << 1.0 / 3e7 << QByteArray("3.3333333333333334e-08");
    // A NaN or infinity never becomes a position text.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QByteArray();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << QByteArray();
}

void tst_PzRecords::positionText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(Pz::positionText(value), text);
}

// Each finite sample must give a short ASCII text that strtod reads back to the same bits, and no
// text with one digit less may do so.
void tst_PzRecords::positionTextReadsBackExactly()
{
    // Positions from all over the range, from a fixed seed so that a failure repeats.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 20000; ++i) {
        quint64 bits = random.generate64();
        double value;
        // Random bits copied into a double reach very large, very small and subnormal values. Some
        // are NaN or infinite and are skipped below. Odd rounds use a value from -180 up to below
        // 180 instead.
        std::memcpy(&value, &bits, sizeof value);
        if (i % 2)
            value = random.bounded(360.0) - 180.0;
        if (!std::isfinite(value))
            continue;
        const QByteArray text = Pz::positionText(value);
        // The longest form, such as "-2.2250738585072014e-308", has 24 characters.
        QVERIFY2(text.size() < 32, text.constData());
        for (char c : text)
            QVERIFY2(c > 0 && c < 127, text.constData());
        char* end = nullptr;
        const double back = std::strtod(text.constData(), &end);
        // The whole text must be consumed; a stray character at the end would stop strtod early.
        QCOMPARE(end, text.constData() + text.size());
        // Comparing bytes rather than values tells -0.0 from 0.0, which == would treat as equal.
        QVERIFY2(std::memcmp(&back, &value, sizeof value) == 0, text.constData());
        // Shortest: the nearest text with one significant digit less reads back as another
        // double. Zeros that only fill a whole number's places are not significant.
        QByteArray mantissa = text.left(text.indexOf('e') < 0 ? text.size() : text.indexOf('e'));
        // Only the significant digits are counted: "-123.456" becomes "123456", and "0.0001"
        // becomes "00001", then "1" once its leading zeros are gone.
        mantissa.replace("-", "").replace(".", "");
        while (mantissa.startsWith('0'))
            mantissa.remove(0, 1);
        while (mantissa.endsWith('0'))
            mantissa.chop(1);
        // A single digit cannot be shortened, and the precision below would become -1.
        if (mantissa.size() > 1) {
            char shorter[40];
            // The "%e" precision counts digits after the point, so size - 2 prints one significant
            // digit less. For -123.456 there are 6 digits, the precision is 4, and "-1.2346e+02"
            // reads back as another double.
            std::snprintf(shorter, sizeof shorter, "%.*e", int(mantissa.size()) - 2, value);
            QVERIFY2(std::strtod(shorter, nullptr) != value, text.constData());
        }
    }
}

void tst_PzRecords::positionTextIgnoresLocale_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("longitude") << 113.264385 << QByteArray("113.264385");
    QTest::newRow("thousands") << 1234567.25 << QByteArray("1234567.25");
    QTest::newRow("exponent") << 0.000012345 << QByteArray("1.2345e-05");
}

void tst_PzRecords::positionTextIgnoresLocale()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);

    // The name is copied at once, because the next setlocale call may overwrite the string
    // returned here.
    const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        QSKIP("the de_DE.UTF-8 locale is not installed");
    char printed[32];
    std::snprintf(printed, sizeof printed, "%g", 1.5);
    const QByteArray commaDecimal(printed);
    const QByteArray result = Pz::positionText(value);
    // The locale is restored before the comparisons: a failing one returns at once and would leave
    // comma decimals to the tests that follow.
    std::setlocale(LC_NUMERIC, previous.constData());

    // The locale really writes a comma, and the position text does not follow it.
    QCOMPARE(commaDecimal, QByteArray("1,5"));
    QCOMPARE(result, text);
}

void tst_PzRecords::guid_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("length");

    // The full id has 36 characters, so 37 bytes hold it with its NUL. A size of 10 leaves 9
    // characters, and a size of 1 leaves just the NUL.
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
    // A cut id still counts as success: the call returns true for the 10-byte and 1-byte rows too.
    QVERIFY(CSystemInfo::GetGuid(buffer.data(), size));
    QCOMPARE(int(qstrlen(buffer.constData())), length);
    for (int i = size; i < buffer.size(); ++i)
        QCOMPARE(buffer.at(i), 'Z');
}

void tst_PzRecords::guidsAreUnique()
{
    // A null buffer or a size of 0 is refused, and nothing is written: the single byte must still
    // be 'Z' afterwards.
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
    // A repeated id would collapse in the set and leave fewer than 1000 entries.
    QCOMPARE(seen.size(), 1000);
}

QTEST_APPLESS_MAIN(tst_PzRecords)
#include "tst_pzrecords.moc"
