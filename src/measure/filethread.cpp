#include "measure/filethread.h"

#include "core/debugqt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char HeaderDateFormat[] = "dd.MM.yyyy hh:mm:ss";
const char LineDateFormat[] = "yyyy-MM-dd hh:mm:ss";

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A value of a poll result; empty when the result holds none, so that the
// archive never shows a number the device did not send.
QString formatValue(const QVariant &value)
{
    bool ok = false;
    const float number = value.toFloat(&ok);
    return ok ? QString::number(double(number), 'f', 2) : QString();
}

// The last byte of a file; a line break for an empty or unreadable one.
char lastByte(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1))
        return '\n';
    char byte = '\n';
    file.getChar(&byte);
    return byte;
}

// Lines of a file as reading it line by line finds them. A last line
// without its line break counts too, and gets the break, so that the next
// line does not run on from it.
int countLines(QFile &file)
{
    int lines = 0;
    char last = '\n';
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty())
            break;
        lines += int(chunk.count('\n'));
        last = chunk.back();
    }
    if (last == '\n')
        return lines;
    file.write("\n");
    return lines + 1;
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

FileThread::FileThread(QObject *parent)
    : QThread(parent)
{
}

FileThread::~FileThread()
{
    {
        QMutexLocker locker(&mutex);
        m_quit = true;
        if (!isRunning() && !m_requestList.isEmpty())
            start(QThread::InheritPriority);
        cond.wakeOne();
    }
    wait();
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

// ------------------------------------------------------------- set-up

bool FileThread::setParameters(const QVariantMap &map)
{
    QMutexLocker locker(&mutex);
    // Lines still queued for the previous file are written before a file is
    // set up, so that continuing the same file counts them.
    waitForWriter();
    m_bIsReadyToWrite = false;
    m_reportedError.clear();
    m_map = map;
    if (map.isEmpty()) {
        m_fileName.clear();
        m_errorString.clear();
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

    const Creation creation = createArchiveFile();
    if (creation != Creation::Done) {
        const QString text = m_errorString;
        locker.unlock();
        if (creation == Creation::OpenFailed)
            emit error(text);
        return false;
    }
    m_bIsReadyToWrite = true;
    DQ_INFO << m_fileName << "lines" << m_count;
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

// The file of the current parameters: its name and header are set first,
// so that a file that cannot be made now can be made later by the writer.
// m_count starts at 0 for a new file.
FileThread::Creation FileThread::createArchiveFile()
{
    const QString fixedName = m_map.value(QStringLiteral("file_name")).toString();
    QString folder = archiveFolder(fixedName);
    if (fixedName.isEmpty()) {
        const QDate date = m_dateTime.date();
        folder += QDir::separator() + QString::number(date.year()) + QDir::separator()
            + twoDigits(date.month()) + QDir::separator() + twoDigits(date.day());
    }
    if (fixedName.isEmpty()) {
        const QTime time = m_dateTime.time();
        m_fileName = QStringLiteral("%1%2%3_%4_%5_%6.csv")
                         .arg(folder, QDir::separator(),
                              safeFileNameComponent(m_map.value(QStringLiteral("name")).toString()),
                              twoDigits(time.hour()), twoDigits(time.minute()),
                              twoDigits(time.second()));
    } else {
        m_fileName = fixedName;
    }
    m_header = headerLine();
    m_count = 0;
    m_fileCreated = false;

    if (!QDir().mkpath(folder)) {
        m_errorString = tr("Can't create archive path %1").arg(folder);
        DQ_ERR << m_errorString;
        return Creation::PathFailed;
    }
    if (!countOrWriteHeader())
        return Creation::OpenFailed;
    m_fileCreated = true;
    return Creation::Done;
}

// A file with content is continued: its lines, header included, are counted
// and the next line gets the number after them. A new or empty file gets
// the header and numbers its lines from 1; a header that cannot be written
// whole is taken back, so that the writer writes it before the first line.
bool FileThread::countOrWriteHeader()
{
    QFile file(m_fileName);
    const bool existed = file.exists();
    if (!file.open(existed ? QIODevice::ReadWrite : QIODevice::WriteOnly)) {
        m_errorString = tr("Can't open %1 for write, error code %2").arg(m_fileName).arg(int(file.error()));
        DQ_ERR << m_errorString;
        return false;
    }
    if (existed && file.size() > 0) {
        m_count = countLines(file);
        return true;
    }
    const QByteArray bytes = (m_header + QLatin1Char('\n')).toUtf8();
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    m_errorString = tr("Can't open %1 for write, error code %2").arg(m_fileName).arg(int(file.error()));
    DQ_ERR << m_errorString;
    file.close();
    if (existed)
        QFile::resize(m_fileName, 0);
    else
        QFile::remove(m_fileName);
    return false;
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
// disk) is made by the writer as soon as it can be: its lines wait for it.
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
    if (createArchiveFile() != Creation::Done) {
        DQ_WARN << "new archive file" << m_fileName << "not made yet";
        m_reportedError = m_errorString;
        return DateCheck::NewFileFailed;
    }
    DQ_INFO << "new archive file" << m_fileName;
    return DateCheck::NewFile;
}

// The first line of an empty queue sets when it must be written and wakes
// the writer to wait for that time.
void FileThread::queueLine(const QString &text)
{
    const bool first = m_requestList.isEmpty();
    if (first && !m_writing)
        m_writeDeadline.setRemainingTime(WriteDelayMs);
    m_requestList.append(Line { m_fileName, m_header, text });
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
        // A pass without lines still re-creates a deleted current file.
        const QString currentFile = m_bIsReadyToWrite && !quitting ? m_fileName : QString();
        const QString currentHeader = m_header;
        locker.unlock();

        const bool written = writeBatch(lines, currentFile, currentHeader);

        locker.relock();
        m_writing = false;
        if (written) {
            m_fileCreated = m_fileCreated || currentFile == m_fileName;
            m_reportedError.clear();
        } else {
            m_writeDeadline.setRemainingTime(RetryDelayMs);
        }
        m_passDone.wakeAll();
        if (written && !currentFile.isEmpty()) {
            const int count = m_count;
            locker.unlock();
            emit writeLines(currentFile, count);
            locker.relock();
        }
        if (quitting)
            return;
    }
}

// Lines go to their files in their order; lines that cannot be written are
// queued again in front of the newer ones.
bool FileThread::writeBatch(const QList<Line> &lines, const QString &currentFile,
                            const QString &currentHeader)
{
    bool currentWritten = false;
    for (qsizetype first = 0; first < lines.size();) {
        const Line &line = lines.at(first);
        qsizetype end = first + 1;
        while (end < lines.size() && lines.at(end).fileName == line.fileName)
            ++end;
        if (!appendLines(line.fileName, line.header, lines.mid(first, end - first))) {
            keepLines(lines.mid(first));
            return false;
        }
        currentWritten = currentWritten || line.fileName == currentFile;
        first = end;
    }
    return currentFile.isEmpty() || currentWritten || appendLines(currentFile, currentHeader, {});
}

// A missing or empty file gets its header first; a file whose last line
// was cut off gets its line break. What a failed write left of the lines is
// taken back, so they can be written whole later.
bool FileThread::appendLines(const QString &fileName, const QString &header, const QList<Line> &lines)
{
    if (!QFileInfo::exists(fileName)) {
        const bool deleted = isDeletedFile(fileName);
        const QString folder = QFileInfo(fileName).absolutePath();
        if (!QDir().mkpath(folder)) {
            const QString text = tr("Can't create archive path %1").arg(folder);
            report(deleted ? tr("Reinitialization error - File %1 was deleted, %2").arg(fileName, text) : text);
            return false;
        }
        if (deleted)
            DQ_WARN << fileName << "was deleted";
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        report(tr("Can't open %1 for append, error code %2").arg(fileName).arg(int(file.error())));
        return false;
    }
    const qint64 size = file.size();
    QByteArray bytes;
    if (size == 0)
        bytes += header.toUtf8() + '\n';
    else if (!lines.isEmpty() && lastByte(fileName) != '\n')
        bytes += '\n';
    for (const Line &line : lines) {
        bytes += line.text.toUtf8();
        bytes += '\n';
    }
    if (bytes.isEmpty() || file.write(bytes) == bytes.size())
        return true;
    const QString text = tr("Write error in file %1, error code %2").arg(fileName).arg(int(file.error()));
    file.close();
    QFile::resize(fileName, size);
    report(text);
    return false;
}

bool FileThread::isDeletedFile(const QString &fileName) const
{
    QMutexLocker locker(&mutex);
    return m_fileCreated && fileName == m_fileName;
}

void FileThread::keepLines(const QList<Line> &lines)
{
    QMutexLocker locker(&mutex);
    m_requestList = lines + m_requestList;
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
