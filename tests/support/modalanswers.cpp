// Answers the dialogs a test expects, in order, each from inside its own event loop.
#include "modalanswers.h"

#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace TestSupport {

ModalAnswers::ModalAnswers()
{
    qApp->installEventFilter(this);
}

ModalAnswers::~ModalAnswers()
{
    qApp->removeEventFilter(this);
}

void ModalAnswers::expect(Answer answer)
{
    _answers.append(std::move(answer));
}

void ModalAnswers::expectClick(const QString& text)
{
    expect([text](QDialog* dlg) { click(dlg, text); });
}

QStringList ModalAnswers::takeShown()
{
    const QStringList shown = _shown;
    _shown.clear();
    return shown;
}

void ModalAnswers::click(QWidget* dlg, const QString& text)
{
    const auto buttons = dlg->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons) {
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == text) {
            // As the operator answers: a press and a release on the button.
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    }
    qWarning("no button '%s' in the dialog", qPrintable(text));
}

bool ModalAnswers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto dlg = qobject_cast<QDialog*>(watched);
        if (dlg && dlg->isWindow()) {
            // exec() shows the dialog before it enters its loop: answer from inside the loop.
            QPointer<QDialog> guard(dlg);
            QTimer::singleShot(0, dlg, [this, guard]() {
                if (guard && guard->isVisible())
                    _answer(guard);
            });
        }
    }
    return false;
}

void ModalAnswers::_answer(QDialog* dlg)
{
    _shown.append(modalText(dlg));
    if (_answers.isEmpty()) {
        _shown.append(QStringLiteral("<unexpected dialog>"));
        dlg->reject();
        return;
    }
    const Answer answer = _answers.takeFirst();
    answer(dlg);
}

} // namespace TestSupport
