#include "models/brisa1widget.h"

Brisa1Widget::Brisa1Widget(QWidget *parent)
    : MainDeviceWidget(parent, nullptr)
{
}

Brisa1Widget::~Brisa1Widget() = default;
