#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "fieldsim.h"
#include "hartcodec.h"
#include "hartcomm/hartport.h"
#include "tracelines.h"
#include "core/utils.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <thread>

// The HART channel on a pseudo-terminal against the field-device simulator:
// the I/O thread's timing and time-outs, opening and reopening the line, and
// the command exchange with the replies a device can give.
class tst_HartLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandZeroRoundTrip();
    void openAndClose();
    void replyInChunksIsHandedBackWhole();
    void gapEndsReply();
    void shortByteTimeoutKeepsReplyWhole_data();
    void shortByteTimeoutKeepsReplyWhole();
    void stalledReplyIsTheSimulatorsFault_data();
    void stalledReplyIsTheSimulatorsFault();
    void responseTimeout();
    void requestAfterRequestTimeoutIsSent();
    void failedOpenAndRetry();
    void exchange_data();
    void exchange();
    void preamblesByCommand();
    void overlongReplyIsCut();
    void endlessReplyIsCut_data();
    void endlessReplyIsCut();
    void secretDataStaysOutOfTrace();
    void faultNeverShiftsReplies_data();
    void faultNeverShiftsReplies();
    void lateReplyAnswersNoLaterRead_data();
    void lateReplyAnswersNoLaterRead();
    void busyLineTakesNoRequest_data();
    void busyLineTakesNoRequest();
    void lateReplyBeforeOtherRequest_data();
    void lateReplyBeforeOtherRequest();
    void failureDelaysNoOtherRequest_data();
    void failureDelaysNoOtherRequest();
    void frameShapedNoiseHidesNoAnswer_data();
    void frameShapedNoiseHidesNoAnswer();
    void slowDeviceAnswersNoLaterRead_data();
    void slowDeviceAnswersNoLaterRead();
    void burstFramesDelayNoAnswer();
    void readsBesideBurst_data();
    void readsBesideBurst();
    void burstingDeviceKnownAfterReopen();
    void failedReadBesideBurst_data();
    void failedReadBesideBurst();
    void requestWaitsForFrameInProgress();
    void replyWithinLongTimeoutIsTaken();
    void longAnswerBegunInTimeIsTaken_data();
    void longAnswerBegunInTimeIsTaken();
    void lineWhoseOtherEndIsGoneFailsWrite();
    void programEndStopsWaitingAtOnce();

private:
    HartPort *openedPort();
    void setPV(int pollingAddress, double value);
    bool readPV(int pollingAddress, QByteArray &data);
    void addBurstingNeighbour(const QJsonArray &gap);
    int linkCollisions() const;
    int lateFramesBefore(const HartPort &port);
    bool simulatorRanLate(int lateBefore) const;

    std::unique_ptr<FieldSim> m_sim;
    std::unique_ptr<HartPort> m_port;
};

// An exchange that failed while the simulator ran late during it (its
// thread was not scheduled in time on a loaded machine: a gap within a
// frame as long as the link's byte gap, or a burst frame begun past its
// grant) says nothing of the link: the row is skipped. Any other failure
// fails it. `late` is what lateFramesBefore() gave before the exchange.
#define VERIFY_EXCHANGE_SINCE(exchanged, port, late)                                                       \
    do {                                                                                                   \
        if (!(exchanged) && simulatorRanLate(late))                                                        \
            QSKIP("The simulator's thread ran late on a loaded machine: the line broke its timing, not the link."); \
        QVERIFY2((exchanged), qPrintable((port)->m_errorString));                                          \
    } while (false)

#define VERIFY_EXCHANGE(exchange, port)                                                                    \
    do {                                                                                                   \
        const int late_ = lateFramesBefore(*(port));                                                       \
        const bool exchanged_ = (exchange);                                                                \
        VERIFY_EXCHANGE_SINCE(exchanged_, port, late_);                                                    \
    } while (false)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

const char devices[] = R"({
    "pacing": false,
    "devices": [ {
        "polling_address": 0,
        "manufacturer_code": "0x26",
        "device_type_code": "0x0b",
        "device_id": "12 34 56",
        "response_preambles": 7,
        "tag": "TT-101",
        "long_tag": "boiler feed",
        "commands": { "130": { "echo": true } }
    } ]
})";

const QByteArray longAddress = hex("260b123456");

// The data of a command 1 reply: the unit and the value.
QByteArray pvData(float value)
{
    return char(32) + fieldsim::floatBytes(value);
}

// The reply delay that brings the reply to a command 1 read `late` response
// time-outs after the read's wait for it expired. The wait begins after the
// pause that follows the 10-byte request, trunc(10 * 9.1525 + 50) = 141 ms.
int delayAfterExpiry(double late, int responseTimeout)
{
    return 141 + int((1.0 + late) * responseTimeout);
}

// "hh:mm:ss.zzz TX (n ms): bytes"
int logMs(const QString &line, const QString &type, const QByteArray &bytes)
{
    const QRegularExpression pattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d %1 \\((\\d+) ms\\): (.*)$")
                                             .arg(type));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch() || match.captured(2) != byteBufferToString(bytes))
        return -1;
    return match.captured(1).toInt();
}

} // namespace

void tst_HartLink::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags);
}

void tst_HartLink::init()
{
    m_sim = std::make_unique<FieldSim>();
    m_sim->setQuiet(true);
    QVERIFY2(m_sim->start(QString::fromLatin1(devices)), qPrintable(m_sim->errorString()));
    m_port = std::make_unique<HartPort>();
    m_port->setSerialName(m_sim->slavePath());
}

void tst_HartLink::cleanup()
{
    m_port.reset();
    m_sim.reset();
}

HartPort *tst_HartLink::openedPort()
{
    if (!m_port->open())
        qWarning() << "open failed:" << m_port->m_errorString;
    return m_port.get();
}

void tst_HartLink::setPV(int pollingAddress, double value)
{
    const QJsonObject variable { { "code", 0 }, { "unit", 32 }, { "value", value } };
    QVERIFY(m_sim->updateDevice(pollingAddress,
                                QJsonObject { { "device_variables", QJsonArray { variable } } }));
}

bool tst_HartLink::readPV(int pollingAddress, QByteArray &data)
{
    return m_port->sendCommand(quint8(pollingAddress), 1, QByteArray(), data, true);
}

// Device 1 beside device 0, and device 2 in burst mode: a burst frame of
// command 3 (40 bytes, 0.37 s at 1200 baud) after each transaction and
// after each pause of `gap` ms. The line runs at 1200 baud from now on. It
// returns once the device has sent its first burst frame, which the open
// port hears.
void tst_HartLink::addBurstingNeighbour(const QJsonArray &gap)
{
    QVERIFY(m_sim->setDevice(1, QJsonObject { { "polling_address", 1 }, { "device_id", "00 00 02" } }));
    QVERIFY(m_sim->setDevice(2, QJsonObject { { "polling_address", 2 }, { "device_id", "00 00 03" },
                                              { "burst_command", 3 }, { "burst_gap_ms", gap } }));
    m_sim->setPacing(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->burstFrames() > 0, 3000);
}

// The requests the link sent into a burst frame while it was on time. One
// that met it after it ran late (it began after its link grant time, or
// stalled as long as the link's byte gap), because the simulator's thread
// was not scheduled on a loaded machine, was the simulator's fault.
int tst_HartLink::linkCollisions() const
{
    if (m_sim->lateFrames() > 0)
        qInfo("the simulator ran late for %d frames, met by %d requests", m_sim->lateFrames(),
              m_sim->lateCollisions());
    return m_sim->collisions() - m_sim->lateCollisions();
}

// Makes the simulator judge its lateness by the gap at which the port's
// link ends a reply: its byte time-out, but never less than 35 ms, the
// link's shortest byte gap. Returns the count of late frames so far.
int tst_HartLink::lateFramesBefore(const HartPort &port)
{
    m_sim->setLateGap(qMax(port.byteTimeout(), 35));
    return m_sim->lateFrames();
}

// Whether the simulator ran late since the count was taken. A frame's
// lateness may still be coming (the link gave up in a gap the simulator's
// thread is still stalled in), so the frame on the line is awaited first;
// no frame of these tests takes longer, with its delay.
bool tst_HartLink::simulatorRanLate(int lateBefore) const
{
    return m_sim->waitForFrameEnd(10000) && m_sim->lateFrames() > lateBefore;
}

void tst_HartLink::commandZeroRoundTrip()
{
    HartPort *port = openedPort();
    QVERIFY(port->isOpen());

    QByteArray reply;
    VERIFY_EXCHANGE(port->sendZeroCommand(0, reply, true), port);
    QCOMPARE(port->m_error, 0);
    QVERIFY(port->m_errorString.isEmpty());
    QCOMPARE(port->m_statusCode, hex("0000"));

    const QByteArray request = hex("ffffffffffffffffffff0280000082");
    QCOMPARE(port->m_request, request);
    QCOMPARE(m_sim->requests(), QList<QByteArray> { request });
    // The pause after writing 15 bytes is trunc(15 * 9.1525 + 50) = 187 ms.
    QVERIFY2(logMs(port->m_txLog, "TX", request) >= 187, qPrintable(port->m_txLog));
    QVERIFY2(logMs(port->m_rxLog, "RX", port->m_response) >= 0, qPrintable(port->m_rxLog));
    QVERIFY(port->m_response.startsWith(hex("ffffffffffffff0680")));

    QVariantMap identity;
    QVERIFY(port->parseCommandZeroResponse(reply, identity));
    QCOMPARE(identity.value("address").toByteArray(), longAddress);
    QCOMPARE(port->m_preambles, 7);
}

void tst_HartLink::openAndClose()
{
    HartPort *port = m_port.get();
    QVERIFY(port->open());
    QVERIFY(port->open());
    QCOMPARE(port->m_error, 0);
    port->close();
    QVERIFY(!port->isOpen());
    QCOMPARE(port->m_error, 0);
    port->close();
    QVERIFY(!port->isOpen());

    // A request on a closed line opens it first.
    QByteArray reply;
    VERIFY_EXCHANGE(port->sendZeroCommand(0, reply, true), port);
    QVERIFY(port->isOpen());

    port->setSerialName(QString());
    QVERIFY(!port->open());
    QVERIFY(!port->isOpen());
    QCOMPARE(port->m_error, 0);
}

// The gaps are well below the byte time-out: a simulator that sends late on
// a loaded machine must not end the reply early. The reply ends with its
// frame, after its pieces and the gaps between them.
void tst_HartLink::replyInChunksIsHandedBackWhole()
{
    HartPort *port = openedPort();
    port->setByteTimeout(200);
    QByteArray whole;
    VERIFY_EXCHANGE(port->sendCommand(quint8(0), 3, QByteArray(), whole, true), port);
    const QByteArray wholeFrame = port->m_response;

    // The reply comes after the pause that follows the request.
    m_sim->injectFault(0, QJsonObject { { "reply_delay_ms", 250 },
                                        { "chunks", QJsonArray { 4, 8 } },
                                        { "chunk_gap_ms", 20 } });
    QByteArray reply;
    VERIFY_EXCHANGE(port->sendCommand(quint8(0), 3, QByteArray(), reply, true), port);
    QCOMPARE(reply, whole);
    QCOMPARE(port->m_response, wholeFrame);
    QVERIFY2(logMs(port->m_rxLog, "RX", wholeFrame) >= 2 * 20, qPrintable(port->m_rxLog));
}

// The gap is well above the byte time-out: a reader that wakes late on a
// loaded machine must still see it.
void tst_HartLink::gapEndsReply()
{
    HartPort *port = openedPort();
    m_sim->injectFault(0, QJsonObject { { "reply_delay_ms", 250 },
                                        { "chunks", QJsonArray { 9 } },
                                        { "chunk_gap_ms", 200 } });
    QByteArray reply = "kept";
    QVERIFY(!port->sendCommand(quint8(0), 3, QByteArray(), reply, true));
    QCOMPARE(port->m_error, -1);
    QCOMPARE(port->m_errorString,
             QString("The reply to command 3 could not be parsed: *** Unexpected end of message!"));
    QCOMPARE(port->m_response, hex("ffffffffffffff0680"));
    QVERIFY(logMs(port->m_rxLog, "RX", port->m_response) >= 50);
    QCOMPARE(reply, QByteArray("kept"));
    QVERIFY(port->m_statusCode.isEmpty());

    // The rest of that reply comes late; it must not spoil the next one.
    VERIFY_EXCHANGE(port->sendCommand(quint8(0), 3, QByteArray(), reply, true), port);
}

// The port page takes byte time-outs shorter than a character takes at
// 1200 baud: a reply whose bytes come at the line's pace still comes whole.
void tst_HartLink::shortByteTimeoutKeepsReplyWhole_data()
{
    QTest::addColumn<int>("byteTimeout");

    QTest::newRow("1 ms") << 1;
    QTest::newRow("one character, 9 ms") << 9;
}

void tst_HartLink::shortByteTimeoutKeepsReplyWhole()
{
    QFETCH(int, byteTimeout);

    HartPort *port = openedPort();
    QByteArray whole;
    VERIFY_EXCHANGE(port->sendCommand(quint8(0), 3, QByteArray(), whole, true), port);
    port->setByteTimeout(byteTimeout);
    m_sim->setPacing(true);
    for (int read = 0; read < 3; ++read) {
        QByteArray reply;
        VERIFY_EXCHANGE(port->sendCommand(quint8(0), 3, QByteArray(), reply, true), port);
        QCOMPARE(reply, whole);
    }
}

void tst_HartLink::stalledReplyIsTheSimulatorsFault_data()
{
    QTest::addColumn<int>("byteTimeout");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<bool>("taken");

    // The gap is the stall and one character, 9.15 ms.
    QTest::newRow("stall past the shortest gap, byte time-out 1 ms") << 1 << 80 << false;
    QTest::newRow("stall past a byte time-out of 100 ms") << 100 << 150 << false;
    QTest::newRow("stall within a byte time-out of 100 ms") << 100 << 40 << true;
}

// The simulator's thread stalls inside a reply, as on a loaded machine. A
// gap as long as the link's byte gap ends the reply there, and once its
// frame has ended the simulator owns up to it: such a failed exchange is
// not held against the link. A shorter gap is bridged and is no lateness.
void tst_HartLink::stalledReplyIsTheSimulatorsFault()
{
    QFETCH(int, byteTimeout);
    QFETCH(int, stallMs);
    QFETCH(bool, taken);

    HartPort *port = openedPort();
    port->setByteTimeout(byteTimeout);
    m_sim->setPacing(true);
    // With 20 preambles the reply takes 0.29 s; it begins 92 ms after the
    // simulator has heard the request (the request's time on the line), and
    // the stall comes 58 ms into it.
    m_sim->injectFault(0, QJsonObject { { "preambles", 20 } });
    std::thread staller([this, stallMs] {
        m_sim->waitForRequests(1, 5000);
        QThread::msleep(150);
        m_sim->stall(stallMs);
    });
    const int late = lateFramesBefore(*port);
    QByteArray data;
    const bool ok = readPV(0, data);
    staller.join();
    QCOMPARE(ok, taken);
    QCOMPARE(simulatorRanLate(late), !taken);
}

void tst_HartLink::responseTimeout()
{
    HartPort *port = openedPort();
    m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    QByteArray reply = "kept";
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!port->sendZeroCommand(0, reply, true));
    QVERIFY(timer.elapsed() >= 370);
    QCOMPARE(port->m_error, 12);
    QCOMPARE(port->m_errorString, QString("Response timeout (370ms)"));
    QVERIFY(logMs(port->m_txLog, "TX", port->m_request) >= 187);
    QVERIFY(port->m_rxLog.isEmpty());
    QVERIFY(port->m_response.isEmpty());
    QCOMPARE(reply, QByteArray("kept"));
    QVERIFY(port->isOpen());

    VERIFY_EXCHANGE(port->sendZeroCommand(0, reply, true), port);
}

// A stopped terminal takes no bytes, so the request cannot be written.
void tst_HartLink::requestAfterRequestTimeoutIsSent()
{
    const int line = ::open(qPrintable(m_sim->slavePath()), O_RDWR | O_NOCTTY);
    QVERIFY(line >= 0);
    HartPort *port = openedPort();
    QVERIFY(port->isOpen());
    QCOMPARE(::tcflow(line, TCOOFF), 0);

    QByteArray reply;
    QVERIFY(!port->sendZeroCommand(0, reply, true));
    QCOMPARE(port->m_error, 12);
    QCOMPARE(port->m_errorString, QString("Request timeout (200ms)"));
    QVERIFY(port->m_txLog.isEmpty());
    QVERIFY(port->m_rxLog.isEmpty());

    QCOMPARE(::tcflow(line, TCOON), 0);
    ::ioctl(line, TIOCNXCL);
    m_sim->clearRequests();
    VERIFY_EXCHANGE(port->sendZeroCommand(0, reply, true), port);
    QCOMPARE(m_sim->requests().size(), 1);
    QVERIFY(port->isOpen());
    ::close(line);
}

void tst_HartLink::failedOpenAndRetry()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("ttyHART");
    HartPort *port = m_port.get();
    port->setSerialName(missing);
    QVERIFY(!port->open());
    QVERIFY(port->m_error > 0);
    QVERIFY(!port->m_errorString.isEmpty());
    QVERIFY(!port->isOpen());

    // A request right after the failed open is carried out, not lost.
    QByteArray reply;
    QVERIFY(!port->sendZeroCommand(0, reply, true));
    QVERIFY(port->m_error > 0);
    QVERIFY(m_sim->requests().isEmpty());

    // The same name is tried again once the device is there.
    QVERIFY(QFile::link(m_sim->slavePath(), missing));
    QVERIFY2(port->open(), qPrintable(port->m_errorString));
    QCOMPARE(port->m_error, 0);
    VERIFY_EXCHANGE(port->sendZeroCommand(0, reply, true), port);
    QCOMPARE(m_sim->requests().size(), 1);

    port->setSerialName(dir.filePath("gone"));
    QVERIFY(!port->open());
    QVERIFY(!port->isOpen());
    port->setSerialName(missing);
    VERIFY_EXCHANGE(port->sendCommand(quint8(0), 1, QByteArray(), reply, true), port);
    QCOMPARE(m_sim->requests().size(), 2);
    QVERIFY(!port->m_txLog.isEmpty());

    // A request whose line cannot be reopened shows nothing of the exchange
    // before it.
    port->setSerialName(dir.filePath("gone"));
    QVERIFY(!port->sendCommand(quint8(0), 1, QByteArray(), reply, true));
    QVERIFY(port->m_error > 0);
    QVERIFY(port->m_response.isEmpty());
    QVERIFY(port->m_txLog.isEmpty());
    QVERIFY(port->m_rxLog.isEmpty());
}

void tst_HartLink::exchange_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("plain") << QJsonObject() << 1 << true << 0 << QString() << hex("0000")
                           << QStringList();
    QTest::newRow("noise before") << QJsonObject { { "noise", "0012" } } << 1 << true << 0
                                  << QString() << hex("0000") << QStringList();
    QTest::newRow("burst bit") << QJsonObject { { "burst_bit", true } } << 1 << true << 0
                               << QString() << hex("0000") << QStringList();
    QTest::newRow("three preambles") << QJsonObject { { "preambles", 3 } } << 1 << true << 0
                                     << QString() << hex("0000") << QStringList();
    QTest::newRow("bad checksum") << QJsonObject { { "bad_checksum", true } } << 1 << false << -1
                                  << "The reply to command 1 could not be parsed: *** Checksum is wrong!"
                                  << QByteArray() << QStringList();
    QTest::newRow("cut short") << QJsonObject { { "chunks", QJsonArray { 7 } }, { "chunk_gap_ms", 300 } } << 3
                               << false << -1
                               << "The reply to command 3 could not be parsed: *** Message too short to parse: 7 bytes"
                               << QByteArray() << QStringList();
    // A frame that does not answer the request is dropped; the answer never
    // comes.
    QTest::newRow("other device") << QJsonObject { { "wrong_address", true } } << 1 << false << 12
                                  << "Response timeout (370ms)" << QByteArray() << QStringList();
    QTest::newRow("other command") << QJsonObject { { "wrong_command", true } } << 1 << false
                                   << 12 << "Response timeout (370ms)" << QByteArray()
                                   << QStringList();
    QTest::newRow("communication error")
            << QJsonObject { { "response_code", 0x88 } } << 1 << false << -3
            << "Communication error: *** checksum error" << hex("8800") << QStringList();
    QTest::newRow("code 8 is an error for command 1")
            << QJsonObject { { "response_code", 8 } } << 1 << false << -3
            << "Command error (error code 8): *** incorrect input signal type selected"
            << hex("0800") << QStringList();
    QTest::newRow("warning with malfunction")
            << QJsonObject { { "response_code", 14 }, { "device_status", 0x80 } } << 1 << true << 0
            << QString() << hex("0e80")
            << QStringList { "*** warning code: 14 hex: 0e", "*** Field device malfunction" };
}

void tst_HartLink::exchange()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, command);
    QFETCH(bool, ok);
    QFETCH(int, error);
    QFETCH(QString, errorText);
    QFETCH(QByteArray, status);
    QFETCH(QStringList, texts);

    HartPort *port = openedPort();
    m_sim->injectFault(0, fault);
    QByteArray reply = "kept";
    QCOMPARE(port->sendCommand(quint8(0), quint8(command), QByteArray(), reply, true), ok);
    QCOMPARE(port->m_error, error);
    QCOMPARE(port->m_errorString, errorText);
    QCOMPARE(port->m_statusCode, status);
    QCOMPARE(port->m_statusText, texts);
    QCOMPARE(reply == "kept", !ok);
    QCOMPARE(port->m_preambles, 5);
}

void tst_HartLink::preamblesByCommand()
{
    HartPort *port = openedPort();
    const QByteArray broadcast(5, '\0');
    QByteArray reply;

    // Identification by tag goes to the broadcast address with the long
    // count and teaches the ordinary count the device's reply preambles.
    VERIFY_EXCHANGE(port->sendCommand(broadcast, 11, port->packAscii("TT-101  "), reply, true), port);
    QVERIFY(m_sim->requests().last().startsWith(hex("ffffffffffffffffffff82")));
    QCOMPARE(port->m_preambles, 7);

    m_sim->updateDevice(0, QJsonObject { { "response_preambles", 3 } });
    QVERIFY(port->sendCommand(hex("00"), 0, QByteArray(), reply, true));
    QVERIFY(m_sim->requests().last().startsWith(hex("ffffffffffffff0280")));
    QCOMPARE(port->m_preambles, 5);

    m_sim->updateDevice(0, QJsonObject { { "response_preambles", 9 } });
    QByteArray longTag = QByteArray("boiler feed").leftJustified(32, '\0');
    VERIFY_EXCHANGE(port->sendCommand(broadcast, 21, longTag, reply, true), port);
    QCOMPARE(port->m_preambles, 5);

    QVERIFY(port->sendCommand(longAddress, 1, QByteArray(), reply, true));
    QVERIFY(m_sim->requests().last().startsWith(hex("ffffffffff82a60b123456")));
    QCOMPARE(port->m_preambles, 5);

    // A device cannot talk the channel into more than 20 preambles.
    m_sim->updateDevice(0, QJsonObject { { "response_preambles", 30 } });
    VERIFY_EXCHANGE(port->sendZeroCommand(0, reply, true), port);
    QCOMPARE(port->m_preambles, 20);
}

void tst_HartLink::overlongReplyIsCut()
{
    HartPort *port = openedPort();
    m_sim->injectFault(0, QJsonObject { { "noise", QString(600 * 2, '0') } });
    QByteArray reply;
    QVERIFY(!port->sendCommand(quint8(0), 1, QByteArray(), reply, true));
    QCOMPARE(port->m_error, 8);
    QCOMPARE(port->m_errorString, QString("Response too long (more than 512 bytes)"));
    QVERIFY(port->m_response.isEmpty());
}

void tst_HartLink::endlessReplyIsCut_data()
{
    QTest::addColumn<QString>("noiseByte");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");

    // Preamble bytes may become the answer for as long as they come: only
    // the bound on the reception's length ends it, the response time-out
    // and the longest frame's 2626 ms and one byte time-out.
    QTest::newRow("preambles") << "ff" << 12 << "Response lasts longer than 2926ms";
    // Other bytes cannot become an answer once it is due: what has come by
    // then is judged (how much depends on the machine's load).
    QTest::newRow("noise") << "00" << -1 << "The reply to command 1 could not be parsed: ";
}

// The reply's gaps are well below the byte time-out, also on a loaded
// machine: no gap ends it.
void tst_HartLink::endlessReplyIsCut()
{
    QFETCH(QString, noiseByte);
    QFETCH(int, error);
    QFETCH(QString, errorText);

    HartPort *port = openedPort();
    port->setResponseTimeout(100);
    port->setByteTimeout(200);
    // 150 bytes 30 ms apart: 4.5 s, beyond the bound.
    QJsonArray chunks;
    for (int i = 0; i < 150; ++i)
        chunks.append(1);
    m_sim->injectFault(0, QJsonObject { { "noise", noiseByte.repeated(150) },
                                        { "chunks", chunks },
                                        { "chunk_gap_ms", 30 } });
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!port->sendCommand(quint8(0), 1, QByteArray(), reply, true));
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(port->m_error, error);
    QVERIFY2(port->m_errorString.startsWith(errorText), qPrintable(port->m_errorString));
    QVERIFY(port->m_response.isEmpty() == (error > 0));
}

// An access code sent with a command never reaches the trace, neither in the
// request nor in the device's echo of it; the communication log keeps it.
void tst_HartLink::secretDataStaysOutOfTrace()
{
    HartPort *port = openedPort();
    TraceLines trace(DebugQt::Error | DebugQt::Warning | DebugQt::Info);

    port->m_secretDataLength = 4;
    QByteArray reply;
    const int late = lateFramesBefore(*port);
    const bool ok = port->sendCommand(longAddress, 130, hex("a55ac33c01"), reply, true);

    VERIFY_EXCHANGE_SINCE(ok, port, late);
    QCOMPARE(reply, hex("a55ac33c01"));
    QCOMPARE(port->m_secretDataLength, 0);
    QVERIFY2(port->m_txLog.endsWith("a5 5a c3 3c 01 d9"), qPrintable(port->m_txLog));
    QVERIFY(port->m_rxLog.contains("a5 5a c3 3c 01"));

    const QStringList traceLines = trace.lines();
    QVERIFY(traceLines.size() > 50);
    int masked = 0;
    for (const QString &line : traceLines) {
        for (const char *secret : { "a5", "5a", "c3", "3c" })
            QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        if (line.contains("** ** ** ** 01"))
            ++masked;
    }
    // send and recv of the check, the TX and RX lines, the received bytes
    QCOMPARE(masked, 5);
}

void tst_HartLink::faultNeverShiftsReplies_data()
{
    QTest::addColumn<QJsonObject>("fault");

    // The reply to command 1 would come 141 + 370 = 511 ms after the request
    // was written at the latest.
    QTest::newRow("reply 90 ms after the time-out") << QJsonObject { { "reply_delay_ms", 600 } };
    QTest::newRow("reply 290 ms after the time-out") << QJsonObject { { "reply_delay_ms", 800 } };
    QTest::newRow("reply three time-outs late") << QJsonObject { { "reply_delay_ms", 141 + 3 * 370 } };
    QTest::newRow("reply in pieces")
            << QJsonObject { { "chunks", QJsonArray { 9 } }, { "chunk_gap_ms", 300 } };
    QTest::newRow("noise, then the reply")
            << QJsonObject { { "noise", "001234" }, { "chunks", QJsonArray { 3 } }, { "chunk_gap_ms", 300 } };
}

// After a reply that came late or in pieces, the next read of the same
// command gives the device's new value or fails; it never gives the old
// value, and the replies after it answer their own requests.
void tst_HartLink::faultNeverShiftsReplies()
{
    QFETCH(QJsonObject, fault);

    openedPort();
    setPV(0, 1.5);
    m_sim->injectFault(0, fault);
    QByteArray data;
    QVERIFY(!readPV(0, data));

    setPV(0, 2.5);
    if (readPV(0, data))
        QCOMPARE(data, pvData(2.5f));
    for (const float value : { 3.5f, 4.5f, 5.5f }) {
        setPV(0, value);
        VERIFY_EXCHANGE(readPV(0, data), m_port);
        QCOMPARE(data, pvData(value));
    }
}

void tst_HartLink::lateReplyAnswersNoLaterRead_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<double>("late");
    QTest::addColumn<QJsonObject>("pieces");

    QTest::newRow("1.0 time-outs after the expiry") << 370 << 1.0 << QJsonObject();
    QTest::newRow("2.0 time-outs after the expiry") << 370 << 2.0 << QJsonObject();
    QTest::newRow("2.9 time-outs after the expiry") << 370 << 2.9 << QJsonObject();
    // A late reply may come until 3.5 time-outs after the expiry. These
    // begin before that with two preamble bytes; the rest, a frame of its
    // own, comes after it, but less than a time-out after those bytes.
    QTest::newRow("split at 2.9, its rest at 3.65")
            << 600 << 2.9 << QJsonObject { { "chunks", QJsonArray { 2 } }, { "chunk_gap_ms", 450 } };
    QTest::newRow("split at 3.3, its rest at 3.8")
            << 600 << 3.3 << QJsonObject { { "chunks", QJsonArray { 2 } }, { "chunk_gap_ms", 300 } };
    // The rest comes after a pause longer than the time-out itself.
    QTest::newRow("split at 2.0, its rest 600 ms later")
            << 370 << 2.0 << QJsonObject { { "chunks", QJsonArray { 2 } }, { "chunk_gap_ms", 600 } };
    QTest::newRow("split at 2.45, its rest 600 ms later")
            << 370 << 2.45 << QJsonObject { { "chunks", QJsonArray { 2 } }, { "chunk_gap_ms", 600 } };
}

// A read whose reply comes late: however late it comes within three
// time-outs after the read's wait expired, whole or in pieces, the next
// reads of the same command get the device's new values.
void tst_HartLink::lateReplyAnswersNoLaterRead()
{
    QFETCH(int, timeout);
    QFETCH(double, late);
    QFETCH(QJsonObject, pieces);

    openedPort();
    m_port->setResponseTimeout(timeout);
    setPV(0, 1.5);
    QJsonObject fault = pieces;
    fault.insert("reply_delay_ms", delayAfterExpiry(late, timeout));
    m_sim->injectFault(0, fault);
    QByteArray data;
    QVERIFY(!readPV(0, data));
    QCOMPARE(m_port->m_error, 12);

    for (const float value : { 2.5f, 3.5f, 4.5f }) {
        setPV(0, value);
        VERIFY_EXCHANGE(readPV(0, data), m_port);
        QCOMPARE(data, pvData(value));
    }
    QCOMPARE(m_sim->requests().size(), 4);
}

void tst_HartLink::busyLineTakesNoRequest_data()
{
    QTest::addColumn<int>("noiseBytes");
    QTest::addColumn<bool>("busy");

    // At 1200 baud the noise lasts 2.75 s and 11 s. The failed read stops
    // listening once its answer is due and the noise cannot become it,
    // 0.51 s after the request; the next read waits for silence at most
    // 4.341 s, every read after it 3.046 s.
    QTest::newRow("300 bytes") << 300 << false;
    QTest::newRow("1200 bytes") << 1200 << true;
}

// A device that keeps sending after a failed read: while its bytes keep
// coming, a read fails with the line busy and sends nothing; once the line
// has fallen quiet, a read gets the device's new value, not the reply that
// came behind the noise.
void tst_HartLink::busyLineTakesNoRequest()
{
    QFETCH(int, noiseBytes);
    QFETCH(bool, busy);

    openedPort();
    setPV(0, 1.5);
    m_sim->injectFault(0, QJsonObject { { "pacing", true }, { "noise", QString(noiseBytes * 2, '0') } });
    QByteArray data;
    QVERIFY(!readPV(0, data));

    int busyReads = 0;
    bool ok = false;
    while (!ok && busyReads < 8) {
        const float value = 2.5f + float(busyReads);
        setPV(0, value);
        ok = readPV(0, data);
        if (ok) {
            QCOMPARE(data, pvData(value));
            break;
        }
        QCOMPARE(m_port->m_error, 14);
        QCOMPARE(m_port->m_errorString,
                 QString("The line is busy: bytes keep coming after a failed exchange. "
                         "The request was not sent."));
        QVERIFY(m_port->m_txLog.isEmpty());
        ++busyReads;
    }
    QVERIFY(ok);
    if (busy)
        QVERIFY(busyReads > 0);
    // The device heard the failed read and the one that got its value.
    QCOMPARE(m_sim->requests().size(), 2);
    setPV(0, 20.5);
    VERIFY_EXCHANGE(readPV(0, data), m_port);
    QCOMPARE(data, pvData(20.5f));
}

void tst_HartLink::lateReplyBeforeOtherRequest_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<double>("late");

    // The other request is written 5 ms after the failed read's wait
    // expired; its wait for the answer begins 141 ms later and ends at 511.
    QTest::newRow("another device, reply while its request goes") << 1 << 1 << 0.2;
    QTest::newRow("another device, reply while it waits") << 1 << 1 << 0.5;
    QTest::newRow("another command, reply while its request goes") << 0 << 2 << 0.2;
    QTest::newRow("another command, reply while it waits") << 0 << 2 << 0.5;
}

// A late reply of device 0 that comes while a request to another device or
// of another command waits for its answer is dropped, and that request
// gets its own answer; the next read of device 0 gets its new value.
void tst_HartLink::lateReplyBeforeOtherRequest()
{
    QFETCH(int, address);
    QFETCH(int, command);
    QFETCH(double, late);

    openedPort();
    QVERIFY(m_sim->setDevice(1, QJsonObject { { "polling_address", 1 }, { "device_id", "00 00 02" } }));
    setPV(0, 1.5);
    setPV(1, 7.5);
    QByteArray answer;
    QVERIFY(m_port->sendCommand(quint8(address), quint8(command), QByteArray(), answer, true));

    TraceLines trace;
    m_sim->injectFault(0, QJsonObject { { "command", 1 },
                                        { "reply_delay_ms", delayAfterExpiry(late, 370) } });
    QByteArray data;
    QVERIFY(!readPV(0, data));
    QByteArray other;
    VERIFY_EXCHANGE(m_port->sendCommand(quint8(address), quint8(command), QByteArray(), other, true), m_port);
    QCOMPARE(other, answer);
    QCOMPARE(trace.matching("frame that does not answer the request").size(), 1);

    setPV(0, 2.5);
    VERIFY_EXCHANGE(readPV(0, data), m_port);
    QCOMPARE(data, pvData(2.5f));
}

void tst_HartLink::failureDelaysNoOtherRequest_data()
{
    QTest::addColumn<int>("failedAddress");
    QTest::addColumn<int>("failedCommand");
    QTest::addColumn<int>("nextAddress");
    QTest::addColumn<int>("nextCommand");

    QTest::newRow("next empty address") << 5 << 0 << 6 << 0;
    QTest::newRow("next device") << 5 << 0 << 0 << 0;
    QTest::newRow("another command of the silent device") << 0 << 1 << 0 << 2;
}

// A failed exchange holds up no request that its late reply could not
// answer: a scan pays one response time-out and the pauses for each empty
// address, not a wait for the line to fall silent besides.
void tst_HartLink::failureDelaysNoOtherRequest()
{
    QFETCH(int, failedAddress);
    QFETCH(int, failedCommand);
    QFETCH(int, nextAddress);
    QFETCH(int, nextCommand);

    const int timeout = 1000;
    HartPort *port = openedPort();
    port->setResponseTimeout(timeout);
    m_sim->injectFault(failedAddress, QJsonObject { { "no_reply", true } });
    QByteArray reply;
    QVERIFY(!port->sendCommand(quint8(failedAddress), quint8(failedCommand), QByteArray(), reply, true));
    QCOMPARE(port->m_error, 12);

    QElapsedTimer timer;
    timer.start();
    const bool ok = port->sendCommand(quint8(nextAddress), quint8(nextCommand), QByteArray(), reply, true);
    const qint64 cost = timer.elapsed();
    // The pass itself: 5 ms, the pause after the request (at most 187 ms)
    // and, for an empty address, the response time-out. A drain would add
    // another time-out; half of one is left for a loaded machine.
    const qint64 pass = 5 + 187 + (nextAddress == 6 ? timeout : 0);
    QVERIFY2(cost < pass + timeout / 2, qPrintable(QString::number(cost)));
    QCOMPARE(ok, nextAddress != 6);
}

void tst_HartLink::frameShapedNoiseHidesNoAnswer_data()
{
    QTest::addColumn<QByteArray>("noise");

    // Runs that look like the start of a frame: their byte count reaches
    // into the answer, but their checksum is wrong, or the answer that
    // begins inside them ends first.
    QTest::newRow("burst frame header") << hex("ffff01800104");
    QTest::newRow("request header") << hex("ffff0280010405");
    QTest::newRow("request header, another device") << hex("ffff02a46405");
    QTest::newRow("reply start") << hex("ffff0680");
    QTest::newRow("reply with a wrong checksum") << hex("ffff06800102000000");
    // Whole frames of other exchanges: the answer's command from another
    // device, and a burst frame of this one; neither is taken.
    QTest::newRow("another device's reply")
            << fieldsim::buildReplyFrame(2, hex("81"), 1, 0, 0, pvData(99.5f));
    QTest::newRow("a burst frame")
            << fieldsim::buildBurstFrame(5, longAddress, 1, 0, 0, pvData(99.5f));
}

// Whatever shape the noise before an answer has, the answer is taken, and
// no other frame.
void tst_HartLink::frameShapedNoiseHidesNoAnswer()
{
    QFETCH(QByteArray, noise);

    openedPort();
    setPV(0, 2.5);
    m_sim->injectFault(0, QJsonObject { { "noise", QString::fromLatin1(noise.toHex()) } });
    QByteArray data;
    VERIFY_EXCHANGE(readPV(0, data), m_port);
    QCOMPARE(data, pvData(2.5f));
    // The reply handed back is the answer alone, as the device sent it.
    QCOMPARE(m_port->m_response.toHex(' '),
             fieldsim::buildReplyFrame(7, hex("80"), 1, 0, 0, pvData(2.5f)).toHex(' '));
}

void tst_HartLink::slowDeviceAnswersNoLaterRead_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("late");

    // The replies come this long after the device got the request; the wait
    // for them begins 141 ms after it.
    for (const int timeout : { 50, 100, 200, 370 }) {
        for (const int late : { 100, 250, 400 })
            QTest::addRow("time-out %d ms, answers after %d ms", timeout, late) << timeout << late;
    }
}

// A device slower than the response time-out: whatever time-out the port
// page allows, every read gets the value of its own time or fails, never the
// reply to an earlier read.
void tst_HartLink::slowDeviceAnswersNoLaterRead()
{
    QFETCH(int, timeout);
    QFETCH(int, late);

    openedPort();
    m_port->setResponseTimeout(timeout);
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "reply_delay_ms", late } }));
    int answered = 0;
    for (const float value : { 2.5f, 3.5f, 4.5f, 5.5f }) {
        setPV(0, value);
        QByteArray data;
        if (!readPV(0, data))
            continue;
        QCOMPARE(data, pvData(value));
        ++answered;
    }
    // A reply well within the time-out is taken.
    if (late + 200 < 141 + timeout)
        QCOMPARE(answered, 4);
}

// A device in burst mode beside an empty address: its burst frames are not
// the answer, and none of them makes the request wait for it longer than
// the response time-out. Beside it, a device's read gets its own value.
void tst_HartLink::burstFramesDelayNoAnswer()
{
    HartPort *port = openedPort();
    QVERIFY(m_sim->setDevice(2, QJsonObject { { "device_id", "00 00 03" }, { "burst_command", 1 },
                                              { "burst_gap_ms", QJsonArray { 60, 100 } } }));
    setPV(2, 7.5);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!port->sendZeroCommand(5, reply, true));
    const qint64 cost = timer.elapsed();
    QCOMPARE(port->m_error, 12);
    QCOMPARE(port->m_errorString, QString("Response timeout (370ms)"));
    // The pass: 5 ms, the pause after the 15-byte request, the time-out.
    // A burst frame that made the wait begin anew would add another
    // time-out each, up to the bound of a reception (3046 ms); two are left
    // for a loaded machine.
    QVERIFY2(cost < 5 + 187 + 3 * 370, qPrintable(QString::number(cost)));

    for (const float value : { 3.5f, 4.5f }) {
        setPV(0, value);
        QByteArray data;
        VERIFY_EXCHANGE(readPV(0, data), port);
        QCOMPARE(data, pvData(value));
    }
    QByteArray data;
    VERIFY_EXCHANGE(readPV(2, data), port);
    QCOMPARE(data, pvData(7.5f));
}

void tst_HartLink::readsBesideBurst_data()
{
    QTest::addColumn<int>("byteTimeout");
    QTest::addColumn<int>("gap");

    // From the shortest byte time-out the port page takes to the search
    // dialog's, beside pauses shorter and longer than it.
    for (const int byteTimeout : { 1, 50, 100, 185 }) {
        for (const int gap : { 40, 75, 150 })
            QTest::addRow("byte time-out %d ms, burst every %d ms", byteTimeout, gap) << byteTimeout << gap;
    }
}

// A device in burst mode never blocks the line: the answer ends with its
// frame, not at a pause the burst frames after it never leave, and each
// read, of a quiet device or of the bursting device itself, gets its own
// answer. The device sends a burst frame after each transaction: each read
// after the first leaves it that turn instead of meeting its frame on the
// line (the simulator answers such a read all the same, and counts it).
void tst_HartLink::readsBesideBurst()
{
    QFETCH(int, byteTimeout);
    QFETCH(int, gap);

    HartPort *port = openedPort();
    port->setByteTimeout(byteTimeout);
    addBurstingNeighbour(QJsonArray { gap });
    const int burstsBefore = m_sim->burstFrames();
    const int lateBefore = m_sim->lateFrames();
    const int collisionsBefore = linkCollisions();
    float value = 2.5f;
    for (int round = 0; round < 2; ++round) {
        for (const int address : { 0, 1, 2 }) {
            setPV(address, value);
            QByteArray data;
            VERIFY_EXCHANGE(readPV(address, data), port);
            QCOMPARE(data, pvData(value));
            value += 1;
        }
    }
    // A burst frame that missed its turn, as the simulator's thread ran
    // late, waits behind the request that took the line.
    const int bursts = m_sim->burstFrames() - burstsBefore;
    QVERIFY2(bursts >= 5 || m_sim->lateFrames() > lateBefore, qPrintable(QString::number(bursts)));
    QCOMPARE(linkCollisions(), collisionsBefore);
}

// A port that closes after each operation opens its line again for the
// next: the device in burst mode it has heard stays known, and the read
// after an answer leaves the device its turn. (The first read after the
// open may meet a burst frame whose beginning came before the open.)
void tst_HartLink::burstingDeviceKnownAfterReopen()
{
    HartPort *port = openedPort();
    addBurstingNeighbour(QJsonArray { 75 });
    for (const float value : { 2.5f, 3.5f }) {
        port->close();
        QVERIFY(port->open());
        QByteArray data;
        VERIFY_EXCHANGE(readPV(0, data), port);
        const int collisions = linkCollisions();
        setPV(0, value);
        VERIFY_EXCHANGE(readPV(0, data), port);
        QCOMPARE(data, pvData(value));
        QCOMPARE(linkCollisions(), collisions);
    }
}

void tst_HartLink::failedReadBesideBurst_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QJsonArray>("gap");

    const QJsonObject missed { { "no_reply", true } };
    QTest::newRow("device 0 misses a reply, burst every 75-300 ms") << 0 << missed << QJsonArray { 75, 300 };
    QTest::newRow("device 0 misses a reply, burst every 40 ms") << 0 << missed << QJsonArray { 40 };
    QTest::newRow("device 0 sends a damaged reply, burst every 40 ms")
            << 0 << QJsonObject { { "bad_checksum", true } } << QJsonArray { 40 };
    QTest::newRow("no device at the address, burst every 75-300 ms") << 5 << QJsonObject() << QJsonArray { 75, 300 };
}

// A failed read beside a bursting device: the burst frames neither hold the
// failed read's late-reply window open nor keep the line busy. The reads
// after it get the device's new values, or, at an address without a
// device, fail with the response time-out, each costing what it costs on a
// quiet line.
void tst_HartLink::failedReadBesideBurst()
{
    QFETCH(int, address);
    QFETCH(QJsonObject, fault);
    QFETCH(QJsonArray, gap);

    openedPort();
    addBurstingNeighbour(gap);
    if (!fault.isEmpty())
        m_sim->injectFault(address, fault);
    QByteArray data;
    QVERIFY(!readPV(address, data));

    for (const float value : { 2.5f, 3.5f, 4.5f }) {
        if (address == 0)
            setPV(0, value);
        QElapsedTimer timer;
        timer.start();
        const int late = lateFramesBefore(*m_port);
        const bool ok = readPV(address, data);
        const qint64 cost = timer.elapsed();
        if (address == 0) {
            VERIFY_EXCHANGE_SINCE(ok, m_port, late);
            QCOMPARE(data, pvData(value));
        } else {
            QVERIFY(!ok);
            QCOMPARE(m_port->m_errorString, QString("Response timeout (370ms)"));
        }
        // The late-reply window after the failed read (1.3 s), a burst frame
        // in progress (0.37 s), the pass (0.25 s, or 0.52 s without an
        // answer), and 0.4 s for a loaded machine.
        QVERIFY2(cost < 2600, qPrintable(QString::number(cost)));
    }
}

// A request waits for the end of a frame in progress: sent into it, it
// would meet the frame on the wire and be heard by nobody. Here the frame
// is the late reply of a failed read of device 0, 112 bytes that take
// 1.03 s; the request to device 1 that comes 0.12 s into it gets device 1's
// answer, whose wait counts from the request's write.
void tst_HartLink::requestWaitsForFrameInProgress()
{
    openedPort();
    QVERIFY(m_sim->setDevice(1, QJsonObject { { "polling_address", 1 }, { "device_id", "00 00 02" } }));
    setPV(1, 7.5);
    // The device hears the paced 10-byte request 92 ms after its write; the
    // reply begins 700 ms after the write, 190 ms after the read's wait
    // expired.
    m_sim->injectFault(0, QJsonObject { { "command", 1 },
                                        { "pacing", true },
                                        { "reply_delay_ms", 700 - 92 },
                                        { "data", QString(200, '0') } });
    QByteArray data;
    QVERIFY(!readPV(0, data));
    QCOMPARE(m_port->m_error, 12);
    QThread::msleep(300);

    QByteArray other;
    VERIFY_EXCHANGE(readPV(1, other), m_port);
    QCOMPARE(other, pvData(7.5f));

    setPV(0, 2.5);
    VERIFY_EXCHANGE(readPV(0, data), m_port);
    QCOMPARE(data, pvData(2.5f));
}

// The caller waits as long as the pass may take: a reply within a long
// response time-out is taken, and a silent device ends with the time-out.
void tst_HartLink::replyWithinLongTimeoutIsTaken()
{
    HartPort *port = openedPort();
    port->setResponseTimeout(5000);
    m_sim->injectFault(0, QJsonObject { { "reply_delay_ms", 4960 } });
    QByteArray reply;
    VERIFY_EXCHANGE(port->sendZeroCommand(0, reply, true), port);
    QVERIFY(reply.size() >= 12);

    m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    QVERIFY(!port->sendZeroCommand(0, reply, true));
    QCOMPARE(port->m_error, 12);
    QCOMPARE(port->m_errorString, QString("Response timeout (5000ms)"));
}

void tst_HartLink::longAnswerBegunInTimeIsTaken_data()
{
    QTest::addColumn<bool>("longAddress");
    QTest::addColumn<int>("preambles");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("byteTimeout");
    QTest::addColumn<QJsonArray>("chunks");
    QTest::addColumn<QString>("errorText");

    // The device hears the paced 10-byte request 92 ms after its write; the
    // read's wait begins 141 ms after it. 253 data bytes after a short
    // address and 7 preambles: 267 bytes, 2.44 s at 1200 baud; here the
    // answer begins 0.25 s into the response time-out of 370 ms.
    QTest::newRow("253 data bytes, begun late") << false << 7 << 300 << 0 << QJsonArray() << QString();
    // The longest frame: a long address and 20 preambles, 284 bytes, 2.6 s.
    QTest::newRow("the longest frame") << true << 20 << 0 << 0 << QJsonArray() << QString();
    // Pieces of 8 bytes, each followed by a pause of 40 ms, shorter than
    // the byte time-out: the 267 bytes take 3.7 s, longer than any frame
    // that began in time, and the reception ends at its bound, 370 ms and
    // the longest frame's 2626 ms and one byte time-out.
    QJsonArray pieces;
    for (int i = 0; i < 40; ++i)
        pieces.append(8);
    QTest::newRow("stretched past the bound") << false << 7 << 0 << 150 << pieces
                                              << QString("Response lasts longer than 3146ms");
}

// An answer that begins within the response time-out is taken whole however
// long its frame at the line's pace; a reply that runs on for longer than
// the longest frame can still take is cut.
void tst_HartLink::longAnswerBegunInTimeIsTaken()
{
    QFETCH(bool, longAddress);
    QFETCH(int, preambles);
    QFETCH(int, delay);
    QFETCH(int, byteTimeout);
    QFETCH(QJsonArray, chunks);
    QFETCH(QString, errorText);

    HartPort *port = openedPort();
    port->setByteTimeout(byteTimeout);
    QByteArray data;
    for (int i = 0; i < 253; ++i)
        data.append(char(i));
    m_sim->injectFault(0, QJsonObject { { "command", 1 },
                                        { "pacing", true },
                                        { "preambles", preambles },
                                        { "reply_delay_ms", delay },
                                        { "data", QString::fromLatin1(data.toHex()) },
                                        { "chunks", chunks },
                                        { "chunk_gap_ms", chunks.isEmpty() ? 0 : 40 } });
    QByteArray reply;
    const int late = lateFramesBefore(*port);
    const bool ok = longAddress ? port->sendCommand(::longAddress, 1, QByteArray(), reply, true)
                                : port->sendCommand(quint8(0), 1, QByteArray(), reply, true);
    if (errorText.isEmpty()) {
        VERIFY_EXCHANGE_SINCE(ok, port, late);
        QCOMPARE(reply, data);
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(port->m_error, 12);
    QCOMPARE(port->m_errorString, errorText);
}

void tst_HartLink::lineWhoseOtherEndIsGoneFailsWrite()
{
    HartPort *port = openedPort();
    QVERIFY(port->isOpen());
    m_sim->stop();

    QByteArray reply;
    QVERIFY(!port->sendZeroCommand(0, reply, true));
    QCOMPARE(port->m_error, 7);
    const QRegularExpression text(QStringLiteral("^Write error %1, error code: \\d+ - .+$")
                                          .arg(QRegularExpression::escape(port->m_serialName)));
    QVERIFY2(text.match(port->m_errorString).hasMatch(), qPrintable(port->m_errorString));
}

// Asked to end, the program stops waiting for a pass at once, and the I/O
// thread ends within one of its short waits.
void tst_HartLink::programEndStopsWaitingAtOnce()
{
    HartPort *port = openedPort();
    port->setResponseTimeout(5000);
    m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    std::thread signalSender([this] {
        m_sim->waitForRequests(1, 5000);
        QuitRequest::request();
    });
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    const bool ok = port->sendZeroCommand(0, reply, true);
    signalSender.join();
    const qint64 waited = timer.elapsed();
    const QString errorText = port->m_errorString;
    const bool passRunning = port->m_thread.isRunning();
    timer.restart();
    m_port.reset();
    const qint64 teardown = timer.elapsed();
    QuitRequest::reset();

    QVERIFY(!ok);
    QVERIFY2(waited < 1000, qPrintable(QString::number(waited)));
    QCOMPARE(errorText, QString("The program is ending: the exchange was abandoned."));
    QVERIFY(passRunning);
    QVERIFY2(teardown < 500, qPrintable(QString::number(teardown)));
}

QTEST_GUILESS_MAIN(tst_HartLink)
#include "tst_hartlink.moc"
