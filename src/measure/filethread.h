#ifndef FILETHREAD_H
#define FILETHREAD_H

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <QVariantMap>
#include <QWaitCondition>

// The measurement archive: one CSV line per poll result, formatted on the
// caller's (GUI) thread and appended to the archive file in batches by this
// writer thread. Without a fixed file the archive is one file per start of
// polling and per date, in a folder per year, month and day, and a sample of
// another date starts a new file.
//
// Archive parameters (setParameters): "name" (base of the file name),
// "full_name" and "archive_type" (header fields), "date" (start of the
// archive), "write_line_count" (batch size; 0 keeps it), "file_name" (a
// fixed file), "archive_path" (default ./archives).
//
// No line is lost and none is numbered twice. A line is numbered when it is
// queued and keeps its number and its file until it is in that file. A
// batch that cannot be written (a full disk, a folder that cannot be made)
// stays queued and is tried again; a line cut off by a failed write is taken
// back, so the file always ends on a line break before new lines go on. A
// file that is missing when its lines are written (deleted, or a new day's
// file that could not be made) gets its header and the lines go on with
// their numbers. A queued line reaches its file within WriteDelayMs, and the
// destructor writes what is still queued.
//
// The setup state (m_fileName, m_count, m_header, m_bIsReadyToWrite) is set
// by setParameters() and by the date rotation, both on the caller's thread,
// under mutex; the writer reads it under mutex. The line queue is filled by
// the caller and emptied by the writer, under mutex.
class FileThread : public QThread
{
    Q_OBJECT

public:
    // How long a queued line may wait for its batch to fill.
    static constexpr int WriteDelayMs = 1000;
    // How long a batch that could not be written waits before the next try.
    static constexpr int RetryDelayMs = 1000;

    explicit FileThread(QObject *parent = nullptr);
    ~FileThread() override;

    // Sets up the archive file; false with errorString() when the parameters
    // are incomplete or the file cannot be made.
    bool setParameters(const QVariantMap &map);
    // Queues the line of one command 3 poll result; false when the archive
    // is not set up. A failed poll's line has its number, time and status,
    // and no values.
    bool appendHARTDataToWrite(const QVariantMap &result);
    bool appendTextToWrite(const QString &text, const QDateTime &dateTime);
    // Writes the lines queued so far, however few.
    void flushData();

    QString errorString() const;
    QString fileName() const;

    // A device name as one file-name component of an archive or export.
    static QString safeFileNameComponent(const QString &name);

signals:
    // After each pass of the writer that wrote every line it took: the
    // current file and its line counter.
    void writeLines(QString fileName, int count);
    void error(QString s);
    // A sample of another date has started a new archive file.
    void changeFile();

protected:
    void run() override;
    // The time stamp of a result that carries none.
    virtual QDateTime currentDateTime() const;

private:
    struct Line {
        QString fileName;
        QString header;
        QString text;
    };

    enum class Creation { Done, PathFailed, OpenFailed };
    enum class DateCheck { SameFile, NewFile, NewFileFailed };

    // Called with mutex held.
    Creation createArchiveFile();
    QString archiveFolder(const QString &fixedName) const;
    QString headerLine() const;
    bool countOrWriteHeader();
    DateCheck checkDateTimeForChangeFile(const QDateTime &dateTime);
    void queueLine(const QString &text);
    void wakeWriter();
    void waitForWriter();
    void waitForWork();
    void announce(DateCheck check, QMutexLocker<QMutex> &locker);

    // Writer thread, without mutex.
    bool writeBatch(const QList<Line> &lines, const QString &currentFile, const QString &currentHeader);
    bool appendLines(const QString &fileName, const QString &header, const QList<Line> &lines);
    bool isDeletedFile(const QString &fileName) const;
    void keepLines(const QList<Line> &lines);
    void report(const QString &text);

    QString m_fileName;
    QString m_header;
    QVariantMap m_map;
    QDateTime m_dateTime;
    bool m_bIsReadyToWrite = false;
    // The current file was there once: a missing one has been deleted.
    bool m_fileCreated = false;
    QString m_errorString;
    mutable QMutex mutex;
    QWaitCondition cond;
    // Wakes setParameters when the writer has finished a pass.
    QWaitCondition m_passDone;
    bool m_quit = false;
    // A start or wake that the writer has not answered yet.
    bool m_wakePending = false;
    bool m_writing = false;
    QList<Line> m_requestList;
    // Lines queued since the writer last took the queue; a full batch of
    // them wakes it.
    int m_queuedSincePass = 0;
    // When the writer writes the queued lines without waiting for more.
    QDeadlineTimer m_writeDeadline;
    int m_requestSize = 10;
    int m_count = 0;
    // The last error reported; the same error is not reported again before
    // a pass succeeds.
    QString m_reportedError;
};

#endif // FILETHREAD_H
