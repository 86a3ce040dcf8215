#include "hartcomm/replycollector.h"

#include <algorithm>

ReplyCollector::ReplyCollector(const QByteArray &answerKey, const FrameScanner &line)
    : m_answerKey(answerKey),
      m_scanner(line),
      m_requestAt(line.taken()),
      m_base(m_requestAt),
      m_replyStart(m_requestAt),
      m_collectedFrom(m_requestAt)
{
}

bool ReplyCollector::take(quint8 byte)
{
    if (m_answered) {
        m_scanner.take(byte);
        return false;
    }
    m_bytes.append(char(byte));
    if (!m_scanner.take(byte))
        return false;
    for (const FrameScanner::Frame &frame : m_scanner.endedFrames()) {
        if (answers(frame)) {
            m_answered = true;
            m_replyStart = std::max(frame.start, m_requestAt);
            m_answerEnd = m_scanner.taken();
            return false;
        }
    }
    m_droppedKey = m_scanner.key();
    m_droppedLength = qsizetype(m_scanner.taken() - m_replyStart);
    keepFrom(m_scanner.taken());
    return true;
}

// The answer came after the request went out: its preambles may have begun
// before, but not its delimiter.
bool ReplyCollector::answers(const FrameScanner::Frame &frame) const
{
    return frame.key == m_answerKey && frame.delimiterAt >= m_requestAt;
}

// The reply now begins at the position; bytes before it go, unless a frame
// that began before it may still end as the answer.
void ReplyCollector::keepFrom(qint64 position)
{
    m_replyStart = position;
    m_collectedFrom = position;
    const qint64 needed = std::min(position, m_scanner.openFrom());
    if (needed > m_base) {
        m_bytes.remove(0, qsizetype(needed - m_base));
        m_base = needed;
    }
}

qsizetype ReplyCollector::collectedLength() const
{
    return qsizetype((m_answered ? m_answerEnd : m_scanner.taken()) - m_collectedFrom);
}

bool ReplyCollector::mayBecomeAnswer() const
{
    return !m_answered && m_scanner.mayBecome(m_answerKey, m_requestAt);
}

// A frame of another exchange that is still coming is no part of the reply,
// unless an answer has begun inside it.
qint64 ReplyCollector::replyEnd() const
{
    if (m_answered)
        return m_answerEnd;
    if (m_scanner.hasOpenFrame(m_answerKey, m_requestAt))
        return m_scanner.taken();
    return std::max(m_replyStart, m_scanner.foreignFrameFrom(m_answerKey, m_requestAt));
}

QByteArray ReplyCollector::reply() const
{
    return m_bytes.mid(qsizetype(m_replyStart - m_base), qsizetype(replyEnd() - m_replyStart));
}

qsizetype ReplyCollector::replyLength() const
{
    return qsizetype(replyEnd() - m_replyStart);
}
