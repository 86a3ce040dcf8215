#ifndef CHILDSTART_H
#define CHILDSTART_H

#include <QList>
#include <QProcess>

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

// A program started as a shell starts it, for the tests that run one as a
// process: SIGPIPE at its default action, the signals that a script's
// background job inherits ignored, and standard error - with standard
// output, as `2>&1 | tee` gives them - a pipe whose reader the test plays:
// it goes away (the `tee` ended by the same Ctrl+C, a `head` that had its
// lines) or stops reading with the pipe full.
class ChildStart
{
public:
    ChildStart() = default;
    ~ChildStart()
    {
        closeEnd(0);
        closeEnd(1);
    }
    ChildStart(const ChildStart &) = delete;
    ChildStart &operator=(const ChildStart &) = delete;

    void ignore(int sig) { m_ignored.append(sig); }

    // Standard error, and standard output when both, go into the pipe.
    bool pipeOutput(bool both)
    {
        m_bothOutputs = both;
        return pipe2(m_pipe, O_CLOEXEC) == 0;
    }

    // As much as the pipe takes, written before the program starts: its
    // first write waits for a reader that never reads.
    bool fillPipe()
    {
        const int flags = fcntl(m_pipe[1], F_GETFL);
        if (flags < 0 || fcntl(m_pipe[1], F_SETFL, flags | O_NONBLOCK) != 0)
            return false;
        const QByteArray block(4096, 'x');
        while (write(m_pipe[1], block.constData(), size_t(block.size())) > 0) {
        }
        const bool full = errno == EAGAIN;
        // The program's standard error shares this description: it blocks
        // again, as a shell gives it.
        return fcntl(m_pipe[1], F_SETFL, flags) == 0 && full;
    }

    // Starts the program; the test keeps the reading end of the pipe alone.
    void start(QProcess &process, const QString &program, const QStringList &arguments = {})
    {
        const int writer = m_pipe[1];
        const bool both = m_bothOutputs;
        const QList<int> ignored = m_ignored;
        process.setChildProcessModifier([writer, both, ignored] {
            ::signal(SIGPIPE, SIG_DFL);
            for (const int sig : ignored)
                ::signal(sig, SIG_IGN);
            if (writer >= 0) {
                dup2(writer, STDERR_FILENO);
                if (both)
                    dup2(writer, STDOUT_FILENO);
            }
        });
        process.start(program, arguments);
        closeEnd(1);
    }

    // Reads the pipe, as its reader, until text has come or timeoutMs passed.
    bool readUntil(const QByteArray &text, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        QByteArray read;
        while (!read.contains(text)) {
            struct pollfd ready = { m_pipe[0], POLLIN, 0 };
            char buffer[4096];
            if (poll(&ready, 1, int(deadline.remainingTime())) <= 0)
                return false;
            const ssize_t count = ::read(m_pipe[0], buffer, sizeof buffer);
            if (count <= 0)
                return false;
            read.append(buffer, count);
        }
        return true;
    }

    // The reader goes away: the program's next write to the pipe fails.
    void endReader() { closeEnd(0); }

private:
    void closeEnd(int end)
    {
        if (m_pipe[end] >= 0)
            ::close(m_pipe[end]);
        m_pipe[end] = -1;
    }

    int m_pipe[2] = { -1, -1 };
    bool m_bothOutputs = false;
    QList<int> m_ignored;
};

// Sends sig to the program, and to nothing else: a program that has ended
// and been reaped has no id any more, and kill() with 0 would reach the
// test's own process group.
inline bool signalProgram(const QProcess &process, int sig)
{
    const qint64 pid = process.processId();
    return pid > 0 && ::kill(pid_t(pid), sig) == 0;
}

#endif // CHILDSTART_H
