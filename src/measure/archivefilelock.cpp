#include "measure/archivefilelock.h"

#include "core/debugqt.h"
#include "core/systemerror.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileKey = QPair<quint64, quint64>;

// The register: the files the writers of this program lock, by identity,
// and the names held for files not made yet.
QMutex s_mutex;
QHash<FileKey, QString> s_holders;
QSet<QString> s_names;

// Whatever the name is (a dangling link too), a file has it.
bool nameIsTaken(const QString &fileName)
{
    struct stat info;
    return ::lstat(QFile::encodeName(fileName).constData(), &info) == 0;
}

} // namespace

int ArchiveFileLock::systemLock(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

ArchiveFileLock::ArchiveFileLock(const QString &fileName, const QString &holder)
    : m_fileName(fileName),
      m_holder(holder)
{
}

// The lock's own descriptor goes first, with the register locked, so that
// no writer of this program finds the file free here and locked by the
// system.
ArchiveFileLock::~ArchiveFileLock()
{
    QMutexLocker locker(&s_mutex);
    if (m_fd < 0) {
        s_names.remove(m_fileName);
        return;
    }
    ::close(m_fd);
    s_holders.remove({ m_identity.device, m_identity.inode });
}

bool ArchiveFileLock::identityOf(int fd, Identity *identity)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    identity->device = quint64(info.st_dev);
    identity->inode = quint64(info.st_ino);
    return true;
}

bool ArchiveFileLock::isOn(int fd) const
{
    Identity identity;
    return m_fd >= 0 && identityOf(fd, &identity) && identity.device == m_identity.device
            && identity.inode == m_identity.inode;
}

// The register is asked first, so that a file of another page is refused
// with the device that writes it; the system's lock then keeps out the
// writers of other programs. A file system that cannot lock leaves the
// register alone to keep the rule.
std::unique_ptr<ArchiveFileLock> ArchiveFileLock::take(int fd, const QString &fileName, const QString &holder,
                                                       const LockFunction &lock, QString *refusal)
{
    std::unique_ptr<ArchiveFileLock> taken(new ArchiveFileLock(fileName, holder));
    if (!identityOf(fd, &taken->m_identity)) {
        *refusal = tr("Can't lock %1: %2").arg(fileName, SystemError::text(errno));
        return nullptr;
    }
    const FileKey key { taken->m_identity.device, taken->m_identity.inode };
    QMutexLocker locker(&s_mutex);
    const auto held = s_holders.constFind(key);
    if (held != s_holders.cend()) {
        *refusal = tr("The file %1 is being written by the archive of the device %2.").arg(fileName, *held);
        return nullptr;
    }
    taken->m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (taken->m_fd < 0) {
        *refusal = tr("Can't lock %1: %2").arg(fileName, SystemError::text(errno));
        return nullptr;
    }
    const int error = lock(taken->m_fd);
    if (error == EWOULDBLOCK) {
        ::close(taken->m_fd);
        taken->m_fd = -1;
        *refusal = tr("The file %1 is being written by another program.").arg(fileName);
        return nullptr;
    }
    if (error != 0)
        DQ_CWARN("ArchiveFileLock") << fileName << "cannot be locked against other programs:" << SystemError::text(error);
    s_holders.insert(key, holder);
    return taken;
}

// A name is tried by making its file exclusively: a file that appeared
// since it was looked at, made by whatever program, is never taken over.
std::unique_ptr<ArchiveFileLock> ArchiveFileLock::takeNewName(const QString &stem, const QString &holder,
                                                              const LockFunction &lock)
{
    for (int suffix = 1;; ++suffix) {
        const QString name = suffix == 1 ? stem + QLatin1String(".csv")
                                         : QStringLiteral("%1_%2.csv").arg(stem).arg(suffix);
        {
            QMutexLocker locker(&s_mutex);
            if (s_names.contains(name) || nameIsTaken(name))
                continue;
        }
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd >= 0) {
            QString refusal;
            std::unique_ptr<ArchiveFileLock> taken = take(fd, name, holder, lock, &refusal);
            ::close(fd);
            if (taken)
                return taken;
            DQ_CWARN("ArchiveFileLock") << refusal;
        }
        // The writer makes or locks the file as soon as it can.
        QMutexLocker locker(&s_mutex);
        if (s_names.contains(name))
            continue;
        s_names.insert(name);
        return std::unique_ptr<ArchiveFileLock>(new ArchiveFileLock(name, holder));
    }
}
