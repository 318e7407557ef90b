// An open modal box or dialog of the electronic-map page.
#include "modalsection.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

namespace {

struct WaitingCall
{
    QPointer<QObject> context;
    std::function<void()> call;
};

int s_openSections = 0;

QList<WaitingCall>& waitingCalls()
{
    static QList<WaitingCall> calls;
    return calls;
}

// Queued: the closing section's owner is still on the stack with what it holds.
void post(const WaitingCall& waiting)
{
    if (waiting.context)
        QMetaObject::invokeMethod(waiting.context.data(), waiting.call, Qt::QueuedConnection);
}

} // namespace

ModalSection::ModalSection()
{
    ++s_openSections;
}

ModalSection::~ModalSection()
{
    if (--s_openSections > 0)
        return;
    const QList<WaitingCall> due = std::exchange(waitingCalls(), {});
    for (const WaitingCall& waiting : due)
        post(waiting);
}

bool ModalSection::isAnyOpen()
{
    return s_openSections > 0;
}

void ModalSection::whenAllClosed(QObject* context, std::function<void()> call)
{
    WaitingCall waiting{context, std::move(call)};
    if (s_openSections > 0)
        waitingCalls().append(std::move(waiting));
    else
        post(waiting);
}
