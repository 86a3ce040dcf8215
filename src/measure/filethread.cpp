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

QString formatValue(const QVariant &value)
{
    return QString::number(double(value.toFloat()), 'f', 2);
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
    m_map = map;
    if (map.isEmpty()) {
        m_path.clear();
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

FileThread::Creation FileThread::createArchiveFile()
{
    const QString fixedName = m_map.value(QStringLiteral("file_name")).toString();
    QString folder = archiveFolder(fixedName);
    if (fixedName.isEmpty()) {
        const QDate date = m_dateTime.date();
        folder += QDir::separator() + QString::number(date.year()) + QDir::separator()
            + twoDigits(date.month()) + QDir::separator() + twoDigits(date.day());
    }
    if (!QDir().mkpath(folder)) {
        m_errorString = tr("Can't create archive path %1").arg(folder);
        DQ_ERR << m_errorString;
        return Creation::PathFailed;
    }
    m_path = folder;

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
    return countOrWriteHeader(m_fileName) ? Creation::Done : Creation::OpenFailed;
}

// A file with content is continued: its lines, header included, are counted
// and the next line gets the number after them. A new or empty file gets
// the header and numbers its lines from 1.
bool FileThread::countOrWriteHeader(const QString &fileName)
{
    QFile file(fileName);
    const bool existed = file.exists();
    if (!file.open(existed ? QIODevice::ReadWrite : QIODevice::WriteOnly)) {
        m_errorString = tr("Can't open %1 for write, error code %2").arg(fileName).arg(int(file.error()));
        DQ_ERR << m_errorString;
        return false;
    }
    m_count = 0;
    if (existed && file.size() > 0) {
        m_count = countLines(file);
        return true;
    }
    const QString header = QStringLiteral("%1 ; %2 ; %3 ; @ ; -1 ;\n")
                               .arg(m_map.value(QStringLiteral("full_name")).toString(),
                                    m_map.value(QStringLiteral("archive_type")).toString(),
                                    m_dateTime.toString(QLatin1String(HeaderDateFormat)));
    const QByteArray bytes = header.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        m_errorString = tr("Can't open %1 for write, error code %2").arg(fileName).arg(int(file.error()));
        DQ_ERR << m_errorString;
        return false;
    }
    return true;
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
    if (check == DateCheck::Failed) {
        const QString text = m_errorString;
        locker.unlock();
        emit error(text);
        return false;
    }

    QString line = QString::number(++m_count) + QLatin1Char(';')
        + time.toString(QLatin1String(LineDateFormat)) + QLatin1Char(';')
        + formatValue(result.value(QStringLiteral("PV"))) + QLatin1Char(';')
        + formatValue(result.value(QStringLiteral("output_current"))) + QLatin1Char(';');
    if (result.contains(QStringLiteral("statusCode")))
        line += result.value(QStringLiteral("statusCode")).toString() + QLatin1Char(';');
    for (const char *key : { "SV", "TV", "QV" }) {
        const QString name = QLatin1String(key);
        if (result.contains(name))
            line += formatValue(result.value(name)) + QLatin1Char(';');
    }
    queueLine(line);
    locker.unlock();
    if (check == DateCheck::NewFile)
        emit changeFile();
    return true;
}

bool FileThread::appendTextToWrite(const QString &text, const QDateTime &dateTime)
{
    QMutexLocker locker(&mutex);
    if (!m_bIsReadyToWrite)
        return false;
    const DateCheck check = checkDateTimeForChangeFile(dateTime);
    if (check == DateCheck::Failed) {
        const QString message = m_errorString;
        locker.unlock();
        emit error(message);
        return false;
    }
    ++m_count;
    queueLine(text);
    locker.unlock();
    if (check == DateCheck::NewFile)
        emit changeFile();
    return true;
}

// A sample of another date, in either direction, starts the file of its
// date; the lines queued before it stay with the file they were numbered
// for and are written at once.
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
        m_bIsReadyToWrite = false;
        return DateCheck::Failed;
    }
    DQ_INFO << "new archive file" << m_fileName;
    return DateCheck::NewFile;
}

void FileThread::queueLine(const QString &text)
{
    m_requestList.append(Line { m_fileName, text });
    if (m_requestList.size() >= m_requestSize)
        wakeWriter();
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

void FileThread::run()
{
    QMutexLocker locker(&mutex);
    for (;;) {
        while (!m_quit && !m_wakePending)
            cond.wait(&mutex);
        const bool quitting = m_quit;
        m_wakePending = false;
        m_writing = true;
        QList<Line> lines;
        lines.swap(m_requestList);
        // A pass without lines still re-creates a deleted current file.
        const QString currentFile = m_bIsReadyToWrite && !quitting ? m_fileName : QString();
        locker.unlock();

        const bool written = writeBatch(lines, currentFile);

        locker.relock();
        m_writing = false;
        m_passDone.wakeAll();
        if (written && !currentFile.isEmpty()) {
            const QString fileName = m_fileName;
            const int count = m_count;
            locker.unlock();
            emit writeLines(fileName, count);
            locker.relock();
        }
        if (quitting)
            return;
    }
}

// Lines go to their files in their order; lines that cannot be written are
// queued again in front of the newer ones.
bool FileThread::writeBatch(const QList<Line> &lines, const QString &currentFile)
{
    bool currentWritten = false;
    for (qsizetype first = 0; first < lines.size();) {
        const QString fileName = lines.at(first).fileName;
        qsizetype end = first + 1;
        while (end < lines.size() && lines.at(end).fileName == fileName)
            ++end;
        if (!appendLines(fileName, lines.mid(first, end - first))) {
            keepLines(lines.mid(first));
            return false;
        }
        currentWritten = currentWritten || fileName == currentFile;
        first = end;
    }
    if (currentFile.isEmpty() || currentWritten)
        return true;
    return appendLines(currentFile, {});
}

bool FileThread::appendLines(const QString &fileName, const QList<Line> &lines)
{
    if (!QFileInfo::exists(fileName) && !recreateDeletedFile(fileName))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        report(tr("Can't open %1 for append, error code %2").arg(fileName).arg(int(file.error())));
        return false;
    }
    QByteArray bytes;
    for (const Line &line : lines) {
        bytes += line.text.toUtf8();
        bytes += '\n';
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
        report(tr("Write error in file %1, error code %2").arg(fileName).arg(int(file.error())));
    return true;
}

// The current archive file was deleted while in use: it is made again with
// a new header; lines numbered before keep their numbers, newer ones start
// from 1. Any other file is created by appending to it.
bool FileThread::recreateDeletedFile(const QString &fileName)
{
    QMutexLocker locker(&mutex);
    if (!m_bIsReadyToWrite || fileName != m_fileName)
        return true;
    DQ_WARN << fileName << "was deleted";
    if (createArchiveFile() == Creation::Done)
        return true;
    m_bIsReadyToWrite = false;
    m_errorString = tr("Reinitialization error - File %1 was deleted, %2").arg(fileName, m_errorString);
    const QString text = m_errorString;
    locker.unlock();
    DQ_ERR << text;
    emit error(text);
    return false;
}

void FileThread::keepLines(const QList<Line> &lines)
{
    QMutexLocker locker(&mutex);
    m_requestList = lines + m_requestList;
}

void FileThread::report(const QString &text)
{
    DQ_ERR << text;
    {
        QMutexLocker locker(&mutex);
        m_errorString = text;
    }
    emit error(text);
}
