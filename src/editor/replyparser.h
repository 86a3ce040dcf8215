#ifndef REPLYPARSER_H
#define REPLYPARSER_H

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>

// The values the arbitrary command page takes out of a reply's data bytes,
// apart from the widgets: single fields at a chosen offset, and a whole
// reply read field by field after a mask such as "b i f 10t6". A field that
// reaches past the end of the reply gives no value; nothing outside the
// reply is ever read.
namespace ReplyParser {

// The IEEE-754 single at offset, most significant byte first.
std::optional<float> floatAt(const QByteArray &reply, int offset);
// The integer of `size` bytes at offset, most significant byte first: 4
// bytes signed, 3 and 2 bytes unsigned, 1 byte its own value; a wider field
// gives the value of its first three bytes.
std::optional<qint64> intAt(const QByteArray &reply, int offset, int size);
// `length` bytes at offset as HART packed ASCII, trailing blanks cut; more
// than 24 bytes give an empty text.
std::optional<QString> textAt(const QByteArray &reply, int offset, int length);

// Whether `size` bytes at offset lie inside the reply.
bool fits(const QByteArray &reply, qint64 offset, qint64 size);

enum class MaskError {
    None,
    InvalidTypeChar,   // no b, f, i or t, or a stray character before it
    InvalidLengthChar, // anything but digits after the type letter
    InvalidTextLength, // a text field without a length
    PastTheEnd         // an f, i or t field reaching past the reply
};

// The values of the fields read before the first fault (each followed by
// " | ") and that fault.
struct MaskResult
{
    QString text;
    MaskError error = MaskError::None;
};

// Reads the reply after the mask: fields cut at blanks, each an optional
// offset, a type letter (b byte, f float, i integer, t packed text, either
// case) and a length in bytes (i: 3 when absent, t: required), both numbers
// in the digits 0 to 9. A field with an offset moves the position there;
// every field moves it past itself. A byte past the end of the reply reads
// 0; a number too large for an int lies past the end of any reply. A float
// takes the decimal separator of the locale it is shown in.
MaskResult parseMask(const QString &mask, const QByteArray &reply, const QLocale &locale);

} // namespace ReplyParser

#endif // REPLYPARSER_H
