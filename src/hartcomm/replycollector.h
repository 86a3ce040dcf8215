#ifndef REPLYCOLLECTOR_H
#define REPLYCOLLECTOR_H

#include "hartcomm/framescanner.h"

#include <QByteArray>

// Of the bytes that come for one request, keeps those its caller is to
// judge. It goes on from where the line's scanner stood when the request
// went out, so that a frame already on the line then ends as a frame and is
// never the answer. A whole frame that does not answer the request (a late
// reply to an earlier request, another device's reply or burst frame) goes,
// with the bytes before it. Once the answer has ended, the reply runs from
// the first preamble byte before the answer's delimiter to its checksum:
// bytes before it are noise or frames cut short, whatever shape they had,
// and bytes after it are no part of it (line() follows them). Until then the
// reply is what came after the last frame that went, up to a frame of
// another exchange still coming: a reply that never became a whole answer
// (cut short, damaged, noise) is there to be judged.
class ReplyCollector
{
public:
    explicit ReplyCollector(const QByteArray &answerKey, const FrameScanner &line = FrameScanner());

    // Takes the next byte; true when it ended a frame that does not answer
    // the request and went, whose droppedKey() and droppedLength() (bytes
    // of this reception that went with it) then stay valid until the next
    // one goes. Once the answer has ended, only line() follows the bytes.
    bool take(quint8 byte);
    // See FrameScanner::lineFellQuiet().
    void lineFellQuiet() { m_scanner.lineFellQuiet(); }
    QByteArray droppedKey() const { return m_droppedKey; }
    qsizetype droppedLength() const { return m_droppedLength; }

    bool isAnswered() const { return m_answered; }
    // The bytes taken may still go on into the answer (see
    // FrameScanner::mayBecome()).
    bool mayBecomeAnswer() const;
    QByteArray reply() const;
    qsizetype replyLength() const;
    // The bytes taken since the last frame that went, the answer and the
    // noise before it included, the bytes after the answer not.
    qsizetype collectedLength() const;
    // Where the line stands after the bytes taken.
    const FrameScanner &line() const { return m_scanner; }

private:
    bool answers(const FrameScanner::Frame &frame) const;
    void keepFrom(qint64 position);
    qint64 replyEnd() const;

    QByteArray m_answerKey;
    FrameScanner m_scanner;
    // Where the bytes of this reception begin.
    qint64 m_requestAt = 0;
    // The bytes from position m_base on that the reply may still need.
    QByteArray m_bytes;
    qint64 m_base = 0;
    // Where the reply begins, and where the last frame that went ended.
    qint64 m_replyStart = 0;
    qint64 m_collectedFrom = 0;
    bool m_answered = false;
    // The position after the answer's checksum, once it has ended.
    qint64 m_answerEnd = 0;
    QByteArray m_droppedKey;
    qsizetype m_droppedLength = 0;
};

#endif // REPLYCOLLECTOR_H
