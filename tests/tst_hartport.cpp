/*
 * Checks HartPort by calling its setters, parser, packer and send functions directly and comparing
 * return values and members, with no device attached. The test functions build their own channel,
 * once per data row where there are rows, so no port state passes from one case to the next. The
 * shared input is one constant identity record, which the identity tests cut to different lengths
 * to reach the optional tail fields. Members are often preset to odd values first, so that a test
 * can tell "left alone" from "reset".
 */
#include "core/debugqt.h"
#include "hartcomm/hartport.h"

#include <QRegularExpression>
#include <QtTest>

// What the HART channel does without a line: its defaults, the identity
// record of command 0, packed ASCII and the requests it refuses to send.
class tst_HartPort : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: a slot ending in _data fills the rows, and the slot
    // without the suffix then runs once per row. Rename such a pair together, or the QFETCH calls
    // find no data.
    void initTestCase();
    void defaults();
    void timeoutSetters_data();
    void timeoutSetters();
    void closeOfNewChannelStartsNothing();
    void pollingAddressAbove63IsRefused_data();
    void pollingAddressAbove63IsRefused();
    void identity_data();
    void identity();
    void identityKeepsOtherKeys();
    void identityTooShort();
    void minimumPreambles_data();
    void minimumPreambles();
    void pack_data();
    void pack();
    void unpack_data();
    void unpack();
    void logString();
};

namespace {

// fromHex skips characters that are not hex digits, so blanks may group the bytes in a literal.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Identity record: byte 0 254, manufacturer c5, type 12, minimum preambles
// 8, revisions 5 1 2, hardware 0x0b, flags 0x01, device ID 01 02 03, then
// the HART 6/7 tail: preambles 6, 4 variables, modify count 0x0102, extended
// status 0x05, vendor 00 c5.
const QByteArray fullIdentity = QByteArray::fromHex("fec51208 0501020b 01 010203 06 04 0102 05 00c5 aa");

} // namespace

void tst_HartPort::initTestCase()
{
    // Qt Test runs initTestCase before the other slots, so this call is made before the first
    // HartPort exists.
    DebugQt::instance(DebugQt::LayoutFlags);
}

void tst_HartPort::defaults()
{
    HartPort port;
    QVERIFY(!port.isOpen());
    QCOMPARE(port.requestTimeout(), 200);
    QCOMPARE(port.responseTimeout(), 370);
    QCOMPARE(port.byteTimeout(), 50);
    QCOMPARE(port.m_preambles, 5);
    QCOMPARE(port.m_longPreambles, 10);
    QVERIFY(!port.m_bFindStartOfMessage);
    QCOMPARE(port.m_error, 0);

    HartPort named(nullptr, "/dev/ttyS9");
    QCOMPARE(named.m_serialName, QString("/dev/ttyS9"));

    // Text that is not a number ends up as 0; the earlier 200 is not kept.
    port.setProperty("request_timeout", "soon");
    QCOMPARE(port.requestTimeout(), 0);
}

void tst_HartPort::timeoutSetters_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("response");
    QTest::addColumn<int>("byte");
    // Values below 1 are ignored and leave the defaults 370 and 50 in force; 1 is the smallest
    // value accepted.
    QTest::newRow("zero") << 0 << 370 << 50;
    QTest::newRow("negative") << -5 << 370 << 50;
    QTest::newRow("one") << 1 << 1 << 1;
    QTest::newRow("1000") << 1000 << 1000 << 1000;
}

void tst_HartPort::timeoutSetters()
{
    QFETCH(int, value);
    QFETCH(int, response);
    QFETCH(int, byte);
    HartPort port;
    port.setResponseTimeout(value);
    port.setByteTimeout(value);
    QCOMPARE(port.responseTimeout(), response);
    QCOMPARE(port.byteTimeout(), byte);
}

void tst_HartPort::closeOfNewChannelStartsNothing()
{
    HartPort port;
    // 99 is a marker: if close() reset the error or reported a new one on a channel that was not
    // opened, the marker would be gone.
    port.m_error = 99;
    port.close();
    QVERIFY(!port.m_thread.isRunning());
    QCOMPARE(port.m_error, 99);
}

void tst_HartPort::pollingAddressAbove63IsRefused_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("zeroCommand");
    QTest::newRow("64, command 0") << 64 << true;
    // The rows include values that would look valid if they were cut down instead of checked: 0x45
    // masked to six bits is 5, and 300 cut to one byte is 44.
    QTest::newRow("0x45, command 0") << 0x45 << true;
    QTest::newRow("255, command 1") << 255 << false;
    QTest::newRow("300, command 0") << 300 << true;
    QTest::newRow("-1, command 1") << -1 << false;
}

void tst_HartPort::pollingAddressAbove63IsRefused()
{
    QFETCH(int, address);
    QFETCH(bool, zeroCommand);

    HartPort port;
    port.setSerialName("/dev/null");
    // Leftovers of an earlier exchange. A refusal must clear the log and status texts, yet leave
    // the caller's reply buffer as it was.
    port.m_txLog = "old TX";
    port.m_statusText = QStringList { "old" };
    QByteArray reply = "kept";
    const bool sent = zeroCommand ? port.sendZeroCommand(address, reply, true)
                                  : port.sendCommand(address, 1, QByteArray(), reply, true);
    QVERIFY(!sent);
    QCOMPARE(port.m_error, int(HartPort::AddressError));
    QCOMPARE(port.m_errorString,
             QString("*** polling address %1 is out of range 0..63").arg(address));
    QCOMPARE(reply, QByteArray("kept"));
    QVERIFY(port.m_txLog.isEmpty());
    QVERIFY(port.m_statusText.isEmpty());
    // An empty request and an idle thread show that the refusal comes before a frame is built or
    // the worker is started.
    QVERIFY(port.m_request.isEmpty());
    QVERIFY(!port.m_thread.isRunning());
}

void tst_HartPort::identity_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVariantMap>("expected");

    QVariantMap common {
        { "manufacturer_code", 197 },
        { "device_type_code", 18 },
        { "min_preambles_count", 8 },
        { "expanded_device_type", hex("c512") },
        { "universal_cmd_version", 5 },
        { "specific_cmd_version", 1 },
        { "software_version", 2 },
        { "hardware_version", 11 },
        { "device_flags", 1 },
        { "deviceID", hex("010203") },
        { "address", hex("0512010203") },
    };

    QVariantMap hart5 = common;
    // Twelve bytes end before the tail, so preambles_count is the count the channel itself will
    // use, and the variable, modify and status keys are not set at all.
    hart5.insert("preambles_count", 8);
    hart5.insert("vendorID", hex("0000"));
    QTest::newRow("12 bytes") << fullIdentity.left(12) << hart5;

    QVariantMap thirteen = common;
    thirteen.insert("preambles_count", 6);
    // From the thirteenth byte on, all tail keys appear, and those whose bytes are absent read as
    // 0.
    thirteen.insert("dev_variables_count", 0);
    thirteen.insert("modify_count", 0);
    thirteen.insert("extended_status", 0);
    thirteen.insert("vendorID", hex("0000"));
    QTest::newRow("13 bytes") << fullIdentity.left(13) << thirteen;

    QVariantMap fifteen = thirteen;
    fifteen.insert("dev_variables_count", 4);
    // Only the high byte of the modify count, 0x01, is within 15 bytes; the low byte counts as 0,
    // giving 256.
    fifteen.insert("modify_count", 256);
    QTest::newRow("15 bytes") << fullIdentity.left(15) << fifteen;

    QVariantMap full = fifteen;
    full.insert("modify_count", 0x0102);
    full.insert("extended_status", 5);
    full.insert("vendorID", hex("00c5"));
    QTest::newRow("19 bytes") << fullIdentity.left(19) << full;
    // The twentieth byte, aa, lies past the known fields and must change nothing.
    QTest::newRow("20 bytes") << fullIdentity << full;
}

void tst_HartPort::identity()
{
    QFETCH(QByteArray, data);
    QFETCH(QVariantMap, expected);

    HartPort port;
    QVariantMap map;
    QVERIFY(port.parseCommandZeroResponse(data, map));
    // Comparing the key lists first also catches extra keys, which the loop over the expected ones
    // would miss.
    QCOMPARE(map.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(map.value(it.key()), it.value());
    // The channel follows the minimum in byte 3, even where the tail gives a preambles_count of 6.
    QCOMPARE(port.m_preambles, 8);
}

void tst_HartPort::identityKeepsOtherKeys()
{
    HartPort port;
    // The parser adds to the caller's map without clearing it, so with a short record an older
    // modify_count of 77 survives.
    QVariantMap map { { "tag", "TT-1" }, { "modify_count", 77 } };
    QVERIFY(port.parseCommandZeroResponse(fullIdentity.left(12), map));
    QCOMPARE(map.value("tag"), QVariant("TT-1"));
    QCOMPARE(map.value("modify_count"), QVariant(77));
    QVERIFY(!map.contains("dev_variables_count"));
}

void tst_HartPort::identityTooShort()
{
    HartPort port;
    QVariantMap map { { "tag", "TT-1" } };
    const QVariantMap before = map;
    // Eleven bytes are one short of the smallest record. The failure must leave both the map and
    // the preamble count of 5 untouched.
    QVERIFY(!port.parseCommandZeroResponse(fullIdentity.left(11), map));
    QCOMPARE(port.m_error, -2);
    QCOMPARE(port.m_errorString, QString("Invalid response length of command ZERO."));
    QCOMPARE(map, before);
    QCOMPARE(port.m_preambles, 5);
}

void tst_HartPort::minimumPreambles_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("preambles");
    QTest::newRow("8 raises") << 8 << 8;
    QTest::newRow("4 keeps") << 4 << 5;
    QTest::newRow("0x90 keeps") << 0x90 << 5;
    QTest::newRow("20 raises") << 20 << 20;
    // The minimum can only raise the default of 5, and not beyond 20. The map still reports the
    // raw byte, so this row gives min_preambles_count 40 beside preambles_count 20.
    QTest::newRow("40 is held at 20") << 40 << 20;
    QTest::newRow("127 is held at 20") << 127 << 20;
}

void tst_HartPort::minimumPreambles()
{
    QFETCH(int, minimum);
    QFETCH(int, preambles);

    HartPort port;
    QByteArray data = fullIdentity.left(12);
    data[3] = char(minimum);
    QVariantMap map;
    QVERIFY(port.parseCommandZeroResponse(data, map));
    QCOMPARE(port.m_preambles, preambles);
    QCOMPARE(map.value("preambles_count").toInt(), preambles);
    QCOMPARE(map.value("min_preambles_count").toInt(), minimum);
}

void tst_HartPort::pack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("packed");
    // Each character gives its low six bits, joined high bit first: A B C D are 1 2 3 4, or 000001
    // 000010 000011 000100, which regroup as 04 20 c4.
    QTest::newRow("ABCD") << "ABCD" << hex("0420c4");
    QTest::newRow("tag with blanks") << "TAG 1   " << hex("5011e0c60820");
    QTest::newRow("ABC") << "ABC" << hex("0420c0");
    QTest::newRow("trailing at signs") << "ABCD@@@@" << hex("0420c4000000");
    QTest::newRow("lower case folds") << "abcd" << hex("8628e4");
    // Thirty bits need four bytes; the unused low bits are 0, so E (000101) ends as 14.
    QTest::newRow("five characters") << "ABCDE" << hex("0420c414");
    // A character outside Latin-1 packs as code 0, not as its own low six bits, which would be
    // 0x16.
    QTest::newRow("beyond Latin-1") << QString(QChar(0x416)) + "A" << hex("0010");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("32 characters") << QString(32, 'A') << QByteArray::fromHex(QByteArray("041041").repeated(8));
    // 32 characters fill 24 bytes, the limit; longer text gives an empty result and is not
    // truncated.
    QTest::newRow("33 characters") << QString(33, 'A') << QByteArray();
}

void tst_HartPort::pack()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, packed);
    HartPort port;
    QCOMPARE(port.packAscii(text).toHex(' '), packed.toHex(' '));
}

void tst_HartPort::unpack_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<QString>("text");
    QTest::newRow("ABCD") << hex("0420c4") << "ABCD";
    QTest::newRow("trailing blanks cut") << hex("5011e0c60820") << "TAG 1";
    // The padding left by packing ABC is a full six-bit zero, which reads back as @, so three
    // characters do not survive the round trip.
    QTest::newRow("three bytes give four characters") << hex("0420c0") << "ABC@";
    // Zero bytes are dropped at the end only; the "beyond Latin-1" row keeps its leading 00 and
    // yields @A.
    QTest::newRow("zero bytes ignored") << hex("0420c4000000") << "ABCD";
    // Codes from 0x20 up stay as they are and lower ones gain 0x40, so a packed "a" (0x21) returns
    // as an exclamation mark.
    QTest::newRow("lower case") << hex("8628e4") << "!\"#$";
    // Only whole six-bit codes count: 04 holds 000001 and two spare bits, hence a single A.
    QTest::newRow("one byte") << hex("04") << "A";
    QTest::newRow("two bytes") << hex("0420") << "AB";
    QTest::newRow("all zero") << hex("000000") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("beyond Latin-1") << hex("0010") << "@A";
    QTest::newRow("24 bytes") << QByteArray::fromHex(QByteArray("041041").repeated(8)) << QString(32, 'A');
    QTest::newRow("25 bytes") << QByteArray(25, char(0x41)) << "";
}

void tst_HartPort::unpack()
{
    QFETCH(QByteArray, packed);
    QFETCH(QString, text);
    HartPort port;
    QCOMPARE(port.unpackAscii(packed), text);
}

void tst_HartPort::logString()
{
    HartPort port;
    port.m_request = hex("ff0280000082");
    port.m_response = hex("ff06");
    port.m_txMs = 60;
    port.m_rxMs = 7;
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
    const QString tx = port.buildLogString("TX");
    QVERIFY(time.match(tx).hasMatch());
    // The time stamp with its blank takes 13 characters, and cutting it off makes the rest
    // comparable.
    QCOMPARE(tx.mid(13), QString("TX (60 ms): ff 02 80 00 00 82"));
    // The tag is matched by case: only "TX" selects the request and m_txMs here, while "tx" gets
    // the response and m_rxMs.
    QCOMPARE(port.buildLogString("tx").mid(13), QString("tx (7 ms): ff 06"));
}

// The guiless main needs no display. The moc include after it is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_HartPort)
#include "tst_hartport.moc"
