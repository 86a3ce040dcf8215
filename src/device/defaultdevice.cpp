/*
 * Handles a device purely through Device: the overrides forward their arguments unchanged, so
 * command names, reading and writing follow the base class.
 */
#include "device/defaultdevice.h"

#include "core/debugqt.h"

DefaultDevice::DefaultDevice(Port *port)
    : Device(port)
{
    initModel(QStringLiteral("Default (%1)"));
}

DefaultDevice::~DefaultDevice()
{
    DQ_INFO << m_name;
    // Sent before ~Device() runs, while the object is still a DefaultDevice.
    emit tagsDeleting();
}

QString DefaultDevice::readFunContext(int command)
{
    return Device::readFunContext(command);
}

QString DefaultDevice::writeFunContext(int command)
{
    return Device::writeFunContext(command);
}

bool DefaultDevice::readDevice(int command)
{
    return Device::readDevice(command);
}

bool DefaultDevice::writeDevice(int command)
{
    return Device::writeDevice(command);
}
