/*
 * Carries out HART commands by handing request frames to the PortThread member and copying back
 * what its pass publishes. The address overloads of sendCommand() build a HartCommand and pass it
 * to the overload that sends, parses, checks the answer and decodes its status in that order,
 * stopping at the first step that fails. Opening, closing and requesting all use the same pair of
 * calls, transaction() and then waitResponse(). The outcome stays in the object's public fields,
 * and preamble counts learned from identity replies shape later requests. The packed ASCII helpers
 * use no channel state.
 */
#include "hartcomm/hartport.h"

#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "core/utils.h"
#include "hartcomm/hartcommand.h"
#include "hartcomm/hartframe.h"

#include <QList>
#include <QMutex>
#include <QScopeGuard>
#include <QTime>

namespace {

const int DefaultRequestTimeout = 200;
const int DefaultResponseTimeout = 370;
const int DefaultByteTimeout = 50;
const int DefaultPreambles = 5;
// Packed characters take 6 bits each, so 32 of them fill 32 * 6 / 8 = 24 bytes; the two limits
// must change together.
const int MaxPackedCharacters = 32;
const int MaxPackedBytes = 24;

// An index past the end reads as 0, which lets parseCommandZeroResponse() read the optional tail
// of a short identity record without a length test for each field.
quint8 byteAt(const QByteArray &data, int index)
{
    return index < data.size() ? quint8(data.at(index)) : 0;
}

// The 6-bit packed ASCII code of a character.
quint8 packedCode(QChar ch)
{
    // Keeps the low six bits, so 'A' (0x41) becomes 0x01 and '1' (0x31) stays 0x31. Only
    // characters 0x20 to 0x5F come back unchanged from unpackedChar(); one above 0xFF becomes code
    // 0, which unpacks as '@'.
    return ch.unicode() > 0xFF ? 0 : quint8(ch.unicode() & 0x3F);
}

QChar unpackedChar(quint8 code)
{
    // Bit 5 tells the two halves of the character set apart: a code with it set is already the
    // character (0x20 to 0x3F), and one without it gets 0x40 added, so 0x01 becomes 'A'.
    return QChar((code & 0x20) ? code : (code | 0x40));
}

// Every channel there is, for closeEvery(). Under a mutex, unlike the list
// of poll threads (pollthread.cpp): the communication library binds a
// channel to no thread, and any thread may make or end one. The program
// makes and ends its own (a port's of the tree, the search's) on the GUI
// thread.
QMutex s_channelsMutex;
QList<HartPort *> s_channels;

// These commands go out with m_longPreambles when sent to a long address; command 0 gets the same
// treatment in the polling address overload.
bool isIdentificationCommand(quint8 command)
{
    return command == 11 || command == 21 || command == 73;
}

} // namespace

HartPort::HartPort(QObject *parent)
    : QObject(parent)
{
    DQ_INFO << "HartPort::HartPort";
    setProperty("request_timeout", DefaultRequestTimeout);
    setProperty("response_timeout", DefaultResponseTimeout);
    setProperty("byte_timeout", DefaultByteTimeout);
    // The other constructor delegates to this one, so a channel is registered exactly once,
    // whichever constructor is used.
    const QMutexLocker locker(&s_channelsMutex);
    s_channels.append(this);
}

HartPort::HartPort(QObject *parent, const QString &serialName)
    : HartPort(parent)
{
    setSerialName(serialName);
}

HartPort::~HartPort()
{
    DQ_INFO << "HartPort::~HartPort";
    // Closing comes before taking the lock because close() waits for the I/O thread, and other
    // channels should not be held up by that wait.
    close();
    const QMutexLocker locker(&s_channelsMutex);
    s_channels.removeOne(this);
}

void HartPort::closeEvery()
{
    // The loop works on a copy so that the mutex is not held while each close() waits for its I/O
    // thread. The copied pointers are used after the unlock, so no channel may be destroyed until
    // the loop ends.
    QList<HartPort *> channels;
    {
        const QMutexLocker locker(&s_channelsMutex);
        channels = s_channels;
    }
    for (HartPort *channel : channels)
        channel->close();
}

void HartPort::setSerialName(const QString &name)
{
    // Only stores the name. The I/O thread compares it with the name it has open at the next
    // transaction, and then closes the old line and opens the new one.
    m_serialName = name;
}

bool HartPort::open()
{
    DQ_INFO << isOpen();
    // An empty request makes the pass open the line without sending anything. If the same name is
    // already open, the pass leaves the line as it is.
    transact(m_serialName, QByteArray());
    return isOpen();
}

void HartPort::close()
{
    if (!isOpen())
        return;
    // An empty name together with an empty request is what the I/O thread takes as the order to
    // close.
    m_thread.transaction(QString(), 0, 0, 0, QByteArray());
    waitThreadAnswer();
}

bool HartPort::isOpen() const
{
    return m_thread.m_isOpen;
}

bool HartPort::sendRequest()
{
    // Sends m_request as it stands and leaves the raw reply in m_response; parsing and checking
    // happen only in sendCommand().
    return transact(m_serialName, m_request);
}

bool HartPort::transact(const QString &name, const QByteArray &request)
{
    // transaction() returns with the response mutex locked and waitResponse() unlocks it, so each
    // transaction must be followed by exactly one wait on the same thread. An open carries no
    // data, hence its secret length of 0.
    m_thread.transaction(name, requestTimeout(), responseTimeout(), byteTimeout(), request,
                         request.isEmpty() ? 0 : m_secretDataLength);
    return waitThreadAnswer();
}

bool HartPort::waitThreadAnswer()
{
    if (!m_thread.waitResponse()) {
        // The pass is still running: its fields are not ours to read, and
        // its result will not be taken for a later transaction.
        m_txLog.clear();
        m_rxLog.clear();
        m_response.clear();
        m_error = PortThread::TimeoutError;
        if (QuitRequest::isRequested()) {
            m_errorString = tr("The program is ending: the exchange was abandoned.");
            DQ_ERR << "The program is ending: the exchange was abandoned.";
            return false;
        }
        // This limit covers the longest pass the time-outs allow, including reopening and draining
        // the line, plus a margin. It is therefore much longer than the response time-out, which
        // the I/O thread reports itself.
        const int limit = m_thread.handOffTimeout();
        m_errorString = tr("The port did not answer within %1ms").arg(limit);
        DQ_ERR << QStringLiteral("The port did not answer within %1ms").arg(limit);
        return false;
    }
    // The pass has published its result, and the I/O thread leaves these fields alone until the
    // next transaction, so they can be copied without a lock.
    m_txLog = m_thread.m_txLog;
    m_rxLog = m_thread.m_rxLog;
    m_response = m_thread.m_response;
    m_error = m_thread.m_error;
    m_errorString = m_thread.m_errorString;
    return m_error == NoError;
}

int HartPort::requestTimeout() const
{
    return property("request_timeout").toInt();
}

int HartPort::responseTimeout() const
{
    return property("response_timeout").toInt();
}

void HartPort::setResponseTimeout(int ms)
{
    // A value below 1 restores the default instead of being refused.
    setProperty("response_timeout", ms < 1 ? DefaultResponseTimeout : ms);
}

int HartPort::byteTimeout() const
{
    return property("byte_timeout").toInt();
}

void HartPort::setByteTimeout(int ms)
{
    // A value from 1 to 34 is stored and returned as given, but PortThread::transaction() raises
    // it to its shortest byte gap of 35 ms.
    setProperty("byte_timeout", ms < 1 ? DefaultByteTimeout : ms);
}

bool HartPort::sendCommand(const QByteArray &address, quint8 command, const QByteArray &request,
                           QByteArray &reply, bool primaryMaster)
{
    HartCommand frame(nullptr, isIdentificationCommand(command) ? m_longPreambles : m_preambles,
                      address, command, request, primaryMaster);
    return sendCommand(frame, reply);
}

bool HartPort::sendCommand(int pollingAddress, quint8 command, const QByteArray &request,
                           QByteArray &reply, bool primaryMaster)
{
    // The address byte has room for 0..63 only; any other number would be
    // cut and reach another device.
    if (pollingAddress < 0 || pollingAddress > MaxPollingAddress) {
        // This path never reaches the overload that resets the secret length, so it is reset here;
        // otherwise it would mask data of the next command. The frames and logs are cleared too,
        // so that nothing of an earlier exchange passes for this one.
        m_secretDataLength = 0;
        startCommand();
        m_request.clear();
        m_response.clear();
        m_txLog.clear();
        m_rxLog.clear();
        m_error = AddressError;
        m_errorString = pollingAddressRangeText(pollingAddress);
        DQ_ERR << QStringLiteral("*** polling address %1 is out of range 0..%2")
                          .arg(pollingAddress)
                          .arg(MaxPollingAddress);
        return false;
    }
    // The range check above makes the cast to quint8 lossless.
    HartCommand frame(nullptr, command == 0 ? m_longPreambles : m_preambles, quint8(pollingAddress),
                      command, request, primaryMaster);
    return sendCommand(frame, reply);
}

bool HartPort::sendCommand(HartCommand &request, QByteArray &reply)
{
    DQ_INFO << "### SEND COMMAND: " << request.commandNumber();
    // Resets the secret length on every way out, failures included, so that it covers this one
    // command only.
    const auto forgetSecret = qScopeGuard([this] { m_secretDataLength = 0; });
    request.setSecretDataLength(m_secretDataLength);
    startCommand();
    m_request = request.ToByteArray();
    // On failure waitThreadAnswer() has already set m_error and m_errorString, so they are left as
    // they are.
    if (!sendRequest()) {
        DQ_INFO << "*** Send request error!";
        return false;
    }

    HartCommand answer;
    answer.setSecretDataLength(m_secretDataLength);
    if (!answer.fromByteArray(m_response, m_bFindStartOfMessage)) {
        // For the I/O thread this exchange succeeded, as bytes came and were framed, so it would
        // not suspect a late reply by itself. This call makes the next request treat the exchange
        // as failed. The same holds for a reply that does not answer the request.
        m_thread.drainBeforeNextRequest();
        m_error = ParseError;
        m_errorString = tr("The reply to command %1 could not be parsed: ").arg(int(request.commandNumber()))
                + answer.errorText();
        DQ_ERR << "*** Response command parsing error:";
        return false;
    }
    if (!request.checkAnswer(answer)) {
        m_thread.drainBeforeNextRequest();
        m_error = AnswerError;
        m_errorString = tr("Invalid command response: ") + request.errorText();
        DQ_ERR << "Command response check error:";
        return false;
    }
    const bool statusOk = answer.checkStatus();
    // Copied before the result is tested, so the status bytes and their texts are available after
    // a StatusError too. No drain is asked for in that case, because the matching reply has
    // arrived.
    m_statusText = answer.statusText();
    m_statusCode = answer.statusCode();
    if (!statusOk) {
        m_error = StatusError;
        m_errorString = answer.errorText();
        DQ_ERR << "Command STATUS check error:";
        return false;
    }
    reply = answer.commandData();

    const quint8 command = request.commandNumber();
    // The preambles counted in an identity reply become the count for later requests, but not
    // fewer than 5 here and not more than 20 after setLearnedPreambles(): 3 received gives 5, 24
    // gives 20.
    if (command == 0 || command == 11 || command == 73)
        setLearnedPreambles(qMax(DefaultPreambles, answer.preamblesLenght()));
    return true;
}

QString HartPort::pollingAddressRangeText(int pollingAddress)
{
    return tr("*** polling address %1 is out of range 0..%2").arg(pollingAddress).arg(MaxPollingAddress);
}

bool HartPort::sendZeroCommand(int pollingAddress, QByteArray &reply, bool primaryMaster)
{
    const bool ok = sendCommand(pollingAddress, 0, QByteArray(), reply, primaryMaster);
    if (ok) {
        DQ_INFO << "response len: " << reply.size();
    }
    return ok;
}

QString HartPort::buildLogString(const QString &direction)
{
    const bool tx = direction == QLatin1String("TX");
    const QString line = QStringLiteral("%1 %2 (%3 ms): ")
                                 .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")),
                                      direction)
                                 .arg(tx ? m_txMs : m_rxMs)
            + byteBufferToString(tx ? m_request : m_response);
    DQ_INFO << line;
    return line;
}

// Clears the outcome of the previous command but not its frames and logs, which the following
// transaction replaces.
void HartPort::startCommand()
{
    m_statusText.clear();
    m_statusCode.clear();
    m_error = NoError;
    m_errorString.clear();
}

// What the line teaches about the preamble count stays within what a
// device can sensibly ask for.
void HartPort::setLearnedPreambles(int count)
{
    m_preambles = qBound(MinPreambles, count, MaxPreambles);
}

bool HartPort::parseCommandZeroResponse(const QByteArray &data, QVariantMap &map)
{
    // The device ID takes bytes 9 to 11, so a usable record has at least 12 bytes. A shorter one
    // leaves the map untouched.
    if (data.size() <= 11) {
        m_error = AnswerError;
        m_errorString = tr("Invalid response length of command ZERO.");
        DQ_INFO << "Invalid response length of command ZERO." << byteBufferToString(data);
        return false;
    }

    DQ_INFO << "manufacturer code: " << byteToString(byteAt(data, 1));
    DQ_INFO << "device type code: " << byteToString(byteAt(data, 2));
    DQ_INFO << "preambule count: " << byteToString(byteAt(data, 3));
    DQ_INFO << "universal cmd version: " << byteToString(byteAt(data, 4));
    DQ_INFO << "specific cmd version: " << byteToString(byteAt(data, 5));
    DQ_INFO << "software version: " << byteToString(byteAt(data, 6));
    DQ_INFO << "hardware version: " << byteToString(byteAt(data, 7));
    DQ_INFO << "device flags: " << byteToString(byteAt(data, 8));
    DQ_INFO << "device ID " << byteToString(byteAt(data, 9)) << byteToString(byteAt(data, 10))
            << byteToString(byteAt(data, 11));

    const QByteArray deviceId = data.mid(9, 3);
    QByteArray address;
    // Bits 6 and 7 of the first address byte are the burst-mode and master bits, so only the low
    // six bits of the manufacturer code go into the address: 0xA6 gives 0x26. The map's
    // "manufacturer_code" keeps the whole byte.
    address.append(char(byteAt(data, 1) & HartFrame::AddressMask));
    address.append(char(byteAt(data, 2)));
    address.append(deviceId);

    map.insert(QStringLiteral("manufacturer_code"), int(byteAt(data, 1)));
    map.insert(QStringLiteral("device_type_code"), int(byteAt(data, 2)));
    map.insert(QStringLiteral("min_preambles_count"), int(byteAt(data, 3)));
    map.insert(QStringLiteral("expanded_device_type"), data.mid(1, 2));
    // Read as signed, so a byte of 0x80 or more turns negative and cannot raise the count. A
    // device's minimum only ever raises m_preambles here, up to MaxPreambles.
    const int minimumPreambles = qint8(byteAt(data, 3));
    if (minimumPreambles > m_preambles)
        setLearnedPreambles(minimumPreambles);
    // Holds the channel's own count for a 12-byte record; a longer record replaces it below with
    // its byte 12.
    map.insert(QStringLiteral("preambles_count"), m_preambles);

    map.insert(QStringLiteral("universal_cmd_version"), int(byteAt(data, 4)));
    map.insert(QStringLiteral("specific_cmd_version"), int(byteAt(data, 5)));
    map.insert(QStringLiteral("software_version"), int(byteAt(data, 6)));
    map.insert(QStringLiteral("hardware_version"), int(byteAt(data, 7)));
    map.insert(QStringLiteral("device_flags"), int(byteAt(data, 8)));
    map.insert(QStringLiteral("deviceID"), deviceId);
    map.insert(QStringLiteral("address"), address);
    DQ_INFO << "address <:" << byteBufferToString(address);

    QByteArray vendorId(2, '\0');
    if (data.size() > 12) {
        const int variables = byteAt(data, 13);
        // The high byte comes first: 0x01 0x02 gives 258.
        const int modifyCount = data.size() > 14 ? byteAt(data, 14) * 256 + byteAt(data, 15) : 0;
        const int extendedStatus = byteAt(data, 16);
        vendorId[0] = char(byteAt(data, 17));
        vendorId[1] = char(byteAt(data, 18));

        map.insert(QStringLiteral("preambles_count"), int(byteAt(data, 12)));
        map.insert(QStringLiteral("dev_variables_count"), variables);
        DQ_INFO << "Number of device variables:" << variables;
        map.insert(QStringLiteral("modify_count"), modifyCount);
        DQ_INFO << "$$$ modify_count:" << modifyCount;
        map.insert(QStringLiteral("extended_status"), extendedStatus);
        DQ_INFO << "extended_status:" << byteToString(quint8(extendedStatus));
        DQ_INFO << "vendorID:" << byteBufferToString(vendorId);
    }
    // Inserted for short records as well, then as two zero bytes, so the key is present after
    // every success.
    map.insert(QStringLiteral("vendorID"), vendorId);
    return true;
}

QByteArray HartPort::packAscii(const QString &text)
{
    DQ_CINFO("HartPort") << "ASCII to pack: " << byteBufferToString(text.toLatin1());
    // Text that is too long is refused whole, not cut. The empty result is the same as for an
    // empty text.
    if (text.size() > MaxPackedCharacters) {
        DQ_CINFO("HartPort") << "*** string is too long ( > 32)!";
        return QByteArray();
    }

    QByteArray packed;
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const qsizetype count = qMin<qsizetype>(4, text.size() - i);
        // Places the last group does not fill stay 0, so its unused bits are 0 too.
        quint8 c[4] = { 0, 0, 0, 0 };
        for (qsizetype k = 0; k < count; ++k)
            c[k] = packedCode(text.at(i + k));
        // Joins four 6-bit codes, the first in the highest bits. "ABCD" has the codes 1, 2, 3, 4
        // and gives 0x04 0x20 0xC4.
        const quint8 bytes[3] = {
            quint8((c[0] & 0x3F) << 2 | (c[1] & 0x30) >> 4),
            quint8((c[1] & 0x0F) << 4 | (c[2] & 0x3C) >> 2),
            quint8((c[2] & 0x03) << 6 | (c[3] & 0x3F)),
        };
        // Four characters fill three bytes; a shorter last group needs as
        // many bytes as it has characters.
        packed.append(reinterpret_cast<const char *>(bytes), count == 4 ? 3 : count);
    }
    DQ_CINFO("HartPort") << "result: " << byteBufferToString(packed);
    return packed;
}

QString HartPort::unpackAscii(const QByteArray &bytes)
{
    DQ_CINFO("HartPort") << "buffer to unpack: " << byteBufferToString(bytes);
    if (bytes.size() > MaxPackedBytes) {
        DQ_CINFO("HartPort") << "*** buffer is too long ( > 24)!";
        return QString();
    }

    // Trailing zero bytes are taken as padding; left in, they would unpack as '@' characters.
    qsizetype length = bytes.size();
    while (length > 0 && bytes.at(length - 1) == '\0')
        --length;

    QString text;
    for (qsizetype i = 0; i < length; i += 3) {
        const qsizetype count = qMin<qsizetype>(3, length - i);
        const quint8 b0 = quint8(bytes.at(i));
        const quint8 b1 = count > 1 ? quint8(bytes.at(i + 1)) : 0;
        const quint8 b2 = count > 2 ? quint8(bytes.at(i + 2)) : 0;
        // Reverses the packing: 0x04 0x20 0xC4 gives the codes 1, 2, 3, 4, which is "ABCD". Bytes
        // missing from a short last group count as 0.
        const quint8 codes[4] = {
            quint8(b0 >> 2),
            quint8((b0 & 0x03) << 4 | b1 >> 4),
            quint8((b1 & 0x0F) << 2 | b2 >> 6),
            quint8(b2 & 0x3F),
        };
        // Three bytes carry four characters; a shorter last group carries
        // as many characters as it has bytes.
        const qsizetype characters = count == 3 ? 4 : count;
        for (qsizetype k = 0; k < characters; ++k)
            text.append(unpackedChar(codes[k]));
    }
    // Trailing spaces are dropped as padding, while leading and inner ones stay.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    DQ_CINFO("HartPort") << "result: " << byteBufferToString(text.toLatin1());
    return text;
}
