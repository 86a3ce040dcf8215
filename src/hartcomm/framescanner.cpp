/*
 * Finds HART frames in a byte stream by following every possible beginning at once, since
 * preambles and a delimiter can also turn up by chance inside another frame. Bytes must come one
 * by one and in order through take: it moves each open candidate on, drops those whose checksum
 * fails, records those that end whole, and then looks for a new beginning. Positions are byte
 * counts since the last restart, and the queries compare them to tell a frame still coming in from
 * one already finished.
 */
#include "hartcomm/framescanner.h"

#include "hartcomm/hartframe.h"

#include <algorithm>

using HartFrame::addressLength;
using HartFrame::commandIndex;

void FrameScanner::restart()
{
    // Whether a burst frame was heard outlives the reset; everything else starts afresh, positions
    // included.
    const bool burstHeard = m_burstHeard;
    *this = FrameScanner();
    m_burstHeard = burstHeard;
}

bool FrameScanner::take(quint8 byte)
{
    bool ended = false;
    // Backwards, because removeAt shifts the later entries, which have already been visited.
    for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
        const Progress progress = advance(m_open[i], byte);
        if (progress == Going)
            continue;
        if (progress == Whole) {
            // The first frame to end at this byte clears the earlier results; others that end at
            // the same byte are added beside it.
            if (!ended)
                m_ended.clear();
            ended = true;
            const PossibleFrame &frame = m_open.at(i);
            m_ended.append({ keyOf(frame.header, frame.headerLength), frame.start, frame.delimiterAt });
            // One past the checksum, as this byte is not yet counted in m_taken.
            m_wholeEnd = m_taken + 1;
            if (HartFrame::kind(quint8(frame.header.at(0))) == HartFrame::BurstKind)
                m_burstHeard = true;
        }
        m_open.removeAt(i);
    }
    m_atFrameEnd = ended;
    // Comes after the loop: a candidate opened here already has this byte as its delimiter and
    // must not be given it twice. The count goes up last, so that m_taken is still this byte's own
    // position.
    followPreambles(byte);
    ++m_taken;
    return ended;
}

bool FrameScanner::atReplyEnd() const
{
    return m_atFrameEnd && HartFrame::kind(quint8(key().at(0))) == HartFrame::ReplyKind;
}

void FrameScanner::lineFellQuiet()
{
    // Silence breaks off unfinished frames, but positions run on and the frames already recorded
    // stay.
    m_open.clear();
    m_preambles = 0;
}

// A byte may also go on a preamble run, or, after two preambles, begin a
// possible frame.
void FrameScanner::followPreambles(quint8 byte)
{
    if (byte == HartFrame::PreambleByte) {
        if (m_preambles++ == 0)
            m_runStart = m_taken;
        return;
    }
    // For FF FF FF 82 from position 0, the frame starts at 0 and its delimiter is at 3.
    if (m_preambles >= HartFrame::MinPreambles && HartFrame::isDelimiter(byte)) {
        PossibleFrame frame;
        frame.start = m_runStart;
        frame.delimiterAt = m_taken;
        frame.header = QByteArray(1, char(byte));
        // The address, the expansion bytes, the command and the byte count.
        frame.headerLength = commandIndex(byte) + 2;
        // The checksum is the XOR from the delimiter to the last body byte, without the preambles:
        // 02 80 00 00 gives 82.
        frame.checksum = byte;
        m_open.append(frame);
    }
    m_preambles = 0;
}

FrameScanner::Progress FrameScanner::advance(PossibleFrame &frame, quint8 byte)
{
    if (frame.header.size() < frame.headerLength) {
        frame.header.append(char(byte));
        frame.checksum ^= byte;
        // The last header byte is the count of the bytes before the checksum.
        if (frame.header.size() == frame.headerLength)
            frame.bodyLeft = byte;
        return Going;
    }
    // With a byte count of 0 this step is skipped and the byte after the header is taken as the
    // checksum.
    if (frame.bodyLeft > 0) {
        --frame.bodyLeft;
        frame.checksum ^= byte;
        return Going;
    }
    return byte == frame.checksum ? Whole : Broken;
}

QByteArray FrameScanner::keyOf(const QByteArray &header, qsizetype headerLength)
{
    const int address = addressLength(quint8(header.at(0)));
    // The key is delimiter, address and command; expansion bytes are left out. The burst-mode bit
    // is cleared because it may differ between frames of the same device.
    QByteArray key = header.left(1 + address);
    key[1] = char(quint8(key.at(1)) & ~HartFrame::BurstModeBit);
    key.append(header.at(headerLength - 2));
    return key;
}

qint64 FrameScanner::openFrom() const
{
    // The earliest byte that an unfinished frame or preamble run still needs; with neither, the
    // position of the next byte.
    qint64 from = m_preambles > 0 ? m_runStart : m_taken;
    for (const PossibleFrame &frame : m_open)
        from = std::min(from, frame.start);
    return from;
}

bool FrameScanner::hasOpenFrame(const QByteArray &key, qint64 from) const
{
    return std::any_of(m_open.cbegin(), m_open.cend(), [&key, from](const PossibleFrame &frame) {
        return frame.delimiterAt >= from && agrees(frame, key);
    });
}

bool FrameScanner::frameInProgress() const
{
    // A checksum of FF also counts as a preamble. At position 20 it sets the run start to 20,
    // while the whole end and m_taken are both 21, so the finished frame is not taken for a new
    // one.
    if (m_preambles > 0 && m_taken > std::max(m_runStart, m_wholeEnd))
        return true;
    // A candidate whose delimiter lies before the last whole frame's end began inside that frame
    // and does not count.
    return std::any_of(m_open.cbegin(), m_open.cend(),
                       [this](const PossibleFrame &frame) { return frame.delimiterAt >= m_wholeEnd; });
}

bool FrameScanner::inOtherFrame(const QList<QByteArray> &keys) const
{
    // A preamble run may still become any frame, so it is not yet another's. With no keys given,
    // any frame past its preambles is.
    if (m_preambles > 0 || !frameInProgress())
        return false;
    return std::none_of(keys.cbegin(), keys.cend(), [this](const QByteArray &key) { return hasOpenFrame(key); });
}

bool FrameScanner::mayBecome(const QByteArray &key, qint64 from) const
{
    return m_preambles > 0 || hasOpenFrame(key, from);
}

qint64 FrameScanner::foreignFrameFrom(const QByteArray &key, qint64 from) const
{
    qint64 start = m_taken;
    for (const PossibleFrame &frame : m_open) {
        // An agreeing frame whose delimiter came before from counts as foreign too; m_taken comes
        // back when there is none.
        if (frame.delimiterAt < from || !agrees(frame, key))
            start = std::min(start, frame.start);
    }
    return start;
}

// The header bytes that have come agree with the key: a delimiter that tells
// the address length, the address bytes so far (the first without its
// burst-mode bit) and, once it has come, the command.
bool FrameScanner::agrees(const PossibleFrame &frame, const QByteArray &key)
{
    if (key.isEmpty() || frame.header.at(0) != key.at(0))
        return false;
    const quint8 delimiter = quint8(frame.header.at(0));
    const int address = addressLength(delimiter);
    for (int i = 1; i <= address && i < frame.header.size(); ++i) {
        const quint8 mask = i == 1 ? quint8(~HartFrame::BurstModeBit) : quint8(0xFF);
        if ((quint8(frame.header.at(i)) & mask) != quint8(key.at(i)))
            return false;
    }
    const int command = commandIndex(delimiter);
    // Until the command arrives, a matching delimiter and address are enough, so a frame can agree
    // at first and stop agreeing later.
    return frame.header.size() <= command || frame.header.at(command) == key.at(1 + address);
}

QByteArray FrameScanner::answerKey(const QByteArray &request)
{
    FrameScanner scanner;
    for (const char byte : request) {
        if (scanner.take(quint8(byte))) {
            QByteArray key = scanner.key();
            // The answer repeats address and command and differs in the kind bits: a long-address
            // request 82 is awaited as 86. A request without a whole frame gives an empty key,
            // which agrees with no frame.
            key[0] = char((quint8(key.at(0)) & ~HartFrame::KindMask) | HartFrame::ReplyKind);
            return key;
        }
    }
    return QByteArray();
}
