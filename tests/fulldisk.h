#ifndef FULLDISK_H
#define FULLDISK_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

// Lowers the largest file the process may write, for the lifetime of the
// object: a write past it fails (with "File too large") as a write to a full
// disk does. Holds for every user, root included.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old;
};

// A file name that a save cannot write, in a folder of its own (which must
// not exist yet), made for the row of addUnwritableTargetRows() that runs:
// the program speaks the row's language while the object lives, and
// reason() is what the box must give. The kinds of target:
// - "size limit": an older file on a disk that takes nothing more once
//   takeAllRoom() is called, through a file size limit (any user);
// - "full file system": an older file on a small file system of its own,
//   filled to the last byte by takeAllRoom() (mounting it needs root);
// - "read-only file system": an older file on a small file system of its
//   own, mounted again read-only (needs root as well; root may not write
//   there either);
// - "read-only folder": an older file in a folder that may not be written
//   (root writes it all the same);
// - "missing folder", "folder" (the name of a folder) and "fifo".
// isAsItWas() tells that the save left the folder as it found it.
class UnwritableTarget
{
public:
    explicit UnwritableTarget(const QString &folder)
        : m_kind(fetched<QString>("target"))
        , m_folder(folder)
        , m_russian(fetched<bool>("russian"))
        , m_reason(fetched<QString>("reason"))
    {
        if (m_russian && m_translator.load(QStringLiteral(":/lang/ru_ru.qm")))
            QCoreApplication::installTranslator(&m_translator);
        QDir().mkpath(folder);
        const bool missing = m_kind == QLatin1String("missing folder");
        m_fileName = folder + (missing ? QStringLiteral("/missing/report.txt") : QStringLiteral("/report.txt"));
        if (m_kind == QLatin1String("folder"))
            QDir().mkpath(m_fileName);
        else if (m_kind == QLatin1String("fifo"))
            ::mkfifo(QFile::encodeName(m_fileName).constData(), 0600);
        else if (!missing)
            makeOlderFile();
        m_entries = entries();
    }
    // The folder goes with the object.
    ~UnwritableTarget()
    {
        QCoreApplication::removeTranslator(&m_translator);
        ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { m_folder });
        QDir(m_folder).removeRecursively();
    }
    UnwritableTarget(const UnwritableTarget &) = delete;
    UnwritableTarget &operator=(const UnwritableTarget &) = delete;

    // Empty when the kind can be made here; otherwise why not.
    QString unavailable() const { return m_unavailable; }
    QString fileName() const { return m_fileName; }
    // The text in the row's language.
    QString text(const char *english, const char *russian) const
    {
        return m_russian ? QString::fromUtf8(russian) : QString::fromUtf8(english);
    }
    QString reason() const { return m_reason; }

    // The disk takes nothing more; a size limit holds while the result lives.
    std::unique_ptr<FileSizeLimit> takeAllRoom()
    {
        if (m_kind == QLatin1String("size limit"))
            return std::make_unique<FileSizeLimit>(16);
        if (m_kind == QLatin1String("full file system") && m_mounted) {
            QFile filler(m_folder + QStringLiteral("/filler"));
            if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                while (filler.write(QByteArray(512, 'x')) == 512) {
                }
                while (filler.write("x", 1) == 1) {
                }
            }
            m_entries = entries();
        }
        return nullptr;
    }

    // The folder holds what it held, no file left over, and the older file
    // (the folder, the FIFO) is as it was.
    bool isAsItWas() const
    {
        if (entries() != m_entries)
            return false;
        const QFileInfo info(m_fileName);
        if (m_kind == QLatin1String("missing folder"))
            return !info.exists();
        if (m_kind == QLatin1String("folder"))
            return info.isDir();
        if (m_kind == QLatin1String("fifo"))
            return info.exists() && !info.isFile() && !info.isDir();
        QFile older(m_fileName);
        return older.open(QIODevice::ReadOnly) && older.readAll() == m_older;
    }

private:
    template<typename T>
    static T fetched(const char *column)
    {
        return *static_cast<T *>(QTest::qData(column, qMetaTypeId<T>()));
    }

    void makeOlderFile()
    {
        const bool readOnlyFileSystem = m_kind == QLatin1String("read-only file system");
        if (m_kind == QLatin1String("full file system") || readOnlyFileSystem) {
            if (geteuid() != 0)
                m_unavailable = QStringLiteral("mounting a small file system needs root");
            else if (QProcess::execute(QStringLiteral("mount"),
                                       { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                         QStringLiteral("size=64k"), QStringLiteral("tmpfs"), m_folder })
                     != 0)
                m_unavailable = QStringLiteral("no tmpfs can be mounted here");
            else
                m_mounted = true;
        }
        m_older = QByteArray(1210, 'r');
        QFile older(m_fileName);
        if (older.open(QIODevice::WriteOnly))
            older.write(m_older);
        older.close();
        if (readOnlyFileSystem && m_mounted
            && QProcess::execute(QStringLiteral("mount"),
                                 { QStringLiteral("-o"), QStringLiteral("remount,ro"), m_folder })
                    != 0)
            m_unavailable = QStringLiteral("the small file system cannot be made read-only here");
        if (m_kind == QLatin1String("read-only folder")) {
            if (geteuid() == 0)
                m_unavailable = QStringLiteral("root writes into a read-only folder");
            ::chmod(QFile::encodeName(m_folder).constData(), 0555);
        }
    }

    QStringList entries() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QString m_kind;
    QString m_folder;
    bool m_russian;
    QString m_reason;
    QTranslator m_translator;
    QString m_fileName;
    QString m_unavailable;
    QByteArray m_older;
    QStringList m_entries;
    bool m_mounted = false;
};

// The columns "target" (a kind of UnwritableTarget), "russian" (the program
// speaks Russian) and "reason" (what the box gives as the system's reason),
// with a row for each kind.
inline void addUnwritableTargetRows()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("reason");

    QTest::newRow("full disk over an older file") << "size limit" << false << "File too large";
    QTest::newRow("full file system over an older file") << "full file system" << false << "No space left on device";
    QTest::newRow("full disk, in Russian") << "size limit" << true << QString::fromUtf8("Файл слишком большой");
    QTest::newRow("read-only folder") << "read-only folder" << false << "Permission denied";
    QTest::newRow("read-only file system over an older file")
            << "read-only file system" << false << "Read-only file system";
    QTest::newRow("read-only file system, in Russian")
            << "read-only file system" << true << QString::fromUtf8("Файловая система доступна только для чтения");
    QTest::newRow("missing folder") << "missing folder" << false << "No such file or directory";
    QTest::newRow("the name of a folder") << "folder" << false << "Is a directory";
    QTest::newRow("the name of a FIFO") << "fifo" << false << "Not a regular file";
}

#endif // FULLDISK_H
