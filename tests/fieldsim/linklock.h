#ifndef FIELDSIM_LINKLOCK_H
#define FIELDSIM_LINKLOCK_H

#include <QString>

// The claim of one simulator on a link name: an advisory lock on a file
// beside the link (the link's name with ".lock"), which holds the serving
// process's id. The kernel drops the lock when the process dies, so the link
// of a simulator that was killed is free again, while a running simulator's
// link, in this process or another, is refused.
class LinkLock
{
public:
    LinkLock() = default;
    ~LinkLock();
    LinkLock(const LinkLock &) = delete;
    LinkLock &operator=(const LinkLock &) = delete;

    bool acquire(const QString &linkPath);
    void release();
    QString errorString() const;

private:
    QString lockPath() const;
    int openLocked();
    bool isCurrentFile(int fd) const;
    QString holder(int fd) const;
    bool writePid();

    int m_fd = -1;
    QString m_linkPath;
    QString m_errorString;
};

#endif
