#ifndef BRISA1DEVICE_H
#define BRISA1DEVICE_H

#include "device/device.h"
#include "device/modeldeviceframe.h"

// The pressure transmitter (template "Brisa-1C"): decimal point, averaging,
// ranges, linearisation table, temperature correction and gain adjustment
// commands from 132 on.
class Brisa1Device : public Device
{
    Q_OBJECT

public:
    explicit Brisa1Device(Port *port);
    ~Brisa1Device() override;

    QString readFunContext(int command) override;
    QString writeFunContext(int command) override;
    QStringList writeFunParameters(int command) override;
    bool readDevice(int command) override;
    bool writeDevice(int command) override;

    QString readAnswerFault(int command, const QByteArray &answer) const override;

    // The device-specific byte layouts, usable without a serial line.
    bool decodeReadAnswer(int command, const QByteArray &answer);
    ModelDeviceFrame::WriteRequest writeRequest(int command);
    bool handleWriteAnswer(int command, const QByteArray &answer);

protected:
    QString secretRequestKey(int command) const override;

private:
    static const ModelDeviceFrame &frame();
};

#endif // BRISA1DEVICE_H
