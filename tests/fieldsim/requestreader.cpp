/*
 * Collects bytes from the line until they form complete, checksummed master frames, and queues
 * these for takeRequests(). Each feed() appends and rescans at once, so a frame may arrive in any
 * number of pieces. Whatever cannot start a frame is removed with a note for the log. A frame that
 * stays incomplete blocks the buffer until expire() is called with a time at or past
 * partialDeadline().
 */
#include "requestreader.h"

#include "hartcodec.h"

namespace fieldsim {

void RequestReader::feed(const QByteArray &bytes, qint64 nowMs)
{
    m_buffer.append(bytes);
    // Holds one time per buffered byte, so both containers must lose the same number of entries
    // whenever either is cut.
    m_arrival.append(QVector<qint64>(bytes.size(), nowMs));
    scan();
}

void RequestReader::expire(qint64 nowMs)
{
    // Restart the search after the stale frame's delimiter: a real frame may
    // hide behind a corrupted byte count.
    while (hasPartial() && nowMs >= partialDeadline()) {
        int delimiterAt = 0;
        while (delimiterAt < m_buffer.size() && quint8(m_buffer.at(delimiterAt)) == 0xFF)
            ++delimiterAt;
        // With nothing but preambles buffered there is no delimiter to include, hence the limit.
        // At least one byte goes on each pass, so the loop ends.
        drop(qMin(delimiterAt + 1, int(m_buffer.size())), "incomplete frame");
        scan();
    }
}

qint64 RequestReader::partialDeadline() const
{
    // Counted from the newest byte, so each arrival extends the wait.
    return m_arrival.isEmpty() ? 0 : m_arrival.last() + StaleFrameMs;
}

QList<Request> RequestReader::takeRequests()
{
    QList<Request> requests;
    requests.swap(m_requests);
    return requests;
}

QStringList RequestReader::takeNotes()
{
    QStringList notes;
    notes.swap(m_notes);
    return notes;
}

void RequestReader::drop(int count, const char *why)
{
    m_notes.append(QStringLiteral("skipped %1 (%2)").arg(toHex(m_buffer.left(count)), QLatin1String(why)));
    m_buffer.remove(0, count);
    m_arrival.remove(0, count);
}

void RequestReader::scan()
{
    while (!m_buffer.isEmpty()) {
        const int first = m_buffer.indexOf(char(0xFF));
        if (first < 0) {
            drop(m_buffer.size(), "noise");
            return;
        }
        if (first > 0)
            drop(first, "noise");

        int delimiterAt = 0;
        // The whole run of 0xFF counts as preambles; the first other byte is taken as the
        // delimiter.
        while (delimiterAt < m_buffer.size() && quint8(m_buffer.at(delimiterAt)) == 0xFF)
            ++delimiterAt;
        if (delimiterAt == m_buffer.size())
            return;                                   // more preambles may follow
        const quint8 delimiter = quint8(m_buffer.at(delimiterAt));
        if (delimiterAt < 2 || (delimiter != MasterShortDelimiter && delimiter != MasterLongDelimiter)) {
            drop(delimiterAt + 1, delimiterAt < 2 ? "too few preambles" : "no master delimiter");
            continue;
        }

        const int addressSize = delimiter == MasterLongDelimiter ? 5 : 1;
        // The count follows the address and the command. With 5 preambles and a long address it is
        // at 5 + 1 + 5 + 1 = 12, and without data the checksum is at 13.
        const int countAt = delimiterAt + 1 + addressSize + 1;
        if (m_buffer.size() <= countAt)
            return;
        const int dataSize = quint8(m_buffer.at(countAt));
        const int checksumAt = countAt + 1 + dataSize;
        if (m_buffer.size() <= checksumAt)
            return;

        if (xorChecksum(m_buffer, delimiterAt, checksumAt) != quint8(m_buffer.at(checksumAt))) {
            // Only the part through the delimiter goes, because the count may be the damaged byte
            // and a good frame may start within the supposed data.
            drop(delimiterAt + 1, "wrong checksum");
            continue;
        }

        Request request;
        request.preambles = delimiterAt;
        request.delimiter = delimiter;
        request.address = m_buffer.mid(delimiterAt + 1, addressSize);
        request.command = quint8(m_buffer.at(countAt - 1));
        request.data = m_buffer.mid(countAt + 1, dataSize);
        request.raw = m_buffer.left(checksumAt + 1);
        // Both times must be read before the frame's entries are removed below.
        request.firstByteMs = m_arrival.first();
        request.lastByteMs = m_arrival.at(checksumAt);
        m_requests.append(request);
        m_buffer.remove(0, checksumAt + 1);
        m_arrival.remove(0, checksumAt + 1);
    }
}

} // namespace fieldsim
