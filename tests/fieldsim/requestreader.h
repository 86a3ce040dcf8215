#ifndef FIELDSIM_REQUESTREADER_H
#define FIELDSIM_REQUESTREADER_H

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVector>

namespace fieldsim {

// One master-to-slave frame as it came off the line.
struct Request
{
    int preambles = 0;
    quint8 delimiter = 0;
    QByteArray address;      // 1 or 5 bytes, as sent
    quint8 command = 0;
    QByteArray data;
    QByteArray raw;          // first preamble byte through the checksum
    qint64 firstByteMs = 0;  // arrival time of the first preamble byte
    qint64 lastByteMs = 0;   // arrival time of the checksum

    bool isLong() const { return address.size() == 5; }
    // The address without the master and burst-mode bits of its first byte.
    QByteArray deviceAddress() const
    {
        QByteArray plain = address;
        if (!plain.isEmpty())
            plain[0] = char(plain.at(0) & 0x3F);
        return plain;
    }
};

// Finds request frames in the byte stream a device hears: skips noise, needs
// at least two preambles and a master delimiter, ignores frames with a wrong
// checksum and drops a frame that stops arriving.
class RequestReader
{
public:
    static constexpr int StaleFrameMs = 300;

    void feed(const QByteArray &bytes, qint64 nowMs);
    // Gives up on a partial frame whose last byte is older than StaleFrameMs.
    void expire(qint64 nowMs);
    bool hasPartial() const { return !m_buffer.isEmpty(); }
    bool hasRequests() const { return !m_requests.isEmpty(); }
    qint64 partialDeadline() const;

    QList<Request> takeRequests();
    // What was skipped or rejected, for the log.
    QStringList takeNotes();

private:
    void scan();
    void drop(int count, const char *why);

    QByteArray m_buffer;
    QVector<qint64> m_arrival;
    QList<Request> m_requests;
    QStringList m_notes;
};

} // namespace fieldsim

#endif
