/*
 * Works the Toron-C editor the way a user would, by setting fields and clicking buttons, and then
 * compares the commands that reached the simulated device, their data bytes, the message boxes and
 * the state of the form. The fixture's members m_editor, m_device, m_sim and m_user are shared by
 * the tests and set up anew by init(). A typical test fills the editor through configure(), queues
 * the answers in m_user or a fault in m_sim, and clicks after that, because the checks right after
 * a click expect the exchange to be finished.
 */
#include "editortest.h"
#include "models/toron2widget.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTranslator>

namespace {

using Mode = MainDeviceWidget::AdjustMode;

// The editor with the state of its base open to the tests.
class Editor : public Toron2Widget
{
public:
    using Toron2Widget::Toron2Widget;
    using MainDeviceWidget::m_adjustMode;
    using MainDeviceWidget::m_hasReadedConfig;
    using MainDeviceWidget::m_writeParameters;
};

// What a complete read of the example Toron-C leaves in the parameter map,
// with the input signal type given and the connection schema set to 3 wires.
QVariantMap configuration(int signalType)
{
    // Some of these values have to agree with the simulated device: readConfiguration expects an
    // average count of 4 and a sensor maximum of 850 after a real read. Unit code 32 is the one
    // showFields expects to see as degrees Celsius. The limits and resistances are floats, as the
    // device's answers deliver them.
    return { { "decimal_point_position", 1 }, { "input_signal_type", signalType }, { "sensor_type", 0 },
             { "connection_schema", 1 }, { "resistanceTS_0", 100.0f }, { "resistance_conn_wires", 0.5f },
             { "free_ends_compensation", 0 }, { "first_correction_point", 0.0f },
             { "second_correction_point", 100.0f }, { "average_count", 4 }, { "sensor_number", 1207 },
             { "sensor_unit_code", 32 }, { "sensor_range_min", -200.0f }, { "sensor_range_max", 850.0f },
             { "sensor_minimum_range", 10.0f }, { "range_unit_code", 32 }, { "range_min", 0.0f },
             { "range_max", 200.0f }, { "write_protection", 0 } };
}

} // namespace

// The temperature transmitter editor against the simulated Toron-C of the
// example devices: its form, filling its fields, the input signal type with
// the jumper warning, reading and writing the configuration, the two-point
// correction and the metrology steps.
class tst_Toron2Widget : public QObject, private EditorFixture<Editor>
{
    Q_OBJECT

private slots:
    // Qt Test knows these three names: initTestCase runs once before the tests, while init and
    // cleanup surround every test function and every data row, so no row inherits the editor state
    // of the one before.
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void languageChange();

    void showFields_data();
    void showFields();
    void savedConfiguration_data();
    void savedConfiguration();
    void inputSignalType_data();
    void inputSignalType();
    void jumperWarning();
    void switchedOnFieldBeyondRange();

    void readConfiguration_data();
    void readConfiguration();
    void writeOrder_data();
    void writeOrder();
    void listWithoutChoice_data();
    void listWithoutChoice();
    void pollingHoldsWriting_data();
    void pollingHoldsWriting();

    void correction_data();
    void correction();

    void accessCode_data();
    void accessCode();
    void typeMismatch_data();
    void typeMismatch();
    void metrologyBoxTitles();
    void currentTrim();
    void inputCalibration_data();
    void inputCalibration();
    void leavingMetrology_data();
    void leavingMetrology();
    void manufacturerSettings_data();
    void manufacturerSettings();
    void keys();

private:
    // The label holds rich text, so the tests look for a part such as "color: brown; " instead of
    // comparing the visible words.
    QString prompt() const { return widget<QLabel>("lbPrompt")->text(); }
    // The editor as a complete read of the configuration leaves it; the
    // read itself is tested against the line once.
    void configure(int signalType) { assumeConfiguration(configuration(signalType)); }
};

// The number format set here is why the expected texts below carry a decimal comma, such as
// "4,0000" in form() and "0,5000" in correction().
void tst_Toron2Widget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    showRussianNumbers();
}

void tst_Toron2Widget::init()
{
    // QStringLiteral accepts nothing but a string literal, so the build has to define
    // FIELDSIM_DEVICES as a quoted path.
    startIdentifiedEditor(QStringLiteral(FIELDSIM_DEVICES), QStringLiteral("Toron-C"), 1);
}

void tst_Toron2Widget::cleanup()
{
    // Runs after a failed test too. A failure here is charged to the test that has just run.
    QVERIFY(stopEditorAndLine());
}

// ------------------------------------------------------------------ form

// One look at the form: the classes, limits and texts of its fields (for a
// list, its item limit as the maximum and the choice it shows as the text),
// numbers as the Russian program shows them, fields and lists of values
// not read yet empty, and the frame the editor starts with.
void tst_Toron2Widget::form()
{
    // A row reads: object name, class, minimum, maximum, decimals, text. Fields filled from the
    // device start empty, while those the user types into, such as dspnFixedCurrent, start with a
    // number. The sensor number's limit 16777215 is 2^24 - 1, the largest value three bytes can
    // hold.
    const QList<FormRow> rows = {
        { "dspnResistanceTs_0C", "QDoubleSpinBox", 0, 200000, 3, "" },
        { "dspnResistanceConWires", "QDoubleSpinBox", 0, 20, 3, "" },
        { "dspnCorrPointT1", "QDoubleSpinBox", -273, 1000, 4, "" },
        { "dspnCorrPointT2", "QDoubleSpinBox", -273, 1000, 4, "" },
        { "dspnRangeMin", "QDoubleSpinBox", -273, 9999, 3, "" },
        { "dspnRangeMax", "QDoubleSpinBox", -273, 9999, 3, "" },
        { "spnSensorNumber", "QSpinBox", 0, 16777215, 0, "" },
        { "spnAverageCount", "QSpinBox", 0, 30, 0, "" },
        { "dspnFixedCurrent", "QDoubleSpinBox", 3, 21, 4, "4,0000" },
        { "dspnAdjustCode", "QDoubleSpinBox", 0, 9999, 0, "0" },
        { "dspn4mA", "QDoubleSpinBox", 0, 25, 3, "0,000" },
        { "dspn20mA", "QDoubleSpinBox", 0, 25, 3, "0,000" },
        { "dspnVoltage", "QDoubleSpinBox", -1000, 1000, 3, "0,000" },
        { "dspnResistance", "QDoubleSpinBox", 0, 10000, 3, "0,000" },
        { "dspnTemperature", "QDoubleSpinBox", -273, 10000, 3, "0,000" },
        { "cmbInputSignalType", "QComboBox", 0, 32, 0, "" },
        { "cmbSensorType", "QComboBox", 0, 64, 0, "" },
        { "cmbConnectRsSchem", "QComboBox", 0, 16, 0, "" },
        { "cmbFreeTailsCompensation", "QComboBox", 0, 32, 0, "" },
        { "cmbDecimalPoint", "QComboBox", 0, INT_MAX, 0, "" },
        { "lbPointT1", "QLabel", 0, 0, 0, "" },
        { "label_37", "QLabel", 0, 0, 0, "°С" },
        { "label_51", "QLabel", 0, 0, 0, "°С" },
        { "btnStartAdjustByT", "QPushButton", 0, 0, 0, "Start" },
        { "btnReadCfgFromDevice", "QPushButton", 0, 0, 0, "Read from device" },
        { "btnRestoreManufacturerSettings", "QPushButton", 0, 0, 0, "ВОССТАНОВИТЬ" },
    };
    checkForm(rows);
    // A failed check inside checkForm returns from that helper alone. Without this exit the test
    // would go on and add follow-up failures to the real one.
    if (QTest::currentTestFailed())
        return;

    // The frame the editor starts with.
    auto *tabs = widget<QTabWidget>("tabMainWidget");
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    // The order matters beyond this test: jumperWarning opens tab 1 and languageChange reads the
    // title of tab 5 by index.
    QCOMPARE(titles, (QStringList { "Текущее состояние", "Конфигурация", "Метрология", "Measurement", "Hart Log",
                                    "Custom" }));
    QCOMPARE(tabs->currentIndex(), 0);
    // The numbers follow the program's language: the form sets no locale.
    QVERIFY(!tabs->testAttribute(Qt::WA_SetLocale));
    QCOMPARE(page("stackedWidget"), 0);
    QCOMPARE(page("stackedWidgetCorrection"), 0);
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QCOMPARE(widget<QTabWidget>("tabRangeWidget")->currentIndex(), 0);
    // isHidden() reports the button's own state. isVisible() would be false for any child of a
    // window that is not shown and would prove nothing here.
    QVERIFY(button("btnCancelCorrection")->isHidden());
    QVERIFY(!widget<QLabel>("lbPrompt")->openExternalLinks());
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    QVERIFY(m_editor->m_writeParameters.isEmpty());
}

// The lists come back in the new language with their choices; the prompt
// label is emptied while the warning itself is kept for the next change.
void tst_Toron2Widget::languageChange()
{
    // Starting at type 0 and going to 1 raises the jumper warning and swaps the sensor list, so
    // the language change meets an editor with choices that differ from the stored configuration.
    configure(0);
    widget<QComboBox>("cmbInputSignalType")->setCurrentIndex(1);
    widget<QComboBox>("cmbSensorType")->setCurrentIndex(6);
    // The wrong text is put in on purpose: the label can show its unit again further down only if
    // the language change really sets it anew.
    widget<QLabel>("lbSensorUnit2")->setText(QStringLiteral("?"));
    QVERIFY(prompt().contains(QLatin1String("brown")));

    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers the event before it returns, so the checks can follow at once. No
    // translator is installed, which means the texts come back in the same language and just the
    // refilling is tested.
    QCoreApplication::sendEvent(m_editor.get(), &change);

    QVERIFY(prompt().isEmpty());
    QCOMPARE(widget<QLabel>("lbSensorUnit2")->text(), QStringLiteral("°С"));
    QCOMPARE(widget<QComboBox>("cmbInputSignalType")->currentIndex(), 1);
    QCOMPARE(widget<QComboBox>("cmbSensorType")->currentText(), QStringLiteral("K (TXA)"));
    QCOMPARE(widget<QTabWidget>("tabMainWidget")->tabText(5), QStringLiteral("Custom"));
    // The warning is still due: the next change shows it again.
    widget<QComboBox>("cmbInputSignalType")->setCurrentIndex(2);
    QVERIFY(prompt().contains(QLatin1String("brown")));
}

// ---------------------------------------------------------------- fields

void tst_Toron2Widget::showFields_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("sensorType");
    QTest::addColumn<int>("sensorIndex");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("protection");

    // Index 12 exists in the thermocouple list of 13 entries but not in the resistance list of 5.
    // If the sensor type were selected before the input signal type had switched the list, the
    // result would be -1.
    QTest::newRow("thermocouple T: its list comes first")
            << QVariantMap { { "input_signal_type", 1 }, { "sensor_type", 12 }, { "sensor_unit_code", 32 } }
            << "T (TMK)" << 12 << "°C" << "";
    // 7 would be a valid entry for a thermocouple, but the resistance list ends at 4. The list
    // must then show no choice rather than a neighbouring or left-over one.
    QTest::newRow("a value the list does not hold")
            << QVariantMap { { "input_signal_type", 0 }, { "sensor_type", 7 }, { "sensor_unit_code", 32 } } << ""
            << -1 << "°C" << "";
    QTest::newRow("another unit, write-protected")
            << QVariantMap { { "input_signal_type", 0 }, { "sensor_type", 3 }, { "sensor_unit_code", 33 },
                             { "write_protection", 1 } }
            << "Cu' (TCM)" << 3 << "?" << "write protection is enabled";
    // With no unit code stored the labels show the same "?" as for the unlisted code 33.
    QTest::newRow("nothing read yet") << QVariantMap() << "" << -1 << "?" << "";
}

void tst_Toron2Widget::savedConfiguration_data()
{
    QTest::addColumn<QVariantMap>("saved");
    QTest::addColumn<QStringList>("shown");

    // The five texts are three spin boxes followed by two labels. The spin boxes print a fixed
    // three decimals ("150,000"), whereas the labels print the plain number ("100").
    QTest::newRow("read before it was saved")
            << QVariantMap { { "resistanceTS_0", 100.0f }, { "range_min", 0.0f }, { "range_max", 150.0f },
                             { "first_correction_point", 0.0f }, { "second_correction_point", 100.0f } }
            << QStringList { "100,000", "0,000", "150,000", "0", "100" };
    QTest::newRow("saved before any read") << QVariantMap() << QStringList { "", "", "", "", "" };
}

// A configuration file gives whole numbers back as integers: the fields
// show them as the device held them, and a value neither the file nor the
// device gave leaves its field empty instead of showing a 0.
void tst_Toron2Widget::savedConfiguration()
{
    QFETCH(QVariantMap, saved);
    QFETCH(QStringList, shown);

    setValues(m_device, saved);
    // The round trip goes through the file's text and not just through the map, because JSON text
    // has no float type: 100.0 is written as a bare number and loses its type when it is parsed.
    const QByteArray file = QJsonDocument(QJsonObject::fromVariantMap(m_device->save())).toJson();
    QVERIFY(m_device->load(QJsonDocument::fromJson(file).object().toVariantMap()));
    // The editor is opened again after the load, so that no field can still show something from
    // before.
    openEditor();
    m_editor->showDeviceInfoInFields();

    QStringList texts;
    for (const char *name : { "dspnResistanceTs_0C", "dspnRangeMin", "dspnRangeMax" })
        texts << widget<QDoubleSpinBox>(name)->text();
    for (const char *name : { "lbPointT1", "lbPointT2" })
        texts << widget<QLabel>(name)->text();
    QCOMPARE(texts, shown);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
}

// Filling the fields marks nothing and never warns about the jumper; keys
// the device never sent stay absent from its parameters.
void tst_Toron2Widget::showFields()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, sensorType);
    QFETCH(int, sensorIndex);
    QFETCH(QString, unit);
    QFETCH(QString, protection);

    // Without a configuration read the warning never comes up, as the row "never before a read"
    // shows. Setting the flag first is what gives the empty prompt at the end its meaning.
    m_editor->m_hasReadedConfig = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    m_editor->showDeviceInfoInFields();

    auto *sensor = widget<QComboBox>("cmbSensorType");
    QCOMPARE(sensor->currentIndex(), sensorIndex);
    QCOMPARE(sensor->currentText(), sensorType);
    for (const char *name : { "lbSensorUnit1", "lbSensorUnit2", "lbSensorUnit3" })
        QCOMPARE(widget<QLabel>(name)->text(), unit);
    QCOMPARE(widget<QLabel>("lbWriteProtection")->text(), protection);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QVERIFY(prompt().isEmpty());
    // Guards against filling the fields through a lookup that inserts what it does not find. Such
    // an entry would look like a value sent by the device.
    for (const char *key : { "sensor_unit_code", "write_protection", "input_signal_type" })
        QCOMPARE(m_device->hasDeviceInfoParam(QLatin1String(key)), values.contains(QLatin1String(key)));
}

void tst_Toron2Widget::inputSignalType_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("warns");
    // The length of the sensor list tells which list is loaded: 5 entries for input type 0, and 13
    // for types 1 and 2.
    QTest::addColumn<int>("sensorItems");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("marked");

    const QStringList resistance { "cmbSensorType", "dspnResistanceTs_0C", "dspnResistanceConWires",
                                   "cmbConnectRsSchem", "spnSensorNumber" };
    // The warning depends on crossing between type 0 and the other two, not on the change as such.
    // The sensor number is visible before and after, so it is not marked, while the sensor type is
    // marked because its list was exchanged.
    QTest::newRow("0 to 1 warns") << true << 0 << 1 << true << 13
                                  << QStringList { "cmbSensorType", "cmbFreeTailsCompensation", "spnSensorNumber" }
                                  << QStringList { "input_signal_type", "sensor_type", "free_ends_compensation" };
    // Types 1 and 2 lie on the same side of the jumper and share a sensor list. Type 2 shows none
    // of the six fields, so nothing but the type itself is left to write.
    QTest::newRow("1 to 2 does not") << true << 1 << 2 << false << 13 << QStringList()
                                     << QStringList { "input_signal_type" };
    // The sensor number was hidden under type 2 and appears again with type 0, so here it is
    // marked, unlike in the first row.
    QTest::newRow("2 to 0 warns") << true << 2 << 0 << true << 5 << resistance
                                  << QStringList { "input_signal_type", "sensor_type", "connection_schema",
                                                   "resistanceTS_0", "resistance_conn_wires", "sensor_number" };
    // Fields and marks behave as in the first row. What is missing before a read is the warning
    // and, as the test checks through the same column, the enabled write button.
    QTest::newRow("never before a read") << false << 0 << 1 << false << 13
                                         << QStringList { "cmbSensorType", "cmbFreeTailsCompensation",
                                                          "spnSensorNumber" }
                                         << QStringList { "input_signal_type", "sensor_type",
                                                          "free_ends_compensation" };
}

void tst_Toron2Widget::inputSignalType()
{
    QFETCH(bool, read);
    QFETCH(int, stored);
    QFETCH(int, chosen);
    QFETCH(bool, warns);
    QFETCH(int, sensorItems);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, marked);

    configure(stored);
    // Has to come after configure(), which leaves the editor as a complete read would. The false
    // row then has filled fields but counts as not read.
    m_editor->m_hasReadedConfig = read;
    QCOMPARE(page("stackedWidget"), stored);

    widget<QComboBox>("cmbInputSignalType")->setCurrentIndex(chosen);

    QCOMPARE(prompt().contains(QLatin1String("color: brown; ")), warns);
    QCOMPARE(page("stackedWidget"), chosen);
    for (const char *name : { "cmbSensorType", "dspnResistanceTs_0C", "dspnResistanceConWires", "cmbConnectRsSchem",
                              "cmbFreeTailsCompensation", "spnSensorNumber" }) {
        QWidget *field = widget<QWidget>(name);
        // Visibility and enabled state are checked as a pair: a field that does not apply to the
        // chosen type must be both hidden and disabled.
        QVERIFY2(field->isHidden() != shown.contains(QLatin1String(name)), name);
        QCOMPARE(field->isEnabled(), shown.contains(QLatin1String(name)));
    }
    QCOMPARE(widget<QComboBox>("cmbSensorType")->count(), sensorItems);
    QCOMPARE(m_editor->m_writeParameters, nameSet(marked));
    // Marked parameters alone do not open writing; a complete read is needed as well.
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), read);
}

// The warning turns red once the new type is written, stays while anything
// waits to be written, goes on a double-click after that, and goes when the
// user returns to the device's kind of input.
void tst_Toron2Widget::jumperWarning()
{
    configure(0);
    auto *type = widget<QComboBox>("cmbInputSignalType");
    type->setCurrentIndex(1);
    QVERIFY(prompt().contains(QLatin1String("color: brown; ")));
    type->setCurrentIndex(0);
    QVERIFY(prompt().isEmpty());
    // Going to 1 and back to 0 does not undo the marks. The resistance fields were switched off
    // and on again, so they wait for writing, whereas the compensation mark went when its field
    // was switched off.
    QCOMPARE(m_editor->m_writeParameters,
             nameSet({ "input_signal_type", "sensor_type", "connection_schema", "resistanceTS_0",
                       "resistance_conn_wires" }));
    type->setCurrentIndex(1);

    // The double-click needs a label that is really laid out and on screen, so its tab is brought
    // to the front and the window shown before the mouse is used.
    widget<QTabWidget>("tabMainWidget")->setCurrentIndex(1);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    auto *label = widget<QLabel>("lbPrompt");
    QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    QVERIFY2(prompt().contains(QLatin1String("color: brown; ")), "dismissed while changes wait");

    m_user->answers = { QMessageBox::Yes };
    button("btnWriteCfgInDevice")->click();
    // The changed type, sensor type and compensation go out as 151, 152 and 161. Command 14
    // follows because a new type changes the sensor limits, which have to be read again.
    QCOMPARE(commands(), (QList<int> { 151, 152, 161, 14 }));
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(prompt(), QStringLiteral("<p style=\"color: red; font: bold; \">The device needs to change\n"
                                      "the position of the jumper</p>"));

    // The write has emptied the list of waiting changes, so the warning may now be dismissed, but
    // with the left button; the right one leaves it in place.
    QTest::mouseDClick(label, Qt::RightButton, Qt::NoModifier, label->rect().center());
    QVERIFY(!prompt().isEmpty());
    QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    QVERIFY(prompt().isEmpty());
}

// Turning the resistance input back on marks its fields for writing; the
// wire resistance the device holds beyond the field's 20 Ohm shows as the
// limit, marked, and the write carries the device's value.
void tst_Toron2Widget::switchedOnFieldBeyondRange()
{
    // Type 2 is the starting point because the wire resistance is switched off there. Choosing
    // type 0 afterwards turns the field on and marks it without the user having typed anything.
    QVariantMap values = configuration(2);
    values.insert("resistance_conn_wires", 25.0f);
    assumeConfiguration(values);
    auto *wires = widget<QDoubleSpinBox>("dspnResistanceConWires");
    // The device holds 25, the field ends at 20. The spin box limits the value to 20, and the red
    // text tells the user that this is not what the device has.
    QCOMPARE(wires->value(), 20.0);
    QCOMPARE(wires->palette().color(QPalette::Text), QColor(Qt::red));

    widget<QComboBox>("cmbInputSignalType")->setCurrentIndex(0);
    QVERIFY(m_editor->m_writeParameters.contains(QStringLiteral("resistance_conn_wires")));
    m_user->answers = { QMessageBox::Yes };
    button("btnWriteCfgInDevice")->click();

    QVERIFY2(completed(), qPrintable(finalText()));
    QVERIFY(commands().contains(158));
    // The bytes are those of 25, not of the 20 on display: the limited display value must not
    // overwrite what the device holds. The red colour stays after the write because the field
    // still cannot show 25.
    QCOMPARE(lastData(158), floatBytes(25));
    QCOMPARE(wires->palette().color(QPalette::Text), QColor(Qt::red));
}

// --------------------------------------------------------- read and write

void tst_Toron2Widget::readConfiguration_data()
{
    QTest::addColumn<int>("failing");

    // 0 stands for no fault; the other rows name the one command that the simulator answers with
    // an error.
    QTest::newRow("all three answer") << 0;
    QTest::newRow("14 fails") << 14;
    QTest::newRow("15 fails") << 15;
    QTest::newRow("130 fails") << 130;
}

// Only a complete read opens writing and the input calibration; a failed
// command leaves its fields as they were.
void tst_Toron2Widget::readConfiguration()
{
    QFETCH(int, failing);

    // 7 differs from the 4 the device will send, so the field shows later whether command 130 was
    // stored or left the old value.
    m_device->setDeviceInfo(QStringLiteral("average_count"), 7);
    m_editor->showDeviceInfoInFields();
    if (failing)
        m_sim.injectFault(1, QJsonObject { { "command", failing }, { "response_code", 6 } });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);

    button("btnReadCfgFromDevice")->click();

    // All three commands go out in every row: a failure of 14 or 15 does not stop the ones after
    // it.
    QCOMPARE(commands(), (QList<int> { 14, 15, 130 }));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(0).toString(), QStringLiteral("Read device configuration"));
    QCOMPARE(started.first().at(1).toInt(), 4);
    QCOMPARE(completed(), failing == 0);
    QCOMPARE(m_editor->m_hasReadedConfig, failing == 0);
    QCOMPARE(widget<QSpinBox>("spnAverageCount")->value(), failing == 130 ? 7 : 4);
    QCOMPARE(widget<QLabel>("lbSensorRangeMax")->text(), failing == 14 ? QString() : QStringLiteral("850"));

    widget<QSpinBox>("spnAverageCount")->setValue(9);
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), failing == 0);
    // The number of boxes is taken just before the click, so that boxes shown during the read do
    // not count. After a failed read the click must add exactly one box and leave the page at 0.
    const int boxes = m_user->messages.size();
    button("btnStartAdjustByR")->click();
    QCOMPARE(page("stackedWidgetAdjust"), failing == 0 ? 1 : 0);
    QCOMPARE(m_user->messages.size(), boxes + (failing == 0 ? 0 : 1));
}

void tst_Toron2Widget::writeOrder_data()
{
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("steps");

    // The names stand in a different order from the commands expected below, so the sequence must
    // come from the editor and not from the order in which the fields were marked.
    const QStringList every { "spnSensorNumber", "spnAverageCount", "dspnRangeMax", "dspnRangeMin",
                              "cmbDecimalPoint", "cmbInputSignalType", "cmbSensorType", "cmbConnectRsSchem",
                              "dspnResistanceTs_0C", "dspnResistanceConWires", "cmbFreeTailsCompensation" };
    // Eleven fields give ten write commands, since both range limits travel together in command
    // 35, and the read of the sensor limits makes it eleven steps.
    QTest::newRow("every field, the sensor limits read after")
            << every << QList<int> { 49, 133, 134, 151, 152, 154, 156, 158, 161, 35, 14 } << 11;
    // Neither the input signal type nor the sensor type is changed, so the sensor limits still
    // hold and command 14 is not sent.
    QTest::newRow("no type: no follow-up") << QStringList { "dspnRangeMin", "spnSensorNumber", "cmbDecimalPoint" }
                                           << QList<int> { 49, 133, 35 } << 3;
    QTest::newRow("the sensor type alone") << QStringList { "cmbSensorType" } << QList<int> { 152, 14 } << 2;
}

void tst_Toron2Widget::writeOrder()
{
    QFETCH(QStringList, changed);
    QFETCH(QList<int>, sent);
    QFETCH(int, steps);

    configure(0);
    // The two edits give the sensor type and the lower range limit recognisable values for the
    // data checks at the end. Their own marks are cleared afterwards, so that the row alone
    // decides what is written.
    widget<QComboBox>("cmbSensorType")->setCurrentIndex(4);
    widget<QDoubleSpinBox>("dspnRangeMin")->setValue(-50);
    m_editor->m_writeParameters.clear();
    for (const QString &name : changed)
        m_editor->setFieldColorModified(widget<QWidget>(name.toLatin1().constData()), true);
    QVERIFY(button("btnWriteCfgInDevice")->isEnabled());
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    m_user->answers = { QMessageBox::Yes };

    button("btnWriteCfgInDevice")->click();

    QCOMPARE(commands(), sent);
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(1).toInt(), steps);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    if (sent.contains(152))
        QCOMPARE(lastData(152), QByteArray::fromHex("04"));
    // Command 35 carries a unit byte, the upper limit and then the lower limit, so the lower one
    // starts at 1 + 4 = 5. The bytes c2480000 are -50.0.
    if (sent.contains(35))
        QCOMPARE(lastData(35).mid(5, 4), QByteArray::fromHex("c2480000"));
}

void tst_Toron2Widget::listWithoutChoice_data()
{
    QTest::addColumn<int>("signalType");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("label");

    QTest::newRow("input signal type") << 0 << QByteArray("cmbInputSignalType")
                                       << QString::fromUtf8("тип входного сигнала");
    QTest::newRow("sensor type") << 0 << QByteArray("cmbSensorType") << QString::fromUtf8("Тип сенсора");
    QTest::newRow("connection schema") << 0 << QByteArray("cmbConnectRsSchem")
                                       << QString::fromUtf8("схема подключения резистора");
    // Uses type 1 because the compensation list is switched off for type 0, where a missing choice
    // in it would not matter to the write.
    QTest::newRow("cold junction compensation")
            << 1 << QByteArray("cmbFreeTailsCompensation")
            << QString::fromUtf8("компенсация температуры свободных концов термопары (ТСК)");
    QTest::newRow("decimal point") << 0 << QByteArray("cmbDecimalPoint")
                                   << QString::fromUtf8("Положение десятичной точки");
}

// A list showing no choice refuses the write, naming the list as the form
// does rather than by its parameter.
void tst_Toron2Widget::listWithoutChoice()
{
    QFETCH(int, signalType);
    QFETCH(QByteArray, list);
    QFETCH(QString, label);

    configure(signalType);
    // Index -1 is how a combo box stands when nothing is chosen, for example after the device
    // reported a value its list does not hold.
    widget<QComboBox>(list.constData())->setCurrentIndex(-1);

    checkWriteRefusedWithoutChoice(label);
}

void tst_Toron2Widget::pollingHoldsWriting_data()
{
    QTest::addColumn<bool>("changedBefore");
    QTest::addColumn<bool>("editWhilePolled");
    QTest::addColumn<bool>("refillWhilePolled");
    QTest::addColumn<bool>("writable");
    // The program turns Russian while the device is polled.
    QTest::addColumn<bool>("russian");

    QTest::newRow("write button enabled") << true << false << false << true << false;
    QTest::newRow("write button disabled") << false << false << false << false << false;
    // Editing is not blocked during polling: the change is collected, and the button opens for it
    // when polling ends.
    QTest::newRow("a field edited while polled") << false << true << false << true << false;
    // The refill puts the device's value back into the field and drops the mark, so afterwards
    // there is nothing left to write.
    QTest::newRow("a change refilled while polled") << true << false << true << false << false;
    QTest::newRow("in Russian") << true << false << false << true << true;
}

// While the device is polled nothing is written, the write button's tool
// tip says why, in the program's language, and no metrology starts;
// afterwards the write button follows the fields as they are then, with
// its own tool tip.
void tst_Toron2Widget::pollingHoldsWriting()
{
    QFETCH(bool, changedBefore);
    QFETCH(bool, editWhilePolled);
    QFETCH(bool, refillWhilePolled);
    QFETCH(bool, writable);
    QFETCH(bool, russian);

    configure(0);
    if (changedBefore)
        widget<QSpinBox>("spnAverageCount")->setValue(9);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);
    auto *metrology = widget<QWidget>("tabAdjust");
    auto *write = button("btnWriteCfgInDevice");
    const QString ownToolTip = write->toolTip();
    QTranslator translator;
    // A failed check returns from the test early, and without this guard the later tests would run
    // in Russian. It is declared after the translator and therefore runs before the translator is
    // destroyed. In rows that never installed it removeTranslator returns false, and no event is
    // sent.
    const auto keepEnglish = qScopeGuard([this, &translator] {
        if (QCoreApplication::removeTranslator(&translator)) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(m_editor.get(), &change);
        }
    });

    // The argument tells whether the device is free: false starts the polling state and true,
    // further down, ends it.
    m_editor->onStartPeriod(false);
    QVERIFY(!write->isEnabled());
    QCOMPARE(write->toolTip(), pollingHoldsWriteHint());
    QVERIFY(!metrology->isEnabled());
    if (russian) {
        QVERIFY(translator.load(":/lang/ru_ru.qm"));
        QCoreApplication::installTranslator(&translator);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(m_editor.get(), &change);
        // The hint is already showing when the language changes, so it must be translated in place
        // and not just the next time polling starts.
        QCOMPARE(write->toolTip(),
                 QString::fromUtf8("Запись ждёт окончания опроса прибора: нажмите «Стоп» на вкладке «Измерения»."));
    }
    if (editWhilePolled)
        widget<QSpinBox>("spnAverageCount")->setValue(7);
    if (refillWhilePolled)
        m_editor->showDeviceInfoInFields();
    QVERIFY(!write->isEnabled());
    // Counting from here makes sure that the end of polling reports exactly one change, whatever
    // was emitted by the edits before.
    const int changes = changed.count();
    m_editor->onStartPeriod(true);
    QCOMPARE(write->isEnabled(), writable);
    QCOMPARE(write->toolTip(), ownToolTip);
    QVERIFY(metrology->isEnabled());
    QCOMPARE(changed.count(), changes + 1);
}

// ---------------------------------------------------- two-point correction

void tst_Toron2Widget::correction_data()
{
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<bool>("secondPoint");
    QTest::addColumn<int>("failing");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<QString>("point1");
    QTest::addColumn<double>("resistance");

    using B = QMessageBox::StandardButton;
    // Command 3 appears once for each point asked about, because the question quotes the measured
    // primary variable. With No to both there is no write command after it.
    QTest::newRow("No and No write nothing") << QList<B> { QMessageBox::No, QMessageBox::No } << true << 0
                                             << QList<int> { 3, 3 } << 2 << "0" << 100.0;
    QTest::newRow("point 1 cancelled") << QList<B> { QMessageBox::Cancel } << false << 0 << QList<int> { 3 } << 2
                                       << "0" << 100.0;
    // After 143 the editor reads 155 and 157 again, since the correction changes the resistances
    // in the device: 100.0 becomes 100.25.
    QTest::newRow("point 1 written, the resistances refreshed")
            << QList<B> { QMessageBox::Yes } << false << 0 << QList<int> { 3, 143, 155, 157 } << 3 << "0,5000"
            << 100.25;
    // When the device refuses 143, the refresh is left out and both the point and the resistance
    // keep their old values, but the correction stays on page 3 for the second point.
    QTest::newRow("point 1 refused by the device") << QList<B> { QMessageBox::Yes } << false << 143
                                                   << QList<int> { 3, 143 } << 3 << "0" << 100.0;
    QTest::newRow("point 2 written ends the correction")
            << QList<B> { QMessageBox::No, QMessageBox::Yes } << true << 0 << QList<int> { 3, 3, 144, 155, 157 }
            << 0 << "0" << 100.25;
}

// The refresh after a point is a fill: the correction goes on with its
// Cancel, and nothing can be written until it ends.
void tst_Toron2Widget::correction()
{
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(bool, secondPoint);
    QFETCH(int, failing);
    QFETCH(QList<int>, sent);
    QFETCH(int, pageAfter);
    QFETCH(QString, point1);
    QFETCH(double, resistance);

    configure(0);
    // Leaves an unrelated change waiting. It shows that the correction locks the write button and,
    // at the end, that the refresh has not swallowed this mark.
    widget<QSpinBox>("spnAverageCount")->setValue(9);
    QVERIFY(button("btnWriteCfgInDevice")->isEnabled());
    button("btnBeginCorrection")->click();
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    QVERIFY(!button("btnCancelCorrection")->isHidden());
    button("btnStartCorrection")->click();
    QCOMPARE(page("stackedWidgetCorrection"), 2);
    widget<QDoubleSpinBox>("dspnCorrPointT1")->setValue(0.5);
    widget<QDoubleSpinBox>("dspnCorrPointT2")->setValue(99.5);
    // Typing the two points must not move the correction on; that is left to the save buttons.
    QCOMPARE(page("stackedWidgetCorrection"), 2);
    if (failing)
        m_sim.injectFault(1, QJsonObject { { "command", failing }, { "response_code", 6 } });
    m_user->answers = answers;

    button("btnSavePoint1")->click();
    if (secondPoint)
        button("btnSavePoint2")->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(page("stackedWidgetCorrection"), pageAfter);
    QCOMPARE(button("btnCancelCorrection")->isHidden(), pageAfter == 0);
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), pageAfter == 0);
    QCOMPARE(widget<QLabel>("lbPointT1")->text(), point1);
    QCOMPARE(widget<QDoubleSpinBox>("dspnResistanceTs_0C")->value(), resistance);
    QVERIFY(m_editor->m_writeParameters.contains(QStringLiteral("average_count")));
    // The refresh changes the displayed resistance without the user doing so, and therefore it
    // must not be marked for writing.
    QVERIFY(!m_editor->m_writeParameters.contains(QStringLiteral("resistanceTS_0")));
    if (sent.contains(143)) {
        QCOMPARE(lastData(143), QByteArray::fromHex("3f000000"));
        QCOMPARE(completed(), !failing);
    }
    if (sent.contains(144))
        QCOMPARE(widget<QLabel>("lbPointT2")->text(), QStringLiteral("99,5000"));
    // The box makes No the default and Cancel the answer to Escape, so a stray key press does not
    // write a correction point into the device.
    const FakeUserDialogs::Message question = m_user->messages.first();
    QCOMPARE(question.title, QStringLiteral("2-point correction"));
    QCOMPARE(question.text, QStringLiteral("Primary Variable value = 85,30\n Do you want to write correction point 1 = 0,5?"));
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QCOMPARE(question.escapeButton, QMessageBox::Cancel);
}

// --------------------------------------------------------------- metrology

void tst_Toron2Widget::accessCode_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<QString>("box");

    // The first answer byte 80 accepts the code and the second gives the input type the device is
    // set to, here 0 for resistance.
    QTest::newRow("80 00 opens the resistance page") << "80 00" << 4 << "";
    // With no second byte there is nothing to compare the chosen type with, and the page opens all
    // the same.
    QTest::newRow("80 without the input type") << "80" << 4 << "";
    QTest::newRow("wrong code") << "81 00" << 1 << "Wrong security code (answer=81 00).";
    QTest::newRow("no answer bytes") << "" << 1 << "Wrong security code (answer=).";
}

void tst_Toron2Widget::accessCode()
{
    QFETCH(QString, answer);
    QFETCH(int, pageAfter);
    QFETCH(QString, box);

    configure(0);
    enterCode("btnStartAdjustByR", answer.toLatin1().constData());

    QCOMPARE(commands(), QList<int> { 170 });
    QCOMPARE(lastData(170), QByteArray::fromHex("449a4000"));
    QCOMPARE(page("stackedWidgetAdjust"), pageAfter);
    // The mode stays Resistance after a wrong code as well, with page 1 still open, so the user
    // can enter the code again without starting over.
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Resistance));
    const bool accepted = box.isEmpty();
    // While the device is in its metrology mode the fixed current must not be set from elsewhere,
    // so both buttons are locked as soon as the code is accepted.
    QCOMPARE(button("btnSetFixedCurrent")->isEnabled(), !accepted);
    QCOMPARE(button("btnResetFixedCurrent")->isEnabled(), !accepted);
    if (accepted) {
        QVERIFY(m_user->messages.isEmpty());
        // Adjusting has to wait for a measurement, which inputCalibration carries out.
        QVERIFY(!button("btnAdjustResistance")->isEnabled());
        return;
    }
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
    QCOMPARE(m_user->messages.first().text, box);
    QCOMPARE(m_user->messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
}

void tst_Toron2Widget::typeMismatch_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("forgetRead");
    QTest::addColumn<QString>("box");

    // The brackets in the text hold the editor's type first and the device's second: type 1 is
    // chosen and the device answers 00, which gives [1/0].
    QTest::newRow("voltage on a resistance thermometer") << QByteArray("btnStartAdjustByU") << 1 << "80 00" << false
                                                         << "Program settings do not match the settings of the "
                                                            "device! [1/0]";
    QTest::newRow("resistance on a thermocouple") << QByteArray("btnStartAdjustByR") << 0 << "80 01" << false
                                                  << "Program settings do not match the settings of the device! "
                                                     "[0/1]";
    // Both types are 2 and agree, yet the step is refused because the configuration no longer
    // counts as read.
    QTest::newRow("temperature, the read forgotten") << QByteArray("btnStartAdjustByT") << 2 << "80 02" << true
                                                     << "Program settings do not match the settings of the "
                                                        "device! [2/2]";
}

// The device took the code but the editor does not go on: the device is
// taken out of its metrology mode again.
void tst_Toron2Widget::typeMismatch()
{
    QFETCH(QByteArray, start);
    QFETCH(int, chosen);
    QFETCH(QString, answer);
    QFETCH(bool, forgetRead);
    QFETCH(QString, box);

    configure(0);
    widget<QComboBox>("cmbInputSignalType")->setCurrentIndex(chosen);
    button(start.constData())->click();
    // The flag is dropped after the start button, since that button itself refuses to open the
    // code page without a complete read.
    if (forgetRead)
        m_editor->m_hasReadedConfig = false;
    widget<QDoubleSpinBox>("dspnAdjustCode")->setValue(1234);
    m_sim.injectFault(1, QJsonObject { { "command", 170 }, { "data", answer } });
    button("btnCheckCode")->click();

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
    QCOMPARE(m_user->messages.first().text, box);
    QCOMPARE(commands(), (QList<int> { 170, 170 }));
    // The first 170 carried the code. The second carries 0.0, four zero bytes, and this is what
    // takes the device out of the metrology mode.
    QCOMPARE(lastData(170), QByteArray(4, '\0'));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(button("btnSetFixedCurrent")->isEnabled());
    QVERIFY(button("btnResetFixedCurrent")->isEnabled());
}

// In Russian every metrology box is titled alike, those of the editor base
// (the configuration not read, a wrong code) as well as the editor's own (an
// input that does not fit the calibration).
void tst_Toron2Widget::metrologyBoxTitles()
{
    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    const auto keepEnglish = qScopeGuard([&russian] { QCoreApplication::removeTranslator(&russian); });

    // The three boxes come up in turn: first no configuration has been read, then the code is
    // answered with 81, and last the voltage calibration meets type 1 in the editor and type 0 in
    // the device.
    button("btnStartAdjustByR")->click();
    configure(0);
    enterCode("btnStartAdjustByR", "81 00");
    widget<QComboBox>("cmbInputSignalType")->setCurrentIndex(1);
    enterCode("btnStartAdjustByU", "80 00");

    QStringList titles;
    for (const FakeUserDialogs::Message &message : m_user->messages)
        titles << message.title;
    QCOMPARE(titles, QStringList(3, QString::fromUtf8("Метрология")));
}

// Each end of the range is trimmed only while the device drives it; the
// completion releases the loop.
void tst_Toron2Widget::currentTrim()
{
    // No configure() comes before this: unlike the input calibrations, the trim of the output
    // current does not depend on a configuration read.
    enterCode("btnStartAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 2);
    QVERIFY(!button("btnAdjust4mA")->isEnabled());
    QVERIFY(!button("btnAdjust20mA")->isEnabled());
    QVERIFY(!button("btnSetFixedCurrent")->isEnabled());

    button("btnSet4mA")->click();
    QCOMPARE(lastData(40), QByteArray::fromHex("40800000"));
    QCOMPARE(widget<QDoubleSpinBox>("dspn4mA")->value(), 4.0);
    QVERIFY(button("btnAdjust4mA")->isEnabled());
    // Driving 20 mA ends the 4 mA state, so the two adjust buttons must change places. Otherwise a
    // value measured at one end could be written as the trim of the other.
    button("btnSet20mA")->click();
    QVERIFY(!button("btnAdjust4mA")->isEnabled());
    QVERIFY(button("btnAdjust20mA")->isEnabled());
    widget<QDoubleSpinBox>("dspn20mA")->setValue(20.02);
    button("btnAdjust20mA")->click();
    // 41a028f6 is 20.02 as a float: the trim sends the reading typed by the user and not the
    // nominal 20.
    QCOMPARE(lastData(46), QByteArray::fromHex("41a028f6"));

    m_sim.clearRequests();
    button("btnCompleteAdjustCurrent")->click();
    // Completion sends 0.0 twice: with 170 to leave the metrology mode, and with 40 to end the
    // fixed current, so that the output follows the measurement again.
    QCOMPARE(commands(), (QList<int> { 170, 40 }));
    QCOMPARE(lastData(170), QByteArray(4, '\0'));
    QCOMPARE(lastData(40), QByteArray(4, '\0'));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(button("btnSetFixedCurrent")->isEnabled());
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
}

void tst_Toron2Widget::inputCalibration_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("adjustPage");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("adjust");
    QTest::addColumn<double>("measured");
    QTest::addColumn<int>("command");

    // The type number serves three purposes: the input type of the configuration, the second byte
    // of the answer to the code, and the code sent with command 174. For temperature these are
    // type 2, the answer "80 02" and the byte 02.
    QTest::newRow("resistance") << 0 << QByteArray("btnStartAdjustByR") << 4 << QByteArray("dspnResistance")
                                << QByteArray("btnAdjustResistance") << 132.8 << 172;
    QTest::newRow("voltage") << 1 << QByteArray("btnStartAdjustByU") << 3 << QByteArray("dspnVoltage")
                             << QByteArray("btnAdjustVoltage") << 5.0 << 171;
    QTest::newRow("temperature") << 2 << QByteArray("btnStartAdjustByT") << 5 << QByteArray("dspnTemperature")
                                 << QByteArray("btnAdjustTemperature") << 85.3 << 173;
}

// The device measures its input, the user types the reference's true value
// into the same field and adjusts, then completes.
void tst_Toron2Widget::inputCalibration()
{
    QFETCH(int, type);
    QFETCH(QByteArray, start);
    QFETCH(int, adjustPage);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, adjust);
    QFETCH(double, measured);
    QFETCH(int, command);

    configure(type);
    const QByteArray answer = "80 0" + QByteArray::number(type);
    enterCode(start.constData(), answer.constData());
    QCOMPARE(page("stackedWidgetAdjust"), adjustPage);
    auto *value = widget<QDoubleSpinBox>(field.constData());
    QVERIFY(!button(adjust.constData())->isEnabled());

    const char *read = type == 0 ? "btnGetResistance" : type == 1 ? "btnGetVoltage" : "btnGetTemperature";
    button(read)->click();
    QCOMPARE(lastData(174), QByteArray(1, char(type)));
    QCOMPARE(value->value(), measured);
    QVERIFY(button(adjust.constData())->isEnabled());

    // Moving the value by 0.5 tells the two numbers apart: for resistance the device measured
    // 132.8, and 133.3 is what has to go out with command 172.
    value->setValue(measured + 0.5);
    button(adjust.constData())->click();
    QCOMPARE(commands().last(), command);
    // The sum is narrowed to float before its bytes are formed, because the device receives a
    // float in big-endian order and the double would not compare equal.
    const float sent = float(measured + 0.5);
    QByteArray bytes(4, '\0');
    qToBigEndian(sent, bytes.data());
    QCOMPARE(lastData(command), bytes);
    QVERIFY2(completed(), qPrintable(finalText()));

    const char *complete = type == 0 ? "btnCompleteAdjustR" : type == 1 ? "btnCompleteAdjustU" : "btnCompleteAdjustT";
    m_sim.clearRequests();
    button(complete)->click();
    // Nothing but the mode is ended here. There is no command 40 as in currentTrim, since no fixed
    // current was set.
    QCOMPARE(commands(), QList<int> { 170 });
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(m_user->messages.isEmpty());
}

void tst_Toron2Widget::leavingMetrology_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QList<int>>("first");

    QTest::newRow("the program closes") << 0 << QList<int> { 170 };
    // The zero code has to go out before the identification command 0, while the connection to the
    // device still stands. Further commands may follow, so just the beginning of the sequence is
    // compared.
    QTest::newRow("a new identification") << 1 << QList<int> { 170, 0 };
    QTest::newRow("the window shows another page") << 2 << QList<int> { 170 };
}

// However the user leaves, the device leaves its metrology mode and the
// steps start again from the beginning.
void tst_Toron2Widget::leavingMetrology()
{
    QFETCH(int, way);
    QFETCH(QList<int>, first);

    configure(0);
    enterCode("btnStartAdjustByR", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 4);
    // Drops the 170 that carried the access code. Otherwise it would be the first frame, and the
    // check for four zero bytes would look at the wrong request.
    m_sim.clearRequests();

    switch (way) {
    case 0:
        // The signal is emitted from outside in place of the program's own closing, so the test
        // does not have to end the application.
        emit m_editor->closeApplication();
        break;
    case 1:
        button("btnCheck")->click();
        break;
    case 2:
        m_editor->leaveMetrology();
        break;
    }

    QCOMPARE(commands().mid(0, first.size()), first);
    QCOMPARE(m_sim.requestFrames().first().data, QByteArray(4, '\0'));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
}

void tst_Toron2Widget::manufacturerSettings_data()
{
    addManufacturerSettingRows();
}

void tst_Toron2Widget::manufacturerSettings()
{
    checkManufacturerSetting();
}

void tst_Toron2Widget::keys()
{
    checkAccessCodeKeys(2);
}

// Widgets need a full QApplication, which this macro creates when QtWidgets is in use.
QTEST_MAIN(tst_Toron2Widget)
#include "tst_toron2widget.moc"
