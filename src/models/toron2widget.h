#ifndef TORON2WIDGET_H
#define TORON2WIDGET_H

#include "editor/maindevicewidget.h"

// The editor of the temperature transmitter (templates "Toron-C" and "Sabre-C").
class Toron2Widget : public MainDeviceWidget
{
    Q_OBJECT

public:
    explicit Toron2Widget(QWidget *parent = nullptr);
    ~Toron2Widget() override;
};

#endif // TORON2WIDGET_H
