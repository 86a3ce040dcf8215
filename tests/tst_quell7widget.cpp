/*
 * Drives the analyser's editor as a user would and compares the outcome with what a simulated
 * device received. A test fills or reads the device's parameters, queues dialog answers in m_user
 * and faults in m_sim, and then clicks; the order matters, since both are used up during the
 * click. Afterwards it checks the command numbers and data recorded by the simulator, the colours
 * and states of the fields, and the messages shown. The line and the identified device are shared
 * by all tests, while each gets its own editor.
 */
#include "editor/pvwidget.h"
#include "quell7widgettest.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The configuration tab's fields by name, set as a user would.
void setField(QWidget *field, const QVariant &value)
{
    // Lists are set by index, so -1 leaves one without a choice, which listWithoutChoice() uses.
    // QSpinBox and QDoubleSpinBox are not derived from each other and need separate casts. A
    // widget of another class is left as it is.
    if (auto *combo = qobject_cast<QComboBox *>(field))
        combo->setCurrentIndex(value.toInt());
    else if (auto *spin = qobject_cast<QSpinBox *>(field))
        spin->setValue(value.toInt());
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(field))
        spin->setValue(value.toDouble());
}

// The data of the electrode parameters read (130): the measuring mode, Ei
// and S as given and the example device's pHi, filters and diagnostics.
QByteArray electrodeReply(float slope)
{
    // The layout is that of the 130 answer: the mode 00, Ei, S, pHi as 40e00000 = 7, the two
    // averaging times 5 and 1, the threshold 0.5 and the diagnostics on, 20 bytes in all.
    return QByteArray::fromHex("00") + floatBytes(-25) + floatBytes(slope)
            + QByteArray::fromHex("40e00000 05 01 3f000000 01");
}

// The data of the electrode parameters write (131) in pH mode.
QByteArray electrodeWrite(float ei, float slope)
{
    // 13 bytes: the mode, then Ei from offset 1, S from offset 5 and pHi from offset 9.
    // typedSlopeLimit() cuts S out by that offset.
    return QByteArray::fromHex("00") + floatBytes(ei) + floatBytes(slope) + floatBytes(7);
}

// A reply delay well past the port's response time-out of 370 ms: the
// device may act on the request, but its answer comes too late.
constexpr int LateReplyMs = 1500;

// The tab of the editor that holds the field comes to the front.
void showTabOf(QTabWidget *tabs, QWidget *field)
{
    // Qt gives the keyboard focus only to a visible widget, so a test that types must bring the
    // page forward first. isAncestorOf() finds the field however deep it lies in the page.
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(field))
            tabs->setCurrentIndex(i);
    }
}

} // namespace

// The pH analyser editor against the simulated Quell-7 of the example
// devices: its form, the identity it expects, filling its fields, the
// measuring modes, reading and writing the configuration, the metrology
// steps and the live readings' start and stop.
class tst_Quell7Widget : public QObject, private Quell7EditorFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form();
    void freshEditor();
    void languageChange();
    void identity_data();
    void identity();

    void showFields_data();
    void showFields();
    void measuringMode_data();
    void measuringMode();
    void electrodeDiagnostics_data();
    void electrodeDiagnostics();

    void readConfiguration_data();
    void readConfiguration();
    void writeOrder_data();
    void writeOrder();
    void slopeBeyondRange_data();
    void slopeBeyondRange();
    void typedSlopeLimit_data();
    void typedSlopeLimit();
    void editTakenBack_data();
    void editTakenBack();
    void listWithoutChoice_data();
    void listWithoutChoice();
    void pollingHoldsWriting_data();
    void pollingHoldsWriting();

    void metrologyDispatch_data();
    void metrologyDispatch();
    void completion_data();
    void completion();
    void cancelKeepsMode();
    void fixedCurrentButtons_data();
    void fixedCurrentButtons();
    void fixedCurrentField();
    void eiSRanges_data();
    void eiSRanges();
    void sensorParameters_data();
    void sensorParameters();
    void manufacturerSettings_data();
    void manufacturerSettings();
    void keys();

    void destroyedWhileReading();
    void leavingStopsReadings_data();
    void leavingStopsReadings();
    void togglesHeldDuringOperation();
    void stopInsideOperationWaits();


private:
    // Readings as the input adjustment starts them.
    void startReadings(QList<QVariantMap> *readings);
};

// One identified device on one open line for all tests: each starts from
// the device and the parameters the identification left.
void tst_Quell7Widget::initTestCase()
{
    // The expected texts below use the decimal comma, such as "4,0000", so the number format is
    // set before any editor is made.
    showRussianNumbers();
    // When this fails, Qt Test runs none of the test functions, so they can rely on an identified
    // device.
    QVERIFY(startLine());
}

void tst_Quell7Widget::cleanupTestCase()
{
    stopLine();
}

void tst_Quell7Widget::init()
{
    // A new editor for each test keeps marks, chosen steps and pages of one test out of the next.
    startEditor();
}

void tst_Quell7Widget::cleanup()
{
    // A check in cleanup() fails the test it follows, even if the test's own body passed.
    QVERIFY(stopEditor());
}

void tst_Quell7Widget::startReadings(QList<QVariantMap> *readings)
{
    // Slots 0 to 2 ask for the variables 2, 4 and 5, and the last slot stays unused. The callback
    // keeps the caller's pointer, so the list must outlive the polling: a caller has to stop the
    // readings or destroy the editor before its list goes out of scope.
    m_editor->startLiveReadings(1700, { 2, 4, 5, PeriodThread33::UnusedSlot },
                                [readings](const QVariantMap &reading) { readings->append(reading); });
    // The readings were started by a direct call and not by a click, so the toggle is put into the
    // state that goes with them.
    button("btnAdjustMeasurement")->setChecked(true);
    // Readings arrive through the event loop, which QTRY_VERIFY keeps running while it waits. From
    // here on a caller can use the first entry of the list.
    QTRY_VERIFY(!readings->isEmpty());
    QVERIFY(m_device->isPolled());
}

// ------------------------------------------------------------------ form

// One look at the form: the classes, limits and texts of its fields (for a
// list, its item limit as the maximum and the choice it shows as the text),
// numbers as the Russian program shows them, fields and lists of values
// not read yet empty.
void tst_Quell7Widget::form()
{
    // A row holds name, class, minimum, maximum, decimals and text. INT_MAX is the limit a
    // QComboBox has when none is set, so 32 marks a list with a limit of its own. Fields that wait
    // for the device are empty, while fields the user fills start with a number: dspnFixedCurrent
    // takes 3 to 21 with four decimals and shows "4,0000".
    const QList<FormRow> rows = {
        { "cmbInputMode", "QComboBox", 0, 32, 0, "" },
        { "cmbElectrodeDiag", "QComboBox", 0, INT_MAX, 0, "" },
        { "cmbCompensationMode", "QComboBox", 0, INT_MAX, 0, "" },
        { "cmbResistorType", "QComboBox", 0, INT_MAX, 0, "" },
        { "dspnEi", "QDoubleSpinBox", -999.99, 999.99, 2, "" },
        { "dspnS", "QDoubleSpinBox", 80, 120, 2, "" },
        { "dspnpHi", "QDoubleSpinBox", 0, 14, 2, "" },
        { "dspnMinIndication", "QDoubleSpinBox", -1999, 9999, 4, "" },
        { "dspnMaxIndication", "QDoubleSpinBox", -1999, 9999, 4, "" },
        { "dspnResistanceTS0", "QDoubleSpinBox", 50, 2000, 2, "" },
        { "dspnTempCorrection", "QDoubleSpinBox", -9.9, 9.9, 2, "" },
        { "dspnHandSetTemperature", "QDoubleSpinBox", -10, 140, 2, "" },
        { "spnAvTimeSmallSignal_pH", "QSpinBox", 0, 99, 0, " c" },
        { "spnAvTimeBigSignal_T", "QSpinBox", 0, 99, 0, " c" },
        { "dspnBigSignalThreshold_T", "QDoubleSpinBox", 0, 1000, 2, " °С" },
        { "dspnRangeMin", "QDoubleSpinBox", -273, 9999, 3, "" },
        { "dspnRangeMax", "QDoubleSpinBox", -273, 9999, 3, "" },
        { "spnSensorNumber", "QSpinBox", 0, 16777215, 0, "" },
        { "lbSensorUnit1", "QLabel", 0, 0, 0, "?" },
        { "label_57", "QLabel", 0, 0, 0, "Минимальный диапазон:" },
        { "btnReadCfgFromDevice", "QPushButton", 0, 0, 0, "Read from device" },
        { "btnSaveMaxByPV", "QPushButton", 0, 0, 0, "Установить" },
        { "dspnFixedCurrent", "QDoubleSpinBox", 3, 21, 4, "4,0000" },
        { "dspnAdjustCode", "QDoubleSpinBox", 0, 9999, 0, "0" },
        { "dspn4mA", "QDoubleSpinBox", 0, 25, 3, "0,000" },
        { "dspn20mA", "QDoubleSpinBox", 0, 25, 3, "0,000" },
        { "dspnU", "QDoubleSpinBox", -1999.9, 1999.9, 1, "0,0" },
        { "dspnAdjustRt", "QDoubleSpinBox", 0, 9999.9, 1, "" },
        { "dspnEiMin", "QDoubleSpinBox", -999.99, 999.99, 2, "" },
        { "dspnSMax", "QDoubleSpinBox", 0, 200, 2, "" },
        { "dspnSensorMin", "QDoubleSpinBox", -1999, 9999, 2, "" },
        { "spnSensorNumberM", "QSpinBox", 0, 16777215, 0, "" },
        { "cmbSensorUnits", "QComboBox", 0, 32, 0, "" },
        { "lbAdjustU", "QLabel", 0, 0, 0, "nan" },
        { "lbEiPoints", "QLabel", 0, 0, 0, "" },
        { "lbRt", "QLabel", 0, 0, 0, "" },
        { "btnSet20mA", "QPushButton", 0, 0, 0, "=> 20 мА" },
        { "btnStartSensorParam", "QPushButton", 0, 0, 0, "Start" },
        { "btnAdjustMeasurement", "QPushButton", 0, 0, 0, "Start measurement" },
        { "btnRestoreManufacturerSettings", "QPushButton", 0, 0, 0, "ВОССТАНОВИТЬ" },
        { "cmbGrdType", "QComboBox", 0, 5, 0, "1-point" },
        { "dspnCurrentPH_1", "QDoubleSpinBox", 0, 99.99, 2, "" },
        { "dspnCurrentEDS_2", "QDoubleSpinBox", -10000, 10000, 3, "" },
        { "dspnCurrentT_1", "QDoubleSpinBox", -100, 200, 2, "" },
        { "dspnPH_p2", "QDoubleSpinBox", -2000, 2000, 2, "0,00 pH" },
        { "dspnGrdEi", "QDoubleSpinBox", -999.99, 999.99, 2, "" },
        { "dspnGrdS", "QDoubleSpinBox", 0, 200, 2, "" },
        { "lbDeltaU_1", "QLabel", 0, 0, 0, "0" },
        { "lbNan_p2", "QLabel", 0, 0, 0, "" },
        { "lbSRange", "QLabel", 0, 0, 0, "" },
        { "btnStartPoint_1", "QPushButton", 0, 0, 0, "Приступить к градуировке по 1-му буферу" },
        { "btnGetPH_p2", "QPushButton", 0, 0, 0, "Start measurement" },
        { "btnStopGraduation", "QPushButton", 0, 0, 0, "Завершить градуировку" },
    };
    checkForm(rows);
}

// The frame as the editor sets it up over the form's own start indexes.
void tst_Quell7Widget::freshEditor()
{
    // This editor is made apart from the fixture's, and nothing is shown or read in it, so the
    // checks see the state right after construction.
    Editor fresh(nullptr);
    // The three tabs are searched first and the whole editor only after them. If a name occurs
    // both on a tab and elsewhere in the editor, the tab's widget is the one checked.
    const auto child = [&fresh](const char *name) {
        QWidget *found = nullptr;
        for (const char *tab : { "tabInputConfig", "tabGrd", "tabAdjust" }) {
            if (!found)
                found = fresh.findChild<QWidget *>(QLatin1String(tab))->findChild<QWidget *>(QLatin1String(name));
        }
        return found ? found : fresh.findChild<QWidget *>(QLatin1String(name));
    };
    auto *tabs = static_cast<QTabWidget *>(child("tabMainWidget"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    QCOMPARE(titles, (QStringList { "Текущее состояние", "Конфигурация", "Градуировка", "Метрология",
                                    "Measurement", "Hart Log", "Custom" }));
    QCOMPARE(tabs->currentIndex(), 0);
    // The numbers follow the program's language: the form sets no locale.
    QVERIFY(!tabs->testAttribute(Qt::WA_SetLocale));
    QCOMPARE(static_cast<QTabWidget *>(child("tabWidget"))->tabText(0), QStringLiteral("Фильтр PV"));
    for (const char *stack : { "stackedWidgetAdjust", "stackedWidgetPH", "stackedWidgetPoint_1",
                               "stackedWidgetPoint_2" })
        QVERIFY2(static_cast<QStackedWidget *>(child(stack))->currentIndex() == 0, stack);
    // isHidden() tells whether a widget was hidden on purpose. The editor is never shown here, so
    // isVisible() would be false for every widget and prove nothing.
    QVERIFY(child("cmbCurrentGrdType")->isHidden());
    QVERIFY(child("btnStopGraduation")->isHidden());
    QVERIFY(!child("grpboxPoint_1")->isEnabled());
    QVERIFY(!child("grpboxPoint_2")->isEnabled());
    QVERIFY(child("dspnCurrentPH_2")->isHidden());
    QVERIFY(static_cast<QSpinBox *>(child("spnSensorNumber"))->isReadOnly());
    QCOMPARE(static_cast<QDoubleSpinBox *>(child("dspn4mA"))->singleStep(), 0.01);
    QVERIFY(static_cast<QPushButton *>(child("btnGetPH_p1"))->isCheckable());
    // These buttons talk to the device or depend on what it holds, so they stay off until an
    // identification turns them on, which identity() checks.
    for (const char *name : { "btnReadCfgFromDevice", "btnWriteCfgInDevice", "btnReadCurrentGrdValues",
                              "btnStartGraduation", "btnSaveMinByPV", "btnSaveMaxByPV", "btnSetFixedCurrent",
                              "btnResetFixedCurrent", "btnStartAdjust", "btnStartURRAdjust",
                              "btnEiSRangeCorrection", "btnStartSensorParam", "btnSaveManufacturerSettings",
                              "btnRestoreManufacturerSettings" })
        QVERIFY2(!child(name)->isEnabled(), name);
    // Setting up lists and start values also changes widgets; none of that may count as an edit of
    // the user's.
    QVERIFY(fresh.m_writeParameters.isEmpty());
}

// The lists come back in the new language with their choices; the texts of
// the form come back too, those the device gives are filled again.
void tst_Quell7Widget::languageChange()
{
    configure();
    // The text for the write protection comes from this parameter and not from the form, so after
    // the language change it has to be filled in again from the device.
    m_device->setDeviceInfo(QStringLiteral("write_protection"), 1);
    m_editor->showDeviceInfoInFields();
    // The choices differ from the first entry on purpose: a list that was refilled without
    // restoring its choice would show another text below.
    widget<QComboBox>("cmbInputMode")->setCurrentIndex(3);
    widget<QComboBox>("cmbResistorType")->setCurrentIndex(1);
    widget<QComboBox>("cmbSensorUnits")->setCurrentIndex(1);

    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the checks can follow at once.
    QCoreApplication::sendEvent(m_editor.get(), &change);

    QCOMPARE(widget<QComboBox>("cmbInputMode")->currentText(), QStringLiteral("EMF-meter"));
    QCOMPARE(widget<QComboBox>("cmbResistorType")->currentText(), QStringLiteral("Pt (W=1,391)"));
    QCOMPARE(widget<QComboBox>("cmbSensorUnits")->currentText(), QStringLiteral("mV"));
    QCOMPARE(widget<QLabel>("lbWriteProtection")->text(), QStringLiteral("write protection is enabled"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnBigSignalThreshold_pH")->suffix(), QString());
    QCOMPARE(widget<QTabWidget>("tabMainWidget")->tabText(6), QStringLiteral("Custom"));
}

void tst_Quell7Widget::identity_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("enabled");

    // NoButton in the answer column means that no question is expected.
    QTest::newRow("the analyser's own codes") << 0x94 << QMessageBox::NoButton << true;
    QTest::newRow("another type refused") << 0x93 << QMessageBox::Cancel << false;
}

// The identification checks the identity the editor is made for; the
// editor's device buttons follow, the write button waits for a read.
void tst_Quell7Widget::identity()
{
    QFETCH(int, deviceType);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, enabled);

    // Three traces of earlier work are planted, namely a finished read, an open metrology page and
    // disabled buttons, so that the checks at the end can tell a reset from a state that was clean
    // anyway.
    m_editor->m_hasReadedConfig = true;
    widget<QStackedWidget>("stackedWidgetAdjust")->setCurrentIndex(2);
    m_editor->onUpdateButtons(false);
    m_sim.updateDevice(Address, QJsonObject { { "device_type_code", deviceType } });
    // The following tests need the device as it was identified first.
    const auto restore = qScopeGuard([this] {
        // The guard runs on every way out, including a failed check, which returns early. The
        // device object is shared by all tests, so after the simulator has its first data back the
        // device is identified again too.
        m_sim.setDevice(Address, m_pristine);
        QVERIFY(m_device->checkHartDevice(QString(), QString(), false));
    });
    if (answer != QMessageBox::NoButton)
        m_user->answers = { answer };

    button("btnCheck")->click();

    QCOMPARE(m_user->messages.isEmpty(), answer == QMessageBox::NoButton);
    if (!m_user->messages.isEmpty())
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Check device"));
    // The buttons were switched off above, so with the expected type the identification must turn
    // them on, and with a refused one it must leave them off.
    for (const char *name : { "btnReadCfgFromDevice", "btnReadCurrentGrdValues", "btnStartGraduation",
                              "btnSaveMinByPV", "btnSaveMaxByPV", "btnSetFixedCurrent", "btnResetFixedCurrent",
                              "btnStartAdjust", "btnStartURRAdjust", "btnEiSRangeCorrection",
                              "btnStartSensorParam", "btnSaveManufacturerSettings",
                              "btnRestoreManufacturerSettings" })
        QVERIFY2(button(name)->isEnabled() == enabled, name);
    // Even after a successful identification there is nothing to write until a configuration has
    // been read.
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    // The identification started from a clean editor.
    QVERIFY(!m_editor->m_hasReadedConfig);
    QCOMPARE(page("stackedWidgetAdjust"), 0);
}

// ---------------------------------------------------------------- fields

void tst_Quell7Widget::showFields_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("resistor");
    QTest::addColumn<QString>("sensorUnit");
    QTest::addColumn<QString>("protection");
    QTest::addColumn<QString>("thresholdUnit");

    // The columns after the values are the texts expected in the thermometer list, the sensor unit
    // labels, the protection label and the suffix of the pH threshold.
    QTest::newRow("P, pH sensor") << QVariantMap { { "ts_type", 0 }, { "sensor_unit_code", 59 } }
                                  << "P (W=1,385)" << "pH" << "" << "";
    QTest::newRow("Pt, mV sensor, write-protected")
            << QVariantMap { { "ts_type", 1 }, { "sensor_unit_code", 36 }, { "write_protection", 1 } }
            << "Pt (W=1,391)" << "mV" << "write protection is enabled" << "";
    QTest::newRow("nothing read yet") << QVariantMap() << "" << "?" << "" << "";
    QTest::newRow("the range unit read") << QVariantMap { { "range_unit_code", 36 } } << "" << "?" << "" << " mV";
    // Both units are known here and differ: the primary variable's 59 wins over the range's 36, so
    // the suffix is " pH". With 36 alone, in the row above, it is " mV".
    QTest::newRow("the PV unit read") << QVariantMap { { "PV_unit_code", 59 }, { "range_unit_code", 36 } } << ""
                                      << "?" << "" << " pH";
}

// Filling marks nothing and never warns; keys the device never sent stay
// absent from its parameters. The big signal threshold of the pH channel
// is in the unit of the primary variable, or of its range, if the device
// gave one.
void tst_Quell7Widget::showFields()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, resistor);
    QFETCH(QString, sensorUnit);
    QFETCH(QString, protection);
    QFETCH(QString, thresholdUnit);

    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_device->setDeviceInfo(it.key(), it.value());
    // Chosen by a user, this value raises the diagnostics warning. Filled in from the device it
    // must not, which the check for no messages below proves.
    m_device->setDeviceInfo(QStringLiteral("electrode_diag"), 1);
    // 101.5 is exact as a float and as a double, so the comparison of the field's value below
    // needs no tolerance.
    m_device->setDeviceInfo(QStringLiteral("steepness"), 101.5f);
    m_editor->showDeviceInfoInFields();

    QCOMPARE(widget<QComboBox>("cmbResistorType")->currentText(), resistor);
    for (const char *name : { "lbSensorUnit1", "lbSensorUnit2", "lbSensorUnit3" })
        QCOMPARE(widget<QLabel>(name)->text(), sensorUnit);
    QCOMPARE(widget<QLabel>("lbWriteProtection")->text(), protection);
    QCOMPARE(widget<QComboBox>("cmbElectrodeDiag")->currentIndex(), 1);
    QCOMPARE(widget<QDoubleSpinBox>("dspnGrdS")->value(), 101.5);
    QCOMPARE(widget<QDoubleSpinBox>("dspnBigSignalThreshold_pH")->suffix(), thresholdUnit);
    QVERIFY(m_user->messages.isEmpty());
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    // Looking up a unit or a flag for display must not create the parameter. A key is present
    // afterwards exactly when the row had put it there.
    for (const char *key : { "sensor_unit_code", "write_protection", "PV_unit_code", "range_unit_code" })
        QCOMPARE(m_device->hasDeviceInfoParam(QLatin1String(key)), values.contains(QLatin1String(key)));
}

void tst_Quell7Widget::measuringMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("phiPage");
    QTest::addColumn<int>("unitCode");
    QTest::addColumn<QString>("unit");

    QTest::newRow("pH-meter") << 0 << 0 << 59 << "pH";
    QTest::newRow("pH-meter with VCW") << 1 << 0 << 59 << "pH";
    QTest::newRow("OVP-meter") << 2 << 1 << 36 << "mV";
    QTest::newRow("EMF-meter") << 3 << 1 << 36 << "mV";
}

// The mode chooses the pHi field and the range unit; a device that never
// reported its range keeps no unit of the editor's making.
void tst_Quell7Widget::measuringMode()
{
    QFETCH(int, mode);
    QFETCH(int, phiPage);
    QFETCH(int, unitCode);
    QFETCH(QString, unit);

    auto *modes = widget<QComboBox>("cmbInputMode");
    // Setting a list to the index it already has sends no change signal, so another mode is chosen
    // first. Mode 0 is reached from 3 and the others from 0.
    modes->setCurrentIndex(mode == 0 ? 3 : 0);
    modes->setCurrentIndex(mode);
    QCOMPARE(page("stackedWidgetPH"), phiPage);
    // Without a range read from the device the mode has no unit to change: the parameter stays
    // absent and the label keeps its question mark.
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("range_unit_code")));
    QCOMPARE(widget<QLabel>("lbUnitMinRange")->text(), QStringLiteral("?"));

    // The same steps are repeated with a configuration present. Now the mode sets the range unit,
    // 59 for the two pH modes and 36 for the two millivolt modes, and the labels and the threshold
    // suffix follow it.
    configure();
    modes->setCurrentIndex(mode == 0 ? 3 : 0);
    modes->setCurrentIndex(mode);
    QCOMPARE(page("stackedWidgetPH"), phiPage);
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("range_unit_code")).toInt(), unitCode);
    QCOMPARE(widget<QLabel>("lbUnitMinRange")->text(), unit);
    QCOMPARE(widget<QLabel>("lbUnitMaxRange")->text(), unit);
    QCOMPARE(widget<QDoubleSpinBox>("dspnBigSignalThreshold_pH")->suffix(), QLatin1Char(' ') + unit);
    QVERIFY(m_editor->m_writeParameters.contains(QStringLiteral("input_units")));
}

void tst_Quell7Widget::electrodeDiagnostics_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("marked");

    QTest::newRow("on, confirmed") << 0 << QList<int> { 1 } << QMessageBox::Yes << 1 << true;
    QTest::newRow("on, cancelled") << 0 << QList<int> { 1 } << QMessageBox::Cancel << 0 << false;
    // Traced: the device has 1 and the field goes to 0, which marks it. Choosing 1 asks, and
    // Cancel takes the field back to 0, the state before that choice, not to the device's 1. The
    // mark therefore stays.
    QTest::newRow("back on, cancelled, the device's on") << 1 << QList<int> { 0, 1 } << QMessageBox::Cancel << 0
                                                         << true;
    QTest::newRow("off asks nothing") << 1 << QList<int> { 0 } << QMessageBox::NoButton << 0 << true;
}

// Turning the test of the auxiliary electrode on is confirmed or cancelled;
// Cancel leaves the field as it was before the choice.
void tst_Quell7Widget::electrodeDiagnostics()
{
    QFETCH(int, stored);
    QFETCH(QList<int>, choices);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, shown);
    QFETCH(bool, marked);

    configure();
    m_device->setDeviceInfo(QStringLiteral("electrode_diag"), stored);
    // Showing the stored value comes before the answers are queued, and the check after it makes
    // sure the filling itself asked nothing.
    m_editor->showDeviceInfoInFields();
    QVERIFY(m_user->messages.isEmpty());
    m_user->answers = { answer };

    for (const int choice : std::as_const(choices))
        widget<QComboBox>("cmbElectrodeDiag")->setCurrentIndex(choice);

    QCOMPARE(m_user->messages.size(), answer == QMessageBox::NoButton ? 0 : 1);
    if (!m_user->messages.isEmpty()) {
        const FakeUserDialogs::Message box = m_user->messages.first();
        QCOMPARE(box.title, QStringLiteral("Electrode diagnostics"));
        QVERIFY(box.text.startsWith(QLatin1String("It is forbidden to turn on the test")));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::Cancel);
        // Closing the box with Esc counts as Cancel, so the test of the electrode is turned on by
        // nothing but an explicit Yes.
        QCOMPARE(box.escapeButton, QMessageBox::Cancel);
    }
    QCOMPARE(widget<QComboBox>("cmbElectrodeDiag")->currentIndex(), shown);
    QCOMPARE(m_editor->m_writeParameters.contains(QStringLiteral("electrode_diag")), marked);
    // Blue text marks a value that is not yet written. A cancelled first choice must restore black
    // and keep the write button off, as if the field had not been touched.
    QCOMPARE(widget<QComboBox>("cmbElectrodeDiag")->palette().color(QPalette::Text),
             QColor(marked ? Qt::blue : Qt::black));
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), marked);
}

// --------------------------------------------------------- read and write

void tst_Quell7Widget::readConfiguration_data()
{
    QTest::addColumn<int>("failing");

    QTest::newRow("all answer") << 0;
    QTest::newRow("150 fails") << 150;
    QTest::newRow("140 fails") << 140;
}

// The indication range (140) is read with the electrode's configuration
// and counts with it: seven steps, six when one read fails.
void tst_Quell7Widget::readConfiguration()
{
    QFETCH(int, failing);

    // One command is refused by the device, and the rest answer normally.
    if (failing)
        m_sim.injectFault(Address, QJsonObject { { "command", failing }, { "response_code", 6 } });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    QSignalSpy finished(m_editor.get(), &DeviceWidget::show_final_message);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);

    button("btnReadCfgFromDevice")->click();

    // The order is the same in every row: a failed read does not stop the ones after it, so the
    // fields of the other commands are filled all the same.
    QCOMPARE(commands(), (QList<int> { 130, 140, 134, 150, 152, 14, 15 }));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(0).toString(), QStringLiteral("Read device configuration"));
    QCOMPARE(started.first().at(1).toInt(), 7);
    QCOMPARE(finished.count(), 1);
    // The final message carries the number of steps that succeeded, 7 or 6. With one of them
    // missing the configuration does not count as read.
    QCOMPARE(finished.first().at(0).toInt(), failing ? 6 : 7);
    QCOMPARE(completed(), failing == 0);
    QCOMPARE(m_editor->m_hasReadedConfig, failing == 0);
    if (!failing)
        QCOMPARE(changed.count(), 1);

    // A failed read leaves just its own fields empty: 140 holds the indication limits, and 150 the
    // graduation values with the point fields that appear with them.
    QCOMPARE(widget<QDoubleSpinBox>("dspnMaxIndication")->value(), failing == 140 ? 0.0 : 14.0);
    QCOMPARE(widget<QLineEdit>("txtCurrentGrdType")->text(), failing == 150 ? QString() : QStringLiteral("2-point"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnCurrentPH_1")->value(), failing == 150 ? 0.0 : 4.01);
    QCOMPARE(widget<QDoubleSpinBox>("dspnCurrentPH_2")->isHidden(), failing == 150);
    QCOMPARE(widget<QLabel>("lbEiRange")->text(), QStringLiteral("[ -100 : 100]"));
    QCOMPARE(widget<QLabel>("lbSRange")->text(), QStringLiteral("[ 80 : 120]"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnGrdS")->value(), failing == 130 ? 100.0 : 98.5);
    QCOMPARE(widget<QComboBox>("cmbCompensationMode")->currentIndex(), 1);
    QCOMPARE(widget<QLabel>("lbSensorRangeMax")->text(), QStringLiteral("14"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnRangeMax")->value(), 14.0);
    QCOMPARE(widget<QDoubleSpinBox>("dspnBigSignalThreshold_pH")->suffix(), QStringLiteral(" pH"));
    // The device's diagnostics on is shown without the warning.
    QCOMPARE(widget<QComboBox>("cmbElectrodeDiag")->currentIndex(), failing == 130 ? 0 : 1);
    QCOMPARE(m_user->messages.size(), failing ? 1 : 0);

    // An edit opens the write only after a complete read. After a partial one the button stays
    // off, since a command could otherwise carry fields whose values were never received.
    widget<QDoubleSpinBox>("dspnEi")->setValue(-20);
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), failing == 0);
}

void tst_Quell7Widget::writeOrder_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("steps");

    // The mode goes with 131, the diagnostics with 133 and the range with 35. Reading 14 and 15
    // again counts as a single step, so the total is 3 + 1 = 4.
    const QVariantMap newMode { { "cmbInputMode", 2 }, { "cmbElectrodeDiag", 1 }, { "dspnRangeMax", 12.0 } };
    QTest::newRow("mode, diagnostics and range: the sensor and range read again")
            << newMode << QList<int>() << QList<int> { 131, 133, 35, 14, 15 } << 4;
    // 14 fails, and 15 is asked all the same. The sent commands do not differ from the first row,
    // but the write does not count as complete.
    QTest::newRow("the sensor not read again")
            << newMode << QList<int> { 14 } << QList<int> { 131, 133, 35, 14, 15 } << 4;
    QTest::newRow("neither read again")
            << newMode << QList<int> { 14, 15 } << QList<int> { 131, 133, 35, 14, 15 } << 4;
    // Both limits go out in one command, hence one step. No mode was changed, so nothing is read
    // again.
    QTest::newRow("the range alone") << QVariantMap { { "dspnRangeMin", 1.0 }, { "dspnRangeMax", 13.0 } }
                                     << QList<int>() << QList<int> { 35 } << 1;
    QTest::newRow("the filter before the range")
            << QVariantMap { { "spnAvTimeSmallSignal_pH", 7 }, { "dspnRangeMax", 12.0 } } << QList<int>()
            << QList<int> { 132, 35 } << 2;
    QTest::newRow("thermometer and indication")
            << QVariantMap { { "cmbResistorType", 1 }, { "dspnMaxIndication", 12.5 } } << QList<int>()
            << QList<int> { 136, 141 } << 2;
}

// The commands of the changed fields, the range last; a new measuring mode
// has the sensor and range read again, and the write is complete only when
// both reads are.
void tst_Quell7Widget::writeOrder()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QList<int>, failing);
    QFETCH(QList<int>, sent);
    QFETCH(int, steps);

    configure();
    for (int command : failing)
        m_sim.injectFault(Address, QJsonObject { { "command", command }, { "response_code", 6 } });
    // The diagnostics warning, when it comes, and the write question.
    m_user->answers = { QMessageBox::Yes, QMessageBox::Yes };
    // QVariantMap iterates by key, so the diagnostics list is set before the mode list and its
    // warning takes the first of the two answers. The order of the edits therefore differs from
    // that of the commands, which the editor decides.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        setField(widget<QWidget>(it.key().toLatin1().constData()), it.value());
    QVERIFY(button("btnWriteCfgInDevice")->isEnabled());
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);

    button("btnWriteCfgInDevice")->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(1).toInt(), steps);
    // The outcome depends on the failing reads alone; the writes themselves went through.
    QVERIFY2(completed() == failing.isEmpty(), qPrintable(finalText()));
    // The marks go even when a later read failed, because the values are in the device by then.
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    if (sent.contains(131)) {
        // A millivolt mode sends no pHi; the range carries the mode's unit.
        QCOMPARE(lastData(131), QByteArray::fromHex("02") + floatBytes(-25) + floatBytes(98.5f) + floatBytes(0));
        QCOMPARE(lastData(35).left(1), QByteArray::fromHex("24"));
    }
}

void tst_Quell7Widget::slopeBeyondRange_data()
{
    QTest::addColumn<float>("slope");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("toolTip");

    // The field takes 80 to 120. For 125 it shows the nearer limit, 120,00, and for 50.5 it shows
    // 80,00. The tool tip gives the device's own number without padding zeros.
    QTest::newRow("above the field") << 125.0f << "120,00"
                                     << "The device holds 125, outside the range of this field: 80,00 to 120,00.";
    QTest::newRow("below the field") << 50.5f << "80,00"
                                     << "The device holds 50,5, outside the range of this field: 80,00 to 120,00.";
    QTest::newRow("within the field") << 98.5f << "98,50" << "";
}

// The analyser keeps a slope the S field does not take: the field shows its
// nearest limit, marked, with the device's value in its tool tip, and a
// write of the electrode parameters carries the device's slope until the
// user sets one; the next read in range takes the mark away.
void tst_Quell7Widget::slopeBeyondRange()
{
    QFETCH(float, slope);
    QFETCH(QString, shown);
    QFETCH(QString, toolTip);

    const QByteArray electrode = electrodeReply(slope);
    // The prepared data replaces the answer of one 130 only. The read at the end of the test gets
    // the simulator's own slope, 98.5.
    m_sim.injectFault(Address, QJsonObject { { "command", 130 }, { "data", QLatin1String(electrode.toHex()) } });
    button("btnReadCfgFromDevice")->click();
    QVERIFY2(completed(), qPrintable(finalText()));
    auto *field = widget<QDoubleSpinBox>("dspnS");
    const QColor shownColour = toolTip.isEmpty() ? Qt::black : Qt::red;
    QCOMPARE(field->text(), shown);
    QCOMPARE(field->palette().color(QPalette::Text), shownColour);
    QCOMPARE(field->toolTip(), toolTip);
    // A value brought to the limit by the field is no edit, so the red mark must not open the
    // write.
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());

    // Ei goes with S in one command.
    widget<QDoubleSpinBox>("dspnEi")->setValue(-30);
    m_user->answers = { QMessageBox::Yes };
    // The recorded requests of the read are dropped, so that the list below starts with the write.
    m_sim.clearRequests();
    button("btnWriteCfgInDevice")->click();
    // Command 131 carries the mode byte as well, so the sensor and the range are read again
    // although only Ei was changed.
    QCOMPARE(commands(), (QList<int> { 131, 14, 15 }));
    // S must go out as the device holds it, for instance 125 and not the 120 on display. Sending
    // the displayed value would alter the slope without the user having touched it.
    QCOMPARE(lastData(131), QByteArray::fromHex("00") + floatBytes(-30) + floatBytes(slope) + floatBytes(7));
    QCOMPARE(field->text(), shown);
    QCOMPARE(field->palette().color(QPalette::Text), shownColour);

    // From here the field's value is the user's: blue replaces red, the tool tip about the
    // device's value goes, and the next write carries 110.
    field->setValue(110);
    QCOMPARE(field->palette().color(QPalette::Text), QColor(Qt::blue));
    QVERIFY(field->toolTip().isEmpty());
    m_user->answers = { QMessageBox::Yes };
    button("btnWriteCfgInDevice")->click();
    QCOMPARE(lastData(131), QByteArray::fromHex("00") + floatBytes(-30) + floatBytes(110) + floatBytes(7));

    // An answer within the limits takes the place of everything shown before, and the field is
    // black without a tool tip again.
    button("btnReadCfgFromDevice")->click();
    QCOMPARE(field->text(), QStringLiteral("98,50"));
    QCOMPARE(field->palette().color(QPalette::Text), QColor(Qt::black));
    QVERIFY(field->toolTip().isEmpty());
}

void tst_Quell7Widget::typedSlopeLimit_data()
{
    QTest::addColumn<QString>("typed"); // empty: the user passes through
    QTest::addColumn<bool>("paste");
    QTest::addColumn<EditEnd>("end");
    QTest::addColumn<float>("written");

    // The rows differ in how the edit ends, by a key, by the click on the write button or without
    // the focus moving, because the field must have taken the text before the write collects its
    // values.
    QTest::newRow("typed, Tab") << "120" << false << EditEnd::Tab << 120.0f;
    QTest::newRow("typed, Return") << "120" << false << EditEnd::Return << 120.0f;
    QTest::newRow("typed, Write clicked") << "120" << false << EditEnd::Click << 120.0f;
    QTest::newRow("pasted, Write clicked without focus") << "120,00" << true << EditEnd::ClickWithoutFocus
                                                         << 120.0f;
    // Nothing is typed, so the device's 125 must be what is sent.
    QTest::newRow("passed through") << "" << false << EditEnd::Tab << 125.0f;
}

// The S field stands for the device's 125 % as 120,00: the user's 120 typed
// or pasted over it is a change like any other, which opens the write and
// is written; passing through the field changes nothing, and a write of
// another change carries the device's slope.
void tst_Quell7Widget::typedSlopeLimit()
{
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(EditEnd, end);
    QFETCH(float, written);

    // The configuration is the usual one apart from the slope, which lies above the field's 120,
    // so the field starts out marked red.
    QVariantMap values = configuration();
    values.insert("steepness", 125.0f);
    assumeConfiguration(values);
    // Key presses and focus changes need an active window, so the test stops here if there is
    // none.
    QVERIFY(showEditorActive());
    auto *slope = widget<QDoubleSpinBox>("dspnS");
    auto *write = button("btnWriteCfgInDevice");
    QCOMPARE(slope->palette().color(QPalette::Text), QColor(Qt::red));
    m_user->answers = { QMessageBox::Yes };
    m_sim.clearRequests();

    editAndClick(slope, typed, paste, end, write);

    // Passing through has changed nothing and the write button is still off. A change of Ei is
    // needed to open it, and this write shows which slope goes along.
    if (typed.isEmpty()) {
        QVERIFY(commands().isEmpty());
        QVERIFY(!write->isEnabled());
        QCOMPARE(slope->palette().color(QPalette::Text), QColor(Qt::red));
        widget<QDoubleSpinBox>("dspnEi")->setValue(-25.5);
        write->click();
    }
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(commands(), (QList<int> { 131, 14, 15 }));
    // S lies behind the mode byte and the four bytes of Ei, at offset 5.
    QCOMPARE(lastData(131).mid(5, 4), floatBytes(written));
    QCOMPARE(slope->text(), QStringLiteral("120,00"));
    // After a write of the user's 120 field and device agree and the mark is gone. With the device
    // still at 125 the text is the same and the red stays.
    QCOMPARE(slope->palette().color(QPalette::Text), QColor(typed.isEmpty() ? Qt::red : Qt::black));
}

void tst_Quell7Widget::editTakenBack_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("undo");
    QTest::addColumn<QByteArray>("written"); // the electrode parameters; empty: the field is not written

    QTest::newRow("S beyond the field, typed over and undone") << QByteArray("dspnS") << "120" << true
                                                               << QByteArray();
    // The text typed equals the one on display, yet it counts as an edit: 120 is written in place
    // of the device's 125.
    QTest::newRow("S beyond the field, its own text typed again") << QByteArray("dspnS") << "120,00" << false
                                                                  << electrodeWrite(-25, 120);
    QTest::newRow("S beyond the field, another value") << QByteArray("dspnS") << "110" << false
                                                       << electrodeWrite(-25, 110);
    QTest::newRow("Ei, typed over and undone") << QByteArray("dspnEi") << "-30" << true << QByteArray();
    // Here only Ei is the user's. S travels in the same command and keeps the device's 125.
    QTest::newRow("Ei, another value") << QByteArray("dspnEi") << "-30" << false << electrodeWrite(-30, 125);
    QTest::newRow("averaging time, typed over and undone")
            << QByteArray("spnAvTimeSmallSignal_pH") << "7" << true << QByteArray();
    QTest::newRow("tag, typed over and undone") << QByteArray("txtTag") << "PH-302" << true << QByteArray();
}

// The analyser holds S = 125 %, which the S field shows as 120,00, marked.
// A field whose text the user types over and takes back with undo is as the
// read left it: its mark is back and a write leaves it out. A text typed is
// the user's and is written, even the one the read showed.
void tst_Quell7Widget::editTakenBack()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, typed);
    QFETCH(bool, undo);
    QFETCH(QByteArray, written);

    m_sim.injectFault(Address,
                      QJsonObject { { "command", 130 }, { "data", QLatin1String(electrodeReply(125).toHex()) } });
    button("btnReadCfgFromDevice")->click();
    QVERIFY2(completed(), qPrintable(finalText()));
    auto *field = widget<QWidget>(name.constData());
    // The field may lie on a page at the back, where it could not take the focus.
    showTabOf(widget<QTabWidget>("tabMainWidget"), field);
    QVERIFY(showEditorActive());
    // Colour and tool tip are kept as the read left them, to compare with after the undo: red for
    // the slope beyond its limits, black for the others.
    const QColor readColour = field->palette().color(QPalette::Text);
    QCOMPARE(readColour, QColor(name == "dspnS" ? Qt::red : Qt::black));
    const QString readToolTip = field->toolTip();
    QVERIFY(!m_editor->hasUnwrittenChanges());

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // Everything in the field is selected first, so the typed text replaces the old one and is not
    // added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);
    if (undo)
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // Leaving the field ends the edit; the state is judged after that and not in the middle of
    // typing.
    QTest::keyClick(field, Qt::Key_Tab);

    const bool changed = !written.isEmpty();
    QCOMPARE(field->palette().color(QPalette::Text), changed ? QColor(Qt::blue) : readColour);
    if (!changed)
        QCOMPARE(field->toolTip(), readToolTip);
    QCOMPARE(m_editor->hasUnwrittenChanges(), changed);

    // A change of the indication range (141) opens the write.
    widget<QDoubleSpinBox>("dspnMaxIndication")->setValue(12.5);
    m_user->answers = { QMessageBox::Yes };
    m_sim.clearRequests();
    button("btnWriteCfgInDevice")->click();
    QVERIFY2(completed(), qPrintable(finalText()));
    // Without a change to the tested field just 141 goes out. With one, 131 goes first and the
    // sensor and range are read again at the end.
    QCOMPARE(commands(), (changed ? QList<int> { 131, 141, 14, 15 } : QList<int> { 141 }));
    if (changed)
        QCOMPARE(lastData(131), written);
}

void tst_Quell7Widget::listWithoutChoice_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("label");

    QTest::newRow("measuring mode") << QByteArray("cmbInputMode") << QString::fromUtf8("Режим измерения");
    QTest::newRow("electrode diagnostics") << QByteArray("cmbElectrodeDiag")
                                           << QString::fromUtf8("Диагностика электрода срав");
    QTest::newRow("temperature measuring mode") << QByteArray("cmbCompensationMode")
                                                << QString::fromUtf8("Режим измерения температуры");
    QTest::newRow("thermometer type") << QByteArray("cmbResistorType") << QString::fromUtf8("Тип НСХ термометра");
}

// A list showing no choice refuses the write, naming the list as the form
// does rather than by its parameter.
void tst_Quell7Widget::listWithoutChoice()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, label);

    configure();
    // An index of -1 leaves the list with no choice, so there is no value for its parameter that
    // could be sent.
    setField(widget<QWidget>(list.constData()), -1);

    checkWriteRefusedWithoutChoice(label);
}

void tst_Quell7Widget::pollingHoldsWriting_data()
{
    QTest::addColumn<bool>("changedBefore");
    QTest::addColumn<bool>("changedDuring");

    QTest::newRow("changed before") << true << false;
    QTest::newRow("changed while polled") << false << true;
    QTest::newRow("nothing changed") << false << false;
}

// While the device is polled nothing is written, the write button's tool
// tip says why, and the metrology tab is held; after the stop the write
// button follows the fields, with its own tool tip.
void tst_Quell7Widget::pollingHoldsWriting()
{
    QFETCH(bool, changedBefore);
    QFETCH(bool, changedDuring);

    configure();
    if (changedBefore)
        widget<QDoubleSpinBox>("dspnEi")->setValue(-20);
    // The spy is made after the configuration and the first edit, so it counts only what starting,
    // editing and stopping cause.
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);

    const QString ownToolTip = button("btnWriteCfgInDevice")->toolTip();

    // The argument false stands for polling that has begun, true for polling that has ended.
    m_editor->onStartPeriod(false);
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());
    QCOMPARE(button("btnWriteCfgInDevice")->toolTip(), pollingHoldsWriteHint());
    QVERIFY(!widget<QWidget>("tabAdjust")->isEnabled());
    // Reading stays possible while the device is polled, and so does taking the range limit from
    // the primary variable; it is the write button and the metrology tab that are held.
    QVERIFY(button("btnReadCfgFromDevice")->isEnabled());
    QVERIFY(button("btnSaveMinByPV")->isEnabled());
    if (changedDuring)
        widget<QSpinBox>("spnAvTimeBigSignal_T")->setValue(3);
    // Turning a page while polling must not bring the write button back, whatever has been edited.
    widget<QTabWidget>("tabWidget")->setCurrentIndex(1);
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());

    m_editor->onStartPeriod(true);
    QVERIFY(widget<QWidget>("tabAdjust")->isEnabled());
    // An edit made during polling is not lost: it opens the write as soon as the polling ends,
    // just like one made before. Without any edit the button stays off.
    QCOMPARE(button("btnWriteCfgInDevice")->isEnabled(), changedBefore || changedDuring);
    QCOMPARE(button("btnWriteCfgInDevice")->toolTip(), ownToolTip);
    QVERIFY(changed.count() >= 2);
}

// --------------------------------------------------------------- metrology

void tst_Quell7Widget::metrologyDispatch_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QString>("box");

    using M = MainDeviceWidget;
    // A row gives the start button, the step, the device's answer to the code, the page that
    // follows, the commands sent and the text of the box. The current trim needs nothing more from
    // the device; the other three read their values after the code.
    QTest::newRow("current trim") << QByteArray("btnStartAdjust") << int(M::Current) << "80 00" << 2
                                  << QList<int> { 170 } << "";
    QTest::newRow("input adjustment") << QByteArray("btnStartURRAdjust") << int(M::Voltage) << "80 00" << 3
                                      << QList<int> { 170, 171 } << "";
    // One byte is enough: an answer of 80 is accepted like 80 00 in the other rows.
    QTest::newRow("Ei and S limits") << QByteArray("btnEiSRangeCorrection") << int(M::Ranges) << "80" << 4
                                     << QList<int> { 170, 152 } << "";
    QTest::newRow("sensor") << QByteArray("btnStartSensorParam") << int(M::Sensor) << "80 00" << 5
                            << QList<int> { 170, 14 } << "";
    // A refused code leaves the code page, 1, open, and the commands that would fetch the step's
    // values are not sent.
    QTest::newRow("refused: 00") << QByteArray("btnStartAdjust") << int(M::Current) << "00" << 1
                                 << QList<int> { 170 } << "Wrong security code (answer=00).";
    QTest::newRow("refused: no answer bytes") << QByteArray("btnEiSRangeCorrection") << int(M::Ranges) << "" << 1
                                              << QList<int> { 170 } << "Wrong security code (answer=).";
}

// The device judges the code; the page of the chosen step follows with
// what it needs from the device.
void tst_Quell7Widget::metrologyDispatch()
{
    QFETCH(QByteArray, start);
    QFETCH(int, mode);
    QFETCH(QString, answer);
    QFETCH(int, pageAfter);
    QFETCH(QList<int>, sent);
    QFETCH(QString, box);

    enterCode(start.constData(), answer.toLatin1().constData());

    QCOMPARE(commands(), sent);
    // The code travels as a float, here the 1234 that enterCode() puts in.
    QCOMPARE(lastData(170), floatBytes(1234));
    QCOMPARE(page("stackedWidgetAdjust"), pageAfter);
    // The step is already chosen before the device judges the code, so it is set after a refusal
    // too.
    QCOMPARE(int(m_editor->m_adjustMode), mode);
    const bool accepted = box.isEmpty();
    // During an accepted step the fixed current buttons outside the metrology page are off, so
    // that they cannot change the loop behind the step's back. A refusal leaves them on.
    QCOMPARE(button("btnSetFixedCurrent")->isEnabled(), !accepted);
    QCOMPARE(button("btnResetFixedCurrent")->isEnabled(), !accepted);
    if (!accepted) {
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
        QCOMPARE(m_user->messages.first().text, box);
        QCOMPARE(m_user->messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
        return;
    }
    QVERIFY(m_user->messages.isEmpty());
    switch (mode) {
    case MainDeviceWidget::Current:
        // Neither end can be trimmed yet: a trim becomes usable once the device has accepted the
        // fixed current for that end, as fixedCurrentButtons() shows.
        QVERIFY(!button("btnAdjust4mA")->isEnabled());
        QVERIFY(!button("btnAdjust20mA")->isEnabled());
        break;
    case MainDeviceWidget::Voltage:
        QCOMPARE(widget<QLabel>("lbAdjustU")->text(), QStringLiteral("mV"));
        QCOMPARE(widget<QLabel>("lbAdjustRc")->text(), QStringLiteral("kOm"));
        QCOMPARE(widget<QLabel>("lbAdjustRt")->text(), QStringLiteral("Om"));
        // The labels show the two adjustment points the device reported with 171, and the fields
        // below are filled with the same numbers.
        QCOMPARE(widget<QLabel>("lbEiPoints")->text(), QStringLiteral("[ 0 : 1000]"));
        QCOMPARE(widget<QLabel>("lbRcPoints")->text(), QStringLiteral("[ 0 : 1000]"));
        QCOMPARE(widget<QLabel>("lbRt")->text(), QStringLiteral("[ 100 ]"));
        QCOMPARE(widget<QDoubleSpinBox>("dspnAdjustU_p2")->value(), 1000.0);
        QCOMPARE(widget<QDoubleSpinBox>("dspnAdjustRt")->value(), 100.0);
        QVERIFY2(completed(), qPrintable(finalText()));
        break;
    case MainDeviceWidget::Ranges:
        // The fields of the page start from the limits read with 152, so an unchanged save would
        // send the same values back.
        QCOMPARE(widget<QDoubleSpinBox>("dspnEiMin")->value(), -100.0);
        QCOMPARE(widget<QDoubleSpinBox>("dspnSMax")->value(), 120.0);
        QVERIFY2(completed(), qPrintable(finalText()));
        break;
    case MainDeviceWidget::Sensor:
        QCOMPARE(widget<QComboBox>("cmbSensorUnits")->currentText(), QStringLiteral("pH"));
        QCOMPARE(widget<QDoubleSpinBox>("dspnSensorMax")->value(), 14.0);
        // The suffix follows the sensor's unit from the answer to 14.
        QCOMPARE(widget<QDoubleSpinBox>("dspnSensorMax")->suffix(), QStringLiteral(" pH"));
        QCOMPARE(widget<QSpinBox>("spnSensorNumberM")->value(), 5120);
        break;
    }
}

void tst_Quell7Widget::completion_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("complete");
    QTest::addColumn<QString>("answer");
    // The release of the loop is answered too late.
    QTest::addColumn<bool>("releaseLate");
    QTest::addColumn<QList<int>>("sent");
    // %1: the device's full name.
    QTest::addColumn<QString>("box");

    // To finish a step the editor sends 170 with a zero code. The answers 00 00 and no data at all
    // confirm it; 01 does not, and the step stays open.
    QTest::newRow("current trim releases the loop") << QByteArray("btnStartAdjust")
                                                    << QByteArray("btnCompleteAdjustCurrent") << "00 00" << false
                                                    << QList<int> { 170, 40 } << "";
    QTest::newRow("input adjustment") << QByteArray("btnStartURRAdjust") << QByteArray("btnCompleteAdjustURR")
                                      << "00 00" << false << QList<int> { 170 } << "";
    QTest::newRow("Ei and S limits, empty answer") << QByteArray("btnEiSRangeCorrection")
                                                   << QByteArray("btnCompleteEiSRange") << "" << false
                                                   << QList<int> { 170 } << "";
    QTest::newRow("not confirmed: the step stays") << QByteArray("btnStartAdjust")
                                                   << QByteArray("btnCompleteAdjustCurrent") << "01" << false
                                                   << QList<int> { 170 } << "Unknown answer code (01).";
    // Here the device confirms the code, but the release of the loop is not answered in time. The
    // step stays, so that the user can repeat it and let the loop go.
    QTest::newRow("the release not answered in time: the step stays")
            << QByteArray("btnStartAdjust") << QByteArray("btnCompleteAdjustCurrent") << "00 00" << true
            << QList<int> { 170, 40 }
            << "The loop current of the device %1 is still fixed at 4,000 mA.\n"
               "Releasing it failed: Response timeout (370ms)\n"
               "Repeat the step to release the loop.";
}

void tst_Quell7Widget::completion()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, complete);
    QFETCH(QString, answer);
    QFETCH(bool, releaseLate);
    QFETCH(QList<int>, sent);
    QFETCH(QString, box);

    enterCode(start.constData(), "80 00");
    // The page and the step are noted, because an unconfirmed completion must leave both as they
    // are.
    const int stepPage = page("stackedWidgetAdjust");
    const int mode = int(m_editor->m_adjustMode);
    // The trim holds the loop fixed, which its completion lets go.
    if (mode == MainDeviceWidget::Current)
        button("btnSet4mA")->click();
    // The commands that opened the step are dropped, and the list below holds only those of the
    // completion.
    m_sim.clearRequests();
    // This sets the answer to the next 170, the one that ends the step; the code at the start had
    // its own answer.
    m_sim.injectFault(Address, QJsonObject { { "command", 170 }, { "data", answer } });
    if (releaseLate)
        m_sim.injectFault(Address, QJsonObject { { "command", 40 }, { "reply_delay_ms", LateReplyMs } });

    button(complete.constData())->click();

    QCOMPARE(commands(), sent);
    // Four zero bytes are the float 0. For 170 they end the step, and for 40 they release the
    // fixed current.
    QCOMPARE(lastData(170), QByteArray(4, '\0'));
    if (sent.contains(40))
        QCOMPARE(lastData(40), QByteArray(4, '\0'));
    const bool confirmed = box.isEmpty();
    QCOMPARE(page("stackedWidgetAdjust"), confirmed ? 0 : stepPage);
    QCOMPARE(int(m_editor->m_adjustMode), confirmed ? int(MainDeviceWidget::NoAdjust) : mode);
    QCOMPARE(button("btnSetFixedCurrent")->isEnabled(), confirmed);
    QCOMPARE(button("btnResetFixedCurrent")->isEnabled(), confirmed);
    QCOMPARE(m_user->messages.size(), confirmed ? 0 : 1);
    // A box text with %1 is completed with the name of the device at run time; the other texts are
    // compared as they stand.
    if (!confirmed)
        QCOMPARE(m_user->messages.first().text, box.contains("%1") ? box.arg(m_device->fullName()) : box);
}

// Cancel leaves the code page with the step chosen: a write then asks the
// metrology question and ends the step first.
void tst_Quell7Widget::cancelKeepsMode()
{
    configure();
    // The step is chosen by the click on its button, before any code is entered, and this is what
    // Cancel leaves behind.
    button("btnEiSRangeCorrection")->click();
    button("btnCancelAdjust")->click();
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Ranges));

    widget<QDoubleSpinBox>("dspnEi")->setValue(-20);
    m_user->answers = { QMessageBox::Yes };
    button("btnWriteCfgInDevice")->click();

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().text,
             QStringLiteral("You are in metrology mode and really want to record changes to the settings in the "
                            "device?"));
    // 170 goes out first and ends the step; only then follow the electrode parameters and the
    // reads that belong to them. The one Yes covers all of it.
    QCOMPARE(commands(), (QList<int> { 170, 131, 14, 15 }));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
}

void tst_Quell7Widget::fixedCurrentButtons_data()
{
    QTest::addColumn<bool>("twenty");
    QTest::addColumn<bool>("written");
    // Not written: the answer comes too late, rather than a refusal.
    QTest::addColumn<bool>("late");

    // The columns are the end of the range, whether the device takes the current, and whether its
    // answer comes too late.
    QTest::newRow("4 mA written") << false << true << false;
    QTest::newRow("4 mA refused") << false << false << false;
    QTest::newRow("20 mA written") << true << true << false;
    QTest::newRow("20 mA refused") << true << false << false;
    QTest::newRow("4 mA not answered in time") << false << false << true;
}

// The other end's current is fixed first; the button then tried decides
// which trim is usable only when the device took the current. The field
// shows the current the device reports. An answer that comes too late
// leaves the loop maybe fixed at the current sent: the box names the
// device, that current and the way on, with the reason.
void tst_Quell7Widget::fixedCurrentButtons()
{
    QFETCH(bool, twenty);
    QFETCH(bool, written);
    QFETCH(bool, late);

    enterCode("btnStartAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 2);
    const char *set = twenty ? "btnSet20mA" : "btnSet4mA";
    const char *other = twenty ? "btnSet4mA" : "btnSet20mA";
    auto *field = widget<QDoubleSpinBox>(twenty ? "dspn20mA" : "dspn4mA");
    QPushButton *adjust = button(twenty ? "btnAdjust20mA" : "btnAdjust4mA");
    QPushButton *otherAdjust = button(twenty ? "btnAdjust4mA" : "btnAdjust20mA");
    // This gives the test a starting state in which the other end's trim is usable and this one's
    // is not, so that a failure can be seen to change neither.
    button(other)->click();
    QVERIFY(otherAdjust->isEnabled());
    QVERIFY(!adjust->isEnabled());
    m_sim.clearRequests();

    // The values differ a little from the 20 and 4 mA that are sent, so the field shows whether it
    // takes the device's answer or just repeats the request.
    const float reported = twenty ? 20.01f : 4.002f;
    if (written)
        m_sim.injectFault(Address, QJsonObject { { "command", 40 },
                                                 { "data", QLatin1String(floatBytes(reported).toHex()) } });
    else if (late)
        m_sim.injectFault(Address, QJsonObject { { "command", 40 }, { "reply_delay_ms", LateReplyMs } });
    else
        m_sim.injectFault(Address, QJsonObject { { "command", 40 }, { "response_code", 11 } });
    button(set)->click();

    QCOMPARE(commands(), QList<int> { 40 });
    QCOMPARE(lastData(40), floatBytes(twenty ? 20.0f : 4.0f));
    QCOMPARE(completed(), written);
    // 4.002 as a float is not exactly 4.002, so the expected value is rounded to the field's three
    // decimals first. Without an accepted current the field stays at zero.
    QCOMPARE(field->value(), written ? double(QString::number(reported, 'f', 3).toDouble()) : 0.0);
    QCOMPARE(adjust->isEnabled(), written);
    // The two trims exclude each other: a current that was taken turns the other end's trim off,
    // and a failed attempt leaves it usable.
    QCOMPARE(otherAdjust->isEnabled(), !written);
    if (late) {
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Fixed current setting"));
        QCOMPARE(m_user->messages.first().text,
                 QStringLiteral("The loop current of the device %1 may be fixed at 4,000 mA.\n"
                                "The device did not confirm it: Response timeout (370ms)\n"
                                "Repeat the step, or press Finish to release the loop.")
                         .arg(m_device->fullName()));
    }
}

// Typing a fixed current marks the field, never the configuration; Set
// shows the current the device took and clears the mark; the exit button
// ends the fixed mode.
void tst_Quell7Widget::fixedCurrentField()
{
    configure();
    auto *field = widget<QDoubleSpinBox>("dspnFixedCurrent");
    // The value counts as typed but not sent: blue text and the changed state of the device, while
    // the list of parameters to write stays empty because this field is no part of the
    // configuration.
    field->setValue(12.5);
    QCOMPARE(field->palette().color(QPalette::Text), QColor(Qt::blue));
    QVERIFY(m_device->m_tagState & Device::StateChanged);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QVERIFY(!button("btnWriteCfgInDevice")->isEnabled());

    button("btnSetFixedCurrent")->click();
    QCOMPARE(lastData(40), floatBytes(12.5f));
    // The field now shows what the device took. Value and mark are checked apart, as the number
    // alone would look the same without an answer.
    QCOMPARE(field->value(), 12.5);
    QCOMPARE(field->palette().color(QPalette::Text), QColor(Qt::black));

    button("btnResetFixedCurrent")->click();
    // Leaving the fixed mode is the same command, 40, this time with a current of zero.
    QCOMPARE(commands(), (QList<int> { 40, 40 }));
    QCOMPARE(lastData(40), QByteArray(4, '\0'));
}

void tst_Quell7Widget::eiSRanges_data()
{
    QTest::addColumn<QList<double>>("limits");
    QTest::addColumn<bool>("sent");

    QTest::newRow("in order") << QList<double> { -50, 50, 85, 110 } << true;
    // Equal limits are refused too, so the lower one must be truly smaller. Either pair is enough
    // to stop the command, since all four limits travel together.
    QTest::newRow("Ei limits equal") << QList<double> { 50, 50, 85, 110 } << false;
    QTest::newRow("S limits swapped") << QList<double> { -50, 50, 110, 85 } << false;
}

// The limits are shown as the device keeps them; a lower limit that is not
// below its upper one is never sent.
void tst_Quell7Widget::eiSRanges()
{
    QFETCH(QList<double>, limits);
    QFETCH(bool, sent);

    // 1000 lies just above the 999.99 the field can show. The label, which has no such limit, must
    // still give the device's own number.
    const QByteArray stored = floatBytes(1.5f) + floatBytes(1000.0f) + floatBytes(80) + floatBytes(120);
    m_sim.injectFault(Address, QJsonObject { { "command", 152 }, { "data", QLatin1String(stored.toHex()) } });
    enterCode("btnEiSRangeCorrection", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 4);
    QCOMPARE(widget<QLabel>("lbEiRange")->text(), QStringLiteral("[ 1,5 : 1000]"));
    QCOMPARE(widget<QLabel>("lbSRange")->text(), QStringLiteral("[ 80 : 120]"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnEiMax")->value(), 999.99);

    // The names follow the order of the command's data, and the loop that builds the expected
    // bytes below relies on it.
    const char *names[] = { "dspnEiMin", "dspnEiMax", "dspnSMin", "dspnSMax" };
    for (int i = 0; i < 4; ++i)
        widget<QDoubleSpinBox>(names[i])->setValue(limits.at(i));
    m_sim.clearRequests();
    button("btnSaveEiSRanges")->click();

    if (!sent) {
        QVERIFY(commands().isEmpty());
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Ei and S ranges"));
        // After the refusal the label still shows what the device holds, not the limits typed.
        QCOMPARE(widget<QLabel>("lbEiRange")->text(), QStringLiteral("[ 1,5 : 1000]"));
        return;
    }
    QCOMPARE(commands(), QList<int> { 176 });
    QByteArray data;
    for (const double limit : std::as_const(limits))
        data += floatBytes(float(limit));
    QCOMPARE(lastData(176), data);
    QVERIFY2(completed(), qPrintable(finalText()));
    // Once the device has taken them, the labels show the new limits without another read.
    QCOMPARE(widget<QLabel>("lbEiRange")->text(), QStringLiteral("[ -50 : 50]"));
    QCOMPARE(widget<QLabel>("lbSRange")->text(), QStringLiteral("[ 85 : 110]"));
}

void tst_Quell7Widget::sensorParameters_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("both written") << 0 << QList<int> { 49, 142 };
    // The number goes first, and if the device refuses it the unit and the limits are not sent, so
    // the device does not end up with half of the new data.
    QTest::newRow("49 refused: no 142") << 49 << QList<int> { 49 };
}

// A millivolt sensor shows in millivolts; saving writes the number, then
// the unit and the limits.
void tst_Quell7Widget::sensorParameters()
{
    QFETCH(int, failing);
    QFETCH(QList<int>, sent);

    // The simulator is changed before the step is opened, because the page is filled from what the
    // device answers then.
    m_sim.updateDevice(Address, QJsonObject { { "sensor_unit_code", 36 }, { "sensor_range_max", 1500.0 } });
    enterCode("btnStartSensorParam", "80 00");
    QCOMPARE(widget<QComboBox>("cmbSensorUnits")->currentText(), QStringLiteral("mV"));
    for (const char *name : { "dspnSensorMin", "dspnSensorMax", "dspnSensorRange" })
        QCOMPARE(widget<QDoubleSpinBox>(name)->suffix(), QStringLiteral(" mV"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnSensorMax")->value(), 1500.0);

    widget<QSpinBox>("spnSensorNumberM")->setValue(77);
    widget<QDoubleSpinBox>("dspnSensorMax")->setValue(1200);
    m_sim.clearRequests();
    if (failing)
        m_sim.injectFault(Address, QJsonObject { { "command", failing }, { "response_code", 6 } });
    QSignalSpy finished(m_editor.get(), &DeviceWidget::show_final_message);
    button("btnSaveSensorParam")->click();

    QCOMPARE(commands(), sent);
    // The sensor number takes three bytes, high byte first: 77 is 4d.
    QCOMPARE(lastData(49), QByteArray::fromHex("00004d"));
    // The data is the unit 36 = 0x24, then the upper limit 1200, the lower limit 0 and the minimum
    // range 1. The last two were not edited and go along as they were shown.
    if (!failing)
        QCOMPARE(lastData(142), QByteArray::fromHex("24") + floatBytes(1200) + floatBytes(0) + floatBytes(1));
    QCOMPARE(completed(), !failing);
    // Two steps are announced in both rows, even when the first one fails and the second is never
    // sent.
    QCOMPARE(widget<QProgressBar>("progressBar")->maximum(), 2);
}

void tst_Quell7Widget::manufacturerSettings_data()
{
    addManufacturerSettingRows();
}

void tst_Quell7Widget::manufacturerSettings()
{
    checkManufacturerSetting();
}

void tst_Quell7Widget::keys()
{
    checkAccessCodeKeys(3);
}

// ----------------------------------------------------------- live readings

// The poll thread is joined before the editor's pages go.
void tst_Quell7Widget::destroyedWhileReading()
{
    // The list is declared before the readings start and outlives the editor, which is destroyed
    // below while the poll thread may still hand readings on.
    QList<QVariantMap> readings;
    startReadings(&readings);
    const QVariantMap first = readings.first();
    // The values are keyed by slot, not by variable: slots 0, 1 and 2 hold the answers for the
    // variables 2, 4 and 5.
    QCOMPARE(first.value("slot_0_value").toFloat(), 12.5f);
    QCOMPARE(first.value("slot_0_unit_code").toInt(), 163);
    QCOMPARE(first.value("slot_1_value").toFloat(), -1.2f);
    QCOMPARE(first.value("slot_2_value").toFloat(), 109.9f);
    QVERIFY(!first.contains("slot_3_value") || !first.value("slot_3_value").isValid());
    // The unused fourth slot is not asked for: the request has three bytes, one for each variable
    // in use.
    QCOMPARE(m_sim.requestFrames().first().data, QByteArray::fromHex("020405"));

    // The device outlives the editor, so polling that went on after this would show in the check
    // below.
    m_editor.reset();

    QVERIFY(!m_device->isPolled());
}

void tst_Quell7Widget::leavingStopsReadings_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stops");

    // The way is 0 for the button that completes the step, 1 for another page shown by the window
    // and 2 for the closing program.
    QTest::newRow("complete, confirmed") << 0 << "00 00" << true;
    QTest::newRow("complete, not confirmed") << 0 << "01" << false;
    QTest::newRow("the window shows another page") << 1 << "00 00" << true;
    QTest::newRow("the program closes") << 2 << "00 00" << true;
}

// Leaving the input adjustment by any way ends its readings with the
// shared completion; a completion the device refuses keeps them.
void tst_Quell7Widget::leavingStopsReadings()
{
    QFETCH(int, way);
    QFETCH(QString, answer);
    QFETCH(bool, stops);

    enterCode("btnStartURRAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 3);
    startAdjustReadings();
    // As an undefined voltage leaves it.
    button("btnAdjustU_p1")->setEnabled(false);
    // Any of the ways ends the step with 170, and this is the device's answer to it.
    m_sim.injectFault(Address, QJsonObject { { "command", 170 }, { "data", answer } });

    switch (way) {
    case 0:
        button("btnCompleteAdjustURR")->click();
        break;
    case 1:
        m_editor->leaveMetrology();
        break;
    case 2:
        emit m_editor->closeApplication();
        // The check stands directly behind the signal, without the event loop running in between:
        // when the program closes, the readings must have stopped by the time the signal returns.
        QVERIFY(!m_device->isPolled());
        break;
    }

    auto *toggle = button("btnAdjustMeasurement");
    if (!stops) {
        QCOMPARE(page("stackedWidgetAdjust"), 3);
        QVERIFY(toggle->isChecked());
        QVERIFY(m_device->isPolled());
        // The device has refused, so the step is still open. It is cleared by hand, so that the
        // fixture takes the editor down without a step in progress.
        m_editor->m_adjustMode = MainDeviceWidget::NoAdjust;
        return;
    }
    QVERIFY(!m_device->isPolled());
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("Start measurement"));
    // The button was switched off above. Leaving the step must turn it on again, or the next
    // adjustment would begin with it locked.
    QVERIFY(button("btnAdjustU_p1")->isEnabled());
    // Nothing of a reading reaches the editor after the stop.
    auto *status = widget<QLabel>("lbAdjustU");
    // The label is emptied and waiting events are handled. A reading still in the queue would
    // write its status here again.
    status->clear();
    QCoreApplication::processEvents();
    QVERIFY(status->text().isEmpty());
}

// No live reading can be started or stopped while a device operation of
// the editor or of one of its pages lets the window handle events.
void tst_Quell7Widget::togglesHeldDuringOperation()
{
    QList<bool> enabledAtSteps;
    // The attribute tells whether a button itself was switched off. isEnabled() would also be
    // false when merely a page around it is disabled, and would hide a toggle that nobody held.
    const auto record = [&enabledAtSteps, this] {
        for (const char *name : { "btnAdjustMeasurement", "btnGetPH_p1", "btnGetPH_p2" })
            enabledAtSteps.append(!button(name)->testAttribute(Qt::WA_ForceDisabled));
    };
    connect(m_editor.get(), &DeviceWidget::next_step, this, record);
    // The page for the primary variable sends its own steps, so it is watched as well as the
    // editor; its operation must hold the same toggles.
    connect(m_editor->findChild<PVWidget *>(), &DeviceWidget::next_step, this, record);
    // Cancel ends the second operation after its read of the primary variable, so just command 3
    // goes out for it and no range is written.
    m_user->answers = { QMessageBox::Cancel };

    button("btnSetFixedCurrent")->click();
    button("btnSaveMinByPV")->click();

    QCOMPARE(commands(), (QList<int> { 40, 3 }));
    // Two operations with one step each and three toggles looked at per step make six entries. The
    // count matters, as an empty list would pass the next check too.
    QCOMPARE(enabledAtSteps.size(), 3 * 2);
    QVERIFY(!enabledAtSteps.contains(true));
    // The hold must end with the operation, or no reading could be started afterwards.
    for (const char *name : { "btnAdjustMeasurement", "btnGetPH_p1", "btnGetPH_p2" })
        QVERIFY2(!button(name)->testAttribute(Qt::WA_ForceDisabled), name);
}

// A stop asked for while an operation lets the window handle events joins
// the poll thread once the operation is over; no reading is handed on
// meanwhile.
void tst_Quell7Widget::stopInsideOperationWaits()
{
    QList<QVariantMap> readings;
    startReadings(&readings);
    bool polledAtEnd = false;
    // -1 means that no step has come yet. It makes the stop happen once, at the first step, and
    // afterwards holds the number of readings at that moment.
    int readingsAtStop = -1;
    connect(m_editor.get(), &DeviceWidget::next_step, this, [&readingsAtStop, &readings, this] {
        if (readingsAtStop < 0) {
            readingsAtStop = readings.size();
            m_editor->stopLiveReadings();
        }
    });
    // The final message still belongs to the operation, so this catches whether the thread was
    // joined too early.
    connect(m_editor.get(), &DeviceWidget::show_final_message, this,
            [&polledAtEnd, this] { polledAtEnd = m_device->isPolled(); });

    button("btnSetFixedCurrent")->click();

    QVERIFY2(polledAtEnd, "the poll thread was joined inside the operation");
    // The join follows once control is back in the event loop, so the test waits for it instead of
    // checking at once.
    QTRY_VERIFY(!m_device->isPolled());
    // Readings that arrived between the request to stop and the join must have been dropped, or
    // the list would have grown.
    QCOMPARE(readings.size(), readingsAtStop);
}

// Widgets need a QApplication, which this macro creates; the two device and settings tests above
// do without a GUI.
QTEST_MAIN(tst_Quell7Widget)
#include "tst_quell7widget.moc"
