/*
 * Turns the bytes of a reply into text, following a mask of fields separated by spaces, such as
 * "4i2 f". parseMask() cuts the mask into pieces, splitField() sorts a piece into offset, type
 * letter and length, and readField() reads the bytes and moves a running position from which the
 * next field may go on. The first error ends the run. floatAt(), intAt() and textAt() check their
 * range with fits() and give no value when the reply is too short.
 */
#include "editor/replyparser.h"

#include "core/utils.h"
#include "tree/port.h"

#include <QStringList>

#include <limits>

namespace ReplyParser {

namespace {

constexpr int FloatSize = 4;
constexpr int DefaultIntSize = 3;
constexpr int WidestInt = 4;
// Any offset or length from this on lies past the end of every reply; a
// larger number stops there, so that sums of two of them cannot overflow.
constexpr qint64 BeyondAnyReply = qint64(std::numeric_limits<int>::max()) + 1;

// One field of a mask, split into its parts.
struct Field
{
    QString offsetDigits;
    QChar type;
    QString lengthDigits;
};

// A run of ASCII digits; a number too large for an int lies past the end.
qint64 number(const QString &digits)
{
    qint64 value = 0;
    for (const QChar ch : digits) {
        value = 10 * value + (ch.unicode() - '0');
        // Checked at every digit, so value is below 2^31 before each step and 10 * value + 9 stays
        // far inside a qint64, however long the run is.
        if (value >= BeyondAnyReply)
            return BeyondAnyReply;
    }
    return value;
}

// Only 0 to 9: other scripts' digits would read as no number at all.
bool isAsciiDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

MaskError splitField(const QString &piece, Field *field)
{
    bool typeSeen = false;
    for (const QChar ch : piece) {
        if (!typeSeen) {
            if (isAsciiDigit(ch)) {
                field->offsetDigits.append(ch);
            } else if (ch.isLetter()) {
                // The case of the letter does not matter. Any letter passes here; readField()
                // refuses those it has no type for.
                field->type = ch.toLower();
                typeSeen = true;
            } else {
                return MaskError::InvalidTypeChar;
            }
        } else if (isAsciiDigit(ch)) {
            field->lengthDigits.append(ch);
        } else {
            return MaskError::InvalidLengthChar;
        }
    }
    return typeSeen ? MaskError::None : MaskError::InvalidTypeChar;
}

// Reads one field at *position and moves the position past it.
MaskError readField(const Field &field, const QByteArray &reply, const QLocale &locale, qint64 *position,
                    QString *value)
{
    const qint64 at = *position;
    qint64 length = number(field.lengthDigits);
    if (field.type == QLatin1Char('b')) {
        *value = QString::number(at < reply.size() ? quint8(reply.at(at)) : 0);
        length = 1;
    } else if (field.type == QLatin1Char('f')) {
        // Length digits are ignored: "0f8" still takes four bytes and leaves the position at 4.
        length = FloatSize;
        if (!fits(reply, at, length))
            return MaskError::PastTheEnd;
        *value = localeNumber(locale, double(*floatAt(reply, int(at))), 'f', 6);
    } else if (field.type == QLatin1Char('i')) {
        if (length == 0)
            length = DefaultIntSize;
        if (!fits(reply, at, length))
            return MaskError::PastTheEnd;
        *value = QString::number(*intAt(reply, int(at), int(length)));
    } else if (field.type == QLatin1Char('t')) {
        if (length == 0)
            return MaskError::InvalidTextLength;
        if (!fits(reply, at, length))
            return MaskError::PastTheEnd;
        *value = *textAt(reply, int(at), int(length));
    } else {
        return MaskError::InvalidTypeChar;
    }
    *position = at + length;
    return MaskError::None;
}

} // namespace

bool fits(const QByteArray &reply, qint64 offset, qint64 size)
{
    return offset >= 0 && size >= 0 && offset + size <= reply.size();
}

std::optional<float> floatAt(const QByteArray &reply, int offset)
{
    if (!fits(reply, offset, FloatSize))
        return std::nullopt;
    return Port::getFloatFromBufferByOffset(reply, offset);
}

std::optional<qint64> intAt(const QByteArray &reply, int offset, int size)
{
    if (size < 1 || !fits(reply, offset, size))
        return std::nullopt;
    // The whole size must fit, yet a field wider than four bytes gives a number of three: "0i6"
    // needs six bytes, asks for three at offset 0, and the next field starts at 6.
    const int taken = size > WidestInt ? DefaultIntSize : size;
    const quint32 value = Port::getIntFromBufferByOffset(reply, offset, taken);
    // Only a four-byte field is signed: FF FF FF FF gives -1, while FF FF FF gives 16777215.
    if (size == WidestInt)
        return qint64(qint32(value));
    return qint64(value);
}

std::optional<QString> textAt(const QByteArray &reply, int offset, int length)
{
    if (!fits(reply, offset, length))
        return std::nullopt;
    return Port::unpackAscii(reply.mid(offset, length), 0);
}

MaskResult parseMask(const QString &mask, const QByteArray &reply, const QLocale &locale)
{
    MaskResult result;
    qint64 position = 0;
    const QStringList pieces = mask.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &raw : pieces) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        Field field;
        result.error = splitField(piece, &field);
        if (result.error != MaskError::None)
            return result;
        // Without an offset the field starts where the last one ended: in "2i2 f" the integer
        // takes bytes 2 and 3, and the float starts at 4.
        if (!field.offsetDigits.isEmpty())
            position = number(field.offsetDigits);
        QString value;
        result.error = readField(field, reply, locale, &position, &value);
        if (result.error != MaskError::None)
            return result;
        // Text gathered before a failing field stays in the result beside the error.
        result.text += value + QLatin1String(" | ");
    }
    return result;
}

} // namespace ReplyParser
