#include "models/defaultdevicewidget.h"

DefaultDeviceWidget::DefaultDeviceWidget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
{
}

DefaultDeviceWidget::~DefaultDeviceWidget() = default;
