#include "core/eventpump.h"

#include "core/quitrequest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Transactions in progress on this thread.
thread_local int t_transactions = 0;

std::atomic<bool> s_stopped { false };

// The longest a wait sleeps before it looks at its end again.
constexpr qint64 WaitSliceMs = 20;

QEventLoop::ProcessEventsFlags allowedEvents()
{
    return EventPump::inTransaction() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

} // namespace

EventPump::Transaction::Transaction()
{
    ++t_transactions;
}

EventPump::Transaction::~Transaction()
{
    --t_transactions;
}

void EventPump::process(int maxMs)
{
    if (!hasStopped())
        QCoreApplication::processEvents(allowedEvents(), maxMs);
}

// Sleeps in the event dispatcher until events come or the slice's timer
// wakes it, then looks at the end again.
void EventPump::wait(int ms, const std::function<bool()> &ended)
{
    const QDeadlineTimer deadline(qMax(0, ms));
    QTimer wake;
    wake.setSingleShot(true);
    while (!deadline.hasExpired() && !QuitRequest::isRequested() && !(ended && ended())) {
        const int slice = int(qMin(deadline.remainingTime(), WaitSliceMs));
        if (hasStopped()) {
            QThread::msleep(ulong(slice));
            continue;
        }
        wake.start(slice);
        QCoreApplication::processEvents(allowedEvents() | QEventLoop::WaitForMoreEvents);
    }
}

bool EventPump::inTransaction()
{
    return t_transactions > 0;
}

void EventPump::stopForGood()
{
    s_stopped.store(true);
}

bool EventPump::hasStopped()
{
    return s_stopped.load();
}
