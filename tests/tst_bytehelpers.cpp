/*
 * Checks how byte buffers turn into text and back, how bit fields and byte groups are picked out
 * or reordered, how values print in a locale, and that the sleep helper waits long enough. Qt Test
 * calls a slot once per row of its matching _data slot, and the slot fetches inputs and expected
 * result by column name. The other slots carry their values inline. The class has no members, so
 * no test depends on what another one left behind.
 */
#include "core/byteswapper.h"
#include "core/utils.h"

#include <QtTest>

// Hex text forms of byte buffers, the configuration-file parser, bit fields
// and byte reordering; values as the user reads them.
class tst_ByteHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name, so renaming one means renaming the other.
    void logForm_data();
    void logForm();
    void configForm_data();
    void configForm();
    void parseConfigForm_data();
    void parseConfigForm();
    void roundTrip();
    void extractBits_data();
    void extractBits();
    void swapByteOrder_data();
    void swapByteOrder();
    void convertRules();
    void localeValue_data();
    void localeValue();
    void sleepWaits();
};

void tst_ByteHelpers::logForm_data()
{
    // Cells are streamed in column order and must have the column's type; a plain string literal
    // is stored as a QString, hence the type of the text column.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    // The explicit size keeps the final zero byte: built from the literal alone, the array would
    // end after 0xff.
    QTest::newRow("three") << QByteArray("\x0a\xff\x00", 3) << 3 << "0a ff 00";
    QTest::newRow("one") << QByteArray("\x7f") << 1 << "7f";
    QTest::newRow("one, zero-padded") << QByteArray("\x05") << 1 << "05";
    QTest::newRow("zero length") << QByteArray("\x01") << 0 << "";
    QTest::newRow("negative length") << QByteArray("\x01") << -4 << "";
}

void tst_ByteHelpers::logForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(QString, text);
    QCOMPARE(byteBufferToString(bytes.constData(), length), text);
    // Rows of length 1 also check the single-byte function, which must pad alike: 0x05 gives "05"
    // from both.
    if (length == 1)
        QCOMPARE(byteToString(quint8(bytes.at(0))), text);
}

void tst_ByteHelpers::configForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("two") << QByteArray("\x0a\xff") << "0x0Ah 0xFFh";
    QTest::newRow("zero byte") << QByteArray("\x00", 1) << "0x00h";
    QTest::newRow("empty") << QByteArray() << "";
}

void tst_ByteHelpers::configForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(byteBufferToString16(bytes), text);
}

void tst_ByteHelpers::parseConfigForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Text is cut at blanks, and a piece counts if it is 0x, two digits and h in either case. A
    // bad piece is dropped without spoiling the rest: in "0x01h, 0x02h" the comma sticks to the
    // first piece, so 02 alone remains.
    QTest::newRow("either case") << "0X0ah 0xffH" << QByteArray("\x0a\xff");
    QTest::newRow("no h") << "0x0A" << QByteArray();
    QTest::newRow("one digit") << "0xAh" << QByteArray();
    QTest::newRow("three digits") << "0x0AAh" << QByteArray();
    QTest::newRow("leading zero") << "00x0Ah" << QByteArray();
    QTest::newRow("trailing tab") << "0x0Ah\t 0x01h" << QByteArray("\x01");
    QTest::newRow("double blank") << "0x01h  0x02h" << QByteArray("\x01\x02");
    QTest::newRow("comma") << "0x01h, 0x02h" << QByteArray("\x02");
    QTest::newRow("line break after a token") << "0x01h\n 0x02h" << QByteArray("\x02");
    QTest::newRow("empty") << "" << QByteArray();
}

void tst_ByteHelpers::parseConfigForm()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(stringToByteArray(text), bytes);
}

void tst_ByteHelpers::roundTrip()
{
    QByteArray all;
    // The counter is an int because a byte-sized one would wrap at 255 and never reach 256.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QCOMPARE(stringToByteArray(byteBufferToString16(all)), all);
}

void tst_ByteHelpers::extractBits_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<quint32>("value");
    // Bit 0 is the lowest bit of the first byte, so the data starts as 0x1234: shifted right by 4
    // it is 0x123, and its low 8 bits are 0x23.
    QTest::newRow("middle byte") << 4 << 8 << quint32(0x23);
    QTest::newRow("low word") << 0 << 16 << quint32(0x1234);
    QTest::newRow("one bit") << 2 << 1 << quint32(1);
    QTest::newRow("top of word") << 56 << 8 << quint32(0x80);
}

void tst_ByteHelpers::extractBits()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(quint32, value);
    const unsigned char data[8] = { 0x34, 0x12, 0, 0, 0, 0, 0, 0x80 };
    QCOMPARE(extract_bits(data, start, length), value);
}

void tst_ByteHelpers::swapByteOrder_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("two groups") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08") << 4
                                << QByteArray("\x04\x03\x02\x01\x08\x07\x06\x05");
    // Five bytes do not divide into groups of four, and the result is empty rather than partly
    // swapped.
    QTest::newRow("not a multiple") << QByteArray("\x01\x02\x03\x04\x05") << 4 << QByteArray();
    QTest::newRow("width one") << QByteArray("\x01\x02\x03") << 1 << QByteArray("\x01\x02\x03");
    QTest::newRow("empty") << QByteArray() << 4 << QByteArray();
}

void tst_ByteHelpers::swapByteOrder()
{
    QFETCH(QByteArray, data);
    QFETCH(int, width);
    QFETCH(QByteArray, result);
    QCOMPARE(ByteSwapper::swap_byteorder(data, width), result);
}

void tst_ByteHelpers::convertRules()
{
    QCOMPARE(ByteSwapper::convert(QByteArray("\x01\x02\x03\x04"), QStringLiteral("3210")),
             QByteArray("\x04\x03\x02\x01"));
    // A four-digit rule needs four bytes; two give an empty result.
    QCOMPARE(ByteSwapper::convert(QByteArray("\x01\x02"), QStringLiteral("3210")), QByteArray());
    // The digits trade places within each pair; this is not the full reversal 3210.
    QCOMPARE(ByteSwapper::inverseRule(QStringLiteral("0123")), QStringLiteral("1032"));
}

void tst_ByteHelpers::sleepWaits()
{
    QElapsedTimer timer;
    timer.start();
    mySleep(30);
    // There is no upper bound, since a loaded machine may wake the thread much later.
    QVERIFY(timer.elapsed() >= 30);
}

void tst_ByteHelpers::localeValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("float, Russian") << QVariant(85.3f) << russian << "85,3";
    // A float must print with a float's digits: widened to double, 85.3f would show as 85.30000305
    // and so on.
    QTest::newRow("float, English") << QVariant(85.3f) << english << "85.3";
    QTest::newRow("float below one") << QVariant(0.1f) << russian << "0,1";
    QTest::newRow("double in all its digits") << QVariant(0.1 + 0.2) << english << "0.30000000000000004";
    QTest::newRow("double without fraction") << QVariant(12.0) << russian << "12";
    QTest::newRow("no group separator") << QVariant(-1234567.5) << russian << "-1234567,5";
    QTest::newRow("large float") << QVariant(1.0e20f) << english << "1E+20";
    QTest::newRow("whole number") << QVariant(1234567) << russian << "1234567";
    QTest::newRow("text") << QVariant(QStringLiteral("2020-01-01")) << russian << "2020-01-01";
}

void tst_ByteHelpers::localeValue()
{
    QFETCH(QVariant, value);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);

    // The leading :: is required, because inside the class the name localeValue means this slot
    // and hides the free function.
    QCOMPARE(::localeValue(locale, value), text);
}

QTEST_GUILESS_MAIN(tst_ByteHelpers)
#include "tst_bytehelpers.moc"
