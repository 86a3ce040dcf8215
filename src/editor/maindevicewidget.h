#ifndef MAINDEVICEWIDGET_H
#define MAINDEVICEWIDGET_H

#include "editor/devicewidget.h"

// Base of the model editors: the editor page of one device node of the tree.
class MainDeviceWidget : public DeviceWidget
{
    Q_OBJECT

public:
    MainDeviceWidget(QWidget *parent, Device *device);
    ~MainDeviceWidget() override;

    // Attaches the editor to a device of a port: the device's communication
    // log and its port's serial name changes are relayed by the editor's own
    // signals, and every page learns of the device through deviceChanged().
    void setItem(Device *device);

signals:
    void appendLogMessage(int addr, QString msg);
    // The application is closing: the editor stops its device polling.
    void closeApplication();
};

#endif // MAINDEVICEWIDGET_H
