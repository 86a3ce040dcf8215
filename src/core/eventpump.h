#ifndef EVENTPUMP_H
#define EVENTPUMP_H

#include <functional>

// The one rule for the places where work on the GUI thread lets the window's
// pending events run before it goes on. An operation's status line, a poll
// result shown, a device test between its steps, a device search between its
// addresses and a device transaction waiting for its port or for its reply
// go through process(); the pauses of an operation (a device test's delays,
// the waits of a self-test and of a reset) go through wait(). Two other
// places run pending events, outside a transaction only, where the rule lets
// every event run anyway: a modal box or dialog, whose own event loop waits
// for the user's answer, and the setValue() of a window-modal progress
// dialog, in which Qt runs the pending events itself. The window's removal
// of a device delivers that device's pending deletion alone
// (sendPostedEvents() with DeferredDelete), which runs no other event.
//
// While a device transaction of the GUI thread is in progress - from the
// wait for its turn on the port until its exchange is done with the port,
// the wait for the reply included - the window paints and its timers,
// queued signals and the window manager's requests run, but user input
// waits: a click or a key takes effect once the exchange is over. What runs
// meanwhile opens no modal box and starts no second transaction (LineTurn
// refuses one). A line operation outside a device transaction (the port
// page's check, say) counts as one here. Outside a transaction every
// pending event runs, user input included - also between the exchanges of
// an operation of several, which may keep its port for the next one
// (TurnLock): a click or a key there runs inside the operation, and what it
// starts must not disturb it (the editors refuse a second operation, the
// window's commands refuse while one runs).
//
// Once the program ends (stopForGood()) no event runs any more: process()
// returns at once and wait() only sleeps. What the end still does - letting
// the devices go, closing the archives - then paints nothing and takes no
// input, and above all does not touch a display that may be gone.
//
// LineTurn marks its turn on a port's line with a Transaction for its
// lifetime; any thread may use process() and wait(), and the mark counts
// for the thread that set it.
class EventPump
{
public:
    class Transaction
    {
    public:
        Transaction();
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
    };

    // Runs the calling thread's pending events for at most maxMs ms, as the
    // rule above allows.
    static void process(int maxMs);
    // Runs the calling thread's events, as the rule above allows, as they
    // come for ms ms. The wait ends early once the program is asked to end
    // (QuitRequest, unless the thread is exempted) or ended() returns true,
    // both asked after each batch of events and at least every few tens of
    // milliseconds; the caller tells which by asking them again.
    static void wait(int ms, const std::function<bool()> &ended = {});
    // A transaction of the calling thread is in progress.
    static bool inTransaction();
    // The program ends: from now on no event runs, on any thread.
    static void stopForGood();
    static bool hasStopped();
};

#endif // EVENTPUMP_H
