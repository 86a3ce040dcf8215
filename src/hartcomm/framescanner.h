#ifndef FRAMESCANNER_H
#define FRAMESCANNER_H

#include <QByteArray>

// Follows the bytes that come over a HART line and finds the frames in them
// without decoding them: a frame begins after at least two preamble bytes
// (0xFF) with the delimiter of a request, a reply or a burst frame, and runs
// through its address, expansion bytes, command, byte count, that many bytes
// and the checksum. Bytes outside a frame are noise. A frame's key tells
// which exchange it belongs to: its delimiter, its address without the
// burst-mode bit and its command number. A reply answers a request when its
// key is the request's answerKey().
class FrameScanner
{
public:
    // Takes the next byte; true when it ends a frame, whose key() then stays
    // valid until the next frame ends.
    bool take(quint8 byte);
    QByteArray key() const { return m_key; }
    // The last byte taken ended a frame: nothing else has begun since.
    bool atFrameEnd() const { return m_state == FrameEnd; }

    // The key of the reply that answers a request frame; empty when the
    // bytes hold no frame.
    static QByteArray answerKey(const QByteArray &request);

private:
    enum State {
        OutsideFrame,
        Header,
        Body,
        FrameEnd
    };

    void beginFrame(quint8 delimiter);
    void takeHeaderByte(quint8 byte);
    void endFrame();

    State m_state = OutsideFrame;
    int m_preambles = 0;
    // Of the frame being read: its delimiter and the header bytes after it
    // up to the byte count, and how many bytes are still to come.
    QByteArray m_header;
    int m_headerLength = 0;
    int m_bodyLeft = 0;
    QByteArray m_key;
};

#endif // FRAMESCANNER_H
