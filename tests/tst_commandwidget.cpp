/*
 * Drives the command page the way a user does: it finds the page's child widgets by object name,
 * fills them in, clicks buttons, and then reads the fields or the frames the simulator received. A
 * fresh line, device, fake dialog object and page are made for each test and data row, and taken
 * down again afterwards. Tests of the reply area first send a custom command that the simulated
 * device echoes, so the bytes to take apart are chosen by the test. The page, the device and the
 * simulator are shared by the helpers through members of the class and its fixture.
 */
#include "core/utils.h"
#include "editor/commandwidget.h"
#include "editor/unibaseinput.h"
#include "editortest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// The temperature transmitter: its write 134 echoes whatever it is sent, so
// a custom command 134 makes any reply the page should take apart.
const char Devices[] = R"({
  "pacing": false,
  "devices": [ {
    "polling_address": 0, "manufacturer_code": "0xE0", "device_type_code": "0x91", "device_id": "00 20 01",
    "tag": "TT-101", "descriptor": "REACTOR INLET", "date": "2022-11-03",
    "commands": { "134": { "echo": true } }
  } ]
})";

// A device whose model knows no operation by name.
class PlainDevice : public Device
{
public:
    // The port is passed on to Device; the class adds no state of its own.
    explicit PlainDevice(Port *port)
        : Device(port)
    {
    }

    // An empty text for each number, read and write alike, means no operation has a name, which
    // leaves the page's list with its custom entry alone.
    QString readFunContext(int) override { return QString(); }
    QString writeFunContext(int) override { return QString(); }
};

// fromHex() skips characters that are not hex digits, so the literals may contain blanks between
// groups.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// The arbitrary command page: its command list, what Send sends for each
// choice and what it shows of the reply, the request buffer's edit buttons
// on a selection, the reply fields and the mask, against the field-device
// simulator.
class tst_CommandWidget : public QObject, private LineFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function and, in a data-driven one,
    // around each row, so no row sees the fields another has filled.
    void init();
    void cleanup();

    void commandList();
    void listOfAModelWithoutOperations();
    void sendChoices_data();
    void sendChoices();
    void replyAndStatus_data();
    void replyAndStatus();
    void sendCountsAsAnOperation();
    void editsOnASelection();
    void addedValues_data();
    void addedValues();
    void fractionRefused();
    void replyFields();
    void maskParsing();
    void numbersInPageLocale();
    void languageChange();

private:
    void choose(int command, const QString &kind);
    void setBuffer(const QByteArray &bytes);
    void send();
    // Makes the reply: the device echoes a custom command 134.
    void reply(const QByteArray &bytes);
    QString text(const char *name) const { return field<QLineEdit>(m_page.get(), name)->text(); }
    // QPushButton::click() runs the connected slots before it returns, so results can be read on
    // the next line. It does nothing on a disabled button.
    void click(const char *name) { field<QPushButton>(m_page.get(), name)->click(); }

    // Set anew by init() and not deleted here.
    Device *m_device = nullptr;
    // The page is built without a parent, so this pointer is its sole owner.
    std::unique_ptr<CommandWidget> m_page;
    // Records the messages meant for the user, so that no test stops at a dialog. As a later
    // member it would be destroyed before the page, which is why cleanup() releases both
    // explicitly.
    std::unique_ptr<FakeUserDialogs> m_user;
};

void tst_CommandWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_CommandWidget::init()
{
    // The order matters: the device needs a running line, and the fake dialogs are in place before
    // the page exists. A failed check leaves init() at once, and Qt Test then skips the test
    // function.
    QVERIFY(startLine(QString::fromLatin1(Devices)));
    m_device = addIdentifiedDevice(QStringLiteral("Toron-C"), 0);
    QVERIFY(m_device);
    m_user = std::make_unique<FakeUserDialogs>();
    m_page = std::make_unique<CommandWidget>(nullptr);
    m_page->onDeviceChanged(m_device);
    m_page->onUpdateButtons(true);
    // Comes last, so that frames sent while the device was identified are not counted; tests
    // expecting exactly one request rely on it.
    m_sim.clearRequests();
}

void tst_CommandWidget::cleanup()
{
    // The page goes first, while the dialogs and the line it works with are still there.
    m_page.reset();
    m_user.reset();
    stopLine();
}

// Selects a list entry by the start of its text, the way a user recognises it. A negative command
// stands for the custom entry, and kind is then ignored.
void tst_CommandWidget::choose(int command, const QString &kind)
{
    auto *list = field<QComboBox>(m_page.get(), "cmbCmdContext");
    // The dot and blank after the number keep short numbers apart: "3. reading" does not match an
    // entry starting with "33. ".
    const QString prefix = command < 0 ? QStringLiteral("xxx. ") : QStringLiteral("%1. %2").arg(command).arg(kind);
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).startsWith(prefix)) {
            // Choosing an entry that is already current emits no change signal, as with entry 0 on
            // a fresh page.
            list->setCurrentIndex(i);
            return;
        }
    }
    // QFAIL records the failure and returns from this helper alone; the calling test carries on
    // with the old choice.
    QFAIL(qPrintable(QStringLiteral("no entry %1").arg(prefix)));
}

// Enters the bytes one by one through the byte field, as a user would. The clear comes first, so
// an empty array leaves an empty request.
void tst_CommandWidget::setBuffer(const QByteArray &bytes)
{
    click("btnClearBuffer");
    auto *byte = field<UniBaseInput>(m_page.get(), "txtByte");
    for (const char value : bytes) {
        // char may be signed: without the cast, FF would be entered as -1 instead of 255.
        byte->setIntValue(quint8(value));
        click("btnAddByte");
    }
}

// Callers read frames and reply fields right after this, so they depend on the click not returning
// before the exchange has ended.
void tst_CommandWidget::send()
{
    click("btnSendCustomCmd");
}

// Puts chosen bytes into the reply area. The array must not be empty, because a custom command
// without data is sent as a read and there would be nothing to echo.
void tst_CommandWidget::reply(const QByteArray &bytes)
{
    choose(-1, QString());
    // Set after the entry is chosen, because choosing a listed entry overwrites the number while
    // the custom entry leaves it alone.
    field<QSpinBox>(m_page.get(), "spnCommandNumber")->setValue(134);
    setBuffer(bytes);
    send();
    // A mismatch ends this helper but not the test that called it.
    QCOMPARE(text("txtAnswer"), byteBufferToString(bytes));
}

// ------------------------------------------------------------ command list

void tst_CommandWidget::commandList()
{
    auto *list = field<QComboBox>(m_page.get(), "cmbCmdContext");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    QCOMPARE(entries.first(), QStringLiteral("0. reading device identifier"));
    QVERIFY(entries.contains(QStringLiteral("3. reading device variables & output current")));
    QVERIFY(entries.contains(QStringLiteral("6. writing polling address")));
    QVERIFY(entries.contains(QStringLiteral("33. get device variables")));
    QVERIFY(entries.contains(QStringLiteral("134. writing average_count")));
    QCOMPARE(entries.last(), QStringLiteral("xxx. custom... "));
    // A number with a read and a write has two entries, the reads first.
    const int read48 = int(entries.indexOf(QRegularExpression(QStringLiteral("48\\. reading .*"))));
    const int write48 = int(entries.indexOf(QRegularExpression(QStringLiteral("48\\. (writing|get) .*"))));
    // Also proves that the write entry exists, since -1 could not exceed a read index of 0 or
    // more.
    QVERIFY(read48 >= 0 && write48 > read48);
    // No entry may carry a number from 240 to 259.
    QCOMPARE(entries.indexOf(QRegularExpression(QStringLiteral("2[4-5][0-9]\\..*"))), -1);

    QCOMPARE(list->currentIndex(), 0);
    // A listed entry copies its number to the spin box; going on to the custom entry keeps the 6.
    choose(6, QStringLiteral("writing"));
    QCOMPARE(field<QSpinBox>(m_page.get(), "spnCommandNumber")->value(), 6);
    choose(-1, QString());
    QCOMPARE(field<QSpinBox>(m_page.get(), "spnCommandNumber")->value(), 6);
}

void tst_CommandWidget::listOfAModelWithoutOperations()
{
    auto *device = new PlainDevice(m_port);
    m_port->insertChild(-1, device);
    // Typed before the device changes, so the last check can tell a kept number from a reset one.
    field<QSpinBox>(m_page.get(), "spnCommandNumber")->setValue(12);
    m_page->onDeviceChanged(device);

    auto *list = field<QComboBox>(m_page.get(), "cmbCmdContext");
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->itemText(0), QStringLiteral("xxx. custom... "));
    // Custom mode keeps the number the user had.
    QCOMPARE(field<QSpinBox>(m_page.get(), "spnCommandNumber")->value(), 12);
}

// ------------------------------------------------------------------ sending

void tst_CommandWidget::sendChoices_data()
{
    // The first four columns are the user's input: the entry to choose, the start of its text, the
    // number typed over it (-1 for none) and the request bytes. The last three are what must come
    // of it: command and data on the line, and a heading in the log.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("typed");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("header");

    // Nine zero bytes made with the count constructor; a string literal of zeros would give an
    // empty array.
    const QByteArray nine(9, '\0');
    // A reading entry ignores the request buffer: 01 02 is entered, but the frame carries no data.
    QTest::newRow("a reading entry reads") << 13 << "reading" << -1 << hex("0102") << 13 << QByteArray()
                                           << "reading tag, descriptor, data (cmd=13)";
    QTest::newRow("a writing entry writes") << 48 << "writing" << -1 << nine << 48 << nine
                                            << "reset additional status flag";
    QTest::newRow("its reading entry reads") << 48 << "reading" << -1 << nine << 48 << QByteArray()
                                             << "reading device status info";
    // The typed number wins over the chosen entry. Number 1 has a read text, so it goes out as a
    // read without the 07 in the buffer, even though the entry was a write.
    QTest::newRow("a typed number reads by its read text") << 6 << "writing" << 1 << hex("07") << 1 << QByteArray()
                                                           << "reading PV";
    // With the custom entry the buffer decides: bytes in it make a write, an empty one makes a
    // read, as the next row shows.
    QTest::newRow("custom with data writes") << -1 << "" << 134 << hex("0506") << 134 << hex("0506")
                                             << "### custom command ###";
    QTest::newRow("custom without data reads") << -1 << "" << 13 << QByteArray() << 13 << QByteArray()
                                               << "### custom command ###";
    // Number 250 has no name in the model, so it is handled like a custom command and the byte is
    // sent along.
    QTest::newRow("a number no model lists") << 0 << "reading" << 250 << hex("07") << 250 << hex("07")
                                             << "### custom command ###";
}

void tst_CommandWidget::sendChoices()
{
    QFETCH(int, entry);
    QFETCH(QString, kind);
    QFETCH(int, typed);
    QFETCH(QByteArray, buffer);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(QString, header);

    QStringList log;
    // Collects the lines the device reports during the exchange; the heading is looked for in them
    // afterwards.
    connect(m_device, &Device::modbusMessage, this, [&log](int, const QString &line) { log << line; });
    choose(entry, kind);
    // Has to follow choose(), which would otherwise replace the typed number with the entry's own.
    if (typed >= 0)
        field<QSpinBox>(m_page.get(), "spnCommandNumber")->setValue(typed);
    setBuffer(buffer);
    send();

    const QList<fieldsim::Request> frames = m_sim.requestFrames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(int(frames.first().command), command);
    QCOMPARE(frames.first().data.toHex(' '), data.toHex(' '));
    // filter() keeps lines containing the heading anywhere, so a prefix or suffix in the log does
    // no harm; on failure the whole log is printed.
    QVERIFY2(!log.filter(header).isEmpty(), qPrintable(log.join('\n')));
    // The request stays for the next send.
    QCOMPARE(text("txtCmd"), byteBufferToString(buffer).toUpper());
}

void tst_CommandWidget::replyAndStatus_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("answered");

    // An empty object means that no fault is injected.
    QTest::newRow("answered") << QJsonObject() << true;
    QTest::newRow("a device error") << QJsonObject { { "response_code", 6 } } << false;
    QTest::newRow("no reply") << QJsonObject { { "no_reply", true } } << false;
}

// The reply's data bytes, and the status bytes of the device's own last
// reply.
void tst_CommandWidget::replyAndStatus()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, answered);

    if (!fault.isEmpty())
        m_sim.injectFault(0, fault);
    choose(13, QStringLiteral("reading"));
    send();

    const QString answer = text("txtAnswer");
    if (answered) {
        // 21 bytes print as two digits each with 20 blanks between them: 21 * 3 - 1 = 62
        // characters.
        QCOMPARE(answer.size(), 21 * 3 - 1);
        // The reply opens with the tag in packed form. The tag is filled with blanks to eight
        // characters, which pack into 6 bytes.
        QVERIFY2(answer.startsWith(byteBufferToString(Port::packAscii(QStringLiteral("TT-101  "), 0))),
                 qPrintable(answer));
    } else {
        QVERIFY(answer.isEmpty());
    }
    QCOMPARE(text("txtStatus"), byteBufferToString(m_device->statusBytes()));
    // The injected response code 6 must come back as the first status byte, even though the answer
    // field stays empty.
    if (fault.contains("response_code"))
        QVERIFY2(text("txtStatus").startsWith(QLatin1String("06 ")), qPrintable(text("txtStatus")));
    // Send must be usable again after a success, a device error and a missing reply alike.
    QVERIFY(field<QPushButton>(m_page.get(), "btnSendCustomCmd")->isEnabled());
}

// Send's own exchange counts as an operation: the window's input waits
// for its end as for any other.
void tst_CommandWidget::sendCountsAsAnOperation()
{
    choose(13, QStringLiteral("reading"));
    bool busyWhileSending = false;
    // The lambda assigns the state instead of accumulating it, so the last message of the exchange
    // decides: the operation must still be active at that point.
    connect(m_device, &Device::modbusMessage, this,
            [&busyWhileSending] { busyWhileSending = DeviceWidget::anyActiveTransaction(); });
    send();
    QVERIFY(busyWhileSending);
    // Once send() is back the count must have dropped again, or the window's input would go on
    // waiting.
    QVERIFY(!DeviceWidget::anyActiveTransaction());
    QCOMPARE(m_sim.requestFrames().size(), 1);
}

// ------------------------------------------------------------ request buffer

// Bytes selected in the request field stay the edit position when the
// field loses its selection to a button.
void tst_CommandWidget::editsOnASelection()
{
    auto *buffer = field<QLineEdit>(m_page.get(), "txtCmd");
    setBuffer(hex("05a0ff"));
    QCOMPARE(buffer->text(), QStringLiteral("05 A0 FF"));
    QCOMPARE(field<QLabel>(m_page.get(), "lbLen")->text(), QStringLiteral("3"));

    // Takes in the blank before A0 as well: six characters from position 2 still mean offset 1 and
    // two bytes.
    buffer->setSelection(2, 6);
    QCOMPARE(field<QLabel>(m_page.get(), "lbCmdOffset")->text(), QStringLiteral("1"));
    QCOMPARE(field<QLabel>(m_page.get(), "lbCmdBytes")->text(), QStringLiteral("2"));
    // Stands in for the focus change of a real mouse click, since click() called from code does
    // not move the focus.
    buffer->deselect();
    click("btnMinus");
    QCOMPARE(buffer->text(), QStringLiteral("05"));

    // The first digit of A0 only: a byte goes in before it.
    setBuffer(hex("05a0ff"));
    // One digit gives offset 1 and no bytes, which is a place to insert and not a byte to replace.
    buffer->setSelection(3, 1);
    buffer->deselect();
    field<UniBaseInput>(m_page.get(), "txtByte")->setIntValue(0x11);
    click("btnAddByte");
    QCOMPARE(buffer->text(), QStringLiteral("05 11 A0 FF"));
    // The position is forgotten after an edit: the next byte is appended.
    click("btnAddByte");
    QCOMPARE(buffer->text(), QStringLiteral("05 11 A0 FF 11"));

    // Plus stops at 32 bytes, a byte still goes in.
    setBuffer(QByteArray(32, '\x01'));
    click("btnPlus");
    // Each byte takes two digits and there is a blank between neighbours: 32 bytes are 95
    // characters, 33 are 98.
    QCOMPARE(buffer->text().size(), 32 * 3 - 1);
    click("btnAddByte");
    QCOMPARE(buffer->text().size(), 33 * 3 - 1);
}

void tst_CommandWidget::addedValues_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("shown");

    // Integers are written high byte first and cut to the chosen size, so -1 gives FF in each
    // byte.
    QTest::newRow("int -1 in 3 bytes") << "btnAddInt" << QVariant(-1) << 3 << "FF FF FF";
    // 70000 is 0x11170; two bytes hold its low part, 11 70, and the leading 1 is lost without a
    // refusal.
    QTest::newRow("int 70000 in 2 bytes") << "btnAddInt" << QVariant(70000) << 2 << "11 70";
    QTest::newRow("int 1 in 4 bytes") << "btnAddInt" << QVariant(1) << 4 << "00 00 00 01";
    // 1.5 as a four-byte float. The size column applies to the integer button, so it is 0 from
    // here on.
    QTest::newRow("float 1.5") << "btnAddFloat" << QVariant(1.5) << 0 << "3F C0 00 00";
    QTest::newRow("packed Test") << "btnAddText" << QVariant("Test") << 0 << "50 54 D4";
    QTest::newRow("Latin-1 Test") << "btnAddLatin1Text" << QVariant("Test") << 0 << "54 65 73 74";
}

void tst_CommandWidget::addedValues()
{
    QFETCH(QString, button);
    QFETCH(QVariant, value);
    QFETCH(int, size);
    QFETCH(QString, shown);

    // The button decides which input is filled; both text buttons read the same field and differ
    // in how they encode it.
    if (button == QLatin1String("btnAddInt")) {
        field<UniBaseInput>(m_page.get(), "txtInt")->setIntValue(value.toInt());
        field<QSpinBox>(m_page.get(), "spnIntSize")->setValue(size);
    } else if (button == QLatin1String("btnAddFloat")) {
        field<QDoubleSpinBox>(m_page.get(), "dspnFloat")->setValue(value.toDouble());
    } else {
        field<QLineEdit>(m_page.get(), "txtAscii")->setText(value.toString());
    }
    click(qPrintable(button));
    // The page is new for each row, so the request holds just the added bytes.
    QCOMPARE(text("txtCmd"), shown);
}

// A fraction in the integer field is refused with a word; the buffer and
// the edit position stay.
void tst_CommandWidget::fractionRefused()
{
    setBuffer(hex("05a0ff"));
    auto *buffer = field<QLineEdit>(m_page.get(), "txtCmd");
    // Selects A0 as the edit position, offset 1 with one byte, which the refusal below must not
    // lose.
    buffer->setSelection(3, 2);
    buffer->deselect();
    auto *integer = field<UniBaseInput>(m_page.get(), "txtInt");
    // Uses the system's own decimal sign, so the text reads as one and a half whether that is a
    // point or a comma.
    integer->setText(QStringLiteral("1") + QLocale::system().decimalPoint() + QStringLiteral("5"));
    click("btnAddInt");
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Int value"));
    QCOMPARE(m_user->messages.first().text, QStringLiteral("You must enter an integer value!"));
    QCOMPARE(buffer->text(), QStringLiteral("05 A0 FF"));

    integer->setIntValue(0x1234);
    field<QSpinBox>(m_page.get(), "spnIntSize")->setValue(2);
    click("btnAddInt");
    // Shows that the position survived: 12 34 replaces A0 instead of being appended after FF.
    QCOMPARE(buffer->text(), QStringLiteral("05 12 34 FF"));
}

// ---------------------------------------------------------------- the reply

void tst_CommandWidget::replyFields()
{
    // 0x41200000 is the float 10.0: the exponent field 130 means 2 to the power 3, times 1.25.
    reply(hex("41200000"));
    click("btnGetFloat");
    QCOMPARE(field<QDoubleSpinBox>(m_page.get(), "dspnValue")->value(), 10.0);
    QCOMPARE(text("txtFloatE"), QStringLiteral("1.000000E+01"));
    // Editing the number updates its exponent form without another click on the button.
    field<QDoubleSpinBox>(m_page.get(), "dspnValue")->setValue(0.25);
    QCOMPARE(text("txtFloatE"), QStringLiteral("2.500000E-01"));

    reply(hex("0500002a"));
    // The integer read here is three bytes long: 00 00 2a from offset 1 is 42.
    field<QSpinBox>(m_page.get(), "spnOffsetInt")->setValue(1);
    click("btnGetInt");
    QCOMPARE(field<UniBaseInput>(m_page.get(), "txtIntValue")->intValue(), 42);

    // Past the end: nothing is read, and the user is told.
    field<QSpinBox>(m_page.get(), "spnOffsetFloat")->setValue(1);
    click("btnGetFloat");
    field<QSpinBox>(m_page.get(), "spnOffsetInt")->setValue(2);
    click("btnGetInt");
    // A refused read leaves the earlier 42 in the field, so the message is what tells the user it
    // is not new.
    QCOMPARE(field<UniBaseInput>(m_page.get(), "txtIntValue")->intValue(), 42);
    QCOMPARE(m_user->texts(),
             (QStringList { "The response holds 4 bytes: there are no 4 bytes at offset 1.",
                            "The response holds 4 bytes: there are no 3 bytes at offset 2." }));

    reply(hex("5054d4"));
    // The length counts packed bytes, not characters: 3 bytes unpack to 4 characters, in upper
    // case.
    field<QSpinBox>(m_page.get(), "spnLen")->setValue(3);
    click("btnGetText");
    QCOMPARE(text("txtUnpack"), QStringLiteral("TEST"));
}

// On a page with a decimal comma, as the model editors' pages have, the
// reply's floats show with it too.
void tst_CommandWidget::numbersInPageLocale()
{
    // Set before the reply is taken apart, because the expected texts depend on the page's locale
    // at that time.
    m_page->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    reply(hex("0500002a41200000000050 54d4 5054d4"));
    // The float 41 20 00 00 starts at byte 4, after one single byte and a three-byte integer.
    field<QSpinBox>(m_page.get(), "spnOffsetFloat")->setValue(4);
    click("btnGetFloat");
    QCOMPARE(text("txtFloatE"), QStringLiteral("1,000000E+01"));

    // b, i and f take the next 1, 3 and 4 bytes in turn. In 10t6 the number in front is an offset
    // and the one behind a length: bytes 10 to 15 are two packed groups, which give eight
    // characters.
    field<QLineEdit>(m_page.get(), "txtMask")->setText(QStringLiteral("b i f 10t6"));
    click("btnParsing");
    QCOMPARE(text("txtResult"), QStringLiteral("5 | 42 | 10,000000 | TESTTEST | "));
}

void tst_CommandWidget::maskParsing()
{
    reply(hex("0500002a41200000000050 54d4 5054d4"));
    auto *mask = field<QLineEdit>(m_page.get(), "txtMask");
    auto *error = field<QLabel>(m_page.get(), "lbMaskError");

    // Parsing stops at the first bad field but keeps what was read before it: b yields 5, then the
    // letter a after 2i3 is no valid length.
    mask->setText(QStringLiteral("b 2i3a"));
    click("btnParsing");
    QCOMPARE(text("txtResult"), QStringLiteral("5 | "));
    QCOMPARE(error->text(), QStringLiteral("Invalid length char"));
    QCOMPARE(mask->palette().color(QPalette::Text), QColor(Qt::red));

    // A good mask must also clear the earlier error text and turn the red mask black again.
    mask->setText(QStringLiteral("b i f 10t6"));
    click("btnParsing");
    QCOMPARE(text("txtResult"), QStringLiteral("5 | 42 | 10.000000 | TESTTEST | "));
    QVERIFY(error->text().isEmpty());
    QCOMPARE(mask->palette().color(QPalette::Text), QColor(Qt::black));

    // The reply has 16 bytes, and three bytes from offset 14 would end at 17, so the field is
    // refused while the 5 before it stays.
    mask->setText(QStringLiteral("b 14i"));
    click("btnParsing");
    QCOMPARE(text("txtResult"), QStringLiteral("5 | "));
    QCOMPARE(error->text(), QStringLiteral("Field past the end of the response"));
}

void tst_CommandWidget::languageChange()
{
    // Gives the fields values that differ from their initial ones, so a reset can be seen.
    field<QSpinBox>(m_page.get(), "spnCommandNumber")->setValue(99);
    setBuffer(hex("05"));
    field<QLineEdit>(m_page.get(), "txtAscii")->setText(QStringLiteral("abc"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before returning and does not take ownership, so an event on
    // the stack is fine here.
    QCoreApplication::sendEvent(m_page.get(), &change);

    QVERIFY(field<QLabel>(m_page.get(), "lbLen")->text().isEmpty());
    QVERIFY(text("txtAscii").isEmpty());
    QCOMPARE(field<QComboBox>(m_page.get(), "cmbCmdContext")->currentIndex(), 0);
    QCOMPARE(field<QSpinBox>(m_page.get(), "spnCommandNumber")->value(), 0);
    // The request bytes survive the change while the list, number, text and length label start
    // over; the length stays blank although the request still holds one byte.
    QCOMPARE(text("txtCmd"), QStringLiteral("05"));
}

// Widgets need a full application object, so the main without a GUI will not do here.
QTEST_MAIN(tst_CommandWidget)
#include "tst_commandwidget.moc"
