#ifndef PORT_H
#define PORT_H

#include "hartcomm/hartport.h"
#include "tree/serialportsettings.h"
#include "tree/serveritem.h"
#include "tree/turnlock.h"

#include <QChar>
#include <QStringList>

#include <functional>

class Device;
class LineTurn;
class Server;

// One serial line with a HART modem on it: a node under the server and the
// parent of the devices reached through the line. The port owns the line's
// HART channel and the transaction lock that keeps two transactions off the
// line at once; its settings are dynamic properties named like the keys of
// its configuration record.
class Port : public ServerItem
{
    Q_OBJECT

public:
    enum PortType {
        HART = 0,
        MODBUS_TCP = 1
    };

    // Outcome of a line operation run outside a device transaction.
    // LineAbandoned: its wait for the line was given up as the program ends.
    enum LineAccess {
        LineDone,
        LineFailed,
        LineBusy,
        LineAbandoned
    };

    enum SerialNameChange {
        SerialNameChanged,
        SerialNameUnchanged,
        SerialNameTaken,
        SerialNameBusy,
        SerialNameAbandoned
    };

    // The longest request, response or byte time-out (ms) a port takes from
    // its record; longer, a transaction would hold the line beyond the
    // caller's wait.
    static constexpr int MaxTimeout = 5000;

    explicit Port(Server *parent);
    ~Port() override;

    QString fullName() const override;
    QIcon icon() const override;
    bool load(const QVariantMap &record) override;
    QVariantMap save() const override;
    int type() const override;
    ServerItem *createChild() override;
    // What the last load() skipped of its record (a serial device that
    // another port holds) and of its devices' records, one line each.
    QStringList skippedAtLoad() const;

    Server *server() const;

    Device *createDevice(const QString &templateName);
    Device *addDevice(const QString &name, const QString &templateName, int index);
    void removeDevice(const QString &name);
    Device *device(const QString &name) const;
    Device *device(int pollingAddress) const;
    QStringList deviceIds() const;
    QList<Device *> devices() const;
    bool hasPeriodicallyRequestedDevices();
    bool hasArchivatedDevices();
    bool hasConnectionDevices();
    QList<Device *> connectionDevices() const;

    bool checkUniqSerialName(const QString &name);
    bool setSerialName(const QString &name);
    // setSerialName with the reason of a refusal; the change waits for its
    // turn on the line (LineTurn), and a line whose turn is refused
    // (SerialNameBusy) or given up (SerialNameAbandoned) is left alone.
    SerialNameChange changeSerialName(const QString &name);

    QString serialName() const;
    int baudrate() const;
    void setBaudrate(int baudrate);
    QChar parity() const;
    void setParity(QChar parity);
    int dataBits() const;
    void setDatabits(int dataBits);
    int stopBits() const;
    void setStopbits(int stopBits);

    static QString portTypeToString(PortType type);
    static PortType portTypeFromString(const QString &text);

    // Line control. Inside a device transaction (which holds
    // m_transactionLock) the device model calls these directly.
    bool openHart();
    void closeHart();
    bool isOpened();

    // Line control outside a device transaction: each first waits for its
    // turn on the line (LineTurn), as an exchange does, and changes nothing
    // when the turn is refused (LineBusy: the calling thread holds this line,
    // or the GUI thread is inside a transaction) or given up (LineAbandoned).
    // Only closeLine() of a polled line (hasPeriodicallyRequestedDevices())
    // waits for nobody: it leaves the line open for the next poll and
    // returns LineDone at once.
    LineAccess closeLine();
    // The port page's check: reopens the line on the serial device and
    // closes it again; LineFailed leaves the reason in m_errorString.
    LineAccess testLine();
    QString busyText() const;

    bool sendHartCommand(QByteArray &address, unsigned char command, QByteArray &request,
                         QByteArray &answer);
    bool checkHartDevice(int pollingAddress, QVariantMap &info);
    bool checkHartDeviceByTag(const QString &tag, QVariantMap &info);
    bool checkHartDeviceByLongTag(const QString &longTag, QVariantMap &info);
    bool findHartDeviceBy73(QVariantMap &info);
    int statusByte(int index);
    QStringList statusText();
    // The byte conversions of HART data use no state of the port.
    static QByteArray packAscii(const QString &text, int size);
    static QString unpackAscii(const QByteArray &bytes, int size);
    QString configName() const;

    // Big-endian values of HART request and reply data.
    static QByteArray getBufferFromInt(int value, int size);
    static quint32 getIntFromBufferByOffset(const QByteArray &buffer, int offset, int size);
    static QByteArray getBufferFromFloat(float value);
    static float getFloatFromBufferByOffset(const QByteArray &buffer, int offset);

    int baudrateIndex(int baudrate) const;
    void setBaudrateByIndex(int index);
    int parityIndex(QChar parity) const;
    void setParityByIndex(int index);
    static QStringList devices_available();

    TurnLock m_transactionLock;
    HartPort m_hart;

signals:
    void serialNameChanged();
    // A line operation of the GUI thread waits for its turn (LineTurn).
    void waitingForLine(bool waiting);

private:
    void storeSerialName(const QString &name);
    std::function<void(bool)> lineWaitNotice();
    LineAccess missedTurn(const LineTurn &turn) const;
    Port *portUsingSerialName(const QString &name) const;
    bool primaryMaster() const;
    bool decodeIdentity(const QByteArray &reply, QVariantMap &info);
    void loadTimeout(const QVariantMap &record, const char *key, int defaultValue);
    void loadDevices(const QVariantMap &record);
    static QString permissionHint(const QString &path);

    QStringList m_skippedAtLoad;
};

#endif // PORT_H
