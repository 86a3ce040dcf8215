/*
 * Checks how a server builds, names, orders, loads and saves its ports and the devices under them.
 * Every test after the setup builds its own server, so port lists and name counters start empty,
 * then drives it through calls such as addPort, load or removePort and compares the resulting
 * tree, the saved records or the lines from skippedAtLoad(). Some tests also read the server's and
 * port's fields directly, because a counter or a preamble count shows more than the record does.
 * Two things outlive a single test: the trace flags set at the start and the quit request, which
 * the test that raises it has to clear again.
 */
#include "device/device.h"
#include "tree/port.h"
#include "core/qjsonsettings.h"
#include "core/quitrequest.h"
#include "tree/server.h"
#include "tracelines.h"

#include <QBuffer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The server's ports and the "srv" section of the configuration file: port
// records with their corrections and their device entries.
class tst_Server : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots in the order declared, with initTestCase first. A slot ending in
    // _data is not a test: it fills the table of rows for the slot of the same name without that
    // ending, which then runs once per row.
    void initTestCase();
    void addPort();
    void addPortLooksUpExactText();
    void addPortIndex_data();
    void addPortIndex();
    void portListsAndCounts();
    void removePortDestroysDevices();
    void refusedLoads_data();
    void refusedLoads();
    void loadSkipsNamelessAndKeepsDuplicates();
    void wrongShapeIsSaid_data();
    void wrongShapeIsSaid();
    void jsonRoundTrip();
    void emptyPortRecord();
    void recordCorrections_data();
    void recordCorrections();
    void parityCode_data();
    void parityCode();
    void duplicateSerialNameWarns();
    void namelessDeviceEntryWarns();
    void programEndStopsLoad();
};

// The extra entries go in after the name, so an extra "name" key would replace the first argument.
// Without extras the record holds the name alone, which is how the tests produce missing keys.
static QVariantMap portRecord(const QString &name, const QVariantMap &extra = {})
{
    QVariantMap record { { "name", name } };
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// The result is one entry for the list under a port record's "devices" key. The address is stored
// as an int; the rows that need an address of a wrong kind or size write JSON text instead.
static QVariantMap deviceRecord(const QString &name, const QString &templateName, int address)
{
    return { { "name", name }, { "template", templateName }, { "polling_address", address } };
}

void tst_Server::initTestCase()
{
    // Info is not among these flags, so a test that looks for Info lines has to ask for them
    // itself, as refusedLoads does through its TraceLines.
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error | DebugQt::Warning);
}

void tst_Server::addPort()
{
    Server server(nullptr);
    // An empty name is refused before a default name is drawn: the counter for "Port_%1" must not
    // even exist afterwards.
    QCOMPARE(server.addPort(QString(), -1), nullptr);
    QCOMPARE(server.portCount(), 0);
    QVERIFY(!server.m_nameCounters.contains("Port_%1"));

    Port *com1 = server.addPort("COM1", -1);
    QVERIFY(com1);
    QCOMPARE(com1->m_name, QStringLiteral("COM1"));
    // A name that is already present gives back the existing port. The index 0 passed here neither
    // moves it nor creates a second one.
    QCOMPARE(server.addPort("COM1", 0), com1);
    QCOMPARE(server.portCount(), 1);

    // Every port draws a default name first, whatever name it ends with.
    server.addPort("COM2", -1);
    // COM1 drew Port_1 and COM2 drew Port_2. The repeated COM1 drew nothing, otherwise the counter
    // would stand at 3.
    QCOMPARE(server.m_nameCounters.value("Port_%1"), 2);
    // The drawn default stays behind as the serial name after the port itself has been renamed to
    // COM2.
    QCOMPARE(server.ports().at(1)->serialName(), QStringLiteral("Port_2"));
}

// Adding looks a port up by the exact text; the naming rules then keep a
// new port's name unique, which the window's Add relies on.
void tst_Server::addPortLooksUpExactText()
{
    Server server(nullptr);
    Port *port = server.addPort("COM 1", -1);
    // The stored name differs from the text passed in, because naming turns the blank into an
    // underscore.
    QCOMPARE(port->m_name, QStringLiteral("COM_1"));
    QCOMPARE(server.portByName("COM_1"), port);
    // The lookup does not apply that correction to its argument, so the text that created the port
    // does not find it.
    QCOMPARE(server.portByName("COM 1"), nullptr);
    QCOMPARE(server.addPort("COM_1", -1), port);
    // "COM 1" matches no stored name, so a new port is built. Its corrected name COM_1 is taken by
    // then, and the numbering makes it COM_1_1.
    Port *second = server.addPort("COM 1", -1);
    QVERIFY(second != port);
    QCOMPARE(second->m_name, QStringLiteral("COM_1_1"));
    QCOMPARE(server.portCount(), 2);
}

// The position is where C ends up in a list that already holds A and B. An index outside the list,
// below or above, means append, so both 7 and -1 give position 2.
void tst_Server::addPortIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("position");
    QTest::newRow("past the end") << 7 << 2;
    QTest::newRow("negative") << -1 << 2;
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("between") << 1 << 1;
}

void tst_Server::addPortIndex()
{
    QFETCH(int, index);
    QFETCH(int, position);
    Server server(nullptr);
    server.addPort("A", -1);
    server.addPort("B", -1);
    Port *port = server.addPort("C", index);
    // The position is looked up by pointer, so the check does not depend on the name the port was
    // given.
    QCOMPARE(server.ports().indexOf(port), position);
    QCOMPARE(server.portCount(), 3);
}

void tst_Server::portListsAndCounts()
{
    Server server(nullptr);
    // Devices per port, in step with the names below. The port with none checks that an empty port
    // adds nothing to the total of 2 + 0 + 3 = 5.
    const int devices[] = { 2, 0, 3 };
    const QString names[] = { "COM_2", "COM_10", "Port_0" };
    for (int i = 0; i < 3; ++i) {
        Port *port = server.addPort(names[i], -1);
        // Each device is asked for under the same name, so the total also shows that equal names
        // do not merge into one device.
        for (int d = 0; d < devices[i]; ++d)
            port->addDevice("dev", "General", -1);
    }
    // portNames() is sorted as text, not by number: at the fourth character "1" comes before "2",
    // so COM_10 precedes COM_2. ports() keeps the order in which the ports were added.
    QCOMPARE(server.portNames(), (QStringList { "COM_10", "COM_2", "Port_0" }));
    QStringList inOrder;
    for (const Port *port : server.ports())
        inOrder << port->m_name;
    QCOMPARE(inOrder, (QStringList { "COM_2", "COM_10", "Port_0" }));
    QCOMPARE(server.portCount(), 3);
    QCOMPARE(server.deviceCount(), 5);
}

void tst_Server::removePortDestroysDevices()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    // A QPointer turns null when its object is destroyed. It therefore tells a deleted device from
    // one that was merely taken out of the list.
    QPointer<Device> device = port->addDevice("d", "Quell-7", -1);
    server.addPort("COM2", -1);
    // An unknown name is ignored and leaves both ports in place.
    server.removePort("nothing");
    QCOMPARE(server.portCount(), 2);
    server.removePort("COM1");
    QCOMPARE(server.portCount(), 1);
    QVERIFY(device.isNull());
    QCOMPARE(server.portByName("COM1"), nullptr);
}

// A section without "ports" is refused without an Info line, while a "ports" value that is empty
// or no list is refused with exactly one.
void tst_Server::refusedLoads_data()
{
    QTest::addColumn<QVariantMap>("srv");
    QTest::addColumn<bool>("traced");
    QTest::newRow("no ports key") << QVariantMap { { "other", 1 } } << false;
    QTest::newRow("empty list") << QVariantMap { { "ports", QVariantList() } } << true;
    QTest::newRow("not a list") << QVariantMap { { "ports", "abc" } } << true;
}

void tst_Server::refusedLoads()
{
    QFETCH(QVariantMap, srv);
    QFETCH(bool, traced);
    TraceLines trace(DebugQt::Info);
    Server server(nullptr);
    // The tree is filled before the load, so a load that cleared it first and checked its input
    // afterwards would fail the comparisons below.
    server.addPort("COM1", -1)->addDevice("d", "General", -1);
    QSignalSpy loaded(&server, &Server::loaded);
    QVERIFY(!server.load(srv));
    // The loaded signal belongs to a load that succeeded; a refused one must not send it.
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(server.portNames(), QStringList { "COM1" });
    QCOMPARE(server.deviceCount(), 1);
    QCOMPARE(trace.matching("Invalid or empty configuration").size(), traced ? 1 : 0);
}

// A record named as an earlier one (a block copied for a second modem, its
// name left, or written as the tree would not store it) is a port of its
// own under a numbered name, with its own line and devices, and is said;
// a save writes both.
void tst_Server::loadSkipsNamelessAndKeepsDuplicates()
{
    Server server(nullptr);
    // This port must be gone after the load: a configuration that is accepted replaces the tree
    // and does not add to it.
    server.addPort("OLD", -1);
    QSignalSpy loaded(&server, &Server::loaded);
    // The records differ in priority, serial name and devices, so a mix-up between ports of the
    // same name becomes visible.
    const QVariantList ports {
        QVariantMap { { "priority", 3 } },
        portRecord("COM_1", { { "priority", 4 }, { "serial_name", "/dev/ttyUSB0" },
                              { "devices", QVariantList { deviceRecord("a", "General", 1) } } }),
        portRecord("COM_1", { { "priority", 5 }, { "serial_name", "/dev/ttyUSB1" },
                              { "devices", QVariantList { deviceRecord("b", "General", 2) } } }),
        portRecord("COM 1", { { "priority", 6 }, { "serial_name", "/dev/ttyUSB2" } }),
    };
    QVERIFY(server.load({ { "ports", ports } }));
    QCOMPARE(loaded.count(), 1);
    QStringList names;
    QStringList serials;
    for (const Port *port : server.ports()) {
        names << port->m_name;
        serials << port->serialName();
    }
    // The last record's "COM 1" is first corrected to COM_1 and only then found taken. COM_1_1
    // already belongs to the record before it, so the next number gives COM_1_2.
    QCOMPARE(names, (QStringList { "COM_1", "COM_1_1", "COM_1_2" }));
    QCOMPARE(serials, (QStringList { "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2" }));
    QCOMPARE(server.portByName("COM_1")->property("priority").toInt(), 4);
    QCOMPARE(server.portByName("COM_1_1")->property("priority").toInt(), 5);
    QCOMPARE(server.portByName("COM_1")->devices().size(), 1);
    QCOMPARE(server.portByName("COM_1")->devices().at(0)->address(), 1);
    QCOMPARE(server.portByName("COM_1_1")->devices().size(), 1);
    QCOMPARE(server.portByName("COM_1_1")->devices().at(0)->address(), 2);
    // Records are counted from 1 and skipped ones count too, so the second COM_1 is record 3. The
    // text quotes the corrected name, which is why record 4 is also reported as COM_1.
    QCOMPARE(server.skippedAtLoad(),
             (QStringList { "port record 1 has no name",
                            "port record 3: the name COM_1 is taken by an earlier port: loaded as COM_1_1",
                            "port record 4: the name COM_1 is taken by an earlier port: loaded as COM_1_2" }));

    // Name and serial device are joined into one text, so the comparison checks that each name is
    // saved with its own device and in port order.
    QStringList saved;
    for (const QVariant &record : server.save().value("ports").toList())
        saved << record.toMap().value("name").toString() + " " + record.toMap().value("serial_name").toString();
    QCOMPARE(saved, (QStringList { "COM_1 /dev/ttyUSB0", "COM_1_1 /dev/ttyUSB1", "COM_1_2 /dev/ttyUSB2" }));
}

// The "loaded" column separates two kinds of damage: a "ports" value that is no list fails the
// whole load, while a bad record or device inside a proper list is dropped or corrected and the
// load still succeeds.
void tst_Server::wrongShapeIsSaid_data()
{
    QTest::addColumn<QByteArray>("srv");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("skipped");

    // A device's full name is built from the port name, the template and the polling address in
    // braces.
    QTest::newRow("clean") << QByteArray(R"({"ports": [{"name": "A", "devices": [
                                  {"name": "d", "template": "General", "polling_address": 1}]}]})")
                           << true << QStringList { "A/General_{1}" } << QStringList();
    QTest::newRow("ports an object") << QByteArray(R"({"ports": {"a": 1}})") << false << QStringList()
                                     << QStringList { "\"ports\" is not a list: no port was loaded" };
    QTest::newRow("ports a text") << QByteArray(R"({"ports": "abc"})") << false << QStringList()
                                  << QStringList { "\"ports\" is not a list: no port was loaded" };
    // The serial name in the second record does not stand in for the missing name. Port A still
    // loads, and the device column is empty only because A has no devices.
    QTest::newRow("port records") << QByteArray(R"({"ports": [5, {"serial_name": "x"}, {"name": "A"}]})") << true
                                  << QStringList()
                                  << QStringList { "port record 1 is not an object", "port record 2 has no name" };
    QTest::newRow("devices an object") << QByteArray(R"({"ports": [{"name": "A", "devices": {"x": 1}}]})") << true
                                       << QStringList()
                                       << QStringList { "port A: \"devices\" is not a list: its devices were skipped" };
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1, a valid address, so this row fails
    // if the number is narrowed before its range is checked. The device itself stays in the tree,
    // with "?" in place of the address.
    QTest::newRow("device records")
            << QByteArray(R"({"ports": [{"name": "A", "devices": [7, {"template": "General"},
                   {"name": "d", "template": "General", "polling_address": 4294967297}]}]})")
            << true << QStringList { "A/General_{?}" }
            << QStringList { "port A: device record 1 is not an object", "port A: device record 2 has no name",
                             "device A/General_{?}: \"polling_address\" 4294967297 is not an integer from 0 to 63: "
                             "the device has no polling address" };
}

// What a configuration of the wrong shape loses is skipped, and said, one
// line each.
void tst_Server::wrongShapeIsSaid()
{
    QFETCH(QByteArray, srv);
    QFETCH(bool, loaded);
    QFETCH(QStringList, devices);
    QFETCH(QStringList, skipped);

    QBuffer file;
    // The section goes through the reader of the settings format, so load() gets the value types
    // that reader produces and not types chosen by hand in the test.
    file.setData("{\"srv\": " + srv + "}");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSettings::SettingsMap content;
    QVERIFY(QJsonSettings::jsonReadFunc(file, content));
    Server server(nullptr);
    QCOMPARE(server.load(content.value(QStringLiteral("srv")).toMap()), loaded);
    QStringList names;
    for (const Port *port : server.ports()) {
        for (const Device *device : port->devices())
            names << device->fullName();
    }
    QCOMPARE(names, devices);
    // The whole list is compared, so an extra line fails the row just as a missing one does, and
    // the clean row must report nothing.
    QCOMPARE(server.skippedAtLoad(), skipped);
}

// A whole tree written into a configuration file in the "json" format and
// read back into another server gives the same port records.
void tst_Server::jsonRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath("tessel.cfg");

    Server source(nullptr);
    Port *com1 = source.addPort("COM1", -1);
    // These settings all differ from the values emptyPortRecord expects for an empty record (9600
    // against 1200 baud, 7 against 8 data bits, and so on). A key lost on the way would fall back
    // to its default and be noticed.
    com1->setSerialName("/dev/ttyS7");
    com1->setBaudrate(9600);
    com1->setParity(QLatin1Char('E'));
    com1->setDatabits(7);
    com1->setStopbits(2);
    com1->setEnabled(true);
    com1->setProperty("priority", 4);
    com1->setProperty("close_port_after_transaction", true);
    com1->m_hart.setProperty("request_timeout", 250);
    com1->m_hart.setProperty("response_timeout", 600);
    com1->m_hart.setProperty("byte_timeout", 40);
    com1->m_hart.m_longPreambles = 12;
    com1->addDevice("a", "Toron-C", -1)->setAddress(1);
    com1->addDevice("b", "Quell-7", -1)->setAddress(2);
    source.addPort("COM2", -1);
    {
        // The block ends the writing object's life before the file is opened again, and sync() has
        // to come before status() so that a failed write is reported here.
        QSettings settings(fileName, QJsonSettings::format());
        settings.setValue("srv", source.save());
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Parity is stored as the character code, 69 for 'E', not as a letter. parityCode covers how
    // such codes are read.
    QVERIFY(file.readAll().contains("\"parity\":69"));

    QSettings settings(fileName, QJsonSettings::format());
    Server copy(nullptr);
    QVERIFY(copy.load(settings.value("srv").toMap()));
    QCOMPARE(copy.portNames(), source.portNames());

    // "devices" is left out of the value comparison; the devices are checked on the loaded objects
    // further down.
    const QStringList portKeys { "name", "enabled", "priority", "serial_name", "baudrate",
                                 "parity", "databits", "stopbits", "request_timeout",
                                 "response_timeout", "byte_timeout",
                                 "close_port_after_transaction",
                                 "initial_number_of_preambles" };
    for (const QString &name : source.portNames()) {
        const QVariantMap expected = source.portByName(name)->save();
        const QVariantMap actual = copy.portByName(name)->save();
        // A QVariantMap returns its keys sorted, so the two lists can be compared directly. This
        // catches a key missing on either side, which comparing values alone might not.
        QCOMPARE(actual.keys(), expected.keys());
        for (const QString &key : portKeys)
            QCOMPARE(actual.value(key), expected.value(key));
    }
    const Port *loaded = copy.portByName("COM1");
    QCOMPARE(loaded->parity(), QChar('E'));
    QCOMPARE(loaded->m_hart.m_longPreambles, 12);
    QCOMPARE(loaded->devices().size(), 2);
    // The template name in the record decides which class is created: "Toron-C" gives a
    // Toron2Device, "Quell-7" a Quell7Device. The device keeps the template name itself, so it can
    // be saved again unchanged.
    QCOMPARE(loaded->devices().at(0)->metaObject()->className(), "Toron2Device");
    QCOMPARE(loaded->devices().at(0)->deviceTemplateName(), QStringLiteral("Toron-C"));
    QCOMPARE(loaded->devices().at(1)->metaObject()->className(), "Quell7Device");
    QCOMPARE(loaded->devices().at(1)->address(), 2);
}

void tst_Server::emptyPortRecord()
{
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    // Enabled beforehand, so that the false expected below proves that a missing "enabled" key
    // resets the port and does not leave it as it was.
    port->setEnabled(true);
    QVERIFY(port->load(QVariantMap()));
    const QVariantMap record = port->save();
    QCOMPARE(record.value("enabled"), QVariant(false));
    QCOMPARE(record.value("priority"), QVariant(0));
    // A new port carries its drawn default as serial name; a record without the key clears it.
    QCOMPARE(record.value("serial_name"), QVariant(QString()));
    // A record without line settings leaves the port's own.
    QCOMPARE(record.value("baudrate"), QVariant(1200));
    QCOMPARE(record.value("parity"), QVariant(int('O')));
    QCOMPARE(record.value("databits"), QVariant(8));
    QCOMPARE(record.value("stopbits"), QVariant(1));
    // The timeouts and the preamble count take the same defaults that recordCorrections expects
    // for a 0.
    QCOMPARE(record.value("request_timeout"), QVariant(200));
    QCOMPARE(record.value("response_timeout"), QVariant(370));
    QCOMPARE(record.value("byte_timeout"), QVariant(50));
    QCOMPARE(record.value("close_port_after_transaction"), QVariant(false));
    QCOMPARE(record.value("initial_number_of_preambles"), QVariant(10));
    QCOMPARE(record.value("devices"), QVariant(QVariantList()));
}

// A timeout that is zero, negative or not a number takes its default; a larger one is capped at
// 5000, so 1 stays 1 and 5001 becomes 5000. For the preambles 0 means the default of 10, and other
// values are brought into 2 to 20, so 1 becomes 2 and 255 becomes 20.
void tst_Server::recordCorrections_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("request 0") << "request_timeout" << QVariant(0) << 200;
    QTest::newRow("request -5") << "request_timeout" << QVariant(-5) << 200;
    QTest::newRow("request 1") << "request_timeout" << QVariant(1) << 1;
    QTest::newRow("request as text") << "request_timeout" << QVariant("300") << 300;
    QTest::newRow("request 9000") << "request_timeout" << QVariant(9000) << 5000;
    QTest::newRow("response 0") << "response_timeout" << QVariant(0) << 370;
    QTest::newRow("response 5000") << "response_timeout" << QVariant(5000) << 5000;
    QTest::newRow("response 5001") << "response_timeout" << QVariant(5001) << 5000;
    QTest::newRow("byte not a number") << "byte_timeout" << QVariant("x") << 50;
    // A double, unlike the integers above, must be accepted and capped in the same way.
    QTest::newRow("byte 1e6") << "byte_timeout" << QVariant(1000000.0) << 5000;
    QTest::newRow("preambles 0") << "initial_number_of_preambles" << QVariant(0) << 10;
    QTest::newRow("preambles 1") << "initial_number_of_preambles" << QVariant(1) << 2;
    QTest::newRow("preambles 3") << "initial_number_of_preambles" << QVariant(3) << 3;
    QTest::newRow("preambles 20") << "initial_number_of_preambles" << QVariant(20) << 20;
    QTest::newRow("preambles 255") << "initial_number_of_preambles" << QVariant(255) << 20;
}

void tst_Server::recordCorrections()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    port->load(portRecord("COM1", { { key, value } }));
    // The value is read back through save(), so the test sees what would be written to the file,
    // not only what the port uses.
    QCOMPARE(port->save().value(key).toInt(), expected);
}

// Only a number that fits a 16-bit character code is taken as parity. A key that is present but
// unusable gives the null character, while a missing key leaves the port's own 'O'.
void tst_Server::parityCode_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QChar>("parity");
    QTest::newRow("integer code") << QVariant(69) << QChar('E');
    QTest::newRow("code read back from JSON") << QVariant(78.0) << QChar('N');
    QTest::newRow("letter as text") << QVariant("E") << QChar();
    QTest::newRow("missing") << QVariant() << QChar('O');
    // This variant is valid and holds a null, so the key does get into the record. The row above
    // has an invalid variant, which the test takes as "leave the key out".
    QTest::newRow("null") << QVariant::fromValue(nullptr) << QChar();
    QTest::newRow("out of range") << QVariant(70000) << QChar();
}

void tst_Server::parityCode()
{
    QFETCH(QVariant, value);
    QFETCH(QChar, parity);
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    QVariantMap record = portRecord("COM1");
    if (value.isValid())
        record.insert("parity", value);
    port->load(record);
    QCOMPARE(port->parity(), parity);
    // The null character has code 0, so an unusable parity is saved as 0.
    QCOMPARE(port->save().value("parity"), QVariant(int(parity.unicode())));
}

void tst_Server::duplicateSerialNameWarns()
{
    TraceLines trace;
    Server server(nullptr);
    const QVariantList ports {
        portRecord("A", { { "serial_name", "/dev/ttyS1" } }),
        portRecord("B", { { "serial_name", "/dev/ttyS1" } }),
    };
    QVERIFY(server.load({ { "ports", ports } }));
    QCOMPARE(server.portByName("A")->serialName(), QStringLiteral("/dev/ttyS1"));
    // B keeps the serial name it was built with.
    QCOMPARE(server.portByName("B")->serialName(), QStringLiteral("Port_2"));
    const QStringList warnings = trace.matching("already used by port");
    // One clash gives one warning, and it has to name both ports so that the user can find either
    // of them.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains("\"A\"") && warnings.first().contains("\"B\""),
             qPrintable(warnings.first()));
    QCOMPARE(server.skippedAtLoad(),
             QStringList { "port B: the serial device /dev/ttyS1 is used by port A: the port is left without a "
                           "serial device; choose one on its page" });
}

void tst_Server::namelessDeviceEntryWarns()
{
    TraceLines trace;
    Server server(nullptr);
    Port *port = server.addPort("COM1", -1);
    // The nameless entry stands in the middle, so the addresses 1 and 3 below show that loading
    // goes on after it and keeps the order.
    const QVariantList devices { deviceRecord("a", "General", 1),
                                 QVariantMap { { "template", "General" } },
                                 deviceRecord("c", "Brisa-1C", 3) };
    port->load(portRecord("COM1", { { "devices", devices } }));
    QCOMPARE(port->devices().size(), 2);
    QCOMPARE(port->devices().at(0)->address(), 1);
    QCOMPARE(port->devices().at(1)->address(), 3);
    QCOMPARE(trace.matching("without a name").size(), 1);
}

void tst_Server::programEndStopsLoad()
{
    Server server(nullptr);
    QSignalSpy loaded(&server, &Server::loaded);
    // The request is raised before the load starts, so load() has to notice it before it creates
    // the first port.
    QuitRequest::request();
    const bool done = server.load({ { "ports", QVariantList { portRecord("COM1"), portRecord("COM2") } } });
    // The reset comes before the checks because a failing QVERIFY returns from the function at
    // once and would leave the request standing for later loads. That is why the result is kept in
    // a variable.
    QuitRequest::reset();
    QVERIFY(!done);
    QCOMPARE(server.portCount(), 0);
    QCOMPARE(loaded.count(), 0);
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_Server)
#include "tst_server.moc"
