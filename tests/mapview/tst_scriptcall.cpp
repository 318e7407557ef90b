// Script call texts: quoting and placeholder substitution, checked in a real script engine.
#include <scriptcall.h>

#include <QJSEngine>
#include <QTest>

class tst_ScriptCall : public QObject
{
    Q_OBJECT

private slots:
    void hostileTextsRoundTrip_data();
    void hostileTextsRoundTrip();
    void placeholdersInOnePass_data();
    void placeholdersInOnePass();
    void coordinates_data();
    void coordinates();
};

void tst_ScriptCall::hostileTextsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("double quotes") << QStringLiteral("Gate \"North\"");
    QTest::newRow("single quotes") << QStringLiteral("it's 'here'");
    QTest::newRow("backslashes") << QStringLiteral("C:\\cams\\\\gate");
    QTest::newRow("trailing backslash") << QStringLiteral("gate\\");
    QTest::newRow("placeholder") << QStringLiteral("%1 and %2%3");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\rfour");
    QTest::newRow("control characters") << QString::fromUtf16(u"a\u0000b\u0001c\u001fd\u007f\t");
    QTest::newRow("U+2028 U+2029") << QString::fromUtf16(u"line\u2028para\u2029end");
    QTest::newRow("script end tag") << QStringLiteral("</script><script>pwned=1</script>");
    QTest::newRow("breakout") << QStringLiteral("\\';window.pwned=1;//");
    QTest::newRow("double breakout") << QStringLiteral("\");pwned=1;(\"");
    QTest::newRow("emoji") << QString::fromUtf8("camera \xF0\x9F\x93\xB9 \xF0\x9F\x9A\xA8");
    QTest::newRow("CJK") << QString::fromUtf8("\xE5\xA4\xA7\xE9\x97\xA8\xE5\x8C\x97\xE4\xBE\xA7");
    QTest::newRow("empty") << QString();
    // Surrogates that pair with nothing: a name read from a file may hold them.
    QTest::newRow("lone high surrogate") << QString::fromUtf16(u"a\xd800z");
    QTest::newRow("lone low surrogate") << QString::fromUtf16(u"a\xdc00z");
    QTest::newRow("swapped pair") << QString::fromUtf16(u"\xdc00\xd800");
    QTest::newRow("high surrogate at the end") << QString::fromUtf16(u"gate\xdbff");
}

void tst_ScriptCall::hostileTextsRoundTrip()
{
    QFETCH(QString, text);
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("window"), engine.globalObject());
    QJSValue setup = engine.evaluate(
        QStringLiteral("var got = []; function f(a, b) { got.push(a); got.push(b); return 7; }"));
    QVERIFY(!setup.isError());

    // The text in two places, with a marker after it that must keep its own place. The page
    // receives script text as UTF-8: the call must survive that unchanged.
    const QString call =
        ScriptCall::format(QStringLiteral("f(\"%1\",\"%2\")"), {text, QStringLiteral("after")});
    QCOMPARE(QString::fromUtf8(call.toUtf8()), call);
    const QJSValue result = engine.evaluate(call);
    QVERIFY2(!result.isError(), qPrintable(result.toString() + QStringLiteral(" in ") + call));
    QCOMPARE(result.toInt(), 7);
    const QJSValue got = engine.globalObject().property(QStringLiteral("got"));
    QCOMPARE(got.property(QStringLiteral("length")).toInt(), 2);
    QCOMPARE(got.property(0).toString(), text);
    QCOMPARE(got.property(1).toString(), QStringLiteral("after"));
    QVERIFY(engine.globalObject().property(QStringLiteral("pwned")).isUndefined());

    // Single quotes around the text are just as safe.
    const QJSValue single =
        engine.evaluate(QStringLiteral("'") + ScriptCall::quoted(text) + QStringLiteral("'"));
    QVERIFY(!single.isError());
    QCOMPARE(single.toString(), text);
    QVERIFY(engine.globalObject().property(QStringLiteral("pwned")).isUndefined());

    // No raw line terminator survives, so nothing can end a line of script.
    const QString quoted = ScriptCall::quoted(text);
    for (const QChar ch : quoted)
        QVERIFY(ch.unicode() >= 0x20 && ch.unicode() != 0x2028 && ch.unicode() != 0x2029);
}

void tst_ScriptCall::placeholdersInOnePass_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("argument holds the next placeholder")
        << QStringLiteral("g(\"%1\",\"%2\")")
        << QStringList{QStringLiteral("%2"), QStringLiteral("x")}
        << QStringLiteral("g(\"%2\",\"x\")");
    QTest::newRow("argument holds its own placeholder")
        << QStringLiteral("g(\"%1\")") << QStringList{QStringLiteral("%1%1")}
        << QStringLiteral("g(\"%1%1\")");
    QTest::newRow("five arguments in order")
        << QStringLiteral("addItem_lnglat(\"%1\",\"%2\",\"%3\",\"%4\",\"%5\")")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                       QStringLiteral("1.5"), QStringLiteral("-2")}
        << QStringLiteral("addItem_lnglat(\"a\",\"b\",\"c\",\"1.5\",\"-2\")");
    QTest::newRow("placeholder without argument stays")
        << QStringLiteral("g(\"%1\",\"%2\")") << QStringList{QStringLiteral("a")}
        << QStringLiteral("g(\"a\",\"%2\")");
    QTest::newRow("percent sign alone")
        << QStringLiteral("g(\"%\",\"%a\",\"%0\")") << QStringList{QStringLiteral("x")}
        << QStringLiteral("g(\"%\",\"%a\",\"%0\")");
    QTest::newRow("quotes escaped")
        << QStringLiteral("g(\"%1\")") << QStringList{QStringLiteral("a\"b\\")}
        << QStringLiteral("g(\"a\\\"b\\\\\")");
}

void tst_ScriptCall::placeholdersInOnePass()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(ScriptCall::format(pattern, args), expected);
}

void tst_ScriptCall::coordinates_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("longitude") << 113.264385 << QStringLiteral("113.264385");
    QTest::newRow("latitude") << 23.129112 << QStringLiteral("23.129112");
    QTest::newRow("negative whole") << -12.0 << QStringLiteral("-12");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    QTest::newRow("nan") << qQNaN() << QString();
}

void tst_ScriptCall::coordinates()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(ScriptCall::coordinate(value), expected);
}

QTEST_MAIN(tst_ScriptCall)
#include "tst_scriptcall.moc"
