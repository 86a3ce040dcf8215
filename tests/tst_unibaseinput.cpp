/*
 * Checks UniBaseInput on two levels. The static parseText, formatValue and nextBase run from data
 * tables without a widget; the later tests build a fresh field each, feed it keys, whole texts,
 * setters or double clicks, and compare its text and value, often with signal spies on the two
 * valueChanged overloads. A method ending in _data fills the table, and Qt Test runs the method of
 * the same name once per row. No state passes from one test to the next.
 */
#include "editor/unibaseinput.h"

#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

// The numeric field: its parse, text and base-switch rules as plain
// functions, then the field as the user types into it and double-clicks it.
class tst_UniBaseInput : public QObject
{
    Q_OBJECT

private slots:
    void parseText_data();
    void parseText();
    void formatValue_data();
    void formatValue();
    void baseCycles_data();
    void baseCycles();

    void typedHexEmitsBothSignals();
    void typedTextThatIsNoNumberIsUndone_data();
    void typedTextThatIsNoNumberIsUndone();
    void overflowKeepsPreviousValue();
    void pastedHexAndBinary();
    void floatInputEmitsTruncatedInt_data();
    void floatInputEmitsTruncatedInt();
    void emptyOrLoneSignHasNoValue();
    void settersRebuildTextSilently();
    void ctrlDoubleClickCyclesBase();
    void ctrlDoubleClickNeedsAValidInteger();
};

using Parsed = UniBaseInput::Parsed;

// The sign column is an int with three states: 0 and 1 are what int(*parsed.sign) can give, and -1
// means the optional must be empty.
enum { NoSign = -1 };

// Not all columns count in every row. An Invalid row is checked for its kind only, so its other
// cells are fillers; bits matters only for Integer and floatValue only for Float. For Empty, base
// 0 and the missing sign are still compared.
void tst_UniBaseInput::parseText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("bits");
    QTest::addColumn<float>("floatValue");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("sign");

    const QLocale point = QLocale::c();
    const QLocale comma(QLocale::German);
    QTest::newRow("0x1f") << "0x1f" << point << int(Parsed::Integer) << 31u << 0.f << 16 << 0;
    QTest::newRow("1Fh") << "1Fh" << point << int(Parsed::Integer) << 31u << 0.f << 16 << 0;
    QTest::newRow("10h") << "10h" << point << int(Parsed::Integer) << 16u << 0.f << 16 << 0;
    // A bare prefix has to count as 0: typing 0x1f key by key passes through this text, and
    // refused text is undone, so the digits could never follow.
    QTest::newRow("0x alone") << "0x" << point << int(Parsed::Integer) << 0u << 0.f << 16 << 0;
    // Same bits as the "uint max" row below, but signed: the hex rows expect the sign to follow
    // the top bit, while a decimal text is signed only by its minus.
    QTest::newRow("0xFFFFFFFF") << "0xFFFFFFFF" << point << int(Parsed::Integer) << 0xFFFFFFFFu << 0.f << 16 << 1;
    QTest::newRow("101b") << "101b" << point << int(Parsed::Integer) << 5u << 0.f << 2 << int(NoSign);
    QTest::newRow("b alone") << "b" << point << int(Parsed::Integer) << 0u << 0.f << 2 << int(NoSign);
    // The bits are the two's complement pattern, 4294967296 - 12 = 4294967284.
    QTest::newRow("-12") << "-12" << point << int(Parsed::Integer) << uint(-12) << 0.f << 10 << 1;
    QTest::newRow("+7") << "+7" << point << int(Parsed::Integer) << 7u << 0.f << 10 << 0;
    // Decimal text may go past the int range up to the uint maximum; 2147483648 keeps its bits as
    // 0x80000000 and stays unsigned.
    QTest::newRow("int max + 1") << "2147483648" << point << int(Parsed::Integer) << 0x80000000u << 0.f << 10 << 0;
    QTest::newRow("uint max") << "4294967295" << point << int(Parsed::Integer) << 0xFFFFFFFFu << 0.f << 10 << 0;
    QTest::newRow("2.9") << "2.9" << point << int(Parsed::Float) << 0u << 2.9f << 10 << int(NoSign);
    // Either separator is taken whatever the locale uses; the rows with the German locale check
    // the reverse case.
    QTest::newRow("1,5 with a point") << "1,5" << point << int(Parsed::Float) << 0u << 1.5f << 10 << int(NoSign);
    QTest::newRow("1. still typed") << "1." << point << int(Parsed::Float) << 0u << 1.f << 10 << int(NoSign);
    QTest::newRow("1.5 with a comma") << "1.5" << comma << int(Parsed::Float) << 0u << 1.5f << 10 << int(NoSign);
    QTest::newRow("1,5 with a comma") << "1,5" << comma << int(Parsed::Float) << 0u << 1.5f << 10 << int(NoSign);
    QTest::newRow("empty") << "" << point << int(Parsed::Empty) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("lone minus") << "-" << point << int(Parsed::Empty) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("lone plus") << "+" << point << int(Parsed::Empty) << 0u << 0.f << 0 << int(NoSign);
    // Without 0x in front or h behind, F is no digit. That is why 1Fh can be set as a whole but
    // not typed key by key.
    QTest::newRow("1F") << "1F" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("0X1") << "0X1" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("1x5") << "1x5" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("1.2.3") << "1.2.3" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    // Beyond 32 bits is no number, never 0.
    QTest::newRow("uint max + 1") << "4294967296" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("int min - 1") << "-2147483649" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("33-bit hex") << "0x100000000" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    QTest::newRow("33-bit h") << "1FFFFFFFFh" << point << int(Parsed::Invalid) << 0u << 0.f << 0 << int(NoSign);
    // Thirty-three ones need one bit more than fits; the same value as 1FFFFFFFFh in the row
    // above.
    QTest::newRow("33-bit binary") << QString(33, '1') + 'b' << point << int(Parsed::Invalid) << 0u << 0.f << 0
                                   << int(NoSign);
}

void tst_UniBaseInput::parseText()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(int, kind);
    QFETCH(uint, bits);
    QFETCH(float, floatValue);
    QFETCH(int, base);
    QFETCH(int, sign);

    const Parsed parsed = UniBaseInput::parseText(text, locale);
    QCOMPARE(int(parsed.kind), kind);
    if (kind == Parsed::Invalid)
        return;
    QCOMPARE(parsed.base, base);
    // An Empty result falls through both branches, so its value is not checked. QCOMPARE compares
    // floats with a small tolerance.
    if (kind == Parsed::Float)
        QCOMPARE(parsed.value.floatValue(), floatValue);
    else if (kind == Parsed::Integer)
        QCOMPARE(parsed.value.uintValue(), bits);
    // Presence is compared first, and QCOMPARE leaves the test on a mismatch; the dereference
    // below then runs only when a sign was expected and found.
    QCOMPARE(parsed.sign.has_value(), sign != NoSign);
    if (parsed.sign)
        QCOMPARE(int(*parsed.sign), sign);
}

// floatValid picks which of the two value columns is loaded, and the other is ignored. The sign
// column matters for equal bits: -1 reads as "-1" when signed and as 4294967295 when not.
void tst_UniBaseInput::formatValue_data()
{
    QTest::addColumn<int>("intValue");
    QTest::addColumn<float>("floatValue");
    QTest::addColumn<bool>("floatValid");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("sign");
    QTest::addColumn<QString>("text");

    QTest::newRow("-1 signed") << -1 << 0.f << false << 10 << true << "-1";
    QTest::newRow("-1 unsigned") << -1 << 0.f << false << 10 << false << "4294967295";
    QTest::newRow("-1 hex") << -1 << 0.f << false << 16 << false << "0xFFFFFFFF";
    QTest::newRow("255 hex") << 255 << 0.f << false << 16 << false << "0xFF";
    QTest::newRow("5 binary") << 5 << 0.f << false << 2 << false << "101b";
    QTest::newRow("8 octal") << 8 << 0.f << false << 8 << false << "10o";
    QTest::newRow("float 4") << 0 << 4.f << true << 10 << false << "4";
    // Six significant digits remain, so 12.3456789 is rounded to 12.3457.
    QTest::newRow("float 12.3456789") << 0 << 12.3456789f << true << 10 << false << "12.3457";
    // In base 16 even a valid float is shown by its bit pattern; 1.0 in IEEE single precision is
    // 0x3F800000.
    QTest::newRow("float shown as bits in hex") << 0 << 1.f << true << 16 << false << "0x3F800000";
}

void tst_UniBaseInput::formatValue()
{
    QFETCH(int, intValue);
    QFETCH(float, floatValue);
    QFETCH(bool, floatValid);
    QFETCH(int, base);
    QFETCH(bool, sign);
    QFETCH(QString, text);

    UniBaseInput::FloatInt value;
    if (floatValid)
        value.setFloatValue(floatValue);
    else
        value.setIntValue(intValue);
    QCOMPARE(UniBaseInput::formatValue(value, base, sign, floatValid), text);
}

// The texts list what is shown after each step; the starting text is not among them. A negative
// value has three stops (unsigned decimal, hex, signed decimal), a positive one just decimal and
// hex.
void tst_UniBaseInput::baseCycles_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("sign");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("negative") << -1 << 10 << true << QStringList { "4294967295", "0xFFFFFFFF", "-1", "4294967295" };
    QTest::newRow("positive") << 255 << 10 << false << QStringList { "0xFF", "255", "0xFF" };
    QTest::newRow("positive from hex") << 255 << 16 << false << QStringList { "255", "0xFF" };
    // The first step drops only the sign flag, which cannot be seen on a zero, so "0" appears once
    // more before hex.
    QTest::newRow("zero signed") << 0 << 10 << true << QStringList { "0", "0x0", "0" };
    QTest::newRow("binary stays") << 5 << 2 << false << QStringList { "101b", "101b" };
    QTest::newRow("octal stays") << 8 << 8 << false << QStringList { "10o" };
}

void tst_UniBaseInput::baseCycles()
{
    QFETCH(int, value);
    QFETCH(int, base);
    QFETCH(bool, sign);
    QFETCH(QStringList, texts);

    UniBaseInput::FloatInt bits;
    bits.setIntValue(value);
    UniBaseInput::BaseState state { base, sign };
    QStringList shown;
    for (int i = 0; i < texts.size(); ++i) {
        // Each result is the input of the next step, so one wrong state shifts the texts after it.
        // The value itself stays the same throughout.
        state = UniBaseInput::nextBase(state, value);
        shown.append(UniBaseInput::formatValue(bits, state.base, state.sign, false));
    }
    QCOMPARE(shown, texts);
}

// ----------------------------------------------------------------- the field

void tst_UniBaseInput::typedHexEmitsBothSignals()
{
    UniBaseInput input;
    QSignalSpy variants(&input, qOverload<QVariant>(&UniBaseInput::valueChanged));
    QSignalSpy ints(&input, qOverload<int>(&UniBaseInput::valueChanged));
    QTest::keyClicks(&input, "0x1f");
    QCOMPARE(input.text(), QString("0x1f"));
    QCOMPARE(input.intValue(), 31);
    QCOMPARE(input.base(), 16);
    QCOMPARE(variants.last().at(0).value<QVariant>(), QVariant(31));
    QCOMPARE(ints.last().at(0).toInt(), 31);
    // The count is compared between the signals, not with a fixed number: the keys pass through 0,
    // 0x and 0x1, and both signals must fire equally often on the way.
    QCOMPARE(variants.count(), ints.count());
}

// A refused key is taken back and typing goes on from the text before it. For 1Fh the F is
// dropped, as "1F" is no number, then h lands behind the 1 and gives "1h", which is 1 and not 31.
void tst_UniBaseInput::typedTextThatIsNoNumberIsUndone_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("capital X after 0") << "0X" << "0" << 0;
    QTest::newRow("1Fh key by key") << "1Fh" << "1h" << 1;
    QTest::newRow("10h key by key") << "10h" << "10h" << 16;
    QTest::newRow("1x5") << "1x5" << "15" << 15;
}

void tst_UniBaseInput::typedTextThatIsNoNumberIsUndone()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, value);

    if (QLocale::system().decimalPoint() != QLatin1String("."))
        QSKIP("needs a locale with a decimal point");
    UniBaseInput input;
    QTest::keyClicks(&input, keys);
    QCOMPARE(input.text(), text);
    QCOMPARE(input.intValue(), value);
}

void tst_UniBaseInput::overflowKeepsPreviousValue()
{
    UniBaseInput input;
    QTest::keyClicks(&input, "4294967295");
    QCOMPARE(input.uintValue(), 4294967295u);
    // Created after the first number is typed, so that it counts only what the refused key emits.
    // The extra 0 would make 42949672950, beyond 32 bits.
    QSignalSpy ints(&input, qOverload<int>(&UniBaseInput::valueChanged));
    QTest::keyClick(&input, Qt::Key_0);
    QCOMPARE(input.text(), QString("4294967295"));
    QCOMPARE(input.uintValue(), 4294967295u);
    QCOMPARE(ints.count(), 0);

    // A whole text set at once is refused like a key: the old text returns along with the old
    // value.
    input.setText("0x1FFFFFFFF");
    QCOMPARE(input.text(), QString("4294967295"));
    QCOMPARE(input.uintValue(), 4294967295u);
}

void tst_UniBaseInput::pastedHexAndBinary()
{
    UniBaseInput input;
    input.setText("1Fh");
    QCOMPARE(input.intValue(), 31);
    QCOMPARE(input.base(), 16);
    // Has to come before the binary text: it raises the sign flag that the last check expects to
    // find unchanged.
    input.setText("-12");
    QCOMPARE(input.intValue(), -12);
    QVERIFY(input.intSign());
    input.setText("101b");
    QCOMPARE(input.intValue(), 5);
    QCOMPARE(input.base(), 2);
    QVERIFY(input.intSign()); // a binary text leaves the sign flag alone
}

void tst_UniBaseInput::floatInputEmitsTruncatedInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("truncated");

    QTest::newRow("2.9") << "2.9" << 2;
    // Truncation goes towards zero, so -2.9 gives -2 and not -3.
    QTest::newRow("-2.9") << "-2.9" << -2;
    // A float too large for int is held at the int maximum.
    QTest::newRow("beyond int") << "9999999999.5" << std::numeric_limits<int>::max();
}

void tst_UniBaseInput::floatInputEmitsTruncatedInt()
{
    QFETCH(QString, text);
    QFETCH(int, truncated);

    UniBaseInput input;
    QSignalSpy variants(&input, qOverload<QVariant>(&UniBaseInput::valueChanged));
    QSignalSpy ints(&input, qOverload<int>(&UniBaseInput::valueChanged));
    input.setText(text);
    // Float text reaches listeners through the int overload alone; the QVariant one stays silent,
    // unlike with integer text.
    QCOMPARE(variants.count(), 0);
    QCOMPARE(ints.count(), 1);
    QCOMPARE(ints.at(0).at(0).toInt(), truncated);
    QCOMPARE(input.text(), text);
}

void tst_UniBaseInput::emptyOrLoneSignHasNoValue()
{
    UniBaseInput input;
    // Gives the field a valid value first, so the test shows that clearing it and typing a lone
    // minus take that validity away.
    input.setIntValue(7);
    QSignalSpy ints(&input, qOverload<int>(&UniBaseInput::valueChanged));
    QSignalSpy variants(&input, qOverload<QVariant>(&UniBaseInput::valueChanged));
    input.clear();
    QTest::keyClick(&input, Qt::Key_Minus);
    QCOMPARE(input.text(), QString("-"));
    QCOMPARE(ints.count(), 0);
    QCOMPARE(variants.count(), 0);
    // No valid value: Ctrl and a double click change nothing.
    QTest::mouseDClick(&input, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(input.text(), QString("-"));
}

void tst_UniBaseInput::settersRebuildTextSilently()
{
    UniBaseInput input;
    QSignalSpy texts(&input, &QLineEdit::textChanged);
    QSignalSpy ints(&input, qOverload<int>(&UniBaseInput::valueChanged));

    input.setIntValue(-1);
    QCOMPARE(input.text(), QString("-1"));
    input.setUIntValue(4294967295u);
    QCOMPARE(input.text(), QString("4294967295"));
    input.setIntValue(255);
    input.setBase(16);
    QCOMPARE(input.text(), QString("0xFF"));
    // Back to decimal before the floats, since formatValue shows a float's bits in base 16.
    input.setBase(10);
    input.setFloatValue(4.0f);
    QCOMPARE(input.text(), QString("4"));
    input.setFloatValue(12.3456789f);
    QCOMPARE(input.text(), QString("12.3457"));
    QVERIFY(!input.setIntSign(true)); // a positive bit pattern cannot be signed
    QVERIFY(!input.intSign());

    // Checked at the end, so the zero covers every setter call above, including the refused
    // setIntSign.
    QCOMPARE(texts.count(), 0);
    QCOMPARE(ints.count(), 0);
}

void tst_UniBaseInput::ctrlDoubleClickCyclesBase()
{
    UniBaseInput input;
    input.setIntValue(-1);
    QStringList shown;
    // Three double clicks take a negative value once round and back to its signed text.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseDClick(&input, Qt::LeftButton, Qt::ControlModifier);
        shown.append(input.text());
    }
    QCOMPARE(shown, (QStringList { "4294967295", "0xFFFFFFFF", "-1" }));

    input.setIntValue(255);
    input.setBase(16);
    QTest::mouseDClick(&input, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(input.text(), QString("255"));

    // Without Ctrl the field selects as a line edit does.
    QTest::mouseDClick(&input, Qt::LeftButton);
    QCOMPARE(input.text(), QString("255"));
}

// Refused text clears the validity until the next accepted input.
void tst_UniBaseInput::ctrlDoubleClickNeedsAValidInteger()
{
    UniBaseInput input;
    input.setIntValue(1);
    // Puts the cursor behind the 1 without selecting, so the key makes "1F" and does not replace
    // the digit.
    input.end(false);
    QTest::keyClick(&input, Qt::Key_F, Qt::ShiftModifier);
    QCOMPARE(input.text(), QString("1"));
    // The text looks like a good 1 again, but the refused F has cleared the validity. A valid
    // unsigned 1 in decimal would move on to 0x1 here.
    QTest::mouseDClick(&input, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(input.text(), QString("1"));
}

// The field is a line edit, so this test needs the full GUI application object that QTEST_MAIN
// sets up.
QTEST_MAIN(tst_UniBaseInput)
#include "tst_unibaseinput.moc"
