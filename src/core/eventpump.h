#ifndef EVENTPUMP_H
#define EVENTPUMP_H

// The one rule for the places where work on the GUI thread lets the window's
// pending events run before it goes on: an operation's status line, a poll
// result shown, a device test between its steps, and a device transaction
// waiting for its port or for its reply. They all go through process().
//
// While a device transaction of the GUI thread is in progress - from the
// wait for its port until it lets the port go, the wait for the reply
// included - the window paints and its timers, queued signals and the
// window manager's requests run, but user input waits: a click or a key
// takes effect once the transaction is over. What runs meanwhile opens no
// modal box and starts no second transaction (Device::TransactionLock
// refuses one). Outside a transaction every pending event runs.
//
// Device::TransactionLock marks its transaction with a Transaction for its
// lifetime; any thread may use process(), and the mark counts for the thread
// that set it.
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
    // A transaction of the calling thread is in progress.
    static bool inTransaction();
};

#endif // EVENTPUMP_H
