/*
 * Drives the editor as a user would, by finding widgets through their object names, changing them
 * and clicking, and then compares three records: the commands and data the simulated device
 * received, the boxes the fake user was shown, and the editor's own state. That state is the set
 * of changed parameters in m_writeParameters, the flag m_hasReadedConfig and the running operation
 * in m_adjustMode. Answers to dialogs and injected faults have to be queued before the click that
 * needs them, because the checks follow directly after it. Metrology moves from page 0 of
 * stackedWidgetAdjust to the access code on page 1, to an operation on pages 2 to 5, and back to
 * 0.
 */
#include "brisa1widgettest.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>

namespace {

using Editor = Brisa1Editor;

} // namespace

// The pressure transmitter editor against the simulated Brisa-1C of the
// example devices: its form, the units and the free conversion, reading
// and writing the configuration, zero and gain, the access code, the loop
// current and the ways out of metrology.
class tst_Brisa1Widget : public Brisa1Test
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around every test function and
    // every data row of it, so no row sees the edits, requests or boxes of the row before.
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void frame();
    void languageChange();

    void showFields_data();
    void showFields();
    void freeConversion_data();
    void freeConversion();

    void readConfiguration_data();
    void readConfiguration();
    void writeOrder_data();
    void writeOrder();
    void linearizationFieldsWaitForTheirButtons();
    void listWithoutChoice_data();
    void listWithoutChoice();
    void pollingHoldsWriting_data();
    void pollingHoldsWriting();

    void zeroAndGain_data();
    void zeroAndGain();

    void startOperation_data();
    void startOperation();
    void accessCode_data();
    void accessCode();
    void currentTrim();
    void sensorKeyDuringTrim();
    void leavingMetrology_data();
    void leavingMetrology();
    void manufacturerSettings_data();
    void manufacturerSettings();
    void keys();
};

void tst_Brisa1Widget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    // The number format has to be set before an editor is built, since the expected texts use the
    // Russian decimal comma, as in "4,0000", "2,5" and "0,630".
    showRussianNumbers();
}

void tst_Brisa1Widget::init()
{
    // The tests count from nothing: they compare commands() from the first request and expect
    // exactly one message box, which holds only if each row begins with its own start.
    startEditor();
}

void tst_Brisa1Widget::cleanup()
{
    // Checked here and not ignored, so that a row whose editor or line does not stop is reported
    // as failed itself and does not disturb the next one.
    QVERIFY(stopEditorAndLine());
}

// ------------------------------------------------------------------ form

// One look at the form: the classes, limits and texts of its fields (for a
// list, its visible item count as the minimum, its item limit as the maximum
// and the choice it shows as the text), numbers as the Russian program
// shows them, fields and lists of values not read yet empty. Pressures and
// thermostat temperatures take what the device holds.
void tst_Brisa1Widget::form()
{
    // A spin box clamps what it is given to its limits without a word, so a narrow range would
    // show another number than the device sent. A pressure of 1.6 MPa is already 1600000 in Pa,
    // hence the wide limit.
    const double pressure = 999999999;
    // A row holds the object name, class, minimum, maximum, decimals and text; labels and buttons
    // have no numbers and carry zeros. Fields filled from the device start empty, while fields the
    // user types into start with a number in their own precision: dspnFixedCurrent has 4 decimals
    // and shows "4,0000", dspnAdjustCode has none and shows "0".
    const QList<FormRow> rows = {
        // The configuration tab.
        { "dspnRangeMin", "QDoubleSpinBox", -pressure, pressure, 3, "" },
        { "dspnRangeMax", "QDoubleSpinBox", -pressure, pressure, 3, "" },
        { "dspnMinIndication", "QDoubleSpinBox", -pressure, pressure, 4, "" },
        { "dspnMinInputForIndication", "QDoubleSpinBox", -pressure, pressure, 3, "" },
        { "spnAverageCount", "QSpinBox", 0, 30, 0, "" },
        { "spnSensorNumber", "QSpinBox", 0, 16777215, 0, "" },
        { "cmbInputUnits", "QComboBox", 15, 32, 0, "" },
        { "cmbDecimalPoint", "QComboBox", 10, INT_MAX, 0, "" },
        { "label_10", "QLabel", 0, 0, 0, "Единицы индикации\nизмеряемого сигнала:" },
        { "lbRangeMin", "QLabel", 0, 0, 0,
          " МИН значение давления для преобразования в выходной сигнал постоянного тока 4 мА:" },
        { "lbSensorUnit1", "QLabel", 0, 0, 0, "?" },
        { "lbWriteProtection", "QLabel", 0, 0, 0, "" },
        { "btnReadCfgFromDevice", "QPushButton", 0, 0, 0, "Read from device" },
        { "btnAdjustGain", "QPushButton", 0, 0, 0, "Корректировка\n коэффициента усиления" },
        // The metrology tab.
        { "dspnFixedCurrent", "QDoubleSpinBox", 3, 21, 4, "4,0000" },
        { "dspnAdjustCode", "QDoubleSpinBox", 0, 9999, 0, "0" },
        { "dspn4mA", "QDoubleSpinBox", 0, 25, 3, "0,000" },
        { "dspnPressure", "QDoubleSpinBox", -pressure, pressure, 3, "0,000" },
        { "dspnCurrentT1", "QDoubleSpinBox", -9999, 9999, 2, "" },
        { "dspnT1", "QDoubleSpinBox", -9999, 9999, 2, "0,00" },
        { "dspnSensorMax", "QDoubleSpinBox", -pressure, pressure, 2, "" },
        { "spnLinePoints", "QSpinBox", 2, 11, 0, "2" },
        { "spnPoint", "QSpinBox", 1, 11, 0, "1" },
        { "spnSensorNumberM", "QSpinBox", 0, 16777215, 0, "" },
        { "cmbCalibrateUnits", "QComboBox", 15, 32, 0, "" },
        { "cmbTCorrectionMode", "QComboBox", 10, INT_MAX, 0, "" },
        { "label_12", "QLabel", 0, 0, 0, "Установите в термостате Т1 — МИНИМАЛЬНУЮ  температуру для настройки:" },
        { "label_14", "QLabel", 0, 0, 0, "°С" },
        { "lbSensorRange", "QLabel", 0, 0, 0, "[]" },
        { "lbP2T2", "QLabel", 0, 0, 0, "0" },
        { "btnStartSensorParam", "QPushButton", 0, 0, 0, "Start" },
        { "btnSet20mA", "QPushButton", 0, 0, 0, "=> 20 мА" },
        { "btnRestoreManufacturerSettings", "QPushButton", 0, 0, 0, "ВОССТАНОВИТЬ" },
    };
    checkForm(rows);
}

// The tabs, pages and lists the editor starts with.
void tst_Brisa1Widget::frame()
{
    auto *tabs = widget<QTabWidget>("tabMainWidget");
    QStringList titles;
    // The titles are compared as one list, so a tab added, lost or moved fails here. Other tests
    // address the tabs by index: 1 for the configuration, 2 for metrology.
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    QCOMPARE(titles, (QStringList { "Текущее состояние", "Конфигурация", "Метрология", "Measurement", "Hart Log",
                                    "Custom" }));
    QCOMPARE(tabs->currentIndex(), 0);
    // The numbers follow the program's language: the form sets no locale.
    QVERIFY(!tabs->testAttribute(Qt::WA_SetLocale));
    for (const char *stack : { "stackedWidget", "stackedWidgetAdjust", "stackedWidgetLinePoints", "stackedWidgetPT",
                               "stackedWidgetT1T2" })
        QVERIFY2(page(stack) == 0, stack);
    QCOMPARE(widget<QTabWidget>("tabRangeWidget")->currentIndex(), 0);
    // Page 0 is the start, 1 the access code, 2 the current trim, 3 the linearization, 4 the
    // temperature correction and 5 the sensor parameters. The metrology tests below use these
    // indexes.
    QCOMPARE(widget<QStackedWidget>("stackedWidgetAdjust")->count(), 6);
    QVERIFY(widget<QDoubleSpinBox>("dspnCurrentT1")->isReadOnly());
    QVERIFY(widget<QSpinBox>("spnSensorNumber")->isReadOnly());
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    QVERIFY(m_editor->m_writeParameters.isEmpty());

    // Input units: the free conversion and eleven pressure units; the other
    // two unit lists start at Pa.
    auto *input = widget<QComboBox>("cmbInputUnits");
    // Unit codes sit in the item data, apart from the index. The first item carries 251, which
    // goes out as the byte fb when the free conversion is written; the other two lists lack that
    // item, so the same index means a different unit in them.
    QCOMPARE(input->count(), 12);
    QCOMPARE(input->itemData(0).toInt(), 251);
    QCOMPARE(input->itemText(11), QStringLiteral("psi (lb/inch2)"));
    QCOMPARE(input->itemData(11).toInt(), 6);
    for (const char *name : { "cmbCalibrateUnits", "cmbSensorUnits" }) {
        auto *units = widget<QComboBox>(name);
        QCOMPARE(units->count(), 11);
        QCOMPARE(units->itemData(0).toInt(), 11);
    }
    // The index equals the number of decimals: 0 shows "0000.", 1 "000.0", 2 "00.00" and 3
    // "0.000". It is also the code that command 133 sends.
    QCOMPARE(widget<QComboBox>("cmbDecimalPoint")->itemText(3), QStringLiteral("0.000"));
    QCOMPARE(widget<QComboBox>("cmbTCorrectionMode")->count(), 3);
    auto *table = widget<QTableWidget>("tableWidgetPoints");
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Value"));
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The lists come back in the new language with their choices, also the
// one that holds no choice; the texts the editor wrote stay.
void tst_Brisa1Widget::languageChange()
{
    configure();
    // No unit list holds code 99, so the list ends up with no choice. The rebuilt list must keep
    // index -1; falling back to its first item would show a unit the device never reported.
    m_device->setDeviceInfo(QStringLiteral("calibrate_unit_code"), 99);
    m_editor->showDeviceInfoInFields();
    widget<QComboBox>("cmbDecimalPoint")->setCurrentIndex(3);
    // This text is set on the label directly and not through the editor, so the form's own "[]"
    // replaces it when the language changes. lbSensorUnit2, which showDeviceInfoInFields() filled,
    // keeps its "MPa".
    widget<QLabel>("lbSensorRange")->setText(QStringLiteral("[0 - 2.5] MPa"));
    QCOMPARE(widget<QComboBox>("cmbCalibrateUnits")->currentIndex(), -1);

    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the checks can follow without an event loop and the event
    // may live on the stack.
    QCoreApplication::sendEvent(m_editor.get(), &change);

    QCOMPARE(widget<QComboBox>("cmbInputUnits")->currentText(), QStringLiteral("MPa (MPa)"));
    QCOMPARE(widget<QComboBox>("cmbDecimalPoint")->currentIndex(), 3);
    QCOMPARE(widget<QComboBox>("cmbCalibrateUnits")->currentIndex(), -1);
    QCOMPARE(widget<QLabel>("lbSensorRange")->text(), QStringLiteral("[]"));
    QCOMPARE(widget<QLabel>("lbSensorUnit2")->text(), QStringLiteral("MPa"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnRangeMax")->value(), 1.6);
    QCOMPARE(widget<QTabWidget>("tabMainWidget")->tabText(5), QStringLiteral("Custom"));
    // Refilling the lists moves their current index, which could look like an edit. Only the
    // decimal point changed by hand above may be marked, neither more nor less.
    QCOMPARE(m_editor->m_writeParameters, nameSet({ "decimal_point_position" }));
}

// ---------------------------------------------------------------- fields

void tst_Brisa1Widget::showFields_data()
{
    // freePage is the expected page of stackedWidget: 0 belongs to the free conversion and 1 to a
    // pressure unit. The unknown unit code also ends on 0, the page frame() finds at the start.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("inputUnits");
    QTest::addColumn<QString>("decimalPoint");
    QTest::addColumn<QString>("sensorUnit");
    QTest::addColumn<QString>("rangeUnit");
    QTest::addColumn<QString>("protection");
    QTest::addColumn<int>("freePage");

    QTest::newRow("MPa, two decimals") << brisa1Configuration() << "MPa (MPa)" << "00.00" << "MPa" << "MPa" << "" << 1;
    QTest::newRow("free conversion, kPa sensor, write-protected")
            << QVariantMap { { "input_units", 251 }, { "decimal_point_position", 0 }, { "sensor_unit_code", 12 },
                             { "range_unit_code", 11 }, { "write_protection", 1 } }
            << "Free conversion" << "0000." << "kPa" << "Pa" << "write protection is enabled" << 0;
    QTest::newRow("a unit code the list does not hold")
            << QVariantMap { { "input_units", 99 }, { "decimal_point_position", 1 } } << "" << "000.0" << "?" << ""
            << "" << 0;
}

// Filling the fields marks nothing; keys the device never sent stay absent
// from its parameters.
void tst_Brisa1Widget::showFields()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, inputUnits);
    QFETCH(QString, decimalPoint);
    QFETCH(QString, sensorUnit);
    QFETCH(QString, rangeUnit);
    QFETCH(QString, protection);
    QFETCH(int, freePage);

    // Writing needs both a read configuration and a change. Setting the flag here means that the
    // disabled write button below can only come from the empty set of changes.
    m_editor->m_hasReadedConfig = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    m_editor->showDeviceInfoInFields();

    auto *input = widget<QComboBox>("cmbInputUnits");
    QCOMPARE(input->currentText(), inputUnits);
    // An empty text alone could also come from an item without a name, so the index tells whether
    // the list really holds no choice.
    QCOMPARE(input->currentIndex() < 0, inputUnits.isEmpty());
    QCOMPARE(widget<QComboBox>("cmbDecimalPoint")->currentText(), decimalPoint);
    for (const char *name : { "lbSensorUnit1", "lbSensorUnit2", "lbSensorUnit3" })
        QCOMPARE(widget<QLabel>(name)->text(), sensorUnit);
    QCOMPARE(widget<QLabel>("lbUnitMinRange")->text(), rangeUnit);
    QCOMPARE(widget<QLabel>("lbUnitMaxRange")->text(), rangeUnit);
    QCOMPARE(widget<QLabel>("lbWriteProtection")->text(), protection);
    QCOMPARE(page("stackedWidget"), freePage);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    // Reading a missing key through a map's operator[] would insert it with a default. A key must
    // be present exactly if the row set it, otherwise a later fill would take that default for the
    // device's word.
    for (const char *key : { "sensor_unit_code", "range_unit_code", "write_protection", "calibrate_unit_code" })
        QCOMPARE(m_device->hasDeviceInfoParam(QLatin1String(key)), values.contains(QLatin1String(key)));
    // Rows without the sensor limits have nothing to show in these fields and skip them.
    if (values.contains(QStringLiteral("sensor_range_max"))) {
        QCOMPARE(widget<QLabel>("lbSensorRangeMax")->text(), QStringLiteral("2,5"));
        QCOMPARE(widget<QSpinBox>("spnSensorNumber")->value(), 9034);
        QCOMPARE(widget<QGroupBox>("grpbFreeRange")->title(), QStringLiteral("MPa"));
    }
}

void tst_Brisa1Widget::freeConversion_data()
{
    // Both ways lead to the same page and the same visible fields; they differ in what is marked
    // for writing.
    QTest::addColumn<bool>("byHand");

    QTest::newRow("chosen by hand") << true;
    QTest::newRow("filled from the device") << false;
}

// Only the free conversion shows its input range; choosing it by hand puts
// both limits into the next write, a fill from the device marks nothing.
void tst_Brisa1Widget::freeConversion()
{
    QFETCH(bool, byHand);

    configure();
    auto *minimum = widget<QDoubleSpinBox>("dspnMinInputForIndication");
    auto *maximum = widget<QDoubleSpinBox>("dspnMaxInputForIndication");
    auto *label = widget<QLabel>("lbMaxForIndication");
    QCOMPARE(page("stackedWidget"), 1);
    // isHidden() tells the field's own state even while its window or page is not on screen, where
    // isVisible() would be false for every field. Being disabled matters as well as being hidden,
    // so both are checked.
    QVERIFY(minimum->isHidden() && !minimum->isEnabled() && label->isHidden());

    if (byHand) {
        widget<QComboBox>("cmbInputUnits")->setCurrentIndex(0);
    } else {
        // The code is put into the parameters first and shown afterwards, the same path that a
        // read takes.
        m_device->setDeviceInfo(QStringLiteral("input_units"), 251);
        m_editor->showDeviceInfoInFields();
    }

    QCOMPARE(page("stackedWidget"), 0);
    QVERIFY(!minimum->isHidden() && minimum->isEnabled() && !maximum->isHidden() && !label->isHidden());
    // By hand three keys are marked, because the limits have to go to the device along with the
    // new unit. A fill marks none, otherwise reading the device would offer to write its own
    // values back.
    QCOMPARE(m_editor->m_writeParameters,
             byHand ? nameSet({ "input_units", "free_range_min", "free_range_max" }) : QSet<QString>());
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), byHand);

    // Going back to a pressure unit takes both limits out of the marked set; left in, they would
    // send command 145 for fields the user no longer sees. In the second row this is the first
    // edit by hand, so both rows end with input_units alone.
    widget<QComboBox>("cmbInputUnits")->setCurrentIndex(2);
    QCOMPARE(page("stackedWidget"), 1);
    QVERIFY(minimum->isHidden() && !maximum->isEnabled() && label->isHidden());
    QCOMPARE(m_editor->m_writeParameters, nameSet({ "input_units" }));
}

// --------------------------------------------------------- read and write

void tst_Brisa1Widget::readConfiguration_data()
{
    // The number of the command that is to fail, with 0 for none.
    QTest::addColumn<int>("failing");

    QTest::newRow("all three answer") << 0;
    QTest::newRow("14 fails") << 14;
    QTest::newRow("15 fails") << 15;
    QTest::newRow("135 fails") << 135;
}

// Only a complete read opens writing and the linearization; a failed
// command leaves its fields as they were and the others are still read.
void tst_Brisa1Widget::readConfiguration()
{
    QFETCH(int, failing);

    // The field gets 3 beforehand while the simulated device holds 8. After a failed 135 it must
    // still show 3, which tells a value left alone from one that was cleared or read.
    m_device->setDeviceInfo(QStringLiteral("average_count"), 3);
    m_editor->showDeviceInfoInFields();
    if (failing)
        m_sim.injectFault(2, QJsonObject { { "command", failing }, { "response_code", 6 } });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    QSignalSpy steps(m_editor.get(), &DeviceWidget::next_step);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);

    button("btnReadCfgFromDevice")->click();

    // The list is the same in all four rows: a failed command does not stop those behind it.
    QCOMPARE(commands(), (QList<int> { 14, 15, 135 }));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(0).toString(), QStringLiteral("Read device configuration"));
    // Four steps are announced for three commands, and four have to be emitted in the failing rows
    // too, otherwise the progress bar would stop short of its end.
    QCOMPARE(started.first().at(1).toInt(), 4);
    QCOMPARE(steps.count(), 4);
    QCOMPARE(completed(), failing == 0);
    QCOMPARE(m_editor->m_hasReadedConfig, failing == 0);
    if (!failing)
        QVERIFY(!changed.isEmpty());
    // Each field is tied to the command that brings it: 135 the average count and the decimal
    // point, 14 the sensor limits, 15 the range and its unit. An empty spin box still has the
    // value 0.0, which is what the unread range limit gives.
    QCOMPARE(widget<QSpinBox>("spnAverageCount")->value(), failing == 135 ? 3 : 8);
    QCOMPARE(widget<QComboBox>("cmbDecimalPoint")->currentText(),
             failing == 135 ? QString() : QStringLiteral("00.00"));
    QCOMPARE(widget<QLabel>("lbSensorRangeMax")->text(), failing == 14 ? QString() : QStringLiteral("2,5"));
    QCOMPARE(widget<QLabel>("lbUnitMaxRange")->text(), failing == 15 ? QString() : QStringLiteral("MPa"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnRangeMax")->value(), failing == 15 ? 0.0 : 1.6);

    // The edit marks the field in all rows, so the button state below depends only on whether the
    // read was complete.
    widget<QSpinBox>("spnAverageCount")->setValue(9);
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), failing == 0);
    // Boxes shown so far are counted first, so that the comparison concerns only the click on the
    // linearization button.
    const int boxes = m_user->messages.size();
    button("btnStartLinePointAdjust")->click();
    QCOMPARE(page("stackedWidgetAdjust"), failing == 0 ? 1 : 0);
    QCOMPARE(m_user->messages.size(), boxes + (failing == 0 ? 0 : 1));
    if (failing)
        QCOMPARE(m_user->messages.last().text, QStringLiteral("You must first read the device configuration!"));
}

void tst_Brisa1Widget::writeOrder_data()
{
    // The columns are the widgets to mark, the commands expected in order and the announced steps.
    // Steps equal the number of commands, the closing read of 15 included.
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("steps");

    QTest::newRow("range and decimal point: 133 first, 35 last")
            << QStringList { "dspnRangeMin", "cmbDecimalPoint" } << QList<int> { 133, 35 } << 2;
    QTest::newRow("input units alone: the range read after") << QStringList { "cmbInputUnits" }
                                                             << QList<int> { 44, 15 } << 2;
    // Ten fields need seven writes, because the two range limits share 35, the two indication
    // limits 146 and the two input limits 145. Reading the range afterwards with 15 makes eight.
    QTest::newRow("every field")
            << QStringList { "spnSensorNumber", "spnAverageCount", "dspnRangeMax", "dspnRangeMin",
                             "cmbDecimalPoint", "cmbInputUnits", "dspnMinIndication", "dspnMaxIndication",
                             "dspnMinInputForIndication", "dspnMaxInputForIndication" }
            << QList<int> { 44, 49, 133, 134, 145, 146, 35, 15 } << 8;
}

// The commands of the changed fields in ascending order with the range
// last; new input units bring the range in them, and a range written with
// them goes in them too.
void tst_Brisa1Widget::writeOrder()
{
    QFETCH(QStringList, changed);
    QFETCH(QList<int>, sent);
    QFETCH(int, steps);

    configure();
    widget<QComboBox>("cmbInputUnits")->setCurrentIndex(2);
    widget<QComboBox>("cmbInputUnits")->setCurrentIndex(0);
    widget<QComboBox>("cmbDecimalPoint")->setCurrentIndex(3);
    widget<QDoubleSpinBox>("dspnRangeMin")->setValue(-0.1);
    widget<QDoubleSpinBox>("dspnMaxInputForIndication")->setValue(1600000);
    // The edits above give every field a new value and mark it. The set is emptied and refilled
    // from the row, so a field that holds a new value but is not marked must stay unsent.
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
    QCOMPARE(started.first().at(0).toString(), QStringLiteral("Write device configuration"));
    QCOMPARE(started.first().at(1).toInt(), steps);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Changes"));
    // The index 3 chosen above goes out as it is.
    if (sent.contains(133))
        QCOMPARE(lastData(133), QByteArray::fromHex("03"));
    // Byte 0 of command 35 is the unit, bytes 1 to 4 are the upper limit and bytes 5 to 8 the
    // lower one, so dspnRangeMin is looked for at offset 5.
    if (sent.contains(35))
        QCOMPARE(lastData(35).mid(5, 4), floatBytes(-0.1f));
    // Command 145 has no unit byte: the lower limit fills bytes 0 to 3 and the upper one starts at
    // 4.
    if (sent.contains(145))
        QCOMPARE(lastData(145).mid(4, 4), floatBytes(1600000.0f));
    // The byte fb is 251, the free conversion. Once the input units have changed, a range sent in
    // the old unit would be taken for another quantity, so 35 must begin with fb too. The closing
    // read of 15 then brings the same 251 into the parameters and the label.
    if (sent.contains(44)) {
        QCOMPARE(lastData(44), QByteArray::fromHex("fb"));
        if (sent.contains(35))
            QCOMPARE(lastData(35).left(1), QByteArray::fromHex("fb"));
        QCOMPARE(m_sim.device(Address).value("range_unit_code").toInt(), 251);
        QCOMPARE(m_device->getDeviceInfoByte(QStringLiteral("range_unit_code")), 251);
        QCOMPARE(widget<QLabel>("lbUnitMinRange")->text(), Device::getUnitCodeText(251, 0));
    }
}

// The calibration units and the point count are written on the
// linearization page; "Write in device" neither offers nor sends them.
void tst_Brisa1Widget::linearizationFieldsWaitForTheirButtons()
{
    configure();
    widget<QComboBox>("cmbCalibrateUnits")->setCurrentIndex(1);
    m_editor->setFieldColorModified(widget<QSpinBox>("spnLinePoints"), true);
    // The editor marks the unit list as calibrate_units, while the device's parameter is called
    // calibrate_unit_code. With only these two marked there is nothing for the common write button
    // to send.
    QCOMPARE(m_editor->m_writeParameters, nameSet({ "calibrate_units", "line_points_count" }));
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());

    // One ordinary field opens the common write. It must send 134 alone, although two more fields
    // are marked.
    widget<QSpinBox>("spnAverageCount")->setValue(2);
    QVERIFY(button("btnWriteCfgInDevice")->isEnabled());
    m_user->answers = { QMessageBox::Yes };
    button("btnWriteCfgInDevice")->click();

    QCOMPARE(commands(), QList<int> { 134 });
    QVERIFY2(completed(), qPrintable(finalText()));
    // A write clears only the marks of what it sent, so these two still wait for the linearization
    // page.
    QCOMPARE(m_editor->m_writeParameters, nameSet({ "calibrate_units", "line_points_count" }));
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    // The editor's own name must not slip into the device's parameters, and the new choice must
    // not appear there before it is written: the code stays 237.
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("calibrate_units")));
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("calibrate_unit_code")).toInt(), 237);
}

void tst_Brisa1Widget::listWithoutChoice_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");

    // The expected label is the form's text made fit for a sentence. label_10 reads "Единицы
    // индикации\nизмеряемого сигнала:", and the message shows it with a space for the line break
    // and without the colon.
    QTest::newRow("input units") << QByteArray("cmbInputUnits") << "input_units"
                                 << QString::fromUtf8("Единицы индикации измеряемого сигнала");
    QTest::newRow("decimal point") << QByteArray("cmbDecimalPoint") << "decimal_point_position"
                                   << QString::fromUtf8("Положение десятичной точки");
}

// A list showing no choice is never written as code 0: the write is
// refused before anything is sent, naming the list as the form does.
void tst_Brisa1Widget::listWithoutChoice()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, key);
    QFETCH(QString, label);

    configure();
    auto *combo = widget<QComboBox>(list.constData());
    combo->setCurrentIndex(-1);
    // A second, valid change stands beside the empty list. Sending 134 and leaving out only the
    // list would be a half-done write, so average_count has to stay at 8 in the end.
    widget<QSpinBox>("spnAverageCount")->setValue(2);
    QVERIFY(m_editor->m_writeParameters.contains(key));

    checkWriteRefusedWithoutChoice(label);
    QCOMPARE(m_user->messages.size(), 2);
    // The mark survives the refusal, so the user can choose an item and write again without
    // editing the field anew.
    QVERIFY(m_editor->m_writeParameters.contains(key));
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("average_count")).toInt(), 8);
}

void tst_Brisa1Widget::pollingHoldsWriting_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("editWhilePolled");

    QTest::newRow("write button enabled") << true << false;
    QTest::newRow("write button disabled") << false << false;
    QTest::newRow("a field edited while polled") << false << true;
}

// While the device is polled nothing is written, the write button's tool
// tip says why, and no metrology starts; afterwards the write button
// follows the fields again, with its own tool tip.
void tst_Brisa1Widget::pollingHoldsWriting()
{
    QFETCH(bool, writable);
    QFETCH(bool, editWhilePolled);

    configure();
    // The edit before polling enables the button, so this row shows it being taken away and given
    // back. The other rows enter polling with the button already off.
    if (writable)
        widget<QSpinBox>("spnAverageCount")->setValue(9);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);
    auto *metrology = widget<QWidget>("tabAdjust");

    // The tool tip is kept before polling replaces it, since the original has to come back
    // afterwards.
    const QString ownToolTip = button("btnWriteCfgInDevice")->toolTip();

    // The device enters polling before the editor is told with false, and it leaves polling before
    // the editor is told with true, so the editor looks at the new state both times.
    m_device->beginPolling();
    m_editor->onStartPeriod(false);
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    QCOMPARE(button("btnWriteCfgInDevice")->toolTip(), pollingHoldsWriteHint());
    QVERIFY(!metrology->isEnabled());
    // The edit is marked although the button stays off. After polling that mark alone enables it,
    // so an edit made meanwhile is not lost.
    if (editWhilePolled) {
        widget<QDoubleSpinBox>("dspnRangeMax")->setValue(1.0);
        QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    }
    m_device->endPolling();
    m_editor->onStartPeriod(true);

    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), writable || editWhilePolled);
    QCOMPARE(button("btnWriteCfgInDevice")->toolTip(), ownToolTip);
    QVERIFY(metrology->isEnabled());
    // One signal is due when polling takes the editor and one when it lets go. Edits may add more,
    // hence no exact count.
    QVERIFY(changed.count() >= 2);
}

// ---------------------------------------------------------- zero and gain

void tst_Brisa1Widget::zeroAndGain_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<QList<double>>("typed");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QByteArray>("data");

    using B = QMessageBox::StandardButton;
    // Command 3 is in every list, because the primary variable is read before the question is
    // asked. Zeroing sends 43 without data, so its last column is empty.
    QTest::newRow("zero") << QByteArray("btnAdjustZero") << QList<B> { QMessageBox::Yes } << QList<double>()
                          << QList<int> { 3, 43 } << QByteArray();
    QTest::newRow("zero cancelled") << QByteArray("btnAdjustZero") << QList<B> { QMessageBox::Cancel }
                                    << QList<double>() << QList<int> { 3 } << QByteArray();
    QTest::newRow("gain at the reading") << QByteArray("btnAdjustGain") << QList<B> { QMessageBox::Yes }
                                         << QList<double>() << QList<int> { 3, 142 } << floatBytes(0.63f);
    QTest::newRow("gain typed") << QByteArray("btnAdjustGain") << QList<B> { QMessageBox::No }
                                << QList<double> { 250.5 } << QList<int> { 3, 142 } << floatBytes(250.5f);
    QTest::newRow("gain typed in Pa") << QByteArray("btnAdjustGain") << QList<B> { QMessageBox::No }
                                      << QList<double> { 1600000 } << QList<int> { 3, 142 }
                                      << floatBytes(1600000.0f);
    // With no number queued, the input dialog ends without a value. Answering No and then giving
    // up must send as little as Cancel does.
    QTest::newRow("gain, the number not given") << QByteArray("btnAdjustGain") << QList<B> { QMessageBox::No }
                                                 << QList<double>() << QList<int> { 3 } << QByteArray();
    QTest::newRow("gain cancelled") << QByteArray("btnAdjustGain") << QList<B> { QMessageBox::Cancel }
                                    << QList<double>() << QList<int> { 3 } << QByteArray();
}

// Both read the primary variable and ask first; only the user's yes or
// typed value reaches the device.
void tst_Brisa1Widget::zeroAndGain()
{
    QFETCH(QByteArray, name);
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(QList<double>, typed);
    QFETCH(QList<int>, sent);
    QFETCH(QByteArray, data);

    const bool zero = name == "btnAdjustZero";
    // The answers are queued before the click, since the question comes up while the click is
    // being handled.
    m_user->answers = answers;
    m_user->numbers = typed;
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);

    button(name.constData())->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message question = m_user->messages.first();
    QCOMPARE(question.icon, QMessageBox::Warning);
    QCOMPARE(question.title, zero ? QStringLiteral("Zero adjustment") : QStringLiteral("Gain correction"));
    // The question repeats the value just read with three decimals and its unit, so the user
    // confirms the very number that is about to become zero or the upper limit. For the gain that
    // number is what the yes sends: 0.63.
    QCOMPARE(question.text, zero ? QStringLiteral("Do you want to set current\nPrimary Variable value=0,630 MPa\n"
                                                  "as Zero Value ?")
                                 : QStringLiteral("Do you want to set current\nPrimary Variable value=0,630 MPa\n"
                                                  "as upper limit of measurement ?"));
    const QMessageBox::StandardButtons buttons = zero ? QMessageBox::Yes | QMessageBox::Cancel
                                                      : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QCOMPARE(question.buttons, buttons);
    // Enter and Escape both end in Cancel, so a hasty key never changes the adjustment.
    QCOMPARE(question.defaultButton, QMessageBox::Cancel);
    QCOMPARE(question.escapeButton, QMessageBox::Cancel);
    // Only No opens the number input. Its label names the unit, because the typed number is sent
    // as it stands, without conversion.
    if (answers.first() == QMessageBox::No) {
        QCOMPARE(m_user->captions, QStringList { "Gain correction" });
        QCOMPARE(m_user->inputLabels, QStringList { "Real value of input signal (MPa):" });
    }
    // A refused adjustment has made one progress run, that of the read. An accepted one starts a
    // second run for the write.
    if (sent.size() < 2) {
        QCOMPARE(started.count(), 1);
        return;
    }
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(started.count(), 2);
    QCOMPARE(started.last().at(0).toString(), zero ? QStringLiteral("Adjusting zero")
                                                   : QStringLiteral("Adjusting the gain"));
    QCOMPARE(started.last().at(1).toInt(), 2);
    QCOMPARE(lastData(sent.last()), data);
}

// --------------------------------------------------------------- metrology

void tst_Brisa1Widget::startOperation_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("operationPage");
    QTest::addColumn<QList<int>>("sent");

    using M = MainDeviceWidget;
    QTest::newRow("current") << QByteArray("btnStartAdjust") << false << int(M::Current) << 2 << QList<int> { 170 };
    QTest::newRow("sensor") << QByteArray("btnStartSensorParam") << false << int(M::Sensor) << 5
                            << QList<int> { 170, 14 };
    // Linearization reads its points one at a time, so the five points of the configured device
    // give five times 148 behind the code.
    QTest::newRow("linearization") << QByteArray("btnStartLinePointAdjust") << true << int(M::LinePoints) << 3
                                   << QList<int> { 170, 148, 148, 148, 148, 148 };
    QTest::newRow("temperature") << QByteArray("btnStartTemperAdjust") << true << int(M::Temperature) << 4
                                 << QList<int> { 170, 139 };
    // Without a read configuration the click must leave no trace: no operation, page 0 and no
    // command.
    QTest::newRow("linearization unread") << QByteArray("btnStartLinePointAdjust") << false << int(M::NoAdjust)
                                          << 0 << QList<int>();
    QTest::newRow("temperature unread") << QByteArray("btnStartTemperAdjust") << false << int(M::NoAdjust) << 0
                                        << QList<int>();
}

// Each operation opens behind the access code and reads what its page
// shows; two of them need the configuration read first. Cancel keeps the
// chosen operation.
void tst_Brisa1Widget::startOperation()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, read);
    QFETCH(int, mode);
    QFETCH(int, operationPage);
    QFETCH(QList<int>, sent);

    if (read)
        configure();
    auto *code = widget<QDoubleSpinBox>("dspnAdjustCode");
    // A leftover code is put in first, so the 0.0 expected on the code page shows that starting
    // clears it and an earlier code cannot be sent by mistake.
    code->setValue(77);
    button(start.constData())->click();

    QCOMPARE(int(m_editor->m_adjustMode), mode);
    if (mode == MainDeviceWidget::NoAdjust) {
        QCOMPARE(page("stackedWidgetAdjust"), 0);
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
        QCOMPARE(m_user->messages.first().text, QStringLiteral("You must first read the device configuration!"));
        return;
    }
    QCOMPARE(page("stackedWidgetAdjust"), 1);
    QCOMPARE(code->value(), 0.0);
    // Cancel returns to the start page but does not reset m_adjustMode, so the mode by itself does
    // not say that an operation is running; the page has to be looked at too.
    button("btnCancelAdjust")->click();
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QCOMPARE(int(m_editor->m_adjustMode), mode);

    button(start.constData())->click();
    code->setValue(1234);
    button("btnCheckCode")->click();
    QCOMPARE(commands(), sent);
    QCOMPARE(lastData(170), floatBytes(1234.0f));
    QVERIFY2(!finalText().contains(QLatin1String("errors")), qPrintable(finalText()));
    QCOMPARE(page("stackedWidgetAdjust"), operationPage);
    // Once the code is accepted, the fixed-current row is off for every operation, so that nobody
    // can move the loop current from outside it.
    QVERIFY(!button("btnSetFixedCurrent")->isEnabled());
    QVERIFY(!button("btnResetFixedCurrent")->isEnabled());
    QVERIFY(m_user->messages.isEmpty());

    // Every operation page ends through the completion.
    const char *complete = operationPage == 2   ? "btnCompleteAdjustCurrent"
                           : operationPage == 3 ? "btnCompleteAdjustLinePoints"
                           : operationPage == 4 ? "btnCompleteT1T2Adjust"
                                                : "btnCompleteSensorParam";
    // The trim holds the loop fixed, which its completion lets go.
    if (mode == MainDeviceWidget::Current)
        button("btnSet4mA")->click();
    // Earlier requests are dropped, so the list below holds only what the completion sends.
    m_sim.clearRequests();
    button(complete)->click();
    // Command 170 takes the device out of metrology, and 40 follows only for the trim, the one
    // operation that had fixed the loop.
    QCOMPARE(commands(), mode == MainDeviceWidget::Current ? (QList<int> { 170, 40 }) : QList<int> { 170 });
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QVERIFY(button("btnSetFixedCurrent")->isEnabled());
}

void tst_Brisa1Widget::accessCode_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("forgetRead");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QString>("box");

    QTest::newRow("wrong code") << "00 00" << false << QList<int> { 170 } << "Wrong security code (answer=00 00).";
    QTest::newRow("no answer bytes") << "" << false << QList<int> { 170 } << "Wrong security code (answer=).";
    // The queued answer "80 00" is one that would be accepted, so only the lost configuration can
    // be the reason for the refusal.
    QTest::newRow("the read lost meanwhile") << "80 00" << true << QList<int>()
                                             << "You must first read the device configuration!";
}

// A refused code keeps the code page for another try; so does a
// configuration that is no longer read, before any code is sent.
void tst_Brisa1Widget::accessCode()
{
    QFETCH(QString, answer);
    QFETCH(bool, forgetRead);
    QFETCH(QList<int>, sent);
    QFETCH(QString, box);

    configure();
    // Temperature correction is used because it needs a read configuration. The read is forgotten
    // after the code page has opened, which makes the check at "btnCheckCode" the one under test
    // and not the check at the start.
    button("btnStartTemperAdjust")->click();
    if (forgetRead)
        m_editor->m_hasReadedConfig = false;
    widget<QDoubleSpinBox>("dspnAdjustCode")->setValue(1234);
    m_sim.injectFault(2, QJsonObject { { "command", 170 }, { "data", answer } });
    button("btnCheckCode")->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(page("stackedWidgetAdjust"), 1);
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Temperature));
    // A refused code has not begun the operation, so the fixed-current row must still be usable,
    // although m_adjustMode already names the operation.
    QVERIFY(button("btnSetFixedCurrent")->isEnabled());
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
    QCOMPARE(m_user->messages.first().text, box);
    if (!forgetRead)
        QCOMPARE(m_user->messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
}

// Each end of the range is trimmed only while the device drives it; the
// completion releases the loop.
void tst_Brisa1Widget::currentTrim()
{
    enterCode("btnStartAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 2);
    // Neither end may be trimmed yet: the loop current is not fixed, so a measured value would
    // belong to no known point.
    QVERIFY(!button("btnAdjust4mA")->isEnabled());
    QVERIFY(!button("btnAdjust20mA")->isEnabled());

    // Command 40 fixes the loop at 4 mA, puts 4.0 into the field as a starting value and enables
    // the trim of this end only.
    button("btnSet4mA")->click();
    QCOMPARE(lastData(40), floatBytes(4.0f));
    QCOMPARE(widget<QDoubleSpinBox>("dspn4mA")->value(), 4.0);
    QVERIFY(button("btnAdjust4mA")->isEnabled());
    QVERIFY(!button("btnAdjust20mA")->isEnabled());
    // The value stands for the reading of an external meter. The field keeps three decimals, so
    // 4.013 reaches command 45 unrounded.
    widget<QDoubleSpinBox>("dspn4mA")->setValue(4.013);
    button("btnAdjust4mA")->click();
    QCOMPARE(lastData(45), floatBytes(4.013f));
    // Driving the other end locks the 4 mA button again; a trim sent now would correct the low end
    // with a current measured at 20 mA.
    button("btnSet20mA")->click();
    QVERIFY(!button("btnAdjust4mA")->isEnabled());
    QVERIFY(button("btnAdjust20mA")->isEnabled());
    widget<QDoubleSpinBox>("dspn20mA")->setValue(20.02);
    button("btnAdjust20mA")->click();
    QCOMPARE(lastData(46), floatBytes(20.02f));
    QVERIFY2(completed(), qPrintable(finalText()));

    m_sim.clearRequests();
    button("btnCompleteAdjustCurrent")->click();
    QCOMPARE(commands(), (QList<int> { 170, 40 }));
    // Four zero bytes are the float 0.0: as a code they end metrology, and as a current they let
    // the loop follow the measurement again.
    QCOMPARE(lastData(170), QByteArray(4, '\0'));
    QCOMPARE(lastData(40), QByteArray(4, '\0'));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(button("btnSetFixedCurrent")->isEnabled());
    QVERIFY(button("btnResetFixedCurrent")->isEnabled());
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));

    // The fixed-current row of the tab, outside any operation.
    m_sim.clearRequests();
    widget<QDoubleSpinBox>("dspnFixedCurrent")->setValue(12);
    button("btnSetFixedCurrent")->click();
    button("btnResetFixedCurrent")->click();
    QCOMPARE(commands(), (QList<int> { 40, 40 }));
    // lastData() gives only the latest 40, which is the release, so the 12 mA request is taken
    // from the first frame.
    QCOMPARE(m_sim.requestFrames().first().data, floatBytes(12.0f));
    QCOMPARE(lastData(40), QByteArray(4, '\0'));
}

// Ctrl+Shift+D acts only while no metrology operation runs: during the
// trim it leaves the trim, and the loop the trim holds, as they are; the
// completion then lets the loop go and gives the fixed-current row back.
void tst_Brisa1Widget::sensorKeyDuringTrim()
{
    // KeyRecorder notes the keys that travel up from the editor. It lives on the stack and has to
    // be declared before the guard below.
    KeyRecorder window;
    m_editor->setParent(&window);
    // A parent deletes its children, and m_editor owns the editor as well. The guard is destroyed
    // before the window, in reverse order of declaration, so it takes the editor out in time, also
    // when a check returns early.
    const auto detach = qScopeGuard([this] { m_editor->setParent(nullptr); });
    window.show();
    window.activateWindow();
    // Keyboard focus exists only in an active window, so the test waits for it before the key is
    // sent.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *tabs = widget<QTabWidget>("tabMainWidget");
    enterCode("btnStartAdjust", "80 00");
    button("btnSet4mA")->click();
    QCOMPARE(m_sim.device(Address).value(QStringLiteral("fixed_current")).toDouble(), 4.0);

    // The sensor number is on the configuration tab, and a field on a page that is not showing
    // cannot take the focus.
    tabs->setCurrentIndex(1);
    auto *number = widget<QSpinBox>("spnSensorNumber");
    number->setFocus();
    QTRY_VERIFY(number->hasFocus());
    m_sim.clearRequests();
    QTest::keyClick(number, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // Outside an operation this key would jump to metrology and open the code page. Here the tab,
    // the page and the mode stay as they are and nothing is sent, since a restart would leave the
    // loop fixed at 4 mA.
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(page("stackedWidgetAdjust"), 2);
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Current));
    QVERIFY(commands().isEmpty());

    button("btnCompleteAdjustCurrent")->click();
    QCOMPARE(commands(), (QList<int> { 170, 40 }));
    // The simulated device holds fixed_current only while its loop is fixed, so the missing key
    // proves the release.
    QVERIFY(!m_sim.device(Address).contains(QStringLiteral("fixed_current")));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(button("btnSetFixedCurrent")->isEnabled());
}

void tst_Brisa1Widget::leavingMetrology_data()
{
    QTest::addColumn<int>("way");
    // Only the leading commands are listed; some ways out go on with their own work afterwards.
    QTest::addColumn<QList<int>>("first");

    QTest::newRow("the program closes") << 0 << QList<int> { 170, 40 };
    // Metrology has to end before the identification starts with command 0, since what follows may
    // replace the data the operation relies on.
    QTest::newRow("a new identification") << 1 << QList<int> { 170, 40, 0 };
    QTest::newRow("the window shows another page") << 2 << QList<int> { 170, 40 };
    QTest::newRow("the configuration written") << 3 << QList<int> { 170, 40, 134 };
    // The loop is not released behind an unconfirmed 170, so 40 is missing here.
    QTest::newRow("a device that does not confirm") << 4 << QList<int> { 170 };
}

// However the user leaves, the device leaves its metrology mode through
// the shared completion and the steps start again from the beginning; a
// completion the device does not confirm keeps the operation.
void tst_Brisa1Widget::leavingMetrology()
{
    QFETCH(int, way);
    QFETCH(QList<int>, first);

    configure();
    enterCode("btnStartAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 2);
    // The loop is fixed first, so that each confirmed way out has something to release and shows
    // its 40.
    button("btnSet4mA")->click();
    m_sim.clearRequests();

    switch (way) {
    case 0:
        emit m_editor->closeApplication();
        break;
    case 1:
        button("btnCheck")->click();
        break;
    case 2:
        m_editor->leaveMetrology();
        break;
    case 3:
        widget<QSpinBox>("spnAverageCount")->setValue(2);
        m_user->answers = { QMessageBox::Yes };
        button("btnWriteCfgInDevice")->click();
        // Inside metrology the write asks its own question. With Yes the operation is completed
        // first, and 134 goes out only behind 170 and 40.
        QCOMPARE(m_user->messages.first().text,
                 QStringLiteral("You are in metrology mode and really want to record changes to the settings in "
                                "the device?"));
        break;
    case 4:
        // The answer "01" is a reply the completion does not know. The operation has to go on,
        // since the device may still be in its metrology mode.
        m_sim.injectFault(2, QJsonObject { { "command", 170 }, { "data", "01" } });
        button("btnCompleteAdjustCurrent")->click();
        break;
    }

    // The comparison stops at the length of the expected list, because an identification sends
    // more than its first command.
    QCOMPARE(commands().mid(0, first.size()), first);
    QCOMPARE(m_sim.requestFrames().first().data, QByteArray(4, '\0'));
    // After the unconfirmed completion the trim page stays open and the fixed-current row stays
    // off, so the user can press the completion button again.
    if (way == 4) {
        QCOMPARE(m_user->messages.last().text, QStringLiteral("Unknown answer code (01)."));
        QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Current));
        QCOMPARE(page("stackedWidgetAdjust"), 2);
        QVERIFY(!button("btnSetFixedCurrent")->isEnabled());
        return;
    }
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
}

void tst_Brisa1Widget::manufacturerSettings_data()
{
    addManufacturerSettingRows();
}

void tst_Brisa1Widget::manufacturerSettings()
{
    // The sequence and its expectations come from the shared test base, which also adds the rows
    // this check fetches; the two calls belong together.
    checkManufacturerSetting();
}

// Ctrl+Shift+D in the sensor number opens the sensor parameters behind the
// access code (also before any configuration read), Return in the code
// checks it and the page shows the sensor as the device reports it; the
// keys the editor does not use, Ctrl+Shift+D elsewhere among them, reach
// the window around it.
void tst_Brisa1Widget::keys()
{
    KeyRecorder window;
    m_editor->setParent(&window);
    const auto detach = qScopeGuard([this] { m_editor->setParent(nullptr); });
    auto *tabs = widget<QTabWidget>("tabMainWidget");
    // The configuration tab is opened before the window is shown, as the fields that take the
    // focus below are on it.
    tabs->setCurrentIndex(1);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(m_editor.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    // last() needs a list that is not empty, so this is checked first and a lost key gives a clean
    // failure.
    QVERIFY(!window.keys.isEmpty());
    QCOMPARE(window.keys.last(), int(Qt::Key_F));

    auto *average = widget<QSpinBox>("spnAverageCount");
    average->setFocus();
    QTRY_VERIFY(average->hasFocus());
    // The same combination in the neighbouring field must pass through to the window, which shows
    // that the shortcut belongs to the sensor number and not to the tab.
    QTest::keyClick(average, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.keys.last(), int(Qt::Key_D));
    QCOMPARE(tabs->currentIndex(), 1);

    auto *number = widget<QSpinBox>("spnSensorNumber");
    number->setFocus();
    QTRY_VERIFY(number->hasFocus());
    // The average field has already let this key through, so the earlier count is kept. An
    // unchanged count afterwards means that the editor consumed the key.
    const qsizetype passed = window.keys.count(Qt::Key_D);
    QTest::keyClick(number, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.keys.count(Qt::Key_D), passed);
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(page("stackedWidgetAdjust"), 1);
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Sensor));
    QVERIFY(commands().isEmpty());

    auto *code = widget<QDoubleSpinBox>("dspnAdjustCode");
    // The test does not set this focus itself: opening the code page has to, so that the code can
    // be typed straight away.
    QTRY_VERIFY(code->hasFocus());
    QTest::keyClicks(code, QStringLiteral("1234"));
    QTest::keyClick(code, Qt::Key_Return);
    // No configuration was read in this test. The sensor number 9034 checked below therefore came
    // with command 14, sent after the code.
    QCOMPARE(commands(), (QList<int> { 170, 14 }));
    QCOMPARE(lastData(170), floatBytes(1234.0f));
    QCOMPARE(page("stackedWidgetAdjust"), 5);
    QCOMPARE(widget<QSpinBox>("spnSensorNumberM")->value(), 9034);

    // The help tells of the key.
    QFile help(QStringLiteral(":/doc/tessel.txt"));
    QVERIFY(help.open(QIODevice::ReadOnly));
    // The help text is stored in windows-1251. Decoded as UTF-8 its Cyrillic letters would be lost
    // and the search would fail although the sentence is there.
    QStringDecoder decoder("windows-1251");
    const QString text = decoder(help.readAll());
    QVERIFY(text.contains(QStringLiteral("Ctrl+Shift+D, нажатым в поле номера сенсора")));
}

// Widgets, focus and key events need a QApplication, which this main creates. The moc file is
// included after it because the class is declared in this source file.
QTEST_MAIN(tst_Brisa1Widget)
#include "tst_brisa1widget.moc"
