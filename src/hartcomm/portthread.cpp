#include "hartcomm/portthread.h"

#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "core/utils.h"
#include "hartcomm/hartcommand.h"
#include "hartcomm/hartframe.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTime>

#include <utility>

namespace {

const int ReadBufferSize = 256;
const int BreakDuration = 50;
const int PauseAfterOpen = 70;
const int PauseBeforeWrite = 5;
// The longest single wait: a thread asked to end, or a caller whose program
// is asked to end, notices it within this time.
const int QuitCheckInterval = 50;
// How long after the wait for a reply began a device's late reply may still
// come, however short the response time-out: a slow device answers on its
// own clock, not on ours. It is what the default response time-out of
// 370 ms allows (see lateReplyWindow()).
const qint64 LateReplyHorizon = 370 * 9 / 2;

// The bytes of a reply come at the line's pace: a character takes 9.15 ms
// at 1200 baud, a device may pause for one more between two, and a USB
// serial adapter may hold the bytes for 16 ms before it passes them on. A
// shorter byte time-out would end every reply after its first bytes, so the
// gap that ends a reply is never shorter than this.
const int ShortestByteGap = 35;

// After a failed exchange, how long after its wait for the reply ended the
// device's late reply may still come: three response time-outs, and half of
// one to spare, and at least until the late-reply horizon.
qint64 lateReplyWindow(int responseTimeout)
{
    return qMax(qint64(responseTimeout) * 7 / 2, LateReplyHorizon - responseTimeout);
}

// The calling thread's wait handler.
thread_local PortThread::WaitHandler t_waitHandler = nullptr;

// A character takes about 9.15 ms at 1200 baud.
const double CharacterMs = 9.1525;
// The most preambles a device asks for.
const int MostPreambles = 20;

// A device in burst mode has the line after each transaction: it begins its
// burst frame within the link grant time of 8 characters after the reply,
// and the frame's first byte reaches us at most a byte gap later.
const int BurstTurn = int(8 * CharacterMs) + ShortestByteGap;

// A HART modem is half duplex: it needs a character time a byte to put the
// frame on the line, and a margin before it listens again.
int pauseAfterWrite(qsizetype frameLength)
{
    return int(double(frameLength) * CharacterMs + 50);
}

// How long a frame that has begun may still take: the longest frame at the
// line's pace (253 data bytes after a long address and the most
// preambles, 2.6 s), and one pause of the byte time-out within it.
int longestFrameMs(int byteTimeout)
{
    return int((MostPreambles + HartFrame::MaxFrameLength) * CharacterMs) + byteTimeout;
}

// How long a reception may last: its answer must begin within the response
// time-out, and once begun it may take as long as the longest frame.
int receptionLimit(int responseTimeout, int byteTimeout)
{
    return responseTimeout + longestFrameMs(byteTimeout);
}

// The longest pass these time-outs allow: reopening the line, draining it
// after a failed exchange, leaving a device in burst mode its turn, waiting
// for a frame in progress, writing the request, the pause after it and the
// longest reception with the gap that ends it.
int longestPass(int requestTimeout, int responseTimeout, int byteTimeout, qsizetype requestLength)
{
    const int reopen = BreakDuration + PauseAfterOpen;
    const int drain = int(lateReplyWindow(responseTimeout)) + receptionLimit(responseTimeout, byteTimeout);
    const int write = BurstTurn + longestFrameMs(byteTimeout) + PauseBeforeWrite + requestTimeout
            + pauseAfterWrite(requestLength);
    const int reception = receptionLimit(responseTimeout, byteTimeout) + byteTimeout;
    return reopen + drain + write + reception;
}

} // namespace

PortThread::PortThread(QObject *parent)
    : QThread(parent)
{
}

PortThread::~PortThread()
{
    DQ_INFO << "quit port thread...";
    {
        QMutexLocker locker(&mutex);
        m_quit = true;
        cond.wakeAll();
    }
    // Every wait of a pass looks at m_quit at least every QuitCheckInterval,
    // so the body ends at once.
    wait();
    DQ_INFO << "OK";
}

void PortThread::transaction(const QString &name, int requestTimeout, int responseTimeout,
                             int byteTimeout, const QByteArray &request, int secretDataLength)
{
    DQ_INFO << (name.isEmpty() ? "close port" : request.isEmpty() ? "open port" : "request data")
            << "...";
    respMutex.lock();

    QMutexLocker locker(&mutex);
    m_serialName = name;
    m_requestTimeout = requestTimeout;
    m_responseTimeout = responseTimeout;
    m_byteTimeout = qMax(byteTimeout, ShortestByteGap);
    m_request = request;
    m_secretDataLength = secretDataLength;
    ++m_sequence;
    m_handOffTimeout = longestPass(requestTimeout, responseTimeout, m_byteTimeout, request.size())
            + HandOffMargin;
    if (m_bodyRunning) {
        cond.wakeAll();
    } else {
        // A body that gave up after a failed open may still be winding down;
        // it takes no lock any more, so it ends at once.
        wait();
        m_bodyRunning = true;
        start();
    }
}

bool PortThread::waitResponse()
{
    DQ_INFO << "wait response ...";
    const QDeadlineTimer deadline(m_handOffTimeout, Qt::PreciseTimer);
    const WaitHandler handler = t_waitHandler;
    const int interval = handler ? WaitHandlerInterval : QuitCheckInterval;
    while (m_publishedSequence != m_sequence && !deadline.hasExpired()
           && !QuitRequest::isRequested()) {
        const qint64 slice = qMin<qint64>(deadline.remainingTime(), interval);
        respCond.wait(&respMutex, QDeadlineTimer(slice, Qt::PreciseTimer));
        if (handler && m_publishedSequence != m_sequence) {
            // The body publishes under this lock: it must not wait for the
            // handler.
            respMutex.unlock();
            handler();
            respMutex.lock();
        }
    }
    const bool ready = m_publishedSequence == m_sequence;
    respMutex.unlock();
    DQ_INFO << "response unlock (rv: " << ready << " )";
    return ready;
}

int PortThread::handOffTimeout() const
{
    return m_handOffTimeout;
}

void PortThread::drainBeforeNextRequest()
{
    m_drainPending = true;
}

PortThread::WaitHandler PortThread::setWaitHandler(WaitHandler handler)
{
    return std::exchange(t_waitHandler, handler);
}

QString PortThread::buildLogString(const QString &type, const QByteArray &data) const
{
    const int ms = type == QLatin1String("TX") ? m_txMs : m_rxMs;
    const QString line = QStringLiteral("%1 %2 (%3 ms): ")
                                 .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")),
                                      type)
                                 .arg(ms)
            + byteBufferToString(data);
    DQ_INFO << (m_traceSecretLength > 0 ? line.left(line.indexOf(QLatin1String(": ")) + 2)
                            + HartCommand::traceText(data, m_traceSecretLength)
                                        : line);
    return line;
}

void PortThread::run()
{
    QSerialPort serial;
    m_currentName.clear();
    m_listenedLast.start();

    Work work;
    bool haveWork;
    {
        QMutexLocker locker(&mutex);
        haveWork = !m_quit;
        if (haveWork)
            takeWork(work);
        else
            m_bodyRunning = false;
    }
    while (haveWork) {
        const bool lineUsable = carryOut(serial, work);
        if (!lineUsable)
            closePort(serial);
        publish(work.sequence);
        haveWork = lineUsable ? waitForWork(work) : takePendingWork(work);
    }

    closePort(serial);
    DQ_INFO << ">>> run completed.";
}

// Called with mutex held.
void PortThread::takeWork(Work &work)
{
    m_takenSequence = m_sequence;
    work.sequence = m_sequence;
    work.nameChange = m_serialName != m_currentName || m_serialName.isEmpty();
    m_currentName = m_serialName;
    work.requestTimeout = m_requestTimeout;
    work.responseTimeout = m_responseTimeout;
    work.byteTimeout = m_byteTimeout;
    work.request = m_request;
    work.secretDataLength = m_secretDataLength;
}

bool PortThread::waitForWork(Work &work)
{
    QMutexLocker locker(&mutex);
    while (m_takenSequence == m_sequence && !m_quit)
        cond.wait(&mutex);
    if (m_quit) {
        m_bodyRunning = false;
        return false;
    }
    takeWork(work);
    return true;
}

// After a failed open the body ends, unless a transaction has already been
// handed over; that one is carried out by this body.
bool PortThread::takePendingWork(Work &work)
{
    QMutexLocker locker(&mutex);
    if (m_quit || m_takenSequence == m_sequence) {
        m_bodyRunning = false;
        return false;
    }
    takeWork(work);
    return true;
}

void PortThread::publish(quint64 sequence)
{
    QMutexLocker locker(&respMutex);
    m_publishedSequence = sequence;
    respCond.wakeAll();
}

// One pass. False when the line could not be opened.
bool PortThread::carryOut(QSerialPort &serial, const Work &work)
{
    m_error = NoError;
    m_errorString.clear();
    m_traceSecretLength = work.secretDataLength;
    const bool isRequest = !work.request.isEmpty();
    // A request whose line has to be reopened first starts here: if the open
    // fails, nothing of an earlier exchange may pass for its result.
    if (isRequest)
        clearExchange();

    if (work.nameChange || (isRequest && !serial.isOpen())) {
        closePort(serial);
        if (m_currentName.isEmpty() && !isRequest) {
            DQ_INFO << "*** Serial port close:" << !serial.isOpen();
            return true;
        }
        // A request that needs the line (re)opened is sent right after.
        if (!openPort(serial))
            return false;
    }
    if (isRequest)
        requestPass(serial, work);
    return true;
}

// The serial library words its errors in English: the user is told the
// reason in the program's language, the trace keeps the library's text.
QString PortThread::openErrorText(int error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return tr("the device does not exist");
    case QSerialPort::PermissionError:
        return tr("no access to the device, or another program holds it");
    case QSerialPort::OpenError:
        return tr("the device is already open");
    case QSerialPort::ResourceError:
        return tr("the device is no longer available");
    case QSerialPort::UnsupportedOperationError:
        return tr("the device does not take the line settings");
    default:
        return tr("the system refused to open the device");
    }
}

void PortThread::closePort(QSerialPort &serial)
{
    if (serial.isOpen()) {
        serial.clear(QSerialPort::AllDirections);
        serial.close();
    }
    m_isOpen = false;
}

bool PortThread::openPort(QSerialPort &serial)
{
    serial.setPortName(m_currentName);
    if (!serial.open(QIODevice::ReadWrite)) {
        DQ_INFO << "*** Serial port" << m_currentName << "open error - " << serial.errorString();
        m_error = serial.error();
        m_errorString = openErrorText(m_error);
        // The next transaction with the same name tries the device again.
        m_currentName.clear();
        return false;
    }
    serial.setBaudRate(QSerialPort::Baud1200);
    serial.setParity(QSerialPort::OddParity);
    serial.setDataBits(QSerialPort::Data8);
    serial.setStopBits(QSerialPort::OneStop);
    serial.setFlowControl(QSerialPort::NoFlowControl);
    serial.setReadBufferSize(ReadBufferSize);
    m_isOpen = true;
    DQ_INFO << "*** Serial port open:" << serial.isOpen();

    serial.setBreakEnabled(true);
    pause(BreakDuration);
    serial.setBreakEnabled(false);
    serial.clear(QSerialPort::AllDirections);
    m_line.restart();
    pause(PauseAfterOpen);
    return true;
}

void PortThread::clearExchange()
{
    m_response.clear();
    m_txLog.clear();
    m_rxLog.clear();
    m_txMs = 0;
    m_rxMs = 0;
}

void PortThread::requestPass(QSerialPort &serial, const Work &work)
{
    exchange(serial, work);
    // Bytes of a failed exchange may still be on their way.
    if (m_error != NoError)
        m_drainPending = true;
    m_listenedLast.start();
}

void PortThread::exchange(QSerialPort &serial, const Work &work)
{
    serial.clearError();
    // Bytes that came for a failed exchange show that more may follow.
    bool restless = false;
    if (m_drainPending.exchange(false)) {
        suspectLastRequest();
        restless = m_lineRestless;
    }
    if (!drain(serial, work, restless))
        return;
    if (!pause(PauseBeforeWrite))
        return;
    // The reply to this request begins after it is on the wire: whatever
    // came before (a late reply to an earlier request) is not part of it.
    awaitLineFree(serial, work.byteTimeout);
    m_lastReplyKey.clear();
    m_lineRestless = false;

    QElapsedTimer timer;
    timer.start();
    const bool taken = serial.write(work.request) == work.request.size();
    if (!taken || !waitForOutput(serial, work.requestTimeout)) {
        failWrite(serial, taken, work.requestTimeout);
        return;
    }
    serial.flush();
    if (!pause(pauseAfterWrite(work.request.size())))
        return;
    m_txMs = int(timer.elapsed());
    m_txLog = buildLogString(QStringLiteral("TX"), work.request);
    m_lastReplyKey = FrameScanner::answerKey(work.request);

    timer.restart();
    QByteArray reply;
    const bool received = receive(serial, work, reply);
    // A late reply is late from the moment the wait for it ended.
    m_lastLateReplyWindow = QDeadlineTimer(lateReplyWindow(work.responseTimeout), Qt::PreciseTimer);
    m_lineRestless = !reply.isEmpty();
    if (reply.isEmpty())
        return;
    m_rxMs = int(timer.elapsed());
    m_rxLog = buildLogString(QStringLiteral("RX"), reply);
    if (!received)
        return;
    serial.clearError();
    m_error = NoError;
    m_errorString.clear();
    m_response = reply;
}

// The request did not get onto the line. A line that only did not take it
// in time ends with a time-out; a line that failed (its other end gone) or
// refused the bytes, with a write error. Either way the next transaction
// reopens the line.
void PortThread::failWrite(QSerialPort &serial, bool taken, int requestTimeout)
{
    const QSerialPort::SerialPortError error = serial.error();
    const bool lineFailed = error != QSerialPort::NoError && error != QSerialPort::TimeoutError;
    DQ_INFO << "*** Serial port" << m_currentName << "write error - " << serial.errorString();
    const QString name = m_currentName;
    m_currentName.clear();
    if (taken && !lineFailed) {
        m_error = TimeoutError;
        m_errorString = tr("Request timeout (%1ms)").arg(requestTimeout);
        DQ_INFO << QStringLiteral("Request timeout (%1ms)").arg(requestTimeout);
        return;
    }
    m_error = WriteError;
    m_errorString = tr("Write error %1, error code: %2 - %3")
                            .arg(name)
                            .arg(lineFailed ? int(error) : int(WriteError))
                            .arg(serial.errorString());
}

// The last exchange failed. Its device may still send the reply, or the
// rest of it, late: the same request must not take it for its answer while
// the late-reply window of the failed exchange is open. A failed exchange
// makes one suspect; a later pass that failed before it sent anything adds
// none.
void PortThread::suspectLastRequest()
{
    const QByteArray replyKey = std::exchange(m_lastReplyKey, QByteArray());
    if (replyKey.isEmpty() || m_lastLateReplyWindow.hasExpired())
        return;
    settleSuspect(replyKey);
    m_suspects.append({ replyKey, m_lastLateReplyWindow });
}

// How long a reply with this key may still come late, within the window
// that the current response time-out allows.
qint64 PortThread::suspectWindowLeft(const QByteArray &replyKey, int responseTimeout) const
{
    qint64 left = 0;
    for (const Suspect &suspect : m_suspects) {
        if (suspect.replyKey == replyKey)
            left = qMax(left, suspect.windowLeft());
    }
    return qMin(left, lateReplyWindow(responseTimeout));
}

// A frame with this key came and was dropped: the late reply that a suspect
// waited for has gone.
void PortThread::settleSuspect(const QByteArray &replyKey)
{
    m_suspects.removeIf([&replyKey](const Suspect &suspect) { return suspect.replyKey == replyKey; });
}

// Bytes came. Where they may still become a suspect's late reply (its
// preambles, or a frame whose header so far agrees with it), that reply has
// begun, and its rest may come as late again as the reply itself could: its
// window stays open for that long from now. Where they cannot (a frame of
// another exchange, a burst frame), an earlier hold ends: the window closes
// when it would have closed without those bytes.
void PortThread::holdSuspects(int responseTimeout)
{
    const qint64 window = lateReplyWindow(responseTimeout);
    for (Suspect &suspect : m_suspects) {
        suspect.held = m_line.mayBecome(suspect.replyKey) ? QDeadlineTimer(window, Qt::PreciseTimer)
                                                          : QDeadlineTimer();
    }
}

// The last bytes followed may be the rest of a reply that came in pieces:
// noise, preambles, or a frame that may become a suspect's late reply; not
// the end of a whole frame, nor a frame of another exchange in progress.
bool PortThread::mayBeRestOfReply() const
{
    if (m_line.atFrameEnd())
        return false;
    QList<QByteArray> keys;
    for (const Suspect &suspect : m_suspects)
        keys.append(suspect.replyKey);
    return !m_line.inOtherFrame(keys);
}

// Before a request, the bytes that can answer no request of this pass are
// read and dropped:
//   - after a failed exchange that heard bytes (restless), while the line
//     may still bring the rest of its reply (see mayBeRestOfReply()), until
//     it has been silent for a response time-out;
//   - before a request to the device and command of a failed exchange,
//     until that exchange's late reply has been dropped whole or its
//     window has closed (see holdSuspects()).
// Whole frames of other exchanges, and such a frame in progress, hold up
// neither: a device in burst mode keeps the line from falling silent, yet
// the request may go out in the pause after one of its frames. A request
// to another device or of another command waits for neither: reception
// drops a late reply that is not its answer. A line that does not settle
// within the bound fails the request, which is not sent. False when the
// request must not be sent.
bool PortThread::drain(QSerialPort &serial, const Work &work, bool restless)
{
    const QByteArray replyKey = FrameScanner::answerKey(work.request);
    m_suspects.removeIf([](const Suspect &suspect) { return suspect.windowLeft() <= 0; });
    const qint64 windowLeft = suspectWindowLeft(replyKey, work.responseTimeout);
    if (windowLeft <= 0 && !restless)
        return !m_quit;

    // A late reply that begins as its window closes may take a reception's
    // time.
    const QDeadlineTimer limit(windowLeft + receptionLimit(work.responseTimeout, work.byteTimeout),
                               Qt::PreciseTimer);
    qint64 dropped = 0;
    const auto dropInput = [&] {
        dropped += followLine(serial.readAll());
        holdSuspects(work.responseTimeout);
    };
    // Bytes that came while nobody listened came at an unknown time; a late
    // reply may also have begun during another request's pass.
    if (waitForInput(serial, 0))
        dropInput();
    else
        holdSuspects(work.responseTimeout);
    bool busy = false;
    for (;;) {
        const qint64 silence = restless && mayBeRestOfReply() ? work.responseTimeout : 0;
        const qint64 left = qMax(suspectWindowLeft(replyKey, work.responseTimeout),
                                 silence - m_listenedLast.elapsed());
        if (left <= 0)
            break;
        busy = limit.hasExpired();
        if (busy)
            break;
        if (waitForInput(serial, qMin(left, limit.remainingTime())))
            dropInput();
        else if (m_quit || serial.error() != QSerialPort::TimeoutError)
            break;
    }
    if (m_listenedLast.elapsed() > work.byteTimeout)
        m_line.lineFellQuiet();
    if (dropped > 0)
        DQ_INFO << "*** dropped" << dropped << "bytes that came after a failed exchange";
    serial.clearError();
    if (busy)
        failLineBusy();
    return !busy && !m_quit;
}

// A request sent into a frame on the line collides with it and is heard by
// nobody. The bytes that came before the request goes out are read and
// dropped, but followed: while they show a frame in progress, the request
// waits for its end, where its byte count places its checksum, as a HART
// master waits for the end of a burst frame. A pause longer than the byte
// time-out ends what has begun (the frame was cut short), and the wait
// lasts no longer than the longest frame takes at the line's pace. A frame
// that is still coming when the request goes out (a late reply that began
// in its last moment) is told from its rest during the reception.
void PortThread::awaitLineFree(QSerialPort &serial, int byteTimeout)
{
    qsizetype dropped = 0;
    while (waitForInput(serial, 0))
        dropped += followLine(serial.readAll());
    dropped += awaitBurstTurn(serial);
    const QDeadlineTimer bound(longestFrameMs(byteTimeout), Qt::PreciseTimer);
    while (m_line.frameInProgress() && !bound.hasExpired()) {
        const qint64 gapLeft = byteTimeout - m_listenedLast.elapsed();
        if (gapLeft < 0 || !waitForInput(serial, qMin(gapLeft, bound.remainingTime())))
            break;
        dropped += followLine(serial.readAll());
    }
    serial.clearError();
    if (dropped > 0)
        DQ_INFO << "*** dropped" << dropped << "bytes that came before the request";
    if (m_listenedLast.elapsed() > byteTimeout)
        m_line.lineFellQuiet();
}

// A device in burst mode sends its burst frame after each transaction, right
// after the reply: a request sent at once would meet it on the line. While
// the line carries burst frames, a request that comes right after a reply
// leaves the device its turn: it waits for the burst frame to begin, and
// then, as for any frame in progress, for its end. A device that lets its
// turn pass has left burst mode: requests go at once again until a burst
// frame is heard. Returns the bytes read.
qsizetype PortThread::awaitBurstTurn(QSerialPort &serial)
{
    if (!m_line.burstHeard() || !m_line.atReplyEnd())
        return 0;
    const qint64 left = BurstTurn - m_listenedLast.elapsed();
    if (left > 0 && waitForInput(serial, left))
        return followLine(serial.readAll());
    if (!m_quit)
        m_line.forgetBursts();
    return 0;
}

// Follows bytes that answer no request: a frame that ends among them may be
// the late reply a suspect waits for.
qsizetype PortThread::followLine(const QByteArray &bytes)
{
    m_listenedLast.start();
    for (const char byte : bytes) {
        if (m_line.take(quint8(byte)))
            settleSuspect(m_line.key());
    }
    return bytes.size();
}

// The line did not fall silent: a request sent now would meet the bytes
// still coming. It stays restless, so the next request waits for silence
// again.
void PortThread::failLineBusy()
{
    m_lineRestless = true;
    m_error = LineBusyError;
    m_errorString = tr("The line is busy: bytes keep coming after a failed exchange. "
                       "The request was not sent.");
    DQ_WARN << "The line is busy: bytes keep coming after a failed exchange. The request was not sent.";
}

// Collects the answer to the request: the reply ends with the answer's
// frame, where its byte count places its checksum; bytes that cannot be
// framed end at the first gap longer than the byte time-out. The answer
// must begin within the response time-out, and once begun it may take as
// long as the longest frame at the line's pace: a long answer is not cut.
// A frame that does not answer the request (a late reply to an earlier
// request, another device's reply or burst frame) is dropped with the bytes
// before it, and the answer is awaited until the same moment as before.
// False, with the error set, when no answer came or when the reply grew
// beyond its bounds.
bool PortThread::receive(QSerialPort &serial, const Work &work, QByteArray &reply)
{
    const QDeadlineTimer answerDue(work.responseTimeout, Qt::PreciseTimer);
    const QDeadlineTimer limit(receptionLimit(work.responseTimeout, work.byteTimeout), Qt::PreciseTimer);
    ReplyCollector collector(FrameScanner::answerKey(work.request), m_line);
    const auto followed = qScopeGuard([this, &collector] { m_line = collector.line(); });
    while (collector.replyLength() == 0) {
        if (answerDue.hasExpired() || !waitForInput(serial, answerDue)) {
            m_error = TimeoutError;
            m_errorString = tr("Response timeout (%1ms)").arg(work.responseTimeout);
            DQ_INFO << QStringLiteral("Response timeout (%1ms)").arg(work.responseTimeout);
            return false;
        }
        const bool collected = collectBurst(serial, work, answerDue, limit, collector);
        reply = collector.reply();
        if (!collected)
            return false;
    }
    return !m_quit;
}

// Reads bytes until the answer has ended, or up to the first gap longer
// than the byte time-out. A gap counts from the moment the wait saw the
// bytes arrive, so the time it takes to read and keep them does not shorten
// it. Bytes after the answer are the line's: the collector's scanner
// follows them, and the next pass goes on from there. Once the answer is
// due, the bytes are read on only while they may still become the answer:
// the rest of a frame of another exchange or noise does not hold the
// reception up. The bound on the length counts the bytes since the last
// frame that went, the noise before the answer included.
bool PortThread::collectBurst(QSerialPort &serial, const Work &work, const QDeadlineTimer &answerDue,
                              const QDeadlineTimer &limit, ReplyCollector &collector)
{
    QDeadlineTimer gapEnd(work.byteTimeout, Qt::PreciseTimer);
    keepReplyBytes(serial.readAll(), collector);
    for (;;) {
        if (collector.collectedLength() > MaxReplyLength) {
            m_error = ReadError;
            m_errorString = tr("Response too long (more than %1 bytes)").arg(MaxReplyLength);
            DQ_INFO << QStringLiteral("Response too long (more than %1 bytes)").arg(MaxReplyLength);
            return false;
        }
        if (collector.isAnswered())
            return true;
        if (limit.hasExpired()) {
            const int ms = receptionLimit(work.responseTimeout, work.byteTimeout);
            m_error = TimeoutError;
            m_errorString = tr("Response lasts longer than %1ms").arg(ms);
            DQ_INFO << QStringLiteral("Response lasts longer than %1ms").arg(ms);
            return false;
        }
        if (answerDue.hasExpired() && !collector.mayBecomeAnswer())
            return true;
        if (!waitForInput(serial, gapEnd)) {
            if (!m_quit)
                collector.lineFellQuiet();
            return true;
        }
        gapEnd = QDeadlineTimer(work.byteTimeout, Qt::PreciseTimer);
        keepReplyBytes(serial.readAll(), collector);
    }
}

// Hands the bytes to the collector; a frame that went because it does not
// answer the request settles the suspect it may be the late reply of.
void PortThread::keepReplyBytes(const QByteArray &bytes, ReplyCollector &collector)
{
    for (const char byte : bytes) {
        if (!collector.take(quint8(byte)))
            continue;
        DQ_WARN << "*** dropped" << collector.droppedLength()
                << "bytes ending in a frame that does not answer the request:"
                << byteBufferToString(collector.droppedKey());
        settleSuspect(collector.droppedKey());
    }
}

// Waits until the deadline at most for bytes to read, in short slices, so
// that a thread asked to end stops waiting at once. False on a time-out, a
// line failure or the end of the thread.
bool PortThread::waitForInput(QSerialPort &serial, qint64 milliseconds)
{
    return waitForInput(serial, QDeadlineTimer(milliseconds, Qt::PreciseTimer));
}

bool PortThread::waitForInput(QSerialPort &serial, const QDeadlineTimer &deadline)
{
    while (!m_quit) {
        if (serial.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), QuitCheckInterval))))
            return true;
        if (serial.error() != QSerialPort::TimeoutError || deadline.hasExpired())
            return false;
        serial.clearError();
    }
    return false;
}

// The same for the request to leave: false when it has not all left in
// time, the line failed or the thread is asked to end.
bool PortThread::waitForOutput(QSerialPort &serial, qint64 milliseconds)
{
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    while (serial.bytesToWrite() > 0) {
        if (m_quit || deadline.hasExpired())
            return false;
        if (!serial.waitForBytesWritten(int(qMin<qint64>(deadline.remainingTime(), QuitCheckInterval)))) {
            if (serial.error() != QSerialPort::TimeoutError)
                return false;
            serial.clearError();
        }
    }
    return true;
}

// Sleeps, but wakes up early when the thread is asked to end; false then.
bool PortThread::pause(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    QMutexLocker locker(&mutex);
    while (!m_quit && !deadline.hasExpired())
        cond.wait(&mutex, deadline);
    return !m_quit;
}
