#ifndef DEVICE_H
#define DEVICE_H

#include "tree/serialportsettings.h"
#include "tree/serveritem.h"

#include <QByteArray>
#include <QDate>
#include <QMutex>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>

class LineTurn;
class Port;

// One HART field instrument reached through a serial port: a node under its
// port with a parameter map of instrument values, state bits, its identity,
// the transactions that talk to it and its communication log.
//
// A device is used by the GUI thread and by the poll threads at once. Its
// parameter map, status bytes and texts, error text, identity and log are
// guarded by m_mutex: reach them through the accessors, never directly. The
// mutex is never held while a signal is emitted or the port is called.
//
// The device also knows whether this program holds its loop current fixed.
// Every transaction keeps that mark, whoever sent it (an editor, the command
// page, a device test, a trim): a command 40 with a current other than 0
// sets it as its request goes out, to the current requested, since the
// device may act on it whatever becomes of the exchange (which the program's
// end may even cut short for good); once the exchange is over, to the
// current the device answered, or, when no readable answer came (none at
// all, or the exchange abandoned as the program ends), to the current
// requested. Only a successful command 40 with 0 or a successful
// device reset (42) clears it; a device that refused a command with an error
// code keeps the mark as it was. Any thread may read it; the signal
// fixedLoopCurrentChanged() tells the editors that show it. Every way out of
// a page, an editor, a test run and the program lets the loop go through
// releaseLoopCurrent(), under the quit exemption where the program ends.
class Device : public ServerItem
{
    Q_OBJECT

public:
    // m_tagState bits. StateChanged: a field of the device's editor holds
    // a change of the user left to write; the editor alone sets and clears
    // it (see DeviceWidget).
    enum TagState {
        StateFromFile = 0x01,
        StateChanged = 0x02,
        StateRead = 0x04,
        StateWritten = 0x08,
        StatePolled = 0x10,
        StateArchived = 0x40
    };

    // The maker's command that writes a device's factory identity behind a
    // guard value; its request is masked in the log and the trace for every
    // device class, and a reply with response code 8 counts as carried out.
    static constexpr int FactoryIdentityCommand = 253;

    // HART polling addresses run from 0 to MaxPollingAddress; a device
    // whose configured address was refused has NoAddress until one is chosen.
    static constexpr int MaxPollingAddress = 63;
    static constexpr int NoAddress = -1;
    // The polling address a configuration value stands for: an integer
    // number from 0 to MaxPollingAddress, else NoAddress. Text, fractions and
    // numbers out of range are refused, not converted.
    static int pollingAddressFrom(const QVariant &value);

    // The dates a device keeps: command 18 carries the year as one byte
    // counted from 1900. A date outside them is never sent.
    static QDate firstDeviceDate();
    static QDate lastDeviceDate();

    explicit Device(Port *port);
    ~Device() override;

    QString fullName() const override;
    QIcon icon() const override;
    bool load(const QVariantMap &map) override;
    QVariantMap save() const override;
    // What the last load() refused of its record, one line each.
    QStringList skippedAtLoad() const;
    bool insertChildren(int position, int count) override;
    bool removeChildren(int position, int count) override;
    using ServerItem::removeChildren;
    int type() const override;
    ServerItem *createChild() override;
    void updateState(int result) override;
    void resetState() override;

    // Operations keyed by HART command number; the model devices add their
    // own commands from 130 on and hand the others to these.
    virtual QString readFunContext(int command);
    virtual QString writeFunContext(int command);
    // The parameter-map keys from which a write command builds its request;
    // empty for a command that sends none.
    virtual QStringList writeFunParameters(int command);
    // The name under which the user knows a parameter-map key that a write
    // sends, for the texts that list written values; the key itself for a
    // key without one.
    virtual QString parameterLabel(const QString &key) const;
    virtual bool readDevice(int command);
    virtual bool writeDevice(int command);
    virtual QString getADCCodeString(int code);

    Port *port() const;
    void setPort(Port *port);

    QString deviceTemplateName() const;
    void setDeviceTemplateName(const QString &name);

    int address() const;
    void setAddress(int address);
    bool hasAddress() const;
    int pollingPeriod() const;
    void setPollingPeriod(int milliseconds);
    QString producer() const;
    void setProducer(const QString &producer);
    QString comment() const;
    void setComment(const QString &comment);
    QString deviceVariant() const;
    void setDeviceVariant(const QString &variant);

    int requestTimeout() const;
    void setRequestTimeout(int milliseconds);
    int responceTimeout() const;
    void setResponceTimeout(int milliseconds);
    int byteTimeout() const;
    void setByteTimeout(int milliseconds);
    bool isClosePortIfError() const;
    void setClosePortIfError(bool close);
    void checkAndSetPortTimeouts();

    int processingTime() const;
    QByteArray hartAddress() const;
    QByteArray hartDeviceID() const;

    bool hasDeviceData() const;
    bool hasFileData() const;
    bool hasBackup() const;
    bool hasRollback() const;
    void clearFileData();

    bool updateDeviceName();
    bool setDeviceName(const QString &name, bool keep);
    bool set_as_custom();
    QString deviceTagsStateToShortString() const;
    QString deviceTagsStateToLongString() const;
    void checkOffDevice();

    // Every poller (the measurement page, live readings) counts itself in
    // while it polls the device: the device carries StatePolled, and its
    // port keeps the line open, until the last one has counted itself out.
    void beginPolling();
    void endPolling();
    bool isPolled() const;

    // The loop current this program fixed, see above; 0 when it is not.
    bool isLoopCurrentFixed() const;
    float fixedLoopCurrent() const;
    // Command 40 with 0, sent only while the loop is marked fixed; true when
    // the loop is free afterwards (or was).
    bool releaseLoopCurrent();

    // The outcome of the last transaction.
    QString errorText() const;
    void setErrorText(const QString &text);
    QByteArray statusBytes() const;
    QStringList statusTexts() const;
    QString additionalStatusText() const;

    // The parameter map. The getters insert a missing key without a value.
    QVariantMap deviceInfo() const;
    QVariant getDeviceInfo(const QString &key);
    unsigned char getDeviceInfoByte(const QString &key);
    QString getDeviceInfoString(const QString &key);
    float getDeviceInfoFloat(const QString &key);
    QByteArray getDeviceInfoByteArray(const QString &key);
    // The bytes of a parameter value; a byte array read back from the
    // configuration file is text with one character per byte.
    static QByteArray parameterBytes(const QVariant &value);
    void setDeviceInfo(const QString &key, const QVariant &value);
    void removeDeviceInfo(const QString &key);
    // A parameter that some command sends as a secret (an access code):
    // wherever its value would be shown, "**" stands for it.
    bool isSecretParameter(const QString &key) const;
    bool hasDeviceInfoParam(const QString &key) const;
    void removeAllSlotesInfo();
    void incrementModifyCount();

    // A copy of the parameter map to come back to after work that fills the
    // map with values of its own, such as a device test.
    // checkAndRestoreDeviceInfo() puts the copy back and forgets it; false
    // when no copy was kept.
    void backupDeviceInfo();
    bool checkAndRestoreDeviceInfo();

    QString getPVUnitCodeText();
    QString getSVUnitCodeText();
    QString getTVUnitCodeText();
    QString getQVUnitCodeText();
    QString getCalibrateUnitCodeText();

    // Texts of the HART common tables.
    static QString getUnitCodeText(unsigned char code, unsigned char classification);
    static QString getFamilyText(unsigned char code);
    static QString getClassificationText(unsigned char code);
    static QString getDeviceVariableStatusText(unsigned char status);
    static QString getPVAlarmSelectionText(unsigned char code);

    // The communication log.
    void appendModbusMessage(const QString &line);
    void sendModbusMessage(const QString &line);
    // A copy of the log's newest lines, oldest first: what an editor made
    // now shows of the exchanges before it.
    QStringList logMessages() const;

    // Transactions: each holds the port's transaction lock while it runs.
    bool openPort(int baudIndex, int parityIndex);
    bool openHartPort();
    bool checkHartDevice(const QString &tag, const QString &longTag, bool clearInfo);
    // Command 73 goes to the broadcast address, and whichever instrument of
    // the line is armed for "find device" answers, not necessarily this
    // device's. A device not identified (not yet, or checked off, as the
    // user's search does first) takes the identity of the instrument that
    // answers; an identified one keeps its own: an answer of another
    // instrument fails the call and names that instrument, and the device
    // keeps its long address and map. Who armed an instrument tells what a
    // request that went out and got no answer points at: with Nobody (as
    // readDevice(73) asks) at the instruments, none of which is armed; with
    // User, the user's search right after arming one, at the modem.
    enum class ArmedBy { Nobody, User };
    bool checkHartDeviceBy73(ArmedBy armedBy = ArmedBy::Nobody);
    // What an answer must hold for its exchange to count as a success: the
    // reason it does not, or an empty text when it does. A transaction
    // judges the answer that passed the link layer's checks before it logs,
    // records and returns its one outcome; an answer it refuses fails the
    // transaction with HartPort::AnswerError and that reason.
    using AnswerCheck = std::function<QString(const QByteArray &answer)>;
    int read(const QString &title, int command, QByteArray &answer,
             const AnswerCheck &check = AnswerCheck());
    int write(const QString &title, int command, QByteArray &request, QByteArray &answer,
              const AnswerCheck &check = AnswerCheck());

    // The follow-up of "more status available" (command 48).
    bool checkAdditionalStatus(bool readIt, bool onlyIfFlagged);
    void saveCmd48Responce(const QByteArray &answer);
    void signalAdditionalStatusInfo();

    // What the answer of a read must hold, judged as its transaction judges
    // it: the reason it fails, empty when it is accepted. The model devices
    // judge their own commands.
    virtual QString readAnswerFault(int command, const QByteArray &answer) const;

    // The reasons for which an answer fails its exchange: it lacks bytes
    // that the fields of its command need (bytes beyond them are a newer
    // revision's and are ignored), its command is not decoded, or a write's
    // answer does not echo its request.
    static QString shortAnswerText(int command, qsizetype size);
    static QString undecodedAnswerText(int command);
    static QString echoMismatchText();

    // The decoders refuse what the transaction refuses, for an answer that
    // they get without one: the operation fails with the reason and nothing
    // of the answer is stored. Always false.
    bool rejectAnswer(const QString &reason);
    // A read whose answer came but was not decoded names the command,
    // unless the decoding said why itself. Always false.
    bool rejectUndecodedAnswer(int command);

    std::atomic<int> m_tagState { StateFromFile };
    std::atomic<bool> m_readAdditionalStatusAlways { false };
    // The measurement page's settings; the GUI thread alone uses them.
    QVariantMap m_measureInfo;

signals:
    void tagsDeleting();
    void appendChannelData(QString, QVariant);
    void channelReaded();
    void deviceTemplateChanged(QString newName);
    void modbusMessage(int addr, QString);
    void modbusErrorMessage(int addr, QString);
    void deviceStatus(QString statusText, QByteArray statusCode);
    void deviceError(QString errorText);
    // A transaction of the GUI thread has waited for its turn on the line
    // longer than a moment (true), and no longer waits (false): it has the
    // line, or gave the wait up as the program ends.
    void waitingForLine(bool waiting);
    // The loop was fixed at a current (0: it is free again); emitted on the
    // thread of the transaction.
    void fixedLoopCurrentChanged(float milliamperes);

protected:
    // The request data of a universal or common-practice write and what its
    // answer must satisfy.
    struct WriteRequest
    {
        QByteArray data;
        bool compareEcho = true;
        bool countModify = true;
        // Not empty: the request cannot be built and is not sent; the
        // transaction ends with refusalResult.
        QString refusal;
        int refusalResult = ConfigError;
    };

    // Gives the device the name drawn from its model's pattern and the
    // initial values again; the model classes call it after this constructor.
    void initModel(const QString &namePattern);

    // The parameter whose value a command sends as a secret (an access code):
    // its request bytes are masked in the log and the value does not outlive
    // a failed transaction. Empty for every command of a plain device.
    virtual QString secretRequestKey(int command) const;

    // The byte layouts of the universal and common-practice commands; they
    // work on the parameter map alone, without the serial line.
    // writeAnswerFault() judges a write's answer as its transaction does
    // (empty: accepted).
    bool storeReadAnswer(int command, const QByteArray &answer);
    bool completeRead(int command, const QByteArray &answer);
    WriteRequest buildWriteRequest(int command);
    QString writeAnswerFault(int command, const WriteRequest &request,
                             const QByteArray &answer) const;
    bool completeWrite(int command, const WriteRequest &request, const QByteArray &answer);

private:
    struct Identification;

    void initMembers();
    void loadPollingAddress(const QVariantMap &map);
    void updateDeviceInfo(const QVariantMap &values);
    void recordOutcome(int result, const QString &errorText);
    void setStatus(const QByteArray &bytes, const QStringList &texts);
    bool moreStatusAvailable() const;
    bool skippedByVersion5(int command);

    int exchange(const QString &title, int command, QByteArray &request, QByteArray &answer,
                 bool writing, const AnswerCheck &check);
    QString exchangeHeader(const QString &title, int command, bool writing) const;
    // failure: the code the messages name, the link's own for a failure on
    // the line.
    void reportExchangeError(const QString &title, int command, int failure, bool writing);
    bool noteLoopRequestOnLine(int command, const QByteArray &request);
    void forgetLoopRequestOnLine();
    void followLoopCurrent(int command, const QByteArray &request, const QByteArray &answer, int result);
    void refuse(int result, const QString &text);
    bool refusedAtProgramEnd();
    bool mayGoAfter(const LineTurn &turn);
    std::function<void(bool)> lineWaitNotice();
    Identification identify(Port *port, int command,
                            const std::function<bool(QVariantMap &)> &request);
    void logIdentityExchange(const Identification &outcome);
    void recordIdentification(const Identification &outcome);
    void storeIdentity(const QVariantMap &identity, bool replaceAll);
    QString noAnswerText(const QString &where, const QString &reason, const QString &hint) const;
    QString modemHint() const;
    bool refuseOtherInstrument(Identification &outcome, const QByteArray &ownAddress) const;
    QString tagOfInstrument(const QByteArray &longAddress) const;
    QString noAnswerPlace(const QString &tag, const QString &longTag, int pollingAddress) const;
    void reportMissingSerialDevice(const QString &where);

    void storeCommand3(const QByteArray &answer, QVariantMap &values) const;
    void storeCommand13(const QByteArray &answer, QVariantMap &values);
    void storeSlots9(const QByteArray &answer, int asked, QVariantMap &values);
    void storeSlots33(const QByteArray &answer, int asked, QVariantMap &values);
    bool storeCommand54(const QByteArray &answer, QVariantMap &values);
    QByteArray slotCodes(int lastSlot);
    QByteArray packedText(const QString &key, int length);
    void composeAdditionalStatus();

    mutable QMutex m_mutex;
    std::atomic<int> m_processingTime { 0 };
    QString m_deviceTemplateName;
    QVariantMap m_deviceData;
    QVariantMap m_fileData;
    QVariantMap m_backup;
    QVariantMap m_rollback;
    QByteArray m_hartAddress;
    QByteArray m_hartDeviceID;
    QByteArray m_expandedDeviceType;
    QByteArray m_vendorID;
    // Used inside the port's transaction lock only.
    SerialPortSettings m_serialPortSettings;
    int m_logLimit;
    QStringList m_logMessages;
    QVariantMap m_deviceInfo;
    QVariantMap m_deviceInfoBackup;
    QStringList m_statusTexts;
    QByteArray m_statusBytes;
    QByteArray m_cmd48Response;
    QString m_additionalStatusText;
    int m_pollCount = 0;
    // 0 while the loop is free.
    float m_fixedLoopCurrent = 0.0f;
    // The current of a command 40 whose request is on the line; 0: none.
    float m_loopCurrentOnLine = 0.0f;
    // The configuration's "polling_address" that load() refused, written
    // back as it was while the device has no address.
    QVariant m_refusedAddress;
    QStringList m_skippedAtLoad;
};

#endif // DEVICE_H
