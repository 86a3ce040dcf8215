#include "models/toron2widget.h"

Toron2Widget::Toron2Widget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
{
}

Toron2Widget::~Toron2Widget() = default;
