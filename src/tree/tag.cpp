/*
 * Keeps one device variable's current value, decodes it from raw device bytes, and converts its
 * settings to and from a map. read() assembles m_rawData into a 64-bit word, optionally cuts a bit
 * field out of it, converts the result by device type and passes it to setValue(), which stamps
 * and announces it. write() stores a value directly. Both end with finishRequest(), which releases
 * threads blocked in tagRequesting() or waitTagRequested(). The value, the time stamp and the
 * pending flag each have their own lock, so other threads can look at the value while an exchange
 * delay runs.
 */
#include "tree/tag.h"

#include "core/debugqt.h"
#include "device/device.h"
#include "core/utils.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace {

// The position of a name is the numeric value of its enumerator, since the conversions below index
// these tables with the enum and cast a found index back. A new type needs its name at the
// matching place and a higher count in the indexOfName() calls.
const char *const DeviceTypeNames[] = { "bit", "int16", "uint16", "int32",
                                        "uint32", "float32", "float64" };
const char *const ServerTypeNames[] = { "bool", "int16", "uint16", "int32",
                                        "uint32", "float32", "float64" };
const char *const AccessLongNames[] = { "ReadOnly", "WriteOnly", "ReadWrite" };
const char *const AccessShortNames[] = { "R", "W", "R/W" };

// Returns the position of the first name equal to text, ignoring case, or -1, which each caller
// turns into its own default. The array's size is lost in the call, so count must not exceed its
// real length.
int indexOfName(const char *const names[], int count, const QString &text)
{
    for (int i = 0; i < count; ++i) {
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Only a list reads as a list: a text would otherwise turn into a list of
// its characters.
QVariantList listValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    return value.toList();
}

} // namespace

Tag::Tag(Device *device)
    : ServerItem(device),
      m_deviceType(DeviceFloat32),
      m_serverType(ServerFloat32),
      m_accessType(ReadOnly),
      m_address(QStringLiteral("0")),
      m_exchangeDelay(1),
      m_useBitExtraction(false),
      m_extractBitFrom(0),
      m_extractBitTo(0),
      m_modbusMessagesLimit(10000),
      m_requestPending(false)
{
    m_baseName = QStringLiteral("Tag%1");
    setName(createUniqName(m_baseName));
    // Priority and polling period are copied from the device once, here; a tag built without a
    // device starts with 0 for both.
    setProperty("priority", device ? device->property("priority").toInt() : 0);
    setProperty("period", device ? device->pollingPeriod() : 0);
    setProperty("byteorder", QStringLiteral("0123"));
    setProperty("modified", false);
}

Tag::~Tag() = default;

QString Tag::fullName() const
{
    if (!m_parent)
        return m_name;
    return m_parent->fullName() + QLatin1Char('/') + m_name;
}

QIcon Tag::icon() const
{
    return QIcon();
}

int Tag::type() const
{
    return 4;
}

ServerItem *Tag::createChild()
{
    // A tag is a leaf of the tree, so there is nothing to create below it.
    return nullptr;
}

Device *Tag::device() const
{
    // Null when there is no parent or the parent is not a Device; callers have to check.
    return qobject_cast<Device *>(m_parent);
}

void Tag::setDevice(Device *device)
{
    // Changes only the tag's own link to its parent; no device's list of children is touched here.
    m_parent = device;
}

int Tag::processingTime() const
{
    const Device *owner = device();
    return owner ? owner->processingTime() : 0;
}

QVariant Tag::value() const
{
    QReadLocker locker(&m_valueLock);
    return m_currentValue;
}

void Tag::setValue(const QVariant &value)
{
    // Stores the value and its time in one step as seen by readers of the value: the stamp is set
    // while the value lock is still held. A thread that calls value() and then timestamp()
    // therefore doesn't get the new value with the stamp from before it.
    DQ_INFO;
    {
        QWriteLocker locker(&m_valueLock);
        m_currentValue = value;
        // Takes the time stamp lock inside the value lock. Code that needs both must keep this
        // order, or two threads could block each other.
        setTimeStamp(QDateTime::currentDateTime());
    }
    // Emitted after the lock is released: a directly connected slot that calls value() would
    // otherwise wait for the lock its own thread holds.
    emit valueChanged(value);
}

QDateTime Tag::timestamp() const
{
    QReadLocker locker(&m_timeStampLock);
    return m_timeStamp;
}

void Tag::setTimeStamp(const QDateTime &time)
{
    QWriteLocker locker(&m_timeStampLock);
    m_timeStamp = time;
}

void Tag::writeValueScheduled(const QVariant &value)
{
    {
        // The value is visible to readers before writeRequest() goes out, so a slot can fetch it
        // with value(). The time stamp stays as it was and valueChanged() is not emitted.
        QWriteLocker locker(&m_valueLock);
        m_currentValue = value;
    }
    emit writeRequest();
}

QString Tag::valueFromValues() const
{
    if (m_values.isEmpty())
        return QString();
    // Labels exist for plain digit strings only; "-1" or "1.5" gives an empty result.
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]*")));
    const QString text = value().toString();
    if (!digits.match(text).hasMatch())
        return QString();
    // With a prefix there is one lookup and no fallback: prefix "m" and value 5 look for "m5"
    // alone. Without one, "5" is tried first and then "05", for tables whose keys have a leading
    // zero.
    const QString prefix = property("values_prefix").toString();
    if (!prefix.isEmpty())
        return m_values.value(prefix + text).toString();
    const QString label = m_values.value(text).toString();
    if (!label.isEmpty())
        return label;
    return m_values.value(QLatin1Char('0') + text).toString();
}

bool Tag::isValueNaN()
{
    // Works on the text form of the value, so infinities of either sign count as well as nan.
    const QString text = value().toString();
    return text == QLatin1String("nan") || text.contains(QLatin1String("inf"));
}

bool Tag::isValueLimitsOut()
{
    // Limits are a pair of low and high; a list of any other size means that there are none.
    if (m_limits.size() != 2)
        return false;
    const float low = m_limits.at(0).toFloat();
    const float high = m_limits.at(1).toFloat();
    const float current = value().toFloat();
    // Comparisons with NaN are false, so without this test a NaN value or limit would pass as
    // within the limits.
    if (std::isnan(low) || std::isnan(high) || std::isnan(current))
        return true;
    // The limits themselves are allowed values.
    return current < low || current > high;
}

quint32 Tag::address() const
{
    // Hexadecimal needs a mark, either a leading 0x or a trailing h: "0x1F" and "1Fh" both give
    // 31, while "10" is decimal ten. Text that is no number in the chosen base, such as a bare
    // "1F", or that exceeds 32 bits gives 0.
    static const QRegularExpression hexForm(QRegularExpression::anchoredPattern(
        QStringLiteral("(0[xX][0-9a-fA-F]+)|([0-9a-fA-F]+[hH])")));
    if (hexForm.match(m_address).hasMatch()) {
        QString hex = m_address;
        hex.remove(QLatin1Char('h'), Qt::CaseInsensitive);
        if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            hex.remove(0, 2);
        return hex.toUInt(nullptr, 16);
    }
    return m_address.toUInt(nullptr, 10);
}

QString Tag::configGroupID() const
{
    // The group is a pair of id and name. With any other number of entries both read as empty, and
    // the tag is then no channel.
    return m_configGroup.size() == 2 ? m_configGroup.at(0) : QString();
}

QString Tag::configGroupName() const
{
    return m_configGroup.size() == 2 ? m_configGroup.at(1) : QString();
}

bool Tag::isChannel() const
{
    return configGroupID().toLower() == QLatin1String("channel");
}

QList<Tag *> Tag::activeTags() const
{
    if (!isChannel())
        return {};
    return { const_cast<Tag *>(this) };
}

QList<Tag *> Tag::tags() const
{
    return { const_cast<Tag *>(this) };
}

void Tag::setExtractBitFrom(int bit)
{
    const int max = 8 * deviceTypeLength(m_deviceType);
    // The start must be a bit the device type has: for int16, 20 becomes 15.
    if (bit >= max)
        bit = max - 1;
    m_extractBitFrom = bit;
    // An end below the new start moves up to it, so the field keeps at least one bit.
    if (bit > m_extractBitTo)
        m_extractBitTo = bit;
}

void Tag::setExtractBitTo(int bit)
{
    const int max = 8 * deviceTypeLength(m_deviceType);
    if (bit > max)
        bit = max;
    m_extractBitTo = bit;
    // The counterpart of the adjustment in setExtractBitFrom(): with a start of 9, setting the end
    // to 3 moves the start to 3 too.
    if (bit < m_extractBitFrom)
        m_extractBitFrom = bit;
}

QString Tag::deviceTypeToString(DeviceType type)
{
    // Keeps a number cast to the enum from indexing outside the table.
    if (type < DeviceBit || type > DeviceFloat64)
        return QStringLiteral("Invalid");
    return QLatin1String(DeviceTypeNames[type]);
}

QString Tag::serverTypeToString(ServerType type)
{
    if (type < ServerBool || type > ServerFloat64)
        return QStringLiteral("Invalid");
    return QLatin1String(ServerTypeNames[type]);
}

QString Tag::accessTypeToString(OpcAccessType type, bool shortForm)
{
    if (type < ReadOnly || type > ReadWrite)
        return QStringLiteral("Invalid");
    return QLatin1String(shortForm ? AccessShortNames[type] : AccessLongNames[type]);
}

Tag::DeviceType Tag::deviceTypeFromString(const QString &text)
{
    const int index = indexOfName(DeviceTypeNames, 7, text);
    // Unknown or missing names become int32, which differs from the constructor's float32.
    return index < 0 ? DeviceInt32 : DeviceType(index);
}

Tag::ServerType Tag::serverTypeFromString(const QString &text)
{
    const int index = indexOfName(ServerTypeNames, 7, text);
    return index < 0 ? ServerInt32 : ServerType(index);
}

Tag::OpcAccessType Tag::accessTypeFromString(const QString &text)
{
    // Only the long names are recognised, the form that save() writes; "R/W" would come back as
    // ReadOnly.
    const int index = indexOfName(AccessLongNames, 3, text);
    return index < 0 ? ReadOnly : OpcAccessType(index);
}

int Tag::deviceTypeLength(DeviceType type)
{
    // Length in bytes. A bit takes up a whole byte of raw data, and a number outside the enum has
    // length 0.
    switch (type) {
    case DeviceBit:
        return 1;
    case DeviceInt16:
    case DeviceUInt16:
        return 2;
    case DeviceInt32:
    case DeviceUInt32:
    case DeviceFloat32:
        return 4;
    case DeviceFloat64:
        return 8;
    }
    return 0;
}

void Tag::appendModbusMessage(const QString &line)
{
    m_modbusMessages.append(line);
    // A loop rather than a single removal, because the limit is a public member and may have been
    // lowered since the last line. The oldest lines go first.
    while (m_modbusMessages.size() > m_modbusMessagesLimit)
        m_modbusMessages.removeFirst();
}

// The first width bytes of the raw data, least significant first.
quint64 Tag::rawWord() const
{
    // Data shorter than the type leaves the missing high bytes zero, and empty data gives 0.
    const int width = qMin(deviceTypeLength(m_deviceType), int(m_rawData.size()));
    quint64 word = 0;
    // Goes from the last byte down so that the first ends up lowest: bytes 34 12 (hex) of an int16
    // give 0x1234. The unsigned cast stops a byte of 0x80 or more from being sign-extended over
    // the bytes already collected.
    for (int i = width - 1; i >= 0; --i)
        word = (word << 8) | static_cast<unsigned char>(m_rawData.at(i));
    return word;
}

QVariant Tag::read()
{
    // Stays ConfigError for a write-only tag; nothing is decoded then, and the caller gets the
    // value held before.
    int result = ConfigError;
    if (m_accessType == ReadOnly || m_accessType == ReadWrite) {
        mySleep(m_exchangeDelay);
        result = Success;
        if (m_deviceType == DeviceBit) {
            // Any nonzero first byte is true and empty data is false. Bit extraction doesn't apply
            // to this type.
            setValue(!m_rawData.isEmpty() && m_rawData.at(0) != 0);
        } else {
            DQ_INFO << m_name << " - " << byteBufferToString(m_rawData);
            quint64 word = rawWord();
            if (m_useBitExtraction) {
                // Both ends belong to the field, so bits 4 to 7 have length 4. The bounds are
                // public members that can be set without the setters, hence the check below.
                const int length = m_extractBitTo - m_extractBitFrom + 1;
                quint32 field = 0;
                // extract_bits takes at most 32 bits inside the 64-bit word;
                // a field beyond that extracts nothing.
                if (m_extractBitFrom >= 0 && length >= 1 && length <= 32
                    && m_extractBitFrom + length <= 64) {
                    // Split by shifting, so the lowest byte comes first whatever the host's byte
                    // order, and all eight bytes are defined even for a two-byte type.
                    unsigned char bytes[8];
                    for (int i = 0; i < 8; ++i)
                        bytes[i] = static_cast<unsigned char>(word >> (8 * i));
                    field = extract_bits(bytes, m_extractBitFrom, length);
                } else {
                    DQ_WARN << "bit field out of range" << m_extractBitFrom << m_extractBitTo;
                }
                word = (word & Q_UINT64_C(0xFFFFFFFF00000000)) | field;
            }
            const quint32 low = static_cast<quint32>(word);
            switch (m_deviceType) {
            case DeviceInt16:
                // The cast to 16 bits brings the sign back: 0xFFFE becomes -2 here but 65534 as
                // uint16.
                setValue(int(static_cast<qint16>(low)));
                break;
            case DeviceUInt16:
                setValue(int(low & 0xFFFF));
                break;
            case DeviceInt32:
                setValue(int(static_cast<qint32>(low)));
                break;
            case DeviceUInt32:
                setValue(uint(low));
                break;
            case DeviceFloat32: {
                float number;
                // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
                std::memcpy(&number, &low, sizeof number);
                setValue(number);
                break;
            }
            case DeviceFloat64: {
                double number;
                // Needs all eight bytes, so it copies from word and not from low. The value is
                // then passed on with float precision.
                std::memcpy(&number, &word, sizeof number);
                setValue(float(number));
                break;
            }
            default:
                break;
            }
        }
    }
    const Device *owner = device();
    m_errorString = owner ? owner->errorText() : QString();
    updateState(result);
    if (result != Success) {
        DQ_INFO << QStringLiteral("error reading tag '%1' - %2").arg(fullName(), m_errorString);
    }
    // Runs after a failure as well; otherwise threads waiting for this request would stay blocked.
    finishRequest();
    return value();
}

bool Tag::write(const QVariant &value)
{
    DQ_INFO << "write " << m_name << " - " << value;
    int result = ConfigError;
    if (m_accessType == WriteOnly || m_accessType == ReadWrite) {
        {
            // The lock covers the assignment only, not the delay that follows, so readers aren't
            // held up. A read-only tag skips this block and keeps its value.
            QWriteLocker locker(&m_valueLock);
            m_currentValue = value;
        }
        mySleep(m_exchangeDelay);
        result = Success;
    }
    const Device *owner = device();
    m_errorString = owner ? owner->errorText() : QString();
    updateState(result);
    if (m_lastResult != Success) {
        DQ_ERR << QStringLiteral("error writing tag '%1' - %2").arg(fullName(), m_errorString);
    }
    finishRequest();
    return m_lastResult == Success;
}

void Tag::tagRequesting()
{
    DQ_INFO;
    QMutexLocker locker(&m_requestMutex);
    // One request at a time: a second caller blocks until read() or write() has finished the
    // first. The condition is checked again after each wake-up, since another thread may already
    // have marked the next request.
    while (m_requestPending)
        m_requestCondition.wait(&m_requestMutex);
    m_requestPending = true;
}

void Tag::waitTagRequested()
{
    DQ_INFO;
    QMutexLocker locker(&m_requestMutex);
    while (m_requestPending)
        m_requestCondition.wait(&m_requestMutex);
}

void Tag::finishRequest()
{
    QMutexLocker locker(&m_requestMutex);
    m_requestPending = false;
    // Threads in tagRequesting() and waitTagRequested() share this condition, so all are woken and
    // each checks the flag for itself.
    m_requestCondition.wakeAll();
}

QVariantMap Tag::save() const
{
    QVariantMap record;
    record.insert(QStringLiteral("name"), m_name);
    record.insert(QStringLiteral("enabled"), property("enabled").toBool());
    record.insert(QStringLiteral("polling_period"), property("period").toInt());
    record.insert(QStringLiteral("address"), m_address);
    record.insert(QStringLiteral("priority"), property("priority").toInt());
    // Types and access are stored by name, so the record doesn't depend on the enum numbers.
    record.insert(QStringLiteral("server_type"), serverTypeToString(m_serverType));
    record.insert(QStringLiteral("device_type"), deviceTypeToString(m_deviceType));
    record.insert(QStringLiteral("read_func"), property("read_func").toInt());
    record.insert(QStringLiteral("write_func"), property("write_func").toInt());
    record.insert(QStringLiteral("byteorder"), property("byteorder").toString());
    record.insert(QStringLiteral("byteorder_enabled"), property("byteorder_enabled").toBool());
    record.insert(QStringLiteral("access"), accessTypeToString(m_accessType, false));
    record.insert(QStringLiteral("comment"), property("comment").toString());
    record.insert(QStringLiteral("use_bit_extraction"), m_useBitExtraction);
    record.insert(QStringLiteral("extract_bit_from"), m_extractBitFrom);
    record.insert(QStringLiteral("extract_bit_to"), m_extractBitTo);
    record.insert(QStringLiteral("config_group"), m_configGroup);
    record.insert(QStringLiteral("value"), value());
    record.insert(QStringLiteral("limits"), m_limits);
    record.insert(QStringLiteral("values"), m_values);
    record.insert(QStringLiteral("modified"), property("modified").toBool());
    return record;
}

bool Tag::load(const QVariantMap &record)
{
    auto entry = [&record](const char *key) { return record.value(QLatin1String(key)); };

    setEnabled(entry("enabled").toBool());
    setName(entry("name").toString());
    m_address = entry("address").toString();
    setProperty("priority", entry("priority").toInt());
    setProperty("period", entry("polling_period").toInt());
    m_serverType = serverTypeFromString(entry("server_type").toString());
    // Must come before the bit bounds, whose setters limit them by the width of the device type.
    m_deviceType = deviceTypeFromString(entry("device_type").toString());
    m_accessType = accessTypeFromString(entry("access").toString());
    setProperty("comment", entry("comment").toString());
    setProperty("read_func", entry("read_func").toInt());
    setProperty("write_func", entry("write_func").toInt());
    m_useBitExtraction = entry("use_bit_extraction").toBool();
    setExtractBitFrom(entry("extract_bit_from").toInt());
    setExtractBitTo(entry("extract_bit_to").toInt());
    // A record without this key leaves the present group alone, whereas a missing value becomes 0.
    if (record.contains(QStringLiteral("config_group")))
        m_configGroup = entry("config_group").toStringList();
    // Goes through setValue(), so the stamp is the time of loading and valueChanged() is emitted.
    setValue(record.contains(QStringLiteral("value")) ? entry("value") : QVariant(0));
    m_limits = listValue(entry("limits"));
    m_values = entry("values").toMap();
    setProperty("modified", entry("modified").toBool());
    return true;
}
