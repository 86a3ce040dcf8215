#include "core/eventpump.h"

#include "core/inputhold.h"
#include "core/quitrequest.h"

#include <QAbstractEventDispatcher>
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

// Input given during an operation's exchange reaches the hold as it is
// given, which keeps it, and Escape is answered at once.
QEventLoop::ProcessEventsFlags allowedEvents()
{
    const bool keepsInput = EventPump::inTransaction() && !EventPump::operationRuns();
    return keepsInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Input that the window system kept is looked at with the next events,
// not only once something else wakes the thread.
void wakeUp()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

} // namespace

EventPump::Operation::Operation()
{
    InputHold::instance()->operationStarted();
}

// What the window system kept during the operation's last exchange is
// input given during the operation: it reaches the hold before the end.
EventPump::Operation::~Operation()
{
    holdPendingInput();
    InputHold::instance()->operationEnded();
    wakeUp();
}

EventPump::Transaction::Transaction()
{
    ++t_transactions;
}

EventPump::Transaction::~Transaction()
{
    if (--t_transactions == 0 && onGuiThread())
        wakeUp();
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

bool EventPump::operationRuns()
{
    return onGuiThread() && InputHold::instance()->operationRuns();
}

void EventPump::holdInputOf(QWindow *window)
{
    InputHold::instance()->setWindow(window);
}

void EventPump::holdPendingInput()
{
    if (!operationRuns() || inTransaction() || hasStopped())
        return;
    wakeUp();
    QCoreApplication::processEvents();
}

void EventPump::stopForGood()
{
    s_stopped.store(true);
}

bool EventPump::hasStopped()
{
    return s_stopped.load();
}
