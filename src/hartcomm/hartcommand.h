#ifndef HARTCOMMAND_H
#define HARTCOMMAND_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// One HART frame, request or reply. A request is built from a command
// number, an address, data and the master role and sent with ToByteArray();
// a reply is parsed byte by byte into a default-constructed object with
// fromByteArray(), checked against its request with the request's
// checkAnswer() and decoded with checkStatus().
class HartCommand : public QObject
{
    Q_OBJECT

public:
    enum AddressType {
        Short = 0,
        Long = 1
    };

    enum ParseState {
        NotInCommand = 0,
        Preamble = 1,
        StartDelimiter = 2,
        Address = 3,
        Command = 4,
        DataLength = 5,
        Data = 6,
        Checksum = 7,
        Complete = 8
    };

    // The target of fromByteArray(): 5 preambles, address 0x80, command 0.
    explicit HartCommand(QObject *parent = nullptr);
    HartCommand(QObject *parent, int preambles, const QByteArray &address, quint8 command,
                const QByteArray &data, bool primaryMaster);
    HartCommand(QObject *parent, int preambles, quint8 pollingAddress, quint8 command,
                const QByteArray &data, bool primaryMaster);
    ~HartCommand() override;

    void ItitCommand(int preambles, const QByteArray &address, quint8 command,
                     const QByteArray &data, bool primaryMaster);

    QByteArray ToByteArray() const;
    QByteArray BuildByteArray() const;
    quint8 calculateChecksum(const QByteArray &frame) const;
    bool IsChecksumCorrect(quint8 checksum) const;

    bool fromByteArray(const QByteArray &bytes, bool findStartOfMessage);
    bool checkAnswer(const HartCommand &reply);
    bool checkStatus();

    int preamblesLenght() const { return m_nPreambleLength; }
    quint8 startDelimiter() const { return m_startDelimiter; }
    quint8 commandNumber() const { return m_commandNumber; }
    QByteArray address() const { return m_address; }
    QByteArray commandData() const { return m_cmdData; }
    QByteArray statusCode() const { return m_statusCode; }
    QStringList statusText() const { return m_statusText; }
    QString errorText() const { return m_errorText; }

    // The number of data bytes that traces of this frame show as "**".
    void setSecretDataLength(int length) { m_secretDataLength = qMax(0, length); }
    // A frame (or received bytes) in hex for the trace, with the first
    // secretDataLength data bytes masked.
    static QString traceText(const QByteArray &bytes, int secretDataLength);

    quint8 manufacturerID() const;
    quint8 manufacturerDeviceTypeCode() const;
    QByteArray deviceID() const;
    void Reset();

private:
    bool ParseByte(quint8 byte);
    bool ParsePreamble(quint8 byte);
    bool ParseStartDelimiter(quint8 byte);
    bool ParseAddress(quint8 byte);
    bool ParseCommand(quint8 byte);
    bool ParseDataLength(quint8 byte);
    bool ParseData(quint8 byte);
    bool ParseChecksum(quint8 byte);

    QString tracedByte(quint8 byte) const;
    bool checkCommandResponse(quint8 code);
    void checkFieldDeviceStatus(quint8 status);

    ParseState m_currentParseState = NotInCommand;
    int m_currentIndex = 0;
    int m_nPreambleLength = 0;
    quint8 m_startDelimiter = 0;
    quint8 m_commandNumber = 0;
    AddressType m_addressType = Short;
    QByteArray m_address;
    bool m_hasTrash = false;
    bool m_bFindStartOfMessage = false;
    QByteArray m_cmdData;
    QByteArray m_statusCode;
    QStringList m_statusText;
    QString m_errorText;
    int m_secretDataLength = 0;
};

#endif // HARTCOMMAND_H
