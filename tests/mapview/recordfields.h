// Checks the bytes of the fixed-size records that the page hands to the map tree, field by
// field, for the tests of the drop builder and of the add-map dialogs.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QTest>

namespace RecordFields {

// One field of a record: where it starts, how many bytes it has, and what they must hold
// (the bytes given, then zeros up to the field's end). A field named "guid" must hold a
// fresh unique id instead.
struct Field
{
    const char* name;
    int offset;
    int room;
    QByteArray bytes;
};

inline QByteArray int32Bytes(qint32 value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename Record>
QByteArray bytesOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// A unique id as CSystemInfo writes it: 36 characters of hex digits and dashes, then zeros.
inline bool isGuidField(const QByteArray& bytes)
{
    static const QRegularExpression guid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    const QByteArray text(bytes.constData(), qstrnlen(bytes.constData(), uint(bytes.size())));
    return guid.match(QString::fromLatin1(text)).hasMatch() &&
           bytes.mid(text.size()) == QByteArray(bytes.size() - text.size(), '\0');
}

// Compares record with fields, which must name every byte once, in order. On a mismatch the
// test fails (callers check QTest::currentTestFailed() or simply return afterwards).
inline void compare(const QByteArray& record, const QList<Field>& fields)
{
    int end = 0;
    for (const Field& field : fields) {
        QVERIFY2(field.offset == end, field.name);
        QVERIFY2(field.bytes.size() <= field.room, field.name);
        const QByteArray actual = record.mid(field.offset, field.room);
        if (qstrcmp(field.name, "guid") == 0) {
            QVERIFY2(isGuidField(actual), actual.constData());
        } else {
            const QByteArray expected =
                field.bytes + QByteArray(field.room - field.bytes.size(), '\0');
            if (actual != expected)
                qWarning("field %s at offset %d differs", field.name, field.offset);
            QCOMPARE(actual, expected);
        }
        end = field.offset + field.room;
    }
    QCOMPARE(end, int(record.size()));
}

} // namespace RecordFields
