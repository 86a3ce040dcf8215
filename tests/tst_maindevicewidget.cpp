/*
 * Runs a small editor derived from MainDeviceWidget against a simulated device and checks which
 * commands reach it, what the user is asked and what state remains. init() starts the line,
 * identifies the device, opens the editor and clears the recorded requests, so commands() shows
 * what the test itself caused. Answers to questions are queued in the dialog fake before the call
 * that asks them. Many tests set the adjustment mode directly and fix the loop first, then compare
 * the mode, the loop and the count of metrologyLeft() calls afterwards.
 */
#include "core/quitrequest.h"
#include "editor/commonwidget.h"
#include "editor/pvwidget.h"
#include "editor/unibaseinput.h"
#include "editortest.h"
#include "tracelines.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

namespace {

// A temperature transmitter of the maker: its own writes 134 and 151 echo,
// the access code 170 answers 80 00, and 00 00 for the code 0.
const char Devices[] = R"({
  "pacing": false,
  "devices": [ {
    "polling_address": 0, "manufacturer_code": "0xE0", "device_type_code": "0x91", "device_id": "00 20 01",
    "range_unit_code": 32, "range_min": 0.0, "range_max": 200.0,
    "device_variables": [ { "code": 0, "unit": 32, "value": 12.34567 } ],
    "commands": {
      "134": { "echo": true }, "151": { "echo": true },
      "192": { "echo": true },
      "170": { "data": "80 00", "match": [ { "request": "00000000", "data": "00 00" } ] }
    }
  } ]
})";

using Mode = MainDeviceWidget::AdjustMode;

// A model editor as small as a test needs: the status line, the
// identification and dynamic variables pages, and a write table whose
// fields carry the commands 134, 151 (twice), 35 (twice), 17, 18, 19, a
// field without a command and one listed with command 0.
class TestEditor : public MainDeviceWidget
{
public:
    TestEditor()
        : MainDeviceWidget(nullptr, nullptr)
    {
        setStatusWidget(new StatusWidget(this));
        common = new CommonWidget(this, false);
        setChildWidget(common, QStringLiteral("Common"));
        m_pvWidget = new PVWidget(this, 1, false);
        setChildWidget(m_pvWidget, QStringLiteral("PV"));

        inputType = new QComboBox(this);
        loadComboBoxItems({ QStringLiteral("RTD"), QStringLiteral("TC"), QStringLiteral("U") }, inputType);
        sensorType = new QComboBox(this);
        loadComboBoxItems({ QStringLiteral("Pt100"), QStringLiteral("Pt50") }, sensorType);
        averageCount = new QSpinBox(this);
        rangeMin = new QDoubleSpinBox(this);
        // The narrow range matters to fieldBeyondRange(), where the device holds -5000 and the box
        // can show no less than -1000.
        rangeMin->setRange(-1000, 1000);
        rangeMax = new QDoubleSpinBox(this);
        rangeMax->setRange(-1000, 1000);
        message = new QLineEdit(this);
        date = new QDateEdit(this);
        assemblyNumber = new UniBaseInput(this);
        note = new QLineEdit(this);
        zero = new QSpinBox(this);
        // The number fields show values, as a read leaves them.
        averageCount->setValue(1);
        rangeMin->setValue(-1.0);
        rangeMax->setValue(1.0);

        // The keys are the parameter names that also appear in the changed set and in the device's
        // parameter map, so one name links a field, its command and its stored value.
        m_mapWriteTagWidget = {
            { "input_signal_type", inputType }, { "sensor_type", sensorType }, { "average_count", averageCount },
            { "range_min", rangeMin },          { "range_max", rangeMax },     { "message", message },
            { "date", date },                   { "final_assembly_number", assemblyNumber },
            { "note", note },                   { "zero_command", zero },
        };
        // "note" has no entry here and "zero_command" has command 0. Both must stay that way, as
        // writeOrder() relies on them to show that neither leads to a write.
        m_mapTagFunction = {
            { "input_signal_type", 151 }, { "sensor_type", 151 }, { "average_count", 134 },
            { "range_min", 35 },          { "range_max", 35 },    { "message", 17 },
            { "date", 18 },               { "final_assembly_number", 19 }, { "zero_command", 0 },
        };
    }

    // A name that is not in the table gives null, and marking null leaves the changed set as it
    // is. A misspelt name passed to mark() therefore goes unnoticed.
    QWidget *widget(const QString &name) const { return m_mapWriteTagWidget.value(name); }

    // Enters the names into the changed set through the colouring call, without touching the
    // values. Tests use it where a field has to count as changed while still showing what it
    // showed before.
    void mark(const QStringList &names)
    {
        for (const QString &name : names)
            setFieldColorModified(widget(name), true);
    }

    // Stands in for the follow-up a model editor may run after its writes. The count shows whether
    // it was reached, and additionalResult lets a test make it fail.
    bool execAdditionalActions() override
    {
        ++additionalCalls;
        return additionalResult;
    }

    // Counts the ends of a metrology procedure. Once the editor is being destroyed, a call from
    // the base class destructor no longer reaches this override, so tests that destroy the editor
    // do not look at the count.
    void metrologyLeft() override { ++leftCalls; }

    using MainDeviceWidget::m_adjustMode;
    using MainDeviceWidget::m_hasAccessCode;
    using MainDeviceWidget::m_hasReadedConfig;
    using MainDeviceWidget::m_mapTagFunction;
    using MainDeviceWidget::m_writeParameters;
    using MainDeviceWidget::setFixedCurrentFrom;

    CommonWidget *common;
    QComboBox *inputType;
    QComboBox *sensorType;
    QSpinBox *averageCount;
    QDoubleSpinBox *rangeMin;
    QDoubleSpinBox *rangeMax;
    QLineEdit *message;
    QDateEdit *date;
    UniBaseInput *assemblyNumber;
    QLineEdit *note;
    QSpinBox *zero;
    int additionalCalls = 0;
    bool additionalResult = true;
    int leftCalls = 0;
};

} // namespace

// The model editor base: the write list built from the changed fields, its
// questions and the values it takes, writing the list, the metrology and
// service operations, and the end of a metrology procedure on every way out
// of the editor.
class tst_MainDeviceWidget : public QObject, private EditorFixture<TestEditor>
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changedFields();
    void writeOrder_data();
    void writeOrder();
    void writeQuestions_data();
    void writeQuestions();
    void fieldValues();
    void fieldBeyondRange();
    void listFieldWithoutChoice();
    void writeList_data();
    void writeList();

    void metrologyCommands_data();
    void metrologyCommands();
    void currentBeyondRange_data();
    void currentBeyondRange();
    void completion_data();
    void completion();
    void manufacturerQuestions_data();
    void manufacturerQuestions();
    void rangeFromPV_data();
    void rangeFromPV();
    void readConfigFirst();

    void leaveOnClose();
    void leaveWithoutConfirmation();
    void leaveOnIdentification();
    void leaveOnDeviceReset();
    void leaveOnDestruction_data();
    void leaveOnDestruction();
    void withoutAccessCode();

private:
    // The loop fixed as the trim page fixes it; only what follows counts.
    void fixLoop();
};

void tst_MainDeviceWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_MainDeviceWidget::init()
{
    // A failed check in init() makes Qt Test skip the test function, so the tests can use m_device
    // without checking it again.
    QVERIFY(startLine(QString::fromLatin1(Devices)));
    m_device = addIdentifiedDevice(QStringLiteral("Toron-C"), 0);
    QVERIFY(m_device);
    openEditor();
    // Identification and opening the editor may have sent commands of their own; clearing them
    // lets the tests compare whole command lists from an empty start.
    m_sim.clearRequests();
}

void tst_MainDeviceWidget::cleanup()
{
    QVERIFY(stopEditorAndLine());
}

void tst_MainDeviceWidget::fixLoop()
{
    // Fixing the loop sends a command 40 itself. The requests are cleared afterwards, so a 40
    // found later in a test is the one that releases the loop.
    QVERIFY(m_editor->setFixedCurrent(4.0f));
    QVERIFY(m_device->isLoopCurrentFixed());
    m_sim.clearRequests();
}

// ----------------------------------------------------------------- writing

// A field joins the changed set when the user edits it and leaves it when
// it is filled from the device; a field outside the table is only coloured.
void tst_MainDeviceWidget::changedFields()
{
    m_device->setDeviceInfo(QStringLiteral("average_count"), 4);
    m_editor->showDeviceInfoInField(QStringLiteral("average_count"), m_editor->averageCount, true);
    // Filling the field with the device's 4 must not count as an edit by the user.
    QVERIFY(m_editor->m_writeParameters.isEmpty());

    // Setting a value outside such a fill is what an edit looks like to the editor: the name joins
    // the set and the text turns blue.
    m_editor->averageCount->setValue(8);
    QCOMPARE(m_editor->m_writeParameters, QSet<QString> { "average_count" });
    QCOMPARE(m_editor->averageCount->palette().color(QPalette::Text), QColor(Qt::blue));

    // This box is a child of the editor but has no entry in the table, so there is no name to add.
    // The null that follows must be taken as quietly.
    auto *outside = new QSpinBox(m_editor.get());
    m_editor->setFieldColorModified(outside, true);
    m_editor->setFieldColorModified(nullptr, true);
    QCOMPARE(m_editor->m_writeParameters, QSet<QString> { "average_count" });

    // Showing the device's value again undoes the edit in both respects: 8 gives way to 4 and the
    // name leaves the set.
    m_editor->showDeviceInfoInField(QStringLiteral("average_count"), m_editor->averageCount, true);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QCOMPARE(m_editor->averageCount->value(), 4);
}

void tst_MainDeviceWidget::writeOrder_data()
{
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QList<int>>("list");

    // The order of the result does not follow the order of the changes. Command 151 serves two
    // fields and appears once, and 35 comes last although it is the smallest number.
    QTest::newRow("151, 35, 134, 151") << QStringList { "input_signal_type", "range_min", "average_count", "sensor_type" }
                                       << QList<int> { 134, 151, 35 };
    QTest::newRow("the range pair is one command") << QStringList { "range_min", "range_max" } << QList<int> { 35 };
    QTest::newRow("nothing changed") << QStringList() << QList<int>();
    QTest::newRow("a field without a command") << QStringList { "note" } << QList<int>();
    // The field with command 0 is passed over without stopping the rest, so 17 for the message is
    // still listed.
    QTest::newRow("command 0 is never written") << QStringList { "zero_command", "message" } << QList<int> { 17 };
}

void tst_MainDeviceWidget::writeOrder()
{
    QFETCH(QStringList, changed);
    QFETCH(QList<int>, list);

    // The range as a read left it: command 35 carries it whole.
    setValues(m_device, { { "range_unit_code", 32 }, { "range_min", 0.0f }, { "range_max", 200.0f } });
    m_editor->mark(changed);
    // The answer has to be queued before the call, because the question is asked inside
    // getWriteFunctionsList().
    m_user->answers = { QMessageBox::Yes };
    QCOMPARE(m_editor->getWriteFunctionsList(), list);

    // The save question is asked whatever was changed.
    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message question = m_user->messages.first();
    QCOMPARE(question.title, QStringLiteral("Changes"));
    QCOMPARE(question.text, QStringLiteral("Do you want to save your changes of the settings in the device?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::Cancel);
    QCOMPARE(question.escapeButton, QMessageBox::Cancel);

    // Names without a command are left out and not entered into the table.
    QVERIFY(!m_editor->m_mapTagFunction.contains(QStringLiteral("note")));
    // A field that leads to no command must not put its value into the parameter map either, or
    // the map would hold a value the device was never sent.
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("note")));
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("zero_command")));
    // Building the list sends nothing by itself; execWriteFunctionsByList() does the writing.
    QVERIFY(commands().isEmpty());
}

void tst_MainDeviceWidget::writeQuestions_data()
{
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // "texts" holds all boxes in the order they appear, "list" is what the call returns, and
    // "sent" is what reaches the device while the list is being built.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("modeAfter");

    const QString metrology =
            QStringLiteral("You are in metrology mode and really want to record changes to the settings in the device?");
    const QString save = QStringLiteral("Do you want to save your changes of the settings in the device?");
    // Current mode is set as well, yet neither the metrology question nor a command follows: the
    // protection ends the call before the mode is touched.
    QTest::newRow("write protection comes first") << true << int(MainDeviceWidget::Current) << QMessageBox::Yes
                                                  << QStringList { "The device is write-protected!" } << QList<int>()
                                                  << QList<int>() << int(MainDeviceWidget::Current);
    QTest::newRow("save declined") << false << int(MainDeviceWidget::NoAdjust) << QMessageBox::Cancel
                                   << QStringList { save } << QList<int>() << QList<int>()
                                   << int(MainDeviceWidget::NoAdjust);
    // In an adjustment mode the metrology question takes the place of the save question. Declining
    // it leaves the mode as it was, and 170 is not sent.
    QTest::newRow("metrology declined") << false << int(MainDeviceWidget::Voltage) << QMessageBox::Cancel
                                        << QStringList { metrology } << QList<int>() << QList<int>()
                                        << int(MainDeviceWidget::Voltage);
    // After a Yes the procedure is ended before the list is returned: 170 completes it and 40
    // releases the loop. The 134 is in the list but not yet sent.
    QTest::newRow("metrology left first") << false << int(MainDeviceWidget::Current) << QMessageBox::Yes
                                          << QStringList { metrology } << QList<int> { 134 } << QList<int> { 170, 40 }
                                          << int(MainDeviceWidget::NoAdjust);
}

void tst_MainDeviceWidget::writeQuestions()
{
    QFETCH(bool, writeProtected);
    QFETCH(int, mode);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, list);
    QFETCH(QList<int>, sent);
    QFETCH(int, modeAfter);

    if (writeProtected)
        m_device->setDeviceInfo(QStringLiteral("write_protection"), 1);
    // The device holds 4 and the field will show 9, so the stored value tells at the end whether
    // the field was copied.
    m_device->setDeviceInfo(QStringLiteral("average_count"), 4);
    // In current mode the trim holds the loop fixed.
    if (mode == MainDeviceWidget::Current)
        fixLoop();
    m_editor->m_adjustMode = Mode(mode);
    m_editor->averageCount->setValue(9);
    m_editor->mark({ "average_count" });
    // One answer is enough for each row, as none of them shows more than one box.
    m_user->answers = { answer };

    QCOMPARE(m_editor->getWriteFunctionsList(), list);
    QCOMPARE(m_user->texts(), texts);
    QCOMPARE(commands(), sent);
    QCOMPARE(int(m_editor->m_adjustMode), modeAfter);
    // Nothing is copied unless the write goes on.
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("average_count")).toInt(), list.isEmpty() ? 4 : 9);
}

// Every kind of field gives the value it shows, typed as the device keeps
// it; a disabled field leaves the parameter map's value.
void tst_MainDeviceWidget::fieldValues()
{
    // The parameters that the commands carry beside the fields, as a read
    // left them.
    setValues(m_device, { { "range_unit_code", 32 }, { "range_max", 200.0f }, { "tag", "TT-101" },
                          { "descriptor", "INLET" } });
    m_device->setDeviceInfo(QStringLiteral("final_assembly_number"), 5);
    // 7 is not a possible index of the two-item list, so it cannot be confused with the 1 that the
    // field is about to show.
    m_device->setDeviceInfo(QStringLiteral("sensor_type"), 7);
    m_editor->inputType->setCurrentIndex(2);
    m_editor->averageCount->setValue(12);
    m_editor->rangeMin->setValue(-20.5);
    m_editor->message->setText(QStringLiteral("LINE 4"));
    m_editor->date->setDate(QDate(2024, 3, 9));
    m_editor->assemblyNumber->setIntValue(210045);
    m_editor->sensorType->setCurrentIndex(1);
    // Disabled after its index is set: the field shows 1 and is marked changed below, yet the map
    // must keep the 7.
    m_editor->sensorType->setEnabled(false);
    m_editor->mark({ "input_signal_type", "average_count", "range_min", "message", "date", "final_assembly_number",
                     "sensor_type" });
    m_user->answers = { QMessageBox::Yes };

    // Seven marked names give six commands, since both list fields belong to 151. The numbers rise
    // except for 35, which again goes last.
    QCOMPARE(m_editor->getWriteFunctionsList(), (QList<int> { 17, 18, 19, 134, 151, 35 }));
    const QVariantMap map = m_device->deviceInfo();
    // A list field gives the index of its choice, here 2 for the third item, and not its text.
    QCOMPARE(map.value("input_signal_type"), QVariant(2));
    QCOMPARE(map.value("average_count"), QVariant(12));
    QCOMPARE(map.value("range_min"), QVariant(-20.5));
    QCOMPARE(map.value("message"), QVariant(QStringLiteral("LINE 4")));
    QCOMPARE(map.value("date"), QVariant(QDate(2024, 3, 9)));
    QCOMPARE(map.value("final_assembly_number"), QVariant(210045));
    QCOMPARE(map.value("sensor_type"), QVariant(7));
}

// A field standing for a device value beyond its range, marked changed
// by something other than a change of its value, leaves the device's value
// to the write; once the user sets a value, that value is written.
void tst_MainDeviceWidget::fieldBeyondRange()
{
    setValues(m_device, { { "range_unit_code", 32 }, { "range_min", -5000.0f }, { "range_max", 200.0f } });
    m_editor->showDeviceInfoInField(QStringLiteral("range_min"), m_editor->rangeMin, true);
    // The box cannot show -5000 and stops at its lower bound. From here on, what it displays
    // differs from what the device holds.
    QCOMPARE(m_editor->rangeMin->value(), -1000.0);
    m_editor->mark({ "range_min" });
    m_user->answers = { QMessageBox::Yes };

    QCOMPARE(m_editor->getWriteFunctionsList(), QList<int> { 35 });
    // Copying the displayed -1000 would change the device's lower limit without the user having
    // asked for it, so the -5000 has to survive.
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("range_min")), QVariant(-5000.0f));

    // Moving from -1000 to -999.5 is a real change of value, so the field now speaks for itself
    // and its value replaces the -5000.
    m_editor->rangeMin->setValue(-999.5);
    m_user->answers = { QMessageBox::Yes };
    QCOMPARE(m_editor->getWriteFunctionsList(), QList<int> { 35 });
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("range_min")), QVariant(-999.5));
}

// A list field with nothing chosen refuses the whole write: nothing is
// copied and the user learns which field it is.
void tst_MainDeviceWidget::listFieldWithoutChoice()
{
    m_device->setDeviceInfo(QStringLiteral("average_count"), 4);
    m_device->setDeviceInfo(QStringLiteral("input_signal_type"), 1);
    m_editor->averageCount->setValue(9);
    // Index -1 is how a QComboBox says that nothing is chosen; written as it is, it would be no
    // valid code for the device.
    m_editor->inputType->setCurrentIndex(-1);
    m_editor->mark({ "average_count", "input_signal_type" });
    m_user->answers = { QMessageBox::Yes };

    QVERIFY(m_editor->getWriteFunctionsList().isEmpty());
    // The last text is compared because the save question came first and was answered with Yes.
    QCOMPARE(m_user->texts().last(),
             QStringLiteral("No value is chosen for \"input_signal_type\": nothing has been written."));
    // This field was valid and marked, yet it keeps the device's 4 as well: one field without a
    // choice holds back the copying of all of them.
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("average_count")).toInt(), 4);
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("input_signal_type")).toInt(), 1);
}

void tst_MainDeviceWidget::writeList_data()
{
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<bool>("additional");
    QTest::addColumn<bool>("additionalResult");
    // "failing" is the number of the command that the simulator refuses, with 0 meaning that none
    // is.
    QTest::addColumn<int>("failing");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("stillChanged");
    QTest::addColumn<int>("additionalCalls");

    const QList<int> three { 134, 151, 35 };
    const QStringList written { "average_count", "input_signal_type", "range_min" };
    QTest::newRow("all written") << three << false << true << 0 << three << true << QStringList() << 0;
    // 134 went through, so average_count leaves the changed set. 151 fails and stops the list, so
    // 35 is not sent, and the names of both remain to be written again.
    QTest::newRow("the second of three fails") << three << false << true << 151 << QList<int> { 134, 151 } << false
                                               << QStringList { "input_signal_type", "range_min" } << 0;
    // The follow-up is requested here but not run, because it depends on the writes having
    // succeeded.
    QTest::newRow("the first fails, with a follow-up") << three << true << true << 134 << QList<int> { 134 } << false
                                                       << written << 0;
    // An empty list counts as a success, but it does not run the follow-up, clear any names or
    // emit changed().
    QTest::newRow("an empty list") << QList<int>() << true << true << 0 << QList<int>() << true << written << 0;
    QTest::newRow("a follow-up that succeeds") << QList<int> { 134 } << true << true << 0 << QList<int> { 134 }
                                               << true << QStringList { "input_signal_type", "range_min" } << 1;
    // A failing follow-up makes the whole operation fail, yet average_count stays out of the set,
    // because its command did reach the device.
    QTest::newRow("a follow-up that fails") << QList<int> { 134 } << true << false << 0 << QList<int> { 134 } << false
                                            << QStringList { "input_signal_type", "range_min" } << 1;
    QTest::newRow("command 0 is dropped") << QList<int> { 0, 134 } << false << true << 0 << QList<int> { 134 } << true
                                          << QStringList { "input_signal_type", "range_min" } << 0;
}

void tst_MainDeviceWidget::writeList()
{
    QFETCH(QList<int>, list);
    QFETCH(bool, additional);
    QFETCH(bool, additionalResult);
    QFETCH(int, failing);
    QFETCH(QList<int>, sent);
    QFETCH(bool, success);
    QFETCH(QStringList, stillChanged);
    QFETCH(int, additionalCalls);

    // Command 35 carries the unit code beside the range limits, so the map is given one before the
    // list is written.
    m_device->setDeviceInfo(QStringLiteral("range_unit_code"), 32);
    m_editor->mark({ "average_count", "input_signal_type", "range_min" });
    m_editor->additionalResult = additionalResult;
    if (failing)
        m_sim.injectFault(0, QJsonObject { { "command", failing }, { "response_code", 6 } });
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);

    // The list is handed over directly, which leaves out the questions and the copying of values
    // that getWriteFunctionsList() would do.
    m_editor->execWriteFunctionsByList(list, additional);

    QCOMPARE(commands(), sent);
    QVERIFY2(completed() == success, qPrintable(finalText()));
    QCOMPARE(m_editor->m_writeParameters, nameSet(stillChanged));
    QCOMPARE(m_editor->additionalCalls, additionalCalls);
    // Writing one command or three gives a single changed() signal, and a failed follow-up does
    // not hold it back. For rows with a failing command the count is left unchecked.
    if (list.isEmpty())
        QCOMPARE(changed.count(), 0);
    else if (!failing)
        QCOMPARE(changed.count(), 1);
}

// ------------------------------------------------------------- metrology

void tst_MainDeviceWidget::metrologyCommands_data()
{
    // "operation" picks the case in the switch of the test, "key" is the parameter the answer is
    // stored under, and "notifies" tells whether changed() is expected.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("notifies");

    // Currents travel as four-byte IEEE 754 floats with the high byte first: 5.5 is 1.375 times 4,
    // which gives 40 b0 00 00.
    QTest::newRow("fixed current") << 0 << "Fixed current setting" << "fixed_current" << 40
                                   << QByteArray::fromHex("40b00000") << true;
    // The same command with a current of 0 takes the loop out of the fixed current, so the four
    // data bytes are all zero.
    QTest::newRow("leaving the fixed current") << 1 << "Fixed current setting" << "fixed_current" << 40
                                               << QByteArray::fromHex("00000000") << true;
    QTest::newRow("trim at 4 mA") << 2 << "Current adjustment 4 mA" << "adjust_4mA" << 45
                                  << QByteArray::fromHex("4080a3d7") << true;
    QTest::newRow("trim at 20 mA") << 3 << "Current adjustment 20 mA" << "adjust_20mA" << 46
                                   << QByteArray::fromHex("41a028f6") << true;
    // The code is sent as a float too, 1234.0 becoming 44 9a 40 00. Checking a code changes no
    // setting, and changed() is not emitted.
    QTest::newRow("access code") << 4 << "Access code verification" << "adjust_code" << 170
                                 << QByteArray::fromHex("449a4000") << false;
    QTest::newRow("manufacturer settings") << 5 << "Manufacturer settings" << "manufacturer_settings" << 192
                                           << QByteArray::fromHex("01") << true;
}

void tst_MainDeviceWidget::metrologyCommands()
{
    QFETCH(int, operation);
    QFETCH(QString, title);
    QFETCH(QString, key);
    QFETCH(int, command);
    QFETCH(QByteArray, request);
    QFETCH(bool, notifies);

    QDoubleSpinBox spinBox;
    // The trim writes the stored value back rounded to thousandths; with the default of two
    // decimals the box would round it once more.
    spinBox.setDecimals(3);
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);
    // Starts as true because the two trim cases have no result to store; their outcome is judged
    // by completed() alone.
    bool result = true;
    switch (operation) {
    case 0:
        result = m_editor->setFixedCurrent(5.5f);
        break;
    case 1:
        result = m_editor->setFixedCurrent(0.0f);
        break;
    case 2:
        spinBox.setValue(4.02);
        m_editor->onAdjust4mA_clicked(&spinBox);
        break;
    case 3:
        spinBox.setValue(20.02);
        m_editor->onAdjust20mA_clicked(&spinBox);
        break;
    case 4:
        result = m_editor->sendAdjustCode(1234.0f);
        break;
    case 5:
        result = m_editor->manufacturerSettings(1);
        break;
    }

    QVERIFY(result);
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toString(), title);
    QCOMPARE(commands(), QList<int> { command });
    QCOMPARE(m_sim.requestFrames().last().data.toHex(' '), request.toHex(' '));
    QCOMPARE(changed.count(), notifies ? 1 : 0);
    QVERIFY(m_device->hasDeviceInfoParam(key));
    // After a trim the box shows the value kept under the key, rounded to three decimals: 4.02
    // held as a float is slightly off, times 1000 rounds to 4020, and the box gets 4.02.
    if (operation == 2 || operation == 3)
        QCOMPARE(spinBox.value(), double(qRound(m_device->getDeviceInfoFloat(key) * 1000)) / 1000);
    // The simulator answers 80 00 to a code other than 0, and the bytes are kept as they came.
    if (operation == 4)
        QCOMPARE(m_device->getDeviceInfoByteArray(key), QByteArray::fromHex("8000"));
}

void tst_MainDeviceWidget::currentBeyondRange_data()
{
    QTest::addColumn<bool>("trim");
    QTest::addColumn<int>("command");

    QTest::newRow("trim at 4 mA") << true << 45;
    QTest::newRow("fixed current") << false << 40;
}

// A current field standing for the device's current beyond its range
// sends nothing and says why; a current typed into it is sent.
void tst_MainDeviceWidget::currentBeyondRange()
{
    QFETCH(bool, trim);
    QFETCH(int, command);

    QDoubleSpinBox field;
    // The box has no entry in the editor's table, so the message can name it by its object name
    // alone.
    field.setObjectName(QStringLiteral("dspnCurrent"));
    field.setRange(3, 21);
    // 25 lies above the field's upper bound of 21, so the field shows 21 while the device has 25.
    m_device->setDeviceInfo(QStringLiteral("fixed_current"), 25.0f);
    m_editor->showDeviceInfoInField(QStringLiteral("fixed_current"), &field, false);
    QCOMPARE(field.value(), 21.0);
    // Both ways of sending a current share the same rule, so each row runs the same steps through
    // its own call.
    const auto send = [&] {
        if (trim)
            m_editor->onAdjust4mA_clicked(&field);
        else
            m_editor->setFixedCurrentFrom(&field);
    };

    send();
    // Sending here would pass on the 21 that the box stopped at, a current nobody entered.
    QVERIFY(commands().isEmpty());
    QCOMPARE(m_user->texts(),
             QStringList { "The device holds 25 for \"dspnCurrent\", outside the range of the field: 3.00 to 21.00. "
                           "Enter the value to send: nothing has been written." });

    // Going from 21 to 20.5 makes the field's value the user's own, and the second attempt sends
    // it.
    field.setValue(20.5);
    send();
    QCOMPARE(commands(), QList<int> { command });
    QCOMPARE(lastData(command), floatBytes(20.5f));
}

void tst_MainDeviceWidget::completion_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("fixed");
    // "fault" is given to the simulator as it stands, and an empty object means that the device
    // behaves normally.
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<QString>("box");

    const int current = MainDeviceWidget::Current;
    const int voltage = MainDeviceWidget::Voltage;
    const int none = MainDeviceWidget::NoAdjust;
    QTest::newRow("voltage mode") << voltage << false << QJsonObject() << QList<int> { 170 } << true << none << "";
    // The order counts: 170 with code 0 ends the procedure first, and then 40 with a zero current
    // lets the loop go.
    QTest::newRow("current mode releases the loop") << current << true << QJsonObject() << QList<int> { 170, 40 }
                                                    << true << none << "";
    // With the loop already free there is nothing to release, so 40 is left out.
    QTest::newRow("current mode with the loop free") << current << false << QJsonObject() << QList<int> { 170 }
                                                     << true << none << "";
    // The release belongs to current mode. A loop fixed while another mode is on stays fixed after
    // the completion.
    QTest::newRow("another mode keeps the loop fixed") << voltage << true << QJsonObject() << QList<int> { 170 }
                                                       << true << none << "";
    // No data at all is treated like the 00 00 that the simulator normally gives for the code 0.
    QTest::newRow("an empty answer is accepted")
            << voltage << false << QJsonObject { { "command", 170 }, { "data", "" } } << QList<int> { 170 } << true
            << none << "";
    // An unexpected code in the answer stops everything: the loop stays fixed, the mode stays
    // Current, and the box shows the code in hex.
    QTest::newRow("an acceptance answer is unknown here")
            << current << true << QJsonObject { { "command", 170 }, { "data", "80" } } << QList<int> { 170 } << false
            << current << "Unknown answer code (80).";
    QTest::newRow("the completion fails")
            << voltage << false << QJsonObject { { "command", 170 }, { "no_reply", true } } << QList<int> { 170 }
            << false << voltage << "";
    // The device has confirmed the end of the procedure, but the refused 40 still makes the call
    // fail and keeps the mode, so the completion can be tried again.
    QTest::newRow("the loop is not released")
            << current << true << QJsonObject { { "command", 40 }, { "response_code", 6 } } << QList<int> { 170, 40 }
            << false << current << "";
}

void tst_MainDeviceWidget::completion()
{
    QFETCH(int, mode);
    QFETCH(bool, fixed);
    QFETCH(QJsonObject, fault);
    QFETCH(QList<int>, sent);
    QFETCH(bool, result);
    QFETCH(int, modeAfter);
    QFETCH(QString, box);

    if (fixed)
        fixLoop();
    // The fault comes after fixLoop(), which sends a 40 itself; injected earlier, the fault for
    // command 40 would hit that request instead of the release.
    if (!fault.isEmpty())
        m_sim.injectFault(0, fault);
    m_editor->m_adjustMode = Mode(mode);

    QCOMPARE(m_editor->completeAdjust(), result);
    QCOMPARE(commands(), sent);
    // The first request is the 170, and its four zero bytes are the code 0 that ends the
    // procedure.
    QCOMPARE(m_sim.requestFrames().first().data, QByteArray(4, '\0'));
    if (sent.size() > 1)
        QCOMPARE(m_sim.requestFrames().at(1).data, QByteArray(4, '\0'));
    QCOMPARE(int(m_editor->m_adjustMode), modeAfter);
    // metrologyLeft() is called once on success and not at all when the completion fails, because
    // the editor is then still in its mode.
    QCOMPARE(m_editor->leftCalls, result ? 1 : 0);
    // Only a completed trim lets the loop go.
    QCOMPARE(m_device->isLoopCurrentFixed(), fixed && !(result && mode == MainDeviceWidget::Current));
    // An empty text means that the boxes are not examined for the row, not that none may appear.
    if (!box.isEmpty()) {
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
        QCOMPARE(m_user->messages.first().text, box);
        QCOMPARE(m_user->messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
    }
}

void tst_MainDeviceWidget::manufacturerQuestions_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QByteArray>("request");

    const QString restore = QStringLiteral("Do you really want to restore manufacturer settings ?\n"
                                           "All current device settings will be lost!");
    const QString save = QStringLiteral("Do you really want to save current device settings as manufacturer "
                                        "setting?\nPreviously saved device settings will be lost!");
    // One command serves both directions and its single data byte tells them apart: 0 restores the
    // maker's settings, 1 stores the present ones in their place.
    QTest::newRow("restore") << true << QMessageBox::Yes << restore << QList<int> { 192 } << QByteArray(1, '\0');
    QTest::newRow("restore declined") << true << QMessageBox::Cancel << restore << QList<int>() << QByteArray();
    QTest::newRow("save") << false << QMessageBox::Yes << save << QList<int> { 192 } << QByteArray(1, '\1');
    QTest::newRow("save declined") << false << QMessageBox::Cancel << save << QList<int>() << QByteArray();
}

void tst_MainDeviceWidget::manufacturerQuestions()
{
    QFETCH(bool, restore);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, text);
    QFETCH(QList<int>, sent);
    QFETCH(QByteArray, request);

    m_user->answers = { answer };
    if (restore)
        m_editor->restoreManufacturerSettings();
    else
        m_editor->saveManufacturerSettings();

    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message question = m_user->messages.first();
    QCOMPARE(question.title, QStringLiteral("Manufacturer setting"));
    QCOMPARE(question.text, text);
    // Both operations lose settings for good, so Enter and Escape alike must lead to Cancel.
    QCOMPARE(question.defaultButton, QMessageBox::Cancel);
    QCOMPARE(question.escapeButton, QMessageBox::Cancel);
    QCOMPARE(commands(), sent);
    if (!sent.isEmpty())
        QCOMPARE(m_sim.requestFrames().last().data, request);
}

void tst_MainDeviceWidget::rangeFromPV_data()
{
    QTest::addColumn<bool>("lower");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("title");

    // The simulated 12.34567 appears in the question with three decimals as 12.346, while the
    // range field with its two decimals ends at 12.35. The %1 is filled with the unit text in the
    // test.
    QTest::newRow("lower") << true << QMessageBox::Yes << 37
                           << "Do you want to write current\nPrimary Variable value=12.346 %1\nas Lower Range Value ?"
                           << "Setting the lower range limit";
    QTest::newRow("upper") << false << QMessageBox::Yes << 36
                           << "Do you want to write current\nPrimary Variable value=12.346 %1\nas Upper Range Value ?"
                           << "Setting the high range limit";
    // Command 0 marks the row in which no range command may be sent.
    QTest::newRow("declined") << true << QMessageBox::Cancel << 0
                              << "Do you want to write current\nPrimary Variable value=12.346 %1\nas Lower Range Value ?"
                              << "";
}

void tst_MainDeviceWidget::rangeFromPV()
{
    QFETCH(bool, lower);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, command);
    QFETCH(QString, question);
    QFETCH(QString, title);

    QDoubleSpinBox *field = lower ? m_editor->rangeMin : m_editor->rangeMax;
    const QString entry = lower ? QStringLiteral("range_min") : QStringLiteral("range_max");
    // The field starts with an unsaved 50, so the test can tell a value replaced from the device
    // from one left alone.
    field->setValue(50);
    m_editor->mark({ entry });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    m_user->answers = { answer };

    if (lower)
        m_editor->saveRangeMinByPV();
    else
        m_editor->saveRangeMaxByPV();

    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message box = m_user->messages.first();
    QCOMPARE(box.title, QStringLiteral("Setting the conversion range"));
    QCOMPARE(box.text, question.arg(m_device->getPVUnitCodeText()));
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
    QCOMPARE(box.escapeButton, QMessageBox::Cancel);
    // The variables are read before the question is put, so the user decides on a fresh value.
    // This holds for the declined row too.
    QCOMPARE(started.first().first().toString(), QStringLiteral("Reading variables"));
    // After a refusal the command list is not empty, because the reading has already happened.
    // What counts is that 37 is missing and the unsaved 50 is still in the field.
    if (!command) {
        QVERIFY(!commands().contains(37));
        QCOMPARE(field->value(), 50.0);
        return;
    }
    QCOMPARE(started.last().first().toString(), title);
    // The last two commands are compared, since the reading of the variables comes before them.
    // Command 15 reads the range back after the write, which is where the displayed limit comes
    // from.
    QCOMPARE(commands().mid(commands().size() - 2), (QList<int> { command, 15 }));
    QVERIFY2(completed(), qPrintable(finalText()));
    // The device's new range value is shown and no longer waits to be written.
    QCOMPARE(field->value(), 12.35);
    QVERIFY(!m_editor->m_writeParameters.contains(entry));
}

void tst_MainDeviceWidget::readConfigFirst()
{
    // The first call is refused with a box, as no configuration has been read since the editor was
    // opened.
    QVERIFY(!m_editor->IsReadedConfig());
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
    QCOMPARE(m_user->messages.first().text, QStringLiteral("You must first read the device configuration!"));
    m_editor->m_hasReadedConfig = true;
    QVERIFY(m_editor->IsReadedConfig());
    // The count is still 1, so the second call passed without another box.
    QCOMPARE(m_user->messages.size(), 1);
}

// --------------------------------------------------------- leaving metrology

void tst_MainDeviceWidget::leaveOnClose()
{
    fixLoop();
    m_editor->m_adjustMode = MainDeviceWidget::Current;
    // The commands are compared right after the signal, so the handling has to be finished by the
    // time emit returns.
    emit m_editor->closeApplication();
    QCOMPARE(commands(), (QList<int> { 170, 40 }));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(m_editor->leftCalls, 1);

    // Nothing to leave: nothing is sent.
    m_editor->leaveMetrology();
    // The mode is already NoAdjust, so a second call adds nothing to the two commands sent before.
    QCOMPARE(commands().size(), 2);
}

// The user leaves the editor whatever the device answered: the procedure
// ends, the loop is released all the same, and the status line tells.
void tst_MainDeviceWidget::leaveWithoutConfirmation()
{
    fixLoop();
    m_editor->m_adjustMode = MainDeviceWidget::Current;
    // completeAdjust() stops when 170 gets no reply and keeps both the mode and the loop.
    // leaveMetrology() goes on to the 40 regardless, because no editor will be left to try again.
    m_sim.injectFault(0, QJsonObject { { "command", 170 }, { "no_reply", true } });
    m_editor->leaveMetrology();
    QCOMPARE(commands(), (QList<int> { 170, 40 }));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(m_editor->leftCalls, 1);
    // A single box is shown, for the 170 that was not confirmed; the release that follows adds
    // none.
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Access code verification"));
}

void tst_MainDeviceWidget::leaveOnIdentification()
{
    fixLoop();
    m_editor->m_adjustMode = MainDeviceWidget::Current;
    field<QPushButton>(m_editor->common, "btnCheck")->click();
    const QList<int> sent = commands();
    // Checked first so that a short list is reported with its size, and so that commands after the
    // first 0 prove that the identification carried on.
    QVERIFY2(sent.size() > 3, qPrintable(QString::number(sent.size())));
    // The procedure is closed with 170 and 40 before the identification begins with its command 0.
    QCOMPARE(sent.mid(0, 3), (QList<int> { 170, 40, 0 }));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(m_editor->leftCalls, 1);
    QVERIFY2(completed(), qPrintable(finalText()));
}

void tst_MainDeviceWidget::leaveOnDeviceReset()
{
    field<QPushButton>(m_editor->common, "btnCheck")->click();
    QVERIFY2(completed(), qPrintable(finalText()));
    // The identification above ran outside metrology. With its requests cleared, a 170 found below
    // can come from the reset alone.
    m_sim.clearRequests();
    m_editor->m_adjustMode = MainDeviceWidget::Voltage;
    field<QPushButton>(m_editor->common, "btnReset")->click();
    // The procedure has to end before command 42 resets the device. No 40 stands between them,
    // since the mode is Voltage and the loop was not fixed.
    QCOMPARE(commands().mid(0, 2), (QList<int> { 170, 42 }));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(m_editor->leftCalls, 1);
}

void tst_MainDeviceWidget::leaveOnDestruction_data()
{
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<bool>("lineBusy");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("the line is free") << false << false << QList<int> { 170, 40 };
    QTest::newRow("the program ends on a signal") << true << false << QList<int> { 170, 40 };
    // With the line taken by someone else nothing can be sent, so the device is left in its mode
    // and a trace line is the sole sign of it.
    QTest::newRow("the line is busy") << false << true << QList<int>();
}

// Nothing may be asked or shown as the editor goes; a busy line is not
// waited for.
void tst_MainDeviceWidget::leaveOnDestruction()
{
    QFETCH(bool, signalled);
    QFETCH(bool, lineBusy);
    QFETCH(QList<int>, sent);

    fixLoop();
    TraceLines trace;
    // The spy lives longer than the editor and keeps its count, so log messages emitted during the
    // destruction would still be seen.
    QSignalSpy log(m_editor.get(), &MainDeviceWidget::appendLogMessage);
    m_editor->m_adjustMode = MainDeviceWidget::Current;
    // Fetched while the editor is alive, as the lock is given back through it after the editor has
    // gone.
    Port *port = m_device->port();
    // The test holds the lock itself and releases it after the destruction, so a destructor that
    // waited for the line would never return.
    if (lineBusy)
        port->m_transactionLock.acquire();
    if (signalled)
        QuitRequest::request();
    m_editor.reset();
    // The request is shared by the whole program, so it is taken back at once to keep it from
    // reaching the tests that follow.
    QuitRequest::reset();
    if (lineBusy)
        port->m_transactionLock.release();

    QCOMPARE(commands(), sent);
    QVERIFY(m_user->messages.isEmpty());
    QCOMPARE(log.count(), 0);
    QCOMPARE(trace.matching(QStringLiteral("metrology mode")).size(), lineBusy ? 1 : 0);
    // The second request is the 40, and zero data means that it releases the loop instead of
    // setting another current.
    if (!sent.isEmpty())
        QCOMPARE(m_sim.requestFrames().at(1).data, QByteArray(4, '\0'));
}

// A device without an access code: ending the procedure, by the editor or
// by leaving it, only releases the loop.
void tst_MainDeviceWidget::withoutAccessCode()
{
    m_editor->m_hasAccessCode = false;
    fixLoop();
    m_editor->m_adjustMode = MainDeviceWidget::Current;
    // Without an access code there is no 170 to send or to wait for, so the release of the loop
    // decides the result alone.
    QVERIFY(m_editor->completeAdjust());
    QCOMPARE(commands(), QList<int> { 40 });
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(m_editor->leftCalls, 1);

    // The completion has released the loop, so it is fixed again for the next way out. The
    // requests are cleared along with it, but leftCalls keeps counting, hence the 2 below.
    fixLoop();
    m_editor->m_adjustMode = MainDeviceWidget::Current;
    emit m_editor->closeApplication();
    QCOMPARE(commands(), QList<int> { 40 });
    QCOMPARE(m_editor->leftCalls, 2);

    fixLoop();
    m_editor->m_adjustMode = MainDeviceWidget::Current;
    // The third way out is the destruction. leftCalls is gone with the editor, so the command and
    // the absence of boxes are what remains to check.
    m_editor.reset();
    QCOMPARE(commands(), QList<int> { 40 });
    QVERIFY(m_user->messages.isEmpty());
}

QTEST_MAIN(tst_MainDeviceWidget)
#include "tst_maindevicewidget.moc"
