#include "editor/maindevicewidget.h"

#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/quitrequest.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/commandwidget.h"
#include "editor/commonwidget.h"
#include "editor/logwidget.h"
#include "editor/loopcurrentrelease.h"
#include "editor/pvwidget.h"
#include "editor/statuswidget.h"
#include "editor/unibaseinput.h"
#include "measure/measurewidget.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int RangeValuesCommand = 35;
constexpr int RangeReadCommand = 15;
constexpr int UpperRangeByPVCommand = 36;
constexpr int LowerRangeByPVCommand = 37;
constexpr int FixedCurrentCommand = 40;
constexpr int Adjust4mACommand = 45;
constexpr int Adjust20mACommand = 46;
constexpr int AccessCodeCommand = 170;
constexpr int ManufacturerSettingsCommand = 192;

// How often an editor left during its operation looks again whether the
// window's transactions let it end its work on the device.
constexpr int LeaveRetryMs = 50;

const char WriteProtectionKey[] = "write_protection";
const char FixedCurrentKey[] = "fixed_current";
const char AccessCodeKey[] = "adjust_code";

// The code that takes a device out of its metrology mode.
constexpr float CompletionCode = 0.0f;

// The device's answer to a code it took.
constexpr char CodeAccepted = char(0x80);

// The device answers the completion code with 0, or with nothing.
bool completionAccepted(const QByteArray &answer)
{
    return answer.isEmpty() || answer.at(0) == 0;
}

bool isFloatType(const QVariant &value)
{
    return value.typeId() == QMetaType::Float || value.typeId() == QMetaType::Double;
}

// A byte array is shown as "0x" and its bytes in hexadecimal.
QByteArray bytesOfText(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    return QByteArray::fromHex(digits.toLatin1());
}

} // namespace

MainDeviceWidget::MainDeviceWidget(QWidget *parent, Device *device)
    : DeviceWidget(parent, device)
    , m_pvWidget(nullptr)
    , m_hasReadedConfig(false)
    , m_hasAccessCode(true)
    , m_adjustMode(NoAdjust)
    , m_pollingHoldsWrites(false)
{
    // Before the pages that stop polling hear of the end: the completion
    // may still need the line.
    connect(this, &MainDeviceWidget::closeApplication, this, &MainDeviceWidget::leaveMetrology);
}

MainDeviceWidget::~MainDeviceWidget()
{
    leaveMetrologyQuietly();
}

void MainDeviceWidget::setItem(Device *device)
{
    DQ_INFO << (device ? device->m_name : QString());
    if (!device)
        return;
    if (m_device) {
        if (m_device != device)
            leaveMetrology();
        disconnect(m_device, &Device::modbusMessage, this, &MainDeviceWidget::appendLogMessage);
        disconnect(m_device, &Device::fixedLoopCurrentChanged, this, &MainDeviceWidget::showFixedLoop);
        if (Port *port = m_device->port())
            disconnect(port, &Port::serialNameChanged, this, &DeviceWidget::serialNameChanged);
    }
    m_device = device;
    connect(m_device, &Device::modbusMessage, this, &MainDeviceWidget::appendLogMessage);
    connect(m_device, &Device::fixedLoopCurrentChanged, this, &MainDeviceWidget::showFixedLoop);
    if (Port *port = m_device->port())
        connect(port, &Port::serialNameChanged, this, &DeviceWidget::serialNameChanged);
    showFixedLoop();
    emit deviceChanged(m_device);
}

void MainDeviceWidget::setFieldColorModified(QWidget *widget, bool modified)
{
    if (!widget)
        return;
    DeviceWidget::setFieldColorModified(widget, modified);
    const QString name = m_mapWriteTagWidget.key(widget);
    if (name.isEmpty())
        return;
    if (modified)
        m_writeParameters.insert(name);
    else
        m_writeParameters.remove(name);
}

int MainDeviceWidget::storedByte(const QString &key) const
{
    if (!m_device || !m_device->hasDeviceInfoParam(key))
        return 0;
    return m_device->getDeviceInfoByte(key);
}

bool MainDeviceWidget::hasFocusIn(QWidget *widget) const
{
    QWidget *focus = focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

QString MainDeviceWidget::numberText(double value, char format, int precision) const
{
    return localeNumber(locale(), value, format, precision);
}

void MainDeviceWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        showFixedLoop();
    DeviceWidget::changeEvent(event);
}

bool MainDeviceWidget::IsReadedConfig()
{
    if (m_hasReadedConfig)
        return true;
    UserDialogs::instance()->warning(this, tr("Adjustment"), tr("You must first read the device configuration!"));
    return false;
}

// ------------------------------------------------------------ shared pages

MainDeviceWidget::StandardPages MainDeviceWidget::addStandardPages(QTabWidget *tabs, QWidget *stateTab,
                                                                   QLayout *statusLayout, int varCount,
                                                                   bool showAdditionalStatus, bool showSelfTest)
{
    // The status line first: the child pages show their operations on it.
    auto *status = new StatusWidget(this);
    statusLayout->addWidget(status);
    setStatusWidget(status);

    m_pvWidget = new PVWidget(this, varCount, showAdditionalStatus);
    setChildWidget(m_pvWidget, QStringLiteral("PV"));
    connect(m_pvWidget, &DeviceWidget::changed, this, &DeviceWidget::changed);

    auto *common = new CommonWidget(this, showSelfTest);
    m_commonWidget = common;
    setChildWidget(common, QStringLiteral("Common"));
    connect(common, &DeviceWidget::changed, this, &DeviceWidget::changed);

    auto *grid = new QGridLayout(stateTab);
    grid->addWidget(m_pvWidget, 0, 0);
    grid->addWidget(common, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setContentsMargins(5, 5, 5, 5);

    auto *measure = new MeasureWidget(this, varCount);
    m_measureWidget = measure;
    setWidgetInTab(measure, tabs, QStringLiteral("Measurement"));
    connect(this, &DeviceWidget::deviceChanged, measure, &MeasureWidget::onDeviceChanged);
    connect(measure, &MeasureWidget::responsePV, m_pvWidget, &PVWidget::showPeriodResponsePV);
    connect(measure, &MeasureWidget::changed, this, &DeviceWidget::changed);
    connect(measure, &MeasureWidget::startPeriod, common, &CommonWidget::onStartPeriod);
    connect(this, &DeviceWidget::updateButtons, measure, &MeasureWidget::onUpdateButtons);
    connect(this, &MainDeviceWidget::closeApplication, measure, &MeasureWidget::onCloseApplication);

    auto *log = new LogWidget(this);
    m_logWidget = log;
    setWidgetInTab(log, tabs, QStringLiteral("Hart Log"));
    connect(this, &MainDeviceWidget::appendLogMessage, log, &LogWidget::appendLogMessage);

    auto *command = new CommandWidget(this);
    m_commandWidget = command;
    setWidgetInTab(command, tabs, QStringLiteral("Custom"));
    connect(this, &DeviceWidget::deviceChanged, command, &CommandWidget::onDeviceChanged);
    connect(this, &DeviceWidget::updateButtons, command, &CommandWidget::onUpdateButtons);

    return { common, measure };
}

bool MainDeviceWidget::hasChangesToWrite() const
{
    return !m_writeParameters.isEmpty() && m_hasReadedConfig && !m_pollingHoldsWrites;
}

void MainDeviceWidget::updateWriteButton()
{
}

void MainDeviceWidget::followPolling(bool stopped, QWidget *metrologyTab)
{
    m_pollingHoldsWrites = !stopped;
    if (metrologyTab)
        metrologyTab->setEnabled(stopped);
    updateWriteButton();
    emit changed();
}

// ------------------------------------------------------------------ writing

QList<int> MainDeviceWidget::getWriteFunctionsList()
{
    if (!m_device || isActiveTransaction())
        return {};
    if (m_device->hasDeviceInfoParam(QLatin1String(WriteProtectionKey))
        && m_device->getDeviceInfoByte(QLatin1String(WriteProtectionKey)) == 1) {
        UserDialogs::instance()->warning(this, tr("Write changes to device"), tr("The device is write-protected!"));
        return {};
    }
    if (!askToWrite())
        return {};

    QMap<QString, QVariant> values;
    if (!collectFieldValues(&values))
        return {};
    QSet<int> commands;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        commands.insert(m_mapTagFunction.value(it.key()));
        if (it.value().isValid()) {
            DQ_INFO << it.key() << "=" << it.value();
            m_device->setDeviceInfo(it.key(), it.value());
        }
    }

    QList<int> list(commands.cbegin(), commands.cend());
    std::sort(list.begin(), list.end());
    // The range values go last, after whatever they depend on.
    if (list.removeOne(RangeValuesCommand))
        list.append(RangeValuesCommand);
    DQ_INFO << "commands:" << list;
    return list;
}

// In metrology mode the write first ends the procedure; its outcome does not
// stop the write.
bool MainDeviceWidget::askToWrite()
{
    const QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::Cancel;
    if (m_adjustMode != NoAdjust) {
        const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
                this, tr("Adjustment"),
                tr("You are in metrology mode and really want to record changes to the settings in the device?"),
                buttons, QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return false;
        completeAdjustParameter();
        return true;
    }
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Changes"), tr("Do you want to save your changes of the settings in the device?"), buttons,
            QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Yes;
}

// The values of the changed fields that a command of the table writes, keyed
// by name; an invalid value leaves the parameter map's own. Nothing is taken
// when a changed field shows no value, or when a command to be written
// carries a parameter that was never read, loaded or typed: the user is
// told and the write is refused.
bool MainDeviceWidget::collectFieldValues(QMap<QString, QVariant> *values)
{
    const QString title = tr("Write changes to device");
    QStringList names(m_writeParameters.cbegin(), m_writeParameters.cend());
    names.sort();
    QSet<int> commands;
    for (const QString &name : names) {
        QWidget *widget = m_mapWriteTagWidget.value(name);
        if (!widget)
            continue;
        if (m_mapTagFunction.value(name) <= 0) {
            DQ_WARN << name << "has no write command: not written";
            continue;
        }
        QVariant value;
        if (fieldValue(widget, name, &value) == FieldValue::NoValue) {
            refuseWithoutValue(widget, name, title);
            return false;
        }
        values->insert(name, value);
        commands.insert(m_mapTagFunction.value(name));
    }
    return carriedValuesHeld(commands, *values, title);
}

// A command sends every parameter it carries, one the user did not change
// as the parameter map holds it; the device would send a parameter missing
// there as 0. A missing parameter that a field shows is named by the field
// first, one that no field shows by its name.
bool MainDeviceWidget::carriedValuesHeld(const QSet<int> &commands, const QMap<QString, QVariant> &values,
                                         const QString &title)
{
    QList<int> sorted(commands.cbegin(), commands.cend());
    std::sort(sorted.begin(), sorted.end());
    QString unshown;
    for (const int command : std::as_const(sorted)) {
        const QStringList keys = m_device->writeFunParameters(command);
        for (const QString &key : keys) {
            if (values.value(key).isValid() || m_device->hasDeviceInfoParam(key))
                continue;
            if (QWidget *field = m_mapWriteTagWidget.value(key)) {
                refuseWithoutValue(field, key, title);
                return false;
            }
            if (unshown.isEmpty())
                unshown = key;
        }
    }
    if (unshown.isEmpty())
        return true;
    refuseWithoutValue(nullptr, unshown, title);
    return false;
}

// The value each kind of input field holds; the text of a changed text
// field was typed, also an empty one. A disabled field gives none, nor one
// that stands for a device value beyond its range: the parameter map's
// value, which the field was filled from, is written.
MainDeviceWidget::FieldValue MainDeviceWidget::fieldValue(QWidget *widget, const QString &name,
                                                          QVariant *value) const
{
    if (!widget->isEnabled() || showsValueBeyondRange(widget))
        return FieldValue::NotTaken;
    if (!showsValue(widget) && !isTextField(widget))
        return FieldValue::NoValue;
    const QVariant stored = m_device->hasDeviceInfoParam(name) ? m_device->getDeviceInfo(name) : QVariant();
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        const QVariant data = combo->currentData();
        if (!data.isValid() || data.isNull())
            return FieldValue::NoValue;
        *value = data;
    } else if (auto *spinBox = qobject_cast<QSpinBox *>(widget)) {
        *value = spinBox->value();
    } else if (auto *doubleSpinBox = qobject_cast<QDoubleSpinBox *>(widget)) {
        *value = doubleSpinBox->value();
    } else if (auto *dateEdit = qobject_cast<QDateEdit *>(widget)) {
        *value = dateEdit->date();
    } else if (auto *input = qobject_cast<UniBaseInput *>(widget)) {
        if (isFloatType(stored))
            *value = input->floatValue();
        else if (stored.typeId() == QMetaType::QByteArray)
            *value = bytesOfText(input->text());
        else if (stored.typeId() == QMetaType::QString)
            *value = input->text();
        else if (stored.typeId() == QMetaType::UInt)
            *value = input->uintValue();
        else
            *value = input->intValue();
    } else if (auto *lineEdit = qobject_cast<QLineEdit *>(widget)) {
        if (stored.typeId() == QMetaType::QByteArray)
            *value = bytesOfText(lineEdit->text());
        else
            *value = lineEdit->text();
    } else {
        DQ_WARN << name << "is a" << widget->metaObject()->className() << ": its value is not taken";
        return FieldValue::NotTaken;
    }
    return FieldValue::Taken;
}

void MainDeviceWidget::execWriteFunctionsByList(QList<int> list, bool additional)
{
    // Command 0 reads the identity; it never carries a parameter.
    list.removeIf([](int command) { return command <= 0; });
    // Nothing to write needs no follow-up: it is done at once.
    const int steps = list.isEmpty() ? 0 : int(list.size()) + (additional ? 1 : 0);
    if (!m_device || !initProgressBar(tr("Write device configuration"), steps))
        return;
    if (list.isEmpty()) {
        showFinalMessage(0);
        return;
    }
    int written = 0;
    for (const int command : std::as_const(list)) {
        if (!m_device->writeDevice(command))
            break;
        unmarkFieldsOf(command);
        nextStep();
        ++written;
    }
    if (written < list.size()) {
        showFinalMessage(written);
        return;
    }
    if (additional && execAdditionalActions()) {
        nextStep();
        ++written;
    }
    showFinalMessage(written);
    emit changed();
}

void MainDeviceWidget::unmarkFieldsOf(int command)
{
    const QStringList names = m_mapTagFunction.keys(command);
    for (const QString &name : names)
        setFieldColorModified(m_mapWriteTagWidget.value(name), false);
}

bool MainDeviceWidget::execAdditionalActions()
{
    return true;
}

void MainDeviceWidget::completeAdjustParameter()
{
    completeAdjust();
}

// ------------------------------------------------------- metrology commands

// One command as an operation of its own: the request value into the
// parameter map, the write, and on success the extra step; on failure,
// before the result is shown, what the caller has to add to its reason.
bool MainDeviceWidget::runMetrologyCommand(const QString &title, const QString &key, const QVariant &value,
                                           int command, bool notify, const std::function<void()> &onSuccess,
                                           const std::function<void()> &onFailure)
{
    DQ_INFO << title;
    if (!m_device || !initProgressBar(title, 1))
        return false;
    m_device->setDeviceInfo(key, value);
    const bool written = m_device->writeDevice(command);
    if (written) {
        if (onSuccess)
            onSuccess();
        nextStep();
        if (notify)
            emit changed();
    } else if (onFailure) {
        onFailure();
    }
    showFinalMessage(0);
    return written;
}

bool MainDeviceWidget::setFixedCurrent(float mA)
{
    return runMetrologyCommand(tr("Fixed current setting"), QLatin1String(FixedCurrentKey), mA,
                               FixedCurrentCommand, true);
}

// The current trim's own command 40: a current of its range, or 0 as it
// finishes. A failure that leaves the loop fixed is explained in its box.
bool MainDeviceWidget::setTrimCurrent(float mA)
{
    return runMetrologyCommand(tr("Fixed current setting"), QLatin1String(FixedCurrentKey), mA,
                               FixedCurrentCommand, true, {}, [this, mA] { explainTrimLoop(mA); });
}

// The device's mark tells how the failed request left the loop: fixed at
// the current sent when the device may have taken it without an answer,
// still fixed when it did not confirm the release. The failure's box then
// names the device, that current and the way on, with the reason, as the
// boxes of a loop that stays fixed on leaving do; a box of such a text is
// also wide enough for the operation's title, which the bare reason's box
// cut. A current the device refused leaves the loop as it was: its bare
// reason is enough.
void MainDeviceWidget::explainTrimLoop(float mA)
{
    const bool released = mA == 0.0f;
    if (!m_device->isLoopCurrentFixed() || (!released && m_device->fixedLoopCurrent() != mA))
        return;
    const QString loop = released ? LoopCurrentRelease::stillFixedText(m_device, locale())
                                  : LoopCurrentRelease::mayBeFixedText(m_device, locale());
    const QString way = released ? tr("Repeat the step to release the loop.")
                                 : tr("Repeat the step, or press Finish to release the loop.");
    m_device->setErrorText(loop + QLatin1Char('\n') + way);
}

void MainDeviceWidget::onAdjust4mA_clicked(QDoubleSpinBox *spinBox)
{
    adjustCurrent(spinBox, tr("Current adjustment 4 mA"), QStringLiteral("adjust_4mA"), Adjust4mACommand);
}

void MainDeviceWidget::onAdjust20mA_clicked(QDoubleSpinBox *spinBox)
{
    adjustCurrent(spinBox, tr("Current adjustment 20 mA"), QStringLiteral("adjust_20mA"), Adjust20mACommand);
}

// The spin box holds the current the user measured, never a limit standing
// for the device's; it then shows the one the device reports.
void MainDeviceWidget::adjustCurrent(QDoubleSpinBox *spinBox, const QString &title, const QString &key,
                                     int command)
{
    if (!spinBox || !fieldsHaveValuesInRange({ spinBox }, title))
        return;
    runMetrologyCommand(title, key, spinBox->value(), command, true,
                        [this, key, spinBox] { showDeviceInfoInField(key, spinBox, true); });
}

bool MainDeviceWidget::setFixedCurrentFrom(QDoubleSpinBox *field)
{
    if (!fieldsHaveValuesInRange({ field }, tr("Fixed current setting")) || !setFixedCurrent(float(field->value())))
        return false;
    showDeviceInfoInField(QLatin1String(FixedCurrentKey), field, false);
    return true;
}

// Built once by the model editor; the device tells when its loop changes.
void MainDeviceWidget::showFixedLoopIn(QWidget *fixedCurrentGroup)
{
    auto *layout = qobject_cast<QBoxLayout *>(fixedCurrentGroup->layout());
    if (!layout || m_fixedLoopLabel)
        return;
    m_fixedLoopLabel = new QLabel(fixedCurrentGroup);
    m_fixedLoopLabel->setObjectName(QStringLiteral("lbFixedLoop"));
    QPalette palette = m_fixedLoopLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_fixedLoopLabel->setPalette(palette);
    layout->addWidget(m_fixedLoopLabel);
    showFixedLoop();
}

void MainDeviceWidget::showFixedLoop()
{
    if (!m_fixedLoopLabel)
        return;
    const bool fixed = m_device && m_device->isLoopCurrentFixed();
    if (fixed) {
        // Written as the fields beside it write their numbers.
        const QString current = m_fixedLoopLabel->locale().toString(m_device->fixedLoopCurrent(), 'f', 3);
        m_fixedLoopLabel->setText(tr("Loop current fixed at %1 mA").arg(current));
    }
    m_fixedLoopLabel->setVisible(fixed);
}

void MainDeviceWidget::setCurrentForTrim(float mA, QDoubleSpinBox *shown, QPushButton *adjust, QPushButton *other)
{
    if (!setTrimCurrent(mA))
        return;
    showDeviceInfoInField(QLatin1String(FixedCurrentKey), shown, false);
    adjust->setEnabled(true);
    other->setEnabled(false);
}

// The device model keeps the code out of the log and the trace, and drops
// it when the device did not answer.
bool MainDeviceWidget::sendAdjustCode(float code)
{
    return runMetrologyCommand(tr("Access code verification"), QLatin1String(AccessCodeKey), code,
                               AccessCodeCommand, false);
}

bool MainDeviceWidget::adjustCodeAccepted()
{
    const QByteArray answer = m_device ? m_device->getDeviceInfoByteArray(QLatin1String(AccessCodeKey))
                                       : QByteArray();
    if (!answer.isEmpty() && answer.at(0) == CodeAccepted)
        return true;
    UserDialogs::instance()->warning(this, tr("Adjustment"),
                                     tr("Wrong security code (answer=%1).").arg(byteBufferToString(answer)),
                                     QMessageBox::Cancel);
    return false;
}

bool MainDeviceWidget::completeAdjust()
{
    if (m_hasAccessCode && (!sendAdjustCode(CompletionCode) || !completionConfirmed()))
        return false;
    if (m_adjustMode == Current && !releaseTrimLoop())
        return false;
    endMetrologyProcedure();
    return true;
}

// A loop this program fixed on the device, let go as an operation of the
// editor; true when the loop is free.
bool MainDeviceWidget::releaseLoop()
{
    return !m_device->isLoopCurrentFixed() || (setFixedCurrent(0.0f) && !m_device->isLoopCurrentFixed());
}

// The release as the procedure's completion sends it: its failure's box
// says how the loop was left.
bool MainDeviceWidget::releaseTrimLoop()
{
    return !m_device->isLoopCurrentFixed() || (setTrimCurrent(0.0f) && !m_device->isLoopCurrentFixed());
}

bool MainDeviceWidget::completionConfirmed()
{
    const QByteArray answer = m_device->getDeviceInfoByteArray(QLatin1String(AccessCodeKey));
    if (completionAccepted(answer))
        return true;
    UserDialogs::instance()->warning(this, tr("Adjustment"),
                                     tr("Unknown answer code (%1).").arg(byteBufferToString(answer)),
                                     QMessageBox::Cancel);
    return false;
}

bool MainDeviceWidget::manufacturerSettings(int mode)
{
    return runMetrologyCommand(tr("Manufacturer settings"), QStringLiteral("manufacturer_settings"), mode,
                               ManufacturerSettingsCommand, true);
}

void MainDeviceWidget::restoreManufacturerSettings()
{
    confirmManufacturerSettings(
            tr("Do you really want to restore manufacturer settings ?\nAll current device settings will be lost!"), 0);
}

void MainDeviceWidget::saveManufacturerSettings()
{
    confirmManufacturerSettings(tr("Do you really want to save current device settings as manufacturer "
                                   "setting?\nPreviously saved device settings will be lost!"),
                                1);
}

// The question is the only gate before the device's settings change.
void MainDeviceWidget::confirmManufacturerSettings(const QString &text, int mode)
{
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Manufacturer setting"), text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
            QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        manufacturerSettings(mode);
}

void MainDeviceWidget::saveRangeMinByPV()
{
    saveRangeByPV({ QT_TR_NOOP("Do you want to write current\nPrimary Variable value=%1 %2\nas Lower Range Value ?"),
                    QT_TR_NOOP("Setting the lower range limit"), LowerRangeByPVCommand, "range_min" });
}

void MainDeviceWidget::saveRangeMaxByPV()
{
    saveRangeByPV({ QT_TR_NOOP("Do you want to write current\nPrimary Variable value=%1 %2\nas Upper Range Value ?"),
                    QT_TR_NOOP("Setting the high range limit"), UpperRangeByPVCommand, "range_max" });
}

// The device makes its present primary variable the range value; the range
// is read back and the range field shows the new value.
void MainDeviceWidget::saveRangeByPV(const RangeOperation &operation)
{
    if (!m_device || !m_pvWidget || !m_pvWidget->readPrimaryVariable(true))
        return;
    const QString value = numberText(m_device->getDeviceInfoFloat(QStringLiteral("PV")), 'f', 3);
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Setting the conversion range"), tr(operation.question).arg(value, m_device->getPVUnitCodeText()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes || !initProgressBar(tr(operation.title), 2))
        return;
    if (m_device->writeDevice(operation.command)) {
        nextStep();
        emit changed();
        if (m_device->readDevice(RangeReadCommand)) {
            nextStep();
            const QString entry = QLatin1String(operation.entry);
            showDeviceInfoInField(entry, m_mapWriteTagWidget.value(entry), true);
        }
    }
    showFinalMessage(0);
}

// ------------------------------------------------------ leaving metrology

// The editor holds its device while a metrology procedure runs on it or
// while this program keeps its loop fixed.
bool MainDeviceWidget::holdsDevice() const
{
    return m_device && (m_adjustMode != NoAdjust || m_device->isLoopCurrentFixed());
}

bool MainDeviceWidget::isIdle() const
{
    return !isActiveTransaction() && !holdsDevice() && !(m_device && m_device->isPolled())
            && !hasUnwrittenChanges() && (!m_measureWidget || m_measureWidget->isIdle())
            && (!m_commandWidget || m_commandWidget->isIdle());
}

QVariantMap MainDeviceWidget::view() const
{
    const QVariantMap shown = currentView();
    return shown == m_viewAsMade ? QVariantMap() : shown;
}

QVariantMap MainDeviceWidget::currentView() const
{
    QVariantMap view { { QStringLiteral("identified"), m_commonWidget && m_commonWidget->isIdentified() },
                       { QStringLiteral("configuration_read"), m_hasReadedConfig } };
    if (m_tabMainWidget)
        view.insert(QStringLiteral("tab"), m_tabMainWidget->currentIndex());
    if (m_measureWidget)
        view.insert(QStringLiteral("measure"), m_measureWidget->view());
    return view;
}

// The device was bound and the fields filled already: an identified device
// has enabled what Check enables. The log page shows what the device
// logged so far. A device of another type than the
// editor's is identified again only as the user accepted it.
void MainDeviceWidget::restoreView(const QVariantMap &view)
{
    m_viewAsMade = currentView();
    if (m_logWidget && m_device)
        m_logWidget->showEarlierLines(m_device->logMessages());
    if (view.isEmpty())
        return;
    if (m_measureWidget)
        m_measureWidget->restoreView(view.value(QStringLiteral("measure")).toMap());
    if (m_commonWidget && view.value(QStringLiteral("identified")).toBool())
        m_commonWidget->restoreIdentified();
    if (m_commonWidget && m_commonWidget->isIdentified())
        m_hasReadedConfig = view.value(QStringLiteral("configuration_read")).toBool();
    updateWriteButton();
    if (m_tabMainWidget)
        m_tabMainWidget->setCurrentIndex(view.value(QStringLiteral("tab")).toInt());
}

QStringList MainDeviceWidget::archiveBacklog() const
{
    return m_measureWidget ? m_measureWidget->archiveBacklog() : QStringList();
}

QStringList MainDeviceWidget::closeArchive()
{
    return m_measureWidget ? m_measureWidget->closeArchive() : QStringList();
}

// An operation of the editor may fix the loop only as it ends: whether the
// editor holds its device is asked once the operation is over.
void MainDeviceWidget::leaveMetrology()
{
    if (isActiveTransaction()) {
        DQ_INFO << "an operation is running: the editor is left once it has ended";
        m_leftDuringOperation = true;
        return;
    }
    m_leftDuringOperation = false;
    if (holdsDevice())
        leaveDevice(true);
}

// A box is the only place left to say it: the editor and its status line
// go next. One box says all that the device was left in.
void MainDeviceWidget::leaveBeforeDeletion()
{
    if (!holdsDevice())
        return;
    if (m_statusWidget)
        m_statusWidget->setFailuresInStrip(true);
    const bool confirmed = leaveDevice(false);
    if (m_statusWidget)
        m_statusWidget->setFailuresInStrip(false);
    QStringList told;
    if (!confirmed) {
        told.append(tr("The device %1 did not confirm the end of its metrology procedure: "
                       "the instrument was left in metrology mode.")
                            .arg(m_device->fullName()));
    }
    if (m_device->isLoopCurrentFixed())
        told.append(LoopCurrentRelease::stillFixedText(m_device, locale()));
    else if (!told.isEmpty() && !m_device->errorText().isEmpty())
        told.append(m_device->errorText());
    if (!told.isEmpty())
        UserDialogs::instance()->warning(this, tr("Adjustment"), told.join(QLatin1String("\n\n")));
}

// The completion code and the release of a fixed loop, each an operation
// of the editor that waits for its turn on the line; the procedure ends
// whatever the device answered. A loop that stays fixed is named in a box
// of its own when asked. False when a procedure with an access code ran and
// the device did not confirm its end.
bool MainDeviceWidget::leaveDevice(bool reportLoop)
{
    DQ_INFO << m_adjustMode;
    const bool confirmed = m_adjustMode == NoAdjust || !m_hasAccessCode
            || (sendAdjustCode(CompletionCode) && completionConfirmed());
    if (!confirmed)
        DQ_WARN << "the device did not confirm the end of its metrology mode" << m_adjustMode;
    if (!releaseLoop() && reportLoop)
        LoopCurrentRelease::reportStillFixed(this, m_device);
    if (m_adjustMode != NoAdjust)
        endMetrologyProcedure();
    return confirmed;
}

void MainDeviceWidget::showEvent(QShowEvent *event)
{
    m_leftDuringOperation = false;
    DeviceWidget::showEvent(event);
}

void MainDeviceWidget::operationEnded()
{
    if (m_leftDuringOperation)
        QTimer::singleShot(0, this, &MainDeviceWidget::leaveAfterOperation);
}

// Runs from the event loop, after the code that ended the operation; the
// release is an operation with transactions of its own, so it waits while
// another transaction of the window is in progress.
void MainDeviceWidget::leaveAfterOperation()
{
    if (!m_leftDuringOperation)
        return;
    if (EventPump::inTransaction()) {
        QTimer::singleShot(LeaveRetryMs, this, &MainDeviceWidget::leaveAfterOperation);
        return;
    }
    leaveMetrology();
}

void MainDeviceWidget::onLeavingDevice()
{
    if (!holdsDevice())
        return;
    DQ_INFO << m_adjustMode;
    if (!sendMetrologyEnd(m_adjustMode))
        DQ_WARN << "the device did not confirm the end of its metrology mode" << m_adjustMode;
    if (m_device->isLoopCurrentFixed())
        LoopCurrentRelease::reportStillFixed(this, m_device);
    if (m_adjustMode != NoAdjust)
        endMetrologyProcedure();
}

void MainDeviceWidget::leaveMetrologyQuietly()
{
    if (!holdsDevice())
        return;
    const AdjustMode mode = m_adjustMode;
    m_adjustMode = NoAdjust;
    if (!mayEndOnLine()) {
        DQ_WARN << "the line is busy: the device may stay in metrology mode" << mode << "or with its loop fixed";
        return;
    }
    const QuitRequest::Exemption exemption;
    // Nothing shows the exchange: the pages go away with the editor, or the
    // program ends.
    const QSignalBlocker blocker(m_device);
    if (!sendMetrologyEnd(mode))
        DQ_WARN << "the device did not confirm the end of its metrology mode" << mode << "or its loop release";
}

// While the window runs, an editor that goes away can neither wait for a
// busy line nor cut into its own operation. Once the window's events have
// stopped for good only the program's end runs: it may wait for the line,
// and an operation of the editor that the display's loss left on the stack
// will never go on - the end takes its turn over (LineTurn).
bool MainDeviceWidget::mayEndOnLine() const
{
    const Port *port = m_device->port();
    if (!port)
        return false;
    return EventPump::hasStopped() || (!isActiveTransaction() && port->m_transactionLock.isFree());
}

// The completion code of a procedure and the release of a fixed loop,
// inside an operation that runs already or without one; the loop is
// released even when the code was not confirmed. True when the device
// confirmed both.
bool MainDeviceWidget::sendMetrologyEnd(AdjustMode mode)
{
    bool confirmed = true;
    if (mode != NoAdjust && m_hasAccessCode) {
        m_device->setDeviceInfo(QLatin1String(AccessCodeKey), CompletionCode);
        confirmed = m_device->writeDevice(AccessCodeCommand)
                && completionAccepted(m_device->getDeviceInfoByteArray(QLatin1String(AccessCodeKey)));
    }
    return m_device->releaseLoopCurrent() && confirmed;
}

void MainDeviceWidget::endMetrologyProcedure()
{
    m_adjustMode = NoAdjust;
    metrologyLeft();
}

void MainDeviceWidget::metrologyLeft()
{
}
