// The channels table: stored, listed in order, found by identifier.
#include <channeldirectory.h>
#include <testsupport.h>

#include <QFile>
#include <QTest>

// Each test passes a database path in a temporary directory of its own to the static
// ChannelDirectory calls, so no rows carry over between tests. One follows channels through a full
// replace, an ordered load and a lookup by identifier; the other checks that a file which is not a
// database is refused for reading and writing.
class tst_ChannelDirectory : public QObject
{
    Q_OBJECT

private slots:
    void replaceAndLoad();
    void refusesForeignFile();
};

void tst_ChannelDirectory::replaceAndLoad()
{
    TestSupport::TempDir dir;
    const QString path = dir.databasePath();
    // The input order is cam-2, cam-1, cam-3; grouping puts both NVR A rows ahead of NVR B, giving
    // cam-1, cam-3, cam-2.
    const QVector<ChannelRecord> channels{
        {QStringLiteral("cam-2"), QStringLiteral("Yard"), QStringLiteral("NVR B"),
         QStringLiteral("Site"), QStringLiteral("file:///clips/yard.mp4"), QString()},
        {QStringLiteral("cam-1"), QStringLiteral("Gate"), QStringLiteral("NVR A"),
         QStringLiteral("Site"), QStringLiteral("rtsp://127.0.0.1/main"),
         QStringLiteral("rtsp://127.0.0.1/sub")},
        {QStringLiteral("cam-3"), QStringLiteral("O'Brien's \"room\""), QStringLiteral("NVR A"),
         QStringLiteral("Site"), QString(), QString()},
    };
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(channels, &error, path), qPrintable(error));

    QVector<ChannelRecord> loaded;
    QVERIFY2(ChannelDirectory::load(&loaded, &error, path), qPrintable(error));
    QCOMPARE(loaded.size(), 3);
    // Grouped by device, then in the stored order.
    QCOMPARE(loaded.at(0).id, QStringLiteral("cam-1"));
    QCOMPARE(loaded.at(1).id, QStringLiteral("cam-3"));
    QCOMPARE(loaded.at(1).name, QStringLiteral("O'Brien's \"room\""));
    QCOMPARE(loaded.at(2).id, QStringLiteral("cam-2"));

    ChannelRecord found;
    QVERIFY(ChannelDirectory::find(QStringLiteral("cam-1"), &found, &error, path));
    QCOMPARE(found.subStreamUrl, QStringLiteral("rtsp://127.0.0.1/sub"));
    // The quotes must be matched as part of the identifier; spliced into the SQL text, this
    // condition would hold for every row.
    QVERIFY(!ChannelDirectory::find(QStringLiteral("cam-1' OR '1'='1"), &found, &error, path));

    // An empty list is a valid replacement that removes all rows. loaded still holds three records
    // here, so load must clear it even when it finds none.
    QVERIFY(ChannelDirectory::replaceAll({}, &error, path));
    QVERIFY(ChannelDirectory::load(&loaded, &error, path));
    QVERIFY(loaded.isEmpty());
}

void tst_ChannelDirectory::refusesForeignFile()
{
    TestSupport::TempDir dir;
    const QString path = dir.databasePath();
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    // Closing flushes the buffered bytes, so load finds all 8192 on disk.
    f.close();
    QVector<ChannelRecord> loaded;
    QString error;
    QVERIFY(!ChannelDirectory::load(&loaded, &error, path));
    QVERIFY(error.contains(QStringLiteral("not a map database")));
    QVERIFY(
        !ChannelDirectory::replaceAll({{QStringLiteral("x"), {}, {}, {}, {}, {}}}, &error, path));
    QCOMPARE(QFile(path).size(), 8192);
}

QTEST_MAIN(tst_ChannelDirectory)
#include "tst_channeldirectory.moc"
