/*
 * Edits the bytes of a command that is shown as text with two digits and a space per byte.
 * selectionOf turns a text selection into a byte position, and apply makes the change there once
 * accepts has allowed it for the current length.
 */
#include "editor/commandbuffer.h"

#include "tree/port.h"

namespace CommandBuffer {

namespace {

constexpr int CharactersPerByte = 3;
constexpr int MaxPlusLength = 32;
constexpr int MaxLength = 64;
constexpr int FourByteValue = 4;

} // namespace

// With "0A 1B 2C" and " 1B" selected from character 2, the leading space moves the start to 3,
// giving offset 3 / 3 = 1 and 2 / 2 = 1 byte.
Selection selectionOf(int start, const QString &selected)
{
    const int first = selected.startsWith(QLatin1Char(' ')) ? start + 1 : start;
    const int digits = int(selected.size() - selected.count(QLatin1Char(' ')));
    return { first / CharactersPerByte, digits / 2 };
}

bool accepts(Edit edit, int length, int added)
{
    switch (edit) {
    case Edit::Plus:
        return length < MaxPlusLength;
    case Edit::Minus:
        return length > 0;
    case Edit::Byte:
        return length < MaxLength;
    case Edit::Float:
    // A buffer of 60 bytes still takes a value, one of 61 does not.
    case Edit::Int:
        // The widest value decides, whatever the integer's size.
        return length <= MaxLength - FourByteValue;
    case Edit::PackedText:
    case Edit::Latin1Text:
        return length + added < MaxLength;
    case Edit::Clear:
        return true;
    }
    return false;
}

// On false the buffer is untouched.
bool apply(QByteArray &buffer, Edit edit, const Selection &position, const QByteArray &bytes)
{
    if (!accepts(edit, int(buffer.size()), int(bytes.size())))
        return false;
    // A position comes from the shown buffer; one past its end appends.
    const qsizetype offset = qBound(qsizetype(0), qsizetype(position.offset), buffer.size());
    const qsizetype selected = qMax(0, position.bytes);
    switch (edit) {
    case Edit::Clear:
        buffer.clear();
        break;
    case Edit::Plus:
        if (position.isPosition())
            buffer.insert(offset, '\0');
        else
            buffer.append('\0');
        break;
    // accepts has already refused an empty buffer.
    case Edit::Minus:
        if (position.isPosition())
            buffer.remove(offset, selected);
        else
            buffer.chop(1);
        break;
    // New bytes replace the selected ones; with none selected they are inserted.
    default:
        if (position.isPosition()) {
            buffer.remove(offset, selected);
            buffer.insert(offset, bytes);
        } else {
            buffer.append(bytes);
        }
        break;
    }
    return true;
}

// Packing turns four characters into three bytes, so "ABCDE" is padded to eight characters.
QByteArray packedText(const QString &text)
{
    QString padded = text;
    while (padded.size() % 4 != 0)
        padded.append(QLatin1Char(' '));
    return Port::packAscii(padded, 0);
}

QByteArray latin1Text(const QString &text)
{
    return text.toLatin1();
}

} // namespace CommandBuffer
