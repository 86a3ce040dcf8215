#include "editor/commonwidget.h"

#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/quitrequest.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/maindevicewidget.h"
#include "editor/signalblocker.h"
#include "editor/smallsymbolvalidator.h"
#include "editor/unibaseinput.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpressionValidator>

namespace {

// Printable Latin-1: what the long tag carries, one byte a character.
const char LongTagPattern[] = "[\\x{20}-\\x{7E}\\x{A0}-\\x{FF}]*";

// The final assembly number fills three bytes.
const unsigned int MaxAssemblyNumber = 0xFFFFFF;

const int BusyBit = 0x20;
const int CommunicationErrorBit = 0x80;
const int WriteProtectedResponse = 7;

QString twoHexDigits(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0'));
}

// A whole number in the field, in any base it takes, that three bytes hold:
// a negative number, a fraction or a larger number would be cut to other
// digits on the way.
bool fitsAssemblyNumber(const QString &text)
{
    const UniBaseInput::Parsed parsed = UniBaseInput::parseText(text, QLocale::system());
    return parsed.kind == UniBaseInput::Parsed::Integer && parsed.value.uintValue() <= MaxAssemblyNumber;
}

// Response code 32 (busy) and its kin carry bit 0x20; a communication error
// byte is no response code.
bool isBusy(const QByteArray &statusBytes)
{
    if (statusBytes.isEmpty())
        return false;
    const int code = quint8(statusBytes.at(0));
    return !(code & CommunicationErrorBit) && (code & BusyBit);
}

} // namespace

CommonWidget::CommonWidget(DeviceWidget *editor, bool showSelfTest)
    : DeviceWidget(editor, nullptr)
    , m_expectedManufacturerCode(0)
    , m_expectedDeviceTypeCode(0)
    , m_identified(false)
    , m_periodRunning(false)
    , m_selfTestTimeoutMs(DefaultSelfTestTimeoutMs)
{
    setupUi(this);
    m_bIsModifyBlocking = false;
    connect(editor, &DeviceWidget::deviceChanged, this, &CommonWidget::onDeviceChanged);
    connect(editor, &DeviceWidget::serialNameChanged, this, &CommonWidget::onSerialNameChanged);
    // A model editor takes the device out of its metrology mode first.
    if (auto *modelEditor = qobject_cast<MainDeviceWidget *>(editor))
        connect(this, &CommonWidget::leavingDevice, modelEditor, &MainDeviceWidget::onLeavingDevice);

    for (QLineEdit *edit : { txtTag, txtDesc, txtMessage })
        edit->setValidator(new SmallSymbolValidator(edit));
    txtLongTag->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QLatin1String(LongTagPattern)), txtLongTag));
    txtAssemlblyNumber->setBase(10);

    updateMyButtons(false);
    btnSelfTest->setVisible(showSelfTest);
    updateReadSaveTexts();
}

CommonWidget::~CommonWidget() = default;

void CommonWidget::setSelfTestTimeout(int milliseconds)
{
    m_selfTestTimeoutMs = milliseconds;
}

int CommonWidget::selfTestTimeout() const
{
    return m_selfTestTimeoutMs;
}

void CommonWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi(this);
        updateReadSaveTexts();
    }
    DeviceWidget::changeEvent(event);
}

// A parameter as the device holds it, without adding the name to its map.
QVariant CommonWidget::deviceValue(const QString &name) const
{
    if (!m_device || !m_device->hasDeviceInfoParam(name))
        return QVariant();
    return m_device->getDeviceInfo(name);
}

// ------------------------------------------------------------ device binding

void CommonWidget::onDeviceChanged(Device *device)
{
    if (m_device)
        disconnect(m_device, &Device::deviceStatus, this, &CommonWidget::onAppendDeviceStatus);
    m_device = device;
    if (m_device)
        connect(m_device, &Device::deviceStatus, this, &CommonWidget::onAppendDeviceStatus);
    fillPorts();
    updateIdentificationControls();
    // An editor made for a device identified in this run, as the editors
    // of a plant are made again when shown, starts where Check left it.
    if (m_device && !m_device->hartDeviceID().isEmpty() && identityFits())
        updateMyButtons(true);
}

bool CommonWidget::isIdentified() const
{
    return m_identified;
}

void CommonWidget::restoreIdentified()
{
    if (m_device && !m_device->hartDeviceID().isEmpty() && !m_identified)
        updateMyButtons(true);
}

void CommonWidget::onSerialNameChanged()
{
    if (m_device)
        fillPorts();
}

// The combo box only shows the device's port.
void CommonWidget::fillPorts()
{
    cmbPorts->clear();
    Port *port = m_device ? m_device->port() : nullptr;
    if (port)
        cmbPorts->addItem(port->property("serial_name").toString());
}

void CommonWidget::on_cmbPorts_currentIndexChanged(int)
{
}

void CommonWidget::showDeviceInfoInFields()
{
    if (!m_device)
        return;
    showMainInfo(false);
    showDeviceInfoInField(QStringLiteral("address"), txtAddress, true);

    // The address the device reported wins over the configured one; a
    // device never identified nor found keeps the address it was given, and
    // one whose configured address was refused gets none until it is chosen.
    const int configuredAddress = m_device->address();
    const int reportedAddress = Device::pollingAddressFrom(deviceValue(QStringLiteral("polling_address")));
    {
        const SignalBlocker blocker(spnPollingAddress);
        showDeviceInfoInField(QStringLiteral("polling_address"), spnPollingAddress, true);
    }
    int pollingAddress = configuredAddress;
    if (configuredAddress != Device::NoAddress && reportedAddress != Device::NoAddress)
        pollingAddress = reportedAddress;
    showPollingAddress(pollingAddress);
    // The field stands at the address the device is asked at, one it never
    // reported too: the user who types that address back changes nothing.
    setFieldColorModified(spnPollingAddress, false);
    if (pollingAddress != Device::NoAddress)
        m_device->setAddress(pollingAddress);

    showDeviceInfoInField(QStringLiteral("tag"), txtTag, true);
    showDeviceInfoInField(QStringLiteral("descriptor"), txtDesc, true);
    showDeviceInfoInField(QStringLiteral("date"), dateDev, true);
    showDeviceInfoInField(QStringLiteral("damping_time"), spnDampingTime, true);
    showDeviceInfoInField(QStringLiteral("final_assembly_number"), txtAssemlblyNumber, true);
    showDeviceInfoInField(QStringLiteral("write_protection"), chkWriteProtection, true);
    showDeviceInfoInField(QStringLiteral("long_tag"), txtLongTag, true);
    // Bound whether or not the message was read: a message typed is a change
    // from its first key, which keeps the editor and its text.
    showDeviceInfoInField(QStringLiteral("message"), txtMessage, true);
    updateReadSaveTexts();
}

void CommonWidget::showMainInfo(bool clear)
{
    showDeviceInfoInField(QStringLiteral("preambles_count"), spnPreamblesCount, true);
    QLabel *const labels[] = { lbManufacturerCode, lbDeviceTypeCode, lbUniversalCmdVersion,
                               lbSpecificCmdVersion, lbSoftwareVersion, lbHardwareVersion, lbFlags };
    if (clear) {
        for (QLabel *label : labels)
            label->clear();
        return;
    }
    // A value the device never reported shows nothing, not a 0.
    const auto bytes = [this](const char *name) {
        return byteBufferToString(Device::parameterBytes(deviceValue(QLatin1String(name)))).toUpper();
    };
    const auto decimal = [this](const char *name) {
        const QVariant value = deviceValue(QLatin1String(name));
        return value.isValid() ? QString::number(value.toInt() & 0xFF) : QString();
    };
    const QVariant flags = deviceValue(QStringLiteral("device_flags"));
    lbManufacturerCode->setText(bytes("vendorID"));
    lbDeviceTypeCode->setText(bytes("expanded_device_type"));
    lbUniversalCmdVersion->setText(decimal("universal_cmd_version"));
    lbSpecificCmdVersion->setText(decimal("specific_cmd_version"));
    lbSoftwareVersion->setText(decimal("software_version"));
    lbHardwareVersion->setText(decimal("hardware_version"));
    lbFlags->setText(flags.isValid() ? twoHexDigits(flags.toInt()) : QString());
}

// The spin box offers "none" only while the device has no address.
void CommonWidget::showPollingAddress(int pollingAddress)
{
    const SignalBlocker blocker(spnPollingAddress);
    const bool none = pollingAddress == Device::NoAddress;
    spnPollingAddress->setSpecialValueText(none ? tr("none") : QString());
    spnPollingAddress->setMinimum(none ? Device::NoAddress : 0);
    spnPollingAddress->setValue(pollingAddress);
}

// Before an identification the device no longer counts as identified; the
// page and the parameter map keep the identity known so far, which a failed
// identification leaves as it was.
void CommonWidget::forgetConfirmedIdentity()
{
    emit leavingDevice();
    updateMyButtons(false);
    m_device->checkOffDevice();
    emit resetWidget();
}

// After a successful identification what the page showed of the device
// known before gives way to what the identified one reports: until it
// reports them, its settings show none.
void CommonWidget::resetCommonWidget(bool clearTag, bool clearLongTag)
{
    m_bIsModifyBlocking = true;
    if (clearTag)
        txtTag->clear();
    if (clearLongTag)
        txtLongTag->clear();
    txtAddress->setText(QStringLiteral("0x0"));
    txtDesc->clear();
    txtMessage->clear();
    for (QWidget *setting : std::initializer_list<QWidget *> { dateDev, spnDampingTime, txtAssemlblyNumber,
                                                                chkWriteProtection })
        clearField(setting);
    showMainInfo(true);
    m_bIsModifyBlocking = false;
}

// ------------------------------------------------------------ control states

bool CommonWidget::isPolled() const
{
    return m_periodRunning || (m_device && m_device->isPolled());
}

// An identification would fight the poller for the device: refused, and
// the controls brought up to date.
bool CommonWidget::refusedWhilePolled()
{
    if (!isPolled())
        return false;
    DQ_INFO << "refused: the device is polled";
    updateIdentificationControls();
    return true;
}

void CommonWidget::updateIdentificationControls()
{
    const bool free = !isPolled();
    for (QWidget *control : { static_cast<QWidget *>(cmbPorts), static_cast<QWidget *>(btnFindDeviceBy73),
                              static_cast<QWidget *>(btnCheck), static_cast<QWidget *>(btnCheckByTag),
                              static_cast<QWidget *>(btnCheckByLongTag) })
        control->setEnabled(free);
    btnSavePollingAddress->setEnabled(free && m_identified);
    btnReset->setEnabled(free && m_identified);
}

void CommonWidget::onStartPeriod(bool enabled)
{
    m_periodRunning = !enabled;
    updateIdentificationControls();
}

void CommonWidget::onUpdateButtons(bool enabled)
{
    m_identified = enabled;
    for (QWidget *control : { static_cast<QWidget *>(btnReadSaveMessage), static_cast<QWidget *>(btnSaveTagDescDate),
                              static_cast<QWidget *>(btnSaveAssemblyNumber), static_cast<QWidget *>(btnSaveDampingTime),
                              static_cast<QWidget *>(btnSavePreamblesCount), static_cast<QWidget *>(btnSelfTest),
                              static_cast<QWidget *>(btnReadLongTag), static_cast<QWidget *>(btnSaveLongTag),
                              static_cast<QWidget *>(chkWriteProtection) })
        control->setEnabled(enabled);
    updateIdentificationControls();
}

void CommonWidget::updateMyButtons(bool enabled)
{
    onUpdateButtons(enabled);
    emit updateButtons(enabled);
}

// A reply in write protect mode shows the protection without writing it.
void CommonWidget::onAppendDeviceStatus(QString statusText, QByteArray statusCode)
{
    Q_UNUSED(statusText)
    if (statusCode.isEmpty() || quint8(statusCode.at(0)) != WriteProtectedResponse
        || chkWriteProtection->isChecked() || !m_device)
        return;
    m_device->setDeviceInfo(QStringLiteral("write_protection"), 1);
    showWriteProtection(true);
}

void CommonWidget::on_spnPollingAddress_valueChanged(int arg1)
{
    if (!m_device || arg1 == Device::NoAddress)
        return;
    // Once an address is chosen, "none" is no longer offered.
    if (spnPollingAddress->minimum() == Device::NoAddress)
        showPollingAddress(arg1);
    m_device->setAddress(arg1);
    if (m_bIsModifyBlocking)
        return;
    m_device->m_tagState |= Device::StateChanged;
    emit changed();
}

// ------------------------------------------------------------ identification

void CommonWidget::on_btnCheck_clicked()
{
    checkDevice(QString(), QString());
}

void CommonWidget::on_btnCheckByTag_clicked()
{
    const QString tag = txtTag->text().trimmed();
    if (tag.isEmpty()) {
        UserDialogs::instance()->critical(this, tr("Device identification by tag"),
                                          tr("Tag is empty!\nPlease enter a tag with up to 8 characters"));
        return;
    }
    checkDevice(tag, QString());
}

void CommonWidget::on_btnCheckByLongTag_clicked()
{
    const QString longTag = txtLongTag->text().trimmed();
    if (longTag.isEmpty()) {
        UserDialogs::instance()->critical(
                this, tr("Device identification by long tag"),
                tr("Long tag is empty!\nPlease enter a long tag with up to 32 characters"));
        return;
    }
    checkDevice(QString(), longTag);
}

void CommonWidget::checkDevice(const QString &tag, const QString &longTag)
{
    if (!m_device || refusedWhilePolled())
        return;
    QString suffix;
    if (!tag.isEmpty())
        suffix = tr("by tag");
    else if (!longTag.isEmpty())
        suffix = tr("by long tag");
    if (!initProgressBar(tr("Device identification %1").arg(suffix), 6))
        return;
    forgetConfirmedIdentity();

    if (!m_device->checkHartDevice(tag, longTag, false)) {
        showFinalMessage(0);
        return;
    }
    resetCommonWidget(tag.isEmpty(), longTag.isEmpty());
    showDeviceInfoInField(QStringLiteral("address"), txtAddress, true);
    nextStep();
    showMainInfo(false);
    const bool accepted = checkDeviceIDs();
    updateMyButtons(accepted);
    m_device->checkAdditionalStatus(true, false);
    nextStep();
    if (!accepted || !readCommonSettings(tag, true)) {
        showFinalMessage(0);
        return;
    }
    emit changed();
    showFinalMessage(0);
}

void CommonWidget::on_btnFindDeviceBy73_clicked()
{
    if (!m_device || refusedWhilePolled())
        return;
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Search by command 73"), tr("Did you press two buttons on the device?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    if (!initProgressBar(tr("Search by command 73"), 6))
        return;
    forgetConfirmedIdentity();

    // The user has just armed the instrument that is to answer; the device,
    // checked off, takes its identity (Device::checkHartDeviceBy73()).
    if (!m_device->checkHartDeviceBy73(Device::ArmedBy::User)) {
        showFinalMessage(0);
        return;
    }
    resetCommonWidget(true, true);
    showDeviceInfoInField(QStringLiteral("address"), txtAddress, true);
    setFieldColorModified(spnPollingAddress, false);
    nextStep();
    showMainInfo(false);
    updateMyButtons(checkDeviceIDs());
    m_device->checkAdditionalStatus(true, false);
    nextStep();
    // A device that was searched for is shown whatever its identity.
    readCommonSettings(QString(), false);
    emit changed();
    showFinalMessage(0);
}

// The device is of the editor's type, or the editor takes any device.
bool CommonWidget::identityFits() const
{
    if (m_expectedManufacturerCode == 0 || m_expectedDeviceTypeCode == 0)
        return true;
    const int manufacturer = deviceValue(QStringLiteral("manufacturer_code")).toInt() & 0xFF;
    const int deviceType = deviceValue(QStringLiteral("device_type_code")).toInt() & 0xFF;
    return manufacturer == m_expectedManufacturerCode && deviceType == m_expectedDeviceTypeCode;
}

// The user may accept a device of another type than the editor's.
bool CommonWidget::checkDeviceIDs()
{
    if (identityFits())
        return true;
    const int manufacturer = deviceValue(QStringLiteral("manufacturer_code")).toInt() & 0xFF;
    const int deviceType = deviceValue(QStringLiteral("device_type_code")).toInt() & 0xFF;

    const QString text = tr("Wrong template %1 for\ndevice type code = 0x%2%3 !!!\n\nContinue ?")
                                 .arg(m_device->deviceTemplateName(),
                                      twoHexDigits(manufacturer).toUpper(), twoHexDigits(deviceType).toUpper());
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Check device"), text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
            QMessageBox::Cancel);
    return answer != QMessageBox::Cancel;
}

// Commands 7, 13, 15 and 16 after an identification, one step each; the
// first failure skips the rest. False only when the device's tag is not
// the one a check by tag asked for.
bool CommonWidget::readCommonSettings(const QString &checkedTag, bool byCheck)
{
    if (!m_device->readDevice(7))
        return true;
    nextStep();
    // A device of revision 5 has no command 7: its address is the one used.
    if (byCheck && deviceValue(QStringLiteral("universal_cmd_version")).toInt() == 5)
        m_device->setDeviceInfo(QStringLiteral("polling_address"), m_device->address());
    showDeviceInfoInField(QStringLiteral("polling_address"), spnPollingAddress, true);

    if (!m_device->readDevice(13))
        return true;
    const QString deviceTag = m_device->getDeviceInfoString(QStringLiteral("tag"));
    if (!checkedTag.isEmpty() && checkedTag != deviceTag) {
        const QString text = tr("ERROR: Tags not equal!\nSend: '%1'\nRecv: '%2'").arg(checkedTag, deviceTag);
        UserDialogs::instance()->critical(this, tr("Device identification by tag"), text);
        emit appendDeviceError(text);
        return false;
    }
    showDeviceInfoInField(QStringLiteral("tag"), txtTag, true);
    showDeviceInfoInField(QStringLiteral("descriptor"), txtDesc, true);
    showDeviceInfoInField(QStringLiteral("date"), dateDev, true);
    nextStep();

    if (!m_device->readDevice(15))
        return true;
    nextStep();
    showDeviceInfoInField(QStringLiteral("damping_time"), spnDampingTime, true);
    showDeviceInfoInField(QStringLiteral("write_protection"), chkWriteProtection, true);

    if (!m_device->readDevice(16))
        return true;
    nextStep();
    showDeviceInfoInField(QStringLiteral("final_assembly_number"), txtAssemlblyNumber, true);
    updateReadSaveTexts();
    return true;
}

// ------------------------------------------------------- writes and reads

// A field of the write that shows no value was never read, loaded or
// typed: the write is refused before the question.
bool CommonWidget::okToSaveChanges(const QString &what, const QList<QWidget *> &fields)
{
    const QString title = tr("Writing ") + what;
    if ((deviceValue(QStringLiteral("write_protection")).toInt() & 0xFF) == 1) {
        UserDialogs::instance()->warning(this, title, tr("The device is write-protected!"), QMessageBox::Ok);
        return false;
    }
    if (!fieldsHaveValues(fields, title))
        return false;
    const QString of = what.isEmpty() ? QString() : tr("of ") + what;
    return UserDialogs::instance()->warning(this, title, tr("Do you want to save your changes %1?").arg(of),
                                            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
                                            QMessageBox::Cancel)
            == QMessageBox::Yes;
}

bool CommonWidget::startWrite(const QString &what, const QList<QWidget *> &fields)
{
    return okToSaveChanges(what, fields) && initProgressBar(tr("Writing ") + what, 1);
}

// The values to write are in the parameter map; a failed write keeps them
// there and leaves the fields marked.
void CommonWidget::finishWrite(int command, const QList<QWidget *> &fields)
{
    if (m_device->writeDevice(command)) {
        nextStep();
        for (QWidget *field : fields)
            setFieldColorModified(field, false);
        emit changed();
    }
    showFinalMessage(0);
}

void CommonWidget::readSetting(const QString &what, int command,
                               const QList<QPair<QString, QWidget *>> &fields)
{
    if (!initProgressBar(tr("Reading ") + what, 1))
        return;
    if (m_device->readDevice(command)) {
        nextStep();
        for (const auto &field : fields)
            showDeviceInfoInField(field.first, field.second, true);
        updateReadSaveTexts();
    }
    showFinalMessage(0);
}

void CommonWidget::on_btnSavePollingAddress_clicked()
{
    if (!m_device || refusedWhilePolled())
        return;
    const QString what = tr("polling address");
    if (!okToSaveChanges(what))
        return;
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, what, tr("Do you want to disable the current loop function?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (!initProgressBar(tr("Writing ") + what, 1))
        return;
    m_device->setDeviceInfo(QStringLiteral("current_loop_mode"), answer == QMessageBox::Yes ? 0 : 1);
    m_device->setDeviceInfo(QStringLiteral("polling_address"), spnPollingAddress->value() & 0xFF);
    finishWrite(6, { spnPollingAddress });
}

void CommonWidget::on_btnSaveTagDescDate_clicked()
{
    if (!m_device)
        return;
    const QString what = tr("tag, descriptor and date");
    if (readsTagDescDate()) {
        readSetting(what, 13, { { QStringLiteral("tag"), txtTag },
                                { QStringLiteral("descriptor"), txtDesc },
                                { QStringLiteral("date"), dateDev } });
        return;
    }
    // The command carries the date as well: one never read is not sent.
    if (!startWrite(what, { dateDev }))
        return;
    m_device->setDeviceInfo(QStringLiteral("tag"), txtTag->text());
    m_device->setDeviceInfo(QStringLiteral("descriptor"), txtDesc->text());
    m_device->setDeviceInfo(QStringLiteral("date"), dateDev->date());
    finishWrite(18, { txtTag, txtDesc, dateDev });
}

void CommonWidget::on_btnReadLongTag_clicked()
{
    if (m_device)
        readSetting(tr("long tag"), 20, { { QStringLiteral("long_tag"), txtLongTag } });
}

// An empty field clears a long tag that was read or loaded; a long tag
// never read is not erased unseen.
void CommonWidget::on_btnSaveLongTag_clicked()
{
    if (!m_device)
        return;
    const QList<QWidget *> fields = m_device->hasDeviceInfoParam(QStringLiteral("long_tag"))
            ? QList<QWidget *>()
            : QList<QWidget *> { txtLongTag };
    if (!startWrite(tr("long tag"), fields))
        return;
    m_device->setDeviceInfo(QStringLiteral("long_tag"), txtLongTag->text());
    finishWrite(22, { txtLongTag });
}

void CommonWidget::on_btnReadSaveMessage_clicked()
{
    if (!m_device)
        return;
    const QString what = tr("message");
    if (readsMessage()) {
        readSetting(what, 12, { { QStringLiteral("message"), txtMessage } });
        return;
    }
    if (!startWrite(what))
        return;
    m_device->setDeviceInfo(QStringLiteral("message"), txtMessage->text());
    finishWrite(17, { txtMessage });
}

void CommonWidget::on_btnSaveAssemblyNumber_clicked()
{
    if (!m_device)
        return;
    const QString what = tr("assembly number");
    if (readsAssemblyNumber()) {
        readSetting(what, 16, { { QStringLiteral("final_assembly_number"), txtAssemlblyNumber } });
        return;
    }
    if (!fitsAssemblyNumber(txtAssemlblyNumber->text())) {
        UserDialogs::instance()->warning(this, tr("Writing ") + what,
                                         tr("The final assembly number is a whole number from 0 to %1: "
                                            "nothing has been written.")
                                                 .arg(MaxAssemblyNumber));
        return;
    }
    if (!startWrite(what))
        return;
    m_device->setDeviceInfo(QStringLiteral("final_assembly_number"), txtAssemlblyNumber->intValue());
    finishWrite(19, { txtAssemlblyNumber });
}

// HART carries the damping time as a float in seconds. Here and for the
// preambles a field standing for a device value beyond its range writes
// that value.
void CommonWidget::on_btnSaveDampingTime_clicked()
{
    if (!m_device || !startWrite(tr("damping time"), { spnDampingTime }))
        return;
    m_device->setDeviceInfo(QStringLiteral("damping_time"), numberToWrite(spnDampingTime).toFloat());
    finishWrite(34, { spnDampingTime });
}

void CommonWidget::on_btnSavePreamblesCount_clicked()
{
    if (!m_device || !startWrite(tr("number of preambles"), { spnPreamblesCount }))
        return;
    m_device->setDeviceInfo(QStringLiteral("preambles_count"), numberToWrite(spnPreamblesCount).toInt() & 0xFF);
    finishWrite(59, { spnPreamblesCount });
}

// ------------------------------------------------------- write protection

// The page can set the protection; only the device's own menu removes it,
// so clearing the box just reads the device's flag again.
void CommonWidget::on_chkWriteProtection_stateChanged(int state)
{
    if (m_bIsModifyBlocking || !m_device)
        return;
    if (state == Qt::Checked)
        setWriteProtection();
    else
        readWriteProtection();
}

void CommonWidget::showWriteProtection(bool on)
{
    const SignalBlocker blocker(chkWriteProtection);
    chkWriteProtection->setTristate(false);
    chkWriteProtection->setChecked(on);
}

// The flag as the device last reported it, or unknown.
void CommonWidget::showStoredWriteProtection()
{
    showDeviceInfoInField(QStringLiteral("write_protection"), chkWriteProtection, true);
}

void CommonWidget::setWriteProtection()
{
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Write protection"),
            tr("Do you want to set write protection in the device?\n\n"
               "To remove write protection is possible only\nthrough the menu of the device!"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    // Nothing was written unless the write ran and succeeded: the box and
    // the flag then show what they showed before.
    if (answer != QMessageBox::Yes || !initProgressBar(tr("Set write protection"), 1)) {
        showStoredWriteProtection();
        return;
    }
    const QString key = QStringLiteral("write_protection");
    const QVariant previous = deviceValue(key);
    const bool hadKey = m_device->hasDeviceInfoParam(key);
    m_device->setDeviceInfo(key, 1);
    if (m_device->writeDevice(129)) {
        showStoredWriteProtection();
        nextStep();
        emit changed();
    } else {
        if (hadKey)
            m_device->setDeviceInfo(key, previous);
        else
            m_device->removeDeviceInfo(key);
        showStoredWriteProtection();
        // Refused because the device is protected already: that is shown.
        onAppendDeviceStatus(QString(), m_device->statusBytes());
    }
    showFinalMessage(0);
}

void CommonWidget::readWriteProtection()
{
    if (!initProgressBar(tr("Reading write protection flag"), 1)) {
        showWriteProtection(true);
        return;
    }
    if (!m_device->readDevice(15)) {
        showFinalMessage(0);
        showWriteProtection(true);
        return;
    }
    nextStep();
    showDeviceInfoInField(QStringLiteral("write_protection"), chkWriteProtection, true);
    showFinalMessage(0);
    const bool writeProtected = (deviceValue(QStringLiteral("write_protection")).toInt() & 0xFF) == 1;
    showWriteProtection(writeProtected);
    if (writeProtected)
        UserDialogs::instance()->warning(
                this, tr("Write protection"),
                tr("To remove write protection is possible only\nthrough the menu of the device!"),
                QMessageBox::Cancel);
}

// ------------------------------------------------------- self test and reset

void CommonWidget::on_btnSelfTest_clicked()
{
    if (!m_device)
        return;
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
            this, tr("Device self test"),
            tr("Are you sure you want to start the device self test? It can take some time!"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes || !initProgressBar(tr("Self test"), 2))
        return;
    if (!m_device->writeDevice(41)) {
        showFinalMessage(0);
        return;
    }
    nextStep();
    switch (waitForSelfTest()) {
    case SelfTestEnd::Done:
        nextStep();
        break;
    case SelfTestEnd::TimedOut:
        m_device->setErrorText(tr("The device is still busy with its self test after %1 s.")
                                       .arg(m_selfTestTimeoutMs / 1000.0));
        break;
    case SelfTestEnd::Cancelled:
        m_device->setErrorText(tr("The wait for the end of the self test was cancelled."));
        break;
    case SelfTestEnd::Failed:
        break;
    }
    showFinalMessage(0);
}

// The device answers busy while its self test runs. Its status is read
// again after a pause in which the window goes on working, until it is no
// longer busy, the time is up or the user cancels. Done only when the last
// read succeeded: a device that fell silent has not shown its result.
CommonWidget::SelfTestEnd CommonWidget::waitForSelfTest()
{
    QPointer<QProgressDialog> dialog = UserDialogs::instance()->progressDialog(
            this, tr("Device self test"), tr("Cancel"), 0, m_selfTestTimeoutMs);
    dialog->setLabelText(tr("The device is running its self test..."));
    QElapsedTimer elapsed;
    elapsed.start();
    SelfTestEnd end = SelfTestEnd::Failed;
    for (;;) {
        const bool read = m_device->checkAdditionalStatus(true, false);
        if (!isBusy(m_device->statusBytes())) {
            end = read ? SelfTestEnd::Done : SelfTestEnd::Failed;
            break;
        }
        if (elapsed.elapsed() >= m_selfTestTimeoutMs) {
            end = SelfTestEnd::TimedOut;
            break;
        }
        if (!pause(SelfTestPauseMs, dialog)) {
            end = SelfTestEnd::Cancelled;
            break;
        }
        dialog->setValue(int(qMin<qint64>(elapsed.elapsed(), m_selfTestTimeoutMs - 1)));
        if (dialog->wasCanceled()) {
            end = SelfTestEnd::Cancelled;
            break;
        }
    }
    delete dialog;
    return end;
}

// Waits with the event loop running; the running transaction keeps every
// other device operation of the editor out meanwhile. False: the user
// cancelled the dialog, or the program is asked to end, which cancels the
// wait as the user would.
bool CommonWidget::pause(int milliseconds, QProgressDialog *dialog)
{
    const auto canceled = [dialog] {
        return QuitRequest::isRequested() || (dialog && dialog->wasCanceled());
    };
    EventPump::wait(milliseconds, canceled);
    return !canceled();
}

void CommonWidget::on_btnReset_clicked()
{
    if (!m_device || refusedWhilePolled() || !initProgressBar(tr("Reset"), 3))
        return;
    emit leavingDevice();
    if (!m_device->writeDevice(42)) {
        showFinalMessage(0);
        return;
    }
    m_device->resetState();
    nextStep();
    pause(ResetPauseMs, nullptr);
    nextStep();
    m_device->checkAdditionalStatus(true, false);
    nextStep();
    showFinalMessage(0);
}

// ------------------------------------------------------- read or save texts

// A read-or-save button reads while its fields are empty and writes what
// they hold otherwise; its text says which.
bool CommonWidget::readsTagDescDate() const
{
    return txtTag->text().isEmpty() && txtDesc->text().isEmpty();
}

bool CommonWidget::readsMessage() const
{
    return txtMessage->text().isEmpty();
}

bool CommonWidget::readsAssemblyNumber() const
{
    return txtAssemlblyNumber->text().isEmpty();
}

void CommonWidget::on_txtTag_textChanged(QString)
{
    updateReadSaveTexts();
}

void CommonWidget::on_txtDesc_textChanged(QString)
{
    updateReadSaveTexts();
}

void CommonWidget::on_txtMessage_textChanged(QString)
{
    updateReadSaveTexts();
}

void CommonWidget::on_txtAssemlblyNumber_textChanged(QString)
{
    updateReadSaveTexts();
}

// The text slots follow what the user types; the number field shows a
// value the program gives it without announcing the text, so every fill of
// the page and every change of language ends here as well.
void CommonWidget::updateReadSaveTexts()
{
    btnSaveTagDescDate->setText(readsTagDescDate() ? tr("Read") : tr("Save"));
    btnReadSaveMessage->setText(readsMessage() ? tr("Read") : tr("Save"));
    btnSaveAssemblyNumber->setText(readsAssemblyNumber() ? tr("Read") : tr("Save"));
}
