// The samples of a first start: drawn next to the database and saved; a start killed while
// drawing them leaves each picture as it was or complete, never cut off.
// ZN_KILL_RUNS sets the number of kills (default 60), ZN_KILL_SEED their timing.
#include <emaptree.h>
#include <emaptreenode.h>
#include <paramsmgr.h>
#include <sampledata.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// The test binary started with this option seeds the database it is given.
const char ChildOption[] = "--seed";

// Writes straight to the file descriptor, so no stdio buffer holds the line back: the parent
// starts its clock on it.
void say(const QByteArray& line)
{
    (void)!::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

// Runs in the process that _seed() starts. The "ready" line goes out after create() and before
// seeding, so the parent's kill delay is spent on the seeding and not on start-up. The exit code
// tells the steps apart: 2 for a missing path, 3 for a failed create(), 4 for failed seeding.
int runChild(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    QGuiApplication app(argc, argv);
    EMapTree tree;
    tree.setDatabasePath(QString::fromLocal8Bit(argv[2]));
    if (!tree.create())
        return 3;
    say("ready\n");
    return SampleData::seedIfEmpty(&tree) ? 0 : 4;
}

// Relative to the database's directory. The kill test pairs these with the drawn bytes by index.
const QStringList Pictures{QStringLiteral("samples/headquarters.png"),
                           QStringLiteral("samples/floor-1.png")};

// A file that cannot be opened gives a marker that is no PNG, so a vanished picture matches
// neither the old nor the new bytes and fails the test.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Unset, unreadable, zero and negative values all give the fallback, so the result is positive
// whenever the fallback is.
int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

class tst_SampleData : public QObject
{
    Q_OBJECT

private slots:
    void seedsAnEmptyDatabaseOnly();
    void killedWhileDrawing();

private:
    // Seeds dir's database in a child; kills it killAfterMicros after it is ready (never
    // when negative). Returns the microseconds from ready to the end.
    qint64 _seed(const QString& dir, qint64 killAfterMicros);
};

// Starts this same binary again with ChildOption, so that the kill hits a separate process and the
// test lives on to look at the files.
qint64 tst_SampleData::_seed(const QString& dir, qint64 killAfterMicros)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QString::fromLatin1(ChildOption), QDir(dir).filePath(QStringLiteral("emap.sqlite"))});
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until the whole line is there. The loop also
    // ends when the child exits or stays silent for 30 seconds.
    while (!out.contains("ready\n") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    const auto ready = std::chrono::steady_clock::now();
    if (killAfterMicros >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicros));
        // On Unix this is SIGKILL: the child gets no chance to finish a write or clean up.
        child.kill();
    }
    // The files may be read only once the child is gone.
    child.waitForFinished(30000);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 ready)
        .count();
}

void tst_SampleData::seedsAnEmptyDatabaseOnly()
{
    TestSupport::TempDir dir;
    EMapTree tree;
    tree.setDatabasePath(dir.databasePath());
    QVERIFY(tree.create());
    QVERIFY(SampleData::seedIfEmpty(&tree));
    // Seeding has saved its own changes; the caller need not.
    QVERIFY(!tree._unsavedChanges);
    for (const QString& picture : Pictures)
        QVERIFY2(!QImage(dir.filePath(picture)).isNull(), qPrintable(picture));
    EMapTreeNode* hq =
        tree.findNode(QStringLiteral("Headquarters"), EMapTreeNode::DisplayNameRole, nullptr);
    QVERIFY(hq);
    QTRY_VERIFY(!hq->picture().isNull());

    // A database with maps is left as it is.
    QVERIFY(tree.deleteMapNode(hq, false));
    QVERIFY(tree.saveToDatabase());
    // Counted after the headquarters are deleted: samples added a second time would raise the
    // number.
    const int nodes = tree.nodeCount();
    QVERIFY(SampleData::seedIfEmpty(&tree));
    QCOMPARE(tree.nodeCount(), nodes);
}

// An undisturbed run first gives the duration and the finished bytes. Comparing later runs with
// those bytes relies on the drawing giving the same bytes each time.
void tst_SampleData::killedWhileDrawing()
{
    TestSupport::TempDir reference;
    QVERIFY(reference.isValid());
    const qint64 duration = _seed(reference.path(), -1);
    QByteArrayList drawn;
    for (const QString& picture : Pictures) {
        drawn.append(contents(reference.filePath(picture)));
        QVERIFY(!QImage::fromData(drawn.last()).isNull());
    }

    // What an earlier version left there, and what each run must find again or replace whole.
    TestSupport::TempDir dir;
    const QString samples = dir.filePath(QStringLiteral("samples"));
    // A valid picture unlike the drawn samples, so that old and new can be told apart by their
    // bytes.
    QImage previous(640, 400, QImage::Format_RGB32);
    previous.fill(Qt::darkCyan);
    QByteArray old;
    {
        QVERIFY(QDir().mkpath(samples));
        QVERIFY(previous.save(dir.filePath(Pictures.first()), "PNG"));
        old = contents(dir.filePath(Pictures.first()));
    }

    const int runs = envInt("ZN_KILL_RUNS", 60);
    QRandomGenerator rng(quint32(envInt("ZN_KILL_SEED", 20261222)));
    int complete = 0;
    int untouched = 0;
    for (int run = 0; run < runs; ++run) {
        // A fresh start each time: no database, the earlier version's pictures.
        QDir(samples).removeRecursively();
        QVERIFY(QDir().mkpath(samples));
        for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(file));
        for (const QString& picture : Pictures) {
            QFile file(dir.filePath(picture));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        // Reaches a fifth past the measured duration, so kills fall before, during and after the
        // drawing: 200000 us gives delays from 0 to 239999. The floor of 1000 keeps the range from
        // being empty.
        const qint64 delay = rng.bounded(int(qMax<qint64>(1000, duration * 6 / 5)));
        _seed(dir.path(), delay);
        // Each picture is judged alone: a kill between the two may leave one new and the other
        // old.
        for (int i = 0; i < Pictures.size(); ++i) {
            const QByteArray found = contents(dir.filePath(Pictures.at(i)));
            if (found == drawn.at(i)) {
                ++complete;
            } else {
                QVERIFY2(found == old, qPrintable(QStringLiteral("run %1, kill after %2 us: %3 "
                                                                 "is %4 bytes, neither old nor new")
                                                      .arg(run)
                                                      .arg(delay)
                                                      .arg(Pictures.at(i))
                                                      .arg(found.size())));
                ++untouched;
            }
        }
    }
    qInfo("%d kills: %d pictures complete, %d as they were (seeding ~%lld us)", runs, complete,
          untouched, duration);
    // Both outcomes must occur, or the kills all fell on one side of the drawing and the loop
    // showed little.
    QVERIFY(complete > 0);
    QVERIFY(untouched > 0);
}

int main(int argc, char* argv[])
{
    // Checked before anything else: runChild() makes its own application object, and QTest would
    // not know the option.
    if (argc > 1 && qstrcmp(argv[1], ChildOption) == 0)
        return runChild(argc, argv);
    QGuiApplication app(argc, argv);
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 5000);
    tst_SampleData test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sampledata.moc"
