#ifndef HARTPORT_H
#define HARTPORT_H

#include "hartcomm/portthread.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class HartCommand;

// One HART master channel over one serial device. Each command is one
// transaction: the request frame is built here, carried out on the channel's
// I/O thread, and the reply is parsed, checked against the request and its
// status bytes decoded. One thread at a time may drive a channel; isOpen()
// may be asked from any thread.
//
// After every operation m_error tells the outcome: 0 success, -1 reply not
// decodable, -2 reply not answering the request (or a short identity reply),
// -3 error status in the reply, -4 polling address out of range (nothing
// sent), 7 write error, 8 reply too long, 12 time-out, 14 the line still
// busy after a failed exchange (nothing sent), or the serial library's
// error number of a failed open; m_errorString holds the text.
// The time-outs are the dynamic properties "request_timeout",
// "response_timeout" and "byte_timeout" (milliseconds).
class HartPort : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode {
        NoError = 0,
        ParseError = -1,
        AnswerError = -2,
        StatusError = -3,
        AddressError = -4
    };

    static constexpr int MaxPollingAddress = 63;
    static constexpr int MinPreambles = 2;
    static constexpr int MaxPreambles = 20;

    explicit HartPort(QObject *parent = nullptr);
    HartPort(QObject *parent, const QString &serialName);
    ~HartPort() override;

    // Closes every channel of the program that is open: the end that skips
    // the destructors (the display gone) leaves no lock file naming a serial
    // device in use. Only the calling thread may drive a channel then.
    static void closeEvery();

    void setSerialName(const QString &name);
    bool open();
    void close();
    bool isOpen() const;
    bool sendRequest();
    bool waitThreadAnswer();

    int requestTimeout() const;
    int responseTimeout() const;
    void setResponseTimeout(int ms);
    int byteTimeout() const;
    void setByteTimeout(int ms);

    // One complete transaction; on success reply holds the reply's data bytes
    // (after the two status bytes), on failure it is left as passed.
    bool sendCommand(const QByteArray &address, quint8 command, const QByteArray &request,
                     QByteArray &reply, bool primaryMaster);
    // A polling address outside 0..MaxPollingAddress is refused
    // (AddressError) and nothing is sent.
    bool sendCommand(int pollingAddress, quint8 command, const QByteArray &request,
                     QByteArray &reply, bool primaryMaster);
    bool sendCommand(HartCommand &request, QByteArray &reply);
    bool sendZeroCommand(int pollingAddress, QByteArray &reply, bool primaryMaster);
    QString buildLogString(const QString &direction);

    // The refusal of a polling address outside 0..MaxPollingAddress.
    static QString pollingAddressRangeText(int pollingAddress);

    // The identity record of commands 0, 11, 21 and 73 into the identity keys.
    bool parseCommandZeroResponse(const QByteArray &data, QVariantMap &map);

    static QByteArray packAscii(const QString &text);
    static QString unpackAscii(const QByteArray &bytes);

    int m_txMs = 0;
    int m_rxMs = 0;
    QByteArray m_request;
    QByteArray m_response;
    QString m_txLog;
    QString m_rxLog;
    QString m_serialName;
    int m_error = NoError;
    QString m_errorString;
    QByteArray m_statusCode;
    QStringList m_statusText;
    int m_preambles = 5;
    int m_longPreambles = 10;
    bool m_bFindStartOfMessage = false;
    // Set right before one command whose first request data bytes (an
    // access code) the trace must not show; the command sets it back to 0.
    int m_secretDataLength = 0;
    PortThread m_thread;

private:
    void startCommand();
    void setLearnedPreambles(int count);
    bool transact(const QString &name, const QByteArray &request);
};

#endif // HARTPORT_H
