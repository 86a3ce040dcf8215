#include "models/defaultdevicewidget.h"

#include "core/debugqt.h"
#include "device/device.h"
#include "device/hartunits.h"
#include "editor/commonwidget.h"
#include "editor/pollinghint.h"
#include "editor/pvwidget.h"
#include "measure/measurewidget.h"
#include "shell/userdialogs.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTableWidgetItem>

namespace {

// The HART commands of the configuration.
constexpr int DynamicVariablesCommand = 3;
constexpr int ClassificationsCommand = 8;
constexpr int DeviceVariablesCommand = 9;
constexpr int SensorCommand = 14;
constexpr int RangeCommand = 15;
constexpr int RangeValuesCommand = 35;
constexpr int PVUnitCommand = 44;
constexpr int TransferFunctionCommand = 47;
constexpr int SensorNumberCommand = 49;
constexpr int AssignmentsCommand = 50;
constexpr int WriteAssignmentsCommand = 51;
constexpr int DeviceVariableUnitCommand = 53;
constexpr int DeviceVariableInfoCommand = 54;
constexpr int ZeroTrimCommand = 43;

// The response code of a command the device does not implement.
constexpr quint8 CommandNotImplemented = 64;

// The start counts as the first step of the read, then one per command.
constexpr int ReadSteps = 7;

// The device-variable code that the assignment lists show as "Unknown".
constexpr int UnknownVariableCode = 252;

// Command 9 asks for eight device variables at most.
constexpr int MaxDeviceVariableSlots = 8;

// The unit code of device-variable details without a unit.
constexpr int NoUnitCode = 255;

// The columns of the device-variable table.
enum DeviceVariableColumn { VariableColumn, ClassColumn, ValueColumn, UnitColumn, StatusColumn, ColumnCount };

const char DevVariableCodeKey[] = "dev_variable_code";
const char DevVariableClassKey[] = "dev_variable_class";
const char DevVariableUnitKey[] = "dev_variable_limits_unit_code";

// The details of the selected device variable that command 54 brings.
const char *const DeviceVariableDetails[] = {
    "dev_variable_sensor", "dev_variable_limits_unit_code", "dev_variable_usl",
    "dev_variable_lsl",    "dev_variable_damping_value",    "dev_variable_span",
};

const char *const DynamicVariables[] = { "PV", "SV", "TV", "QV" };

struct TransferFunctionEntry
{
    int code;
    const char *name;
};

const TransferFunctionEntry TransferFunctions[] = {
    { 0, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Linear") },
    { 1, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Square Root") },
    { 2, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Square Root Third Power") },
    { 3, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Square Root Fifth Power") },
    { 4, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Special Curve") },
    { 5, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Square") },
    { 230, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Discrete (Switch)") },
    { 250, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Not Used") },
    { 251, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "None") },
    { 252, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Unknown") },
    { 253, QT_TRANSLATE_NOOP("DefaultDeviceWidget", "Special") },
};

QString dynamicVariableKey(const char *variable, const char *suffix)
{
    return QLatin1String(variable) + QLatin1String(suffix);
}

QString slotKey(int slot, const char *suffix)
{
    return QStringLiteral("slot_%1_").arg(slot) + QLatin1String(suffix);
}

QString slotCodeKey(int slot)
{
    return slotKey(slot, "code");
}

// A parameter read without adding it to the map: the device's own getters
// add a missing key without a value, which would then be saved.
int intOf(Device *device, const QString &key, int missing = 0)
{
    return device->hasDeviceInfoParam(key) ? device->getDeviceInfo(key).toInt() : missing;
}

unsigned char byteOf(Device *device, const QString &key, int missing = 0)
{
    return static_cast<unsigned char>(intOf(device, key, missing) & 0xFF);
}

float floatOf(Device *device, const QString &key)
{
    return device->hasDeviceInfoParam(key) ? device->getDeviceInfoFloat(key) : 0.0f;
}

// The first status byte of the last reply.
quint8 responseCode(Device *device)
{
    const QByteArray status = device->statusBytes();
    return status.isEmpty() ? 0 : quint8(status.at(0));
}

QTableWidgetItem *readOnlyItem(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (alignment)
        item->setTextAlignment(alignment);
    return item;
}

} // namespace

DefaultDeviceWidget::DefaultDeviceWidget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
    , m_cmd54Supported(true)
{
    // Universal and common-practice commands only: no access code guards
    // the loop current, so leaving it fixed needs no code.
    m_hasAccessCode = false;
    setupUi(this);
    m_writeHint = new PollingHint(btnWriteCfgInDevice);
    connectForm();
    initWidget();

    const StandardPages pages =
            addStandardPages(tabMainWidget, tabCurrentState, verticalLayoutStatus, 4, true, true);
    showFixedLoopIn(groupBox);
    connect(pages.common, &DeviceWidget::resetWidget, this, &DefaultDeviceWidget::onResetWidget);
    connect(pages.common, &DeviceWidget::updateButtons, this, &DefaultDeviceWidget::onUpdateButtons);
    connect(pages.measure, &MeasureWidget::startPeriod, this, &DefaultDeviceWidget::onStartPeriod);

    retranslateTabWidget();
    onUpdateButtons(false);
    tabMainWidget->setCurrentIndex(0);
}

DefaultDeviceWidget::~DefaultDeviceWidget()
{
    DQ_INFO;
}

// The form is built without connections by name: every slot is wired here.
void DefaultDeviceWidget::connectForm()
{
    connect(btnReadCfgFromDevice, &QPushButton::clicked, this,
            &DefaultDeviceWidget::on_btnReadCfgFromDevice_clicked);
    connect(btnWriteCfgInDevice, &QPushButton::clicked, this,
            &DefaultDeviceWidget::on_btnWriteCfgInDevice_clicked);
    connect(cmbInputUnits, &QComboBox::currentIndexChanged, this,
            &DefaultDeviceWidget::on_cmbInputUnits_currentIndexChanged);
    connect(tableWidgetDV, &QTableWidget::currentItemChanged, this,
            &DefaultDeviceWidget::on_tableWidgetDV_currentItemChanged);
    connect(btnSetFixedCurrent, &QPushButton::clicked, this, &DefaultDeviceWidget::on_btnSetFixedCurrent_clicked);
    connect(btnResetFixedCurrent, &QPushButton::clicked, this,
            &DefaultDeviceWidget::on_btnResetFixedCurrent_clicked);
    connect(btnAdjust4mA, &QPushButton::clicked, this, &DefaultDeviceWidget::on_btnAdjust4mA_clicked);
    connect(btnAdjust20mA, &QPushButton::clicked, this, &DefaultDeviceWidget::on_btnAdjust20mA_clicked);
    connect(btnAdjustZero, &QPushButton::clicked, this, &DefaultDeviceWidget::on_btnAdjustZero_clicked);
    connect(btnSaveMinByPV, &QPushButton::clicked, this, &DefaultDeviceWidget::on_btnSaveMinByPV_clicked);
    connect(btnSaveMaxByPV, &QPushButton::clicked, this, &DefaultDeviceWidget::on_btnSaveMaxByPV_clicked);
}

void DefaultDeviceWidget::initWidget()
{
    initComboBoxes(0, nullptr);
    initDVTableWidget();
    // A change of the fixed current goes through the change tracking; no
    // command follows from it, since the field is not in the write table.
    connect(dspnFixedCurrent, &QDoubleSpinBox::valueChanged, this, &DeviceWidget::onSpnDoubleBoxValueChanged,
            Qt::UniqueConnection);
    fillWriteTable();
    m_writeParameters.clear();
    btnReadCfgFromDevice->setFocus();
}

// Each configurable field, the parameter it writes and the command that
// carries it. The sensor number field is read-only, so command 49 never
// arises from this editor.
void DefaultDeviceWidget::fillWriteTable()
{
    m_mapWriteTagWidget = {
        { QStringLiteral("sensor_number"), spnSensorNumber },
        { QStringLiteral("range_max"), dspnRangeMax },
        { QStringLiteral("range_min"), dspnRangeMin },
        { QStringLiteral("input_units"), cmbInputUnits },
        { QStringLiteral("conversion_function"), cmbTransferFunction },
        { QStringLiteral("PV_dev_variable_code"), cmbPVDevVariable },
        { QStringLiteral("SV_dev_variable_code"), cmbSVDevVariable },
        { QStringLiteral("TV_dev_variable_code"), cmbTVDevVariable },
        { QStringLiteral("QV_dev_variable_code"), cmbQVDevVariable },
        { QStringLiteral("dev_variable_limits_unit_code"), cmbDevVariableUnits },
    };
    m_mapTagFunction = {
        { QStringLiteral("sensor_number"), SensorNumberCommand },
        { QStringLiteral("range_max"), RangeValuesCommand },
        { QStringLiteral("range_min"), RangeValuesCommand },
        { QStringLiteral("input_units"), PVUnitCommand },
        { QStringLiteral("conversion_function"), TransferFunctionCommand },
        { QStringLiteral("PV_dev_variable_code"), WriteAssignmentsCommand },
        { QStringLiteral("SV_dev_variable_code"), WriteAssignmentsCommand },
        { QStringLiteral("TV_dev_variable_code"), WriteAssignmentsCommand },
        { QStringLiteral("QV_dev_variable_code"), WriteAssignmentsCommand },
        { QStringLiteral("dev_variable_limits_unit_code"), DeviceVariableUnitCommand },
    };
}

// Nothing is read from the device: the fields show what the configuration
// file or earlier operations left in the parameter map.
void DefaultDeviceWidget::showDeviceInfoInFields()
{
    DeviceWidget::showDeviceInfoInFields();
    showSensorInfo();
    showRangeInfo();
    showAnalogInputInfo();
    initDeviceVariableComboBoxes();
    showDynamicVariableInfo();
    showDeviceVariablesInfo();
}

// ------------------------------------------------------ read and write

// Every command is tried whatever the ones before it gave; the start counts
// as the first step. The configuration counts as read even when commands
// failed.
void DefaultDeviceWidget::on_btnReadCfgFromDevice_clicked()
{
    m_hasReadedConfig = false;
    if (!m_device || !initProgressBar(tr("Read device configuration"), ReadSteps))
        return;
    int ok = 1;
    nextStep();

    for (QLineEdit *classField : { lbPVClass, lbSVClass, lbTVClass, lbQVClass })
        classField->clear();
    for (const char *variable : DynamicVariables)
        m_device->removeDeviceInfo(dynamicVariableKey(variable, "_class_code"));
    if (readClassifications())
        ++ok;
    nextStep();

    if (readAnalogInput())
        ++ok;
    nextStep();

    if (readAssignments())
        ++ok;
    showDynamicVariableInfo();
    nextStep();

    if (readDeviceVariables())
        ++ok;
    nextStep();

    if (readSensor())
        ++ok;
    nextStep();

    if (readRange())
        ++ok;
    nextStep();

    showFinalMessage(ok);
    m_hasReadedConfig = true;
    emit changed();
}

bool DefaultDeviceWidget::readClassifications()
{
    return m_device->readDevice(ClassificationsCommand);
}

bool DefaultDeviceWidget::readAnalogInput()
{
    if (!m_device->readDevice(DynamicVariablesCommand))
        return false;
    showAnalogInputInfo();
    return true;
}

// Assignments the device did not give read as "Unknown".
bool DefaultDeviceWidget::readAssignments()
{
    initDeviceVariableComboBoxes();
    for (const char *variable : DynamicVariables)
        m_device->removeDeviceInfo(dynamicVariableKey(variable, "_dev_variable_code"));
    if (m_device->readDevice(AssignmentsCommand))
        return true;
    for (const char *variable : DynamicVariables)
        m_device->setDeviceInfo(dynamicVariableKey(variable, "_dev_variable_code"), UnknownVariableCode);
    return false;
}

// Command 9 always goes through the device's write: the request carries the
// slot codes.
bool DefaultDeviceWidget::readDeviceVariables()
{
    m_device->removeAllSlotesInfo();
    initDVTableWidget();
    setDeviceVariableSlots();
    if (!m_device->writeDevice(DeviceVariablesCommand))
        return false;
    showDeviceVariablesInfo();
    return true;
}

// Slot i asks for device variable i, for the variables 0 to the device's
// count, as far as the eight slots of command 9 reach: slot keys past them
// would never be cleared and would pile up in the saved configuration.
void DefaultDeviceWidget::setDeviceVariableSlots()
{
    const QString countKey = QStringLiteral("dev_variables_count");
    const int count = m_device->hasDeviceInfoParam(countKey) ? m_device->getDeviceInfo(countKey).toInt() : 0;
    DQ_INFO << "Try command 9 to get" << count << "device variables";
    const int last = qMin(count, MaxDeviceVariableSlots - 1);
    for (int slot = 0; slot <= last; ++slot)
        m_device->setDeviceInfo(slotCodeKey(slot), slot);
}

bool DefaultDeviceWidget::readSensor()
{
    if (!m_device->readDevice(SensorCommand))
        return false;
    showSensorInfo();
    return true;
}

bool DefaultDeviceWidget::readRange()
{
    if (!m_device->readDevice(RangeCommand))
        return false;
    showRangeInfo();
    return true;
}

void DefaultDeviceWidget::on_btnWriteCfgInDevice_clicked()
{
    const QList<int> list = getWriteFunctionsList();
    if (list.isEmpty())
        return;
    const bool additional = list.contains(PVUnitCommand) || list.contains(WriteAssignmentsCommand)
            || list.contains(DeviceVariableUnitCommand);
    m_lastWriteFunctions = list;
    execWriteFunctionsByList(list, additional);
}

// A new PV unit changes the sensor and range units, a new assignment the
// dynamic variables and their classifications, a new device-variable unit
// the dynamic and device variables. The assignments themselves are not read
// back: the map keeps the codes that were written. After an assignment the
// dynamic variables (3) come before their classifications (8), and the PV
// unit list, built for the PV's classification, is rebuilt once both are in.
bool DefaultDeviceWidget::execAdditionalActions()
{
    const QList<int> &written = m_lastWriteFunctions;
    bool ok = true;
    if (written.contains(WriteAssignmentsCommand)) {
        const bool dynamic = m_device->readDevice(DynamicVariablesCommand);
        const bool classified = readClassifications();
        if (classified)
            showDynamicVariableInfo();
        if (dynamic || classified)
            showAnalogInputInfo();
        ok = dynamic && classified;
    } else if (written.contains(DeviceVariableUnitCommand)) {
        ok = readAnalogInput();
    }
    if (written.contains(DeviceVariableUnitCommand))
        ok = readDeviceVariables() && ok;
    if (written.contains(PVUnitCommand)) {
        ok = readSensor() && ok;
        ok = readRange() && ok;
    }
    return ok;
}

// ------------------------------------------------------- fields and buttons

void DefaultDeviceWidget::setFieldColorModified(QWidget *widget, bool modified)
{
    if (!widget)
        return;
    MainDeviceWidget::setFieldColorModified(widget, modified);
    updateWriteButton();
}

// The Write button waits for a read of the configuration in this editor,
// even when fields were changed before.
void DefaultDeviceWidget::updateWriteButton()
{
    btnWriteCfgInDevice->setEnabled(hasChangesToWrite());
}

void DefaultDeviceWidget::onUpdateButtons(bool enabled)
{
    btnReadCfgFromDevice->setEnabled(enabled);
    btnWriteCfgInDevice->setEnabled(false);
    for (QPushButton *button : { btnAdjust4mA, btnAdjust20mA, btnAdjustZero, btnSaveMinByPV, btnSaveMaxByPV,
                                 btnResetFixedCurrent, btnSetFixedCurrent })
        button->setEnabled(enabled);
    emit updateButtons(enabled);
}

void DefaultDeviceWidget::onResetWidget()
{
    onUpdateButtons(false);
    m_hasReadedConfig = false;
    emit resetWidget();
}

// No writing while the device is polled.
void DefaultDeviceWidget::onStartPeriod(bool stopped)
{
    m_writeHint->setHeld(!stopped);
    followPolling(stopped, nullptr);
}

// ------------------------------------------------------------- unit lists

// The units of the device model's table that a list offers, so that every
// unit chosen here has its text beside the values.
QVariantList DefaultDeviceWidget::unitList()
{
    QVariantList list;
    for (const HartUnits::Unit &unit : HartUnits::units()) {
        if (!unit.name)
            continue;
        list.append(QVariantMap {
                { QStringLiteral("class"), unit.classification },
                { QStringLiteral("name"), HartUnits::name(unit) },
                { QStringLiteral("id"), unit.code },
        });
    }
    return list;
}

QVariantList DefaultDeviceWidget::transferFunctionList()
{
    QVariantList list;
    for (const TransferFunctionEntry &function : TransferFunctions)
        list.append(QVariantMap { { QStringLiteral("name"), tr(function.name) },
                                  { QStringLiteral("id"), function.code } });
    return list;
}

// The lists are built anew on every fill, so their texts follow the
// language in force.
void DefaultDeviceWidget::initComboBoxes(int classCode, QComboBox *combo)
{
    const QVariantList units = unitList();
    if (combo) {
        loadComboBoxItemsWithItemDataByClassCode(units, classCode, combo);
        return;
    }
    loadComboBoxItemsWithItemData(units, cmbInputUnits);
    loadComboBoxItemsWithItemData(units, cmbDevVariableUnits);
    loadComboBoxItemsWithItemData(transferFunctionList(), cmbTransferFunction);
}

// The units common to every classification come first, then those of the
// classification; no item is current afterwards.
void DefaultDeviceWidget::loadComboBoxItemsWithItemDataByClassCode(const QVariantList &list, int classCode,
                                                                   QComboBox *combo)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const QVariant &item : list) {
        const QVariantMap entry = item.toMap();
        const int entryClass = entry.value(QStringLiteral("class")).toInt();
        if (classCode != 0 && entryClass != classCode && entryClass != 0)
            continue;
        combo->addItem(entry.value(QStringLiteral("name")).toString(), entry.value(QStringLiteral("id")).toInt());
    }
    combo->setCurrentIndex(-1);
}

void DefaultDeviceWidget::on_cmbInputUnits_currentIndexChanged(int index)
{
    DQ_INFO << index;
    if (index != -1)
        ControlFieldsByInputUnits(index);
}

// No field of the editor depends on the PV unit.
void DefaultDeviceWidget::ControlFieldsByInputUnits(int index)
{
    DQ_INFO << "PV unit index" << index;
}

// ----------------------------------------------------- dynamic variables

// Every list offers "Unknown" and device variables from 0 to the device's
// count; SV, TV and QV only when the device has that many. The lists stay
// disabled until an assignment is shown in them.
void DefaultDeviceWidget::initDeviceVariableComboBoxes()
{
    const QList<QComboBox *> lists { cmbPVDevVariable, cmbSVDevVariable, cmbTVDevVariable, cmbQVDevVariable };
    for (QComboBox *list : lists)
        list->clear();
    for (QComboBox *list : lists)
        list->setEnabled(false);
    if (!m_device)
        return;
    const int count = intOf(m_device, QStringLiteral("dev_variables_count"));
    for (QComboBox *list : lists)
        list->addItem(tr("Unknown"), UnknownVariableCode);
    for (int code = 0; code <= count; ++code) {
        for (int variable = 0; variable < lists.size(); ++variable) {
            if (variable == 0 || count > variable)
                lists.at(variable)->addItem(tr("Variable %1").arg(code), code);
        }
    }
    for (QComboBox *list : lists)
        list->setCurrentIndex(-1);
}

// An assignment the device reported as "Unknown" cannot be changed here;
// a list whose assignment is not known at all keeps its state.
void DefaultDeviceWidget::showDynamicVariableInfo()
{
    if (!m_device)
        return;
    const QList<QComboBox *> lists { cmbPVDevVariable, cmbSVDevVariable, cmbTVDevVariable, cmbQVDevVariable };
    const QList<QLineEdit *> classes { lbPVClass, lbSVClass, lbTVClass, lbQVClass };
    for (int variable = 0; variable < lists.size(); ++variable) {
        const QString key = dynamicVariableKey(DynamicVariables[variable], "_dev_variable_code");
        if (!m_device->hasDeviceInfoParam(key))
            continue;
        showDeviceInfoInField(key, lists.at(variable), true);
        lists.at(variable)->setEnabled(byteOf(m_device, key) != UnknownVariableCode);
    }
    for (int variable = 0; variable < classes.size(); ++variable) {
        const QString key = dynamicVariableKey(DynamicVariables[variable], "_class_code");
        classes.at(variable)->setText(m_device->hasDeviceInfoParam(key)
                                              ? Device::getClassificationText(byteOf(m_device, key))
                                              : QString());
    }
}

// ------------------------------------------------------ device variables

void DefaultDeviceWidget::initDVTableWidget()
{
    tableWidgetDV->setRowCount(0);
    tableWidgetDV->setColumnCount(ColumnCount);
    tableWidgetDV->setHorizontalHeaderLabels({ tr("Variable"), tr("Class"), tr("Value"), tr("Units"), tr("Status") });
}

// One row per slot that the answer to command 9 filled, up to the first
// slot without a code: a slot the device did not answer (a HART 5 device is
// not asked at all) holds only the code the editor asked for. The details
// of the variable selected before are dropped: they belonged to the answer
// of another moment.
void DefaultDeviceWidget::showDeviceVariablesInfo()
{
    if (!m_device)
        return;
    txtExtendedStatus->clear();
    const int extendedStatus = intOf(m_device, QStringLiteral("extended_status"));
    if (extendedStatus > 0) {
        if (extendedStatus & 0x01)
            txtExtendedStatus->append(QStringLiteral("*** ") + tr("Device requires maintenance."));
        if (extendedStatus & 0x02)
            txtExtendedStatus->append(QStringLiteral("*** ") + tr("Device variable is in an Alarm state."));
    }

    tableWidgetDV->setRowCount(0);
    for (int slot = 0; slot < MaxDeviceVariableSlots && m_device->hasDeviceInfoParam(slotCodeKey(slot)); ++slot) {
        if (!m_device->hasDeviceInfoParam(slotKey(slot, "status")))
            continue;
        const int row = tableWidgetDV->rowCount();
        tableWidgetDV->setRowCount(row + 1);
        fillDeviceVariableRow(row, slot);
    }
    tableWidgetDV->resizeColumnsToContents();
    tableWidgetDV->resizeRowsToContents();

    // No variable is selected now, so its unit has nothing to be written
    // for: the list is emptied as a refill, not as the user's change.
    {
        const QSignalBlocker blocker(cmbDevVariableUnits);
        cmbDevVariableUnits->setCurrentIndex(-1);
    }
    setFieldColorModified(cmbDevVariableUnits, false);
    for (const char *key : DeviceVariableDetails)
        m_device->removeDeviceInfo(QLatin1String(key));
    for (QWidget *detail : std::initializer_list<QWidget *> { spnVariableSensorNumber, dspnUSL, dspnLSL, dspnMinSpan })
        clearField(detail);
}

// The value only of a device identified in this run: a value from the
// configuration file would pass for a present reading.
void DefaultDeviceWidget::fillDeviceVariableRow(int row, int slot)
{
    const Qt::Alignment centred = Qt::AlignCenter;
    const unsigned char classCode = byteOf(m_device, slotKey(slot, "class"));
    auto *variable = readOnlyItem(tr("Variable %1").arg(byteOf(m_device, slotCodeKey(slot))), {});
    variable->setData(Qt::UserRole, slot);
    const QString value = m_device->hartDeviceID().isEmpty()
            ? QString()
            : numberText(floatOf(m_device, slotKey(slot, "value")), 'f', 2);
    tableWidgetDV->setItem(row, VariableColumn, variable);
    tableWidgetDV->setItem(row, ClassColumn, readOnlyItem(Device::getClassificationText(classCode), centred));
    tableWidgetDV->setItem(row, ValueColumn, readOnlyItem(value, centred));
    tableWidgetDV->setItem(
            row, UnitColumn,
            readOnlyItem(Device::getUnitCodeText(byteOf(m_device, slotKey(slot, "unit_code")), classCode), centred));
    tableWidgetDV->setItem(row, StatusColumn,
                           readOnlyItem(Device::getDeviceVariableStatusText(byteOf(m_device, slotKey(slot, "status"))),
                                        Qt::AlignLeft | Qt::AlignVCenter));
}

// The details come from command 54 while the device is known and takes it;
// otherwise from the slot of the row. Command 53 writes the unit of the
// variable selected last while the device was known.
void DefaultDeviceWidget::on_tableWidgetDV_currentItemChanged(QTableWidgetItem *current,
                                                              QTableWidgetItem *previous)
{
    DQ_INFO << current << previous;
    const int row = tableWidgetDV->currentRow();
    if (!m_device || tableWidgetDV->rowCount() == 0 || row < 0)
        return;
    const QTableWidgetItem *variable = tableWidgetDV->item(row, VariableColumn);
    const int slot = variable ? variable->data(Qt::UserRole).toInt() : row;
    const int code = byteOf(m_device, slotCodeKey(slot));
    const bool identified = !m_device->hartDeviceID().isEmpty();
    if (identified && m_cmd54Supported) {
        if (!readDeviceVariableInfo(code))
            return;
        if (m_cmd54Supported) {
            showDeviceVariableInfo(code);
            return;
        }
    }
    if (identified)
        m_device->setDeviceInfo(QLatin1String(DevVariableCodeKey), code);
    showSlotDetails(slot, code);
}

// Refused while another operation runs; the variable that command 53
// addresses then stays the one whose details are shown.
bool DefaultDeviceWidget::readDeviceVariableInfo(int code)
{
    if (!initProgressBar(tr("Read device variable information"), 2))
        return false;
    m_device->setDeviceInfo(QLatin1String(DevVariableCodeKey), code);
    nextStep();
    if (m_device->writeDevice(DeviceVariableInfoCommand)) {
        showAnalogInputInfo();
        nextStep();
    } else if (responseCode(m_device) == CommandNotImplemented) {
        m_cmd54Supported = false;
    }
    showFinalMessage(0);
    return true;
}

void DefaultDeviceWidget::showSlotDetails(int slot, int code)
{
    m_device->setDeviceInfo(QLatin1String(DevVariableUnitKey),
                            byteOf(m_device, slotKey(slot, "unit_code"), NoUnitCode));
    m_device->setDeviceInfo(QLatin1String(DevVariableClassKey), byteOf(m_device, slotKey(slot, "class")));
    showDeviceVariableInfo(code);
}

void DefaultDeviceWidget::showDeviceVariableInfo(int code)
{
    DQ_INFO << "device variable" << code;
    const unsigned char classCode = byteOf(m_device, QLatin1String(DevVariableClassKey));
    showDeviceInfoInField(QStringLiteral("dev_variable_sensor"), spnVariableSensorNumber, true);
    initComboBoxes(classCode, cmbDevVariableUnits);
    showDeviceInfoInField(QLatin1String(DevVariableUnitKey), cmbDevVariableUnits, true);
    showDeviceInfoInField(QStringLiteral("dev_variable_usl"), dspnUSL, true);
    showDeviceInfoInField(QStringLiteral("dev_variable_lsl"), dspnLSL, true);
    showDeviceInfoInField(QStringLiteral("dev_variable_span"), dspnMinSpan, true);

    const QString unit = Device::getUnitCodeText(byteOf(m_device, QLatin1String(DevVariableUnitKey)), classCode);
    for (QLabel *label : { lbLSLUnit, lbUSLUnit, lbSpanUnit })
        label->setText(unit);
    const QString familyKey = QStringLiteral("dev_variable_family");
    if (m_device->hasDeviceInfoParam(familyKey))
        txtDevVariableFamily->setText(Device::getFamilyText(byteOf(m_device, familyKey)));
}

// ------------------------------------------------- sensor, range, PV unit

void DefaultDeviceWidget::showSensorInfo()
{
    if (!m_device)
        return;
    showDeviceInfoInField(QStringLiteral("sensor_range_min"), lbSensorRangeMin, true);
    showDeviceInfoInField(QStringLiteral("sensor_range_max"), lbSensorRangeMax, true);
    showDeviceInfoInField(QStringLiteral("sensor_minimum_range"), lbSensorMinimumRange, true);
    showDeviceInfoInField(QStringLiteral("sensor_number"), spnSensorNumber, true);
    const QString unit = Device::getUnitCodeText(byteOf(m_device, QStringLiteral("sensor_unit_code")),
                                                 byteOf(m_device, QStringLiteral("PV_class_code")));
    for (QLabel *label : { lbSensorUnit1, lbSensorUnit2, lbSensorUnit3 })
        label->setText(unit);
}

void DefaultDeviceWidget::showRangeInfo()
{
    if (!m_device)
        return;
    showDeviceInfoInField(QStringLiteral("range_min"), dspnRangeMin, true);
    showDeviceInfoInField(QStringLiteral("range_max"), dspnRangeMax, true);
    const QString unit = Device::getUnitCodeText(byteOf(m_device, QStringLiteral("range_unit_code")),
                                                 byteOf(m_device, QStringLiteral("PV_class_code")));
    lbUnitMinRange->setText(unit);
    lbUnitMaxRange->setText(unit);
    const bool protectedDevice = byteOf(m_device, QStringLiteral("write_protection")) == 1;
    lbWriteProtection->setText(protectedDevice ? tr("write protection is enabled") : QString());
    const QString alarmKey = QStringLiteral("PV_alarm_selection_code");
    txtPVAlarmCode->setText(m_device->hasDeviceInfoParam(alarmKey)
                                    ? Device::getPVAlarmSelectionText(byteOf(m_device, alarmKey))
                                    : QString());
    showDeviceInfoInField(QStringLiteral("conversion_function"), cmbTransferFunction, true);
}

void DefaultDeviceWidget::showAnalogInputInfo()
{
    if (!m_device)
        return;
    initComboBoxes(intOf(m_device, QStringLiteral("PV_class_code")), cmbInputUnits);
    showDeviceInfoInField(QStringLiteral("PV_unit_code"), cmbInputUnits, true);
}

// ---------------------------------------------------- loop current, trims

// While the loop is fixed the editor is in its current procedure, so that
// writing the configuration asks to end it first; every other way out of
// the editor releases the loop that the device marks fixed.
void DefaultDeviceWidget::on_btnSetFixedCurrent_clicked()
{
    // The field shows the current the device actually fixed.
    if (setFixedCurrentFrom(dspnFixedCurrent))
        m_adjustMode = Current;
}

// The release is sent whatever the device marks; the procedure then ends
// with nothing left to release.
void DefaultDeviceWidget::on_btnResetFixedCurrent_clicked()
{
    if (setFixedCurrent(0.0f) && m_adjustMode == Current)
        completeAdjust();
}

void DefaultDeviceWidget::on_btnAdjust4mA_clicked()
{
    if (confirmCurrentTrim(tr("4mA adjustment"), tr("Have you set fixed loop current value at 4 mA ?"),
                           tr("Do you really want to set the measured current value=%1 as 4 mA ?")))
        onAdjust4mA_clicked(dspnMeasuringCurrent);
}

void DefaultDeviceWidget::on_btnAdjust20mA_clicked()
{
    if (confirmCurrentTrim(tr("20mA adjustment"), tr("Have you set fixed loop current value at 20 mA ?"),
                           tr("Do you really want to set the measured current value =%1 as 20 mA ?")))
        onAdjust20mA_clicked(dspnMeasuringCurrent);
}

// A trim takes the loop's end value from what the user measured: first the
// loop must be fixed at that end, then the measured value is confirmed. A
// field that stands for a device value beyond its range asks nothing.
bool DefaultDeviceWidget::confirmCurrentTrim(const QString &title, const QString &fixedQuestion,
                                             const QString &valueQuestion)
{
    const QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::Cancel;
    UserDialogs *user = UserDialogs::instance();
    if (!fieldsHaveValuesInRange({ dspnMeasuringCurrent }, title)
        || user->warning(this, title, fixedQuestion, buttons, QMessageBox::Cancel, QMessageBox::Cancel)
                != QMessageBox::Yes)
        return false;
    const QString measured = numberText(dspnMeasuringCurrent->value());
    return user->warning(this, title, valueQuestion.arg(measured), buttons, QMessageBox::Cancel,
                         QMessageBox::Cancel)
            == QMessageBox::Yes;
}

// The PV read counts as the first step of the zero trim.
void DefaultDeviceWidget::on_btnAdjustZero_clicked()
{
    if (!m_device || !m_pvWidget->readPrimaryVariable(true))
        return;
    const QString pv = numberText(m_device->getDeviceInfoFloat(QStringLiteral("PV")), 'f', 3);
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Zero adjustment"),
            tr("Do you want to set current\nPrimary Variable value=%1 %2\nas Zero Value ?")
                    .arg(pv, m_device->getPVUnitCodeText()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes || !initProgressBar(tr("Adjusting zero"), 2))
        return;
    nextStep();
    if (m_device->writeDevice(ZeroTrimCommand)) {
        nextStep();
        emit changed();
    }
    showFinalMessage(0);
}

void DefaultDeviceWidget::on_btnSaveMinByPV_clicked()
{
    saveRangeMinByPV();
}

void DefaultDeviceWidget::on_btnSaveMaxByPV_clicked()
{
    saveRangeMaxByPV();
}

// ------------------------------------------------------------ events

void DefaultDeviceWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        // The lists and the table are built anew in the new language; the
        // fields this touches are unmarked, not marked as the user's change.
        m_bIsModifyBlocking = true;
        initComboBoxes(0, nullptr);
        initDeviceVariableComboBoxes();
        initDVTableWidget();
        showAnalogInputInfo();
        showRangeInfo();
        showDynamicVariableInfo();
        showDeviceVariablesInfo();
        m_bIsModifyBlocking = false;
    }
    // The base gives the appended pages' tabs their titles again.
    MainDeviceWidget::changeEvent(event);
}

// Ctrl+Shift+D only leaves a trace line; every key the editor does not
// handle travels on to the window, which has shortcuts of its own.
void DefaultDeviceWidget::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if (event->key() == Qt::Key_D && (event->modifiers() & both) == both) {
        DQ_INFO << "Hit Ctrl-Shift-D";
        event->ignore();
        return;
    }
    MainDeviceWidget::keyPressEvent(event);
}
