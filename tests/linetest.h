#ifndef LINETEST_H
#define LINETEST_H

// The serial line of the tests that talk to devices: the field-device
// simulator behind a port of a server of its own, the devices on that port,
// and the look at the requests the simulator received.

#include "device/device.h"
#include "fieldsim.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QDebug>
#include <QList>

#include <memory>

class LineFixture
{
public:
    // A port of a new server; startLine() opens its line.
    Port *addPort()
    {
        m_server = std::make_unique<Server>(nullptr);
        m_port = m_server->addPort(QStringLiteral("COM1"), -1);
        return m_port;
    }

    // The simulator with the devices of a JSON text or file, answering
    // without a modem's pacing, on the line of the port (a new one unless
    // addPort() made it).
    bool startLine(const QString &devices)
    {
        m_sim.setQuiet(true);
        if (!m_sim.start(devices)) {
            qWarning() << m_sim.errorString();
            return false;
        }
        m_sim.setPacing(false);
        if (!m_port)
            addPort();
        return m_port->setSerialName(m_sim.slavePath());
    }

    // The port and its I/O thread go before the simulated line.
    void stopLine()
    {
        m_server.reset();
        m_port = nullptr;
        m_sim.stop();
    }

    // A device of the template at a polling address of the line.
    Device *addDevice(const QString &templateName, int pollingAddress)
    {
        Device *device = m_port->addDevice(QStringLiteral("device"), templateName, -1);
        if (device)
            device->setAddress(pollingAddress);
        return device;
    }

    // The same, identified as the identification page does it; null when
    // the device did not answer.
    Device *addIdentifiedDevice(const QString &templateName, int pollingAddress)
    {
        Device *device = addDevice(templateName, pollingAddress);
        return device && device->checkHartDevice(QString(), QString(), false) ? device : nullptr;
    }

    // The commands of the request frames the simulator received, in order.
    QList<int> commands() const
    {
        QList<int> list;
        for (const fieldsim::Request &request : m_sim.requestFrames())
            list.append(request.command);
        return list;
    }

    // The request frames of one command, in order.
    QList<fieldsim::Request> frames(int command) const
    {
        QList<fieldsim::Request> list;
        for (const fieldsim::Request &request : m_sim.requestFrames()) {
            if (request.command == command)
                list.append(request);
        }
        return list;
    }

    // The data of the last request of a command; "none" when none came.
    QByteArray lastData(int command) const
    {
        const QList<fieldsim::Request> requests = frames(command);
        return requests.isEmpty() ? QByteArray("none") : requests.last().data;
    }

    FieldSim m_sim;
    std::unique_ptr<Server> m_server;
    Port *m_port = nullptr;
};

#endif // LINETEST_H
