#ifndef PORTTHREAD_H
#define PORTTHREAD_H

#include <QByteArray>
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
//   request - a port name and one request frame; the reply bytes come back
//             unparsed in m_response.
// The serial port object is created by the thread body and used only there.
class PortThread : public QThread
{
    Q_OBJECT

public:
    // Result codes besides 0 and the serial library's error numbers of a
    // failed open.
    enum ErrorCode {
        NoError = 0,
        WriteError = 7,
        ReadError = 8,
        TimeoutError = 12
    };

    // Longest wait of the caller for the result of one transaction.
    static constexpr int HandOffTimeout = 5000;
    // Bounds of one reception.
    static constexpr int MaxReplyLength = 512;
    static constexpr int ReceptionGrace = 2000;

    explicit PortThread(QObject *parent = nullptr);
    ~PortThread() override;

    // Leaves the response lock held: every transaction() must be followed by
    // one waitResponse() on the same thread. The trace shows the first
    // secretDataLength data bytes of the request and its reply as "**".
    void transaction(const QString &name, int requestTimeout, int responseTimeout,
                     int byteTimeout, const QByteArray &request, int secretDataLength = 0);
    // True when the result of the transaction handed over last has come
    // within HandOffTimeout ms; only then may the result fields be read.
    bool waitResponse();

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
    void clearExchange();
    void requestPass(QSerialPort &serial, const Work &work);
    bool receive(QSerialPort &serial, const Work &work, QByteArray &reply);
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

    // Used by the thread body only: the port it has opened or last tried,
    // and the data bytes of the current pass that the trace must not show.
    QString m_currentName;
    int m_traceSecretLength = 0;
};

#endif // PORTTHREAD_H
