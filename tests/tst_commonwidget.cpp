/*
 * Drives the identification page of a HART device editor against a simulated instrument and checks
 * both what the page shows and what went over the line. For each data row init() builds a new
 * fixture with a simulator and a page; a test then sets device state, queues answers for the
 * dialogs, clicks a button and compares signals, fields, dialog texts and recorded commands.
 * Clicks run their whole exchange before they return, so spies, faults and answers must be in
 * place beforehand. Tests that need an identified device start from checkByAddress() or the
 * shorter identify(), and both empty the request log so that later comparisons see the test's own
 * commands.
 */
#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "editor/commonwidget.h"
#include "editor/dateinput.h"
#include "editor/unibaseinput.h"
#include "pagetest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

using Buttons = QList<int>;

namespace {

// The single instrument is index 0 for updateDevice() and injectFault(). The tests compare against
// these values literally: device_id gives the last three bytes of the long address 0x3A05000010,
// device_flags 12 is shown as "0c", and 4321 is the assembly number read back. A change here has
// to be repeated in those expectations.
const char Devices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "tag": "TT-100", "descriptor": "BOILER", "message": "HELLO",
      "long_tag": "Boiler feed", "device_id": "00 00 10", "final_assembly_number": 4321,
      "date": "2015-03-04", "device_flags": 12 }
  ]
})";

// Command 13 of a device whose tag is "OTHER": packed ASCII tag, blank
// descriptor, 4 March 2015.
const char OtherTag13[] = "3d 42 05 4a 08 20 82 08 20 82 08 20 82 08 20 82 08 20 04 03 73";

QColor textColour(QWidget *field)
{
    // The Active group is named outright so that the colour does not depend on whether the test
    // window has the focus. The tests take black as the sign of a field without a pending edit.
    return field->palette().color(QPalette::Active, QPalette::Text);
}

// Counts the ticks of a 20 ms timer: a wait that keeps the window working
// lets it tick, a blocking one does not.
class LoopTicks
{
public:
    // The lambda holds this, and the connection ends with m_timer, which is a member. The count
    // can therefore not be touched after the object is gone.
    LoopTicks()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_count; });
        // At 20 ms, 20 ticks stand for about 400 ms of running event loop. The tests ask for far
        // fewer ticks than the wait could give, so that a slow machine does not fail them.
        m_timer.start(20);
    }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};

} // namespace

// The identification page: the checks by polling address, tag, long tag and
// command 73 with the identity test, the writes and reads of the common
// settings, write protection, the self test and the reset, and the page's
// behaviour while its device is polled.
class tst_CommonWidget : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase() once, and init() and cleanup() around every data row, so no row
    // inherits requests, answers or device settings from the row before.
    void initTestCase();
    void init();
    void cleanup();

    // QtTest pairs a slot with its table by name: check() runs once for each row of check_data().
    // Renaming one without the other would leave the test without its rows.
    void check_data();
    void check();
    void searchBy73ReadsAfterRejection();
    void onlyTheSearchMovesTheDevice_data();
    void onlyTheSearchMovesTheDevice();
    void failedIdentificationKeepsStoredIdentity_data();
    void failedIdentificationKeepsStoredIdentity();
    void portHeldByAnotherProgram_data();
    void portHeldByAnotherProgram();
    void refusedPollingAddressIsNeverAsked_data();
    void refusedPollingAddressIsNeverAsked();
    void emptyTagsAreRefused_data();
    void emptyTagsAreRefused();
    void longTagTakesLatin1Only();
    void fillFromConfiguration_data();
    void fillFromConfiguration();
    void typedPollingAddressMarksDevice();
    void readOrSaveButtonTexts_data();
    void readOrSaveButtonTexts();
    void readOrSaveTextsFollowFills_data();
    void readOrSaveTextsFollowFills();
    void portComboShowsSerialName();

    void settingButtons_data();
    void settingButtons();
    void assemblyNumberRange_data();
    void assemblyNumberRange();
    void dampingTime_data();
    void dampingTime();
    void typedDate_data();
    void typedDate();
    void undoAfterWriteKeepsWrittenDate();
    void shortAnswerIsNoRead();
    void writeProtectedDeviceGetsNoWrite();
    void writeProtection_data();
    void writeProtection();
    void writeProtectReplyTicksBox();

    void selfTest_data();
    void selfTest();
    void programEndCancelsSelfTestWait();
    void resetWaitsWithWindowWorking();

    void pollingDisablesIdentification();

private:
    CommonWidget *makePage(bool showSelfTest = true);
    // Both helpers end with an identified device and an empty request log. checkByAddress() goes
    // through the page's own button and six steps; identify() takes the short way and also sets
    // the write protection the test wants.
    void checkByAddress();
    void identify(bool writeProtected);

    std::unique_ptr<PageFixture> m_fixture;
    // Not deleted by the test. cleanup() clears it before the fixture goes, and init() sets it
    // again.
    CommonWidget *m_page = nullptr;
};

void tst_CommonWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_CommonWidget::init()
{
    m_fixture = std::make_unique<PageFixture>();
    // When the line cannot be started, QVERIFY leaves init() before a page exists, and QtTest does
    // not run the test function for that row.
    QVERIFY(m_fixture->startLine(QString::fromLatin1(Devices)));
    m_page = makePage();
}

void tst_CommonWidget::cleanup()
{
    // The transaction state and the override cursor belong to the whole program, not to one page.
    // A row that leaves either behind would disturb the rows after it, so it fails here, under its
    // own name.
    QVERIFY(!DeviceWidget::anyActiveTransaction());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The pointer is dropped before the fixture it was built on, so it never refers to a page of a
    // finished row.
    m_page = nullptr;
    m_fixture.reset();
}

CommonWidget *tst_CommonWidget::makePage(bool showSelfTest)
{
    // The page is built on the fixture's editor, then attached under its name and bound. The
    // function does not touch m_page; init() stores what it returns.
    auto *page = new CommonWidget(m_fixture->editor(), showSelfTest);
    m_fixture->attach(page, "Common");
    m_fixture->bind();
    return page;
}

// A check by polling address that must succeed in all its steps.
void tst_CommonWidget::checkByAddress()
{
    // The spy has to exist before the click, because all six next_step signals are emitted while
    // click() runs. Fewer than six means that the check stopped early.
    QSignalSpy steps(m_page, &DeviceWidget::next_step);
    field<QPushButton>(m_page, "btnCheck")->click();
    QCOMPARE(steps.count(), 6);
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
    // The requests and messages of the check are thrown away so that a caller can compare exact
    // lists, such as { 34 } after one write, without counting the commands of the identification.
    m_fixture->sim().clearRequests();
    m_fixture->user.messages.clear();
}

// The state a check leaves, reached with one exchange instead of six: the
// device identified, the page filled from its map and its writes enabled.
void tst_CommonWidget::identify(bool writeProtected)
{
    // The simulated instrument gets the flag too, so that a later read from the line agrees with
    // what is put into the map below.
    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "write_protection", int(writeProtected) } }));
    QVERIFY(m_fixture->device->checkHartDevice(QString(), QString(), false));
    // The single exchange does not read the write protection, which otherwise comes with command
    // 15, so the flag is placed in the map by hand. This must happen before the page is filled,
    // since the box takes its state from the map.
    m_fixture->device->setDeviceInfo("write_protection", int(writeProtected));
    m_page->showDeviceInfoInFields();
    // The slot is called by name through the meta-object, which also reaches a slot that is not
    // public. invokeMethod() returns false if the name or the argument no longer fits, so a
    // renamed slot is noticed here.
    QVERIFY(QMetaObject::invokeMethod(m_page, "onUpdateButtons", Q_ARG(bool, true)));
    QCOMPARE(field<QCheckBox>(m_page, "chkWriteProtection")->isChecked(), writeProtected);
    m_fixture->sim().clearRequests();
}

// --------------------------------------------------------------- the check

void tst_CommonWidget::check_data()
{
    // The first two columns choose the button: a tag means the check by tag, a long tag the check
    // by long tag, and two empty strings the check by polling address.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("longTag");
    QTest::addColumn<int>("address");
    // Zero in both identity columns means that no identity is expected, and those rows complete
    // without the "Check device" question.
    QTest::addColumn<int>("expectedManufacturer");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<Buttons>("answers");
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QJsonObject>("fault");
    // The number of next_step signals: 6 is a complete check, and a smaller number tells where it
    // stopped. The columns after it hold whether the writes end enabled, whether changed was
    // emitted, and the titles of the boxes in order.
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("boxes");

    // An empty object makes check() skip the device update or the fault, so such a row runs
    // against the instrument as it stands in Devices.
    const QJsonObject none;
    QTest::newRow("full success") << "" << "" << 0 << 0 << 0 << Buttons() << none << none
                                  << 6 << true << true << QStringList();
    // 0x3A and 0x05 are the bytes the simulated instrument reports, so the identity test passes
    // without a question.
    QTest::newRow("expected identity") << "" << "" << 0 << 0x3A << 0x05 << Buttons() << none << none
                                       << 6 << true << true << QStringList();
    // No answer is queued, and the question then counts as declined. The check ends after 2 of 6
    // steps with the writes locked and a second box that reports the failure.
    QTest::newRow("other identity rejected") << "" << "" << 0 << 0xE0 << 0x94 << Buttons() << none << none
                                             << 2 << false << false
                                             << QStringList { "Check device", "Device identification " };
    // The same mismatch as in the row above, but the queued Yes lets the check run through all 6
    // steps and enables the writes.
    QTest::newRow("other identity accepted") << "" << "" << 0 << 0xE0 << 0x94 << Buttons { QMessageBox::Yes }
                                             << none << none << 6 << true << true
                                             << QStringList { "Check device" };
    QTest::newRow("by tag") << "TT-100" << "" << 0 << 0 << 0 << Buttons() << none << none
                            << 6 << true << true << QStringList();
    QTest::newRow("by long tag") << "" << "Boiler feed" << 0 << 0 << 0 << Buttons() << none << none
                                 << 6 << true << true << QStringList();
    // The instrument is asked for "TT-100" but its command 13 answer carries "OTHER". The check
    // stops after 3 steps without emitting changed, yet the writes are enabled, because the device
    // itself had been identified by then.
    QTest::newRow("tag mismatch")
            << "TT-100" << "" << 0 << 0 << 0 << Buttons()
            << QJsonObject { { "commands", QJsonObject { { "13", QJsonObject { { "data", OtherTag13 } } } } } }
            << none << 3 << true << false
            << QStringList { "Device identification by tag", "Device identification by tag" };
    // Universal revision 5 changes two expectations in check(): command 7 is not sent, and the
    // vendor ID is shown as "00 00". The polling address 3 is set on the instrument as well, since
    // it would not answer there otherwise.
    QTest::newRow("revision 5") << "" << "" << 3 << 0 << 0 << Buttons()
                                << QJsonObject { { "universal_cmd_version", 5 }, { "polling_address", 3 } }
                                << none << 6 << true << true << QStringList();
    // Nothing answers at address 9, so no step completes. The changed signal is still expected,
    // because a failed identification also alters what is known of the device.
    QTest::newRow("no device") << "" << "" << 9 << 0 << 0 << Buttons() << none << none
                               << 0 << false << true << QStringList { "Device identification " };
    // A refused command 15 ends the check after 4 steps, but the identity is already established,
    // so the writes stay enabled. The row below expects the same when the answer has only 3 bytes.
    QTest::newRow("command 15 refused") << "" << "" << 0 << 0 << 0 << Buttons() << none
                                        << QJsonObject { { "command", 15 }, { "response_code", 6 } }
                                        << 4 << true << true << QStringList { "Device identification " };
    QTest::newRow("command 15 cut short") << "" << "" << 0 << 0 << 0 << Buttons() << none
                                          << QJsonObject { { "command", 15 }, { "data", "000120" } }
                                          << 4 << true << true << QStringList { "Device identification " };
}

void tst_CommonWidget::check()
{
    QFETCH(QString, tag);
    QFETCH(QString, longTag);
    QFETCH(int, address);
    QFETCH(int, expectedManufacturer);
    QFETCH(int, expectedType);
    QFETCH(Buttons, answers);
    QFETCH(QJsonObject, device);
    QFETCH(QJsonObject, fault);
    QFETCH(int, steps);
    QFETCH(bool, enabled);
    QFETCH(bool, changed);
    QFETCH(QStringList, boxes);

    if (!device.isEmpty())
        QVERIFY(m_fixture->sim().updateDevice(0, device));
    if (!fault.isEmpty())
        m_fixture->sim().injectFault(-1, fault);
    // The expected identity and the polling address are read during the check, so they are set
    // before the click. The page's fields are written directly, in place of a configuration that
    // would supply them.
    m_page->m_expectedManufacturerCode = expectedManufacturer;
    m_page->m_expectedDeviceTypeCode = expectedType;
    m_fixture->device->setAddress(address);
    // The table keeps the answers as plain integers, and they are turned back into buttons here.
    // They are used up in order, one for each question.
    for (int answer : answers)
        m_fixture->user.answers.append(QMessageBox::StandardButton(answer));
    // All four spies are connected before the click, because every signal of the check has been
    // emitted by the time click() returns.
    QSignalSpy stepSpy(m_page, &DeviceWidget::next_step);
    QSignalSpy changedSpy(m_page, &DeviceWidget::changed);
    QSignalSpy buttonsSpy(m_page, &DeviceWidget::updateButtons);
    QSignalSpy errorSpy(m_page, &CommonWidget::appendDeviceError);

    if (!tag.isEmpty()) {
        field<QLineEdit>(m_page, "txtTag")->setText(tag);
        field<QPushButton>(m_page, "btnCheckByTag")->click();
    } else if (!longTag.isEmpty()) {
        field<QLineEdit>(m_page, "txtLongTag")->setText(longTag);
        field<QPushButton>(m_page, "btnCheckByLongTag")->click();
    } else {
        field<QPushButton>(m_page, "btnCheck")->click();
    }

    QCOMPARE(stepSpy.count(), steps);
    QCOMPARE(m_fixture->completed(), steps == 6);
    QCOMPARE(field<QPushButton>(m_page, "btnSaveTagDescDate")->isEnabled(), enabled);
    QCOMPARE(field<QCheckBox>(m_page, "chkWriteProtection")->isEnabled(), enabled);
    // The signal may come several times during one check, so only its last value has to agree with
    // the final state of the buttons.
    QVERIFY(!buttonsSpy.isEmpty());
    QCOMPARE(buttonsSpy.last().at(0).toBool(), enabled);
    QCOMPARE(!changedSpy.isEmpty(), changed);
    QStringList titles;
    for (const FakeUserDialogs::Message &message : m_fixture->user.messages)
        titles << message.title;
    // The whole list is compared, so an additional box fails the row as much as a missing one.
    // Completed checks show no box apart from the identity question.
    QCOMPARE(titles, boxes);

    // The question names the code the instrument reported, 3A 05, and not the expected E0 94. It
    // is the first box in both rows that have it.
    if (boxes.contains("Check device"))
        QCOMPARE(m_fixture->user.messages.first().text,
                 QString("Wrong template General for\ndevice type code = 0x3A05 !!!\n\nContinue ?"));
    // Only a tag mismatch goes to the device's error list, and only once, although its title
    // appears on two boxes.
    QCOMPARE(errorSpy.count(), boxes.contains("Device identification by tag") ? 1 : 0);
    if (!errorSpy.isEmpty())
        QCOMPARE(errorSpy.first().at(0).toString(), QString("ERROR: Tags not equal!\nSend: 'TT-100'\nRecv: 'OTHER'"));
    // The long address is known from the first step on: 3A 05 followed by the device_id 00 00 10.
    // The row without a device has 0 steps and is left out.
    if (steps >= 1)
        QCOMPARE(field<QLineEdit>(m_page, "txtAddress")->text(), QString("0x3A05000010"));
    if (steps >= 3) {
        QCOMPARE(field<QSpinBox>(m_page, "spnPollingAddress")->value(), address);
        // Rows that do not set the revision give 0 here, and 0 != 5 expects command 7 in the log.
        // The revision 5 row gives 5 != 5, which is false, so the command must be absent.
        QCOMPARE(m_fixture->commands().contains(7), device.value("universal_cmd_version").toInt() != 5);
    }
    // Only a complete check has read all the settings. The expected values are those of Devices,
    // for example the flags 12 shown as hexadecimal "0c".
    if (steps == 6) {
        QCOMPARE(field<QLineEdit>(m_page, "txtTag")->text(), QString("TT-100"));
        QCOMPARE(field<QLineEdit>(m_page, "txtDesc")->text(), QString("BOILER"));
        QCOMPARE(field<QDateEdit>(m_page, "dateDev")->date(), QDate(2015, 3, 4));
        QCOMPARE(field<QLineEdit>(m_page, "txtAssemlblyNumber")->text(), QString("4321"));
        // A device of revision 5 has no vendor ID in its identity.
        QCOMPARE(field<QLabel>(m_page, "lbManufacturerCode")->text(),
                 QString(device.contains("universal_cmd_version") ? "00 00" : "00 3A"));
        QCOMPARE(field<QLabel>(m_page, "lbDeviceTypeCode")->text(), QString("3A 05"));
        QCOMPARE(field<QLabel>(m_page, "lbFlags")->text(), QString("0c"));
        // Text that came from the device is not an edit, so it must not carry the colour of one.
        QCOMPARE(textColour(field<QLineEdit>(m_page, "txtTag")), QColor(Qt::black));
    }
    // The long tag is kept for a check by long tag only.
    QCOMPARE(field<QLineEdit>(m_page, "txtLongTag")->text(), longTag);
}

// Unlike the check, the search reads the settings of a rejected device too,
// and leaves the writes locked.
void tst_CommonWidget::searchBy73ReadsAfterRejection()
{
    // E0 94 differs from the instrument's 3A 05, which makes the search ask the "Check device"
    // question.
    m_page->m_expectedManufacturerCode = 0xE0;
    m_page->m_expectedDeviceTypeCode = 0x94;
    // No instrument is at address 9. The search has to work without the polling address, and the
    // page must show 0, the address of the one found, at the end.
    m_fixture->device->setAddress(9);

    // No buttons pressed on the device: nothing is sent.
    field<QPushButton>(m_page, "btnFindDeviceBy73")->click();
    // With no queued answer the question about the two buttons counts as declined. It must be the
    // only box, and the log must stay empty.
    QCOMPARE(m_fixture->user.messages.size(), 1);
    QCOMPARE(m_fixture->user.messages.first().text, QString("Did you press two buttons on the device?"));
    QVERIFY(m_fixture->commands().isEmpty());

    m_fixture->user.messages.clear();
    // Yes confirms the buttons on the device, and Cancel then rejects the foreign identity.
    m_fixture->user.answers = { QMessageBox::Yes, QMessageBox::Cancel };
    QSignalSpy steps(m_page, &DeviceWidget::next_step);
    QSignalSpy changed(m_page, &DeviceWidget::changed);
    field<QPushButton>(m_page, "btnFindDeviceBy73")->click();

    QCOMPARE(m_fixture->user.messages.size(), 2);
    QCOMPARE(m_fixture->user.messages.at(1).title, QString("Check device"));
    // Six steps in spite of the rejection, where check() expects 2 for the same case. The commands
    // below confirm that the settings were really read.
    QCOMPARE(steps.count(), 6);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_fixture->commands().first(), 73);
    for (int command : { 48, 7, 13, 15, 16 })
        QVERIFY2(m_fixture->commands().contains(command), qPrintable(QString::number(command)));
    QCOMPARE(field<QLineEdit>(m_page, "txtTag")->text(), QString("TT-100"));
    QCOMPARE(field<QSpinBox>(m_page, "spnPollingAddress")->value(), 0);
    QVERIFY(!field<QPushButton>(m_page, "btnSaveTagDescDate")->isEnabled());
}

void tst_CommonWidget::onlyTheSearchMovesTheDevice_data()
{
    QTest::addColumn<bool>("search");
    // The polling address of the instrument that takes the device's writes.
    QTest::addColumn<int>("bound");

    // Index 0 is the instrument found by polling address, index 1 the one that answers command 73.
    // The plain read must leave the device with 0, and the search must move it to 1.
    QTest::newRow("read of command 73") << false << 0;
    QTest::newRow("search") << true << 1;
}

// Two instruments on the line, the second armed for command 73. A read of
// command 73 leaves the identified device with its own instrument, whose
// writes stay its own; only the search moves it to the armed one.
void tst_CommonWidget::onlyTheSearchMovesTheDevice()
{
    QFETCH(bool, search);
    QFETCH(int, bound);

    FieldSim &sim = m_fixture->sim();
    // Disarmed, the first instrument does not answer command 73. Both start with a damping time of
    // 0.4, so the later write of 1.5 shows which of them received it.
    QVERIFY(sim.updateDevice(0, QJsonObject { { "find_armed", false }, { "damping_time", 0.4 } }));
    // The second instrument differs in its device_id, which makes its long address 3A05000021.
    // find_armed is not given, so the test relies on the simulator's default for it.
    QVERIFY(sim.setDevice(1, QJsonObject { { "polling_address", 1 }, { "device_id", "00 00 21" },
                                           { "damping_time", 0.4 } }));
    checkByAddress();
    Device *device = m_fixture->device;
    // The first address is copied now, while the device still belongs to instrument 0; after a
    // search hartAddress() would give the other one. The array is indexed by the bound column.
    const QByteArray addresses[] = { device->hartAddress(), QByteArray::fromHex("3a05000021") };

    if (search) {
        m_fixture->user.answers = { QMessageBox::Yes };
        field<QPushButton>(m_page, "btnFindDeviceBy73")->click();
        QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
        QCOMPARE(field<QLineEdit>(m_page, "txtAddress")->text(), QString("0x3A05000021"));
    } else {
        // The read must fail, because the reply comes from a different long address than the
        // identified one. Only the first line of the error text is compared, since more lines may
        // follow it.
        QVERIFY(!device->readDevice(73));
        QCOMPARE(device->errorText().section('\n', 0, 0),
                 QString("Another instrument answered command 73: long address 0x3A05000021."));
        QCOMPARE(device->getDeviceInfoString("tag"), QString("TT-100"));
    }
    QCOMPARE(device->hartAddress(), addresses[bound]);

    // Emptied so that the save below is the only exchange in the log.
    sim.clearRequests();
    m_fixture->user.answers = { QMessageBox::Yes };
    field<QDoubleSpinBox>(m_page, "spnDampingTime")->setValue(1.5);
    field<QPushButton>(m_page, "btnSaveDampingTime")->click();
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
    QCOMPARE(m_fixture->commands(), QList<int> { 34 });
    // The write is checked twice: by the address in its frame and by the value the instruments
    // hold afterwards. 1 - bound picks the other instrument, which must still have 0.4.
    QCOMPARE(m_fixture->lastRequest().deviceAddress(), addresses[bound]);
    QCOMPARE(sim.device(bound).value("damping_time").toDouble(), 1.5);
    QCOMPARE(sim.device(1 - bound).value("damping_time").toDouble(), 0.4);
}

void tst_CommonWidget::failedIdentificationKeepsStoredIdentity_data()
{
    // The rows differ in how the silence comes about: an address without an instrument, a serial
    // device that does not exist, or a search with no instrument armed. A serialName left null
    // keeps the working port.
    QTest::addColumn<bool>("search");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("serialName");
    QTest::addColumn<bool>("russian");
    // %1: the port's serial device.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("hint");

    const QString hint = "Check that the HART modem is connected to the computer and its cable to the device.";
    QTest::newRow("no reply") << false << 9 << QString() << false
                              << "No device answered at polling address 9 on port COM1 (%1)." << hint;
    // The missing serial device adds a second line to the message. The test counts the line breaks
    // in this column to know how many lines to compare.
    QTest::newRow("modem unplugged") << false << 0 << "/nonexistent/ttyUSB0" << false
                                     << "No device answered at polling address 0 on port COM1 (%1).\n"
                                        "Serial device '/nonexistent/ttyUSB0' not found." << hint;
    QTest::newRow("search without answer") << true << 0 << QString() << false
                                           << "No device answered command 73 on port COM1 (%1)." << hint;
    // The Russian rows repeat two of the cases above with the program's translation installed, so
    // a changed English text that lost its translation shows up here.
    QTest::newRow("no reply, in Russian")
            << false << 9 << QString() << true
            << QString::fromUtf8("Ни один прибор не ответил по адресу опроса 9 на порту COM1 (%1).")
            << QString::fromUtf8("Проверьте, что HART-модем подключён к компьютеру, а его кабель — к прибору.");
    QTest::newRow("modem unplugged, in Russian")
            << false << 0 << "/nonexistent/ttyUSB0" << true
            << QString::fromUtf8("Ни один прибор не ответил по адресу опроса 0 на порту COM1 (%1).\n"
                                 "Последовательный порт '/nonexistent/ttyUSB0' не найден.")
            << QString::fromUtf8("Проверьте, что HART-модем подключён к компьютеру, а его кабель — к прибору.");
}

// A check or search that nobody answers leaves the identity that was known
// on the page and in the map, so the next save keeps it; the device no
// longer counts as identified, and the message names the port and says
// what to look at.
void tst_CommonWidget::failedIdentificationKeepsStoredIdentity()
{
    QFETCH(bool, search);
    QFETCH(int, address);
    QFETCH(QString, serialName);
    QFETCH(bool, russian);
    QFETCH(QString, where);
    QFETCH(QString, hint);

    // A successful check comes first, because the test is about an identity that is already known.
    // The snapshot below is what the failed attempt must leave alone.
    checkByAddress();
    Device *device = m_fixture->device;
    const QVariantMap identified = device->save().value("parameters").toMap();
    // The map stores the long address byte by byte, here the same five bytes the page shows as
    // 0x3A05000010.
    QCOMPARE(identified.value("address").toString(), QString("0x3Ah 0x05h 0x00h 0x00h 0x10h"));

    QTranslator translator;
    if (russian) {
        QVERIFY(translator.load(":/lang/ru_ru.qm"));
        QCoreApplication::installTranslator(&translator);
    }
    // Set after the successful check, which needed address 0. The next check asks the new address
    // and, with 9, gets no answer.
    device->setAddress(address);
    if (!serialName.isEmpty())
        QVERIFY(m_fixture->port()->setSerialName(serialName));
    // Read after a possible change of the name, so that %1 in the expected text becomes the port
    // actually in use.
    const QString portDevice = m_fixture->port()->serialName();
    if (search) {
        // With the only instrument disarmed, command 73 has nobody to answer it.
        QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "find_armed", false } }));
        m_fixture->user.answers = { QMessageBox::Yes };
        field<QPushButton>(m_page, "btnFindDeviceBy73")->click();
    } else {
        field<QPushButton>(m_page, "btnCheck")->click();
    }
    // Removed right after the click: the message has been built by now, and a comparison that
    // fails below then leaves no Russian text for the next row.
    QCoreApplication::removeTranslator(&translator);

    QVERIFY(!m_fixture->completed());
    const QStringList lines = m_fixture->user.messages.last().text.split('\n');
    // Compares as many leading lines as the row has: one without a line break, two for the
    // unplugged modem. Lines between these and the hint are not looked at.
    QCOMPARE(lines.mid(0, where.count('\n') + 1).join('\n'), where.arg(portDevice));
    QCOMPARE(lines.last(), hint);
    QCOMPARE(field<QLineEdit>(m_page, "txtTag")->text(), QString("TT-100"));
    QCOMPARE(field<QLineEdit>(m_page, "txtDesc")->text(), QString("BOILER"));
    QCOMPARE(field<QLineEdit>(m_page, "txtAddress")->text(), QString("0x3A05000010"));
    // The saved parameters are compared with the snapshot, so the identity survives in what would
    // go into the configuration and not just on the page.
    const QVariantMap kept = device->save().value("parameters").toMap();
    for (const char *key : { "address", "deviceID", "tag", "descriptor" })
        QCOMPARE(kept.value(key), identified.value(key));
    // The stored address and the working address are separate. The map keeps the first, while
    // hartAddress() becomes empty and thereby locks the writes.
    QVERIFY(device->hartAddress().isEmpty());
    QVERIFY(!field<QPushButton>(m_page, "btnSaveTagDescDate")->isEnabled());
}

void tst_CommonWidget::portHeldByAnotherProgram_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("text"); // %1: the port's serial device

    QTest::newRow("English") << false
                             << "Can't open %1!\n error code: 2 - no access to the device, or another program holds "
                                "it\nThe port %1 is in use by another program.";
    QTest::newRow("in Russian") << true
                                << QString::fromUtf8("Не удалось открыть %1!\n код ошибки: 2 - нет доступа к "
                                                     "устройству или его заняла другая программа\nПорт %1 занят "
                                                     "другой программой.");
}

// A port that another program holds (a second copy of this one) fails the
// check with the reason in the program's language, not in the serial
// library's English.
void tst_CommonWidget::portHeldByAnotherProgram()
{
    QFETCH(bool, russian);
    QFETCH(QString, text);

    const QString portDevice = m_fixture->port()->serialName();
    // The program has to release the port first, or the second QSerialPort could not open it.
    // QSerialPort opens a port exclusively, so from then on the page's own attempt fails.
    m_fixture->port()->closeHart();
    QSerialPort other(portDevice);
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    QTranslator translator;
    if (russian) {
        QVERIFY(translator.load(":/lang/ru_ru.qm"));
        QCoreApplication::installTranslator(&translator);
    }
    // The guard also runs when a comparison fails and leaves the function early. It is declared
    // after the translator and so runs before the translator is destroyed. In the English row
    // there is nothing to remove, which does no harm.
    const auto keepEnglish = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    field<QPushButton>(m_page, "btnCheck")->click();

    QVERIFY(!m_fixture->completed());
    // The text contains %1 twice, and a single arg() call replaces both.
    QCOMPARE(m_fixture->user.messages.last().text, text.arg(portDevice));
    QVERIFY(m_fixture->commands().isEmpty());
}

void tst_CommonWidget::refusedPollingAddressIsNeverAsked_data()
{
    // A QVariant column lets a row hold a 64-bit integer or a floating-point number, as a
    // configuration may.
    QTest::addColumn<QVariant>("pollingAddress");
    // Each would wrap to an address of the line: 2^32 to 0, where the
    // simulated device answers.
    QTest::newRow("2^32") << QVariant(qlonglong(4294967296));
    // Cut to 32 bits this would become 1, which is a valid polling address, so the range has to be
    // checked before any conversion.
    QTest::newRow("2^32 + 1") << QVariant(qlonglong(4294967297));
    QTest::newRow("1e300") << QVariant(1e300);
}

// A device whose configured polling address was refused has none: the page
// says so, a check by address asks nobody, and the address chosen on the
// page is the one asked.
void tst_CommonWidget::refusedPollingAddressIsNeverAsked()
{
    QFETCH(QVariant, pollingAddress);

    Device *device = m_fixture->device;
    // The refused value is given in both places a configuration can hold it, so neither of them
    // can bring an address in.
    QVERIFY(device->load(QVariantMap { { "name", "d" }, { "template", "General" },
                                       { "polling_address", pollingAddress },
                                       { "parameters", QVariantMap { { "polling_address", pollingAddress } } } }));
    m_page->showDeviceInfoInFields();
    auto *spin = field<QSpinBox>(m_page, "spnPollingAddress");
    // A device without an address is shown as a word of its own, so the field does not suggest
    // that 0 had been configured.
    QCOMPARE(spin->text(), QString("none"));
    QVERIFY(!device->hasAddress());

    field<QPushButton>(m_page, "btnCheck")->click();
    QVERIFY(m_fixture->commands().isEmpty());
    QCOMPARE(m_fixture->user.messages.last().text,
             QString("General_{?} has no polling address: choose one from 0 to 63 before the check."));
    // The refused value is saved back as it was. Opening and saving a configuration therefore does
    // not replace it with an address nobody chose.
    QCOMPARE(device->save().value("polling_address"), pollingAddress);

    // One step up from "none" is 0, the first real address. The minimum is then 0 as well, so the
    // field cannot be stepped back to "none".
    spin->stepUp();
    QCOMPARE(spin->value(), 0);
    QCOMPARE(spin->text(), QString("0"));
    QCOMPARE(spin->minimum(), 0);
    QCOMPARE(device->address(), 0);
    // The simulated instrument is at address 0, so the address picked in the field must now lead
    // to a complete check.
    checkByAddress();
    QCOMPARE(device->save().value("polling_address").toInt(), 0);
}

void tst_CommonWidget::emptyTagsAreRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("tag") << "btnCheckByTag" << "Device identification by tag"
                         << "Tag is empty!\nPlease enter a tag with up to 8 characters";
    QTest::newRow("long tag") << "btnCheckByLongTag" << "Device identification by long tag"
                              << "Long tag is empty!\nPlease enter a long tag with up to 32 characters";
}

void tst_CommonWidget::emptyTagsAreRefused()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // Blanks instead of an empty text: a tag made of spaces has to count as empty too.
    field<QLineEdit>(m_page, "txtTag")->setText("  ");
    field<QLineEdit>(m_page, "txtLongTag")->setText("   ");
    // The editor announces the start of an exchange with this signal. None may come, as the
    // refusal happens before any work begins.
    QSignalSpy started(m_fixture->editor(), &DeviceWidget::init_progress_bar);
    field<QPushButton>(m_page, qPrintable(button))->click();
    QCOMPARE(m_fixture->user.messages.size(), 1);
    QCOMPARE(m_fixture->user.messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_fixture->user.messages.first().title, title);
    QCOMPARE(m_fixture->user.messages.first().text, text);
    QVERIFY(started.isEmpty());
    QVERIFY(m_fixture->commands().isEmpty());
}

void tst_CommonWidget::longTagTakesLatin1Only()
{
    auto *longTag = field<QLineEdit>(m_page, "txtLongTag");
    // The focus and the key events take the same path as a user's typing, which setText() would
    // bypass along with any filter on the keys.
    longTag->setFocus();
    // Sent one character at a time, with the text given explicitly, because QTest::keyClicks() is
    // meant for characters that have key codes of their own.
    for (const QChar ch : QString::fromUtf8("Pump ü€Ж 7"))
        QTest::sendKeyEvent(QTest::Click, longTag, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // Latin-1 ends at U+00FF: ü (U+00FC) is kept, while € (U+20AC) and Ж (U+0416) are dropped
    // without stopping the input after them.
    QCOMPARE(longTag->text(), QString::fromUtf8("Pump ü 7"));
}

// ----------------------------------------------------- filling and typing

void tst_CommonWidget::fillFromConfiguration_data()
{
    QTest::addColumn<QVariant>("pollingAddress");
    QTest::addColumn<int>("shown");
    // The device starts with address 5. A value in the map wins, so 7 is shown and becomes the
    // device's address; without one the 5 stays.
    QTest::newRow("address in the map") << QVariant(7) << 7;
    QTest::newRow("no address in the map") << QVariant() << 5;
}

void tst_CommonWidget::fillFromConfiguration()
{
    QFETCH(QVariant, pollingAddress);
    QFETCH(int, shown);
    Device *device = m_fixture->device;
    device->setAddress(5);
    if (pollingAddress.isValid())
        device->setDeviceInfo("polling_address", pollingAddress);
    device->setDeviceInfo("tag", "PT-7");
    device->setDeviceInfo("long_tag", "Pump seven");
    device->setDeviceInfo("message", "PUMP STATION 7");
    device->setDeviceInfo("write_protection", 1);
    // The configuration file gives a byte array back as text, one character
    // per byte.
    device->setDeviceInfo("vendorID", QString::fromLatin1(QByteArray::fromHex("00e0")));
    device->setDeviceInfo("universal_cmd_version", 6);
    device->setDeviceInfo("device_flags", 0x0c);
    // The device is put into the state of one just loaded. Filling the fields fires their change
    // signals, and the test makes sure that these are not mistaken for edits.
    device->m_tagState = Device::StateFromFile;
    QSignalSpy changed(m_page, &DeviceWidget::changed);

    m_page->showDeviceInfoInFields();

    QCOMPARE(field<QSpinBox>(m_page, "spnPollingAddress")->value(), shown);
    // The fill also brings the device's own address into line with the map, so that a following
    // check asks the address on show.
    QCOMPARE(device->address(), shown);
    QCOMPARE(field<QLineEdit>(m_page, "txtTag")->text(), QString("PT-7"));
    QCOMPARE(field<QLineEdit>(m_page, "txtLongTag")->text(), QString("Pump seven"));
    QCOMPARE(field<QLineEdit>(m_page, "txtMessage")->text(), QString("PUMP STATION 7"));
    QVERIFY(field<QCheckBox>(m_page, "chkWriteProtection")->isChecked());
    QCOMPARE(field<QLabel>(m_page, "lbManufacturerCode")->text(), QString("00 E0"));
    QCOMPARE(field<QLabel>(m_page, "lbUniversalCmdVersion")->text(), QString("6"));
    QCOMPARE(field<QLabel>(m_page, "lbFlags")->text(), QString("0c"));
    // Showing an address must not create a map entry: the row without one still has none after the
    // fill.
    QCOMPARE(device->hasDeviceInfoParam("polling_address"), pollingAddress.isValid());
    // The state is unchanged, changed was not emitted and nothing was sent, so showing a
    // configuration has no effect on the configuration or on the line.
    QCOMPARE(device->m_tagState.load(), int(Device::StateFromFile));
    QVERIFY(changed.isEmpty());
    QVERIFY(m_fixture->commands().isEmpty());
}

void tst_CommonWidget::typedPollingAddressMarksDevice()
{
    m_fixture->device->m_tagState = Device::StateFromFile;
    QSignalSpy changed(m_page, &DeviceWidget::changed);
    field<QSpinBox>(m_page, "spnPollingAddress")->setValue(4);
    QCOMPARE(m_fixture->device->address(), 4);
    // The state is a set of flags, so the changed bit is tested on its own and not by comparing
    // the whole value.
    QVERIFY(m_fixture->device->m_tagState & Device::StateChanged);
    QCOMPARE(changed.count(), 1);

    // The next check by polling address asks the new address.
    field<QPushButton>(m_page, "btnCheck")->click();
    QCOMPARE(m_fixture->lastRequest().command, 0);
    // Command 0 goes out with a one-byte address, here the byte 4. No instrument is there, but the
    // request is logged all the same.
    QCOMPARE(m_fixture->lastRequest().deviceAddress(), QByteArray(1, 4));
}

void tst_CommonWidget::readOrSaveButtonTexts_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("assembly");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("all filled") << "T" << "D" << "M" << "1" << QStringList { "Save", "Save", "Save" };
    // One button serves both the tag and the descriptor, so a descriptor alone is enough for
    // "Save". The message and the assembly number each have their own button and follow their own
    // field.
    QTest::newRow("only descriptor") << "" << "D" << "" << "" << QStringList { "Save", "Read", "Read" };
    QTest::newRow("only tag") << "T" << "" << "M" << "" << QStringList { "Save", "Save", "Read" };
    QTest::newRow("all empty") << "" << "" << "" << "" << QStringList { "Read", "Read", "Read" };
}

void tst_CommonWidget::readOrSaveButtonTexts()
{
    QFETCH(QString, tag);
    QFETCH(QString, desc);
    QFETCH(QString, message);
    QFETCH(QString, assembly);
    QFETCH(QStringList, texts);
    // Every field changes once, from a text to the one of the row.
    for (const char *name : { "txtTag", "txtDesc", "txtMessage", "txtAssemlblyNumber" })
        field<QLineEdit>(m_page, name)->setText("9");
    field<QLineEdit>(m_page, "txtTag")->setText(tag);
    field<QLineEdit>(m_page, "txtDesc")->setText(desc);
    field<QLineEdit>(m_page, "txtMessage")->setText(message);
    field<QLineEdit>(m_page, "txtAssemlblyNumber")->setText(assembly);
    // The form's texts come back with a language change; the buttons keep
    // saying what a click does.
    for (bool languageChanged : { false, true }) {
        if (languageChanged) {
            // The event is sent straight to the page, which makes it set its texts again without a
            // translator being involved. The second pass must find the same texts as the first.
            QEvent languageChange(QEvent::LanguageChange);
            QCoreApplication::sendEvent(m_page, &languageChange);
        }
        QCOMPARE(field<QPushButton>(m_page, "btnSaveTagDescDate")->text(), texts.at(0));
        QCOMPARE(field<QPushButton>(m_page, "btnReadSaveMessage")->text(), texts.at(1));
        QCOMPARE(field<QPushButton>(m_page, "btnSaveAssemblyNumber")->text(), texts.at(2));
    }
}

void tst_CommonWidget::readOrSaveTextsFollowFills_data()
{
    QTest::addColumn<bool>("russianFirst");
    QTest::addColumn<bool>("russianAfter");

    // The rows cover starting in either language and switching in both directions, since a switch
    // sets the button texts anew from the form.
    QTest::newRow("English") << false << false;
    QTest::newRow("Russian") << true << true;
    QTest::newRow("English, then Russian") << false << true;
    QTest::newRow("Russian, then English") << true << false;
}

// The number field shows what the program gives it without announcing its
// text: the buttons still say what a click does after the fill from the
// configuration, after a check (which empties the fields first; the
// message is not read) and after a switch of language.
void tst_CommonWidget::readOrSaveTextsFollowFills()
{
    QFETCH(bool, russianFirst);
    QFETCH(bool, russianAfter);

    QTranslator translator;
    QVERIFY(translator.load(":/lang/ru_ru.qm"));
    const auto useRussian = [&translator](bool russian) {
        if (russian)
            QCoreApplication::installTranslator(&translator);
        else
            QCoreApplication::removeTranslator(&translator);
        // Qt queues the language change for the widgets. Delivering it here means the page has its
        // new texts before the next comparison.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    };
    // R: read, S: save, for the tag, message and assembly number buttons.
    const auto texts = [](bool russian, const QString &letters) {
        QStringList list;
        for (QChar letter : letters) {
            if (letter == 'R')
                list << (russian ? QString::fromUtf8("Прочитать") : QString("Read"));
            else
                list << (russian ? QString::fromUtf8("Сохранить") : QString("Save"));
        }
        return list;
    };
    const auto shown = [this] {
        QStringList list;
        for (const char *name : { "btnSaveTagDescDate", "btnReadSaveMessage", "btnSaveAssemblyNumber" })
            list << field<QPushButton>(m_page, name)->text();
        return list;
    };
    useRussian(russianFirst);

    // A device of a configuration without these values: a click reads them.
    m_page->showDeviceInfoInFields();
    // Nothing is in the map yet, so all three fields are empty and each click would read.
    QCOMPARE(shown(), texts(russianFirst, "RRR"));
    // The configuration holds them: a click writes them.
    m_fixture->device->setDeviceInfo("tag", "TT-100");
    m_fixture->device->setDeviceInfo("message", "HELLO");
    // Deliberately not the 4321 of the instrument, so that the check further down is seen to
    // replace it.
    m_fixture->device->setDeviceInfo("final_assembly_number", 410012);
    m_page->showDeviceInfoInFields();
    QCOMPARE(shown(), texts(russianFirst, "SSS"));

    field<QPushButton>(m_page, "btnCheck")->click();
    QCOMPARE(field<QLineEdit>(m_page, "txtAssemlblyNumber")->text(), QString("4321"));
    // The check read the tag and the number, which gives S for both. It emptied the message
    // without reading it, so that button goes back to R.
    QCOMPARE(shown(), texts(russianFirst, "SRS"));

    if (russianAfter != russianFirst)
        useRussian(russianAfter);
    QCOMPARE(shown(), texts(russianAfter, "SRS"));
    useRussian(false);

    // The click does what the text says.
    m_fixture->sim().clearRequests();
    m_fixture->user.answers = { QMessageBox::Yes };
    // The button says "Save", so the click must send command 19, the write, and not command 16,
    // the read.
    field<QPushButton>(m_page, "btnSaveAssemblyNumber")->click();
    QCOMPARE(m_fixture->commands(), QList<int> { 19 });
}

void tst_CommonWidget::portComboShowsSerialName()
{
    auto *ports = field<QComboBox>(m_page, "cmbPorts");
    QCOMPARE(ports->count(), 1);
    QCOMPARE(ports->itemText(0), m_fixture->sim().slavePath());
    QVERIFY(m_fixture->port()->setSerialName("/dev/ttyS7"));
    // The signal is emitted by hand, in the place of the editor that announces a new port name.
    // The combo box must replace its one entry and not add a second.
    emit m_fixture->editor()->serialNameChanged();
    QCOMPARE(ports->count(), 1);
    QCOMPARE(ports->itemText(0), QString("/dev/ttyS7"));
}

// ---------------------------------------------------- writes and reads

void tst_CommonWidget::settingButtons_data()
{
    // A row with answers is a write, checked by simKey and simValue in the instrument. A row
    // without answers is a read, checked by the text of the shownIn field, and leaves the other
    // pair unused.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<Buttons>("answers");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("simKey");
    QTest::addColumn<QVariant>("simValue");
    QTest::addColumn<QString>("shownIn");
    QTest::addColumn<QString>("shown");

    struct Row
    {
        const char *name;
        const char *button;
        QVariantMap fields;
        Buttons answers;
        int command;
        const char *simKey;
        QVariant simValue;
        const char *shownIn;
        const char *shown;
    };
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    const QDate date(2024, 3, 9);
    // Saving the polling address asks two questions, and the second decides about the loop
    // current: { yes, no } leaves current_loop_mode at 1, { yes, yes } sets it to 0. Buttons that
    // both read and save are steered by their fields, so the read rows empty them first.
    const QList<Row> rows {
        { "polling address, loop kept", "btnSavePollingAddress", {}, { yes, no }, 6, "current_loop_mode", 1, "", "" },
        { "polling address, loop off", "btnSavePollingAddress", {}, { yes, yes }, 6, "current_loop_mode", 0, "", "" },
        { "tag", "btnSaveTagDescDate", { { "txtTag", "NEW-TAG" }, { "txtDesc", "" }, { "dateDev", date } }, { yes },
          18, "tag", "NEW-TAG", "", "" },
        { "descriptor only", "btnSaveTagDescDate",
          { { "txtTag", "" }, { "txtDesc", "ONLY DESC" }, { "dateDev", date } }, { yes }, 18, "descriptor",
          "ONLY DESC", "", "" },
        { "date", "btnSaveTagDescDate", { { "txtTag", "TT-100" }, { "dateDev", date } }, { yes }, 18, "date",
          "2024-03-09", "", "" },
        { "tag read", "btnSaveTagDescDate", { { "txtTag", "" }, { "txtDesc", "" } }, {}, 13, "", {}, "txtDesc",
          "BOILER" },
        { "long tag read", "btnReadLongTag", { { "txtLongTag", "" } }, {}, 20, "", {}, "txtLongTag", "Boiler feed" },
        { "long tag", "btnSaveLongTag", { { "txtLongTag", QString::fromUtf8("Pump 7 ü") } }, { yes }, 22,
          "long_tag", QString::fromUtf8("Pump 7 ü"), "", "" },
        { "message", "btnReadSaveMessage", { { "txtMessage", "HELLO WORLD" } }, { yes }, 17, "message",
          "HELLO WORLD", "", "" },
        { "message read", "btnReadSaveMessage", { { "txtMessage", "" } }, {}, 12, "", {}, "txtMessage", "HELLO" },
        { "assembly number", "btnSaveAssemblyNumber", { { "txtAssemlblyNumber", "1234" } }, { yes }, 19,
          "final_assembly_number", 1234, "", "" },
        { "assembly number read", "btnSaveAssemblyNumber", { { "txtAssemlblyNumber", "" } }, {}, 16, "", {},
          "txtAssemlblyNumber", "4321" },
        { "damping time", "btnSaveDampingTime", { { "spnDampingTime", 2.5 } }, { yes }, 34, "damping_time", 2.5,
          "", "" },
        { "preambles", "btnSavePreamblesCount", { { "spnPreamblesCount", 7 } }, { yes }, 59,
          "response_preambles", 7, "", "" },
    };
    for (const Row &row : rows) {
        QTest::newRow(row.name) << row.button << row.fields << row.answers << row.command << row.simKey
                                << row.simValue << row.shownIn << row.shown;
    }
}

// Each button sends its one command, a write after its confirmation.
void tst_CommonWidget::settingButtons()
{
    QFETCH(QString, button);
    QFETCH(QVariantMap, fields);
    QFETCH(Buttons, answers);
    QFETCH(int, command);
    QFETCH(QString, simKey);
    QFETCH(QVariant, simValue);
    QFETCH(QString, shownIn);
    QFETCH(QString, shown);

    identify(false);
    QList<QWidget *> edited;
    // The map is walked in the order of its keys. Each value goes through the setter of its
    // widget's type, and whatever is neither a spin box nor a date is treated as a line edit, so
    // new rows have to keep to these types.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QWidget *widget = field<QWidget>(m_page, qPrintable(it.key()));
        if (auto *spin = qobject_cast<QSpinBox *>(widget))
            spin->setValue(it.value().toInt());
        else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(widget))
            doubleSpin->setValue(it.value().toDouble());
        else if (auto *dateEdit = qobject_cast<QDateEdit *>(widget))
            dateEdit->setDate(it.value().toDate());
        else
            static_cast<QLineEdit *>(widget)->setText(it.value().toString());
        edited << widget;
    }
    for (int answer : answers)
        m_fixture->user.answers.append(QMessageBox::StandardButton(answer));
    QSignalSpy changed(m_page, &DeviceWidget::changed);

    field<QPushButton>(m_page, qPrintable(button))->click();

    const bool write = !answers.isEmpty();
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
    // Just the first command is compared, because a write may be followed by further exchanges.
    QCOMPARE(m_fixture->commands().first(), command);
    if (!write) {
        QVERIFY(m_fixture->user.messages.isEmpty());
        auto *edit = field<QLineEdit>(m_page, qPrintable(shownIn));
        QCOMPARE(edit->text(), shown);
        // The number read has filled the field, so the same button now offers to save it.
        if (shownIn == "txtAssemlblyNumber")
            QCOMPARE(field<QPushButton>(m_page, "btnSaveAssemblyNumber")->text(), QString("Save"));
        return;
    }
    // The question comes before the write, and so it is the first message.
    QCOMPARE(m_fixture->user.messages.first().text.startsWith("Do you want to save your changes of "), true);
    QCOMPARE(m_fixture->sim().device(0).value(simKey).toVariant(), simValue);
    QVERIFY(!changed.isEmpty());
    // Once written, the edited fields lose their mark, which shows that the page counts them as
    // agreeing with the device.
    for (QWidget *widget : edited)
        QCOMPARE(textColour(widget), QColor(Qt::black));
}

void tst_CommonWidget::assemblyNumberRange_data()
{
    QTest::addColumn<QString>("typed");
    // The three data bytes of command 19, most significant first. An empty array marks a number
    // that must be refused.
    QTest::addColumn<QByteArray>("sent");

    // 16777215 is 2^24 - 1, the largest number three bytes hold. The row for 16777216 is one more
    // and would need a fourth byte.
    QTest::newRow("the largest") << "16777215" << QByteArray::fromHex("ffffff");
    QTest::newRow("the largest in hexadecimal") << "0xFFFFFF" << QByteArray::fromHex("ffffff");
    QTest::newRow("0") << "0" << QByteArray::fromHex("000000");
    QTest::newRow("one beyond three bytes") << "16777216" << QByteArray();
    QTest::newRow("eight nines") << "99999999" << QByteArray();
    QTest::newRow("negative") << "-1" << QByteArray();
    QTest::newRow("a fraction") << "1.5" << QByteArray();
}

// The number fills three bytes: one they cannot hold is refused before the
// question, naming the range, and the field keeps what was typed.
void tst_CommonWidget::assemblyNumberRange()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);

    identify(false);
    auto *number = field<QLineEdit>(m_page, "txtAssemlblyNumber");
    number->setText(typed);
    // Taken from the field and not from the row, since the field may not show the typed text
    // exactly as it was given.
    const QString shown = number->text();
    m_fixture->user.answers = { QMessageBox::Yes };

    field<QPushButton>(m_page, "btnSaveAssemblyNumber")->click();

    if (sent.isEmpty()) {
        QVERIFY(m_fixture->commands().isEmpty());
        // A Yes is queued but must not be asked for: the single message is the refusal itself,
        // which shows that the range is tested before the confirmation.
        QCOMPARE(m_fixture->user.messages.size(), 1);
        QCOMPARE(m_fixture->user.messages.first().title, QString("Writing assembly number"));
        QCOMPARE(m_fixture->user.messages.first().text,
                 QString("The final assembly number is a whole number from 0 to 16777215: "
                         "nothing has been written."));
        QCOMPARE(number->text(), shown);
        return;
    }
    QCOMPARE(m_fixture->commands(), QList<int> { 19 });
    QCOMPARE(m_fixture->lastRequest().data, sent);
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
}

void tst_CommonWidget::dampingTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<float>("sent");

    // An untouched field shows the device's 0.4 with three decimals, and saving it sends 0.4
    // again. Typed text keeps the form it was typed in, "2,5".
    QTest::newRow("the device's value as it is") << "" << "0,400 s" << 0.4f;
    QTest::newRow("typed with a decimal comma") << "2,5" << "2,5 s" << 2.5f;
}

// HART carries the damping time as a float in seconds: the field shows what
// the device holds and writes what was typed, fractions included.
void tst_CommonWidget::dampingTime()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(float, sent);

    auto *damping = field<QDoubleSpinBox>(m_page, "spnDampingTime");
    // Set before the check, so that the value read is already shown with a decimal comma.
    damping->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "damping_time", 0.4 } }));
    checkByAddress();
    if (!typed.isEmpty()) {
        // Selected first, so that the typed text replaces the old number and is not inserted into
        // it.
        damping->selectAll();
        QTest::keyClicks(damping, typed);
    }
    QCOMPARE(damping->text(), shown);
    m_fixture->user.answers = { QMessageBox::Yes };

    field<QPushButton>(m_page, "btnSaveDampingTime")->click();

    QCOMPARE(m_fixture->commands(), QList<int> { 34 });
    // Compared as the bytes of a float. 0.4 has no exact binary form, so a double on the way to
    // the frame must end in the same rounding as 0.4f.
    QCOMPARE(m_fixture->lastRequest().data, floatBytes(sent));
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
}

void tst_CommonWidget::typedDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("sent");

    // Command 18 carries day, month and the year minus 1900, one byte each: 03 05 78, where
    // hexadecimal 78 is 120 and 1900 + 120 is 2020.
    QTest::newRow("with dots") << "03.05.2020" << "03.05.2020" << QByteArray::fromHex("030578");
    QTest::newRow("the first date") << "01.01.1900" << "01.01.1900" << QByteArray::fromHex("010100");
    // The year byte ends at ff, which is 255 and gives 2155. The year 2156 in the next row would
    // need 256, so its last digit is refused and an incomplete date remains.
    QTest::newRow("the last date") << "31.12.2155" << "31.12.2155" << QByteArray::fromHex("1f0cff");
    QTest::newRow("the day after the last") << "01.01.2156" << "01.01.215" << QByteArray();
    // The text left in the field reads like a whole date although the field holds none. This is
    // why the test asks hasDate() as well as the text.
    QTest::newRow("the largest date") << "31.12.9999" << "31.12.2000" << QByteArray();
}

// A whole date typed with dots into the empty field of the Russian program
// is the date it shows and the date command 18 carries. A date the device
// cannot keep never reaches the line: the field refuses its year, and the
// write refuses a field that holds no whole date.
void tst_CommonWidget::typedDate()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, sent);

    identify(false);
    // With an empty tag and descriptor the button would read. A tag in the field makes the click a
    // write.
    field<QLineEdit>(m_page, "txtTag")->setText("TT-100");
    auto *date = field<DateInput>(m_page, "dateDev");
    date->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // Starts from an empty field, so that the typed characters alone make up the date.
    date->clearDate();
    QTest::keyClicks(date, typed);
    QCOMPARE(date->text(), shown);
    QCOMPARE(date->hasDate(), !sent.isEmpty());
    m_fixture->user.answers = { QMessageBox::Yes };

    field<QPushButton>(m_page, "btnSaveTagDescDate")->click();

    if (sent.isEmpty()) {
        // The queued Yes is not enough to send anything: the write is refused with one message
        // that names the date.
        QVERIFY(m_fixture->commands().isEmpty());
        QCOMPARE(m_fixture->user.messages.size(), 1);
        QVERIFY2(m_fixture->user.messages.first().text.contains("Date"),
                 qPrintable(m_fixture->user.messages.first().text));
        return;
    }
    QCOMPARE(m_fixture->commands(), QList<int> { 18 });
    // The date stands at the end of the data of command 18, after the tag and the descriptor, so
    // the last three bytes are enough.
    QCOMPARE(m_fixture->lastRequest().data.right(3), sent);
    QCOMPARE(date->date(), QDate::fromString(shown, QStringLiteral("dd.MM.yyyy")));
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
}

// After a write the date written is the one the field stands at: an undo
// in the field leaves it, unmarked, and the next write sends it again.
void tst_CommonWidget::undoAfterWriteKeepsWrittenDate()
{
    identify(false);
    auto *date = field<DateInput>(m_page, "dateDev");
    date->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The old date differs from the typed one, so an undo would have something to bring back.
    m_fixture->device->setDeviceInfo("date", QDate(2023, 5, 17));
    m_page->showDeviceInfoInFields();
    QCOMPARE(date->text(), QStringLiteral("5/17/2023"));
    field<QLineEdit>(m_page, "txtTag")->setText("TT-100");
    // Select all and type, as a user would, which gives the field an undo history that setDate()
    // would not.
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, "6/18/2023");
    m_fixture->user.answers = { QMessageBox::Yes };
    field<QPushButton>(m_page, "btnSaveTagDescDate")->click();
    QCOMPARE(m_fixture->commands(), QList<int> { 18 });
    // 12 06 7b is day 18, month 6 and year 1900 + 123 = 2023.
    QCOMPARE(m_fixture->lastRequest().data.right(3), QByteArray::fromHex("12067b"));

    QTest::keyClick(date, Qt::Key_Z, Qt::ControlModifier);
    // Leaving the field makes it settle its text, the moment at which a date brought back by the
    // undo would be taken over.
    date->clearFocus();

    QCOMPARE(date->text(), QStringLiteral("6/18/2023"));
    QCOMPARE(textColour(date), QColor(Qt::black));
    // The device must not count as changed either, since the field still shows what was written.
    QVERIFY(!(m_fixture->device->m_tagState & Device::StateChanged));
    m_fixture->sim().clearRequests();
    m_fixture->user.answers = { QMessageBox::Yes };
    field<QPushButton>(m_page, "btnSaveTagDescDate")->click();
    QCOMPARE(m_fixture->commands(), QList<int> { 18 });
    QCOMPARE(m_fixture->lastRequest().data.right(3), QByteArray::fromHex("12067b"));
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
}

// A check whose command 15 answer is cut short ends as failed with the
// reason, and nothing of that answer is stored or shown.
void tst_CommonWidget::shortAnswerIsNoRead()
{
    // The answer is cut to the three bytes 00 01 20, and the error text below names that length.
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 15 }, { "data", "000120" } });
    field<QPushButton>(m_page, "btnCheck")->click();

    QVERIFY(!m_fixture->completed());
    QCOMPARE(m_fixture->device->errorText(), QString("The answer of command 15 is too short: 3 bytes."));
    // Not one key of the answer may be stored, not even those the first three bytes could have
    // filled, or the map would mix new values with missing ones.
    for (const char *key : { "PV_alarm_selection_code", "conversion_function", "range_unit_code", "range_max",
                             "range_min", "damping_time", "write_protection", "distributor_label" })
        QVERIFY2(!m_fixture->device->hasDeviceInfoParam(key), key);
    // The partially checked state stands for a write protection that is not known, as distinct
    // from an unticked box, which would claim that there is none.
    QCOMPARE(field<QCheckBox>(m_page, "chkWriteProtection")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(field<QDoubleSpinBox>(m_page, "spnDampingTime")->cleanText(), QString());
    // Command 16 comes after command 15 in a check, so its absence shows that the check stopped at
    // the short answer.
    QVERIFY(!m_fixture->commands().contains(16));
}

// A device known to be write-protected gets no write at all; its flag is
// read again and its settings are read as usual.
void tst_CommonWidget::writeProtectedDeviceGetsNoWrite()
{
    identify(true);
    // These buttons read when their fields are empty. Filled fields make sure that each click
    // below tries to write.
    field<QLineEdit>(m_page, "txtMessage")->setText("HI");
    field<QLineEdit>(m_page, "txtAssemlblyNumber")->setText("7");
    field<QLineEdit>(m_page, "txtTag")->setText("T");
    for (const char *button : { "btnSavePollingAddress", "btnSaveTagDescDate", "btnSaveLongTag",
                                "btnReadSaveMessage", "btnSaveAssemblyNumber", "btnSaveDampingTime",
                                "btnSavePreamblesCount" }) {
        m_fixture->user.messages.clear();
        // Set afresh for each button, with two answers because saving the polling address can ask
        // twice. One message in total proves that no question was asked before the refusal.
        m_fixture->user.answers = { QMessageBox::Yes, QMessageBox::Yes };
        field<QPushButton>(m_page, button)->click();
        QVERIFY2(m_fixture->commands().isEmpty(), button);
        QCOMPARE(m_fixture->user.messages.size(), 1);
        QCOMPARE(m_fixture->user.messages.first().title.startsWith("Writing "), true);
        QCOMPARE(m_fixture->user.messages.first().text, QString("The device is write-protected!"));
    }
    // The answers left over from the loop are dropped, so that they cannot answer anything during
    // the read.
    m_fixture->user.answers.clear();
    m_fixture->user.messages.clear();
    field<QPushButton>(m_page, "btnReadLongTag")->click();
    QCOMPARE(m_fixture->commands(), QList<int> { 20 });
    QVERIFY(m_fixture->completed());
}

void tst_CommonWidget::writeProtection_data()
{
    QTest::addColumn<bool>("deviceProtected");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<Buttons>("answers");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QStringList>("texts");

    const QString question = "Do you want to set write protection in the device?\n\n"
                             "To remove write protection is possible only\nthrough the menu of the device!";
    const QString notice = "To remove write protection is possible only\nthrough the menu of the device!";
    // Command 129 sets the protection. After it is accepted, the box and the stored flag both show
    // it.
    QTest::newRow("set") << false << true << Buttons { QMessageBox::Yes } << QJsonObject() << QList<int> { 129 }
                         << true << 1 << QStringList { question };
    QTest::newRow("set, cancelled") << false << true << Buttons() << QJsonObject() << QList<int>() << false << 0
                                    << QStringList { question };
    // The instrument refuses with code 6, so the box goes back to unticked and the flag stays 0.
    QTest::newRow("set, write refused")
            << false << true << Buttons { QMessageBox::Yes }
            << QJsonObject { { "command", 129 }, { "response_code", 6 } } << QList<int> { 129 } << false << 0
            << QStringList { question, "Command error (error code 6)" };
    // Code 7 means that the instrument is write-protected already. The command failed, but the box
    // is ticked and the flag becomes 1, because that is now known of the device.
    QTest::newRow("set, device protected already")
            << false << true << Buttons { QMessageBox::Yes }
            << QJsonObject { { "command", 129 }, { "response_code", 7 } } << QList<int> { 129 } << true << 1
            << QStringList { question, "Command error (error code 7)" };
    // Removing the tick sends no write. The page reads the flag again with command 15, finds it
    // still set, ticks the box and shows a notice.
    QTest::newRow("clear, protected") << true << false << Buttons() << QJsonObject() << QList<int> { 15 } << true
                                      << 1 << QStringList { notice };
    // If that read gets no answer, the last known state stands and the box is ticked again.
    QTest::newRow("clear, read fails")
            << true << false << Buttons() << QJsonObject { { "command", 15 }, { "no_reply", true } }
            << QList<int> { 15 } << true << 1 << QStringList { "Response timeout" };
}

// The page sets write protection and never removes it; the box always ends
// showing what the page knows of the device.
void tst_CommonWidget::writeProtection()
{
    QFETCH(bool, deviceProtected);
    QFETCH(bool, tick);
    QFETCH(Buttons, answers);
    QFETCH(QJsonObject, fault);
    QFETCH(QList<int>, commands);
    QFETCH(bool, ticked);
    QFETCH(int, flag);
    QFETCH(QStringList, texts);

    // The box starts at the device's state, and in each row tick is its opposite. The setChecked()
    // below therefore always changes it, and without a change the page would not react.
    identify(deviceProtected);
    auto *box = field<QCheckBox>(m_page, "chkWriteProtection");
    if (!fault.isEmpty())
        m_fixture->sim().injectFault(0, fault);
    for (int answer : answers)
        m_fixture->user.answers.append(QMessageBox::StandardButton(answer));

    // setChecked() emits no clicked signal, so the page's handling hangs on the change of state.
    // The page may turn the box back before this call returns.
    box->setChecked(tick);

    QCOMPARE(m_fixture->commands(), commands);
    QCOMPARE(box->isChecked(), ticked);
    QCOMPARE(m_fixture->device->getDeviceInfo("write_protection").toInt(), flag);
    QCOMPARE(m_fixture->user.messages.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(m_fixture->user.messages.at(i).text.contains(texts.at(i)),
                 qPrintable(m_fixture->user.messages.at(i).text));
    // The notice offers no choice, so Cancel is its one button.
    if (texts.first().startsWith("To remove"))
        QCOMPARE(m_fixture->user.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
}

void tst_CommonWidget::writeProtectReplyTicksBox()
{
    identify(false);
    auto *box = field<QCheckBox>(m_page, "chkWriteProtection");
    QVERIFY(!box->isChecked());
    // Even a read can come back with the write-protect code 7. The page must take it as news about
    // the device and tick the box.
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 13 }, { "response_code", 7 } });
    // An empty tag and descriptor turn the button into a read, which sends command 13, the one
    // with the fault.
    field<QLineEdit>(m_page, "txtTag")->clear();
    field<QLineEdit>(m_page, "txtDesc")->clear();
    field<QPushButton>(m_page, "btnSaveTagDescDate")->click();
    QVERIFY(box->isChecked());
    QCOMPARE(m_fixture->device->getDeviceInfo("write_protection").toInt(), 1);
    QCOMPARE(m_fixture->commands(), QList<int> { 13 });
}

// -------------------------------------------------- self test and reset

void tst_CommonWidget::selfTest_data()
{
    // How many replies report the self test as running: 3 means busy three times and then
    // finished, -1 means busy without end.
    QTest::addColumn<int>("busyReplies");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("timeoutMs");
    // A cancelAt of -1 leaves the progress dialog alone. Of the two steps, the first is the start
    // of the test and the second its end, so a row that expects 1 fails during the wait.
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("error");

    QTest::newRow("busy three times") << 3 << QJsonObject() << 60000 << -1 << 2 << "";
    QTest::newRow("not busy") << 0 << QJsonObject() << 60000 << -1 << 2 << "";
    // The limit of 1000 ms appears in the message as "1 s". The other rows have a limit so long
    // that it cannot be what ends them.
    QTest::newRow("stays busy") << -1 << QJsonObject() << 1000 << -1 << 1
                                << "The device is still busy with its self test after 1 s.";
    QTest::newRow("cancelled") << -1 << QJsonObject() << 60000 << 1 << 1
                               << "The wait for the end of the self test was cancelled.";
    QTest::newRow("falls silent") << 0 << QJsonObject { { "command", 48 }, { "no_reply", true } } << 60000 << -1
                                  << 1 << "timeout";
}

void tst_CommonWidget::selfTest()
{
    QFETCH(int, busyReplies);
    QFETCH(QJsonObject, fault);
    QFETCH(int, timeoutMs);
    QFETCH(int, cancelAt);
    QFETCH(int, steps);
    QFETCH(QString, error);

    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "self_test_busy", busyReplies } }));
    identify(false);
    if (!fault.isEmpty())
        m_fixture->sim().injectFault(0, fault);
    m_page->setSelfTestTimeout(timeoutMs);
    m_fixture->user.cancelProgressAt = cancelAt;
    m_fixture->user.answers = { QMessageBox::Yes };
    QSignalSpy stepSpy(m_page, &DeviceWidget::next_step);
    // Ticks and time are started before the click, since the whole wait takes place inside it.
    LoopTicks ticks;
    QElapsedTimer elapsed;
    elapsed.start();

    field<QPushButton>(m_page, "btnSelfTest")->click();

    QCOMPARE(m_fixture->user.messages.first().title, QString("Device self test"));
    QCOMPARE(stepSpy.count(), steps);
    QCOMPARE(m_fixture->completed(), steps == 2);
    const QList<fieldsim::Request> requests = m_fixture->sim().requestFrames();
    QCOMPARE(requests.first().command, 41);
    QList<int> reads;
    for (const fieldsim::Request &request : requests) {
        // Command 48 without data is a read of the status, and only these are counted.
        if (request.command == 48 && request.data.isEmpty())
            reads << request.command;
    }
    QVERIFY(!reads.isEmpty());
    // Each busy reply is followed by a pause before the next read.
    if (busyReplies > 0) {
        // Three busy replies make four reads, the last of which finds the test finished. Between
        // them lie three pauses, which give the least time the click may take.
        QCOMPARE(reads.size(), busyReplies + 1);
        QVERIFY(elapsed.elapsed() >= busyReplies * CommonWidget::SelfTestPauseMs);
    }
    // In the rows with a wait the timer must have ticked at least five times, about 100 ms of
    // running event loop.
    if (busyReplies != 0)
        QVERIFY2(ticks.count() >= 5, qPrintable(QString::number(ticks.count())));
    // This holds for the "stays busy" row alone: it may not give up before its limit, and the 3 s
    // on top leave room for a slow machine.
    if (busyReplies < 0 && cancelAt < 0) {
        QVERIFY(elapsed.elapsed() >= timeoutMs);
        QVERIFY(elapsed.elapsed() < timeoutMs + 3000);
    }
    if (!error.isEmpty()) {
        // The question at the start and the error at the end, with nothing in between.
        QCOMPARE(m_fixture->user.messages.size(), 2);
        QVERIFY2(m_fixture->user.messages.last().text.contains(error),
                 qPrintable(m_fixture->user.messages.last().text));
    }
    QCOMPARE(m_fixture->user.progressTitles, QStringList { "Device self test" });
}

// The device stays busy for a minute; the program asked to end in the
// middle does not wait for that.
void tst_CommonWidget::programEndCancelsSelfTestWait()
{
    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "self_test_busy", -1 } }));
    identify(false);
    m_page->setSelfTestTimeout(60000);
    m_fixture->user.answers = { QMessageBox::Yes };
    // Two pauses into the wait. The timer can only fire if the wait keeps the event loop running,
    // as the click has not returned by then.
    QTimer::singleShot(CommonWidget::SelfTestPauseMs * 2, [] { QuitRequest::request(); });
    QElapsedTimer elapsed;
    elapsed.start();

    field<QPushButton>(m_page, "btnSelfTest")->click();
    // The request is held for the whole program. Without the reset the tests that follow would run
    // in a program that is about to end.
    QuitRequest::reset();

    // The limit is far below the 60 s of the self test, so only the request to end can have
    // stopped the wait this early.
    QVERIFY2(elapsed.elapsed() < 15000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!m_fixture->completed());
}

void tst_CommonWidget::resetWaitsWithWindowWorking()
{
    identify(false);
    QSignalSpy steps(m_page, &DeviceWidget::next_step);
    LoopTicks ticks;
    QElapsedTimer elapsed;
    elapsed.start();

    field<QPushButton>(m_page, "btnReset")->click();

    QVERIFY(elapsed.elapsed() >= CommonWidget::ResetPauseMs);
    // The three steps include the pause after command 42 and the status read with command 48,
    // which shows that the device answers again.
    QCOMPARE(steps.count(), 3);
    QVERIFY(m_fixture->completed());
    QCOMPARE(m_fixture->commands().first(), 42);
    QVERIFY(m_fixture->commands().contains(48));
    // The reset asks for no confirmation, and a successful one reports nothing in a box.
    QVERIFY(m_fixture->user.messages.isEmpty());
    // A thread asleep for two seconds would have let the timer fire once.
    QVERIFY2(ticks.count() >= 20, qPrintable(QString::number(ticks.count())));
}

// --------------------------------------------------------------- polling

void tst_CommonWidget::pollingDisablesIdentification()
{
    checkByAddress();
    // The controls that choose, search for, readdress or reset the device. They are locked
    // together while it is polled, because each would disturb the exchange of the poller.
    const QList<QWidget *> identification {
        field<QWidget>(m_page, "cmbPorts"), field<QWidget>(m_page, "btnFindDeviceBy73"),
        field<QWidget>(m_page, "btnCheck"), field<QWidget>(m_page, "btnCheckByTag"),
        field<QWidget>(m_page, "btnCheckByLongTag"), field<QWidget>(m_page, "btnSavePollingAddress"),
        field<QWidget>(m_page, "btnReset"),
    };
    const auto enabledStates = [&identification] {
        QList<bool> states;
        for (QWidget *widget : identification)
            states << widget->isEnabled();
        return states;
    };
    const QList<bool> all(identification.size(), true);
    const QList<bool> none(identification.size(), false);
    QCOMPARE(enabledStates(), all);

    // The test plays both parts of a period of polling: it marks the device as polled and tells
    // the page. For onStartPeriod() false means that polling runs and true that it has stopped.
    m_fixture->device->beginPolling();
    m_page->onStartPeriod(false);
    QCOMPARE(enabledStates(), none);
    // Saving settings stays possible during polling, as it does not change which device is talked
    // to.
    QVERIFY(field<QWidget>(m_page, "btnSaveTagDescDate")->isEnabled());
    m_fixture->device->endPolling();
    m_page->onStartPeriod(true);
    QCOMPARE(enabledStates(), all);

    // Polled by another poller of the device: a check is refused at once.
    m_fixture->device->beginPolling();
    // This time the page is not told of the polling, so its buttons are still enabled. The click
    // itself has to notice it, start nothing and then lock the controls.
    QSignalSpy started(m_fixture->editor(), &DeviceWidget::init_progress_bar);
    field<QPushButton>(m_page, "btnCheck")->click();
    QVERIFY(started.isEmpty());
    QVERIFY(m_fixture->commands().isEmpty());
    QCOMPARE(enabledStates(), none);
    m_fixture->device->endPolling();

    // After polling the writes follow the identification again.
    m_fixture->device->setAddress(9);
    // Unlocks the check button that the refused click had locked; a click on a disabled button
    // would do nothing.
    m_page->onStartPeriod(true);
    // Nobody answers at address 9, so from here on the device does not count as identified.
    field<QPushButton>(m_page, "btnCheck")->click();
    m_page->onStartPeriod(false);
    m_page->onStartPeriod(true);
    QVERIFY(field<QWidget>(m_page, "btnCheck")->isEnabled());
    // The end of polling must not simply enable everything. The check is available again, but
    // writing the address and the reset wait for an identification.
    QVERIFY(!field<QWidget>(m_page, "btnSavePollingAddress")->isEnabled());
    QVERIFY(!field<QWidget>(m_page, "btnReset")->isEnabled());
}

// Provides main() with a QApplication, which the widgets need. The .moc file is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_CommonWidget)
#include "tst_commonwidget.moc"
