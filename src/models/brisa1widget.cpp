#include "models/brisa1widget.h"

#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/pollinghint.h"
#include "editor/pvwidget.h"
#include "editor/signalblocker.h"
#include "measure/measurewidget.h"
#include "shell/userdialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

// Tabs of the editor's form.
enum MainTab { CurrentStateTab = 0, ConfigurationTab = 1, MetrologyTab = 2 };

// Pages of the metrology steps.
enum AdjustPage {
    AdjustStart = 0,
    AdjustCode = 1,
    AdjustCurrentPage = 2,
    AdjustLinePointsPage = 3,
    AdjustTemperaturePage = 4,
    AdjustSensorPage = 5
};

// Pages of the free conversion of the input to the indication.
enum FreeRangePage { FreeConversionPage = 0, OtherUnitsPage = 1 };

// Pages of the linearization table and of the temperature correction.
enum LinePointsPage { LinePointsMainPage = 0, AdjustPointPage = 1 };
enum TemperaturePage { TemperatureSettingsPage = 0, TemperatureWizardPage = 1 };
enum WizardPage { SetT1Page = 0, SetT2Page = 3, LastWizardPage = 5 };

constexpr int SensorReadCommand = 14;
constexpr int RangeReadCommand = 15;
constexpr int ConfigurationReadCommand = 135;
constexpr int InputUnitsCommand = 44;
constexpr int ZeroCommand = 43;
constexpr int GainCommand = 142;
constexpr int SensorNumberCommand = 49;
constexpr int CalibrateUnitsCommand = 136;
constexpr int LinePointsCountCommand = 137;
constexpr int LinePointWriteCommand = 138;
constexpr int LinePointReadCommand = 148;
constexpr int PressureReadCommand = 149;
constexpr int TemperCorrectionReadCommand = 139;
constexpr int TemperCorrectionModeCommand = 140;
constexpr int TemperCorrectionPointCommand = 141;
constexpr int SensorLimitsCommand = 147;

constexpr int ConfigurationReadSteps = 4;
constexpr int CorrectionSteps = 2;
constexpr int SensorSaveSteps = 2;

// The device keeps a linearization table of 2 to 11 points. A count it
// reports outside them shows as the one value below: the spin box's
// special value, which carries the device's number in red.
constexpr int MinLinePoints = 2;
constexpr int MaxLinePoints = 11;
constexpr int OutOfRangeCount = MinLinePoints - 1;

// The response code with which the device accepts a temperature point
// whose temperature differs from the one it held for that point.
constexpr int TemperatureDiffersCode = 8;

// The points of the temperature correction wizard: the page that saves the
// point, the step the device numbers it with, and its pressure P and
// temperature T.
struct WizardPoint
{
    int page;
    int step;
    int pressure;
    int temperature;
};

const WizardPoint WizardPoints[] = {
    { 1, 0, 1, 1 },
    { 2, 1, 2, 1 },
    { 4, 2, 1, 2 },
    { 5, 3, 2, 2 },
};

// The free conversion: the first item of the input unit list, with a unit
// code of its own.
constexpr int FreeConversionItem = 0;
constexpr int FreeConversionCode = 251;

// A pressure is any float the device holds: in Pa or kPa it takes more
// digits than a display shows.
constexpr double PressureLimit = 999999999.0;

struct Unit
{
    const char *name;
    int code;
};

// The HART unit codes of the pressure units, the free conversion first.
const Unit Units[] = {
    { QT_TRANSLATE_NOOP("Brisa1Widget", "Free conversion"), FreeConversionCode },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "Pa  (Pa)"), 11 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "kPa (kPa)"), 12 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "MPa (MPa)"), 237 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "kgf/sm2 (kgf/sm2)"), 10 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "mbar (mbar)"), 8 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "bar (bar)"), 7 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "mmWS (mmWS)"), 4 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "inchWS (inchWS)"), 1 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "mmHg (mmHg)"), 5 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "inchHg (inchHg)"), 2 },
    { QT_TRANSLATE_NOOP("Brisa1Widget", "psi (lb/inch2)"), 6 },
};

// A row of the linearization table: the value and the calibration units.
QString pointRowText(const QString &value, const QString &unit)
{
    return QStringLiteral("   %1\t%2").arg(value, unit);
}

QVariantList unitItems(bool withFreeConversion)
{
    QVariantList items;
    for (const Unit &unit : Units) {
        if (unit.code == FreeConversionCode && !withFreeConversion)
            continue;
        items.append(QVariantMap { { QStringLiteral("name"), QCoreApplication::translate("Brisa1Widget", unit.name) },
                                   { QStringLiteral("id"), unit.code } });
    }
    return items;
}

} // namespace

Brisa1Widget::Brisa1Widget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
{
    setupUi(this);
    m_writeHint = new PollingHint(btnWriteCfgInDevice);
    m_bIsModifyBlocking = false;
    initWidget();

    const StandardPages pages =
            addStandardPages(tabMainWidget, tabCurrentState, verticalLayoutStatus, 2, false, false);
    showFixedLoopIn(groupBox);
    connect(pages.common, &DeviceWidget::resetWidget, this, &Brisa1Widget::onResetWidget);
    connect(pages.common, &DeviceWidget::updateButtons, this, &Brisa1Widget::onUpdateButtons);
    connect(pages.measure, &MeasureWidget::startPeriod, this, &Brisa1Widget::onStartPeriod);

    retranslateTabWidget();
    onUpdateButtons(false);
    tabMainWidget->setCurrentIndex(CurrentStateTab);
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
}

Brisa1Widget::~Brisa1Widget() = default;

void Brisa1Widget::initWidget()
{
    initComboBoxes(-1);
    ControlFieldsByInputUnits(cmbInputUnits->currentIndex());
    connect(tabRangeWidget, &QTabWidget::currentChanged, this, &Brisa1Widget::on_tabWidget_currentChanged);
    // The fixed current is coloured when edited; it is never written with
    // the configuration.
    connect(dspnFixedCurrent, &QDoubleSpinBox::valueChanged, this, &DeviceWidget::onSpnDoubleBoxValueChanged);
    // The sensor page edits parameters that the configuration tab shows
    // under the same names; its fields are bound here, so that an edit
    // marks them as well.
    connect(spnSensorNumberM, &QSpinBox::valueChanged, this, &DeviceWidget::onSpnIntBoxValueChanged);
    for (QDoubleSpinBox *limit : { dspnSensorMin, dspnSensorMax, dspnSensorRange })
        connect(limit, &QDoubleSpinBox::valueChanged, this, &DeviceWidget::onSpnDoubleBoxValueChanged);
    connect(cmbSensorUnits, &QComboBox::currentIndexChanged, this, &DeviceWidget::onComboBoxCurrentIndexChanged);

    // The calibration units and the number of linearization points are
    // tracked here and written by the linearization page's own buttons.
    m_mapWriteTagWidget = {
        { QStringLiteral("sensor_number"), spnSensorNumber },
        { QStringLiteral("average_count"), spnAverageCount },
        { QStringLiteral("range_max"), dspnRangeMax },
        { QStringLiteral("range_min"), dspnRangeMin },
        { QStringLiteral("decimal_point_position"), cmbDecimalPoint },
        { QStringLiteral("input_units"), cmbInputUnits },
        { QStringLiteral("calibrate_units"), cmbCalibrateUnits },
        { QStringLiteral("line_points_count"), spnLinePoints },
        { QStringLiteral("indicate_range_min"), dspnMinIndication },
        { QStringLiteral("indicate_range_max"), dspnMaxIndication },
        { QStringLiteral("free_range_min"), dspnMinInputForIndication },
        { QStringLiteral("free_range_max"), dspnMaxInputForIndication },
    };
    m_mapTagFunction = {
        { QStringLiteral("sensor_number"), 49 },
        { QStringLiteral("average_count"), 134 },
        { QStringLiteral("range_max"), 35 },
        { QStringLiteral("range_min"), 35 },
        { QStringLiteral("decimal_point_position"), 133 },
        { QStringLiteral("input_units"), InputUnitsCommand },
        { QStringLiteral("indicate_range_min"), 146 },
        { QStringLiteral("indicate_range_max"), 146 },
        { QStringLiteral("free_range_min"), 145 },
        { QStringLiteral("free_range_max"), 145 },
    };
    m_writeParameters.clear();
    btnReadCfgFromDevice->setFocus(Qt::OtherFocusReason);
    tableWidgetPoints->setColumnCount(1);
    tableWidgetPoints->setHorizontalHeaderLabels({ tr("Value") });
}

// Any mode of 0 or more leaves the lists as they are.
void Brisa1Widget::initComboBoxes(int mode)
{
    if (mode >= 0)
        return;
    loadComboBoxItems({ QStringLiteral("0000."), QStringLiteral("000.0"), QStringLiteral("00.00"),
                        QStringLiteral("0.000") },
                      cmbDecimalPoint);
    loadComboBoxItemsWithItemData(unitItems(true), cmbInputUnits);
    loadComboBoxItemsWithItemData(unitItems(false), cmbCalibrateUnits);
    loadComboBoxItemsWithItemData(unitItems(false), cmbSensorUnits);
    loadComboBoxItems({ tr("correction is disabled"), tr("zero offset correction"),
                        tr("zero offset and gain correction") },
                      cmbTCorrectionMode);
}

// Only the free conversion has an input range of its own.
void Brisa1Widget::ControlFieldsByInputUnits(int index)
{
    if (index < 0)
        return;
    const bool free = index == FreeConversionItem;
    setFieldUsed(dspnMinInputForIndication, free, lbMinForIndication);
    setFieldUsed(dspnMaxInputForIndication, free, lbMaxForIndication);
    stackedWidget->setCurrentIndex(free ? FreeConversionPage : OtherUnitsPage);
}

void Brisa1Widget::on_cmbInputUnits_currentIndexChanged(int index)
{
    if (index >= 0)
        ControlFieldsByInputUnits(index);
}

// The range tabs are two ways of giving the same limits: switching between
// them leaves the editor as it is.
void Brisa1Widget::on_tabWidget_currentChanged(int)
{
}

// ------------------------------------------------------------------ fields

void Brisa1Widget::showDeviceInfoInFields()
{
    MainDeviceWidget::showDeviceInfoInFields();
    showSensorInfo();
    showRangeInfo();
    showAnalogInputInfo();
    showTemperCorrectionInfo();
    // The sensor page edits the sensor's parameters: it never offers a
    // value that was not read or loaded.
    showSensorParameters();
}

void Brisa1Widget::showSensorInfo()
{
    showDeviceInfoInField(QStringLiteral("sensor_range_min"), lbSensorRangeMin, true);
    showDeviceInfoInField(QStringLiteral("sensor_range_max"), lbSensorRangeMax, true);
    showDeviceInfoInField(QStringLiteral("sensor_minimum_range"), lbSensorMinimumRange, true);
    showDeviceInfoInField(QStringLiteral("sensor_number"), spnSensorNumber, true);
    const QString unit = storedUnitText(QStringLiteral("sensor_unit_code"));
    if (unit.isNull())
        return;
    for (QLabel *label : { lbSensorUnit1, lbSensorUnit2, lbSensorUnit3 })
        label->setText(unit);
}

void Brisa1Widget::showRangeInfo()
{
    showDeviceInfoInField(QStringLiteral("range_min"), dspnRangeMin, true);
    showDeviceInfoInField(QStringLiteral("range_max"), dspnRangeMax, true);
    const QString unit = storedUnitText(QStringLiteral("range_unit_code"));
    if (!unit.isNull()) {
        lbUnitMinRange->setText(unit);
        lbUnitMaxRange->setText(unit);
    }
    lbWriteProtection->setText(storedByte(QStringLiteral("write_protection")) == 1
                                       ? tr("write protection is enabled")
                                       : QString());
}

void Brisa1Widget::showAnalogInputInfo()
{
    showDeviceInfoInField(QStringLiteral("decimal_point_position"), cmbDecimalPoint, true);
    showDeviceInfoInField(QStringLiteral("average_count"), spnAverageCount, true);
    showDeviceInfoInField(QStringLiteral("input_units"), cmbInputUnits, true);
    showDeviceInfoInField(QStringLiteral("calibrate_unit_code"), cmbCalibrateUnits, true);
    showDeviceInfoInField(QStringLiteral("indicate_range_min"), dspnMinIndication, true);
    showDeviceInfoInField(QStringLiteral("indicate_range_max"), dspnMaxIndication, true);
    showDeviceInfoInField(QStringLiteral("free_range_min"), dspnMinInputForIndication, true);
    showDeviceInfoInField(QStringLiteral("free_range_max"), dspnMaxInputForIndication, true);
    showCalibrateUnit();
}

// The text of a unit code the device reported; a null text when it reported
// none.
QString Brisa1Widget::storedUnitText(const QString &key) const
{
    if (!m_device || !m_device->hasDeviceInfoParam(key))
        return QString();
    return Device::getUnitCodeText(m_device->getDeviceInfoByte(key), 0);
}

void Brisa1Widget::setFieldColorModified(QWidget *widget, bool modified)
{
    if (!widget)
        return;
    MainDeviceWidget::setFieldColorModified(widget, modified);
    updateWriteButton();
}

// Only the fields that "Write in device" writes count: the calibration
// units and the point count wait for the linearization page's buttons.
bool Brisa1Widget::hasWritableChanges() const
{
    return hasChangesToWrite()
            && std::any_of(m_writeParameters.cbegin(), m_writeParameters.cend(),
                           [this](const QString &name) { return m_mapTagFunction.value(name) > 0; });
}

// A field edited while the device is polled waits until polling stops.
void Brisa1Widget::updateWriteButton()
{
    const bool polled = m_device && m_device->isPolled();
    btnWriteCfgInDevice->setEnabled(hasWritableChanges() && !polled);
}

// ----------------------------------------------------------------- buttons

void Brisa1Widget::onUpdateButtons(bool enable)
{
    for (QPushButton *button : { btnReadCfgFromDevice, btnAdjustZero, btnAdjustGain, btnSaveMinByPV, btnSaveMaxByPV,
                                 btnResetFixedCurrent, btnSetFixedCurrent, btnStartAdjust, btnStartLinePointAdjust,
                                 btnStartTemperAdjust, btnStartSensorParam, btnSaveManufacturerSettings,
                                 btnRestoreManufacturerSettings })
        button->setEnabled(enable);
    btnWriteCfgInDevice->setEnabled(false);
    emit updateButtons(enable);
}

void Brisa1Widget::onResetWidget()
{
    onUpdateButtons(false);
    m_hasReadedConfig = false;
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
    emit resetWidget();
}

void Brisa1Widget::onStartPeriod(bool stopped)
{
    m_writeHint->setHeld(!stopped);
    followPolling(stopped, tabAdjust);
}

// Ctrl+Shift+D in the sensor number opens the sensor parameters; Return in
// the access code checks it. Every other key, and these elsewhere, go on to
// the window around the editor, where its shortcuts live.
void Brisa1Widget::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if (event->key() == Qt::Key_D && (event->modifiers() & both) == both && startEditSensorParameters())
        return;
    if (event->key() == Qt::Key_Return && hasFocusIn(dspnAdjustCode)) {
        on_btnCheckCode_clicked();
        return;
    }
    MainDeviceWidget::keyPressEvent(event);
}

// The lists keep their choices, also a device value that none of them holds.
void Brisa1Widget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QList<QComboBox *> lists { cmbDecimalPoint, cmbInputUnits, cmbCalibrateUnits, cmbSensorUnits,
                                         cmbTCorrectionMode };
        QList<int> chosen;
        for (QComboBox *list : lists)
            chosen.append(list->currentIndex());
        retranslateUi(this);
        initComboBoxes(-1);
        for (int i = 0; i < lists.size(); ++i) {
            if (chosen.at(i) < 0) {
                const SignalBlocker blocker(lists.at(i));
                lists.at(i)->setCurrentIndex(-1);
            }
        }
        tableWidgetPoints->setHorizontalHeaderLabels({ tr("Value") });
    }
    MainDeviceWidget::changeEvent(event);
}

// ------------------------------------------------------ read and write

void Brisa1Widget::on_btnReadCfgFromDevice_clicked()
{
    m_hasReadedConfig = false;
    if (!m_device || !initProgressBar(tr("Read device configuration"), ConfigurationReadSteps))
        return;
    int count = 1;
    nextStep();
    if (m_device->readDevice(SensorReadCommand)) {
        ++count;
        showSensorInfo();
    }
    nextStep();
    if (m_device->readDevice(RangeReadCommand)) {
        ++count;
        showRangeInfo();
    }
    nextStep();
    if (!m_device->readDevice(ConfigurationReadCommand)) {
        nextStep();
        showFinalMessage(count);
        return;
    }
    showAnalogInputInfo();
    ++count;
    nextStep();
    showFinalMessage(count);
    if (count == ConfigurationReadSteps) {
        m_hasReadedConfig = true;
        updateWriteButton();
        emit changed();
    }
}

void Brisa1Widget::on_btnWriteCfgInDevice_clicked()
{
    const QList<int> list = getWriteFunctionsList();
    if (list.isEmpty())
        return;
    execWriteFunctionsByList(list, list.contains(InputUnitsCommand));
}

bool Brisa1Widget::execAdditionalActions()
{
    if (!m_device || !m_device->readDevice(RangeReadCommand))
        return false;
    showRangeInfo();
    return true;
}

void Brisa1Widget::on_btnSaveMinByPV_clicked()
{
    saveRangeMinByPV();
}

void Brisa1Widget::on_btnSaveMaxByPV_clicked()
{
    saveRangeMaxByPV();
}

// ------------------------------------------------------ zero and gain

// The present primary variable, read through the variables page, which
// tells the user when it cannot be had.
bool Brisa1Widget::readPV(float *value)
{
    if (!m_device || !m_pvWidget->readPrimaryVariable(true))
        return false;
    *value = m_device->getDeviceInfoFloat(QStringLiteral("PV"));
    return true;
}

// The correction is an operation of its own, after the user agreed; the
// value it carries goes into the parameter map only once it is sent.
void Brisa1Widget::writeCorrection(const QString &title, int command, const QString &key, const QVariant &value)
{
    if (!initProgressBar(title, CorrectionSteps))
        return;
    nextStep();
    if (!key.isEmpty())
        m_device->setDeviceInfo(key, value);
    if (m_device->writeDevice(command)) {
        nextStep();
        emit changed();
    }
    showFinalMessage(0);
}

void Brisa1Widget::on_btnAdjustZero_clicked()
{
    float pv = 0;
    if (!readPV(&pv))
        return;
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Zero adjustment"),
            tr("Do you want to set current\nPrimary Variable value=%1 %2\nas Zero Value ?")
                    .arg(numberText(pv, 'f', 3), m_device->getPVUnitCodeText()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        writeCorrection(tr("Adjusting zero"), ZeroCommand);
}

// Yes takes the present reading as the upper limit of measurement; No lets
// the user type the true value of the applied signal, starting at that
// reading (the dialog shows it with its three decimals, as the question).
void Brisa1Widget::on_btnAdjustGain_clicked()
{
    float pv = 0;
    if (!readPV(&pv))
        return;
    const QString unit = m_device->getPVUnitCodeText();
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Gain correction"),
            tr("Do you want to set current\nPrimary Variable value=%1 %2\nas upper limit of measurement ?")
                    .arg(numberText(pv, 'f', 3), unit),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    float gain = pv;
    if (answer == QMessageBox::No) {
        bool ok = false;
        const double typed = UserDialogs::instance()->getDouble(
                this, tr("Gain correction"), tr("Real value of input signal (%1):").arg(unit), double(pv),
                -PressureLimit, PressureLimit, 3, &ok);
        if (!ok)
            return;
        gain = float(typed);
    } else if (answer != QMessageBox::Yes) {
        return;
    }
    writeCorrection(tr("Adjusting the gain"), GainCommand, QStringLiteral("gain_adjustment"), gain);
}

// --------------------------------------------------------------- metrology

void Brisa1Widget::on_btnSetFixedCurrent_clicked()
{
    setFixedCurrentFrom(dspnFixedCurrent);
}

void Brisa1Widget::on_btnResetFixedCurrent_clicked()
{
    setFixedCurrent(0.0f);
}

void Brisa1Widget::prepareToInputAdjustCode()
{
    stackedWidgetAdjust->setCurrentIndex(AdjustCode);
    dspnAdjustCode->setValue(0);
    dspnAdjustCode->setFocus(Qt::OtherFocusReason);
    dspnAdjustCode->selectAll();
}

void Brisa1Widget::startAdjust(AdjustMode mode)
{
    m_adjustMode = mode;
    prepareToInputAdjustCode();
}

void Brisa1Widget::on_btnStartAdjust_clicked()
{
    startAdjust(Current);
}

void Brisa1Widget::on_btnStartLinePointAdjust_clicked()
{
    if (IsReadedConfig())
        startAdjust(LinePoints);
}

void Brisa1Widget::on_btnStartTemperAdjust_clicked()
{
    if (IsReadedConfig())
        startAdjust(Temperature);
}

void Brisa1Widget::on_btnStartSensorParam_clicked()
{
    startAdjust(Sensor);
}

// The sensor data are changed only on purpose: the key works from the
// read-only sensor number of the configuration, while the device buttons
// are on and no metrology operation runs (the loop-current trim would lose
// the loop it holds fixed).
bool Brisa1Widget::startEditSensorParameters()
{
    if (!hasFocusIn(spnSensorNumber) || !btnStartSensorParam->isEnabled()
        || stackedWidgetAdjust->currentIndex() > AdjustCode)
        return false;
    tabMainWidget->setCurrentIndex(MetrologyTab);
    startAdjust(Sensor);
    return true;
}

void Brisa1Widget::on_btnCancelAdjust_clicked()
{
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
}

// The linearization and the temperature correction work on a configuration
// read before; without it the code is not sent, so the device never enters
// a metrology mode the editor cannot go on with.
void Brisa1Widget::on_btnCheckCode_clicked()
{
    if (m_adjustMode == NoAdjust)
        return;
    if ((m_adjustMode == LinePoints || m_adjustMode == Temperature) && !IsReadedConfig())
        return;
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
    case LinePoints:
        loadLinePointsTable();
        stackedWidgetAdjust->setCurrentIndex(AdjustLinePointsPage);
        break;
    case Temperature:
        startTemperCorrection();
        stackedWidgetAdjust->setCurrentIndex(AdjustTemperaturePage);
        break;
    case Sensor:
        setSensorParameters();
        stackedWidgetAdjust->setCurrentIndex(AdjustSensorPage);
        break;
    default:
        break;
    }
}

// Back at the start of the metrology steps, with every operation page at
// its own start, the loop current is the user's again (as far as the
// device buttons are enabled).
void Brisa1Widget::metrologyLeft()
{
    on_btnCompleteAdjustPoint_clicked();
    stackedWidgetPT->setCurrentIndex(TemperatureSettingsPage);
    stackedWidgetT1T2->setCurrentIndex(SetT1Page);
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
    const bool enabled = btnStartAdjust->isEnabledTo(tabAdjust);
    btnSetFixedCurrent->setEnabled(enabled);
    btnResetFixedCurrent->setEnabled(enabled);
}

void Brisa1Widget::on_btnSet4mA_clicked()
{
    setCurrentForTrim(4.0f, dspn4mA, btnAdjust4mA, btnAdjust20mA);
}

void Brisa1Widget::on_btnSet20mA_clicked()
{
    setCurrentForTrim(20.0f, dspn20mA, btnAdjust20mA, btnAdjust4mA);
}

void Brisa1Widget::on_btnAdjust4mA_clicked()
{
    onAdjust4mA_clicked(dspn4mA);
}

void Brisa1Widget::on_btnAdjust20mA_clicked()
{
    onAdjust20mA_clicked(dspn20mA);
}

void Brisa1Widget::on_btnCompleteAdjustCurrent_clicked()
{
    completeAdjustParameter();
}

// Both ask before the device's settings change.
void Brisa1Widget::on_btnSaveManufacturerSettings_clicked()
{
    saveManufacturerSettings();
}

void Brisa1Widget::on_btnRestoreManufacturerSettings_clicked()
{
    restoreManufacturerSettings();
}

// A list showing no choice is never written as code 0.
bool Brisa1Widget::hasChoice(QComboBox *list, const QString &title, const QString &text)
{
    if (list->currentIndex() >= 0)
        return true;
    UserDialogs::instance()->warning(this, title, text);
    return false;
}

// ----------------------------------------------------- linearization table

QString Brisa1Widget::calibrateUnitText() const
{
    return storedUnitText(QStringLiteral("calibrate_unit_code"));
}

// The free conversion range and the rows of the table are given in the
// calibration units the device holds, and follow them when they change.
void Brisa1Widget::showCalibrateUnit()
{
    const QString unit = calibrateUnitText();
    if (unit.isNull())
        return;
    grpbFreeRange->setTitle(unit);
    for (int row = 0; row < tableWidgetPoints->rowCount(); ++row) {
        QTableWidgetItem *item = tableWidgetPoints->item(row, 0);
        if (item && !item->text().isEmpty())
            item->setText(pointRowText(item->text().section(QLatin1Char('\t'), 0, 0).trimmed(), unit));
    }
}

// Point after point, each in an exchange of its own. A point that does not
// come leaves its row empty and locks the units, and a count the table can
// have, until a loading in which every point arrives. A count the table
// cannot have stays open: the points it names beyond the table never come,
// and the user corrects it.
void Brisa1Widget::loadLinePointsTable()
{
    if (!m_device)
        return;
    on_btnCompleteAdjustPoint_clicked();
    lbSensorRange->setText(QStringLiteral("[%1 - %2] %3")
                                   .arg(lbSensorRangeMin->text(), lbSensorRangeMax->text(), lbSensorUnit1->text()));
    showDeviceInfoInField(QStringLiteral("calibrate_unit_code"), cmbCalibrateUnits, true);
    const QString unit = calibrateUnitText();
    const int count = storedByte(QStringLiteral("line_points_count"));
    const SignalBlocker countBlocker(spnLinePoints);
    showLinePointsCount(count);
    const SignalBlocker tableBlocker(tableWidgetPoints);
    tableWidgetPoints->setRowCount(0);
    if (!initProgressBar(tr("Linearization table loading"), count))
        return;
    QStringList missing;
    for (int point = 1; point <= count; ++point) {
        if (!readLinePoint(point)) {
            missing.append(QString::number(point));
            continue;
        }
        nextStep();
        setPointRow(point - 1,
                    pointRowText(numberText(m_device->getDeviceInfoFloat(QStringLiteral("line_point_value"))), unit));
    }
    if (!missing.isEmpty())
        m_device->setErrorText(tr("Linearization points not read: %1.").arg(missing.join(QLatin1String(", "))));
    showFinalMessage(0);
    spnLinePoints->setEnabled(missing.isEmpty() || !hasValidLinePointsCount());
    cmbCalibrateUnits->setEnabled(missing.isEmpty());
    tableWidgetPoints->resizeColumnToContents(0);
}

// The device names the point it answers for: an answer for another point
// brings no value of the one asked and counts as a point not read.
bool Brisa1Widget::readLinePoint(int point)
{
    const QString value = QStringLiteral("line_point_value");
    m_device->setDeviceInfo(QStringLiteral("line_point_number"), point);
    m_device->removeDeviceInfo(value);
    return m_device->writeDevice(LinePointReadCommand) && m_device->hasDeviceInfoParam(value);
}

// A count outside the table's 2 to 11 points shows as the device holds it,
// marked as a device value beyond the field's range, and cannot be written
// back; the user's next choice is a valid count again. The signals of the
// field are blocked.
void Brisa1Widget::showLinePointsCount(int count)
{
    const bool valid = count >= MinLinePoints && count <= MaxLinePoints;
    spnLinePoints->setMinimum(MinLinePoints);
    spnLinePoints->setSpecialValueText(QString());
    showDeviceInfoInField(QStringLiteral("line_points_count"), spnLinePoints, true);
    if (valid)
        return;
    spnLinePoints->setMinimum(OutOfRangeCount);
    spnLinePoints->setSpecialValueText(QString::number(count));
    spnLinePoints->setValue(OutOfRangeCount);
}

bool Brisa1Widget::hasValidLinePointsCount() const
{
    return spnLinePoints->value() >= MinLinePoints;
}

// Rows skipped on the way get an empty cell, so that they can be chosen
// for adjusting as well.
void Brisa1Widget::setPointRow(int row, const QString &text)
{
    for (int added = tableWidgetPoints->rowCount(); added <= row; ++added) {
        tableWidgetPoints->insertRow(added);
        tableWidgetPoints->setItem(added, 0, new QTableWidgetItem);
    }
    if (QTableWidgetItem *item = tableWidgetPoints->item(row, 0))
        item->setText(text);
    else
        tableWidgetPoints->setItem(row, 0, new QTableWidgetItem(text));
}

// A reload reads the count and the units anew before the points.
void Brisa1Widget::on_btnReload_clicked()
{
    if (!m_device || isActiveTransaction())
        return;
    bool read = false;
    {
        const ExchangeGuard guard;
        read = m_device->readDevice(ConfigurationReadCommand);
    }
    if (read)
        loadLinePointsTable();
}

void Brisa1Widget::on_btnSetCalibrateUnits_clicked()
{
    const QString title = tr("Calibration units saving");
    if (!m_device
        || !hasChoice(cmbCalibrateUnits, title, tr("No calibration units are chosen: nothing has been written."))
        || !initProgressBar(title, 1))
        return;
    m_device->setDeviceInfo(QStringLiteral("calibrate_unit_code"), cmbCalibrateUnits->currentData().toInt());
    if (m_device->writeDevice(CalibrateUnitsCommand)) {
        setFieldColorModified(cmbCalibrateUnits, false);
        showCalibrateUnit();
        nextStep();
    }
    showFinalMessage(0);
}

// The table keeps its rows: the new count takes effect at the next loading.
void Brisa1Widget::on_btnSetLinePointsCount_clicked()
{
    const QString title = tr("Line points count saving");
    if (!m_device)
        return;
    if (!hasValidLinePointsCount()) {
        UserDialogs::instance()->warning(
                this, title,
                tr("Choose from %1 to %2 linearization points: nothing has been written.")
                        .arg(MinLinePoints)
                        .arg(MaxLinePoints));
        return;
    }
    if (!initProgressBar(title, 1))
        return;
    m_device->setDeviceInfo(QStringLiteral("line_points_count"), spnLinePoints->value());
    if (m_device->writeDevice(LinePointsCountCommand)) {
        setFieldColorModified(spnLinePoints, false);
        nextStep();
    }
    showFinalMessage(0);
}

void Brisa1Widget::on_spnLinePoints_valueChanged(int cnt)
{
    if (cnt >= MinLinePoints && spnLinePoints->minimum() < MinLinePoints) {
        spnLinePoints->setMinimum(MinLinePoints);
        spnLinePoints->setSpecialValueText(QString());
    }
    const int rows = tableWidgetPoints->rowCount();
    tableWidgetPoints->setRowCount(cnt);
    const QString zero = pointRowText(numberText(0.0, 'f', 1), calibrateUnitText());
    for (int row = rows; row < cnt; ++row)
        setPointRow(row, zero);
}

void Brisa1Widget::on_btnStartEditLinePoints_clicked()
{
    stackedWidgetLinePoints->setCurrentIndex(AdjustPointPage);
    const int points = hasValidLinePointsCount() ? spnLinePoints->value()
                                                 : qBound(1, tableWidgetPoints->rowCount(), MaxLinePoints);
    tableWidgetPoints->setSelectionMode(QAbstractItemView::SingleSelection);
    spnPoint->setMaximum(points);
    spnPoint->setValue(1);
    tableWidgetPoints->selectRow(0);
    lbCalibratePointUnit->setText(calibrateUnitText());
    resetPointPressure();
}

void Brisa1Widget::on_spnPoint_valueChanged(int point)
{
    tableWidgetPoints->selectRow(point - 1);
    resetPointPressure();
}

// The click has selected the row already.
void Brisa1Widget::on_tableWidgetPoints_itemClicked(QTableWidgetItem *item)
{
    {
        const SignalBlocker blocker(spnPoint);
        spnPoint->setValue(item && item->tableWidget() ? item->row() + 1 : 0);
    }
    resetPointPressure();
}

// A pressure belongs to its point: another point shows none until its own
// is read, and nothing is written before.
void Brisa1Widget::resetPointPressure()
{
    clearField(dspnPressure);
    btnAdjustLinePoint->setEnabled(false);
}

// The user may correct the pressure read before writing it.
void Brisa1Widget::on_btnGetPressure_clicked()
{
    if (!m_device || !initProgressBar(tr("Pressure reading"), 1))
        return;
    const bool read = m_device->readDevice(PressureReadCommand);
    if (read) {
        showDeviceInfoInField(QStringLiteral("line_point_pressure"), dspnPressure, true);
        nextStep();
    }
    btnAdjustLinePoint->setEnabled(read);
    showFinalMessage(0);
}

// A pressure read beyond the field's range is typed anew first.
void Brisa1Widget::on_btnAdjustLinePoint_clicked()
{
    const int point = spnPoint->value();
    const float value = float(dspnPressure->value());
    const QString title = tr("Linearization point %1 value saving").arg(point);
    if (!m_device || !fieldsHaveValuesInRange({ dspnPressure }, title) || !initProgressBar(title, 1))
        return;
    m_device->setDeviceInfo(QStringLiteral("line_point_number"), point);
    m_device->setDeviceInfo(QStringLiteral("line_point_value"), value);
    if (m_device->writeDevice(LinePointWriteCommand)) {
        nextStep();
        setPointRow(point - 1, pointRowText(numberText(value), calibrateUnitText()));
        setFieldColorModified(dspnPressure, false);
    }
    showFinalMessage(0);
}

void Brisa1Widget::on_btnCompleteAdjustPoint_clicked()
{
    stackedWidgetLinePoints->setCurrentIndex(LinePointsMainPage);
    tableWidgetPoints->clearSelection();
    tableWidgetPoints->setSelectionMode(QAbstractItemView::NoSelection);
}

// Units and count not written by their own buttons are the device's again
// at the next loading.
void Brisa1Widget::on_btnCompleteAdjustLinePoints_clicked()
{
    completeAdjustParameter();
    setFieldColorModified(cmbCalibrateUnits, false);
    setFieldColorModified(spnLinePoints, false);
}

// -------------------------------------------------- temperature correction

void Brisa1Widget::startTemperCorrection()
{
    stackedWidgetPT->setCurrentIndex(TemperatureSettingsPage);
    if (!m_device || !initProgressBar(tr("Temperature correction mode reading"), 1))
        return;
    if (m_device->readDevice(TemperCorrectionReadCommand)) {
        showTemperCorrectionInfo();
        nextStep();
        btnAdjustT1T2->setEnabled(storedByte(QStringLiteral("temper_correction_mode")) != 0);
    }
    showFinalMessage(0);
}

void Brisa1Widget::showTemperCorrectionInfo()
{
    showDeviceInfoInField(QStringLiteral("temper_correction_mode"), cmbTCorrectionMode, true);
    showDeviceInfoInField(QStringLiteral("t1_correcton_value"), dspnCurrentT1, true);
    showDeviceInfoInField(QStringLiteral("t2_correcton_value"), dspnCurrentT2, true);
}

void Brisa1Widget::on_btnSetTCorrectMode_clicked()
{
    const QString title = tr("Temperature correction mode saving");
    if (!m_device
        || !hasChoice(cmbTCorrectionMode, title,
                      tr("No temperature correction mode is chosen: nothing has been written."))
        || !initProgressBar(title, 1))
        return;
    const int mode = cmbTCorrectionMode->currentIndex();
    m_device->setDeviceInfo(QStringLiteral("temper_correction_mode"), mode);
    if (m_device->writeDevice(TemperCorrectionModeCommand)) {
        setFieldColorModified(cmbTCorrectionMode, false);
        nextStep();
        btnAdjustT1T2->setEnabled(mode != 0);
    }
    showFinalMessage(0);
}

// The wizard starts from the temperatures the device holds; one it never
// reported is left to the user, as is one beyond the fields' range.
void Brisa1Widget::on_btnAdjustT1T2_clicked()
{
    stackedWidgetPT->setCurrentIndex(TemperatureWizardPage);
    stackedWidgetT1T2->setCurrentIndex(SetT1Page);
    showWizardButtons(SetT1Page);
    for (const auto &[held, start] : { std::pair { dspnCurrentT1, dspnT1 }, std::pair { dspnCurrentT2, dspnT2 } })
        showValueInField(start, showsValue(held) ? numberToWrite(held) : QVariant());
}

// Save on the four point pages, Next on every page but the last, Prev on
// every page but the first.
void Brisa1Widget::showWizardButtons(int page)
{
    btnPrev->setVisible(page != SetT1Page);
    btnNext->setVisible(page < LastWizardPage);
    btnSaveT1T2->setVisible(page != SetT1Page && page != SetT2Page);
}

// The thermostat temperatures are shown anew on every step, so that an
// edited T1 or T2 shows on the pages after it.
void Brisa1Widget::on_btnNext_clicked()
{
    const int page = qMin(stackedWidgetT1T2->currentIndex() + 1, int(LastWizardPage));
    stackedWidgetT1T2->setCurrentIndex(page);
    showWizardButtons(page);
    const QString t1 = tr("in thermostat should be T1=%1 °C").arg(numberText(dspnT1->value()));
    const QString t2 = tr("in the thermostat should be T2=%1 °C").arg(numberText(dspnT2->value()));
    lbP1T1->setText(t1);
    lbP2T1->setText(t1);
    lbP1T2->setText(t2);
    lbP2T2->setText(t2);
}

void Brisa1Widget::on_btnPrev_clicked()
{
    const int page = qMax(stackedWidgetT1T2->currentIndex() - 1, int(SetT1Page));
    stackedWidgetT1T2->setCurrentIndex(page);
    showWizardButtons(page);
}

// Each point is one write of its own, in any order and as often as the
// user likes. The device accepts a temperature that differs from the one it
// held for the point and says so with its response code.
void Brisa1Widget::on_btnSaveT1T2_clicked()
{
    const int page = stackedWidgetT1T2->currentIndex();
    const auto point = std::find_if(std::cbegin(WizardPoints), std::cend(WizardPoints),
                                    [page](const WizardPoint &p) { return p.page == page; });
    if (point == std::cend(WizardPoints) || !m_device)
        return;
    const bool atT1 = point->temperature == 1;
    QDoubleSpinBox *written = atT1 ? dspnT1 : dspnT2;
    const float temperature = float(written->value());
    const float held = numberToWrite(atT1 ? dspnCurrentT1 : dspnCurrentT2).toFloat();
    const QString title = tr("P%1T%2 correction saving").arg(point->pressure).arg(point->temperature);
    if (!fieldsHaveValuesInRange({ written }, title) || !initProgressBar(title, 1))
        return;
    m_device->setDeviceInfo(QStringLiteral("temper_correction_step"), point->step);
    m_device->setDeviceInfo(QStringLiteral("temper_correction_value"), temperature);
    if (m_device->writeDevice(TemperCorrectionPointCommand)) {
        const QByteArray status = m_device->statusBytes();
        if (!status.isEmpty() && quint8(status.at(0)) == TemperatureDiffersCode)
            UserDialogs::instance()->information(
                    this, title,
                    tr("Operation completed successfully!\n\nWritten temperature is different from previous "
                       "value at this point.\nPrev = %1 °C - Current = %2 °C")
                            .arg(numberText(held), numberText(temperature)),
                    QMessageBox::Ok);
        setFieldColorModified(written, false);
        nextStep();
    }
    showFinalMessage(0);
}

void Brisa1Widget::on_btnCancelT1T2_clicked()
{
    startTemperCorrection();
}

void Brisa1Widget::on_btnCompleteT1T2Adjust_clicked()
{
    completeAdjustParameter();
}

// ------------------------------------------------------- sensor parameters

// Right after the access code, without an operation of its own; a failed
// read keeps what the page showed.
void Brisa1Widget::setSensorParameters()
{
    if (!m_device || isActiveTransaction())
        return;
    {
        const ExchangeGuard guard;
        if (!m_device->readDevice(SensorReadCommand))
            return;
    }
    showSensorParameters();
}

// The fields are bound to their changes by initWidget: the configuration
// tab holds these names already.
void Brisa1Widget::showSensorParameters()
{
    showDeviceInfoInField(QStringLiteral("sensor_range_min"), dspnSensorMin, false);
    showDeviceInfoInField(QStringLiteral("sensor_range_max"), dspnSensorMax, false);
    showDeviceInfoInField(QStringLiteral("sensor_minimum_range"), dspnSensorRange, false);
    showDeviceInfoInField(QStringLiteral("sensor_number"), spnSensorNumberM, false);
    showDeviceInfoInField(QStringLiteral("sensor_unit_code"), cmbSensorUnits, false);
}

void Brisa1Widget::on_cmbSensorUnits_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    const QString suffix = QLatin1Char(' ') + Device::getUnitCodeText(cmbSensorUnits->itemData(index).toInt(), 0);
    for (QDoubleSpinBox *limit : { dspnSensorMin, dspnSensorMax, dspnSensorRange })
        limit->setSuffix(suffix);
}

// The number first: the limits are written only after it was taken.
void Brisa1Widget::on_btnSaveSensorParam_clicked()
{
    const QString title = tr("Sensor parameters saving");
    if (!m_device || !hasChoice(cmbSensorUnits, title, tr("No sensor units are chosen: nothing has been written."))
        || !fieldsHaveValues({ spnSensorNumberM, dspnSensorMin, dspnSensorMax, dspnSensorRange }, title)
        || !initProgressBar(title, SensorSaveSteps))
        return;
    m_device->setDeviceInfo(QStringLiteral("sensor_unit_code"), cmbSensorUnits->currentData().toInt());
    m_device->setDeviceInfo(QStringLiteral("sensor_number"), numberToWrite(spnSensorNumberM));
    m_device->setDeviceInfo(QStringLiteral("sensor_range_max"), numberToWrite(dspnSensorMax).toFloat());
    m_device->setDeviceInfo(QStringLiteral("sensor_range_min"), numberToWrite(dspnSensorMin).toFloat());
    m_device->setDeviceInfo(QStringLiteral("sensor_minimum_range"), numberToWrite(dspnSensorRange).toFloat());
    if (m_device->writeDevice(SensorNumberCommand)) {
        setFieldColorModified(spnSensorNumberM, false);
        nextStep();
        if (m_device->writeDevice(SensorLimitsCommand)) {
            for (QWidget *field : std::initializer_list<QWidget *> { cmbSensorUnits, dspnSensorMax, dspnSensorMin,
                                                                      dspnSensorRange })
                setFieldColorModified(field, false);
            nextStep();
        }
    }
    showFinalMessage(0);
}

void Brisa1Widget::on_btnCompleteSensorParam_clicked()
{
    completeAdjustParameter();
}
