#ifndef DEFAULTDEVICEWIDGET_H
#define DEFAULTDEVICEWIDGET_H

#include "editor/maindevicewidget.h"

// The editor of the generic editor of any other HART device (template "General").
class DefaultDeviceWidget : public MainDeviceWidget
{
    Q_OBJECT

public:
    explicit DefaultDeviceWidget(QWidget *parent = nullptr);
    ~DefaultDeviceWidget() override;
};

#endif // DEFAULTDEVICEWIDGET_H
