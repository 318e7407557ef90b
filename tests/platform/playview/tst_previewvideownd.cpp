// The live-preview window: plays a real clip and a live RTSP camera over TCP and UDP, says in
// words why nothing plays, reconnects live sources that fail, stop or stall, loops files,
// and closes cleanly from any state, alone or as a popup.
#include "clipfixture.h"

#include <channeldirectory.h>
#include <paramsmgr.h>
#include <previewvideownd.h>
#include <rtsptestserver.h>
#include <testsupport.h>
#include <zntext.h>

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The tests compare these texts with the window's status character by character, so a change of
// wording there, even of the "…" character, has to be made here too.
const QString Connecting = QStringLiteral("Connecting…");
const QString Stopped = QStringLiteral("The video stopped; reconnecting…");
// Only the beginning of the text: the reason follows it and differs from case to case, so the
// tests use startsWith() with it.
const QString CannotPlay = QStringLiteral("Cannot play the video: ");
const QString Stalled = QStringLiteral("The video stalled; reconnecting…");
const QString NoVideo = QStringLiteral("No video arrived; reconnecting…");
// Comes after the reason, on a line of its own. With the default interval the whole text ends in
// "\nRetrying in 5 s…".
const QString RetryingIn = QStringLiteral("\nRetrying in ");

// Generous: the first frames of a pipeline can take a while on a loaded build machine.
constexpr int PlayTimeoutMs = 20000;

// Counts the valid frames of the clip's size that reach a window's video widget, and keeps
// the picture of the next one when asked.
class FrameCounter
{
public:
    // Connects to the sink that the video widget has now. Tests go on counting with the same
    // counter after the player was replaced, which works only while the widget keeps this sink.
    explicit FrameCounter(PreviewVideoWnd* wnd)
    {
        // _context is the receiver, so the connection ends with the counter. The tests declare the
        // counter after the window, so it dies first, and frames that arrive while the window is
        // torn down do not reach a dead object.
        QObject::connect(wnd->videoWidget()->videoSink(), &QVideoSink::videoFrameChanged, &_context,
                         [this](const QVideoFrame& frame) { onFrame(frame); });
    }

    // The next frame's picture goes to picture.
    void grabNext()
    {
        // Emptied first, so that a test can wait for picture to become non-null and knows that it
        // is a frame from after this call.
        picture = QImage();
        _grab = true;
    }

    // Never reset, not even when the channel changes. Tests that want new frames note the count
    // first and wait for that value plus some.
    int count = 0;
    // Since the last counted frame.
    QElapsedTimer sinceLast;
    QImage picture;

private:
    // Runs for each change of the sink's frame. Frames of another size are ignored, so the RTSP
    // test camera has to send 320 x 240 as well, or the RTSP tests would count nothing.
    void onFrame(const QVideoFrame& frame)
    {
        // A sink that is cleared reports an invalid frame, which must neither count nor restart
        // sinceLast.
        if (!frame.isValid() ||
            frame.size() != QSize(ClipFixture::ClipWidth, ClipFixture::ClipHeight))
            return;
        ++count;
        sinceLast.start();
        // Clears the request while reading it, so one grabNext() converts one frame. Converting
        // every frame to an image would slow down the thread that the window runs in.
        if (std::exchange(_grab, false))
            picture = frame.toImage();
    }

    bool _grab = false;
    QObject _context;
};

// Whether most of a picture is the RTSP test camera's background (RGB 20 60 c0, a ball moves
// over it): decoded video, neither black nor garbage.
bool showsCameraPicture(const QImage& picture)
{
    // A null picture has no pixels to sample.
    if (picture.isNull())
        return false;
    int matching = 0;
    // Samples the centres of a 4 x 4 grid. In a picture 320 wide and 240 high that is x = 40, 120,
    // 200, 280 and y = 30, 90, 150, 210, well away from the edges.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const QColor c = picture.pixelColor(picture.width() * (2 * x + 1) / 8,
                                                picture.height() * (2 * y + 1) / 8);
            // Encoding and colour conversion shift the values a little, hence the tolerance: red
            // may be up to 71, green 57 to 135, blue 153 to 231. Black fails on green and on blue.
            if (qAbs(c.red() - 0x20) < 40 && qAbs(c.green() - 0x60) < 40 &&
                qAbs(c.blue() - 0xc0) < 40)
                ++matching;
        }
    }
    // 10 of the 16 samples are enough, so the ball may cover up to six of them.
    return matching >= 10;
}

// Found by object name, so the name is part of what the window has to keep. Null when no such
// label exists.
QLabel* statusLabel(PreviewVideoWnd* wnd)
{
    return wnd->findChild<QLabel*>(QStringLiteral("previewStatusText"));
}

QPushButton* closeButton(PreviewVideoWnd* wnd)
{
    return wnd->findChild<QPushButton*>(QStringLiteral("previewCloseBtn"));
}

// Passes the identifier the way startPreview() takes it, as a writable, null-terminated UTF-8
// string. The buffer lives only until this function returns, so it serves the call itself and
// nothing later.
void start(PreviewVideoWnd* wnd, const QString& id, __enumPzStreamType type = PZ_STREAM_MAIN)
{
    QByteArray utf8 = id.toUtf8();
    wnd->startPreview(utf8.data(), type);
}

// Shown before anything is started, because a child such as the status label reports isVisible()
// only when its window is shown too. The caller owns the window, which is destroyed at the end of
// the test.
std::unique_ptr<PreviewVideoWnd> shownWindow()
{
    auto wnd = std::make_unique<PreviewVideoWnd>();
    wnd->show();
    return wnd;
}

// The texts that say a live source will be tried again.
bool saysRetrying(const QString& text)
{
    // "Cannot play the video" alone is not enough, as a local file's final error begins the same
    // way. Only the part with the retry time tells the two apart.
    return text == Stalled || text == NoVideo || text == Stopped ||
           (text.startsWith(CannotPlay) && text.contains(RetryingIn));
}

} // namespace

// QTest runs the private slots one after the other on one object, and each slot with a _data twin
// once per row. All tests share the channel directory, clips and servers of initTestCase(), the
// "database/path" override and the static popup list, so a test that changes the override or adds
// popups has to put things back for the next one.
class tst_PreviewVideoWnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void playsClipFrames();
    void loopsLocalFile();
    void showsWhyNothingPlays_data();
    void showsWhyNothingPlays();
    void unreadableDirectoryShowsItsError();
    void choosesStream_data();
    void choosesStream();
    void switchesChannel();
    void unreachableLiveSourceRetries();
    void retryReconnects();
    void localFileErrorIsNotRetried();
    void firstFailureIsRepeatedOnce_data();
    void firstFailureIsRepeatedOnce();
    void stoppedLiveStreamReconnects();
    void playsRtspCameraAcrossRestart_data();
    void playsRtspCameraAcrossRestart();
    void stalledRtspCameraIsRetried_data();
    void stalledRtspCameraIsRetried();
    void closingWhileConnectingFreesPlayer_data();
    void closingWhileConnectingFreesPlayer();
    void popupsLeaveListWhenClosed();
    void clearPopupWndsClosesTheRest();
    void destroyedPopupLeavesList();
    void titleBar();
    void draggingTitleMovesTopLevelWindow();

private:
    // Not among the slots, since QTest would run it as a test of its own there.
    void startUrl(PreviewVideoWnd* wnd, const QString& url);

    // Holds the clips and the databases of all tests, so it has to outlive every window that plays
    // from it.
    std::unique_ptr<TestSupport::TempDir> _dir;
    // Both servers serve several tests and their counters keep growing, so tests compare with a
    // value noted at their start, never with a fixed number.
    std::unique_ptr<ClipFixture::HttpServer> _streamServer;
    std::unique_ptr<ClipFixture::HttpServer> _silentServer;
    QString _clip;
};

void tst_PreviewVideoWnd::initTestCase()
{
    // Qt picks its media backend when the first media object is made, so this still counts.
    // GStreamer is the default here; an inherited QT_MEDIA_BACKEND=ffmpeg would get Qt 6.4's
    // ffmpeg backend, which opens a source inside setSource() (a silent udp:// source never
    // returns) and ignores setLoops().
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // The steps from here on depend on each other: the clips have to exist before the server loads
    // one, and the servers need their ports before the channel URLs can be built.
    _dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(_dir->isValid());
    QString error;
    _clip = _dir->filePath(QStringLiteral("clip.mp4"));
    QVERIFY2(ClipFixture::makeClip(_clip, &error), qPrintable(error));
    // The streamed copy is Matroska, which can be played while it arrives from front to back, and
    // which matches the content type that HttpServer sends.
    const QString streamed = _dir->filePath(QStringLiteral("clip.mkv"));
    QVERIFY2(ClipFixture::makeClip(streamed, &error), qPrintable(error));

    // The constructor reads the whole file into memory, so the clip must be complete by now. Later
    // changes to the file do not reach the clients.
    _streamServer =
        std::make_unique<ClipFixture::HttpServer>(ClipFixture::HttpServer::Serving, streamed);
    _silentServer = std::make_unique<ClipFixture::HttpServer>(ClipFixture::HttpServer::Silent);
    QVERIFY(_streamServer->isListening());
    QVERIFY(_silentServer->isListening());
    const QString streamUrl =
        QStringLiteral("http://127.0.0.1:%1/clip.mkv").arg(_streamServer->port());
    const QString silentPort = QString::number(_silentServer->port());

    // The identifier fills the first two fields of the record. Without a third argument the
    // channel has no sub stream.
    auto channel = [](const QString& id, const QString& main, const QString& sub = QString()) {
        return ChannelRecord{id, id, QStringLiteral("NVR"), QStringLiteral("Site"), main, sub};
    };
    // One channel for each situation. The rtsp URLs on port 9 count on nobody listening there, so
    // that connecting fails. The blank sub URL of cam-none has to count as no URL at all. Both
    // silent channels lead to the same server and differ only in protocol.
    const QVector<ChannelRecord> channels{
        channel(QStringLiteral("cam-file"), _clip),
        channel(QStringLiteral("cam-none"), QString(), QStringLiteral("  ")),
        channel(QStringLiteral("cam-dead"), QStringLiteral("rtsp://127.0.0.1:9/none")),
        channel(QStringLiteral("cam-missing"), _dir->filePath(QStringLiteral("missing.mp4"))),
        channel(QStringLiteral("cam-both"), QStringLiteral("rtsp://127.0.0.1:9/main"),
                QStringLiteral("rtsp://127.0.0.1:9/sub")),
        channel(QStringLiteral("cam-mainonly"), QStringLiteral("rtsp://127.0.0.1:9/main")),
        channel(QStringLiteral("cam-subonly"), QString(), QStringLiteral("rtsp://127.0.0.1:9/sub")),
        channel(QStringLiteral("門口-1"), QStringLiteral("udp://127.0.0.1:9")),
        channel(QStringLiteral("cam-http"), streamUrl),
        channel(QStringLiteral("cam-silent-rtsp"),
                QStringLiteral("rtsp://127.0.0.1:%1/live").arg(silentPort)),
        channel(QStringLiteral("cam-silent-http"),
                QStringLiteral("http://127.0.0.1:%1/live.ts").arg(silentPort)),
    };
    QVERIFY2(ChannelDirectory::replaceAll(channels, &error, _dir->databasePath()),
             qPrintable(error));
    // From here on windows look up their channels in the test database. Tests that use another one
    // set this override and then return it to this value.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
}

void tst_PreviewVideoWnd::cleanupTestCase()
{
    // Popups go first: a popup test that failed halfway can leave windows behind whose players
    // still use the servers and the clip.
    PreviewVideoWnd::clearPopupWnds();
    znParamsMgr()->setOverride(QStringLiteral("database/path"), QVariant());
    _streamServer.reset();
    _silentServer.reset();
    _dir.reset();
}

void tst_PreviewVideoWnd::playsClipFrames()
{
    auto wnd = shownWindow();
    FrameCounter frames(wnd.get());
    // Created before the start, as the window says "Connecting…" during startPreview() and a later
    // spy would miss it.
    QSignalSpy status(wnd.get(), &PreviewVideoWnd::statusTextChanged);

    start(wnd.get(), QStringLiteral("cam-file"));
    // The source is reported as the directory has it, here a plain path and not a file URL.
    QCOMPARE(wnd->currentSource(), _clip);
    QVERIFY(!wnd->isLiveSource());
    QVERIFY(wnd->player());
    QVERIFY(wnd->player()->audioOutput());
    QVERIFY(wnd->player()->audioOutput()->isMuted());
    // value() gives an empty default when nothing was recorded, so a missing signal fails the
    // comparison instead of indexing out of range.
    QCOMPARE(status.value(0).value(0).toString(), Connecting);
    QVERIFY(statusLabel(wnd.get())->isVisible());

    // Frames are what ends the connecting state: once five have arrived, the status must be empty,
    // its label hidden and the empty text announced, without further waiting.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= 5, PlayTimeoutMs);
    QCOMPARE(wnd->statusText(), QString());
    QVERIFY(statusLabel(wnd.get())->isHidden());
    QCOMPARE(status.last().value(0).toString(), QString());
    QCOMPARE(wnd->player()->playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(!wnd->isRetryPending());
}

void tst_PreviewVideoWnd::loopsLocalFile()
{
    auto wnd = shownWindow();
    FrameCounter frames(wnd.get());
    start(wnd.get(), QStringLiteral("cam-file"));
    // A QPointer becomes null when its player is freed. If the window looped by making a new
    // player, the comparison below would fail.
    QPointer<QMediaPlayer> player = wnd->player();

    // More frames than the clip holds: it went round at least once, on the same player.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count > ClipFixture::ClipFrames + 10, PlayTimeoutMs * 2);
    QCOMPARE(wnd->player(), player.data());
    QCOMPARE(wnd->statusText(), QString());
    QVERIFY(!wnd->isRetryPending());
}

void tst_PreviewVideoWnd::showsWhyNothingPlays_data()
{
    QTest::addColumn<QByteArray>("id");
    // Null needs a column of its own, because data() of a null QByteArray still points to an empty
    // string and not to nullptr.
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unknown") << QByteArray("cam-404") << false
                             << QStringLiteral("Unknown channel cam-404");
    QTest::newRow("unknown UTF-8")
        << QStringLiteral("門口-2").toUtf8() << false << QStringLiteral("Unknown channel 門口-2");
    // A null identifier is treated as an empty one, so the text ends right after the space.
    QTest::newRow("null") << QByteArray() << true << QStringLiteral("Unknown channel ");
    QTest::newRow("no URL") << QByteArray("cam-none") << false << QStringLiteral("No video source");
}

void tst_PreviewVideoWnd::showsWhyNothingPlays()
{
    QFETCH(QByteArray, id);
    QFETCH(bool, null);
    QFETCH(QString, expected);

    auto wnd = shownWindow();
    // The status is checked straight after this call without running the event loop, so the lookup
    // and its error message have to be finished when startPreview() returns.
    wnd->startPreview(null ? nullptr : id.data(), PZ_STREAM_MAIN);
    QCOMPARE(wnd->statusText(), expected);
    QCOMPARE(statusLabel(wnd.get())->text(), expected);
    QVERIFY(statusLabel(wnd.get())->isVisible());
    QCOMPARE(wnd->player(), nullptr);
    QCOMPARE(wnd->currentSource(), QString());
    // Trying again cannot help a channel that is unknown or has no URL, so no retry may be
    // waiting.
    QVERIFY(!wnd->isRetryPending());
}

void tst_PreviewVideoWnd::unreadableDirectoryShowsItsError()
{
    TestSupport::TempDir other;
    QFile foreign(other.databasePath());
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' where a database is expected: the file exists and can be opened, but it
    // has no SQLite header, so the lookup fails with an error and not with "unknown channel".
    foreign.write(QByteArray(8192, 'x'));
    foreign.close();
    ChannelRecord record;
    QString expected;
    // Asks the directory directly for the error, so the test checks that the window passes it on
    // unchanged and does not depend on its wording.
    QVERIFY(!ChannelDirectory::find(QStringLiteral("cam-file"), &record, &expected,
                                    other.databasePath()));
    QVERIFY(!expected.isEmpty());

    znParamsMgr()->setOverride(QStringLiteral("database/path"), other.databasePath());
    auto wnd = shownWindow();
    start(wnd.get(), QStringLiteral("cam-file"));
    // Restored before the checks: a failing QCOMPARE returns from the function at once, and all
    // later tests would then read the broken database.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QCOMPARE(wnd->statusText(), expected);
    QCOMPARE(wnd->player(), nullptr);
}

void tst_PreviewVideoWnd::choosesStream_data()
{
    QTest::addColumn<QString>("id");
    // The stream type travels as an int, which Qt's meta-type system knows without a declaration,
    // and is cast back in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");

    QTest::newRow("main of two") << QStringLiteral("cam-both") << int(PZ_STREAM_MAIN)
                                 << QStringLiteral("rtsp://127.0.0.1:9/main");
    QTest::newRow("sub of two") << QStringLiteral("cam-both") << int(PZ_STREAM_SUB)
                                << QStringLiteral("rtsp://127.0.0.1:9/sub");
    // A channel with only one URL plays that one, whichever stream was asked for. This row and the
    // next cover both directions.
    QTest::newRow("sub of main only") << QStringLiteral("cam-mainonly") << int(PZ_STREAM_SUB)
                                      << QStringLiteral("rtsp://127.0.0.1:9/main");
    QTest::newRow("main of sub only") << QStringLiteral("cam-subonly") << int(PZ_STREAM_MAIN)
                                      << QStringLiteral("rtsp://127.0.0.1:9/sub");
    QTest::newRow("UTF-8 identifier")
        << QStringLiteral("門口-1") << int(PZ_STREAM_MAIN) << QStringLiteral("udp://127.0.0.1:9");
}

void tst_PreviewVideoWnd::choosesStream()
{
    QFETCH(QString, id);
    QFETCH(int, type);
    QFETCH(QString, expected);

    auto wnd = shownWindow();
    start(wnd.get(), id, __enumPzStreamType(type));
    QCOMPARE(wnd->currentSource(), expected);
    QCOMPARE(wnd->channelId(), id);
    QVERIFY(wnd->isLiveSource());
    QVERIFY(wnd->player());
    // Nothing has to answer on these addresses. The player has its source as soon as
    // startPreview() returns, and the test ends before the outcome of connecting matters.
    QCOMPARE(wnd->player()->source(), QUrl(expected));
}

void tst_PreviewVideoWnd::switchesChannel()
{
    auto wnd = shownWindow();
    FrameCounter frames(wnd.get());
    start(wnd.get(), QStringLiteral("cam-file"));
    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= 3, PlayTimeoutMs);
    QPointer<QMediaPlayer> first = wnd->player();

    start(wnd.get(), QStringLiteral("cam-none"));
    // No event loop runs between the start and this check, so the old player has to be deleted
    // directly. deleteLater() would leave it alive here.
    QVERIFY(first.isNull());
    QCOMPARE(wnd->player(), nullptr);
    QCOMPARE(wnd->statusText(), QStringLiteral("No video source"));
    QCOMPARE(wnd->channelId(), QStringLiteral("cam-none"));

    // Back to the clip: a new player, and frames hide the status again.
    start(wnd.get(), QStringLiteral("cam-file"));
    QVERIFY(wnd->player());
    QCOMPARE(wnd->statusText(), Connecting);
    // Frames of the first playback are in the count already, so only the increase shows that the
    // new player delivers.
    const int before = frames.count;
    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= before + 3, PlayTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(wnd->statusText(), QString(), PlayTimeoutMs);
}

void tst_PreviewVideoWnd::unreachableLiveSourceRetries()
{
    auto wnd = shownWindow();
    start(wnd.get(), QStringLiteral("cam-dead"));
    QCOMPARE(wnd->statusText(), Connecting);

    QTRY_VERIFY_WITH_TIMEOUT(wnd->statusText().startsWith(CannotPlay), PlayTimeoutMs);
    QVERIFY(wnd->statusText().size() > CannotPlay.size());
    // The operator learns that it is tried again, and when.
    QVERIFY2(wnd->statusText().endsWith(RetryingIn + QStringLiteral("5 s…")),
             qPrintable(wnd->statusText()));
    QVERIFY(statusLabel(wnd.get())->isVisible());
    QVERIFY(wnd->isRetryPending());
    // While it waits for the retry the window holds no player but still knows its source, which
    // the retry needs. Closing drops both and cancels the retry.
    QCOMPARE(wnd->player(), nullptr);
    QCOMPARE(wnd->currentSource(), QStringLiteral("rtsp://127.0.0.1:9/none"));

    wnd->close();
    QVERIFY(!wnd->isRetryPending());
    QCOMPARE(wnd->player(), nullptr);
    QCOMPARE(wnd->currentSource(), QString());
}

void tst_PreviewVideoWnd::retryReconnects()
{
    auto wnd = shownWindow();
    // Short enough, at 20 ms, that several rounds of failing and reconnecting fit into the
    // time-out.
    wnd->setRetryInterval(20);
    QSignalSpy status(wnd.get(), &PreviewVideoWnd::statusTextChanged);
    start(wnd.get(), QStringLiteral("cam-dead"));

    // Connecting, failing, connecting again: the retry ran.
    auto texts = [&status] {
        // Cuts each failure text down to its common beginning, as the reason comes from the player
        // and cannot be predicted. The other texts stay whole.
        QStringList list;
        for (const QList<QVariant>& args : std::as_const(status))
            list << (args.value(0).toString().startsWith(CannotPlay) ? CannotPlay
                                                                     : args.value(0).toString());
        return list;
    };
    QTRY_VERIFY_WITH_TIMEOUT(texts().size() >= 4, PlayTimeoutMs);
    // Only the first four texts are compared, since the window keeps retrying and more may have
    // arrived by now.
    QCOMPARE(texts().mid(0, 4), QStringList({Connecting, CannotPlay, Connecting, CannotPlay}));

    wnd->close();
    QVERIFY(!wnd->isRetryPending());
    QCOMPARE(wnd->player(), nullptr);
}

void tst_PreviewVideoWnd::localFileErrorIsNotRetried()
{
    auto wnd = shownWindow();
    start(wnd.get(), QStringLiteral("cam-missing"));
    QVERIFY(!wnd->isLiveSource());
    QTRY_VERIFY_WITH_TIMEOUT(wnd->statusText().startsWith(CannotPlay), PlayTimeoutMs);
    // A live source would name the time of its next attempt here. For a file the error is final,
    // and the player is freed as well.
    QVERIFY2(!wnd->statusText().contains(RetryingIn), qPrintable(wnd->statusText()));
    QVERIFY(!wnd->isRetryPending());
    QCOMPARE(wnd->player(), nullptr);
}

void tst_PreviewVideoWnd::firstFailureIsRepeatedOnce_data()
{
    QTest::addColumn<int>("notFound");
    QTest::addColumn<bool>("plays");

    // The number says how many requests are answered 404. With 1 the repeat gets the clip, while
    // 1000 is more than the test can ever cause.
    QTest::newRow("second request plays") << 1 << true;
    QTest::newRow("every request fails") << 1000 << false;
}

void tst_PreviewVideoWnd::firstFailureIsRepeatedOnce()
{
    QFETCH(int, notFound);
    QFETCH(bool, plays);

    // A server of its own starts counting connections at zero, so the total at the end can be
    // compared exactly.
    ClipFixture::HttpServer server(ClipFixture::HttpServer::Serving,
                                   _dir->filePath(QStringLiteral("clip.mkv")), notFound);
    QVERIFY(server.isListening());
    const QString path = _dir->filePath(QStringLiteral("flaky.sqlite"));
    const QString url = QStringLiteral("http://127.0.0.1:%1/clip.mkv").arg(server.port());
    QString error;
    QVERIFY2(ChannelDirectory::replaceAll(
                 {{QStringLiteral("cam-flaky"), QString(), QString(), QString(), url, QString()}},
                 &error, path),
             qPrintable(error));
    znParamsMgr()->setOverride(QStringLiteral("database/path"), path);

    auto wnd = shownWindow();
    // Far longer than the test: every request seen here comes from the start and its repeat.
    wnd->setRetryInterval(600000);
    FrameCounter frames(wnd.get());
    QSignalSpy status(wnd.get(), &PreviewVideoWnd::statusTextChanged);
    start(wnd.get(), QStringLiteral("cam-flaky"));
    // The window has looked up its channel by now. cam-flaky is missing from the main directory,
    // so the repeat has to work with the URL that the window kept.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());

    if (plays) {
        // The first 404 is never shown: the repeat, made at once, plays.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count >= 5, PlayTimeoutMs);
        // Looks through every text announced so far, as a failure that was shown for a moment and
        // then replaced would also be wrong.
        for (const QList<QVariant>& args : std::as_const(status))
            QVERIFY2(!args.value(0).toString().startsWith(CannotPlay),
                     qPrintable(args.value(0).toString()));
        QVERIFY(!wnd->isRetryPending());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(wnd->statusText().startsWith(CannotPlay), PlayTimeoutMs);
        QVERIFY(wnd->isRetryPending());
    }
    // The same for both rows: one connection for the start and one for the repeat. After that the
    // window either plays or waits out its long retry interval.
    QCOMPARE(server.connections(), 2);
}

void tst_PreviewVideoWnd::stoppedLiveStreamReconnects()
{
    auto wnd = shownWindow();
    wnd->setRetryInterval(20);
    FrameCounter frames(wnd.get());
    QSignalSpy status(wnd.get(), &PreviewVideoWnd::statusTextChanged);
    // Other tests may have used this server before. The first playback brings the count to served
    // + 1, so only a reconnection takes it past that.
    const int served = _streamServer->connections();
    start(wnd.get(), QStringLiteral("cam-http"));
    QVERIFY(wnd->isLiveSource());

    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= 5, PlayTimeoutMs);
    // The server sends the clip once and hangs up: the stream ends.
    QTRY_VERIFY_WITH_TIMEOUT(status.contains(QVariantList{Stopped}), PlayTimeoutMs);
    QVERIFY(!status.contains(QVariantList{QVariant(CannotPlay)}));
    // Reconnected: another request, and frames again.
    QTRY_VERIFY_WITH_TIMEOUT(_streamServer->connections() > served + 1, PlayTimeoutMs);
    const int before = frames.count;
    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= before + 5, PlayTimeoutMs);

    wnd->close();
    QVERIFY(!wnd->isRetryPending());
}

// Plays url as the one channel of a directory of its own.
void tst_PreviewVideoWnd::startUrl(PreviewVideoWnd* wnd, const QString& url)
{
    // Each call uses the same file, and replaceAll() leaves the new URL as its only channel.
    const QString path = _dir->filePath(QStringLiteral("camera.sqlite"));
    QString error;
    // A failed check returns from this helper only. The test is marked as failed, but its caller
    // runs on.
    QVERIFY2(ChannelDirectory::replaceAll(
                 {{QStringLiteral("cam-rtsp"), QString(), QString(), QString(), url, QString()}},
                 &error, path),
             qPrintable(error));
    znParamsMgr()->setOverride(QStringLiteral("database/path"), path);
    start(wnd, QStringLiteral("cam-rtsp"));
    // Put back at once, although cam-rtsp is not in the main directory. Later reconnections
    // therefore depend on the URL that the window took during the start, not on a second lookup.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir->databasePath());
    QCOMPARE(wnd->currentSource(), url);
}

void tst_PreviewVideoWnd::playsRtspCameraAcrossRestart_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("transport");

    // The transport has to be spelled as in the server's events, where a session over TCP appears
    // as "play tcp".
    QTest::newRow("rtspt: TCP") << QStringLiteral("rtspt") << QStringLiteral("tcp");
    QTest::newRow("rtspu: UDP") << QStringLiteral("rtspu") << QStringLiteral("udp");
    // GStreamer tries UDP first, which works on the loopback.
    QTest::newRow("rtsp: UDP first") << QStringLiteral("rtsp") << QStringLiteral("udp");
}

void tst_PreviewVideoWnd::playsRtspCameraAcrossRestart()
{
    QFETCH(QString, scheme);
    QFETCH(QString, transport);

    TestSupport::RtspTestServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.error()));
    auto wnd = shownWindow();
    wnd->setRetryInterval(200);
    FrameCounter frames(wnd.get());
    QSignalSpy status(wnd.get(), &PreviewVideoWnd::statusTextChanged);
    startUrl(wnd.get(), server.url(scheme));
    QVERIFY(wnd->isLiveSource());
    QCOMPARE(wnd->statusText(), Connecting);
    QVERIFY(statusLabel(wnd.get())->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= 10, PlayTimeoutMs);
    QCOMPARE(wnd->statusText(), QString());
    QVERIFY(statusLabel(wnd.get())->isHidden());
    QVERIFY(!wnd->isRetryPending());
    // Exactly one session, over the expected transport. An attempt over UDP that fell back to TCP
    // would show up here.
    QCOMPARE(server.events().filter(QStringLiteral("play ")),
             QStringList{QStringLiteral("play ") + transport});
    frames.grabNext();
    QTRY_VERIFY_WITH_TIMEOUT(!frames.picture.isNull(), PlayTimeoutMs);
    QVERIFY(showsCameraPicture(frames.picture));

    // The camera goes away: the window says so and that it tries again.
    status.clear();
    server.stop();
    // Searches everything said since then and not just the current text, because 200 ms later the
    // window may already be "Connecting…" again.
    auto saidRetrying = [&status] {
        return std::any_of(status.cbegin(), status.cend(), [](const QList<QVariant>& args) {
            return saysRetrying(args.value(0).toString());
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(saidRetrying(), PlayTimeoutMs);
    QVERIFY(statusLabel(wnd.get())->isVisible());

    // Back on the same port: the window plays it again by itself.
    QVERIFY2(server.start(), qPrintable(server.error()));
    const int before = frames.count;
    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= before + 10, PlayTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(wnd->statusText(), QString(), PlayTimeoutMs);
    // One session from before the restart and at least one after it. More are allowed, as a retry
    // may need several attempts.
    QVERIFY(server.events().count(QStringLiteral("play ") + transport) >= 2);
    frames.grabNext();
    QTRY_VERIFY_WITH_TIMEOUT(!frames.picture.isNull(), PlayTimeoutMs);
    QVERIFY(showsCameraPicture(frames.picture));

    wnd->close();
    QVERIFY(!wnd->isRetryPending());
    QCOMPARE(wnd->player(), nullptr);
}

void tst_PreviewVideoWnd::stalledRtspCameraIsRetried_data()
{
    // Decides when the camera sends again: as soon as the window has reconnected, or only after a
    // reconnection without any picture has been given up too.
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("stillStalled");

    QTest::newRow("UDP") << QStringLiteral("rtspu") << false;
    QTest::newRow("TCP, still stalled when retried") << QStringLiteral("rtspt") << true;
}

void tst_PreviewVideoWnd::stalledRtspCameraIsRetried()
{
    QFETCH(QString, scheme);
    QFETCH(bool, stillStalled);

    TestSupport::RtspTestServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.error()));
    auto wnd = shownWindow();
    // Long enough that the retry has not begun yet when the test looks at the stalled
    // window, also on a loaded machine.
    wnd->setRetryInterval(1500);
    wnd->setConnectTimeout(3000);
    // Pins the default, since the limits checked below are built around it: 50 ms less than 2500,
    // and 1500 ms more.
    QCOMPARE(wnd->stallTimeout(), 2500);
    FrameCounter frames(wnd.get());
    startUrl(wnd.get(), server.url(scheme));
    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= 10, PlayTimeoutMs);
    QCOMPARE(wnd->statusText(), QString());
    // Connections so far. A higher number later proves that the window really connected anew and
    // did not just resume the old session.
    const int connections = server.count(QStringLiteral("connected"));

    // The camera keeps the connection and sends nothing: the last picture does not stay up
    // as if it were live.
    QSignalSpy status(wnd.get(), &PreviewVideoWnd::statusTextChanged);
    // When the window gave word, after the last picture and after the camera's last packet.
    qint64 stalledAfterMs = -1;
    qint64 stalledAfterStallMs = -1;
    QElapsedTimer sinceStall;
    // Declared after the variables that the lambda captures by reference, so it is destroyed
    // before them and ends the connection while they still exist.
    QObject context;
    connect(wnd.get(), &PreviewVideoWnd::statusTextChanged, &context, [&](const QString& text) {
        // Measured inside the slot, because QTRY_VERIFY polls and would add its own delay. Only
        // the first stall is recorded, and -1 means none yet.
        if (text == Stalled && stalledAfterMs < 0) {
            stalledAfterMs = frames.sinceLast.elapsed();
            stalledAfterStallMs = sinceStall.elapsed();
        }
    });
    QVERIFY2(server.stall(), qPrintable(server.error()));
    sinceStall.start();
    QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), PlayTimeoutMs);
    QCOMPARE(status.first().value(0).toString(), Stalled);
    qInfo("stalled: %lld ms after the last picture, %lld ms after the camera stopped",
          stalledAfterMs, stalledAfterStallMs);
    // Not before the stall time-out, and not long after.
    QVERIFY2(stalledAfterMs >= 2450 && stalledAfterMs <= 4000,
             qPrintable(QString::number(stalledAfterMs)));
    // This and the next checks describe the 1500 ms pause before the retry: no player, the message
    // visible, the video hidden and the sink emptied, so that no old frame can reappear.
    QCOMPARE(wnd->player(), nullptr);
    QVERIFY(wnd->isRetryPending());
    QVERIFY(statusLabel(wnd.get())->isVisible());
    QVERIFY(!wnd->videoWidget()->isVisible());
    QVERIFY(!wnd->videoWidget()->videoSink()->videoFrame().isValid());

    // Reconnected: a new connection to the camera.
    QTRY_VERIFY_WITH_TIMEOUT(server.count(QStringLiteral("connected")) > connections,
                             PlayTimeoutMs);
    if (stillStalled) {
        // Connected, but no picture within the connect time-out: given up and tried again.
        QTRY_VERIFY_WITH_TIMEOUT(status.contains(QVariantList{NoVideo}), PlayTimeoutMs);
        QCOMPARE(status.value(1).value(0).toString(), Connecting);
    }
    // In the UDP row the camera resumes right after the reconnection, within the 3000 ms connect
    // time-out. In the TCP row the next attempt gets the pictures.
    QVERIFY2(server.resume(), qPrintable(server.error()));
    const int before = frames.count;
    QTRY_VERIFY_WITH_TIMEOUT(frames.count >= before + 10, PlayTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(wnd->statusText(), QString(), PlayTimeoutMs);
    // A stall is not a playback error, so through all the reconnections no text may claim that the
    // video cannot be played.
    for (const QList<QVariant>& args : std::as_const(status))
        QVERIFY2(!args.value(0).toString().startsWith(CannotPlay),
                 qPrintable(args.value(0).toString()));

    wnd->close();
    QVERIFY(!wnd->isRetryPending());
}

void tst_PreviewVideoWnd::closingWhileConnectingFreesPlayer_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("destroy");

    QTest::newRow("rtsp, close button") << QStringLiteral("cam-silent-rtsp") << false;
    QTest::newRow("http, close button") << QStringLiteral("cam-silent-http") << false;
    QTest::newRow("rtsp, destroyed") << QStringLiteral("cam-silent-rtsp") << true;
}

void tst_PreviewVideoWnd::closingWhileConnectingFreesPlayer()
{
    QFETCH(QString, id);
    QFETCH(bool, destroy);

    // The silent server's counters include earlier tests, so only a growth by exactly one belongs
    // to this window.
    const int connected = _silentServer->connections();
    const int closed = _silentServer->closedByClient();
    auto wnd = shownWindow();
    start(wnd.get(), id);
    // The server has the connection and never answers: the window is connecting.
    QTRY_COMPARE_WITH_TIMEOUT(_silentServer->connections(), connected + 1, PlayTimeoutMs);
    QCOMPARE(wnd->statusText(), Connecting);
    QPointer<QMediaPlayer> player = wnd->player();
    QVERIFY(player);

    if (destroy) {
        wnd.reset();
    } else {
        QTest::mouseClick(closeButton(wnd.get()), Qt::LeftButton);
        QVERIFY(!wnd->isVisible());
        QCOMPARE(wnd->player(), nullptr);
        QCOMPARE(wnd->statusText(), QString());
        QVERIFY(!wnd->isRetryPending());
    }
    // Checked without running the event loop, both after the click and after the destruction: the
    // player must be gone already, not merely scheduled for deletion.
    QVERIFY(player.isNull());
    // The freed player hung up.
    QTRY_COMPARE_WITH_TIMEOUT(_silentServer->closedByClient(), closed + 1, PlayTimeoutMs);
}

void tst_PreviewVideoWnd::popupsLeaveListWhenClosed()
{
    const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // Created with plain new and never deleted here, since a popup in the list deletes itself when
    // closed. The QPointers show when that has happened.
    QPointer<PreviewVideoWnd> first = new PreviewVideoWnd;
    QPointer<PreviewVideoWnd> second = new PreviewVideoWnd;
    for (PreviewVideoWnd* wnd : {first.data(), second.data()}) {
        wnd->setWindowFlags(flags);
        PreviewVideoWnd::addPopupWnd(wnd);
        wnd->show();
    }
    // Adding a window twice or adding null must change nothing, so the count stays at two.
    PreviewVideoWnd::addPopupWnd(first);
    PreviewVideoWnd::addPopupWnd(nullptr);
    QCOMPARE(PreviewVideoWnd::popupCount(), 2);
    start(first, QStringLiteral("cam-file"));

    QTest::mouseClick(closeButton(first), Qt::LeftButton);
    // The window leaves the list during the click, while its deletion may wait for the event loop.
    // Hence the direct check here and the polling one after it.
    QCOMPARE(PreviewVideoWnd::popupCount(), 1);
    QTRY_VERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isVisible());
    // Counted again after the deletion, which must not take the second popup off the list as well.
    QCOMPARE(PreviewVideoWnd::popupCount(), 1);

    PreviewVideoWnd::clearPopupWnds();
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    QTRY_VERIFY(second.isNull());
}

void tst_PreviewVideoWnd::clearPopupWndsClosesTheRest()
{
    QList<QPointer<PreviewVideoWnd>> wnds;
    QList<QPointer<QMediaPlayer>> players;
    // Three different states at the moment of clearing: a clip about to play, a connection that is
    // never answered and one that fails.
    for (const QString& id : {QStringLiteral("cam-file"), QStringLiteral("cam-silent-rtsp"),
                              QStringLiteral("cam-dead")}) {
        auto wnd = new PreviewVideoWnd;
        wnd->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        PreviewVideoWnd::addPopupWnd(wnd);
        wnd->show();
        start(wnd, id);
        wnds << wnd;
        players << wnd->player();
    }
    // One that was never shown is closed too.
    auto hidden = new PreviewVideoWnd;
    PreviewVideoWnd::addPopupWnd(hidden);
    wnds << hidden;
    QCOMPARE(PreviewVideoWnd::popupCount(), 4);

    PreviewVideoWnd::clearPopupWnds();
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    // The players have to be gone when clearPopupWnds() returns. The windows may follow later, so
    // they are polled for.
    for (const QPointer<QMediaPlayer>& player : std::as_const(players))
        QVERIFY(player.isNull());
    for (const QPointer<PreviewVideoWnd>& wnd : std::as_const(wnds))
        QTRY_VERIFY(wnd.isNull());
    // Clearing an empty list is allowed and does nothing.
    PreviewVideoWnd::clearPopupWnds();
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
}

void tst_PreviewVideoWnd::destroyedPopupLeavesList()
{
    auto wnd = new PreviewVideoWnd;
    PreviewVideoWnd::addPopupWnd(wnd);
    QCOMPARE(PreviewVideoWnd::popupCount(), 1);
    // Deleted without being closed first, so the destructor has to take the window off the list.
    // Otherwise the next clearPopupWnds() would use a dangling pointer.
    delete wnd;
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
    PreviewVideoWnd::clearPopupWnds();
    QCOMPARE(PreviewVideoWnd::popupCount(), 0);
}

void tst_PreviewVideoWnd::titleBar()
{
    auto wnd = shownWindow();
    auto bar = wnd->findChild<QWidget*>(QStringLiteral("previewTitleBar"));
    auto text = wnd->findChild<QLabel*>(QStringLiteral("previewTitleText"));
    QVERIFY(bar);
    QVERIFY(text);
    QVERIFY(bar->isVisible());
    QVERIFY(wnd->isTitleEnabled());
    QVERIFY(!closeButton(wnd.get())->icon().isNull());

    wnd->setTitleText(QStringLiteral("Gate 門口"));
    QCOMPARE(text->text(), QStringLiteral("Gate 門口"));
    QCOMPARE(wnd->titleText(), QStringLiteral("Gate 門口"));
    QCOMPARE(wnd->windowTitle(), QStringLiteral("Gate 門口"));

    // A name of millions of characters: the label and the window title get a bounded prefix
    // (a label lays out its whole text on every paint).
    const QString huge(20'000'000, QLatin1Char('x'));
    {
        TestSupport::Watchdog watchdog(120000);
        wnd->setTitleText(huge);
        // Paints at once and not at the next event, so the cost of laying out the label falls
        // within the watchdog's block.
        wnd->repaint();
    }
    QCOMPARE(text->text(), ZnText::displayPrefix(huge));
    // A shortened text is one character longer than DisplayLimit, and the window title gets the
    // same length.
    QCOMPARE(text->text().size(), ZnText::DisplayLimit + 1);
    QCOMPARE(wnd->windowTitle().size(), ZnText::DisplayLimit + 1);

    // The bar has to disappear at once, but the layout gives its space to the video only when
    // events are processed. A margin of up to 3 pixels is accepted.
    wnd->enableTitle(false);
    QVERIFY(!bar->isVisible());
    QVERIFY(!wnd->isTitleEnabled());
    // Without the bar the video area takes the whole window.
    QTRY_VERIFY(wnd->videoWidget()->height() > wnd->height() - 4);
    wnd->enableTitle(true);
    QVERIFY(bar->isVisible());
}

void tst_PreviewVideoWnd::draggingTitleMovesTopLevelWindow()
{
    auto wnd = std::make_unique<PreviewVideoWnd>();
    wnd->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    wnd->move(100, 100);
    wnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(wnd.get()));
    auto bar = wnd->findChild<QWidget*>(QStringLiteral("previewTitleBar"));
    // Read once the window is on screen, as its place may differ from the one asked for. The drag
    // is judged by the distance only.
    const QPoint origin = wnd->pos();

    // From (40, 10) to (90, 40) within the bar makes a move of 50 to the right and 30 down.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QTest::mouseMove(bar, QPoint(90, 40));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(90, 40));
    QTRY_COMPARE(wnd->pos(), origin + QPoint(50, 30));

    // Embedded in a page, the same drag leaves the window where the layout put it.
    QWidget page;
    // Owned by the page, which deletes it at the end of the test. Having a parent and no window
    // flags makes it a plain child instead of a top-level window.
    auto embedded = new PreviewVideoWnd(&page);
    embedded->move(10, 10);
    page.resize(800, 600);
    page.show();
    auto embeddedBar = embedded->findChild<QWidget*>(QStringLiteral("previewTitleBar"));
    QTest::mousePress(embeddedBar, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QTest::mouseMove(embeddedBar, QPoint(90, 40));
    QTest::mouseRelease(embeddedBar, Qt::LeftButton, Qt::NoModifier, QPoint(90, 40));
    QCOMPARE(embedded->pos(), QPoint(10, 10));
}

// Provides main() with an application object and runs the slots. As the class is declared in a
// .cpp file, its moc output has to be included below.
QTEST_MAIN(tst_PreviewVideoWnd)
#include "tst_previewvideownd.moc"
