#include "models/brisa1widget.h"

#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/pvwidget.h"
#include "editor/signalblocker.h"
#include "measure/measurewidget.h"
#include "shell/userdialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>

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

constexpr int SensorReadCommand = 14;
constexpr int RangeReadCommand = 15;
constexpr int ConfigurationReadCommand = 135;
constexpr int InputUnitsCommand = 44;
constexpr int ZeroCommand = 43;
constexpr int GainCommand = 142;

constexpr int ConfigurationReadSteps = 4;
constexpr int CorrectionSteps = 2;

// The free conversion: the first item of the input unit list, with a unit
// code of its own.
constexpr int FreeConversionItem = 0;
constexpr int FreeConversionCode = 251;

// A pressure is any float the device holds: in Pa or kPa it takes more
// digits than a display shows.
constexpr double PressureLimit = 999999999.0;

const char FixedCurrentKey[] = "fixed_current";

struct Unit
{
    const char *name;
    int code;
};

// The HART unit codes of the pressure units, the free conversion first.
const Unit Units[] = {
    { QT_TRANSLATE_NOOP("Brisa1Widget", "Free convertion"), FreeConversionCode },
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
    m_bIsModifyBlocking = false;
    initWidget();

    const StandardPages pages =
            addStandardPages(tabMainWidget, tabCurrentState, verticalLayoutStatus, 2, false, false);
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
    const QString unit = storedUnitText(QStringLiteral("calibrate_unit_code"));
    if (!unit.isNull())
        grpbFreeRange->setTitle(unit);
}

// Looking at a key the device never sent must not add it to the device's
// saved parameters.
int Brisa1Widget::storedByte(const QString &key) const
{
    if (!m_device || !m_device->hasDeviceInfoParam(key))
        return 0;
    return m_device->getDeviceInfoByte(key);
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

bool Brisa1Widget::hasFocusIn(QWidget *widget) const
{
    QWidget *focus = focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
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

// Once polling stops, the write button follows the fields as they are
// then: they may have been edited, read or written meanwhile.
void Brisa1Widget::onStartPeriod(bool stopped)
{
    followPolling(stopped, btnWriteCfgInDevice, tabAdjust);
    if (stopped)
        updateWriteButton();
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
                    .arg(QString::number(pv, 'f', 3), m_device->getPVUnitCodeText()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        writeCorrection(tr("Adjusting zero"), ZeroCommand);
}

// Yes takes the present reading as the upper limit of measurement; No lets
// the user type the true value of the applied signal.
void Brisa1Widget::on_btnAdjustGain_clicked()
{
    float pv = 0;
    if (!readPV(&pv))
        return;
    const QString shown = QString::number(pv, 'f', 3);
    const QString unit = m_device->getPVUnitCodeText();
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Gain correction"),
            tr("Do you want to set current\nPrimary Variable value=%1 %2\nas upper limit of measurement ?")
                    .arg(shown, unit),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    float gain = pv;
    if (answer == QMessageBox::No) {
        bool ok = false;
        const double typed = UserDialogs::instance()->getDouble(
                this, tr("Gain correction"), tr("Real value of input signal (%1):").arg(unit), shown.toDouble(),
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
    if (setFixedCurrent(float(dspnFixedCurrent->value())))
        showDeviceInfoInField(QLatin1String(FixedCurrentKey), dspnFixedCurrent, false);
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
// are on.
bool Brisa1Widget::startEditSensorParameters()
{
    if (!hasFocusIn(spnSensorNumber) || !btnStartSensorParam->isEnabled())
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
        stackedWidgetAdjust->setCurrentIndex(AdjustLinePointsPage);
        break;
    case Temperature:
        stackedWidgetAdjust->setCurrentIndex(AdjustTemperaturePage);
        break;
    case Sensor:
        stackedWidgetAdjust->setCurrentIndex(AdjustSensorPage);
        break;
    default:
        break;
    }
}

// Back at the start of the metrology steps, the loop current is the user's
// again (as far as the device buttons are enabled).
void Brisa1Widget::metrologyLeft()
{
    stackedWidgetAdjust->setCurrentIndex(AdjustStart);
    const bool enabled = btnStartAdjust->isEnabledTo(tabAdjust);
    btnSetFixedCurrent->setEnabled(enabled);
    btnResetFixedCurrent->setEnabled(enabled);
}

// The output is trimmed only while the device drives the fixed current of
// that end of the range.
void Brisa1Widget::setCurrentForTrim(float mA, QDoubleSpinBox *shown, QPushButton *adjust, QPushButton *other)
{
    if (!setFixedCurrent(mA))
        return;
    showDeviceInfoInField(QLatin1String(FixedCurrentKey), shown, false);
    adjust->setEnabled(true);
    other->setEnabled(false);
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

void Brisa1Widget::on_btnCompleteAdjustLinePoints_clicked()
{
    completeAdjustParameter();
}

void Brisa1Widget::on_btnCompleteT1T2Adjust_clicked()
{
    completeAdjustParameter();
}

void Brisa1Widget::on_btnCompleteSensorParam_clicked()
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
