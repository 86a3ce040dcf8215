#include "editor/maindevicewidget.h"

#include "core/debugqt.h"
#include "device/device.h"
#include "tree/port.h"

MainDeviceWidget::MainDeviceWidget(QWidget *parent, Device *device)
    : DeviceWidget(parent, device)
{
}

MainDeviceWidget::~MainDeviceWidget() = default;

void MainDeviceWidget::setItem(Device *device)
{
    DQ_INFO << (device ? device->m_name : QString());
    if (m_device) {
        disconnect(m_device, &Device::modbusMessage, this, &MainDeviceWidget::appendLogMessage);
        if (Port *port = m_device->port())
            disconnect(port, &Port::serialNameChanged, this, &DeviceWidget::serialNameChanged);
    }
    m_device = device;
    connect(m_device, &Device::modbusMessage, this, &MainDeviceWidget::appendLogMessage);
    if (Port *port = m_device->port())
        connect(port, &Port::serialNameChanged, this, &DeviceWidget::serialNameChanged);
    emit deviceChanged(m_device);
}
