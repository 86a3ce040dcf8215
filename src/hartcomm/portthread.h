#ifndef PORTTHREAD_H
#define PORTTHREAD_H

#include "hartcomm/replycollector.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class QSerialPort;

// The worker thread that owns the serial line of one HART channel. The
// caller hands over one transaction at a time with transaction() and blocks
// in waitResponse() until the thread has carried it out:
//   open    - a port name and no request bytes,
//   close   - an empty port name,
//   request - a port name and one request frame; it goes out once a frame
//             in progress on the line has ended (right after a reply, once
//             the burst frame that a device in burst mode sends after each
//             transaction has ended), and the bytes of its answer, up to
//             the answer frame's checksum, come back undecoded in
//             m_response. Frames of other exchanges (a late reply to an
//             earlier request, another device's reply or burst frame) are
//             dropped.
// The serial port object is created by the thread body and used only there.
class PortThread : public QThread
{
    Q_OBJECT

public:
    // Result codes besides 0 and the serial library's error numbers of a
    // failed open. LineBusyError: after a failed exchange, bytes that may
    // still belong to its reply kept coming, and the request was not sent.
    enum ErrorCode {
        NoError = 0,
        WriteError = 7,
        ReadError = 8,
        TimeoutError = 12,
        LineBusyError = 14
    };

    // What the caller waits for a result beyond the longest pass that the
    // transaction's time-outs allow.
    static constexpr int HandOffMargin = 1000;
    // The most bytes one reception keeps.
    static constexpr int MaxReplyLength = 512;

    explicit PortThread(QObject *parent = nullptr);
    ~PortThread() override;

    // Leaves the response lock held: every transaction() must be followed by
    // one waitResponse() on the same thread. The trace shows the first
    // secretDataLength data bytes of the request and its reply as "**".
    void transaction(const QString &name, int requestTimeout, int responseTimeout,
                     int byteTimeout, const QByteArray &request, int secretDataLength = 0);
    // True when the result of the transaction handed over last has come
    // within handOffTimeout() ms; only then may the result fields be read.
    // False at once when the program is asked to end.
    bool waitResponse();
    // The caller's limit for the transaction handed over last: the longest
    // pass its time-outs allow, and a margin.
    int handOffTimeout() const;
    // The caller found the last reply faulty (cut short, or not the answer
    // to its request): the rest of it, or a late reply, may still come and
    // must answer no later request (see drain()).
    void drainBeforeNextRequest();
    // While the calling thread waits for a pass, it calls its wait handler,
    // if it set one, about every WaitHandlerInterval ms. Each thread sets
    // and clears its own; the previous one is returned.
    using WaitHandler = void (*)();
    static WaitHandler setWaitHandler(WaitHandler handler);
    static constexpr int WaitHandlerInterval = 10;

    QString buildLogString(const QString &type, const QByteArray &data) const;

    // Result of the last transaction, valid after waitResponse() gave true.
    QByteArray m_response;
    QString m_txLog;
    QString m_rxLog;
    int m_txMs = 0;
    int m_rxMs = 0;
    int m_error = NoError;
    QString m_errorString;
    // Readable from any thread at any time.
    std::atomic<bool> m_isOpen { false };

protected:
    void run() override;

private:
    // What the body copies out of the hand-over fields for one pass.
    struct Work
    {
        quint64 sequence = 0;
        bool nameChange = false;
        int requestTimeout = 0;
        int responseTimeout = 0;
        int byteTimeout = 0;
        QByteArray request;
        int secretDataLength = 0;
    };

    void takeWork(Work &work);
    bool waitForWork(Work &work);
    bool takePendingWork(Work &work);
    void publish(quint64 sequence);

    bool carryOut(QSerialPort &serial, const Work &work);
    void closePort(QSerialPort &serial);
    bool openPort(QSerialPort &serial);
    static QString openErrorText(int error);
    void clearExchange();
    void requestPass(QSerialPort &serial, const Work &work);
    void exchange(QSerialPort &serial, const Work &work);
    void failWrite(QSerialPort &serial, bool taken, int requestTimeout);
    void suspectLastRequest();
    qint64 suspectWindowLeft(const QByteArray &replyKey, int responseTimeout) const;
    void settleSuspect(const QByteArray &replyKey);
    void holdSuspects(int responseTimeout);
    bool mayBeRestOfReply() const;
    bool drain(QSerialPort &serial, const Work &work, bool restless);
    void awaitLineFree(QSerialPort &serial, int byteTimeout);
    qsizetype awaitBurstTurn(QSerialPort &serial);
    qsizetype followLine(const QByteArray &bytes);
    void failLineBusy();
    bool receive(QSerialPort &serial, const Work &work, QByteArray &reply);
    bool collectBurst(QSerialPort &serial, const Work &work, const QDeadlineTimer &answerDue,
                      const QDeadlineTimer &limit, ReplyCollector &collector);
    void keepReplyBytes(const QByteArray &bytes, ReplyCollector &collector);
    bool waitForInput(QSerialPort &serial, const QDeadlineTimer &deadline);
    bool waitForInput(QSerialPort &serial, qint64 milliseconds);
    bool waitForOutput(QSerialPort &serial, qint64 milliseconds);
    bool pause(int milliseconds);

    // Hand-over fields, guarded by mutex.
    QString m_serialName;
    QByteArray m_request;
    int m_responseTimeout = 0;
    int m_requestTimeout = 0;
    int m_byteTimeout = 0;
    int m_secretDataLength = 0;
    quint64 m_sequence = 0;
    quint64 m_takenSequence = 0;
    bool m_bodyRunning = false;
    std::atomic<bool> m_quit { false };
    QMutex mutex;
    QWaitCondition cond;

    // Publication of a result, guarded by respMutex.
    quint64 m_publishedSequence = 0;
    QMutex respMutex;
    QWaitCondition respCond;

    // Used by the caller only.
    int m_handOffTimeout = HandOffMargin;
    // Set by a failed exchange, taken by the next request pass.
    std::atomic<bool> m_drainPending { false };

    // A request whose exchange failed: until its window closes, or its late
    // reply has come and was dropped, that reply may still come. Bytes that
    // may become that reply hold the window open (see holdSuspects()).
    struct Suspect
    {
        QByteArray replyKey;
        QDeadlineTimer window;
        QDeadlineTimer held;
        qint64 windowLeft() const { return qMax(window.remainingTime(), held.remainingTime()); }
    };

    // Used by the thread body only: the port it has opened or last tried,
    // and the data bytes of the current pass that the trace must not show.
    QString m_currentName;
    int m_traceSecretLength = 0;
    // Since the end of the last request pass, the last moment the body
    // listened to the line.
    QElapsedTimer m_listenedLast;
    // The last request that was written: what its reply must match, until
    // it becomes a suspect, and until when its late reply may come.
    QByteArray m_lastReplyKey;
    QDeadlineTimer m_lastLateReplyWindow;
    // Bytes came that may go on: those of the last request's reply, or
    // those of a line that did not fall quiet before a request.
    bool m_lineRestless = false;
    // Follows every byte read since the line was opened, across passes, the
    // bytes after an answer included: a frame that is still coming when a
    // pass ends holds the next request back until it has ended, and one
    // still coming when a request goes out ends as a frame in its
    // reception, not as noise before its reply.
    FrameScanner m_line;
    QList<Suspect> m_suspects;
};

#endif // PORTTHREAD_H
