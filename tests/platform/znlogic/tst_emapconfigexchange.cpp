// Export and import of the whole map configuration: round trips on SQLite and PostgreSQL,
// merge and replace, the dry run, placements from a CSV, and hostile files.
#include "savefixture.h"

#include <channeldirectory.h>
#include <emapconfigexchange.h>
#include <emapconfigfile.h>
#include <emapplacements.h>
#include <emapplanplacement.h>
#include <emapplanrect.h>
#include <paramsmgr.h>
#include <pgtestserver.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <memory>
#include <zip.h>

using Mode = EMapConfigExchange::Mode;

namespace {

using Entries = QVector<QPair<QString, QByteArray>>;

// A zip of its own making, for files the program would never write.
bool makeZip(const QString& path, const Entries& entries)
{
    int code = 0;
    // An existing file of that name is emptied, so the archive holds just the given entries.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    for (const auto& e : entries) {
        // The last argument 0 means that libzip neither copies nor frees the bytes. They are read
        // when the archive is closed, so entries must stay unchanged until zip_close() has
        // returned.
        zip_source_t* s =
            zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        if (zip_file_add(z, e.first.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            // A source belongs to the archive only once it has been added. After a failed add it
            // is still ours to free, and the archive is dropped without writing a file.
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    // The file is written here and not by the calls above, so the result of closing decides
    // whether the archive exists.
    return zip_close(z) == 0;
}

// Makes 4104 bytes: an 8-byte signature and 4096 bytes of filler that depend on seed, so pictures
// with neighbouring seeds differ. With seed 1 the filler starts 7, 38, 69. The length 8 is given
// so that the signature is taken as bytes of known count.
QByteArray pictureBytes(int seed)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 4096; ++i)
        b += char((i * 31 + seed * 7) & 0xFF);
    return b;
}

// Every field of every node, with the plan rectangles, placements and fields of view.
QStringList fullSnapshot(const QString& database)
{
    EMapTree tree;
    tree.setDatabasePath(database);
    // A database that cannot be opened gives a single line with the error, which shows up in the
    // comparison instead of passing for an empty tree.
    if (!tree.create())
        return {QStringLiteral("<error> ") + tree.lastError()};
    QStringList out = SaveFixture::snapshot(tree);
    for (const EMapTreeNode* n : SaveFixture::allNodes(tree)) {
        const QRectF r = n->planRect();
        // Nodes without a plan rectangle add no line, so a rectangle gained or lost in the round
        // trip changes the number of lines.
        if (!r.isNull())
            out.append(n->guid() + QStringLiteral(" plan %1 %2 %3 %4")
                                       .arg(r.left())
                                       .arg(r.top())
                                       .arg(r.width())
                                       .arg(r.height()));
        if (n->kind() == EMapTreeNode::KindChannel) {
            const EMapFieldOfView f = n->fieldOfView();
            // Seventeen significant digits tell any two doubles apart, so a value that comes back
            // changed in its last bit already differs as text.
            out.append(n->guid() + QStringLiteral(" fov %1 %2 %3")
                                       .arg(f.direction, 0, 'g', 17)
                                       .arg(f.angle, 0, 'g', 17)
                                       .arg(f.range, 0, 'g', 17));
        } else if (n->data(EMapTreeNode::FieldsOfViewShownRole).toBool()) {
            out.append(n->guid() + QStringLiteral(" fields of view shown"));
        }
        // The three corners written are the kind of input seed() gives to fromCorners(); a
        // placement that was shifted, turned or stretched differs in at least one of them.
        const EMapPlanPlacement g = n->planPlacement();
        if (!g.isNull())
            out.append(n->guid() + QStringLiteral(" placed %1 %2 %3 %4 %5 %6")
                                       .arg(g.topLeft().x(), 0, 'g', 17)
                                       .arg(g.topLeft().y(), 0, 'g', 17)
                                       .arg(g.topRight().x(), 0, 'g', 17)
                                       .arg(g.topRight().y(), 0, 'g', 17)
                                       .arg(g.bottomLeft().x(), 0, 'g', 17)
                                       .arg(g.bottomLeft().y(), 0, 'g', 17));
    }
    return out;
}

QStringList channelList(const QString& database)
{
    QVector<ChannelRecord> channels;
    QString error;
    // On failure the error stands in for the list, so the comparison fails with the reason in
    // view.
    if (!ChannelDirectory::load(&channels, &error, database))
        return {error};
    QStringList out;
    for (const ChannelRecord& c : channels)
        out.append(
            QStringList{c.id, c.name, c.device, c.group, c.streamUrl, c.subStreamUrl}.join('|'));
    // Sorted because two databases may return the same channels in a different order, which is no
    // difference here.
    out.sort();
    return out;
}

// Every file below folder with its bytes, by relative path.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    // Hidden files are included so that a temporary file left behind by an import is noticed as
    // well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Leaves out the database and the files SQLite keeps beside it, whose bytes can change
        // without a change in content. What the database holds is compared through dumpDatabase().
        if (path.contains(QLatin1String(".sqlite")))
            continue;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return out;
}

} // namespace

class tst_EMapConfigExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void mergeAndReplace_data();
    void mergeAndReplace();
    void dryRunWritesNothing();
    void importIsFollowedAsASave();
    void placements();
    void fieldsOfViewCarried();
    void placementsClampFieldsOfView();
    void manifestKeepsEveryValue();
    void hostileFiles_data();
    void hostileFiles();

private:
    // A database in folder (SQLite) or on the test server, with a tree, channels and pictures.
    QString newDatabase(const QString& name, bool postgres);
    // A failed check in here returns from seed() alone; the calling test goes on with whatever was
    // stored and is still reported as failed.
    void seed(const QString& database, int sites);
    QString exportOf(const QString& database);
    // The export of a new database seeded with sites.
    QString seededExport(int sites);
    // Adds a top-level map "Own map" (GUID "own") to database and saves.
    static void addOwnMap(const QString& database, int type);

    // Started by the first test that asks for a PostgreSQL database and then shared, because
    // starting a server is slow; it stays null when only SQLite rows are run.
    std::unique_ptr<TestSupport::PgTestServer> _server;
    // Replaced before each test, which removes the databases, pictures and exports of the one
    // before.
    std::unique_ptr<QTemporaryDir> _dir;
    // Lives as long as the test object, because the environment variable set in initTestCase()
    // points to it throughout the run.
    QTemporaryDir _dataHome;
    // Counts server databases and export files together and is not reset between tests: the server
    // outlives a test, so a number used twice would name a database that already exists.
    int _databases = 0;
};

void tst_EMapConfigExchange::initTestCase()
{
    // The picture folder of a database on a server is the workstation's data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(_dataHome.path()));
}

void tst_EMapConfigExchange::cleanupTestCase()
{
    _server.reset();
}

void tst_EMapConfigExchange::init()
{
    // Set again for each test because cleanup() drops the overrides, so no setting is carried from
    // one test into the next.
    znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 5000);
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void tst_EMapConfigExchange::cleanup()
{
    znParamsMgr()->clearOverrides();
}

QString tst_EMapConfigExchange::newDatabase(const QString& name, bool postgres)
{
    if (!postgres) {
        // Each SQLite database gets a folder of its own, for example source/emap.sqlite and
        // target/emap.sqlite. The pictures lie next to the database, so two databases in one
        // folder would share them and the copy could not be checked.
        QDir(_dir->path()).mkpath(name);
        return _dir->filePath(name + QStringLiteral("/emap.sqlite"));
    }
    if (!_server)
        _server = std::make_unique<TestSupport::PgTestServer>();
    // An empty string tells the caller that there is no server; roundTrip() checks for it and
    // reports the server's own error.
    if (!_server->isRunning())
        return QString();
    return _server->createDatabase(QStringLiteral("exchange_%1").arg(++_databases));
}

// Sites with hot regions and channels, every map field set, plans on the picture maps,
// pictures next to the database and a channel list naming every channel.
void tst_EMapConfigExchange::seed(const QString& database, int sites)
{
    EMapTree tree;
    tree.setDatabasePath(database);
    QVERIFY2(tree.create(), qPrintable(tree.lastError()));
    SaveFixture::buildTree(tree, sites, 2, 3);
    QVector<ChannelRecord> channels;
    // Counts channels and pictures in one sequence, so each of them gets its own number for its
    // values, address or bytes.
    int n = 0;
    for (EMapTreeNode* node : SaveFixture::allNodes(tree)) {
        if (node->kind() == EMapTreeNode::KindChannel) {
            // Every camera looks its own way; the first maps show their fields of view.
            QVERIFY(node->setData(EMapTreeNode::FovDirectionRole, std::fmod(7.25 * n, 360.0)));
            // With n = 50 the direction is 362.5 brought down to 2.5, the angle 80 and the range
            // 62.5. The angle stays between 30 and 119. Cameras thus differ from each other, and
            // values swapped between two of them are noticed in the snapshot.
            QVERIFY(node->setData(EMapTreeNode::FovAngleRole, 30 + n % 90));
            QVERIFY(node->setData(EMapTreeNode::FovRangeRole, 12.5 + n));
            // Only maps that come first among their siblings get the switch, so both of its states
            // occur in the data.
            if (node->parentNode()->row() == 0)
                QVERIFY(node->parentNode()->setData(EMapTreeNode::FieldsOfViewShownRole, true));
            // The number is used for the direction, angle and range above before it moves on here.
            // The second stream address stays empty, so an empty field takes part in the round
            // trip too.
            channels.append({node->channelId(), node->name(), QStringLiteral("NVR"),
                             QStringLiteral("Group"), QStringLiteral("rtsp://cam/%1").arg(n++),
                             QString()});
        } else if (node->kind() != EMapTreeNode::KindGisMap) {
            // The rectangle lies evenly around the origin, from -512.25 to 512.25 and from -384 to
            // 384. The quarter would be lost if a coordinate were rounded to a whole number on the
            // way.
            QVERIFY(tree.adoptPlanRect(node, QRectF(-512.25, -384, 1024.5, 768)));
            // The hot regions of the GIS site are placed on it.
            const EMapTreeNode* parent = node->parentNode();
            // The plan rectangle is set before the placement, and only regions directly below a
            // GIS map are given one; the other plans stay without a placement and cover that case.
            if (parent && parent->kind() == EMapTreeNode::KindGisMap) {
                // Moves each region by 0.001 degrees for its row, so the region in row 2 starts at
                // 113.2661 and no two siblings share a placement. The second corner lies 0.0006
                // higher than the first, which makes it a turned placement and not an upright one.
                const double east = 0.001 * node->row();
                QVERIFY(tree.setPlanPlacement(
                    node, EMapPlanPlacement::fromCorners(QPointF(113.2641 + east, 23.1293),
                                                         QPointF(113.2659 + east, 23.1299),
                                                         QPointF(113.2645 + east, 23.1283))));
            }
            // The map stores its picture relative to the tree's picture folder. The path may have
            // folders of its own, so they are made before the file is opened.
            const QString path = QDir(tree.pictureFolder()).filePath(node->imagePath());
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(pictureBytes(n++));
        }
    }
    // The tree is stored before the channel list is replaced, and both must succeed for the export
    // to have channels that match its items.
    QVERIFY2(tree.saveToDatabase(), qPrintable(tree.lastError()));
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(channels, &error, database), qPrintable(error));
}

QString tst_EMapConfigExchange::exportOf(const QString& database)
{
    // The running number gives each export its own file, so a test can export twice without
    // overwriting the first.
    const QString file = _dir->filePath(QStringLiteral("export-%1.zip").arg(++_databases));
    QString error;
    // A failed export leaves the reason in the test log and gives an empty path, which a caller
    // can test for or will see refused by the import.
    if (!EMapConfigExchange::exportTo(database, file, &error)) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    return file;
}

QString tst_EMapConfigExchange::seededExport(int sites)
{
    const QString source = newDatabase(QStringLiteral("source"), false);
    seed(source, sites);
    return exportOf(source);
}

// Seeded databases have no map with this GUID, so an import of a seeded export finds it only in
// the target: merging keeps it and replacing removes it.
void tst_EMapConfigExchange::addOwnMap(const QString& database, int type)
{
    EMapTree tree;
    tree.setDatabasePath(database);
    QVERIFY(tree.create());
    QVERIFY(SaveFixture::addMap(tree, nullptr, QStringLiteral("own"), type,
                                QStringLiteral("Own map"), QPointF(1, 2)));
    QVERIFY(tree.saveToDatabase());
}

void tst_EMapConfigExchange::roundTrip_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

void tst_EMapConfigExchange::roundTrip()
{
    QFETCH(bool, postgres);
    const QString source = newDatabase(QStringLiteral("source"), postgres);
    // In the SQLite row _server may still be null, so its error is asked for only if there is one.
    QVERIFY2(!source.isEmpty(), qPrintable(_server ? _server->error() : QString()));
    seed(source, 3);
    const QString file = exportOf(source);
    QVERIFY(!file.isEmpty());

    const QString target = newDatabase(QStringLiteral("target"), postgres);
    EMapImportReport report;
    QString error;
    // The fourth argument is the dry run, here off. Replace into a database that holds nothing yet
    // must rebuild the source exactly, with nothing to remove.
    QVERIFY2(EMapConfigExchange::importFrom(target, file, Mode::Replace, false, &report, &error),
             qPrintable(error));
    QCOMPARE(fullSnapshot(target), fullSnapshot(source));
    QCOMPARE(channelList(target), channelList(source));
    QVERIFY(report.removed.isEmpty());
    // Each stored node is expected in the report as added, so a node that was imported but not
    // reported fails here even if the snapshots agree.
    QCOMPARE(report.added.size(), SaveFixture::storedTree(source).size());

    // The pictures, byte for byte, at the paths the maps name.
    EMapTree a;
    a.setDatabasePath(source);
    EMapTree b;
    b.setDatabasePath(target);
    QVERIFY(a.create() && b.create());
    int pictures = 0;
    // Goes through the target and looks each node up in the source by GUID. The snapshots were
    // compared before, so the node is known to exist there.
    for (const EMapTreeNode* node : SaveFixture::allNodes(b)) {
        if (node->imagePath().isEmpty())
            continue;
        QFile got(node->picturePath());
        QFile want(a.findNode(node->guid(), EMapTreeNode::GuidRole, nullptr)->picturePath());
        QVERIFY2(got.open(QIODevice::ReadOnly), qPrintable(got.fileName()));
        QVERIFY(want.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), want.readAll());
        ++pictures;
    }
    // Makes sure the loop has compared something: if the maps had lost their picture paths, it
    // would skip them all and pass.
    QVERIFY(pictures > 10);

    // A second import of the same file changes nothing.
    EMapImportReport again;
    // A dry run in merge mode lists what would be changed. Empty lists show that stored values,
    // pictures and channels are recognised as equal to those in the file.
    QVERIFY2(EMapConfigExchange::importFrom(target, file, Mode::Merge, true, &again, &error),
             qPrintable(error));
    QVERIFY(again.added.isEmpty() && again.changed.isEmpty() && again.removed.isEmpty());
    QVERIFY(again.pictures.isEmpty() && again.channels.isEmpty());
}

void tst_EMapConfigExchange::mergeAndReplace_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("merge") << int(Mode::Merge);
    QTest::newRow("replace") << int(Mode::Replace);
}

void tst_EMapConfigExchange::mergeAndReplace()
{
    QFETCH(int, mode);
    // The file holds site 0 renamed; the target holds the original sites and a map of its own.
    const QString source = newDatabase(QStringLiteral("source"), false);
    seed(source, 1);
    {
        // The tree lives in a block of its own so that it is closed before the database is
        // exported.
        EMapTree tree;
        tree.setDatabasePath(source);
        QVERIFY(tree.create());
        tree.findNode(QStringLiteral("site-0"), EMapTreeNode::GuidRole, nullptr)
            ->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Renamed"));
        QVERIFY(tree.saveToDatabase());
    }
    const QString file = exportOf(source);
    const QString target = newDatabase(QStringLiteral("target"), false);
    seed(target, 1);
    // Added after seeding and absent from the file, this map is the only thing on which the two
    // modes differ.
    addOwnMap(target, PZ_EMAP_CUSTOMIZED);
    EMapImportReport report;
    QString error;
    // The target already holds site-0 under its old name, so the import has to match it by GUID
    // and update it in place in either mode.
    QVERIFY2(EMapConfigExchange::importFrom(target, file, Mode(mode), false, &report, &error),
             qPrintable(error));
    EMapTree tree;
    tree.setDatabasePath(target);
    QVERIFY(tree.create());
    QCOMPARE(tree.findNode(QStringLiteral("site-0"), EMapTreeNode::GuidRole, nullptr)->name(),
             QStringLiteral("Renamed"));
    const bool kept = tree.findNode(QStringLiteral("own"), EMapTreeNode::GuidRole, nullptr);
    QCOMPARE(kept, mode == int(Mode::Merge));
    // One entry only: maps and items that equal those in the file are not listed. The text shows
    // the new name and the GUID.
    QCOMPARE(report.changed, QStringList{QStringLiteral("map \"Renamed\" (site-0)")});
    QCOMPARE(report.removed.size(), mode == int(Mode::Merge) ? 0 : 1);
    // A site matched by name instead of GUID would turn up here as a new map.
    QVERIFY(report.added.isEmpty());
}

void tst_EMapConfigExchange::dryRunWritesNothing()
{
    const QString source = newDatabase(QStringLiteral("source"), false);
    seed(source, 1);
    const QString file = exportOf(source);
    const QString target = newDatabase(QStringLiteral("target"), false);
    addOwnMap(target, PZ_EMAP_GIS);
    // Contents and files are recorded separately, because a dry run could leave the database alone
    // and still copy pictures next to it.
    const QStringList before = SaveFixture::dumpDatabase(target);
    const auto filesBefore = filesBelow(QFileInfo(target).absolutePath());
    EMapImportReport report;
    QString error;
    // Replace is the mode with the most to do, including a removal, so it is the one worth running
    // dry.
    QVERIFY2(EMapConfigExchange::importFrom(target, file, Mode::Replace, true, &report, &error),
             qPrintable(error));
    QCOMPARE(report.removed, QStringList{QStringLiteral("map \"Own map\" (own)")});
    QCOMPARE(report.added.size(), SaveFixture::storedTree(source).size());
    QVERIFY(!report.pictures.isEmpty());
    QVERIFY(!report.channels.isEmpty());
    // The text form has a heading with the count and then one entry per line, set in by two
    // spaces.
    QVERIFY(report.text().contains(QLatin1String("Removed: 1\n  map \"Own map\" (own)")));
    QCOMPARE(SaveFixture::dumpDatabase(target), before);
    QCOMPARE(filesBelow(QFileInfo(target).absolutePath()), filesBefore);
}

void tst_EMapConfigExchange::importIsFollowedAsASave()
{
    const QString file = seededExport(1);
    const QString target = newDatabase(QStringLiteral("target"), false);
    // This tree is open on the target before the import starts and stands for a program that is
    // running while someone else imports.
    EMapTree shown;
    shown.setDatabasePath(target);
    QVERIFY(shown.create());
    const qint64 revision = shown.loadedRevision();
    QSignalSpy elsewhere(&shown, &EMapTree::changedElsewhere);
    QString error;
    // The report may be left out by passing null.
    QVERIFY2(EMapConfigExchange::importFrom(target, file, Mode::Merge, false, nullptr, &error),
             qPrintable(error));
    // The notice arrives through the event loop, which this macro keeps running while it waits,
    // for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere.count() >= 1, 20000);
    shown.giveupSaving();
    // The revision goes up by exactly one: the whole import counts as a single save, however many
    // nodes it brings.
    QCOMPARE(shown.loadedRevision(), revision + 1);
    QCOMPARE(SaveFixture::snapshot(shown).size(), shown.nodeCount());
    // The target was new and empty, so this many nodes can only have come from the import.
    QVERIFY(shown.nodeCount() > 10);
}

void tst_EMapConfigExchange::placements()
{
    const QString database = newDatabase(QStringLiteral("db"), false);
    seed(database, 1);
    // Channels the list knows, one of them already on site 0.
    const QString onSite = QStringLiteral("id-site-0-cam-0");
    const QString csv = _dir->filePath(QStringLiteral("survey.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte order mark, as spreadsheets write it, and has a quoted
    // name with a comma in it. The first row names its map by GUID, the second by name. The first
    // gives a plan position in columns four and five, the second longitude and latitude in the two
    // after them.
    f.write("\xEF\xBB\xBF" + EMapPlacements::header() +
            "site-0,id-site-0-cam-0,\"Gate, north\",10.5,-20,,,90,60,30\n"
            "Site 1,id-hot-0-0-cam-1,,,,113.5,23.25,,,\n");
    // Closed before the import so that the buffered rows are really in the file when it is read.
    f.close();
    EMapImportReport report;
    QString error;
    QVERIFY2(EMapConfigExchange::importFrom(database, csv, Mode::Merge, false, &report, &error),
             qPrintable(error));
    // The channel already on site-0 is moved and counts as changed; the other one is not yet on
    // Site 1 and counts as added. Items the file does not mention are left alone, so nothing is
    // removed.
    QCOMPARE(report.changed.size(), 1);
    QCOMPARE(report.added.size(), 1);
    QVERIFY(report.removed.isEmpty());
    EMapTree tree;
    tree.setDatabasePath(database);
    QVERIFY(tree.create());
    EMapTreeNode* site0 = tree.findNode(QStringLiteral("site-0"), EMapTreeNode::GuidRole, nullptr);
    // Searched below site-0, because the same channel may be placed on more than one map.
    EMapTreeNode* moved = tree.findNode(onSite, EMapTreeNode::ChannelIdRole, site0);
    QVERIFY(moved);
    QCOMPARE(moved->position(), QPointF(10.5, -20));
    QCOMPARE(moved->name(), QStringLiteral("Gate, north"));
    // The last three columns are direction, angle and range, in this order.
    QCOMPARE(moved->fieldOfView(), (EMapFieldOfView{90, 60, 30}));
    EMapTreeNode* gis = tree.findNode(QStringLiteral("site-1"), EMapTreeNode::GuidRole, nullptr);
    EMapTreeNode* added =
        tree.findNode(QStringLiteral("id-hot-0-0-cam-1"), EMapTreeNode::ChannelIdRole, gis);
    QVERIFY(added);
    QCOMPARE(added->position(), QPointF(113.5, 23.25));
    // A newly placed channel goes behind the existing children of its map.
    QCOMPARE(added->row(), gis->childs().size() - 1);
    // The three columns were empty and the item is new, so it gets the default field of view. An
    // existing camera would keep its own, as placementsClampFieldsOfView() checks.
    QCOMPARE(added->fieldOfView(), EMapFieldOfView());

    // The export's own CSV places everything where it already is.
    const QString file = exportOf(database);
    EMapConfig config;
    QVERIFY2(EMapConfigFile::read(file, &config, &error), qPrintable(error));
    QVector<EMapPlacement> parsed;
    // The text made from the export is read back by the import's own parser, and one placement
    // must come out for each item of the configuration.
    QVERIFY2(EMapPlacements::fromCsv(EMapPlacements::toCsv(config), csv, &parsed, &error),
             qPrintable(error));
    QCOMPARE(parsed.size(), config.items.size());
    QVERIFY(EMapPlacements::geoJson(config).contains("id-hot-0-0-cam-1"));
}

// The manifest carries the cameras' fields of view and the maps' switch as version 2, and
// stays version 1 (which older readers take) while nothing uses them; values past the limits
// are clamped when read.
void tst_EMapConfigExchange::fieldsOfViewCarried()
{
    // Built by hand with one map, one item and its channel, so that the manifest can be tested
    // without a database or a zip.
    EMapConfig config;
    EMapStoreMapRow map;
    map.guid = QStringLiteral("m1");
    map.kind = EMapTreeNode::KindCustomizedMap;
    config.maps.append(map);
    EMapStoreItemRow item;
    item.guid = QStringLiteral("i1");
    item.mapGuid = map.guid;
    item.kind = EMapTreeNode::KindChannel;
    item.channelId = QStringLiteral("c1");
    config.items.append(item);
    config.channels.append(
        {QStringLiteral("c1"), QString(), QString(), QString(), QString(), QString()});
    const auto versionOf = [](const QByteArray& json) {
        return QJsonDocument::fromJson(json).object().value("version").toInt();
    };
    QByteArray json = EMapConfigFile::toManifest(config);
    // Both the field of view and the map's switch still have their defaults here, so neither may
    // raise the version or leave a trace in the text.
    QCOMPARE(versionOf(json), 1);
    QVERIFY(!json.contains("\"fov\""));

    config.items[0].fov = EMapFieldOfView{123.456789, 45.5, 2500.25};
    config.maps[0].fovShown = true;
    json = EMapConfigFile::toManifest(config);
    // The same configuration with the two values set must now announce the version that knows
    // them.
    QCOMPARE(versionOf(json), EMapConfig::FieldsOfViewVersion);
    EMapConfig back;
    QString error;
    QVERIFY2(EMapConfigFile::fromManifest(json, QStringLiteral("f.zip"), &back, &error),
             qPrintable(error));
    QCOMPARE(back.items.at(0).fov, config.items.at(0).fov);
    QVERIFY(back.maps.at(0).fovShown);

    // Past the limits: clamped, not refused.
    QJsonObject root = QJsonDocument::fromJson(json).object();
    QJsonArray items = root.value("items").toArray();
    // Qt's JSON objects and arrays are values, so this is a copy. A change to it has to be put
    // back into the array and the array into the root before it shows in the document.
    QJsonObject first = items.at(0).toObject();
    first["fov"] = QJsonArray{-90, 0, 1e12};
    items[0] = first;
    root["items"] = items;
    QVERIFY2(EMapConfigFile::fromManifest(QJsonDocument(root).toJson(), QStringLiteral("f.zip"),
                                          &back, &error),
             qPrintable(error));
    // The direction wraps round, -90 becoming 270, while the other two are held at their limits:
    // an angle of 0 becomes 1 and a range of 1e12 becomes 100000.
    QCOMPARE(back.items.at(0).fov, (EMapFieldOfView{270, 1, 100000}));
    // Not numbers: refused with the field named.
    first["fov"] = QJsonArray{"north", 60, 100};
    items[0] = first;
    root["items"] = items;
    // Limits are applied only to numbers. Text in the array makes the whole manifest fail, and the
    // error has to name the field.
    QVERIFY(!EMapConfigFile::fromManifest(QJsonDocument(root).toJson(), QStringLiteral("f.zip"),
                                          &back, &error));
    QVERIFY2(error.contains(QStringLiteral("\"fov\"")), qPrintable(error));
}

void tst_EMapConfigExchange::placementsClampFieldsOfView()
{
    const QString database = newDatabase(QStringLiteral("db"), false);
    seed(database, 1);
    // Fields left empty keep what the camera has.
    EMapFieldOfView kept;
    {
        EMapTree before;
        before.setDatabasePath(database);
        QVERIFY(before.create());
        const EMapTreeNode* camera = before.findNode(
            QStringLiteral("id-site-0-cam-1"), EMapTreeNode::ChannelIdRole,
            before.findNode(QStringLiteral("site-0"), EMapTreeNode::GuidRole, nullptr));
        QVERIFY(camera);
        // Copied before the block ends, because the node goes away with its tree. The block also
        // closes the database ahead of the import.
        kept = camera->fieldOfView();
    }
    const QString csv = _dir->filePath(QStringLiteral("survey.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first row gives all three values of the field of view, each unusable as it stands; the
    // second leaves direction and angle empty and gives only a range that is far too large.
    f.write(EMapPlacements::header() + "site-0,id-site-0-cam-0,,1,2,,,-30,720,nan\n"
                                       "site-0,id-site-0-cam-1,,3,4,,,,,5e9\n");
    f.close();
    EMapImportReport report;
    QString error;
    QVERIFY2(EMapConfigExchange::importFrom(database, csv, Mode::Merge, false, &report, &error),
             qPrintable(error));
    EMapTree tree;
    tree.setDatabasePath(database);
    QVERIFY(tree.create());
    EMapTreeNode* site0 = tree.findNode(QStringLiteral("site-0"), EMapTreeNode::GuidRole, nullptr);
    EMapTreeNode* first =
        tree.findNode(QStringLiteral("id-site-0-cam-0"), EMapTreeNode::ChannelIdRole, site0);
    EMapTreeNode* second =
        tree.findNode(QStringLiteral("id-site-0-cam-1"), EMapTreeNode::ChannelIdRole, site0);
    QVERIFY(first && second);
    // -30 wraps to 330, 720 is cut to 360, and "nan" gives the default range, since there is no
    // limit to which it could be brought.
    QCOMPARE(first->fieldOfView(), (EMapFieldOfView{330, 360, EMapFieldOfView::DefaultRange}));
    // Empty columns leave the seeded direction and angle untouched, and 5e9 is cut to the largest
    // range allowed.
    QCOMPARE(second->fieldOfView(),
             (EMapFieldOfView{kept.direction, kept.angle, EMapFieldOfView::MaxRange}));
    // Written back by the export's CSV.
    const QString file = exportOf(database);
    EMapConfig config;
    QVERIFY2(EMapConfigFile::read(file, &config, &error), qPrintable(error));
    // The clamped values are the stored ones, so the export writes 330, 360 and the default range
    // of 100, and ends the line with a carriage return and a line feed.
    QVERIFY2(EMapPlacements::toCsv(config).contains(",330,360,100\r\n"),
             EMapPlacements::toCsv(config).constData());
}

// Texts with every character JSON escapes, and doubles that print long, read back the same.
void tst_EMapConfigExchange::manifestKeepsEveryValue()
{
    EMapConfig config;
    EMapStoreMapRow map;
    map.guid = QStringLiteral("{m-1}");
    map.kind = EMapTreeNode::KindCustomizedMap;
    // Holds a quote, a backslash, a line break, a tab, two control characters, a slash, two
    // Chinese characters and one character that takes two UTF-16 units, which must not be split or
    // replaced.
    map.name = QStringLiteral("a\"b\\c\n\t\x01\x1f/\u4e2d\u6587 \U0001F600");
    map.description = QString(QChar(0x7f)) + QStringLiteral("\r");
    // Neither 0.1 nor a third has an exact binary form, so a manifest that wrote too few digits
    // would bring back a neighbouring value.
    map.posX = 0.1;
    map.posY = -1.0 / 3.0;
    map.centerLng = 1e-300;
    map.centerLat = -0.0;
    map.zoom = -7;
    // The largest value of a 32-bit int: it comes back wrong if it passes through a type with
    // fewer digits, such as float.
    map.order = 2147483647;
    map.planRect = QRectF(-512.125, 1e5 / 3, 1024, 768.5);
    config.maps.append(map);
    config.channels.append({QStringLiteral("c\"1"), QStringLiteral("x"), QString(), QString(),
                            QStringLiteral("rtsp://u:p@h/a?b=1&c=\"2\""), QString()});
    EMapConfig back;
    QString error;
    const QByteArray json = EMapConfigFile::toManifest(config);
    QVERIFY2(EMapConfigFile::fromManifest(json, QStringLiteral("f"), &back, &error),
             qPrintable(error + QString::fromUtf8(json)));
    QCOMPARE(back.maps.size(), 1);
    const EMapStoreMapRow& got = back.maps.first();
    QCOMPARE(got.name, map.name);
    QCOMPARE(got.description, map.description);
    // QCOMPARE allows two doubles a small tolerance. Turned into text by number(), they are
    // compared as strings instead.
    QCOMPARE(SaveFixture::number(got.posX), SaveFixture::number(map.posX));
    QCOMPARE(SaveFixture::number(got.posY), SaveFixture::number(map.posY));
    QCOMPARE(SaveFixture::number(got.centerLng), SaveFixture::number(map.centerLng));
    QCOMPARE(got.zoom, map.zoom);
    QCOMPARE(got.order, map.order);
    QCOMPARE(got.planRect, map.planRect);
    QCOMPARE(back.channels.first().id, config.channels.first().id);
    QCOMPARE(back.channels.first().streamUrl, config.channels.first().streamUrl);
}

void tst_EMapConfigExchange::hostileFiles_data()
{
    // Filled for the rows that build a zip and empty for the others, where raw holds the bytes of
    // the file.
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("raw");  // a file that is not a zip, else empty
    QTest::addColumn<QString>("suffix");  // of the file name
    QTest::addColumn<QString>("message"); // part of the error

    // A valid manifest with one map holding one item, and what each case changes in it.
    const auto manifest = [](const std::function<void(QJsonObject&)>& change) {
        // The manifest is valid as it stands, so a row that changes one thing fails for that thing
        // alone. The picture entry named here is the one the zip lambda below adds.
        QJsonObject map{{"guid", "m1"},
                        {"kind", 2},
                        {"name", "Plan"},
                        {"imagePath", "p.png"},
                        {"picture", "pictures/1-p.png"}};
        QJsonObject item{{"guid", "i1"}, {"map", "m1"}, {"kind", 6}, {"channel", "c1"}};
        QJsonObject root{{"format", "zn-emap-configuration"},
                         {"version", 1},
                         {"maps", QJsonArray{map}},
                         {"items", QJsonArray{item}},
                         {"channels", QJsonArray{QJsonObject{{"id", "c1"}}}}};
        change(root);
        return QJsonDocument(root).toJson();
    };
    // Replaces the list of maps as a whole and leaves the item, which still belongs to m1. Rows
    // that use it expect the error about the map to be the one reported.
    const auto withMaps = [](QJsonObject& root, const QJsonArray& maps) { root["maps"] = maps; };
    const QByteArray picture = pictureBytes(1);
    const auto zip = [&](const QByteArray& json) {
        return Entries{{"manifest.json", json}, {"pictures/1-p.png", picture}};
    };
    const QByteArray good = manifest([](QJsonObject&) {});
    // 32 MiB of zeros shrink to very little in the archive, so the file is small and only the size
    // after unpacking shows that the entry is too large.
    const QByteArray zeros(32 << 20, '\0');

    QTest::newRow("dot-dot") << (zip(good) << qMakePair(QString("../evil.png"), picture))
                             << QByteArray() << "zip"
                             << "entry \"../evil.png\": unsafe path";
    QTest::newRow("absolute") << (zip(good) << qMakePair(QString("/tmp/evil.png"), picture))
                              << QByteArray() << "zip"
                              << "entry \"/tmp/evil.png\": unsafe path";
    // The entry is not named in the manifest, so its size has to be noticed when the archive's
    // entries are gone through and not only when a picture is fetched.
    QTest::newRow("bomb") << (zip(good) << qMakePair(QString("pictures/zeros.png"), zeros))
                          << QByteArray() << "zip"
                          << "entry \"pictures/zeros.png\": too large";
    QTest::newRow("not a zip") << Entries() << QByteArray("hello") << "zip"
                               << "is not a map configuration file";
    QTest::newRow("no manifest") << Entries{{"x.txt", "x"}} << QByteArray() << "zip"
                                 << "has no manifest.json";
    // The expected text stops before the byte offset, so the test does not depend on where exactly
    // the parser gives up.
    QTest::newRow("broken json") << zip("{\"format\": ") << QByteArray() << "zip"
                                 << "entry manifest.json: not valid JSON at byte";
    // Built from the constant and not from a fixed number, so the row still means a version one
    // too high after the format has moved on.
    QTest::newRow("newer version")
        << zip(manifest([](QJsonObject& r) { r["version"] = EMapConfig::ManifestVersion + 1; }))
        << QByteArray() << "zip"
        << QStringLiteral("newer version of the program (manifest version %1")
               .arg(EMapConfig::ManifestVersion + 1);
    // The item takes the GUID of the map: maps and items share one set of GUIDs, and a repeat
    // across the two lists is refused as well.
    QTest::newRow("duplicate guid") << zip(manifest([&](QJsonObject& r) {
        QJsonObject item = r["items"].toArray().at(0).toObject();
        item["guid"] = "m1";
        r["items"] = QJsonArray{item};
    })) << QByteArray() << "zip"
                                    << "item 1: the GUID m1 is used twice";
    QTest::newRow("malformed guid") << zip(manifest([&](QJsonObject& r) {
        withMaps(r, QJsonArray{QJsonObject{{"guid", "a b/.."}, {"kind", 2}}});
    })) << QByteArray() << "zip"
                                    << "map 1 has a malformed GUID \"a b/..\"";
    QTest::newRow("wrong type") << zip(manifest([&](QJsonObject& r) {
        withMaps(r, QJsonArray{QJsonObject{{"guid", "m1"}, {"kind", 2}, {"name", 5}}});
    })) << QByteArray() << "zip"
                                << "map 1: the field \"name\"";
    // The item's channel is looked for in the file and then in the database. Here the file lists
    // none, and the seeded database does not know "c1".
    QTest::newRow("unknown channel")
        << zip(manifest([](QJsonObject& r) { r["channels"] = QJsonArray(); })) << QByteArray()
        << "zip"
        << "item i1 names the channel \"c1\", which neither the file nor the database";
    // Each map is the parent of the other, so both parents exist and a check for missing parents
    // finds nothing; only following the chain shows that it does not end.
    QTest::newRow("cycle") << zip(manifest([&](QJsonObject& r) {
        withMaps(r, QJsonArray{QJsonObject{{"guid", "m1"}, {"kind", 2}, {"parent", "m2"}},
                               QJsonObject{{"guid", "m2"}, {"kind", 4}, {"parent", "m1"}}});
    })) << QByteArray() << "zip"
                           << "form a loop";
    QTest::newRow("missing picture") << Entries{{"manifest.json", good}} << QByteArray() << "zip"
                                     << "the picture \"pictures/1-p.png\" of map m1 is missing";
    const QByteArray head = EMapPlacements::header();
    QTest::newRow("csv columns") << Entries() << QByteArray("map,channel\nsite-0,c\n") << "csv"
                                 << "line 1: the columns must be";
    QTest::newRow("csv column count") << Entries() << head + "site-0,c,n,1,2\n"
                                      << "csv"
                                      << "line 2: 5 columns instead of 10";
    // The quote opens before the c, so the commas after it are text and the field runs on to the
    // end of the file. The error names the line where the quote was opened.
    QTest::newRow("csv open quote") << Entries() << head + "site-0,\"c,n,1,2,,,,,\n"
                                    << "csv"
                                    << "line 2: a quote is never closed";
    QTest::newRow("csv stray quote") << Entries() << head + "site-0,c\"d,n,1,2,,,,,\n"
                                     << "csv"
                                     << "line 2: a quote inside a field";
    QTest::newRow("csv latin-1") << Entries()
                                 << head + "site-0,id-site-0-cam-0,ok,1,2,,,,,\nsite-0,"
                                           "id-site-0-cam-1,Caf\xE9,1,2,,,,,\n"
                                 << "csv"
                                 << "line 3: the text is not UTF-8";
    // The word stands in the fifth column; the message names that column, "y", and not the text
    // found in it.
    QTest::newRow("csv number") << Entries() << head + "site-0,id-site-0-cam-0,n,1,two,,,,,\n"
                                << "csv"
                                << "line 2: \"y\" is not a number";
    QTest::newRow("csv unknown channel") << Entries() << head + "site-0,nope,n,1,2,,,,,\n"
                                         << "csv"
                                         << "line 2: unknown channel \"nope\"";
    QTest::newRow("csv no map") << Entries() << head + "Nowhere,id-site-0-cam-0,n,1,2,,,,,\n"
                                << "csv"
                                << "line 2: no map \"Nowhere\"";
}

void tst_EMapConfigExchange::hostileFiles()
{
    QFETCH(Entries, entries);
    QFETCH(QByteArray, raw);
    QFETCH(QString, suffix);
    QFETCH(QString, message);
    // The database lies one folder deeper than the imported file, so something unpacked to "../"
    // still lands below the test folder, where filesBelow() finds it.
    const QString database = newDatabase(QStringLiteral("db/inner"), false);
    seed(database, 1);
    const QString file = _dir->filePath(QStringLiteral("db/hostile.") + suffix);
    if (raw.isEmpty()) {
        QVERIFY(makeZip(file, entries));
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(raw);
    }
    const QStringList before = SaveFixture::dumpDatabase(database);
    // Taken after the file to import was written, so that the file itself is not counted as new.
    const auto filesBefore = filesBelow(_dir->path());
    EMapImportReport report;
    QString error;
    // Replace without a dry run is the mode that could do the most damage: a file refused too late
    // would already have removed the seeded sites.
    QVERIFY(!EMapConfigExchange::importFrom(database, file, Mode::Replace, false, &report, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The error has to name the file besides the reason, so that a user who imports several knows
    // which one was refused.
    QVERIFY2(error.contains(file), qPrintable(error));
    QCOMPARE(SaveFixture::dumpDatabase(database), before);
    QCOMPARE(filesBelow(_dir->path()), filesBefore);
    // A refused file must not leave a report that speaks of nodes added or removed.
    QVERIFY(report.added.isEmpty() && report.removed.isEmpty());
}

QTEST_MAIN(tst_EMapConfigExchange)
#include "tst_emapconfigexchange.moc"
