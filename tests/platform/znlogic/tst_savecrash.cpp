// Saves killed at random moments: afterwards the file is sound and holds exactly the last
// acknowledged tree or exactly the new one, whatever journal the save went through, and also
// when the save writes only what changed since the one before it.
// ZN_KILL_RUNS sets the kills per journal (default 170), ZN_KILL_SEED their timing.
#include "savefixture.h"
#include "treefixture.h"

#include <paramsmgr.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// The test binary started with this option is the program whose save gets killed.
const char ChildOption[] = "--save-generation";

// Names a kill run in a failure message, with what it takes to repeat it.
QString killedRun(int run, quint32 seed, qint64 delay, qint64 saveMicros)
{
    return QStringLiteral("run %1 (seed %2, kill after %3 us of ~%4 us)")
        .arg(QString::number(run), QString::number(seed), QString::number(delay),
             QString::number(saveMicros));
}

void say(const QByteArray& line)
{
    (void)!::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

// Loads the stored tree, makes a few edits of generation 2n and saves them, says "ready",
// waits for a line on its input, makes those of generation 2n + 1, saves them and says "saved"
// with the microseconds since the line came: two saves that write only what changed, the
// second one killed.
int runTwiceChild(EMapTree& tree, int generation)
{
    SaveFixture::smallEdit(tree, 2 * generation);
    if (!tree.saveToDatabase())
        return 4;
    say("ready\n");
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 5;
    QElapsedTimer timer;
    timer.start();
    SaveFixture::smallEdit(tree, 2 * generation + 1);
    if (!tree.saveToDatabase())
        return 4;
    say("saved " + QByteArray::number(timer.nsecsElapsed() / 1000) + "\n");
    return 0;
}

// Loads the stored tree, makes the edits of the generation, says "ready", saves, and says
// "saved" with the microseconds the save took. With "twice" after the journal: see
// runTwiceChild().
int runChild(int argc, char* argv[])
{
    if (argc < 5)
        return 2;
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int generation = QByteArray(argv[3]).toInt();
    std::unique_ptr<SaveFixture::RollbackJournalOnly> noWal;
    if (qstrcmp(argv[4], "rollback") == 0)
        noWal = std::make_unique<SaveFixture::RollbackJournalOnly>();
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 5000);

    EMapTree tree;
    tree.setDatabasePath(path);
    if (!tree.create())
        return 3;
    if (argc > 5 && qstrcmp(argv[5], "twice") == 0)
        return runTwiceChild(tree, generation);
    SaveFixture::edit(tree, generation);
    say("ready\n");
    QElapsedTimer timer;
    timer.start();
    if (!tree.saveToDatabase())
        return 4;
    say("saved " + QByteArray::number(timer.nsecsElapsed() / 1000) + "\n");
    return 0;
}

// What the tree stored in path becomes with the edits of generation.
QStringList afterEdits(const QString& path, int generation)
{
    EMapTree tree;
    tree.setDatabasePath(path);
    if (!tree.create())
        return {QStringLiteral("<error> ") + tree.lastError()};
    SaveFixture::edit(tree, generation);
    TreeFixture::flushDeletes();
    return SaveFixture::snapshot(tree);
}

// What the tree stored in path becomes with the few edits of the given generations.
QStringList afterSmallEdits(const QString& path, std::initializer_list<int> generations)
{
    EMapTree tree;
    tree.setDatabasePath(path);
    if (!tree.create())
        return {QStringLiteral("<error> ") + tree.lastError()};
    for (int generation : generations)
        SaveFixture::smallEdit(tree, generation);
    TreeFixture::flushDeletes();
    return SaveFixture::snapshot(tree);
}

QString firstDifference(const QStringList& actual, const QStringList& expected)
{
    for (int i = 0; i < qMax(actual.size(), expected.size()); ++i) {
        if (actual.value(i) != expected.value(i))
            return QStringLiteral("line %1 of %2/%3: \"%4\", expected \"%5\"")
                .arg(i)
                .arg(actual.size())
                .arg(expected.size())
                .arg(actual.value(i), expected.value(i));
    }
    return QString();
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

class tst_SaveCrash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void killedSaves_data();
    void killedSaves();
    void killedBetweenIncrementalSaves_data();
    void killedBetweenIncrementalSaves();

private:
    struct Outcome
    {
        bool finished = false; // the child said "saved" before the kill
        qint64 saveMicros = 0;
    };
    // twice: the child of runTwiceChild(), killed that long after it was told to go on.
    Outcome _runChild(const QString& path, int generation, const QString& journal,
                      qint64 killAfterMicros, bool twice = false);

    TestSupport::TempDir* _dir = nullptr;
};

void tst_SaveCrash::init()
{
    _dir = new TestSupport::TempDir;
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 5000);
}

void tst_SaveCrash::cleanup()
{
    znParamsMgr()->clearOverrides();
    delete _dir;
    _dir = nullptr;
}

tst_SaveCrash::Outcome tst_SaveCrash::_runChild(const QString& path, int generation,
                                                const QString& journal, qint64 killAfterMicros,
                                                bool twice)
{
    Outcome outcome;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QString::fromLatin1(ChildOption), path, QString::number(generation),
                          journal};
    if (twice)
        arguments.append(QStringLiteral("twice"));
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray out;
    while (!out.contains("ready\n") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    if (twice && out.contains("ready\n")) {
        child.write("go\n");
        child.waitForBytesWritten(30000);
    }
    if (killAfterMicros >= 0 && out.contains("ready\n")) {
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicros));
        child.kill();
    }
    child.waitForFinished(30000);
    out += child.readAllStandardOutput();
    const int saved = out.indexOf("saved ");
    outcome.finished = saved >= 0;
    if (outcome.finished)
        outcome.saveMicros = out.mid(saved + 6).trimmed().toLongLong();
    return outcome;
}

void tst_SaveCrash::killedSaves_data()
{
    QTest::addColumn<QString>("journal");

    // The usual file.
    QTest::newRow("write-ahead log") << "wal";
    // A file still in rollback-journal mode: the save itself switches it to the log.
    QTest::newRow("switching to the log") << "switching";
    // A file system without shared memory keeps the rollback journal for every save.
    QTest::newRow("rollback journal") << "rollback";
}

void tst_SaveCrash::killedSaves()
{
    QFETCH(QString, journal);
    const QString path = _dir->databasePath();
    const bool rollback = journal == QLatin1String("rollback");
    {
        std::unique_ptr<SaveFixture::RollbackJournalOnly> noWal;
        if (rollback)
            noWal = std::make_unique<SaveFixture::RollbackJournalOnly>();
        EMapTree tree;
        tree.setDatabasePath(path);
        QVERIFY(tree.create());
        SaveFixture::buildTree(tree, 3, 6, 40);
        QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
        QVERIFY(tree.nodeCount() > 2000);
    }
    const auto prepare = [&]() {
        if (journal == QLatin1String("switching"))
            return SaveFixture::exec(path, QStringLiteral("PRAGMA journal_mode = DELETE"));
        return true;
    };
    QVERIFY(prepare());
    QCOMPARE(
        SaveFixture::journalMode(path),
        QString::fromLatin1(rollback || journal == QLatin1String("switching") ? "delete" : "wal"));

    int generation = 0;
    QStringList acknowledged = SaveFixture::storedTree(path);
    QStringList next = afterEdits(path, generation + 1);
    QVERIFY(acknowledged != next);

    // Saves left alone: they land, and tell how long a save takes here.
    QVector<qint64> durations;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(prepare());
        const Outcome outcome = _runChild(path, ++generation, journal, -1);
        QVERIFY(outcome.finished);
        durations.append(outcome.saveMicros);
        const QStringList stored = SaveFixture::storedTree(path);
        QVERIFY2(stored == next, qPrintable(firstDifference(stored, next)));
        acknowledged = next;
        next = afterEdits(path, generation + 1);
    }
    std::sort(durations.begin(), durations.end());
    // Kills spread over the save and a little past it.
    const qint64 window = qMax<qint64>(1000, durations.at(1) * 3 / 2);

    const int runs = envInt("ZN_KILL_RUNS", 170);
    const quint32 seed = quint32(envInt("ZN_KILL_SEED", 20261222));
    QRandomGenerator rng(seed);
    int keptOld = 0;
    int tookNew = 0;
    for (int run = 0; run < runs; ++run) {
        QVERIFY(prepare());
        const qint64 delay = rng.bounded(int(window));
        const Outcome outcome = _runChild(path, generation + 1, journal, delay);
        const QString where = killedRun(run, seed, delay, durations.at(1));
        QCOMPARE(SaveFixture::integrityCheck(path), QStringLiteral("ok"));
        const QStringList stored = SaveFixture::storedTree(path);
        if (stored == next) {
            ++tookNew;
            ++generation;
            acknowledged = next;
            next = afterEdits(path, generation + 1);
        } else {
            QVERIFY2(!outcome.finished, qPrintable(where + QStringLiteral(": an acknowledged "
                                                                          "save was lost")));
            QVERIFY2(stored == acknowledged,
                     qPrintable(where + QStringLiteral(": neither the old nor the new tree, ") +
                                firstDifference(stored, acknowledged)));
            ++keptOld;
        }
    }
    qInfo("%s: %d kills, %d kept the old tree, %d hold the new one (save ~%lld us)",
          qPrintable(journal), runs, keptOld, tookNew, durations.at(1));
    // Both outcomes occurred: the kills did land inside the save.
    QVERIFY(keptOld > 0);
    QVERIFY(tookNew > 0);
}

void tst_SaveCrash::killedBetweenIncrementalSaves_data()
{
    QTest::addColumn<QString>("journal");

    QTest::newRow("write-ahead log") << "wal";
    QTest::newRow("rollback journal") << "rollback";
}

void tst_SaveCrash::killedBetweenIncrementalSaves()
{
    QFETCH(QString, journal);
    const QString path = _dir->databasePath();
    std::unique_ptr<SaveFixture::RollbackJournalOnly> noWal;
    if (journal == QLatin1String("rollback"))
        noWal = std::make_unique<SaveFixture::RollbackJournalOnly>();
    {
        EMapTree tree;
        tree.setDatabasePath(path);
        QVERIFY(tree.create());
        SaveFixture::buildTree(tree, 3, 6, 40);
        QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    }

    // Left alone, both saves land; the second tells how long the edits and the save take.
    int generation = 0;
    QVector<qint64> durations;
    for (int i = 0; i < 3; ++i, ++generation) {
        const QStringList both = afterSmallEdits(path, {2 * generation, 2 * generation + 1});
        const Outcome outcome = _runChild(path, generation, journal, -1, true);
        QVERIFY(outcome.finished);
        durations.append(outcome.saveMicros);
        const QStringList stored = SaveFixture::storedTree(path);
        QVERIFY2(stored == both, qPrintable(firstDifference(stored, both)));
    }
    std::sort(durations.begin(), durations.end());
    const qint64 window = qMax<qint64>(2000, durations.at(1) * 3);

    const int runs = envInt("ZN_KILL_RUNS", 170) / 2;
    const quint32 seed = quint32(envInt("ZN_KILL_SEED", 20261222));
    QRandomGenerator rng(seed);
    int keptFirst = 0;
    int tookSecond = 0;
    for (int run = 0; run < runs; ++run, ++generation) {
        const QStringList first = afterSmallEdits(path, {2 * generation});
        const QStringList second = afterSmallEdits(path, {2 * generation, 2 * generation + 1});
        QVERIFY(first != second);
        const qint64 delay = rng.bounded(int(window));
        const Outcome outcome = _runChild(path, generation, journal, delay, true);
        const QString where = killedRun(run, seed, delay, durations.at(1));
        QCOMPARE(SaveFixture::integrityCheck(path), QStringLiteral("ok"));
        const QStringList stored = SaveFixture::storedTree(path);
        if (stored == second) {
            ++tookSecond;
            continue;
        }
        QVERIFY2(!outcome.finished,
                 qPrintable(where + QStringLiteral(": an acknowledged save was lost")));
        QVERIFY2(stored == first,
                 qPrintable(where + QStringLiteral(": neither the first save nor the second, ") +
                            firstDifference(stored, first)));
        ++keptFirst;
    }
    qInfo("%s: %d kills, %d kept the first save, %d hold the second (~%lld us)",
          qPrintable(journal), runs, keptFirst, tookSecond, durations.at(1));
    QVERIFY(keptFirst > 0);
    QVERIFY(tookSecond > 0);
}

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ChildOption) == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_SaveCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savecrash.moc"
