#ifndef SIGNALWATCHER_H
#define SIGNALWATCHER_H

#include <QObject>

class QSocketNotifier;

// The process signals. SIGTERM, SIGHUP and SIGINT (Ctrl+C in the terminal
// the program was started from) end the program in order: the handler asks
// the work in progress to stop (QuitRequest) and notes the signal in a pipe,
// and the watcher, on the GUI thread, quits the event loop with 0, so that
// main() tears the windows (and with them the worker threads) down as on a
// normal exit; a device left in its metrology mode or with a loop current
// this program fixed is set free then, under the quit exemption. A further
// signal of the three during that end asks for nothing new: the exchanges
// that set the device free are not cut short. Before the watcher's event loop
// has run, the handler ends the process at once with 0. SIGSEGV writes the
// crash trace to standard error and exits with 139.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // Installs sig_handler for SIGTERM, SIGHUP, SIGINT and SIGSEGV, after
    // preparing all that the handler needs. Call once, before any thread is
    // started.
    static void install();

    // Watches for SIGTERM, SIGHUP and SIGINT on the calling thread's event loop.
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

private slots:
    void onSignalNoted();

private:
    QSocketNotifier *m_notifier;
};

void sig_handler(int sig);

#endif // SIGNALWATCHER_H
