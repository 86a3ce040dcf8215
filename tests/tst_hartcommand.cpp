/*
 * Checks HartCommand on byte arrays alone, with no device or serial port involved. Small helpers
 * turn readable hex text into bytes and wrap a body into a frame with a correct checksum, so rows
 * that concern addresses or status bytes need not carry a checksum worked out by hand. Requests
 * are compared byte for byte with expected frames, while replies first go through fromByteArray
 * and are then handed to checkAnswer or checkStatus. The test functions share no data: each builds
 * its own HartCommand objects. A closing stress test sends random and damaged buffers through the
 * same chain and rebuilds what was parsed to compare it with the input.
 */
#include "core/debugqt.h"
#include "hartcomm/hartcommand.h"

#include <QRandomGenerator>
#include <QtTest>

// HART frames: building requests, parsing replies byte by byte, checking a
// reply against its request and decoding the status bytes.
class tst_HartCommand : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests in the order of declaration, with initTestCase
    // before the others. A slot whose name ends in _data isn't a test itself: it fills the table
    // for the slot it is named after, so the two names must stay in step.
    void initTestCase();
    void buildFrame_data();
    void buildFrame();
    void longByteCount();
    void addressParts();
    void parse_data();
    void parse();
    void checkAnswer_data();
    void checkAnswer();
    void checkStatus_data();
    void checkStatus();
    void parserSurvivesNoise();
};

namespace {

// QByteArray::fromHex skips characters that aren't hex digits, so the spaces in the literals only
// group bytes: "0680 01 00" gives the four bytes 06 80 01 00.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// XOR over the given bytes, which must start at the delimiter and leave the preambles out. For 02
// 80 00 00 the result is 82. Once that byte is appended, the XOR of the whole is 0, which
// parserSurvivesNoise relies on.
quint8 xorOf(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (const char b : bytes)
        sum ^= quint8(b);
    return sum;
}

// A reply frame from its delimiter on: preambles are prepended, the checksum
// appended.
QByteArray frame(int preambles, const QByteArray &body)
{
    // The body is taken as it stands: its byte count isn't computed here, so the caller must make
    // it agree with the bytes that follow. For the body 06 82 00 00 the checksum is 06 ^ 82 = 84.
    return QByteArray(preambles, '\xff') + body + char(xorOf(body));
}

// A reply with a one-byte address, 80, which is poll address 0 with the primary master bit set.
// The byte count covers status and data together: command 3 with status 00 00 and data 01 gives 06
// 80 03 03 00 00 01 and the checksum 87.
QByteArray shortReply(quint8 command, const QByteArray &status, const QByteArray &data = {})
{
    QByteArray body = hex("0680");
    body += char(command);
    body += char(status.size() + data.size());
    return frame(5, body + status + data);
}

} // namespace

void tst_HartCommand::initTestCase()
{
    // The parser traces every byte; keep the test output readable.
    DebugQt::instance(DebugQt::LayoutFlags);
}

// The expected frames are written out in full rather than built with frame(), so the serializer is
// held against independent bytes: preambles, delimiter, address, command, byte count, data,
// checksum.
void tst_HartCommand::buildFrame_data()
{
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QByteArray>("expected");

    // A secondary master leaves the top bit of the first address byte clear, a primary one sets
    // it: the same poll address 0 goes out as 00 here and as 80 in the next row, and the checksum
    // changes with it from 02 to 82.
    QTest::newRow("poll 0, secondary") << 5 << hex("00") << 0 << QByteArray() << false
                                       << hex("ffffffffff0200000002");
    QTest::newRow("poll 0, primary") << 5 << hex("00") << 0 << QByteArray() << true
                                     << hex("ffffffffff0280000082");
    // A five-byte address switches the delimiter from 02 to 82. The master bit goes into the first
    // byte only: 26 | 80 = a6.
    QTest::newRow("long address") << 5 << hex("260b123456") << 3 << QByteArray() << true
                                  << hex("ffffffffff82a60b123456 03005c");
    // Just the low six bits of a poll address are kept: 45 becomes 05, and with the primary bit
    // 85.
    QTest::newRow("poll 0x45 loses bit 6") << 5 << hex("45") << 0 << QByteArray() << true
                                           << hex("ffffffffff0285000087");
    // An address of fewer than five bytes is sent as a short one made of its first byte, so 05 06
    // goes out as 85. A longer one, as in the seven-byte row below, keeps its first five bytes.
    QTest::newRow("2-byte address cut to one") << 5 << hex("0506") << 1 << QByteArray() << true
                                               << hex("ffffffffff0285010086");
    QTest::newRow("4-byte address cut to one") << 5 << hex("05060708") << 1 << QByteArray() << false
                                               << hex("ffffffffff0205010006");
    QTest::newRow("7-byte address cut to five")
            << 5 << hex("260b12345677aa") << 3 << QByteArray() << true
            << hex("ffffffffff82a60b12345603005c");
    // No address at all counts as poll address 0, and the master bit is still applied.
    QTest::newRow("empty address, primary") << 5 << QByteArray() << 0 << QByteArray() << true
                                            << hex("ffffffffff0280000082");
    QTest::newRow("empty address, secondary") << 5 << QByteArray() << 0 << QByteArray() << false
                                              << hex("ffffffffff0200000002");
    QTest::newRow("no preambles") << 0 << hex("00") << 0 << QByteArray() << true
                                  << hex("0280000082");
    // The byte count covers the data alone in a request, since a request has no status bytes: one
    // data byte gives 01. The checksum is 02 ^ 82 ^ 06 ^ 01 ^ 05 = 82, however many preambles
    // precede it.
    QTest::newRow("data, 10 preambles") << 10 << hex("02") << 6 << hex("05") << true
                                        << hex("ffffffffffffffffffff 0282060105 82");
}

void tst_HartCommand::buildFrame()
{
    QFETCH(int, preambles);
    QFETCH(QByteArray, address);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(bool, primary);
    QFETCH(QByteArray, expected);

    HartCommand request(nullptr, preambles, address, quint8(command), data, primary);
    // Comparing hex text rather than raw bytes makes a failure print the two frames in readable
    // form.
    QCOMPARE(request.ToByteArray().toHex(' '), expected.toHex(' '));
    // BuildByteArray returns the same frame with a zero where ToByteArray puts the checksum, so
    // the two are compared without their last byte and the zero is checked on its own.
    QCOMPARE(request.BuildByteArray().chopped(1), expected.chopped(1));
    QCOMPARE(request.BuildByteArray().back(), '\0');

    // The constructor that takes a quint8 poll address must give the same frame as the one that
    // takes a byte array, including the loss of bit 6 for 45.
    if (address.size() == 1) {
        HartCommand polled(nullptr, preambles, quint8(address.at(0)), quint8(command), data, primary);
        QCOMPARE(polled.ToByteArray(), expected);
    }
}

// Covers the sizes of a frame at both ends: a default-constructed command, and data longer than
// the one-byte count can express.
void tst_HartCommand::longByteCount()
{
    HartCommand reply;
    // A default-constructed command already serializes to a complete frame: five preambles,
    // command 0 to poll address 0 from a primary master.
    QCOMPARE(reply.ToByteArray(), hex("ffffffffff0280000082"));

    HartCommand request(nullptr, 5, quint8(1), quint8(17), QByteArray(256, 'x'), true);
    const QByteArray bytes = request.ToByteArray();
    // Five preambles, four bytes for delimiter, address, command and byte count, 256 data bytes
    // and the checksum make 266. The data isn't shortened to fit the count.
    QCOMPARE(bytes.size(), 5 + 4 + 256 + 1);
    // Index 8 is the byte count, after the preambles at 0 to 4, the delimiter at 5, the address at
    // 6 and the command at 7. It holds the low byte of 256, which is 0.
    QCOMPARE(bytes.at(8), '\0');
    QVERIFY(request.IsChecksumCorrect(quint8(bytes.back())));
    // Flipping the lowest bit guarantees a value that differs from the right checksum, whatever
    // that is.
    QVERIFY(!request.IsChecksumCorrect(quint8(bytes.back()) ^ 1));
}

// The parts exist only in a five-byte address: the first byte, the second, and the last three. A
// short address yields zeros and an empty device ID instead of pieces of the poll address.
void tst_HartCommand::addressParts()
{
    HartCommand shortAddress(nullptr, 5, quint8(3), quint8(0), QByteArray(), true);
    QCOMPARE(shortAddress.manufacturerID(), quint8(0));
    QCOMPARE(shortAddress.manufacturerDeviceTypeCode(), quint8(0));
    QVERIFY(shortAddress.deviceID().isEmpty());

    HartCommand longAddress(nullptr, 5, hex("260b123456"), 3, QByteArray(), true);
    // The ID is read from the address as it is sent, master bit included, so 26 comes back as a6
    // for a primary master.
    QCOMPARE(longAddress.manufacturerID(), quint8(0xa6));
    QCOMPARE(longAddress.manufacturerDeviceTypeCode(), quint8(0x0b));
    QCOMPARE(longAddress.deviceID(), hex("123456"));
}

// Rows of whole receive buffers. With findStart false, a buffer that begins with preambles must
// have its frame right behind them; with findStart true, or when other bytes come first, the
// parser searches on for a run of preambles followed by a reply delimiter.
void tst_HartCommand::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("findStart");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");

    // Byte count 07 stands for two status bytes and five data bytes, which the parser hands out
    // separately. Two preambles are enough here.
    const QByteArray command1 = hex("ffff0680010700000c41200000ed");
    QTest::newRow("command 1") << command1 << false << true << 2 << hex("80") << 1 << hex("0000")
                               << hex("0c41200000") << QString();
    // With byte count 0 there are no status bytes either, so status and data both stay empty and
    // the frame is still accepted.
    QTest::newRow("byte count 0") << hex("ffffffffff0680000086") << false << true << 5 << hex("80")
                                  << 0 << QByteArray() << QByteArray() << QString();
    QTest::newRow("bytes after the checksum")
            << hex("ffffffffff06800000861234ff") << false << true << 5 << hex("80") << 0
            << QByteArray() << QByteArray() << QString();
    QTest::newRow("leading noise") << hex("0012ffffffffff0680000086") << false << true << 5
                                   << hex("80") << 0 << QByteArray() << QByteArray() << QString();
    QTest::newRow("long frame") << hex("ffffffffff86a60b123456030200005a") << true << true << 5
                                << hex("a60b123456") << 3 << hex("0000") << QByteArray() << QString();
    // The first run of ff ends in 02, so the search goes on. Only the five preambles directly
    // before the accepted delimiter are counted, not the two skipped ones.
    QTest::newRow("short run skipped") << hex("ffff02ffffffffff0680000086") << true << true << 5
                                       << hex("80") << 0 << QByteArray() << QByteArray()
                                       << QString();
    // The leading 00 starts a search although findStart is false. The complete request is passed
    // over because 02 isn't a reply delimiter, and the two preambles of the reply behind it are
    // the ones counted.
    QTest::newRow("request delimiter skipped after noise")
            << hex("00ffffffffff0280000082ffff0680000086") << false << true << 2 << hex("80") << 0
            << QByteArray() << QByteArray() << QString();
    // Nine bytes is the shortest input that gets parsed. The "eight bytes" row below also contains
    // an entire frame, yet is refused for its length before anything in it is read.
    QTest::newRow("nine bytes") << hex("ffffff0680000086 00") << false << true << 3 << hex("80")
                                << 0 << QByteArray() << QByteArray() << QString();

    // The same request bytes give two different errors: without a search the delimiter itself is
    // reported, while a search, asked for or caused by noise, runs to the end of the buffer and
    // reports that no start was found.
    QTest::newRow("request delimiter") << hex("ffffffffff0280000082") << false << false << 5
                                       << QByteArray() << 0 << QByteArray() << QByteArray()
                                       << "*** Invalid delimiter: 02";
    QTest::newRow("request delimiter, find start")
            << hex("ffffffffff0280000082") << true << false << 5 << QByteArray() << 0
            << QByteArray() << QByteArray() << "*** Start of message not found!";
    QTest::newRow("request delimiter, noise")
            << hex("00ffffffffff0280000082") << false << false << 5 << QByteArray() << 0
            << QByteArray() << QByteArray() << "*** Start of message not found!";
    // After noise a single ff isn't taken as a preamble run, even with a valid reply behind it.
    QTest::newRow("one preamble") << hex("000000ff0680000086") << false << false << 1
                                  << QByteArray() << 0 << QByteArray() << QByteArray()
                                  << "*** Start of message not found!";
    QTest::newRow("cut after the byte count")
            << hex("ffffffffff06800005") << false << false << 5 << QByteArray() << 0
            << QByteArray() << QByteArray() << "*** Unexpected end of message!";
    QTest::newRow("eight bytes") << hex("ffff068000008600") << false << false << 0
                                 << QByteArray() << 0 << QByteArray() << QByteArray()
                                 << "*** Message too short to parse: 8 bytes";
    QTest::newRow("empty") << QByteArray() << false << false << 0 << QByteArray() << 0
                           << QByteArray() << QByteArray()
                           << "*** Message too short to parse: 0 bytes";
    // A count of 1 can't be right in a reply, since it is either 0 or includes both status bytes.
    // It is refused as soon as the count is known, not as a truncated message.
    QTest::newRow("byte count 1") << hex("ffffffffff068000010000") << false << false << 5
                                  << QByteArray() << 0 << QByteArray() << QByteArray()
                                  << "*** Invalid dataLength (=1)";
    // Only the last byte is altered, ed to ee. Address, command and status remain readable after
    // the failure, but the five data bytes are withheld.
    QByteArray badChecksum = command1;
    badChecksum.back() = char(0xee);
    QTest::newRow("bad checksum") << badChecksum << false << false << 2 << hex("80") << 1
                                  << hex("0000") << QByteArray() << "*** Checksum is wrong!";
}

void tst_HartCommand::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, findStart);
    QFETCH(bool, ok);
    QFETCH(int, preambles);
    QFETCH(QByteArray, address);
    QFETCH(int, command);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);

    HartCommand reply;
    QCOMPARE(reply.fromByteArray(bytes, findStart), ok);
    QCOMPARE(reply.errorText(), error);
    // An expected address marks rows where parsing got past the header; only for these are the
    // fields compared. It covers the failing "bad checksum" row too, which is why the condition
    // isn't ok.
    if (!address.isEmpty()) {
        QCOMPARE(reply.preamblesLenght(), preambles);
        QCOMPARE(reply.address(), address);
        QCOMPARE(int(reply.commandNumber()), command);
        QCOMPARE(reply.statusCode(), status);
        QCOMPARE(reply.commandData(), data);
    }
    // Reply delimiters follow the address length: 86 with five bytes, 06 with one.
    if (ok)
        QCOMPARE(reply.startDelimiter(), quint8(address.size() == 5 ? 0x86 : 0x06));
}

// The request side is sent as a primary master, so its first address byte carries 80. In the error
// texts the request's value comes first and the reply's second.
void tst_HartCommand::checkAnswer_data()
{
    QTest::addColumn<QByteArray>("requestAddress");
    QTest::addColumn<int>("requestCommand");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("short") << hex("00") << 0 << hex("ffffffffff0680000086") << true << QString();
    // A field device may set bit 6 of the first address byte as the burst flag: e6 is a6 | 40. The
    // comparison ignores that bit, but not the master bit, as the "master bit not echoed" row
    // shows with a6 against 26.
    QTest::newRow("burst bit, long") << hex("260b123456") << 3
                                     << frame(5, hex("86e60b1234560302 0000")) << true << QString();
    QTest::newRow("burst bit, short") << hex("00") << 0 << frame(5, hex("06c0 0000")) << true
                                      << QString();
    QTest::newRow("master bit not echoed")
            << hex("260b123456") << 3 << frame(5, hex("86260b1234560302 0000")) << false
            << "*** address check error: a60b123456 / 260b123456";
    QTest::newRow("other device") << hex("01") << 0 << frame(5, hex("0682 0000")) << false
                                  << "*** address check error: 81 / 82";
    // The delimiters must be of the same address form: 82 is answered by 86, and 02 by 06.
    QTest::newRow("long request, short reply")
            << hex("260b123456") << 3 << frame(5, hex("068003020000")) << false
            << "*** start delimiter check error:  82 / 06";
    QTest::newRow("short request, long reply")
            << hex("00") << 0 << frame(5, hex("86a60b123456 00 00")) << false
            << "*** start delimiter check error:  02 / 86";
    QTest::newRow("other command") << hex("00") << 0 << frame(5, hex("0680 01 00")) << false
                                   << "*** command number check error:  0 / 1";
    // Delimiter, address and command all differ here, and just the first mismatch is reported.
    // Changing the order of the checks would change this text.
    QTest::newRow("delimiter reported first")
            << hex("260b123456") << 3 << frame(5, hex("0680 01 00")) << false
            << "*** start delimiter check error:  82 / 06";
}

void tst_HartCommand::checkAnswer()
{
    QFETCH(QByteArray, requestAddress);
    QFETCH(int, requestCommand);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    HartCommand request(nullptr, 5, requestAddress, quint8(requestCommand), QByteArray(), true);
    HartCommand answer;
    // The reply has to parse before it is compared; otherwise a malformed row could pass for a
    // failed check. The outcome of the comparison is then stored in the request, so its errorText
    // is the one read.
    QVERIFY2(answer.fromByteArray(reply, false), qPrintable(answer.errorText()));
    QCOMPARE(request.checkAnswer(answer), ok);
    QCOMPARE(request.errorText(), error);
}

// The top bit of the first status byte decides how it is read: set, the byte holds communication
// error bits; clear, it is a response code whose meaning can depend on the command. The "error"
// column expects errorText, and "texts" expects statusText, which collects warnings and the flags
// of the second byte.
void tst_HartCommand::checkStatus_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("texts");

    const QString malfunction = "*** Field device malfunction";
    QTest::newRow("00 00") << 3 << hex("0000") << true << QString() << QStringList();
    QTest::newRow("no status bytes") << 3 << QByteArray() << true << QString() << QStringList();
    // The top bit alone already fails the check, even with no further bit to name, so the text
    // ends after the prefix.
    QTest::newRow("80 00") << 3 << hex("8000") << false << "Communication error: " << QStringList();
    // c8 is 80 + 40 + 08: 40 gives the parity text and 08 the checksum text.
    QTest::newRow("C8 00") << 3 << hex("c800") << false
                           << "Communication error: *** parity error*** checksum error"
                           << QStringList();
    // The seven lower bits yield five texts, so two of them add none. The second byte, 80, would
    // mean a malfunction after a response code, but it isn't decoded after a communication error
    // and the list stays empty.
    QTest::newRow("all communication bits")
            << 3 << hex("ff80") << false
            << "Communication error: *** parity error*** speed overflow error"
               "*** synchronization (frame) error*** checksum error"
               "*** receive buffer overflow error"
            << QStringList();
    QTest::newRow("05 00") << 3 << hex("0500") << false
                           << "Command error (error code 5): *** too few data bytes have been received"
                           << QStringList();
    // A warning passes: the result is true and its text goes to statusText. The prefix with the
    // code is still left in errorText, so a non-empty errorText doesn't by itself mean failure.
    // For command 3, two rows below, the same code 8 is an error.
    QTest::newRow("08 00 cmd 48") << 48 << hex("0800") << true
                                  << "Command error (error code 8): "
                                  << QStringList { "*** update in progress" };
    QTest::newRow("08 00 cmd 141") << 141 << hex("0800") << true
                                   << "Command error (error code 8): "
                                   << QStringList { "*** temperature is different from previous "
                                                    "value at this point" };
    QTest::newRow("08 00 cmd 3") << 3 << hex("0800") << false
                                 << "Command error (error code 8): "
                                    "*** incorrect input signal type selected"
                                 << QStringList();
    // The warning text comes before the device status texts in the list.
    QTest::newRow("0E 80 warning keeps malfunction")
            << 35 << hex("0e80") << true << "Command error (error code 14): "
            << QStringList { "*** the minimum range is too small - impaired accuracy", malfunction };
    // A command error doesn't suppress the second byte: the call fails, and flag 40 is still
    // reported.
    QTest::newRow("02 40 error keeps device status")
            << 3 << hex("0240") << false << "Command error (error code 2): *** wrong choice"
            << QStringList { "*** Configuration changed" };
    QTest::newRow("41 00") << 3 << hex("4100") << false
                           << "Command error (error code 65): *** unknown error code: 65 hex: 41"
                           << QStringList();
    QTest::newRow("01 00") << 3 << hex("0100") << false
                           << "Command error (error code 1): *** unknown error code: 1 hex: 01"
                           << QStringList();
    // c1 is 80 + 40 + 01. The texts are listed from the highest bit down, and flags alone don't
    // fail the check or fill errorText. The next row covers the other five bits: 3e is 20 + 10 +
    // 08 + 04 + 02.
    QTest::newRow("00 C1") << 3 << hex("00c1") << true << QString()
                           << QStringList { malfunction, "*** Configuration changed",
                                            "*** Primary variable out of limits" };
    QTest::newRow("00 3E") << 3 << hex("003e") << true << QString()
                           << QStringList { "*** Cold start", "*** More status available",
                                            "*** Analogue output fixed",
                                            "*** Analogue output out of limits",
                                            "*** Non-primary variable out of limits" };
    // Code 9 shows why the command number matters: commands 36 and 37 share a text, while 38 and
    // 40 each have their own.
    QTest::newRow("09 cmd 36") << 36 << hex("0900") << false
                               << "Command error (error code 9): "
                                  "*** PV value is greater of upper range limit"
                               << QStringList();
    QTest::newRow("09 cmd 37") << 37 << hex("0900") << false
                               << "Command error (error code 9): "
                                  "*** PV value is greater of upper range limit"
                               << QStringList();
    QTest::newRow("09 cmd 38") << 38 << hex("0900") << false
                               << "Command error (error code 9): "
                                  "*** mismatch counter configuration change"
                               << QStringList();
    QTest::newRow("09 cmd 40") << 40 << hex("0900") << false
                               << "Command error (error code 9): *** value set is too large"
                               << QStringList();
    QTest::newRow("10 cmd 35") << 35 << hex("0a00") << false
                               << "Command error (error code 10): "
                                  "*** the lower range limit less of minimum  allowable value"
                               << QStringList();
    QTest::newRow("11 cmd 45") << 45 << hex("0b00") << false
                               << "Command error (error code 11): "
                                  "*** current output off - device in multidrop mode"
                               << QStringList();
    // Code 12 has a general text for commands without a meaning of their own, unlike codes 11, 13
    // and 29, which fall back to the unknown-code text for command 253.
    QTest::newRow("12 cmd 99") << 99 << hex("0c00") << false
                               << "Command error (error code 12): *** unrecognized error 12"
                               << QStringList();
    QTest::newRow("12 cmd 192") << 192 << hex("0c00") << false
                                << "Command error (error code 12): "
                                   "*** saved factory settings are missing"
                                << QStringList();
    // The range commands keep their meaning of code 14; a code that means
    // something for other commands only is named by its number, and a
    // warning stays one.
    const QString configChanged = "*** Configuration changed";
    for (const int command : { 36, 37 }) {
        QTest::addRow("0E cmd %d", command)
                << command << hex("0e00") << true << "Command error (error code 14): "
                << QStringList { "*** the minimum range is too small - impaired accuracy" };
    }
    QTest::newRow("0E 40 cmd 253") << 253 << hex("0e40") << true << "Command error (error code 14): "
                                   << QStringList { "*** warning code: 14 hex: 0e", configChanged };
    QTest::newRow("0E cmd 3") << 3 << hex("0e00") << true << "Command error (error code 14): "
                              << QStringList { "*** warning code: 14 hex: 0e" };
    QTest::newRow("13 cmd 35") << 35 << hex("0d00") << false
                               << "Command error (error code 13): "
                                  "*** upper and lower conversion limits are out of permissible values"
                               << QStringList();
    QTest::newRow("13 cmd 253") << 253 << hex("0d00") << false
                                << "Command error (error code 13): *** unknown error code: 13 hex: 0d"
                                << QStringList();
    QTest::newRow("11 cmd 40") << 40 << hex("0b00") << false
                               << "Command error (error code 11): "
                                  "*** current output off - device in multidrop mode"
                               << QStringList();
    QTest::newRow("11 cmd 253") << 253 << hex("0b00") << false
                                << "Command error (error code 11): *** unknown error code: 11 hex: 0b"
                                << QStringList();
    QTest::newRow("29 cmd 35") << 35 << hex("1d00") << false
                               << "Command error (error code 29): *** invalid range" << QStringList();
    QTest::newRow("29 cmd 253") << 253 << hex("1d00") << false
                                << "Command error (error code 29): *** unknown error code: 29 hex: 1d"
                                << QStringList();
    QTest::newRow("64") << 3 << hex("4000") << false
                        << "Command error (error code 64): *** command not implemented"
                        << QStringList();
}

void tst_HartCommand::checkStatus()
{
    QFETCH(int, command);
    QFETCH(QByteArray, status);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QStringList, texts);

    HartCommand reply;
    // Without status bytes the data has to be empty too: a lone data byte would make the byte
    // count 1, which the parser refuses before checkStatus is reached.
    const QByteArray data = status.isEmpty() ? QByteArray() : hex("01");
    QVERIFY(reply.fromByteArray(shortReply(quint8(command), status, data), false));
    QCOMPARE(reply.checkStatus(), ok);
    QCOMPARE(reply.errorText(), error);
    QCOMPARE(reply.statusText(), texts);
    // Decoding leaves the raw status bytes as they were received.
    QCOMPARE(reply.statusCode(), status);
}

// Random buffers and damaged frames: the parser must never crash, and every
// result is either a frame that is really in the buffer with a right
// checksum, or a failure that says why.
void tst_HartCommand::parserSurvivesNoise()
{
    // A fixed seed makes each run produce the same buffers, so a failing round can be repeated.
    QRandomGenerator random(20240611);
    const auto byte = [&random] { return char(random.bounded(256)); };

    int parsed = 0;
    for (int round = 0; round < 100000; ++round) {
        QByteArray buffer;
        // One round in four is pure noise of 0 to 39 bytes. The other 75000 start from a
        // well-formed reply, since random bytes alone would rarely get past the delimiter and
        // checksum.
        if (round % 4 == 0) {
            const int size = random.bounded(40);
            for (int i = 0; i < size; ++i)
                buffer += byte();
        } else {
            const bool isLong = random.bounded(2);
            QByteArray body(1, char(isLong ? 0x86 : 0x06));
            for (int i = 0; i < (isLong ? 5 : 1); ++i)
                body += byte();
            body += byte();
            // Either 0 or 2 to 31, never 1, so that the frame is valid before it is damaged.
            const int count = random.bounded(2) ? 0 : 2 + random.bounded(30);
            body += char(count);
            for (int i = 0; i < count; ++i)
                body += byte();
            buffer = frame(random.bounded(12), body);
            // Zero to three changes, so about a quarter of the frames stay intact. The loop stops
            // once a removal or a cut has emptied the buffer, as there is no position left to
            // pick.
            const int mutations = random.bounded(4);
            for (int m = 0; m < mutations && !buffer.isEmpty(); ++m) {
                const int at = random.bounded(int(buffer.size()));
                switch (random.bounded(5)) {
                case 0: buffer[at] = byte(); break;
                case 1: buffer.insert(at, byte()); break;
                case 2: buffer.remove(at, 1); break;
                case 3: buffer.truncate(at); break;
                case 4: buffer.prepend(QByteArray(random.bounded(4), byte())); break;
                }
            }
        }

        HartCommand reply;
        if (!reply.fromByteArray(buffer, random.bounded(2))) {
            QVERIFY2(!reply.errorText().isEmpty(), buffer.toHex(' ').constData());
            continue;
        }
        ++parsed;
        // Serializing the parsed reply again and dropping its preambles gives the bytes from
        // delimiter to checksum. They must occur in the buffer as one piece, anywhere in it,
        // because noise may stand before and after the frame. Together with the zero XOR below,
        // this shows that nothing was made up or accepted with a wrong checksum.
        const QByteArray rebuilt = reply.ToByteArray().mid(reply.preamblesLenght());
        QVERIFY2(buffer.contains(rebuilt), buffer.toHex(' ').constData());
        QCOMPARE(xorOf(rebuilt), quint8(0));
        QVERIFY(reply.address().size() == 1 || reply.address().size() == 5);
        QVERIFY(reply.statusCode().isEmpty() || reply.statusCode().size() == 2);
        if (!reply.checkStatus())
            QVERIFY(!reply.errorText().isEmpty());
        // The request is built from the reply's own address, but always as a primary master. A
        // random address with the top bit clear therefore fails the check, so only the presence of
        // a reason is required, not success.
        HartCommand request(nullptr, 5, reply.address(), reply.commandNumber(), QByteArray(), true);
        if (!request.checkAnswer(reply))
            QVERIFY(!request.errorText().isEmpty());
    }
    // Guards the checks above against becoming empty: if the parser refused everything, each round
    // would end at the continue and the test would still pass. About 18750 frames are left
    // undamaged, which leaves room for those with too few preambles or bytes.
    QVERIFY(parsed > 10000);
}

// HartCommand needs an event-loop application at most, no windows, so the test runs on
// QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(tst_HartCommand)
#include "tst_hartcommand.moc"
