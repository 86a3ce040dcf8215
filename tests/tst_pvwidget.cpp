/*
 * Drives a PVWidget page against a simulated device and checks its displays, labels, buttons,
 * message boxes and the requests that reach the device. Each test run gets a new PageFixture in
 * init(), puts its values or faults into the simulator, builds the page with makePage() and then
 * reads, clicks or emits device signals. Widgets are found by object name through field(), so
 * renaming one in the page breaks the tests at run time, not at compile time. The request log is
 * emptied after the identification, so commands() holds what the test itself caused. An operation
 * that a test starts by hand must be ended by it, because cleanup() checks that none is left.
 */
#include "core/debugqt.h"
#include "editor/pvwidget.h"
#include "editor/unibaseinput.h"
#include "lcdtest.h"
#include "pagetest.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLCDNumber>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// PV 12.347 degC, SV 2.5 degF, TV 100 kPa, QV 3 mA.
const QJsonArray FourVariables {
    QJsonObject { { "code", 0 }, { "unit", 32 }, { "value", 12.347 } },
    QJsonObject { { "code", 1 }, { "unit", 33 }, { "value", 2.5 } },
    QJsonObject { { "code", 2 }, { "unit", 12 }, { "value", 100.0 } },
    QJsonObject { { "code", 3 }, { "unit", 39 }, { "value", 3.0 } },
};

// The loop current of 12.0 is what refresh() later expects in the current field as "12.000".
const char Devices[] = R"({
  "pacing": false,
  "devices": [ { "polling_address": 0, "device_id": "00 00 10", "loop_current": 12.0 } ]
})";

// Built from a count and a fill byte, because a literal of zero bytes would end at its first byte
// and give an empty array.
const QByteArray NoStatus = QByteArray(2, '\0');

// Lines of the page's status list, in the order shown.
QStringList listed(QWidget *page)
{
    // Splitting an empty text would give one empty line, so an empty list is returned instead.
    // This keeps size() and isEmpty() usable as line counts.
    const QString text = field<QPlainTextEdit>(page, "txtStatusText")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

} // namespace

// The dynamic variables page: reading the variables with and without its own
// operation, the rows in use, the loop current note, the status list, the
// live values of polling and the configuration-changed flag.
class tst_PVWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, but init() and cleanup() around every data row, so rows
    // share no page, device or simulator state.
    void initTestCase();
    void init();
    void cleanup();

    void variableRows_data();
    void variableRows();
    void failedReadKeepsRows();
    void refresh_data();
    void refresh();
    void readWithProgress_data();
    void readWithProgress();
    void loopMode_data();
    void loopMode();

    void statusList_data();
    void statusList();
    void errorList();
    void errorListKeepsTheNewestLines();
    void listClearedAtEveryStart();

    void liveValuesMarkNothing();
    void liveCurrentInPageLocale();
    void failedPollShowsNoNumber();
    void resetConfigChanged();
    void additionalStatusAlways();
    void resetAndLanguageChange();

private:
    // Builds the page under test and stores it in m_page; refreshOnce() needs it to have run
    // before.
    PVWidget *makePage(int varCount, bool showAdditionalStatus = true);
    void refreshOnce();

    std::unique_ptr<PageFixture> m_fixture;
    // Not deleted by this class. It is set by makePage() and nulled in cleanup() before the
    // fixture goes, so it does not point into an old fixture.
    PVWidget *m_page = nullptr;
};

void tst_PVWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

// The order matters: the variables are in the simulator before the device is identified, and the
// request log is cleared last, so the identification's commands do not show up in a test's
// comparison. Qt Test skips the test function when a check fails here.
void tst_PVWidget::init()
{
    m_fixture = std::make_unique<PageFixture>();
    QVERIFY(m_fixture->startLine(QString::fromLatin1(Devices)));
    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "device_variables", FourVariables } }));
    QVERIFY(m_fixture->device->checkHartDevice(QString(), QString(), false));
    m_fixture->sim().clearRequests();
}

// The check for an active operation is a static call, not one on a page, so a leftover would reach
// beyond the test that caused it. It is made while the fixture still exists.
void tst_PVWidget::cleanup()
{
    QVERIFY(!DeviceWidget::anyActiveTransaction());
    m_page = nullptr;
    m_fixture.reset();
}

PVWidget *tst_PVWidget::makePage(int varCount, bool showAdditionalStatus)
{
    m_page = new PVWidget(m_fixture->editor(), varCount, showAdditionalStatus);
    m_fixture->attach(m_page, "PV");
    m_fixture->bind();
    // Emitted after attach() and bind(), when the page is connected. In Qt, click() on a disabled
    // button does nothing, so tests that click depend on the button states this leaves.
    emit m_fixture->editor()->updateButtons(true);
    return m_page;
}

// Brings the page to the state after one complete reading. A failed check marks the test as failed
// but returns from this helper alone; the calling test goes on.
void tst_PVWidget::refreshOnce()
{
    field<QPushButton>(m_page, "btnRefresh")->click();
    QVERIFY2(m_fixture->completed(), qPrintable(m_fixture->finalText()));
}

// ------------------------------------------------------------ the variables

void tst_PVWidget::variableRows_data()
{
    QTest::addColumn<int>("varCount");
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("svUnit");
    // The three flags stand for the SV, TV and QV rows in that order. PV has no flag.
    QTest::addColumn<QList<bool>>("shown");

    QTest::newRow("only PV on a page of four") << 4 << 1 << 33 << QList<bool> { false, false, false };
    // Two variables are answered, yet no extra row is expected: unit 250 on SV marks it as not
    // used, and its row is hidden even on a page of four.
    QTest::newRow("SV not used") << 4 << 2 << 250 << QList<bool> { false, false, false };
    // The opposite case: the page is made for one variable, but the device answers two, so the
    // answer and not varCount decides which rows stay.
    QTest::newRow("SV on a page of one") << 1 << 2 << 33 << QList<bool> { true, false, false };
    QTest::newRow("all four") << 4 << 4 << 33 << QList<bool> { true, true, true };
}

void tst_PVWidget::variableRows()
{
    QFETCH(int, varCount);
    QFETCH(int, variables);
    QFETCH(int, svUnit);
    QFETCH(QList<bool>, shown);

    QJsonArray list;
    // Takes the first entries of FourVariables and replaces the unit of entry 1, the SV. With
    // variables = 2 and svUnit = 250 the device answers PV in unit 32 and SV in unit 250.
    for (int i = 0; i < variables; ++i) {
        QJsonObject variable = FourVariables.at(i).toObject();
        if (i == 1)
            variable.insert("unit", svUnit);
        list.append(variable);
    }
    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "device_variables", list } }));
    makePage(varCount);
    // The rows start as the editor's variable count says.
    QCOMPARE(field<QLabel>(m_page, "lbSVTitle")->isHidden(), varCount < 2);
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false for a
    // label whose window is not on screen.
    QCOMPARE(field<QLabel>(m_page, "lbQVTitle")->isHidden(), varCount < 4);

    QVERIFY(m_page->readPrimaryVariable(false));

    // The simulator's 12.347 is shown rounded to two decimals.
    QCOMPARE(field<QLCDNumber>(m_page, "lcdPVValue")->value(), 12.35);
    QCOMPARE(field<QLabel>(m_page, "lbPVUnit")->text(), Device::getUnitCodeText(32, 0));
    // The names are put together into object names: "lb" + "SV" + "Title" gives lbSVTitle. Title,
    // value and unit of a row must be hidden or shown together.
    const char *const rows[] = { "SV", "TV", "QV" };
    for (int i = 0; i < 3; ++i) {
        const QString key = QLatin1String(rows[i]);
        QCOMPARE(field<QLabel>(m_page, qPrintable("lb" + key + "Title"))->isHidden(), !shown.at(i));
        QCOMPARE(field<QLCDNumber>(m_page, qPrintable("lcd" + key + "Value"))->isHidden(), !shown.at(i));
        QCOMPARE(field<QLabel>(m_page, qPrintable("lb" + key + "Unit"))->isHidden(), !shown.at(i));
    }
    if (shown.at(0)) {
        QCOMPARE(field<QLCDNumber>(m_page, "lcdSVValue")->value(), 2.5);
        QVERIFY(!field<QLabel>(m_page, "lbSVUnit")->text().isEmpty());
    }
    // One command 3 brings all the variables; a second request for the further rows would fail
    // here.
    QCOMPARE(m_fixture->commands(), QList<int> { 3 });
}

// The page starts with one row and gets all four from the first answer. The refused second reading
// blanks the PV but must not fall back to the starting rows, and with the argument false it opens
// no message box.
void tst_PVWidget::failedReadKeepsRows()
{
    makePage(1);
    QVERIFY(m_page->readPrimaryVariable(false));
    QVERIFY(!field<QLabel>(m_page, "lbQVTitle")->isHidden());
    m_fixture->sim().injectFault(0, QJsonObject { { "command", 3 }, { "response_code", 6 } });
    QVERIFY(!m_page->readPrimaryVariable(false));
    QVERIFY(blank(field<QLCDNumber>(m_page, "lcdPVValue")));
    QVERIFY(!field<QLabel>(m_page, "lbQVTitle")->isHidden());
    QVERIFY(m_fixture->user.messages.isEmpty());
}

void tst_PVWidget::refresh_data()
{
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QJsonObject>("fault");
    // An invalid QVariant means that no error code is put into the device before the refresh.
    QTest::addColumn<QVariant>("storedErrorCode");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("failure");

    // The first byte of the additional status, 05, is the number that appears in the expected text
    // "error=5".
    const QJsonObject errorFive { { "more_status_available", true },
                                  { "additional_status", "05 00 00 00 00 00 00 00 00" } };
    QTest::newRow("all answered") << QJsonObject() << QJsonObject() << QVariant() << 3 << "";
    // The loop current is still read after the refusal, so the count is 2: the start and the
    // current. When command 2 is refused, the start and the variables make 2 as well.
    QTest::newRow("command 3 refused") << QJsonObject() << QJsonObject { { "command", 3 }, { "response_code", 6 } }
                                       << QVariant() << 2 << "command not executed";
    QTest::newRow("command 2 refused") << QJsonObject() << QJsonObject { { "command", 2 }, { "response_code", 6 } }
                                       << QVariant() << 2 << "command not executed";
    QTest::newRow("error code 5") << errorFive << QJsonObject() << QVariant() << 2
                                  << "PV measurement error=5! Try again please.";
    // Here device_status 0x80 is set without more_status_available, and the error code must be
    // found all the same.
    QTest::newRow("error code 5 after a malfunction")
            << QJsonObject { { "device_status", 0x80 }, { "additional_status", "05 00 00 00 00 00 00 00 00" } }
            << QJsonObject() << QVariant() << 2 << "PV measurement error=5! Try again please.";
    // The 5 is left in the device from before and the new reading reports no error, so all three
    // steps count and no message appears.
    QTest::newRow("stale error code") << QJsonObject() << QJsonObject() << QVariant(5) << 3 << "";
}

// Refresh counts one step at its start, one for a variables reading without
// an error code, one for the loop current.
void tst_PVWidget::refresh()
{
    QFETCH(QJsonObject, device);
    QFETCH(QJsonObject, fault);
    QFETCH(QVariant, storedErrorCode);
    QFETCH(int, steps);
    QFETCH(QString, failure);

    makePage(4);
    if (!device.isEmpty())
        QVERIFY(m_fixture->sim().updateDevice(0, device));
    if (!fault.isEmpty())
        m_fixture->sim().injectFault(0, fault);
    if (storedErrorCode.isValid())
        m_fixture->device->setDeviceInfo("error_code", storedErrorCode);
    // Created after makePage(), so steps emitted while the page was set up are not counted.
    QSignalSpy stepSpy(m_page, &DeviceWidget::next_step);

    field<QPushButton>(m_page, "btnRefresh")->click();

    // click() runs the connected slots before it returns, so the whole refresh is over here and no
    // waiting is needed.
    QCOMPARE(stepSpy.count(), steps);
    // Fewer than three steps means that the operation must not end as completed, whichever part
    // failed.
    QCOMPARE(m_fixture->completed(), steps == 3);
    QCOMPARE(m_fixture->commands().first(), 3);
    QVERIFY(m_fixture->commands().contains(2));
    if (failure.isEmpty()) {
        QVERIFY(m_fixture->user.messages.isEmpty());
    } else {
        QCOMPARE(m_fixture->user.messages.size(), 1);
        QVERIFY2(m_fixture->user.messages.first().text.contains(failure),
                 qPrintable(m_fixture->user.messages.first().text));
    }
    // An error code does not blank the display: in the rows with error 5 the PV still reads 12.35.
    // The check is left out just where command 3 itself is refused.
    if (!fault.contains("command") || fault.value("command").toInt() != 3)
        QCOMPARE(field<QLCDNumber>(m_page, "lcdPVValue")->value(), 12.35);
    // Without a fault the key is missing and the current counts as read. When command 2 is refused
    // the field must be empty, not keep a number.
    const bool currentRead = !fault.contains("command") || fault.value("command").toInt() != 2;
    QCOMPARE(field<UniBaseInput>(m_page, "txtOutputCurrent")->text(), currentRead ? QString("12.000") : QString());
}

void tst_PVWidget::readWithProgress_data()
{
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("box");

    QTest::newRow("answered") << QJsonObject() << QJsonObject() << false << true << "";
    QTest::newRow("refused") << QJsonObject() << QJsonObject { { "command", 3 }, { "response_code", 6 } } << false
                             << false << "Primary Variable value read error! Try again please.";
    QTest::newRow("error code 5")
            << QJsonObject { { "more_status_available", true }, { "additional_status", "05 00 00 00 00 00 00 00 00" } }
            << QJsonObject() << false << false << "PV measurement error=5! Try again please.";
    QTest::newRow("another operation running") << QJsonObject() << QJsonObject() << true << false << "";
}

// Covers readPrimaryVariable(true), which runs as an operation of its own with progress and a
// final message, unlike the silent reading with false.
void tst_PVWidget::readWithProgress()
{
    QFETCH(QJsonObject, device);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, busy);
    QFETCH(bool, result);
    QFETCH(QString, box);

    makePage(1);
    if (!device.isEmpty())
        QVERIFY(m_fixture->sim().updateDevice(0, device));
    if (!fault.isEmpty())
        m_fixture->sim().injectFault(0, fault);
    // Another operation already holds the editor, so the reading must give up with false before it
    // sends a request.
    if (busy)
        QVERIFY(m_fixture->editor()->initProgressBar("Other", 1));

    QCOMPARE(m_page->readPrimaryVariable(true), result);

    if (busy) {
        QVERIFY(m_fixture->commands().isEmpty());
        // Ends the operation started above; without it the check in cleanup() would find it still
        // active.
        m_fixture->editor()->showFinalMessage(1);
        return;
    }
    QCOMPARE(m_fixture->completed(), result);
    if (box.isEmpty()) {
        QVERIFY(m_fixture->user.messages.isEmpty());
        return;
    }
    // The last message is compared as a whole, while refresh() looks for a part of the text.
    const FakeUserDialogs::Message &last = m_fixture->user.messages.last();
    QCOMPARE(last.icon, QMessageBox::Warning);
    QCOMPARE(last.title, QString("Reading the primary variable"));
    QCOMPARE(last.text, box);
    // Cancel is the only button, so the box offers no retry.
    QCOMPARE(last.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
}

// The note depends on the stored mode and the current. Mode 0 with 4 mA is believed without
// asking; mode 0 with 12 mA at address 2 does not fit, so command 7 asks the device again. If that
// read fails, the stored mode 0 stands and the note stays. At address 0 the note appears at 12 mA
// without command 7. No mode or mode 1 gives no note.
void tst_PVWidget::loopMode_data()
{
    QTest::addColumn<QVariant>("pollingAddress");
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<double>("current");
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<bool>("read7");
    QTest::addColumn<bool>("note");

    QTest::newRow("address 0") << QVariant(0) << QVariant(0) << 12.0 << false << false << true;
    QTest::newRow("4 mA") << QVariant(2) << QVariant(0) << 4.0 << false << false << true;
    QTest::newRow("12 mA, loop on again") << QVariant(2) << QVariant(0) << 12.0 << false << true << false;
    QTest::newRow("12 mA, read fails") << QVariant(2) << QVariant(0) << 12.0 << true << true << true;
    QTest::newRow("no mode known") << QVariant(2) << QVariant() << 4.0 << false << false << false;
    QTest::newRow("loop on") << QVariant(2) << QVariant(1) << 4.0 << false << false << false;
}

void tst_PVWidget::loopMode()
{
    QFETCH(QVariant, pollingAddress);
    QFETCH(QVariant, mode);
    QFETCH(double, current);
    QFETCH(bool, readFails);
    QFETCH(bool, read7);
    QFETCH(bool, note);

    makePage(1);
    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "loop_current", current } }));
    // Changes what the Device object has stored; the simulator is not told, so its own settings
    // stay as init() left them.
    m_fixture->device->setDeviceInfo("polling_address", pollingAddress);
    // The row without a mode removes the entry, because the identification in init() may have
    // stored one.
    if (mode.isValid())
        m_fixture->device->setDeviceInfo("current_loop_mode", mode);
    else
        m_fixture->device->removeDeviceInfo("current_loop_mode");
    // The device stays silent on command 7, rather than refusing it with a response code.
    if (readFails)
        m_fixture->sim().injectFault(0, QJsonObject { { "command", 7 }, { "no_reply", true } });

    field<QPushButton>(m_page, "btnRefresh")->click();

    QCOMPARE(m_fixture->commands().contains(7), read7);
    QCOMPARE(field<QLabel>(m_page, "lbCurrentLoopMode")->text(),
             note ? QString("current loop disabled") : QString());
}

// --------------------------------------------------------------- the list

void tst_PVWidget::statusList_data()
{
    // Each entry is "status bytes in hex|text". The entries are emitted in turn, and resetEnabled
    // is the button's state after the last one.
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("resetEnabled");

    // The second byte 0x40 enables the reset button, and the non-zero bytes become the prefix "[00
    // 40]".
    QTest::newRow("prefixed") << QStringList { "00 40|*** Configuration changed" }
                              << QStringList { "[00 40] *** Configuration changed" } << true;
    QTest::newRow("listed once") << QStringList { "00 40|*** Configuration changed", "00 40|*** Configuration changed" }
                                 << QStringList { "[00 40] *** Configuration changed" } << true;
    // The text decides what is a duplicate, so the line keeps its first prefix. The button follows
    // the newest bytes, 00 00, and is disabled again.
    QTest::newRow("same line, other bytes") << QStringList { "00 40|*** X", "00 00|*** X" }
                                            << QStringList { "[00 40] *** X" } << false;
    QTest::newRow("no prefix for 00 00") << QStringList { "00 00|a\nb" } << QStringList { "a", "b" } << false;
    // A text that begins with a line break gets no prefix, and its final break adds no line. 0x50
    // contains 0x40, so the button is enabled.
    QTest::newRow("additional status") << QStringList { "00 50|\n--- ADC\n" } << QStringList { "", "--- ADC" }
                                       << true;
    // One byte is still shown as a prefix, but there is no second byte to carry 0x40, so the
    // button is disabled.
    QTest::newRow("short code") << QStringList { "00 40|x", "00|y" } << QStringList { "[00 40] x", "[00] y" }
                                << false;
    QTest::newRow("no code") << QStringList { "|z" } << QStringList { "z" } << false;
}

void tst_PVWidget::statusList()
{
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, lines);
    QFETCH(bool, resetEnabled);
    makePage(1);
    for (const QString &status : statuses) {
        const QStringList parts = status.split('|');
        // The signal is emitted straight from the device object, so no request is involved.
        // fromHex() skips the space between the bytes.
        emit m_fixture->device->deviceStatus(parts.at(1), QByteArray::fromHex(parts.at(0).toLatin1()));
    }
    QCOMPARE(listed(m_page), lines);
    QCOMPARE(field<QPushButton>(m_page, "btnResetConfigChanged")->isEnabled(), resetEnabled);
}

// A line break is put before "***": "error 4 - ***b" becomes two lines, and "***c" becomes an
// empty line and "***c". An empty error adds nothing, and a repeated one is listed again, unlike a
// repeated status.
void tst_PVWidget::errorList()
{
    makePage(1);
    for (const char *error : { "error 4 - ***b", "***c", "", "***c" })
        emit m_fixture->device->deviceError(QString::fromLatin1(error));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(listed(m_page), (QStringList { "error 4 - ", "***b", "", "***c", "", "***c" }));
}

// Each failed poll lists its error: a device silent for days must not fill
// the memory.
void tst_PVWidget::errorListKeepsTheNewestLines()
{
    makePage(1);
    for (int n = 1; n <= 1500; ++n)
        emit m_fixture->device->deviceError(QStringLiteral("error %1").arg(n));
    const QStringList lines = listed(m_page);
    // With 1500 errors and room for 1000 lines, the oldest 500 are dropped, which makes "error
    // 501" the first.
    QCOMPARE(lines.size(), 1000);
    QCOMPARE(lines.first(), QStringLiteral("error 501"));
    QCOMPARE(lines.last(), QStringLiteral("error 1500"));
}

void tst_PVWidget::listClearedAtEveryStart()
{
    makePage(1);
    emit m_fixture->device->deviceStatus("*** Configuration changed", QByteArray::fromHex("0040"));
    QCOMPARE(listed(m_page).size(), 1);
    // The operation does not belong to the page, yet its start empties the list.
    QVERIFY(m_fixture->editor()->initProgressBar("Other", 1));
    QVERIFY(listed(m_page).isEmpty());
    emit m_fixture->device->deviceStatus("*** Configuration changed", QByteArray::fromHex("0040"));
    // Clearing must also forget which lines were listed, or the repeated status would be taken for
    // a duplicate and stay out.
    QCOMPARE(listed(m_page), QStringList { "[00 40] *** Configuration changed" });
    m_fixture->editor()->showFinalMessage(1);
}

// ------------------------------------------------------- the other controls

// On a page with a decimal comma, as the model editors' pages have, the
// live current shows with it; the display of the PV shows its digits.
void tst_PVWidget::liveCurrentInPageLocale()
{
    makePage(1);
    refreshOnce();
    m_page->setLocale(QLocale(QLocale::Russian, QLocale::Russia));

    m_page->showPeriodResponsePV({ { "PV", 7.126 }, { "output_current", 11.234f }, { "statusText", "" } });

    QCOMPARE(field<UniBaseInput>(m_page, "txtOutputCurrent")->text(), QString("11,23"));
    // QLCDNumber reports 0 for a text that is not a number, so this also shows that the digits did
    // not reach it with a comma.
    QCOMPARE(field<QLCDNumber>(m_page, "lcdPVValue")->value(), 7.13);
}

void tst_PVWidget::liveValuesMarkNothing()
{
    makePage(4);
    refreshOnce();
    auto *current = field<UniBaseInput>(m_page, "txtOutputCurrent");
    // Sets a known state and leaves it to the end: a live value that was treated as a user's edit
    // would alter it.
    m_fixture->device->m_tagState = Device::StateFromFile;
    QSignalSpy changed(m_page, &DeviceWidget::changed);
    // The stored SV becomes 1.5 while the poll result below has no SV. The display staying at 2.5
    // proves that the page takes values from the result and not from the device's store.
    m_fixture->device->setDeviceInfo("PV", 7.126f);
    m_fixture->device->setDeviceInfo("SV", 1.5f);

    m_page->showPeriodResponsePV({ { "PV", 7.126 }, { "output_current", 11.234f }, { "statusText", "" } });

    QCOMPARE(field<QLCDNumber>(m_page, "lcdPVValue")->value(), 7.13);
    QCOMPARE(current->text(), QString("11.23"));
    // Black text means that the field is not marked as edited.
    QCOMPARE(current->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    QCOMPARE(m_fixture->device->m_tagState.load(), int(Device::StateFromFile));
    QVERIFY(changed.isEmpty());
    // SV follows only a poll result that carries it.
    QCOMPARE(field<QLCDNumber>(m_page, "lcdSVValue")->value(), 2.5);
    m_page->showPeriodResponsePV({ { "PV", 7.126 }, { "SV", 1.5 }, { "statusText", "" } });
    QCOMPARE(field<QLCDNumber>(m_page, "lcdSVValue")->value(), 1.5);
    // A result without the loop current shows none.
    QCOMPARE(current->text(), QString());
}

// A poll that measured nothing leaves no number on any display and in the
// loop current; a value that is not a number leaves none in its place.
void tst_PVWidget::failedPollShowsNoNumber()
{
    makePage(4);
    refreshOnce();
    QSignalSpy changed(m_page, &DeviceWidget::changed);
    // The result of a poll without an answer: it has an error text but none of the value keys.
    m_page->showPeriodResponsePV({ { "DateTime", QDateTime::currentDateTime() },
                                   { "statusCode", QString() },
                                   { "errorText", "Response timeout (370ms)" } });

    QCOMPARE(field<UniBaseInput>(m_page, "txtOutputCurrent")->text(), QString());
    QVERIFY(changed.isEmpty());
    // blank() is used because comparing value() with 0 could not tell an empty display from a
    // measured 0.
    for (const char *name : { "lcdPVValue", "lcdSVValue", "lcdTVValue", "lcdQVValue" })
        QVERIFY2(blank(field<QLCDNumber>(m_page, name)), name);

    // Each value is judged by itself: NaN blanks the PV and infinity empties the current, while
    // the SV beside them is still shown.
    m_page->showPeriodResponsePV({ { "PV", qQNaN() }, { "SV", 1.5f }, { "output_current", qInf() },
                                   { "statusText", "" } });
    QVERIFY(blank(field<QLCDNumber>(m_page, "lcdPVValue")));
    QCOMPARE(field<QLCDNumber>(m_page, "lcdSVValue")->value(), 1.5);
    QCOMPARE(field<UniBaseInput>(m_page, "txtOutputCurrent")->text(), QString());
}

// The button stays disabled after the flag is set in the simulator, since the page learns of it
// from the status of its next reading.
void tst_PVWidget::resetConfigChanged()
{
    makePage(1);
    QVERIFY(m_fixture->sim().updateDevice(0, QJsonObject { { "config_changed", true } }));
    auto *button = field<QPushButton>(m_page, "btnResetConfigChanged");
    QVERIFY(!button->isEnabled());
    refreshOnce();
    QVERIFY(button->isEnabled());
    // Drops the requests of the refresh, so that command 38 is the only one compared below.
    m_fixture->sim().clearRequests();
    button->click();
    QVERIFY(m_fixture->completed());
    QCOMPARE(m_fixture->commands(), QList<int> { 38 });
    // Looks into the simulated device itself: the button going grey would not prove that the flag
    // was reset there.
    QVERIFY(!m_fixture->sim().device(0).value("config_changed").toBool());
    QVERIFY(!button->isEnabled());
}

void tst_PVWidget::additionalStatusAlways()
{
    makePage(4);
    auto *box = field<QCheckBox>(m_page, "chkAdditionalStatus");
    QVERIFY(!box->isHidden());
    box->setChecked(true);
    QVERIFY(m_fixture->device->m_readAdditionalStatusAlways);
    QVERIFY(m_page->readPrimaryVariable(false));
    // Command 48 follows although the simulator was not told to announce more status; the ticked
    // box alone causes it.
    QCOMPARE(m_fixture->commands(), (QList<int> { 3, 48 }));
    box->setChecked(false);
    QVERIFY(!m_fixture->device->m_readAdditionalStatusAlways);

    // A second page made without the option must hide the box. It is neither attached nor bound,
    // as its construction is enough for the check.
    auto *other = new PVWidget(m_fixture->editor(), 1, false);
    QVERIFY(field<QCheckBox>(other, "chkAdditionalStatus")->isHidden());
}

void tst_PVWidget::resetAndLanguageChange()
{
    makePage(4);
    QVERIFY(blank(field<QLCDNumber>(m_page, "lcdPVValue")));
    refreshOnce();
    emit m_fixture->device->deviceStatus("x", NoStatus);
    QVERIFY(!field<QLabel>(m_page, "lbPVUnit")->text().isEmpty());

    QEvent languageChange(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the labels can be checked right after it. Texts that came
    // from a reading are emptied, while the button gets its caption set again.
    QCoreApplication::sendEvent(m_page, &languageChange);
    for (const char *name : { "lbPVUnit", "lbSVUnit", "lbTVUnit", "lbQVUnit", "lbCurrentLoopMode" })
        QVERIFY2(field<QLabel>(m_page, name)->text().isEmpty(), name);
    QCOMPARE(field<QPushButton>(m_page, "btnRefresh")->text(), QString::fromUtf8("Обновить\nпоказания"));

    // A new identification shows no value until the first reading: a 0
    // would pass for one.
    emit m_fixture->editor()->resetWidget();
    for (const char *name : { "lcdPVValue", "lcdSVValue", "lcdTVValue", "lcdQVValue" })
        QVERIFY2(blank(field<QLCDNumber>(m_page, name)), name);
    for (const char *name : { "txtOutputCurrent", "txtOutputCurrentP" })
        QVERIFY2(field<UniBaseInput>(m_page, name)->text().isEmpty(), name);
    QVERIFY(listed(m_page).isEmpty());
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(tst_PVWidget)
#include "tst_pvwidget.moc"
