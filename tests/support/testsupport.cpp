// Helpers shared by the tests.
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace TestSupport {

NotifyRecorder::NotifyRecorder() : _previous(IClientUiElement::setNotifySink(this)) {}

NotifyRecorder::~NotifyRecorder()
{
    IClientUiElement::setNotifySink(_previous);
}

void NotifyRecorder::deliver(IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param)
{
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
                if (b->text().remove(QLatin1Char('&')) == text && b->isVisible()) {
                    b->click();
                    return;
                }
            }
            qWarning("clickInNextModal: no button '%s'", qPrintable(text));
        },
        timeoutMs);
}

TempDir::TempDir() = default;

bool writePicture(const QString& path, int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image.save(path, format);
}

} // namespace TestSupport
