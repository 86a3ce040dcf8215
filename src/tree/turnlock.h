#ifndef TURNLOCK_H
#define TURNLOCK_H

#include <QMutex>
#include <QWaitCondition>

#include <deque>

// The transaction lock of a port: one holder at a time, and the waiters
// served in the order they asked (first come, first served), whatever thread
// they wait on and however they wait.
//
// A waiter takes its place in the line with enter() and waits for its turn
// with waitTurn(), as often as it likes: between two waits it may run the
// window's events or look at a quit flag, and it keeps its place. Its turn
// comes once everybody before it has been served or has left; it then holds
// the lock until release(). A waiter that gives up leaves the line with
// leave() and holds up nobody behind it. acquire() and tryAcquire() do all of
// this in one call.
//
// The one rule for keeping the lock beyond a transaction: while a Keeping
// lives on a thread (a technician's operation of several exchanges runs
// there), a lock that the thread releases stays the thread's own, so that
// the operation's next exchanges go without queueing behind every other
// waiter again; the thread takes it back at once. What a thread keeps goes
// back to the line as soon as the thread no longer works on it:
//   - when a Keeping ends (an operation is over);
//   - when the thread has to wait for another lock;
//   - when the thread's event loop goes to sleep for want of events: a modal
//     box or dialog waiting for the user, or a pause.
// The next exchange of the operation then takes its turn as any waiter.
// Keeping happens on the GUI thread only; a lock is deleted on the thread
// that may keep it.
class TurnLock
{
public:
    // A place in the line; 0 is none.
    using Ticket = quint64;

    TurnLock();
    ~TurnLock();
    TurnLock(const TurnLock &) = delete;
    TurnLock &operator=(const TurnLock &) = delete;

    // A place behind every waiter there is. A lock that the calling thread
    // keeps is its own again at once.
    Ticket enter();
    // Waits at most timeoutMs ms (-1: without a limit) for the place's turn;
    // true when the lock is now held through it.
    bool waitTurn(Ticket ticket, int timeoutMs);
    // Gives the place up. A turn that came meanwhile goes to the next one.
    void leave(Ticket ticket);

    void acquire();
    // False, without a place left behind, when the turn did not come within
    // timeoutMs ms.
    bool tryAcquire(int timeoutMs = 0);
    // Hands the lock to the next in line, or keeps it (see above).
    void release();

    // The calling thread would have the lock at once: nobody holds it or
    // waits for it, or the thread keeps it.
    bool isFree() const;

    // Marks the thread's operation of several exchanges for its lifetime.
    class Keeping
    {
    public:
        Keeping();
        ~Keeping();
        Keeping(const Keeping &) = delete;
        Keeping &operator=(const Keeping &) = delete;
    };

private:
    void handOn();
    static void releaseKept();

    mutable QMutex m_mutex;
    QWaitCondition m_turnCame;
    std::deque<Ticket> m_line;
    Ticket m_holder = 0;
    Ticket m_lastTicket = 0;
};

#endif // TURNLOCK_H
