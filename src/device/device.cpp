#include "device/device.h"

#include "core/debugqt.h"
#include "device/hartunits.h"
#include "hartcomm/hartcommand.h"
#include "core/quitrequest.h"
#include "tree/lineturn.h"
#include "tree/port.h"
#include "tree/tag.h"
#include "core/utils.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThreadStorage>

#include <cmath>

namespace {

const int LogLimit = 10000;
// The commands that fix the loop current (0 lets it go) and reset the device.
constexpr int FixedCurrentCommand = 40;
constexpr int ResetCommand = 42;
const char EchoErrorText[] = "*** cmdData != response";
const char StatusLinePrefix[] = "--- ";
const char StatusDetailPrefix[] = "------ ";

// Byte i of an answer, 0 beyond its end.
int answerByte(const QByteArray &answer, int index)
{
    return index >= 0 && index < answer.size() ? int(quint8(answer.at(index))) : 0;
}

// Whether the answer holds all bytes of a field.
bool holds(const QByteArray &answer, int offset, int size)
{
    return offset >= 0 && offset + size <= answer.size();
}

// A field that the answer does not hold is left out.
void putByte(QVariantMap &values, const QString &key, const QByteArray &answer, int index)
{
    if (holds(answer, index, 1))
        values.insert(key, answerByte(answer, index));
}

bool putFloat(Port *port, QVariantMap &values, const QString &key, const QByteArray &answer,
              int offset)
{
    if (!holds(answer, offset, 4))
        return false;
    values.insert(key, port->getFloatFromBufferByOffset(answer, offset));
    return true;
}

bool putUInt24(Port *port, QVariantMap &values, const QString &key, const QByteArray &answer,
               int offset)
{
    if (!holds(answer, offset, 3))
        return false;
    values.insert(key, uint(port->getIntFromBufferByOffset(answer, offset, 3)));
    return true;
}

// The answer bytes that the fields of a read need; bytes beyond them are
// ignored, as a newer protocol revision may add fields. Command 3 needs the
// loop current and the PV, and its SV, TV and QV are stored as far as they
// are whole; command 48 gives as much additional status as the device has,
// a byte being taken only when it came. -1 for a command not decoded here.
int readAnswerLength(int command)
{
    switch (command) {
    case 1:
        return 5;
    case 2:
        return 8;
    case 3:
        return 9;
    case 7:
        return 2;
    case 8:
        return 4;
    case 12:
        return 24;
    case 13:
        return 21;
    case 14:
        return 16;
    case 15:
        return 17;
    case 16:
        return 3;
    case 20:
        return 32;
    case 48:
        return 0;
    case 50:
        return 4;
    default:
        return -1;
    }
}

// The device variables read through a write: command 9 answers the extended
// status and a slot of 8 bytes for each variable asked for, command 33 a
// slot of 6 bytes. A device may answer fewer slots than were asked for, and
// from HART 7 on command 9 ends with a time stamp of 4 bytes; one whole slot
// is needed when variables were asked for. Command 54 has a fixed layout.
const int Slot9Offset = 1;
const int Slot9Size = 8;
const int Slot33Size = 6;

int writeAnswerLength(int command, int asked)
{
    const int fewestSlots = asked > 0 ? 1 : 0;
    switch (command) {
    case 9:
        return Slot9Offset + Slot9Size * fewestSlots;
    case 33:
        return Slot33Size * fewestSlots;
    case 54:
        return 23;
    default:
        return 0;
    }
}

// The slots of an answer: those asked for, as far as the answer holds them
// whole. Bytes after the slots asked for (the time stamp of command 9, a
// newer revision's fields) and a part of a slot are no slot.
int wholeSlots(qsizetype received, int offset, int size, int asked)
{
    return received < offset ? 0 : qMin(asked, int((received - offset) / size));
}

// The request data bytes of a logged frame ("... TX (n ms): ff ff 82 ... cs")
// replaced by "**"; they sit right before the checksum.
QString maskFrameData(const QString &line, int dataLength)
{
    const int start = int(line.indexOf(QLatin1String(": ")));
    if (start < 0 || dataLength < 1)
        return line;
    QStringList bytes = line.mid(start + 2).split(QLatin1Char(' '));
    const int last = int(bytes.size()) - 1;
    for (int i = qMax(0, last - dataLength); i < last; ++i)
        bytes[i] = QStringLiteral("**");
    return line.left(start + 2) + bytes.join(QLatin1Char(' '));
}

// The data bytes of a logged reply masked as the trace masks them: a device
// may echo a secret request.
QString maskReplyData(const QString &line, const QByteArray &reply, int dataLength)
{
    const int start = int(line.indexOf(QLatin1String(": ")));
    if (start < 0 || dataLength < 1)
        return line;
    return line.left(start + 2) + HartCommand::traceText(reply, dataLength);
}

// The two status bytes of the port's last reply; none when the exchange
// brought no reply that passed the link layer's checks.
QByteArray statusBytesOf(Port *port)
{
    if (port->m_hart.m_statusCode.size() < 2)
        return QByteArray();
    QByteArray bytes;
    bytes.append(char(port->statusByte(0)));
    bytes.append(char(port->statusByte(1)));
    return bytes;
}

// A long address as the editors show it: 0x3A05000010.
QString longAddressText(const QByteArray &address)
{
    return QLatin1String("0x") + QString::fromLatin1(address.toHex().toUpper());
}

// A phrase as a sentence of its own: a capital first, a point last.
QString asSentence(const QString &phrase)
{
    QString sentence = phrase.trimmed();
    if (sentence.isEmpty())
        return sentence;
    sentence[0] = sentence.at(0).toUpper();
    if (!sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QLatin1Char('!'))
        && !sentence.endsWith(QLatin1Char('?')))
        sentence += QLatin1Char('.');
    return sentence;
}

// A configuration value as the file writes it: 1e+300, "abc", null.
QString jsonText(const QVariant &value)
{
    const QByteArray array = QJsonDocument(QJsonArray { QJsonValue::fromVariant(value) })
                                     .toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// How much of a refused value a message quotes: enough to recognise it,
// never so much that the message box cannot be laid out.
const int QuotedValueLength = 40;

// A refused value as the file writes it, its start and its length when it
// is long.
QString quotedValue(const QVariant &value)
{
    const QString text = jsonText(value);
    if (text.size() <= QuotedValueLength)
        return text;
    return QCoreApplication::translate("Device", "%1… (%n characters)", nullptr, int(text.size()))
            .arg(text.left(QuotedValueLength));
}

bool hasStatus(const QByteArray &bytes)
{
    return bytes.count('\0') != bytes.size();
}

// The devices whose command 48 write-back runs on this thread: the answer of
// a write-back may start a new composition, which must not write back again.
// Thread storage rather than a thread_local: the program's end that exit()
// runs on the GUI thread writes after that thread's thread_local objects are
// gone (ExitGuard).
QThreadStorage<QSet<const Device *>> s_writeBacks;

// Commands 9, 33, 48 and 54 are readings, though they go through the write
// path since their requests carry data (the variables or the status asked
// for): they mark the device read, not written.
bool marksWritten(int command, bool writing)
{
    return writing && command != 9 && command != 33 && command != 48 && command != 54;
}

// The maker's instruments carry a factory identity out under response code
// 8 as well, a warning as HART has it: the link layer takes that code for the
// input signal error of the maker's other commands.
bool carriedOutUnderWarning(int command, const QByteArray &status)
{
    return command == Device::FactoryIdentityCommand && !status.isEmpty() && quint8(status.at(0)) == 8;
}

// The code an exchange's failure is told with. The port folds every
// failure on the line into LinkError, the node's result; the messages name
// the link's own code (7 write, 8 read, 12 time-out, 14 line busy), as its
// text explains that one.
int failureCode(const Port *port, int result)
{
    const int linkCode = port->m_hart.m_error;
    return result == ServerItem::LinkError && linkCode > 0 ? linkCode : result;
}

// A code of the channel's serial line (a write error, a time-out, a failed
// open); a line still busy with an earlier exchange has not failed.
bool isLineFailure(int linkCode)
{
    return linkCode > HartPort::NoError && linkCode != PortThread::LineBusyError;
}

} // namespace

// The outcome of one identification request, taken from the port while the
// transaction lock is held.
struct Device::Identification
{
    bool ok = false;
    int command = 0;
    int result = ServerItem::Success;
    // What the reply held; it reaches the parameter map only on success.
    QVariantMap identity;
    // The request went out and not a byte came back.
    bool unanswered = false;
    // The request never got onto the line: the serial device failed, did
    // not take the bytes in time or did not open again.
    bool lineFailed = false;
    QString errorText;
    QString txLog;
    QString rxLog;
    QByteArray statusBytes;
    QStringList statusTexts;
};

// ----------------------------------------------------------------- object

Device::Device(Port *port)
    : ServerItem(port),
      m_logLimit(LogLimit)
{
    m_baseName = QStringLiteral("Device%1");
    setName(createUniqName(m_baseName));
    initMembers();
}

Device::~Device()
{
    DQ_INFO << m_name;
    emit tagsDeleting();
}

void Device::initModel(const QString &namePattern)
{
    m_baseName = namePattern;
    setName(createUniqName(m_baseName));
    initMembers();
}

void Device::initMembers()
{
    setProperty("polling_period", 1000);
    setProperty("priority", m_parent ? m_parent->property("priority").toInt() : 0);
    m_lastResult = Success;
    m_tagState = StateFromFile;
    m_readAdditionalStatusAlways = false;
    m_measureInfo.clear();

    QMutexLocker locker(&m_mutex);
    m_hartDeviceID.clear();
    m_logMessages.clear();
    m_logLimit = LogLimit;
    m_deviceData.clear();
    m_fileData.clear();
    m_backup.clear();
    m_rollback.clear();
    m_cmd48Response.clear();
    m_additionalStatusText = QString();
}

QString Device::fullName() const
{
    const QString portName = m_parent ? m_parent->fullName() : QString();
    return portName + QLatin1Char('/') + m_name;
}

QIcon Device::icon() const
{
    return QIcon();
}

int Device::type() const
{
    return 3;
}

ServerItem *Device::createChild()
{
    Tag *tag = new Tag(this);
    connect(tag, &ServerItem::modified, this, &ServerItem::modified);
    return tag;
}

bool Device::insertChildren(int position, int count)
{
    return ServerItem::insertChildren(position, count);
}

bool Device::removeChildren(int position, int count)
{
    emit tagsDeleting();
    return ServerItem::removeChildren(position, count);
}

Port *Device::port() const
{
    return qobject_cast<Port *>(m_parent);
}

void Device::setPort(Port *port)
{
    m_parent = port;
}

QString Device::deviceTemplateName() const
{
    return m_deviceTemplateName;
}

void Device::setDeviceTemplateName(const QString &name)
{
    m_deviceTemplateName = name;
    emit deviceTemplateChanged(name);
}

// The polling address is read by the poll threads for every log line.
int Device::address() const
{
    QMutexLocker locker(&m_mutex);
    return property("address").toInt();
}

void Device::setAddress(int address)
{
    QMutexLocker locker(&m_mutex);
    setProperty("address", address);
}

static_assert(Device::MaxPollingAddress == HartPort::MaxPollingAddress,
              "the configuration takes the addresses the link layer can send to");

bool Device::hasAddress() const
{
    return address() != NoAddress;
}

int Device::pollingAddressFrom(const QVariant &value)
{
    if (!isNumber(value))
        return NoAddress;
    // A double holds every integer of the range exactly; anything with a
    // fraction, or beyond the range, is no address.
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < 0 || number > MaxPollingAddress)
        return NoAddress;
    return int(number);
}

QDate Device::firstDeviceDate()
{
    return QDate(1900, 1, 1);
}

QDate Device::lastDeviceDate()
{
    return QDate(1900 + 0xFF, 12, 31);
}

int Device::pollingPeriod() const
{
    return property("polling_period").toInt();
}

void Device::setPollingPeriod(int milliseconds)
{
    setProperty("polling_period", milliseconds);
}

QString Device::producer() const
{
    return property("producer").toString();
}

void Device::setProducer(const QString &producer)
{
    setProperty("producer", producer);
}

QString Device::comment() const
{
    return property("comment").toString();
}

void Device::setComment(const QString &comment)
{
    setProperty("comment", comment);
}

QString Device::deviceVariant() const
{
    return property("variant").toString();
}

void Device::setDeviceVariant(const QString &variant)
{
    setProperty("variant", variant);
}

int Device::requestTimeout() const
{
    return property("request_timeout").toInt();
}

void Device::setRequestTimeout(int milliseconds)
{
    setProperty("request_timeout", milliseconds);
}

int Device::responceTimeout() const
{
    return property("responce_timeout").toInt();
}

void Device::setResponceTimeout(int milliseconds)
{
    setProperty("responce_timeout", milliseconds);
}

int Device::byteTimeout() const
{
    return property("byte_timeout").toInt();
}

void Device::setByteTimeout(int milliseconds)
{
    setProperty("byte_timeout", milliseconds);
}

bool Device::isClosePortIfError() const
{
    return property("close_port_if_error").toBool();
}

void Device::setClosePortIfError(bool close)
{
    setProperty("close_port_if_error", close);
}

void Device::checkAndSetPortTimeouts()
{
    Port *port = this->port();
    if (!port)
        return;
    const int response = responceTimeout();
    if (response > 0 && response != port->m_hart.responseTimeout())
        port->m_hart.setResponseTimeout(response);
    const int byte = byteTimeout();
    if (byte > 0 && byte != port->m_hart.byteTimeout())
        port->m_hart.setByteTimeout(byte);
}

int Device::processingTime() const
{
    return m_processingTime;
}

QByteArray Device::hartAddress() const
{
    QMutexLocker locker(&m_mutex);
    return m_hartAddress;
}

QByteArray Device::hartDeviceID() const
{
    QMutexLocker locker(&m_mutex);
    return m_hartDeviceID;
}

bool Device::hasDeviceData() const
{
    return !m_deviceData.isEmpty();
}

bool Device::hasFileData() const
{
    return !m_fileData.isEmpty();
}

bool Device::hasBackup() const
{
    return !m_backup.isEmpty();
}

bool Device::hasRollback() const
{
    return !m_rollback.isEmpty();
}

void Device::clearFileData()
{
    m_fileData.clear();
}

// ------------------------------------------------------- naming and state

bool Device::updateDeviceName()
{
    QString tag = getDeviceInfoString(QStringLiteral("tag"));
    if (tag.isEmpty())
        tag = hasAddress() ? QString::number(address()) : QStringLiteral("?");
    const QString name = QStringLiteral("%1 {%2}").arg(m_deviceTemplateName, tag);
    if (!isNameValid(name))
        return false;
    setName(name);
    return true;
}

bool Device::setDeviceName(const QString &name, bool keep)
{
    if (name.isEmpty() || !isNameValid(name))
        return false;
    if (!keep)
        setName(name);
    return true;
}

bool Device::set_as_custom()
{
    return true;
}

QString Device::deviceTagsStateToShortString() const
{
    const int state = m_tagState;
    QString marks;
    if (state & StateRead)
        marks += QLatin1Char('>');
    if (state & StateChanged)
        marks += QLatin1Char('*');
    if (state & StateWritten)
        marks += QLatin1Char('<');
    if (state & StatePolled)
        marks += QLatin1Char('@');
    if (state & StateArchived)
        marks += QLatin1Char('!');
    return marks.isEmpty() ? QString() : QStringLiteral("[%1]").arg(marks);
}

QString Device::deviceTagsStateToLongString() const
{
    const int state = m_tagState;
    QString text = state & StateRead ? tr("from device") : tr("from file");
    if (state & StateChanged)
        text += QStringLiteral(" / ") + tr("changed");
    if (state & StateWritten)
        text += QStringLiteral(" / ") + tr("saved in device");
    if (state & StatePolled)
        text += QStringLiteral(" / ") + tr("periodically requested");
    return text;
}

// The identity stays in the parameter map, and so in the next save: only
// an identification that succeeds replaces it. The mark of a change stays
// with the editor's fields, which the check-off leaves as they are.
void Device::checkOffDevice()
{
    {
        QMutexLocker locker(&m_mutex);
        m_hartDeviceID.clear();
        m_hartAddress.clear();
    }
    m_tagState = StateFromFile | (m_tagState & StateChanged);
    resetState();
}

void Device::beginPolling()
{
    QMutexLocker locker(&m_mutex);
    ++m_pollCount;
    m_tagState |= StatePolled;
}

void Device::endPolling()
{
    QMutexLocker locker(&m_mutex);
    if (m_pollCount > 0)
        --m_pollCount;
    if (m_pollCount == 0)
        m_tagState &= ~StatePolled;
}

bool Device::isPolled() const
{
    QMutexLocker locker(&m_mutex);
    return m_pollCount > 0;
}

bool Device::isLoopCurrentFixed() const
{
    QMutexLocker locker(&m_mutex);
    return m_fixedLoopCurrent != 0.0f || m_loopCurrentOnLine != 0.0f;
}

float Device::fixedLoopCurrent() const
{
    QMutexLocker locker(&m_mutex);
    return m_loopCurrentOnLine != 0.0f ? m_loopCurrentOnLine : m_fixedLoopCurrent;
}

// The request is the float 0, four zero bytes; the parameter map is left
// alone, so that a test's restored map or an editor's field stays as it is.
bool Device::releaseLoopCurrent()
{
    if (!isLoopCurrentFixed())
        return true;
    QByteArray request(4, '\0');
    QByteArray answer;
    write(writeFunContext(FixedCurrentCommand), FixedCurrentCommand, request, answer);
    return !isLoopCurrentFixed();
}

// A request that fixes the loop counts while it is on the line: the device
// may act on it whatever becomes of the exchange. True when it was noted.
bool Device::noteLoopRequestOnLine(int command, const QByteArray &request)
{
    if (command != FixedCurrentCommand || !holds(request, 0, 4))
        return false;
    const float current = Port::getFloatFromBufferByOffset(request, 0);
    if (current == 0.0f)
        return false;
    QMutexLocker locker(&m_mutex);
    m_loopCurrentOnLine = current;
    return true;
}

void Device::forgetLoopRequestOnLine()
{
    QMutexLocker locker(&m_mutex);
    m_loopCurrentOnLine = 0.0f;
}

// A device that answers command 40 reports the current it fixed; one that
// answers without it fixed the one requested. A device that refused the
// command (an error code in its reply) left its loop as it was, and so did
// a request that was never sent (a device without its long address). Any
// other failure after the request went out (no reply, a reply cut short or
// garbled, an exchange abandoned because the program ends) leaves the
// device's act unknown: a current other than 0 counts as fixed, and a
// release or a reset that may not have been carried out changes nothing.
void Device::followLoopCurrent(int command, const QByteArray &request, const QByteArray &answer, int result)
{
    if (command != FixedCurrentCommand && command != ResetCommand)
        return;
    if (result == HartPort::StatusError || result == ConfigError)
        return;
    float current = 0.0f;
    if (command == FixedCurrentCommand) {
        const QByteArray &reported = result == Success && holds(answer, 0, 4) ? answer : request;
        if (holds(reported, 0, 4))
            current = Port::getFloatFromBufferByOffset(reported, 0);
    }
    if (result != Success && current == 0.0f)
        return;
    const bool fixed = current != 0.0f;
    {
        QMutexLocker locker(&m_mutex);
        // A loop let go is free, whatever a request cut short had asked.
        if (!fixed)
            m_loopCurrentOnLine = 0.0f;
        if (m_fixedLoopCurrent == current)
            return;
        m_fixedLoopCurrent = fixed ? current : 0.0f;
    }
    DQ_INFO << m_name << (fixed ? "loop current fixed at" : "loop current released") << current
            << (result == Success ? "" : "(the device's answer did not come)");
    emit fixedLoopCurrentChanged(current);
}

// The node state and error text are changed under the device's mutex, also
// when the main window resets the whole tree; stateChanged() goes out after.
void Device::resetState()
{
    const QString text = getErrorString(Success, 0);
    {
        QMutexLocker locker(&m_mutex);
        m_state = StateReset;
        m_lastResult = Success;
        m_errorCount = 0;
        m_errorString = text;
    }
    emit stateChanged();
}

void Device::updateState(int result)
{
    {
        QMutexLocker locker(&m_mutex);
        m_state = result == Success ? StateSucceeded : StateFailed;
        if (result != Success)
            ++m_errorCount;
        m_lastResult = result;
    }
    emit stateChanged();
}

void Device::recordOutcome(int result, const QString &errorText)
{
    setErrorText(errorText);
    updateState(result);
}

QString Device::errorText() const
{
    QMutexLocker locker(&m_mutex);
    return m_errorString;
}

void Device::setErrorText(const QString &text)
{
    QMutexLocker locker(&m_mutex);
    m_errorString = text;
}

QByteArray Device::statusBytes() const
{
    QMutexLocker locker(&m_mutex);
    return m_statusBytes;
}

QStringList Device::statusTexts() const
{
    QMutexLocker locker(&m_mutex);
    return m_statusTexts;
}

QString Device::additionalStatusText() const
{
    QMutexLocker locker(&m_mutex);
    return m_additionalStatusText;
}

void Device::setStatus(const QByteArray &bytes, const QStringList &texts)
{
    QMutexLocker locker(&m_mutex);
    m_statusBytes = bytes;
    m_statusTexts = texts;
}

// ---------------------------------------------------------- parameter map

QVariantMap Device::deviceInfo() const
{
    QMutexLocker locker(&m_mutex);
    return m_deviceInfo;
}

QVariant Device::getDeviceInfo(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    return m_deviceInfo[key];
}

unsigned char Device::getDeviceInfoByte(const QString &key)
{
    return static_cast<unsigned char>(getDeviceInfo(key).toInt() & 0xFF);
}

QString Device::getDeviceInfoString(const QString &key)
{
    return getDeviceInfo(key).toString();
}

float Device::getDeviceInfoFloat(const QString &key)
{
    bool ok = false;
    const float value = getDeviceInfo(key).toFloat(&ok);
    return ok ? value : 0.0f;
}

QByteArray Device::getDeviceInfoByteArray(const QString &key)
{
    return parameterBytes(getDeviceInfo(key));
}

QByteArray Device::parameterBytes(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString().toLatin1();
    return value.toByteArray();
}

void Device::setDeviceInfo(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    m_deviceInfo.insert(key, value);
}

void Device::removeDeviceInfo(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    m_deviceInfo.remove(key);
}

bool Device::hasDeviceInfoParam(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return m_deviceInfo.contains(key);
}

void Device::removeAllSlotesInfo()
{
    static const char *const suffixes[] = { "code", "class", "unit_code", "value", "status" };
    QMutexLocker locker(&m_mutex);
    for (int slot = 0; slot < 8; ++slot) {
        for (const char *suffix : suffixes)
            m_deviceInfo.remove(QStringLiteral("slot_%1_%2").arg(slot).arg(QLatin1String(suffix)));
    }
}

void Device::backupDeviceInfo()
{
    QMutexLocker locker(&m_mutex);
    m_deviceInfoBackup = m_deviceInfo;
}

bool Device::checkAndRestoreDeviceInfo()
{
    QMutexLocker locker(&m_mutex);
    if (m_deviceInfoBackup.isEmpty())
        return false;
    m_deviceInfo = m_deviceInfoBackup;
    m_deviceInfoBackup.clear();
    return true;
}

void Device::incrementModifyCount()
{
    QMutexLocker locker(&m_mutex);
    QVariant &count = m_deviceInfo[QStringLiteral("modify_count")];
    count = count.toInt() + 1;
}

// The values decoded from one answer reach the map in one step, so a page
// never sees half of them.
void Device::updateDeviceInfo(const QVariantMap &values)
{
    QMutexLocker locker(&m_mutex);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_deviceInfo.insert(it.key(), it.value());
}

QString Device::getPVUnitCodeText()
{
    return getUnitCodeText(getDeviceInfoByte(QStringLiteral("PV_unit_code")),
                           getDeviceInfoByte(QStringLiteral("PV_class_code")));
}

QString Device::getSVUnitCodeText()
{
    return getUnitCodeText(getDeviceInfoByte(QStringLiteral("SV_unit_code")),
                           getDeviceInfoByte(QStringLiteral("SV_class_code")));
}

QString Device::getTVUnitCodeText()
{
    return getUnitCodeText(getDeviceInfoByte(QStringLiteral("TV_unit_code")),
                           getDeviceInfoByte(QStringLiteral("TV_class_code")));
}

QString Device::getQVUnitCodeText()
{
    return getUnitCodeText(getDeviceInfoByte(QStringLiteral("QV_unit_code")),
                           getDeviceInfoByte(QStringLiteral("QV_class_code")));
}

QString Device::getCalibrateUnitCodeText()
{
    return getUnitCodeText(getDeviceInfoByte(QStringLiteral("calibrate_unit_code")), 0);
}

// ------------------------------------------------------ common-table texts

// The one unit table of the program: the lists of units to choose from are
// built from it as well.
QString Device::getUnitCodeText(unsigned char code, unsigned char classification)
{
    return HartUnits::text(code, classification);
}

QString Device::getFamilyText(unsigned char code)
{
    static const char *const families[] = {
        QT_TRANSLATE_NOOP("Device", "Temperature"),
        QT_TRANSLATE_NOOP("Device", "Pressure"),
        QT_TRANSLATE_NOOP("Device", "Valve / Actuator"),
        QT_TRANSLATE_NOOP("Device", "Simple PID Control"),
        QT_TRANSLATE_NOOP("Device", "pH"),
        QT_TRANSLATE_NOOP("Device", "Conductivity"),
        QT_TRANSLATE_NOOP("Device", "Totalizer"),
        QT_TRANSLATE_NOOP("Device", "Level"),
        QT_TRANSLATE_NOOP("Device", "Vortex Flow"),
        QT_TRANSLATE_NOOP("Device", "Mag Flow"),
        QT_TRANSLATE_NOOP("Device", "Coriolis Flow"),
    };
    if (code <= 3 || (code >= 132 && code <= 249))
        return tr("Reserved");
    if (code <= 14)
        return tr(families[code - 4]);
    if (code == 250)
        return tr("Not Used");
    return QStringLiteral("?");
}

QString Device::getClassificationText(unsigned char code)
{
    static const char *const classes[] = {
        QT_TRANSLATE_NOOP("Device", "Temperature"),
        QT_TRANSLATE_NOOP("Device", "Pressure"),
        QT_TRANSLATE_NOOP("Device", "Volumetric Flow"),
        QT_TRANSLATE_NOOP("Device", "Velocity"),
        QT_TRANSLATE_NOOP("Device", "Volume"),
        QT_TRANSLATE_NOOP("Device", "Length"),
        QT_TRANSLATE_NOOP("Device", "Time"),
        QT_TRANSLATE_NOOP("Device", "Mass"),
        QT_TRANSLATE_NOOP("Device", "Mass Flow"),
        QT_TRANSLATE_NOOP("Device", "Mass Per Volume"),
        QT_TRANSLATE_NOOP("Device", "Viscosity"),
        QT_TRANSLATE_NOOP("Device", "Angular Velocity"),
        QT_TRANSLATE_NOOP("Device", "Area"),
        QT_TRANSLATE_NOOP("Device", "Energy (Work)"),
        QT_TRANSLATE_NOOP("Device", "Force"),
        QT_TRANSLATE_NOOP("Device", "Power"),
        QT_TRANSLATE_NOOP("Device", "Frequency"),
        QT_TRANSLATE_NOOP("Device", "Analytical"),
        QT_TRANSLATE_NOOP("Device", "Capacitance"),
        QT_TRANSLATE_NOOP("Device", "Emf"),
        QT_TRANSLATE_NOOP("Device", "Current"),
        QT_TRANSLATE_NOOP("Device", "Resistance"),
        QT_TRANSLATE_NOOP("Device", "Angle"),
        QT_TRANSLATE_NOOP("Device", "Conductance"),
        QT_TRANSLATE_NOOP("Device", "Volume Per Volume"),
        QT_TRANSLATE_NOOP("Device", "Volume Per Mass"),
        QT_TRANSLATE_NOOP("Device", "Concentration"),
        QT_TRANSLATE_NOOP("Device", "Valve Actuator"),
        QT_TRANSLATE_NOOP("Device", "Level"),
        QT_TRANSLATE_NOOP("Device", "Vortex Flow"),
        QT_TRANSLATE_NOOP("Device", "Mag Flow"),
        QT_TRANSLATE_NOOP("Device", "Coriolis Flow"),
    };
    if (code == 0)
        return tr("Not Classified");
    if (code <= 63)
        return tr("Reserved");
    if (code <= 95)
        return tr(classes[code - 64]);
    if (code == 97)
        return tr("Turbidity");
    if (code == 250)
        return tr("Not used");
    return QStringLiteral("?");
}

QString Device::getDeviceVariableStatusText(unsigned char status)
{
    static const char *const qualities[] = {
        QT_TRANSLATE_NOOP("Device", "Bad"),
        QT_TRANSLATE_NOOP("Device", "Poor Accuracy"),
        QT_TRANSLATE_NOOP("Device", "Manual/Fixed"),
        QT_TRANSLATE_NOOP("Device", "Good"),
    };
    static const char *const limits[] = {
        QT_TRANSLATE_NOOP("Device", "Not Limited"),
        QT_TRANSLATE_NOOP("Device", "Low Limited"),
        QT_TRANSLATE_NOOP("Device", "High Limited"),
        QT_TRANSLATE_NOOP("Device", "Constant"),
    };
    return tr(qualities[(status >> 6) & 0x03]) + QStringLiteral(" | ")
        + tr(limits[(status >> 4) & 0x03]);
}

QString Device::getPVAlarmSelectionText(unsigned char code)
{
    switch (code) {
    case 0:
        return tr("High");
    case 1:
        return tr("Low");
    case 239:
        return tr("Hold Last Output Value");
    case 250:
        return tr("Not Used");
    case 251:
        return tr("None");
    case 252:
        return tr("Unknown");
    case 253:
        return tr("Special");
    default:
        return code >= 240 && code <= 249 ? tr("Manufacturer Specific") : tr("?");
    }
}

// ------------------------------------------------------ communication log

void Device::appendModbusMessage(const QString &line)
{
    QMutexLocker locker(&m_mutex);
    m_logMessages.append(line);
    while (m_logMessages.size() > m_logLimit)
        m_logMessages.removeFirst();
}

void Device::sendModbusMessage(const QString &line)
{
    appendModbusMessage(line);
    emit modbusMessage(address(), line);
}

QStringList Device::logMessages() const
{
    QMutexLocker locker(&m_mutex);
    return m_logMessages;
}

// ----------------------------------------------------------- transactions

bool Device::openPort(int baudIndex, int parityIndex)
{
    Port *port = this->port();
    if (!hartDeviceID().isEmpty() || baudIndex == -1 || parityIndex == -1) {
        // A device that was never opened through the search below remembers
        // nothing: the port keeps its own settings.
        const bool remembered = !m_serialPortSettings.serialName.isEmpty();
        if (remembered && port->isOpened() && !m_serialPortSettings.equalsTo(port))
            port->closeHart();
        if (port->isOpened())
            return true;
        if (remembered) {
            port->setBaudrate(m_serialPortSettings.baudrate);
            port->setParity(QChar::fromLatin1(m_serialPortSettings.parity));
            port->setDatabits(m_serialPortSettings.dataBits);
            port->setStopbits(m_serialPortSettings.stopBits);
        }
        if (port->openHart())
            return true;
    } else {
        DQ_INFO << "baud index:" << baudIndex << "parity index:" << parityIndex;
        if (port->isOpened()
            && (port->baudrateIndex(-1) != baudIndex
                || port->parityIndex(QLatin1Char(' ')) != parityIndex))
            port->closeHart();
        bool opened = port->isOpened();
        if (!opened) {
            port->setBaudrateByIndex(baudIndex);
            port->setParityByIndex(parityIndex);
            opened = port->openHart();
        }
        if (opened) {
            m_serialPortSettings.serialName = port->serialName();
            m_serialPortSettings.baudrate = port->baudrate();
            m_serialPortSettings.parity = port->parity().toLatin1();
            m_serialPortSettings.dataBits = port->dataBits();
            m_serialPortSettings.stopBits = port->stopBits();
            return true;
        }
    }

    // A port that does not open says nothing about the device behind it:
    // the identity stays, so that a poll or an operation reaches the device
    // again by itself once the line is back (a modem plugged in again).
    const QString text =
        QStringLiteral("error open port '%1' - %2").arg(port->m_name, port->m_errorString);
    DQ_INFO << text;
    recordOutcome(LinkError, port->m_errorString);
    sendModbusMessage(text);
    return false;
}

bool Device::openHartPort()
{
    if (!openPort(0, 3))
        return false;
    Port *port = this->port();
    port->setDatabits(8);
    port->setStopbits(1);
    return true;
}

// Once the program is asked to end no transaction starts, so an operation
// of many transactions ends at its next step.
bool Device::refusedAtProgramEnd()
{
    if (!QuitRequest::isRequested())
        return false;
    refuse(LinkError, tr("The program is ending: the request was not sent."));
    return true;
}

// The end of the program may have been asked while the request waited for
// its turn; a poller stopped while it waited has nothing to report.
bool Device::mayGoAfter(const LineTurn &turn)
{
    if (refusedAtProgramEnd())
        return false;
    if (turn.isHeld())
        return true;
    if (!turn.isAbandoned())
        refuse(LinkError, port() ? port()->busyText() : QString());
    return false;
}

std::function<void(bool)> Device::lineWaitNotice()
{
    return [this](bool waiting) { emit waitingForLine(waiting); };
}

void Device::refuse(int result, const QString &text)
{
    DQ_WARN << text;
    recordOutcome(result, text);
    sendModbusMessage(text);
    emit deviceError(text);
}

Device::Identification Device::identify(Port *port, int command,
                                        const std::function<bool(QVariantMap &)> &request)
{
    Identification outcome;
    outcome.command = command;
    // A request refused before anything was sent leaves the lines, status
    // and result of the port's previous exchange; none of them belong here.
    const QString txBefore = port->m_hart.m_txLog;
    const QString rxBefore = port->m_hart.m_rxLog;
    port->m_errorString.clear();
    // A channel code found afterwards is then this request's own.
    port->m_hart.m_error = HartPort::NoError;

    outcome.ok = request(outcome.identity);

    const bool exchanged = port->m_hart.m_txLog != txBefore || port->m_hart.m_rxLog != rxBefore;
    // The channel logs a request once it is on the line; a pass that failed
    // before clears the log, which is a change but no request sent.
    const bool written = exchanged && !port->m_hart.m_txLog.isEmpty();
    outcome.errorText = port->m_errorString;
    outcome.unanswered = !outcome.ok && written && port->m_hart.m_response.isEmpty();
    outcome.lineFailed = !outcome.ok && !written && isLineFailure(port->m_hart.m_error);
    if (exchanged) {
        outcome.txLog = port->m_hart.m_txLog;
        outcome.rxLog = port->m_hart.m_rxLog;
        outcome.statusBytes = statusBytesOf(port);
        outcome.statusTexts = port->statusText();
    }
    if (outcome.ok)
        return outcome;

    outcome.result = exchanged ? port->m_lastResult : int(LinkError);
    if (outcome.result == Success)
        outcome.result = HartPort::AnswerError;
    if (outcome.errorText.isEmpty())
        outcome.errorText = tr("The request of command %1 was not sent.").arg(command);
    return outcome;
}

void Device::logIdentityExchange(const Identification &outcome)
{
    if (!outcome.txLog.isEmpty())
        sendModbusMessage(outcome.txLog);
    if (!outcome.rxLog.isEmpty())
        sendModbusMessage(outcome.rxLog);
}

void Device::recordIdentification(const Identification &outcome)
{
    setStatus(outcome.statusBytes, outcome.statusTexts);
    recordOutcome(outcome.result, outcome.ok ? QString() : outcome.errorText);
}

// A successful identification replaces the whole map (replaceAll) or only
// the keys of the identity.
void Device::storeIdentity(const QVariantMap &identity, bool replaceAll)
{
    if (replaceAll) {
        QMutexLocker locker(&m_mutex);
        m_deviceInfo = identity;
        return;
    }
    updateDeviceInfo(identity);
}

// What an identification that nobody answered reports: where it asked, why
// it failed, and what to look at, each a sentence. The reason comes from
// the line as a phrase ("serial device '…' not found"), which other
// messages embed as it is.
QString Device::noAnswerText(const QString &where, const QString &reason, const QString &hint) const
{
    QStringList lines { where };
    if (!reason.isEmpty())
        lines << asSentence(reason);
    lines << hint;
    return lines.join(QLatin1Char('\n'));
}

QString Device::modemHint() const
{
    return tr("Check that the HART modem is connected to the computer and its cable to the device.");
}

// The first line of noAnswerText() for an identification by tag, by long
// tag or by polling address.
QString Device::noAnswerPlace(const QString &tag, const QString &longTag, int pollingAddress) const
{
    const Port *port = this->port();
    const QString portName = port ? port->m_name : QString();
    const QString serialName = port ? port->serialName() : QString();
    if (!tag.isEmpty())
        return tr("No device with tag '%1' answered on port %2 (%3).").arg(tag, portName, serialName);
    if (!longTag.isEmpty())
        return tr("No device with long tag '%1' answered on port %2 (%3).").arg(longTag, portName, serialName);
    return tr("No device answered at polling address %1 on port %2 (%3).")
            .arg(QString::number(pollingAddress), portName, serialName);
}

// An identification whose port did not open because its serial device is
// not there (the modem unplugged) is a device that did not answer.
void Device::reportMissingSerialDevice(const QString &where)
{
    const Port *port = this->port();
    if (!port || port->serialName().isEmpty() || QFileInfo::exists(port->serialName()))
        return;
    const QString text = noAnswerText(where, errorText(), modemHint());
    setErrorText(text);
    sendModbusMessage(text);
    emit deviceError(text);
}

bool Device::checkHartDevice(const QString &tag, const QString &longTag, bool clearInfo)
{
    resetState();
    if (refusedAtProgramEnd())
        return false;
    Port *port = this->port();
    // Without a polling address there is nobody to ask by it.
    if (tag.isEmpty() && longTag.isEmpty() && !hasAddress()) {
        refuse(ConfigError, tr("%1 has no polling address: choose one from 0 to %2 before the check.")
                                    .arg(m_name, QString::number(MaxPollingAddress)));
        return false;
    }
    const LineTurn turn(port, lineWaitNotice());
    if (!mayGoAfter(turn))
        return false;
    const int pollingAddress = address();
    const QString where = noAnswerPlace(tag, longTag, pollingAddress);
    if (!openHartPort()) {
        reportMissingSerialDevice(where);
        return false;
    }

    m_processingTime = 0;
    QElapsedTimer timer;
    timer.start();

    const QString config = port->configName();
    Identification outcome;
    if (!tag.isEmpty()) {
        sendModbusMessage(QLatin1Char('\n')
                          + tr("Try to check %1 by tag '%2' via %3 ...").arg(m_name, tag, config));
        outcome = identify(port, 11, [port, &tag](QVariantMap &identity) {
            return port->checkHartDeviceByTag(tag, identity);
        });
    } else if (longTag.isEmpty()) {
        sendModbusMessage(QLatin1Char('\n')
                          + tr("Try to check %1 at address %2 via %3 ...")
                                    .arg(m_name, QString::number(pollingAddress), config));
        outcome = identify(port, 0, [port, pollingAddress](QVariantMap &identity) {
            return port->checkHartDevice(pollingAddress, identity);
        });
    } else {
        sendModbusMessage(QLatin1Char('\n')
                          + tr("Try to check %1 by long tag '%2' via %3 ...")
                                    .arg(m_name, longTag, config));
        outcome = identify(port, 21, [port, &longTag](QVariantMap &identity) {
            return port->checkHartDeviceByLongTag(longTag, identity);
        });
    }
    logIdentityExchange(outcome);
    if (outcome.unanswered || outcome.lineFailed)
        outcome.errorText = noAnswerText(where, outcome.errorText, modemHint());

    if (outcome.ok) {
        storeIdentity(outcome.identity, clearInfo);
        const QByteArray longAddress = getDeviceInfoByteArray(QStringLiteral("address"));
        const QByteArray deviceId = getDeviceInfoByteArray(QStringLiteral("deviceID"));
        const QByteArray vendorId = getDeviceInfoByteArray(QStringLiteral("vendorID"));
        const QByteArray expanded = getDeviceInfoByteArray(QStringLiteral("expanded_device_type"));
        const int extendedStatus = getDeviceInfoByte(QStringLiteral("extended_status"));
        {
            QMutexLocker locker(&m_mutex);
            m_hartAddress = longAddress;
            m_hartDeviceID = deviceId;
            m_vendorID = vendorId;
            m_expandedDeviceType = expanded;
        }
        sendModbusMessage(tr("Checked successfully - %1 (%2 %3 exts:%4)!")
                                  .arg(byteBufferToString(longAddress), byteBufferToString(expanded),
                                       byteBufferToString(vendorId), byteToString(extendedStatus)));
    } else {
        const QString header = tr("Get device ID by cmd %1 error:").arg(outcome.command);
        sendModbusMessage(header);
        sendModbusMessage(outcome.errorText);
        emit deviceError(header);
    }

    m_processingTime = int(timer.elapsed());
    emit deviceError(outcome.ok ? QString() : outcome.errorText);
    emit deviceStatus(outcome.statusTexts.join(QLatin1Char('\n')), outcome.statusBytes);
    if (hasStatus(outcome.statusBytes))
        sendModbusMessage(outcome.statusTexts.join(QLatin1Char('\n')));
    recordIdentification(outcome);
    return outcome.ok;
}

bool Device::checkHartDeviceBy73(ArmedBy armedBy)
{
    resetState();
    if (refusedAtProgramEnd())
        return false;
    Port *port = this->port();
    const LineTurn turn(port, lineWaitNotice());
    if (!mayGoAfter(turn))
        return false;
    const QString where = tr("No device answered command 73 on port %1 (%2).")
                                  .arg(port->m_name, port->serialName());
    if (!openHartPort()) {
        reportMissingSerialDevice(where);
        return false;
    }

    m_processingTime = 0;
    QElapsedTimer timer;
    timer.start();
    const QByteArray ownAddress = hartAddress();
    sendModbusMessage(tr("Try to check %1 via %3 ...").arg(m_name, port->configName()));
    Identification outcome = identify(port, 73, [port](QVariantMap &identity) {
        return port->findHartDeviceBy73(identity);
    });
    logIdentityExchange(outcome);
    // Outside the search nobody was asked to arm an instrument: silence
    // after a request that went out means that none is armed, not that the
    // line is broken. A request that never got onto the line says nothing
    // about the instruments.
    if (outcome.unanswered || outcome.lineFailed) {
        const QString hint = armedBy == ArmedBy::User || outcome.lineFailed
                ? modemHint()
                : tr("No instrument on the line is armed for \"find device\": an instrument answers "
                     "command 73 only while it is armed, for example after two buttons were pressed on it.");
        outcome.errorText = noAnswerText(where, outcome.errorText, hint);
    }

    if (outcome.ok && !refuseOtherInstrument(outcome, ownAddress)) {
        storeIdentity(outcome.identity, true);
        const QByteArray longAddress = getDeviceInfoByteArray(QStringLiteral("address"));
        const QByteArray deviceId = getDeviceInfoByteArray(QStringLiteral("deviceID"));
        {
            QMutexLocker locker(&m_mutex);
            m_hartAddress = longAddress;
            m_hartDeviceID = deviceId;
        }
        sendModbusMessage(tr("Checked successfully - %1!").arg(byteBufferToString(longAddress)));
    } else {
        sendModbusMessage(outcome.errorText);
    }

    m_processingTime = int(timer.elapsed());
    emit deviceError(outcome.ok ? QString() : outcome.errorText);
    emit deviceStatus(outcome.statusTexts.join(QLatin1Char('\n')), outcome.statusBytes);
    recordIdentification(outcome);
    return outcome.ok;
}

// An answer to command 73 from an instrument other than the one at
// ownAddress (empty: the device takes any) fails the identification: the
// device keeps its identity, and the status of that instrument is not the
// device's. True when it was refused.
bool Device::refuseOtherInstrument(Identification &outcome, const QByteArray &ownAddress) const
{
    const QByteArray answering = parameterBytes(outcome.identity.value(QStringLiteral("address")));
    if (ownAddress.isEmpty() || answering == ownAddress)
        return false;
    const QString address = longAddressText(answering);
    const QString tag = tagOfInstrument(answering);
    const QString who = tag.isEmpty()
            ? tr("Another instrument answered command 73: long address %1.").arg(address)
            : tr("Another instrument answered command 73: long address %1, tag '%2'.").arg(address, tag);
    outcome.ok = false;
    outcome.result = HartPort::AnswerError;
    outcome.errorText = who + QLatin1Char('\n')
            + tr("The device keeps its own identity (long address %1); only the search by command 73 "
                 "(Find...) takes the identity of the instrument that answers.")
                      .arg(longAddressText(ownAddress));
    outcome.statusBytes.clear();
    outcome.statusTexts.clear();
    return true;
}

// The tag under which a node of this line knows the instrument with that
// long address; empty when none does.
QString Device::tagOfInstrument(const QByteArray &longAddress) const
{
    const Port *port = this->port();
    if (!port)
        return QString();
    for (Device *device : port->devices()) {
        if (device == this)
            continue;
        const QVariantMap info = device->deviceInfo();
        if (device->hartAddress() != longAddress
            && parameterBytes(info.value(QStringLiteral("address"))) != longAddress)
            continue;
        const QString tag = info.value(QStringLiteral("tag")).toString().trimmed();
        if (!tag.isEmpty())
            return tag;
    }
    return QString();
}

int Device::read(const QString &title, int command, QByteArray &answer, const AnswerCheck &check)
{
    QByteArray request;
    return exchange(title, command, request, answer, false, check);
}

int Device::write(const QString &title, int command, QByteArray &request, QByteArray &answer,
                  const AnswerCheck &check)
{
    const int result = exchange(title, command, request, answer, true, check);
    // A secret that the device did not answer is not kept for the next save.
    const QString secret = secretRequestKey(command);
    if (result != Success && !secret.isEmpty())
        removeDeviceInfo(secret);
    return result;
}

QString Device::secretRequestKey(int) const
{
    return QString();
}

bool Device::isSecretParameter(const QString &key) const
{
    if (key.isEmpty())
        return false;
    for (int command = 0; command <= 0xFF; ++command) {
        if (secretRequestKey(command) == key)
            return true;
    }
    return false;
}

int Device::exchange(const QString &title, int command, QByteArray &request, QByteArray &answer,
                     bool writing, const AnswerCheck &check)
{
    m_processingTime = 0;
    if (refusedAtProgramEnd())
        return LinkError;
    QElapsedTimer timer;
    timer.start();
    Port *port = this->port();
    const LineTurn turn(port, lineWaitNotice());
    if (!mayGoAfter(turn))
        return LinkError;
    if (!openPort(-1, -1)) {
        // Nothing was exchanged: no status of an earlier reply is kept.
        const int result = port->m_lastResult;
        setStatus(QByteArray(), QStringList());
        recordOutcome(result, port->m_errorString);
        reportExchangeError(title, command, result, writing);
        return result;
    }

    sendModbusMessage(QLatin1Char('\n') + exchangeHeader(title, command, writing));
    // A secret request (an access code, the factory guard) reaches neither
    // the trace nor the log.
    const bool secret = command == FactoryIdentityCommand || !secretRequestKey(command).isEmpty();
    const int secretLength = secret ? int(request.size()) : 0;
    port->m_hart.m_secretDataLength = secretLength;
    QByteArray address = hartAddress();
    const bool fixing = noteLoopRequestOnLine(command, request);
    port->sendHartCommand(address, quint8(command), request, answer);
    port->m_hart.m_secretDataLength = 0;
    m_processingTime = int(timer.elapsed());

    const QString txLog = maskFrameData(port->m_hart.m_txLog, secretLength);
    if (!txLog.isEmpty())
        sendModbusMessage(txLog);
    const QString rxLog = maskReplyData(port->m_hart.m_rxLog, port->m_hart.m_response, secretLength);
    if (!rxLog.isEmpty())
        sendModbusMessage(rxLog);

    const QByteArray status = statusBytesOf(port);
    const QStringList texts = port->statusText();
    emit deviceStatus(texts.join(QLatin1Char('\n')), status);
    if (hasStatus(status)) {
        sendModbusMessage(tr("Device status: [%1]").arg(byteBufferToString(status).toUpper()));
        sendModbusMessage(texts.join(QLatin1Char('\n')));
    }

    // The answer is judged before the outcome is decided, so that the log,
    // the recorded result and the caller see one and the same outcome. The
    // loop current follows what the device did, whatever its answer holds.
    const bool warned = carriedOutUnderWarning(command, status);
    const int lineResult = warned ? int(Success) : port->m_lastResult;
    const QString lineError = warned ? QString() : port->m_errorString;
    const QString fault = lineResult == Success && check ? check(answer) : QString();
    const int result = fault.isEmpty() ? lineResult : int(HartPort::AnswerError);
    setStatus(status, texts);
    recordOutcome(result, fault.isEmpty() ? lineError : fault);
    followLoopCurrent(command, request, answer, lineResult);
    if (fixing)
        forgetLoopRequestOnLine();
    if (result != Success) {
        reportExchangeError(title, command, failureCode(port, result), writing);
        return result;
    }
    sendModbusMessage(tr("Success (processing time: %1ms)").arg(m_processingTime));
    m_tagState |= marksWritten(command, writing) ? StateWritten : StateRead;
    return result;
}

QString Device::exchangeHeader(const QString &title, int command, bool writing) const
{
    const QString number = QString::number(command);
    if (!writing)
        return tr("reading %1 (cmd=%2)...").arg(title, number);
    const bool named = title.contains(tr("reset")) || title.contains(tr("start"))
        || title.contains(tr("get"));
    return tr("%1 (cmd=%2)...").arg(named ? title : tr("writing %1").arg(title), number);
}

void Device::reportExchangeError(const QString &title, int command, int failure, bool writing)
{
    const QString error = errorText();
    const QString finalLine = tr("Error (processing time: %1ms)").arg(m_processingTime);
    const QString code = QString::number(failure);
    if (!writing) {
        DQ_ERR << QStringLiteral("error %1 reading cmd=%2 (%3ms)")
                      .arg(code, QString::number(command), QString::number(m_processingTime));
        sendModbusMessage(tr("error %1 reading '%2' - %3").arg(code, title, error)
                          + QLatin1Char('\n') + finalLine);
        emit deviceError(tr("error %1 executing cmd=%2 - %3")
                                 .arg(code, QString::number(command), error)
                                 .replace(QLatin1Char('\n'), QStringLiteral(" - ")));
        return;
    }

    DQ_ERR << QStringLiteral("error %1 writing cmd=%2 (%3ms)")
                  .arg(code, QString::number(command), QString::number(m_processingTime));
    const bool reset = title.contains(tr("reset"));
    const bool get = title.contains(tr("get"));
    const bool named = reset || get || title.contains(tr("start"));
    QString line = tr("error %1 %2 %3 - %4").arg(code, named ? QString() : tr("writing"), title, error);
    if (reset)
        line.replace(tr("writing"), tr("executing"));
    if (get)
        line.remove(tr("writing"));
    sendModbusMessage(line + QLatin1Char('\n') + finalLine);
    emit deviceError(tr("error executing cmd=%1 - %2")
                             .arg(QString::number(command), error)
                             .replace(QLatin1Char('\n'), QStringLiteral(" - ")));
}

// ------------------------------------------------------------------ reads

QString Device::readFunContext(int command)
{
    switch (command) {
    case 0:
        return tr("device identifier");
    case 1:
        return tr("PV");
    case 2:
        return tr("output current");
    case 3:
        return tr("device variables & output current");
    case 7:
        return tr("polling address");
    case 8:
        return tr("dynamic variable classifications");
    case 12:
        return tr("message");
    case 13:
        return tr("tag, descriptor, data");
    case 14:
        return tr("PV sensor info (number & range)");
    case 15:
        return tr("output info (range & damping time)");
    case 16:
        return tr("final assembly number");
    case 20:
        return tr("long tag");
    case 48:
        return tr("device status info");
    case 50:
        return tr("dynamic variable assignments");
    case 73:
        return tr("find device");
    default:
        return QString();
    }
}

bool Device::readDevice(int command)
{
    const QString title = readFunContext(command);
    if (command == 0)
        return checkHartDevice(QString(), QString(), true);
    if (command == 73)
        return checkHartDeviceBy73();
    if (skippedByVersion5(command))
        return true;
    QByteArray answer;
    const auto check = [this, command](const QByteArray &received) {
        return readAnswerFault(command, received);
    };
    if (read(title, command, answer, check) != Success)
        return false;
    return completeRead(command, answer) || rejectUndecodedAnswer(command);
}

bool Device::skippedByVersion5(int command)
{
    if (command != 7 && command != 8 && command != 9 && command != 20 && command != 21)
        return false;
    if (getDeviceInfo(QStringLiteral("universal_cmd_version")).toInt() != 5)
        return false;
    // Nothing is exchanged: no status or error of an earlier transaction
    // may stand for this read.
    setStatus(QByteArray(), QStringList());
    setErrorText(QString());
    sendModbusMessage(tr("Device command version is 5. Command #%1 not supported").arg(command));
    return true;
}

bool Device::completeRead(int command, const QByteArray &answer)
{
    if (command == 48) {
        saveCmd48Responce(answer);
        return true;
    }
    const bool onlyIfFlagged = command != 3 || !m_readAdditionalStatusAlways;
    checkAdditionalStatus(true, onlyIfFlagged);
    return storeReadAnswer(command, answer);
}

QString Device::readAnswerFault(int command, const QByteArray &answer) const
{
    const int needed = readAnswerLength(command);
    if (needed < 0)
        return undecodedAnswerText(command);
    return answer.size() < needed ? shortAnswerText(command, answer.size()) : QString();
}

bool Device::storeReadAnswer(int command, const QByteArray &answer)
{
    if (readAnswerLength(command) < 0)
        return false;
    const QString fault = readAnswerFault(command, answer);
    if (!fault.isEmpty())
        return rejectAnswer(fault);
    Port *port = this->port();
    QVariantMap values;
    switch (command) {
    case 1:
        putByte(values, QStringLiteral("PV_unit_code"), answer, 0);
        putFloat(port, values, QStringLiteral("PV"), answer, 1);
        break;
    case 2:
        putFloat(port, values, QStringLiteral("output_current"), answer, 0);
        putFloat(port, values, QStringLiteral("output_current_%"), answer, 4);
        break;
    case 3:
        storeCommand3(answer, values);
        break;
    case 7:
        putByte(values, QStringLiteral("polling_address"), answer, 0);
        putByte(values, QStringLiteral("current_loop_mode"), answer, 1);
        break;
    case 8:
        putByte(values, QStringLiteral("PV_class_code"), answer, 0);
        putByte(values, QStringLiteral("SV_class_code"), answer, 1);
        putByte(values, QStringLiteral("TV_class_code"), answer, 2);
        putByte(values, QStringLiteral("QV_class_code"), answer, 3);
        break;
    case 12: {
        const QString message = port->unpackAscii(answer.left(readAnswerLength(command)), 0);
        DQ_INFO << "### MSG: " << message;
        values.insert(QStringLiteral("message"), message);
        break;
    }
    case 13:
        storeCommand13(answer, values);
        break;
    case 14:
        DQ_INFO << "### sensor_number ### ";
        putUInt24(port, values, QStringLiteral("sensor_number"), answer, 0);
        putByte(values, QStringLiteral("sensor_unit_code"), answer, 3);
        putFloat(port, values, QStringLiteral("sensor_range_max"), answer, 4);
        putFloat(port, values, QStringLiteral("sensor_range_min"), answer, 8);
        putFloat(port, values, QStringLiteral("sensor_minimum_range"), answer, 12);
        DQ_INFO << "sensor_number" << values.value(QStringLiteral("sensor_number")).toUInt();
        DQ_INFO << "sensor_unit_code" << byteToString(answerByte(answer, 3));
        DQ_INFO << "sensor_range_max" << values.value(QStringLiteral("sensor_range_max")).toFloat();
        DQ_INFO << "sensor_range_min" << values.value(QStringLiteral("sensor_range_min")).toFloat();
        DQ_INFO << "sensor_minimum_range"
                << values.value(QStringLiteral("sensor_minimum_range")).toFloat();
        break;
    case 15:
        putByte(values, QStringLiteral("PV_alarm_selection_code"), answer, 0);
        putByte(values, QStringLiteral("conversion_function"), answer, 1);
        putByte(values, QStringLiteral("range_unit_code"), answer, 2);
        putFloat(port, values, QStringLiteral("range_max"), answer, 3);
        putFloat(port, values, QStringLiteral("range_min"), answer, 7);
        putFloat(port, values, QStringLiteral("damping_time"), answer, 11);
        putByte(values, QStringLiteral("write_protection"), answer, 15);
        putByte(values, QStringLiteral("distributor_label"), answer, 16);
        DQ_INFO << "range_max" << values.value(QStringLiteral("range_max")).toFloat();
        DQ_INFO << "range_min" << values.value(QStringLiteral("range_min")).toFloat();
        DQ_INFO << "damping_time" << values.value(QStringLiteral("damping_time")).toFloat();
        break;
    case 16:
        DQ_INFO << "### final_assembly_number ###";
        putUInt24(port, values, QStringLiteral("final_assembly_number"), answer, 0);
        break;
    case 20: {
        const QByteArray field = answer.left(readAnswerLength(command));
        const qsizetype end = field.indexOf('\0');
        const QString longTag = QString::fromLatin1(end < 0 ? field : field.left(end));
        DQ_INFO << "long tag: '" << longTag << "'";
        values.insert(QStringLiteral("long_tag"), longTag);
        break;
    }
    case 50:
        putByte(values, QStringLiteral("PV_dev_variable_code"), answer, 0);
        putByte(values, QStringLiteral("SV_dev_variable_code"), answer, 1);
        putByte(values, QStringLiteral("TV_dev_variable_code"), answer, 2);
        putByte(values, QStringLiteral("QV_dev_variable_code"), answer, 3);
        break;
    default:
        return false;
    }
    updateDeviceInfo(values);

    if (command == 7)
        setAddress(values.value(QStringLiteral("polling_address")).toInt());
    if (command == 13)
        updateDeviceName();
    return true;
}

// The SV, TV and QV groups are present as far as the answer goes.
void Device::storeCommand3(const QByteArray &answer, QVariantMap &values) const
{
    Port *port = this->port();
    putFloat(port, values, QStringLiteral("output_current"), answer, 0);
    putByte(values, QStringLiteral("PV_unit_code"), answer, 4);
    putFloat(port, values, QStringLiteral("PV"), answer, 5);
    static const char *const groups[] = { "SV", "TV", "QV" };
    for (int group = 0; group < 3; ++group) {
        const int offset = 9 + 5 * group;
        if (!holds(answer, offset, 5))
            break;
        const QString name = QLatin1String(groups[group]);
        putByte(values, name + QStringLiteral("_unit_code"), answer, offset);
        putFloat(port, values, name, answer, offset + 1);
    }
}

QString Device::shortAnswerText(int command, qsizetype size)
{
    return tr("The answer of command %1 is too short: %2 bytes.").arg(command).arg(size);
}

QString Device::undecodedAnswerText(int command)
{
    return tr("the answer to command %1 was received but not decoded").arg(command);
}

QString Device::echoMismatchText()
{
    return QLatin1String(EchoErrorText);
}

bool Device::rejectAnswer(const QString &reason)
{
    refuse(HartPort::AnswerError, reason);
    return false;
}

bool Device::rejectUndecodedAnswer(int command)
{
    if (errorText().isEmpty())
        setErrorText(undecodedAnswerText(command));
    return false;
}

void Device::storeCommand13(const QByteArray &answer, QVariantMap &values)
{
    Port *port = this->port();
    const QString tag = port->unpackAscii(answer.left(6), 0);
    DQ_INFO << "### TAG: " << tag;
    values.insert(QStringLiteral("tag"), tag);
    const QString descriptor = port->unpackAscii(answer.mid(6, 12), 0);
    DQ_INFO << "### DESC: " << descriptor;
    values.insert(QStringLiteral("descriptor"), descriptor);
    const int day = answerByte(answer, 18);
    const int month = answerByte(answer, 19);
    const int year = 1900 + answerByte(answer, 20);
    DQ_INFO << "### day: " << day << "month: " << month << "year: " << year;
    const QDate date(year, month, day);
    values.insert(QStringLiteral("date"), date.isValid() ? date : QDate());
}

// ----------------------------------------------------------------- writes

QString Device::writeFunContext(int command)
{
    switch (command) {
    case 6:
        return tr("polling address");
    case 9:
        return tr("get device variables with status");
    case 11:
        return tr("get device identifier by tag");
    case 17:
        return tr("message");
    case 18:
        return tr("tag, descriptor, data");
    case 19:
        return tr("final assembly number");
    case 21:
        return tr("get device identifier by long tag");
    case 22:
        return tr("long tag");
    case 33:
        return tr("get device variables");
    case 34:
        return tr("damping value");
    case 35:
        return tr("range (min / max)");
    case 36:
        return tr("PV as upper range value");
    case 37:
        return tr("PV as lower range value");
    case 38:
        return tr("reset config changed flag ");
    case 40:
        return tr("set fixed current");
    case 41:
        return tr("start device self test");
    case 42:
        return tr("reset device");
    case 43:
        return tr("adjust zero");
    case 44:
        return tr("PV unit code");
    case 45:
        return tr("adjust current 4 mA");
    case 46:
        return tr("adjust current 20 mA");
    case 47:
        return tr("PV transfer function");
    case 48:
        return tr("reset additional status flag ");
    case 49:
        return tr("sensor number");
    case 51:
        return tr("dynamic variable assignments");
    case 53:
        return tr("device variable units");
    case 54:
        return tr("get device variable information");
    case 59:
        return tr("response preambles count");
    case 129:
        return tr("set write protection by HART protocol");
    default:
        return QString();
    }
}

bool Device::writeDevice(int command)
{
    const QString title = writeFunContext(command);
    if (command == 11)
        return checkHartDevice(getDeviceInfoString(QStringLiteral("tag")), QString(), true);
    if (command == 21)
        return checkHartDevice(QString(), getDeviceInfoString(QStringLiteral("long_tag")), false);
    // The device variables are read through a write, since the request
    // carries the slot codes; a HART 5 device has no command 9 either way.
    if (command == 9 && skippedByVersion5(command))
        return true;

    const WriteRequest request = buildWriteRequest(command);
    if (!request.refusal.isEmpty()) {
        refuse(request.refusalResult, request.refusal);
        return false;
    }
    QByteArray data = request.data;
    QByteArray answer;
    const auto check = [this, command, &request](const QByteArray &received) {
        return writeAnswerFault(command, request, received);
    };
    if (write(title, command, data, answer, check) != Success)
        return false;
    return completeWrite(command, request, answer);
}

// The keys that buildWriteRequest() reads for each command.
QStringList Device::writeFunParameters(int command)
{
    switch (command) {
    case 6:
        return { QStringLiteral("polling_address"), QStringLiteral("current_loop_mode") };
    case 17:
        return { QStringLiteral("message") };
    case 18:
        return { QStringLiteral("tag"), QStringLiteral("descriptor"), QStringLiteral("date") };
    case 19:
        return { QStringLiteral("final_assembly_number") };
    case 22:
        return { QStringLiteral("long_tag") };
    case 34:
        return { QStringLiteral("damping_time") };
    case 35:
        return { QStringLiteral("range_unit_code"), QStringLiteral("range_max"),
                 QStringLiteral("range_min") };
    case 40:
        return { QStringLiteral("fixed_current") };
    case 44:
        return { QStringLiteral("input_units") };
    case 45:
        return { QStringLiteral("adjust_4mA") };
    case 46:
        return { QStringLiteral("adjust_20mA") };
    case 47:
        return { QStringLiteral("conversion_function") };
    case 49:
        return { QStringLiteral("sensor_number") };
    case 51:
        return { QStringLiteral("PV_dev_variable_code"), QStringLiteral("SV_dev_variable_code"),
                 QStringLiteral("TV_dev_variable_code"), QStringLiteral("QV_dev_variable_code") };
    case 53:
        return { QStringLiteral("dev_variable_code"), QStringLiteral("dev_variable_limits_unit_code") };
    case 59:
        return { QStringLiteral("preambles_count") };
    case 129:
        return { QStringLiteral("write_protection") };
    default:
        return {};
    }
}

// The labels of the keys that writes send, the generic ones and those of
// the maker's instruments, which share their keys.
QString Device::parameterLabel(const QString &key) const
{
    static const QHash<QString, const char *> labels = [] {
        const struct
        {
            const char *key;
            const char *label;
        } table[] = {
            { "polling_address", QT_TR_NOOP("Polling address") },
            { "current_loop_mode", QT_TR_NOOP("Loop current mode") },
            { "message", QT_TR_NOOP("Message") },
            { "tag", QT_TR_NOOP("Tag") },
            { "descriptor", QT_TR_NOOP("Descriptor") },
            { "date", QT_TR_NOOP("Date") },
            { "final_assembly_number", QT_TR_NOOP("Final assembly number") },
            { "long_tag", QT_TR_NOOP("Long tag") },
            { "damping_time", QT_TR_NOOP("Damping time") },
            { "range_unit_code", QT_TR_NOOP("Range unit") },
            { "range_max", QT_TR_NOOP("Upper range value") },
            { "range_min", QT_TR_NOOP("Lower range value") },
            { "fixed_current", QT_TR_NOOP("Fixed current") },
            { "input_units", QT_TR_NOOP("PV unit") },
            { "adjust_4mA", QT_TR_NOOP("Current measured at 4 mA") },
            { "adjust_20mA", QT_TR_NOOP("Current measured at 20 mA") },
            { "conversion_function", QT_TR_NOOP("Transfer function") },
            { "sensor_number", QT_TR_NOOP("Sensor number") },
            { "PV_dev_variable_code", QT_TR_NOOP("Device variable as PV") },
            { "SV_dev_variable_code", QT_TR_NOOP("Device variable as SV") },
            { "TV_dev_variable_code", QT_TR_NOOP("Device variable as TV") },
            { "QV_dev_variable_code", QT_TR_NOOP("Device variable as QV") },
            { "dev_variable_code", QT_TR_NOOP("Device variable") },
            { "dev_variable_limits_unit_code", QT_TR_NOOP("Device variable unit") },
            { "preambles_count", QT_TR_NOOP("Preambles in response") },
            { "write_protection", QT_TR_NOOP("Write protection") },
            { "sensor_unit_code", QT_TR_NOOP("Sensor unit") },
            { "sensor_range_max", QT_TR_NOOP("Upper sensor limit") },
            { "sensor_range_min", QT_TR_NOOP("Lower sensor limit") },
            { "sensor_minimum_range", QT_TR_NOOP("Minimum span") },
            // The maker's instruments.
            { "adjust_code", QT_TR_NOOP("Access code") },
            { "manufacturer_settings", QT_TR_NOOP("Manufacturer settings") },
            { "decimal_point_position", QT_TR_NOOP("Decimal point position") },
            { "average_count", QT_TR_NOOP("Number of averaged measurements") },
            { "indicate_range_min", QT_TR_NOOP("Lower indication limit") },
            { "indicate_range_max", QT_TR_NOOP("Upper indication limit") },
            // Toron-C.
            { "input_signal_type", QT_TR_NOOP("Input signal type") },
            { "sensor_type", QT_TR_NOOP("Sensor type") },
            { "connection_schema", QT_TR_NOOP("Connection diagram") },
            { "resistanceTS_0", QT_TR_NOOP("Sensor resistance at 0 °C") },
            { "resistance_conn_wires", QT_TR_NOOP("Resistance of the connecting wires") },
            { "free_ends_compensation", QT_TR_NOOP("Cold junction compensation") },
            { "first_correction_point", QT_TR_NOOP("First correction point") },
            { "second_correction_point", QT_TR_NOOP("Second correction point") },
            { "adjust_voltage", QT_TR_NOOP("Reference voltage") },
            { "adjust_resistance", QT_TR_NOOP("Reference resistance") },
            { "adjust_temperature", QT_TR_NOOP("Reference temperature") },
            { "adjust_parameter_code", QT_TR_NOOP("Adjusted quantity") },
            // Brisa-1C.
            { "calibrate_unit_code", QT_TR_NOOP("Calibration unit") },
            { "line_points_count", QT_TR_NOOP("Number of linearization points") },
            { "line_point_number", QT_TR_NOOP("Linearization point") },
            { "line_point_value", QT_TR_NOOP("Linearization point value") },
            { "temper_correction_mode", QT_TR_NOOP("Temperature correction mode") },
            { "temper_correction_step", QT_TR_NOOP("Temperature correction step") },
            { "temper_correction_value", QT_TR_NOOP("Temperature correction value") },
            { "gain_adjustment", QT_TR_NOOP("Gain adjustment") },
            { "free_range_min", QT_TR_NOOP("Input value at the lower indication limit") },
            { "free_range_max", QT_TR_NOOP("Input value at the upper indication limit") },
            // Quell-7.
            { "ei_isopotential_point", QT_TR_NOOP("Isopotential point Ei") },
            { "steepness", QT_TR_NOOP("Steepness S") },
            { "phi_isopotential_point", QT_TR_NOOP("Isopotential point pHi") },
            { "average_time_small_sig_ph", QT_TR_NOOP("pH averaging time of a small signal") },
            { "average_time_big_sig_ph", QT_TR_NOOP("pH averaging time of a big signal") },
            { "big_sig_threshold_ph", QT_TR_NOOP("pH big signal threshold") },
            { "electrode_diag", QT_TR_NOOP("Electrode diagnostics") },
            { "t_measurement_mode", QT_TR_NOOP("Temperature measurement mode") },
            { "t_manual", QT_TR_NOOP("Manually set temperature") },
            { "ts_type", QT_TR_NOOP("Temperature sensor type") },
            { "ts_0", QT_TR_NOOP("Temperature sensor resistance at 0 °C") },
            { "t_for_correction", QT_TR_NOOP("Temperature correction") },
            { "average_time_small_sig_t", QT_TR_NOOP("Temperature averaging time of a small signal") },
            { "average_time_big_sig_t", QT_TR_NOOP("Temperature averaging time of a big signal") },
            { "big_sig_threshold_t", QT_TR_NOOP("Temperature big signal threshold") },
            { "grd_type", QT_TR_NOOP("Graduation type") },
            { "grd_point_number", QT_TR_NOOP("Graduation point") },
            { "grd_point_value", QT_TR_NOOP("Buffer solution pH") },
            { "adjust_U_point", QT_TR_NOOP("U adjustment point") },
            { "adjust_U", QT_TR_NOOP("Reference voltage U") },
            { "adjust_Rt", QT_TR_NOOP("Reference resistance Rt") },
            { "adjust_Rc_point", QT_TR_NOOP("Rc adjustment point") },
            { "adjust_Rc", QT_TR_NOOP("Reference resistance Rc") },
            { "ei_min", QT_TR_NOOP("Lower Ei limit") },
            { "ei_max", QT_TR_NOOP("Upper Ei limit") },
            { "s_min", QT_TR_NOOP("Lower S limit") },
            { "s_max", QT_TR_NOOP("Upper S limit") },
        };
        QHash<QString, const char *> hash;
        for (const auto &entry : table)
            hash.insert(QLatin1String(entry.key), entry.label);
        return hash;
    }();
    const char *label = labels.value(key);
    return label ? tr(label) : key;
}

Device::WriteRequest Device::buildWriteRequest(int command)
{
    Port *port = this->port();
    const auto byte = [this](const char *key) {
        return char(getDeviceInfoByte(QLatin1String(key)));
    };
    const auto single = [this, port](const char *key) {
        return port->getBufferFromFloat(getDeviceInfoFloat(QLatin1String(key)));
    };
    const auto integer = [this, port](const char *key, int size) {
        return port->getBufferFromInt(getDeviceInfo(QLatin1String(key)).toInt(), size);
    };

    WriteRequest request;
    QByteArray &data = request.data;
    switch (command) {
    case 6: {
        // Only the low byte is sent: a larger number would give the device
        // another device's address.
        const int pollingAddress = getDeviceInfo(QStringLiteral("polling_address")).toInt();
        if (pollingAddress < 0 || pollingAddress > HartPort::MaxPollingAddress) {
            request.refusal = HartPort::pollingAddressRangeText(pollingAddress);
            request.refusalResult = LinkError;
            break;
        }
        data += byte("polling_address");
        data += byte("current_loop_mode");
        break;
    }
    case 9:
        data = slotCodes(7);
        request.compareEcho = request.countModify = false;
        break;
    case 17:
        data = packedText(QStringLiteral("message"), 32);
        break;
    case 18: {
        data = packedText(QStringLiteral("tag"), 8);
        data += packedText(QStringLiteral("descriptor"), 16);
        const QDate date = getDeviceInfo(QStringLiteral("date")).toDate();
        if (!date.isValid()) {
            request.refusal = tr("The date is missing or invalid: command %1 is not sent.")
                                  .arg(command);
            break;
        }
        if (date < firstDeviceDate() || date > lastDeviceDate()) {
            request.refusal = tr("The date %1 is outside the dates a device keeps (%2 to %3): "
                                 "command %4 is not sent.")
                                      .arg(fullYearDateText(date), fullYearDateText(firstDeviceDate()),
                                           fullYearDateText(lastDeviceDate()))
                                      .arg(command);
            break;
        }
        data += char(date.day());
        data += char(date.month());
        data += char(date.year() - 1900);
        break;
    }
    case 19:
        data = integer("final_assembly_number", 3);
        break;
    case 22:
        data = getDeviceInfoString(QStringLiteral("long_tag")).toLatin1().leftJustified(32, '\0', true);
        break;
    case 33:
        data = slotCodes(3);
        request.compareEcho = request.countModify = false;
        break;
    case 34:
        data = single("damping_time");
        break;
    case 35:
        data += byte("range_unit_code");
        data += single("range_max");
        data += single("range_min");
        break;
    case 38:
        data = integer("modify_count", 2);
        request.countModify = false;
        DQ_INFO << "$$$ modify_count:" << getDeviceInfo(QStringLiteral("modify_count")).toInt();
        DQ_INFO << "$$$ modify_count:" << byteBufferToString(data);
        break;
    case 40:
        data = single("fixed_current");
        request.compareEcho = request.countModify = false;
        break;
    case 41:
    case 42:
        request.countModify = false;
        break;
    case 44:
        data += byte("input_units");
        break;
    case 45:
        data = single("adjust_4mA");
        request.compareEcho = false;
        break;
    case 46:
        data = single("adjust_20mA");
        request.compareEcho = false;
        break;
    case 47:
        data += byte("conversion_function");
        break;
    case 48: {
        QMutexLocker locker(&m_mutex);
        data = m_cmd48Response;
        request.countModify = false;
        break;
    }
    case 49:
        data = integer("sensor_number", 3);
        break;
    case 51:
        data += byte("PV_dev_variable_code");
        data += byte("SV_dev_variable_code");
        data += byte("TV_dev_variable_code");
        data += byte("QV_dev_variable_code");
        break;
    case 53:
        data += byte("dev_variable_code");
        data += byte("dev_variable_limits_unit_code");
        break;
    case 54:
        data += byte("dev_variable_code");
        request.compareEcho = request.countModify = false;
        break;
    case 59:
        data += byte("preambles_count");
        break;
    case 129:
        data += byte("write_protection");
        break;
    default:
        break;
    }
    return request;
}

// The codes of the slots in use, up to the first slot without a code.
QByteArray Device::slotCodes(int lastSlot)
{
    QByteArray codes;
    for (int slot = 0; slot <= lastSlot; ++slot) {
        const QString key = QStringLiteral("slot_%1_code").arg(slot);
        if (!hasDeviceInfoParam(key))
            break;
        const unsigned char code = getDeviceInfoByte(key);
        if (code != 250)
            codes += char(code);
    }
    return codes;
}

// A text field cut and padded to its length before packing, so that the
// request always has the field's size.
QByteArray Device::packedText(const QString &key, int length)
{
    const QString text = getDeviceInfoString(key).left(length).leftJustified(length, QLatin1Char(' '));
    return port()->packAscii(text, 0);
}

// A write's answer echoes its request, except where the device answers
// with values: the device variables, which are checked as a read's, and the
// currents of 40, 45 and 46, taken when they came. The additional status
// that a device answers to its write-back (48) replaces the bytes sent.
QString Device::writeAnswerFault(int command, const WriteRequest &request,
                                 const QByteArray &answer) const
{
    if (request.compareEcho)
        return answer == request.data || command == 48 ? QString() : echoMismatchText();
    const int needed = writeAnswerLength(command, int(request.data.size()));
    return answer.size() < needed ? shortAnswerText(command, answer.size()) : QString();
}

bool Device::completeWrite(int command, const WriteRequest &request, const QByteArray &answer)
{
    if (command == 18)
        updateDeviceName();
    const QString fault = writeAnswerFault(command, request, answer);
    if (!fault.isEmpty())
        return rejectAnswer(fault);

    if (request.compareEcho) {
        if (answer != request.data) {
            saveCmd48Responce(answer);
            checkAdditionalStatus(false, false);
            return true;
        }
        if (command == 44) {
            // The device now gives its primary variable and its range in the
            // unit written: a range written after it goes with that unit.
            const int unit = answerByte(answer, 0);
            setDeviceInfo(QStringLiteral("PV_unit_code"), unit);
            setDeviceInfo(QStringLiteral("range_unit_code"), unit);
        }
        if (request.countModify)
            incrementModifyCount();
        if (command != 48)
            checkAdditionalStatus(true, true);
        return true;
    }

    Port *port = this->port();
    const int asked = int(request.data.size());
    QVariantMap values;
    bool finished = false;
    switch (command) {
    case 9:
        storeSlots9(answer, asked, values);
        break;
    case 33:
        storeSlots33(answer, asked, values);
        break;
    case 40:
        putFloat(port, values, QStringLiteral("fixed_current"), answer, 0);
        break;
    case 45:
        putFloat(port, values, QStringLiteral("adjust_4mA"), answer, 0);
        break;
    case 46:
        putFloat(port, values, QStringLiteral("adjust_20mA"), answer, 0);
        break;
    case 54:
        finished = storeCommand54(answer, values);
        break;
    default:
        break;
    }
    updateDeviceInfo(values);
    if (finished)
        return true;
    if (request.countModify)
        incrementModifyCount();
    checkAdditionalStatus(true, true);
    return true;
}

// Each slot of the answer is stored under its position in the answer when
// its variable code is the one asked for there.
void Device::storeSlots9(const QByteArray &answer, int asked, QVariantMap &values)
{
    Port *port = this->port();
    putByte(values, QStringLiteral("extended_status"), answer, 0);
    const int slotCount = wholeSlots(answer.size(), Slot9Offset, Slot9Size, asked);
    for (int slot = 0, offset = Slot9Offset; slot < slotCount; ++slot, offset += Slot9Size) {
        const QString key = QStringLiteral("slot_%1").arg(slot);
        if (answerByte(answer, offset) == getDeviceInfoByte(key + QStringLiteral("_code"))) {
            putByte(values, key + QStringLiteral("_class"), answer, offset + 1);
            putByte(values, key + QStringLiteral("_unit_code"), answer, offset + 2);
            putFloat(port, values, key + QStringLiteral("_value"), answer, offset + 3);
            putByte(values, key + QStringLiteral("_status"), answer, offset + 7);
            DQ_INFO << "Class" << values.value(key + QStringLiteral("_class")).toInt();
            DQ_INFO << "Unit" << values.value(key + QStringLiteral("_unit_code")).toInt();
            DQ_INFO << "Value" << values.value(key + QStringLiteral("_value")).toFloat();
            DQ_INFO << "Status" << values.value(key + QStringLiteral("_status")).toInt();
        }
    }
}

void Device::storeSlots33(const QByteArray &answer, int asked, QVariantMap &values)
{
    Port *port = this->port();
    const int slotCount = wholeSlots(answer.size(), 0, Slot33Size, asked);
    for (int slot = 0, offset = 0; slot < slotCount; ++slot, offset += Slot33Size) {
        const QString key = QStringLiteral("slot_%1").arg(slot);
        if (answerByte(answer, offset) != getDeviceInfoByte(key + QStringLiteral("_code")))
            continue;
        putByte(values, key + QStringLiteral("_unit_code"), answer, offset + 1);
        putFloat(port, values, key + QStringLiteral("_value"), answer, offset + 2);
    }
}

bool Device::storeCommand54(const QByteArray &answer, QVariantMap &values)
{
    if (answerByte(answer, 0) != getDeviceInfoByte(QStringLiteral("dev_variable_code")))
        return false;
    Port *port = this->port();
    putUInt24(port, values, QStringLiteral("dev_variable_sensor"), answer, 1);
    putByte(values, QStringLiteral("dev_variable_limits_unit_code"), answer, 4);
    putFloat(port, values, QStringLiteral("dev_variable_usl"), answer, 5);
    putFloat(port, values, QStringLiteral("dev_variable_lsl"), answer, 9);
    putFloat(port, values, QStringLiteral("dev_variable_damping_value"), answer, 13);
    putFloat(port, values, QStringLiteral("dev_variable_span"), answer, 17);
    putByte(values, QStringLiteral("dev_variable_class"), answer, 21);
    putByte(values, QStringLiteral("dev_variable_family"), answer, 22);
    return true;
}

// ------------------------------------------------------ additional status

bool Device::moreStatusAvailable() const
{
    QMutexLocker locker(&m_mutex);
    return m_statusBytes.size() >= 2 && (quint8(m_statusBytes.at(1)) & 0x10);
}

bool Device::checkAdditionalStatus(bool readIt, bool onlyIfFlagged)
{
    if (onlyIfFlagged && !moreStatusAvailable()) {
        signalAdditionalStatusInfo();
        return true;
    }
    if (readIt && !readDevice(48))
        return false;
    composeAdditionalStatus();
    signalAdditionalStatusInfo();

    // The device is told once per follow-up that its status was read; a
    // device that keeps answering with other bytes is not written to again.
    QSet<const Device *> &writeBacks = s_writeBacks.localData();
    if (moreStatusAvailable() && !writeBacks.contains(this)) {
        writeBacks.insert(this);
        writeDevice(48);
        writeBacks.remove(this);
    }
    return true;
}

void Device::composeAdditionalStatus()
{
    const QString prefix = QLatin1String(StatusLinePrefix);
    QStringList lines;
    if (deviceTemplateName().contains(QLatin1String("General"))) {
        const QByteArray specific = getDeviceInfoByteArray(QStringLiteral("device_specific_status"));
        if (hasStatus(specific))
            lines << prefix + tr("Device specific status: ") + byteBufferToString(specific).toUpper();
    } else {
        const int errorCode = getDeviceInfo(QStringLiteral("error_code")).toInt();
        if (errorCode > 0) {
            lines << prefix + tr("Device ADC error code: %1").arg(errorCode);
            const QStringList details = getADCCodeString(errorCode).split(QLatin1Char('\n'),
                                                                           Qt::SkipEmptyParts);
            for (const QString &detail : details)
                lines << QLatin1String(StatusDetailPrefix) + detail;
        }
        const int adcFlags = getDeviceInfo(QStringLiteral("ADC_flags")).toInt();
        if (adcFlags > 0)
            lines << prefix + tr("The ADC is overloaded. Flags: 0x%1").arg(byteToString(adcFlags));
        const int eepromFlags = getDeviceInfo(QStringLiteral("EEPROM_flags")).toInt();
        if (eepromFlags & 0x01)
            lines << prefix + tr("Error of writing configuration to EEPROM.");
        if (eepromFlags & 0x02)
            lines << prefix + tr("Device configuration is restored (from the secondary page).");
        if (eepromFlags & 0x10)
            lines << prefix + tr("Error of writing the device HART_UID to the EEPROM");
        if (eepromFlags & 0x20)
            lines << prefix + tr("Factory device number is restored (from the sub-page).");
    }

    const int extendedStatus = getDeviceInfo(QStringLiteral("extended_status")).toInt();
    if (extendedStatus > 0 && (extendedStatus & 0x01))
        lines << prefix + tr("Device requires maintenance.");
    if (extendedStatus > 0 && (extendedStatus & 0x02))
        lines << prefix + tr("Device variable is in an Alarm state.");

    const int standardStatus = getDeviceInfo(QStringLiteral("standart_status_0")).toInt();
    if (standardStatus > 0 && (standardStatus & 0x02))
        lines << prefix + tr("Non-Volatile Memory Defect.");
    if (standardStatus > 0 && (standardStatus & 0x04))
        lines << prefix + tr("Volatile Memory Defect.");
    if (standardStatus > 0 && (standardStatus & 0x10))
        lines << prefix + tr("Voltage Conditions Out of Range.");

    QMutexLocker locker(&m_mutex);
    m_additionalStatusText = lines.join(QLatin1Char('\n'));
}

// A device gives as much additional status as it has: a byte it did not
// send keeps the value of an earlier answer.
void Device::saveCmd48Responce(const QByteArray &answer)
{
    QVariantMap values;
    putByte(values, QStringLiteral("error_code"), answer, 0);
    putByte(values, QStringLiteral("ADC_flags"), answer, 1);
    putByte(values, QStringLiteral("EEPROM_flags"), answer, 2);
    if (holds(answer, 0, 6))
        values.insert(QStringLiteral("device_specific_status"), answer.left(6));
    putByte(values, QStringLiteral("extended_status"), answer, 6);
    putByte(values, QStringLiteral("standart_status_0"), answer, 8);
    {
        QMutexLocker locker(&m_mutex);
        m_cmd48Response = answer;
    }
    updateDeviceInfo(values);
}

void Device::signalAdditionalStatusInfo()
{
    const QString text = additionalStatusText();
    if (text.isEmpty())
        return;
    sendModbusMessage(QLatin1Char('\n') + QLatin1String(StatusLinePrefix)
                      + tr("Additional status info:") + QLatin1Char('\n') + text);
    emit deviceStatus(QLatin1Char('\n') + text + QLatin1Char('\n'), statusBytes());
}

QString Device::getADCCodeString(int)
{
    return QString();
}

// ---------------------------------------------------- configuration form

QVariantMap Device::save() const
{
    QVariantMap map;
    map.insert(QStringLiteral("name"), m_name);
    map.insert(QStringLiteral("enabled"), property("enabled").toBool());
    map.insert(QStringLiteral("priority"), property("priority").toInt());
    map.insert(QStringLiteral("polling_period"), pollingPeriod());
    {
        QMutexLocker locker(&m_mutex);
        const int pollingAddress = property("address").toInt();
        map.insert(QStringLiteral("polling_address"),
                   pollingAddress == NoAddress ? m_refusedAddress : QVariant(pollingAddress));
    }
    map.insert(QStringLiteral("template"), m_deviceTemplateName);
    map.insert(QStringLiteral("comment"), comment());
    if (!deviceVariant().isEmpty())
        map.insert(QStringLiteral("variant"), deviceVariant());

    // Non-finite numbers are saved as 0. JSON text would take a byte array
    // for UTF-8 and spoil every byte above 0x7F; one character per byte
    // keeps them all.
    QVariantMap parameters = deviceInfo();
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const int type = it.value().typeId();
        if ((type == QMetaType::Float || type == QMetaType::Double)
            && !std::isfinite(it.value().toDouble()))
            it.value() = 0.0;
        else if (type == QMetaType::QByteArray)
            it.value() = QString::fromLatin1(it.value().toByteArray());
    }
    for (const QString &key : { QStringLiteral("address"), QStringLiteral("deviceID") })
        parameters.insert(key, byteBufferToString16(parameterBytes(parameters.value(key))));
    map.insert(QStringLiteral("parameters"), parameters);

    if (!m_measureInfo.isEmpty())
        map.insert(QStringLiteral("measure_info"), m_measureInfo);
    return map;
}

bool Device::load(const QVariantMap &map)
{
    DQ_INFO << map.value(QStringLiteral("name")).toString();
    emit tagsDeleting();
    setName(map.value(QStringLiteral("name")).toString());
    m_skippedAtLoad.clear();
    loadPollingAddress(map);
    setPollingPeriod(map.value(QStringLiteral("polling_period")).toInt());
    if (map.contains(QStringLiteral("producer")))
        setProducer(map.value(QStringLiteral("producer")).toString());
    if (map.contains(QStringLiteral("comment")))
        setComment(map.value(QStringLiteral("comment")).toString());
    if (map.contains(QStringLiteral("variant")))
        setDeviceVariant(map.value(QStringLiteral("variant")).toString());
    setDeviceTemplateName(map.value(QStringLiteral("template")).toString());

    const QVariant parametersValue = map.value(QStringLiteral("parameters"));
    if (map.contains(QStringLiteral("parameters")) && parametersValue.typeId() != QMetaType::QVariantMap)
        m_skippedAtLoad << tr("\"parameters\" is not an object: the device has no stored values");
    QVariantMap parameters = parametersValue.toMap();
    for (const QString &key : { QStringLiteral("address"), QStringLiteral("deviceID") })
        parameters.insert(key, stringToByteArray(parameters.value(key).toString()));
    {
        QMutexLocker locker(&m_mutex);
        m_deviceInfo = parameters;
    }

    if (map.contains(QStringLiteral("measure_info"))) {
        const QVariant measureInfo = map.value(QStringLiteral("measure_info"));
        if (measureInfo.typeId() != QMetaType::QVariantMap)
            m_skippedAtLoad << tr("\"measure_info\" is not an object: "
                                  "the measurement settings are the defaults");
        m_measureInfo = measureInfo.toMap();
        DQ_INFO << "measureInfo:" << m_measureInfo;
    }
    updateDeviceName();
    for (QString &line : m_skippedAtLoad)
        line = tr("device %1: %2").arg(fullName(), line);
    return true;
}

// A missing key means address 0; a value that is no address leaves the
// device without one, so that nothing is sent to a wrapped address.
void Device::loadPollingAddress(const QVariantMap &map)
{
    const QVariant value = map.value(QStringLiteral("polling_address"), 0);
    const int pollingAddress = pollingAddressFrom(value);
    setAddress(pollingAddress);
    if (pollingAddress != NoAddress)
        return;
    {
        QMutexLocker locker(&m_mutex);
        m_refusedAddress = value;
    }
    m_skippedAtLoad << tr("\"polling_address\" %1 is not an integer from 0 to %2: "
                          "the device has no polling address")
                               .arg(quotedValue(value), QString::number(MaxPollingAddress));
}

QStringList Device::skippedAtLoad() const
{
    return m_skippedAtLoad;
}
