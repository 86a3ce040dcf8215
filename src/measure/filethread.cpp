#include "measure/filethread.h"

#include "core/debugqt.h"
#include "core/systemerror.h"
#include "measure/archivefilelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char HeaderDateFormat[] = "dd.MM.yyyy hh:mm:ss";
const char LineDateFormat[] = "yyyy-MM-dd hh:mm:ss";
// A continued file is read from its end this much at a time.
const qint64 TailChunk = 1 << 16;

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A value of a poll result; empty when the result holds none, or one that
// is not a finite number (no measurement), so that the archive never shows
// a number the device did not measure.
QString formatValue(const QVariant &value)
{
    bool ok = false;
    const float number = value.toFloat(&ok);
    return ok && std::isfinite(number) ? QString::number(double(number), 'f', 2) : QString();
}

// The number a data line starts with ("12;..."); 0 for any other line.
int leadingNumber(const QByteArray &line)
{
    const qsizetype end = line.indexOf(';');
    if (end <= 0)
        return 0;
    bool ok = false;
    const int number = line.left(end).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// The number of the last numbered line of a file, read from its end; 0
// when it has none (a header alone, an empty or unreadable file, or one
// that is not a regular file, which is opened without waiting and not read).
int lastLineNumber(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info;
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return 0;
    }
    // The start of the earliest line read so far, which may begin earlier.
    QByteArray rest;
    for (qint64 end = file.size(); end > 0;) {
        const qint64 start = std::max<qint64>(0, end - TailChunk);
        if (!file.seek(start))
            return 0;
        const QByteArray chunk = file.read(end - start);
        if (chunk.size() != end - start)
            return 0;
        const QList<QByteArray> lines = (chunk + rest).split('\n');
        for (qsizetype i = lines.size() - 1; i >= (start > 0 ? 1 : 0); --i) {
            if (const int number = leadingNumber(lines.at(i)))
                return number;
        }
        rest = lines.first();
        end = start;
    }
    return 0;
}

// Makes a folder with its missing parents; 0 or the system's error number.
int makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return 0;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path.at(end) != '/')
            continue;
        if (::mkdir(path.left(end).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    return QFileInfo(folder).isDir() ? 0 : ENOTDIR;
}

// An archive file opened for appending, made when it is missing, and
// closed when this goes. Only a regular file is kept open: the opening
// never waits (a FIFO would wait for a reader), and anything else fails
// with isSpecial().
class AppendFile
{
public:
    explicit AppendFile(const QString &fileName)
        : m_fd(::open(QFile::encodeName(fileName).constData(),
                      O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666)),
          m_error(m_fd < 0 ? errno : 0)
    {
        struct stat info;
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
            m_error = EINVAL;
            m_special = true;
        }
    }

    ~AppendFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int error() const { return m_error; }
    bool isSpecial() const { return m_special; }

    qint64 size() const
    {
        struct stat info;
        return ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : 0;
    }

    // A line break for an empty or unreadable file.
    char lastByte() const
    {
        char byte = '\n';
        const qint64 end = size();
        if (end > 0 && ::pread(m_fd, &byte, 1, off_t(end - 1)) != 1)
            return '\n';
        return byte;
    }

private:
    int m_fd;
    int m_error;
    bool m_special = false;
};

QString openError(const AppendFile &file, const QString &fileName)
{
    if (file.isSpecial())
        return FileThread::tr("%1 is not a regular file: it cannot be an archive.").arg(fileName);
    return FileThread::tr("Can't open %1 for writing: %2").arg(fileName, SystemError::text(file.error()));
}

} // namespace

// No folder separators, no way up the tree, nothing unprintable.
QString FileThread::safeFileNameComponent(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("_"));
    return safe;
}

// A FIFO, a socket or a device may make an opening wait for good, and what
// is written to it goes elsewhere; a folder takes no lines.
QString FileThread::specialFileRefusal(const QString &fileName)
{
    struct stat info;
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return QString();
    if (S_ISDIR(info.st_mode))
        return tr("%1 is a folder: it cannot be an archive.").arg(fileName);
    return tr("%1 is not a regular file: it cannot be an archive.").arg(fileName);
}

QString FileThread::testArchiveFile(const QString &fileName)
{
    const AppendFile file(fileName);
    if (file.isOpen())
        return QString();
    return file.isSpecial() ? openError(file, fileName) : SystemError::text(file.error());
}

FileThread::FileThread(QObject *parent)
    : QThread(parent)
{
}

FileThread::~FileThread()
{
    closeArchive();
}

QStringList FileThread::closeArchive()
{
    {
        QMutexLocker locker(&mutex);
        if (m_closed)
            return QStringList();
        m_closed = true;
        m_quit = true;
        if (!isRunning() && !m_requestList.isEmpty())
            start(QThread::InheritPriority);
        cond.wakeOne();
    }
    wait();
    QMutexLocker locker(&mutex);
    m_locks.clear();
    return m_lostLines;
}

bool FileThread::hasPendingWork() const
{
    QMutexLocker locker(&mutex);
    return !m_requestList.isEmpty() || m_writing || m_lastPassFailed;
}

QStringList FileThread::backlog() const
{
    QMutexLocker locker(&mutex);
    if (!m_lastPassFailed)
        return QStringList();
    QStringList texts;
    const QList<QPair<QString, int>> files = countByFile({ &m_passLines, &m_requestList });
    for (const auto &file : files)
        texts.append(tr("%1: %2 lines").arg(file.first).arg(file.second));
    return texts;
}

QString FileThread::errorString() const
{
    QMutexLocker locker(&mutex);
    return m_errorString;
}

QString FileThread::fileName() const
{
    QMutexLocker locker(&mutex);
    return m_fileName;
}

QDateTime FileThread::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

int FileThread::writeToFile(int fd, const QByteArray &bytes, qint64 &written)
{
    written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return errno;
        if (result == 0)
            return EIO;
        written += result;
    }
    return 0;
}

int FileThread::cutFile(int fd, qint64 size)
{
    return ::ftruncate(fd, off_t(size)) == 0 ? 0 : errno;
}

int FileThread::lockFile(int fd)
{
    return ArchiveFileLock::systemLock(fd);
}

// ------------------------------------------------------------- set-up

bool FileThread::setParameters(const QVariantMap &map)
{
    QMutexLocker locker(&mutex);
    // Lines still queued for the previous file are written before a file is
    // set up, so that continuing the same file counts them.
    waitForWriter();
    m_bIsReadyToWrite = false;
    m_finished = false;
    m_reportedError.clear();
    m_errorString.clear();
    m_map = map;
    if (map.isEmpty()) {
        m_fileName.clear();
        return false;
    }
    if (map.value(QStringLiteral("name")).toString().isEmpty()) {
        m_errorString = tr("Name is empty.");
        return false;
    }
    m_dateTime = map.value(QStringLiteral("date")).toDateTime();
    if (!m_dateTime.isValid()) {
        m_errorString = tr("Date is invalid.");
        return false;
    }
    const int batchSize = map.value(QStringLiteral("write_line_count")).toInt();
    if (batchSize > 0)
        m_requestSize = batchSize;
    m_errorString = specialFileRefusal(map.value(QStringLiteral("file_name")).toString());
    if (!m_errorString.isEmpty())
        return false;

    // A file that cannot be made now is made by the writer as soon as it
    // can: its error stands until then.
    switch (createArchiveFile()) {
    case Setup::Held:
        DQ_WARN << m_errorString;
        return false;
    case Setup::Waits:
        DQ_WARN << m_errorString;
        m_reportedError = m_errorString;
        break;
    case Setup::Made:
        break;
    }
    m_bIsReadyToWrite = true;
    DQ_INFO << m_fileName << "last line" << m_count;
    return true;
}

QString FileThread::archiveFolder(const QString &fixedName) const
{
    QString folder = m_map.value(QStringLiteral("archive_path")).toString();
    if (folder.isEmpty())
        folder = QStringLiteral(".%1archives").arg(QDir::separator());
    if (!fixedName.isEmpty())
        folder = QFileInfo(fixedName).path();
    return QFileInfo(folder).absoluteFilePath();
}

QString FileThread::headerLine() const
{
    return QStringLiteral("%1 ; %2 ; %3 ; @ ; -1 ;")
        .arg(m_map.value(QStringLiteral("full_name")).toString(),
             m_map.value(QStringLiteral("archive_type")).toString(),
             m_dateTime.toString(QLatin1String(HeaderDateFormat)));
}

// The file of the current parameters: its name, header and line counter
// are set first, so that a file that cannot be made now can be made later
// by the writer. A generated file is a new one, numbered from 1, named once
// its folder is made where it can be; a chosen file goes on after its last
// line, written or queued.
FileThread::Setup FileThread::createArchiveFile()
{
    const QString fixedName = m_map.value(QStringLiteral("file_name")).toString();
    QString folder = archiveFolder(fixedName);
    m_header = headerLine();
    if (!fixedName.isEmpty()) {
        m_fileName = fixedName;
        m_count = std::max(lastLineNumber(fixedName), lastQueuedNumber(fixedName));
    } else {
        const QDate date = m_dateTime.date();
        folder += QDir::separator() + QString::number(date.year()) + QDir::separator()
            + twoDigits(date.month()) + QDir::separator() + twoDigits(date.day());
    }
    const int folderError = makeFolder(folder);
    if (fixedName.isEmpty()) {
        const QTime time = m_dateTime.time();
        m_fileName = claimNewName(QStringLiteral("%1%2%3_%4_%5_%6")
                                      .arg(folder, QDir::separator(),
                                           safeFileNameComponent(m_map.value(QStringLiteral("name")).toString()),
                                           twoDigits(time.hour()), twoDigits(time.minute()),
                                           twoDigits(time.second())));
        m_count = 0;
    }
    if (folderError != 0) {
        m_errorString = tr("Can't create archive path %1: %2").arg(folder, SystemError::text(folderError));
        return Setup::Waits;
    }
    return makeFile();
}

// The stem with ".csv", or with the next free suffix "_2", "_3", ...: a
// name that no file has and no writer holds, made at once where it can be.
QString FileThread::claimNewName(const QString &stem)
{
    std::unique_ptr<ArchiveFileLock> lock = ArchiveFileLock::takeNewName(
        stem, m_map.value(QStringLiteral("name")).toString(), [this](int fd) { return lockFile(fd); });
    const QString name = lock->fileName();
    m_locks[name] = std::move(lock);
    return name;
}

int FileThread::lastQueuedNumber(const QString &fileName) const
{
    for (auto line = m_requestList.crbegin(); line != m_requestList.crend(); ++line) {
        if (line->fileName == fileName)
            return line->number;
    }
    return 0;
}

// Makes the current file in its folder and holds it: a new or empty file
// gets its header, a file with content is left as it is. Waits with
// m_errorString when that cannot be done now; a header that could not be
// written whole goes again, so that the writer writes it before the first
// line. A file that another writer holds is Held, with the refusal.
FileThread::Setup FileThread::makeFile()
{
    AppendFile file(m_fileName);
    if (!file.isOpen()) {
        m_errorString = openError(file, m_fileName);
        return Setup::Waits;
    }
    m_errorString = holdFile(m_fileName, file.fd());
    if (!m_errorString.isEmpty())
        return Setup::Held;
    if (file.size() == 0) {
        const QByteArray bytes = (m_header + QLatin1Char('\n')).toUtf8();
        qint64 written = 0;
        const int error = writeToFile(file.fd(), bytes, written);
        if (error != 0 || written != bytes.size()) {
            m_errorString = tr("Can't write to %1: %2").arg(m_fileName, SystemError::text(error != 0 ? error : EIO));
            if (cutFile(file.fd(), 0) != 0)
                QFile::remove(m_fileName);
            return Setup::Waits;
        }
    }
    m_madeFiles.insert(m_fileName);
    return Setup::Made;
}

// The writer's lock on the file open on fd under that name: taken again
// when the name has come to stand for another file. Empty, or the refusal
// when another writer holds the file.
QString FileThread::holdFile(const QString &fileName, int fd)
{
    const auto held = m_locks.find(fileName);
    if (held != m_locks.end() && held->second->isOn(fd))
        return QString();
    QString refusal;
    std::unique_ptr<ArchiveFileLock> lock = ArchiveFileLock::take(
        fd, fileName, m_map.value(QStringLiteral("name")).toString(), [this](int fd) { return lockFile(fd); },
        &refusal);
    if (lock)
        m_locks[fileName] = std::move(lock);
    return refusal;
}

// A file is held while it is the current one of a running archive, while
// lines wait for it and while its end waits to be cut.
void FileThread::releaseIdleLocks()
{
    for (auto lock = m_locks.begin(); lock != m_locks.end();) {
        const QString &fileName = lock->first;
        const bool current = fileName == m_fileName && m_bIsReadyToWrite && !m_finished;
        if (current || hasLineFor(m_requestList, fileName) || m_cutBacks.contains(fileName))
            ++lock;
        else
            lock = m_locks.erase(lock);
    }
}

// ----------------------------------------------------------- queueing

bool FileThread::appendHARTDataToWrite(const QVariantMap &result)
{
    QMutexLocker locker(&mutex);
    if (!m_bIsReadyToWrite)
        return false;
    QDateTime time = result.value(QStringLiteral("DateTime")).toDateTime();
    if (!time.isValid())
        time = currentDateTime();
    const DateCheck check = checkDateTimeForChangeFile(time);

    // A failed poll brought no values, whatever its map holds.
    const bool measured = !result.contains(QStringLiteral("errorText"));
    const auto value = [&](const char *key) {
        return measured ? formatValue(result.value(QLatin1String(key))) : QString();
    };
    QString line = QString::number(++m_count) + QLatin1Char(';')
        + time.toString(QLatin1String(LineDateFormat)) + QLatin1Char(';') + value("PV")
        + QLatin1Char(';') + value("output_current") + QLatin1Char(';');
    if (result.contains(QStringLiteral("statusCode")))
        line += result.value(QStringLiteral("statusCode")).toString() + QLatin1Char(';');
    for (const char *key : { "SV", "TV", "QV" }) {
        if (measured && result.contains(QLatin1String(key)))
            line += value(key) + QLatin1Char(';');
    }
    queueLine(line);
    announce(check, locker);
    return true;
}

bool FileThread::appendTextToWrite(const QString &text, const QDateTime &dateTime)
{
    QMutexLocker locker(&mutex);
    if (!m_bIsReadyToWrite)
        return false;
    const DateCheck check = checkDateTimeForChangeFile(dateTime);
    ++m_count;
    queueLine(text);
    announce(check, locker);
    return true;
}

// After a line was queued: what its date did to the file, told without
// the mutex.
void FileThread::announce(DateCheck check, QMutexLocker<QMutex> &locker)
{
    const QString failure = m_errorString;
    locker.unlock();
    if (check == DateCheck::NewFileFailed)
        emit error(failure);
    if (check != DateCheck::SameFile)
        emit changeFile();
}

// A sample of another date, in either direction, starts the file of its
// date; the lines queued before it stay with the file they were numbered
// for and are written at once. A new file that cannot be made now (a full
// disk) is made by the writer as soon as it can: its lines wait for it.
FileThread::DateCheck FileThread::checkDateTimeForChangeFile(const QDateTime &dateTime)
{
    if (!m_map.value(QStringLiteral("file_name")).toString().isEmpty())
        return DateCheck::SameFile;
    if (dateTime.date() == m_dateTime.date())
        return DateCheck::SameFile;

    if (!m_requestList.isEmpty())
        wakeWriter();
    m_dateTime = dateTime;
    m_map.insert(QStringLiteral("date"), dateTime);
    if (createArchiveFile() != Setup::Made) {
        DQ_WARN << "new archive file" << m_fileName << "not made yet";
        m_reportedError = m_errorString;
        return DateCheck::NewFileFailed;
    }
    DQ_INFO << "new archive file" << m_fileName;
    return DateCheck::NewFile;
}

// The line gets the current file and the number just counted. The first
// line of an empty queue sets when it must be written and wakes the writer
// to wait for that time.
void FileThread::queueLine(const QString &text)
{
    const bool first = m_requestList.isEmpty();
    if (first && !m_writing)
        m_writeDeadline.setRemainingTime(WriteDelayMs);
    m_requestList.append(Line { m_fileName, m_header, m_count, text });
    if (++m_queuedSincePass >= m_requestSize)
        wakeWriter();
    else if (!isRunning())
        start(QThread::InheritPriority);
    else if (first)
        cond.wakeOne();
}

void FileThread::flushData()
{
    QMutexLocker locker(&mutex);
    if (!m_bIsReadyToWrite && m_requestList.isEmpty())
        return;
    wakeWriter();
}

// The writer's next pass lets go of every file that no line waits for.
void FileThread::finish()
{
    QMutexLocker locker(&mutex);
    m_finished = true;
    if (!m_locks.empty() || !m_requestList.isEmpty())
        wakeWriter();
}

// The writer remembers a wake that comes while it is writing and makes
// another pass before it sleeps.
void FileThread::wakeWriter()
{
    m_wakePending = true;
    if (isRunning())
        cond.wakeOne();
    else
        start(QThread::InheritPriority);
}

void FileThread::waitForWriter()
{
    if (m_requestList.isEmpty() && !m_writing)
        return;
    if (!m_requestList.isEmpty())
        wakeWriter();
    while (m_writing || m_wakePending)
        m_passDone.wait(&mutex);
}

// ------------------------------------------------------------- writer

// Sleeps until a wake, the end, or the time the queued lines must be
// written by; called with mutex held.
void FileThread::waitForWork()
{
    while (!m_quit && !m_wakePending) {
        if (m_requestList.isEmpty())
            cond.wait(&mutex);
        else if (m_writeDeadline.hasExpired() || !cond.wait(&mutex, m_writeDeadline))
            return;
    }
}

void FileThread::run()
{
    QMutexLocker locker(&mutex);
    for (;;) {
        waitForWork();
        const bool quitting = m_quit;
        m_wakePending = false;
        m_writing = true;
        m_queuedSincePass = 0;
        QList<Line> lines;
        lines.swap(m_requestList);
        m_passLines = lines;
        // A pass without lines still makes the current file of a running
        // archive when it is missing; its next line is the one after the
        // counter. A pass over the current file tells its counter.
        Line current;
        if (m_bIsReadyToWrite && !m_finished && !quitting)
            current = Line { m_fileName, m_header, m_count + 1, QString() };
        const bool overCurrent = m_bIsReadyToWrite && !quitting
                && (!current.fileName.isEmpty() || hasLineFor(lines, m_fileName));
        const QString currentFile = m_fileName;
        locker.unlock();

        const bool written = writeBatch(lines, current);

        locker.relock();
        m_writing = false;
        m_passLines.clear();
        m_lastPassFailed = !written;
        if (written)
            m_reportedError.clear();
        else
            m_writeDeadline.setRemainingTime(RetryDelayMs);
        releaseIdleLocks();
        m_passDone.wakeAll();
        if (written && overCurrent) {
            const int count = m_count;
            locker.unlock();
            emit writeLines(currentFile, count);
            locker.relock();
        }
        if (quitting) {
            reportUnwritten(locker);
            return;
        }
    }
}

// The lines that the last pass could not write are lost with the archive:
// how many, for which file, and the last error; kept for closeArchive().
void FileThread::reportUnwritten(QMutexLocker<QMutex> &locker)
{
    const QList<QPair<QString, int>> files = countByFile({ &m_requestList });
    m_requestList.clear();
    for (const auto &file : std::as_const(files)) {
        m_lostLines.append(tr("The archive was closed with %1 lines not written to %2. Last error: %3")
                                   .arg(file.second)
                                   .arg(file.first, m_errorString));
    }
    const QStringList reports = m_lostLines;
    locker.unlock();
    for (const QString &text : reports) {
        DQ_ERR << text;
        emit error(text);
    }
}

// Lines go to their files in their order; lines that cannot be written are
// queued again in front of the newer ones.
bool FileThread::writeBatch(const QList<Line> &lines, const Line &current)
{
    bool currentWritten = false;
    for (qsizetype first = 0; first < lines.size();) {
        const Line &line = lines.at(first);
        qsizetype end = first + 1;
        while (end < lines.size() && lines.at(end).fileName == line.fileName)
            ++end;
        qsizetype written = 0;
        if (!appendLines(line.fileName, line.header, lines.mid(first, end - first), line.number, written)) {
            keepLines(lines.mid(first + written));
            return false;
        }
        currentWritten = currentWritten || line.fileName == current.fileName;
        first = end;
    }
    if (current.fileName.isEmpty() || currentWritten)
        return true;
    qsizetype none = 0;
    return appendLines(current.fileName, current.header, {}, current.number, none);
}

// A missing or empty file gets its header first; a file whose last line
// was cut off gets its line break. Of lines that do not all fit, the whole
// ones that did stay and what was written after them is cut off again;
// written tells how many stayed. firstNumber is the number of the first
// line, or of the next one when there are none.
bool FileThread::appendLines(const QString &fileName, const QString &header, const QList<Line> &lines,
                             int firstNumber, qsizetype &written)
{
    written = 0;
    const bool missing = !QFileInfo::exists(fileName);
    if (missing) {
        m_cutBacks.remove(fileName);
        const QString folder = QFileInfo(fileName).absolutePath();
        if (const int error = makeFolder(folder)) {
            report(tr("Can't create archive path %1: %2").arg(folder, SystemError::text(error)));
            return false;
        }
    }
    AppendFile file(fileName);
    if (!file.isOpen()) {
        report(openError(file, fileName));
        return false;
    }
    QString refusal;
    {
        QMutexLocker locker(&mutex);
        refusal = holdFile(fileName, file.fd());
    }
    if (!refusal.isEmpty()) {
        report(refusal);
        return false;
    }
    noteOpened(fileName, missing, firstNumber);
    if (!cutBackPending(fileName, file.fd(), file.size()))
        return false;

    const qint64 sizeBefore = file.size();
    QByteArray bytes;
    if (sizeBefore == 0)
        bytes += header.toUtf8() + '\n';
    else if (!lines.isEmpty() && file.lastByte() != '\n')
        bytes += '\n';
    QList<qint64> lineEnds;
    for (const Line &line : lines) {
        bytes += line.text.toUtf8();
        bytes += '\n';
        lineEnds.append(bytes.size());
    }
    qint64 done = 0;
    const int error = bytes.isEmpty() ? 0 : writeToFile(file.fd(), bytes, done);
    if (error == 0 && done == bytes.size()) {
        written = lines.size();
        return true;
    }

    // What reached the file of a line that did not reach it whole goes.
    while (written < lineEnds.size() && lineEnds.at(written) <= done)
        ++written;
    const qint64 keep = sizeBefore + (written > 0 ? lineEnds.at(written - 1) : 0);
    const QString reason = SystemError::text(error != 0 ? error : EIO);
    if (sizeBefore + done > keep) {
        if (const int cutError = cutFile(file.fd(), keep)) {
            m_cutBacks.insert(fileName, keep);
            report(tr("Can't write to %1: %2. The part of a line that was written cannot be taken back (%3): "
                      "nothing more is written to this file until it can be.")
                       .arg(fileName, reason, SystemError::text(cutError)));
            return false;
        }
    }
    report(tr("Can't write to %1: %2").arg(fileName, reason));
    return false;
}

// A file whose end still holds what a failed write left is cut first;
// while that fails, nothing more goes into it. A file that has become
// shorter meanwhile has nothing left to cut.
bool FileThread::cutBackPending(const QString &fileName, int fd, qint64 size)
{
    const auto pending = m_cutBacks.constFind(fileName);
    if (pending == m_cutBacks.cend())
        return true;
    if (size > *pending) {
        if (const int error = cutFile(fd, *pending)) {
            report(tr("The end of %1 still holds part of a line that cannot be taken back (%2): "
                      "nothing more is written to this file until it can be.")
                       .arg(fileName, SystemError::text(error)));
            return false;
        }
    }
    m_cutBacks.erase(pending);
    return true;
}

// A file the writer made or continued once and found missing now has
// gone (deleted, renamed): that it was started again is said once.
void FileThread::noteOpened(const QString &fileName, bool wasMissing, int firstNumber)
{
    QString text;
    {
        QMutexLocker locker(&mutex);
        if (wasMissing && m_madeFiles.contains(fileName))
            text = tr("File %1 was missing: it was started again from line %2.").arg(fileName).arg(firstNumber);
        m_madeFiles.insert(fileName);
    }
    if (text.isEmpty())
        return;
    DQ_WARN << text;
    emit notice(text);
}

void FileThread::keepLines(const QList<Line> &lines)
{
    QMutexLocker locker(&mutex);
    m_requestList = lines + m_requestList;
    m_passLines.clear();
}

bool FileThread::hasLineFor(const QList<Line> &lines, const QString &fileName)
{
    return std::any_of(lines.cbegin(), lines.cend(), [&fileName](const Line &line) { return line.fileName == fileName; });
}

// The files of the lines in their order, each with the count of its lines.
QList<QPair<QString, int>> FileThread::countByFile(std::initializer_list<const QList<Line> *> lists)
{
    QList<QPair<QString, int>> files;
    for (const QList<Line> *lines : lists) {
        for (const Line &line : *lines) {
            auto file = std::find_if(files.begin(), files.end(),
                                     [&line](const QPair<QString, int> &file) { return file.first == line.fileName; });
            if (file == files.end())
                file = files.insert(files.end(), { line.fileName, 0 });
            ++file->second;
        }
    }
    return files;
}

// Each error once until a pass succeeds: a full disk is tried again every
// second.
void FileThread::report(const QString &text)
{
    {
        QMutexLocker locker(&mutex);
        if (text == m_reportedError)
            return;
        m_reportedError = text;
        m_errorString = text;
    }
    DQ_ERR << text;
    emit error(text);
}
