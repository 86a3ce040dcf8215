#ifndef QUELL7DEVICE_H
#define QUELL7DEVICE_H

#include "device/device.h"
#include "device/modeldeviceframe.h"

// The pH analyser (template "Quell-7"): electrode, temperature and filter
// configuration, buffer-solution graduation and input adjustment commands
// from 130 on, and the texts of its error bits in the additional status.
class Quell7Device : public Device
{
    Q_OBJECT

public:
    explicit Quell7Device(Port *port);
    ~Quell7Device() override;

    QString readFunContext(int command) override;
    QString writeFunContext(int command) override;
    QStringList writeFunParameters(int command) override;
    // "input_units" is the measuring mode here.
    QString parameterLabel(const QString &key) const override;
    bool readDevice(int command) override;
    bool writeDevice(int command) override;
    QString getADCCodeString(int code) override;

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

#endif // QUELL7DEVICE_H
