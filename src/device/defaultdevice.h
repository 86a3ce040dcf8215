#ifndef DEFAULTDEVICE_H
#define DEFAULTDEVICE_H

#include "device/device.h"

// Any other HART device, handled with universal and common-practice
// commands only (template "General").
class DefaultDevice : public Device
{
    Q_OBJECT

public:
    explicit DefaultDevice(Port *port);
    ~DefaultDevice() override;

    QString readFunContext(int command) override;
    QString writeFunContext(int command) override;
    bool readDevice(int command) override;
    bool writeDevice(int command) override;
};

#endif // DEFAULTDEVICE_H
