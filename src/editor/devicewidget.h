#ifndef DEVICEWIDGET_H
#define DEVICEWIDGET_H

#include <QWidget>

class Device;

// Base of every device editor page. A page works on one device, fills its
// fields from the device's parameter map and reports with changed() when it
// has changed the device or its stored values.
class DeviceWidget : public QWidget
{
    Q_OBJECT

public:
    DeviceWidget(QWidget *parent, Device *device);
    ~DeviceWidget() override;

    // Fills every field of the page from the device's parameter map.
    virtual void showDeviceInfoInFields();

signals:
    void serialNameChanged();
    void deviceChanged(Device *device);
    void changed();

protected:
    Device *m_device;
};

#endif // DEVICEWIDGET_H
