#include "shell/signalwatcher.h"

#include "shell/bt.h"
#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "core/standarderror.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

const int CrashExitStatus = 139;
const unsigned int CrashWatchdogSeconds = 5;
constexpr size_t AlternateStackSize = 256 * 1024;
const char CrashHeader[] = "\n*** Segmentation fault ***\n";

// The handler's end of the self-pipe is s_pipe[1]; the watcher reads s_pipe[0].
int s_pipe[2] = { -1, -1 };

// Set once the watcher's event loop has run: before, no loop would read the
// pipe, and the handler ends the process itself.
std::atomic<bool> s_loopRunning { false };

void endCrashedProcess(int)
{
    _exit(CrashExitStatus);
}

void writeCrashTrace()
{
    // The crash may have left a lock of the allocator or of the loader
    // taken; should the trace get stuck on it, the alarm still ends the
    // process with the crash status.
    struct sigaction watchdog = {};
    watchdog.sa_handler = endCrashedProcess;
    sigaction(SIGALRM, &watchdog, nullptr);
    alarm(CrashWatchdogSeconds);

    ssize_t written = write(STDERR_FILENO, CrashHeader, sizeof CrashHeader - 1);
    (void)written;
    BackTrace::writeCrashTrace(STDERR_FILENO);
}

// Lets the crash trace run on the main thread after a stack overflow. The
// stack lives as long as the process, so it is static rather than allocated.
void installAlternateStack()
{
    alignas(16) static char alternateStack[AlternateStackSize];
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = AlternateStackSize;
    sigaltstack(&stack, nullptr);
}

// The handler's trace line, written without a lock or an allocation: before
// the event loop runs, the handler ends the process from inside the signal.
void writeSignalLine(int sig)
{
    char line[160];
    size_t length = 0;
    const auto append = [&line, &length](const char *text) {
        while (*text && length < sizeof line)
            line[length++] = *text++;
    };
    char number[12] = {};
    size_t digits = 0;
    for (unsigned value = unsigned(sig); digits == 0 || value > 0; value /= 10)
        ++digits;
    for (unsigned value = unsigned(sig), i = digits; i > 0; value /= 10)
        number[--i] = char('0' + value % 10);
    const char *description = sigdescr_np(sig);

    append("warn: static::sig_handler() : signal ");
    append(number);
    append("('");
    append(description ? description : "");
    append("') catched\n");
    StandardError::writeInSignalHandler(line, length);
}

void installHandler(int sig, int flags)
{
    struct sigaction action = {};
    action.sa_handler = sig_handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// A program started with the signal ignored (in the background of a script
// without job control, under nohup) keeps it ignored: whoever started it
// chose so.
void installEndHandler(int sig)
{
    struct sigaction current = {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    installHandler(sig, SA_RESTART);
}

void ignore(int sig)
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

} // namespace

void sig_handler(int sig)
{
    if (sig == SIGSEGV) {
        writeCrashTrace();
        _exit(CrashExitStatus);
    }
    QuitRequest::request();
    if (!s_loopRunning) {
        writeSignalLine(sig);
        _exit(0);
    }
    const int savedErrno = errno;
    const unsigned char note = static_cast<unsigned char>(sig);
    ssize_t written = write(s_pipe[1], &note, 1);
    (void)written;
    errno = savedErrno;
}

void SignalWatcher::install()
{
    StandardError::open();
    BackTrace::prepareCrashTrace();
    installAlternateStack();
    if (s_pipe[0] < 0 && pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        s_pipe[0] = s_pipe[1] = -1;

    // A write to a pipe whose reader went away (the `tee` or `head` that
    // standard error goes through, ended by the same Ctrl+C) fails and the
    // program goes on: its orderly end still has devices to set free.
    ignore(SIGPIPE);
    installEndHandler(SIGTERM);
    installEndHandler(SIGHUP);
    installEndHandler(SIGINT);
    // One shot: a fault inside the crash trace ends the process at once.
    installHandler(SIGSEGV, SA_ONSTACK | SA_RESETHAND);
}

SignalWatcher::SignalWatcher(QObject *parent)
    : QObject(parent), m_notifier(nullptr), m_ending(false)
{
    if (s_pipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::onSignalNoted);
    QTimer::singleShot(0, this, [] { s_loopRunning = true; });
}

SignalWatcher::~SignalWatcher() = default;

void SignalWatcher::onSignalNoted()
{
    unsigned char sig = 0;
    int first = 0;
    // The line is the handler's, though written here, where the trace may run.
    while (read(s_pipe[0], &sig, 1) == 1) {
        if (DebugQt::enabled(DebugQt::Warning))
            DebugQt::header(qDebug(), DebugQt::Warning, __FILE__, "sig_handler", __LINE__, "static")
                    << qPrintable(QString::asprintf("signal %d('%s') catched", sig, sigdescr_np(sig)));
        if (first == 0)
            first = sig;
    }
    if (first != 0 && !m_ending) {
        m_ending = true;
        emit endRequested(first);
    }
    QCoreApplication::exit(0);
}
