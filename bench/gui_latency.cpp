// How late a 20 ms timer of the GUI thread fires while an editor runs a
// device operation on a paced 1200-baud line of the field-device simulator:
//   - an identification (Check on the identification page: command 0, then
//     48, 7, 13, 15 and 16);
//   - a Refresh of the dynamic variables page (commands 3 and 2 of one
//     device) while a poller reads another device of the same port with
//     command 3 every 300 ms, so that the Refresh waits for the port.
// For each it prints the worst lateness of the timer over the runs, the
// median of the runs' worst lateness, and how long an operation took (the
// median). Lateness is the time between two timeouts beyond the 20 ms
// period; the time from the last timeout to the operation's end counts too.
//
// Usage: gui_latency [runs]   (default: 5)

#include "benchwindow.h"
#include "core/debugqt.h"
#include "device/device.h"
#include "editor/commonwidget.h"
#include "editor/pvwidget.h"
#include "fieldsim.h"
#include "measure/periodthread.h"
#include "models/defaultdevicewidget.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const char devices[] = R"({
    "pacing": true,
    "devices": [
        { "polling_address": 0, "device_id": "00 00 01", "tag": "TT-101",
          "device_variables": [ { "code": 0, "unit": 32, "value": 21.5 },
                                { "code": 1, "unit": 32, "value": 22.0 } ] },
        { "polling_address": 1, "device_id": "00 00 02",
          "device_variables": [ { "code": 0, "unit": 7, "value": 1.013 } ] }
    ]
})";

const int TimerPeriodMs = 20;
const int PollPeriodMs = 300;

// The lateness of a 20 ms timer while `operation` runs on the GUI thread.
struct Run
{
    double worstLateMs = 0;
    double operationMs = 0;
};

Run measure(const std::function<void()> &operation)
{
    QElapsedTimer clock;
    qint64 last = 0;
    double worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6 - TimerPeriodMs);
        last = now;
    });
    timer.start(TimerPeriodMs);
    clock.start();
    operation();
    const qint64 end = clock.nsecsElapsed();
    worst = std::max(worst, double(end - last) / 1e6 - TimerPeriodMs);
    timer.stop();
    return { worst, double(end) / 1e6 };
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void report(const char *what, const std::vector<Run> &runs)
{
    std::vector<double> late;
    std::vector<double> took;
    for (const Run &run : runs) {
        late.push_back(run.worstLateMs);
        took.push_back(run.operationMs);
    }
    std::sort(late.begin(), late.end());
    std::sort(took.begin(), took.end());
    std::printf("%-34s %6zu %12.1f %12.1f %14.0f\n", what, runs.size(), late.back(),
                late.at(late.size() / 2), took.at(took.size() / 2));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QuietUser user;
    UserDialogs::setInstance(&user);

    FieldSim sim;
    sim.setQuiet(true);
    if (!sim.start(QString::fromLatin1(devices))) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    auto server = std::make_unique<Server>(nullptr);
    Port *port = server->addPort(QStringLiteral("COM1"), -1);
    port->setSerialName(sim.slavePath());
    Device *checked = port->addDevice(QStringLiteral("checked"), QStringLiteral("General"), -1);
    checked->setAddress(0);
    Device *polled = port->addDevice(QStringLiteral("polled"), QStringLiteral("General"), -1);
    polled->setAddress(1);
    if (!polled->checkHartDevice(QString(), QString(), false)) {
        std::fprintf(stderr, "identification of the polled device: %s\n", qPrintable(polled->errorText()));
        return 1;
    }

    auto editor = std::make_unique<DefaultDeviceWidget>();
    editor->setItem(checked);
    editor->showDeviceInfoInFields();
    editor->resize(1000, 700);
    editor->show();
    auto *check = editor->findChild<CommonWidget *>()->findChild<QPushButton *>(QStringLiteral("btnCheck"));
    auto *refresh = editor->findChild<PVWidget *>()->findChild<QPushButton *>(QStringLiteral("btnRefresh"));
    if (!check || !refresh) {
        std::fprintf(stderr, "the editor has no Check or Refresh button\n");
        return 1;
    }
    settle(200);

    std::printf("timer period %d ms, paced 1200-baud line; lateness in ms\n", TimerPeriodMs);
    std::printf("%-34s %6s %12s %12s %14s\n", "operation", "runs", "worst late", "median late",
                "operation ms");

    std::vector<Run> identifications;
    for (int i = 0; i < runs; ++i) {
        identifications.push_back(measure([check] { check->click(); }));
        settle(100);
    }
    report("identification", identifications);

    PeriodThread poller;
    poller.setDevice(polled, PollPeriodMs);
    settle(PollPeriodMs);
    std::vector<Run> refreshes;
    for (int i = 0; i < runs; ++i) {
        // Each Refresh starts at another moment of the poller's cycle.
        settle(37 * (i + 1) % PollPeriodMs);
        refreshes.push_back(measure([refresh] { refresh->click(); }));
    }
    poller.stopThread();
    report("Refresh beside a running poller", refreshes);

    editor.reset();
    server.reset();
    UserDialogs::setInstance(nullptr);
    return 0;
}
