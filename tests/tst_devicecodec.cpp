/*
 * Feeds hand-written answer bytes to a test device and compares what lands in its parameter map,
 * then goes the other way and compares the request bytes built from that map. Reads go through
 * storeReadAnswer or completeRead; writes are built by buildWriteRequest and finished by
 * completeWrite, which gets the request back along with the answer so that it can check the echo
 * and count the change. The map is the state these steps share, so a test fills it before it
 * builds a request. Where readDevice or writeDevice is called, the outcome is told from the log,
 * the error text and the return value, as no device answers.
 */
#include "core/debugqt.h"
#include "devicetest.h"

#include <QDate>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// The byte layouts of the universal and common-practice commands and the
// additional device status, driven without a serial line: answer bytes into
// parameter-map keys, parameter-map keys into request bytes, the echo check
// and the modify count.
class tst_DeviceCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readAnswer_data();
    void readAnswer();
    void readOfPollingAddressSetsAddress();
    void readOfTagRenamesDevice();
    void commandsWithoutDecoding();
    void shortAnswerStoresNothing_data();
    void shortAnswerStoresNothing();
    void version5SkipsCommands_data();
    void version5SkipsCommands();

    void writeRequest_data();
    void writeRequest();
    void missingParameterReadsZero();
    void dateIsRefused_data();
    void dateIsRefused();
    void pollingAddressOutOfRangeIsRefused_data();
    void pollingAddressOutOfRangeIsRefused();
    void echo_data();
    void echo();
    void echoMismatchIsReported();
    void writeAnswer_data();
    void writeAnswer();
    void shortWriteAnswerStoresNothing_data();
    void shortWriteAnswerStoresNothing();
    void tagWriteRenamesDevice();

    void additionalStatus_data();
    void additionalStatus();
    void shortStatusAnswerKeepsEarlierBytes();
    void statusIsRepeatedUntilReplaced();
    void differingWriteBackIsStored();

private:
    // The fixture is made anew in init() and is the one object that cleanup() deletes; m_device
    // comes from it and must not be used after that or deleted on its own.
    DeviceFixture *m_fixture = nullptr;
    TestDevice *m_device = nullptr;
};

void tst_DeviceCodec::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

// Qt Test calls this before each data row as well as before each plain test, so a row starts with
// an empty parameter map and an empty log. The checks for an empty deviceInfo() and for exact log
// contents depend on that.
void tst_DeviceCodec::init()
{
    m_fixture = new DeviceFixture;
    m_device = m_fixture->addTestDevice(QStringLiteral("General"));
}

// Runs after a failed test too, so a check that returns early from a test does not leave its
// fixture behind.
void tst_DeviceCodec::cleanup()
{
    delete m_fixture;
    m_fixture = nullptr;
    m_device = nullptr;
}

// ------------------------------------------------------------------ reads

void tst_DeviceCodec::readAnswer_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("answer");
    // The watched keys are the ones looked at after the read. A watched key that has no entry in
    // the expected map must be absent from the device, which is how the rows show that a field was
    // not made up.
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QVariantMap>("expected");

    const QStringList pv { "PV_unit_code", "PV" };
    // One unit byte and a big-endian IEEE float: 0x20 is 32 and 41200000 is 10.0.
    QTest::newRow("1") << 1 << hex("20 41200000") << pv
                       << QVariantMap { { "PV_unit_code", 32 }, { "PV", 10.0f } };

    const QStringList current { "output_current", "output_current_%" };
    QTest::newRow("2") << 2 << hex("40900000 42480000") << current
                       << QVariantMap { { "output_current", 4.5f }, { "output_current_%", 50.0f } };

    // The answer of command 3 is a four-byte current followed by one to four groups of five bytes,
    // a unit code and a float. Its length tells how many variables there are: 9 bytes for PV
    // alone, 24 for four.
    const QStringList variables { "output_current", "PV_unit_code", "PV", "SV_unit_code", "SV",
                                  "TV_unit_code", "TV", "QV_unit_code", "QV" };
    QTest::newRow("3 PV only") << 3 << hex("40900000 20 41200000") << variables
                               << QVariantMap { { "output_current", 4.5f },
                                                { "PV_unit_code", 32 },
                                                { "PV", 10.0f } };
    QTest::newRow("3 all four")
        << 3 << hex("40900000 20 41200000 21 3f800000 27 40000000 07 40400000") << variables
        << QVariantMap { { "output_current", 4.5f }, { "PV_unit_code", 32 }, { "PV", 10.0f },
                         { "SV_unit_code", 33 }, { "SV", 1.0f }, { "TV_unit_code", 39 },
                         { "TV", 2.0f }, { "QV_unit_code", 7 }, { "QV", 3.0f } };
    // A part of a variable after the whole ones is not a variable: the
    // answer is read as far as its variables are whole.
    QTest::newRow("3 cut inside SV") << 3 << hex("40900000 20 41200000 21 3f80") << variables
                                     << QVariantMap { { "output_current", 4.5f },
                                                      { "PV_unit_code", 32 },
                                                      { "PV", 10.0f } };
    // 20 bytes are 4 + 3 * 5 + 1. The last byte, 07, could be the unit code of QV, but without its
    // value the group is not whole, so neither QV key may appear.
    QTest::newRow("3 three variables and one byte more")
        << 3 << hex("40900000 20 41200000 21 3f800000 27 40000000 07") << variables
        << QVariantMap { { "output_current", 4.5f }, { "PV_unit_code", 32 }, { "PV", 10.0f },
                         { "SV_unit_code", 33 }, { "SV", 1.0f }, { "TV_unit_code", 39 },
                         { "TV", 2.0f } };

    QTest::newRow("8") << 8 << hex("40 41 42 fa")
                       << QStringList { "PV_class_code", "SV_class_code", "TV_class_code",
                                        "QV_class_code" }
                       << QVariantMap { { "PV_class_code", 64 }, { "SV_class_code", 65 },
                                        { "TV_class_code", 66 }, { "QV_class_code", 250 } };

    // Text is packed four characters to three bytes, six bits each, so 24 bytes hold 32
    // characters. 20530c splits into 8, 5, 12, 12, which is H, E, L, L (64 is added to codes below
    // 32), and 3e0820 into 15, 32, 32, 32, which is O and three blanks. The blanks at the end are
    // dropped on reading.
    QTest::newRow("12") << 12 << hex("20530c3e0820820820820820820820820820820820820820")
                        << QStringList { "message" } << QVariantMap { { "message", "HELLO" } };
    // Bytes beyond a read's fields are a newer revision's and are ignored.
    QTest::newRow("12 one byte more")
        << 12 << hex("20530c3e0820820820820820820820820820820820820820 41")
        << QStringList { "message" } << QVariantMap { { "message", "HELLO" } };

    const QStringList identity { "tag", "descriptor", "date" };
    // Six bytes of tag and twelve of descriptor, packed as in command 12. 514b71 gives 20, 20, 45,
    // 49, which is "TT-1", and c31820 gives "01" and two blanks.
    const QByteArray tagAndDescriptor = hex("514b71c31820 20f52030f3d0820820820820");
    // The date is day, month and year less 1900: 0f 06 72 is 15, 6 and 114, so 15 June 2014.
    QTest::newRow("13") << 13 << tagAndDescriptor + hex("0f0672") << identity
                        << QVariantMap { { "tag", "TT-101" }, { "descriptor", "HOT LOOP" },
                                         { "date", QDate(2014, 6, 15) } };
    // A year byte of 0 is a real year, 1900, and must not be taken as a missing date.
    QTest::newRow("13 year byte 0") << 13 << tagAndDescriptor + hex("010100") << identity
                                    << QVariantMap { { "tag", "TT-101" },
                                                     { "descriptor", "HOT LOOP" },
                                                     { "date", QDate(1900, 1, 1) } };
    // 1f 02 is 31 February. The read still succeeds: the key is stored with an invalid QDate, and
    // the tag and descriptor are kept. A bad date is thus unlike a short answer, which stores
    // nothing.
    QTest::newRow("13 no calendar date") << 13 << tagAndDescriptor + hex("1f0272") << identity
                                         << QVariantMap { { "tag", "TT-101" },
                                                          { "descriptor", "HOT LOOP" },
                                                          { "date", QDate() } };

    // The sensor number is three bytes, high byte first, held as an unsigned value. The upper
    // limit comes before the lower one: 43480000 is 200.0 and c2480000 is -50.0.
    QTest::newRow("14") << 14 << hex("010203 20 43480000 c2480000 3f800000")
                        << QStringList { "sensor_number", "sensor_unit_code", "sensor_range_max",
                                         "sensor_range_min", "sensor_minimum_range" }
                        << QVariantMap { { "sensor_number", 0x010203u }, { "sensor_unit_code", 32 },
                                         { "sensor_range_max", 200.0f },
                                         { "sensor_range_min", -50.0f },
                                         { "sensor_minimum_range", 1.0f } };

    // 17 bytes: three codes, three floats and two codes. As in command 14, the maximum goes before
    // the minimum, and swapping the two would still give plausible values, so the row uses
    // different ones, 100.0 and 0.0.
    QTest::newRow("15") << 15 << hex("00 01 0c 42c80000 00000000 3f000000 00 fa")
                        << QStringList { "PV_alarm_selection_code", "conversion_function",
                                         "range_unit_code", "range_max", "range_min",
                                         "damping_time", "write_protection", "distributor_label" }
                        << QVariantMap { { "PV_alarm_selection_code", 0 },
                                         { "conversion_function", 1 },
                                         { "range_unit_code", 12 }, { "range_max", 100.0f },
                                         { "range_min", 0.0f }, { "damping_time", 0.5f },
                                         { "write_protection", 0 }, { "distributor_label", 250 } };

    QTest::newRow("16") << 16 << hex("123456") << QStringList { "final_assembly_number" }
                        << QVariantMap { { "final_assembly_number", 0x123456u } };

    // The long tag is 32 plain bytes, not packed text. A zero byte ends it, so "ABC" comes back
    // three characters long.
    QTest::newRow("20 zero padded") << 20 << hex("414243").leftJustified(32, '\0')
                                    << QStringList { "long_tag" }
                                    << QVariantMap { { "long_tag", "ABC" } };
    // The 33rd byte, "D", lies outside the field and must not reach the text.
    QTest::newRow("20 one byte more") << 20 << hex("414243").leftJustified(32, ' ') + "D"
                                      << QStringList { "long_tag" }
                                      << QVariantMap { { "long_tag",
                                                         QStringLiteral("ABC").leftJustified(32) } };
    // Blanks are part of the long tag and stay, so the text is 32 characters long. Packed fields
    // differ here, as their trailing blanks are dropped.
    QTest::newRow("20 blank padded") << 20 << hex("414243").leftJustified(32, ' ')
                                     << QStringList { "long_tag" }
                                     << QVariantMap { { "long_tag",
                                                        QStringLiteral("ABC").leftJustified(32) } };

    QTest::newRow("50") << 50 << hex("00 01 02 03")
                        << QStringList { "PV_dev_variable_code", "SV_dev_variable_code",
                                         "TV_dev_variable_code", "QV_dev_variable_code" }
                        << QVariantMap { { "PV_dev_variable_code", 0 },
                                         { "SV_dev_variable_code", 1 },
                                         { "TV_dev_variable_code", 2 },
                                         { "QV_dev_variable_code", 3 } };
}

void tst_DeviceCodec::readAnswer()
{
    QFETCH(int, command);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, watched);
    QFETCH(QVariantMap, expected);

    QVERIFY(m_device->storeReadAnswer(command, answer));
    verifyKeys(m_device, watched, expected);
}

void tst_DeviceCodec::readOfPollingAddressSetsAddress()
{
    QVERIFY(m_device->storeReadAnswer(7, hex("05 01")));
    verifyKeys(m_device, { "polling_address", "current_loop_mode" },
               { { "polling_address", 5 }, { "current_loop_mode", 1 } });
    // The address the device is reached at is kept apart from the "polling_address" key, so a read
    // of command 7 has to update both.
    QCOMPARE(m_device->address(), 5);
}

// The name is put together from the template name given in init() and the tag just read, "General"
// and "TT-101". Nothing but the storing of the answer is needed to bring the rename about.
void tst_DeviceCodec::readOfTagRenamesDevice()
{
    QVERIFY(m_device->storeReadAnswer(13, hex("514b71c31820 20f52030f3d0820820820820 0f0672")));
    QCOMPARE(m_device->m_name, QStringLiteral("General_{TT-101}"));
}

void tst_DeviceCodec::commandsWithoutDecoding()
{
    // These commands have no layout in storeReadAnswer, which returns false and leaves the map
    // empty even though eight bytes came. Other tests here decode 48 through completeRead and 9
    // through completeWrite.
    for (int command : { 9, 21, 48, 99 }) {
        QVERIFY(!m_device->storeReadAnswer(command, hex("0102030405060708")));
        QVERIFY2(m_device->deviceInfo().isEmpty(), qPrintable(QString::number(command)));
    }
}

// The rows sit at or below the least length of a command's fields less one byte. Compare them with
// the "3 cut inside SV" row above: command 3 may be cut after its first variable, but not before
// that one is whole.
void tst_DeviceCodec::shortAnswerStoresNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("1 short float") << 1 << hex("20 4120");
    QTest::newRow("1 empty") << 1 << QByteArray();
    QTest::newRow("2 short") << 2 << hex("40900000 4248");
    QTest::newRow("3 empty") << 3 << QByteArray();
    // Four bytes hold the current in full, but command 3 needs PV as well, so the least answer is
    // 9 bytes. The next row has 8 of them.
    QTest::newRow("3 loop current only") << 3 << hex("40900000");
    QTest::newRow("3 cut inside PV") << 3 << hex("40900000 20 412000");
    const QByteArray tagAndDescriptor = hex("514b71c31820 20f52030f3d0820820820820");
    // 20 of 21 bytes: the tag and the descriptor are whole and only the year is lacking, yet
    // neither may be stored.
    QTest::newRow("13 date cut") << 13 << tagAndDescriptor + hex("0f06");
    // Ten bytes hold the whole tag and 4 of the 12 descriptor bytes.
    QTest::newRow("13 descriptor cut") << 13 << tagAndDescriptor.left(10);
    QTest::newRow("14 short") << 14 << hex("0102");
    QTest::newRow("15 of three bytes") << 15 << hex("00 01 20");
}

// A read whose answer lacks bytes of its fields fails, and not even the
// fields it holds are kept.
void tst_DeviceCodec::shortAnswerStoresNothing()
{
    QFETCH(int, command);
    QFETCH(QByteArray, answer);
    QVERIFY(!m_device->storeReadAnswer(command, answer));
    // An empty map proves that the length is checked before the first field is stored. Storing as
    // the bytes are read would leave a unit code or a tag behind.
    QVERIFY(m_device->deviceInfo().isEmpty());
    QCOMPARE(m_device->errorText(), QStringLiteral("The answer of command %1 is too short: %2 bytes.")
                                            .arg(command)
                                            .arg(answer.size()));
}

void tst_DeviceCodec::version5SkipsCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("skipped");

    for (int command : { 7, 8, 9, 20, 21 }) {
        // addRow formats the name printf-style, so the loop gives its rows distinct names, such as
        // "7 v5" and "7 v6". The pair shows that the limit lies between versions 5 and 6.
        QTest::addRow("%d v5", command) << command << 5 << false << true;
        QTest::addRow("%d v6", command) << command << 6 << false << false;
    }
    // Version 5 alone does not cause a skip: command 1 is still sent.
    QTest::newRow("1 v5") << 1 << 5 << false << false;
    // The device variables are read with the write of command 9.
    QTest::newRow("write 9 v5") << 9 << 5 << true << true;
    // The same write is let through for version 7, so it is the version and not the write that
    // decides.
    QTest::newRow("write 9 v7") << 9 << 7 << true << false;
}

// The port has no serial device, so a command that is sent fails to open
// it; a skipped one never gets that far.
void tst_DeviceCodec::version5SkipsCommands()
{
    QFETCH(int, command);
    QFETCH(int, version);
    QFETCH(bool, write);
    QFETCH(bool, skipped);

    m_device->setDeviceInfo(QStringLiteral("universal_cmd_version"), version);
    // Gives the write of command 9 a device variable to ask for; its slots are read from
    // slot_0_code onwards.
    m_device->setDeviceInfo(QStringLiteral("slot_0_code"), 0);
    const bool result = write ? m_device->writeDevice(command) : m_device->readDevice(command);
    const QStringList log = m_device->logMessages();
    const QString skipLine =
        QStringLiteral("Device command version is 5. Command #%1 not supported").arg(command);
    if (skipped) {
        // A skip counts as success. The caller can go through a list of commands without stopping
        // at one that the device does not have, and the log line is the only trace.
        QVERIFY(result);
        QCOMPARE(log, QStringList { skipLine });
    } else {
        QVERIFY(!result);
        QVERIFY(!log.contains(skipLine));
        // The failure to open the port is the proof that the command got past the version check.
        QVERIFY(log.first().startsWith(QLatin1String("error open port 'COM1'")));
    }
}

// ----------------------------------------------------------------- writes

void tst_DeviceCodec::writeRequest_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QByteArray>("request");
    // With compareEcho set, completeWrite accepts only an answer equal to the request data. With
    // countModify set, an accepted write raises "modify_count" by one. The two are independent: 38
    // has only the first, 45 only the second, and 40 has neither.
    QTest::addColumn<bool>("compareEcho");
    QTest::addColumn<bool>("countModify");

    QTest::newRow("6") << 6 << QVariantMap { { "polling_address", 5 }, { "current_loop_mode", 1 } }
                       << hex("05 01") << true << true;
    // 63 is 0x3f, the top of the range. The loop mode is given as the double 1.0 and still becomes
    // the byte 01, so the type a number has in the map does not matter.
    QTest::newRow("6 highest address") << 6 << QVariantMap { { "polling_address", 63 },
                                                             { "current_loop_mode", 1.0 } }
                                       << hex("3f 01") << true << true;
    // Code 250 marks an unused slot. It is left out and the slots after it move up, so codes 0,
    // 250, 1 are sent as 00 01.
    QTest::newRow("9 skips unused slots")
        << 9 << QVariantMap { { "slot_0_code", 0 }, { "slot_1_code", 250 }, { "slot_2_code", 1 } }
        << hex("00 01") << false << false;
    // An absent key ends the list, unlike code 250, which is passed over. Slot 2 is therefore not
    // sent, although it has a code.
    QTest::newRow("9 ends at first absent slot")
        << 9 << QVariantMap { { "slot_0_code", 3 }, { "slot_2_code", 1 } } << hex("03") << false
        << false;
    // Lower case is raised before packing, since six bits have no room for it; the bytes are those
    // that the read of command 12 turns into "HELLO".
    QTest::newRow("17") << 17 << QVariantMap { { "message", "hello" } }
                        << hex("20530c3e0820820820820820820820820820820820820820") << true << true;
    // 'A' has the code 1, so four of them are 000001 four times, or 04 10 41. Forty characters are
    // cut to 32, which fill the 24 bytes exactly.
    QTest::newRow("17 cut to 32") << 17 << QVariantMap { { "message", QString(40, 'A') } }
                                  << hex("041041041041041041041041041041041041041041041041")
                                  << true << true;
    // Sixteen blanks: a blank is 100000 in six bits, so four of them make 82 08 20. A descriptor
    // or tag that is absent from the map is sent as blanks and does not stop the write.
    const QByteArray blankDescriptor = hex("820820820820820820820820");
    // "ab" becomes "AB" and two blanks: 000001 000010 100000 100000 is 04 28 20.
    QTest::newRow("18") << 18 << QVariantMap { { "tag", "ab" }, { "date", QDate(2014, 6, 15) } }
                        << hex("042820820820") + blankDescriptor + hex("0f0672") << true << true;
    QTest::newRow("18 tag cut to 8")
        << 18 << QVariantMap { { "tag", "ABCDEFGHIJKL" }, { "date", QDate(2014, 6, 15) } }
        << hex("0420c41461c8") + blankDescriptor + hex("0f0672") << true << true;
    // A date may also be in the map as ISO text. It has to give the same three bytes as the QDate.
    QTest::newRow("18 date as loaded text")
        << 18 << QVariantMap { { "date", "2014-06-15" } }
        << hex("820820820820") + blankDescriptor + hex("0f0672") << true << true;
    QTest::newRow("18 the first date")
        << 18 << QVariantMap { { "date", QDate(1900, 1, 1) } }
        << hex("820820820820") + blankDescriptor + hex("010100") << true << true;
    // 2155 - 1900 is 255, or ff, the greatest year that one byte holds. dateIsRefused covers the
    // day after this one.
    QTest::newRow("18 the last date")
        << 18 << QVariantMap { { "date", QDate(2155, 12, 31) } }
        << hex("820820820820") + blankDescriptor + hex("1f0cff") << true << true;
    QTest::newRow("19") << 19 << QVariantMap { { "final_assembly_number", 0x123456u } }
                        << hex("123456") << true << true;
    // The long tag is sent as plain bytes: it is cut to 32, and its lower case stays.
    QTest::newRow("22 cut") << 22 << QVariantMap { { "long_tag", QString(40, 'x') } }
                            << QByteArray(32, 'x') << true << true;
    // A short tag is filled up with zero bytes, which is also what ends the text when command 20
    // is read.
    QTest::newRow("22 padded") << 22 << QVariantMap { { "long_tag", "abc" } }
                               << hex("616263").leftJustified(32, '\0') << true << true;
    // Unlike the list of five codes in the map, the request has room for four, so slot 4 is left
    // out.
    QTest::newRow("33 four slots at most")
        << 33 << QVariantMap { { "slot_0_code", 1 }, { "slot_1_code", 2 }, { "slot_2_code", 3 },
                               { "slot_3_code", 4 }, { "slot_4_code", 5 } }
        << hex("01020304") << false << false;
    QTest::newRow("34") << 34 << QVariantMap { { "damping_time", 0.5f } } << hex("3f000000") << true
                        << true;
    // A double and an int both go out as floats: 100.0 is 42c80000 and -50 is c2480000. The unit
    // goes first, then the maximum, then the minimum.
    QTest::newRow("35") << 35
                        << QVariantMap { { "range_unit_code", 12 }, { "range_max", 100.0 },
                                         { "range_min", -50 } }
                        << hex("0c 42c80000 c2480000") << true << true;
    // 300 is 0x012c, two bytes with the high one first. The write sets the count itself, so it
    // must not be counted as a change: that would put the map one ahead of the value just sent.
    QTest::newRow("38") << 38 << QVariantMap { { "modify_count", 300 } } << hex("012c") << true
                        << false;
    // The device may answer with another value than the one asked for, so no echo is demanded;
    // writeAnswer has 4.0 sent and 4.5 returned.
    QTest::newRow("40") << 40 << QVariantMap { { "fixed_current", 4.0f } } << hex("40800000")
                        << false << false;
    // No data is sent, and compareEcho then means that the answer has to be empty too.
    QTest::newRow("41") << 41 << QVariantMap() << QByteArray() << true << false;
    QTest::newRow("42") << 42 << QVariantMap() << QByteArray() << true << false;
    QTest::newRow("44") << 44 << QVariantMap { { "input_units", 7 } } << hex("07") << true << true;
    QTest::newRow("45") << 45 << QVariantMap { { "adjust_4mA", 4.0 } } << hex("40800000") << false
                        << true;
    QTest::newRow("46") << 46 << QVariantMap { { "adjust_20mA", 20.0f } } << hex("41a00000")
                        << false << true;
    QTest::newRow("47") << 47 << QVariantMap { { "conversion_function", 1 } } << hex("01") << true
                        << true;
    // 66051 is 0x010203, cut into three bytes with the high one first, as command 14 reads it.
    QTest::newRow("49") << 49 << QVariantMap { { "sensor_number", 66051 } } << hex("010203")
                        << true << true;
    QTest::newRow("51") << 51
                        << QVariantMap { { "PV_dev_variable_code", 0 },
                                         { "SV_dev_variable_code", 1 },
                                         { "TV_dev_variable_code", 2 },
                                         { "QV_dev_variable_code", 3 } }
                        << hex("00010203") << true << true;
    QTest::newRow("53") << 53
                        << QVariantMap { { "dev_variable_code", 1 },
                                         { "dev_variable_limits_unit_code", 32 } }
                        << hex("0120") << true << true;
    // Asks for data about variable 2 in the form of a write. Nothing is changed in the device, so
    // it is neither compared nor counted, like 9 and 33.
    QTest::newRow("54") << 54 << QVariantMap { { "dev_variable_code", 2 } } << hex("02") << false
                        << false;
    QTest::newRow("59") << 59 << QVariantMap { { "preambles_count", 7 } } << hex("07") << true
                        << true;
    QTest::newRow("129") << 129 << QVariantMap { { "write_protection", 1 } } << hex("01") << true
                         << true;
    QTest::newRow("36") << 36 << QVariantMap() << QByteArray() << true << true;
    QTest::newRow("43") << 43 << QVariantMap() << QByteArray() << true << true;
}

void tst_DeviceCodec::writeRequest()
{
    QFETCH(int, command);
    QFETCH(QVariantMap, parameters);
    QFETCH(QByteArray, request);
    QFETCH(bool, compareEcho);
    QFETCH(bool, countModify);

    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    const TestDevice::WriteRequest built = m_device->buildWriteRequest(command);
    // An empty refusal means that the request may be sent. It is checked first, so that a refused
    // request shows its reason and not just differing bytes.
    QCOMPARE(built.refusal, QString());
    // Compared as spaced hex, so that a failure prints bytes that can be read.
    QCOMPARE(built.data.toHex(' '), request.toHex(' '));
    QCOMPARE(built.compareEcho, compareEcho);
    QCOMPARE(built.countModify, countModify);
}

void tst_DeviceCodec::missingParameterReadsZero()
{
    const TestDevice::WriteRequest built = m_device->buildWriteRequest(35);
    // Nine zero bytes: a code and two floats. A missing number does not refuse the write.
    QCOMPARE(built.data, hex("00 00000000 00000000"));
    // Building the request also enters the missing keys in the map, so a call that looks like a
    // plain read of the parameters changes them.
    for (const char *key : { "range_unit_code", "range_max", "range_min" })
        QVERIFY2(m_device->hasDeviceInfoParam(QLatin1String(key)), key);
}

void tst_DeviceCodec::dateIsRefused_data()
{
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QString>("refusal");

    const QString missing = QStringLiteral("The date is missing or invalid: command 18 is not sent.");
    // The %1 stays open here and is filled in by the rows below with the date in day, month, year
    // order.
    const QString outside = QStringLiteral("The date %1 is outside the dates a device keeps "
                                           "(01.01.1900 to 31.12.2155): command 18 is not sent.");
    // An invalid QVariant stands for a key that is not set at all. The next row differs: its
    // variant is valid and holds an invalid QDate, so the key is set. Both must lead to the same
    // refusal.
    QTest::newRow("absent") << QVariant() << missing;
    QTest::newRow("invalid") << QVariant(QDate(2014, 2, 31)) << missing;
    QTest::newRow("no date text") << QVariant(QStringLiteral("tomorrow")) << missing;
    // 2156 - 1900 is 256, whose low byte is 0: sent unchecked, the date would reach the device as
    // 1 January 1900.
    QTest::newRow("the day after the last") << QVariant(QDate(2156, 1, 1)) << outside.arg("01.01.2156");
    QTest::newRow("in 2200") << QVariant(QDate(2200, 5, 6)) << outside.arg("06.05.2200");
    QTest::newRow("the largest date") << QVariant(QDate(9999, 12, 31)) << outside.arg("31.12.9999");
    QTest::newRow("a loaded text past the last")
            << QVariant(QStringLiteral("2160-01-02")) << outside.arg("02.01.2160");
    // 1899 would give -1, whose low byte ff stands for 2155.
    QTest::newRow("the day before the first") << QVariant(QDate(1899, 12, 31)) << outside.arg("31.12.1899");
}

// Command 18 is not sent with bytes made up for a date that is not there,
// nor with a year that its one byte cannot carry.
void tst_DeviceCodec::dateIsRefused()
{
    QFETCH(QVariant, date);
    QFETCH(QString, refusal);
    // Dates are named the Russian way, as the program runs.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([before = QLocale()] { QLocale::setDefault(before); });
    // This asks whether the variant holds anything, not whether the date is a real one, so only
    // the "absent" row leaves the key unset.
    if (date.isValid())
        m_device->setDeviceInfo(QStringLiteral("date"), date);
    QCOMPARE(m_device->buildWriteRequest(18).refusal, refusal);

    QSignalSpy errors(m_device, &Device::deviceError);
    QVERIFY(!m_device->writeDevice(18));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_device->errorText(), errors.at(0).at(0).toString());
    // The refusal is the only line in the log. An attempt to open the port would have added its
    // own error, so this shows that the request is turned down before the port is touched.
    QCOMPARE(m_device->logMessages(), QStringList { m_device->errorText() });
    QCOMPARE(m_device->m_state, int(ServerItem::StateFailed));
}

void tst_DeviceCodec::pollingAddressOutOfRangeIsRefused_data()
{
    QTest::addColumn<int>("address");
    // The first value above the range; 63, the last one inside it, is sent by the "6 highest
    // address" row.
    QTest::newRow("64") << 64;
    // Its low byte is 44: the device would take another device's address.
    QTest::newRow("300") << 300;
    QTest::newRow("-1") << -1;
}

// Command 6 never sends the low byte of an address the line cannot carry.
void tst_DeviceCodec::pollingAddressOutOfRangeIsRefused()
{
    QFETCH(int, address);
    m_device->setDeviceInfo(QStringLiteral("polling_address"), address);
    const QString text = QStringLiteral("*** polling address %1 is out of range 0..63").arg(address);
    QCOMPARE(m_device->buildWriteRequest(6).refusal, text);

    QVERIFY(!m_device->writeDevice(6));
    // Besides the text and the log, a refused address leaves its mark in m_lastResult, which has
    // to be 4 after the call.
    QCOMPARE(m_device->m_lastResult, 4);
    QCOMPARE(m_device->errorText(), text);
    QCOMPARE(m_device->logMessages(), QStringList { text });
}

void tst_DeviceCodec::echo_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("modifyCount");

    // The count starts at 7, so an accepted write shows as 8 and a refused one as 7.
    const QVariantMap address { { "polling_address", 5 }, { "current_loop_mode", 1 },
                                { "modify_count", 7 } };
    QTest::newRow("6 echoed") << 6 << address << hex("0501") << true << 8;
    QTest::newRow("6 other loop mode") << 6 << address << hex("0500") << false << 7;
    // Here a byte too many is a mismatch, though a read ignores it: the echo must have the same
    // length as well as the same bytes.
    QTest::newRow("6 one byte more") << 6 << address << hex("050100") << false << 7;
    // The loop mode is absent and goes out as 0, which is why 0500 is a true echo. The count is
    // absent too and starts from zero, so the first change makes it 1.
    QTest::newRow("6 no count yet") << 6 << QVariantMap { { "polling_address", 5 } } << hex("0500")
                                    << true << 1;
    // The count stays at the 300 that was written.
    QTest::newRow("38 echoed") << 38 << QVariantMap { { "modify_count", 300 } } << hex("012c")
                               << true << 300;
    QTest::newRow("41 empty") << 41 << QVariantMap { { "modify_count", 3 } } << QByteArray() << true
                              << 3;
    // Any data is a mismatch when none was sent.
    QTest::newRow("42 with data") << 42 << QVariantMap { { "modify_count", 3 } } << hex("00")
                                  << false << 3;
    // The count goes on from 255 to 256; it is not held to one byte.
    QTest::newRow("43 empty") << 43 << QVariantMap { { "modify_count", 255 } } << QByteArray()
                              << true << 256;
    // The answer, 4.03125, differs from the 4.0 sent, yet the write is accepted and counted.
    QTest::newRow("45 no echo needed") << 45 << QVariantMap { { "adjust_4mA", 4.0 } }
                                       << hex("40810000") << true << 1;
}

void tst_DeviceCodec::echo()
{
    QFETCH(int, command);
    QFETCH(QVariantMap, parameters);
    QFETCH(QByteArray, answer);
    QFETCH(bool, accepted);
    QFETCH(int, modifyCount);

    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    // The request has to be built after the parameters are set and before the answer is handed in,
    // as its data is what the echo is compared with.
    const TestDevice::WriteRequest request = m_device->buildWriteRequest(command);
    QCOMPARE(m_device->completeWrite(command, request, answer), accepted);
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("modify_count")), QVariant(modifyCount));
}

void tst_DeviceCodec::echoMismatchIsReported()
{
    m_device->setDeviceInfo(QStringLiteral("damping_time"), 0.5);
    QSignalSpy errors(m_device, &Device::deviceError);
    const TestDevice::WriteRequest request = m_device->buildWriteRequest(34);
    // 0.5 was sent as 3f000000, and 3f800000 is 1.0.
    QVERIFY(!m_device->completeWrite(34, request, hex("3f800000")));
    const QString text = QStringLiteral("*** cmdData != response");
    QCOMPARE(m_device->errorText(), text);
    // One mismatch is reported once, with the same text in the signal, in errorText() and in the
    // log.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), text);
    QCOMPARE(m_device->logMessages(), QStringList { text });
    // The count key must not even be created: a write that the device did not confirm is no
    // change.
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("modify_count")));
}

void tst_DeviceCodec::writeAnswer_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QVariantMap>("expected");

    // The value in the answer replaces the one that was sent. "modify_count" is watched but not
    // expected, so it must stay absent.
    QTest::newRow("40") << 40 << QVariantMap { { "fixed_current", 4.0 } } << hex("40900000")
                        << QStringList { "fixed_current", "modify_count" }
                        << QVariantMap { { "fixed_current", 4.5f } };
    // 40810000 is 4 * (1 + 1/128), or 4.03125, a value that a float holds exactly, so it can be
    // compared without rounding.
    QTest::newRow("45") << 45 << QVariantMap { { "adjust_4mA", 4.0f } } << hex("40810000")
                        << QStringList { "adjust_4mA", "modify_count" }
                        << QVariantMap { { "adjust_4mA", 4.03125f }, { "modify_count", 1 } };
    // Two bytes are no float. The write still succeeds and is counted, and the key keeps the 20.0
    // that was sent.
    QTest::newRow("46 short answer") << 46 << QVariantMap { { "adjust_20mA", 20.0f } }
                                     << hex("41a0")
                                     << QStringList { "adjust_20mA", "modify_count" }
                                     << QVariantMap { { "adjust_20mA", 20.0f },
                                                      { "modify_count", 1 } };

    // The answer of command 9 is one status byte, then eight bytes a slot: code, class, unit, a
    // four-byte value and status. A slot's values are stored only when its code equals the one in
    // the map for that position.
    const QStringList slots9 { "extended_status",
                               "slot_0_class", "slot_0_unit_code", "slot_0_value", "slot_0_status",
                               "slot_1_class", "slot_1_unit_code", "slot_1_value", "slot_1_status",
                               "slot_2_class", "modify_count" };
    const QVariantMap codes9 { { "slot_0_code", 0 }, { "slot_1_code", 250 }, { "slot_2_code", 1 } };
    // Slot 0 holds variable 0 and matches; slot 1 holds variable 1, but the
    // code asked for at position 1 is 250; the time stamp ends the answer.
    QTest::newRow("9") << 9 << codes9
                       << hex("01 00 40 20 41200000 c0 01 41 27 40900000 80 00000000")
                       << slots9
                       << QVariantMap { { "extended_status", 1 }, { "slot_0_class", 64 },
                                        { "slot_0_unit_code", 32 }, { "slot_0_value", 10.0f },
                                        { "slot_0_status", 0xc0 } };
    // With codes 0 and 1 at positions 0 and 1, the second group is taken as well: 01 41 27
    // 40900000 80 is variable 1, class 65, unit 39, value 4.5 and status 0x80.
    QTest::newRow("9 second slot matches")
        << 9 << QVariantMap { { "slot_0_code", 0 }, { "slot_1_code", 1 } }
        << hex("00 00 40 20 41200000 c0 01 41 27 40900000 80 00000000") << slots9
        << QVariantMap { { "extended_status", 0 }, { "slot_0_class", 64 },
                         { "slot_0_unit_code", 32 }, { "slot_0_value", 10.0f },
                         { "slot_0_status", 0xc0 }, { "slot_1_class", 65 },
                         { "slot_1_unit_code", 39 }, { "slot_1_value", 4.5f },
                         { "slot_1_status", 0x80 } };

    // Four slots asked for; the time stamp and a byte of a newer revision
    // follow them.
    const QStringList fourSlots9 { "slot_0_value", "slot_1_value", "slot_2_value", "slot_3_value",
                                   "slot_3_status" };
    // 38 bytes: 1 + 4 * 8 for the slots, 4 for the time stamp and 1 more. Those last five bytes
    // must not disturb slot 3, which ends with its status c0.
    QTest::newRow("9 four slots, time stamp and one byte more")
        << 9
        << QVariantMap { { "slot_0_code", 0 }, { "slot_1_code", 1 }, { "slot_2_code", 2 },
                         { "slot_3_code", 3 } }
        << hex("00 00 40 20 3f800000 00 01 40 20 40000000 00 02 40 20 40400000 00"
               " 03 40 20 40800000 c0 00000000 ff")
        << fourSlots9
        << QVariantMap { { "slot_0_value", 1.0f }, { "slot_1_value", 2.0f },
                         { "slot_2_value", 3.0f }, { "slot_3_value", 4.0f },
                         { "slot_3_status", 0xc0 } };
    // 11 bytes are the status byte, one whole slot and two bytes of the next. The whole slot is
    // kept and the write succeeds; the class 41 of the cut one is not stored.
    QTest::newRow("9 cut inside the second slot")
        << 9 << QVariantMap { { "slot_0_code", 0 }, { "slot_1_code", 1 } }
        << hex("00 00 40 20 41200000 c0 01 41") << QStringList { "slot_0_value", "slot_1_class" }
        << QVariantMap { { "slot_0_value", 10.0f } };

    // Command 33 has no leading status byte, and its slots are six bytes: code, unit and value.
    const QStringList slots33 { "slot_0_unit_code", "slot_0_value", "slot_1_unit_code",
                                "slot_1_value", "slot_2_unit_code", "modify_count" };
    // Position 1 asked for variable 5 but the answer holds variable 1 there, so its value is not
    // taken for slot 1.
    QTest::newRow("33") << 33 << QVariantMap { { "slot_0_code", 0 }, { "slot_1_code", 5 } }
                        << hex("00 20 41200000 01 27 40900000") << slots33
                        << QVariantMap { { "slot_0_unit_code", 32 }, { "slot_0_value", 10.0f } };
    const QVariantMap threeSlots33 { { "slot_0_code", 0 }, { "slot_1_code", 1 }, { "slot_2_code", 2 } };
    // 19 bytes are 3 * 6 + 1; the odd byte must not be read as the code of a fourth slot.
    QTest::newRow("33 three slots and one byte more")
        << 33 << threeSlots33 << hex("00 20 3f800000 01 20 40000000 02 20 40400000 ff") << slots33
        << QVariantMap { { "slot_0_unit_code", 32 }, { "slot_0_value", 1.0f },
                         { "slot_1_unit_code", 32 }, { "slot_1_value", 2.0f },
                         { "slot_2_unit_code", 32 } };
    // Ten bytes: one whole slot and four bytes of the second, which is dropped although its code
    // matches.
    QTest::newRow("33 cut inside the second slot")
        << 33 << QVariantMap { { "slot_0_code", 0 }, { "slot_1_code", 1 } }
        << hex("00 20 41200000 01 27 4090") << slots33
        << QVariantMap { { "slot_0_unit_code", 32 }, { "slot_0_value", 10.0f } };

    const QStringList info54 { "dev_variable_sensor", "dev_variable_limits_unit_code",
                               "dev_variable_usl", "dev_variable_lsl",
                               "dev_variable_damping_value", "dev_variable_span",
                               "dev_variable_class", "dev_variable_family", "modify_count" };
    // 23 bytes: the code, three bytes of sensor number, the unit, four floats, the class and the
    // family. The code at the front is compared with the one asked for.
    const QByteArray answer54 = hex("02 000102 20 43480000 c2480000 3f000000 3f800000 40 04");
    QTest::newRow("54") << 54 << QVariantMap { { "dev_variable_code", 2 } } << answer54 << info54
                        << QVariantMap { { "dev_variable_sensor", 0x102u },
                                         { "dev_variable_limits_unit_code", 32 },
                                         { "dev_variable_usl", 200.0f },
                                         { "dev_variable_lsl", -50.0f },
                                         { "dev_variable_damping_value", 0.5f },
                                         { "dev_variable_span", 1.0f },
                                         { "dev_variable_class", 64 },
                                         { "dev_variable_family", 4 } };
    // The answer is about variable 2 while 3 was asked for. The write succeeds, but none of the
    // values are stored, as they would pass for those of variable 3.
    QTest::newRow("54 other variable") << 54 << QVariantMap { { "dev_variable_code", 3 } }
                                       << answer54 << info54 << QVariantMap();
}

void tst_DeviceCodec::writeAnswer()
{
    QFETCH(int, command);
    QFETCH(QVariantMap, parameters);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, watched);
    QFETCH(QVariantMap, expected);

    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (watched.contains(it.key()) && !expected.contains(it.key()))
            m_device->removeDeviceInfo(it.key());
    }
    const TestDevice::WriteRequest request = m_device->buildWriteRequest(command);
    QVERIFY(m_device->completeWrite(command, request, answer));
    verifyKeys(m_device, watched, expected);
}

void tst_DeviceCodec::shortWriteAnswerStoresNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QByteArray>("answer");

    const QVariantMap codes { { "slot_0_code", 0 }, { "slot_1_code", 1 } };
    // A status byte and one slot take 9 bytes, and there are 5. One slot short is an error only
    // when no slot is whole; the "9 cut inside the second slot" row above succeeds.
    QTest::newRow("9 too short for a slot") << 9 << codes << hex("02 00 40 20 41");
    QTest::newRow("9 extended status only") << 9 << codes << hex("02");
    QTest::newRow("33 empty") << 33 << codes << QByteArray();
    // 22 of 23 bytes: only the family is lacking, and still nothing is kept.
    QTest::newRow("54 without the family") << 54 << QVariantMap { { "dev_variable_code", 2 } }
                                           << hex("02 000102 20 43480000 c2480000 3f000000 3f800000 40");
}

// The device variables are read through a write: an answer short of their
// fields fails it, stores none of them and counts no change.
void tst_DeviceCodec::shortWriteAnswerStoresNothing()
{
    QFETCH(int, command);
    QFETCH(QVariantMap, parameters);
    QFETCH(QByteArray, answer);

    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    const TestDevice::WriteRequest request = m_device->buildWriteRequest(command);
    QVERIFY(!m_device->completeWrite(command, request, answer));
    // The map must be just what was put in: no slot value, no extended status, no count. It also
    // shows that building the request adds no slot_2_code for the absent slot that ends the list,
    // whereas command 35 does enter its missing keys.
    QCOMPARE(m_device->deviceInfo(), parameters);
    QCOMPARE(m_device->errorText(), QStringLiteral("The answer of command %1 is too short: %2 bytes.")
                                            .arg(command)
                                            .arg(answer.size()));
}

void tst_DeviceCodec::tagWriteRenamesDevice()
{
    m_device->setDeviceInfo(QStringLiteral("tag"), QStringLiteral("PT-7"));
    // Without a date command 18 would be refused when it is built, and there would be no request
    // to complete.
    m_device->setDeviceInfo(QStringLiteral("date"), QDate(2020, 1, 1));
    const TestDevice::WriteRequest request = m_device->buildWriteRequest(18);
    // The name follows the tag even when the device refuses the write.
    QVERIFY(!m_device->completeWrite(18, request, QByteArray()));
    QCOMPARE(m_device->m_name, QStringLiteral("General_{PT-7}"));
}

// --------------------------------------------------------- additional status

void tst_DeviceCodec::additionalStatus_data()
{
    // The template decides how the first six bytes are shown: General prints them as plain hex,
    // while the other templates in these rows get lines for the ADC and EEPROM bytes. The bytes
    // after them give the standard lines for either kind.
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("General quiet") << "General" << hex("000000000000000000") << QStringList();
    QTest::newRow("General specific") << "General" << hex("800000000000000000")
                                      << QStringList { "--- Device specific status: 80 00 00 00 00 00" };
    // Byte 6 is 01 and gives the maintenance line; byte 8 is 02 and gives the memory line. The
    // first three bytes would be an error code, ADC flags and EEPROM flags for another template,
    // but here they only show up in the hex line.
    QTest::newRow("General ignores ADC") << "General" << hex("030a33000000010002")
                                         << QStringList { "--- Device specific status: 03 0A 33 00 00 00",
                                                          "--- Device requires maintenance.",
                                                          "--- Non-Volatile Memory Defect." };
    QTest::newRow("ADC error code") << "Brisa-1C" << hex("030000000000000000")
                                    << QStringList { "--- Device ADC error code: 3" };
    QTest::newRow("ADC overload") << "Brisa-1C" << hex("000a00000000000000")
                                  << QStringList { "--- The ADC is overloaded. Flags: 0x0a" };
    // 0x33 has four bits set, 0, 1, 4 and 5, and each of them gives a line of its own.
    QTest::newRow("EEPROM flags") << "Toron-C" << hex("000033000000000000")
                                  << QStringList { "--- Error of writing configuration to EEPROM.",
                                                   "--- Device configuration is restored (from the secondary page).",
                                                   "--- Error of writing the device HART_UID to the EEPROM",
                                                   "--- Factory device number is restored (from the sub-page)." };
    // 0xe9 has bits 0, 3, 5, 6 and 7 set, and none of them has a text. The next row uses the other
    // three bits, 0x16, so the two rows together cover the whole byte.
    QTest::newRow("status without text") << "Toron-C" << hex("0000000000000000e9")
                                         << QStringList();
    // Byte 6 is 03, two bits and the first two lines; byte 8 is 16, bits 1, 2 and 4 and the last
    // three lines.
    QTest::newRow("all standard") << "Toron-C" << hex("000000000000030016")
                                  << QStringList { "--- Device requires maintenance.",
                                                   "--- Device variable is in an Alarm state.",
                                                   "--- Non-Volatile Memory Defect.",
                                                   "--- Volatile Memory Defect.",
                                                   "--- Voltage Conditions Out of Range." };
    // The EEPROM byte, 04, adds no line here, while the error code and the ADC flags do.
    QTest::newRow("example") << "Quell" << hex("010204000000010002")
                             << QStringList { "--- Device ADC error code: 1",
                                              "--- The ADC is overloaded. Flags: 0x02",
                                              "--- Device requires maintenance.",
                                              "--- Non-Volatile Memory Defect." };
}

void tst_DeviceCodec::additionalStatus()
{
    QFETCH(QString, templateName);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, lines);

    // The template has to be set before the text is composed, as it selects the lines.
    m_device->setDeviceTemplateName(templateName);
    QVERIFY(m_device->completeRead(48, answer));
    // The spy is attached after the read, so it counts only what checkAdditionalStatus sends.
    QSignalSpy status(m_device, &Device::deviceStatus);
    QVERIFY(m_device->checkAdditionalStatus(false, false));

    const QString text = lines.join(QLatin1Char('\n'));
    QCOMPARE(m_device->additionalStatusText(), text);
    // A quiet device leaves no empty heading in the log and sends no signal. The return is needed,
    // as there is no signal to look into below.
    if (lines.isEmpty()) {
        QVERIFY(m_device->logMessages().isEmpty());
        QCOMPARE(status.count(), 0);
        return;
    }
    QCOMPARE(m_device->logMessages(),
             QStringList { QStringLiteral("\n--- Additional status info:\n") + text });
    QCOMPARE(status.count(), 1);
    // The signal carries the text between line breaks and without the heading that the log line
    // has.
    QCOMPARE(status.at(0).at(0).toString(), QLatin1Char('\n') + text + QLatin1Char('\n'));
}

// A device gives as much additional status as it has: the bytes of a
// shorter answer replace theirs, the others keep what an earlier answer
// gave, and none is made up.
void tst_DeviceCodec::shortStatusAnswerKeepsEarlierBytes()
{
    const QStringList keys { "error_code", "ADC_flags", "EEPROM_flags", "device_specific_status",
                             "extended_status", "standart_status_0" };
    QVERIFY(m_device->completeRead(48, hex("0a0b")));
    // Two bytes give the first two keys only. The device specific status spans six bytes and is
    // not built from two.
    verifyKeys(m_device, keys, { { "error_code", 10 }, { "ADC_flags", 11 } });

    QVERIFY(m_device->completeRead(48, hex("010203040506070809")));
    QVERIFY(m_device->completeRead(48, hex("0a0b")));
    // The two new bytes replace the error code and the ADC flags, but device_specific_status still
    // begins with 01 02: it is stored as one field of six bytes, and the short answer does not
    // fill it.
    verifyKeys(m_device, keys,
               { { "error_code", 10 }, { "ADC_flags", 11 }, { "EEPROM_flags", 3 },
                 { "device_specific_status", hex("010203040506") }, { "extended_status", 7 },
                 { "standart_status_0", 9 } });
    // The stored answer is sent back as it came.
    QCOMPARE(m_device->buildWriteRequest(48).data, hex("0a0b"));
}

void tst_DeviceCodec::statusIsRepeatedUntilReplaced()
{
    QVERIFY(m_device->completeRead(48, hex("000000000000010000")));
    // With both arguments false the text is composed from the stored answer; with both true, as
    // below, the text of the last composition is used.
    QVERIFY(m_device->checkAdditionalStatus(false, false));
    const QString line = QStringLiteral("\n--- Additional status info:\n--- Device requires maintenance.");

    // Without "more status available" the last text is given again.
    QVERIFY(m_device->checkAdditionalStatus(true, true));
    // The same line twice: once composed, once repeated.
    QCOMPARE(m_device->logMessages(), QStringList({ line, line }));

    // A composition without lines ends the repetition.
    QVERIFY(m_device->completeRead(48, hex("000000000000000000")));
    QVERIFY(m_device->checkAdditionalStatus(false, false));
    QVERIFY(m_device->checkAdditionalStatus(true, true));
    // Still two lines: the empty composition wiped the text, so the later call had nothing to
    // repeat.
    QCOMPARE(m_device->logMessages().size(), 2);
}

void tst_DeviceCodec::differingWriteBackIsStored()
{
    m_device->setDeviceTemplateName(QStringLiteral("Toron-C"));
    QVERIFY(m_device->completeRead(48, hex("000000000000000000")));
    // The data of a write of command 48 is the answer last stored, here nine zero bytes.
    const TestDevice::WriteRequest request = m_device->buildWriteRequest(48);
    QCOMPARE(request.data, hex("000000000000000000"));
    // The answer differs from the request in its first byte, but this is no echo failure: the
    // device has sent its newer status.
    QVERIFY(m_device->completeWrite(48, request, hex("050000000000000000")));
    // The answer has taken the place of the stored one, so the next request carries it, and the
    // text below is composed from it, with 05 as the error code.
    QCOMPARE(m_device->buildWriteRequest(48).data, hex("050000000000000000"));
    QCOMPARE(m_device->additionalStatusText(), QStringLiteral("--- Device ADC error code: 5"));
    // Writing the status back does not change the configuration and is not counted.
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("modify_count")));
}

// Runs on a QCoreApplication, so these tests need no display. The include after it brings in the
// meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(tst_DeviceCodec)
#include "tst_devicecodec.moc"
