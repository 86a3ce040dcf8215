/*
 * Checks a device by putting values into its parameter map, calling it, and comparing the map, the
 * generated name, the emitted signals or the saved record. Qt Test runs init() before and
 * cleanup() after every test function and every data row, so each row starts with a new fixture
 * and port. A slot ending in _data fills a table, and the slot of the same name without that
 * ending reads the current row by column name through QFETCH. The configuration cases feed load()
 * with maps built in memory or with parsed JSON, and judge the outcome through save(). One case
 * also works on a single device from a second thread.
 */
#include "core/debugqt.h"
#include "core/qjsonsettings.h"
#include "device/defaultdevice.h"
#include "devicetest.h"
#include "core/utils.h"

#include <QBuffer>
#include <QDate>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>

// The device object: the parameter map and its getters, naming, state marks,
// the communication log, the HART common-table texts and the device's part
// of the configuration file.
class tst_Device : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void defaultDeviceNaming();
    void getters_data();
    void getters();
    void missingKeyIsInserted();
    void incrementModifyCount();
    void removeAllSlotesInfo();
    void deviceInfoSnapshot();
    void writeFunParameters_data();
    void writeFunParameters();
    void unitTextGetters();
    void shortMarks_data();
    void shortMarks();
    void longMarks();
    void naming_data();
    void naming();
    void checkOffDevice();
    void logIsBounded();
    void destroyingDefaultDeviceAnnouncesTwice();
    void mapIsSharedBetweenThreads();

    void unitText_data();
    void unitText();
    void familyText_data();
    void familyText();
    void classificationText_data();
    void classificationText();
    void variableStatusText_data();
    void variableStatusText();
    void alarmSelectionText_data();
    void alarmSelectionText();

    void saveNeverIdentified();
    void saveAndLoadAddress();
    void nonFiniteValuesAreSavedAsZero();
    void optionalKeys();
    void loadAppliesKeys();
    void loadWithoutParameters();
    void loadRenames_data();
    void loadRenames();
    void configurationFileRoundTrip();
    void pollingAddressIsReadAsNumber_data();
    void pollingAddressIsReadAsNumber();
    void wrongShapedRecordIsSaid();

private:
    // Owned by this object: created in init() and deleted in cleanup(), so it is valid only while
    // a test function runs.
    DeviceFixture *m_fixture = nullptr;
};

// Qt Test calls this once before the first init(), so DebugQt is asked for its instance with these
// flags before a fixture is built.
void tst_Device::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_Device::init()
{
    // A new port for each row keeps the expected names free. With a device left over from an
    // earlier row, "General_{3}" would already be taken and the next device would get
    // "General_{3}_1".
    m_fixture = new DeviceFixture;
}

void tst_Device::cleanup()
{
    // Qt Test calls cleanup() even when a failed QCOMPARE made the test function return early, so
    // the fixture is deleted on that path too.
    delete m_fixture;
    m_fixture = nullptr;
}

void tst_Device::construction()
{
    Port *port = m_fixture->port();
    // Set before addDevice(), because the new device takes its priority from the port. The value 7
    // differs from the 10 that optionalKeys() finds on a port left alone, so the check below
    // cannot pass by default.
    port->setProperty("priority", 7);
    Device *device = port->addDevice(QStringLiteral("dev"), QStringLiteral("Other"), -1);
    QCOMPARE(device->type(), 3);
    QCOMPARE(device->port(), port);
    QCOMPARE(device->pollingPeriod(), 1000);
    QCOMPARE(device->property("priority").toInt(), 7);
    // State 1 is the starting mark of a device; longMarks() shows that its text is "from file".
    QCOMPARE(int(device->m_tagState), 1);
    QCOMPARE(device->m_lastResult, 1);
    QVERIFY(device->hartDeviceID().isEmpty());
    QVERIFY(device->hartAddress().isEmpty());
    QCOMPARE(device->deviceTemplateName(), QStringLiteral("Other"));
    // The name passed to addDevice(), "dev", does not survive: the device is named after its
    // template and polling address 0, and fullName() puts the port name in front.
    QCOMPARE(device->fullName(), QStringLiteral("COM1/Other_{0}"));
}

void tst_Device::defaultDeviceNaming()
{
    Port *port = m_fixture->port();
    Device *general = port->createDevice(QStringLiteral("General"));
    // The name given to createDevice() also selects the class: "General" yields a DefaultDevice.
    QVERIFY(qobject_cast<DefaultDevice *>(general));
    QCOMPARE(general->m_name, QStringLiteral("Default_(1)"));
    // The base constructor drew "Device1" first.
    Device *plain = port->createDevice(QStringLiteral("whatever"));
    // The first device ended up as "Default_(1)" but had already used up number 1, so this one
    // gets number 2.
    QCOMPARE(plain->m_name, QStringLiteral("Device2"));
    QCOMPARE(general->readFunContext(13), plain->readFunContext(13));
    QCOMPARE(general->writeFunContext(42), QStringLiteral("reset device"));
    // These two came from createDevice() rather than addDevice(), and the test deletes them
    // itself.
    delete general;
    delete plain;
}

void tst_Device::getters_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("byte");
    QTest::addColumn<float>("single");
    QTest::addColumn<QString>("text");

    // The byte getter keeps the low eight bits: 300 - 256 = 44. The float and text getters see the
    // full 300.
    QTest::newRow("int 300") << QVariant(300) << 44 << 300.0f << "300";
    QTest::newRow("text 12") << QVariant("12") << 12 << 12.0f << "12";
    QTest::newRow("no number") << QVariant("abc") << 0 << 0.0f << "abc";
    // Fractions are rounded, not cut off: 2.5 becomes 3. In the next row -1.5 becomes -2, which as
    // an unsigned byte is 256 - 2 = 254, or 0xfe.
    QTest::newRow("float") << QVariant(2.5f) << 3 << 2.5f << "2.5";
    QTest::newRow("double") << QVariant(-1.5) << 0xfe << -1.5f << "-1.5";
    // The key is present here but holds an invalid QVariant, which reads as zero or as empty text,
    // just like a missing key.
    QTest::newRow("invalid") << QVariant() << 0 << 0.0f << "";
}

void tst_Device::getters()
{
    QFETCH(QVariant, value);
    QFETCH(int, byte);
    QFETCH(float, single);
    QFETCH(QString, text);

    Device *device = m_fixture->addTestDevice();
    device->setDeviceInfo(QStringLiteral("key"), value);
    QCOMPARE(int(device->getDeviceInfoByte(QStringLiteral("key"))), byte);
    QCOMPARE(device->getDeviceInfoFloat(QStringLiteral("key")), single);
    QCOMPARE(device->getDeviceInfoString(QStringLiteral("key")), text);
    // Read last, so it also shows that the three converting getters left the stored variant with
    // its own type and value.
    QCOMPARE(device->getDeviceInfo(QStringLiteral("key")), value);
}

// Reading has a side effect: a getter called for a key that is missing puts the key into the map
// with an invalid value. Code that must not grow the map has to ask hasDeviceInfoParam() first.
void tst_Device::missingKeyIsInserted()
{
    Device *device = m_fixture->addTestDevice();
    QCOMPARE(device->getDeviceInfoFloat(QStringLiteral("a")), 0.0f);
    QCOMPARE(int(device->getDeviceInfoByte(QStringLiteral("b"))), 0);
    QCOMPARE(device->getDeviceInfoString(QStringLiteral("c")), QString());
    QCOMPARE(device->getDeviceInfoByteArray(QStringLiteral("d")), QByteArray());
    QVERIFY(!device->getDeviceInfo(QStringLiteral("e")).isValid());
    for (const char *key : { "a", "b", "c", "d", "e" })
        QVERIFY2(device->hasDeviceInfoParam(QLatin1String(key)), key);
    // No getter has asked for "f", so it is absent. That shows the five keys above were created by
    // the reads.
    QVERIFY(!device->hasDeviceInfoParam(QStringLiteral("f")));

    const QVariantMap parameters = device->save().value(QStringLiteral("parameters")).toMap();
    // Inserted keys reach the saved record as well. The contains() check is needed because
    // QVariantMap::value() returns an invalid QVariant for a missing key too, so the next line
    // alone would prove nothing.
    QVERIFY(parameters.contains(QStringLiteral("a")));
    QVERIFY(!parameters.value(QStringLiteral("a")).isValid());

    device->removeDeviceInfo(QStringLiteral("a"));
    // Removing a key that was never stored is allowed and needs no check by the caller.
    device->removeDeviceInfo(QStringLiteral("never there"));
    QVERIFY(!device->hasDeviceInfoParam(QStringLiteral("a")));
}

void tst_Device::incrementModifyCount()
{
    Device *device = m_fixture->addTestDevice();
    device->incrementModifyCount();
    // The key did not exist before the call: a missing count is taken as 0, so the first increment
    // gives 1.
    QCOMPARE(device->getDeviceInfo(QStringLiteral("modify_count")), QVariant(1));
    device->setDeviceInfo(QStringLiteral("modify_count"), 255);
    device->incrementModifyCount();
    // The count is held as an integer, not as a byte: 255 goes on to 256 instead of wrapping to 0.
    QCOMPARE(device->getDeviceInfo(QStringLiteral("modify_count")), QVariant(256));
    device->setDeviceInfo(QStringLiteral("modify_count"), QStringLiteral("none"));
    device->incrementModifyCount();
    // Text that is no number counts as 0, so the increment replaces "none" with 1.
    QCOMPARE(device->getDeviceInfo(QStringLiteral("modify_count")), QVariant(1));
}

// The copy comes back once, with the keys added and removed since, and is
// then forgotten.
void tst_Device::deviceInfoSnapshot()
{
    Device *device = m_fixture->addTestDevice();
    // Without a backup there is nothing to restore, and the call reports this by returning false.
    QVERIFY(!device->checkAndRestoreDeviceInfo());
    device->setDeviceInfo(QStringLiteral("tag"), QStringLiteral("TT-1"));
    device->setDeviceInfo(QStringLiteral("PV"), 1.5f);
    const QVariantMap before = device->deviceInfo();

    device->backupDeviceInfo();
    device->setDeviceInfo(QStringLiteral("tag"), QStringLiteral("TEST"));
    device->removeDeviceInfo(QStringLiteral("PV"));
    // One key is changed, one removed and one added. The check below compares whole maps, so a
    // restore that only wrote the old values back would leave "fixed_current" behind and fail.
    device->setDeviceInfo(QStringLiteral("fixed_current"), 4.0f);
    QVERIFY(device->checkAndRestoreDeviceInfo());
    QCOMPARE(device->deviceInfo(), before);

    device->setDeviceInfo(QStringLiteral("tag"), QStringLiteral("LATER"));
    // The backup was used up by the first restore. A second restore must return false and leave
    // "LATER" in place, or it would undo changes made after the first.
    QVERIFY(!device->checkAndRestoreDeviceInfo());
    QCOMPARE(device->getDeviceInfo(QStringLiteral("tag")).toString(), QStringLiteral("LATER"));
}

// What a write command sends from the map: the generic commands on every
// device, a model's own commands on the model.
void tst_Device::writeFunParameters_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("generic 6") << "General" << 6 << QStringList { "polling_address", "current_loop_mode" };
    QTest::newRow("generic 18") << "General" << 18 << QStringList { "tag", "descriptor", "date" };
    // A read command sends nothing from the map, so its key list is empty.
    QTest::newRow("generic read 3") << "General" << 3 << QStringList();
    // Command 151 is asked of two templates: this one has no keys for it, while the model further
    // down sends one. The list therefore depends on the template as well as on the command number.
    QTest::newRow("generic 151") << "General" << 151 << QStringList();
    QTest::newRow("model 35") << "Toron-C" << 35
                              << QStringList { "range_unit_code", "range_max", "range_min" };
    QTest::newRow("model 151") << "Toron-C" << 151 << QStringList { "input_signal_type" };
    QTest::newRow("model read 130") << "Toron-C" << 130 << QStringList();
    QTest::newRow("pH 131") << "Quell-7" << 131
                            << QStringList { "input_units", "ei_isopotential_point",
                                             "steepness", "phi_isopotential_point" };
}

void tst_Device::writeFunParameters()
{
    QFETCH(QString, templateName);
    QFETCH(int, command);
    QFETCH(QStringList, keys);

    Device *device = m_fixture->port()->addDevice(QStringLiteral("dev"), templateName, -1);
    // QStringList comparison includes the order, so the keys must come in the sequence given in
    // the table: for command 35 the unit code, then the maximum, then the minimum.
    QCOMPARE(device->writeFunParameters(command), keys);
}

void tst_Device::removeAllSlotesInfo()
{
    Device *device = m_fixture->addTestDevice();
    // Nine slots with five keys each make 45 keys, and "slot_0_other" below is the 46th. Slot 8 is
    // deliberately one past the last slot that gets cleared.
    for (int slot = 0; slot <= 8; ++slot) {
        for (const char *suffix : { "code", "class", "unit_code", "value", "status" })
            device->setDeviceInfo(QStringLiteral("slot_%1_%2").arg(slot).arg(QLatin1String(suffix)), 1);
    }
    device->setDeviceInfo(QStringLiteral("slot_0_other"), 1);
    device->removeAllSlotesInfo();
    const QStringList keys = device->deviceInfo().keys();
    // Slots 0 to 7 lose their five known keys, 40 in all. What remains is the five keys of slot 8
    // and "slot_0_other", whose suffix is not among the five: 46 - 40 = 6.
    QCOMPARE(keys.size(), 6);
    QVERIFY(keys.contains(QStringLiteral("slot_8_value")));
    QVERIFY(keys.contains(QStringLiteral("slot_0_other")));
}

void tst_Device::unitTextGetters()
{
    Device *device = m_fixture->addTestDevice();
    device->setDeviceInfo(QStringLiteral("PV_unit_code"), 170);
    device->setDeviceInfo(QStringLiteral("PV_class_code"), 85);
    device->setDeviceInfo(QStringLiteral("SV_unit_code"), 32);
    device->setDeviceInfo(QStringLiteral("calibrate_unit_code"), 170);
    QCOMPARE(device->getPVUnitCodeText(), QStringLiteral("MOm"));
    // Code 32 has a text without any class, so SV needs no class key. Code 170 of PV gets its text
    // only together with class 85.
    QCOMPARE(device->getSVUnitCodeText(), QStringLiteral("\u00B0C"));
    // Nothing was stored for TV. The missing code gives "?", not an empty text.
    QCOMPARE(device->getTVUnitCodeText(), QStringLiteral("?"));
    // The calibration unit has the same code 170 as PV but does not borrow the PV class, so the
    // code cannot be resolved.
    QCOMPARE(device->getCalibrateUnitCodeText(), QStringLiteral("?"));
    QVERIFY(device->hasDeviceInfoParam(QStringLiteral("QV_class_code")) == false);
    // Called only for its side effect: it reads the unit code and the class of QV, and both keys
    // are in the map afterwards.
    device->getQVUnitCodeText();
    QVERIFY(device->hasDeviceInfoParam(QStringLiteral("QV_unit_code")));
    QVERIFY(device->hasDeviceInfoParam(QStringLiteral("QV_class_code")));
}

void tst_Device::shortMarks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("marks");

    // Bit 0x01 alone gives an empty text without brackets. Comparing the rows gives the others:
    // 0x04 adds ">", 0x08 adds "<" and 0x40 adds "!". For example, 0x0D = 0x01 + 0x04 + 0x08 gives
    // "[><]".
    QTest::newRow("file") << 0x01 << "";
    QTest::newRow("read") << 0x05 << "[>]";
    QTest::newRow("all") << 0x1F << "[>*<@]";
    QTest::newRow("archived") << 0x41 << "[!]";
    QTest::newRow("read written") << 0x0D << "[><]";
}

void tst_Device::shortMarks()
{
    QFETCH(int, state);
    QFETCH(QString, marks);

    Device *device = m_fixture->addTestDevice();
    device->m_tagState = state;
    QCOMPARE(device->deviceTagsStateToShortString(), marks);
}

void tst_Device::longMarks()
{
    Device *device = m_fixture->addTestDevice();
    // A new device has state 1, so this is the text of bit 0x01 alone.
    QCOMPARE(device->deviceTagsStateToLongString(), QStringLiteral("from file"));
    device->m_tagState = 0x1F;
    // Bit 0x01 is still set in 0x1F, but "from file" is dropped as soon as other marks apply. The
    // order of the parts matches the order of the signs in "[>*<@]".
    QCOMPARE(device->deviceTagsStateToLongString(),
             QStringLiteral("from device / changed / saved in device / periodically requested"));
}

void tst_Device::naming_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("pollingAddress");
    QTest::addColumn<QString>("name");

    QTest::newRow("address") << "General" << "" << 0 << "General_{0}";
    // A tag takes the place of the polling address between the braces. Without one the address is
    // used, as in the row above.
    QTest::newRow("tag") << "General" << "TT-101" << 0 << "General_{TT-101}";
    // Blanks in the tag become underscores, so "A B" appears as "A_B"; the address 3 is not used.
    QTest::newRow("blanks") << "Quell-7" << "A B" << 3 << "Quell-7_{A_B}";
    QTest::newRow("no template") << "" << "" << 3 << "_{3}";
}

void tst_Device::naming()
{
    QFETCH(QString, templateName);
    QFETCH(QString, tag);
    QFETCH(int, pollingAddress);
    QFETCH(QString, name);

    Device *device = m_fixture->port()->addDevice(QStringLiteral("dev"), templateName, -1);
    // The key exists although this test stored nothing: the name is built from the tag, and
    // reading a missing key inserts it.
    QVERIFY(device->hasDeviceInfoParam(QStringLiteral("tag")));
    device->setAddress(pollingAddress);
    if (!tag.isEmpty())
        device->setDeviceInfo(QStringLiteral("tag"), tag);
    QVERIFY(device->updateDeviceName());
    QCOMPARE(device->m_name, name);
    // The port must find the device under its new name, not only under the one it had when it was
    // added.
    QCOMPARE(m_fixture->port()->device(name), device);

    // A second device of the same template and address gets a unique name.
    Device *second = m_fixture->port()->addDevice(QStringLiteral("dev"), templateName, -1);
    // With address 0 and no tag, addDevice() has already given the second device its final name,
    // so only the other rows need the update.
    if (pollingAddress != 0 || !tag.isEmpty()) {
        second->setAddress(pollingAddress);
        // In the row without a template the tag stored here is an empty text. It must count as no
        // tag, so that the name still falls back on the address and becomes "_{3}_1".
        second->setDeviceInfo(QStringLiteral("tag"), tag);
        second->updateDeviceName();
    }
    QCOMPARE(second->m_name, name + QStringLiteral("_1"));
}

// The device no longer counts as identified, but the identity it had stays
// in its map and so in the next save.
void tst_Device::checkOffDevice()
{
    Device *device = m_fixture->addTestDevice();
    device->setDeviceInfo(QStringLiteral("address"), hex("2691001234"));
    device->setDeviceInfo(QStringLiteral("deviceID"), hex("001234"));
    // Marks other than the starting one are set first, so that the return to state 1 below is a
    // visible change.
    device->m_tagState = Device::StatePolled | Device::StateRead;
    device->updateState(4);
    device->checkOffDevice();

    // Both are empty although the map still holds "address" and "deviceID": the identity in use is
    // kept apart from the map entries.
    QVERIFY(device->hartAddress().isEmpty());
    QVERIFY(device->hartDeviceID().isEmpty());
    QCOMPARE(int(device->m_tagState), 1);
    QCOMPARE(device->m_errorCount, 0);
    QCOMPARE(device->m_state, int(ServerItem::StateReset));
    QCOMPARE(device->errorText(), QStringLiteral("No error"));
    const QVariantMap parameters = device->save().value(QStringLiteral("parameters")).toMap();
    // A byte array is saved as text, one "0x..h" group per byte separated by blanks, so 26 91 00
    // 12 34 becomes five groups.
    QCOMPARE(parameters.value(QStringLiteral("address")), QVariant(QStringLiteral("0x26h 0x91h 0x00h 0x12h 0x34h")));
    QCOMPARE(parameters.value(QStringLiteral("deviceID")), QVariant(QStringLiteral("0x00h 0x12h 0x34h")));
}

void tst_Device::logIsBounded()
{
    TestDevice *device = m_fixture->addTestDevice();
    device->setAddress(9);
    QSignalSpy messages(device, &Device::modbusMessage);
    // The bounds are inclusive, so this sends 10001 messages, one more than the log keeps. The
    // oldest, "0", is dropped and "1" becomes the first entry.
    for (int i = 0; i <= 10000; ++i)
        device->sendModbusMessage(QString::number(i));
    const QStringList log = device->logMessages();
    QCOMPARE(log.size(), 10000);
    QCOMPARE(log.first(), QStringLiteral("1"));
    QCOMPARE(log.last(), QStringLiteral("10000"));
    // The limit applies to the stored log only: the signal was emitted for each of the 10001
    // messages, with the polling address as its first argument.
    QCOMPARE(messages.count(), 10001);
    QCOMPARE(messages.last().at(0).toInt(), 9);
    QCOMPARE(messages.last().at(1).toString(), QStringLiteral("10000"));

    // A line break inside a message does not split it; it stays one log entry.
    device->sendModbusMessage(QStringLiteral("two\nlines"));
    QCOMPARE(device->logMessages().last(), QStringLiteral("two\nlines"));
}

void tst_Device::destroyingDefaultDeviceAnnouncesTwice()
{
    Device *device = m_fixture->port()->createDevice(QStringLiteral("General"));
    QSignalSpy deleting(device, &Device::tagsDeleting);
    delete device;
    // The spy keeps its record after the sender is gone, so it can be read here. A slot connected
    // to tagsDeleting has to cope with being called twice for one such device.
    QCOMPARE(deleting.count(), 2);
}

// A poll thread decodes into the map and logs while the GUI thread saves and
// reads it: each side works on consistent copies.
void tst_Device::mapIsSharedBetweenThreads()
{
    TestDevice *device = m_fixture->addTestDevice();
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    QThread *poller = QThread::create([device, &stop, &rounds] {
        int i = 0;
        while (!stop) {
            // The answer holds the float 4.5, the byte 0x20, the float 10.0 (41200000), the byte
            // 0x21 and the float 1.0. The 10.0 ends up in "PV" and is checked at the end.
            device->storeReadAnswer(3, hex("40900000 20 41200000 21 3f800000"));
            // The same fifty names are removed by the other thread, so the map grows and shrinks
            // while save() goes through it.
            device->setDeviceInfo(QStringLiteral("key_%1").arg(i % 50), i);
            ++i;
            device->sendModbusMessage(QStringLiteral("line"));
            device->m_tagState |= Device::StateRead;
            ++rounds;
        }
    });
    poller->start();
    // Both sides work at the same time for a while, and the poller has
    // stored its values before it is stopped, however late it started.
    for (int i = 0; i < 2000 || rounds < 100; ++i) {
        const QVariantMap saved = device->save();
        QVERIFY(saved.contains(QStringLiteral("parameters")));
        device->getDeviceInfoFloat(QStringLiteral("PV"));
        device->removeDeviceInfo(QStringLiteral("key_%1").arg(i % 50));
        device->deviceTagsStateToShortString();
    }
    stop = true;
    // The thread has to finish before its QThread object is deleted, and the last check then reads
    // a map that no other thread is writing.
    poller->wait();
    delete poller;
    QCOMPARE(device->getDeviceInfoFloat(QStringLiteral("PV")), 10.0f);
}

// ------------------------------------------------------ common-table texts

void tst_Device::unitText_data()
{
    // The rows probe the edges of the range 170 to 219, where a code has a meaning only within its
    // class. Inside it, an empty text means a class with a table but no entry for the code, and
    // "?" a class without a table. Outside it the class plays no part.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("classification");
    QTest::addColumn<QString>("text");

    QTest::newRow("170 resistance") << 170 << 85 << "MOm";
    QTest::newRow("171 resistance") << 171 << 85 << "";
    QTest::newRow("170 unclassified") << 170 << 0 << "?";
    QTest::newRow("170 turbidity") << 170 << 97 << "FNU";
    QTest::newRow("171 turbidity") << 171 << 97 << "FTU";
    QTest::newRow("172 turbidity") << 172 << 97 << "NTU";
    QTest::newRow("173 turbidity") << 173 << 97 << "";
    QTest::newRow("170 mass per volume") << 170 << 73 << "mg/l";
    QTest::newRow("219 mass per volume") << 219 << 73 << "";
    // The same code 219 gives an empty text for class 73 above but "?" here, since class 64 has no
    // units of its own in this range.
    QTest::newRow("219 other") << 219 << 64 << "?";
    // Code 220 lies just past the range that depends on the class, so class 85 does not turn the
    // result into an empty text as it does for 171.
    QTest::newRow("220 ignores class") << 220 << 85 << "?";
    QTest::newRow("32") << 32 << 0 << "\u00B0C";
    QTest::newRow("32 any class") << 32 << 85 << "\u00B0C";
    QTest::newRow("237") << 237 << 73 << "MPa";
    QTest::newRow("1") << 1 << 0 << "inchWS";
    QTest::newRow("59") << 59 << 0 << "pH";
    QTest::newRow("169") << 169 << 0 << "ppb";
    QTest::newRow("3") << 3 << 0 << "?";
    QTest::newRow("9") << 9 << 0 << "?";
    QTest::newRow("238") << 238 << 0 << "?";
    QTest::newRow("255") << 255 << 0 << "?";
}

void tst_Device::unitText()
{
    QFETCH(int, code);
    QFETCH(int, classification);
    QFETCH(QString, text);
    QCOMPARE(Device::getUnitCodeText(code, classification), text);
}

void tst_Device::familyText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // The rows lie on the edges of the ranges: "Reserved" up to 3, named families from 4 to 14,
    // "?" from 15 to 131, "Reserved" again from 132 to 249. An edge shifted by one shows up as a
    // failing row.
    QTest::newRow("0") << 0 << "Reserved";
    QTest::newRow("3") << 3 << "Reserved";
    QTest::newRow("4") << 4 << "Temperature";
    QTest::newRow("6") << 6 << "Valve / Actuator";
    QTest::newRow("14") << 14 << "Coriolis Flow";
    QTest::newRow("15") << 15 << "?";
    QTest::newRow("131") << 131 << "?";
    QTest::newRow("132") << 132 << "Reserved";
    QTest::newRow("249") << 249 << "Reserved";
    QTest::newRow("250") << 250 << "Not Used";
    QTest::newRow("251") << 251 << "?";
}

void tst_Device::familyText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(Device::getFamilyText(code), text);
}

void tst_Device::classificationText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0 << "Not Classified";
    QTest::newRow("1") << 1 << "Reserved";
    QTest::newRow("63") << 63 << "Reserved";
    QTest::newRow("64") << 64 << "Temperature";
    QTest::newRow("77") << 77 << "Energy (Work)";
    QTest::newRow("91") << 91 << "Valve Actuator";
    QTest::newRow("95") << 95 << "Coriolis Flow";
    // 96 is a gap between the named classes 95 and 97 and must give "?", not the text of a
    // neighbour.
    QTest::newRow("96") << 96 << "?";
    QTest::newRow("97") << 97 << "Turbidity";
    QTest::newRow("98") << 98 << "?";
    // Spelled with a small "u", unlike "Not Used" in the family and alarm tables. The comparison
    // is case-sensitive, so the difference counts.
    QTest::newRow("250") << 250 << "Not used";
    QTest::newRow("255") << 255 << "?";
}

void tst_Device::classificationText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(Device::getClassificationText(code), text);
}

void tst_Device::variableStatusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    // The top two bits select the first part and the next two the second; the low four do not
    // matter. 0x7F is 01 11 1111, "Poor Accuracy" and "Constant"; 0xA8 is 10 10 1000,
    // "Manual/Fixed" and "High Limited".
    QTest::newRow("c0") << 0xC0 << "Good | Not Limited";
    QTest::newRow("00") << 0x00 << "Bad | Not Limited";
    QTest::newRow("7f") << 0x7F << "Poor Accuracy | Constant";
    QTest::newRow("a8") << 0xA8 << "Manual/Fixed | High Limited";
    QTest::newRow("1f") << 0x1F << "Bad | Low Limited";
}

void tst_Device::variableStatusText()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(Device::getDeviceVariableStatusText(status), text);
}

void tst_Device::alarmSelectionText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0 << "High";
    QTest::newRow("1") << 1 << "Low";
    QTest::newRow("2") << 2 << "?";
    QTest::newRow("239") << 239 << "Hold Last Output Value";
    // The codes 240, 245 and 249 check the two ends and the middle of one range with a common
    // text; 239 and 250 on either side have texts of their own.
    QTest::newRow("240") << 240 << "Manufacturer Specific";
    QTest::newRow("245") << 245 << "Manufacturer Specific";
    QTest::newRow("249") << 249 << "Manufacturer Specific";
    QTest::newRow("250") << 250 << "Not Used";
    QTest::newRow("251") << 251 << "None";
    QTest::newRow("252") << 252 << "Unknown";
    QTest::newRow("253") << 253 << "Special";
    QTest::newRow("254") << 254 << "?";
}

void tst_Device::alarmSelectionText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(Device::getPVAlarmSelectionText(code), text);
}

// --------------------------------------------------- configuration form

void tst_Device::saveNeverIdentified()
{
    Device *device = m_fixture->port()->addDevice(QStringLiteral("dev"), QStringLiteral("General"), -1);
    const QVariantMap saved = device->save();
    const QVariantMap parameters = saved.value(QStringLiteral("parameters")).toMap();
    // A device without an identity still writes both keys, each with an empty text.
    QCOMPARE(parameters.value(QStringLiteral("address")), QVariant(QString()));
    QCOMPARE(parameters.value(QStringLiteral("deviceID")), QVariant(QString()));

    Device *copy = m_fixture->port()->addDevice(QStringLiteral("copy"), QStringLiteral("General"), -1);
    copy->load(saved);
    // Loading turns the empty text back into an empty byte array, so the entry has the same type
    // as that of an identified device.
    QCOMPARE(copy->getDeviceInfo(QStringLiteral("address")), QVariant(QByteArray()));
    QCOMPARE(copy->getDeviceInfo(QStringLiteral("deviceID")), QVariant(QByteArray()));
}

void tst_Device::saveAndLoadAddress()
{
    Device *device = m_fixture->addTestDevice(QStringLiteral("General"));
    device->setDeviceInfo(QStringLiteral("address"), hex("2691001234"));
    device->setDeviceInfo(QStringLiteral("deviceID"), hex("001234"));
    QVariantMap saved = device->save();
    QVariantMap parameters = saved.value(QStringLiteral("parameters")).toMap();
    QCOMPARE(parameters.value(QStringLiteral("address")).toString(),
             QStringLiteral("0x26h 0x91h 0x00h 0x12h 0x34h"));
    QCOMPARE(parameters.value(QStringLiteral("deviceID")).toString(),
             QStringLiteral("0x00h 0x12h 0x34h"));
    // The device keeps its bytes.
    QCOMPARE(device->getDeviceInfo(QStringLiteral("address")), QVariant(hex("2691001234")));

    // Tests how tolerant the reader is: a capital "X" or "H" is accepted, while "junk" and "0x1",
    // which has one digit and no closing "h", are skipped. Only 2a and ff remain.
    parameters.insert(QStringLiteral("deviceID"), QStringLiteral("0X2aH junk 0x1 0xffh"));
    // toMap() returned a copy, so the changed parameters must be put back into the record before
    // it is loaded.
    saved.insert(QStringLiteral("parameters"), parameters);
    Device *copy = m_fixture->addTestDevice(QStringLiteral("General"));
    QVERIFY(copy->load(saved));
    QCOMPARE(copy->getDeviceInfo(QStringLiteral("address")), QVariant(hex("2691001234")));
    QCOMPARE(copy->getDeviceInfo(QStringLiteral("deviceID")), QVariant(hex("2aff")));
    // Loading fills the map only; the identity comes from identification.
    QVERIFY(copy->hartAddress().isEmpty());
    QVERIFY(copy->hartDeviceID().isEmpty());
}

void tst_Device::nonFiniteValuesAreSavedAsZero()
{
    Device *device = m_fixture->addTestDevice();
    device->setDeviceInfo(QStringLiteral("nan"), std::numeric_limits<float>::quiet_NaN());
    device->setDeviceInfo(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
    device->setDeviceInfo(QStringLiteral("minus_inf"), -std::numeric_limits<float>::infinity());
    device->setDeviceInfo(QStringLiteral("finite"), 1.5f);
    const QVariantMap parameters = device->save().value(QStringLiteral("parameters")).toMap();
    for (const char *key : { "nan", "inf", "minus_inf" }) {
        const QVariant value = parameters.value(QLatin1String(key));
        // JSON has no form for NaN or infinity, so save() writes 0.0 in their place. The
        // replacement is a double even where the map held a float.
        QCOMPARE(value.typeId(), int(QMetaType::Double));
        QCOMPARE(value.toDouble(), 0.0);
    }
    // Finite values pass through unchanged and keep their float type.
    QCOMPARE(parameters.value(QStringLiteral("finite")), QVariant(1.5f));
    // The replacement is made in the saved copy only; the device still holds the NaN and the
    // infinity.
    QVERIFY(std::isnan(device->getDeviceInfoFloat(QStringLiteral("nan"))));
    QVERIFY(std::isinf(device->getDeviceInfo(QStringLiteral("inf")).toDouble()));
}

void tst_Device::optionalKeys()
{
    Device *device = m_fixture->port()->addDevice(QStringLiteral("dev"), QStringLiteral("General"), -1);
    QVariantMap saved = device->save();
    // These three keys are left out while there is nothing to write, whereas "comment", "enabled"
    // and "priority" are written even with their default values.
    QVERIFY(!saved.contains(QStringLiteral("variant")));
    QVERIFY(!saved.contains(QStringLiteral("measure_info")));
    QVERIFY(!saved.contains(QStringLiteral("producer")));
    QCOMPARE(saved.value(QStringLiteral("comment")), QVariant(QString()));
    QCOMPARE(saved.value(QStringLiteral("enabled")), QVariant(false));
    QCOMPARE(saved.value(QStringLiteral("priority")), QVariant(10));

    device->setDeviceVariant(QStringLiteral("v2"));
    device->m_measureInfo.insert(QStringLiteral("write_line_count"), 10);
    saved = device->save();
    QCOMPARE(saved.value(QStringLiteral("variant")), QVariant(QStringLiteral("v2")));
    QCOMPARE(saved.value(QStringLiteral("measure_info")).toMap().value(QStringLiteral("write_line_count")),
             QVariant(10));
}

void tst_Device::loadAppliesKeys()
{
    Device *device = m_fixture->port()->addDevice(QStringLiteral("dev"), QStringLiteral("General"), -1);
    // Both spies must exist before load(), which emits the signals while it runs.
    QSignalSpy templates(device, &Device::deviceTemplateChanged);
    QSignalSpy deleting(device, &Device::tagsDeleting);
    const QVariantMap record {
        { "name", "whatever" }, { "polling_address", 3 }, { "template", "General" },
        { "comment", "boiler" }, { "producer", "acme" }, { "variant", "v1" },
        { "enabled", true }, { "priority", 99 }, { "unknown", 1 },
        { "measure_info", QVariantMap { { "scroll_to_last", true } } },
        { "parameters", QVariantMap { { "tag", "" }, { "PV", 1.5 } } },
    };
    QVERIFY(device->load(record));
    QCOMPARE(templates.count(), 1);
    QCOMPARE(deleting.count(), 1);
    QCOMPARE(device->address(), 3);
    // The record has no "polling_period", and that is read as 0; the 1000 set at construction does
    // not stay.
    QCOMPARE(device->pollingPeriod(), 0);
    QCOMPARE(device->comment(), QStringLiteral("boiler"));
    QCOMPARE(device->producer(), QStringLiteral("acme"));
    // The "name" in the record is ignored. The empty "tag" counts as none, so the name comes from
    // the template and address 3.
    QCOMPARE(device->m_name, QStringLiteral("General_{3}"));
    QCOMPARE(device->m_measureInfo.value(QStringLiteral("scroll_to_last")), QVariant(true));
    QCOMPARE(int(device->m_tagState), 1);

    const QVariantMap saved = device->save();
    QCOMPARE(saved.value(QStringLiteral("polling_period")), QVariant(0));
    // "enabled" and "priority" in the record have no effect: the device still saves false and 10
    // rather than true and 99.
    QCOMPARE(saved.value(QStringLiteral("enabled")), QVariant(false));
    QCOMPARE(saved.value(QStringLiteral("priority")), QVariant(10));
    // "producer" was taken over, as producer() shows above, but is not written back. The unknown
    // key is dropped.
    QVERIFY(!saved.contains(QStringLiteral("producer")));
    QVERIFY(!saved.contains(QStringLiteral("unknown")));
    QCOMPARE(saved.value(QStringLiteral("parameters")).toMap().value(QStringLiteral("PV")),
             QVariant(1.5));
}

void tst_Device::loadWithoutParameters()
{
    Device *device = m_fixture->port()->addDevice(QStringLiteral("dev"), QStringLiteral("General"), -1);
    device->setDeviceInfo(QStringLiteral("PV"), 1.0);
    QVERIFY(device->load(QVariantMap { { "name", "dev" }, { "template", "General" } }));
    const QVariantMap map = device->deviceInfo();
    // Loading replaces the map instead of merging into it, so the "PV" stored before is gone. QMap
    // keeps its keys sorted, which fixes the order of this list.
    QCOMPARE(map.keys(), QStringList({ "address", "deviceID", "tag" }));
    QCOMPARE(map.value(QStringLiteral("address")), QVariant(QByteArray()));
    QVERIFY(!map.value(QStringLiteral("tag")).isValid());
}

void tst_Device::loadRenames_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("General") << "General" << "General_{3}" << "General_{3}_1";
    QTest::newRow("no template") << "" << "_{3}" << "_{3}_1";
}

void tst_Device::loadRenames()
{
    QFETCH(QString, templateName);
    QFETCH(QString, first);
    QFETCH(QString, second);

    QVariantMap record { { "name", "saved name" }, { "polling_address", 3 } };
    // Without a template the key is left out altogether, so this row covers a missing "template"
    // rather than an empty one.
    if (!templateName.isEmpty())
        record.insert(QStringLiteral("template"), templateName);
    Port *port = m_fixture->port();
    port->load(QVariantMap { { "name", "COM1" },
                             { "devices", QVariantList { record, record } } });
    const QList<Device *> devices = port->devices();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0)->m_name, first);
    QCOMPARE(devices.at(1)->m_name, second);
    QCOMPARE(devices.at(0)->deviceTemplateName(), templateName);
}

// A configuration written to a file and read back gives devices that save
// the same records.
void tst_Device::configurationFileRoundTrip()
{
    Port *port = m_fixture->port();
    Device *general = port->addDevice(QStringLiteral("a"), QStringLiteral("General"), -1);
    general->setAddress(2);
    general->setComment(QStringLiteral("feed pump"));
    general->setDeviceInfo(QStringLiteral("address"), hex("2691001234"));
    general->setDeviceInfo(QStringLiteral("vendorID"), hex("00e0"));
    general->setDeviceInfo(QStringLiteral("expanded_device_type"), hex("e091"));
    general->setDeviceInfo(QStringLiteral("tag"), QStringLiteral("PT-2"));
    general->setDeviceInfo(QStringLiteral("PV"), 12.5);
    general->setDeviceInfo(QStringLiteral("PV_unit_code"), 7);
    general->setDeviceInfo(QStringLiteral("date"), QDate(2014, 6, 15));
    general->updateDeviceName();
    Device *other = port->addDevice(QStringLiteral("b"), QStringLiteral("Other"), -1);
    other->setAddress(5);
    other->updateDeviceName();
    other->setDeviceVariant(QStringLiteral("v3"));
    other->m_measureInfo.insert(QStringLiteral("archive_file_name"), QStringLiteral("x.csv"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("tessel.cfg"));
    QVERIFY(saveConfig(QVariantMap { { "srv", m_fixture->server()->save() } }, fileName));

    // Read the file itself: a settings object of this process would answer
    // from its cache the values it wrote.
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSettings::SettingsMap content;
    // Fills the map straight from the file, without a QSettings object in between.
    QVERIFY(QJsonSettings::jsonReadFunc(file, content));
    // A separate server, so what it holds can only have come from the file.
    Server loaded(nullptr);
    QVERIFY(loaded.load(content.value(QStringLiteral("srv")).toMap()));
    const QList<Device *> devices = loaded.ports().first()->devices();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0)->m_name, QStringLiteral("General_{PT-2}"));
    QCOMPARE(devices.at(0)->getDeviceInfoByteArray(QStringLiteral("address")), hex("2691001234"));
    // Bytes above 0x7F of the other byte arrays come back unchanged.
    QCOMPARE(devices.at(0)->getDeviceInfoByteArray(QStringLiteral("vendorID")), hex("00e0"));
    QCOMPARE(devices.at(0)->getDeviceInfoByteArray(QStringLiteral("expanded_device_type")), hex("e091"));
    QCOMPARE(devices.at(0)->getDeviceInfoFloat(QStringLiteral("PV")), 12.5f);
    QCOMPARE(int(devices.at(0)->getDeviceInfoByte(QStringLiteral("PV_unit_code"))), 7);
    // JSON has no date type, so the value is compared through toDate() and not as a stored
    // variant.
    QCOMPARE(devices.at(0)->getDeviceInfo(QStringLiteral("date")).toDate(), QDate(2014, 6, 15));
    // Comparing the whole record covers the keys without a check of their own here, such as
    // "variant" and "measure_info".
    QCOMPARE(devices.at(1)->save(), other->save());
    QCOMPARE(devices.at(0)->save().value(QStringLiteral("comment")), QVariant(QStringLiteral("feed pump")));
}

void tst_Device::pollingAddressIsReadAsNumber_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("address");

    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("63") << QByteArray("63") << 63;
    // A number written with a decimal point is accepted as long as its value is whole; 2.5 further
    // down is refused.
    QTest::newRow("7.0") << QByteArray("7.0") << 7;
    // Empty bytes mean that the key is left out of the record. That gives address 0, not
    // NoAddress.
    QTest::newRow("missing key") << QByteArray() << 0;
    QTest::newRow("64") << QByteArray("64") << int(Device::NoAddress);
    QTest::newRow("-1") << QByteArray("-1") << int(Device::NoAddress);
    // 4294967296 is 2^32, whose low 32 bits are all zero. Cut to 32 bits first, it would pass as
    // the valid address 0, so the range has to be checked on the full number.
    QTest::newRow("2^32 wraps to 0") << QByteArray("4294967296") << int(Device::NoAddress);
    QTest::newRow("2^32 + 1 wraps to 1") << QByteArray("4294967297") << int(Device::NoAddress);
    QTest::newRow("1e300") << QByteArray("1e300") << int(Device::NoAddress);
    QTest::newRow("2.5") << QByteArray("2.5") << int(Device::NoAddress);
    // QVariant would convert this text to 5 and the boolean below to 1, both valid addresses. The
    // type must therefore be checked before any conversion.
    QTest::newRow("text") << QByteArray("\"5\"") << int(Device::NoAddress);
    QTest::newRow("bool") << QByteArray("true") << int(Device::NoAddress);
    QTest::newRow("null") << QByteArray("null") << int(Device::NoAddress);
}

// "polling_address" as the configuration file gives it: a number from 0 to
// 63 or no address at all, said at load and written back unchanged until an
// address is chosen.
void tst_Device::pollingAddressIsReadAsNumber()
{
    QFETCH(QByteArray, json);
    QFETCH(int, address);

    // The row's bytes go into the text as they are, so each row decides the JSON type itself: a
    // quoted 5 is a string, a bare 5 would be a number.
    const QByteArray text = "{\"name\": \"d\", \"template\": \"General\""
            + (json.isEmpty() ? QByteArray() : ", \"polling_address\": " + json) + "}";
    QBuffer file;
    file.setData(text);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSettings::SettingsMap record;
    QVERIFY(QJsonSettings::jsonReadFunc(file, record));
    Device *device = m_fixture->port()->addDevice(QStringLiteral("d"), QStringLiteral("General"), -1);
    QVERIFY(device->load(record));

    QCOMPARE(device->address(), address);
    QCOMPARE(device->hasAddress(), address != Device::NoAddress);
    const QVariant saved = device->save().value(QStringLiteral("polling_address"));
    // A valid address ends the test here, with nothing reported as skipped. The checks after this
    // block are for refused values only.
    if (address != Device::NoAddress) {
        QVERIFY(device->skippedAtLoad().isEmpty());
        QCOMPARE(saved.toInt(), address);
        return;
    }
    // A device without an address shows "?" between the braces, and the message below uses that
    // name.
    QCOMPARE(device->m_name, QStringLiteral("General_{?}"));
    // The message quotes the value as it stood in the file, including the quotes of a string. Only
    // 1e300 differs, since the number is formatted anew as "1e+300".
    QCOMPARE(device->skippedAtLoad(),
             QStringList(QStringLiteral("device COM1/General_{?}: \"polling_address\" %1 is not an integer "
                                        "from 0 to 63: the device has no polling address")
                                 .arg(QString::fromLatin1(json == "1e300" ? "1e+300" : json))));
    // The refused value itself is saved, so loading and saving a configuration does not lose what
    // the user wrote.
    QCOMPARE(saved, record.value(QStringLiteral("polling_address")));

    device->setAddress(4);
    // Once an address has been chosen it replaces the refused value in the saved record.
    QCOMPARE(device->save().value(QStringLiteral("polling_address")).toInt(), 4);
}

// Parts of a device record that are not objects are skipped and said.
void tst_Device::wrongShapedRecordIsSaid()
{
    Device *device = m_fixture->port()->addDevice(QStringLiteral("d"), QStringLiteral("General"), -1);
    QVERIFY(device->load(QVariantMap { { "name", "d" }, { "template", "General" }, { "polling_address", 2 },
                                       { "parameters", QVariantList { 1, 2 } },
                                       { "measure_info", QStringLiteral("x") } }));
    // The messages come in the order in which load() reports them. It is not the order of the
    // record, where QVariantMap sorts "measure_info" before "parameters". Both carry the name the
    // device has after loading, not the "d" of the record.
    QCOMPARE(device->skippedAtLoad(),
             QStringList({ "device COM1/General_{2}: \"parameters\" is not an object: the device has no "
                           "stored values",
                           "device COM1/General_{2}: \"measure_info\" is not an object: the measurement "
                           "settings are the defaults" }));
    QVERIFY(device->load(QVariantMap { { "name", "d" }, { "template", "General" }, { "polling_address", 2 } }));
    // Each load() starts the list afresh, so a good record leaves no messages from the one before.
    QVERIFY(device->skippedAtLoad().isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Device)
#include "tst_device.moc"
