/*
 * Drives a Toron2Device through reads and writes on a simulated line, then checks what went out
 * and what the device kept: parameters, result, error text and log lines. A test first gives the
 * line a table from command number to answer, then calls readDevice or writeDevice, then inspects
 * the line and the device. The fixture, line and log spy are built anew for a test or data row, so
 * no parameter or recorded frame carries over.
 */
#include "core/debugqt.h"
#include "modeldevicetest.h"
#include "tracelines.h"
#include "device/toron2device.h"

#include <QSignalSpy>

// The sequence every model device runs for its own commands, against a
// simulated instrument: decoding after the additional-status follow-up, the
// echo and modify-count checks of a write, commands the model does not know,
// the split at 129 and the access code.
class tst_ModelDeviceFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readDecodesAnswer();
    void readFailureDecodesNothing();
    void unknownReadIsSentButFails();
    void writeChecks_data();
    void writeChecks();
    void statusFollowUp_data();
    void statusFollowUp();
    void accessCode_data();
    void accessCode();
    void accessCodeStaysOutOfTheTrace();

private:
    // The text is the second argument of modbusMessage. The list is built from the spy on each
    // call, so a call made after an exchange includes its lines.
    QStringList logLines() const;

    std::unique_ptr<DeviceFixture> m_fixture;
    std::unique_ptr<SimulatedLine> m_line;
    // Not deleted here: the device comes from m_fixture and must not be used once that is reset.
    Toron2Device *m_device = nullptr;
    std::unique_ptr<QSignalSpy> m_log;
};

// Hex text of an answer that command 130 can decode. Two fields are checked by value: 42c80000 is
// the float 100.0 (resistanceTS_0) and the final 08 is average_count 8.
static const char Configuration[] = "01 02 03 04 42c80000 3fc00000 01 41200000 42480000 08";

void tst_ModelDeviceFrame::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

// Qt Test calls this before each test function and again for each data row. A failed QVERIFY here
// skips the test itself, so the tests use m_device without a null check.
void tst_ModelDeviceFrame::init()
{
    m_fixture = std::make_unique<DeviceFixture>();
    m_device = m_fixture->add<Toron2Device>(QStringLiteral("Toron-C"));
    QVERIFY(m_device);
    m_line = std::make_unique<SimulatedLine>();
    m_log = std::make_unique<QSignalSpy>(m_device, &Device::modbusMessage);
}

// The order matters: the spy goes while its device still exists, and the fixture goes while the
// line it talked to is still there.
void tst_ModelDeviceFrame::cleanup()
{
    m_log.reset();
    m_fixture.reset();
    m_line.reset();
    m_device = nullptr;
}

QStringList tst_ModelDeviceFrame::logLines() const
{
    QStringList lines;
    for (const QList<QVariant> &arguments : *m_log)
        lines.append(arguments.at(1).toString());
    return lines;
}

void tst_ModelDeviceFrame::readDecodesAnswer()
{
    QCOMPARE(m_line->start(m_device, { { "130", reply(Configuration) } }), QString());

    QVERIFY(m_device->readDevice(130));
    QCOMPARE(m_line->frames().size(), 1);
    QCOMPARE(m_line->frames().first().command, 130);
    QVERIFY(m_line->frames().first().data.isEmpty());
    QCOMPARE(m_device->getDeviceInfo("resistanceTS_0"), QVariant(100.0f));
    QCOMPARE(m_device->getDeviceInfo("average_count"), QVariant(8));
    QVERIFY(logLines().contains("\nreading device configuration (cmd=130)..."));
}

// A refused command is sent once, without a retry, and reported by exactly one deviceError. The
// absent decimal_point_position shows that no parameter was stored.
void tst_ModelDeviceFrame::readFailureDecodesNothing()
{
    // The simulator refuses a command it has no answer for.
    QCOMPARE(m_line->start(m_device, {}), QString());
    QSignalSpy errors(m_device, &Device::deviceError);

    QVERIFY(!m_device->readDevice(130));
    QCOMPARE(m_line->commands(), QList<int> { 130 });
    QVERIFY(!m_device->hasDeviceInfoParam("decimal_point_position"));
    QCOMPARE(errors.count(), 1);
}

void tst_ModelDeviceFrame::unknownReadIsSentButFails()
{
    // The same bytes that decode under 130 are served under 131, so the failure comes from the
    // command number and not from a malformed answer.
    QCOMPARE(m_line->start(m_device, { { "131", reply(Configuration) } }), QString());

    QVERIFY(!m_device->readDevice(131));
    QCOMPARE(m_line->commands(), QList<int> { 131 });
    QVERIFY(!m_device->hasDeviceInfoParam("decimal_point_position"));
    QCOMPARE(m_device->m_lastResult, -2);
    QCOMPARE(m_device->errorText(), QStringLiteral("the answer to command 131 was received but not decoded"));
}

// The modified column is the amount added to modify_count, not the new count. The request column
// is the data expected on the line, empty for a command the model does not know.
void tst_ModelDeviceFrame::writeChecks_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("modified");

    const QVariantMap point { { "decimal_point_position", 1 } };
    QTest::newRow("echoed") << 133 << point << "echo" << hex("01") << true << 1;
    QTest::newRow("answered with another byte") << 133 << point << "02" << hex("01") << false << 0;
    // The answer begins with the byte sent, so a check of the leading bytes alone would pass it.
    // The whole data must match, length included.
    QTest::newRow("answered with one byte more") << 133 << point << "0100" << hex("01") << false << 0;
    QTest::newRow("saving the manufacturer settings")
        << 192 << QVariantMap { { "manufacturer_settings", 1 } } << "echo" << hex("01") << true << 0;
    // The same command as the row above, but value 0 goes out as 00 and raises the count, while
    // value 1 leaves it alone.
    QTest::newRow("restoring the manufacturer settings")
        << 192 << QVariantMap { { "manufacturer_settings", 0 } } << "echo" << hex("00") << true << 1;
    // With nothing sent, an empty answer counts as a matching echo; the 01 of the next row does
    // not.
    QTest::newRow("unknown command, empty answer")
        << 159 << QVariantMap() << "" << QByteArray() << true << 1;
    QTest::newRow("unknown command, answered with data")
        << 159 << QVariantMap() << "01" << QByteArray() << false << 0;
    QTest::newRow("129 is the generic device's")
        << 129 << QVariantMap { { "write_protection", 0 } } << "echo" << hex("00") << true << 1;
}

void tst_ModelDeviceFrame::writeChecks()
{
    QFETCH(int, command);
    QFETCH(QVariantMap, values);
    QFETCH(QString, answer);
    QFETCH(QByteArray, request);
    QFETCH(bool, result);
    QFETCH(int, modified);

    QCOMPARE(m_line->start(m_device, { { QString::number(command), reply(answer) } }), QString());
    setValues(m_device, values);
    // Starting at 5 tells a raised count from one that was reset or never set: an accepted write
    // of 133 gives 6, a failed one leaves 5.
    m_device->setDeviceInfo("modify_count", 5);
    QSignalSpy errors(m_device, &Device::deviceError);

    QCOMPARE(m_device->writeDevice(command), result);
    QCOMPARE(m_line->frames().size(), 1);
    QCOMPARE(m_line->frames().first().command, command);
    QCOMPARE(m_line->frames().first().data.toHex(' '), request.toHex(' '));
    QCOMPARE(m_device->getDeviceInfo("modify_count").toInt(), 5 + modified);
    // A failed echo must show up in four places: the error text, the result -2, a single
    // deviceError signal and the last log line.
    if (!result) {
        const QString echoError = QStringLiteral("*** cmdData != response");
        QCOMPARE(m_device->errorText(), echoError);
        QCOMPARE(m_device->m_lastResult, -2);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.last().first().toString(),
                 QStringLiteral("error executing cmd=%1 - %2").arg(command).arg(echoError));
        // Only the two ends of the line are compared. The time is read back from the device
        // because it differs from run to run.
        const QString line = logLines().last();
        QVERIFY2(line.startsWith(QLatin1String("error -2 "))
                         && line.endsWith(QStringLiteral(" - %1\nError (processing time: %2ms)")
                                                  .arg(echoError)
                                                  .arg(m_device->processingTime())),
                 qPrintable(line));
    }
}

void tst_ModelDeviceFrame::statusFollowUp_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<int>>("commands");

    // The line records command numbers only, so the read and the write-back both appear as 48.
    const QList<int> followed { 48, 48 };
    QTest::newRow("read") << false << 130 << Configuration << true << QList<int> { 130 } + followed;
    QTest::newRow("unknown read") << false << 131 << "01" << false << QList<int> { 131 };
    QTest::newRow("echoed write") << true << 133 << "echo" << true << QList<int> { 133 } + followed;
    QTest::newRow("echo failure") << true << 133 << "02" << false << QList<int> { 133 };
    // Unlike 133, this write succeeds with an answer of its own, and the follow-up still runs.
    QTest::newRow("answered write") << true << 174 << "40a00000" << true
                                    << QList<int> { 174 } + followed;
}

// A reply that says more status is available is followed up by reading
// command 48 and writing it back, except after an answer that failed its
// exchange (a failed echo, a command that is not decoded).
void tst_ModelDeviceFrame::statusFollowUp()
{
    QFETCH(bool, write);
    QFETCH(int, command);
    QFETCH(QString, answer);
    QFETCH(bool, result);
    QFETCH(QList<int>, commands);

    QCOMPARE(m_line->start(m_device, { { QString::number(command), reply(answer) } },
                          { { "more_status_available", true } }), QString());
    // Gives the write of 133 its data, the byte 01, so the answer 02 is a real mismatch.
    m_device->setDeviceInfo("decimal_point_position", 1);

    QCOMPARE(write ? m_device->writeDevice(command) : m_device->readDevice(command), result);
    QCOMPARE(m_line->commands(), commands);
}

// An invalid variant in the stored column means adjust_code must be gone after the write. An empty
// byte array is still a valid variant, so the empty answer must leave the entry present but empty.
void tst_ModelDeviceFrame::accessCode_data()
{
    QTest::addColumn<QJsonObject>("commands");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("the device's verdict")
        << QJsonObject { { "170", reply("01") } } << true << QVariant(hex("01"));
    QTest::newRow("empty answer") << QJsonObject { { "170", reply("") } } << true
                                  << QVariant(QByteArray());
    QTest::newRow("refused") << QJsonObject() << false << QVariant();
}

// The code goes out as typed, the answer replaces it, and the code is never
// kept nor shown in the log.
void tst_ModelDeviceFrame::accessCode()
{
    QFETCH(QJsonObject, commands);
    QFETCH(bool, result);
    QFETCH(QVariant, stored);

    QCOMPARE(m_line->start(m_device, commands), QString());
    m_device->setDeviceInfo("modify_count", 5);
    m_device->setDeviceInfo("adjust_code", 1234.0f);

    QCOMPARE(m_device->writeDevice(170), result);
    QCOMPARE(m_line->frames().size(), 1);
    // 1234.0 as a big-endian float: 1234 = 1.205078125 * 2^10, which is 449a4000.
    QCOMPARE(m_line->frames().first().data, hex("449a4000"));
    QCOMPARE(m_device->hasDeviceInfoParam("adjust_code"), stored.isValid());
    if (stored.isValid()) {
        const QVariant code = m_device->getDeviceInfo("adjust_code");
        // The entry held a float before the write, so the byte array type shows that the answer
        // took its place.
        QCOMPARE(code.typeId(), int(QMetaType::QByteArray));
        QCOMPARE(code, stored);
    }
    QCOMPARE(m_device->getDeviceInfo("modify_count").toInt(), 5);

    // The command is announced even when it is refused. Finding this line also proves that the
    // search below does not run over an empty log.
    QVERIFY(logLines().contains("\nwriting check access code (cmd=170)..."));
    for (const QString &line : logLines())
        QVERIFY2(!line.contains("44 9a 40 00", Qt::CaseInsensitive), qPrintable(line));
}

void tst_ModelDeviceFrame::accessCodeStaysOutOfTheTrace()
{
    QCOMPARE(m_line->start(m_device, { { "170", reply("01") } }), QString());
    m_device->setDeviceInfo("adjust_code", 1234.0f);

    // Capturing starts after the code is set, so the lines searched come from the write alone.
    TraceLines trace(DebugQt::Error | DebugQt::Warning | DebugQt::Info);
    const bool written = m_device->writeDevice(170);
    const QStringList traceLines = trace.lines();

    QVERIFY(written);
    // Without this check an empty trace would pass the loop below without testing anything.
    QVERIFY(!traceLines.isEmpty());
    for (const QString &line : traceLines) {
        QVERIFY2(!line.contains("44 9a 40 00", Qt::CaseInsensitive), qPrintable(line));
        QVERIFY2(!line.contains("449a4000", Qt::CaseInsensitive), qPrintable(line));
    }
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ModelDeviceFrame)
#include "tst_modeldeviceframe.moc"
