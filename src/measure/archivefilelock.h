#ifndef ARCHIVEFILELOCK_H
#define ARCHIVEFILELOCK_H

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

// One writer per archive file, for generated and chosen names alike. An
// archive writer locks every file it writes, from the moment it sets the
// file up until its last line is in it: the file's identity (its device
// and inode) is registered for this program, and an advisory lock (flock)
// is held on an open description of the file, so that neither another
// page of this program nor another program locking as this one does
// (another copy of it) writes the file, by whatever name it is reached: a
// hard or symbolic link, or another path to the same folder. On a file
// system that does not lock files the program's own register still holds.
//
// A generated file is made when its name is chosen, where its folder lets
// it be made: of two writers choosing a name at the same time, in this
// program or in another, each gets a file of its own. A name whose file
// cannot be made yet is held by name until it is made.
//
// A lock is taken and let go on any thread; the register is under its own
// mutex. Destroying the lock lets go of the file.
class ArchiveFileLock
{
    Q_DECLARE_TR_FUNCTIONS(ArchiveFileLock)

public:
    // Takes the advisory lock on an open file without waiting: 0, or the
    // system's error number (EWOULDBLOCK when another holds it).
    using LockFunction = std::function<int(int fd)>;

    // The system's lock (flock).
    static int systemLock(int fd);

    // Locks the file open on fd for holder (the name of the device that
    // archives into it); null, with the refusal naming fileName, when
    // another writer holds the file.
    static std::unique_ptr<ArchiveFileLock> take(int fd, const QString &fileName, const QString &holder,
                                                 const LockFunction &lock, QString *refusal);
    // The first of stem.csv, stem_2.csv, ... that no file has and no writer
    // of this program holds, made and locked at once when its folder lets
    // it be made, else held by name.
    static std::unique_ptr<ArchiveFileLock> takeNewName(const QString &stem, const QString &holder,
                                                        const LockFunction &lock);

    ~ArchiveFileLock();
    ArchiveFileLock(const ArchiveFileLock &) = delete;
    ArchiveFileLock &operator=(const ArchiveFileLock &) = delete;

    QString fileName() const { return m_fileName; }
    // fd is open on the file this locks, not on one that took its name
    // since; false for a name whose file was not made.
    bool isOn(int fd) const;

private:
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
    };

    ArchiveFileLock(const QString &fileName, const QString &holder);
    static bool identityOf(int fd, Identity *identity);

    QString m_fileName;
    QString m_holder;
    // The lock's own open description of the file; -1 for a name alone.
    int m_fd = -1;
    Identity m_identity;
};

#endif // ARCHIVEFILELOCK_H
