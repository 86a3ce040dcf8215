/*
 * Runs one serial HART line and the devices on it: keeps the line's settings, opens and closes the
 * channel m_hart, exchanges commands over it, and turns the whole into a configuration record and
 * back. Changing the serial device, closing the line and testing it each take a LineTurn first;
 * openHart(), closeHart() and the exchange methods take none and leave that to their caller. A
 * command goes through m_hart, and its outcome is left in m_lastResult, m_errorString and the
 * channel's status bytes for the caller to read. The server, when the port has one, keeps track of
 * which port uses which serial device.
 */
#include "tree/port.h"

#include "device/brisa1device.h"
#include "core/byteswapper.h"
#include "core/debugqt.h"
#include "device/defaultdevice.h"
#include "device/quell7device.h"
#include "tree/server.h"
#include "device/toron2device.h"
#include "tree/lineturn.h"
#include "core/utils.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace {

// The position in this table is the index that baudrateIndex() hands out and setBaudrateByIndex()
// takes, so inserting or reordering entries changes the meaning of indexes held elsewhere.
const int BaudRates[] = { 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 };
const int BaudRateCount = int(sizeof BaudRates / sizeof BaudRates[0]);

// Milliseconds. loadTimeout() falls back on these three when a record has no usable value.
const int DefaultRequestTimeout = 200;
const int DefaultResponseTimeout = 370;
const int DefaultByteTimeout = 50;
const int DefaultLongPreambles = 10;

// The HART broadcast address of commands 11, 21 and 73.
QByteArray broadcastAddress()
{
    // Five bytes long, as sendHartCommand() refuses an address of another length.
    return QByteArray(5, '\0');
}

// A terminal: a character device whose number belongs to one of the kernel's
// tty drivers. Other character devices may act on being opened (a watchdog
// starts counting), so the line is never opened on one of them.
bool isTerminalDevice(const QString &path)
{
    // stat() follows symbolic links, so a link to a serial device is judged by the device it leads
    // to.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    // Without the kernel's list nothing more can be checked, and being a character device is then
    // enough.
    if (!drivers.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    const uint deviceMajor = major(info.st_rdev);
    const uint deviceMinor = minor(info.st_rdev);
    // Each line: driver name, device path, major number, minor range, type.
    // (A /proc file reports no size, so it is read whole, not line by line.)
    const QList<QByteArray> lines = drivers.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // simplified() folds the padding between columns into single blanks, so the fields can be
        // counted. For a line such as "usbserial /dev/ttyUSB 188 0-511 serial", field 2 is the
        // major number 188 and field 3 the minor range 0-511, which takes in a device numbered
        // 188:0.
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        // The empty piece after the last line break has too few fields and is passed over here.
        // The test of ok comes after toUInt() has set it: text that is not a number converts to 0
        // and could otherwise match a major number of 0.
        if (fields.size() < 4 || fields.at(2).toUInt(&ok) != deviceMajor || !ok)
            continue;
        const QList<QByteArray> range = fields.at(3).split('-');
        const uint first = range.first().toUInt();
        // A driver with a single device gives one number instead of a range; "0" then means from 0
        // to 0.
        const uint last = range.size() > 1 ? range.at(1).toUInt() : first;
        if (deviceMinor >= first && deviceMinor <= last)
            return true;
    }
    return false;
}

// The group that owns a device file, by name when the system knows one.
QString owningGroup(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    struct group entry;
    struct group *found = nullptr;
    char buffer[4096];
    // The call can succeed and still find no group, so both are tested. The name found points into
    // buffer and must be copied into a QString before this function returns. When there is no
    // name, or the buffer is too small for the entry, the group's number is given instead, so an
    // empty result means that the file could not be examined.
    if (getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(info.st_gid);
}

// Anything that is not a list gives an empty one, including the invalid value that a missing key
// yields, so the caller can loop over the result without a test.
QVariantList listValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    return value.toList();
}

// "parity" is stored in the configuration file as the character's code.
QChar parityFromRecord(const QVariant &value)
{
    // A record may bring the number in as any of these types. For example 79 gives 'O' and 69
    // gives 'E'; a text, or a code outside 0 to 0xFFFF, gives the null character, which
    // parityIndex() reports as 0.
    switch (value.typeId()) {
    case QMetaType::QChar:
        return value.toChar();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const int code = value.toInt();
        return code >= 0 && code <= 0xFFFF ? QChar(char16_t(code)) : QChar();
    }
    default:
        return QChar();
    }
}

} // namespace

Port::Port(Server *parent)
    : ServerItem(parent)
{
    DQ_INFO;
    m_baseName = QStringLiteral("Port_%1");
    setName(createUniqName(m_baseName));
    setProperty("priority", 10);
    // The port is not given out yet, so nobody else can be on the line.
    DQ_INFO << serialName() << " - " << m_name;
    // Until a serial device is chosen, the port's own name serves as its serial name, provided no
    // other port has it.
    if (checkUniqSerialName(m_name))
        storeSerialName(m_name);
    setProperty("baudrate", 1200);
    setProperty("parity", QChar(QLatin1Char('O')));
    setProperty("stopbits", 1);
    setProperty("databits", 8);
    m_lastResult = Success;
}

Port::~Port()
{
    DQ_INFO << m_name;
    if (isOpened())
        closeHart();
    // Gives the serial name back to the server's record, so that another port can take the device.
    if (Server *owner = server())
        owner->forgetSerialName(this, serialName());
}

QString Port::fullName() const
{
    return m_name;
}

QIcon Port::icon() const
{
    return QIcon();
}

int Port::type() const
{
    return 2;
}

ServerItem *Port::createChild()
{
    // No template is involved here, unlike in createDevice(). The connection passes a change in
    // the device on as a change of the port, in both methods.
    Device *device = new Device(this);
    connect(device, &ServerItem::modified, this, &ServerItem::modified);
    return device;
}

Server *Port::server() const
{
    // Null when the port has no parent or one of another class; the callers each provide for that.
    return qobject_cast<Server *>(m_parent);
}

// ---------------------------------------------------------------- devices

Device *Port::createDevice(const QString &templateName)
{
    // The template name picks the class that knows the device. A name not listed here, an empty
    // one included, still gives a working plain Device that carries the name. The device is not
    // yet among the port's children: addDevice() inserts it.
    Device *device;
    if (templateName == QLatin1String("Toron-C") || templateName == QLatin1String("Sabre-C"))
        device = new Toron2Device(this);
    else if (templateName == QLatin1String("Brisa-1C"))
        device = new Brisa1Device(this);
    else if (templateName == QLatin1String("Quell-7"))
        device = new Quell7Device(this);
    else if (templateName == QLatin1String("General"))
        device = new DefaultDevice(this);
    else
        device = new Device(this);
    device->setDeviceTemplateName(templateName);
    connect(device, &ServerItem::modified, this, &ServerItem::modified);
    return device;
}

Device *Port::addDevice(const QString &name, const QString &templateName, int index)
{
    DQ_INFO << name << templateName;
    // An empty name is the one case that gives null; loadDevices() relies on this to detect a
    // record without a name.
    if (name.isEmpty())
        return nullptr;
    const int count = int(m_children.size());
    Device *device = createDevice(templateName);
    device->setName(name);
    device->updateDeviceName();
    // An index out of range appends: with three devices, -1 and 4 both become 3, while 3 itself is
    // already the place after the last.
    if (index < 0 || index > count)
        index = count;
    insertChild(index, device);
    return device;
}

void Port::removeDevice(const QString &name)
{
    // The item must leave both the name table and the ordered list, or devices() would go on
    // handing out a pointer to a deleted object. An unknown name changes nothing.
    ServerItem *item = m_childrenByName.take(name);
    if (!item)
        return;
    m_children.removeAll(item);
    // The deletion waits for the event loop, so a caller that is still running code of this device
    // does not lose it underneath.
    item->deleteLater();
}

Device *Port::device(const QString &name) const
{
    // The cast is unchecked, here and in devices(): every child of a port must be a Device.
    return static_cast<Device *>(m_childrenByName.value(name, nullptr));
}

Device *Port::device(int pollingAddress) const
{
    // Where two devices have the same polling address, the first in the list's order is returned.
    for (Device *candidate : devices()) {
        if (candidate->address() == pollingAddress)
            return candidate;
    }
    return nullptr;
}

QStringList Port::deviceIds() const
{
    return m_childrenByName.keys();
}

QList<Device *> Port::devices() const
{
    QList<Device *> result;
    result.reserve(m_children.size());
    for (ServerItem *item : m_children)
        result << static_cast<Device *>(item);
    return result;
}

bool Port::hasPeriodicallyRequestedDevices()
{
    // One device with the polled bit set is enough; closeHart() and closeLine() use this to decide
    // whether the line may be closed.
    for (const Device *device : devices()) {
        if (device->m_tagState & Device::StatePolled)
            return true;
    }
    return false;
}

bool Port::hasArchivatedDevices()
{
    for (const Device *device : devices()) {
        if (device->m_tagState & Device::StateArchived)
            return true;
    }
    return false;
}

bool Port::hasConnectionDevices()
{
    // A device counts here once it has a HART identity, that is, once it has been identified;
    // connectionDevices() selects by the same test.
    for (const Device *device : devices()) {
        if (!device->hartDeviceID().isEmpty())
            return true;
    }
    return false;
}

QList<Device *> Port::connectionDevices() const
{
    QList<Device *> result;
    for (Device *device : devices()) {
        if (!device->hartDeviceID().isEmpty())
            result << device;
    }
    return result;
}

// ------------------------------------------------------ serial device name

bool Port::checkUniqSerialName(const QString &name)
{
    DQ_INFO << name;
    return portUsingSerialName(name) == nullptr;
}

Port *Port::portUsingSerialName(const QString &name) const
{
    const Server *owner = server();
    // A port outside a server has no rivals, so any name counts as free there.
    return owner ? owner->portUsingSerialName(name) : nullptr;
}

bool Port::setSerialName(const QString &name)
{
    // False also when the name was already the port's own; a caller that must tell this from a
    // refusal uses changeSerialName().
    return changeSerialName(name) == SerialNameChanged;
}

Port::SerialNameChange Port::changeSerialName(const QString &name)
{
    DQ_INFO << serialName() << " - " << name;
    // Tested first, so that setting the same name again neither asks the server about a name this
    // port holds itself nor waits for the line.
    if (name == serialName())
        return SerialNameUnchanged;
    if (!checkUniqSerialName(name))
        return SerialNameTaken;
    // The turn lasts until the method returns, so it covers the closing and reopening in
    // storeSerialName() and the signal sent there. A slot called directly by that signal which
    // asks for this port's line again is refused, not made to wait.
    const LineTurn turn(this, lineWaitNotice());
    if (!turn.isHeld())
        return missedTurn(turn) == LineAbandoned ? SerialNameAbandoned : SerialNameBusy;
    storeSerialName(name);
    return SerialNameChanged;
}

// The caller holds the transaction lock, or the port is being built.
void Port::storeSerialName(const QString &name)
{
    // Comes before the property is set, because serialName() must still give the old name that the
    // server is to replace.
    if (Server *owner = server())
        owner->recordSerialName(this, serialName(), name);
    setProperty("serial_name", name);
    // The channel gets the new name only in openHart(). A port whose line is closed therefore just
    // stores the name and uses it at the next opening.
    if (isOpened()) {
        closeHart();
        openHart();
    }
    emit serialNameChanged();
}

QString Port::serialName() const
{
    return property("serial_name").toString();
}

int Port::baudrate() const
{
    return property("baudrate").toInt();
}

void Port::setBaudrate(int baudrate)
{
    setProperty("baudrate", baudrate);
}

QChar Port::parity() const
{
    return property("parity").toChar();
}

void Port::setParity(QChar parity)
{
    setProperty("parity", parity);
}

int Port::dataBits() const
{
    return property("databits").toInt();
}

void Port::setDatabits(int dataBits)
{
    setProperty("databits", dataBits);
}

int Port::stopBits() const
{
    return property("stopbits").toInt();
}

void Port::setStopbits(int stopBits)
{
    setProperty("stopbits", stopBits);
}

QString Port::portTypeToString(PortType type)
{
    switch (type) {
    case HART:
        return QStringLiteral("HART");
    case MODBUS_TCP:
        return QStringLiteral("MODBUS_TCP");
    }
    // Reached only by a value outside the enumeration; portTypeFromString() turns the empty text
    // into HART.
    return QString();
}

Port::PortType Port::portTypeFromString(const QString &text)
{
    if (text.compare(QLatin1String("HART"), Qt::CaseInsensitive) == 0)
        return HART;
    if (text.compare(QLatin1String("MODBUS_TCP"), Qt::CaseInsensitive) == 0)
        return MODBUS_TCP;
    // Unknown or empty text counts as HART.
    return HART;
}

// ----------------------------------------------------------- line control

bool Port::openHart()
{
    // A missing file or one that is no terminal is recorded as ConfigError, a failed opening as
    // LinkError. Success leaves m_lastResult and m_errorString as they were, so the returned value
    // is what tells the two apart.
    const QString name = serialName();
    DQ_INFO << name;
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        m_errorString = tr("serial device '%1' not found").arg(name);
        m_lastResult = ConfigError;
        DQ_INFO << m_errorString;
        return false;
    }
    // Only a terminal can carry the HART modem; a configuration file must
    // not make the channel open and write into any other file.
    if (!isTerminalDevice(name)) {
        m_errorString = tr("'%1' is not a serial device").arg(name);
        m_lastResult = ConfigError;
        DQ_WARN << m_errorString;
        return false;
    }
    m_hart.setSerialName(name);
    if (!m_hart.open()) {
        m_lastResult = LinkError;
        m_errorString = tr("Can't open %1!\n error code: %2 - %3")
                            .arg(name, QString::number(m_hart.m_error), m_hart.m_errorString);
        // Only this error gets a hint, as it alone has two causes that the user resolves in
        // different ways.
        if (m_hart.m_error == QSerialPort::PermissionError)
            m_errorString += QLatin1Char('\n') + permissionHint(name);
        return false;
    }
    return true;
}

void Port::closeHart()
{
    DQ_INFO << serialName();
    // While a device is polled this does nothing, so a caller cannot take the line for closed
    // afterwards.
    if (!hasPeriodicallyRequestedDevices())
        m_hart.close();
    DQ_INFO << (m_hart.isOpen() ? "false" : "true");
}

// The serial library reports a device that another program holds (its
// lock file, its exclusive use) as it reports one the user may not open.
// A user who may read and write the device file is told that it is in use;
// otherwise which group to join, as serial devices are usually open to the
// members of one group ("dialout").
QString Port::permissionHint(const QString &path)
{
    // access() asks the system instead of reading the mode bits, so rights given by an access list
    // count too.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
        return tr("The port %1 is in use by another program.").arg(path);
    const QString group = owningGroup(path);
    if (group.isEmpty())
        return QString();
    return tr("The user needs to be a member of the group '%1' that owns %2.").arg(group, path);
}

bool Port::isOpened()
{
    const bool open = m_hart.isOpen();
    DQ_INFO << m_name << " is open - " << (open ? "true" : "false");
    return open;
}

// A line that a polled device keeps open stays as it is: its next poll
// would open it again.
Port::LineAccess Port::closeLine()
{
    // Decided before asking for a turn, so the caller does not wait for a line that is going to
    // stay open. LineDone here does not mean that the line is closed.
    if (hasPeriodicallyRequestedDevices())
        return LineDone;
    const LineTurn turn(this, lineWaitNotice());
    if (!turn.isHeld())
        return missedTurn(turn);
    closeHart();
    return LineDone;
}

Port::LineAccess Port::testLine()
{
    // The test is a real opening of the device, and whatever its result closeHart() follows. After
    // LineFailed the reason stands in m_errorString, put there by openHart().
    const LineTurn turn(this, lineWaitNotice());
    if (!turn.isHeld())
        return missedTurn(turn);
    if (isOpened())
        closeHart();
    const bool opened = openHart();
    closeHart();
    return opened ? LineDone : LineFailed;
}

std::function<void(bool)> Port::lineWaitNotice()
{
    // The function holds a plain pointer to the port and must not outlive it; the turns it is
    // given to are local to the port's own methods. A LineTurn calls it only from the GUI thread's
    // wait, and each true is followed by a false.
    return [this](bool waiting) { emit waitingForLine(waiting); };
}

Port::LineAccess Port::missedTurn(const LineTurn &turn) const
{
    // Meant for a turn that is not held. Either its wait was given up, or it was refused at once
    // because this thread is already in a transaction; only the refusal is logged.
    if (turn.isAbandoned())
        return LineAbandoned;
    DQ_WARN << busyText();
    return LineBusy;
}

QString Port::busyText() const
{
    return tr("Port %1 is busy with a device transaction.").arg(m_name);
}

// --------------------------------------------------------------- exchanges

bool Port::primaryMaster() const
{
    const Server *owner = server();
    // A port without a server acts as primary master.
    return owner ? owner->m_bPrimaryMaster : true;
}

bool Port::sendHartCommand(QByteArray &address, unsigned char command, QByteArray &request,
                           QByteArray &answer)
{
    // Without its five-byte long address a device cannot be addressed; a
    // frame built from anything else would reach the wrong device. A device
    // without any address has not been identified yet (or lost its identity).
    if (address.size() != 5) {
        // Nothing is sent in this case, so what the previous exchange left is cleared; otherwise
        // its status and logs would be read as belonging to this command. statusByte() gives 0
        // from here on.
        m_hart.m_statusCode.clear();
        m_hart.m_statusText.clear();
        m_hart.m_txLog.clear();
        m_hart.m_rxLog.clear();
        m_lastResult = ConfigError;
        m_errorString = address.isEmpty()
                ? tr("The device has no address: it must be identified (checked) first.")
                : tr("Invalid device address '%1': a long address has 5 bytes.")
                          .arg(byteBufferToString(address));
        DQ_WARN << m_errorString;
        return false;
    }
    const bool ok = m_hart.sendCommand(address, command, request, answer, primaryMaster());
    if (m_hart.m_error == HartPort::NoError) {
        m_lastResult = Success;
        m_errorString = QString();
    } else {
        // Positive codes, such as the serial library's PermissionError, all become LinkError.
        // Negative ones are kept as the result, so the caller can still tell them apart. The text
        // stays the channel's own in both cases.
        m_lastResult = m_hart.m_error > 0 ? int(LinkError) : m_hart.m_error;
        m_errorString = m_hart.m_errorString;
    }
    return ok;
}

// A reply too short for an identity record is a failure of the request,
// recorded with the channel's code and text.
bool Port::decodeIdentity(const QByteArray &reply, QVariantMap &info)
{
    if (m_hart.parseCommandZeroResponse(reply, info))
        return true;
    // sendHartCommand() has already recorded Success for the exchange, so the result must be
    // overwritten when the reply cannot be decoded.
    m_lastResult = m_hart.m_error;
    m_errorString = m_hart.m_errorString;
    return false;
}

bool Port::checkHartDevice(int pollingAddress, QVariantMap &info)
{
    // The line is not opened here: a closed one is reported as a link error, and opening it is up
    // to the caller.
    if (!isOpened()) {
        m_errorString = QStringLiteral("port '%1' is not opened").arg(m_name);
        DQ_INFO << QStringLiteral("check error '%1' - %2").arg(QString::number(LinkError),
                                                               m_errorString);
        updateState(LinkError);
        return false;
    }
    m_errorString = QString();
    QByteArray reply;
    // Command 0 goes to the short polling address, so it also reaches a device whose long address
    // is not known yet. That is why it does not pass through sendHartCommand() and its length
    // check.
    if (!m_hart.sendZeroCommand(pollingAddress, reply, primaryMaster())) {
        m_errorString = m_hart.m_errorString;
        updateState(LinkError);
        return false;
    }
    if (!decodeIdentity(reply, info)) {
        // decodeIdentity() has just put the channel's code into m_lastResult.
        updateState(m_lastResult);
        return false;
    }
    updateState(Success);
    return true;
}

bool Port::checkHartDeviceByTag(const QString &tag, QVariantMap &info)
{
    // Exactly the characters that packed ASCII carries (blank to underscore),
    // as the tag field of the identification page accepts them.
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(
        QStringLiteral("[\\x20-\\x5F]*")));
    // Lower case is refused here, before packAscii() could raise it: "TANK 1" passes, "Tank 1"
    // does not. An empty tag passes and is sent as eight blanks.
    if (!allowed.match(tag).hasMatch()) {
        m_errorString = tr("Invalid chars in device tag!");
        return false;
    }
    // The tag field has eight characters, so "TANK 1" gets two blanks at its end.
    const QString padded = tag.leftJustified(8, QLatin1Char(' '));
    QByteArray packed = packAscii(padded, 0);
    if (packed.isEmpty())
        return false;
    const QString unpacked = unpackAscii(packed, 0);
    if (unpacked.isEmpty())
        return false;
    // Packed ASCII cannot carry every character the check lets through.
    if (unpacked.leftJustified(8, QLatin1Char(' ')) != padded) {
        DQ_INFO << "*** pack/unpack error!";
        return false;
    }
    QByteArray address = broadcastAddress();
    QByteArray reply;
    if (sendHartCommand(address, 11, packed, reply))
        return decodeIdentity(reply, info);
    DQ_INFO << "device with tag " << tag << "not found!";
    return false;
}

bool Port::checkHartDeviceByLongTag(const QString &longTag, QVariantMap &info)
{
    // The field is exactly 32 bytes: a tag of 6 characters is followed by 26 zero bytes, and one
    // of 40 is cut after the 32nd. Characters outside Latin-1 cannot be carried.
    QByteArray request = longTag.toLatin1().leftJustified(32, '\0', true);
    QByteArray address = broadcastAddress();
    QByteArray reply;
    if (sendHartCommand(address, 21, request, reply))
        return decodeIdentity(reply, info);
    DQ_INFO << "device with tag " << longTag << "not found!";
    return false;
}

bool Port::findHartDeviceBy73(QVariantMap &info)
{
    QByteArray address = broadcastAddress();
    // The request stays empty: the command names no tag, and info tells which device has answered.
    QByteArray request;
    QByteArray reply;
    if (sendHartCommand(address, 73, request, reply))
        return decodeIdentity(reply, info);
    return false;
}

int Port::statusByte(int index)
{
    if (index < 0 || index >= m_hart.m_statusCode.size())
        return 0;
    // The byte is read as signed, so 0x80 comes out as -128. An index outside the status gives 0,
    // which looks the same as a status byte of zero.
    return int(static_cast<qint8>(m_hart.m_statusCode.at(index)));
}

QStringList Port::statusText()
{
    return m_hart.m_statusText;
}

QByteArray Port::packAscii(const QString &text, int)
{
    // Packed ASCII has no lower-case letters, so the text is raised first. The unnamed number
    // plays no part, here and in unpackAscii().
    return HartPort::packAscii(text.toUpper());
}

QString Port::unpackAscii(const QByteArray &bytes, int)
{
    return HartPort::unpackAscii(bytes);
}

QString Port::configName() const
{
    // A new port called Port_1 gives "Port_1 ; 1200 ; 8O1". All values go into one arg() call, so
    // a percent sign in the serial name is not taken for a place to fill.
    return QStringLiteral("%1 ; %2 ; %3%4%5")
        .arg(serialName(), QString::number(baudrate()), QString::number(dataBits()),
             QString(parity()), QString::number(stopBits()));
}

// ------------------------------------------------------- big-endian values

QByteArray Port::getBufferFromInt(int value, int size)
{
    DQ_CINFO("Port") << "int:" << value << "hex:"
                     << QStringLiteral("%1").arg(quint32(value), 2, 16, QLatin1Char('0'));
    if (size < 1 || size > 4) {
        DQ_CWARN("Port") << "integer size out of 1..4:" << size;
        return QByteArray();
    }
    QByteArray result;
    // The highest of the wanted bytes comes first: 0x1234 in two bytes gives 12 34. Higher bytes
    // that do not fit are dropped, so 0x12345 in two bytes gives 23 45. Shifting an unsigned copy
    // keeps negative values well defined: -1 in three bytes gives FF FF FF.
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        result.append(char((quint32(value) >> shift) & 0xFF));
    DQ_CINFO("Port") << "result: " << byteBufferToString(result);
    return result;
}

quint32 Port::getIntFromBufferByOffset(const QByteArray &buffer, int offset, int size)
{
    // Comparing with the buffer's size less the number's avoids adding to the offset, which could
    // overflow. Four bytes fit into a buffer of six up to offset 2; in a buffer of two the limit
    // is -2, so even offset 0 is refused. The 0 returned then looks like a value of zero.
    if (size < 1 || size > 4 || offset < 0 || offset > buffer.size() - size) {
        DQ_CWARN("Port") << "no" << size << "byte integer at offset" << offset << "of"
                         << buffer.size() << "bytes";
        return 0;
    }
    const QByteArray taken = buffer.mid(offset, size);
    DQ_CINFO("Port") << byteBufferToString(taken);
    quint32 value = 0;
    // The bytes are taken as unsigned, or one from 0x80 up would be sign-extended and set all the
    // bits above it. The bytes 12 34 give 0x12, then 0x1234.
    for (const char byte : taken)
        value = (value << 8) | static_cast<unsigned char>(byte);
    DQ_CINFO("Port") << "result int: " << value << " - " << QString::number(value, 16);
    return value;
}

QByteArray Port::getBufferFromFloat(float value)
{
    QByteArray bytes(sizeof value, '\0');
    // Copying the bytes is the defined way to get at a float's representation; a pointer cast
    // would break the aliasing rules. On a little-endian machine 1.0 lies in memory as 00 00 80
    // 3F, while the device expects 3F 80 00 00.
    std::memcpy(bytes.data(), &value, sizeof value);
    DQ_CINFO("Port") << byteBufferToString(bytes);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    bytes = ByteSwapper::swap_byteorder(bytes, 4);
#endif
    DQ_CINFO("Port") << "result float: " << byteBufferToString(bytes);
    return bytes;
}

float Port::getFloatFromBufferByOffset(const QByteArray &buffer, int offset)
{
    // The limit is negative for a buffer shorter than four bytes, so each offset is refused there.
    if (offset < 0 || offset > buffer.size() - 4) {
        DQ_CWARN("Port") << "no float at offset" << offset << "of" << buffer.size() << "bytes";
        return 0.0f;
    }
    QByteArray bytes = buffer.mid(offset, 4);
    DQ_CINFO("Port") << byteBufferToString(bytes);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    bytes = ByteSwapper::swap_byteorder(bytes, 4);
    DQ_CINFO("Port") << byteBufferToString(bytes);
#endif
    float value;
    std::memcpy(&value, bytes.constData(), sizeof value);
    DQ_CINFO("Port") << "result: " << value;
    return value;
}

// -------------------------------------------------------- serial settings

int Port::baudrateIndex(int baudrate) const
{
    // -1 stands for the port's own rate. 9600 gives 3; a rate not in the table, such as 14400,
    // gives -1.
    if (baudrate == -1)
        baudrate = this->baudrate();
    for (int i = 0; i < BaudRateCount; ++i) {
        if (BaudRates[i] == baudrate)
            return i;
    }
    return -1;
}

void Port::setBaudrateByIndex(int index)
{
    // An index outside the table, including the -1 of baudrateIndex(), sets 1200.
    setBaudrate(index >= 0 && index < BaudRateCount ? BaudRates[index] : 1200);
}

int Port::parityIndex(QChar parity) const
{
    // A blank stands for the port's own parity. A character other than N, E and O gives 0, and
    // setParityByIndex() turns 0 into N, so such a parity does not survive the way through the
    // index.
    if (parity == QLatin1Char(' '))
        parity = this->parity();
    if (parity == QLatin1Char('N'))
        return 1;
    if (parity == QLatin1Char('E'))
        return 2;
    if (parity == QLatin1Char('O'))
        return 3;
    return 0;
}

void Port::setParityByIndex(int index)
{
    switch (index) {
    case 2:
        setParity(QLatin1Char('E'));
        break;
    case 3:
        setParity(QLatin1Char('O'));
        break;
    default:
        setParity(QLatin1Char('N'));
        break;
    }
}

QStringList Port::devices_available()
{
    QStringList result;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // systemLocation() gives the full path, as in "/dev/ttyUSB0", which is what openHart() needs
    // to find and examine the file; the short port name would not do.
    for (const QSerialPortInfo &info : ports)
        result << info.systemLocation();
    return result;
}

// ---------------------------------------------------- configuration record

QVariantMap Port::save() const
{
    // The keys must match those that load() and loadDevices() read.
    QVariantMap record;
    record.insert(QStringLiteral("name"), m_name);
    record.insert(QStringLiteral("enabled"), property("enabled").toBool());
    record.insert(QStringLiteral("priority"), property("priority").toInt());
    record.insert(QStringLiteral("serial_name"), serialName());
    record.insert(QStringLiteral("baudrate"), baudrate());
    // Stored as a number, 79 for 'O', which parityFromRecord() turns back into the character.
    record.insert(QStringLiteral("parity"), int(parity().unicode()));
    record.insert(QStringLiteral("databits"), dataBits());
    record.insert(QStringLiteral("stopbits"), stopBits());
    // The time-outs and the number of preambles belong to the channel, not to the port, and are
    // read from there.
    record.insert(QStringLiteral("request_timeout"), m_hart.property("request_timeout").toInt());
    record.insert(QStringLiteral("response_timeout"), m_hart.property("response_timeout").toInt());
    record.insert(QStringLiteral("byte_timeout"), m_hart.property("byte_timeout").toInt());
    record.insert(QStringLiteral("close_port_after_transaction"),
                  property("close_port_after_transaction").toBool());
    record.insert(QStringLiteral("initial_number_of_preambles"), m_hart.m_longPreambles);

    QVariantList deviceRecords;
    // The devices are written in their order on the port, and loadDevices() appends them one by
    // one, so the order is kept.
    for (const Device *device : devices())
        deviceRecords << device->save();
    record.insert(QStringLiteral("devices"), deviceRecords);
    return record;
}

// Below 1 ms a time-out takes its default; above MaxTimeout a transaction
// would hold the line longer than the caller waits for it.
void Port::loadTimeout(const QVariantMap &record, const char *key, int defaultValue)
{
    // A missing key or a text that is no number converts to 0 and so takes the default: a record
    // without "response_timeout" gives 370.
    int value = record.value(QLatin1String(key)).toInt();
    if (value < 1) {
        value = defaultValue;
    } else if (value > MaxTimeout) {
        DQ_WARN << key << value << "limited to" << MaxTimeout;
        value = MaxTimeout;
    }
    m_hart.setProperty(key, value);
}

bool Port::load(const QVariantMap &record)
{
    DQ_INFO << record.value(QStringLiteral("name")).toString();
    // The messages describe the latest load only. The method returns true whatever was skipped, so
    // a caller learns of it through skippedAtLoad().
    m_skippedAtLoad.clear();
    setName(record.value(QStringLiteral("name")).toString());
    setEnabled(record.value(QStringLiteral("enabled")).toBool());
    setProperty("priority", record.value(QStringLiteral("priority")).toInt());

    const QString serial = record.value(QStringLiteral("serial_name")).toString();
    // A name held by another port is not taken over, and the rest of the record is still loaded.
    // The holder is looked up only to name it in the message.
    if (changeSerialName(serial) == SerialNameTaken) {
        const Port *holder = portUsingSerialName(serial);
        const QString holderName = holder ? holder->m_name : QString();
        DQ_WARN << "serial device" << serial << "of port" << m_name << "is already used by port"
                << holderName << "- port" << m_name << "keeps" << serialName();
        m_skippedAtLoad << tr("port %1: the serial device %2 is used by port %3: the port is left without a "
                              "serial device; choose one on its page")
                               .arg(m_name, serial, holderName);
    }

    // A hand-written record may leave the line settings out: the port keeps
    // its own then.
    for (const char *key : { "baudrate", "stopbits", "databits" }) {
        if (record.contains(QLatin1String(key)))
            setProperty(key, record.value(QLatin1String(key)).toInt());
    }
    if (record.contains(QStringLiteral("parity")))
        setParity(parityFromRecord(record.value(QStringLiteral("parity"))));

    loadTimeout(record, "request_timeout", DefaultRequestTimeout);
    loadTimeout(record, "response_timeout", DefaultResponseTimeout);
    loadTimeout(record, "byte_timeout", DefaultByteTimeout);
    // Unlike the line settings above, a missing key is not left alone here: it reads as false, as
    // it does for "enabled".
    setProperty("close_port_after_transaction",
                record.value(QStringLiteral("close_port_after_transaction")).toBool());

    int preambles = record.value(QStringLiteral("initial_number_of_preambles")).toInt();
    // A missing, zero or negative number takes the default first; only then do the channel's
    // limits apply, so a missing key does not end up as the minimum.
    if (preambles < 1)
        preambles = DefaultLongPreambles;
    m_hart.m_longPreambles = qBound(HartPort::MinPreambles, preambles, HartPort::MaxPreambles);

    // Devices already on the port stay, and those of the record are added after them.
    loadDevices(record);
    return true;
}

// Every entry that is not a named device record is skipped, and said so.
void Port::loadDevices(const QVariantMap &record)
{
    const QVariant devices = record.value(QStringLiteral("devices"));
    // A record without the key simply has no devices and is not reported; a key holding something
    // other than a list is.
    if (record.contains(QStringLiteral("devices")) && devices.typeId() != QMetaType::QVariantList) {
        m_skippedAtLoad << tr("port %1: \"devices\" is not a list: its devices were skipped").arg(m_name);
        return;
    }
    const QVariantList deviceRecords = listValue(devices);
    for (int i = 0; i < deviceRecords.size(); ++i) {
        const QVariant &value = deviceRecords.at(i);
        if (value.typeId() != QMetaType::QVariantMap) {
            // Records are counted from 1 in the messages, so the first entry of the list is record
            // 1.
            m_skippedAtLoad << tr("port %1: device record %2 is not an object").arg(m_name).arg(i + 1);
            continue;
        }
        const QVariantMap deviceRecord = value.toMap();
        const QString name = deviceRecord.value(QStringLiteral("name")).toString();
        // The device must exist before its record can be loaded, as the template name in the
        // record decides its class.
        Device *device = addDevice(name, deviceRecord.value(QStringLiteral("template")).toString(), -1);
        if (!device) {
            DQ_WARN << "device entry without a name skipped on port" << m_name;
            m_skippedAtLoad << tr("port %1: device record %2 has no name").arg(m_name).arg(i + 1);
            continue;
        }
        device->load(deviceRecord);
        // What the device itself skipped joins the port's list, so the messages follow the order
        // of the records.
        m_skippedAtLoad << device->skippedAtLoad();
    }
}

QStringList Port::skippedAtLoad() const
{
    return m_skippedAtLoad;
}
