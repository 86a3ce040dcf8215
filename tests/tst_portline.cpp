/*
 * Runs a real Port against FieldSim, which plays the field devices at the other end of a
 * pseudo-terminal. Before a test, init starts the simulator, points a new port at its slave path
 * and opens the line; the test then calls the port and compares its result, error text and state
 * with the frames the simulator recorded. Faults are injected into the simulator, not the port, so
 * the port's own reading and timeout code is exercised. One test also starts this program a second
 * time as a child, which main recognises by an environment variable.
 */
#include "device/device.h"
#include "fieldsim.h"
#include "tree/port.h"
#include "tree/server.h"
#include "tracelines.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QThread>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

// The port's line against simulated field devices on a pseudo-terminal:
// opening and closing, the general exchange and identification by polling
// address, tag, long tag and command 73.
class tst_PortLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init before, and cleanup after, every test function and every row of its
    // table, so the port, the simulator and its list of requests start fresh each time.
    void init();
    void cleanup();
    void identifyByPollingAddress();
    void pollingAddressOutOfRangeIsRefused_data();
    void pollingAddressOutOfRangeIsRefused();
    void secondaryMaster();
    void identifyByTag_data();
    void identifyByTag();
    void identifyByLongTag_data();
    void identifyByLongTag();
    void findDevice73();
    void deviceDoesNotAnswer();
    void shortIdentityReply();
    void exchangeResults_data();
    void exchangeResults();
    void shortAddressSendsNothing_data();
    void shortAddressSendsNothing();
    void closeKeepsPolledLineOpen();
    void renameMovesTheOpenLine();
    void renameToMissingDevice();
    void openAfterFailureKeepsRecord();
    void permissionDeniedNamesTheGroup();
    void portHeldByAnotherProgram();
    void testLineLeavesLineClosed();
    void waitForAnotherThreadsTransaction();

private:
    using Frame = fieldsim::Request;
    Frame lastFrame() const;
    QByteArray longAddress(int pollingAddress) const;

    FieldSim *m_sim = nullptr;
    Server *m_server = nullptr;
    // Obtained from m_server and valid between init and cleanup; it isn't deleted on its own.
    Port *m_port = nullptr;
};

// Three devices with different parts to play. Address 0 is the well-behaved one and the only one
// armed for command 73; 44 serves the tag and address range tests; 5 cuts its identity to 11 bytes
// to provoke the length error.
static const char Devices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "tag": "TT-101", "long_tag": "Boiler feed temperature",
      "manufacturer_code": "0xE6", "device_type_code": 18, "device_id": "01 02 03" },
    { "polling_address": 44, "tag": "PT-44", "device_id": "00 00 44", "find_armed": false },
    { "polling_address": 5, "tag": "SHORT", "device_id": "00 00 05", "identity_length": 11,
      "find_armed": false }
  ]
})";

void tst_PortLine::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_PortLine::init()
{
    m_sim = new FieldSim;
    m_sim->setQuiet(true);
    // The simulator must be running first, because the slave path given to the port below comes
    // from it.
    QVERIFY2(m_sim->start(QString::fromLatin1(Devices)), qPrintable(m_sim->errorString()));
    m_server = new Server(nullptr);
    m_port = m_server->addPort("COM1", -1);
    QVERIFY(m_port->setSerialName(m_sim->slavePath()));
    QVERIFY2(m_port->openHart(), qPrintable(m_port->m_errorString));
    QVERIFY(m_port->isOpened());
}

void tst_PortLine::cleanup()
{
    // The server goes before the simulator, so that the port lets go of the line while the other
    // end of the terminal still exists.
    delete m_server;
    m_server = nullptr;
    delete m_sim;
    m_sim = nullptr;
}

tst_PortLine::Frame tst_PortLine::lastFrame() const
{
    const QList<Frame> frames = m_sim->requestFrames();
    // Calling last() on an empty list isn't allowed. An empty frame lets the caller's comparison
    // fail with a message instead.
    return frames.isEmpty() ? Frame() : frames.last();
}

// Identifies the device on the line to learn its address, so it sends a request of its own that
// shows up in the simulator's list. An empty result means the device didn't identify itself.
QByteArray tst_PortLine::longAddress(int pollingAddress) const
{
    QVariantMap info;
    if (!m_port->checkHartDevice(pollingAddress, info))
        return QByteArray();
    return info.value("address").toByteArray();
}

void tst_PortLine::identifyByPollingAddress()
{
    // The entry put in beforehand must survive: identification adds its values to the caller's map
    // and doesn't clear it.
    QVariantMap info { { "kept", 1 } };
    QVERIFY(m_port->checkHartDevice(0, info));
    QCOMPARE(m_port->m_state, 2);
    QCOMPARE(m_port->m_lastResult, 1);
    QVERIFY(m_port->m_errorString.isEmpty());
    QCOMPARE(info.value("manufacturer_code").toInt(), 0xE6);
    QCOMPARE(info.value("device_type_code").toInt(), 18);
    QCOMPARE(info.value("deviceID").toByteArray(), QByteArray::fromHex("010203"));
    // The first byte holds the low six bits of the manufacturer code, 0xE6 & 0x3F = 0x26. Then
    // come the device type 18 = 0x12 and the three bytes of the device ID. The master bit isn't
    // stored in this address.
    QCOMPARE(info.value("address").toByteArray(), QByteArray::fromHex("2612010203"));
    QCOMPARE(info.value("kept"), QVariant(1));

    const Frame frame = lastFrame();
    QCOMPARE(frame.command, 0);
    QCOMPARE(frame.preambles, 10);
    // A short address is one byte: polling address 0 with the top bit set for the primary master.
    QCOMPARE(frame.address, QByteArray::fromHex("80"));
    QVERIFY(!m_port->m_hart.m_txLog.isEmpty());
    QVERIFY(!m_port->m_hart.m_rxLog.isEmpty());
}

void tst_PortLine::pollingAddressOutOfRangeIsRefused_data()
{
    QTest::addColumn<int>("address");
    QTest::newRow("64") << 64;
    // Its low byte is 44, the address of a device on the line.
    QTest::newRow("300") << 300;
    QTest::newRow("-1") << -1;
}

void tst_PortLine::pollingAddressOutOfRangeIsRefused()
{
    QFETCH(int, address);
    QVariantMap info;
    QVERIFY(!m_port->checkHartDevice(address, info));
    QCOMPARE(m_port->m_lastResult, 4);
    QCOMPARE(m_port->m_errorString, QString("*** polling address %1 is out of range 0..63").arg(address));
    QVERIFY(info.isEmpty());
    // The range is checked before anything is sent. Without that, 300 cut to a byte would reach
    // device 44 and identify the wrong one.
    QVERIFY(m_sim->requests().isEmpty());
}

void tst_PortLine::secondaryMaster()
{
    // The master role belongs to the server and is read when a frame is built, so changing it
    // after the line was opened still takes effect.
    m_server->m_bPrimaryMaster = false;
    QVariantMap info;
    QVERIFY(m_port->checkHartDevice(0, info));
    QCOMPARE(lastFrame().address, QByteArray::fromHex("00"));
    QByteArray address = info.value("address").toByteArray();
    QByteArray request;
    QByteArray answer;
    QVERIFY(m_port->sendHartCommand(address, 13, request, answer));
    // The long address follows the role as well: the top bit of its first byte stays clear.
    QCOMPARE(quint8(lastFrame().address.at(0)) & 0x80, 0);
}

void tst_PortLine::identifyByTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("found");
    // Tells a tag refused by the port, with nothing on the line, from one that was sent and that
    // no device answered.
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("error");
    QTest::newRow("known tag") << "TT-101" << true << true << "";
    QTest::newRow("other device") << "PT-44" << true << true << "";
    QTest::newRow("unknown tag") << "XX-9" << false << true << "Response timeout";
    QTest::newRow("lower case") << "tt-101" << false << false << "Invalid chars in device tag!";
    QTest::newRow("double quote") << "A\"B" << false << true << "Response timeout";
    // Packed ASCII covers the codes 0x20 to 0x5F. These signs and the double quote are inside that
    // range, so they're sent; the back quote is 0x60, and braces, lower case letters and line
    // breaks also lie outside.
    QTest::newRow("packed ASCII signs") << "[\\]^_@?" << false << true << "Response timeout";
    QTest::newRow("line break") << "TT\n" << false << false << "Invalid chars in device tag!";
    QTest::newRow("brace") << "A{B" << false << false << "Invalid chars in device tag!";
    QTest::newRow("back quote") << "A`B" << false << false << "Invalid chars in device tag!";
    QTest::newRow("Cyrillic") << QString::fromUtf8("ТЕГ") << false << false << "Invalid chars in device tag!";
    // A blank or empty tag is turned down without an error text, unlike one with invalid
    // characters.
    QTest::newRow("blanks") << "   " << false << false << "";
    QTest::newRow("empty") << "" << false << false << "";
}

void tst_PortLine::identifyByTag()
{
    QFETCH(QString, tag);
    QFETCH(bool, found);
    QFETCH(bool, sent);
    QFETCH(QString, error);
    m_sim->clearRequests();
    // A value the port doesn't use for these outcomes. If it's still there afterwards, the call
    // ended without recording a result, which is the rule for tags that aren't sent.
    m_port->m_lastResult = 77;
    m_port->m_errorString.clear();
    QVariantMap info;
    QCOMPARE(m_port->checkHartDeviceByTag(tag, info), found);
    QCOMPARE(m_sim->requests().size(), sent ? 1 : 0);
    if (sent) {
        const Frame frame = lastFrame();
        QCOMPARE(frame.command, 11);
        // Nobody's address is known yet, so the request goes to the broadcast address: five bytes,
        // all zero but for the master bit.
        QCOMPARE(frame.address, QByteArray::fromHex("8000000000"));
        QCOMPARE(frame.preambles, 10);
        // The tag is filled up with blanks to 8 characters before packing. At six bits a character
        // that makes 48 bits, or 6 bytes.
        QCOMPARE(frame.data, m_port->packAscii(tag.leftJustified(8, ' '), 0));
        QCOMPARE(m_port->m_lastResult, found ? 1 : 4);
    } else {
        QCOMPARE(m_port->m_lastResult, 77);
    }
    if (error.isEmpty())
        QVERIFY2(m_port->m_errorString.isEmpty(), qPrintable(m_port->m_errorString));
    else
        QVERIFY2(m_port->m_errorString.startsWith(error), qPrintable(m_port->m_errorString));
    QCOMPARE(info.isEmpty(), !found);
}

void tst_PortLine::identifyByLongTag_data()
{
    QTest::addColumn<QString>("longTag");
    QTest::addColumn<bool>("found");
    QTest::newRow("known") << "Boiler feed temperature" << true;
    QTest::newRow("unknown, short") << "abc" << false;
    QTest::newRow("unknown, 40 characters") << QString(40, 'L') << false;
}

void tst_PortLine::identifyByLongTag()
{
    QFETCH(QString, longTag);
    QFETCH(bool, found);
    QVariantMap info;
    QCOMPARE(m_port->checkHartDeviceByLongTag(longTag, info), found);
    const Frame frame = lastFrame();
    QCOMPARE(frame.command, 21);
    QCOMPARE(frame.address, QByteArray::fromHex("8000000000"));
    // A long tag isn't packed. It's sent as Latin-1 in exactly 32 bytes: "abc" gets 29 zero bytes
    // after it, and the 40 letters are cut to 32 without an error.
    QCOMPARE(frame.data, longTag.toLatin1().left(32).leftJustified(32, '\0'));
    if (found)
        QCOMPARE(info.value("deviceID").toByteArray(), QByteArray::fromHex("010203"));
}

void tst_PortLine::findDevice73()
{
    QVariantMap info;
    QVERIFY(m_port->findHartDeviceBy73(info));
    QCOMPARE(lastFrame().command, 73);
    QCOMPARE(info.value("deviceID").toByteArray(), QByteArray::fromHex("010203"));
    QCOMPARE(m_port->m_lastResult, 1);

    // Disarms the one device that would answer, since the other two are unarmed from the start.
    // The same call then ends as a timeout with result 4.
    m_sim->updateDevice(0, QJsonObject { { "find_armed", false } });
    info.clear();
    QVERIFY(!m_port->findHartDeviceBy73(info));
    QCOMPARE(m_port->m_lastResult, 4);
    QVERIFY(info.isEmpty());
}

void tst_PortLine::deviceDoesNotAnswer()
{
    m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    QVariantMap info;
    QVERIFY(!m_port->checkHartDevice(0, info));
    QCOMPARE(m_port->m_state, 3);
    QCOMPARE(m_port->m_errorCount, 1);
    QCOMPARE(m_port->m_lastResult, 4);
    QCOMPARE(m_port->m_errorString, QStringLiteral("Response timeout (370ms)"));
    QVERIFY(info.isEmpty());
    // The line stays usable.
    QVERIFY(m_port->checkHartDevice(0, info));
    QCOMPARE(m_port->m_state, 2);
}

void tst_PortLine::shortIdentityReply()
{
    QVariantMap info;
    QVERIFY(!m_port->checkHartDevice(5, info));
    QCOMPARE(m_port->m_state, 3);
    // The device did answer, but with too few bytes. That is result -2, distinct from 4 for no
    // answer.
    QCOMPARE(m_port->m_lastResult, -2);
    QCOMPARE(m_port->m_errorString, QStringLiteral("Invalid response length of command ZERO."));
    QVERIFY(info.isEmpty());

    QVERIFY(!m_port->checkHartDeviceByTag("SHORT", info));
    QCOMPARE(m_port->m_lastResult, -2);
    // The text names command ZERO here too, although the search by tag sends command 11: both
    // paths report a short identity in the same words.
    QCOMPARE(m_port->m_errorString, QStringLiteral("Invalid response length of command ZERO."));
}

void tst_PortLine::exchangeResults_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("responseCode");
    QTest::addColumn<int>("deviceStatus");
    QTest::newRow("success") << QJsonObject() << true << 1 << 0 << 0;
    // A response code other than 0 fails the exchange with -3, but the code itself stays readable
    // as status byte 0.
    QTest::newRow("device error") << QJsonObject { { "response_code", 5 } } << false << -3 << 5 << 0;
    // Status bits alone don't fail the exchange. The byte is read as signed, so 0x80 = 128 comes
    // out as 128 - 256 = -128; code that tests bits should mask it.
    QTest::newRow("malfunction bit")
        << QJsonObject { { "device_status", 0x80 } } << true << 1 << 0 << -128;
    QTest::newRow("bad checksum") << QJsonObject { { "bad_checksum", true } } << false << -1 << 0 << 0;
    // A reply from another address is passed over and the port goes on waiting, so it ends exactly
    // like no reply at all. A bad checksum is reported as -1 instead.
    QTest::newRow("other address") << QJsonObject { { "wrong_address", true } } << false << 4 << 0 << 0;
    QTest::newRow("no reply") << QJsonObject { { "no_reply", true } } << false << 4 << 0 << 0;
}

void tst_PortLine::exchangeResults()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, ok);
    QFETCH(int, result);
    QFETCH(int, responseCode);
    QFETCH(int, deviceStatus);
    // The address is fetched before the fault is injected; the other way round the identification
    // would use up the fault.
    QByteArray address = longAddress(0);
    QCOMPARE(address.size(), 5);
    if (!fault.isEmpty())
        m_sim->injectFault(0, fault);
    QByteArray request;
    // Marks the buffer, to show that a failed exchange leaves the caller's answer as it was, even
    // where the device did reply with an error code.
    QByteArray answer = "unchanged";
    QCOMPARE(m_port->sendHartCommand(address, 13, request, answer), ok);
    QCOMPARE(m_port->m_lastResult, result);
    QCOMPARE(m_port->m_errorString.isEmpty(), result == 1);
    QCOMPARE(m_port->statusByte(0), responseCode);
    QCOMPARE(m_port->statusByte(1), deviceStatus);
    if (ok)
        QCOMPARE(answer.size(), 21);
    else
        QCOMPARE(answer, QByteArray("unchanged"));
    if (result == 4)
        QCOMPARE(m_port->m_errorString, QStringLiteral("Response timeout (370ms)"));
}

void tst_PortLine::shortAddressSendsNothing_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("four bytes") << QByteArray::fromHex("26120102")
                                << "Invalid device address '26 12 01 02': a long address has 5 bytes.";
    QTest::newRow("never identified") << QByteArray()
                                      << "The device has no address: it must be identified (checked) first.";
}

void tst_PortLine::shortAddressSendsNothing()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, errorText);
    m_sim->clearRequests();
    QByteArray request;
    QByteArray answer;
    QVERIFY(!m_port->sendHartCommand(address, 13, request, answer));
    QCOMPARE(m_port->m_lastResult, 3);
    QCOMPARE(m_port->m_errorString, errorText);
    // Gives a frame time to reach the simulator. An empty list right after the call would prove
    // nothing.
    QTest::qWait(100);
    QVERIFY(m_sim->requests().isEmpty());
}

void tst_PortLine::closeKeepsPolledLineOpen()
{
    Device *device = m_port->addDevice("d", "General", -1);
    device->m_tagState |= Device::StatePolled;
    m_port->closeHart();
    QVERIFY(m_port->isOpened());
    // LineDone means that the request was handled, not that the line is closed: a polled device
    // keeps it open. Code that needs a closed line has to ask isOpened().
    QCOMPARE(m_port->closeLine(), Port::LineDone);
    QVERIFY(m_port->isOpened());
    device->m_tagState &= ~Device::StatePolled;
    QCOMPARE(m_port->closeLine(), Port::LineDone);
    QVERIFY(!m_port->isOpened());
    // Closing a line that's already closed has no effect.
    m_port->closeHart();
    QVERIFY(!m_port->isOpened());
}

void tst_PortLine::renameMovesTheOpenLine()
{
    FieldSim other;
    other.setQuiet(true);
    QVERIFY2(other.start(QString::fromLatin1(Devices)), qPrintable(other.errorString()));
    QSignalSpy changed(m_port, &Port::serialNameChanged);
    // The port is open, so the change of name closes the old line and opens the new one in the
    // same call; openHart isn't needed afterwards.
    QVERIFY(m_port->setSerialName(other.slavePath()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_port->isOpened());
    m_sim->clearRequests();
    QVariantMap info;
    QVERIFY(m_port->checkHartDevice(0, info));
    // Both simulators have a device at address 0, so a successful check alone wouldn't tell which
    // line was used. The request lists do.
    QCOMPARE(other.requests().size(), 1);
    QVERIFY(m_sim->requests().isEmpty());
}

void tst_PortLine::renameToMissingDevice()
{
    // True means that the name was changed. The new device couldn't be opened, and this shows in
    // isOpened() and the recorded error, not in the return value.
    QVERIFY(m_port->setSerialName("/nonexistent/ttyQ"));
    QVERIFY(!m_port->isOpened());
    QCOMPARE(m_port->m_lastResult, 3);
    QCOMPARE(m_port->m_errorString, QStringLiteral("serial device '/nonexistent/ttyQ' not found"));
    QVariantMap info;
    QVERIFY(!m_port->checkHartDevice(0, info));
    QCOMPARE(m_port->m_errorString, QStringLiteral("port 'COM1' is not opened"));
}

void tst_PortLine::openAfterFailureKeepsRecord()
{
    // Closed first, so that the changes of name below don't open anything and the calls to
    // openHart do.
    m_port->closeHart();
    const QString slave = m_sim->slavePath();
    QVERIFY(m_port->setSerialName("/nonexistent/ttyQ"));
    QVERIFY(!m_port->openHart());
    QVERIFY(m_port->setSerialName(slave));
    QVERIFY(m_port->openHart());
    // A successful open doesn't clear the record of the earlier failure. Whether the line is open
    // must be read from the return value or isOpened(), not from m_lastResult.
    QCOMPARE(m_port->m_lastResult, 3);
    QCOMPARE(m_port->m_errorString, QStringLiteral("serial device '/nonexistent/ttyQ' not found"));
}

void tst_PortLine::testLineLeavesLineClosed()
{
    QCOMPARE(m_port->testLine(), Port::LineDone);
    // The line was open when testLine was called. It's closed afterwards and the lock is released.
    QVERIFY(!m_port->isOpened());
    QVERIFY(m_port->m_transactionLock.isFree());
}

// A poll thread holds the transaction lock for a whole exchange; the port
// page's operations wait for their turn without cutting into it, and the
// window's timers run meanwhile.
void tst_PortLine::waitForAnotherThreadsTransaction()
{
    const QByteArray address = longAddress(0);
    m_sim->injectFault(0, QJsonObject { { "reply_delay_ms", 150 } });
    std::atomic<bool> ok { false };
    std::atomic<bool> openAtItsEnd { false };
    // ok and openAtItsEnd are captured by reference, so the thread has to end before this function
    // does; the wait below sees to that.
    QThread *poller = QThread::create([this, address, &ok, &openAtItsEnd] {
        m_port->m_transactionLock.acquire();
        QByteArray target = address;
        QByteArray request;
        QByteArray answer;
        ok = m_port->sendHartCommand(target, 13, request, answer);
        // Holds the lock well past the exchange, so that closeLine has something to wait for.
        QThread::msleep(1500);
        // Read while the lock is still held. A closeLine that didn't wait its turn would have
        // closed the line by now.
        openAtItsEnd = m_port->isOpened();
        m_port->m_transactionLock.release();
    });
    poller->start();
    // Makes sure the poller has the lock before closeLine asks for it. Otherwise closeLine could
    // win the race and have nothing to wait for.
    QTRY_VERIFY(!m_port->m_transactionLock.isFree());
    int ticks = 0;
    QTimer window;
    // The timer lives in this thread and fires only while events are processed, so the ticks
    // counted during closeLine show that it doesn't block the event loop.
    connect(&window, &QTimer::timeout, this, [&ticks] { ++ticks; });
    window.start(50);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(m_port->closeLine(), Port::LineDone);
    const qint64 waited = timer.elapsed();
    QVERIFY(poller->wait(5000));
    delete poller;
    QVERIFY(ok);
    QVERIFY(openAtItsEnd);
    QVERIFY(!m_port->isOpened());
    // The poller sleeps for 1500 ms with the lock held; 1000 leaves room for the time that passed
    // before the clock started.
    QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
    // At 50 ms a tick, a wait of 1000 ms has room for about 20. Asking for 5 tolerates a slow
    // machine but not a blocked loop.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QCOMPARE(m_port->changeSerialName("/dev/null"), Port::SerialNameChanged);
    QVERIFY(m_port->m_transactionLock.isFree());
}

namespace {

// Does two jobs: its presence tells main to act as the child, and its value is the device path to
// open.
const char OpenChildVariable[] = "TESSEL_PORTLINE_OPEN";

// The child's part of permissionDeniedNamesTheGroup: it opens the line
// without the rights for the device and prints the port's error text.
int openAsAnotherUser(int argc, char *argv[], const QString &serialName)
{
    // The superuser may open any device; the child gives up its rights.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        return 2;
    // The groups and the group ID had to be given up before the user ID, because after setuid the
    // process may no longer change them.
    QCoreApplication app(argc, argv);
    Server server(nullptr);
    Port *port = server.addPort(QStringLiteral("COM1"), -1);
    if (!port->setSerialName(serialName) || port->openHart())
        return 3;
    // Standard output carries the error text back to the parent. The exit code says how far the
    // child got: 2 if the rights couldn't be dropped, 3 if the name was refused or the line opened
    // after all, 0 if opening failed as intended.
    std::fputs(port->m_errorString.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

// A serial device the user may not open: the error says which group the
// user must join, as the system names the device's group.
void tst_PortLine::permissionDeniedNamesTheGroup()
{
    m_port->closeHart();
    const QString path = m_sim->slavePath();
    // The owner's rights are taken away too, for a test that does not run
    // as the superuser.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), geteuid() == 0 ? 0660 : 0060), 0);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const group *owner = getgrgid(info.st_gid);
    QVERIFY(owner);
    // Copied at once, because getgrgid returns a pointer to storage that a later call may
    // overwrite.
    const QString groupName = QString::fromLocal8Bit(owner->gr_name);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(OpenChildVariable, path);
    child.setProcessEnvironment(environment);
    // Starts this same program without arguments; the variable in its environment is what makes it
    // take the other path in main.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    const QString text = QString::fromUtf8(child.readAllStandardOutput());
    // The beginning and end are compared separately, because the system's own wording of the error
    // stands between them.
    QVERIFY2(text.startsWith(QStringLiteral("Can't open %1!\n error code: 2 - ").arg(path)), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\nThe user needs to be a member of the group '%1' that owns %2.")
                                   .arg(groupName, path)),
             qPrintable(text));
}

// A device the user may open but another program holds: the error says
// so, and gives no advice about groups.
void tst_PortLine::portHeldByAnotherProgram()
{
    m_port->closeHart();
    const QString path = m_sim->slavePath();
    // A second QSerialPort in this process plays the other program. It holds the device until the
    // end of the test.
    QSerialPort other(path);
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));

    QVERIFY(!m_port->openHart());

    const QString text = m_port->m_errorString;
    QVERIFY2(text.startsWith(QStringLiteral("Can't open %1!\n error code: 2 - ").arg(path)), qPrintable(text));
    // The error code is 2, as with missing rights, so the closing sentence is what tells the two
    // cases apart.
    QVERIFY2(text.endsWith(QStringLiteral("\nThe port %1 is in use by another program.").arg(path)), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("group")), qPrintable(text));
}

int main(int argc, char *argv[])
{
    // Looked at before any application object exists, since the child must drop its rights first
    // and then create its own QCoreApplication.
    const QByteArray serialName = qgetenv(OpenChildVariable);
    if (!serialName.isEmpty())
        return openAsAnotherUser(argc, argv, QString::fromLocal8Bit(serialName));

    QCoreApplication app(argc, argv);
    tst_PortLine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_portline.moc"
