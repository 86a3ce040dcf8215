#ifndef COMMANDBUFFER_H
#define COMMANDBUFFER_H

#include <QByteArray>
#include <QString>

// The request data of the arbitrary command page and the rules of its edit
// buttons, apart from the widgets. The buffer is shown as hexadecimal text,
// three characters a byte ("05 A0 FF"); bytes selected there give the edit
// position.
namespace CommandBuffer {

// Whole bytes selected in a hexadecimal field: where they start and how many.
// As an edit position, a selection of 0 bytes at offset 0 is no position.
struct Selection
{
    int offset = 0;
    int bytes = 0;

    bool isPosition() const { return offset != 0 || bytes != 0; }
};

// The bytes of a selection that starts at character `start` (-1: nothing
// selected) with the text `selected`. A selection may start on the blank
// before a byte; half a byte does not count.
Selection selectionOf(int start, const QString &selected);

enum class Edit {
    Plus,       // a zero byte, up to 32 bytes
    Minus,      // removes the selected bytes, or the last one
    Byte,       // the bytes of a byte, a float or an integer, up to 64 bytes
    Float,
    Int,
    PackedText, // a text, the buffer staying below 64 bytes
    Latin1Text,
    Clear
};

// Whether the edit may act on a buffer of `length` bytes adding `added` bytes.
bool accepts(Edit edit, int length, int added);

// Applies an edit: with a position the new bytes replace the selected ones
// (Plus inserts without removing), without one they are appended. False,
// the buffer unchanged, when the edit's limit refuses it.
bool apply(QByteArray &buffer, Edit edit, const Selection &position, const QByteArray &bytes = QByteArray());

// A text as HART packed ASCII: blanks appended up to a multiple of four
// characters, upper-cased, three bytes for every four characters.
QByteArray packedText(const QString &text);
// A text in Latin-1, a question mark for every other character.
QByteArray latin1Text(const QString &text);

} // namespace CommandBuffer

#endif // COMMANDBUFFER_H
