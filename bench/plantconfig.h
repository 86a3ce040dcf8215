#ifndef PLANTCONFIG_H
#define PLANTCONFIG_H

// Generated configurations of the shell benchmarks: ports of 16 devices,
// the four device models in turn, each with a few parameters. A
// configuration without ports reads as none; one port without devices
// stands for the empty tree. Ports are full but for the last one.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace PlantConfig {

const int DevicesPerPort = 16;
const char *const Templates[] = { "Toron-C", "Brisa-1C", "Quell-7", "General" };

inline QJsonObject deviceRecord(int port, int address)
{
    const QString templateName = QLatin1String(Templates[address % 4]);
    const QJsonObject parameters {
        { "tag", QStringLiteral("T%1-%2").arg(port).arg(address) },
        { "descriptor", QStringLiteral("line %1").arg(port) },
        { "address", "0xE0h 0x91h 0x00h 0x00h 0x01h" },
        { "PV_unit_code", 32 },
        { "range_max", 100.0 },
        { "range_min", 0.0 },
    };
    return { { "name", templateName }, { "template", templateName },
             { "polling_address", address }, { "parameters", parameters } };
}

inline QJsonObject configuration(int deviceCount)
{
    QJsonArray ports;
    if (deviceCount == 0)
        ports.append(QJsonObject { { "name", "Line" }, { "devices", QJsonArray() } });
    for (int port = 0; port * DevicesPerPort < deviceCount; ++port) {
        QJsonArray devices;
        for (int address = 0; address < DevicesPerPort && port * DevicesPerPort + address < deviceCount;
             ++address)
            devices.append(deviceRecord(port, address));
        ports.append(QJsonObject { { "name", QStringLiteral("Line %1").arg(port) },
                                   { "serial_name", QStringLiteral("/dev/ttyBENCH%1").arg(port) },
                                   { "baudrate", 1200 }, { "parity", 79 }, { "databits", 8 },
                                   { "stopbits", 1 }, { "devices", devices } });
    }
    return { { "srv", QJsonObject { { "ports", ports } } } };
}

inline bool writeJson(const QString &fileName, const QJsonObject &object)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// Writes a configuration of the given size into dir's "cfg" folder and
// names it in the start-up file, where the next main window loads it.
inline bool prepare(const QDir &dir, int deviceCount)
{
    const QString fileName = dir.filePath(QStringLiteral("cfg/bench-%1.cfg").arg(deviceCount));
    return dir.mkpath(QStringLiteral("cfg")) && writeJson(fileName, configuration(deviceCount))
            && writeJson(dir.filePath(QStringLiteral("cfg/startup.cfg")),
                         QJsonObject { { "cfg_filename", fileName } });
}

} // namespace PlantConfig

#endif // PLANTCONFIG_H
