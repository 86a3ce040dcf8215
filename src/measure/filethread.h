#ifndef FILETHREAD_H
#define FILETHREAD_H

#include <QDateTime>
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
// No queued line is lost: each line keeps the file it was numbered for, a
// batch that cannot be written stays queued for the next pass, and the
// destructor writes what is still queued before the thread ends.
class FileThread : public QThread
{
    Q_OBJECT

public:
    explicit FileThread(QObject *parent = nullptr);
    ~FileThread() override;

    // Sets up the archive file; false with errorString() when the parameters
    // are incomplete or the file cannot be made.
    bool setParameters(const QVariantMap &map);
    // Queues the line of one command 3 poll result; false when the archive
    // is not set up or a new day's file cannot be made.
    bool appendHARTDataToWrite(const QVariantMap &result);
    bool appendTextToWrite(const QString &text, const QDateTime &dateTime);
    // Writes the lines queued so far, however few.
    void flushData();

    QString errorString() const;
    QString fileName() const;

    // A device name as one file-name component of an archive or export.
    static QString safeFileNameComponent(const QString &name);

signals:
    // After each pass of the writer: the current file and its line counter.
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
        QString text;
    };

    enum class Creation { Done, PathFailed, OpenFailed };
    enum class DateCheck { SameFile, NewFile, Failed };

    // Called with mutex held.
    Creation createArchiveFile();
    QString archiveFolder(const QString &fixedName) const;
    bool countOrWriteHeader(const QString &fileName);
    DateCheck checkDateTimeForChangeFile(const QDateTime &dateTime);
    void queueLine(const QString &text);
    void wakeWriter();
    void waitForWriter();
    bool recreateDeletedFile(const QString &fileName);

    // Writer thread, without mutex.
    bool writeBatch(const QList<Line> &lines, const QString &currentFile);
    bool appendLines(const QString &fileName, const QList<Line> &lines);
    void keepLines(const QList<Line> &lines);
    void report(const QString &text);

    QString m_path;
    QString m_fileName;
    QVariantMap m_map;
    QDateTime m_dateTime;
    bool m_bIsReadyToWrite = false;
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
    int m_requestSize = 10;
    int m_count = 0;
};

#endif // FILETHREAD_H
