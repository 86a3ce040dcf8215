#include "core/standarderror.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// The program's own description of standard error, which never blocks, or
// -1: standard error itself is written then, as much at once as a pipe
// takes whole, after poll() said it has room.
std::atomic<int> s_ownFd { -1 };

// Lines dropped since the last one that went through, and whether the last
// write stopped in the middle of a line; guarded by s_mutex.
std::mutex s_mutex;
unsigned long s_lost = 0;
bool s_cut = false;

qint64 monotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The bytes of text written before the reader took no more for waitMs or
// went away. Safe inside a signal handler.
size_t writeWithin(const char *text, size_t length, int waitMs)
{
    const int ownFd = s_ownFd.load(std::memory_order_relaxed);
    const int fd = ownFd >= 0 ? ownFd : STDERR_FILENO;
    const size_t chunk = ownFd >= 0 ? length : size_t(PIPE_BUF);
    const qint64 deadline = monotonicMs() + waitMs;
    size_t written = 0;
    while (written < length) {
        struct pollfd room = { fd, POLLOUT, 0 };
        const int ready = poll(&room, 1, int(qMax<qint64>(0, deadline - monotonicMs())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t count = write(fd, text + written, qMin(length - written, chunk));
        if (count > 0) {
            written += size_t(count);
            continue;
        }
        // A reader gone (EPIPE) or any other failure; room that poll()
        // promised and the write did not find is given until the deadline.
        if (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        if (monotonicMs() >= deadline)
            break;
    }
    return written;
}

size_t writeWithin(const QByteArray &text, int waitMs)
{
    return writeWithin(text.constData(), size_t(text.size()), waitMs);
}

QByteArray lostNote()
{
    return QByteArray(s_cut ? "\n" : "") + QByteArray::number(qulonglong(s_lost))
            + " lines lost: standard error was not read\n";
}

} // namespace

void StandardError::open()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    // A file never waits for a reader; a pipe, a FIFO or a terminal is
    // opened again, its flags then ours alone: O_NONBLOCK on standard error
    // itself would reach every process that shares it.
    struct stat status;
    if (s_ownFd.load() >= 0 || fstat(STDERR_FILENO, &status) != 0
        || !(S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)))
        return;
    s_ownFd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void StandardError::writeLine(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    const std::lock_guard<std::mutex> lock(s_mutex);
    const int waitMs = s_lost > 0 ? 0 : RoomWaitMs;
    if (s_lost > 0) {
        const QByteArray note = lostNote();
        const size_t written = writeWithin(note, waitMs);
        if (written < size_t(note.size())) {
            ++s_lost;
            s_cut = s_cut || written > 0;
            return;
        }
        s_lost = 0;
        s_cut = false;
    }
    const size_t written = writeWithin(text, waitMs);
    if (written < size_t(text.size())) {
        ++s_lost;
        s_cut = written > 0;
    }
}

void StandardError::writeInSignalHandler(const char *text, size_t length)
{
    writeWithin(text, length, RoomWaitMs);
}

bool StandardError::isTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}
