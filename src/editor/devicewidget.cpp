#include "editor/devicewidget.h"

DeviceWidget::DeviceWidget(QWidget *parent, Device *device)
    : QWidget(parent)
    , m_device(device)
{
}

DeviceWidget::~DeviceWidget() = default;

void DeviceWidget::showDeviceInfoInFields()
{
}
