#ifndef EVENTPUMP_H
#define EVENTPUMP_H

#include <functional>

class QWindow;

// The one rule for the places where work on the GUI thread lets the window's
// pending events run before it goes on, and for what the user gives the
// window meanwhile. An operation's status line, a poll result shown, a
// device test between its steps, a device search between its addresses and
// a device transaction waiting for its port or for its reply go through
// process(); the pauses of an operation (a device test's delays, the waits
// of a self-test and of a reset) go through wait(). Three other places run
// pending events: holdPendingInput(), before every box or dialog that an
// operation opens; a modal box or dialog, whose own event loop waits for the
// user's answer; and the setValue() of a window-modal progress dialog, in
// which Qt runs the pending events itself. The window's removal of a device
// delivers that device's pending deletion alone (sendPostedEvents() with
// DeferredDelete), which runs no other event.
//
// While a device operation of the window runs (an Operation lives: from an
// editor's start of an operation to its final message, or a command page's
// exchange), what the user types, clicks or turns in the window waits, and
// runs once the operation has ended, in the order given (InputHold): nothing
// of it runs inside the operation, whichever event loop runs meanwhile. It
// runs only where it still acts on what the user saw when they gave it - the
// same control, showing the same, one that could take it then - and is
// dropped otherwise, with the rest of its sequence, and the user told: an
// entry typed across the operation lands whole, after it, or not at all. A
// click or key on the control of the running operation counts as one on a
// greyed control, and Escape drops what waits. The pointer shows the busy
// cursor meanwhile. The window paints, and its timers, queued signals and
// the window manager's requests run. Windows of their own - the boxes and
// dialogs that the operation opens, a device test, a search - take their
// own input; before such a window opens in an operation,
// holdPendingInput() puts what the user gave the window until then behind
// the hold, so that it cannot answer the new window, and a message box
// takes no typing at all.
//
// During a device transaction of the GUI thread outside an operation - a
// poll, a device test's or a search's exchange, from the wait for its turn
// on the port until its exchange is done with the port, the wait for the
// reply included - the window system keeps all user input, of every
// window, until the exchange is over: a device test's or a search's Cancel
// takes effect between exchanges. Inside an operation the input runs as it
// is given, since the hold keeps what is given to the window, and a
// progress dialog's Cancel only marks the wait cancelled. What runs
// meanwhile opens no modal box and starts no second transaction (LineTurn
// refuses one). A line operation outside a device transaction (the port
// page's check, say) counts as one here.
//
// Once the program ends (stopForGood()) process() returns at once and wait()
// only sleeps: what the end still does through them - letting the devices
// go, closing the archives - paints nothing and takes no input, and above
// all does not touch a display that may be gone. That stops the event loops
// run here only: a modal box's own loop would still run, and the end opens
// none.
//
// LineTurn marks its turn on a port's line with a Transaction for its
// lifetime; any thread may use process() and wait(), and the mark counts
// for the thread that set it. Operations are the GUI thread's.
class EventPump
{
public:
    class Operation
    {
    public:
        Operation();
        ~Operation();
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;
    };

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
    // A device operation of the window runs.
    static bool operationRuns();
    // The window whose input waits while an operation runs.
    static void holdInputOf(QWindow *window);
    // In an operation, outside a transaction: runs the pending events once,
    // so that input the window system kept during the last exchange reaches
    // the hold before a box or dialog of the operation opens.
    static void holdPendingInput();
    // The program ends: from now on process() and wait() run no event, on
    // any thread.
    static void stopForGood();
    static bool hasStopped();
};

#endif // EVENTPUMP_H
