// The live-preview window of one channel: a title bar over a video area that plays the
// channel's stream and says in words what it is doing.
#include "previewvideownd.h"

#include <channeldirectory.h>
#include <skinmgr.h>
#include <znlogic.h>
#include <zntext.h>

#include <QAudioOutput>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <utility>

namespace {

constexpr int DefaultRetryIntervalMs = 5000;
// A camera sends a picture at least every second, even at its lowest frame rate. GStreamer
// holds an RTSP stream's last 2 s in its jitter buffer, so 2.5 s without a picture tells the
// operator of a stall within 5 s of the camera's last one.
constexpr int DefaultStallTimeoutMs = 2500;
// Beyond GStreamer's own time-outs for an RTSP or HTTP server that does not answer (20 s and
// 15 s): this one also covers a server that answers but never sends a picture.
constexpr int DefaultConnectTimeoutMs = 15000;

QList<QPointer<PreviewVideoWnd>>& popupWnds()
{
    static QList<QPointer<PreviewVideoWnd>> wnds;
    return wnds;
}

void forgetPopup(const PreviewVideoWnd* wnd)
{
    popupWnds().removeIf([wnd](const QPointer<PreviewVideoWnd>& p) { return !p || p == wnd; });
}

// Paths (absolute or relative to the working folder) become file URLs; anything with a
// scheme stays as written.
QUrl sourceUrl(const QString& source)
{
    return QUrl::fromUserInput(source, QDir::currentPath(), QUrl::AssumeLocalFile);
}

// Stops and deletes a player. Qt's GStreamer backend waits up to a second for each change of
// the pipeline's state that its sink cannot finish without a picture (a stalled stream): one
// change to nothing here, rather than the two that deleting a playing player makes.
void dropPlayer(QMediaPlayer* player)
{
    player->setSource(QUrl());
    delete player;
}

QIcon closeIcon(bool hovered)
{
    return QIcon(
        znSkinMgr()->getPixmap(QStringLiteral("Common"), hovered ? QStringLiteral("close-hover.png")
                                                                 : QStringLiteral("close.png")));
}

} // namespace

PreviewVideoWnd::PreviewVideoWnd(QWidget* parent)
    : QFrame(parent), _titleBar(new QFrame(this)), _titleLabel(new QLabel(_titleBar)),
      _closeBtn(new QPushButton(_titleBar)), _videoArea(new QWidget(this)),
      _videoWidget(new QVideoWidget(_videoArea)), _statusLabel(new QLabel(_videoArea)),
      _retryTimer(new QTimer(this)), _stallTimer(new QTimer(this)),
      _stallTimeoutMs(DefaultStallTimeoutMs), _connectTimeoutMs(DefaultConnectTimeoutMs)
{
    setObjectName(QStringLiteral("previewVideoWnd"));
    _titleBar->setObjectName(QStringLiteral("previewTitleBar"));
    _titleLabel->setObjectName(QStringLiteral("previewTitleText"));
    _closeBtn->setObjectName(QStringLiteral("previewCloseBtn"));
    _videoArea->setObjectName(QStringLiteral("previewVideoArea"));
    _videoWidget->setObjectName(QStringLiteral("previewVideo"));
    _statusLabel->setObjectName(QStringLiteral("previewStatusText"));
    _retryTimer->setObjectName(QStringLiteral("previewRetryTimer"));
    _stallTimer->setObjectName(QStringLiteral("previewStallTimer"));

    const int scale = znSkinMgr()->scale();
    resize(480 * scale, 300 * scale);

    ZnLogic::setMyFixedHeight(_titleBar, 30);
    // A long channel name is cut rather than widening the window.
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _titleLabel->setTextFormat(Qt::PlainText);
    _closeBtn->setToolTip(tr("Close"));
    _closeBtn->setFocusPolicy(Qt::NoFocus);
    _closeBtn->setAutoDefault(false);
    _closeBtn->setFlat(true);
    _closeBtn->setCursor(Qt::PointingHandCursor);
    ZnLogic::setMyFixedSize(_closeBtn, 16, 16);
    _closeBtn->setIconSize(QSize(16 * scale, 16 * scale));
    _closeBtn->setIcon(closeIcon(false));

    auto titleLayout = new QHBoxLayout(_titleBar);
    titleLayout->setContentsMargins(8 * scale, 0, 8 * scale, 0);
    titleLayout->setSpacing(4 * scale);
    titleLayout->addWidget(_titleLabel, 1);
    titleLayout->addWidget(_closeBtn, 0, Qt::AlignVCenter);

    _statusLabel->setAlignment(Qt::AlignCenter);
    _statusLabel->setWordWrap(true);
    _statusLabel->setTextFormat(Qt::PlainText);
    _statusLabel->setAutoFillBackground(true);
    _statusLabel->hide();

    auto videoLayout = new QGridLayout(_videoArea);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    videoLayout->addWidget(_videoWidget, 0, 0);
    videoLayout->addWidget(_statusLabel, 0, 0);

    auto mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(1, 1, 1, 1);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(_titleBar);
    mainLayout->addWidget(_videoArea, 1);

    _retryTimer->setSingleShot(true);
    _retryTimer->setInterval(DefaultRetryIntervalMs);
    _stallTimer->setSingleShot(true);
    // A coarse timer may fire 5 % early, taking a camera's slow second for a stall.
    _stallTimer->setTimerType(Qt::PreciseTimer);

    _titleBar->installEventFilter(this);
    _closeBtn->installEventFilter(this);
    connect(_closeBtn, &QPushButton::clicked, this, &PreviewVideoWnd::onCloseBtnClicked);
    connect(_retryTimer, &QTimer::timeout, this, &PreviewVideoWnd::onRetryTimerTimeout);
    connect(_stallTimer, &QTimer::timeout, this, &PreviewVideoWnd::onStallTimerTimeout);
    connect(_videoWidget->videoSink(), &QVideoSink::videoFrameChanged, this,
            &PreviewVideoWnd::onVideoSinkVideoFrameChanged);
}

PreviewVideoWnd::~PreviewVideoWnd()
{
    forgetPopup(this);
    _retryTimer->stop();
    releasePlayer(false);
    // A player released from inside its own signal waits to be dropped; it must go
    // before the video widget it draws into.
    const auto pending = findChildren<QMediaPlayer*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(pending);
}

void PreviewVideoWnd::enableTitle(bool enable)
{
    _titleBar->setVisible(enable);
    if (!enable)
        _dragging = false;
}

bool PreviewVideoWnd::isTitleEnabled() const
{
    return !_titleBar->isHidden();
}

void PreviewVideoWnd::setTitleText(const QString& text)
{
    // A label lays out its whole text, even where it is cut.
    const QString shown = ZnText::displayPrefix(text);
    _titleLabel->setText(shown);
    setWindowTitle(shown);
}

QString PreviewVideoWnd::titleText() const
{
    return _titleLabel->text();
}

void PreviewVideoWnd::startPreview(char* channelId, __enumPzStreamType type)
{
    stopPreview();
    _channelId = QString::fromUtf8(channelId ? channelId : "");
    _repeated = false;

    // One indexed row of a local file: quick enough for the GUI thread, and ParamsMgr, which
    // the look-up reads, is not safe to use from another thread.
    ChannelRecord record;
    QString error;
    if (!ChannelDirectory::find(_channelId, &record, &error)) {
        showStatus(error.isEmpty() ? tr("Unknown channel %1").arg(_channelId) : error);
        return;
    }
    const QString mainUrl = record.streamUrl.trimmed();
    const QString subUrl = record.subStreamUrl.trimmed();
    if (type == PZ_STREAM_SUB)
        _source = subUrl.isEmpty() ? mainUrl : subUrl;
    else
        _source = mainUrl.isEmpty() ? subUrl : mainUrl;
    if (_source.isEmpty()) {
        showStatus(tr("No video source"));
        return;
    }
    _live = !sourceUrl(_source).isLocalFile();
    playSource();
}

void PreviewVideoWnd::stopPreview()
{
    _retryTimer->stop();
    releasePlayer(false);
    _source.clear();
    _live = false;
    showStatus(QString());
}

bool PreviewVideoWnd::isRetryPending() const
{
    return _retryTimer->isActive();
}

void PreviewVideoWnd::setRetryInterval(int ms)
{
    _retryTimer->setInterval(qMax(1, ms));
}

int PreviewVideoWnd::retryInterval() const
{
    return _retryTimer->interval();
}

void PreviewVideoWnd::setStallTimeout(int ms)
{
    _stallTimeoutMs = qMax(1, ms);
}

void PreviewVideoWnd::setConnectTimeout(int ms)
{
    _connectTimeoutMs = qMax(1, ms);
}

void PreviewVideoWnd::setMuted(bool muted)
{
    _muted = muted;
    if (_player && _player->audioOutput())
        _player->audioOutput()->setMuted(muted);
}

void PreviewVideoWnd::addPopupWnd(PreviewVideoWnd* wnd)
{
    if (!wnd || popupWnds().contains(wnd))
        return;
    wnd->setAttribute(Qt::WA_DeleteOnClose);
    popupWnds().append(wnd);
}

void PreviewVideoWnd::clearPopupWnds()
{
    // Taken out first: each close() removes its window from the list.
    const QList<QPointer<PreviewVideoWnd>> wnds = std::exchange(popupWnds(), {});
    for (const QPointer<PreviewVideoWnd>& wnd : wnds) {
        if (wnd)
            wnd->close();
    }
}

int PreviewVideoWnd::popupCount()
{
    forgetPopup(nullptr);
    return int(popupWnds().size());
}

QList<PreviewVideoWnd*> PreviewVideoWnd::openPopupWnds()
{
    forgetPopup(nullptr);
    QList<PreviewVideoWnd*> wnds;
    for (const QPointer<PreviewVideoWnd>& wnd : std::as_const(popupWnds()))
        wnds.append(wnd.data());
    return wnds;
}

bool PreviewVideoWnd::closeNewestPopupWnd()
{
    const QList<PreviewVideoWnd*> wnds = openPopupWnds();
    if (wnds.isEmpty())
        return false;
    wnds.last()->close();
    return true;
}

void PreviewVideoWnd::onCloseBtnClicked()
{
    close();
}

void PreviewVideoWnd::onPlayerErrorOccurred(QMediaPlayer::Error error, const QString& errorString)
{
    if (error == QMediaPlayer::NoError)
        return;
    fail(errorString.isEmpty() ? tr("unknown error") : errorString);
}

void PreviewVideoWnd::onPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (!_player)
        return;
    if (status == QMediaPlayer::InvalidMedia) {
        // Usually errorOccurred has already reported why; this covers a backend that does not.
        const QString reason = _player->errorString();
        fail(reason.isEmpty() ? tr("the source cannot be decoded") : reason);
    } else if (status == QMediaPlayer::EndOfMedia) {
        if (_live) {
            reconnectLater(tr("The video stopped; reconnecting…"));
        } else {
            // Backends that ignore setLoops() end the file instead of looping it.
            _player->setPosition(0);
            _player->play();
        }
    }
}

void PreviewVideoWnd::onVideoSinkVideoFrameChanged(const QVideoFrame& frame)
{
    if (!_player || !frame.isValid())
        return;
    if (_live)
        _stallTimer->start(_stallTimeoutMs);
    if (!_awaitingFrame)
        return;
    _awaitingFrame = false;
    showStatus(QString());
}

void PreviewVideoWnd::onRetryTimerTimeout()
{
    if (!_source.isEmpty())
        playSource();
}

void PreviewVideoWnd::onStallTimerTimeout()
{
    if (!_player)
        return;
    // The connection may well be open: the player would wait for the server for ever.
    reconnectLater(_awaitingFrame ? tr("No video arrived; reconnecting…")
                                  : tr("The video stalled; reconnecting…"));
}

void PreviewVideoWnd::closeEvent(QCloseEvent* event)
{
    stopPreview();
    _dragging = false;
    forgetPopup(this);
    QFrame::closeEvent(event);
}

bool PreviewVideoWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _closeBtn) {
        if (event->type() == QEvent::Enter)
            _closeBtn->setIcon(closeIcon(true));
        else if (event->type() == QEvent::Leave)
            _closeBtn->setIcon(closeIcon(false));
        return QFrame::eventFilter(watched, event);
    }
    if (watched != _titleBar)
        return QFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto mouse = static_cast<QMouseEvent*>(event);
        // Embedded in a page the window stays where the layout puts it.
        if (mouse->button() == Qt::LeftButton && isWindow()) {
            _dragOffset = mouse->globalPosition().toPoint() - pos();
            _dragging = true;
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto mouse = static_cast<QMouseEvent*>(event);
        if (_dragging && (mouse->buttons() & Qt::LeftButton)) {
            move(mouse->globalPosition().toPoint() - _dragOffset);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto mouse = static_cast<QMouseEvent*>(event);
        if (_dragging && mouse->button() == Qt::LeftButton) {
            _dragging = false;
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void PreviewVideoWnd::playSource()
{
    releasePlayer(false);
    auto player = new QMediaPlayer(this);
    auto audio = new QAudioOutput(player);
    audio->setMuted(_muted);
    player->setAudioOutput(audio);
    player->setVideoOutput(_videoWidget);
    if (!_live)
        player->setLoops(QMediaPlayer::Infinite);
    connect(player, &QMediaPlayer::errorOccurred, this, &PreviewVideoWnd::onPlayerErrorOccurred);
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            &PreviewVideoWnd::onPlayerMediaStatusChanged);
    _player = player;
    _awaitingFrame = true;
    showStatus(tr("Connecting…"));
    if (_live)
        _stallTimer->start(_connectTimeoutMs);

    player->setSource(sourceUrl(_source));
    // Some backends open the source inside setSource() and report a failure there.
    if (_player != player)
        return;
    player->play();
}

void PreviewVideoWnd::releasePlayer(bool deferred)
{
    QMediaPlayer* player = std::exchange(_player, nullptr);
    _awaitingFrame = false;
    _stallTimer->stop();
    if (!player)
        return;
    player->disconnect(this);
    // Inside one of the player's own signals (also through a slot that handler calls) the
    // player must outlive the emission. A player still waiting here when the window goes is
    // deleted by the destructor.
    if (deferred || sender() == player) {
        QTimer::singleShot(0, this, [held = QPointer<QMediaPlayer>(player)] {
            if (held)
                dropPlayer(held);
        });
    } else {
        dropPlayer(player);
    }
    // The last picture of the released stream would otherwise stay under the status text.
    _videoWidget->videoSink()->setVideoFrame(QVideoFrame());
}

void PreviewVideoWnd::fail(const QString& reason)
{
    releasePlayer(true);
    // Qt 6.4's GStreamer backend can lose a race against the video window's first exposure,
    // which comes with the first frame ("Internal data stream error", pads not linked); a
    // player that starts afterwards plays. So the first failure is repeated at once.
    if (!_repeated) {
        _repeated = true;
        playSource();
        return;
    }
    if (!_live) {
        showStatus(tr("Cannot play the video: %1").arg(reason));
        return;
    }
    // Whole seconds, rounded up: a retry never comes before the time shown.
    const int seconds = (_retryTimer->interval() + 999) / 1000;
    showStatus(
        tr("Cannot play the video: %1\nRetrying in %2 s…").arg(reason, QString::number(seconds)));
    scheduleRetry();
}

void PreviewVideoWnd::scheduleRetry()
{
    if (!_retryTimer->isActive())
        _retryTimer->start();
}

void PreviewVideoWnd::reconnectLater(const QString& text)
{
    // The text first: its repaint comes before the player is dropped, which can take a moment.
    showStatus(text);
    releasePlayer(true);
    scheduleRetry();
}

void PreviewVideoWnd::showStatus(const QString& text)
{
    if (text == _statusText && _statusLabel->isHidden() == text.isEmpty())
        return;
    _statusText = text;
    _statusLabel->setText(text);
    // QVideoWidget draws into a native child window that covers any sibling drawn over it on
    // a real screen, so the status takes the video's place instead. Frames still reach the
    // hidden widget's sink, which is how the first one brings the video back.
    _videoWidget->setVisible(text.isEmpty());
    _statusLabel->setVisible(!text.isEmpty());
    emit statusTextChanged(text);
}
