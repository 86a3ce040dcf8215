/*
 * Runs the editor page of a temperature transmitter whose input is a resistance thermometer, a
 * thermocouple or the thermocouple's cold-junction sensor. A configuration read fills the fields,
 * edits are collected under string keys and turned into write commands, and the chosen input
 * signal type decides which fields and sensor list are in use. Two step-by-step sequences run
 * beside this: a two-point correction, which holds back configuration writes while it is open, and
 * a metrology sequence, which needs an access code. The voltage, resistance and temperature
 * calibrations also need a complete configuration read, because they compare the shown signal type
 * with the one the device reports. The read flag, the adjustment mode and the visible stack pages
 * carry the state between button clicks.
 */
#include "models/toron2widget.h"

#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/pollinghint.h"
#include "editor/pvwidget.h"
#include "editor/signalblocker.h"
#include "measure/measurewidget.h"
#include "shell/userdialogs.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The input signal types, in the order of their list.
enum InputSignalType { Thermistor = 0, Thermocouple = 1, ColdJunction = 2 };

// Pages of the two-point correction.
enum CorrectionPage { CorrectionIdle = 0, CorrectionStart = 1, CorrectionPoint1 = 2, CorrectionPoint2 = 3 };

// Pages of the metrology steps.
enum AdjustPage {
    // The numbers are page positions in stackedWidgetAdjust, so they have to follow the order of
    // the pages in the form.
    AdjustStart = 0,
    AdjustCode = 1,
    AdjustCurrentPage = 2,
    AdjustVoltagePage = 3,
    AdjustResistancePage = 4,
    AdjustTemperaturePage = 5
};

// Commands 14, 15 and 130 together make up the configuration read. Command 14 is also repeated on
// its own in execAdditionalActions.
constexpr int SensorReadCommand = 14;
constexpr int RangeReadCommand = 15;
constexpr int ConfigurationReadCommand = 130;
constexpr int FirstPointCommand = 143;
constexpr int SecondPointCommand = 144;
constexpr int InputSignalTypeCommand = 151;
constexpr int SensorTypeCommand = 152;
// This and the wire resistance command read back what a correction point made the device
// recompute. The user's own edits of the same two values are written with 156 and 158.
constexpr int ResistanceTs0ReadCommand = 155;
constexpr int WireResistanceReadCommand = 157;
// Although it fetches a measurement, it is sent through writeDevice, because the request has to
// say which quantity is wanted.
constexpr int AdjustParameterReadCommand = 174;

constexpr int CelsiusUnitCode = 32;
// One step more than the three reads, because the count of successes in the read starts at 1.
constexpr int ConfigurationReadSteps = 4;
// One step for writing the point and one for each of the two resistances read back.
constexpr int CorrectionPointSteps = 3;

const char AccessCodeKey[] = "adjust_code";

} // namespace

Toron2Widget::Toron2Widget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
{
    // Has to come first: it creates the widgets used by everything below, and it connects the
    // slots that are named after a widget and its signal.
    setupUi(this);
    m_writeHint = new PollingHint(btnWriteCfgInDevice);
    m_bIsModifyBlocking = false;
    initWidget();

    const StandardPages pages =
            addStandardPages(tabMainWidget, tabCurrentState, verticalLayoutStatus, 1, false, false);
    showFixedLoopIn(groupBox);
    // Reset and button states of the common page arrive here first. The slots bring this page into
    // line and then emit this widget's own signals of the same names.
    connect(pages.common, &DeviceWidget::resetWidget, this, &Toron2Widget::onResetWidget);
    connect(pages.common, &DeviceWidget::updateButtons, this, &Toron2Widget::onUpdateButtons);
    connect(pages.measure, &MeasureWidget::startPeriod, this, &Toron2Widget::onStartPeriod);

    retranslateTabWidget();
    onUpdateButtons(false);
    reset2PointCorrection();
    // A form opens on whichever pages were last selected in the designer, so the starting pages
    // are set explicitly.
    tabMainWidget->setCurrentIndex(0);
    stackedWidgetCorrection->setCurrentIndex(CorrectionIdle);
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
}

Toron2Widget::~Toron2Widget() = default;

void Toron2Widget::initWidget()
{
    initComboBoxes(-1);
    // Called directly so that the fields fit the selected type even if filling the list reported
    // no change of index.
    ControlFieldsByInputSignalType(cmbInputSignalType->currentIndex());
    // Switching between the two ways of giving the range cancels a
    // correction in progress.
    connect(tabRangeWidget, &QTabWidget::currentChanged, this, &Toron2Widget::on_tabWidget_currentChanged);
    // The fixed current is coloured when edited; it is never written with
    // the configuration.
    connect(dspnFixedCurrent, &QDoubleSpinBox::valueChanged, this, &DeviceWidget::onSpnDoubleBoxValueChanged);

    // This map finds the field for a key and the next one finds the write command, so a new
    // writable field needs an entry in both. The correction points are absent because
    // saveCorrectionPoint writes them with their own commands.
    m_mapWriteTagWidget = {
        { QStringLiteral("sensor_number"), spnSensorNumber },
        { QStringLiteral("average_count"), spnAverageCount },
        { QStringLiteral("range_max"), dspnRangeMax },
        { QStringLiteral("range_min"), dspnRangeMin },
        { QStringLiteral("decimal_point_position"), cmbDecimalPoint },
        { QStringLiteral("input_signal_type"), cmbInputSignalType },
        { QStringLiteral("sensor_type"), cmbSensorType },
        { QStringLiteral("connection_schema"), cmbConnectRsSchem },
        { QStringLiteral("resistanceTS_0"), dspnResistanceTs_0C },
        { QStringLiteral("resistance_conn_wires"), dspnResistanceConWires },
        { QStringLiteral("free_ends_compensation"), cmbFreeTailsCompensation },
    };
    // Both range limits name command 35, so an edit of either one leads to the same command.
    m_mapTagFunction = {
        { QStringLiteral("sensor_number"), 49 },
        { QStringLiteral("average_count"), 134 },
        { QStringLiteral("range_max"), 35 },
        { QStringLiteral("range_min"), 35 },
        { QStringLiteral("decimal_point_position"), 133 },
        { QStringLiteral("input_signal_type"), InputSignalTypeCommand },
        { QStringLiteral("sensor_type"), SensorTypeCommand },
        { QStringLiteral("connection_schema"), 154 },
        { QStringLiteral("resistanceTS_0"), 156 },
        { QStringLiteral("resistance_conn_wires"), 158 },
        { QStringLiteral("free_ends_compensation"), 161 },
    };
    // Fields shown by the signal type above are no changes of the user.
    m_writeParameters.clear();
    btnReadCfgFromDevice->setFocus(Qt::OtherFocusReason);
}

// A negative signal type reloads the fixed lists and then the sensor list for the selected type; 0
// or 1 reloads the sensor list only. The order of the signal types matters: their positions are
// compared directly with the type stored in the device and with the one in its access code answer.
void Toron2Widget::initComboBoxes(int signalType)
{
    if (signalType < 0) {
        loadComboBoxItems({ QStringLiteral("0000."), QStringLiteral("000.0") }, cmbDecimalPoint);
        loadComboBoxItems({ tr("off"), tr("on") }, cmbFreeTailsCompensation);
        loadComboBoxItems({ tr("2 or 4 wire's"), tr("3 wire's") }, cmbConnectRsSchem);
        loadComboBoxItems({ tr("Thermistor"), tr("Thermocouple"), tr("Sensor T free ends of the thermocouple") },
                          cmbInputSignalType);
        signalType = cmbInputSignalType->currentIndex();
    }
    // Type 0 brings five sensors and type 1 thirteen. Type 2 matches neither branch, so the
    // previous list stays in the combo box, which is hidden for that type.
    if (signalType == Thermistor) {
        loadComboBoxItems({ tr("Pt  (TCP)"), tr("Pt' (TCP)"), tr("Cu  (TCM)"), tr("Cu' (TCM)"), tr("Ni (TCH)") },
                          cmbSensorType);
    } else if (signalType == Thermocouple) {
        loadComboBoxItems({ tr("A-1 (TBP)"), tr("A-2 (TBP)"), tr("A-3 (TBP)"), tr("B (TPR)"), tr("E (TXK)"),
                            tr("J (TJK)"), tr("K (TXA)"), tr("L (TXK)"), tr("M (TMK)"), tr("N (THH)"),
                            tr("R (TPP)"), tr("S (TPP)"), tr("T (TMK)") },
                          cmbSensorType);
    }
}

// The sensor type is hidden and shown again, so that choosing a signal type
// also marks the sensor type to be written with it.
void Toron2Widget::ControlFieldsByInputSignalType(int type)
{
    // A combo box reports index -1 while nothing is selected, for instance when its list is
    // emptied for reloading.
    if (type < 0)
        return;
    setFieldUsed(cmbSensorType, false, lbSensorType);
    setFieldUsed(cmbSensorType, type == Thermistor || type == Thermocouple, lbSensorType);
    setFieldUsed(dspnResistanceTs_0C, type == Thermistor, lbResistanceTs_0C);
    setFieldUsed(dspnResistanceConWires, type == Thermistor, lbResistanceConWires);
    setFieldUsed(cmbConnectRsSchem, type == Thermistor, lbConnectRsSchem);
    setFieldUsed(cmbFreeTailsCompensation, type == Thermocouple, lbFreeTailsCompensation);
    setFieldUsed(dspnRangeMin, true, lbMinForIndication);
    setFieldUsed(dspnRangeMax, true, lbMaxForIndication);
    // Both thermometer kinds, types 0 and 1, have a sensor number; the cold junction, type 2, does
    // not.
    setFieldUsed(spnSensorNumber, type < ColdJunction, nullptr);
    // The pages of this stack follow the order of the signal types, so the type serves as the page
    // index.
    stackedWidget->setCurrentIndex(type);
    // Replaces the sensor entries, so a sensor type has to be selected after the signal type, not
    // before.
    initComboBoxes(type);
}

// Moving the input between the resistance thermometer and the other two
// kinds needs a jumper moved inside the device; only a user's choice after
// a complete read is judged.
void Toron2Widget::on_cmbInputSignalType_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    if (!m_bIsModifyBlocking && m_hasReadedConfig) {
        const int stored = storedByte(QStringLiteral("input_signal_type"));
        // True only when exactly one of the two types is the resistance thermometer. Stored 0 and
        // chosen 1 gives true != false, so the warning appears; stored 1 and chosen 2 gives false
        // != false, so the prompt is cleared.
        const bool jumperMoves = (stored == Thermistor) != (index == Thermistor);
        showPrompt(jumperMoves ? tr("<p style=\"color: brown; \">The device needs to change\n"
                                    "the position of the jumper</p>")
                               : QString());
    }
    ControlFieldsByInputSignalType(index);
}

// ------------------------------------------------------------------ fields

void Toron2Widget::showDeviceInfoInFields()
{
    MainDeviceWidget::showDeviceInfoInFields();
    showSensorInfo();
    showRangeInfo();
    showAnalogInputInfo();
}

// Used for the full refresh, for the configuration read and after a new input type has been
// written, so the limits shown follow the sensor in the device.
void Toron2Widget::showSensorInfo()
{
    showDeviceInfoInField(QStringLiteral("sensor_range_min"), lbSensorRangeMin, true);
    showDeviceInfoInField(QStringLiteral("sensor_range_max"), lbSensorRangeMax, true);
    showDeviceInfoInField(QStringLiteral("sensor_minimum_range"), lbSensorMinimumRange, true);
    showDeviceInfoInField(QStringLiteral("sensor_number"), spnSensorNumber, true);
    // Only code 32 is shown as a unit. Any other code gives a question mark, so limits in another
    // unit are not passed off as degrees Celsius.
    const QString unit = storedByte(QStringLiteral("sensor_unit_code")) == CelsiusUnitCode ? QStringLiteral("°C")
                                                                                            : QStringLiteral("?");
    for (QLabel *label : { lbSensorUnit1, lbSensorUnit2, lbSensorUnit3 })
        label->setText(unit);
}

void Toron2Widget::showRangeInfo()
{
    showDeviceInfoInField(QStringLiteral("range_min"), dspnRangeMin, true);
    showDeviceInfoInField(QStringLiteral("range_max"), dspnRangeMax, true);
    lbWriteProtection->setText(storedByte(QStringLiteral("write_protection")) == 1
                                       ? tr("write protection is enabled")
                                       : QString());
}

// The signal type goes first: it brings the sensor list the sensor type is
// chosen from.
void Toron2Widget::showAnalogInputInfo()
{
    showDeviceInfoInField(QStringLiteral("decimal_point_position"), cmbDecimalPoint, true);
    showDeviceInfoInField(QStringLiteral("input_signal_type"), cmbInputSignalType, true);
    showDeviceInfoInField(QStringLiteral("sensor_type"), cmbSensorType, true);
    showDeviceInfoInField(QStringLiteral("connection_schema"), cmbConnectRsSchem, true);
    showDeviceInfoInField(QStringLiteral("resistanceTS_0"), dspnResistanceTs_0C, true);
    showDeviceInfoInField(QStringLiteral("resistance_conn_wires"), dspnResistanceConWires, true);
    showDeviceInfoInField(QStringLiteral("free_ends_compensation"), cmbFreeTailsCompensation, true);
    showDeviceInfoInField(QStringLiteral("first_correction_point"), lbPointT1, true);
    showDeviceInfoInField(QStringLiteral("second_correction_point"), lbPointT2, true);
    // Each stored point is shown twice: the label keeps what the device holds, while the spin box
    // offers it as the starting value for a new correction.
    showDeviceInfoInField(QStringLiteral("first_correction_point"), dspnCorrPointT1, false);
    showDeviceInfoInField(QStringLiteral("second_correction_point"), dspnCorrPointT2, false);
    showDeviceInfoInField(QStringLiteral("average_count"), spnAverageCount, true);
}

void Toron2Widget::setFieldColorModified(QWidget *widget, bool modified)
{
    if (!widget)
        return;
    // The base class goes first, so that the write button is judged by the state it leaves behind.
    MainDeviceWidget::setFieldColorModified(widget, modified);
    updateWriteButton();
}

void Toron2Widget::onWidgetStateChanged()
{
    MainDeviceWidget::onWidgetStateChanged();
    // Ends a correction in progress, and through its last step also brings the write button up to
    // date.
    reset2PointCorrection();
}

// Nothing is written while a correction is in progress.
void Toron2Widget::updateWriteButton()
{
    // The cancel button doubles as the mark of a running correction. isHidden tells whether the
    // button itself was hidden, whereas isVisible would also be false whenever its tab is not the
    // current one.
    btnWriteCfgInDevice->setEnabled(hasChangesToWrite() && btnCancelCorrection->isHidden());
}

void Toron2Widget::showPrompt(const QString &text)
{
    // The text is kept apart from the label because the write handler recolours it later and needs
    // to know whether a warning is pending.
    m_promptText = text;
    lbPrompt->setText(m_promptText);
}

// ----------------------------------------------------------------- buttons

void Toron2Widget::onUpdateButtons(bool enable)
{
    // These buttons depend only on whether the device can be used. The write button is not among
    // them, since it also depends on pending changes and on the correction.
    for (QPushButton *button : { btnReadCfgFromDevice, btnBeginCorrection, btnSaveMinByPV, btnSaveMaxByPV,
                                 btnResetFixedCurrent, btnSetFixedCurrent, btnStartAdjust, btnStartAdjustByR,
                                 btnStartAdjustByU, btnStartAdjustByT, btnSaveManufacturerSettings,
                                 btnRestoreManufacturerSettings })
        button->setEnabled(enable);
    btnWriteCfgInDevice->setEnabled(false);
    emit updateButtons(enable);
}

void Toron2Widget::onResetWidget()
{
    onUpdateButtons(false);
    // Locks the voltage, resistance and temperature calibrations until the configuration has been
    // read completely again.
    m_hasReadedConfig = false;
    reset2PointCorrection();
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
    emit resetWidget();
}

void Toron2Widget::onStartPeriod(bool stopped)
{
    // The parameter is true when polling has stopped, so the hint on the write button is held
    // while it is false.
    m_writeHint->setHeld(!stopped);
    followPolling(stopped, tabAdjust);
}

void Toron2Widget::keyPressEvent(QKeyEvent *event)
{
    // Return in the code field acts as a click on the check button, and the key is not passed on
    // to the base class as well.
    if (event->key() == Qt::Key_Return && hasFocusIn(dspnAdjustCode)) {
        on_btnCheckCode_clicked();
        return;
    }
    MainDeviceWidget::keyPressEvent(event);
}

// A double-click on the jumper warning dismisses it once nothing is left to
// write.
void Toron2Widget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && lbPrompt->isVisible()) {
        // The label lies inside nested containers, so its rectangle is mapped into this widget's
        // coordinates, which the event position uses too.
        const QRect area(lbPrompt->mapTo(this, QPoint(0, 0)), lbPrompt->size());
        if (area.contains(event->position().toPoint()) && m_writeParameters.isEmpty()) {
            // An ignored mouse event is offered by Qt to the parent widget as well.
            event->ignore();
            showPrompt(QString());
            return;
        }
    }
    MainDeviceWidget::mouseDoubleClickEvent(event);
}

void Toron2Widget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        // The list entries come from tr() calls in this class, so retranslateUi alone would not
        // bring them into the new language.
        initComboBoxes(-1);
    }
    MainDeviceWidget::changeEvent(event);
}

// ------------------------------------------------------ read and write

void Toron2Widget::on_btnReadCfgFromDevice_clicked()
{
    // Cleared before anything can fail, so that a refused or partial read leaves the configuration
    // counted as not read.
    m_hasReadedConfig = false;
    if (!m_device || !initProgressBar(tr("Read device configuration"), ConfigurationReadSteps))
        return;
    // Starts at 1, so three successful reads give 4. If command 15 alone fails, the count goes 1,
    // 2, 2, 3 and the configuration is not accepted as read.
    int count = 1;
    nextStep();
    if (m_device->readDevice(SensorReadCommand)) {
        count = 2;
        showSensorInfo();
    }
    nextStep();
    if (m_device->readDevice(RangeReadCommand)) {
        ++count;
        showRangeInfo();
    }
    nextStep();
    // A failure of one of the first two reads does not stop the sequence, so the user still sees
    // what could be fetched. Both ways out of this last read make the fourth progress step.
    if (!m_device->readDevice(ConfigurationReadCommand)) {
        nextStep();
        showFinalMessage(count);
        return;
    }
    showAnalogInputInfo();
    ++count;
    nextStep();
    showFinalMessage(count);
    // Only a complete read opens the jumper check and the input calibrations, which rely on the
    // fields matching the device. The old warning goes too, since the fields now show the stored
    // type.
    if (count == ConfigurationReadSteps) {
        m_hasReadedConfig = true;
        showPrompt(QString());
        emit changed();
    }
}

// Once the new type is in the device, the jumper warning turns red.
void Toron2Widget::on_btnWriteCfgInDevice_clicked()
{
    const QList<int> list = getWriteFunctionsList();
    if (list.isEmpty())
        return;
    // A new signal or sensor type brings other sensor limits, so the write is asked to run the
    // additional actions, which read command 14 again.
    const bool additional = list.contains(InputSignalTypeCommand) || list.contains(SensorTypeCommand);
    execWriteFunctionsByList(list, additional);
    // The warning turns red only when nothing is left unwritten. The replacement looks for the
    // literal text "brown;", so translations of the warning must keep it. After the first
    // replacement the word is gone, and a later write leaves the text as it is.
    if (m_writeParameters.isEmpty() && !m_promptText.isEmpty())
        showPrompt(QString(m_promptText).replace(QLatin1String("brown;"), QLatin1String("red; font: bold;")));
}

bool Toron2Widget::execAdditionalActions()
{
    // On failure the labels keep their earlier limits and the caller learns of it from the result.
    if (!m_device || !m_device->readDevice(SensorReadCommand))
        return false;
    showSensorInfo();
    return true;
}

void Toron2Widget::on_btnSaveMinByPV_clicked()
{
    saveRangeMinByPV();
}

void Toron2Widget::on_btnSaveMaxByPV_clicked()
{
    saveRangeMaxByPV();
}

// ------------------------------------------------------ two-point correction

void Toron2Widget::reset2PointCorrection()
{
    btnStartCorrection->setVisible(true);
    btnCancelCorrection->setVisible(false);
    stackedWidgetCorrection->setCurrentIndex(CorrectionIdle);
    // Has to follow the hiding of the cancel button, which updateWriteButton takes as the sign
    // that no correction is running.
    updateWriteButton();
}

void Toron2Widget::on_tabWidget_currentChanged(int)
{
    reset2PointCorrection();
}

void Toron2Widget::on_btnBeginCorrection_clicked()
{
    // Switched off directly here. From the moment the cancel button is shown below,
    // updateWriteButton keeps it off until the correction ends.
    btnWriteCfgInDevice->setEnabled(false);
    stackedWidgetCorrection->setCurrentIndex(CorrectionStart);
    btnCancelCorrection->setVisible(true);
}

void Toron2Widget::on_btnStartCorrection_clicked()
{
    stackedWidgetCorrection->setCurrentIndex(CorrectionPoint1);
}

void Toron2Widget::on_btnCancelCorrection_clicked()
{
    reset2PointCorrection();
}

void Toron2Widget::on_btnSavePoint1_clicked()
{
    const PointAnswer answer = saveCorrectionPoint(
            tr("Primary Variable value = %1\n Do you want to write correction point 1 = %2?"),
            tr("Write correction point 1"), QStringLiteral("first_correction_point"), FirstPointCommand,
            dspnCorrPointT1, lbPointT1);
    // Writing the point and skipping it both lead to point 2. A cancelled question or a failed
    // check leaves the page as it is, so the user can try again.
    if (answer != PointAnswer::Stay)
        stackedWidgetCorrection->setCurrentIndex(CorrectionPoint2);
}

void Toron2Widget::on_btnSavePoint2_clicked()
{
    const PointAnswer answer = saveCorrectionPoint(
            tr("Primary Variable value = %1\n Do you want to write correction point 2 = %2?"),
            tr("Write correction point 2"), QStringLiteral("second_correction_point"), SecondPointCommand,
            dspnCorrPointT2, lbPointT2);
    // Skipping point 2 returns to point 1, so the two points can be gone through repeatedly.
    // Writing point 2 ends the correction and frees the write button.
    if (answer == PointAnswer::Skipped)
        stackedWidgetCorrection->setCurrentIndex(CorrectionPoint1);
    else if (answer == PointAnswer::Written)
        reset2PointCorrection();
}

// The user confirms the point against the present reading; the device
// stores it and recomputes the sensor's resistance at 0 °C and the wires'
// resistance from it. A failed write still moves the correction on.
Toron2Widget::PointAnswer Toron2Widget::saveCorrectionPoint(const QString &question, const QString &title,
                                                            const QString &key, int command,
                                                            QDoubleSpinBox *point, QLabel *stored)
{
    // The checks run from left to right, so a value out of range is refused before the device is
    // asked for its present reading.
    if (!m_device || !fieldsHaveValuesInRange({ point }, title) || !m_pvWidget->readPrimaryVariable(true))
        return PointAnswer::Stay;
    const QString pv = numberText(m_device->getDeviceInfoFloat(QStringLiteral("PV")), 'f', 2);
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("2-point correction"), question.arg(pv, numberText(point->value())),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No, QMessageBox::Cancel);
    // "No" means go on without this point, whereas "Cancel", like a progress bar that could not be
    // started, changes nothing.
    if (answer == QMessageBox::No)
        return PointAnswer::Skipped;
    if (answer != QMessageBox::Yes || !initProgressBar(title, CorrectionPointSteps))
        return PointAnswer::Stay;
    // writeDevice receives only a command number, so the value has to be stored under its key
    // beforehand.
    m_device->setDeviceInfo(key, point->value());
    if (m_device->writeDevice(command)) {
        // Only a successful write changes the label, which therefore goes on showing the last
        // point known to be in the device.
        stored->setText(point->text());
        nextStep();
        emit changed();
        refreshWithoutChange(ResistanceTs0ReadCommand, QStringLiteral("resistanceTS_0"), dspnResistanceTs_0C);
        refreshWithoutChange(WireResistanceReadCommand, QStringLiteral("resistance_conn_wires"),
                             dspnResistanceConWires);
    }
    showFinalMessage(0);
    return PointAnswer::Written;
}

// The device's recomputed value is shown as a fill: the correction in
// progress goes on.
void Toron2Widget::refreshWithoutChange(int command, const QString &key, QDoubleSpinBox *field)
{
    // A failed read leaves the old value in the field and its progress step undone.
    if (!m_device->readDevice(command))
        return;
    // Covers the filling below, so the device's own value is not taken for an edit that has to be
    // written.
    const SignalBlocker blocker(field);
    showDeviceInfoInField(key, field, true);
    nextStep();
}

// --------------------------------------------------------------- metrology

void Toron2Widget::on_btnSetFixedCurrent_clicked()
{
    setFixedCurrentFrom(dspnFixedCurrent);
}

void Toron2Widget::on_btnResetFixedCurrent_clicked()
{
    // Zero is not a level for the loop: it asks the device to leave the fixed-current mode.
    setFixedCurrent(0.0f);
}

// The code field takes the focus with its 0 selected: the code the user
// types replaces it, as on the other model editors.
void Toron2Widget::startAdjust(AdjustMode mode)
{
    // Kept beyond this step: after the code is accepted it selects the page, and later the field,
    // key and command of the calibration.
    m_adjustMode = mode;
    stackedWidgetAdjust->setCurrentIndex(AdjustCode);
    dspnAdjustCode->setValue(0);
    dspnAdjustCode->setFocus(Qt::OtherFocusReason);
    dspnAdjustCode->selectAll();
}

void Toron2Widget::on_btnStartAdjust_clicked()
{
    // The loop current does not depend on the input type, so unlike the three calibrations below
    // it needs no configuration read.
    startAdjust(Current);
}

void Toron2Widget::on_btnStartAdjustByU_clicked()
{
    if (IsReadedConfig())
        startAdjust(Voltage);
}

void Toron2Widget::on_btnStartAdjustByR_clicked()
{
    if (IsReadedConfig())
        startAdjust(Resistance);
}

void Toron2Widget::on_btnStartAdjustByT_clicked()
{
    if (IsReadedConfig())
        startAdjust(Temperature);
}

void Toron2Widget::on_btnCancelAdjust_clicked()
{
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
}

// The device judges the code and tells which input it is set up for. When
// it took the code but the input does not fit the chosen calibration, it is
// taken out of its metrology mode again.
void Toron2Widget::on_btnCheckCode_clicked()
{
    // Evaluation stops at the first failure: without a chosen mode no code is sent, and without a
    // successful exchange the answer is not examined.
    if (m_adjustMode == NoAdjust || !sendAdjustCode(float(dspnAdjustCode->value())) || !adjustCodeAccepted())
        return;
    // During metrology the loop current belongs to the trim steps. metrologyLeft gives these two
    // buttons back.
    btnSetFixedCurrent->setEnabled(false);
    btnResetFixedCurrent->setEnabled(false);
    if (m_adjustMode == Current) {
        stackedWidgetAdjust->setCurrentIndex(AdjustCurrentPage);
        // Neither trim value can be sent at first; the buttons are handed to setCurrentForTrim
        // when a current is set.
        btnAdjust4mA->setEnabled(false);
        btnAdjust20mA->setEnabled(false);
        return;
    }
    const QByteArray answer = m_device->getDeviceInfoByteArray(QLatin1String(AccessCodeKey));
    // The second byte of the answer is the input type. A shorter answer counts as type 0, the
    // resistance thermometer. The cast to quint8 keeps bytes above 127 positive.
    const int deviceType = answer.size() > 1 ? quint8(answer.at(1)) : Thermistor;
    if (!openAdjustPage(deviceType))
        completeAdjust();
}

bool Toron2Widget::openAdjustPage(int deviceType)
{
    const int selected = cmbInputSignalType->currentIndex();
    QString refusal;
    // This check comes first and makes sure that the shown and the reported types are equal, so
    // the later conditions may test either one. With a thermocouple selected and a device
    // reporting type 0, the message ends in [1/0].
    if (!m_hasReadedConfig || selected != deviceType) {
        refusal = tr("Program settings do not match the settings of the device! [%1/%2]").arg(selected).arg(deviceType);
    } else if (m_adjustMode == Resistance && deviceType != Thermistor) {
        refusal = tr("It is necessary to set the device to work with a resistance thermometer");
    } else if (m_adjustMode == Voltage && selected != Thermocouple) {
        refusal = tr("It is necessary to set the device to work with a thermocouple");
    } else if (m_adjustMode == Temperature && selected != ColdJunction) {
        refusal = tr("It is necessary to set the device to work with sensor of free ends of the thermocouple");
    }
    if (!refusal.isEmpty()) {
        UserDialogs::instance()->warning(this, tr("Adjustment"), refusal);
        return false;
    }
    const InputAdjustment input = inputAdjustment();
    if (!input.value)
        return false;
    stackedWidgetAdjust->setCurrentIndex(input.page);
    // Nothing can be sent until getAdjustedParameter has fetched a measurement. The field is
    // emptied as well, so a value from an earlier calibration is not mistaken for a new one.
    input.adjust->setEnabled(false);
    clearField(input.value);
    return true;
}

Toron2Widget::InputAdjustment Toron2Widget::inputAdjustment() const
{
    // One row per input calibration: field, send button, device key, write command and page. Any
    // other mode yields a null field, which each caller tests before using the rest.
    switch (m_adjustMode) {
    case Voltage:
        return { dspnVoltage, btnAdjustVoltage, "adjust_voltage", 171, AdjustVoltagePage };
    case Resistance:
        return { dspnResistance, btnAdjustResistance, "adjust_resistance", 172, AdjustResistancePage };
    case Temperature:
        return { dspnTemperature, btnAdjustTemperature, "adjust_temperature", 173, AdjustTemperaturePage };
    default:
        return { nullptr, nullptr, nullptr, 0, AdjustStart };
    }
}

// The device measures its input; the user then corrects the shown value to
// the reference's true one.
bool Toron2Widget::getAdjustedParameter()
{
    const InputAdjustment input = inputAdjustment();
    if (!input.value || !m_device || !initProgressBar(tr("Reading metrological parameters"), 1))
        return false;
    // The number of the mode itself goes to the device, so the AdjustMode values cannot be
    // renumbered freely.
    m_device->setDeviceInfo(QStringLiteral("adjust_parameter_code"), int(m_adjustMode));
    const bool read = m_device->writeDevice(AdjustParameterReadCommand);
    if (read) {
        showDeviceInfoInField(QLatin1String(input.key), input.value, false);
        // Enabled only after a successful measurement, so there is a value from the device to
        // correct.
        input.adjust->setEnabled(true);
        nextStep();
    }
    showFinalMessage(0);
    return read;
}

// The value sent is the one the field shows: one the device measured
// beyond the field's range is typed anew first.
void Toron2Widget::adjustParameter()
{
    const InputAdjustment input = inputAdjustment();
    const QString title = tr("Saving metrological parameters");
    // The range check comes before the progress bar, so a refused value starts no operation and
    // leaves the stored device data untouched.
    if (!input.value || !m_device || !fieldsHaveValuesInRange({ input.value }, title) || !initProgressBar(title, 1))
        return;
    const QString key = QLatin1String(input.key);
    m_device->setDeviceInfo(key, input.value->value());
    if (m_device->writeDevice(input.command)) {
        showDeviceInfoInField(key, input.value, false);
        nextStep();
        emit changed();
    }
    showFinalMessage(0);
}

// Back at the start of the metrology steps, the loop current is the user's
// again (as far as the device buttons are enabled).
void Toron2Widget::metrologyLeft()
{
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
    // isEnabledTo ignores the state of tabAdjust itself, so a page disabled as a whole does not
    // count here. btnStartAdjust serves as the reference because onUpdateButtons switches it
    // together with the two fixed-current buttons, while the code check switches off only those
    // two.
    const bool enabled = btnStartAdjust->isEnabledTo(tabAdjust);
    btnSetFixedCurrent->setEnabled(enabled);
    btnResetFixedCurrent->setEnabled(enabled);
}

void Toron2Widget::on_btnCompleteAdjustCurrent_clicked()
{
    // The four completion buttons share one path, whichever calibration was open.
    completeAdjustParameter();
}

void Toron2Widget::on_btnCompleteAdjustU_clicked()
{
    completeAdjustParameter();
}

void Toron2Widget::on_btnCompleteAdjustR_clicked()
{
    completeAdjustParameter();
}

void Toron2Widget::on_btnCompleteAdjustT_clicked()
{
    completeAdjustParameter();
}

void Toron2Widget::on_btnSet4mA_clicked()
{
    // The trim button of the current being set comes first and that of the other current second;
    // the 20 mA call has them the other way round.
    setCurrentForTrim(4.0f, dspn4mA, btnAdjust4mA, btnAdjust20mA);
}

void Toron2Widget::on_btnSet20mA_clicked()
{
    setCurrentForTrim(20.0f, dspn20mA, btnAdjust20mA, btnAdjust4mA);
}

void Toron2Widget::on_btnAdjust4mA_clicked()
{
    onAdjust4mA_clicked(dspn4mA);
}

void Toron2Widget::on_btnAdjust20mA_clicked()
{
    onAdjust20mA_clicked(dspn20mA);
}

void Toron2Widget::on_btnGetVoltage_clicked()
{
    // The result can be dropped, because the send button and the final message already show the
    // user whether the reading succeeded.
    getAdjustedParameter();
}

void Toron2Widget::on_btnAdjustVoltage_clicked()
{
    adjustParameter();
}

void Toron2Widget::on_btnGetResistance_clicked()
{
    getAdjustedParameter();
}

void Toron2Widget::on_btnAdjustResistance_clicked()
{
    adjustParameter();
}

void Toron2Widget::on_btnGetTemperature_clicked()
{
    getAdjustedParameter();
}

void Toron2Widget::on_btnAdjustTemperature_clicked()
{
    // Takes the field, key and command 173 from the mode chosen at the start, so the slots of the
    // three input calibrations have the same body.
    adjustParameter();
}

// Both ask before the device's settings change.
void Toron2Widget::on_btnSaveManufacturerSettings_clicked()
{
    saveManufacturerSettings();
}

void Toron2Widget::on_btnRestoreManufacturerSettings_clicked()
{
    restoreManufacturerSettings();
}
