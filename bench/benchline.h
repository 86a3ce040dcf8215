#ifndef BENCHLINE_H
#define BENCHLINE_H

// The simulated line of the measurement benchmarks: the simulator with the
// given devices, a port of a server of its own on its pseudo-terminal, and
// a generic device at polling address 0, identified, that archives into a
// temporary folder (batches of 10 lines, the table following its newest
// row). Pages built on the device go before the line. Without devices of
// its own the line holds one four-variable transmitter.

#include "device/device.h"
#include "fieldsim.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

class BenchLine
{
public:
    static constexpr const char *Transmitter = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "device_id": "00 00 01",
      "device_variables": [ { "code": 0, "unit": 32, "value": 21.5 },
                            { "code": 1, "unit": 32, "value": 19.75 },
                            { "code": 2, "unit": 7, "value": 1.25 },
                            { "code": 3, "unit": 39, "value": 12.5 } ],
      "dynamic_variables": [ 0, 1, 2, 3 ] }
  ]
})";

    // The process's resident memory in MiB, -1 where it cannot be read.
    static double residentMiB()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
        return -1;
    }

    // False, with the reason on standard error, when the simulator does not
    // start or the device does not answer.
    bool start(const char *devices = Transmitter)
    {
        m_sim.setQuiet(true);
        if (!m_sim.start(QString::fromLatin1(devices))) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(m_sim.errorString()));
            return false;
        }
        m_server = std::make_unique<Server>(nullptr);
        m_port = m_server->addPort(QStringLiteral("COM1"), -1);
        m_port->setSerialName(m_sim.slavePath());
        m_device = m_port->addDevice(QStringLiteral("Boiler1"), QStringLiteral("General"), -1);
        m_device->setAddress(0);
        if (!m_device->readDevice(0)) {
            std::fprintf(stderr, "identification failed: %s\n", qPrintable(m_device->errorText()));
            return false;
        }
        m_device->m_measureInfo = QVariantMap { { "auto_save_file", true },
                                                { "scroll_to_last", true },
                                                { "write_line_count", 10 },
                                                { "archive_path_name", m_folder.path() } };
        return true;
    }

    FieldSim &sim() { return m_sim; }
    Port *port() const { return m_port; }
    Device *device() const { return m_device; }

private:
    FieldSim m_sim;
    QTemporaryDir m_folder;
    std::unique_ptr<Server> m_server;
    Port *m_port = nullptr;
    Device *m_device = nullptr;
};

#endif // BENCHLINE_H
