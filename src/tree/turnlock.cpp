#include "tree/turnlock.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QList>
#include <QThreadStorage>

#include <algorithm>
#include <utility>

namespace {

// The locks this thread keeps, the operations that keep them, and the
// watch on its event loop's sleep while one runs. The locks kept and the
// watch are in thread storage rather than a thread_local: the program's end
// that exit() runs on the GUI thread takes turns, maybe in an operation,
// after that thread's thread_local objects are gone (ExitGuard). The count
// has no destructor and stays.
QThreadStorage<QList<TurnLock *>> s_kept;
thread_local int t_keepings = 0;
QThreadStorage<QMetaObject::Connection> s_sleepWatch;

} // namespace

TurnLock::TurnLock() = default;

TurnLock::~TurnLock()
{
    s_kept.localData().removeAll(this);
}

TurnLock::Ticket TurnLock::enter()
{
    QMutexLocker locker(&m_mutex);
    if (s_kept.localData().removeAll(this) > 0)
        return m_holder;
    const Ticket ticket = ++m_lastTicket;
    if (m_holder == 0)
        m_holder = ticket;
    else
        m_line.push_back(ticket);
    return ticket;
}

// A thread that waits lets go of what it keeps first: nobody waits for a
// thread that is waiting itself.
bool TurnLock::waitTurn(Ticket ticket, int timeoutMs)
{
    QMutexLocker locker(&m_mutex);
    if (m_holder == ticket)
        return true;
    if (!s_kept.localData().isEmpty()) {
        locker.unlock();
        releaseKept();
        locker.relock();
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (m_holder != ticket) {
        if (!m_turnCame.wait(&m_mutex, deadline))
            return m_holder == ticket;
    }
    return true;
}

void TurnLock::leave(Ticket ticket)
{
    QMutexLocker locker(&m_mutex);
    if (m_holder == ticket)
        handOn();
    else
        m_line.erase(std::remove(m_line.begin(), m_line.end(), ticket), m_line.end());
}

void TurnLock::acquire()
{
    waitTurn(enter(), -1);
}

bool TurnLock::tryAcquire(int timeoutMs)
{
    const Ticket ticket = enter();
    if (waitTurn(ticket, timeoutMs))
        return true;
    leave(ticket);
    return false;
}

void TurnLock::release()
{
    if (t_keepings > 0) {
        QList<TurnLock *> &kept = s_kept.localData();
        if (!kept.contains(this))
            kept.append(this);
        return;
    }
    QMutexLocker locker(&m_mutex);
    handOn();
}

bool TurnLock::isFree() const
{
    if (s_kept.localData().contains(const_cast<TurnLock *>(this)))
        return true;
    QMutexLocker locker(&m_mutex);
    return m_holder == 0;
}

// With m_mutex held. Nobody holds the lock only while nobody waits.
void TurnLock::handOn()
{
    if (m_line.empty()) {
        m_holder = 0;
        return;
    }
    m_holder = m_line.front();
    m_line.pop_front();
    m_turnCame.wakeAll();
}

void TurnLock::releaseKept()
{
    const QList<TurnLock *> kept = std::exchange(s_kept.localData(), {});
    for (TurnLock *lock : kept) {
        QMutexLocker locker(&lock->m_mutex);
        lock->handOn();
    }
}

TurnLock::Keeping::Keeping()
{
    if (t_keepings++ > 0)
        return;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        s_sleepWatch.setLocalData(
                QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &TurnLock::releaseKept));
}

TurnLock::Keeping::~Keeping()
{
    if (--t_keepings == 0)
        QObject::disconnect(s_sleepWatch.localData());
    releaseKept();
}
