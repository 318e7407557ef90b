// Helpers shared by the tests: a notification recorder, answering modal boxes, temporary
// databases and generated pictures.
#pragma once

#include <iclientuielement.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QMimeData;
class QPoint;
class QPushButton;
class QWidget;

namespace TestSupport {

// Installs itself as the process's notification sink for its lifetime and records every
// notification (the data pointer only: records live during delivery alone, so a test that
// needs a record's contents reads it in onDeliver).
class NotifyRecorder : public IClientNotifySink
{
public:
    struct Entry
    {
        IClientUiElement* sender;
        ZN::NotifyType type;
        const void* data;
    };

    NotifyRecorder();
    ~NotifyRecorder() override;

    void deliver(IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param) override;

    QList<Entry> entries;
    std::function<void(IClientUiElement*, const ZN::_NOTIFY_PARAM*)> onDeliver;

    int count(ZN::NotifyType type) const;
    void clear() { entries.clear(); }

private:
    IClientNotifySink* _previous;
};

// Calls answer with the next modal widget that becomes active (polling from a timer), once.
// Returns at once; the answer runs inside the modal's own event loop. Gives up after
// timeoutMs without a modal.
void whenModalShown(std::function<void(QWidget* modal)> answer, int timeoutMs = 5000);
// Clicks the button whose text is text in the next modal widget.
void clickInNextModal(const QString& text, int timeoutMs = 5000);
// Answers the next modal widgets one after another, clicking buttonTexts in order, and
// records the message each showed (see modalText) in shown, when given.
void answerModals(const QStringList& buttonTexts, QStringList* shown = nullptr,
                  int timeoutMs = 5000);
// The message of a modal: its "messageText" label, else all its labels' texts joined.
QString modalText(QWidget* modal);
// parent's visible push button with text text (mnemonics ignored), or null.
QPushButton* buttonWithText(QWidget* parent, const QString& text);

// Runs a drag session with source as its source widget and a copy of mime as its payload,
// as an item view's startDrag() does, and calls whileDragging inside it: the drag events it
// delivers name source as their source(), as the events of a drag begun in this process do.
// The session ends (as with Escape) once whileDragging returns; a drop it delivered stands.
// Platforms without a drag session of their own (offscreen) end it at once, and
// whileDragging then runs after it, outside any drag.
void duringDrag(QWidget* source, const QMimeData* mime, const std::function<void()>& whileDragging);
// Sends a drag's enter, move and drop events at pos to target, as Qt delivers them to the
// widget under the pointer. Returns whether the target accepted the move (the pointer
// shows that a drop is possible); without that no drop is sent.
bool dragAndDrop(QWidget* target, const QMimeData* mime, const QPoint& pos);

// Types text into widget as a keyboard does, one key event per character (QTest::keyClicks
// takes Latin-1 only): characters outside Latin-1 arrive as text without a key code, as an
// input method delivers them.
void typeText(QWidget* widget, const QString& text);

// Turns a mouse wheel over the middle of widget by notches (positive away from the user), as
// one event of 120 per notch (QTest has no wheel).
void wheel(QWidget* widget, int notches);

// A temporary folder that lives as long as the object, with a database path inside it.
class TempDir
{
public:
    TempDir();
    bool isValid() const { return _dir.isValid(); }
    QString path() const { return _dir.path(); }
    QString filePath(const QString& name) const { return _dir.filePath(name); }
    QString databasePath() const { return _dir.filePath(QStringLiteral("emap.sqlite")); }

private:
    QTemporaryDir _dir;
};

// Rejects every modal dialog that opens while it lives and counts them, so that a box that
// must not appear fails the test instead of blocking it.
class ModalGuard
{
public:
    ModalGuard();
    int shown = 0;

private:
    QTimer _timer;
};

// Turns a call that would block the GUI thread forever into a failure: unless destroyed
// within timeoutMs, it runs onTimeout on a thread of its own (which should unblock the call,
// so that the test can report fired()); without onTimeout it aborts the process.
class Watchdog
{
public:
    explicit Watchdog(int timeoutMs, std::function<void()> onTimeout = {});
    ~Watchdog();
    bool fired() const { return _fired; }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _disarmed = false;
    std::atomic<bool> _fired{false};
    std::thread _thread;
};

// Lets a reader that is blocked in opening the FIFO at path go on: opens it for writing and
// closes it at once, so the reader sees an empty file. For a Watchdog's onTimeout.
void unblockFifoReader(const QString& path);

// Another workstation saves the maps of the database at path (a file or a server address), so
// that its revision rises: a tree loaded from it before gives up by loading it again, every
// node replaced. False when it could not save.
bool saveElsewhere(const QString& databasePath);

// Writes a w x h PNG in a solid colour; returns false if it could not be written.
bool writePicture(const QString& path, int width, int height, const char* format = "PNG");

} // namespace TestSupport
