// fieldsim: HART field devices on a pseudo-terminal, for trying the program
// and its serial tests without a modem. See README.md beside this file.

#include "fieldsim.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: fieldsim [--link PATH] [--quiet] [--no-pacing] devices.json\n");
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QString linkPath;
    QString devicesFile;
    bool quiet = false;
    bool pacing = true;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--link") && i + 1 < argc)
            linkPath = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--quiet"))
            quiet = true;
        else if (arg == QLatin1String("--no-pacing"))
            pacing = false;
        else if (!arg.startsWith(QLatin1Char('-')) && devicesFile.isEmpty())
            devicesFile = arg;
        else
            return usage();
    }
    if (devicesFile.isEmpty())
        return usage();

    // Block the stop signals in every thread, so that only sigwait() below
    // takes them and the line thread is never interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FieldSim sim;
    sim.setQuiet(quiet);
    if (!sim.start(devicesFile, linkPath)) {
        std::fprintf(stderr, "fieldsim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    if (!pacing)
        sim.setPacing(false);
    std::printf("%s\n", qPrintable(sim.slavePath()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    sim.stop();
    return 0;
}
