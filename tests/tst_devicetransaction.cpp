#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "devicetest.h"
#include "tracelines.h"
#include "fieldsim.h"
#include "lineholder.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <thread>

// Device transactions end to end: identification, reads and writes over a
// pseudo-terminal against the simulated field devices, with their log lines,
// signals, recorded outcome and the port transaction lock.
class tst_DeviceTransaction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void identifyByPollingAddress();
    void identifyByTagLongTagAnd73_data();
    void identifyByTagLongTagAnd73();
    void find73KeepsIdentifiedDevice_data();
    void find73KeepsIdentifiedDevice();
    void failedIdentificationShowsOnlyThisAttempt_data();
    void failedIdentificationShowsOnlyThisAttempt();
    void unwrittenRequestIsNoSilence_data();
    void unwrittenRequestIsNoSilence();
    void identifiedDeviceWhosePortIsGone();
    void unidentifiedDeviceKeepsPortSettings();
    void openFailureOfUnidentifiedDevice();
    void openFailureKeepsPollMarks();
    void unidentifiedDeviceMustBeCheckedFirst();
    void readAddressesTheLongAddress();
    void readTimesOut();
    void busyLineNamesTheLinkCode();
    void deviceErrorInStatusBytes();
    void refusedAnswerFailsItsExchange_data();
    void refusedAnswerFailsItsExchange();
    void skippedCommandLeavesNoEarlierOutcome();
    void moreStatusAvailable();
    void readAdditionalStatusAlways();
    void writeBackRunsOncePerFollowUp();
    void writeLogsAndCounts();
    void resetFailureLine();
    void reentrantTransactionIsRefused();
    void timersRunWhileWaiting_data();
    void timersRunWhileWaiting();
    void accessCodeIsMasked();
    void programEndRefusesTransactions();
    void endAskedWhileWaitingForTheLine_data();
    void endAskedWhileWaitingForTheLine();
    void loopCurrentMark_data();
    void loopCurrentMark();
    void abandonedFixCountsAsFixed();
    void releaseLoopCurrent_data();
    void releaseLoopCurrent();

private:
    using Frame = fieldsim::Request;
    QList<Frame> framesSince(int first) const;
    QStringList logSince(int first) const;
    void identify();

    FieldSim *m_sim = nullptr;
    DeviceFixture *m_fixture = nullptr;
    Port *m_port = nullptr;
    TestDevice *m_device = nullptr;
};

static const char Devices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "tag": "TT-101", "long_tag": "Boiler feed temperature",
      "manufacturer_code": "0xE6", "device_type_code": 18, "device_id": "01 02 03",
      "device_variables": [ { "code": 0, "unit": 32, "value": 21.5 } ] },
    { "polling_address": 5, "tag": "SHORT", "device_id": "00 00 05", "identity_length": 11,
      "find_armed": false }
  ]
})";

static const QByteArray LongAddress = QByteArray::fromHex("2612010203");
static const int SetupResponseTimeout = 3000;

void tst_DeviceTransaction::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_DeviceTransaction::init()
{
    m_sim = new FieldSim;
    m_sim->setQuiet(true);
    QVERIFY2(m_sim->start(QString::fromLatin1(Devices)), qPrintable(m_sim->errorString()));
    m_fixture = new DeviceFixture;
    m_port = m_fixture->port();
    QVERIFY(m_port->setSerialName(m_sim->slavePath()));
    m_device = m_fixture->addTestDevice(QStringLiteral("General"));
    m_device->updateDeviceName();
}

// Whatever a test did, no transaction keeps the port's lock.
void tst_DeviceTransaction::cleanup()
{
    QVERIFY(m_port->m_transactionLock.isFree());
    delete m_fixture;
    m_fixture = nullptr;
    delete m_sim;
    m_sim = nullptr;
}

QList<tst_DeviceTransaction::Frame> tst_DeviceTransaction::framesSince(int first) const
{
    return m_sim->requestFrames().mid(first);
}

QStringList tst_DeviceTransaction::logSince(int first) const
{
    return m_device->logMessages().mid(first);
}

// Identification only sets a test up, as the first exchange of a simulator
// and an I/O thread just started: it waits for the answer as long as a
// loaded machine may keep the simulator from giving it. The tests' own
// exchanges keep the default time-out, whose texts they check.
void tst_DeviceTransaction::identify()
{
    HartPort &hart = m_port->m_hart;
    const int timeout = hart.responseTimeout();
    hart.setResponseTimeout(SetupResponseTimeout);
    const bool identified = m_device->readDevice(0);
    hart.setResponseTimeout(timeout);
    QVERIFY2(identified, qPrintable(m_device->errorText()));
    QCOMPARE(m_device->hartAddress(), LongAddress);
}

// ----------------------------------------------------------- identification

void tst_DeviceTransaction::identifyByPollingAddress()
{
    m_device->setDeviceInfo(QStringLiteral("PV"), 1.0);
    QSignalSpy errors(m_device, &Device::deviceError);
    QSignalSpy status(m_device, &Device::deviceStatus);
    const QString name = m_device->m_name;

    QVERIFY(m_device->readDevice(0));
    QCOMPARE(m_device->hartAddress(), LongAddress);
    QCOMPARE(m_device->hartDeviceID(), QByteArray::fromHex("010203"));
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("PV")));
    QCOMPARE(m_device->getDeviceInfoByteArray(QStringLiteral("address")), LongAddress);

    const QStringList log = m_device->logMessages();
    QCOMPARE(log.size(), 4);
    QCOMPARE(log.at(0), QStringLiteral("\nTry to check %1 at address 0 via %2 ; 1200 ; 8O1 ...")
                            .arg(name, m_sim->slavePath()));
    QVERIFY2(log.at(1).contains(QLatin1String(" TX (")), qPrintable(log.at(1)));
    QVERIFY2(log.at(2).contains(QLatin1String(" RX (")), qPrintable(log.at(2)));
    QCOMPARE(log.at(3), QStringLiteral("Checked successfully - 26 12 01 02 03 (e6 12 00 e6 exts:00)!"));

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString());
    QCOMPARE(status.count(), 1);
    QCOMPARE(m_device->m_state, int(ServerItem::StateSucceeded));
    QCOMPARE(m_device->m_lastResult, 1);
    QCOMPARE(m_device->errorText(), QString());
    QCOMPARE(m_device->statusBytes(), QByteArray(2, '\0'));
    QCOMPARE(m_port->dataBits(), 8);
    QCOMPARE(m_port->stopBits(), 1);
}

void tst_DeviceTransaction::identifyByTagLongTagAnd73_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("keepsMap");

    QTest::newRow("tag") << 11 << "\nTry to check %1 by tag 'TT-101' via %2 ; 1200 ; 8O1 ..."
                         << false;
    QTest::newRow("long tag")
        << 21 << "\nTry to check %1 by long tag 'Boiler feed temperature' via %2 ; 1200 ; 8O1 ..."
        << true;
    QTest::newRow("find device") << 73 << "Try to check %1 via %2 ; 1200 ; 8O1 ..." << false;
}

void tst_DeviceTransaction::identifyByTagLongTagAnd73()
{
    QFETCH(int, command);
    QFETCH(QString, header);
    QFETCH(bool, keepsMap);

    m_device->setDeviceInfo(QStringLiteral("tag"), QStringLiteral("TT-101"));
    m_device->setDeviceInfo(QStringLiteral("long_tag"), QStringLiteral("Boiler feed temperature"));
    m_device->setDeviceInfo(QStringLiteral("PV"), 1.0);
    const QString name = m_device->m_name;
    const bool ok = command == 73 ? m_device->readDevice(73) : m_device->writeDevice(command);
    QVERIFY2(ok, qPrintable(m_device->errorText()));

    const QList<Frame> frames = framesSince(0);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).command, command);
    QCOMPARE(frames.at(0).deviceAddress(), QByteArray(5, '\0'));
    QCOMPARE(m_device->hartAddress(), LongAddress);
    QCOMPARE(m_device->hasDeviceInfoParam(QStringLiteral("PV")), keepsMap);
    const QStringList log = m_device->logMessages();
    QCOMPARE(log.first(), header.arg(name, m_sim->slavePath()));
    QVERIFY(log.last().startsWith(QLatin1String("Checked successfully - 26 12 01 02 03")));
}

void tst_DeviceTransaction::find73KeepsIdentifiedDevice_data()
{
    QTest::addColumn<bool>("identified");
    // The polling address of the instrument armed for command 73; -1: none.
    QTest::addColumn<int>("armed");
    // The tag of a node of the line that knows the other instrument.
    QTest::addColumn<QString>("knownTag");
    QTest::addColumn<QByteArray>("boundTo");
    // The error text, empty when the read succeeds; %1 the port's serial
    // device.
    QTest::addColumn<QString>("error");

    const QByteArray other = QByteArray::fromHex("3a05000007");
    const QString keeps = "The device keeps its own identity (long address 0x2612010203); only the search by "
                          "command 73 (Find...) takes the identity of the instrument that answers.";
    QTest::newRow("own instrument") << true << 0 << QString() << LongAddress << QString();
    QTest::newRow("another instrument")
        << true << 7 << QString() << LongAddress
        << "Another instrument answered command 73: long address 0x3A05000007.\n" + keeps;
    QTest::newRow("another instrument a node knows")
        << true << 7 << "PT-7" << LongAddress
        << "Another instrument answered command 73: long address 0x3A05000007, tag 'PT-7'.\n" + keeps;
    QTest::newRow("nobody armed")
        << true << -1 << QString() << LongAddress
        << "No device answered command 73 on port COM1 (%1).\nResponse timeout (370ms).\n"
           "No instrument on the line is armed for \"find device\": an instrument answers command 73 only "
           "while it is armed, for example after two buttons were pressed on it.";
    // A device without identity takes the one it is given.
    QTest::newRow("not identified") << false << 7 << QString() << other << QString();
}

// Command 73 goes to every instrument of the line, and the one armed for
// "find device" answers. A read of it never moves an identified device to
// another instrument: the read fails naming that instrument, the device
// keeps its map, and its next request goes to its own long address.
void tst_DeviceTransaction::find73KeepsIdentifiedDevice()
{
    QFETCH(bool, identified);
    QFETCH(int, armed);
    QFETCH(QString, knownTag);
    QFETCH(QByteArray, boundTo);
    QFETCH(QString, error);

    QVERIFY(m_sim->setDevice(7, QJsonObject { { "polling_address", 7 }, { "device_id", "00 00 07" } }));
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "find_armed", armed == 0 } }));
    QVERIFY(m_sim->updateDevice(7, QJsonObject { { "find_armed", armed == 7 } }));
    if (identified)
        identify();
    if (!knownTag.isEmpty()) {
        TestDevice *node = m_fixture->addTestDevice(QStringLiteral("General"));
        node->setDeviceInfo(QStringLiteral("address"), QByteArray::fromHex("3a05000007"));
        node->setDeviceInfo(QStringLiteral("tag"), knownTag);
    }
    m_device->setDeviceInfo(QStringLiteral("tag"), QStringLiteral("MINE"));
    QSignalSpy status(m_device, &Device::deviceStatus);

    error.replace(QStringLiteral("%1"), m_sim->slavePath());
    QCOMPARE(m_device->readDevice(73), error.isEmpty());
    QCOMPARE(m_device->errorText(), error);
    QCOMPARE(m_device->hartAddress(), boundTo);
    if (!error.isEmpty()) {
        QCOMPARE(m_device->getDeviceInfoString(QStringLiteral("tag")), QStringLiteral("MINE"));
        QCOMPARE(m_device->getDeviceInfoByteArray(QStringLiteral("address")), LongAddress);
        // No status of another instrument stands for the device's.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(1).toByteArray(), QByteArray());
        QCOMPARE(m_device->logMessages().last(), m_device->errorText());
    }

    const int sent = int(m_sim->requestFrames().size());
    QVERIFY2(m_device->readDevice(1), qPrintable(m_device->errorText()));
    QCOMPARE(framesSince(sent).at(0).deviceAddress(), boundTo);
}

void tst_DeviceTransaction::failedIdentificationShowsOnlyThisAttempt_data()
{
    QTest::addColumn<int>("pollingAddress");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("noReply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("refused tag") << 0 << "tt-101" << false << 4
                                 << QStringList { "Get device ID by cmd 11 error:",
                                                  "Invalid chars in device tag!" }
                                 << QByteArray();
    QTest::newRow("unpackable tag") << 0 << "   " << false << 4
                                    << QStringList { "Get device ID by cmd 11 error:",
                                                     "The request of command 11 was not sent." }
                                    << QByteArray();
    QTest::newRow("short identity") << 5 << "" << false << -2
                                     << QStringList { "TX", "RX", "Get device ID by cmd 0 error:",
                                                      "Invalid response length of command ZERO." }
                                     << QByteArray(2, '\0');
    // %1: the port's serial device.
    QTest::newRow("no reply") << 0 << "" << true << 4
                              << QStringList { "TX", "Get device ID by cmd 0 error:",
                                               "No device answered at polling address 0 on port COM1 (%1).\n"
                                               "Response timeout (370ms).\n"
                                               "Check that the HART modem is connected to the computer and its "
                                               "cable to the device." }
                              << QByteArray();
}

// The lines of an earlier exchange never reappear in the log of a failed
// identification, and the failure is recorded on the node. ("TX" and "RX"
// stand for the frame lines that follow the header.)
void tst_DeviceTransaction::failedIdentificationShowsOnlyThisAttempt()
{
    QFETCH(int, pollingAddress);
    QFETCH(QString, tag);
    QFETCH(bool, noReply);
    QFETCH(int, result);
    QFETCH(QStringList, lines);
    lines.replaceInStrings(QStringLiteral("%1"), m_sim->slavePath());
    QFETCH(QByteArray, status);

    identify();
    const int first = int(m_device->logMessages().size());
    m_device->setAddress(pollingAddress);
    m_device->setDeviceInfo(QStringLiteral("tag"), tag);
    if (noReply)
        m_sim->injectFault(pollingAddress, QJsonObject { { "no_reply", true } });
    QSignalSpy errors(m_device, &Device::deviceError);

    QVERIFY(!(tag.isEmpty() ? m_device->readDevice(0) : m_device->writeDevice(11)));
    const QStringList log = logSince(first);
    QCOMPARE(log.size(), lines.size() + 1);
    QVERIFY(log.at(0).startsWith(QLatin1String("\nTry to check ")));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = log.at(i + 1);
        if (lines.at(i) == QLatin1String("TX") || lines.at(i) == QLatin1String("RX"))
            QVERIFY2(line.contains(QLatin1Char(' ') + lines.at(i) + QStringLiteral(" (")),
                     qPrintable(line));
        else
            QCOMPARE(line, lines.at(i));
    }
    QCOMPARE(m_device->m_lastResult, result);
    QCOMPARE(m_device->m_state, int(ServerItem::StateFailed));
    QCOMPARE(m_device->m_errorCount, 1);
    QCOMPARE(m_device->errorText(), lines.last());
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).at(0).toString(), lines.at(lines.size() - 2));
    QCOMPARE(errors.at(1).at(0).toString(), lines.last());
    // Status bytes only from a reply of this attempt.
    QCOMPARE(m_device->statusBytes(), status);
    // The identity known before stays for the next save.
    QCOMPARE(m_device->getDeviceInfoByteArray(QStringLiteral("address")), LongAddress);
}

void tst_DeviceTransaction::unwrittenRequestIsNoSilence_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("search");
    // The line carried an exchange before this request.
    QTest::addColumn<bool>("exchangedBefore");
    // False: the simulator's end of the line is gone and the write fails.
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("hint");

    const QString armed = "No instrument on the line is armed for \"find device\": an instrument answers "
                          "command 73 only while it is armed, for example after two buttons were pressed on it.";
    const QString modem = "Check that the HART modem is connected to the computer and its cable to the device.";
    const QString timeout = "Response timeout (370ms).";
    const QString writeError = "Write error ";
    QTest::newRow("73 unanswered") << 73 << false << true << true << timeout << armed;
    QTest::newRow("73 write failed") << 73 << false << true << false << writeError << modem;
    QTest::newRow("73 write failed, first request") << 73 << false << false << false << writeError << modem;
    QTest::newRow("73 search unanswered") << 73 << true << true << true << timeout << modem;
    QTest::newRow("73 search write failed") << 73 << true << true << false << writeError << modem;
    QTest::newRow("0 unanswered") << 0 << false << true << true << timeout << modem;
    QTest::newRow("0 write failed") << 0 << false << true << false << writeError << modem;
    QTest::newRow("0 write failed, first request") << 0 << false << false << false << writeError << modem;
}

// A request that never got onto the line (the serial device failed) is no
// request that nobody answered: it names the failure and the modem and
// cable to look at, never an instrument that is not armed, whatever the
// line carried before. Only silence after a request that went out points
// at the instruments.
void tst_DeviceTransaction::unwrittenRequestIsNoSilence()
{
    QFETCH(int, command);
    QFETCH(bool, search);
    QFETCH(bool, exchangedBefore);
    QFETCH(bool, written);
    QFETCH(QString, reason);
    QFETCH(QString, hint);

    if (exchangedBefore) {
        identify();
    } else {
        QVERIFY(m_port->openHart());
        QVERIFY(m_port->m_hart.m_txLog.isEmpty());
    }
    if (written)
        m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    else
        m_sim->stop();

    const bool ok = command == 0 ? m_device->readDevice(0)
            : m_device->checkHartDeviceBy73(search ? Device::ArmedBy::User : Device::ArmedBy::Nobody);
    QVERIFY(!ok);
    const QString where = command == 0
            ? QStringLiteral("No device answered at polling address 0 on port COM1 (%1).")
            : QStringLiteral("No device answered command 73 on port COM1 (%1).");
    const QStringList lines = m_device->errorText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), where.arg(m_sim->slavePath()));
    QVERIFY2(lines.at(1).startsWith(reason), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), hint);
    QCOMPARE(m_device->m_lastResult, int(ServerItem::LinkError));
}

// A port whose serial device is gone (the modem unplugged) fails the
// transaction but says nothing about the device: its identity stays, and
// once the serial device is back a read reaches the device at its long
// address without a new identification.
void tst_DeviceTransaction::identifiedDeviceWhosePortIsGone()
{
    identify();
    m_port->closeHart();
    const QString missing = QStringLiteral("/nonexistent/tty");
    QVERIFY(m_port->setSerialName(missing));
    const QString text = QStringLiteral("serial device '%1' not found").arg(missing);

    // An identification that finds no serial device is one nobody answered.
    QSignalSpy status(m_device, &Device::deviceStatus);
    QVERIFY(!m_device->readDevice(0));
    QCOMPARE(m_device->hartAddress(), LongAddress);
    QVERIFY(!m_device->hartDeviceID().isEmpty());
    QCOMPARE(m_device->m_state, int(ServerItem::StateFailed));
    const QString noAnswer = QStringLiteral("No device answered at polling address 0 on port COM1 (%1).\n"
                                            "Serial device '%1' not found.\n"
                                            "Check that the HART modem is connected to the computer and its "
                                            "cable to the device.").arg(missing);
    QCOMPARE(m_device->errorText(), noAnswer);
    QCOMPARE(m_device->m_errorCount, 1);
    const QStringList log = m_device->logMessages();
    QCOMPARE(log.mid(log.size() - 2), QStringList({ QStringLiteral("error open port 'COM1' - ") + text, noAnswer }));
    QCOMPARE(status.count(), 0);

    QByteArray answer;
    QCOMPARE(m_device->read(QStringLiteral("PV"), 1, answer), 3);
    QCOMPARE(m_device->hartAddress(), LongAddress);
    QCOMPARE(m_device->m_state, int(ServerItem::StateFailed));
    QCOMPARE(m_device->errorText(), text);

    const int first = int(m_sim->requestFrames().size());
    QVERIFY(m_port->setSerialName(m_sim->slavePath()));
    QVERIFY(m_device->readDevice(1));
    const QList<Frame> frames = framesSince(first);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).deviceAddress(), LongAddress);
    QCOMPARE(frames.at(0).command, 1);
}

// A device that was never identified remembers no settings, so nothing is
// compared with or written into the port before it is opened.
void tst_DeviceTransaction::unidentifiedDeviceKeepsPortSettings()
{
    m_port->setBaudrate(9600);
    m_port->setParity(QLatin1Char('E'));
    QByteArray answer;
    m_device->read(QStringLiteral("PV"), 1, answer);
    QVERIFY(m_port->isOpened());
    QCOMPARE(m_port->baudrate(), 9600);
    QCOMPARE(m_port->parity(), QChar(QLatin1Char('E')));
    QCOMPARE(m_port->dataBits(), 8);
}

void tst_DeviceTransaction::openFailureOfUnidentifiedDevice()
{
    const QString missing = QStringLiteral("/nonexistent/tty");
    QVERIFY(m_port->setSerialName(missing));
    QSignalSpy errors(m_device, &Device::deviceError);
    QSignalSpy status(m_device, &Device::deviceStatus);

    QVERIFY(!m_device->readDevice(1));
    const QString text = QStringLiteral("serial device '%1' not found").arg(missing);
    QCOMPARE(m_device->logMessages(),
             QStringList({ QStringLiteral("error open port 'COM1' - ") + text,
                           QStringLiteral("error 3 reading 'PV' - ") + text
                               + QStringLiteral("\nError (processing time: 0ms)") }));
    QCOMPARE(m_device->m_lastResult, 3);
    QCOMPARE(m_device->m_errorCount, 2);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("error 3 executing cmd=1 - ") + text);
    QCOMPARE(status.count(), 0);
    QVERIFY(m_sim->requests().isEmpty());
}

// The poll and archive threads still work on a device whose port failed to
// open; Remove, Test and the line's closing keep respecting them, and the
// device stays identified.
void tst_DeviceTransaction::openFailureKeepsPollMarks()
{
    identify();
    m_port->closeHart();
    QVERIFY(m_port->setSerialName(QStringLiteral("/nonexistent/tty")));
    const int marks = m_device->m_tagState | Device::StatePolled | Device::StateArchived;
    m_device->m_tagState = marks;

    QVERIFY(!m_device->readDevice(1));
    QCOMPARE(m_device->hartAddress(), LongAddress);
    QCOMPARE(int(m_device->m_tagState), marks);
}

void tst_DeviceTransaction::unidentifiedDeviceMustBeCheckedFirst()
{
    QByteArray answer;
    QCOMPARE(m_device->read(QStringLiteral("PV"), 1, answer), 3);
    QCOMPARE(m_device->errorText(),
             QStringLiteral("The device has no address: it must be identified (checked) first."));
    QVERIFY(m_sim->requests().isEmpty());
}

// ------------------------------------------------------------ read, write

void tst_DeviceTransaction::readAddressesTheLongAddress()
{
    identify();
    const int first = int(m_device->logMessages().size());
    QVERIFY(m_device->readDevice(1));

    const QList<Frame> frames = framesSince(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).deviceAddress(), LongAddress);
    QCOMPARE(frames.at(0).command, 1);
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("PV")), QVariant(21.5f));
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("PV_unit_code")), QVariant(32));
    QVERIFY(m_device->m_tagState & Device::StateRead);

    const QStringList log = logSince(first);
    QCOMPARE(log.size(), 4);
    QCOMPARE(log.at(0), QStringLiteral("\nreading PV (cmd=1)..."));
    QVERIFY(log.at(1).contains(QLatin1String(" TX (")));
    QVERIFY(log.at(2).contains(QLatin1String(" RX (")));
    QCOMPARE(log.at(3), QStringLiteral("Success (processing time: %1ms)").arg(m_device->processingTime()));
}

void tst_DeviceTransaction::readTimesOut()
{
    identify();
    m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    QSignalSpy errors(m_device, &Device::deviceError);
    QSignalSpy status(m_device, &Device::deviceStatus);

    QVERIFY(!m_device->readDevice(1));
    // No reply, no status bytes; not two zeros that read as a good reply.
    QCOMPARE(m_device->statusBytes(), QByteArray());
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(1).toByteArray(), QByteArray());
    const QString text = QStringLiteral("Response timeout (370ms)");
    QCOMPARE(m_device->m_lastResult, 4);
    QCOMPARE(m_device->errorText(), text);
    QCOMPARE(m_device->logMessages().last(),
             QStringLiteral("error 12 reading 'PV' - %1\nError (processing time: %2ms)")
                 .arg(text)
                 .arg(m_device->processingTime()));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("error 12 executing cmd=1 - ") + text);
    QVERIFY(!(m_device->m_tagState & Device::StateRead));
}

// A device that keeps sending after a failed read leaves the line busy: the
// next read sends nothing and fails with the link's own code, 14, beside the
// link's text, though the node's result is the link error 4 of every
// failure on the line.
void tst_DeviceTransaction::busyLineNamesTheLinkCode()
{
    identify();
    // At 1200 baud the noise lasts 9 s; the failed read and the wait for
    // silence before the next one end after about 5 s.
    m_sim->injectFault(0, QJsonObject { { "pacing", true }, { "noise", QString(2000, '0') } });
    QVERIFY(!m_device->readDevice(1));
    m_sim->clearRequests();
    QSignalSpy errors(m_device, &Device::deviceError);

    QVERIFY(!m_device->readDevice(1));

    QVERIFY(m_sim->requests().isEmpty());
    const QString text = QStringLiteral("The line is busy: bytes keep coming after a failed exchange. "
                                        "The request was not sent.");
    QCOMPARE(m_device->m_lastResult, 4);
    QCOMPARE(m_device->errorText(), text);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("error 14 executing cmd=1 - ") + text);
    QCOMPARE(m_device->logMessages().last(),
             QStringLiteral("error 14 reading 'PV' - %1\nError (processing time: %2ms)")
                 .arg(text)
                 .arg(m_device->processingTime()));
}

void tst_DeviceTransaction::deviceErrorInStatusBytes()
{
    identify();
    m_sim->injectFault(0, QJsonObject { { "response_code", 64 } });
    QSignalSpy status(m_device, &Device::deviceStatus);

    QVERIFY(!m_device->readDevice(1));
    QCOMPARE(m_device->m_lastResult, -3);
    QCOMPARE(m_device->statusBytes(), QByteArray::fromHex("4000"));
    QVERIFY(m_device->logMessages().contains(QStringLiteral("Device status: [40 00]")));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(1).toByteArray(), QByteArray::fromHex("4000"));
    QVERIFY(m_device->errorText().contains(QLatin1String("command not implemented")));
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("PV")));
}

void tst_DeviceTransaction::refusedAnswerFailsItsExchange_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");

    QTest::newRow("too short") << false << 3 << "40900000 20 412000"
                               << "reading device variables & output current (cmd=3)..."
                               << "error -2 reading 'device variables & output current' - %1"
                               << "The answer of command 3 is too short: 8 bytes.";
    QTest::newRow("echo differs") << true << 34 << "3f800000" << "writing damping value (cmd=34)..."
                                  << "error -2 writing damping value - %1" << "*** cmdData != response";
    QTest::newRow("not decoded") << false << 99 << "01" << "reading  (cmd=99)..." << "error -2 reading '' - %1"
                                 << "the answer to command 99 was received but not decoded";
}

// An answer that passed the link layer's checks but that the read or write
// refuses fails its exchange once: the log ends the exchange with its error
// line and never calls it a success first, and the status line's signal,
// the recorded result and the marks say the same.
void tst_DeviceTransaction::refusedAnswerFailsItsExchange()
{
    QFETCH(bool, write);
    QFETCH(int, command);
    QFETCH(QString, data);
    QFETCH(QString, header);
    QFETCH(QString, failure);
    QFETCH(QString, reason);

    identify();
    m_device->setDeviceInfo(QStringLiteral("damping_time"), 2.0);
    const int tagState = m_device->m_tagState;
    const int first = int(m_device->logMessages().size());
    m_sim->injectFault(0, QJsonObject { { "command", command }, { "data", data } });
    QSignalSpy errors(m_device, &Device::deviceError);

    QVERIFY(!(write ? m_device->writeDevice(command) : m_device->readDevice(command)));

    const QStringList log = logSince(first);
    QCOMPARE(log.size(), 4);
    QCOMPARE(log.at(0), QLatin1Char('\n') + header);
    QVERIFY(log.at(1).contains(QLatin1String(" TX (")));
    QVERIFY(log.at(2).contains(QLatin1String(" RX (")));
    QCOMPARE(log.at(3), failure.arg(reason) + QStringLiteral("\nError (processing time: %1ms)")
                                                      .arg(m_device->processingTime()));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             (write ? QStringLiteral("error executing cmd=%1 - %2") : QStringLiteral("error -2 executing cmd=%1 - %2"))
                 .arg(command)
                 .arg(reason));
    QCOMPARE(m_device->m_lastResult, -2);
    QCOMPARE(m_device->m_state, int(ServerItem::StateFailed));
    QCOMPARE(m_device->m_errorCount, 1);
    QCOMPARE(m_device->errorText(), reason);
    QCOMPARE(int(m_device->m_tagState), tagState);
}

// A command that a HART 5 device does not know is skipped; the status and
// error of the transaction before it do not stay on the device.
void tst_DeviceTransaction::skippedCommandLeavesNoEarlierOutcome()
{
    identify();
    m_sim->injectFault(0, QJsonObject { { "response_code", 64 } });
    QVERIFY(!m_device->readDevice(1));
    QCOMPARE(m_device->statusBytes(), QByteArray::fromHex("4000"));
    m_device->setDeviceInfo(QStringLiteral("universal_cmd_version"), 5);
    const int sent = int(m_sim->requests().size());

    QVERIFY(m_device->readDevice(7));
    QCOMPARE(m_sim->requests().size(), sent);
    QCOMPARE(m_device->statusBytes(), QByteArray());
    QVERIFY(m_device->statusTexts().isEmpty());
    QCOMPARE(m_device->errorText(), QString());
}

void tst_DeviceTransaction::moreStatusAvailable()
{
    identify();
    const QByteArray additional = QByteArray::fromHex("800000000000010002");
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "more_status_available", true },
                                                 { "additional_status", "800000000000010002" } }));
    const int first = int(m_sim->requests().size());

    QVERIFY(m_device->readDevice(1));
    const QList<Frame> frames = framesSince(first);
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(0).command, 1);
    QCOMPARE(frames.at(1).command, 48);
    QCOMPARE(frames.at(1).data, QByteArray());
    QCOMPARE(frames.at(2).command, 48);
    QCOMPARE(frames.at(2).data, additional);

    const QString text = QStringLiteral("--- Device specific status: 80 00 00 00 00 00\n"
                                        "--- Device requires maintenance.\n"
                                        "--- Non-Volatile Memory Defect.");
    QCOMPARE(m_device->additionalStatusText(), text);
    QVERIFY(m_device->logMessages().contains(QStringLiteral("\n--- Additional status info:\n") + text));
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("error_code")), QVariant(0x80));
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("PV")), QVariant(21.5f));
    QVERIFY(!m_sim->device(0).value(QStringLiteral("more_status_available")).toBool());
}

void tst_DeviceTransaction::readAdditionalStatusAlways()
{
    identify();
    const int first = int(m_sim->requests().size());
    m_device->m_readAdditionalStatusAlways = true;
    QVERIFY(m_device->readDevice(3));
    QVERIFY(m_device->readDevice(1));
    const QList<Frame> frames = framesSince(first);
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(0).command, 3);
    QCOMPARE(frames.at(1).command, 48);
    QCOMPARE(frames.at(2).command, 1);
}

// A device that answers the write-back with other bytes and keeps "more
// status available" set is not written to again within the follow-up.
void tst_DeviceTransaction::writeBackRunsOncePerFollowUp()
{
    identify();
    const QJsonObject writeBack { { "request", "01" }, { "data", "02" }, { "device_status", 0x10 } };
    QVERIFY(m_sim->updateDevice(0, QJsonObject {
        { "more_status_available", true },
        { "additional_status", "010000000000000000" },
        { "commands", QJsonObject { { "48", QJsonObject { { "match", QJsonArray { writeBack } } } } } } }));
    const int first = int(m_sim->requests().size());

    QVERIFY(m_device->readDevice(1));
    const QList<Frame> frames = framesSince(first);
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(2).command, 48);
    QCOMPARE(frames.at(2).data, QByteArray::fromHex("010000000000000000"));
    QCOMPARE(m_device->buildWriteRequest(48).data, QByteArray::fromHex("02"));
}

void tst_DeviceTransaction::writeLogsAndCounts()
{
    identify();
    m_device->setDeviceInfo(QStringLiteral("damping_time"), 2.0);
    const int modifyCount = m_device->getDeviceInfo(QStringLiteral("modify_count")).toInt();
    const int first = int(m_device->logMessages().size());

    QVERIFY(m_device->writeDevice(34));
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("modify_count")).toInt(), modifyCount + 1);
    QVERIFY(m_device->m_tagState & Device::StateWritten);
    QCOMPARE(m_sim->device(0).value(QStringLiteral("damping_time")).toDouble(), 2.0);
    QCOMPARE(logSince(first).first(), QStringLiteral("\nwriting damping value (cmd=34)..."));

    const int second = int(m_device->logMessages().size());
    QVERIFY(m_device->writeDevice(42));
    QCOMPARE(logSince(second).first(), QStringLiteral("\nreset device (cmd=42)..."));
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("modify_count")).toInt(), modifyCount + 1);
}

void tst_DeviceTransaction::resetFailureLine()
{
    identify();
    m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    QSignalSpy errors(m_device, &Device::deviceError);
    QVERIFY(!m_device->writeDevice(42));
    QCOMPARE(m_device->logMessages().last(),
             QStringLiteral("error 12  reset device - Response timeout (370ms)\n"
                            "Error (processing time: %1ms)")
                 .arg(m_device->processingTime()));
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("error executing cmd=42 - Response timeout (370ms)"));
}

// The GUI thread processes events while it holds the port's lock; a
// transaction started from such an event on the same port is refused at once
// instead of waiting for the lock its own thread holds.
void tst_DeviceTransaction::reentrantTransactionIsRefused()
{
    identify();
    Device *neighbour = m_port->addDevice(QStringLiteral("other"), QStringLiteral("General"), -1);
    bool nested = false;
    bool readResult = true;
    bool checkResult = true;
    qint64 nestedMs = -1;
    connect(m_device, &Device::modbusMessage, this, [&](int, const QString &line) {
        if (nested || !line.contains(QLatin1String(" TX (")))
            return;
        nested = true;
        QElapsedTimer timer;
        timer.start();
        readResult = neighbour->readDevice(1);
        checkResult = m_device->checkHartDevice(QString(), QString(), false);
        nestedMs = timer.elapsed();
    });

    QByteArray answer;
    QCOMPARE(m_device->read(QStringLiteral("PV"), 1, answer), 1);
    QVERIFY(nested);
    QVERIFY(!readResult);
    QVERIFY(!checkResult);
    QVERIFY2(nestedMs < 200, qPrintable(QString::number(nestedMs)));
    QCOMPARE(neighbour->errorText(), m_port->busyText());
    QCOMPARE(neighbour->m_state, int(ServerItem::StateFailed));
    // The outer transaction records its own outcome afterwards.
    QCOMPARE(m_device->m_lastResult, 1);
    QCOMPARE(m_device->errorText(), QString());
    QCOMPARE(m_device->hartAddress(), LongAddress);
}

void tst_DeviceTransaction::timersRunWhileWaiting_data()
{
    QTest::addColumn<bool>("portHeldByThread");

    QTest::newRow("for the reply") << false;
    QTest::newRow("for the port that a poll thread holds") << true;
}

// While a transaction of the GUI thread waits for its late reply, or for the
// port that another thread's transaction holds, the thread's timers run. A
// transaction that they start is refused at once and sends nothing, on the
// same port or on another one: one transaction of the GUI thread at a time.
void tst_DeviceTransaction::timersRunWhileWaiting()
{
    QFETCH(bool, portHeldByThread);

    identify();
    Device *neighbour = m_port->addDevice(QStringLiteral("other"), QStringLiteral("General"), -1);
    Port *otherPort = m_fixture->server()->addPort(QStringLiteral("COM2"), -1);
    Device *elsewhere = otherPort->addDevice(QStringLiteral("elsewhere"), QStringLiteral("General"), -1);
    Device *polled = m_port->addDevice(QStringLiteral("polled"), QStringLiteral("General"), -1);
    polled->setAddress(0);
    QVERIFY(polled->checkHartDevice(QString(), QString(), false));

    // The first reply of the line comes late: the poll's, or the GUI's own.
    const int replyDelay = 400;
    m_sim->injectFault(0, QJsonObject { { "reply_delay_ms", replyDelay } });
    std::thread poll;
    if (portHeldByThread) {
        const int sent = int(m_sim->requests().size());
        poll = std::thread([polled] {
            QByteArray answer;
            polled->read(QStringLiteral("PV"), 1, answer);
        });
        QVERIFY(m_sim->waitForRequests(sent + 1, 2000));
    }
    const int sent = int(m_sim->requests().size());

    int ticks = 0;
    int ticksBeforeSending = 0;
    bool nestedRefused = false;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        ++ticks;
        if (m_sim->requests().size() == sent)
            ++ticksBeforeSending;
        if (ticks == 1)
            nestedRefused = !neighbour->readDevice(1) && neighbour->errorText() == m_port->busyText()
                    && !elsewhere->readDevice(1) && elsewhere->errorText() == otherPort->busyText();
    });
    timer.start(20);
    QByteArray answer;
    const int result = m_device->read(QStringLiteral("PV"), 1, answer);
    timer.stop();
    if (poll.joinable())
        poll.join();

    QCOMPARE(result, 1);
    // About one tick every 20 ms of the wait; a loaded machine loses some.
    QVERIFY2(ticks >= replyDelay / 20 / 4, qPrintable(QString::number(ticks)));
    if (portHeldByThread)
        QVERIFY2(ticksBeforeSending >= replyDelay / 20 / 4, qPrintable(QString::number(ticksBeforeSending)));
    QVERIFY(nestedRefused);
    QCOMPARE(m_sim->requests().size(), sent + 1);
}

// The access code of the model devices never shows in the log or the trace
// and does not outlive a transaction that did not answer it.
void tst_DeviceTransaction::accessCodeIsMasked()
{
    identify();
    QVERIFY(m_sim->updateDevice(0, QJsonObject {
        { "commands", QJsonObject { { "170", QJsonObject { { "data", "01" } } } } } }));
    m_device->setDeviceInfo(QStringLiteral("adjust_code"), 1234.0f);
    QByteArray code = QByteArray::fromHex("449a4000");
    QByteArray answer;
    const int first = int(m_device->logMessages().size());

    int result;
    QStringList traceMessages;
    {
        TraceLines trace(DebugQt::Error | DebugQt::Warning | DebugQt::Info);
        result = m_device->write(QStringLiteral("check access code"), 170, code, answer);
        traceMessages = trace.lines();
    }
    QCOMPARE(result, 1);
    QCOMPARE(answer, QByteArray::fromHex("01"));
    QVERIFY(!traceMessages.isEmpty());
    for (const QString &message : std::as_const(traceMessages))
        QVERIFY2(!message.contains(QLatin1String("44 9a 40 00")), qPrintable(message));

    const QString tx = logSince(first).at(1);
    QVERIFY2(tx.contains(QLatin1String(" TX (")), qPrintable(tx));
    QVERIFY2(tx.contains(QLatin1String("aa 04 ** ** ** ** ")), qPrintable(tx));
    QVERIFY2(!tx.contains(QLatin1String("44 9a 40 00")), qPrintable(tx));
    QCOMPARE(framesSince(0).last().data, code);

    m_sim->injectFault(0, QJsonObject { { "no_reply", true } });
    QVERIFY(m_device->hasDeviceInfoParam(QStringLiteral("adjust_code")));
    QCOMPARE(m_device->write(QStringLiteral("check access code"), 170, code, answer), 4);
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("adjust_code")));
    for (const QString &line : m_device->logMessages())
        QVERIFY2(!line.contains(QLatin1String("44 9a 40 00")), qPrintable(line));
}

// Once the program is asked to end, every further step of an operation is
// refused at once, without touching the line.
void tst_DeviceTransaction::programEndRefusesTransactions()
{
    identify();
    const int sent = int(m_sim->requests().size());
    QuitRequest::request();
    QElapsedTimer timer;
    timer.start();
    const bool read = m_device->readDevice(1);
    const bool checked = m_device->readDevice(0);
    const qint64 elapsed = timer.elapsed();
    QuitRequest::reset();

    QVERIFY(!read);
    QVERIFY(!checked);
    QVERIFY2(elapsed < 100, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_device->errorText(), QStringLiteral("The program is ending: the request was not sent."));
    QCOMPARE(m_device->m_lastResult, 4);
    QCOMPARE(m_sim->requests().size(), sent);

    // An exemption lets its own thread finish what must still reach the
    // device; the request is seen again once it ends.
    QuitRequest::request();
    bool exempted = false;
    {
        const QuitRequest::Exemption exemption;
        exempted = m_device->readDevice(1);
    }
    const bool refusedAgain = !m_device->readDevice(1);
    QuitRequest::reset();
    QVERIFY(exempted);
    QVERIFY(refusedAgain);
    QCOMPARE(m_sim->requests().size(), sent + 1);
}

// ------------------------------------------------------------ loop current

namespace {

QByteArray currentBytes(float milliamperes)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(milliamperes, bytes.data());
    return bytes;
}

} // namespace

void tst_DeviceTransaction::loopCurrentMark_data()
{
    QTest::addColumn<bool>("commandPage");
    QTest::addColumn<int>("then");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<float>("fixed");
    QTest::addColumn<QList<float>>("signalled");
    QTest::addColumn<bool>("simFixed");

    const QJsonObject refused { { "response_code", 11 } };
    const QList<float> fixedAt12 { 12.0f };
    const QList<float> fixedAndFree { 12.0f, 0.0f };
    QTest::newRow("fixed") << false << 0 << QJsonObject() << 12.0f << fixedAt12 << true;
    QTest::newRow("fixed from the command page") << true << 0 << QJsonObject() << 12.0f << fixedAt12 << true;
    // The simulated device only answers the other current here.
    QTest::newRow("the device fixes another current")
            << false << 0 << QJsonObject { { "data", QString::fromLatin1(currentBytes(11.98f).toHex()) } }
            << 11.98f << QList<float> { 11.98f } << false;
    QTest::newRow("refused") << false << 0 << refused << 0.0f << QList<float>() << false;
    QTest::newRow("released") << false << 40 << QJsonObject() << 0.0f << fixedAndFree << false;
    QTest::newRow("the device reset") << false << 42 << QJsonObject() << 0.0f << fixedAndFree << false;
    QTest::newRow("a release refused") << false << 40 << refused << 12.0f << fixedAt12 << true;
    QTest::newRow("a reset refused") << false << 42 << refused << 12.0f << fixedAt12 << true;
    // The request went out and no readable answer told what the device did:
    // here it did fix the loop, or let it go.
    const QJsonObject silent { { "no_reply", true } };
    const QJsonObject garbled { { "bad_checksum", true } };
    QTest::newRow("fixed without an answer") << false << 0 << silent << 12.0f << fixedAt12 << true;
    QTest::newRow("fixed with a garbled answer") << false << 0 << garbled << 12.0f << fixedAt12 << true;
    QTest::newRow("a release without an answer") << false << 40 << silent << 12.0f << fixedAt12 << false;
    QTest::newRow("a reset without an answer") << false << 42 << silent << 12.0f << fixedAt12 << false;
}

// Whoever fixes the loop, the device knows it from the answer: a current
// other than 0 marks it, 0 or a reset clears it, and a refusal changes
// nothing. Without a readable answer a current asked for counts as fixed,
// and only a release or a reset that the device confirmed clears it.
void tst_DeviceTransaction::loopCurrentMark()
{
    QFETCH(bool, commandPage);
    QFETCH(int, then);
    QFETCH(QJsonObject, fault);
    QFETCH(float, fixed);
    QFETCH(QList<float>, signalled);
    QFETCH(bool, simFixed);

    identify();
    QSignalSpy changes(m_device, &Device::fixedLoopCurrentChanged);
    if (!then)
        m_sim->injectFault(0, fault);
    if (commandPage) {
        QByteArray request = currentBytes(12.0f);
        QByteArray answer;
        m_device->write(QStringLiteral("fixed current"), 40, request, answer);
    } else {
        m_device->setDeviceInfo(QStringLiteral("fixed_current"), 12.0f);
        m_device->writeDevice(40);
    }
    if (then) {
        m_sim->injectFault(0, fault);
        m_device->setDeviceInfo(QStringLiteral("fixed_current"), 0.0f);
        QCOMPARE(m_device->writeDevice(then), fault.isEmpty());
    }

    QCOMPARE(m_device->isLoopCurrentFixed(), fixed != 0.0f);
    QCOMPARE(m_device->fixedLoopCurrent(), fixed);
    QList<float> currents;
    for (const QList<QVariant> &change : std::as_const(changes))
        currents.append(change.first().toFloat());
    QCOMPARE(currents, signalled);
    const QJsonObject sim = m_sim->device(0);
    QCOMPARE(sim.contains(QStringLiteral("fixed_current")), simFixed);
    if (simFixed)
        QCOMPARE(float(sim.value(QStringLiteral("fixed_current")).toDouble()), 12.0f);
}

void tst_DeviceTransaction::endAskedWhileWaitingForTheLine_data()
{
    QTest::addColumn<bool>("windowThread");

    QTest::newRow("the window's thread") << true;
    QTest::newRow("another thread") << false;
}

// The program is asked to end while a request waits for its turn behind
// another thread's transaction: it is refused when its turn comes, and
// nothing reaches the line; the window's thread gives up its wait at once.
void tst_DeviceTransaction::endAskedWhileWaitingForTheLine()
{
    QFETCH(bool, windowThread);

    const auto endQuit = qScopeGuard([] { QuitRequest::reset(); });
    identify();
    const int sent = int(m_sim->requests().size());
    const LineHolder holder(m_port, 1000);
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> read { true };
    if (windowThread) {
        QTimer::singleShot(300, [] { QuitRequest::request(); });
        read = m_device->readDevice(1);
    } else {
        std::thread reader([this, &read] { read = m_device->readDevice(1); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QuitRequest::request();
        reader.join();
    }
    const qint64 elapsed = timer.elapsed();

    QVERIFY(!read);
    QCOMPARE(m_device->errorText(), QStringLiteral("The program is ending: the request was not sent."));
    QCOMPARE(m_sim->requests().size(), sent);
    if (windowThread)
        QVERIFY2(elapsed < 800, qPrintable(QString::number(elapsed)));
}

// The program is asked to end while the request that fixes the loop waits
// for its slow reply: the exchange is abandoned at once, but the device took
// the request, so the loop counts as fixed and the release that every way
// out of the program sends under the quit exemption lets it go.
void tst_DeviceTransaction::abandonedFixCountsAsFixed()
{
    const auto endQuit = qScopeGuard([] { QuitRequest::reset(); });
    identify();
    const int first = int(m_sim->requestFrames().size());
    m_port->m_hart.setResponseTimeout(3000);
    m_sim->injectFault(0, QJsonObject { { "reply_delay_ms", 1500 } });
    QTimer::singleShot(300, [] { QuitRequest::request(); });
    m_device->setDeviceInfo(QStringLiteral("fixed_current"), 4.0f);
    QElapsedTimer timer;
    timer.start();
    const bool fixed = m_device->writeDevice(40);
    const qint64 abandonedAfter = timer.elapsed();

    QVERIFY(!fixed);
    QVERIFY2(abandonedAfter < 1000, qPrintable(QString::number(abandonedAfter)));
    QVERIFY(m_device->isLoopCurrentFixed());
    QCOMPARE(m_device->fixedLoopCurrent(), 4.0f);
    bool released = false;
    {
        const QuitRequest::Exemption exemption;
        released = m_device->releaseLoopCurrent();
    }

    QVERIFY(released);
    QVERIFY(!m_device->isLoopCurrentFixed());
    QVERIFY(!m_sim->device(0).contains(QStringLiteral("fixed_current")));
    QList<QByteArray> currents;
    for (const Frame &frame : framesSince(first))
        currents.append(frame.data);
    QCOMPARE(currents, (QList<QByteArray> { currentBytes(4.0f), currentBytes(0.0f) }));
}

void tst_DeviceTransaction::releaseLoopCurrent_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("free");

    QTest::newRow("nothing fixed") << false << QJsonObject() << true;
    QTest::newRow("fixed") << true << QJsonObject() << true;
    QTest::newRow("the device refuses") << true << QJsonObject { { "response_code", 6 } } << false;
    QTest::newRow("no answer") << true << QJsonObject { { "no_reply", true } } << false;
}

// The release is command 40 with 0, sent only while the loop is marked
// fixed; it leaves the parameter map as it was.
void tst_DeviceTransaction::releaseLoopCurrent()
{
    QFETCH(bool, fixed);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, free);

    identify();
    if (fixed) {
        m_device->setDeviceInfo(QStringLiteral("fixed_current"), 12.0f);
        QVERIFY(m_device->writeDevice(40));
    }
    const QVariantMap parameters = m_device->deviceInfo();
    const int first = int(m_sim->requestFrames().size());
    m_sim->injectFault(0, fault);

    QCOMPARE(m_device->releaseLoopCurrent(), free);

    const QList<Frame> sent = framesSince(first);
    QCOMPARE(sent.size(), fixed ? 1 : 0);
    if (fixed) {
        QCOMPARE(sent.first().command, 40);
        QCOMPARE(sent.first().data, QByteArray(4, '\0'));
    }
    QCOMPARE(m_device->isLoopCurrentFixed(), !free);
    QCOMPARE(m_device->deviceInfo(), parameters);
    if (fault.isEmpty())
        QVERIFY(!m_sim->device(0).contains(QStringLiteral("fixed_current")));
}

QTEST_GUILESS_MAIN(tst_DeviceTransaction)
#include "tst_devicetransaction.moc"
