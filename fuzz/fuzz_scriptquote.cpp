// The script bridge's quoting: any text, quoted and put between the quotes of a script
// string literal, evaluates to that same text and runs nothing; a call built from a pattern
// hands the function exactly its arguments.
#include "fuzzapp.h"
#include "fuzzcheck.h"

#include <scriptcall.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>

namespace {

QJSEngine* engine()
{
    static QJSEngine* instance = [] {
        auto* e = new QJSEngine;
        // Anything that runs beyond the literal or the call would have to get past these.
        e->evaluate(QStringLiteral("var sentinel = 0; var calls = 0; var got = null;"
                                   "function f(a, b, c) { ++calls; got = [a, b, c]; return 7; }"));
        return e;
    }();
    return instance;
}

void checkUntouched(QJSEngine* e, int expectedCalls)
{
    ZN_FUZZ_CHECK(e->globalObject().property(QStringLiteral("sentinel")).toInt() == 0);
    ZN_FUZZ_CHECK(e->globalObject().property(QStringLiteral("calls")).toInt() == expectedCalls);
}

void checkLiteral(QJSEngine* e, const QString& text, QChar quote)
{
    const QString quoted = ScriptCall::quoted(text);
    const QJSValue value = e->evaluate(quote + quoted + quote);
    ZN_FUZZ_CHECK(!value.isError());
    ZN_FUZZ_CHECK(value.isString());
    ZN_FUZZ_CHECK(value.toString() == text);
    checkUntouched(e, 0);
}

void checkCall(QJSEngine* e, const QStringList& args)
{
    const QString call = ScriptCall::format(QStringLiteral("f(\"%1\",\"%2\",\"%3\")"), args);
    const QJSValue value = e->evaluate(call);
    ZN_FUZZ_CHECK(!value.isError());
    ZN_FUZZ_CHECK(value.toInt() == 7);
    checkUntouched(e, 1);
    const QJSValue got = e->globalObject().property(QStringLiteral("got"));
    for (int i = 0; i < 3; ++i)
        ZN_FUZZ_CHECK(got.property(quint32(i)).toString() == args.at(i));
    e->evaluate(QStringLiteral("calls = 0; got = null;"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzApplication<QCoreApplication>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t split1 = data[1];
    const uint8_t split2 = data[2];
    data += 3;
    size -= 3;
    QString text;
    if (mode & 1) {
        // Raw UTF-16 units: lone surrogates, NULs and every control character included.
        text.resize(qsizetype(size / 2));
        std::memcpy(text.data(), data, size / 2 * 2);
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    }

    QJSEngine* e = engine();
    checkLiteral(e, text, QLatin1Char('"'));
    checkLiteral(e, text, QLatin1Char('\''));

    // Three arguments cut from the text, so that one may hold another's placeholder.
    const qsizetype n = text.size();
    const qsizetype a = n ? split1 % (n + 1) : 0;
    const qsizetype b = a + (n - a ? split2 % (n - a + 1) : 0);
    checkCall(e, {text.left(a), text.mid(a, b - a), text.mid(b)});
    return 0;
}
