#include "core/eventpump.h"

#include <QCoreApplication>

namespace {

// Transactions in progress on this thread.
thread_local int t_transactions = 0;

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
    const QEventLoop::ProcessEventsFlags flags =
            inTransaction() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
    QCoreApplication::processEvents(flags, maxMs);
}

bool EventPump::inTransaction()
{
    return t_transactions > 0;
}
