// Loading generated configurations into the main window, and tearing the
// window down again. Each configuration has ports of 16 devices (the four
// device models in turn, each with a few parameters); the time runs from the
// window's construction, which loads the file, until the shown window has
// processed its pending events, and from the start of its destruction until
// it is gone. Both are printed in total and per device, the median of three
// runs, with the resident memory that the first load added. The per-device
// figures leave out what a window with an empty tree costs (measured first,
// the "0" line); the last column compares the load with that of a
// configuration of one device. A per-device figure that stays flat from size
// to size means linear work.
//
// Each size runs in a process of its own, so that no size inherits the heap
// of another. In it a small load goes first, unmeasured, so that the one-off
// costs of a first window (fonts, the scan of the system's serial devices)
// count for no size.
//
// Usage: config_bench [devices...]   (default: 256 1024 4096)

#include "benchwindow.h"
#include "core/debugqt.h"
#include "plantconfig.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using PlantConfig::DevicesPerPort;
const char MeasureOption[] = "--measure";

void settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

struct Figures
{
    double loadMs = 0;
    double teardownMs = 0;
    double residentMb = 0;
};

Figures loadAndTearDown()
{
    Figures figures;
    const double residentBefore = residentMb();
    QElapsedTimer timer;
    timer.start();
    auto *window = new MainWindow;
    window->show();
    settle();
    figures.loadMs = double(timer.nsecsElapsed()) / 1e6;
    figures.residentMb = residentMb() - residentBefore;

    timer.restart();
    delete window;
    settle();
    figures.teardownMs = double(timer.nsecsElapsed()) / 1e6;
    return figures;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// One size in this process: "load teardown resident" on standard output.
int measureOne(int size)
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    if (!PlantConfig::prepare(QDir(dir.path()), DevicesPerPort))
        return 1;
    loadAndTearDown();
    if (!PlantConfig::prepare(QDir(dir.path()), size))
        return 1;
    QList<double> loads;
    QList<double> teardowns;
    double resident = 0;
    for (int run = 0; run < 3; ++run) {
        const Figures figures = loadAndTearDown();
        loads.append(figures.loadMs);
        teardowns.append(figures.teardownMs);
        if (run == 0)
            resident = figures.residentMb;
    }
    std::printf("%f %f %f\n", median(loads), median(teardowns), resident);
    return 0;
}

bool measureInChild(const QString &program, int size, Figures *figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { QLatin1String(MeasureOption), QString::number(size) });
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 3)
        return false;
    *figures = { fields.at(0).toDouble(), fields.at(1).toDouble(), fields.at(2).toDouble() };
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], MeasureOption) == 0)
        return measureOne(atoi(argv[2]));

    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = { 256, 1024, 4096 };

    std::printf("%8s %6s %10s %12s %13s %15s %11s %10s %12s\n", "devices", "ports", "load ms",
                "load ms/dev", "teardown ms", "teardown ms/dev", "resident MB", "MB/dev",
                "load / 1 dev");
    const QString program = QCoreApplication::applicationFilePath();
    Figures empty;
    Figures single;
    sizes.prepend(1);
    sizes.prepend(0);
    for (const int size : std::as_const(sizes)) {
        Figures figures;
        if (!measureInChild(program, size, &figures)) {
            std::fprintf(stderr, "the run of %d devices failed\n", size);
            return 1;
        }
        const int ports = std::max(1, (size + DevicesPerPort - 1) / DevicesPerPort);
        if (size == 0) {
            empty = figures;
            std::printf("%8d %6d %10.1f %12s %13.1f %15s %11.1f %10s %12s\n", 0, ports, figures.loadMs, "-",
                        figures.teardownMs, "-", figures.residentMb, "-", "-");
            continue;
        }
        if (size == 1)
            single = figures;
        std::printf("%8d %6d %10.1f %12.3f %13.1f %15.3f %11.1f %10.3f %12.2f\n", size, ports,
                    figures.loadMs, (figures.loadMs - empty.loadMs) / size, figures.teardownMs,
                    (figures.teardownMs - empty.teardownMs) / size, figures.residentMb,
                    (figures.residentMb - empty.residentMb) / size, figures.loadMs / single.loadMs);
        std::fflush(stdout);
    }
    return 0;
}
