/*
 * Exercises the functions that edit a request's bytes, without any widget. One turns a text
 * selection into a byte offset and count, another applies an edit at that position and reports
 * whether it was accepted, and two more encode text into the bytes such an edit adds. Each is
 * called directly with values from a data table. The edit tests look at the resulting bytes, the
 * limit tests at the returned flag and at a refused edit leaving the buffer alone.
 */
#include "core/debugqt.h"
#include "editor/commandbuffer.h"

#include <QtTest>

using CommandBuffer::Edit;
using CommandBuffer::Selection;

// Lets an Edit be stored in a test data column. The macro has to stand outside any namespace and
// before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(Edit)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// The request buffer of the command page: the selection in its hexadecimal
// field, the edit buttons with and without a position, their limits, and
// the texts they add.
class tst_CommandBuffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selection_data();
    void selection();
    void edits_data();
    void edits();
    void limits_data();
    void limits();
    void texts_data();
    void texts();
};

void tst_CommandBuffer::initTestCase()
{
    // Runs once before the first test, so the instance is requested with these flags ahead of the
    // tested code.
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

// The field shows "05 A0 FF": byte n starts at character 3n.
void tst_CommandBuffer::selection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("bytes");

    // QLineEdit reports -1 as the start when nothing is selected; it maps to offset 0 with 0
    // bytes, which the edits treat as having no position.
    QTest::newRow("nothing selected") << -1 << "" << 0 << 0;
    // The rows fit integer division: offset is (start + 1) / 3 and bytes is (length + 1) / 3. Here
    // that is 4 / 3 = 1 and 6 / 3 = 2; starting on the blank, 3 / 3 = 1 and 7 / 3 = 2 give the
    // same bytes.
    QTest::newRow("A0 FF") << 3 << "A0 FF" << 1 << 2;
    QTest::newRow("from the blank before A0") << 2 << " A0 FF" << 1 << 2;
    // A single digit covers no whole byte, (1 + 1) / 3 = 0, but the offset still marks a place to
    // insert.
    QTest::newRow("first digit of A0") << 3 << "A" << 1 << 0;
    QTest::newRow("half of two bytes") << 4 << "0 F" << 1 << 1;
    QTest::newRow("all") << 0 << "05 A0 FF" << 0 << 3;
    QTest::newRow("the last byte") << 6 << "FF" << 2 << 1;
}

void tst_CommandBuffer::selection()
{
    QFETCH(int, start);
    QFETCH(QString, selected);
    QFETCH(int, offset);
    QFETCH(int, bytes);
    const Selection selection = CommandBuffer::selectionOf(start, selected);
    QCOMPARE(selection.offset, offset);
    QCOMPARE(selection.bytes, bytes);
}

void tst_CommandBuffer::edits_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<QByteArray>("result");

    const QByteArray request = hex("05a0ff");
    QTest::newRow("plus appends") << request << Edit::Plus << 0 << 0 << QByteArray() << hex("05a0ff00");
    // Plus does not replace the selection: the new zero byte goes in before A0 and both selected
    // bytes stay.
    QTest::newRow("plus inserts at the position") << request << Edit::Plus << 1 << 2 << QByteArray()
                                                  << hex("0500a0ff");
    QTest::newRow("minus drops the last byte") << request << Edit::Minus << 0 << 0 << QByteArray() << hex("05a0");
    QTest::newRow("minus drops the selection") << request << Edit::Minus << 1 << 2 << QByteArray() << hex("05");
    // With an offset but no bytes there is nothing to drop, and the last byte is not taken
    // instead.
    QTest::newRow("minus at a position of no bytes") << request << Edit::Minus << 1 << 0 << QByteArray() << request;
    QTest::newRow("byte appended") << request << Edit::Byte << 0 << 0 << hex("11") << hex("05a0ff11");
    QTest::newRow("byte replaces the selection") << request << Edit::Byte << 1 << 2 << hex("11") << hex("0511");
    QTest::newRow("byte inserted before A0") << request << Edit::Byte << 1 << 0 << hex("11") << hex("0511a0ff");
    // The added bytes may outnumber the replaced ones: one byte makes room for the four of 1.5f,
    // so the buffer grows from 3 to 6.
    QTest::newRow("float replaces one byte") << request << Edit::Float << 2 << 1 << hex("3fc00000")
                                             << hex("05a03fc00000");
    // Offset 0 with one byte is a real selection, unlike offset 0 with none, so the first byte
    // goes although nothing replaces it.
    QTest::newRow("empty text removes the selection") << request << Edit::PackedText << 0 << 1 << QByteArray()
                                                      << hex("a0ff");
    QTest::newRow("empty text without a position") << request << Edit::Latin1Text << 0 << 0 << QByteArray()
                                                   << request;
    QTest::newRow("clear") << request << Edit::Clear << 1 << 1 << QByteArray() << QByteArray();
    QTest::newRow("minus on an empty buffer") << QByteArray() << Edit::Minus << 0 << 0 << QByteArray()
                                              << QByteArray();
}

void tst_CommandBuffer::edits()
{
    QFETCH(QByteArray, buffer);
    QFETCH(Edit, edit);
    QFETCH(int, offset);
    QFETCH(int, bytes);
    QFETCH(QByteArray, added);
    QFETCH(QByteArray, result);
    // The buffer is edited in place; the returned flag is left to limits().
    CommandBuffer::apply(buffer, edit, { offset, bytes }, added);
    QCOMPARE(buffer.toHex(' '), result.toHex(' '));
}

// Plus grows the buffer to 32 bytes, values fill it to 64, a text keeps it
// below 64.
void tst_CommandBuffer::limits_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plus at 31") << 31 << Edit::Plus << 1 << true;
    QTest::newRow("plus at 32") << 32 << Edit::Plus << 1 << false;
    QTest::newRow("byte at 32") << 32 << Edit::Byte << 1 << true;
    QTest::newRow("byte at 63") << 63 << Edit::Byte << 1 << true;
    QTest::newRow("byte at 64") << 64 << Edit::Byte << 1 << false;
    // 60 + 4 = 64 just fits, while at 61 the float would need 65.
    QTest::newRow("float at 60") << 60 << Edit::Float << 4 << true;
    QTest::newRow("float at 61") << 61 << Edit::Float << 4 << false;
    // An Int is refused here although 61 + 2 = 63 is under 64, just as a four-byte value would be.
    QTest::newRow("two-byte int at 61") << 61 << Edit::Int << 2 << false;
    // For text 60 + 4 = 64 is already too long, whereas the float above may reach 64.
    QTest::newRow("Latin-1 of 4 at 60") << 60 << Edit::Latin1Text << 4 << false;
    QTest::newRow("Latin-1 of 3 at 60") << 60 << Edit::Latin1Text << 3 << true;
    QTest::newRow("packed of 3 at 61") << 61 << Edit::PackedText << 3 << false;
    QTest::newRow("minus on nothing") << 0 << Edit::Minus << 0 << false;
}

void tst_CommandBuffer::limits()
{
    QFETCH(int, length);
    QFETCH(Edit, edit);
    QFETCH(int, added);
    QFETCH(bool, accepted);
    // The buffer is filled with 01 and the addition with 02, so added bytes differ from those
    // already there.
    QByteArray buffer(length, '\x01');
    const QByteArray before = buffer;
    QCOMPARE(CommandBuffer::apply(buffer, edit, Selection(), QByteArray(added, '\x02')), accepted);
    if (accepted)
        QVERIFY(buffer != before || edit == Edit::Minus);
    else
        QCOMPARE(buffer, before);
}

void tst_CommandBuffer::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<QByteArray>("latin1");

    // Packing keeps 6 bits per character after raising letters to upper case: T, E, S, T are 0x14,
    // 0x05, 0x13, 0x14, and their 24 bits make 50 54 D4. Latin-1 keeps the case and one byte per
    // character.
    QTest::newRow("Test") << "Test" << hex("5054d4") << hex("54657374");
    // Packed text is filled with blanks to a multiple of four characters, so two letters still
    // take three bytes; Latin-1 text is not padded.
    QTest::newRow("padded to four") << "AB" << hex("042820") << hex("4142");
    // The Cyrillic letter has no Latin-1 code: it becomes a question mark, 3f, in Latin-1 and code
    // 0 in the packed form.
    QTest::newRow("outside Latin-1") << QString::fromUtf8("Жa") << hex("001820") << hex("3f61");
    QTest::newRow("empty") << "" << QByteArray() << QByteArray();
}

void tst_CommandBuffer::texts()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, packed);
    QFETCH(QByteArray, latin1);
    QCOMPARE(CommandBuffer::packedText(text).toHex(' '), packed.toHex(' '));
    QCOMPARE(CommandBuffer::latin1Text(text).toHex(' '), latin1.toHex(' '));
}

// A main without a GUI application is enough, as no widget is created here.
QTEST_GUILESS_MAIN(tst_CommandBuffer)
#include "tst_commandbuffer.moc"
