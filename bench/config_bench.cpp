// Loading generated configurations into the main window, and tearing the
// window down again. Each configuration has ports of 16 devices (the four
// device models in turn, each with a few parameters); the time runs from the
// window's construction, which loads the file, until the shown window has
// processed its pending events, and from the start of its destruction until
// it is gone. Both are printed in total and per device, the median of three
// runs; the per-device times leave out what a window with an empty tree
// costs (measured first, the "0" line). A per-device time that stays flat
// from size to size means linear work. A small load goes first, unmeasured,
// so that the one-off costs of a first window (fonts, the scan of the
// system's serial devices) count for no size.
//
// Usage: config_bench [devices...]   (default: 256 1024 4096)

#include "core/debugqt.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const int DevicesPerPort = 16;
const char *const Templates[] = { "Toron-C", "Brisa-1C", "Quell-7", "General" };

QJsonObject deviceRecord(int port, int address)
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

// A configuration without ports reads as none; one port without devices
// stands for the empty tree.
QJsonObject configuration(int deviceCount)
{
    QJsonArray ports;
    if (deviceCount == 0)
        ports.append(QJsonObject { { "name", "Line" }, { "devices", QJsonArray() } });
    for (int port = 0; port * DevicesPerPort < deviceCount; ++port) {
        QJsonArray devices;
        for (int address = 0; address < DevicesPerPort; ++address)
            devices.append(deviceRecord(port, address));
        ports.append(QJsonObject { { "name", QStringLiteral("Line %1").arg(port) },
                                   { "serial_name", QStringLiteral("/dev/ttyBENCH%1").arg(port) },
                                   { "baudrate", 1200 }, { "parity", 79 }, { "databits", 8 },
                                   { "stopbits", 1 }, { "devices", devices } });
    }
    return { { "srv", QJsonObject { { "ports", ports } } } };
}

bool writeJson(const QString &fileName, const QJsonObject &object)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

void settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

struct Times
{
    double loadMs = 0;
    double teardownMs = 0;
};

bool prepare(const QTemporaryDir &dir, int size)
{
    const QString fileName = dir.filePath(QStringLiteral("cfg/bench-%1.cfg").arg(size));
    return writeJson(fileName, configuration(size))
            && writeJson(dir.filePath(QStringLiteral("cfg/startup.cfg")),
                         QJsonObject { { "cfg_filename", fileName } });
}

Times loadAndTearDown()
{
    Times times;
    QElapsedTimer timer;
    timer.start();
    auto *window = new MainWindow;
    window->show();
    settle();
    times.loadMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    delete window;
    settle();
    times.teardownMs = double(timer.nsecsElapsed()) / 1e6;
    return times;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()) || !QDir().mkpath(QStringLiteral("cfg")))
        return 1;

    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = { 256, 1024, 4096 };

    if (!prepare(dir, DevicesPerPort))
        return 1;
    loadAndTearDown();

    std::printf("%8s %6s %10s %12s %14s %16s\n", "devices", "ports", "load ms", "load ms/dev",
                "teardown ms", "teardown ms/dev");
    Times empty;
    sizes.prepend(0);
    for (const int size : std::as_const(sizes)) {
        if (!prepare(dir, size))
            return 1;
        QList<double> loads;
        QList<double> teardowns;
        for (int run = 0; run < 3; ++run) {
            const Times times = loadAndTearDown();
            loads.append(times.loadMs);
            teardowns.append(times.teardownMs);
        }
        const Times measured { median(loads), median(teardowns) };
        const int devices = (size + DevicesPerPort - 1) / DevicesPerPort * DevicesPerPort;
        if (devices == 0) {
            empty = measured;
            std::printf("%8d %6d %10.1f %12s %14.1f %16s\n", 0, 1, measured.loadMs, "-",
                        measured.teardownMs, "-");
            continue;
        }
        std::printf("%8d %6d %10.1f %12.3f %14.1f %16.3f\n", devices, devices / DevicesPerPort,
                    measured.loadMs, (measured.loadMs - empty.loadMs) / devices,
                    measured.teardownMs, (measured.teardownMs - empty.teardownMs) / devices);
        std::fflush(stdout);
    }
    return 0;
}
