#ifndef DEVICETEST_H
#define DEVICETEST_H

// Shared pieces of the device model tests: a device whose byte layouts can be
// driven without a serial line, on a port of its own.

#include "device/device.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QtTest>

#include <memory>

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Opens the encoders, decoders and the log of Device to the tests.
class TestDevice : public Device
{
public:
    explicit TestDevice(Port *port)
        : Device(port)
    {
    }

    using Device::buildWriteRequest;
    using Device::completeRead;
    using Device::completeWrite;
    using Device::logMessages;
    using Device::storeReadAnswer;
    using Device::WriteRequest;

    // The access code of the model devices' command 170.
    QString secretRequestKey(int command) const override
    {
        return command == 170 ? QStringLiteral("adjust_code") : QString();
    }
};

// A test device owned by the port, like the factory's devices.
inline TestDevice *addTestDevice(Port *port, const QString &templateName = QString())
{
    auto *device = new TestDevice(port);
    device->setDeviceTemplateName(templateName);
    port->insertChild(-1, device);
    return device;
}

class DeviceFixture
{
public:
    DeviceFixture()
        : m_server(std::make_unique<Server>(nullptr)),
          m_port(m_server->addPort(QStringLiteral("COM1"), -1))
    {
    }

    TestDevice *addTestDevice(const QString &templateName = QString())
    {
        return ::addTestDevice(m_port, templateName);
    }

    Server *server() const { return m_server.get(); }
    Port *port() const { return m_port; }

private:
    std::unique_ptr<Server> m_server;
    Port *m_port;
};

// The keys of `expected` hold exactly those values with the same type (an int
// stays an int, a float a single-precision float); the other keys of `watched`
// are absent.
inline void verifyKeys(Device *device, const QStringList &watched, const QVariantMap &expected)
{
    const QVariantMap map = device->deviceInfo();
    for (const QString &key : watched) {
        if (!expected.contains(key)) {
            QVERIFY2(!map.contains(key), qPrintable(key + QStringLiteral(" was written")));
            continue;
        }
        const QVariant actual = map.value(key);
        const QVariant wanted = expected.value(key);
        QVERIFY2(actual.typeId() == wanted.typeId() && actual == wanted,
                 qPrintable(QStringLiteral("%1: %2 (%3), expected %4 (%5)")
                                .arg(key, actual.toString(), QLatin1String(actual.typeName()),
                                     wanted.toString(), QLatin1String(wanted.typeName()))));
    }
}

#endif // DEVICETEST_H
