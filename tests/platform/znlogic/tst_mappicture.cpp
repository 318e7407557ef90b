// Map pictures: good files decode, bad ones give a null picture and say why, without decoding
// much and without ever waiting on a file that is not a regular one.
#include <mappicture.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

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
    const MapPicture::Result result = MapPicture::read(path, 64);
    QCOMPARE(int(result.status), int(MapPicture::Decoded));
    QCOMPARE(result.image.size(), QSize(320, 200));
}

void tst_MapPicture::badPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("size");
    QTest::newRow("missing") << "missing" << int(MapPicture::NotFound) << QSize();
    QTest::newRow("empty path") << "empty" << int(MapPicture::NoPicture) << QSize();
    QTest::newRow("not an image") << "text" << int(MapPicture::NotImage) << QSize();
    QTest::newRow("truncated") << "truncated" << int(MapPicture::Damaged) << QSize(800, 600);
    QTest::newRow("huge dimensions")
        << "huge" << int(MapPicture::TooLarge) << QSize(100000, 100000);
    QTest::newRow("over the limit")
        << "overLimit" << int(MapPicture::TooLarge) << QSize(2048, 1024);
    QTest::newRow("a folder") << "folder" << int(MapPicture::NotRegularFile) << QSize();
    QTest::newRow("a FIFO") << "fifo" << int(MapPicture::NotRegularFile) << QSize();
    QTest::newRow("a link to a FIFO") << "fifoLink" << int(MapPicture::NotRegularFile) << QSize();
    QTest::newRow("unreadable") << "unreadable" << int(MapPicture::NotReadable) << QSize();
}

void tst_MapPicture::badPictures()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QSize, size);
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
    } else if (kind.startsWith(QLatin1String("fifo"))) {
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("fifoLink"))
            QVERIFY(QFile::link(fifo, path));
        else
            path = fifo;
    } else if (kind == QLatin1String("unreadable")) {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(TestSupport::writePicture(path, 40, 30));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    // Opening a FIFO for reading waits for a writer, forever if none comes: the watchdog
    // plays one, so that a blocking read fails the test instead of hanging it.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    MapPicture::Result result;
    {
        TestSupport::Watchdog watchdog(30000, [fifo] { TestSupport::unblockFifoReader(fifo); });
        result = MapPicture::read(path, limitMB);
        QVERIFY2(!watchdog.fired(), "reading the picture blocked");
    }
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.path, path);
    QVERIFY(result.image.isNull());
    if (size.isValid())
        QCOMPARE(result.size, size);
    {
        TestSupport::Watchdog watchdog(30000, [fifo] { TestSupport::unblockFifoReader(fifo); });
        QVERIFY(MapPicture::load(path, limitMB).isNull());
        QVERIFY2(!watchdog.fired(), "loading the picture blocked");
    }
}

QTEST_MAIN(tst_MapPicture)
#include "tst_mappicture.moc"
