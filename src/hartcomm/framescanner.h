#ifndef FRAMESCANNER_H
#define FRAMESCANNER_H

#include <QByteArray>
#include <QList>

// Follows the bytes that come over a HART line and finds the frames in them
// without decoding them: a frame (laid out as hartframe.h says) begins after
// at least two preamble bytes with the delimiter of a request, a reply or a
// burst frame, ends where its byte count places its checksum, and its
// checksum is right. Every such delimiter is followed as the possible start
// of a frame of its own, also one that comes inside another possible frame:
// a run that only looks like the start of a frame (its checksum is wrong, or
// a frame that begins inside it ends first) hides nothing that follows its
// delimiter. A frame's key tells which exchange it belongs to: its
// delimiter, its address without the burst-mode bit and its command number.
// A reply answers a request when its key is the request's answerKey().
// Positions count the bytes taken, from 0.
class FrameScanner
{
public:
    struct Frame
    {
        QByteArray key;
        // The positions of the first preamble byte before its delimiter,
        // and of its delimiter.
        qint64 start = 0;
        qint64 delimiterAt = 0;
    };

    // The line was opened anew: nothing taken so far goes on, but a device
    // heard in burst mode is still there.
    void restart();
    // Takes the next byte; true when it ends a frame, whose key() then
    // stays valid until the next frame ends.
    bool take(quint8 byte);
    QByteArray key() const { return m_ended.first().key; }
    // The frames the last byte ended, the one that began last first: as a
    // rule one, but a frame may end with the checksum of another that it
    // lies in.
    const QList<Frame> &endedFrames() const { return m_ended; }
    // The last byte taken ended a frame.
    bool atFrameEnd() const { return m_atFrameEnd; }
    // The last byte taken ended a reply (not a burst frame).
    bool atReplyEnd() const;
    // A burst frame has ended since the scanner began or since
    // forgetBursts(): a device on the line is in burst mode.
    bool burstHeard() const { return m_burstHeard; }
    void forgetBursts() { m_burstHeard = false; }
    // The line has been silent for longer than the bytes of a frame may
    // pause: nothing that has begun is a frame, and a preamble run begins
    // anew.
    void lineFellQuiet();
    // The number of bytes taken so far.
    qint64 taken() const { return m_taken; }
    // The position from which the bytes taken may still turn out to be part
    // of a frame: the start of the oldest possible frame not yet ended, or of
    // the preamble run the last bytes form; taken() when there is neither.
    qint64 openFrom() const;
    // A frame has begun since the last frame ended and has not ended: the
    // last bytes are preambles, or a possible frame is open whose delimiter
    // came after that end. A possible frame that began inside a frame that
    // has ended counts no more.
    bool frameInProgress() const;
    // The last bytes are a frame in progress (see frameInProgress()) that
    // cannot become a frame with any of the keys: no preambles, and no
    // possible frame agrees with one of them.
    bool inOtherFrame(const QList<QByteArray> &keys) const;
    // A possible frame has begun, with its delimiter at or after the
    // position, whose delimiter, address and command so far agree with the
    // key.
    bool hasOpenFrame(const QByteArray &key, qint64 from = 0) const;
    // The bytes taken may still go on into such a frame: one has begun, or
    // the last bytes are preambles.
    bool mayBecome(const QByteArray &key, qint64 from = 0) const;
    // Where the oldest possible frame begins that has not ended and is not
    // such a frame; taken() when there is none.
    qint64 foreignFrameFrom(const QByteArray &key, qint64 from = 0) const;

    // The key of the reply that answers a request frame; empty when the
    // bytes hold no frame.
    static QByteArray answerKey(const QByteArray &request);

private:
    // A delimiter after two preambles, and what has come after it.
    struct PossibleFrame
    {
        qint64 start = 0;
        qint64 delimiterAt = 0;
        // The delimiter and the header bytes after it up to the byte count.
        QByteArray header;
        int headerLength = 0;
        // How many bytes before the checksum are still to come, once the
        // header is whole.
        int bodyLeft = 0;
        quint8 checksum = 0;
    };

    enum Progress {
        Going,
        Whole,
        Broken
    };

    static Progress advance(PossibleFrame &frame, quint8 byte);
    static QByteArray keyOf(const QByteArray &header, qsizetype headerLength);
    static bool agrees(const PossibleFrame &frame, const QByteArray &key);
    void followPreambles(quint8 byte);

    QList<PossibleFrame> m_open;
    qint64 m_taken = 0;
    int m_preambles = 0;
    qint64 m_runStart = 0;
    // The position after the checksum of the last frame that ended.
    qint64 m_wholeEnd = 0;
    bool m_atFrameEnd = false;
    bool m_burstHeard = false;
    QList<Frame> m_ended;
};

#endif // FRAMESCANNER_H
