#include "measure/periodthread.h"

#include "core/debugqt.h"
#include "device/device.h"

#include <QDateTime>

namespace {

const int UnusedUnitCode = 250;

struct Variable {
    const char *key;
    const char *unitCodeKey;
    const char *unitTextKey;
    QString (Device::*unitText)();
};

// SV, TV and QV: reported only when the answer delivered them and they are
// in use.
const Variable SecondaryVariables[] = {
    { "SV", "SV_unit_code", "SVUnitCodeText", &Device::getSVUnitCodeText },
    { "TV", "TV_unit_code", "TVUnitCodeText", &Device::getTVUnitCodeText },
    { "QV", "QV_unit_code", "QVUnitCodeText", &Device::getQVUnitCodeText },
};

} // namespace

PeriodThread::PeriodThread(QObject *parent)
    : PollThread(parent)
{
}

PeriodThread::~PeriodThread()
{
    stopThread();
}

void PeriodThread::setDevice(Device *device, int periodMs)
{
    if (periodMs == 0)
        return;
    QMutexLocker locker(&mutex);
    startLocked(device, periodMs);
}

void PeriodThread::poll()
{
    Device *device = nullptr;
    {
        QMutexLocker locker(&mutex);
        device = m_device;
    }
    // A variable found after the read was delivered by this read.
    for (const char *key : { "PV", "SV", "TV", "QV" })
        device->removeDeviceInfo(QLatin1String(key));
    const bool ok = device->readDevice(3);
    if (quitRequested())
        return;
    emit responsePV(ok ? successMap(device) : failureMap(device));
}

QVariantMap PeriodThread::successMap(Device *device)
{
    QVariantMap result;
    result.insert(QStringLiteral("PV"), device->getDeviceInfo(QStringLiteral("PV")));
    result.insert(QStringLiteral("PVUnitCodeText"), device->getPVUnitCodeText());
    for (const Variable &variable : SecondaryVariables) {
        const QString key = QLatin1String(variable.key);
        if (!device->hasDeviceInfoParam(key)
            || device->getDeviceInfoByte(QLatin1String(variable.unitCodeKey)) == UnusedUnitCode)
            continue;
        result.insert(key, device->getDeviceInfo(key));
        result.insert(QLatin1String(variable.unitTextKey), (device->*variable.unitText)());
    }
    result.insert(QStringLiteral("output_current"),
                  device->getDeviceInfo(QStringLiteral("output_current")));
    result.insert(QStringLiteral("DateTime"), QDateTime::currentDateTime());
    result.insert(QStringLiteral("statusCode"), statusCodeText(device));
    result.insert(QStringLiteral("statusText"), statusText(device));
    return result;
}

// A failure always reaches the page, also when the device model left no
// error text behind. It carries no value: neither a PV nor the loop current
// of an earlier read stands for a poll that measured nothing.
QVariantMap PeriodThread::failureMap(Device *device)
{
    QString error = device->errorText();
    if (error.isEmpty())
        error = tr("Command %1 failed").arg(3);
    DQ_CWARN("PeriodThread") << error;

    QVariantMap result;
    result.insert(QStringLiteral("DateTime"), QDateTime::currentDateTime());
    result.insert(QStringLiteral("statusCode"), statusCodeText(device));
    result.insert(QStringLiteral("errorText"),
                  error.replace(QLatin1String("***"), QLatin1String("\n***")));
    return result;
}
