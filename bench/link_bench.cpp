// Command 3 transactions through HartPort against the field-device simulator
// at 1200 baud. For each transaction it prints the measured time and the
// floor that the line and the link layer's fixed pauses impose:
//   5 ms before the write
// + the pause after the write, trunc(n * 9.1525 + 50) for an n-byte request
// + the reply time: how long after that pause the simulator hands over the
//   last reply byte (request and reply at 11 bits a byte, each byte handed
//   over at the start of its character time)
// + the byte time-out that ends the reply.
// Then the median overhead above the floor, and the CPU time the process
// uses while the line is idle.
//
// Usage: link_bench [transactions]

#include "core/debugqt.h"
#include "fieldsim.h"
#include "hartcomm/hartport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

const char devices[] = R"({
    "pacing": true,
    "devices": [ {
        "polling_address": 0,
        "device_variables": [
            { "code": 0, "unit": 32, "value": 21.5 },
            { "code": 1, "unit": 32, "value": 22.0 },
            { "code": 2, "unit": 7, "value": 1.013 },
            { "code": 3, "unit": 39, "value": 12.0 }
        ]
    } ]
})";

constexpr double ByteMs = 11.0 * 1000.0 / 1200.0;

double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags);
    const int count = argc > 1 ? qMax(1, atoi(argv[1])) : 20;

    FieldSim sim;
    sim.setQuiet(true);
    if (!sim.start(QString::fromLatin1(devices))) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }

    HartPort port;
    port.setSerialName(sim.slavePath());
    if (!port.open()) {
        std::fprintf(stderr, "open: %s\n", qPrintable(port.m_errorString));
        return 1;
    }
    QByteArray reply;
    port.sendCommand(quint8(0), 3, QByteArray(), reply, true);

    std::printf("%4s %9s %7s %7s %6s %8s %9s\n", "#", "total ms", "pause", "reply", "byte",
                "floor", "overhead");
    std::vector<double> overheads;
    for (int i = 1; i <= count; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = port.sendCommand(quint8(0), 3, QByteArray(), reply, true);
        const double total = double(timer.nsecsElapsed()) / 1e6;
        if (!ok) {
            std::fprintf(stderr, "transaction %d: %s\n", i, qPrintable(port.m_errorString));
            return 1;
        }
        const qsizetype requestBytes = port.m_request.size();
        const qsizetype replyBytes = port.m_response.size();
        const int pause = int(double(requestBytes) * 9.1525 + 50);
        // The simulator hears the request once it has crossed the line and
        // hands each reply byte over at the start of its character time, on
        // a millisecond clock.
        const double lastReplyByte = std::floor(double(requestBytes) * ByteMs)
                + std::floor(double(replyBytes - 1) * ByteMs);
        const double replyTime = std::max(0.0, lastReplyByte - pause);
        const int byteTimeout = port.byteTimeout();
        const double floor = 5 + pause + replyTime + byteTimeout;
        overheads.push_back(total - floor);
        std::printf("%4d %9.1f %7d %7.1f %6d %8.1f %9.1f\n", i, total, pause, replyTime,
                    byteTimeout, floor, total - floor);
    }
    std::printf("median overhead: %.1f ms over %d transactions\n", median(overheads), count);

    const double cpuBefore = processCpuMs();
    QThread::msleep(1000);
    const double idleCpu = processCpuMs() - cpuBefore;
    std::printf("CPU while idle for 1000 ms (I/O thread waiting, simulator listening): %.2f ms\n",
                idleCpu);
    return 0;
}
