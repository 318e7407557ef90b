// Helpers shared by the tests.
#include "testsupport.h"

#include <emaptree.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

// Plays the user for widget tests and keeps a stuck test from hanging. The modal helpers build on
// whenModalShown(), whose timer fires inside the modal's own event loop, so they are called before
// the code that opens the modal. The input helpers build Qt events and deliver them synchronously.
// NotifyRecorder replaces the process's sink and its destructor puts the previous one back, so
// nested recorders must end in reverse order. Watchdog uses a thread rather than a timer, since it
// must work while the GUI thread is blocked.
NotifyRecorder::NotifyRecorder() : _previous(IClientUiElement::setNotifySink(this)) {}

NotifyRecorder::~NotifyRecorder()
{
    IClientUiElement::setNotifySink(_previous);
}

void NotifyRecorder::deliver(IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param)
{
    // Recorded before the callback, so onDeliver already finds this entry in entries and count().
    // The previous sink is not called.
    entries.append({sender, param->type, param->data});
    if (onDeliver)
        onDeliver(sender, param);
}

int NotifyRecorder::count(ZN::NotifyType type) const
{
    int n = 0;
    for (const Entry& e : entries)
        n += e.type == type ? 1 : 0;
    return n;
}

void whenModalShown(std::function<void(QWidget*)> answer, int timeoutMs)
{
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, answer, timeoutMs]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the answer runs: the answer may open another modal, and in its event
            // loop a live timer would call answer a second time.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void clickInNextModal(const QString& text, int timeoutMs)
{
    whenModalShown(
        [text](QWidget* modal) {
            const auto buttons = modal->findChildren<QAbstractButton*>();
            for (QAbstractButton* b : buttons) {
                // The mnemonic mark is dropped from the button's text, so "Yes" finds "&Yes"; pass
                // text without the mark.
                if (b->text().remove(QLatin1Char('&')) == text && b->isVisible()) {
                    b->click();
                    return;
                }
            }
            qWarning("clickInNextModal: no button '%s'", qPrintable(text));
        },
        timeoutMs);
}

namespace {
bool clickButton(QWidget* modal, const QString& text)
{
    const auto buttons = modal->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons) {
        if (b->text().remove(QLatin1Char('&')) == text && b->isVisible()) {
            b->click();
            return true;
        }
    }
    qWarning("no button '%s' in the modal", qPrintable(text));
    return false;
}
} // namespace

void answerModals(const QStringList& buttonTexts, QStringList* shown, int timeoutMs)
{
    // Ends the chain: each modal passes on the list without its first text, so {"Yes", "OK"}
    // becomes {"OK"} and then empty. Each step gets the full timeoutMs anew, and shown must
    // outlive the last one.
    if (buttonTexts.isEmpty())
        return;
    whenModalShown(
        [buttonTexts, shown, timeoutMs](QWidget* modal) {
            if (shown)
                shown->append(modalText(modal));
            // Watch for the next one before this one closes: it may open from inside the click.
            answerModals(buttonTexts.mid(1), shown, timeoutMs);
            clickButton(modal, buttonTexts.first());
        },
        timeoutMs);
}

QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == text)
            return b;
    }
    return nullptr;
}

QString modalText(QWidget* modal)
{
    // Without a "messageText" label, hidden labels count too, and a label without text adds an
    // empty line.
    if (auto label = modal->findChild<QLabel*>(QStringLiteral("messageText")))
        return label->text();
    QStringList texts;
    const auto labels = modal->findChildren<QLabel*>();
    for (QLabel* l : labels)
        texts.append(l->text());
    return texts.join(QLatin1Char('\n'));
}

void duringDrag(QWidget* source, const QMimeData* mime, const std::function<void()>& whileDragging)
{
    // Shared with the timer's callback, which may still run after this function has given up
    // waiting and returned.
    auto ran = std::make_shared<bool>(false);
    // whileDragging may delete source; the guard then turns null and no Escape is sent.
    QPointer<QWidget> guard(source);
    // Queued before exec(), which blocks: the drag's own event loop is what fires it.
    QTimer::singleShot(0, source, [ran, guard, whileDragging]() {
        *ran = true;
        whileDragging();
        // The drag loop listens to the whole application; Escape ends it.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        if (guard)
            QApplication::sendEvent(guard, &escape);
    });
    // The drag owns its payload and is deleted later: the caller's stays its own.
    auto payload = new QMimeData;
    const QStringList formats = mime->formats();
    for (const QString& format : formats)
        payload->setData(format, mime->data(format));
    auto drag = new QDrag(source);
    drag->setMimeData(payload);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    QElapsedTimer clock;
    clock.start();
    // Needed where exec() returned before the timer fired: the callback then runs from here, with
    // 5 seconds to begin.
    while (!*ran && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool dragAndDrop(QWidget* target, const QMimeData* mime, const QPoint& pos)
{
    // The enter event must come first: Qt passes the move and the drop on to the widget that
    // accepted it.
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Tells that the drop was sent, not that the target accepted it.
    return true;
}

void wheel(QWidget* widget, int notches)
{
    const QPointF pos(widget->rect().center());
    // The angle is vertical: 2 notches give 240, -1 gives -120.
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void typeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Printable ASCII goes out as ordinary key clicks; everything else, control characters
        // included, takes the path below.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        // A surrogate pair is one character.
        const qsizetype n = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // For "a" followed by an emoji (size 3), i = 1 finds the high surrogate, sends 2 units and
        // ends at 3 after the loop's own step. A lone surrogate is sent by itself.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

TempDir::TempDir() = default;

bool writePicture(const QString& path, int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill makes the picture the same on every
    // run.
    image.fill(QColor(40, 120, 200));
    return image.save(path, format);
}

void unblockFifoReader(const QString& path)
{
    // O_NONBLOCK makes the open fail at once when no reader is waiting, where a plain open of a
    // FIFO would block this thread too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

Watchdog::Watchdog(int timeoutMs, std::function<void()> onTimeout)
{
    _thread = std::thread([this, timeoutMs, onTimeout = std::move(onTimeout)] {
        std::unique_lock<std::mutex> lock(_mutex);
        // True only when disarmed; the predicate keeps a spurious wakeup from ending the wait
        // early.
        if (_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return _disarmed; }))
            return;
        // Set before onTimeout unblocks the GUI thread, so that a test asking fired() right
        // afterwards gets true.
        _fired = true;
        if (!onTimeout) {
            std::fprintf(stderr, "Watchdog: still blocked after %d ms\n", timeoutMs);
            std::abort();
        }
        // Runs with _mutex held, so the destructor waits for it to return; onTimeout must not
        // destroy this Watchdog itself.
        onTimeout();
    });
}

Watchdog::~Watchdog()
{
    {
        // Changing the flag under the lock keeps the notification from falling between the
        // thread's check and its sleep, which would leave join() waiting for the whole timeout.
        std::lock_guard<std::mutex> lock(_mutex);
        _disarmed = true;
    }
    _done.notify_all();
    _thread.join();
}

ModalGuard::ModalGuard()
{
    _timer.setInterval(10);
    QObject::connect(&_timer, &QTimer::timeout, [this]() {
        // Modal widgets that are not a QDialog are neither closed nor counted.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->reject();
        }
    });
    _timer.start();
}

bool saveElsewhere(const QString& databasePath)
{
    EMapTree other;
    other.setDatabasePath(databasePath);
    // A failed create() skips the save and returns false.
    return other.create() && other.saveToDatabase();
}

} // namespace TestSupport
