// Tests of the skin: the rendered images, the 4K switch, fixed sizes and the style sheet.
#include <paramsmgr.h>
#include <skinmgr.h>
#include <znlogic.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

// Runs the skin manager through its public calls and checks pixmaps, paths, widget sizes and the
// style sheet that come back. A test sets overrides in the parameter manager, calls reload() so
// that the skin manager takes them up, and only then asks for results. init() and cleanup() run
// around each test function and each data row, so tests start from the 1x skin whatever ran
// before. Some tests read the skin rendered beside the binary; others point skin/path at a
// temporary folder, where they write PNG files of their own or rely on something being absent.
class tst_SkinMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutSettings();
    void renderedImageHasSvgSize_data();
    void renderedImageHasSvgSize();
    void fourKDoublesImagesAndFixedSizes_data();
    void fourKDoublesImagesAndFixedSizes();
    void sizeArgumentScales();
    void stripFrames_data();
    void stripFrames();
    void reloadForgetsCachedPixmaps();
    void missingFileIsNull();
    void styleSheetImagesExist_data();
    void styleSheetImagesExist();
    void styleSheetDrawsSkinImages();
    void fourKStyleSheetDoublesPixelSizes();

private:
    // A strip of count frames, frame i filled with colour i, each frameWidth x height.
    static bool writeStrip(const QString& path, const QList<QColor>& colours, int frameWidth,
                           int height);

    // Lives as long as the test object, so files written by one test or data row are still there
    // for the next. missingFileIsNull() relies on no test putting a style sheet in it.
    QTemporaryDir _dir;
};

// Qt Test calls this once, before the first init(), so the environment variable is set before any
// function of this class calls znParamsMgr().
void tst_SkinMgr::initTestCase()
{
    // Must come first: filePath() of an invalid temporary directory is empty, and the settings
    // path below is built from it.
    QVERIFY(_dir.isValid());
    // A settings file of the test's own, so the user's skin settings do not leak in.
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    // A failure here makes Qt Test skip the test functions, so a skin that was not built shows up
    // as this one message instead of many missing images.
    QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/skin/default/style.qss")),
             "the skin is not rendered beside the test binary (build target ZnSkin)");
}

void tst_SkinMgr::init()
{
    znParamsMgr()->clearOverrides();
    // The offscreen screen is small; pin the default skin unless a test asks for 4K.
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), false);
    // Comes after the overrides, here and in the tests: images and style sheet loaded earlier
    // would otherwise stay in use.
    znSkinMgr()->reload();
}

// Also runs when a QVERIFY has left the test early, so the overrides of a failed test do not reach
// the next one.
void tst_SkinMgr::cleanup()
{
    znParamsMgr()->clearOverrides();
    znSkinMgr()->reload();
}

// Frame i covers the columns from i * frameWidth up to, but not including, (i + 1) * frameWidth.
// Three colours at width 10 give an image 30 wide with the second colour in columns 10 to 19. The
// folder of path must exist already; save() does not create it, and the result is then false.
bool tst_SkinMgr::writeStrip(const QString& path, const QList<QColor>& colours, int frameWidth,
                             int height)
{
    QImage image(frameWidth * int(colours.size()), height, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < colours.size(); ++i)
        painter.fillRect(i * frameWidth, 0, frameWidth, height, colours.at(i));
    // Painting has to be finished before the image is saved, while the painter is still in scope.
    painter.end();
    return image.save(path, "PNG");
}

void tst_SkinMgr::defaultsWithoutSettings()
{
    // Unset, the 4K flag follows the primary screen (the offscreen one is far narrower).
    znParamsMgr()->clearOverrides();
    // Needed to drop the pinned 1x setting that init() has just loaded.
    znSkinMgr()->reload();
    QVERIFY(QGuiApplication::primaryScreen());
    // The limit is inclusive: a screen exactly 3840 wide counts as 4K, one of 3839 does not.
    QCOMPARE(znSkinMgr()->b4kScreen(),
             QGuiApplication::primaryScreen()->geometry().width() >= 3840);

    const QString root = QCoreApplication::applicationDirPath() + QStringLiteral("/skin/");
    QCOMPARE(znSkinMgr()->skinRootPath(), root);
    QCOMPARE(znSkinMgr()->imagesFilePath(), root + QStringLiteral("default/images/"));

    // The path is given without a trailing slash; the skin manager has to add it, since file names
    // are appended directly to these paths.
    znParamsMgr()->setOverride(QStringLiteral("skin/path"), _dir.path());
    znSkinMgr()->reload();
    QCOMPARE(znSkinMgr()->skinRootPath(), _dir.path() + QLatin1Char('/'));
    QVERIFY(znSkinMgr()->imagesFilePath().endsWith(QLatin1Char('/')));
}

void tst_SkinMgr::renderedImageHasSvgSize_data()
{
    // The sizes are the width/height of the SVG sources: the 1x pixels of the layouts.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("tab icon") << "MainFrame"
                              << "emap.png" << QSize(24, 24);
    QTest::newRow("map marker") << "EMap"
                                << "hot-region.png" << QSize(25, 25);
    QTest::newRow("tool button") << "EMap"
                                 << "preview-hover.png" << QSize(30, 30);
    QTest::newRow("wide button") << "EMap"
                                 << "add-map.png" << QSize(180, 30);
    QTest::newRow("compass") << "EMap"
                             << "compass.png" << QSize(86, 86);
    QTest::newRow("slider groove") << "EMap"
                                   << "slider-groove.png" << QSize(8, 110);
    QTest::newRow("branch") << "Common"
                            << "branch-open.png" << QSize(10, 10);
}

void tst_SkinMgr::renderedImageHasSvgSize()
{
    QFETCH(QString, group);
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QPixmap pixmap = znSkinMgr()->getPixmap(group, file);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), size);
    // Something was drawn: not a fully transparent image.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Both loop conditions test the flag, so the search ends at the first pixel that is not fully
    // transparent.
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(drawn);
}

void tst_SkinMgr::fourKDoublesImagesAndFixedSizes_data()
{
    QTest::addColumn<bool>("fourK");
    QTest::addColumn<int>("factor");
    QTest::newRow("default") << false << 1;
    QTest::newRow("4k") << true << 2;
}

void tst_SkinMgr::fourKDoublesImagesAndFixedSizes()
{
    QFETCH(bool, fourK);
    QFETCH(int, factor);
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), fourK);
    znSkinMgr()->reload();

    QCOMPARE(znSkinMgr()->b4kScreen(), fourK);
    QCOMPARE(znSkinMgr()->scale(), factor);
    QVERIFY(znSkinMgr()->imagesFilePath().endsWith(fourK ? QStringLiteral("/4k/images/")
                                                         : QStringLiteral("/default/images/")));
    QCOMPARE(znSkinMgr()->getPixmap(QStringLiteral("MainFrame"), QStringLiteral("emap.png")).size(),
             QSize(24, 24) * factor);

    // A fixed size in Qt is a minimum equal to the maximum, so both are compared. With factor 2, a
    // height of 30 must give 60 for each.
    QWidget widget;
    ZnLogic::setMyFixedHeight(&widget, 30);
    QCOMPARE(widget.minimumHeight(), 30 * factor);
    QCOMPARE(widget.maximumHeight(), 30 * factor);
    ZnLogic::setMyFixedWidth(&widget, 180);
    QCOMPARE(widget.minimumWidth(), 180 * factor);
    QCOMPARE(widget.maximumWidth(), 180 * factor);
    // Width and height differ so that swapping them would be noticed: 35 x 27 becomes 70 x 54 in
    // 4K.
    ZnLogic::setMyFixedSize(&widget, 35, 27);
    QCOMPARE(widget.minimumSize(), QSize(35, 27) * factor);
    QCOMPARE(widget.maximumSize(), QSize(35, 27) * factor);

    // A widget not created yet is skipped rather than crashing the caller.
    ZnLogic::setMyFixedHeight(nullptr, 30);
    ZnLogic::setMyFixedWidth(nullptr, 30);
    ZnLogic::setMyFixedSize(nullptr, 30, 30);
}

void tst_SkinMgr::sizeArgumentScales()
{
    const QPixmap natural =
        znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("channel.png"));
    QCOMPARE(natural.size(), QSize(25, 25));
    // The aspect ratio is not kept.
    const QPixmap scaled = znSkinMgr()->getPixmap(QStringLiteral("EMap"),
                                                  QStringLiteral("channel.png"), QSize(50, 20));
    // Fitting the square 25 x 25 image into 50 x 20 with its ratio kept would have given 20 x 20.
    QCOMPARE(scaled.size(), QSize(50, 20));
    // The cache is keyed by size too: the natural size still comes back natural.
    QCOMPARE(znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("channel.png")).size(),
             QSize(25, 25));
}

void tst_SkinMgr::stripFrames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QColor>("expectedColour"); // invalid: a null pixmap

    // With neither index nor count the image comes back uncut. The expected colour is that of its
    // left edge only; stripFrames() expects blue at the right edge.
    QTest::newRow("whole strip") << -1 << -1 << QSize() << QSize(30, 10) << QColor(Qt::red);
    QTest::newRow("first") << 0 << 3 << QSize() << QSize(10, 10) << QColor(Qt::red);
    QTest::newRow("middle") << 1 << 3 << QSize() << QSize(10, 10) << QColor(Qt::green);
    QTest::newRow("last") << 2 << 3 << QSize() << QSize(10, 10) << QColor(Qt::blue);
    // The frame is cut from the strip and brought to the requested size, so all of the 40 x 20
    // result must be blue.
    QTest::newRow("last scaled") << 2 << 3 << QSize(40, 20) << QSize(40, 20) << QColor(Qt::blue);
    // Valid indexes for three frames are 0 to 2. An index outside them, including -1 when a count
    // is given, must yield a null pixmap, not the nearest frame or the whole strip.
    QTest::newRow("past the end") << 3 << 3 << QSize() << QSize() << QColor();
    QTest::newRow("no index") << -1 << 3 << QSize() << QSize() << QColor();
}

void tst_SkinMgr::stripFrames()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QSize, size);
    QFETCH(QSize, expectedSize);
    QFETCH(QColor, expectedColour);

    // mkpath() also succeeds when the folder exists, so every row can repeat this setup. The
    // "default" part matches the 1x skin that init() pins.
    QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("default/images/Test")));
    QVERIFY(writeStrip(_dir.filePath(QStringLiteral("default/images/Test/strip.png")),
                       {Qt::red, Qt::green, Qt::blue}, 10, 10));
    znParamsMgr()->setOverride(QStringLiteral("skin/path"), _dir.path());
    znSkinMgr()->reload();

    const QPixmap frame = znSkinMgr()->getPixmap(QStringLiteral("Test"),
                                                 QStringLiteral("strip.png"), size, index, count);
    // A null pixmap has no pixels to read, so these rows end here.
    if (!expectedColour.isValid()) {
        QVERIFY(frame.isNull());
        return;
    }
    QCOMPARE(frame.size(), expectedSize);
    const QImage image = frame.toImage();
    // Both edges: a frame cut at the wrong offset shows a neighbour's colour on one side.
    QCOMPARE(image.pixelColor(0, 0), expectedColour);
    // For the middle frame this reads pixel (9, 9), which must be green; for the whole strip it
    // reads (29, 9), inside the blue frame.
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1),
             count > 0 ? expectedColour : QColor(Qt::blue));
}

void tst_SkinMgr::reloadForgetsCachedPixmaps()
{
    QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("default/images/Test")));
    const QString path = _dir.filePath(QStringLiteral("default/images/Test/swap.png"));
    QVERIFY(writeStrip(path, {Qt::red}, 8, 8));
    znParamsMgr()->setOverride(QStringLiteral("skin/path"), _dir.path());
    znSkinMgr()->reload();

    const QPixmap first =
        znSkinMgr()->getPixmap(QStringLiteral("Test"), QStringLiteral("swap.png"));
    QCOMPARE(first.toImage().pixelColor(0, 0), QColor(Qt::red));

    // Replaces the file under the same name and size, so only the colour can tell which version
    // was loaded.
    QVERIFY(writeStrip(path, {Qt::green}, 8, 8));
    const QPixmap cached =
        znSkinMgr()->getPixmap(QStringLiteral("Test"), QStringLiteral("swap.png"));
    // Copies of one QPixmap share their cache key, so equal keys mean that the second call
    // returned the stored pixmap and did not read the green file.
    QCOMPARE(cached.cacheKey(), first.cacheKey());

    znSkinMgr()->reload();
    const QPixmap fresh =
        znSkinMgr()->getPixmap(QStringLiteral("Test"), QStringLiteral("swap.png"));
    QCOMPARE(fresh.toImage().pixelColor(0, 0), QColor(Qt::green));
}

void tst_SkinMgr::missingFileIsNull()
{
    QVERIFY(znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("no-such.png")).isNull());
    // The file name exists in another group, so this shows that the group is not ignored. The
    // requested size must not turn a missing image into a blank one of 10 x 10.
    QVERIFY(znSkinMgr()
                ->getPixmap(QStringLiteral("NoGroup"), QStringLiteral("emap.png"), QSize(10, 10))
                .isNull());
    // A skin folder without a style sheet gives an empty one rather than a stale one.
    znParamsMgr()->setOverride(QStringLiteral("skin/path"), _dir.path());
    // init() has just loaded the skin that has a style sheet, so an empty result means this reload
    // replaced it.
    znSkinMgr()->reload();
    QVERIFY(znSkinMgr()->styleSheet().isEmpty());
}

void tst_SkinMgr::styleSheetImagesExist_data()
{
    QTest::addColumn<bool>("fourK");
    QTest::newRow("default") << false;
    QTest::newRow("4k") << true;
}

void tst_SkinMgr::styleSheetImagesExist()
{
    QFETCH(bool, fourK);
    znParamsMgr()->setOverride(QStringLiteral("skin/4k"), fourK);
    znSkinMgr()->reload();

    const QString sheet = znSkinMgr()->styleSheet();
    QVERIFY(!sheet.isEmpty());
    // The sheet must come back with its relative image paths already replaced by full ones.
    QVERIFY(!sheet.contains(QStringLiteral("url(images/")));

    // Captures the path without surrounding blanks or double quotes: url("/skin/a.png") and url(
    // /skin/a.png ) both give /skin/a.png.
    static const QRegularExpression url(QStringLiteral("url\\(\\s*\"?([^\")]*)\"?\\s*\\)"));
    int count = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++count) {
        const QString file = it.next().captured(1);
        // In the 4K row this also catches an image still taken from the 1x folder, which would
        // exist and pass the next check.
        QVERIFY2(file.startsWith(znSkinMgr()->imagesFilePath()), qPrintable(file));
        QVERIFY2(QFileInfo::exists(file), qPrintable(file + QStringLiteral(" is missing")));
    }
    // Every url() was parsed, so none escaped the check above.
    QVERIFY(count > 0);
    // Compares with a plain text count: a url( that the expression could not match would make the
    // two numbers differ.
    QCOMPARE(count, int(sheet.count(QStringLiteral("url("))));
}

void tst_SkinMgr::styleSheetDrawsSkinImages()
{
    // The resolved url() form must be one Qt's style sheet parser accepts: a tool button
    // painted with the sheet shows the skin image, not a plain fill.
    QPushButton button;
    // Name and property are set before the sheet is applied, because Qt does not evaluate property
    // selectors again when a property changes later.
    button.setObjectName(QStringLiteral("deleteMapBtn"));
    button.setProperty("buttonType", QStringLiteral("typeToolBtn"));
    button.setStyleSheet(znSkinMgr()->styleSheet());
    // The button is never shown, so polishing is forced here; otherwise the size from the sheet
    // might not be in effect yet.
    button.ensurePolished();
    QCOMPARE(button.size(), QSize(30, 30));

    const QImage painted = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(30, 30, QImage::Format_RGB32);
    // Takes the background from the painted corner, so that half-transparent pixels of the image
    // blend with the same colour in both pictures.
    expected.fill(painted.pixelColor(0, 0));
    QPainter painter(&expected);
    painter.drawPixmap(
        0, 0, znSkinMgr()->getPixmap(QStringLiteral("EMap"), QStringLiteral("delete-map.png")));
    painter.end();
    // The red badge of the image, bottom right.
    QCOMPARE(painted.pixelColor(21, 21), expected.pixelColor(21, 21));
    // If the skin image were missing, both pictures could be the same plain fill and the
    // comparison above would pass; a badge that differs from the corner rules that out.
    QVERIFY(painted.pixelColor(21, 21) != painted.pixelColor(0, 0));
}

void tst_SkinMgr::fourKStyleSheetDoublesPixelSizes()
{
    // Being static, it can be used in the lambda below without being captured.
    static const QRegularExpression pixels(QStringLiteral("(\\d+)px"));
    const auto sizesOf = [](bool fourK) {
        znParamsMgr()->setOverride(QStringLiteral("skin/4k"), fourK);
        znSkinMgr()->reload();
        QList<int> sizes;
        const QString sheet = znSkinMgr()->styleSheet();
        // Collects the sizes in the order of the sheet, so the final comparison covers their
        // number and sequence too: 1px and 30px must become 2px and 60px.
        for (auto it = pixels.globalMatch(sheet); it.hasNext();)
            sizes.append(it.next().captured(1).toInt());
        return sizes;
    };
    const QList<int> normal = sizesOf(false);
    QList<int> doubled;
    for (int px : normal)
        doubled.append(px * 2);
    // Guards against an empty list, which would equal its doubled form and prove nothing.
    QVERIFY(normal.contains(30));
    QCOMPARE(sizesOf(true), doubled);
}

// Creates the application object before the test object; the widgets, the pixmaps and
// applicationDirPath() depend on it.
QTEST_MAIN(tst_SkinMgr)
#include "tst_skinmgr.moc"
