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
// A device search probes each polling address with command 0; most of them
// are empty. The scan of empty addresses prints what each probe cost beside
// the figure its time-outs give: 5 ms before the write, the pause after the
// 15-byte request and the response time-out. A read that failed is followed
// by a read of the same command from the same device: its cost is printed,
// and whether the failed read's reply, coming late by a multiple of the
// response time-out, was taken for the answer to the new read.
//
// Usage: link_bench [transactions]

#include "core/debugqt.h"
#include "fieldsim.h"
#include "hartcomm/hartport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QtEndian>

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

const int EmptyAddresses = 8;
const int FirstEmptyAddress = 10;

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

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The pause after writing an n-byte request.
int pauseAfterWrite(qsizetype requestBytes)
{
    return int(double(requestBytes) * 9.1525 + 50);
}

void scanEmptyAddresses(HartPort &port)
{
    std::printf("\nscan of %d empty addresses (command 0, response time-out %d ms)\n", EmptyAddresses,
                port.responseTimeout());
    std::printf("%7s %9s %9s %7s\n", "address", "ms", "expected", "ratio");
    std::vector<double> ratios;
    QByteArray reply;
    for (int address = FirstEmptyAddress; address < FirstEmptyAddress + EmptyAddresses; ++address) {
        QElapsedTimer timer;
        timer.start();
        port.sendZeroCommand(address, reply, true);
        const double cost = elapsedMs(timer);
        const double expected = 5 + pauseAfterWrite(port.m_request.size()) + port.responseTimeout();
        ratios.push_back(cost / expected);
        std::printf("%7d %9.1f %9.1f %7.3f\n", address, cost, expected, cost / expected);
    }
    std::printf("median cost of an empty address: %.3f x the expected figure\n", median(ratios));
}

QByteArray pvData(float value)
{
    QByteArray data(1, char(32));
    const quint32 bits = qFromUnaligned<quint32>(&value);
    for (int shift = 24; shift >= 0; shift -= 8)
        data.append(char(bits >> shift));
    return data;
}

void setPV(FieldSim &sim, double value)
{
    const QJsonObject variable { { "code", 0 }, { "unit", 32 }, { "value", value } };
    sim.updateDevice(0, QJsonObject { { "device_variables", QJsonArray { variable } } });
}

// A read of command 1 whose reply comes late by `late` response time-outs,
// then a read of the same command: was the late reply taken for its answer?
void lateReplyAfterFailure(FieldSim &sim, HartPort &port, double late)
{
    QByteArray data;
    setPV(sim, 1.5);
    port.sendCommand(quint8(0), 1, QByteArray(), data, true);
    // The device hears the request once it has crossed the line; the reply
    // window opens after the pause that follows the request.
    const qsizetype requestBytes = port.m_request.size();
    const double heard = double(requestBytes) * ByteMs;
    const double delay = pauseAfterWrite(requestBytes) - heard + late * port.responseTimeout();
    sim.injectFault(0, QJsonObject { { "reply_delay_ms", int(delay) } });
    port.sendCommand(quint8(0), 1, QByteArray(), data, true);
    setPV(sim, 2.5);
    QElapsedTimer timer;
    timer.start();
    const bool ok = port.sendCommand(quint8(0), 1, QByteArray(), data, true);
    const double cost = elapsedMs(timer);
    const char *outcome = !ok ? "failed" : data == pvData(2.5f) ? "new value" : "LATE REPLY TAKEN";
    std::printf("%6.1f x %9.1f %18s\n", late, cost, outcome);
    // Whatever is still on its way goes before the next case.
    QThread::msleep(ulong(4 * port.responseTimeout()));
    port.sendCommand(quint8(0), 1, QByteArray(), data, true);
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

    scanEmptyAddresses(port);

    std::printf("\nread after a failed read of the same command, the failed read's reply late by\n");
    std::printf("%8s %9s %18s\n", "late", "next ms", "next read gives");
    for (const double late : { 1.5, 2.0, 2.5, 3.0 })
        lateReplyAfterFailure(sim, port, late);

    const double cpuBefore = processCpuMs();
    QThread::msleep(1000);
    const double idleCpu = processCpuMs() - cpuBefore;
    std::printf("CPU while idle for 1000 ms (I/O thread waiting, simulator listening): %.2f ms\n",
                idleCpu);
    return 0;
}
