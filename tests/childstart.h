#ifndef CHILDSTART_H
#define CHILDSTART_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

// A program started as a shell starts it, for the tests that run one as a
// process: SIGPIPE at its default action, the signals that a script's
// background job inherits ignored, and standard error - with standard
// output, as `2>&1 | tee` gives them - a pipe whose reader the test plays:
// one that reads all until it goes away (the `tee` ended by the same
// Ctrl+C, a `head` that had its lines), or one that does not read, the pipe
// full from the start, until it maybe begins.
class ChildStart
{
public:
    enum Reader { Reads, NeverReads };

    ChildStart() = default;
    ~ChildStart()
    {
        endReader();
        closeEnd(1);
    }
    ChildStart(const ChildStart &) = delete;
    ChildStart &operator=(const ChildStart &) = delete;

    void ignore(int sig) { m_ignored.append(sig); }

    // Standard error, and standard output when both, go into the pipe.
    bool pipeOutput(bool both, Reader reader)
    {
        m_bothOutputs = both;
        m_reads = reader == Reads;
        return pipe2(m_pipe, O_CLOEXEC) == 0 && (m_reads || fill());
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
        if (m_reads)
            startReading();
    }

    // The reader that never read begins, as a pager whose user scrolls on.
    void startReading()
    {
        if (m_pipe[0] >= 0 && !m_reader.joinable())
            m_reader = std::thread([this] { keepReading(); });
    }

    // All that the reader has read.
    QByteArray text()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_read;
    }

    // Waits until the reader has read text.
    bool readUntil(const QByteArray &text, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (m_read.contains(text))
                    return true;
            }
            QThread::msleep(10);
        }
        return false;
    }

    // The reader goes away: the program's next write to the pipe fails.
    void endReader()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        closeEnd(0);
    }

private:
    // As much as the pipe takes, written before the program starts.
    bool fill()
    {
        const int flags = fcntl(m_pipe[1], F_GETFL);
        if (flags < 0 || fcntl(m_pipe[1], F_SETFL, flags | O_NONBLOCK) != 0)
            return false;
        const QByteArray block = QByteArray(4095, 'x') + '\n';
        while (write(m_pipe[1], block.constData(), size_t(block.size())) > 0) {
        }
        const bool full = errno == EAGAIN;
        // The program's standard error shares this description: it blocks
        // again, as a shell gives it.
        return fcntl(m_pipe[1], F_SETFL, flags) == 0 && full;
    }

    void keepReading()
    {
        while (!m_stop) {
            struct pollfd ready = { m_pipe[0], POLLIN, 0 };
            if (poll(&ready, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t count = ::read(m_pipe[0], buffer, sizeof buffer);
            if (count <= 0)
                return;
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_read.append(buffer, count);
        }
    }

    void closeEnd(int end)
    {
        if (m_pipe[end] >= 0)
            ::close(m_pipe[end]);
        m_pipe[end] = -1;
    }

    int m_pipe[2] = { -1, -1 };
    bool m_bothOutputs = false;
    bool m_reads = true;
    QList<int> m_ignored;
    std::thread m_reader;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    QByteArray m_read;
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
