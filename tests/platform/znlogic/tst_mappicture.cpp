// Map pictures: good files decode, bad ones give a null picture without decoding much.
#include <mappicture.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

// A PNG whose header claims width x height but carries only one row of data.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&png](const char* type, const QByteArray& data) {
        QByteArray body(type, 4);
        body += data;
        QByteArray length(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), length.data());
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
            crc.data());
        png += length + body + crc;
    };
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    chunk("IHDR", ihdr);
    chunk("IDAT", QByteArray::fromHex("789c030000000001"));
    chunk("IEND", QByteArray());
    return png;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class tst_MapPicture : public QObject
{
    Q_OBJECT

private slots:
    void goodPictures_data();
    void goodPictures();
    void badPictures_data();
    void badPictures();
};

void tst_MapPicture::goodPictures_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("PNG");
    QTest::newRow("jpeg") << QByteArray("JPG");
    QTest::newRow("bmp") << QByteArray("BMP");
}

void tst_MapPicture::goodPictures()
{
    QFETCH(QByteArray, format);
    TestSupport::TempDir dir;
    const QString path =
        dir.filePath(QStringLiteral("floor.") + QString::fromLatin1(format.toLower()));
    QVERIFY(TestSupport::writePicture(path, 320, 200, format.constData()));
    QCOMPARE(MapPicture::load(path, 64).size(), QSize(320, 200));
}

void tst_MapPicture::badPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty path") << "empty";
    QTest::newRow("not an image") << "text";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("huge dimensions") << "huge";
    QTest::newRow("over the limit") << "overLimit";
    QTest::newRow("a folder") << "folder";
}

void tst_MapPicture::badPictures()
{
    QFETCH(QString, kind);
    TestSupport::TempDir dir;
    QString path = dir.filePath(QStringLiteral("floor.png"));
    int limitMB = 64;

    if (kind == QLatin1String("empty")) {
        path.clear();
    } else if (kind == QLatin1String("text")) {
        QVERIFY(writeFile(path, QByteArray(4096, 'x')));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(TestSupport::writePicture(path, 800, 600));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 3));
    } else if (kind == QLatin1String("huge")) {
        // 100000 x 100000 RGBA would be 40 GB: must be refused from the header alone.
        QVERIFY(writeFile(path, pngClaiming(100000, 100000)));
    } else if (kind == QLatin1String("overLimit")) {
        QVERIFY(TestSupport::writePicture(path, 2048, 1024)); // 8 MB decoded
        limitMB = 4;
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("floor.png")));
    }
    QVERIFY(MapPicture::load(path, limitMB).isNull());
}

QTEST_MAIN(tst_MapPicture)
#include "tst_mappicture.moc"
