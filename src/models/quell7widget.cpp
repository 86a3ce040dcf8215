#include "models/quell7widget.h"

Quell7Widget::Quell7Widget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
{
}

Quell7Widget::~Quell7Widget() = default;
