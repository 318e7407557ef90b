// The note over a picture map whose picture cannot be shown: what it says for each kind of
// bad file, that it goes when the picture is mended, and that no file blocks the window.
#include "../platform/znlogic/treefixture.h"

#include <customizemapview.h>
#include <mappicturenote.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <paramsmgr.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace TreeFixture;

class tst_MapPictureNote : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badPicture_data();
    void badPicture();
    void noteGoesWhenPictureMended();
    void noNoteWithoutPicture();

private:
    std::unique_ptr<TestSupport::TempDir> _dir;
    std::unique_ptr<CustomizeMapView> _view;
};

void tst_MapPictureNote::init()
{
    _dir = std::make_unique<TestSupport::TempDir>();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QVERIFY2(znEMapTree()->create(), qPrintable(znEMapTree()->lastError()));
    _view = std::make_unique<CustomizeMapView>();
    _view->init(ZN::TAB_NONE, ZN::STATE_PREVIEW, nullptr);
    _view->resize(1000, 600);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
}

void tst_MapPictureNote::cleanup()
{
    _view.reset();
    flushDeletes();
    znParamsMgr()->clearOverrides();
    _dir.reset();
}

void tst_MapPictureNote::badPicture_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("note");
    // %1 is the picture's path.
    QTest::newRow("missing") << "missing"
                             << "Picture not found: %1";
    QTest::newRow("not an image") << "text"
                                  << "Picture is not an image: %1";
    QTest::newRow("damaged") << "truncated"
                             << "Picture is damaged: %1";
    QTest::newRow("over the limit")
        << "overLimit"
        << "Picture too large: 2048×1024, the limit is 4 MB (setting map/pictureLimitMB)";
    QTest::newRow("a folder") << "folder"
                              << "Picture is not a regular file: %1";
    QTest::newRow("a FIFO") << "fifo"
                            << "Picture is not a regular file: %1";
}

void tst_MapPictureNote::badPicture()
{
    QFETCH(QString, kind);
    QFETCH(QString, note);
    QString path = _dir->filePath(QStringLiteral("plan.png"));
    if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(TestSupport::writePicture(path, 800, 600));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 3));
    } else if (kind == QLatin1String("overLimit")) {
        znParamsMgr()->setOverride(QStringLiteral("map/pictureLimitMB"), 4);
        QVERIFY(TestSupport::writePicture(path, 2048, 1024)); // 8 MB decoded
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    EMapTreeNode* map = addMap(*znEMapTree(), nullptr, QStringLiteral("Plan"), path);
    QVERIFY(addChannel(*znEMapTree(), map, QStringLiteral("cam-1"), QStringLiteral("Gate")));

    MapPictureNote* shown = _view->pictureNote();
    {
        // A read of the FIFO on the GUI thread would wait for a writer forever: the watchdog
        // plays one, so that the test fails instead of hanging.
        TestSupport::Watchdog watchdog(60000, [path] { TestSupport::unblockFifoReader(path); });
        _view->showMapNode(map);
        // The items are there at once, whatever becomes of the picture.
        QCOMPARE(_view->scene()->items().size(), 1);
        _view->graphicsView()->viewport()->repaint();
        QVERIFY2(!watchdog.fired(), "showing the map blocked on its picture");
        QTRY_VERIFY(!shown->isHidden());
        QVERIFY2(!watchdog.fired(), "the picture was read on the GUI thread");
    }
    QVERIFY(shown->isVisible());
    const QStringList lines = shown->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), note.contains(QLatin1String("%1")) ? note.arg(path) : note);
    // The second line says what to do.
    QVERIFY(lines.at(1).contains(QLatin1String("properties")));
    QVERIFY(_view->scene()->mapNode() == map);
    // Over the bottom of the map, inside it, and wider than its own text's longest word.
    QVERIFY(_view->rect().contains(shown->geometry()));
    QVERIFY(shown->geometry().bottom() > _view->height() * 3 / 4);
    QVERIFY(shown->width() > _view->width() / 4);
    // A note never takes the map's gestures.
    QVERIFY(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void tst_MapPictureNote::noteGoesWhenPictureMended()
{
    const QString path = _dir->filePath(QStringLiteral("later.png"));
    EMapTreeNode* map = addMap(*znEMapTree(), nullptr, QStringLiteral("Plan"), path);
    EMapTreeNode* other = addMap(*znEMapTree(), nullptr, QStringLiteral("Other"));
    _view->showMapNode(map);
    MapPictureNote* shown = _view->pictureNote();
    QTRY_VERIFY(!shown->isHidden());
    QCOMPARE(shown->text().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Picture not found: %1").arg(path));

    // Put back where it belongs: the next showing of the map finds it.
    QVERIFY(TestSupport::writePicture(path, 40, 30));
    _view->showMapNode(other);
    QVERIFY(shown->isHidden());
    _view->showMapNode(map);
    QTRY_VERIFY(!map->picture().isNull());
    QVERIFY(shown->isHidden());
    QVERIFY(QFile::remove(path));
    // A decoded picture stays, even when its file goes.
    _view->showMapNode(map);
    QVERIFY(!map->picture().isNull());
    QVERIFY(map->setData(EMapTreeNode::ImagePathRole, QString()));
    QVERIFY(map->setData(EMapTreeNode::ImagePathRole, path));
    QTRY_VERIFY(!shown->isHidden());

    // Put in place and chosen again in the map's properties: the note goes.
    QVERIFY(TestSupport::writePicture(_dir->filePath(QStringLiteral("plan.png")), 40, 30));
    QVERIFY(map->setData(EMapTreeNode::ImagePathRole, _dir->filePath(QStringLiteral("plan.png"))));
    QTRY_VERIFY(!map->picture().isNull());
    QVERIFY(shown->isHidden());

    // Another map without a picture: no note; the bad one again: the note again.
    QVERIFY(map->setData(EMapTreeNode::ImagePathRole, path));
    _view->showMapNode(other);
    QVERIFY(shown->isHidden());
    _view->showMapNode(map);
    QTRY_VERIFY(!shown->isHidden());
    // The map destroyed under the note (a reload, a deletion): the note goes.
    QVERIFY(znEMapTree()->deleteMapNode(map, false));
    flushDeletes();
    QVERIFY(shown->isHidden());
}

void tst_MapPictureNote::noNoteWithoutPicture()
{
    EMapTreeNode* map = addMap(*znEMapTree(), nullptr, QStringLiteral("Plan"));
    _view->showMapNode(map);
    QCOMPARE(int(map->pictureStatus().status), int(MapPicture::NoPicture));
    QVERIFY(_view->pictureNote()->isHidden());
}

QTEST_MAIN(tst_MapPictureNote)
#include "tst_mappicturenote.moc"
