#ifndef BRISA1WIDGET_H
#define BRISA1WIDGET_H

#include "editor/maindevicewidget.h"

// The editor of the pressure transmitter (template "Brisa-1C").
class Brisa1Widget : public MainDeviceWidget
{
    Q_OBJECT

public:
    explicit Brisa1Widget(QWidget *parent = nullptr);
    ~Brisa1Widget() override;
};

#endif // BRISA1WIDGET_H
