// The live-preview window of one channel: a title bar over a video area that plays the
// channel's stream and says in words what it is doing.
#pragma once

#include "znplayview_global.h"

#include <pzrecords.h>

#include <QFrame>
#include <QMediaPlayer>
#include <QPoint>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;
class QVideoFrame;
class QVideoWidget;

// Plays one channel of the channels table. While no picture is shown, a status text fills the
// video area and says why (unknown channel, no source, connecting, an error, a stopped
// stream); it gives way to the video when frames play. The first failure after
// startPreview() is repeated at once; after that, a live source (anything that is not a
// local file) that fails or stops is reconnected every retryInterval(), and a local file
// that fails stays failed. A live source that sends no picture for stallTimeout() after its
// first one, or none within connectTimeout() of connecting, keeps its connection open but is
// shown as stalled and reconnected the same way: a frozen picture never passes for live
// video. A local file loops. Sound is muted by default. Closing the window (its close
// button, close() or deleting it) stops and frees the player.
//
// RTSP addresses are played as GStreamer reads them: rtsp:// tries UDP and falls back to
// TCP (interleaved in the RTSP connection) when no packet arrives within 5 s; rtspt:// uses
// TCP only and rtspu:// UDP only (rtsps://, rtspst://, rtspsu:// the same over TLS).
//
// Built for Qt's GStreamer media backend (the default on Linux): it opens sources
// asynchronously. Qt 6.4's ffmpeg backend (QT_MEDIA_BACKEND=ffmpeg) opens them inside
// QMediaPlayer::setSource(), which would block the GUI thread on a slow network source.
//
// As a top-level window (the map page creates popups with Qt::Window |
// Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), dragging the title bar with the left
// button moves it.
class ZNPLAYVIEW_EXPORT PreviewVideoWnd : public QFrame
{
    Q_OBJECT

public:
    explicit PreviewVideoWnd(QWidget* parent = nullptr);
    ~PreviewVideoWnd() override;

    // The title bar is shown by default.
    void enableTitle(bool enable);
    bool isTitleEnabled() const;
    // Shows text in the title bar and uses it as the window title.
    void setTitleText(const QString& text);
    QString titleText() const;

    // Looks channelId up in the channels table (ParamsMgr's database) and plays its main
    // (PZ_STREAM_MAIN) or sub (PZ_STREAM_SUB) stream; a channel with one URL plays it for
    // both. channelId is NUL-terminated UTF-8 and is only read; null is the empty
    // identifier. Returns at once; playback and failures appear in statusText(). A second
    // call replaces the channel being played.
    void startPreview(char* channelId, __enumPzStreamType type);
    // Stops playback and any pending reconnection; the video area goes blank.
    void stopPreview();

    // The player of the current source, owned by the window; null when nothing is playing
    // (stopped, failed, or waiting to reconnect). Invalid after the next startPreview(),
    // stopPreview() or reconnection.
    QMediaPlayer* player() const { return _player; }
    // The widget the video is drawn in; owned by the window, never null.
    QVideoWidget* videoWidget() const { return _videoWidget; }
    // The text over the video area; empty while frames play or after stopPreview().
    QString statusText() const { return _statusText; }
    // The stream URL or file path being played, as the channels table holds it; empty when
    // the channel is unknown or has no source.
    QString currentSource() const { return _source; }
    // The identifier given to the last startPreview().
    QString channelId() const { return _channelId; }
    // Whether currentSource() is played as a live stream (reconnected) rather than a local
    // file (looped).
    bool isLiveSource() const { return _live; }
    // Whether a reconnection is scheduled.
    bool isRetryPending() const;
    // Delay before a failed or stopped live source is reconnected, in milliseconds
    // (default 5000; at least 1).
    void setRetryInterval(int ms);
    int retryInterval() const;
    // How long a live source that has shown a picture may send none before it is shown as
    // stalled and reconnected, in milliseconds (default 2500; at least 1).
    void setStallTimeout(int ms);
    int stallTimeout() const { return _stallTimeoutMs; }
    // How long a live source may take from connecting to its first picture before it is
    // given up and reconnected, in milliseconds (default 15000; at least 1).
    void setConnectTimeout(int ms);
    int connectTimeout() const { return _connectTimeoutMs; }
    // Sound of the stream; muted by default, as in a control room.
    void setMuted(bool muted);
    bool isMuted() const { return _muted; }

    // The process's open popups. addPopupWnd() registers a window once (null is ignored) and
    // makes it delete itself when closed; a window leaves the list when it is closed or
    // destroyed.
    static void addPopupWnd(PreviewVideoWnd* wnd);
    // Closes (and so deletes, later) every popup still in the list and empties it.
    static void clearPopupWnds();
    static int popupCount();
    // The open popups, the oldest first.
    static QList<PreviewVideoWnd*> openPopupWnds();
    // Closes the popup opened last that is still open; false when there is none.
    static bool closeNewestPopupWnd();

private slots:
    void onCloseBtnClicked();
    void onPlayerErrorOccurred(QMediaPlayer::Error error, const QString& errorString);
    void onPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onVideoSinkVideoFrameChanged(const QVideoFrame& frame);
    void onRetryTimerTimeout();
    void onStallTimerTimeout();

signals:
    // The status text changed; empty when frames started to play or playback stopped.
    void statusTextChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playSource();
    void releasePlayer(bool deferred);
    void fail(const QString& reason);
    void scheduleRetry();
    void reconnectLater(const QString& text);
    void showStatus(const QString& text);

    QFrame* _titleBar;
    QLabel* _titleLabel;
    QPushButton* _closeBtn;
    QWidget* _videoArea;
    QVideoWidget* _videoWidget;
    QLabel* _statusLabel;
    QTimer* _retryTimer;
    // Runs while a live source plays: restarted by every frame, it fires when none came.
    QTimer* _stallTimer;
    QMediaPlayer* _player = nullptr;
    QString _channelId;
    QString _source;
    QString _statusText;
    bool _live = false;
    bool _muted = true;
    int _stallTimeoutMs;
    int _connectTimeoutMs;
    // Set while a new player has not yet shown a frame: only then does a frame hide the status.
    bool _awaitingFrame = false;
    // Whether this startPreview() has used its one immediate repeat of a failure.
    bool _repeated = false;
    // Where the press landed relative to the window's top-left corner, kept while dragging.
    QPoint _dragOffset;
    bool _dragging = false;
};
