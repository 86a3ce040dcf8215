#ifndef QUELL7WIDGET_H
#define QUELL7WIDGET_H

#include "editor/maindevicewidget.h"

// The editor of the pH analyser (template "Quell-7").
class Quell7Widget : public MainDeviceWidget
{
    Q_OBJECT

public:
    explicit Quell7Widget(QWidget *parent = nullptr);
    ~Quell7Widget() override;
};

#endif // QUELL7WIDGET_H
