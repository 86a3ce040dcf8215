#ifndef MODELDEVICETEST_H
#define MODELDEVICETEST_H

// Shared pieces of the model device tests: a port with one device on it and
// the check of the parameter map after an answer was decoded.

#include "device.h"
#include "fieldsim.h"
#include "port.h"
#include "server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A value that no answer produces, put under every key a decoder may write.
inline QVariant untouched()
{
    return QStringLiteral("untouched");
}

class DeviceFixture
{
public:
    DeviceFixture()
        : m_server(std::make_unique<Server>(nullptr)),
          m_port(m_server->addPort(QStringLiteral("port"), -1))
    {
    }

    template<class Model>
    Model *add(const QString &templateName)
    {
        return qobject_cast<Model *>(m_port->addDevice(QStringLiteral("device"), templateName, -1));
    }

    Port *port() const { return m_port; }

private:
    std::unique_ptr<Server> m_server;
    Port *m_port;
};

inline void markUntouched(Device *device, const QStringList &keys)
{
    for (const QString &key : keys)
        device->setDeviceInfo(key, untouched());
}

// Every key of `keys` holds its `stored` value with the same type (an int
// stays an int, a float a single-precision float) or is still untouched.
inline void verifyStored(Device *device, const QStringList &keys, const QVariantMap &stored)
{
    for (const QString &key : keys) {
        const QVariant actual = device->getDeviceInfo(key);
        const QVariant expected = stored.value(key, untouched());
        QVERIFY2(actual.typeId() == expected.typeId() && actual == expected,
                 qPrintable(QStringLiteral("%1: %2 (%3), expected %4 (%5)")
                                .arg(key, actual.toString(), QLatin1String(actual.typeName()),
                                     expected.toString(), QLatin1String(expected.typeName()))));
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QVERIFY2(keys.contains(it.key()), qPrintable(it.key()));
}

// One simulated instrument at polling address 0 on the device's port; the
// device has identified it, so its requests carry the long address. The
// device-specific commands answer as `commands` says, keyed by number:
// {"data": hex} for a canned answer, {"echo": true} to repeat the request.
class SimulatedLine
{
public:
    struct Frame {
        int command = -1;
        QByteArray data;
    };

    // Empty on success, else what went wrong.
    QString start(Device *device, const QJsonObject &commands, const QJsonObject &deviceKeys = {})
    {
        QJsonObject simulated = deviceKeys;
        simulated.insert("polling_address", 0);
        simulated.insert("commands", commands);
        m_sim.setQuiet(true);
        const QJsonObject config { { "pacing", false }, { "devices", QJsonArray { simulated } } };
        if (!m_sim.start(config))
            return m_sim.errorString();
        if (!device->port()->setSerialName(m_sim.slavePath()))
            return QStringLiteral("serial name %1 refused").arg(m_sim.slavePath());
        if (!device->checkHartDevice(QString(), QString(), false))
            return device->errorText();
        // Only the exchanges under test count.
        m_sim.clearRequests();
        return QString();
    }

    FieldSim &sim() { return m_sim; }

    // The requests the instrument received, decoded from their frames.
    QList<Frame> frames() const
    {
        QList<Frame> frames;
        for (const QByteArray &bytes : m_sim.requests())
            frames.append(parse(bytes));
        return frames;
    }

    QList<int> commands() const
    {
        QList<int> numbers;
        for (const Frame &frame : frames())
            numbers.append(frame.command);
        return numbers;
    }

private:
    static Frame parse(const QByteArray &bytes)
    {
        Frame frame;
        int i = 0;
        while (i < bytes.size() && quint8(bytes.at(i)) == 0xFF)
            ++i;
        if (i >= bytes.size())
            return frame;
        i += 1 + (quint8(bytes.at(i)) & 0x80 ? 5 : 1);
        if (i + 1 >= bytes.size())
            return frame;
        frame.command = quint8(bytes.at(i));
        frame.data = bytes.mid(i + 2, quint8(bytes.at(i + 1)));
        return frame;
    }

    FieldSim m_sim;
};

// How a row of an exchange table wants the instrument to answer.
inline QJsonObject reply(const QString &dataOrEcho)
{
    if (dataOrEcho == QLatin1String("echo"))
        return QJsonObject { { "echo", true } };
    return QJsonObject { { "data", dataOrEcho } };
}

// An exchange table: one read or write of a device-specific command against a
// simulated instrument, with the request it must send, the keys it must store,
// the change of the modify count and the header line of the log.
inline void addExchangeColumns()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("modified");
    QTest::addColumn<QString>("header");
}

inline void runExchangeRow(Device *device)
{
    QFETCH(bool, write);
    QFETCH(int, command);
    QFETCH(QVariantMap, values);
    QFETCH(QString, answer);
    QFETCH(QByteArray, request);
    QFETCH(QVariantMap, stored);
    QFETCH(int, modified);
    QFETCH(QString, header);

    SimulatedLine line;
    const QString started = line.start(device, { { QString::number(command), reply(answer) } });
    QVERIFY2(started.isEmpty(), qPrintable(started));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        device->setDeviceInfo(it.key(), it.value());
    device->setDeviceInfo("modify_count", 5);
    QSignalSpy log(device, &Device::modbusMessage);

    QVERIFY(write ? device->writeDevice(command) : device->readDevice(command));
    QCOMPARE(line.frames().size(), 1);
    QCOMPARE(line.frames().first().command, command);
    QCOMPARE(line.frames().first().data.toHex(' '), request.toHex(' '));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QVariant actual = device->getDeviceInfo(it.key());
        QVERIFY2(actual.typeId() == it.value().typeId() && actual == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ") + actual.toString()));
    }
    QCOMPARE(device->getDeviceInfo("modify_count").toInt(), 5 + modified);
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.first().at(1).toString(), header);
}

#endif // MODELDEVICETEST_H
