/*
 * Checks the value readers of ReplyParser against tables of byte strings and expected results.
 * Each test function has a twin ending in _data that fills a table first; QtTest then runs the
 * function once per row, and QFETCH picks the cells by column name and type. Three tables cover
 * single reads of floats, integers and packed text, where an empty optional means that the field
 * does not fit. The fourth runs whole masks, where a position moves on from field to field and an
 * error stops the run but keeps the text made so far.
 */
#include "core/debugqt.h"
#include "editor/replyparser.h"

#include <QtTest>

using ReplyParser::MaskError;

// QtTest stores table cells as QVariant, so the enum must be a known metatype before it can be a
// column. The macro specializes a Qt template and has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(MaskError)

namespace {

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so the blanks in a literal only group the
    // bytes.
    return QByteArray::fromHex(text);
}

// Byte 0, a 3-byte integer, the float 10, two packed "TEST".
const QByteArray Reply = hex("0500002a41200000000050 54d4 5054d4");

} // namespace

// The values taken out of a reply: single fields at an offset and whole
// replies after a mask, never reading past the reply's end.
class tst_ReplyParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void floats_data();
    void floats();
    void integers_data();
    void integers();
    void texts_data();
    void texts();
    void mask_data();
    void mask();
};

void tst_ReplyParser::initTestCase()
{
    // QtTest calls initTestCase before the first table is built, so this setting is in place for
    // every parser call.
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    // Many rows count on these 16 bytes: 12f ends exactly at the end, while 13f would need a 17th
    // byte. If this check fails, QtTest runs none of the test functions.
    QCOMPARE(Reply.size(), 16);
}

void tst_ReplyParser::floats_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("found");
    QTest::addColumn<float>("value");

    QTest::newRow("10 at 0") << hex("41200000") << 0 << true << 10.0f;
    QTest::newRow("10 at 4") << Reply << 4 << true << 10.0f;
    // Offset 1 plus 4 bytes equals the size 5, the last offset at which a float still fits.
    QTest::newRow("last four bytes") << hex("0041200000") << 1 << true << 10.0f;
    QTest::newRow("one byte short") << hex("412000") << 0 << false << 0.0f;
    QTest::newRow("offset past the end") << hex("41200000") << 64 << false << 0.0f;
    QTest::newRow("empty reply") << QByteArray() << 0 << false << 0.0f;
}

void tst_ReplyParser::floats()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, offset);
    QFETCH(bool, found);
    QFETCH(float, value);
    const std::optional<float> result = ReplyParser::floatAt(reply, offset);
    QCOMPARE(result.has_value(), found);
    // An empty optional must not be dereferenced, so the value column counts only in rows that
    // expect a result.
    if (found)
        QCOMPARE(*result, value);
}

void tst_ReplyParser::integers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qint64>("value");

    const QByteArray reply = hex("0500002a");
    QTest::newRow("3 bytes at 1") << reply << 1 << 3 << true << qint64(42);
    // The first byte is the most significant: 05 00 00 2a is 5 * 16777216 + 42 = 83886122.
    QTest::newRow("4 bytes at 0") << reply << 0 << 4 << true << qint64(83886122);
    QTest::newRow("2 bytes at 0") << reply << 0 << 2 << true << qint64(1280);
    // Four bytes are read as a signed number, fffffffe giving -2, while three bytes stay unsigned,
    // ffffff giving 16777215.
    QTest::newRow("4 bytes signed") << hex("fffffffe") << 0 << 4 << true << qint64(-2);
    QTest::newRow("3 bytes unsigned") << hex("ffffff") << 0 << 3 << true << qint64(0xFFFFFF);
    QTest::newRow("one byte") << reply << 0 << 1 << true << qint64(5);
    QTest::newRow("wider field: its first three bytes") << hex("0000010203") << 0 << 5 << true << qint64(1);
    QTest::newRow("3 bytes at 2 of 4") << reply << 2 << 3 << false << qint64(0);
    // The whole width has to fit, although a field wider than four bytes takes its value from the
    // first three: 5 bytes do not fit in 4, so nothing is found.
    QTest::newRow("wider than the reply") << reply << 0 << 5 << false << qint64(0);
    QTest::newRow("offset 64") << reply << 64 << 2 << false << qint64(0);
}

void tst_ReplyParser::integers()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(bool, found);
    QFETCH(qint64, value);
    const std::optional<qint64> result = ReplyParser::intAt(reply, offset, size);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, value);
}

void tst_ReplyParser::texts_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");

    // Packed text holds four 6-bit characters in three bytes: 50 54 d4 splits into 20, 5, 19, 20,
    // the low six bits of T, E, S, T.
    QTest::newRow("TEST") << hex("5054d4") << 0 << 3 << true << "TEST";
    QTest::newRow("length 0") << hex("5054d4") << 0 << 0 << true << "";
    QTest::newRow("twice from 10") << Reply << 10 << 6 << true << "TESTTEST";
    // Text of more than 24 bytes that lies inside the reply counts as found but comes back empty,
    // unlike a field past the end, which gives no result at all.
    QTest::newRow("more than 24 bytes") << QByteArray(27, '\x50') << 0 << 27 << true << "";
    QTest::newRow("one byte past the end") << hex("5054d4") << 1 << 3 << false << "";
    QTest::newRow("length 99 at 0") << Reply << 0 << 99 << false << "";
}

void tst_ReplyParser::texts()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(bool, found);
    QFETCH(QString, text);
    const std::optional<QString> result = ReplyParser::textAt(reply, offset, length);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, text);
}

void tst_ReplyParser::mask_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("result");
    QTest::addColumn<MaskError>("error");

    QTest::newRow("b i f 10t6") << Reply << "b i f 10t6" << "5 | 42 | 10.000000 | TESTTEST | " << MaskError::None;
    // The leading number is an absolute offset, so a mask may jump backwards: 3b reads 2a, then 0B
    // reads the first byte again. Type letters work in either case.
    QTest::newRow("3b 0B") << Reply << "3b 0B" << "42 | 5 | " << MaskError::None;
    // The length sets how far the position moves: i2 takes 05 00, and b then reads offset 2.
    QTest::newRow("i2 b") << Reply << "i2 b" << "1280 | 0 | " << MaskError::None;
    QTest::newRow("1i4") << Reply << "1i4" << "10817 | " << MaskError::None;
    // Without a length, or with length 0, an integer takes three bytes: 050000 is 327680, then
    // 2a4120 from offset 3 is 2769184, and b reads offset 6.
    QTest::newRow("i and i0 read 3 bytes") << Reply << "i i0 b" << "327680 | 2769184 | 0 | " << MaskError::None;
    // The position moves by the real size of the type: b7 takes one byte, so f9 starts at 4, and
    // it takes four, so the last b reads offset 8.
    QTest::newRow("b7 and f9 ignore their lengths") << Reply << "3b7 f9 b" << "42 | 10.000000 | 0 | "
                                                    << MaskError::None;
    QTest::newRow("an offset holds for the next fields") << Reply << "4f b" << "10.000000 | 0 | " << MaskError::None;
    QTest::newRow("blanks around and between") << Reply << "  b   B  " << "5 | 0 | " << MaskError::None;
    QTest::newRow("empty mask") << Reply << "" << "" << MaskError::None;
    QTest::newRow("blanks only") << Reply << "   " << "" << MaskError::None;
    QTest::newRow("f 7f b") << hex("3fc000000000004120000007") << "f 7f b" << "1.500000 | 10.000000 | 7 | "
                            << MaskError::None;
    QTest::newRow("i4 signed") << hex("fffffffe") << "i4" << "-2 | " << MaskError::None;
    // A byte past the end reads as 0 without an error, unlike the other types, which give
    // PastTheEnd.
    QTest::newRow("b b on an empty reply") << QByteArray() << "b b" << "0 | 0 | " << MaskError::None;

    // Fields before the faulty one stay in the text, so a caller gets both a partial result and an
    // error.
    QTest::newRow("b x") << Reply << "b x" << "5 | " << MaskError::InvalidTypeChar;
    QTest::newRow("no letter") << Reply << "5" << "" << MaskError::InvalidTypeChar;
    // The offset ends at the first character that is not a digit, so the point is taken as the
    // type letter and rejected.
    QTest::newRow("a point before the type") << Reply << "1.5f" << "" << MaskError::InvalidTypeChar;
    // After the type letter only digits may follow up to the next blank; here the a behind the 3
    // is the wrong character.
    QTest::newRow("b 2i3a") << Reply << "b 2i3a" << "5 | " << MaskError::InvalidLengthChar;
    QTest::newRow("second letter") << Reply << "bf" << "" << MaskError::InvalidLengthChar;
    QTest::newRow("b t") << Reply << "b t" << "5 | " << MaskError::InvalidTextLength;
    // Text needs an explicit length above 0 in a mask, whereas textAt accepts length 0 and i0
    // falls back to three bytes.
    QTest::newRow("t0") << Reply << "t0" << "" << MaskError::InvalidTextLength;
    QTest::newRow("error in the third field") << Reply << "b b q b" << "5 | 0 | " << MaskError::InvalidTypeChar;

    QTest::newRow("f past the end") << Reply << "b 13f" << "5 | " << MaskError::PastTheEnd;
    // Bytes 12 to 15, d4 50 54 d4, are the packed text read as a float; only the fit at the very
    // end matters here.
    QTest::newRow("f ending at the end") << Reply << "12f" << "-3579105509376.000000 | " << MaskError::None;
    QTest::newRow("i past the end") << Reply << "14i" << "" << MaskError::PastTheEnd;
    QTest::newRow("wide i past the end") << Reply << "10i7" << "" << MaskError::PastTheEnd;
    QTest::newRow("t past the end") << Reply << "10t7" << "" << MaskError::PastTheEnd;
    QTest::newRow("f on an empty reply") << QByteArray() << "f" << "" << MaskError::PastTheEnd;
    // A number too large for an int is past the end, not 0 or a wrapped value.
    QTest::newRow("a huge offset") << Reply << "99999999999b 99999999f" << "0 | " << MaskError::PastTheEnd;
    QTest::newRow("offset 2^31") << Reply << "2147483648T3" << "" << MaskError::PastTheEnd;
    // Cut to 32 bits, 2^32 would become offset 0, and i1 would return 5 instead of an error.
    QTest::newRow("offset 2^32") << Reply << "4294967296i1" << "" << MaskError::PastTheEnd;
    QTest::newRow("length 2^31") << Reply << "t2147483648" << "" << MaskError::PastTheEnd;
    // Cut to 32 bits, this length would become 3, and the field would read 327680.
    QTest::newRow("length 2^32 + 3") << Reply << "i4294967299" << "" << MaskError::PastTheEnd;
    QTest::newRow("huge offset and length") << Reply << "99999999999999999999t99999999999999999999" << ""
                                            << MaskError::PastTheEnd;

    // Only the digits 0 to 9 make a number.
    QTest::newRow("Arabic-Indic length") << Reply << QStringLiteral("I\u0661") << "" << MaskError::InvalidLengthChar;
    QTest::newRow("Arabic-Indic offset") << Reply << QStringLiteral("\u0661b") << "" << MaskError::InvalidTypeChar;
    QTest::newRow("full-width offset") << Reply << QStringLiteral("\uFF13b") << "" << MaskError::InvalidTypeChar;
}

void tst_ReplyParser::mask()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, mask);
    QFETCH(QString, result);
    QFETCH(MaskError, error);
    // The fixed C locale keeps the expected decimal points independent of the settings of the
    // machine that runs the test.
    const ReplyParser::MaskResult parsed = ReplyParser::parseMask(mask, reply, QLocale::c());
    // The text is compared in error rows too, which pins down what was written before the parser
    // stopped.
    QCOMPARE(parsed.text, result);
    QCOMPARE(parsed.error, error);
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_ReplyParser)
#include "tst_replyparser.moc"
