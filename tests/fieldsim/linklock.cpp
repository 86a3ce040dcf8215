#include "linklock.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

LinkLock::~LinkLock()
{
    release();
}

bool LinkLock::acquire(const QString &linkPath)
{
    release();
    m_linkPath = linkPath;
    int fd;
    // A simulator that stops removes its lock file while it still holds the
    // lock; whoever locked that file meanwhile tries again on the new one.
    while ((fd = openLocked()) >= 0 && !isCurrentFile(fd))
        ::close(fd);
    if (fd < 0)
        return false;
    m_fd = fd;
    // The id only names the holder in another simulator's refusal; the
    // lock holds without it.
    writePid();
    return true;
}

QString LinkLock::lockPath() const
{
    return m_linkPath + QLatin1String(".lock");
}

// flock() rather than fcntl(): its lock belongs to the open file, so a
// second simulator in the same process is refused as well.
int LinkLock::openLocked()
{
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_errorString = QStringLiteral("cannot open %1: %2").arg(lockPath(), systemError());
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (errno == EWOULDBLOCK) {
        const QString process = holder(fd);
        m_errorString = QStringLiteral("%1 is served by another simulator%2; stop it or give another --link")
                .arg(m_linkPath, process.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(process));
    } else {
        m_errorString = QStringLiteral("cannot lock %1: %2").arg(lockPath(), systemError());
    }
    ::close(fd);
    return -1;
}

bool LinkLock::isCurrentFile(int fd) const
{
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(lockPath()).constData(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The process id the holder wrote; empty while it has not written it yet.
QString LinkLock::holder(int fd) const
{
    char text[32];
    const ssize_t size = ::pread(fd, text, sizeof text, 0);
    bool ok = false;
    const qint64 pid = QByteArray(text, int(qMax<ssize_t>(size, 0))).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? QString::number(pid) : QString();
}

bool LinkLock::writePid()
{
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    return ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
}

void LinkLock::release()
{
    if (m_fd < 0)
        return;
    // Someone may have removed the file and another simulator made a new
    // one; that one is not ours to remove.
    if (isCurrentFile(m_fd))
        ::unlink(QFile::encodeName(lockPath()).constData());
    ::close(m_fd);
    m_fd = -1;
}

QString LinkLock::errorString() const
{
    return m_errorString;
}
