#ifndef TORON2DEVICE_H
#define TORON2DEVICE_H

#include "device/device.h"
#include "device/modeldeviceframe.h"

// The temperature transmitter (templates "Toron-C" and "Sabre-C"): the
// measuring input, decimal point, averaging, two-point correction and
// calibration commands from 130 on.
class Toron2Device : public Device
{
    Q_OBJECT

public:
    explicit Toron2Device(Port *port);
    ~Toron2Device() override;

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

#endif // TORON2DEVICE_H
