/*
 * Polls a device for the values of up to four variables and hands each answer on as a map, under
 * the same slot keys that the device info uses. setDevice() stores the slot codes and starts the
 * polling under one lock. poll() copies the device and the codes out under that lock, runs the
 * command and emits either the success or the failure map.
 */
#include "measure/periodthread33.h"

#include "core/debugqt.h"
#include "device/device.h"

namespace {

const int SlotCount = 4;

QString slotKey(int slot, const char *suffix)
{
    return QStringLiteral("slot_%1_%2").arg(slot).arg(QLatin1String(suffix));
}

} // namespace

PeriodThread33::PeriodThread33(QObject *parent)
    : PollThread(parent)
{
}

PeriodThread33::~PeriodThread33()
{
    // Stopped here and not left to a base destructor, by which time this class's poll() and
    // m_slotCodes would already be gone.
    stopThread();
}

void PeriodThread33::setDevice(Device *device, int periodMs, int code0, int code1, int code2,
                               int code3)
{
    if (periodMs == 0)
        return;
    QMutexLocker locker(&mutex);
    m_slotCodes = { code0, code1, code2, code3 };
    startLocked(device, periodMs);
}

void PeriodThread33::poll()
{
    Device *device = nullptr;
    std::array<int, SlotCount> codes;
    {
        // The lock covers only the copying, so the mutex is not held while the command runs.
        QMutexLocker locker(&mutex);
        device = m_device;
        codes = m_slotCodes;
    }
    // A slot this answer does not fill reads as not measured, never as the
    // value of an earlier answer.
    for (int slot = 0; slot < SlotCount; ++slot) {
        device->removeDeviceInfo(slotKey(slot, "value"));
        device->removeDeviceInfo(slotKey(slot, "unit_code"));
        // The command below is given only its number, so the codes have to be in the device info
        // before it runs.
        device->setDeviceInfo(slotKey(slot, "code"), codes[slot]);
    }
    const bool ok = device->writeDevice(33);
    // Once stopping was requested no result goes out, even when the command succeeded.
    if (quitRequested())
        return;
    emit responsePeriodThrd33(ok ? successMap(device) : failureMap(device));
}

QVariantMap PeriodThread33::successMap(Device *device)
{
    QVariantMap result;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const QString value = slotKey(slot, "value");
        const QString unit = slotKey(slot, "unit_code");
        result.insert(value, device->getDeviceInfo(value));
        result.insert(unit, device->getDeviceInfo(unit));
    }
    result.insert(QStringLiteral("statusCode"), statusCodeText(device));
    result.insert(QStringLiteral("statusText"), statusText(device));
    return result;
}

// A failure always reaches the editor, also when the device model left no
// error text behind.
QVariantMap PeriodThread33::failureMap(Device *device)
{
    QString error = device->errorText();
    if (error.isEmpty())
        error = tr("Command %1 failed").arg(33);
    DQ_CWARN("PeriodThread33") << error;

    QVariantMap result;
    result.insert(QStringLiteral("slot_0_value"), 0.0);
    result.insert(QStringLiteral("statusCode"), statusCodeText(device));
    result.insert(QStringLiteral("errorText"),
                  error.replace(QLatin1String("\n***"), QLatin1String("***")));
    return result;
}
