// Answers the dialogs a test expects, in order, each from inside its own event loop.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace TestSupport {

// Lives for the test; installs itself as an application event filter. Each dialog is
// answered as soon as it is shown, so an answer never waits around (as a polling watcher
// does) to be given to a later dialog; a dialog that no answer awaits is rejected and
// reported in shown().
class ModalAnswers : public QObject
{
public:
    using Answer = std::function<void(QDialog*)>;

    ModalAnswers();
    ~ModalAnswers() override;

    // The next dialog shown is given to answer.
    void expect(Answer answer);
    // The next dialog shown gets its button with text text clicked.
    void expectClick(const QString& text);
    // The messages of the dialogs shown since the last call (see modalText), with
    // "<unexpected dialog>" after each one that no answer awaited.
    QStringList takeShown();
    // Answers not used yet.
    int pending() const { return int(_answers.size()); }

    // Clicks dlg's visible button with text text (mnemonics ignored) with a real mouse click;
    // warns if there is none.
    static void click(QWidget* dlg, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _answer(QDialog* dlg);

    QList<Answer> _answers;
    QStringList _shown;
};

} // namespace TestSupport
