#ifndef POLLTEST_H
#define POLLTEST_H

// Shared pieces of the poll thread tests: a simulated line with generic
// transmitters and a port whose devices poll them.

#include "device/device.h"
#include "fieldsim.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QtTest>

#include <functional>
#include <memory>

// Polling address 0: four variables; 1: the primary variable alone; 2: the
// secondary variable not used (unit 250).
static const char PollDevices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "device_id": "00 00 01",
      "device_variables": [ { "code": 0, "unit": 32, "value": 21.5 },
                            { "code": 1, "unit": 32, "value": 19.75 },
                            { "code": 2, "unit": 7, "value": 1.25 },
                            { "code": 3, "unit": 39, "value": 12.5 },
                            { "code": 4, "unit": 59, "value": 7.125 },
                            { "code": 6, "unit": 36, "value": -3.5 },
                            { "code": 7, "unit": 32, "value": 44.0 } ],
      "dynamic_variables": [ 0, 1, 2, 3 ] },
    { "polling_address": 1, "device_id": "00 00 02",
      "device_variables": [ { "code": 0, "unit": 32, "value": 5.5 } ],
      "dynamic_variables": [ 0 ] },
    { "polling_address": 2, "device_id": "00 00 03",
      "device_variables": [ { "code": 0, "unit": 32, "value": 1.0 },
                            { "code": 1, "unit": 250, "value": 0.0 },
                            { "code": 2, "unit": 7, "value": 2.0 },
                            { "code": 3, "unit": 39, "value": 3.0 } ],
      "dynamic_variables": [ 0, 1, 2, 3 ] }
  ]
})";

class PollFixture
{
public:
    PollFixture()
        : m_server(std::make_unique<Server>(nullptr)),
          m_port(m_server->addPort(QStringLiteral("COM1"), -1))
    {
        m_sim.setQuiet(true);
    }

    ~PollFixture()
    {
        // The port (and its I/O thread) goes before the simulated line.
        m_server.reset();
        m_sim.stop();
    }

    bool start()
    {
        return m_sim.start(QString::fromLatin1(PollDevices))
            && m_port->setSerialName(m_sim.slavePath());
    }

    // A generic device of the port, identified at its polling address.
    Device *addDevice(int pollingAddress)
    {
        Device *device = m_port->addDevice(QStringLiteral("dev%1").arg(pollingAddress),
                                           QStringLiteral("General"), -1);
        device->setAddress(pollingAddress);
        if (!device->readDevice(0))
            qWarning() << "identification failed:" << device->errorText();
        return device;
    }

    // Request frames of one command, in arrival order.
    QList<fieldsim::Request> frames(int command) const
    {
        QList<fieldsim::Request> result;
        for (const fieldsim::Request &frame : m_sim.requestFrames()) {
            if (frame.command == command)
                result << frame;
        }
        return result;
    }

    FieldSim &sim() { return m_sim; }
    Port *port() const { return m_port; }

private:
    FieldSim m_sim;
    std::unique_ptr<Server> m_server;
    Port *m_port;
};

// The first result a poller emits through `signal` once `start` has set it
// going; empty when none comes within 5 s. The first poll comes at once:
// the result is listened for before polling starts, and handed over on the
// test's thread.
template <typename Poller, typename Signal>
QVariantMap firstResult(Poller &poller, Signal signal, const std::function<void()> &start)
{
    QObject receiver;
    QList<QVariantMap> results;
    QObject::connect(&poller, signal, &receiver, [&results](const QVariantMap &result) { results.append(result); });
    start();
    if (!QTest::qWaitFor([&results] { return !results.isEmpty(); }, 5000))
        return QVariantMap();
    return results.first();
}

#endif // POLLTEST_H
