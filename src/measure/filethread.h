#ifndef FILETHREAD_H
#define FILETHREAD_H

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <QWaitCondition>

#include <map>
#include <memory>

class ArchiveFileLock;

// The measurement archive: one CSV line per poll result, formatted on the
// caller's (GUI) thread and appended to the archive file in batches by this
// writer thread. Without a fixed file the archive is one file per start of
// polling and per date, in a folder per year, month and day, and a sample of
// another date starts a new file.
//
// Archive parameters (setParameters): "name" (base of the file name),
// "full_name" and "archive_type" (header fields), "date" (start of the
// archive), "write_line_count" (batch size; 0 keeps it), "file_name" (a
// fixed file, the one the user chose), "archive_path" (default ./archives).
//
// A file has one writer, in this program and beside other programs: the
// writer locks each file it writes (ArchiveFileLock) from the moment it
// sets the file up until its lines are in it and the archive has moved on
// (finish(), another file, the end). A chosen file that another writer
// holds, by whatever name, is refused; a generated name is one that no file
// has, made at once, with the next free suffix _2, _3, ... when the plain
// name is taken. Only a chosen file is continued: its lines go on after
// the last number written or still queued for it. An archive file is a
// regular file: a chosen name that is a folder, a FIFO, a socket or a
// device is refused, and no file is opened in a way that could wait.
//
// No line is lost and none is numbered twice. A line is numbered when it is
// queued and keeps its number and its file until it is in that file. A file
// that cannot be made (a folder that is missing or read-only, a full disk),
// at the start as at a new date, does not stop the archive: its lines wait
// and the writer makes it as soon as it can. Of a batch that cannot be
// written whole, the whole lines that fit stay in the file and the others
// wait; what a failed write left of a line is cut off, and when even that
// fails nothing more goes into the file until the cut succeeds. A file that
// has gone (deleted, renamed) is started again with its header, said once
// through notice(). A queued line reaches its file within WriteDelayMs; the
// destructor writes what is still queued and reports what it could not.
//
// The setup state (m_fileName, m_count, m_header, m_bIsReadyToWrite) is set
// by setParameters() and by the date rotation, both on the caller's thread,
// under mutex; the writer reads it under mutex. The line queue is filled by
// the caller and emptied by the writer, under mutex. Errors are reported
// with the system's reason in the program's language, each once until a
// pass succeeds. The file locks (m_locks) are taken on either thread and
// let go by the writer after a pass, under mutex.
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

    // Sets up the archive; false with errorString() when the parameters are
    // refused (an empty map, no name, no valid date, a chosen file that is
    // no regular file or that another writer holds). A file that cannot be
    // made yet does not refuse them: errorString() then says why, and the
    // writer makes the file as soon as it can.
    bool setParameters(const QVariantMap &map);
    // Queues the line of one command 3 poll result; false when the archive
    // is not set up. A failed poll's line has its number, time and status,
    // and no values; a value that is not a finite number, or a key without
    // a value, leaves its field empty.
    bool appendHARTDataToWrite(const QVariantMap &result);
    bool appendTextToWrite(const QString &text, const QDateTime &dateTime);
    // Writes the lines queued so far, however few.
    void flushData();
    // Polling has stopped: the lines queued so far are written, and each
    // file is let go once its lines are in it. A line queued later holds
    // its file again until it is written.
    void finish();
    // Writes what is queued in one last pass and ends the writer thread;
    // the lines it could not write are reported, on error() too, one text
    // a file with their count. Called once, as the archive's owner goes; a
    // subclass that changes the file layer calls it in its own destructor.
    QStringList closeArchive();

    // Lines are queued or being written, or the last pass failed (its lines
    // wait, or a file's end still holds part of a line): closing the
    // archive now would lose them.
    bool hasPendingWork() const;
    // The lines that wait because writing them failed, those of a pass
    // over them that runs included: one text a file with their count;
    // empty while the writer writes as it should.
    QStringList backlog() const;

    QString errorString() const;
    QString fileName() const;

    // A device name as one file-name component of an archive or export.
    static QString safeFileNameComponent(const QString &name);
    // The refusal of an existing file that is not a regular file (a folder,
    // a FIFO, a socket, a device); empty for any other name.
    static QString specialFileRefusal(const QString &fileName);
    // Opens the file for appending as the archive would, which makes a
    // missing file: empty when it can be an archive, else the refusal of a
    // special file or the system's reason.
    static QString testArchiveFile(const QString &fileName);

signals:
    // After each pass of the writer that wrote every line it took: the
    // current file and its line counter.
    void writeLines(QString fileName, int count);
    void error(QString s);
    // What the user should know that is no error: a file that had gone
    // was started again.
    void notice(QString s);
    // A sample of another date has started a new archive file.
    void changeFile();

protected:
    void run() override;
    // The time stamp of a result that carries none.
    virtual QDateTime currentDateTime() const;

    // The file layer under the writer's appends: writing bytes to an archive
    // file opened for appending, cutting it back, and locking it against
    // other programs without waiting (ArchiveFileLock::LockFunction). Each
    // returns 0 or the system's error number; written tells how many bytes
    // reached the file.
    virtual int writeToFile(int fd, const QByteArray &bytes, qint64 &written);
    virtual int cutFile(int fd, qint64 size);
    virtual int lockFile(int fd);

private:
    struct Line {
        QString fileName;
        QString header;
        int number = 0;
        QString text;
    };

    enum class DateCheck { SameFile, NewFile, NewFileFailed };
    // What setting up the current file came to.
    enum class Setup { Made, Waits, Held };

    // Called with mutex held.
    Setup createArchiveFile();
    QString archiveFolder(const QString &fixedName) const;
    QString headerLine() const;
    QString claimNewName(const QString &stem);
    int lastQueuedNumber(const QString &fileName) const;
    Setup makeFile();
    QString holdFile(const QString &fileName, int fd);
    void releaseIdleLocks();
    DateCheck checkDateTimeForChangeFile(const QDateTime &dateTime);
    void queueLine(const QString &text);
    void wakeWriter();
    void waitForWriter();
    void waitForWork();
    void announce(DateCheck check, QMutexLocker<QMutex> &locker);
    void reportUnwritten(QMutexLocker<QMutex> &locker);

    // Writer thread, without mutex.
    bool writeBatch(const QList<Line> &lines, const Line &current);
    bool appendLines(const QString &fileName, const QString &header, const QList<Line> &lines,
                     int firstNumber, qsizetype &written);
    bool cutBackPending(const QString &fileName, int fd, qint64 size);
    void noteOpened(const QString &fileName, bool wasMissing, int firstNumber);
    void keepLines(const QList<Line> &lines);
    static bool hasLineFor(const QList<Line> &lines, const QString &fileName);
    static QList<QPair<QString, int>> countByFile(std::initializer_list<const QList<Line> *> lists);
    void report(const QString &text);

    QString m_fileName;
    QString m_header;
    QVariantMap m_map;
    QDateTime m_dateTime;
    bool m_bIsReadyToWrite = false;
    // The files this writer made or continued: one that is missing has gone.
    QSet<QString> m_madeFiles;
    // The files this writer holds, by the names it writes them under.
    std::map<QString, std::unique_ptr<ArchiveFileLock>> m_locks;
    // Polling has stopped: the current file is let go once its lines are in.
    bool m_finished = false;
    QString m_errorString;
    mutable QMutex mutex;
    QWaitCondition cond;
    // Wakes setParameters when the writer has finished a pass.
    QWaitCondition m_passDone;
    bool m_quit = false;
    bool m_closed = false;
    // A start or wake that the writer has not answered yet.
    bool m_wakePending = false;
    bool m_writing = false;
    bool m_lastPassFailed = false;
    // The reports of the lines the last pass of a closing archive could
    // not write.
    QStringList m_lostLines;
    QList<Line> m_requestList;
    // The lines the writer took for the pass it makes.
    QList<Line> m_passLines;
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
    // Writer thread only: files whose end holds what a failed write left
    // and a failed cut could not take away, with the size to cut them to.
    QHash<QString, qint64> m_cutBacks;
};

#endif // FILETHREAD_H
