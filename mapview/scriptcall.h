// Builds the script calls sent to the GIS page from their fixed patterns.
#pragma once

#include "znelectronicmappage_global.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

class ZNEMAPPAGE_EXPORT ScriptCall
{
public:
    // text as the inside of a script string literal in double or single quotes: backslash,
    // both quotes, every control character, U+2028, U+2029, "<" and every UTF-16 surrogate
    // (paired or not) are escaped, so that nothing in text can end the literal, end a
    // surrounding <script> or add script, and every text arrives unit for unit.
    static QString quoted(const QString& text);

    // pattern with every "%N" (N = 1..9) replaced by quoted(args[N - 1]) in a single pass:
    // text inside an argument is never taken as a placeholder. A placeholder without an
    // argument and a "%" followed by anything else stay as they are.
    static QString format(const QString& pattern, const QStringList& args = QStringList());

    // format() appended to out, for building many calls into one script without a string
    // per call and per argument.
    static void appendFormat(QString& out, QStringView pattern,
                             std::initializer_list<QStringView> args);

    // A coordinate as the page receives it: the shortest text that reads back as the same
    // double (Pz::positionText); empty for NaN or infinity.
    static QString coordinate(double value);
};
