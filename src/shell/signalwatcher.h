#ifndef SIGNALWATCHER_H
#define SIGNALWATCHER_H

#include <QObject>

class QSocketNotifier;

// The process signals. SIGTERM, SIGHUP and SIGINT (Ctrl+C in the terminal
// the program was started from) end the program in order: the handler asks
// the work in progress to stop (QuitRequest) and notes the signal in a pipe,
// and the watcher, on the GUI thread, says so once (endRequested()) and
// quits the event loop with 0, so that main() tears the windows (and with
// them the worker threads) down as on a normal exit; a device left in its
// metrology mode or with a loop current this program fixed is set free then,
// under the quit exemption, and the lines that archives could not write
// are named on standard error, as nobody can be asked. A further signal of
// the three during that end asks for nothing new: the exchanges that set
// the device free are not cut short. Before the watcher's event loop has
// run, the handler ends the process at once with 0. One of the three that
// the program was started with ignored stays ignored. SIGPIPE is ignored: a
// write to a pipe without a reader fails instead. SIGSEGV writes the crash
// trace to standard error and exits with 139.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // Prepares standard error (StandardError::open()) and all that the
    // handler needs, ignores SIGPIPE and installs sig_handler for SIGTERM,
    // SIGHUP, SIGINT (each unless ignored from the start) and SIGSEGV. Call
    // once, before any thread is started and before any file is opened.
    static void install();

    // Watches for SIGTERM, SIGHUP and SIGINT on the calling thread's event loop.
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    // The first signal that ends the program, before the event loop is
    // asked to quit.
    void endRequested(int sig);

private slots:
    void onSignalNoted();

private:
    QSocketNotifier *m_notifier;
    bool m_ending;
};

void sig_handler(int sig);

#endif // SIGNALWATCHER_H
