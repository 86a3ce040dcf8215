#ifndef LINETURN_H
#define LINETURN_H

#include "core/eventpump.h"
#include "hartcomm/portthread.h"
#include "tree/turnlock.h"

#include <atomic>
#include <functional>
#include <optional>

class Port;

// A turn on a port's line: the port's transaction lock (TurnLock), held by
// the calling thread for the object's lifetime. A device's exchange and the
// line operations outside one (the port page's check, a change of its serial
// device, closing the line) take their turn through it, so they all wait in
// the order they came, the same way:
//   - the lock is not re-entrant: a thread that holds the port already, and
//     the GUI thread while a transaction of its own is in progress (which
//     runs window events that may ask for the line again), are refused at
//     once instead of waiting for themselves. Once the window's events have
//     stopped for good (EventPump::stopForGood()), the GUI thread runs only
//     the program's end, which exit() may have started on the stack of a
//     transaction that will never go on (ExitGuard): the end takes that
//     transaction's turn over - the port's I/O thread carries out the pass
//     in progress first - and waits for the other ports as any thread.
//     A turn marks its port as the thread's from the moment it asks, before
//     the turn has come: where exit() came while the GUI thread still
//     waited for its turn, the end takes that port over all the same,
//     without the lock. It goes on at once while the lock's holder, a poll
//     thread, may still exchange on the line; the port's I/O thread carries
//     out one pass at a time, so their exchanges alternate, each reply
//     going to its own request, until the end stops the poll threads (those
//     of the measurement pages first, the others as it ends). The wait left
//     behind keeps its place in the line, and the lock, once it comes to
//     that place, stays there: a later waiter of another thread on that
//     port waits until the process ends, a poll thread until its quit flag;
//   - a poll thread waits in slices and gives up, leaving its place, once it
//     is asked to quit (setQuitFlag()): its stop may come from an operation
//     of the GUI thread that runs events while it holds the same port;
//   - the GUI thread runs the window's events between the slices of its
//     wait, keeping its place, with user input waiting (EventPump's rule,
//     marked for the turn's whole life); once the wait lasts longer than a
//     moment the notice says so, and the wait is given up when the program
//     is asked to end. Holding the lock, it runs the events while it waits
//     for the port's I/O thread;
//   - any other thread waits for its turn.
class LineTurn
{
public:
    // Called with true once the GUI thread has waited NoticeAfterMs, and
    // with false when that wait is over.
    using Notice = std::function<void(bool waiting)>;
    static constexpr int NoticeAfterMs = 300;

    // A null port gives no turn.
    explicit LineTurn(Port *port, const Notice &notice = {});
    ~LineTurn();
    LineTurn(const LineTurn &) = delete;
    LineTurn &operator=(const LineTurn &) = delete;

    bool isHeld() const;
    // The wait was given up: a poll thread asked to quit, or the program's
    // end asked while the GUI thread waited.
    bool isAbandoned() const;

    // The quit flag of the poll thread running on the calling thread; null
    // when none runs there.
    static void setQuitFlag(const std::atomic<bool> *quit);

private:
    bool isTakenOver() const;
    bool isSecondTurn() const;
    bool acquire();
    bool waitWithQuitFlag(const std::atomic<bool> &quit);
    bool waitWithWindowEvents();

    Port *m_port;
    Notice m_notice;
    TurnLock::Ticket m_ticket = 0;
    bool m_held = false;
    bool m_abandoned = false;
    bool m_takenOver = false;
    bool m_handlerSet = false;
    PortThread::WaitHandler m_previousHandler = nullptr;
    std::optional<EventPump::Transaction> m_transaction;
};

#endif // LINETURN_H
