/*
 * Exercises a tag inside a real tree of server, port and device, without a user interface. init()
 * builds the tree and addTag() appends a tag, so tests start from the state a tag has right after
 * construction. The tests then set its public fields directly and look at what reading, writing,
 * saving and loading make of them. The last two use a second thread: tagRequesting() opens a
 * request, a finished read() or write() closes it, and whoever waits in between is released.
 */
#include "core/debugqt.h"
#include "device/device.h"
#include "tree/port.h"
#include "tree/server.h"
#include "tree/tag.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>

// The tag node of a device: typed values from raw data, its configuration
// record and the request/wait hand-over between threads.
class tst_Tag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void creation();
    void address_data();
    void address();
    void typeConversions();
    void bitFieldLimits();
    void valueLabels_data();
    void valueLabels();
    void limitsAndNaN();
    void messageLimit();
    void read_data();
    void read();
    void readRefused();
    void write();
    void saveAfterConstruction();
    void loadEmptyRecord();
    void loadValuesThatDoNotConvert();
    void saveLoadRoundTrip();
    void waiterWakesOnRead();
    void secondRequestWaitsForTheFirst();

private:
    // Appends a tag to m_device and returns it, or null if the insertion is refused or the new
    // child is not a Tag.
    Tag *addTag();

    Server *m_server = nullptr;
    Device *m_device = nullptr;
};

void tst_Tag::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_Tag::init()
{
    // The server has no parent, so cleanup() has to delete it.
    m_server = new Server(nullptr);
    Port *port = m_server->addPort("COM1", -1);
    m_device = port->addDevice("dev", "General", -1);
}

void tst_Tag::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

Tag *tst_Tag::addTag()
{
    // The count before the insertion is also the index of the child about to be added.
    const int count = int(m_device->m_children.size());
    if (!m_device->insertChildren(count, 1))
        return nullptr;
    return qobject_cast<Tag *>(m_device->m_children.at(count));
}

void tst_Tag::creation()
{
    // Set before the tags are added, because a new tag takes its priority and period from the
    // device at creation.
    m_device->setProperty("priority", 6);
    m_device->setPollingPeriod(2500);
    Tag *first = addTag();
    Tag *second = addTag();
    QVERIFY(first && second);
    QCOMPARE(first->m_name, QStringLiteral("Tag1"));
    QCOMPARE(second->m_name, QStringLiteral("Tag2"));
    QCOMPARE(first->type(), 4);
    QCOMPARE(first->device(), m_device);
    QCOMPARE(first->property("priority"), QVariant(6));
    QCOMPARE(first->property("period"), QVariant(2500));
    QCOMPARE(first->fullName(), QStringLiteral("COM1/General_{0}/Tag1"));
    // A tag is a leaf: the call reports success but adds no child.
    QVERIFY(first->insertChildren(0, 1));
    QVERIFY(first->m_children.isEmpty());

    QSignalSpy deviceModified(m_device, &ServerItem::modified);
    // A change of a tag must show up at its device, so the signal is passed on to the parent.
    emit first->modified();
    QCOMPARE(deviceModified.count(), 1);

    QSignalSpy deleting(m_device, &Device::tagsDeleting);
    QVERIFY(m_device->removeChildren(0, 2));
    // Removing two tags in one call announces the deletion once, not once per tag.
    QCOMPARE(deleting.count(), 1);
    QVERIFY(m_device->m_children.isEmpty());
}

void tst_Tag::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("value");
    // Hexadecimal needs a mark, either 0x in front or h in either case behind: 0x1A is 1 * 16 + 10
    // = 26. With both marks, or with letters and no mark, the text is no number and gives 0, the
    // same result as a genuine "0".
    QTest::newRow("0x1A") << "0x1A" << 26u;
    QTest::newRow("1Ah") << "1Ah" << 26u;
    QTest::newRow("1ah") << "1ah" << 26u;
    QTest::newRow("decimal") << "26" << 26u;
    QTest::newRow("both forms") << "0x1Ah" << 0u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("initial") << "0" << 0u;
    QTest::newRow("word") << "abc" << 0u;
}

void tst_Tag::address()
{
    QFETCH(QString, text);
    QFETCH(uint, value);
    Tag *tag = addTag();
    tag->m_address = text;
    QCOMPARE(tag->address(), value);
}

void tst_Tag::typeConversions()
{
    QCOMPARE(Tag::deviceTypeFromString("FLOAT64"), Tag::DeviceFloat64);
    // An unknown name is not an error but falls back to int32, while "FLOAT64" above matches
    // whatever its case.
    QCOMPARE(Tag::deviceTypeFromString("double"), Tag::DeviceInt32);
    QCOMPARE(Tag::deviceTypeFromString("Invalid"), Tag::DeviceInt32);
    QCOMPARE(Tag::deviceTypeToString(Tag::DeviceType(7)), QStringLiteral("Invalid"));
    QCOMPARE(Tag::deviceTypeToString(Tag::DeviceBit), QStringLiteral("bit"));
    QCOMPARE(Tag::serverTypeFromString("Bool"), Tag::ServerBool);
    QCOMPARE(Tag::serverTypeToString(Tag::ServerUInt16), QStringLiteral("uint16"));
    QCOMPARE(Tag::accessTypeFromString("readwrite"), Tag::ReadWrite);
    // The short form is for display only: read back, "R/W" is an unknown name and falls to
    // ReadOnly. Configuration therefore has to use the long form.
    QCOMPARE(Tag::accessTypeFromString("R/W"), Tag::ReadOnly);
    QCOMPARE(Tag::accessTypeToString(Tag::ReadWrite, true), QStringLiteral("R/W"));
    QCOMPARE(Tag::accessTypeToString(Tag::WriteOnly, false), QStringLiteral("WriteOnly"));
    QCOMPARE(Tag::accessTypeToString(Tag::OpcAccessType(5), true), QStringLiteral("Invalid"));
    QCOMPARE(Tag::deviceTypeLength(Tag::DeviceFloat64), 8);
    QCOMPARE(Tag::deviceTypeLength(Tag::DeviceType(9)), 0);
}

void tst_Tag::bitFieldLimits()
{
    Tag *tag = addTag();
    tag->m_deviceType = Tag::DeviceInt16;
    // An int16 has bits 0 to 15, so 20 is cut to 15. The upper end, still 0, is pulled up with it
    // so that the range never runs backwards.
    tag->setExtractBitFrom(20);
    QCOMPARE(tag->m_extractBitFrom, 15);
    QCOMPARE(tag->m_extractBitTo, 15);

    tag->m_deviceType = Tag::DeviceInt32;
    tag->setExtractBitTo(40);
    QCOMPARE(tag->m_extractBitTo, 32);
    tag->setExtractBitFrom(10);
    // The same rule works downwards: an upper end of 3 drags the lower end from 10 to 3.
    tag->setExtractBitTo(3);
    QCOMPARE(tag->m_extractBitTo, 3);
    QCOMPARE(tag->m_extractBitFrom, 3);

    tag->m_deviceType = Tag::DeviceType(7);
    // An unknown type has no bits to choose from, so the lower end becomes -1 and the upper end 0
    // whatever is asked for, and the order of the two still holds.
    tag->setExtractBitFrom(5);
    QCOMPARE(tag->m_extractBitFrom, -1);
    tag->setExtractBitTo(5);
    QCOMPARE(tag->m_extractBitTo, 0);
    QVERIFY(tag->m_extractBitFrom <= tag->m_extractBitTo);
}

void tst_Tag::valueLabels_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("label");
    QTest::newRow("direct") << QVariant(5) << "" << "Five";
    // The value 7 has no key "7" but finds "07", so a key padded with one zero also matches.
    QTest::newRow("with leading zero") << QVariant(7) << "" << "Seven";
    QTest::newRow("not digits") << QVariant(-1) << "" << "";
    QTest::newRow("prefix") << QVariant(5) << "p" << "Prefixed";
    // Once a prefix is set the plain keys no longer count: 7 does not fall back to the label under
    // "07".
    QTest::newRow("prefix, no label") << QVariant(7) << "p" << "";
}

void tst_Tag::valueLabels()
{
    QFETCH(QVariant, value);
    QFETCH(QString, prefix);
    QFETCH(QString, label);
    Tag *tag = addTag();
    tag->setValue(value);
    // Without a label table the result is an empty string, not the number as text.
    QCOMPARE(tag->valueFromValues(), QString());
    tag->m_values = { { "5", "Five" }, { "07", "Seven" }, { "p5", "Prefixed" } };
    if (!prefix.isEmpty())
        tag->setProperty("values_prefix", prefix);
    QCOMPARE(tag->valueFromValues(), label);
}

void tst_Tag::limitsAndNaN()
{
    Tag *tag = addTag();
    tag->setValue(10.5);
    // With no limits set, no value is out of range.
    QVERIFY(!tag->isValueLimitsOut());
    tag->m_limits = { 0, 10 };
    // The limits belong to the range: 10 is inside 0 to 10 and 10.5 is outside. NaN compares false
    // with everything, so it has to be treated as outside explicitly.
    const QList<QPair<QVariant, bool>> cases {
        { 10, false }, { 10.5, true }, { -0.1, true }, { std::nan(""), true },
    };
    for (const auto &entry : cases) {
        tag->setValue(entry.first);
        QCOMPARE(tag->isValueLimitsOut(), entry.second);
    }
    // Only a pair forms a range. The value is still the NaN of the last case, which was out a
    // moment ago, so the three entries are what turns the check off.
    tag->m_limits = { 0, 10, 20 };
    QVERIFY(!tag->isValueLimitsOut());

    tag->setValue(std::numeric_limits<float>::infinity());
    // Infinity counts as not a number here too.
    QVERIFY(tag->isValueNaN());
    tag->setValue(std::nanf(""));
    QVERIFY(tag->isValueNaN());
    tag->setValue(QStringLiteral("info"));
    QVERIFY(tag->isValueNaN());
    tag->setValue(QStringLiteral("NaN"));
    QVERIFY(!tag->isValueNaN());
}

void tst_Tag::messageLimit()
{
    Tag *tag = addTag();
    // One message more than the limit: 0 to 10000 are appended, the oldest is dropped, and "1"
    // becomes the first.
    for (int i = 0; i < 10001; ++i)
        tag->appendModbusMessage(QString::number(i));
    QCOMPARE(tag->m_modbusMessages.size(), 10000);
    QCOMPARE(tag->m_modbusMessages.first(), QStringLiteral("1"));
}

void tst_Tag::read_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("bitFrom");
    QTest::addColumn<int>("bitTo");
    QTest::addColumn<QVariant>("value");
    // The type column holds DeviceType numbers, which read() casts back. A bitFrom of -1 leaves
    // bit extraction off.
    QTest::newRow("float32, no data") << 5 << QByteArray() << -1 << 0 << QVariant(0.0f);
    // Raw data is little-endian: 00 00 80 3f is 0x3f800000, which is 1.0.
    QTest::newRow("float32 1.0") << 5 << QByteArray::fromHex("0000803f") << -1 << 0
                                 << QVariant(1.0f);
    // A float64 is read from eight bytes but handed on as a float, so the expected variant holds a
    // float.
    QTest::newRow("float64 -2.5") << 6 << QByteArray::fromHex("00000000000004c0") << -1 << 0
                                  << QVariant(-2.5f);
    QTest::newRow("bit, no data") << 0 << QByteArray() << -1 << 0 << QVariant(false);
    // A nonzero byte counts as set; 02 is true although its lowest bit is 0.
    QTest::newRow("bit set") << 0 << QByteArray::fromHex("02") << -1 << 0 << QVariant(true);
    QTest::newRow("int16") << 1 << QByteArray::fromHex("feff") << -1 << 0 << QVariant(-2);
    QTest::newRow("uint16") << 2 << QByteArray::fromHex("feff") << -1 << 0 << QVariant(65534);
    // Missing bytes count as zero, so the single byte 01 gives 1 instead of a failed read.
    QTest::newRow("int32, short data") << 3 << QByteArray::fromHex("01") << -1 << 0
                                       << QVariant(1);
    QTest::newRow("uint32") << 4 << QByteArray::fromHex("ffffffff") << -1 << 0
                            << QVariant(4294967295u);
    // The field is shifted down to bit 0: 0xf0 shifted right by 4 is 15. In the next row 34 ab is
    // 0xab34, and bits 8 to 15 give 0xab.
    QTest::newRow("bits 4..7") << 3 << QByteArray::fromHex("f0000000") << 4 << 7 << QVariant(15);
    QTest::newRow("bits 8..15") << 2 << QByteArray::fromHex("34ab") << 8 << 15 << QVariant(0xab);
}

void tst_Tag::read()
{
    QFETCH(int, deviceType);
    QFETCH(QByteArray, raw);
    QFETCH(int, bitFrom);
    QFETCH(int, bitTo);
    QFETCH(QVariant, value);
    Tag *tag = addTag();
    // The type comes before the bit range, because the setters cut the range to the width of the
    // current type.
    tag->m_deviceType = Tag::DeviceType(deviceType);
    tag->m_rawData = raw;
    if (bitFrom >= 0) {
        tag->m_useBitExtraction = true;
        tag->setExtractBitTo(bitTo);
        tag->setExtractBitFrom(bitFrom);
    }
    QSignalSpy changed(tag, &Tag::valueChanged);
    const QVariant result = tag->read();
    QCOMPARE(result, value);
    // Variants of different number types can compare equal, so the type is checked separately;
    // otherwise an int in place of an unsigned value could slip through.
    QCOMPARE(result.typeId(), value.typeId());
    QCOMPARE(tag->m_lastResult, 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(tag->timestamp().isValid());
}

void tst_Tag::readRefused()
{
    Tag *tag = addTag();
    m_device->m_errorString = QStringLiteral("device text");
    tag->setValue(3);
    tag->m_accessType = Tag::WriteOnly;
    QSignalSpy changed(tag, &Tag::valueChanged);
    // A write-only tag refuses the read: it returns the old value, counts an error, takes over the
    // device's error text and emits no change. Results 3 and 1 in m_lastResult tell this refusal
    // from a successful read.
    QCOMPARE(tag->read(), QVariant(3));
    QCOMPARE(tag->m_lastResult, 3);
    QCOMPARE(tag->m_errorCount, 1);
    QCOMPARE(tag->m_errorString, QStringLiteral("device text"));
    QCOMPARE(changed.count(), 0);

    // An invalid device type reads successfully and leaves the value alone.
    tag->m_accessType = Tag::ReadOnly;
    tag->m_deviceType = Tag::DeviceType(7);
    QCOMPARE(tag->read(), QVariant(3));
    QCOMPARE(tag->m_lastResult, 1);
}

void tst_Tag::write()
{
    Tag *tag = addTag();
    tag->setValue(1);
    const QDateTime stamp = tag->timestamp();
    QSignalSpy changed(tag, &Tag::valueChanged);
    // A new tag is read-only, so the write fails, keeps the value and counts an error.
    QVERIFY(!tag->write(7));
    QCOMPARE(tag->value(), QVariant(1));
    QCOMPARE(tag->m_errorCount, 1);

    tag->m_accessType = Tag::ReadWrite;
    QVERIFY(tag->write(7));
    QCOMPARE(tag->value(), QVariant(7));
    // A write stores the value but leaves the time stamp and valueChanged alone; those belong to
    // reading.
    QCOMPARE(tag->timestamp(), stamp);
    QCOMPARE(changed.count(), 0);

    QSignalSpy requested(tag, &Tag::writeRequest);
    // The scheduled form stores the value at once and emits writeRequest, which leaves the
    // transfer to whoever listens.
    tag->writeValueScheduled(8);
    QCOMPARE(tag->value(), QVariant(8));
    QCOMPARE(requested.count(), 1);
    QCOMPARE(changed.count(), 0);
}

void tst_Tag::saveAfterConstruction()
{
    Tag *tag = addTag();
    const QVariantMap record = tag->save();
    const QVariantMap expected {
        { "name", "Tag1" }, { "enabled", false }, { "polling_period", 1000 },
        { "address", "0" }, { "priority", 10 }, { "server_type", "float32" },
        { "device_type", "float32" }, { "read_func", 0 }, { "write_func", 0 },
        { "byteorder", "0123" }, { "byteorder_enabled", false }, { "access", "ReadOnly" },
        { "comment", "" }, { "use_bit_extraction", false }, { "extract_bit_from", 0 },
        { "extract_bit_to", 0 }, { "config_group", QStringList() }, { "value", QVariant() },
        { "limits", QVariantList() }, { "values", QVariantMap() }, { "modified", false },
    };
    // Comparing the keys first catches an additional key as well as a missing one; the loop below
    // would notice only wrong or missing values.
    QCOMPARE(record.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(record.value(it.key()), it.value());
}

void tst_Tag::loadEmptyRecord()
{
    Tag *tag = addTag();
    tag->m_configGroup = QStringList { "channel", "Inputs" };
    tag->m_limits = { 1, 2 };
    QSignalSpy changed(tag, &Tag::valueChanged);
    // Missing keys do not keep the current state and do not bring back the constructor's values:
    // the type goes from float32 to int32, the address from "0" to empty, the priority to 0. The
    // group is the exception and survives, so the tag is still a channel.
    QVERIFY(tag->load(QVariantMap()));
    QCOMPARE(tag->value(), QVariant(0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tag->m_deviceType, Tag::DeviceInt32);
    QCOMPARE(tag->m_serverType, Tag::ServerInt32);
    QCOMPARE(tag->m_accessType, Tag::ReadOnly);
    QCOMPARE(tag->m_address, QString());
    QCOMPARE(tag->property("priority"), QVariant(0));
    QVERIFY(tag->m_limits.isEmpty());
    QVERIFY(tag->isChannel());
    // The first entry of the group marks the tag as a channel, the second is the name shown for
    // it.
    QCOMPARE(tag->configGroupName(), QStringLiteral("Inputs"));
    QCOMPARE(tag->activeTags(), QList<Tag *> { tag });
}

// A text where a list or map belongs is no list: the keys take their
// defaults, and the limits stay off.
void tst_Tag::loadValuesThatDoNotConvert()
{
    Tag *tag = addTag();
    QVERIFY(tag->load({ { "limits", "ab" }, { "values", "ab" }, { "value", 5 } }));
    QVERIFY(tag->m_limits.isEmpty());
    QVERIFY(tag->m_values.isEmpty());
    QVERIFY(!tag->isValueLimitsOut());
}

void tst_Tag::saveLoadRoundTrip()
{
    Tag *source = addTag();
    source->m_deviceType = Tag::DeviceUInt16;
    source->m_serverType = Tag::ServerFloat64;
    source->m_accessType = Tag::ReadWrite;
    source->m_address = QStringLiteral("0x10");
    source->m_useBitExtraction = true;
    source->setExtractBitTo(9);
    source->setExtractBitFrom(2);
    source->m_configGroup = QStringList { "g1", "Group" };
    source->m_limits = { -5, 5 };
    source->m_values = { { "1", "One" } };
    source->setProperty("comment", "text");
    source->setProperty("modified", true);
    source->setValue(4);
    source->setName("Level");

    Tag *copy = addTag();
    // Differs from the source's "0123" on purpose: load() leaves the byte order alone, so the copy
    // must keep 3210, and the key is taken out of both maps before they are compared.
    copy->setProperty("byteorder", "3210");
    copy->load(source->save());
    QVariantMap expected = source->save();
    QVariantMap actual = copy->save();
    QCOMPARE(actual.value("byteorder"), QVariant("3210"));
    expected.remove("byteorder");
    actual.remove("byteorder");
    // The name is taken by the source, so the copy gets a numbered variant.
    QCOMPARE(actual.take("name"), QVariant("Level_1"));
    expected.remove("name");
    QCOMPARE(actual, expected);
}

void tst_Tag::waiterWakesOnRead()
{
    Tag *tag = addTag();
    // Opens the request before the thread starts; otherwise the waiter would find nothing pending
    // and return at once.
    tag->tagRequesting();
    // Atomic because the waiter sets it while the test thread reads it.
    std::atomic<bool> woken { false };
    QThread *waiter = QThread::create([tag, &woken] {
        tag->waitTagRequested();
        woken = true;
    });
    waiter->start();
    // Gives the thread time to reach its wait, so that the flag being unset means that it is
    // blocked.
    QTest::qWait(50);
    QVERIFY(!woken);
    tag->read();
    // The time limit turns a missed wake-up into a failed check instead of a test that hangs.
    QVERIFY(waiter->wait(5000));
    QVERIFY(woken);
    delete waiter;

    // With no request pending a waiter returns at once.
    tag->waitTagRequested();
}

void tst_Tag::secondRequestWaitsForTheFirst()
{
    Tag *tag = addTag();
    tag->m_accessType = Tag::ReadWrite;
    tag->tagRequesting();
    std::atomic<bool> requested { false };
    QThread *other = QThread::create([tag, &requested] {
        // Blocks while the first request is open, so two threads cannot have requests on one tag
        // at the same time.
        tag->tagRequesting();
        requested = true;
        tag->write(2);
    });
    other->start();
    QTest::qWait(50);
    QVERIFY(!requested);
    // Finishing the first request lets the other thread through, and its own write then closes the
    // second one. The final value 2 shows that the writes ran in that order.
    tag->write(1);
    QVERIFY(other->wait(5000));
    QVERIFY(requested);
    QCOMPARE(tag->value(), QVariant(2));
    delete other;
}

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_Tag)
#include "tst_tag.moc"
