// Command 3 transactions through HartPort against the field-device simulator
// at 1200 baud. For each transaction it prints the measured time and the
// floor that the line and the link layer's fixed pauses impose:
//   5 ms before the write
// + the pause after the write, trunc(n * 9.1525 + 50) for an n-byte request
// + the reply time: how long after that pause the simulator hands over the
//   last reply byte (request and reply at 11 bits a byte, each byte handed
//   over at the start of its character time); the reply ends with its
//   frame.
// Then the median overhead above the floor, and the CPU time the process
// uses while the line is idle.
//
// A device search probes each polling address with command 0; most of them
// are empty. The scan of empty addresses prints what each probe cost beside
// the figure its time-outs give: 5 ms before the write, the pause after the
// 15-byte request and the response time-out. The same scan runs again while
// the device at polling address 2 is in burst mode (command 3, a pause of
// 75 to 300 ms after each burst frame), followed by a search of addresses 0
// to 15 on the quiet and on the bursting line, and reads of devices 0 and 2
// between the burst frames: each must give its own new value or fail.
//
// A device in burst mode must never block the line. With byte time-outs of
// 50, 100 and 185 ms (the search dialog's) and pauses of 40 and 75 ms
// between the burst frames, 10 reads of device 0 and 10 of the bursting
// device itself: how many gave their own new value, and how many burst
// frames the device sent meanwhile. Then, beside a device bursting every 75
// to 300 ms, reads of device 0 each after a reply it missed: what the read
// after the miss costs. Then the device search with the dialog's time-outs
// (response 370 ms, byte 185 ms: command 0 to addresses 0 to 15, command 13
// to each device found) on the quiet line and beside a device bursting
// every 75 ms. Each burst row counts the burst frames sent during it.
//
// A device may answer later than a short response time-out allows. With
// each response time-out and each lateness (after the device heard the
// request), eight reads of device 0, the value changed before each: how
// many gave the new value, how many failed, and how many gave the value of
// another read.
//
// A read whose reply does not come in time may still get it late. The
// cases that follow fail a read of device 0 and print what the next request
// gives: its own answer, a failure, or the failed read's reply taken for its
// answer. Lateness counts in response time-outs from the moment the failed
// read's wait expired:
//   - a read of the same command, the late reply whole or split after two
//     preamble bytes by a pause (its rest is then a frame of its own);
//   - a read of the same command after a reply that came behind noise bytes
//     for longer than a reception may last: every read until one gives a
//     value;
//   - a request to device 1, or to device 0 with another command.
//
// Usage: link_bench [transactions]

#include "core/debugqt.h"
#include "fieldsim.h"
#include "hartcodec.h"
#include "hartcomm/hartport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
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
    }, {
        "polling_address": 1,
        "device_id": "00 00 02"
    }, {
        "polling_address": 2,
        "device_id": "00 00 03",
        "device_variables": [
            { "code": 0, "unit": 32, "value": 30.5 },
            { "code": 1, "unit": 32, "value": 31.0 },
            { "code": 2, "unit": 7, "value": 1.5 },
            { "code": 3, "unit": 39, "value": 11.0 }
        ]
    } ]
})";

const int BurstingAddress = 2;
const int SearchedAddresses = 16;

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

// The milliseconds in a log line "hh:mm:ss.zzz TX (n ms): bytes"; 0 when
// there is none.
int logMs(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('('));
    return open < 0 ? 0 : line.mid(open + 1, line.indexOf(QLatin1Char(' '), open) - open - 1).toInt();
}

// Each probe's cost beside the figure its time-outs give; the time before
// the write beyond the 5 ms pause is the wait for a frame on the line to
// end (the cost less the write, the pause after it and the time-out).
void scanEmptyAddresses(HartPort &port, const char *line)
{
    std::printf("\nscan of %d empty addresses on the %s line (command 0, response time-out %d ms)\n",
                EmptyAddresses, line, port.responseTimeout());
    std::printf("%7s %9s %9s %7s %12s\n", "address", "ms", "expected", "ratio", "frame wait");
    std::vector<double> ratios;
    std::vector<double> waits;
    QByteArray reply;
    for (int address = FirstEmptyAddress; address < FirstEmptyAddress + EmptyAddresses; ++address) {
        QElapsedTimer timer;
        timer.start();
        port.sendZeroCommand(address, reply, true);
        const double cost = elapsedMs(timer);
        const double expected = 5 + pauseAfterWrite(port.m_request.size()) + port.responseTimeout();
        const double wait = std::max(0.0, cost - 5 - logMs(port.m_txLog) - port.responseTimeout());
        ratios.push_back(cost / expected);
        waits.push_back(wait);
        std::printf("%7d %9.1f %9.1f %7.3f %12.1f\n", address, cost, expected, cost / expected, wait);
    }
    std::printf("cost of an empty address on the %s line: median %.3f, highest %.3f x the expected figure; "
                "frame wait median %.1f ms\n",
                line, median(ratios), *std::max_element(ratios.begin(), ratios.end()), median(waits));
}

// Command 0 to each address from 0 to 15, as a device search does.
void searchAddresses(HartPort &port, const char *line)
{
    QByteArray reply;
    int found = 0;
    QElapsedTimer timer;
    timer.start();
    for (int address = 0; address < SearchedAddresses; ++address)
        found += port.sendZeroCommand(address, reply, true) ? 1 : 0;
    std::printf("search of addresses 0..%d on the %s line: %.2f s, %d devices answered\n",
                SearchedAddresses - 1, line, elapsedMs(timer) / 1000, found);
}

// The data of a command 1 reply: the unit and the value.
QByteArray pvData(float value)
{
    return char(32) + fieldsim::floatBytes(value);
}

void setPV(FieldSim &sim, int address, double value)
{
    const QJsonObject variable { { "code", 0 }, { "unit", 32 }, { "value", value } };
    sim.updateDevice(address, QJsonObject { { "device_variables", QJsonArray { variable } } });
}

bool readPV(HartPort &port, int address, QByteArray &data)
{
    return port.sendCommand(quint8(address), 1, QByteArray(), data, true);
}

// The reply delay that makes a reply to the request just sent come `late`
// response time-outs after the master's wait for it expired. The device
// hears the request once it has crossed the line; the master waits for the
// reply after the pause that follows the request.
int delayAfterExpiry(const HartPort &port, double late)
{
    const qsizetype requestBytes = port.m_request.size();
    const double heard = double(requestBytes) * ByteMs;
    return int(pauseAfterWrite(requestBytes) - heard + (1.0 + late) * port.responseTimeout());
}

// Reads PV at address 0 once a fault is armed for the read after a first
// one: that first read fails, its reply coming late as the fault says.
void failRead(FieldSim &sim, HartPort &port, const QJsonObject &fault)
{
    QByteArray data;
    setPV(sim, 0, 1.5);
    readPV(port, 0, data);
    QJsonObject keys = fault;
    if (keys.contains("late"))
        keys.insert("reply_delay_ms", delayAfterExpiry(port, keys.take("late").toDouble()));
    sim.injectFault(0, keys);
    readPV(port, 0, data);
}

// What the read after the failed one gave: the new value, a failure, or the
// failed read's old value.
const char *outcome(bool ok, const QByteArray &data, float newValue)
{
    return !ok ? "failed" : data == pvData(newValue) ? "new value" : "LATE REPLY TAKEN";
}

// Reads of command 1 of a device, the value changed before each: how many
// gave the new value, how many failed, how many gave another read's value.
struct ReadTally
{
    int fresh = 0;
    int failed = 0;
    int other = 0;
};

ReadTally readNewValues(FieldSim &sim, HartPort &port, int address, int reads, float firstValue)
{
    ReadTally tally;
    for (int read = 0; read < reads; ++read) {
        const float value = firstValue + float(read);
        setPV(sim, address, value);
        QByteArray data;
        if (!readPV(port, address, data))
            ++tally.failed;
        else if (data == pvData(value))
            ++tally.fresh;
        else
            ++tally.other;
    }
    return tally;
}

// Whatever is still on its way goes before the next case.
void settle(HartPort &port)
{
    QThread::msleep(ulong(5 * port.responseTimeout()));
    QByteArray data;
    readPV(port, 0, data);
    readPV(port, 1, data);
}

// A read of command 1 whose reply comes late, then a read of the same
// command: was the late reply taken for its answer?
void lateReply(FieldSim &sim, HartPort &port, double late)
{
    failRead(sim, port, QJsonObject { { "late", late } });
    setPV(sim, 0, 2.5);
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    const bool ok = readPV(port, 0, data);
    std::printf("%8.2f %9.1f %18s\n", late, elapsedMs(timer), outcome(ok, data, 2.5f));
    settle(port);
}

// The same with a reply that comes in two pieces: its first two preamble
// bytes, a pause, and the rest, a frame of its own.
void splitLateReply(FieldSim &sim, HartPort &port, double late, int pause)
{
    failRead(sim, port, QJsonObject { { "late", late }, { "chunks", QJsonArray { 2 } },
                                      { "chunk_gap_ms", pause } });
    setPV(sim, 0, 2.5);
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    const bool ok = readPV(port, 0, data);
    std::printf("%8.2f %7d %9.1f %18s\n", late, pause, elapsedMs(timer), outcome(ok, data, 2.5f));
    settle(port);
}

// A failed read whose reply follows noise bytes that take longer than a
// reception may last; then reads until one gives a value.
void chatteringDevice(FieldSim &sim, HartPort &port, int noiseBytes)
{
    QByteArray data;
    setPV(sim, 0, 1.5);
    sim.injectFault(0, QJsonObject { { "noise", QString(noiseBytes * 2, '0') } });
    readPV(port, 0, data);
    QElapsedTimer since;
    since.start();
    for (int read = 1; read <= 10; ++read) {
        const float value = 2.5f + float(read);
        setPV(sim, 0, value);
        QElapsedTimer timer;
        timer.start();
        const bool ok = readPV(port, 0, data);
        const QString text = ok ? QString::fromLatin1(outcome(ok, data, value))
                                : port.m_errorString.left(60);
        std::printf("%6d %5d %9.1f %9.1f  %s\n", noiseBytes, read, elapsedMs(timer), elapsedMs(since),
                    qPrintable(text));
        if (ok)
            break;
    }
    settle(port);
}

// A read of device 0 whose reply comes late, then a request to device 1 or
// to device 0 with command 2: does that request get its own answer?
void lateReplyBeforeNeighbour(FieldSim &sim, HartPort &port, double late, bool otherDevice)
{
    failRead(sim, port, QJsonObject { { "late", late } });
    setPV(sim, 1, 7.5);
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    const bool ok = otherDevice ? readPV(port, 1, data)
                                : port.sendCommand(quint8(0), 2, QByteArray(), data, true);
    const double cost = elapsedMs(timer);
    const bool own = otherDevice ? data == pvData(7.5f) : data.size() == 8;
    const QString text = !ok ? QStringLiteral("failed: ") + port.m_errorString.left(50)
                             : QString::fromLatin1(own ? "its answer" : "ANOTHER'S ANSWER");
    std::printf("%8.2f %15s %9.1f  %s\n", late, otherDevice ? "device 1" : "command 2", cost,
                qPrintable(text));
    settle(port);
}

// A device in burst mode beside empty addresses and beside devices that
// are read.
void burstingNeighbour(FieldSim &sim, HartPort &port)
{
    sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", 3 },
                                                    { "burst_gap_ms", QJsonArray { 75, 300 } } });
    scanEmptyAddresses(port, "bursting");
    searchAddresses(port, "bursting");
    for (const int address : { 0, BurstingAddress }) {
        const int burstsBefore = sim.burstFrames();
        const ReadTally tally = readNewValues(sim, port, address, 10, 40.5f);
        std::printf("10 reads of device %d beside the bursting device: %d new values, %d failed, "
                    "%d another read's value; %d burst frames meanwhile\n",
                    address, tally.fresh, tally.failed, tally.other, sim.burstFrames() - burstsBefore);
    }
    sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", -1 } });
    settle(port);
}

// Reads of device 0 and of the bursting device, by byte time-out and pause
// between the burst frames.
void readsBesideBurst(FieldSim &sim, HartPort &port)
{
    std::printf("\n10 reads of device 0 and 10 of the bursting device (burst of command 3), own new values,\n"
                "by byte time-out and pause between burst frames\n");
    std::printf("%6s %5s %10s %10s %14s %9s %7s\n", "byte", "gap", "device 0", "device 2", "another read's",
                "ms/read", "bursts");
    for (const int byteTimeout : { 50, 100, 185 }) {
        for (const int gap : { 40, 75 }) {
            port.setByteTimeout(byteTimeout);
            sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", 3 },
                                                            { "burst_gap_ms", gap } });
            const int burstsBefore = sim.burstFrames();
            QElapsedTimer timer;
            timer.start();
            const ReadTally quiet = readNewValues(sim, port, 0, 10, 60.5f);
            const ReadTally bursting = readNewValues(sim, port, BurstingAddress, 10, 70.5f);
            std::printf("%6d %5d %7d/10 %7d/10 %14d %9.1f %7d\n", byteTimeout, gap, quiet.fresh, bursting.fresh,
                        quiet.other + bursting.other, elapsedMs(timer) / 20, sim.burstFrames() - burstsBefore);
            sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", -1 } });
            settle(port);
        }
    }
    port.setByteTimeout(0);
}

// Beside a device bursting every 75 to 300 ms, device 0 misses a reply;
// then a read of device 0.
void missedReplyBesideBurst(FieldSim &sim, HartPort &port)
{
    std::printf("\nread of device 0 after a reply it missed, beside a device bursting every 75-300 ms\n");
    std::printf("%5s %9s  %s\n", "case", "next ms", "next read gives");
    sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", 3 },
                                                    { "burst_gap_ms", QJsonArray { 75, 300 } } });
    std::vector<double> costs;
    const int burstsBefore = sim.burstFrames();
    for (int trial = 1; trial <= 8; ++trial) {
        QByteArray data;
        sim.injectFault(0, QJsonObject { { "no_reply", true } });
        readPV(port, 0, data);
        const float value = 80.5f + float(trial);
        setPV(sim, 0, value);
        QElapsedTimer timer;
        timer.start();
        const bool ok = readPV(port, 0, data);
        costs.push_back(elapsedMs(timer));
        const QString text = ok ? QString::fromLatin1(outcome(ok, data, value))
                                : QStringLiteral("failed: ") + port.m_errorString.left(60);
        std::printf("%5d %9.1f  %s\n", trial, costs.back(), qPrintable(text));
    }
    std::printf("read after a missed reply beside the bursting device: median %.0f ms, highest %.0f ms; "
                "%d burst frames in the 16 reads\n",
                median(costs), *std::max_element(costs.begin(), costs.end()), sim.burstFrames() - burstsBefore);
    // A read that was not sent left its fault armed.
    sim.clearFaults();
    sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", -1 } });
    settle(port);
}

// The device search with the dialog's time-outs: command 0 to each address
// from 0 to 15, command 13 to each device that answered. The seconds it
// took.
double findDevices(HartPort &port, const char *line)
{
    port.setResponseTimeout(370);
    port.setByteTimeout(185);
    int found = 0;
    int described = 0;
    QElapsedTimer timer;
    timer.start();
    for (int address = 0; address < SearchedAddresses; ++address) {
        QByteArray reply;
        QVariantMap identity;
        if (!port.sendZeroCommand(address, reply, true) || !port.parseCommandZeroResponse(reply, identity))
            continue;
        ++found;
        QByteArray description;
        if (port.sendCommand(identity.value("address").toByteArray(), 13, QByteArray(), description, true))
            ++described;
    }
    const double seconds = elapsedMs(timer) / 1000;
    std::printf("search dialog's scan of addresses 0..%d (time-outs 370/185 ms) on the %s line: %.2f s, "
                "%d devices found, %d with their tag\n",
                SearchedAddresses - 1, line, seconds, found, described);
    port.setResponseTimeout(0);
    port.setByteTimeout(0);
    return seconds;
}

void findBesideBurst(FieldSim &sim, HartPort &port)
{
    std::printf("\n");
    const double quiet = findDevices(port, "quiet");
    sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", 3 }, { "burst_gap_ms", 75 } });
    const int burstsBefore = sim.burstFrames();
    const double bursting = findDevices(port, "75 ms bursting");
    std::printf("the search beside the bursting device: %.2f x the quiet line, %d burst frames meanwhile\n",
                bursting / quiet, sim.burstFrames() - burstsBefore);
    sim.updateDevice(BurstingAddress, QJsonObject { { "burst_command", -1 } });
    settle(port);
}

// A device that answers `late` ms after it heard each request, read eight
// times with each response time-out.
void slowDevice(FieldSim &sim, HartPort &port, int late)
{
    for (const int timeout : { 50, 100, 200, 370 }) {
        port.setResponseTimeout(timeout);
        sim.updateDevice(0, QJsonObject { { "reply_delay_ms", late } });
        QElapsedTimer timer;
        timer.start();
        const ReadTally tally = readNewValues(sim, port, 0, 8, 50.5f);
        std::printf("%8d %6d %5d %7d %14d %9.1f\n", timeout, late, tally.fresh, tally.failed, tally.other,
                    elapsedMs(timer));
        sim.updateDevice(0, QJsonObject { { "reply_delay_ms", 0 } });
        // Back to the default time-out.
        port.setResponseTimeout(0);
        settle(port);
    }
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

    std::printf("%4s %9s %7s %7s %8s %9s\n", "#", "total ms", "pause", "reply", "floor", "overhead");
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
        const double floor = 5 + pause + replyTime;
        overheads.push_back(total - floor);
        std::printf("%4d %9.1f %7d %7.1f %8.1f %9.1f\n", i, total, pause, replyTime, floor, total - floor);
    }
    std::printf("median overhead: %.1f ms over %d transactions\n", median(overheads), count);

    scanEmptyAddresses(port, "quiet");
    searchAddresses(port, "quiet");
    burstingNeighbour(sim, port);
    readsBesideBurst(sim, port);
    missedReplyBesideBurst(sim, port);
    findBesideBurst(sim, port);

    std::printf("\n8 reads of a device that answers late, by response time-out\n");
    std::printf("%8s %6s %5s %7s %14s %9s\n", "timeout", "late", "new", "failed", "another read's",
                "ms");
    for (const int late : { 100, 200, 300, 400 })
        slowDevice(sim, port, late);

    std::printf("\nread after a failed read of the same command, the failed read's reply late by\n"
                "(response time-outs after its wait expired)\n");
    std::printf("%8s %9s %18s\n", "late", "next ms", "next read gives");
    for (const double late : { 1.0, 2.0, 2.6, 2.9, 3.0 })
        lateReply(sim, port, late);

    std::printf("\nthe same, the late reply split after two preamble bytes by a pause\n");
    std::printf("%8s %7s %9s %18s\n", "late", "pause", "next ms", "next read gives");
    for (const double late : { 2.0, 2.45 }) {
        for (const int pause : { 100, 300, 600 })
            splitLateReply(sim, port, late, pause);
    }

    std::printf("\nreads after a failed read whose reply came after noise bytes\n");
    std::printf("%6s %5s %9s %9s  %s\n", "noise", "read", "ms", "since", "gives");
    for (const int noise : { 600, 1200 })
        chatteringDevice(sim, port, noise);

    std::printf("\na request to another device or of another command after a read of device 0\n"
                "whose reply came late by (response time-outs after its wait expired)\n");
    std::printf("%8s %15s %9s  %s\n", "late", "request to", "ms", "gives");
    for (const bool otherDevice : { true, false }) {
        for (const double late : { 0.5, 1.0, 1.5 })
            lateReplyBeforeNeighbour(sim, port, late, otherDevice);
    }

    const double cpuBefore = processCpuMs();
    QThread::msleep(1000);
    const double idleCpu = processCpuMs() - cpuBefore;
    std::printf("CPU while idle for 1000 ms (I/O thread waiting, simulator listening): %.2f ms\n",
                idleCpu);
    return 0;
}
