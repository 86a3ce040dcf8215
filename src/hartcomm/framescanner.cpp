#include "hartcomm/framescanner.h"

namespace {

const quint8 PreambleByte = 0xFF;
const int MinPreambles = 2;
const quint8 FrameTypeMask = 0x07;
const quint8 BurstFrame = 0x01;
const quint8 RequestFrame = 0x02;
const quint8 ReplyFrame = 0x06;
const quint8 LongAddressBit = 0x80;
const quint8 BurstModeBit = 0x40;
const int ShortAddressLength = 1;
const int LongAddressLength = 5;

bool isDelimiter(quint8 byte)
{
    const quint8 type = byte & FrameTypeMask;
    return type == BurstFrame || type == RequestFrame || type == ReplyFrame;
}

int addressLength(quint8 delimiter)
{
    return (delimiter & LongAddressBit) ? LongAddressLength : ShortAddressLength;
}

int expansionLength(quint8 delimiter)
{
    return (delimiter >> 5) & 0x03;
}

} // namespace

bool FrameScanner::take(quint8 byte)
{
    switch (m_state) {
    case Header:
        takeHeaderByte(byte);
        return false;
    case Body:
        if (--m_bodyLeft > 0)
            return false;
        endFrame();
        return true;
    case OutsideFrame:
    case FrameEnd:
        break;
    }
    if (byte == PreambleByte) {
        ++m_preambles;
        m_state = OutsideFrame;
    } else if (m_preambles >= MinPreambles && isDelimiter(byte)) {
        beginFrame(byte);
    } else {
        m_preambles = 0;
        m_state = OutsideFrame;
    }
    return false;
}

void FrameScanner::beginFrame(quint8 delimiter)
{
    m_preambles = 0;
    m_header = QByteArray(1, char(delimiter));
    // The address, the expansion bytes, the command and the byte count.
    m_headerLength = 1 + addressLength(delimiter) + expansionLength(delimiter) + 2;
    m_state = Header;
}

void FrameScanner::takeHeaderByte(quint8 byte)
{
    m_header.append(char(byte));
    if (m_header.size() < m_headerLength)
        return;
    // The bytes the count gives, and the checksum.
    m_bodyLeft = byte + 1;
    m_state = Body;
}

void FrameScanner::endFrame()
{
    const int address = addressLength(quint8(m_header.at(0)));
    m_key = m_header.left(1 + address);
    m_key[1] = char(quint8(m_key.at(1)) & ~BurstModeBit);
    m_key.append(m_header.at(m_headerLength - 2));
    m_state = FrameEnd;
}

QByteArray FrameScanner::answerKey(const QByteArray &request)
{
    FrameScanner scanner;
    for (const char byte : request) {
        if (scanner.take(quint8(byte))) {
            QByteArray key = scanner.key();
            key[0] = char((quint8(key.at(0)) & ~FrameTypeMask) | ReplyFrame);
            return key;
        }
    }
    return QByteArray();
}
