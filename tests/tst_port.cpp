/*
 * Checks a Port through the Server that owns the serial names, reaching into the port's fields
 * where its return values tell too little. Except for the static type names, a test builds its own
 * Server on the stack and asks it for one or two ports, so no port or device passes from one test
 * to the next. Table tests take their inputs and expected results from the matching data slot. The
 * line operations run here against closed, missing or busy lines, so the checks are about the
 * refusal: which result code and text it leaves, and what it leaves untouched.
 */
#include "device/device.h"
#include "tree/port.h"
#include "tree/lineturn.h"
#include "tree/server.h"
#include "tracelines.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

// The port node without a serial line: its devices, serial device name,
// settings helpers, value conversions and the line operations that fail
// before anything is sent.
class tst_Port : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the private slots itself, in the order declared. A slot whose name ends in
    // _data isn't a test: it fills the table for the slot of the same name without the suffix,
    // which then runs once per row. A slot added without its partner's exact name leaves the
    // partner with no rows to fetch.
    void initTestCase();
    void newPort();
    void factory_data();
    void factory();
    void modelNamesUseThePortCounters();
    void addDevice_data();
    void addDevice();
    void removeDeviceDefersDeletion();
    void deviceQueries();
    void setSerialName();
    void drawnNameUsedAsSerialName();
    void portTypes();
    void intToBuffer_data();
    void intToBuffer();
    void intFromBuffer_data();
    void intFromBuffer();
    void floats_data();
    void floats();
    void floatFromShortBuffer();
    void serialSettingsHelpers();
    void settingsRecordEquality();
    void configName();
    void openRefused_data();
    void openRefused();
    void checkOnClosedLine();
    void addressMustHaveFiveBytes_data();
    void addressMustHaveFiveBytes();
    void busyLineIsLeftAlone_data();
    void busyLineIsLeftAlone();
};

void tst_Port::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error | DebugQt::Warning);
}

void tst_Port::newPort()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    QCOMPARE(port->type(), 2);
    QCOMPARE(port->server(), &server);
    // The serial name isn't the name given to addPort: "COM1" is the port's own name, while the
    // server draws "Port_1" as its device. Tests below rely on this numbering, with "Port_2" drawn
    // for a second port.
    QCOMPARE(port->serialName(), QStringLiteral("Port_1"));
    QCOMPARE(port->property("priority"), QVariant(10));
    QCOMPARE(port->baudrate(), 1200);
    QCOMPARE(port->parity(), QChar('O'));
    QCOMPARE(port->dataBits(), 8);
    QCOMPARE(port->stopBits(), 1);
    QCOMPARE(port->m_lastResult, 1);
    QVERIFY(port->m_transactionLock.isFree());
    QVERIFY(!port->isOpened());
    // No exchange has taken place, so index 0 has nothing to read and gives 0, as do the indexes
    // -1 and 2 outside the pair of status bytes. Callers may ask without checking first.
    QCOMPARE(port->statusByte(0), 0);
    QCOMPARE(port->statusByte(-1), 0);
    QCOMPARE(port->statusByte(2), 0);
    QVERIFY(port->statusText().isEmpty());
}

void tst_Port::factory_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("className");
    QTest::newRow("Toron-C") << "Toron-C" << "Toron2Device";
    QTest::newRow("Sabre-C") << "Sabre-C" << "Toron2Device";
    QTest::newRow("Brisa-1C") << "Brisa-1C" << "Brisa1Device";
    QTest::newRow("Quell-7") << "Quell-7" << "Quell7Device";
    QTest::newRow("General") << "General" << "DefaultDevice";
    // Template names are matched with their case. "General" above gives a DefaultDevice, but
    // "general" falls through to the plain Device, like an empty or unknown name. There is no
    // failure result: a device is created for these too.
    QTest::newRow("lower case") << "general" << "Device";
    QTest::newRow("empty") << "" << "Device";
    QTest::newRow("unknown") << "Other" << "Device";
}

void tst_Port::factory()
{
    QFETCH(QString, templateName);
    QFETCH(QString, className);
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    QSignalSpy modified(port, &ServerItem::modified);
    Device *device = port->createDevice(templateName);
    QCOMPARE(QString::fromLatin1(device->metaObject()->className()), className);
    // The device keeps the name it was asked for, even when the class is shared by two templates
    // or is the fallback, so the class name can't stand in for the template name.
    QCOMPARE(device->deviceTemplateName(), templateName);
    QCOMPARE(device->port(), port);
    QCOMPARE(device->type(), 3);
    // createDevice builds and connects a device but doesn't put it in the port's list; that is the
    // work of addDevice. The test therefore deletes the device itself at the end.
    QVERIFY(port->devices().isEmpty());
    // A change in the device must reach the port's own modified signal. The count of exactly 1
    // would also catch a connection made twice.
    emit device->modified();
    QCOMPARE(modified.count(), 1);
    delete device;
}

void tst_Port::modelNamesUseThePortCounters()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    // Set before the device is created, because a new device takes its priority from the port at
    // that moment: 7 here in place of the default 10.
    port->setProperty("priority", 7);
    Device *device = port->createDevice("Sabre-C");
    // Creating one Sabre-C device uses two counters. "Device%1" goes to 1 first, then the model's
    // pattern "Toron-C (%1)" goes to 1 and gives "Toron-C (1)", whose blank ends up as an
    // underscore in the name.
    QCOMPARE(device->m_name, QStringLiteral("Toron-C_(1)"));
    QCOMPARE(port->m_nameCounters.value("Device%1"), 1);
    QCOMPARE(port->m_nameCounters.value("Toron-C (%1)"), 1);
    QCOMPARE(device->property("priority"), QVariant(7));
    QCOMPARE(device->pollingPeriod(), 1000);
    QCOMPARE(int(device->m_tagState), 1);
    delete device;

    Device *plain = port->createDevice(QString());
    // The number is 2 although this is the first device without a template: the model device above
    // had already taken 1 from "Device%1". Deleting that device didn't give the number back.
    QCOMPARE(plain->m_name, QStringLiteral("Device2"));
    delete plain;
}

void tst_Port::addDevice_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("position");
    QTest::newRow("first") << 0 << 0;
    // The list holds two devices when the index is used, so positions 0 to 2 are possible. Both -1
    // and 7 append, which gives position 2.
    QTest::newRow("negative") << -1 << 2;
    QTest::newRow("at the end") << 2 << 2;
    QTest::newRow("past the end") << 7 << 2;
}

void tst_Port::addDevice()
{
    QFETCH(int, index);
    QFETCH(int, position);
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    port->addDevice("a", "General", -1);
    port->addDevice("b", "General", -1);
    // An empty name is refused with a null pointer, and the list stays at two devices.
    QCOMPARE(port->addDevice(QString(), "General", -1), nullptr);
    QCOMPARE(port->devices().size(), 2);

    Device *device = port->addDevice("c", "Quell-7", index);
    QCOMPARE(port->devices().indexOf(device), position);
    // The device names itself from its template and polling address, made
    // unique among the port's devices.
    QCOMPARE(port->devices().at(position == 0 ? 1 : 0)->m_name,
             QStringLiteral("General_{0}"));
    // The names "a", "b" and "c" don't survive. With polling address 0 the template gives
    // "Quell-7_{0}", and the second General device gets "_1" added because "General_{0}" is taken.
    // Code that looks a device up must use the resulting m_name, not the name it passed in.
    QCOMPARE(device->m_name, QStringLiteral("Quell-7_{0}"));
    QCOMPARE(port->device(device->m_name), device);
    QCOMPARE(port->deviceIds(),
             (QStringList { "General_{0}", "General_{0}_1", "Quell-7_{0}" }));
}

void tst_Port::removeDeviceDefersDeletion()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    // A QPointer turns null when its object is destroyed, so it can tell a device that has left
    // the list from one that's really deleted.
    QPointer<Device> device = port->addDevice("a", "General", -1);
    const QString name = device->m_name;
    port->removeDevice("no such device");
    QCOMPARE(port->devices().size(), 1);
    port->removeDevice(name);
    QCOMPARE(port->device(name), nullptr);
    QVERIFY(port->devices().isEmpty());
    QVERIFY(!device.isNull());
    // No event loop is running here, so the deferred deletion has to be delivered by hand. Until
    // then the device still exists, although the port no longer lists or finds it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(device.isNull());
}

void tst_Port::deviceQueries()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    Device *first = port->addDevice("a", "General", -1);
    Device *second = port->addDevice("b", "General", -1);
    Device *third = port->addDevice("c", "General", -1);
    third->setAddress(5);
    // First and second both have polling address 0, and the lookup gives the one that comes first
    // in the list. An address nobody has gives null.
    QCOMPARE(port->device(0), first);
    QCOMPARE(port->device(5), third);
    QCOMPARE(port->device(6), nullptr);

    QVERIFY(!port->hasPeriodicallyRequestedDevices());
    QVERIFY(!port->hasArchivatedDevices());
    // The flags are set directly in the state bits to keep polling out of the test. One device
    // with the bit is enough for the port's answer, and the polled and archived bits are looked at
    // separately.
    second->m_tagState |= Device::StatePolled;
    QVERIFY(port->hasPeriodicallyRequestedDevices());
    QVERIFY(!port->hasArchivatedDevices());
    first->m_tagState |= Device::StateArchived;
    QVERIFY(port->hasArchivatedDevices());
    QVERIFY(!port->hasConnectionDevices());
    QVERIFY(port->connectionDevices().isEmpty());
}

void tst_Port::setSerialName()
{
    Server server(nullptr);
    Port *first = server.addPort("COM1", -1);
    Port *second = server.addPort("COM2", -1);
    QSignalSpy changed(second, &Port::serialNameChanged);
    // This is the name the port already has. Setting it again counts as no change: the result is
    // false and no signal is sent.
    QVERIFY(!second->setSerialName("Port_2"));
    // changeSerialName gives the reason for a refusal, where setSerialName gives just true or
    // false.
    QCOMPARE(second->changeSerialName("Port_1"), Port::SerialNameTaken);
    QVERIFY(!second->setSerialName(first->serialName()));
    QCOMPARE(changed.count(), 0);
    QVERIFY(second->setSerialName("/dev/ttyS3"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(second->serialName(), QStringLiteral("/dev/ttyS3"));
    QVERIFY(!second->isOpened());
    QVERIFY(first->checkUniqSerialName("Port_2"));
    // The check doesn't make an exception for the asking port: "Port_1" is held by first itself
    // and still counts as taken.
    QVERIFY(!first->checkUniqSerialName("Port_1"));

    // A device is free again once its port uses another one, or is gone.
    QVERIFY(first->setSerialName("/dev/ttyS4"));
    QVERIFY(second->setSerialName("Port_1"));
    server.removePort(first->m_name);
    QVERIFY(second->checkUniqSerialName("/dev/ttyS4"));
    QVERIFY(second->setSerialName("/dev/ttyS4"));
}

void tst_Port::drawnNameUsedAsSerialName()
{
    Server server(nullptr);
    Port *first = server.addPort("COM1", -1);
    // Takes the name the server would draw for the next port. That port then gets no serial name
    // at all, rather than a duplicate or the next number, and its serialName() is an empty string.
    QVERIFY(first->setSerialName("Port_2"));
    Port *second = server.addPort("COM2", -1);
    QVERIFY(!second->property("serial_name").isValid());
    QCOMPARE(second->serialName(), QString());
}

void tst_Port::portTypes()
{
    QCOMPARE(Port::portTypeToString(Port::HART), QStringLiteral("HART"));
    QCOMPARE(Port::portTypeToString(Port::MODBUS_TCP), QStringLiteral("MODBUS_TCP"));
    // The two directions fall back differently: a value outside the enumeration gives an empty
    // string, but an unknown text is read as HART. The text is matched without regard to case.
    QCOMPARE(Port::portTypeToString(Port::PortType(2)), QString());
    QCOMPARE(Port::portTypeFromString("modbus_tcp"), Port::MODBUS_TCP);
    QCOMPARE(Port::portTypeFromString("hart"), Port::HART);
    QCOMPARE(Port::portTypeFromString("RS485"), Port::HART);
}

void tst_Port::intToBuffer_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("size 4") << 0x12345678 << 4 << QByteArray::fromHex("12345678");
    // The high byte comes first, and a short size keeps the low bytes: 0x12345678 in 3 bytes is 34
    // 56 78, with 12 dropped silently. Sizes 0 and 5 give an empty array.
    QTest::newRow("size 3") << 0x12345678 << 3 << QByteArray::fromHex("345678");
    QTest::newRow("size 2") << 0x12345678 << 2 << QByteArray::fromHex("5678");
    QTest::newRow("size 1") << 0x12345678 << 1 << QByteArray::fromHex("78");
    QTest::newRow("-1 size 2") << -1 << 2 << QByteArray::fromHex("ffff");
    QTest::newRow("-2 size 4") << -2 << 4 << QByteArray::fromHex("fffffffe");
    QTest::newRow("size 5 refused") << 0x12345678 << 5 << QByteArray();
    QTest::newRow("size 0 refused") << 0x12345678 << 0 << QByteArray();
}

void tst_Port::intToBuffer()
{
    QFETCH(int, value);
    QFETCH(int, size);
    QFETCH(QByteArray, bytes);
    Server server(nullptr);
    QCOMPARE(server.addPort("COM1", -1)->getBufferFromInt(value, size), bytes);
}

void tst_Port::intFromBuffer_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("value");
    const QByteArray bytes = QByteArray::fromHex("12345678");
    QTest::newRow("size 4") << bytes << 0 << 4 << quint32(0x12345678);
    // Reading starts at the offset and takes the bytes in order, high byte first, so size 3 gives
    // 0x123456, not the low three bytes that the writing function would keep.
    QTest::newRow("size 3") << bytes << 0 << 3 << quint32(0x123456);
    QTest::newRow("size 2") << bytes << 0 << 2 << quint32(0x1234);
    QTest::newRow("size 1") << bytes << 0 << 1 << quint32(0x12);
    QTest::newRow("offset 1 size 3") << bytes << 1 << 3 << quint32(0x345678);
    QTest::newRow("last byte") << bytes << 3 << 1 << quint32(0x78);
    QTest::newRow("all ones") << QByteArray::fromHex("ffffffff") << 0 << 4 << quint32(0xFFFFFFFF);
    QTest::newRow("size 0 refused") << bytes << 0 << 0 << quint32(0);
    QTest::newRow("size 6 refused") << bytes << 0 << 6 << quint32(0);
    // Offset 2 plus size 3 needs five bytes and the buffer has four. The result is 0, not the part
    // that could be read.
    QTest::newRow("runs past the end") << bytes << 2 << 3 << quint32(0);
    QTest::newRow("offset past the end") << bytes << 9 << 1 << quint32(0);
    QTest::newRow("negative offset") << bytes << -1 << 2 << quint32(0);
    QTest::newRow("empty buffer") << QByteArray() << 0 << 1 << quint32(0);
}

void tst_Port::intFromBuffer()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(quint32, value);
    Server server(nullptr);
    QCOMPARE(server.addPort("COM1", -1)->getIntFromBufferByOffset(buffer, offset, size), value);
}

void tst_Port::floats_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("bytes");
    // The bytes are the IEEE 754 single precision pattern with the sign and exponent first. For
    // 1.0 the sign is 0 and the biased exponent 127, which gives 3f 80 00 00.
    QTest::newRow("1.0") << 1.0f << QByteArray::fromHex("3f800000");
    QTest::newRow("-pi") << -3.1415927f << QByteArray::fromHex("c0490fdb");
    QTest::newRow("zero") << 0.0f << QByteArray::fromHex("00000000");
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity()
                              << QByteArray::fromHex("7f800000");
}

void tst_Port::floats()
{
    QFETCH(float, value);
    QFETCH(QByteArray, bytes);
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    QCOMPARE(port->getBufferFromFloat(value), bytes);
    QCOMPARE(port->getFloatFromBufferByOffset(bytes, 0), value);
    // The extra byte in front shows that the offset is honoured: reading from 0 here would mix 'x'
    // into the number.
    QCOMPARE(port->getFloatFromBufferByOffset(QByteArray(1, 'x') + bytes, 1), value);
    // NaN isn't equal to itself, so it's tested with isnan instead of being a row in the table.
    QVERIFY(std::isnan(port->getFloatFromBufferByOffset(QByteArray::fromHex("7fc00000"), 0)));
}

void tst_Port::floatFromShortBuffer()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    const QByteArray bytes = QByteArray::fromHex("3f8000");
    QCOMPARE(port->getFloatFromBufferByOffset(bytes, 0), 0.0f);
    // Four bytes are needed from the offset on. Offset 1 in a four-byte buffer leaves three, and
    // the result is 0.0, as for a negative offset.
    QCOMPARE(port->getFloatFromBufferByOffset(QByteArray::fromHex("3f800000"), 1), 0.0f);
    QCOMPARE(port->getFloatFromBufferByOffset(QByteArray::fromHex("3f800000"), -1), 0.0f);
}

void tst_Port::serialSettingsHelpers()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    QCOMPARE(port->baudrateIndex(9600), 3);
    QCOMPARE(port->baudrateIndex(300), -1);
    port->setBaudrate(19200);
    // An argument of -1 asks for the index of the port's own rate, 19200 at this point. That
    // differs from 300 above, a rate outside the list, which gives -1 as the result.
    QCOMPARE(port->baudrateIndex(-1), 4);
    // The list ends at index 7 with 115200. An index beyond it, or a negative one, sets 1200
    // instead of leaving the rate alone.
    port->setBaudrateByIndex(8);
    QCOMPARE(port->baudrate(), 1200);
    port->setBaudrateByIndex(7);
    QCOMPARE(port->baudrate(), 115200);
    port->setBaudrateByIndex(-1);
    QCOMPARE(port->baudrate(), 1200);

    QCOMPARE(port->parityIndex(' '), 3);
    // Only capital letters are recognised: 'o' gives 0, the index for no match, while N, E and O
    // go with 1, 2 and 3. Setting index 0 gives 'N'.
    QCOMPARE(port->parityIndex('o'), 0);
    QCOMPARE(port->parityIndex('N'), 1);
    QCOMPARE(port->parityIndex('E'), 2);
    port->setParityByIndex(0);
    QCOMPARE(port->parity(), QChar('N'));
    port->setParityByIndex(2);
    QCOMPARE(port->parity(), QChar('E'));
    port->setParityByIndex(1);
    QCOMPARE(port->parity(), QChar('N'));
    port->setParityByIndex(3);
    QCOMPARE(port->parity(), QChar('O'));
}

void tst_Port::settingsRecordEquality()
{
    Server server(nullptr);
    Port *port = server.addPort("Port_1", -1);
    SerialPortSettings settings;
    settings.serialName = "Port_1";
    settings.baudrate = 1200;
    settings.dataBits = 8;
    settings.parity = 'O';
    settings.stopBits = 1;
    QVERIFY(settings.equalsTo(port));
    settings.parity = 'E';
    QVERIFY(!settings.equalsTo(port));
    // Parity is put back before the stop bits change, so the next mismatch has a single cause.
    settings.parity = 'O';
    settings.stopBits = 2;
    QVERIFY(!settings.equalsTo(port));
}

void tst_Port::configName()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    QCOMPARE(port->configName(), QStringLiteral("Port_1 ; 1200 ; 8O1"));
    port->setSerialName("/dev/ttyS0");
    port->setBaudrate(9600);
    port->setDatabits(7);
    port->setParity('E');
    port->setStopbits(2);
    QCOMPARE(port->configName(), QStringLiteral("/dev/ttyS0 ; 9600 ; 7E2"));
}

void tst_Port::openRefused_data()
{
    QTest::addColumn<QString>("serialName");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing file") << "/nonexistent/ttyX" << "serial device '/nonexistent/ttyX' not found";
    QTest::newRow("empty name") << "" << "serial device '' not found";
    // A marker, not a path: the temporary file's name isn't known until the test runs, and
    // openRefused puts it in.
    QTest::newRow("regular file") << "@file" << "is not a serial device";
    QTest::newRow("directory") << "/tmp" << "'/tmp' is not a serial device";
    // Being a character device isn't enough to be accepted, which is why this row stands beside
    // the file and the directory.
    QTest::newRow("other character device") << "/dev/null" << "'/dev/null' is not a serial device";
}

void tst_Port::openRefused()
{
    QFETCH(QString, serialName);
    QFETCH(QString, text);
    QTemporaryFile file;
    QVERIFY(file.open());
    if (serialName == "@file")
        serialName = file.fileName();

    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    // Naming a closed port doesn't look at the device, so a missing path or an empty name is
    // accepted here. The refusal comes from openHart.
    QVERIFY(port->setSerialName(serialName));
    QVERIFY(!port->openHart());
    QCOMPARE(port->m_lastResult, 3);
    QVERIFY2(port->m_errorString.contains(text), qPrintable(port->m_errorString));
    QVERIFY(!port->isOpened());
    QCOMPARE(port->testLine(), Port::LineFailed);
    // The channel was never handed the file.
    QVERIFY(port->m_hart.m_serialName.isEmpty());
    QCOMPARE(file.size(), 0);
}

void tst_Port::checkOnClosedLine()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    port->setSerialName("/dev/ttyS9");
    QVariantMap info;
    QVERIFY(!port->checkHartDevice(0, info));
    QCOMPARE(port->m_state, 3);
    // A check on a closed line counts as a device failure: it sets the error state and raises the
    // error count. The text uses the port's name, not its serial name.
    QCOMPARE(port->m_errorCount, 1);
    QCOMPARE(port->m_lastResult, 4);
    QCOMPARE(port->m_errorString, QStringLiteral("port 'COM1' is not opened"));
    QVERIFY(info.isEmpty());
}

void tst_Port::addressMustHaveFiveBytes_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("four bytes") << QByteArray::fromHex("26910012");
    QTest::newRow("six bytes") << QByteArray::fromHex("269100123456");
}

void tst_Port::addressMustHaveFiveBytes()
{
    QFETCH(QByteArray, address);
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    // Plants leftovers of an earlier exchange. If the refused call didn't clear them, status byte
    // 1 would still read 0x40, which is 64.
    port->m_hart.m_statusCode = QByteArray::fromHex("0040");
    port->m_hart.m_txLog = QStringLiteral("stale");
    QByteArray request = QByteArray::fromHex("01");
    QByteArray answer = QByteArray::fromHex("aa");
    QVERIFY(!port->sendHartCommand(address, 1, request, answer));
    QCOMPARE(port->m_lastResult, 3);
    // The line was never opened, yet the error is about the address, so the address is examined
    // first. An empty one gets its own text, since it means the device wasn't identified yet.
    QVERIFY(port->m_errorString.contains(address.isEmpty() ? "identified" : "long address"));
    QCOMPARE(answer, QByteArray::fromHex("aa"));
    // Nothing of an earlier exchange is reported as this one's.
    QCOMPARE(port->statusByte(1), 0);
    QVERIFY(port->m_hart.m_txLog.isEmpty());
}

// A line operation asked for where the thread itself holds the line (a
// transaction of its own on this port, or on any port for the GUI thread)
// would wait for ever: it gives up at once and says so.
void tst_Port::busyLineIsLeftAlone_data()
{
    QTest::addColumn<bool>("samePort");

    QTest::newRow("held on this port") << true;
    QTest::newRow("held on another port") << false;
}

void tst_Port::busyLineIsLeftAlone()
{
    QFETCH(bool, samePort);

    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    Port *other = server.addPort("COM2", -1);
    {
        // The turn lasts until the end of this block. It must be over before the calls at the
        // bottom, which expect to get the line.
        const LineTurn turn(samePort ? port : other);
        QVERIFY(turn.isHeld());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port->closeLine(), Port::LineBusy);
        QCOMPARE(port->testLine(), Port::LineBusy);
        QCOMPARE(port->changeSerialName("/dev/ttyS4"), Port::SerialNameBusy);
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
    }
    QCOMPARE(port->serialName(), QStringLiteral("Port_1"));
    // Being busy isn't recorded as a line error: the last result keeps its initial 1, and the
    // caller takes the message from busyText().
    QCOMPARE(port->m_lastResult, 1);
    QVERIFY(port->busyText().contains("COM1"));

    QCOMPARE(port->closeLine(), Port::LineDone);
    QCOMPARE(port->changeSerialName("/dev/ttyS4"), Port::SerialNameChanged);
    QVERIFY(port->m_transactionLock.isFree());
}

// Supplies a main with a QCoreApplication, which posted events and timers need, and without any
// window system.
QTEST_GUILESS_MAIN(tst_Port)
#include "tst_port.moc"
