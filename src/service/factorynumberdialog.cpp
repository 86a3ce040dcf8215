#include "service/factorynumberdialog.h"
#include "ui_factorynumberdialog.h"

#include "core/utils.h"
#include "device/device.h"
#include "editor/unibaseinput.h"
#include "hartcomm/hartport.h"
#include "shell/appsettings.h"
#include "shell/userdialogs.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// The maker's manufacturer identification code: only its instruments know
// command 253.
const int MakerCode = 0xE0;
// The maker's first device type, offered for a device not identified yet.
const int FirstDeviceType = 0x90;
const int MaxDeviceNumber = 0xFFFFFF;

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// The device number of its three bytes, most significant first.
quint32 deviceNumber(const QByteArray &bytes)
{
    quint32 value = 0;
    for (char byte : bytes)
        value = (value << 8) | quint8(byte);
    return value;
}

// The identity as the user reads it: manufacturer code, device type code and
// the 3-byte device number.
QString identityText(int manufacturer, int deviceType, const QByteArray &number)
{
    return FactoryNumberDialog::tr("manufacturer 0x%1, device type 0x%2, device number %3")
            .arg(hexByte(manufacturer), hexByte(deviceType), QString::number(deviceNumber(number)));
}

// The response code of a reply's status bytes; 0 for none, and for a
// communication error, which the device reports instead of one.
int responseCode(const QByteArray &statusBytes)
{
    const int code = statusBytes.isEmpty() ? 0 : quint8(statusBytes.at(0));
    return code & 0x80 ? 0 : code;
}

QByteArray bigEndian(quint32 value, int size)
{
    QByteArray bytes;
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

} // namespace

FactoryNumberDialog::FactoryNumberDialog(QWidget *parent, Device *device)
    : QDialog(parent)
    , m_bSaved(false)
    , ui(new Ui_FactoryNumberDialog)
    , m_device(device)
{
    ui->setupUi(this);
    showIdentity();
}

FactoryNumberDialog::~FactoryNumberDialog()
{
    delete ui;
}

// The fields open with the device's own identity, so that only what the
// user changes is changed; a device not identified yet shows the maker's
// code and the first device type.
void FactoryNumberDialog::showIdentity()
{
    const QVariantMap info = m_device->deviceInfo();
    const QString manufacturerKey = QStringLiteral("manufacturer_code");
    const QString deviceTypeKey = QStringLiteral("device_type_code");
    const QByteArray number = info.value(QStringLiteral("deviceID")).toByteArray();
    const bool identified = info.contains(manufacturerKey) && info.contains(deviceTypeKey) && number.size() == 3;
    const int manufacturer = identified ? info.value(manufacturerKey).toInt() : MakerCode;
    const int deviceType = identified ? info.value(deviceTypeKey).toInt() : FirstDeviceType;
    ui->txtFactoryCode->setText(QLatin1String("0x") + hexByte(manufacturer));
    ui->txtDeviceCode->setText(QLatin1String("0x") + hexByte(deviceType));
    if (identified)
        ui->txtDeviceNumber->setText(QString::number(deviceNumber(number)));
}

void FactoryNumberDialog::on_btnSave_clicked()
{
    m_bSaved = false;
    QByteArray guard;
    QByteArray identity;
    if (!readGuard(&guard) || !deviceAccepted() || !readIdentity(&identity) || !confirmed(identity))
        return;

    QByteArray request = guard + identity;
    QByteArray expected = identity;
    expected[0] = char(quint8(identity.at(0)) & 0x3F);
    QString failure;
    QString note;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        failure = writeAndVerify(request, expected, &note);
    }

    if (!failure.isEmpty()) {
        UserDialogs::instance()->critical(this, tr("Factory number"), failure);
        return;
    }
    m_bSaved = true;
    const QString success = note.isEmpty() ? tr("Success!") : tr("Success!") + QLatin1Char('\n') + note;
    UserDialogs::instance()->information(this, tr("Factory number"), success);
}

// The guard value comes from the settings as eight hexadecimal digits.
bool FactoryNumberDialog::readGuard(QByteArray *guard)
{
    static const QRegularExpression format(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    const QString text = AppSettings::instance()->factoryGuard.trimmed();
    if (!format.match(text).hasMatch()) {
        refuse(tr("The guard value of the factory identity is not set. Enter it as eight hexadecimal "
                  "digits under \"factory_guard\" in the \"app\" section of the configuration file."));
        return false;
    }
    *guard = QByteArray::fromHex(text.toLatin1());
    return true;
}

// Only an instrument of the maker, identified in this run, takes the write.
bool FactoryNumberDialog::deviceAccepted()
{
    if (m_device->hartDeviceID().isEmpty()) {
        refuse(tr("Identify the device first: a factory identity is written only to an identified device."));
        return false;
    }
    const int manufacturer = m_device->deviceInfo().value(QStringLiteral("manufacturer_code")).toInt();
    if (manufacturer != MakerCode) {
        refuse(tr("The device's manufacturer code is 0x%1; a factory identity is written only to a "
                  "device with the code 0x%2.")
                       .arg(hexByte(manufacturer), hexByte(MakerCode)));
        return false;
    }
    return true;
}

bool FactoryNumberDialog::readIdentity(QByteArray *identity)
{
    int manufacturer = 0;
    int deviceType = 0;
    int number = 0;
    if (!readField(ui->txtFactoryCode, tr("Manufacturer identification code"), 0xFF, &manufacturer)
        || !readField(ui->txtDeviceCode, tr("Device type code"), 0xFF, &deviceType)
        || !readField(ui->txtDeviceNumber, tr("Device number"), MaxDeviceNumber, &number))
        return false;
    *identity = QByteArray(1, char(manufacturer)) + char(deviceType) + bigEndian(quint32(number), 3);
    return true;
}

// An integer within 0..maximum; a fraction or anything beyond is refused
// rather than cut to the field's bytes.
bool FactoryNumberDialog::readField(const UniBaseInput *field, const QString &name, int maximum, int *value)
{
    const UniBaseInput::Parsed parsed = UniBaseInput::parseText(field->text(), QLocale::system());
    *value = field->intValue();
    if (parsed.kind == UniBaseInput::Parsed::Float || *value < 0 || *value > maximum) {
        refuse(tr("%1: enter an integer from 0 to %2.").arg(name, QString::number(maximum)));
        return false;
    }
    return true;
}

bool FactoryNumberDialog::confirmed(const QByteArray &identity)
{
    const QVariantMap info = m_device->deviceInfo();
    const QString now = identityText(info.value(QStringLiteral("manufacturer_code")).toInt(),
                                     info.value(QStringLiteral("device_type_code")).toInt(),
                                     info.value(QStringLiteral("deviceID")).toByteArray());
    const QString next = identityText(quint8(identity.at(0)), quint8(identity.at(1)), identity.mid(2));
    const QString question = tr("Write a new factory identity to the device %1?\n\nNow: %2\nNew: %3")
                                     .arg(m_device->m_name, now, next);
    return UserDialogs::instance()->question(this, tr("Factory number"), question,
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                             QMessageBox::No)
            == QMessageBox::Yes;
}

// Writes the identity and identifies the device again. Whatever the answer
// to the write (none, a warning, an error code), the device may have acted
// on it, and the identity it then reports decides: it takes the place of
// the identity keys in the parameter map, so that the next exchange goes to
// the long address the device answers at; the rest of the map (tag,
// message, range) stays. An identity unchanged after a write the device
// answered with an error code was refused. An empty result means the
// device carries the expected identity; *note then names the response
// code the device answered the write with, if there was one.
QString FactoryNumberDialog::writeAndVerify(QByteArray &request, const QByteArray &expected, QString *note)
{
    const QByteArray before = m_device->hartAddress();
    QByteArray reply;
    const int result = m_device->write(tr("factory code"), Device::FactoryIdentityCommand, request, reply);
    const int code = responseCode(m_device->statusBytes());
    const QString writeError = result == Device::Success ? QString() : m_device->errorText();
    const QString writeNote = writeError.isEmpty() ? QString()
                                                   : QLatin1Char('\n') + tr("The write failed: %1").arg(writeError);

    if (!m_device->checkHartDevice(QString(), QString(), false)) {
        return tr("The device did not answer the identification after the write: %1")
                       .arg(m_device->errorText())
                + writeNote;
    }
    const QByteArray address = m_device->hartAddress();
    if (result == HartPort::StatusError && address == before)
        return tr("The device refused the factory identity: %1").arg(writeError);
    if (address != expected) {
        return tr("The device reports the long address %1 instead of %2.")
                       .arg(byteBufferToString(address).toUpper(), byteBufferToString(expected).toUpper())
                + writeNote;
    }
    if (code != 0)
        *note = tr("The device answered the write with the response code %1.").arg(code);
    return QString();
}

void FactoryNumberDialog::refuse(const QString &text)
{
    UserDialogs::instance()->warning(this, tr("Factory number"), text);
}

void FactoryNumberDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
