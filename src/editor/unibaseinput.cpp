/*
 * Keeps one 32-bit pattern and shows it as an integer or a float in a chosen base. User edits
 * travel from textChanged to updateValue, which parses the text, stores value, base and sign, and
 * emits valueChanged. Program changes travel the other way: the setters store the bits and call
 * updateText, which formats them with signals blocked, so that no valueChanged follows. Two
 * validity flags tell whether the stored bits count as a value, since the bits themselves stay
 * when the field is emptied. Parsing, formatting and base switching are static functions without
 * access to the field's state.
 */
#include "editor/unibaseinput.h"

#include "editor/signalblocker.h"
#include "editor/unibasevalidator.h"

#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

QChar decimalPointOf(const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

bool matchesExactly(const QString &text, const char *pattern)
{
    // anchoredPattern puts the pattern in a group before anchoring it, so each alternative of an
    // "a|b" pattern has to span the whole text.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return expression.match(text).hasMatch();
}

// An unsigned 32-bit number of digits in the given base; no digits read 0.
// Anything beyond 32 bits is no number.
bool readUnsigned(const QString &digits, int base, quint32 *value)
{
    if (digits.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = digits.toUInt(&ok, base);
    return ok;
}

// The float part of a number as an int, held inside the int range.
int truncated(float value)
{
    // Converting NaN or an out-of-range number to int is undefined, hence the checks before the
    // cast. The comparison runs in double, which holds both int limits exactly: 3e9 gives
    // 2147483647, -2.7 gives -2.
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(double(value));
    if (whole <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (whole >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(whole);
}

} // namespace

// ------------------------------------------------------------------ FloatInt

unsigned int UniBaseInput::FloatInt::uintValue() const
{
    return m_bits;
}

int UniBaseInput::FloatInt::intValue() const
{
    // Copying the bytes reinterprets the bits without converting the number: after
    // setFloatValue(1.0f), intValue gives 0x3F800000 and not 1.
    int value;
    std::memcpy(&value, &m_bits, sizeof value);
    return value;
}

float UniBaseInput::FloatInt::floatValue() const
{
    float value;
    std::memcpy(&value, &m_bits, sizeof value);
    return value;
}

void UniBaseInput::FloatInt::setUIntValue(unsigned int value)
{
    m_bits = value;
}

void UniBaseInput::FloatInt::setIntValue(int value)
{
    std::memcpy(&m_bits, &value, sizeof value);
}

void UniBaseInput::FloatInt::setFloatValue(float value)
{
    std::memcpy(&m_bits, &value, sizeof value);
}

// ---------------------------------------------------------------- the field

UniBaseInput::UniBaseInput(QWidget *parent)
    : QLineEdit(parent)
    , m_intSign(false)
    , m_currentBase(10)
    , m_decimalDelimiter(decimalPointOf(QLocale::system()))
    , m_floatValueValid(false)
    , m_intValueValid(false)
{
    // A fraction takes the point, the comma (the keypad's decimal key gives
    // either) and the locale's own decimal point alike; the parse reads them
    // all as the decimal point.
    setValidator(new UniBaseValidator(m_decimalDelimiter, this));
    connect(this, &QLineEdit::textChanged, this, &UniBaseInput::updateValue);
    // Refused text clears the validity until the next accepted input, as a
    // text set that is no number does.
    connect(this, &QLineEdit::inputRejected, this, &UniBaseInput::forgetValidity);
}

UniBaseInput::~UniBaseInput() = default;

bool UniBaseInput::hasValue() const
{
    return m_intValueValid || m_floatValueValid;
}

int UniBaseInput::intValue() const
{
    return m_value.intValue();
}

unsigned int UniBaseInput::uintValue() const
{
    return m_value.uintValue();
}

float UniBaseInput::floatValue() const
{
    return m_value.floatValue();
}

void UniBaseInput::setIntValue(int value)
{
    m_value.setIntValue(value);
    // A negative value starts out signed: -1 shows as "-1", while setUIntValue(4294967295), the
    // same bits, shows as "4294967295".
    m_intSign = value < 0;
    m_intValueValid = true;
    m_floatValueValid = false;
    updateText();
}

void UniBaseInput::setUIntValue(unsigned int value)
{
    m_value.setUIntValue(value);
    m_intSign = false;
    m_intValueValid = true;
    m_floatValueValid = false;
    updateText();
}

void UniBaseInput::setFloatValue(float value)
{
    m_value.setFloatValue(value);
    m_floatValueValid = true;
    updateText();
}

void UniBaseInput::setBase(int base)
{
    m_currentBase = base;
    updateText();
}

int UniBaseInput::base() const
{
    return m_currentBase;
}

bool UniBaseInput::setIntSign(bool sign)
{
    // A positive value reads the same signed and unsigned, so the text needs no rewriting here.
    if (m_value.intValue() > 0) {
        m_intSign = false;
        return false;
    }
    m_intSign = sign;
    updateText();
    return true;
}

bool UniBaseInput::intSign() const
{
    return m_intSign;
}

bool UniBaseInput::isFraction() const
{
    return parseText(text(), QLocale::system()).kind == Parsed::Float;
}

UniBaseInput::Parsed UniBaseInput::parseText(const QString &text, const QLocale &locale)
{
    const QChar point = decimalPointOf(locale);
    // Point and comma are brought to the locale's decimal point before reading. Under a comma
    // locale "1.000" therefore becomes "1,000" and means one, not a thousand.
    QString normalised = text;
    if (point != QLatin1Char('.'))
        normalised.replace(QLatin1Char('.'), point);
    else
        normalised.replace(QLatin1Char(','), QLatin1Char('.'));

    Parsed parsed;
    if (normalised.contains(point)) {
        bool ok = false;
        const double value = locale.toDouble(normalised, &ok);
        if (!ok)
            return parsed;
        // The sign stays unset, so the caller keeps its flag; the double is rounded to single
        // precision when stored.
        parsed.kind = Parsed::Float;
        parsed.value.setFloatValue(float(value));
        parsed.base = 10;
        return parsed;
    }

    // Bare digits are decimal even when they are all 0 and 1: "101" is a hundred and one, and only
    // the suffix in "101b" makes it five.
    if (matchesExactly(normalised, "[+-]?[0-9]+")) {
        bool ok = false;
        // Signed is tried first. "4294967295" fails there and is taken as unsigned with all bits
        // set; "5000000000" fits neither and stays Invalid.
        const int value = normalised.toInt(&ok);
        if (ok) {
            parsed.value.setIntValue(value);
            parsed.sign = value < 0;
        } else {
            // The field shows values above the int range as unsigned decimals.
            const unsigned int unsignedValue = normalised.toUInt(&ok);
            if (!ok)
                return parsed;
            parsed.value.setUIntValue(unsignedValue);
            parsed.sign = false;
        }
        parsed.kind = Parsed::Integer;
        parsed.base = 10;
        return parsed;
    }

    // Both spellings end up as bare digits: "0x1F" and "1Fh" become "1F", 31. A lone "0x" leaves
    // no digits and reads as 0, so the text stays acceptable while it is being typed.
    if (matchesExactly(normalised, "0x([0-9a-fA-F]*)|([0-9a-fA-F]+[hH])")) {
        QString digits = normalised;
        digits.remove(QLatin1Char('h'), Qt::CaseInsensitive);
        if (digits.startsWith(QLatin1String("0x")))
            digits.remove(0, 2);
        quint32 value = 0;
        if (!readUnsigned(digits, 16, &value))
            return parsed;
        parsed.kind = Parsed::Integer;
        parsed.value.setUIntValue(value);
        parsed.base = 16;
        // The top bit decides how the value looks if the base is later set to 10: 0xFFFFFFFE then
        // shows as -2.
        parsed.sign = (value & 0x80000000u) != 0;
        return parsed;
    }

    if (matchesExactly(normalised, "(0|1)*[bB]")) {
        QString digits = normalised;
        digits.remove(QLatin1Char('b'), Qt::CaseInsensitive);
        quint32 value = 0;
        if (!readUnsigned(digits, 2, &value))
            return parsed;
        // No sign is given here, so the field's sign flag stays as it was. A lone "b" reads as 0,
        // and more than 32 significant digits are refused.
        parsed.kind = Parsed::Integer;
        parsed.value.setUIntValue(value);
        parsed.base = 2;
        return parsed;
    }

    // Base 0 and the unset sign tell updateValue to leave both alone. Whatever matched no form
    // keeps the initial kind, Invalid.
    if (text.isEmpty() || normalised == QLatin1String("+") || normalised == QLatin1String("-"))
        parsed.kind = Parsed::Empty;
    return parsed;
}

// Base 2 and 8 show the 32 bits as they are, as base 16 does.
QString UniBaseInput::formatValue(const FloatInt &value, int base, bool sign, bool floatValid)
{
    // The float flag matters in base 10 alone; the other bases show a float's raw bits, so 1.0 in
    // base 16 is "0x3F800000". Base 10 gives six significant digits: 1234567 as a float becomes
    // "1.23457e+06".
    switch (base) {
    case 8:
        return QString::number(value.uintValue(), 8) + QLatin1Char('o');
    case 16:
        return QLatin1String("0x") + QString::number(value.uintValue(), 16).toUpper();
    case 2:
        return QString::number(value.uintValue(), 2) + QLatin1Char('b');
    default:
        if (floatValid)
            return QString::number(value.floatValue(), 'g', 6);
        return sign ? QString::number(value.intValue()) : QString::number(value.uintValue());
    }
}

// A positive value alternates between decimal and hexadecimal; a negative one
// goes signed decimal, unsigned decimal, hexadecimal and back.
UniBaseInput::BaseState UniBaseInput::nextBase(const BaseState &state, int value)
{
    // For -1 the states run "-1", "4294967295", "0xFFFFFFFF", "-1"; for 5 they run "5", "0x5",
    // "5". Zero counts as signable too. Bases 2 and 8 are returned unchanged.
    const bool canBeSigned = value <= 0;
    switch (state.base) {
    case 10:
        if (state.sign && canBeSigned)
            return { 10, false };
        return { 16, false };
    case 16:
        return { 10, canBeSigned };
    default:
        return state;
    }
}

void UniBaseInput::updateValue()
{
    const Parsed parsed = parseText(text(), QLocale::system());
    forgetValidity();
    // Leaves before value, base, sign or previous text change; the validity is already cleared, so
    // hasValue is false although the old text is back.
    if (parsed.kind == Parsed::Invalid) {
        restorePreviousText();
        return;
    }
    // An emptied field keeps its last bits: after "12" is deleted intValue still gives 12, and
    // hasValue is what tells the difference.
    if (parsed.kind != Parsed::Empty)
        m_value = parsed.value;
    if (parsed.base != 0)
        m_currentBase = parsed.base;
    if (parsed.sign)
        m_intSign = *parsed.sign;
    m_floatValueValid = parsed.kind == Parsed::Float;
    m_intValueValid = parsed.kind == Parsed::Integer;
    // All state is stored before the signals go out, so a connected slot that reads the field sees
    // the new value.
    m_prevText = text();

    if (m_floatValueValid) {
        // A fraction emits just the int overload, cut towards zero (2.7 sends 2); an integer emits
        // the QVariant overload and then the int one.
        emit valueChanged(truncated(m_value.floatValue()));
    } else if (m_intValueValid) {
        emit valueChanged(QVariant(m_value.intValue()));
        emit valueChanged(m_value.intValue());
    }
}

// Another base or sign shows no number in a field without a value.
void UniBaseInput::updateText()
{
    // Without the block updateValue would parse the text just written: a float shown in base 16
    // would come back as an integer, and the octal form, which parseText does not read, would be
    // refused.
    const SignalBlocker blocker(this);
    setText(hasValue() ? formatValue(m_value, m_currentBase, m_intSign, m_floatValueValid) : QString());
    m_prevText = text();
}

void UniBaseInput::forgetValidity()
{
    m_floatValueValid = false;
    m_intValueValid = false;
}

void UniBaseInput::restorePreviousText()
{
    // Blocked so that the restored text is not parsed again; the validity flags therefore stay
    // cleared.
    const SignalBlocker blocker(this);
    setText(m_prevText);
}

void UniBaseInput::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ControlModifier)) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    event->ignore();
    // A fraction or an empty field has no integer to switch, so its text stays as it is.
    if (!m_intValueValid)
        return;
    const BaseState next = nextBase({ m_currentBase, m_intSign }, m_value.intValue());
    m_currentBase = next.base;
    m_intSign = next.sign;
    updateText();
}
