#include "models/quell7widget.h"

#include "core/debugqt.h"
#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/pollinghint.h"
#include "editor/pvwidget.h"
#include "measure/measurewidget.h"
#include "shell/userdialogs.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>
#include <limits>

namespace {

// Measuring modes: the first two measure pH, the others millivolts.
constexpr int LastPhMode = 1;
constexpr int PhUnitCode = 59;
constexpr int MillivoltUnitCode = 36;

// Pages of the metrology steps.
enum AdjustPage {
    AdjustStart = 0,
    AdjustCode = 1,
    AdjustCurrentPage = 2,
    AdjustInputPage = 3,
    AdjustRangesPage = 4,
    AdjustSensorPage = 5
};

// Pages of the electrode's pHi field.
enum PhiPage { PhiShown = 0, PhiHidden = 1 };

constexpr int TwoPointGraduation = 1;

constexpr int SensorReadCommand = 14;
constexpr int RangeReadCommand = 15;
constexpr int ElectrodeParametersCommand = 131;
constexpr int ElectrodeReadCommand = 130;
constexpr int ThermometerReadCommand = 134;
constexpr int IndicationReadCommand = 140;
constexpr int GraduationReadCommand = 150;
constexpr int EiSRangesReadCommand = 152;
constexpr int EiSRangesWriteCommand = 176;
constexpr int SensorNumberCommand = 49;
constexpr int SensorParametersCommand = 142;
constexpr int GraduationWriteCommand = 151;
constexpr int AdjustPointsReadCommand = 171;
constexpr int UAdjustCommand = 172;
constexpr int RtAdjustCommand = 173;
constexpr int RcAdjustCommand = 174;

// Live readings of a buffer point: temperature, electrode voltage and the
// pH the device computes; of the input adjustment: Rc, U and Rt.
constexpr int BufferReadingPeriodMs = 2100;
constexpr std::array<int, 4> BufferReadingCodes { 1, 4, 6, PeriodThread33::UnusedSlot };
enum BufferSlot { TemperatureSlot = 0, VoltageSlot = 1, PhSlot = 2 };
constexpr int AdjustReadingPeriodMs = 1700;
constexpr std::array<int, 4> AdjustReadingCodes { 2, 4, 5, PeriodThread33::UnusedSlot };
enum AdjustSlot { RcSlot = 0, USlot = 1, RtSlot = 2 };

// The first reading of a point always drifts; a drift this large is not
// shown.
constexpr float StartVoltage = 3000.0f;
constexpr float ShownDriftLimit = 2000.0f;
// A point whose voltage moved no more than this since the previous
// reading has settled (mV).
constexpr float SettledDrift = 0.1f;

// Counted from 1: six reads make seven.
constexpr int ConfigurationReadSteps = 7;

// A failed poll carries its error text in place of the readings.
bool failedPoll(const QVariantMap &reading)
{
    return reading.contains(QStringLiteral("errorText"));
}

// The value of a slot that this answer measured: none for a slot it did
// not fill, for a variable the device does not know (NaN) or one out of
// range (infinity).
std::optional<float> slotValue(const QVariantMap &reading, int slot)
{
    const QVariant value = reading.value(QStringLiteral("slot_%1_value").arg(slot));
    bool ok = false;
    const float number = value.toFloat(&ok);
    if (!value.isValid() || !ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString slotUnit(const QVariantMap &reading, int slot)
{
    return Device::getUnitCodeText(reading.value(QStringLiteral("slot_%1_unit_code").arg(slot)).toInt(), 0);
}

QString readingText(const QString &number, const QString &unit)
{
    return QStringLiteral("%1 %2").arg(number, unit);
}

} // namespace

Quell7Widget::Quell7Widget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
{
    setupUi(this);
    m_writeHint = new PollingHint(btnWriteCfgInDevice);
    m_bIsModifyBlocking = false;
    initWidget();

    // Before the status line hears of an operation: it lets the window
    // handle events at once, and no live reading may start or stop there.
    connect(this, &DeviceWidget::init_progress_bar, this, [this] { holdLiveToggles(true); });
    const StandardPages pages =
            addStandardPages(tabMainWidget, tabCurrentState, verticalLayoutStatus, 3, false, false);
    showFixedLoopIn(groupBox);
    m_common = pages.common;
    pages.common->m_expectedManufacturerCode = 224;
    pages.common->m_expectedDeviceTypeCode = 148;
    connect(pages.common, &DeviceWidget::resetWidget, this, &Quell7Widget::onResetWidget);
    connect(pages.common, &DeviceWidget::updateButtons, this, &Quell7Widget::onUpdateButtons);
    connect(pages.measure, &MeasureWidget::startPeriod, this, &Quell7Widget::onStartPeriod);
    for (DeviceWidget *page : { static_cast<DeviceWidget *>(this), static_cast<DeviceWidget *>(m_pvWidget),
                                static_cast<DeviceWidget *>(pages.common) })
        connect(page, &DeviceWidget::show_final_message, this, [this] { holdLiveToggles(false); });
    // After the base has taken the device out of its metrology mode.
    connect(this, &MainDeviceWidget::closeApplication, this, &Quell7Widget::onCloseApplication);

    followTypedBuffer(1);
    followTypedBuffer(2);

    m_pendingStop.setSingleShot(true);
    m_pendingStop.setInterval(100);
    connect(&m_pendingStop, &QTimer::timeout, this, &Quell7Widget::stopLiveReadings);

    retranslateTabWidget();
    onUpdateButtons(false);
    tabMainWidget->setCurrentIndex(0);
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
}

// The live readings end before any page they would show goes.
Quell7Widget::~Quell7Widget()
{
    joinLiveReadings();
}

void Quell7Widget::initWidget()
{
    initComboBoxes(-1);
    DQ_INFO << "Input Units:" << cmbInputMode->currentIndex();
    ControlFieldsByInputUnits(cmbInputMode->currentIndex());
    // Another filter or range page ends a graduation in progress.
    connect(tabWidget, &QTabWidget::currentChanged, this, &Quell7Widget::on_tabWidget_currentChanged);
    connect(tabRangeWidget, &QTabWidget::currentChanged, this, &Quell7Widget::on_tabWidget_currentChanged);
    // The fixed current is coloured when edited; it is never written with
    // the configuration.
    connect(dspnFixedCurrent, &QDoubleSpinBox::valueChanged, this, &DeviceWidget::onSpnDoubleBoxValueChanged);

    m_mapWriteTagWidget = {
        { QStringLiteral("sensor_number"), spnSensorNumber },
        { QStringLiteral("range_max"), dspnRangeMax },
        { QStringLiteral("range_min"), dspnRangeMin },
        { QStringLiteral("input_units"), cmbInputMode },
        { QStringLiteral("electrode_diag"), cmbElectrodeDiag },
        { QStringLiteral("t_measurement_mode"), cmbCompensationMode },
        { QStringLiteral("indicate_range_min"), dspnMinIndication },
        { QStringLiteral("indicate_range_max"), dspnMaxIndication },
        { QStringLiteral("ei_isopotential_point"), dspnEi },
        { QStringLiteral("steepness"), dspnS },
        { QStringLiteral("phi_isopotential_point"), dspnpHi },
        { QStringLiteral("ts_type"), cmbResistorType },
        { QStringLiteral("ts_0"), dspnResistanceTS0 },
        { QStringLiteral("t_for_correction"), dspnTempCorrection },
        { QStringLiteral("t_manual"), dspnHandSetTemperature },
        { QStringLiteral("average_time_small_sig_ph"), spnAvTimeSmallSignal_pH },
        { QStringLiteral("average_time_big_sig_ph"), spnAvTimeBigSignal_pH },
        { QStringLiteral("big_sig_threshold_ph"), dspnBigSignalThreshold_pH },
        { QStringLiteral("average_time_small_sig_t"), spnAvTimeSmallSignal_T },
        { QStringLiteral("average_time_big_sig_t"), spnAvTimeBigSignal_T },
        { QStringLiteral("big_sig_threshold_t"), dspnBigSignalThreshold_T },
    };
    m_mapTagFunction = {
        { QStringLiteral("sensor_number"), SensorNumberCommand },
        { QStringLiteral("range_max"), 35 },
        { QStringLiteral("range_min"), 35 },
        { QStringLiteral("input_units"), ElectrodeParametersCommand },
        { QStringLiteral("electrode_diag"), 133 },
        { QStringLiteral("t_measurement_mode"), 135 },
        { QStringLiteral("indicate_range_min"), 141 },
        { QStringLiteral("indicate_range_max"), 141 },
        { QStringLiteral("ei_isopotential_point"), ElectrodeParametersCommand },
        { QStringLiteral("steepness"), ElectrodeParametersCommand },
        { QStringLiteral("phi_isopotential_point"), ElectrodeParametersCommand },
        { QStringLiteral("ts_type"), 136 },
        { QStringLiteral("ts_0"), 136 },
        { QStringLiteral("t_for_correction"), 136 },
        { QStringLiteral("t_manual"), 135 },
        { QStringLiteral("average_time_small_sig_ph"), 132 },
        { QStringLiteral("average_time_big_sig_ph"), 132 },
        { QStringLiteral("big_sig_threshold_ph"), 132 },
        { QStringLiteral("average_time_small_sig_t"), 137 },
        { QStringLiteral("average_time_big_sig_t"), 137 },
        { QStringLiteral("big_sig_threshold_t"), 137 },
    };
    m_writeParameters.clear();
    btnReadCfgFromDevice->setFocus(Qt::OtherFocusReason);

    // The graduation tab at rest: the form starts on the measuring pages.
    cmbCurrentGrdType->hide();
    grpboxPoint_1->setEnabled(false);
    grpboxPoint_2->setEnabled(false);
    stackedWidgetPoint_1->setCurrentIndex(0);
    stackedWidgetPoint_2->setCurrentIndex(0);
    btnStopGraduation->hide();
    on_cmbGrdType_currentIndexChanged(0);
}

void Quell7Widget::initComboBoxes(int value)
{
    if (value >= 0)
        return;
    loadComboBoxItems({ tr("pH-meter"), tr("pH-meter with VCW"), tr("OVP-meter"), tr("EMF-meter") }, cmbInputMode);
    loadComboBoxItems({ tr("off"), tr("on") }, cmbElectrodeDiag);
    loadComboBoxItems({ tr("measured by temperature sensor"), tr("manually set temperature") }, cmbCompensationMode);
    loadComboBoxItems({ tr("P") + QLatin1String(" (W=1,385)"), QStringLiteral("Pt (W=1,391)") }, cmbResistorType);
    loadComboBoxItems({ tr("1-point"), tr("2-point") }, cmbCurrentGrdType);
    loadComboBoxItems({ tr("1-point"), tr("2-point") }, cmbGrdType);
    loadComboBoxItemsWithItemData({ QVariantMap { { "name", tr("pH") }, { "id", PhUnitCode } },
                                    QVariantMap { { "name", tr("mV") }, { "id", MillivoltUnitCode } } },
                                  cmbSensorUnits);
}

// The range follows the unit of the measuring mode, so that writing the
// range after a change of mode carries the new unit.
void Quell7Widget::ControlFieldsByInputUnits(int mode)
{
    DQ_INFO << "measuring mode" << mode;
    if (mode < 0)
        return;
    stackedWidgetPH->setCurrentIndex(mode <= LastPhMode ? PhiShown : PhiHidden);
    const QString key = QStringLiteral("range_unit_code");
    if (!m_device || !m_device->hasDeviceInfoParam(key))
        return;
    const int code = mode <= LastPhMode ? PhUnitCode : MillivoltUnitCode;
    m_device->setDeviceInfo(key, code);
    const QString unit = Device::getUnitCodeText(code, 0);
    lbUnitMinRange->setText(unit);
    lbUnitMaxRange->setText(unit);
    dspnBigSignalThreshold_pH->setSuffix(QLatin1Char(' ') + unit);
}

void Quell7Widget::on_cmbInputMode_currentIndexChanged(int index)
{
    DQ_INFO << "Input Units:" << index;
    if (index >= 0)
        ControlFieldsByInputUnits(index);
}

// The test of the auxiliary electrode draws more than a two-wire loop can
// give: the user confirms it or keeps the test off.
void Quell7Widget::on_cmbElectrodeDiag_currentIndexChanged(int index)
{
    m_keptElectrodeDiagMark.reset();
    if (index != 1 || m_bIsModifyBlocking)
        return;
    const bool markedBefore = m_writeParameters.contains(QStringLiteral("electrode_diag"));
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Electrode diagnostics"),
            tr("It is forbidden to turn on the test of the resistance of the auxiliary electrode with a two-wire "
               "connection diagram of the ES, since in this mode the current consumption exceeds 4 mA!"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        return;
    // The field's own change tracking hears of this choice after us: it is
    // told to keep the mark the field had before.
    const QSignalBlocker blocker(cmbElectrodeDiag);
    cmbElectrodeDiag->setCurrentIndex(0);
    m_keptElectrodeDiagMark = markedBefore;
}

// ------------------------------------------------------------------ fields

void Quell7Widget::showDeviceInfoInFields()
{
    MainDeviceWidget::showDeviceInfoInFields();
    showSensorInfo();
    showRangeInfo();
    showAnalogInputInfo();
    showCurrentGraduationInfo();
    showCurrentEiSRanges();
    showCurrentURR();
    // The sensor page edits the sensor's parameters: it never offers a
    // value that was not read or loaded.
    showSensorParameters();
}

void Quell7Widget::showSensorInfo()
{
    showDeviceInfoInField(QStringLiteral("sensor_range_min"), lbSensorRangeMin, true);
    showDeviceInfoInField(QStringLiteral("sensor_range_max"), lbSensorRangeMax, true);
    showDeviceInfoInField(QStringLiteral("sensor_minimum_range"), lbSensorMinimumRange, true);
    showDeviceInfoInField(QStringLiteral("sensor_number"), spnSensorNumber, true);
    const QString unit = Device::getUnitCodeText(storedByte(QStringLiteral("sensor_unit_code")), 0);
    for (QLabel *label : { lbSensorUnit1, lbSensorUnit2, lbSensorUnit3 })
        label->setText(unit);
}

void Quell7Widget::showRangeInfo()
{
    showDeviceInfoInField(QStringLiteral("range_min"), dspnRangeMin, true);
    showDeviceInfoInField(QStringLiteral("range_max"), dspnRangeMax, true);
    const QString unit = Device::getUnitCodeText(storedByte(QStringLiteral("range_unit_code")), 0);
    lbUnitMinRange->setText(unit);
    lbUnitMaxRange->setText(unit);
    lbWriteProtection->setText(storedByte(QStringLiteral("write_protection")) == 1
                                       ? tr("write protection is enabled")
                                       : QString());
}

// The measuring mode goes first: it chooses the electrode fields shown.
void Quell7Widget::showAnalogInputInfo()
{
    showDeviceInfoInField(QStringLiteral("input_units"), cmbInputMode, true);
    showDeviceInfoInField(QStringLiteral("electrode_diag"), cmbElectrodeDiag, true);
    showDeviceInfoInField(QStringLiteral("t_measurement_mode"), cmbCompensationMode, true);
    showDeviceInfoInField(QStringLiteral("indicate_range_min"), dspnMinIndication, true);
    showDeviceInfoInField(QStringLiteral("indicate_range_max"), dspnMaxIndication, true);
    showDeviceInfoInField(QStringLiteral("ei_isopotential_point"), dspnEi, true);
    showDeviceInfoInField(QStringLiteral("steepness"), dspnS, true);
    showDeviceInfoInField(QStringLiteral("ei_isopotential_point"), dspnGrdEi, false);
    showDeviceInfoInField(QStringLiteral("steepness"), dspnGrdS, false);
    showDeviceInfoInField(QStringLiteral("phi_isopotential_point"), dspnpHi, true);
    showDeviceInfoInField(QStringLiteral("ts_type"), cmbResistorType, true);
    showDeviceInfoInField(QStringLiteral("ts_0"), dspnResistanceTS0, true);
    showDeviceInfoInField(QStringLiteral("t_for_correction"), dspnTempCorrection, true);
    showDeviceInfoInField(QStringLiteral("t_manual"), dspnHandSetTemperature, true);
    showDeviceInfoInField(QStringLiteral("average_time_small_sig_ph"), spnAvTimeSmallSignal_pH, true);
    showDeviceInfoInField(QStringLiteral("average_time_big_sig_ph"), spnAvTimeBigSignal_pH, true);
    showDeviceInfoInField(QStringLiteral("big_sig_threshold_ph"), dspnBigSignalThreshold_pH, true);
    showThresholdUnit();
    showDeviceInfoInField(QStringLiteral("average_time_small_sig_t"), spnAvTimeSmallSignal_T, true);
    showDeviceInfoInField(QStringLiteral("average_time_big_sig_t"), spnAvTimeBigSignal_T, true);
    showDeviceInfoInField(QStringLiteral("big_sig_threshold_t"), dspnBigSignalThreshold_T, true);
}

// The big signal threshold is given in the unit of the primary variable,
// which its range shares; a device that reported neither gives it none.
void Quell7Widget::showThresholdUnit()
{
    const QString pvKey = QStringLiteral("PV_unit_code");
    const QString rangeKey = QStringLiteral("range_unit_code");
    QString unit;
    if (m_device && m_device->hasDeviceInfoParam(pvKey))
        unit = Device::getUnitCodeText(storedByte(pvKey), storedByte(QStringLiteral("PV_class_code")));
    else if (m_device && m_device->hasDeviceInfoParam(rangeKey))
        unit = Device::getUnitCodeText(storedByte(rangeKey), 0);
    dspnBigSignalThreshold_pH->setSuffix(unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
}

void Quell7Widget::setFieldColorModified(QWidget *widget, bool modified)
{
    if (!widget)
        return;
    MainDeviceWidget::setFieldColorModified(widget, modified);
    updateWriteButton();
}

void Quell7Widget::onWidgetStateChanged()
{
    QWidget *field = qobject_cast<QWidget *>(sender());
    DQ_INFO << (field ? field->objectName() : QString());
    if (field == cmbElectrodeDiag && m_keptElectrodeDiagMark) {
        const bool marked = *m_keptElectrodeDiagMark;
        m_keptElectrodeDiagMark.reset();
        setFieldColorModified(field, marked);
        return;
    }
    MainDeviceWidget::onWidgetStateChanged();
}

// Nothing is written while the device is polled (the write rule holds it)
// nor while a graduation runs.
void Quell7Widget::updateWriteButton()
{
    btnWriteCfgInDevice->setEnabled(hasChangesToWrite() && !m_graduating);
}

// A field standing for a device value beyond its range keeps that mark.
void Quell7Widget::setFieldColor(QWidget *widget, Qt::GlobalColor color)
{
    if (showsValueBeyondRange(widget))
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Text, QBrush(color));
    widget->setPalette(palette);
}

// ----------------------------------------------------------------- buttons

void Quell7Widget::onUpdateButtons(bool enable)
{
    for (QPushButton *button : { btnReadCfgFromDevice, btnReadCurrentGrdValues, btnStartGraduation, btnSaveMinByPV,
                                 btnSaveMaxByPV, btnResetFixedCurrent, btnSetFixedCurrent, btnStartAdjust,
                                 btnStartURRAdjust, btnEiSRangeCorrection, btnStartSensorParam,
                                 btnSaveManufacturerSettings, btnRestoreManufacturerSettings })
        button->setEnabled(enable);
    btnWriteCfgInDevice->setEnabled(false);
    emit updateButtons(enable);
}

// The identification page has already taken the device out of its
// metrology mode (leavingDevice) before it asks for this.
void Quell7Widget::onResetWidget()
{
    onUpdateButtons(false);
    resetGraduation();
    m_hasReadedConfig = false;
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
    emit resetWidget();
}

bool Quell7Widget::isIdle() const
{
    return !m_graduating && MainDeviceWidget::isIdle();
}

void Quell7Widget::onStartPeriod(bool stopped)
{
    m_measurePolled = !stopped;
    m_writeHint->setHeld(m_measurePolled);
    followPollers();
}

void Quell7Widget::on_tabWidget_currentChanged(int)
{
    resetGraduation();
}

void Quell7Widget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return && hasFocusIn(dspnAdjustCode)) {
        on_btnCheckCode_clicked();
        return;
    }
    MainDeviceWidget::keyPressEvent(event);
}

void Quell7Widget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        // The form names every measuring toggle for its start.
        for (QPushButton *toggle : { btnGetPH_p1, btnGetPH_p2, btnAdjustMeasurement }) {
            if (toggle->isChecked())
                toggle->setText(QLatin1Char(' ') + tr("Stop measurement"));
        }
        initComboBoxes(-1);
        showRangeInfo();
        showSensorInfo();
    }
    MainDeviceWidget::changeEvent(event);
}

// ------------------------------------------------------ read and write

// The indication range (140) belongs to the electrode configuration (130):
// the two reads make one step, counted when both succeed.
void Quell7Widget::on_btnReadCfgFromDevice_clicked()
{
    m_hasReadedConfig = false;
    if (!m_device || !initProgressBar(tr("Read device configuration"), ConfigurationReadSteps))
        return;
    int count = 1;
    nextStep();
    const bool electrode = m_device->readDevice(ElectrodeReadCommand);
    if (m_device->readDevice(IndicationReadCommand) && electrode)
        ++count;
    nextStep();
    if (m_device->readDevice(ThermometerReadCommand)) {
        ++count;
        showAnalogInputInfo();
    }
    nextStep();
    if (m_device->readDevice(GraduationReadCommand)) {
        ++count;
        showCurrentGraduationInfo();
    }
    nextStep();
    if (m_device->readDevice(EiSRangesReadCommand)) {
        ++count;
        showCurrentEiSRanges();
    }
    nextStep();
    if (m_device->readDevice(SensorReadCommand)) {
        ++count;
        showSensorInfo();
    }
    nextStep();
    if (m_device->readDevice(RangeReadCommand)) {
        ++count;
        showRangeInfo();
        showThresholdUnit();
    }
    nextStep();
    showFinalMessage(count);
    if (count == ConfigurationReadSteps) {
        m_hasReadedConfig = true;
        emit changed();
    }
}

void Quell7Widget::on_btnWriteCfgInDevice_clicked()
{
    const QList<int> list = getWriteFunctionsList();
    if (list.isEmpty())
        return;
    execWriteFunctionsByList(list, list.contains(ElectrodeParametersCommand));
}

// The re-reads refresh what the device now reports; when one fails the
// write ends "completed with errors", since the sensor or range fields may
// no longer show what the device holds.
bool Quell7Widget::execAdditionalActions()
{
    if (!m_device)
        return false;
    const bool sensorRead = m_device->readDevice(SensorReadCommand);
    if (sensorRead)
        showSensorInfo();
    const bool rangeRead = m_device->readDevice(RangeReadCommand);
    if (rangeRead)
        showRangeInfo();
    return sensorRead && rangeRead;
}

void Quell7Widget::on_btnSaveMinByPV_clicked()
{
    saveRangeMinByPV();
}

void Quell7Widget::on_btnSaveMaxByPV_clicked()
{
    saveRangeMaxByPV();
}

// -------------------------------------------------------------- graduation

void Quell7Widget::showCurrentGraduationInfo()
{
    showDeviceInfoInField(QStringLiteral("current_grd_type"), cmbCurrentGrdType, true);
    txtCurrentGrdType->setText(cmbCurrentGrdType->currentText());
    showDeviceInfoInField(QStringLiteral("current_ph_1"), dspnCurrentPH_1, true);
    showDeviceInfoInField(QStringLiteral("current_eds_1"), dspnCurrentEDS_1, true);
    showDeviceInfoInField(QStringLiteral("current_t_1"), dspnCurrentT_1, true);
    showDeviceInfoInField(QStringLiteral("current_ph_2"), dspnCurrentPH_2, true);
    showDeviceInfoInField(QStringLiteral("current_eds_2"), dspnCurrentEDS_2, true);
    showDeviceInfoInField(QStringLiteral("current_t_2"), dspnCurrentT_2, true);
    const bool twoPoints = cmbCurrentGrdType->currentIndex() == TwoPointGraduation;
    for (QWidget *field : { dspnCurrentPH_2, dspnCurrentEDS_2, dspnCurrentT_2 })
        field->setVisible(twoPoints);
}

void Quell7Widget::on_cmbGrdType_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    for (QWidget *field : { dspnCurrentPH_2, dspnCurrentEDS_2, dspnCurrentT_2 })
        field->setVisible(index == TwoPointGraduation);
}

void Quell7Widget::on_btnReadCurrentGrdValues_clicked()
{
    if (!m_device || !initProgressBar(tr("Read current graduation values"), 3))
        return;
    int count = 1;
    nextStep();
    if (m_device->readDevice(GraduationReadCommand)) {
        ++count;
        showCurrentGraduationInfo();
    }
    nextStep();
    if (m_device->readDevice(EiSRangesReadCommand)) {
        ++count;
        showCurrentEiSRanges();
    }
    nextStep();
    showFinalMessage(count);
}

// A graduation never runs beside a metrology procedure: the procedure must
// have ended, as the device confirms it, before the first point is
// measured.
void Quell7Widget::on_btnStartGraduation_clicked()
{
    if (m_adjustMode != NoAdjust) {
        const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
                this, tr("Adjustment"), tr("You are in metrology mode and really want to start graduation?"),
                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return;
        completeAdjustParameter();
        if (m_adjustMode != NoAdjust)
            return;
    }
    m_graduating = true;
    updateWriteButton();
    grpboxPoint_1->setEnabled(true);
    grpboxPoint_2->setEnabled(cmbGrdType->currentIndex() == TwoPointGraduation);
    stackedWidgetPoint_1->setCurrentIndex(0);
    btnStopGraduation->show();
    btnStartGraduation->setEnabled(false);
    cmbGrdType->setEnabled(false);
    m_bufferPoint = 0;
}

void Quell7Widget::on_btnStartPoint_1_clicked()
{
    startPoint(1);
}

void Quell7Widget::on_btnStartPoint_2_clicked()
{
    startPoint(2);
}

// The point shows no reading before its first one, and no buffer value
// of an earlier point.
void Quell7Widget::startPoint(int point)
{
    const BufferPoint widgets = bufferPoint(point);
    clearField(widgets.ph);
    m_bufferTyped[point - 1] = false;
    widgets.drift->clear();
    widgets.stack->setCurrentIndex(1);
    widgets.measure->setChecked(true);
    measurePoint(point);
}

void Quell7Widget::on_btnGetPH_p1_clicked()
{
    measurePoint(1);
}

void Quell7Widget::on_btnGetPH_p2_clicked()
{
    measurePoint(2);
}

// One point is measured at a time: the other one's readings stop first.
void Quell7Widget::measurePoint(int point)
{
    QPushButton *other = bufferPoint(point == 1 ? 2 : 1).measure;
    if (other->isChecked()) {
        other->setChecked(false);
        startStopBufferInfoTimer(0);
    }
    m_bufferPoint = point;
    startStopBufferInfoTimer(0);
}

Quell7Widget::BufferPoint Quell7Widget::bufferPoint(int point) const
{
    if (point == 1)
        return { stackedWidgetPoint_1, btnGetPH_p1, btnSetPH_p1, txtU_p1, txtT_p1, lbDeltaU_1, dspnPH_p1, lbNan_p1 };
    return { stackedWidgetPoint_2, btnGetPH_p2, btnSetPH_p2, txtU_p2, txtT_p2, lbDeltaU_2, dspnPH_p2, lbNan_p2 };
}

// The readings of the point in m_bufferPoint start when its measuring
// button is on and stop when it is off; after a stop that point's value can
// be saved, and m_bufferPoint becomes next.
void Quell7Widget::startStopBufferInfoTimer(int next)
{
    if (m_bufferPoint == 0)
        return;
    const BufferPoint widgets = bufferPoint(m_bufferPoint);
    if (widgets.measure->isChecked()) {
        startBufferReadings(widgets);
        return;
    }
    if (m_liveReadingsOf == LiveReadings::Buffer)
        stopLiveReadings();
    m_bufferPoint = next;
    setFieldColor(dspnPH_p1, Qt::black);
    setFieldColor(dspnPH_p2, Qt::black);
    widgets.measure->setText(tr("Start measurement"));
    widgets.save->setEnabled(true);
}

// The input adjustment's readings end before these start: the poller is
// never turned to other variables under a page that still shows them.
void Quell7Widget::startBufferReadings(const BufferPoint &widgets)
{
    if (m_liveReadingsOf == LiveReadings::Adjust) {
        btnAdjustMeasurement->setChecked(false);
        startStopAdjustInfoTimer();
    }
    m_lastVoltage = StartVoltage;
    const auto show = [this](const QVariantMap &reading) { updateBufferInfoByResponsePT33(reading); };
    if (!startLiveReadings(BufferReadingPeriodMs, BufferReadingCodes, show)) {
        widgets.measure->setChecked(false);
        return;
    }
    m_liveReadingsOf = LiveReadings::Buffer;
    followPollers();
    widgets.measure->setText(QLatin1Char(' ') + tr("Stop measurement"));
}

// Only a value this answer measured is shown, and only a settled, defined
// pH can be saved while the readings run. A buffer value the user set in
// the pH field stays as it is: the voltage, temperature and drift go on.
void Quell7Widget::updateBufferInfoByResponsePT33(const QVariantMap &reading)
{
    if (m_bufferPoint == 0)
        return;
    const BufferPoint widgets = bufferPoint(m_bufferPoint);
    widgets.save->setEnabled(false);
    if (failedPoll(reading)) {
        widgets.status->setText(tr("<p style=\"color: red; \">Error</p>"));
        widgets.measure->setChecked(false);
        startStopBufferInfoTimer(0);
        return;
    }
    const float drift = showBufferVoltage(widgets, reading);
    const std::optional<float> temperature = slotValue(reading, TemperatureSlot);
    widgets.temperature->setText(temperature ? readingText(numberText(*temperature, 'f', 2),
                                                           slotUnit(reading, TemperatureSlot))
                                             : tr("Undefined"));
    const std::optional<float> ph = slotValue(reading, PhSlot);
    const bool typed = m_bufferTyped[m_bufferPoint - 1];
    if (!ph) {
        widgets.status->setText(tr("<p style=\"color: red; \">Undefined</p>"));
        if (!typed) {
            const QSignalBlocker blocker(widgets.ph);
            clearField(widgets.ph);
        }
        return;
    }
    widgets.status->clear();
    widgets.save->setEnabled(true);
    if (!typed) {
        const QSignalBlocker blocker(widgets.ph);
        widgets.ph->setSuffix(QLatin1Char(' ') + slotUnit(reading, PhSlot));
        showValueInField(widgets.ph, *ph);
    }
    setFieldColor(widgets.ph, drift <= SettledDrift ? Qt::darkGreen : Qt::magenta);
}

// The readings fill the point's pH field with its signals blocked, so
// every change the field reports is the user's: a typed value, a step of
// its arrows or wheel.
void Quell7Widget::followTypedBuffer(int point)
{
    connect(bufferPoint(point).ph, &QDoubleSpinBox::textChanged, this,
            [this, point] { m_bufferTyped[point - 1] = true; });
}

// Shows the electrode voltage and its drift since the previous reading,
// and gives the drift: infinite when the voltage was not measured, and the
// next reading then starts over.
float Quell7Widget::showBufferVoltage(const BufferPoint &widgets, const QVariantMap &reading)
{
    const std::optional<float> voltage = slotValue(reading, VoltageSlot);
    if (!voltage) {
        widgets.voltage->setText(tr("Undefined"));
        m_lastVoltage = StartVoltage;
        return std::numeric_limits<float>::infinity();
    }
    widgets.voltage->setText(readingText(numberText(*voltage, 'f', 2), slotUnit(reading, VoltageSlot)));
    const float magnitude = std::abs(*voltage);
    const float drift = std::abs(m_lastVoltage - magnitude);
    m_lastVoltage = magnitude;
    if (drift < ShownDriftLimit)
        widgets.drift->setText(numberText(drift, 'f', 2));
    return drift;
}

void Quell7Widget::on_btnSetPH_p1_clicked()
{
    m_bufferPoint = 1;
    setGraduationBuffer();
}

void Quell7Widget::on_btnSetPH_p2_clicked()
{
    m_bufferPoint = 2;
    setGraduationBuffer();
}

// The readings stop, the poll under way included, before the point is
// written: the write never competes with a reading. The value written is
// what the point's field holds now, the last pH read or the buffer's
// value the user typed, never a limit standing for a pH beyond it.
void Quell7Widget::setGraduationBuffer()
{
    const int point = m_bufferPoint;
    const BufferPoint widgets = bufferPoint(point);
    widgets.measure->setChecked(false);
    startStopBufferInfoTimer(point);
    const QString title = tr("Write graduation point %1").arg(point);
    if (!m_device || !fieldsHaveValuesInRange({ widgets.ph }, title) || !initProgressBar(title, 3))
        return;
    m_device->setDeviceInfo(QStringLiteral("grd_type"), cmbGrdType->currentIndex());
    m_device->setDeviceInfo(QStringLiteral("grd_point_number"), point - 1);
    m_device->setDeviceInfo(QStringLiteral("grd_point_value"), widgets.ph->value());
    nextStep();
    if (m_device->writeDevice(GraduationWriteCommand)) {
        nextStep();
        emit changed();
        widgets.status->setText(tr("<p style=\"color: green; \">Saved</p>"));
        showDeviceInfoInField(QStringLiteral("ei_isopotential_point"), dspnGrdEi, false);
        showDeviceInfoInField(QStringLiteral("steepness"), dspnGrdS, false);
        showDeviceInfoInField(QStringLiteral("ei_isopotential_point"), dspnEi, true);
        showDeviceInfoInField(QStringLiteral("steepness"), dspnS, true);
    }
    if (m_device->readDevice(GraduationReadCommand)) {
        showCurrentGraduationInfo();
        nextStep();
    }
    showFinalMessage(0);
}

void Quell7Widget::on_btnStopGraduation_clicked()
{
    resetGraduation();
    on_btnReadCurrentGrdValues_clicked();
}

// A new graduation needs an identified device.
void Quell7Widget::resetGraduation()
{
    btnGetPH_p1->setChecked(false);
    btnGetPH_p2->setChecked(false);
    startStopBufferInfoTimer(0);
    m_bufferPoint = 0;
    m_graduating = false;
    btnStartGraduation->setEnabled(btnReadCfgFromDevice->isEnabledTo(tabInputConfig));
    cmbGrdType->setEnabled(true);
    btnStopGraduation->hide();
    stackedWidgetPoint_1->setCurrentIndex(0);
    grpboxPoint_1->setEnabled(false);
    stackedWidgetPoint_2->setCurrentIndex(0);
    grpboxPoint_2->setEnabled(false);
    updateWriteButton();
}

// --------------------------------------------------------------- metrology

void Quell7Widget::prepareToInputAdjustCode(AdjustMode mode)
{
    m_adjustMode = mode;
    resetGraduation();
    dspnAdjustCode->setValue(0);
    dspnAdjustCode->setFocus(Qt::OtherFocusReason);
    dspnAdjustCode->selectAll();
    stackedWidgetAdjust->setCurrentIndex(AdjustCode);
}

void Quell7Widget::on_btnStartAdjust_clicked()
{
    prepareToInputAdjustCode(Current);
}

void Quell7Widget::on_btnStartURRAdjust_clicked()
{
    prepareToInputAdjustCode(Voltage);
}

void Quell7Widget::on_btnEiSRangeCorrection_clicked()
{
    prepareToInputAdjustCode(Ranges);
}

void Quell7Widget::on_btnStartSensorParam_clicked()
{
    prepareToInputAdjustCode(Sensor);
}

// The mode stays: the device may already be in it.
void Quell7Widget::on_btnCancelAdjust_clicked()
{
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
}

// The device judges the code; the page of the chosen procedure follows.
void Quell7Widget::on_btnCheckCode_clicked()
{
    if (!sendAdjustCode(float(dspnAdjustCode->value())) || !adjustCodeAccepted())
        return;
    btnSetFixedCurrent->setEnabled(false);
    btnResetFixedCurrent->setEnabled(false);
    switch (m_adjustMode) {
    case Current:
        stackedWidgetAdjust->setCurrentIndex(AdjustCurrentPage);
        btnAdjust4mA->setEnabled(false);
        btnAdjust20mA->setEnabled(false);
        break;
    case Voltage:
        for (QWidget *reading : std::initializer_list<QWidget *> { dspnU, dspnRc, dspnRt })
            clearField(reading);
        loadCurrentURR();
        lbAdjustU->setText(tr("mV"));
        lbAdjustRc->setText(tr("kOm"));
        lbAdjustRt->setText(tr("Om"));
        stackedWidgetAdjust->setCurrentIndex(AdjustInputPage);
        break;
    case Ranges:
        loadCurrentEiSRanges();
        stackedWidgetAdjust->setCurrentIndex(AdjustRangesPage);
        break;
    case Sensor:
        setSensorParameters();
        stackedWidgetAdjust->setCurrentIndex(AdjustSensorPage);
        break;
    default:
        break;
    }
}

// However the procedure ended, the input's live readings stop and the
// metrology steps start again from the beginning; the loop current is the
// user's again as far as the device buttons are enabled.
void Quell7Widget::metrologyLeft()
{
    btnAdjustMeasurement->setChecked(false);
    startStopAdjustInfoTimer();
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
    const bool enabled = btnStartAdjust->isEnabledTo(tabAdjust);
    btnSetFixedCurrent->setEnabled(enabled);
    btnResetFixedCurrent->setEnabled(enabled);
}

void Quell7Widget::on_btnCompleteAdjustCurrent_clicked()
{
    completeAdjustParameter();
}

void Quell7Widget::on_btnCompleteAdjustURR_clicked()
{
    completeAdjustParameter();
}

void Quell7Widget::on_btnCompleteEiSRange_clicked()
{
    completeAdjustParameter();
}

void Quell7Widget::on_btnCompleteSensorParam_clicked()
{
    completeAdjustParameter();
}

void Quell7Widget::on_btnSetFixedCurrent_clicked()
{
    setFixedCurrentFrom(dspnFixedCurrent);
}

void Quell7Widget::on_btnResetFixedCurrent_clicked()
{
    setFixedCurrent(0.0f);
}

void Quell7Widget::on_btnSet4mA_clicked()
{
    setCurrentForTrim(4.0f, dspn4mA, btnAdjust4mA, btnAdjust20mA);
}

void Quell7Widget::on_btnSet20mA_clicked()
{
    setCurrentForTrim(20.0f, dspn20mA, btnAdjust20mA, btnAdjust4mA);
}

void Quell7Widget::on_btnAdjust4mA_clicked()
{
    onAdjust4mA_clicked(dspn4mA);
}

void Quell7Widget::on_btnAdjust20mA_clicked()
{
    onAdjust20mA_clicked(dspn20mA);
}

void Quell7Widget::loadCurrentEiSRanges()
{
    if (!m_device || !initProgressBar(tr("Ei and S ranges"), 2))
        return;
    nextStep();
    if (m_device->readDevice(EiSRangesReadCommand)) {
        nextStep();
        showCurrentEiSRanges();
    }
    showFinalMessage(0);
}

void Quell7Widget::showCurrentEiSRanges()
{
    if (!m_device)
        return;
    lbEiRange->setText(storedRangeText("ei_min", "ei_max"));
    lbSRange->setText(storedRangeText("s_min", "s_max"));
    showDeviceInfoInField(QStringLiteral("ei_min"), dspnEiMin, false);
    showDeviceInfoInField(QStringLiteral("ei_max"), dspnEiMax, false);
    showDeviceInfoInField(QStringLiteral("s_min"), dspnSMin, false);
    showDeviceInfoInField(QStringLiteral("s_max"), dspnSMax, false);
}

// Two limits the device reported as "[ lower : upper]"; nothing until it
// reported both.
QString Quell7Widget::storedRangeText(const char *lowerKey, const char *upperKey) const
{
    const QString lower = QLatin1String(lowerKey);
    const QString upper = QLatin1String(upperKey);
    if (!m_device->hasDeviceInfoParam(lower) || !m_device->hasDeviceInfoParam(upper))
        return QString();
    return QStringLiteral("[ %1 : %2]").arg(numberText(m_device->getDeviceInfoFloat(lower)),
                                            numberText(m_device->getDeviceInfoFloat(upper)));
}

// A lower limit at or above its upper one would leave the device no
// permitted Ei or S.
bool Quell7Widget::eiSRangesInOrder()
{
    const auto below = [this](QDoubleSpinBox *lower, QDoubleSpinBox *upper) {
        return numberToWrite(lower).toDouble() < numberToWrite(upper).toDouble();
    };
    if (below(dspnEiMin, dspnEiMax) && below(dspnSMin, dspnSMax))
        return true;
    UserDialogs::instance()->warning(this, tr("Ei and S ranges"),
                                     tr("Each lower limit must be below its upper limit: nothing has been written."));
    return false;
}

void Quell7Widget::on_btnSaveEiSRanges_clicked()
{
    const QString title = tr("Ei and S ranges");
    if (!m_device || isActiveTransaction() || !fieldsHaveValues({ dspnEiMin, dspnEiMax, dspnSMin, dspnSMax }, title)
        || !eiSRangesInOrder() || !initProgressBar(title, 2))
        return;
    m_device->setDeviceInfo(QStringLiteral("ei_min"), numberToWrite(dspnEiMin));
    m_device->setDeviceInfo(QStringLiteral("ei_max"), numberToWrite(dspnEiMax));
    m_device->setDeviceInfo(QStringLiteral("s_min"), numberToWrite(dspnSMin));
    m_device->setDeviceInfo(QStringLiteral("s_max"), numberToWrite(dspnSMax));
    nextStep();
    if (m_device->writeDevice(EiSRangesWriteCommand)) {
        nextStep();
        emit changed();
        showCurrentEiSRanges();
    }
    showFinalMessage(0);
}

// Read after the access code's operation has ended, without one of its own.
void Quell7Widget::setSensorParameters()
{
    if (m_device && m_device->readDevice(SensorReadCommand))
        showSensorParameters();
}

void Quell7Widget::showSensorParameters()
{
    showDeviceInfoInField(QStringLiteral("sensor_range_min"), dspnSensorMin, false);
    showDeviceInfoInField(QStringLiteral("sensor_range_max"), dspnSensorMax, false);
    showDeviceInfoInField(QStringLiteral("sensor_minimum_range"), dspnSensorRange, false);
    showDeviceInfoInField(QStringLiteral("sensor_number"), spnSensorNumberM, false);
    showDeviceInfoInField(QStringLiteral("sensor_unit_code"), cmbSensorUnits, false);
    on_cmbSensorUnits_currentIndexChanged(cmbSensorUnits->currentIndex());
}

void Quell7Widget::on_cmbSensorUnits_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    const QString suffix = QLatin1Char(' ') + Device::getUnitCodeText(cmbSensorUnits->itemData(index).toInt(), 0);
    for (QDoubleSpinBox *field : { dspnSensorMin, dspnSensorMax, dspnSensorRange })
        field->setSuffix(suffix);
}

// A sensor unit the device reported but the list does not hold is never
// written back as another one.
void Quell7Widget::on_btnSaveSensorParam_clicked()
{
    if (!m_device || isActiveTransaction())
        return;
    if (cmbSensorUnits->currentIndex() < 0) {
        UserDialogs::instance()->warning(this, tr("Sensor parameters saving"),
                                         tr("No sensor unit is chosen: nothing has been written."));
        return;
    }
    if (!fieldsHaveValues({ spnSensorNumberM, dspnSensorMin, dspnSensorMax, dspnSensorRange },
                          tr("Sensor parameters saving"))
        || !initProgressBar(tr("Sensor parameters saving"), 2))
        return;
    m_device->setDeviceInfo(QStringLiteral("sensor_unit_code"), cmbSensorUnits->currentData().toInt());
    m_device->setDeviceInfo(QStringLiteral("sensor_number"), numberToWrite(spnSensorNumberM));
    m_device->setDeviceInfo(QStringLiteral("sensor_range_max"), numberToWrite(dspnSensorMax));
    m_device->setDeviceInfo(QStringLiteral("sensor_range_min"), numberToWrite(dspnSensorMin));
    m_device->setDeviceInfo(QStringLiteral("sensor_minimum_range"), numberToWrite(dspnSensorRange));
    if (m_device->writeDevice(SensorNumberCommand)) {
        setFieldColorModified(spnSensorNumberM, false);
        nextStep();
        if (m_device->writeDevice(SensorParametersCommand)) {
            const QList<QWidget *> fields { cmbSensorUnits, dspnSensorMax, dspnSensorMin, dspnSensorRange };
            for (QWidget *field : fields)
                setFieldColorModified(field, false);
            nextStep();
        }
    }
    showFinalMessage(0);
}

// ------------------------------------------------------ input adjustment

void Quell7Widget::loadCurrentURR()
{
    if (!m_device || !initProgressBar(tr("adjustment parameters"), 1))
        return;
    if (m_device->readDevice(AdjustPointsReadCommand)) {
        showCurrentURR();
        nextStep();
    }
    showFinalMessage(0);
}

// The stored adjustment points, also as the reference values to start from;
// nothing until the device reported them.
void Quell7Widget::showCurrentURR()
{
    if (!m_device)
        return;
    lbEiPoints->setText(storedRangeText("adjust_U_p1", "adjust_U_p2"));
    lbRcPoints->setText(storedRangeText("adjust_Rc_p1", "adjust_Rc_p2"));
    const QString rt = QStringLiteral("adjust_Rt_p");
    lbRt->setText(m_device->hasDeviceInfoParam(rt)
                          ? QStringLiteral("[ %1 ]").arg(numberText(m_device->getDeviceInfoFloat(rt)))
                          : QString());
    showDeviceInfoInField(QStringLiteral("adjust_U_p1"), dspnAdjustU_p1, true);
    showDeviceInfoInField(QStringLiteral("adjust_U_p2"), dspnAdjustU_p2, true);
    showDeviceInfoInField(QStringLiteral("adjust_Rc_p1"), dspnAdjustRc_p1, true);
    showDeviceInfoInField(QStringLiteral("adjust_Rc_p2"), dspnAdjustRc_p2, true);
    showDeviceInfoInField(QStringLiteral("adjust_Rt_p"), dspnAdjustRt, true);
}

void Quell7Widget::on_btnAdjustMeasurement_clicked()
{
    startStopAdjustInfoTimer();
}

// The readings follow the measuring toggle. They leave the metrology tab
// usable: the adjustments are made while they run.
void Quell7Widget::startStopAdjustInfoTimer()
{
    if (btnAdjustMeasurement->isChecked()) {
        const auto show = [this](const QVariantMap &reading) { updateAdjustInfoByResponsePT33(reading); };
        if (!startLiveReadings(AdjustReadingPeriodMs, AdjustReadingCodes, show)) {
            btnAdjustMeasurement->setChecked(false);
            return;
        }
        m_liveReadingsOf = LiveReadings::Adjust;
        followPollers();
        btnAdjustMeasurement->setText(QLatin1Char(' ') + tr("Stop measurement"));
        return;
    }
    if (m_liveReadingsOf == LiveReadings::Adjust)
        stopLiveReadings();
    for (QPushButton *button : { btnAdjustU_p1, btnAdjustU_p2, btnAdjustRc_p1, btnAdjustRc_p2, btnAdjustRt })
        button->setEnabled(true);
    btnAdjustMeasurement->setText(tr("Start measurement"));
}

// A quantity is adjusted only while the device measures it.
void Quell7Widget::updateAdjustInfoByResponsePT33(const QVariantMap &reading)
{
    if (failedPoll(reading)) {
        for (QLabel *status : { lbAdjustRc, lbAdjustU, lbAdjustRt })
            status->setText(tr("<p style=\"color: red; \">Err</p>"));
        btnAdjustMeasurement->setChecked(false);
        startStopAdjustInfoTimer();
        return;
    }
    const struct
    {
        int slot;
        QDoubleSpinBox *value;
        QLabel *status;
        QLabel *units;
        QList<QPushButton *> adjust;
    } quantities[] = {
        { RcSlot, dspnRc, lbAdjustRc, lbAdjustRcUnits, { btnAdjustRc_p1, btnAdjustRc_p2 } },
        { USlot, dspnU, lbAdjustU, lbAdjustUUnits, { btnAdjustU_p1, btnAdjustU_p2 } },
        { RtSlot, dspnRt, lbAdjustRt, lbAdjustRtUnits, { btnAdjustRt } },
    };
    for (const auto &quantity : quantities) {
        const std::optional<float> value = slotValue(reading, quantity.slot);
        quantity.status->setText(value ? quantity.units->text() : tr("<p style=\"color: red; \">nan</p>"));
        showValueInField(quantity.value, value ? QVariant(*value) : QVariant());
        for (QPushButton *button : quantity.adjust)
            button->setEnabled(value.has_value());
    }
}

void Quell7Widget::on_btnAdjustU_p1_clicked()
{
    btnAdjustU_clicked(0);
}

void Quell7Widget::on_btnAdjustU_p2_clicked()
{
    btnAdjustU_clicked(1);
}

void Quell7Widget::on_btnAdjustRc_p1_clicked()
{
    btnAdjustRc_clicked(0);
}

void Quell7Widget::on_btnAdjustRc_p2_clicked()
{
    btnAdjustRc_clicked(1);
}

void Quell7Widget::btnAdjustU_clicked(int point)
{
    adjustInput(tr("U adjustment"), UAdjustCommand, QStringLiteral("adjust_U"),
                point == 0 ? dspnAdjustU_p1 : dspnAdjustU_p2, QStringLiteral("adjust_U_point"), point);
}

void Quell7Widget::btnAdjustRc_clicked(int point)
{
    adjustInput(tr("Rc adjustment"), RcAdjustCommand, QStringLiteral("adjust_Rc"),
                point == 0 ? dspnAdjustRc_p1 : dspnAdjustRc_p2, QStringLiteral("adjust_Rc_point"), point);
}

void Quell7Widget::on_btnAdjustRt_clicked()
{
    adjustInput(tr("Rt adjustment"), RtAdjustCommand, QStringLiteral("adjust_Rt"), dspnAdjustRt);
}

// Writes the reference value of its field (for a quantity adjusted at two
// points, with its point, which counts a step of its own) and reads the
// stored points back whatever the write gave. A stored point beyond the
// field's range is never sent as the field's limit. The live readings go
// on meanwhile.
void Quell7Widget::adjustInput(const QString &title, int command, const QString &valueKey,
                               QDoubleSpinBox *reference, const QString &pointKey, int point)
{
    const bool twoPoints = !pointKey.isEmpty();
    if (!m_device || !fieldsHaveValuesInRange({ reference }, title) || !initProgressBar(title, twoPoints ? 3 : 2))
        return;
    if (twoPoints)
        m_device->setDeviceInfo(pointKey, point);
    m_device->setDeviceInfo(valueKey, reference->value());
    if (twoPoints)
        nextStep();
    if (m_device->writeDevice(command)) {
        nextStep();
        emit changed();
    }
    if (m_device->readDevice(AdjustPointsReadCommand)) {
        nextStep();
        showCurrentURR();
    }
    showFinalMessage(0);
}

// Both ask before the device's settings change; the question is the only
// gate, no access code is needed.
void Quell7Widget::on_btnSaveManufacturerSettings_clicked()
{
    saveManufacturerSettings();
}

void Quell7Widget::on_btnRestoreManufacturerSettings_clicked()
{
    restoreManufacturerSettings();
}

// ----------------------------------------------------------- live readings

bool Quell7Widget::startLiveReadings(int periodMs, const std::array<int, 4> &codes, const ReadingHandler &onReading)
{
    if (!m_device)
        return false;
    m_pendingStop.stop();
    dropReadings();
    // An answer already on its way when the readings stop or restart is
    // dropped: it belongs to readings that are over.
    const quint64 readings = m_readingsSerial;
    m_liveReadings = connect(&m_periodThread33, &PeriodThread33::responsePeriodThrd33, this,
                             [this, readings, onReading](const QVariantMap &reading) {
                                 if (readings == m_readingsSerial)
                                     onReading(reading);
                             });
    m_periodThread33.setDevice(m_device, periodMs, codes[0], codes[1], codes[2], codes[3]);
    return true;
}

// Joining the poll thread while an operation lets the window handle events
// would hold that operation up until the poll under way ends: the join
// waits until the operation is over.
void Quell7Widget::stopLiveReadings()
{
    if (anyActiveTransaction()) {
        dropReadings();
        m_pendingStop.start();
    } else {
        joinLiveReadings();
    }
    followPollers();
}

void Quell7Widget::dropReadings()
{
    ++m_readingsSerial;
    disconnect(m_liveReadings);
    m_liveReadingsOf = LiveReadings::None;
}

void Quell7Widget::joinLiveReadings()
{
    dropReadings();
    m_pendingStop.stop();
    m_periodThread33.stopThread();
}

// A toggle that starts or stops live readings waits while a device
// operation runs.
void Quell7Widget::holdLiveToggles(bool hold)
{
    if (hold == m_liveTogglesHeld)
        return;
    m_liveTogglesHeld = hold;
    for (QPushButton *toggle : { btnAdjustMeasurement, btnGetPH_p1, btnGetPH_p2 }) {
        if (hold) {
            // Its own state: a disabled group around it is not its own.
            m_liveToggleStates.insert(toggle, toggle->isEnabledTo(toggle->parentWidget()));
            toggle->setEnabled(false);
        } else {
            toggle->setEnabled(m_liveToggleStates.value(toggle, true));
        }
    }
}

// Measurement polling and a buffer point's readings both hold writing and
// metrology, which come back once neither polls any more; the input
// adjustment's readings run on the metrology tab itself and hold neither.
// The identification page waits for every poller of the device.
void Quell7Widget::followPollers()
{
    const bool hold = m_measurePolled || m_liveReadingsOf == LiveReadings::Buffer;
    if (hold != m_pollingHoldsWrites)
        followPolling(!hold, tabAdjust);
    if (m_common)
        m_common->onStartPeriod(!m_measurePolled && !(m_device && m_device->isPolled()));
}

// The window destroys the devices next: the poll thread is joined now.
void Quell7Widget::onCloseApplication()
{
    resetGraduation();
    btnAdjustMeasurement->setChecked(false);
    startStopAdjustInfoTimer();
    joinLiveReadings();
}
