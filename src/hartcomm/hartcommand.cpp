/*
 * Builds the request frames a master sends on a HART line, parses the replies and turns their
 * status bytes into text. One object can play either part: ItitCommand() fills the fields of a
 * request and ToByteArray() writes them out, while fromByteArray() overwrites the same fields from
 * received bytes, one state of ParseByte() at a time. Once a reply is parsed, checkAnswer(),
 * called on the request, tells whether the two belong together, and checkStatus(), called on the
 * reply, judges its status bytes. Failures leave their reason in m_errorText; warnings and device
 * conditions collect in m_statusText.
 */
#include "hartcomm/hartcommand.h"

#include "core/debugqt.h"
#include "core/utils.h"
#include "hartcomm/hartframe.h"

namespace {

using HartFrame::BurstModeBit;
using HartFrame::LongAddressLength;
using HartFrame::MasterBit;
using HartFrame::PreambleByte;
using HartFrame::StatusLength;

// The parser knows frames without expansion bytes only.
const quint8 ShortRequestDelimiter = HartFrame::delimiter(HartFrame::RequestKind, false);
const quint8 LongRequestDelimiter = HartFrame::delimiter(HartFrame::RequestKind, true);
const quint8 ShortReplyDelimiter = HartFrame::delimiter(HartFrame::ReplyKind, false);
const quint8 LongReplyDelimiter = HartFrame::delimiter(HartFrame::ReplyKind, true);

// Clearing the long-address bit lets one comparison cover both reply delimiters, the short and the
// long one. Request delimiters don't match.
bool isReplyDelimiter(quint8 byte)
{
    return (byte & ~HartFrame::LongAddressBit) == ShortReplyDelimiter;
}

// The text of a command response code in the reply to a command, and
// whether the code is only a warning. Null for a code that has no meaning
// for that command: it is named by its number then.
struct ResponseCode
{
    // Text and warning together give four outcomes in checkCommandResponse(): text alone is an
    // error, text with warning a named warning, neither an unknown error, and warning without text
    // a warning shown by its number.
    const char *text = nullptr;
    bool warning = false;
    // What the log gets in place of the text, when set; the user still sees the text.
    const char *trace = nullptr;
};

// The commands that write the range: its limits (35), or one limit from
// the present value (36, 37).
bool isRangeCommand(quint8 command)
{
    return command == 35 || command == 36 || command == 37;
}

// Codes 8 to 15 and 29 mean what each command makes of them; a command
// keeps the meaning of its own and gets no other command's. The other codes
// mean the same for every command.
ResponseCode responseCode(quint8 code, quint8 command)
{
    // QT_TRANSLATE_NOOP only marks a text for translation and leaves the literal as it is; tr()
    // looks it up when the code is reported. A result that doesn't say true after its text is an
    // error.
    switch (code) {
    case 2:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** wrong choice") };
    case 3:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** last parameter too large") };
    case 4:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** last parameter too small") };
    case 5:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** too few data bytes have been received") };
    case 6:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** command not executed") };
    case 7:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** write protection mode set") };
    case 8:
        if (command == 48)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** update in progress"), true };
        if (command == 138 || command == 148)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** linearization point not used"), true };
        if (command == 141)
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** temperature is different from previous value at this point"),
                     true };
        // Code 8 of any other command is taken for the input signal error
        // of the maker's instruments.
        return { QT_TRANSLATE_NOOP("HartCommand", "*** incorrect input signal type selected") };
    // Codes 9, 10 and 12 end in a general text for commands not listed, while 11 and 13 return an
    // empty result. Code 11 in a reply to command 35 is thus a range error, but in a reply to
    // command 1 an unknown error code.
    case 9:
        if (command == 35)
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** the lower range limit greater of maximum allowable value") };
        if (command == 36 || command == 37)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** PV value is greater of upper range limit") };
        if (command == 38)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** mismatch counter configuration change") };
        if (command == 45 || command == 46)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** incorrect fixed current value") };
        if (command == 133)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** number of decimal places is too large") };
        return { QT_TRANSLATE_NOOP("HartCommand", "*** value set is too large") };
    case 10:
        if (command == 35)
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** the lower range limit less of minimum  allowable value") };
        if (command == 36 || command == 37)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** PV value is less of lower range limit") };
        return { QT_TRANSLATE_NOOP("HartCommand", "*** value set is too small") };
    case 11:
        if (command == 35)
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** the upper range limit greater of maximum allowable value") };
        if (command == 40 || command == 45 || command == 46)
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** current output off - device in multidrop mode") };
        return {};
    case 12:
        if (command == 6)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** current output mode incorrect selection") };
        if (command == 35)
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** the upper range value less of minimum  allowable value") };
        if (command == 192)
            return { QT_TRANSLATE_NOOP("HartCommand", "*** saved factory settings are missing") };
        // The log gets its own wording here, through the third member.
        return { QT_TRANSLATE_NOOP("HartCommand", "*** unrecognized error 12"), false, "***  Error 12" };
    case 13:
        if (command == 35)
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** upper and lower conversion limits are out of permissible values") };
        return {};
    case 14:
        // A warning for every command: the device acted on the request.
        if (isRangeCommand(command))
            return { QT_TRANSLATE_NOOP("HartCommand",
                                       "*** the minimum range is too small - impaired accuracy"),
                     true };
        // No text but still a warning: the reply to command 1 with code 14 is reported by number
        // and checkStatus() still succeeds.
        return { nullptr, true };
    case 16:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** restricted access") };
    case 18:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** invalid unit code") };
    case 29:
        if (isRangeCommand(command))
            return { QT_TRANSLATE_NOOP("HartCommand", "*** invalid range") };
        return {};
    case 32:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** device is busy") };
    case 64:
        return { QT_TRANSLATE_NOOP("HartCommand", "*** command not implemented") };
    default:
        return {};
    }
}

// One row of a table that turns a status byte into messages. Bits are tested one by one, so a byte
// with several bits set gives several messages, in the order of the table.
struct StatusBit
{
    quint8 bit;
    const char *text;
    // Used for the field device bits only; communication errors are logged as errors whatever
    // stands here.
    quint32 traceLevel;
};

// Communication errors reported by the device (first status byte with bit 7).
const StatusBit communicationErrors[] = {
    { 0x40, QT_TRANSLATE_NOOP("HartCommand", "*** parity error"), DebugQt::Error },
    { 0x20, QT_TRANSLATE_NOOP("HartCommand", "*** speed overflow error"), DebugQt::Error },
    { 0x10, QT_TRANSLATE_NOOP("HartCommand", "*** synchronization (frame) error"), DebugQt::Error },
    { 0x08, QT_TRANSLATE_NOOP("HartCommand", "*** checksum error"), DebugQt::Error },
    { 0x02, QT_TRANSLATE_NOOP("HartCommand", "*** receive buffer overflow error"), DebugQt::Error },
};

// Field device status bits (second status byte), from bit 7 down.
const StatusBit fieldDeviceStatus[] = {
    { 0x80, QT_TRANSLATE_NOOP("HartCommand", "*** Field device malfunction"), DebugQt::Error },
    { 0x40, QT_TRANSLATE_NOOP("HartCommand", "*** Configuration changed"), DebugQt::Info },
    { 0x20, QT_TRANSLATE_NOOP("HartCommand", "*** Cold start"), DebugQt::Warning },
    { 0x10, QT_TRANSLATE_NOOP("HartCommand", "*** More status available"), DebugQt::Warning },
    { 0x08, QT_TRANSLATE_NOOP("HartCommand", "*** Analogue output fixed"), DebugQt::Info },
    { 0x04, QT_TRANSLATE_NOOP("HartCommand", "*** Analogue output out of limits"), DebugQt::Warning },
    { 0x02, QT_TRANSLATE_NOOP("HartCommand", "*** Non-primary variable out of limits"), DebugQt::Warning },
    { 0x01, QT_TRANSLATE_NOOP("HartCommand", "*** Primary variable out of limits"), DebugQt::Warning },
};

} // namespace

// Without arguments the object is a request for command 0 to polling address 0, with five
// preambles, no data and the primary master's bit. It can be sent as it is or serve as the target
// of fromByteArray(), which replaces these values.
HartCommand::HartCommand(QObject *parent)
    : QObject(parent)
{
    ItitCommand(5, QByteArray(1, '\0'), 0, QByteArray(), true);
}

// The length of the address picks the frame format: LongAddressLength bytes or more give a long
// frame, anything shorter a short one.
HartCommand::HartCommand(QObject *parent, int preambles, const QByteArray &address, quint8 command,
                         const QByteArray &data, bool primaryMaster)
    : QObject(parent)
{
    ItitCommand(preambles, address, command, data, primaryMaster);
}

// A polling address is one byte, so this constructor makes a short frame.
HartCommand::HartCommand(QObject *parent, int preambles, quint8 pollingAddress, quint8 command,
                         const QByteArray &data, bool primaryMaster)
    : QObject(parent)
{
    ItitCommand(preambles, QByteArray(1, char(pollingAddress)), command, data, primaryMaster);
}

HartCommand::~HartCommand()
{
    DQ_INFO << "~HartCommand";
}

// Brings any address into one of the two lengths a frame can have, sets its flag bits and then
// derives the delimiter from the final length. The steps depend on this order: the first byte is
// read only once the address can't be empty, and the delimiter must match the address that is
// really sent.
void HartCommand::ItitCommand(int preambles, const QByteArray &address, quint8 command,
                              const QByteArray &data, bool primaryMaster)
{
    m_hasTrash = false;
    m_bFindStartOfMessage = false;
    m_nPreambleLength = preambles;
    m_commandNumber = command;

    m_address = address;
    // A length between the two valid ones can't be framed, so only the first byte is kept: an
    // address of three bytes ends up as a short one.
    if (m_address.size() > 1 && m_address.size() < LongAddressLength)
        m_address.truncate(1);
    if (m_address.isEmpty())
        m_address = QByteArray(1, '\0');
    quint8 first = quint8(m_address.at(0));
    // The master bit follows primaryMaster whatever the caller's address holds, and the burst bit
    // is cleared. checkAnswer() relies on the latter: it strips the burst bit from the reply only,
    // and compares the result with this address.
    first = primaryMaster ? (first | MasterBit) : (first & ~MasterBit);
    first &= ~BurstModeBit;
    m_address[0] = char(first);
    if (m_address.size() > LongAddressLength)
        m_address.truncate(LongAddressLength);

    m_cmdData = data;
    m_statusCode.clear();
    m_startDelimiter = m_address.size() == LongAddressLength ? LongRequestDelimiter
                                                            : ShortRequestDelimiter;
}

// BuildByteArray() leaves a zero in the place of the checksum, and the sum is taken over
// everything before it, so the last byte can be filled in afterwards.
QByteArray HartCommand::ToByteArray() const
{
    QByteArray frame = BuildByteArray();
    frame[frame.size() - 1] = char(calculateChecksum(frame));
    return frame;
}

// Lays out the fields in the order of the line: preambles, delimiter, address, command, byte
// count, status, data, checksum. A request has no status bytes, so the same code serves for both
// directions. IsChecksumCorrect() uses it too, so a change of layout here must be matched in the
// Parse methods.
QByteArray HartCommand::BuildByteArray() const
{
    QByteArray frame;
    // The 4 stands for the delimiter, the command, the byte count and the checksum.
    frame.reserve(qMax(0, m_nPreambleLength) + 4 + m_address.size() + m_statusCode.size()
                  + m_cmdData.size());
    frame.append(qMax(0, m_nPreambleLength), char(PreambleByte));
    frame.append(char(m_startDelimiter));
    frame.append(m_address);
    frame.append(char(m_commandNumber));
    // The byte count covers the status bytes as well as the data: two status bytes and five of
    // data give 7, which ParseDataLength() splits up again.
    frame.append(char((m_cmdData.size() + m_statusCode.size()) & 0xFF));
    frame.append(m_statusCode);
    frame.append(m_cmdData);
    frame.append('\0');
    return frame;
}

// XOR of all bytes from the delimiter up to, but without, the last one; the bytes 02 80 00 00 give
// 82, for instance. The start is found by m_nPreambleLength, so the frame must have been built
// with that same number of preambles.
quint8 HartCommand::calculateChecksum(const QByteArray &frame) const
{
    quint8 checksum = 0;
    for (qsizetype i = qMax(0, m_nPreambleLength); i < frame.size() - 1; ++i)
        checksum ^= quint8(frame.at(i));
    DQ_INFO << byteToString(checksum);
    return checksum;
}

// Rebuilds the frame from the parsed fields and sums that, as the received bytes aren't kept.
// Every field must therefore still hold exactly what came in; clearing the burst bit of the
// address while parsing, say, would make good frames fail here.
bool HartCommand::IsChecksumCorrect(quint8 checksum) const
{
    DQ_INFO << byteToString(checksum);
    return checksum == calculateChecksum(BuildByteArray());
}

// Read from the first address byte; 0 for a short address, which carries no such identification.
quint8 HartCommand::manufacturerID() const
{
    return m_address.size() == LongAddressLength ? quint8(m_address.at(0)) : 0;
}

quint8 HartCommand::manufacturerDeviceTypeCode() const
{
    return m_address.size() == LongAddressLength ? quint8(m_address.at(1)) : 0;
}

// The three bytes after the first two of a long address; empty for a short one.
QByteArray HartCommand::deviceID() const
{
    return m_address.size() == LongAddressLength ? m_address.mid(2, 3) : QByteArray();
}

// Writes the bytes as text for the log, with the first secretDataLength data bytes of the frame as
// "**". It searches the raw bytes for the frame itself, so it can be used before anything has been
// parsed. A length of 0 or less masks nothing.
QString HartCommand::traceText(const QByteArray &bytes, int secretDataLength)
{
    if (secretDataLength <= 0)
        return byteBufferToString(bytes);

    qsizetype dataStart = bytes.size();
    int preambles = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 byte = quint8(bytes.at(i));
        if (byte == PreambleByte) {
            ++preambles;
            continue;
        }
        const quint8 delimiter = byte & ~HartFrame::LongAddressBit;
        if (preambles >= HartFrame::MinPreambles
            && (delimiter == ShortRequestDelimiter || delimiter == ShortReplyDelimiter)) {
            const int statusLength = delimiter == ShortReplyDelimiter ? StatusLength : 0;
            // Two more bytes, the command and the byte count, lie between the command's place and
            // the status or data. In a short reply after five preambles the delimiter is at 5, the
            // command at 7, the status at 9 and 10, and the data begins at 11.
            dataStart = i + HartFrame::commandIndex(byte) + 2 + statusLength;
            break;
        }
        // Any other byte breaks the run, so a delimiter counts only directly after enough
        // preambles.
        preambles = 0;
    }
    // Without a frame to be found, nothing of the bytes is shown.
    if (dataStart >= bytes.size())
        dataStart = 0;

    QStringList text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool secret = i >= dataStart && i < dataStart + secretDataLength;
        text << (secret ? QStringLiteral("**") : byteToString(quint8(bytes.at(i))));
    }
    return text.join(QLatin1Char(' '));
}

// The counterpart of traceText() while parsing: it decides by the state and m_currentIndex whether
// the byte is secret. It must be called before ParseData() advances the index, or the mask shifts
// by one byte.
QString HartCommand::tracedByte(quint8 byte) const
{
    const int dataIndex = m_currentIndex - StatusLength;
    if (m_currentParseState == Data && dataIndex >= 0 && dataIndex < m_secretDataLength)
        return QStringLiteral("**");
    return byteToString(byte);
}

void HartCommand::Reset()
{
    m_currentParseState = NotInCommand;
    m_currentIndex = 0;
}

// Parses a whole reply into this object. Leading noise is skipped, and true means that a frame
// with a right checksum was found. After a failure the fields may already hold parts of the bytes,
// so only the result tells whether they can be used.
bool HartCommand::fromByteArray(const QByteArray &bytes, bool findStartOfMessage)
{
    DQ_INFO << traceText(bytes, m_secretDataLength);
    // Nine bytes are the least that a reply with status can have: two preambles, delimiter, short
    // address, command, byte count, two status bytes and the checksum.
    if (bytes.size() <= 8) {
        DQ_ERR << "*** Message too short to parse:" << bytes.size() << "bytes";
        m_errorText = tr("*** Message too short to parse: %n bytes", nullptr, int(bytes.size()));
        return false;
    }

    // Clears what an earlier parse left, above all m_hasTrash, which would make the search for the
    // delimiter stricter than these bytes call for.
    m_startDelimiter = 0;
    m_hasTrash = false;
    m_bFindStartOfMessage = findStartOfMessage;
    Reset();

    for (const char byte : bytes) {
        if (!ParseByte(quint8(byte))) {
            DQ_ERR << "*** ERROR on step " << m_currentParseState;
            return false;
        }
    }
    if (m_currentParseState == Complete) {
        DQ_INFO << "*** SUCCESS *** ";
        return true;
    }
    DQ_ERR << "*** Incorrect start or end of message!";
    // In these two states no delimiter has been accepted yet; in the others a frame had begun and
    // the bytes ran out inside it.
    if (m_currentParseState == NotInCommand || m_currentParseState == Preamble)
        m_errorText = tr("*** Start of message not found!");
    else
        m_errorText = tr("*** Unexpected end of message!");
    return false;
}

// Hands the byte to the step for the current state. False ends the parse for good; true means go
// on, also when a byte was merely skipped as noise.
bool HartCommand::ParseByte(quint8 byte)
{
    DQ_INFO << "step:" << m_currentParseState << " byte: " << tracedByte(byte);
    switch (m_currentParseState) {
    case NotInCommand:
        if (byte == PreambleByte) {
            m_currentParseState = Preamble;
            return ParsePreamble(byte);
        }
        DQ_WARN << "*** Unexpected start of message: " << byteToString(byte);
        // From here on a delimiter must be that of a reply, however many preambles come before it;
        // see ParsePreamble().
        m_hasTrash = true;
        return true;
    case Preamble:
        return ParsePreamble(byte);
    case StartDelimiter:
        return ParseStartDelimiter(byte);
    case Address:
        return ParseAddress(byte);
    case Command:
        return ParseCommand(byte);
    case DataLength:
        return ParseDataLength(byte);
    case Data:
        return ParseData(byte);
    case Checksum:
        return ParseChecksum(byte);
    case Complete:
        // What follows a complete frame is ignored, so trailing bytes don't spoil it.
        return true;
    }
    return false;
}

// Counts preambles until another byte comes, then decides whether that byte may be a delimiter.
// One preamble or none is too few; two to four need a reply delimiter; with five or more any byte
// passes, unless noise came before or findStartOfMessage was asked for.
bool HartCommand::ParsePreamble(quint8 byte)
{
    DQ_INFO << byteToString(byte);
    // The index is read before it is raised, so at the first other byte it equals the number of
    // preambles: after three of them count is 3.
    const int count = m_currentIndex++;
    if (byte == PreambleByte)
        return true;

    // Kept because calculateChecksum() skips this many bytes of the rebuilt frame. A refused run
    // sets it too, but the next run overwrites it.
    m_nPreambleLength = count;
    m_currentIndex = 0;
    bool accept = false;
    if (count <= 1) {
        DQ_ERR << "*** Too few preambles have been received";
    } else if (count <= 4 && !isReplyDelimiter(byte)) {
        DQ_ERR << "*** Too few preambles & invalid delimiter have been received";
    } else if (m_hasTrash || m_bFindStartOfMessage) {
        accept = isReplyDelimiter(byte);
        if (!accept) {
            DQ_ERR << "*** Preambles:" << count << " but invalid delimiter: " << byteToString(byte);
        }
    } else {
        accept = true;
    }

    if (!accept) {
        // A refused run is noise, not an error: the search starts again with the next byte. The
        // byte that ended the run can be dropped, since it is no preamble and so can't begin a new
        // one.
        m_currentParseState = NotInCommand;
        m_currentIndex = 0;
        m_hasTrash = true;
        return true;
    }
    m_currentParseState = StartDelimiter;
    // The same byte goes through ParseByte() once more, now as the delimiter; without this it
    // would be lost and the address would be read from the wrong place.
    return ParseByte(byte);
}

// Accepts reply delimiters only. Another byte gets here after five or more preambles without
// noise, and then fails the parse with a message instead of being skipped.
bool HartCommand::ParseStartDelimiter(quint8 byte)
{
    DQ_INFO << byteToString(byte);
    if (byte == ShortReplyDelimiter) {
        m_address = QByteArray(1, '\0');
        // The address gets its final size here, as ParseAddress() stops when the index reaches
        // that size.
        m_addressType = Short;
    } else if (byte == LongReplyDelimiter) {
        m_address = QByteArray(LongAddressLength, '\0');
        m_addressType = Long;
    } else {
        DQ_ERR << "*** Invalid delimiter: " << byteToString(byte);
        m_errorText = tr("*** Invalid delimiter: %1").arg(byteToString(byte));
        return false;
    }
    m_startDelimiter = byte;
    m_currentParseState = Address;
    m_currentIndex = 0;
    return true;
}

bool HartCommand::ParseAddress(quint8 byte)
{
    DQ_INFO << byteToString(byte);
    // The byte is stored as received, burst and master bits included; both the checksum and
    // checkAnswer() need them.
    m_address[m_currentIndex++] = char(byte);
    if (m_currentIndex == m_address.size()) {
        m_currentParseState = Command;
        m_currentIndex = 0;
    }
    return true;
}

bool HartCommand::ParseCommand(quint8 byte)
{
    DQ_INFO << byteToString(byte);
    m_commandNumber = byte;
    m_currentParseState = DataLength;
    m_currentIndex = 0;
    return true;
}

bool HartCommand::ParseDataLength(quint8 byte)
{
    DQ_INFO << byteToString(byte) << "- " << byte;
    // A reply carries both status bytes or none, so a count of 1 can't be right.
    if (byte == 1) {
        DQ_ERR << "*** Invalid dataLength (=1) ! ";
        m_errorText = tr("*** Invalid dataLength (=1)");
        return false;
    }
    // A count of 7 makes room for two status bytes and five data bytes, and a count of 2 leaves
    // the data empty. With a count of 0 the Data state is passed over, because ParseData()
    // compares its index only after storing a byte and would never find an empty field full.
    if (byte >= StatusLength) {
        m_statusCode = QByteArray(StatusLength, '\0');
        m_cmdData = QByteArray(byte - StatusLength, '\0');
        m_currentParseState = Data;
    } else {
        m_statusCode.clear();
        m_cmdData.clear();
        m_currentParseState = Checksum;
    }
    m_currentIndex = 0;
    return true;
}

// One index runs over status and data together. With a count of 7, indexes 0 and 1 go to the
// status and 2 to 6 to the data; after the last byte the index is 7, the sum of both sizes, and
// the checksum is next.
bool HartCommand::ParseData(quint8 byte)
{
    if (m_currentIndex < StatusLength) {
        DQ_INFO << " # status [" << m_currentIndex << "]:" << byteToString(byte);
        m_statusCode[m_currentIndex] = char(byte);
    } else {
        DQ_INFO << " # data [" << m_currentIndex << "]:" << tracedByte(byte);
        m_cmdData[m_currentIndex - StatusLength] = char(byte);
    }
    ++m_currentIndex;
    if (m_currentIndex == m_statusCode.size() + m_cmdData.size())
        m_currentParseState = Checksum;
    return true;
}

bool HartCommand::ParseChecksum(quint8 byte)
{
    DQ_INFO << byteToString(byte);
    m_currentIndex = 0;
    if (IsChecksumCorrect(byte)) {
        m_currentParseState = Complete;
        return true;
    }
    DQ_ERR << "*** Checksum is wrong!";
    m_errorText = tr("*** Checksum is wrong!");
    // Data that failed the checksum must not be read as values. The other fields stay as they were
    // received.
    m_cmdData.clear();
    return false;
}

// Called on the request. Delimiter, command number and address are compared in this order, and the
// first mismatch is put into the m_errorText of the request, not of the reply.
bool HartCommand::checkAnswer(const HartCommand &reply)
{
    DQ_INFO << "\n### send - " << traceText(ToByteArray(), m_secretDataLength);
    DQ_INFO << "\n### recv - " << traceText(reply.ToByteArray(), m_secretDataLength);

    // Both must use the same address length, so a long reply to a short request is refused even if
    // the command agrees.
    const bool pair = (m_startDelimiter == ShortRequestDelimiter
                       && reply.m_startDelimiter == ShortReplyDelimiter)
            || (m_startDelimiter == LongRequestDelimiter
                && reply.m_startDelimiter == LongReplyDelimiter);
    if (!pair) {
        // The text is made twice: untranslated for the log and translated for the user.
        const QString text = QStringLiteral("*** start delimiter check error:  %1 / %2")
                                     .arg(byteToString(m_startDelimiter), byteToString(reply.m_startDelimiter));
        DQ_ERR << text;
        m_errorText = tr("*** start delimiter check error:  %1 / %2")
                              .arg(byteToString(m_startDelimiter), byteToString(reply.m_startDelimiter));
        return false;
    }

    if (m_commandNumber != reply.m_commandNumber) {
        const QString text = QStringLiteral("*** command number check error:  %1 / %2")
                                     .arg(m_commandNumber)
                                     .arg(reply.m_commandNumber);
        DQ_ERR << text;
        m_errorText = tr("*** command number check error:  %1 / %2")
                              .arg(m_commandNumber)
                              .arg(reply.m_commandNumber);
        return false;
    }

    // The master bit is part of the comparison, so a reply meant for the other master doesn't
    // match.
    if (m_address == reply.m_address) {
        DQ_INFO << "success";
        return true;
    }
    // A device in burst mode sets a bit in the address that the request never carries. Only that
    // bit is forgiven, on a copy, and the rest must still agree.
    if (m_address.size() == reply.m_address.size()
        && (quint8(reply.m_address.at(0)) & BurstModeBit)) {
        DQ_INFO << "### BURST MODE";
        QByteArray address = reply.m_address;
        address[0] = char(quint8(address.at(0)) & ~BurstModeBit);
        if (m_address == address) {
            DQ_INFO << "success ### BURST MODE";
            return true;
        }
    }
    const QString addresses = QStringLiteral("%1 / %2").arg(
            byteBufferToString(m_address).remove(QLatin1Char(' ')),
            byteBufferToString(reply.m_address).remove(QLatin1Char(' ')));
    DQ_ERR << QStringLiteral("*** address check error: %1").arg(addresses);
    m_errorText = tr("*** address check error: %1").arg(addresses);
    return false;
}

// Judges the two status bytes of a parsed reply. False means a communication error or a command
// error; warnings and the device's own conditions only add to m_statusText.
bool HartCommand::checkStatus()
{
    m_statusText.clear();
    DQ_INFO << byteBufferToString(m_statusCode);
    // A missing status byte counts as 0, so a reply without status passes.
    const quint8 responseCode = m_statusCode.size() > 0 ? quint8(m_statusCode.at(0)) : 0;
    const quint8 deviceStatus = m_statusCode.size() > 1 ? quint8(m_statusCode.at(1)) : 0;
    if (responseCode == 0 && deviceStatus == 0)
        return true;

    // Bit 7 turns the other bits from a response code into error flags: C8 hex is a parity error
    // plus a checksum error. The second byte isn't looked at then.
    if (responseCode & 0x80) {
        DQ_ERR << "Communication error: ";
        m_errorText = tr("Communication error:") + QLatin1Char(' ');
        for (const StatusBit &error : communicationErrors) {
            if (responseCode & error.bit) {
                DQ_ERR << error.text;
                m_errorText += tr(error.text);
            }
        }
        return false;
    }

    DQ_INFO << "### Check command=" << m_commandNumber << " status!";
    bool success = true;
    if (responseCode != 0) {
        DQ_ERR << "Command error (error code: " << responseCode << ")";
        // This starts the message anew, and checkCommandResponse() appends to it, so it has to
        // come before the call.
        m_errorText = tr("Command error (error code %1): ").arg(responseCode);
        success = checkCommandResponse(responseCode);
    }
    // A warning or an error code must not hide what the device says about
    // itself, so its status byte is decoded in every case.
    checkFieldDeviceStatus(deviceStatus);
    return success;
}

// Looks the code up for this command and reports it: warnings go to m_statusText and give true,
// errors are appended to m_errorText and give false.
bool HartCommand::checkCommandResponse(quint8 code)
{
    const ResponseCode response = responseCode(code, m_commandNumber);
    if (!response.text && response.warning) {
        DQ_WARN << QStringLiteral("*** warning code: %1 hex: %2").arg(code).arg(byteToString(code));
        m_statusText << tr("*** warning code: %1 hex: %2").arg(code).arg(byteToString(code));
        return true;
    }
    if (!response.text) {
        const QString text = QStringLiteral("*** unknown error code: %1 hex: %2")
                                     .arg(code)
                                     .arg(byteToString(code));
        DQ_ERR << text;
        m_errorText += tr("*** unknown error code: %1 hex: %2").arg(code).arg(byteToString(code));
        return false;
    }
    if (response.warning) {
        DQ_WARN << response.text;
        m_statusText << tr(response.text);
        return true;
    }
    DQ_ERR << (response.trace ? response.trace : response.text);
    m_errorText += tr(response.text);
    return false;
}

// Adds a text for each bit that is set, after any warning already in m_statusText. A status of 48
// hex, for example, gives "Configuration changed" and "Analogue output fixed". It has no say in
// the result of checkStatus(), not even for a malfunction.
void HartCommand::checkFieldDeviceStatus(quint8 status)
{
    DQ_INFO << "### Check second byte...";
    for (const StatusBit &bit : fieldDeviceStatus) {
        if (status & bit.bit) {
            DQ_TRACE(bit.traceLevel) << bit.text;
            m_statusText << tr(bit.text);
        }
    }
}
