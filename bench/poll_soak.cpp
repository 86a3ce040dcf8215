// Memory of a long measurement, offscreen: the generic device editor with
// its measurement page (table, the four curves of the plot in front, the
// archive in batches of 10 lines), its status strip, its dynamic-variables
// page and its communication log, polling a four-variable device of the
// simulator that answers at once.
//
// The page first polls the simulator for real, started as a user starts it
// (period 1 s); one of these polls gets no reply. A real poll takes about
// 0.3 s however fast the device answers (the 1200 baud pauses of the link
// layer), so 100 000 of them would take eight hours: the rest are the real
// polls replayed, every 2 s of poll time, one in a hundred the failed one.
// A replayed poll sends its log lines through the device to the editor's
// views (with the time of day of now in its frame lines), its status and
// error through the device's signals, and its result map, with the next
// time and other values, to the page as its poller hands it over. With
// --real every result is a real poll.
//
// Prints at 10 000, 50 000 and 100 000 results (or the given counts) the
// resident memory, the heap in use and what the caps bound: table rows,
// plot points, log lines. Then the cost of one item of each kind, measured
// alone (the log lines are those of the polls), and what one device's
// editor comes to with every cap full: the heap at the last count and what
// a table and the curves, filled alone, hold more at their caps. Counts
// beyond the caps (poll_soak 300000 350000) show the memory flat there.
//
// Usage: poll_soak [--real] [results...]

#include "benchline.h"
#include "core/debugqt.h"
#include "device/device.h"
#include "editor/logwidget.h"
#include "measure/measuretablemodel.h"
#include "measure/measurewidget.h"
#include "measure/plotter.h"
#include "models/defaultdevicewidget.h"
#include "tree/port.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The caps of one device's editor.
const int TableRowCap = 300000;
const int PlotCurves = 4;
const int PlotPointCap = 300000;
const int LogViewLineCap = 5000;
const int DeviceLogLineCap = 10000;
// Results that come from real polls before the replay; the one that gets
// no reply; every how many replayed results one fails.
const int RealPolls = 20;
const int FailedRealPoll = 10;
const int FailureEvery = 100;

// Bytes the program holds on the heap, large blocks included (freed memory
// not counted).
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

double mib(double bytes)
{
    return bytes / (1 << 20);
}

// Heap bytes per item that `add` leaves behind for `count` items, after
// `warmUp` items that fill caches and first allocations.
double bytesPerItem(int warmUp, int count, const std::function<void(int)> &add)
{
    for (int i = 0; i < warmUp; ++i)
        add(i);
    QCoreApplication::processEvents();
    const double before = heapBytes();
    for (int i = warmUp; i < warmUp + count; ++i)
        add(i);
    QCoreApplication::processEvents();
    return (heapBytes() - before) / count;
}

// A frame line's time of day ("hh:mm:ss.zzz TX (..."), renewed.
QString restamped(const QString &line)
{
    if (!line.contains(QLatin1String(" TX (")) && !line.contains(QLatin1String(" RX (")))
        return line;
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + line.mid(12);
}

// The log lines, status, error and result of one poll, to be replayed.
struct Transaction
{
    QStringList lines;
    QString statusText;
    QByteArray statusCode;
    QString error;
    QVariantMap result;
};

// The heap that `fill` leaves behind until `hold` is called with it.
double heapHeld(const std::function<void(const std::function<void()> &hold)> &fill)
{
    double held = 0;
    QCoreApplication::processEvents();
    const double before = heapBytes();
    fill([&] {
        QCoreApplication::processEvents();
        held = heapBytes() - before;
    });
    return held;
}

// A result table of `rows` rows, as the page fills it.
double tableHeap(int rows)
{
    return heapHeld([rows](const std::function<void()> &hold) {
        MeasureTableModel model;
        const QString status = QStringLiteral("00 00");
        for (int n = 0; n < rows; ++n) {
            MeasureTableModel::Row row;
            row.time = n;
            row.status = status;
            model.appendRow(row);
        }
        hold();
    });
}

// One curve of `points` points appended one by one to a shown plot, with
// the page's point limit.
double curveHeap(int points)
{
    return heapHeld([points](const std::function<void()> &hold) {
        Plotter plotter;
        plotter.maxPoints = PlotPointCap;
        plotter.resize(700, 400);
        plotter.show();
        for (int n = 0; n < points; ++n)
            plotter.addpendCurveData(0, QPointF(1.7e9 + n, std::sin(n / 100.0)));
        hold();
    });
}

struct ItemCosts
{
    double tableRow = 0;
    double plotPoint = 0;
    double logViewLine = 0;
    double logViewBeyondCap = 0;
    double logViewLongestLine = 0;
    double deviceLogLine = 0;
};

// Each kind of item alone; the log lines are those of a poll, in their
// order.
ItemCosts measureItemCosts(Port *port, const QStringList &pollLines)
{
    const int count = 100000;
    ItemCosts costs;
    costs.tableRow = (tableHeap(count + 1000) - tableHeap(1000)) / count;
    costs.plotPoint = (curveHeap(count + 1000) - curveHeap(1000)) / count;
    QStringList lines;
    for (const QString &line : pollLines)
        lines += line.split(QLatin1Char('\n'));
    const auto longest = std::max_element(lines.cbegin(), lines.cend(),
                                          [](const QString &a, const QString &b) { return a.size() < b.size(); });
    const auto logViewCost = [&](const std::function<QString(int)> &line, double *beyondCap) {
        QWidget window;
        auto *log = new LogWidget(&window);
        window.resize(900, 600);
        window.show();
        const auto append = [&](int n) { log->appendLogMessage(0, restamped(line(n))); };
        const double cost = bytesPerItem(0, LogViewLineCap, append);
        if (beyondCap)
            *beyondCap = bytesPerItem(0, LogViewLineCap, append);
        return cost;
    };
    costs.logViewLine = logViewCost([&](int n) { return lines.at(n % lines.size()); }, &costs.logViewBeyondCap);
    costs.logViewLongestLine = logViewCost([&](int) { return *longest; }, nullptr);
    Device *device = port->addDevice(QStringLiteral("Probe"), QStringLiteral("General"), -1);
    costs.deviceLogLine = bytesPerItem(0, DeviceLogLineCap, [&](int n) {
        device->appendModbusMessage(restamped(pollLines.at(n % pollLines.size())));
    });
    return costs;
}

struct Soak
{
    FieldSim *sim = nullptr;
    Device *device = nullptr;
    MeasureWidget *page = nullptr;
    QAbstractItemModel *table = nullptr;
    QPlainTextEdit *logView = nullptr;
    int handled = 0;
    bool capturing = true;
    Transaction pending;
    Transaction last;
    Transaction failed;
};

void printCheckpoint(const Soak &soak, double seconds)
{
    const int points = std::min(soak.handled, PlotPointCap) * PlotCurves;
    std::printf("%7d results  %6.1f s  resident %6.1f MiB  heap %6.1f MiB  | table %6d rows, plot %7d points, "
                "log view %5d lines\n",
                soak.handled, seconds, BenchLine::residentMiB(), mib(heapBytes()), soak.table->rowCount(), points,
                soak.logView->document()->blockCount());
    std::fflush(stdout);
}

void click(MeasureWidget *page, const char *button)
{
    page->findChild<QPushButton *>(QLatin1String(button))->click();
}

// Polling as a user starts it, with the period in seconds (unit 0) or
// minutes (unit 1).
void startPolling(MeasureWidget *page, int period, int unit)
{
    page->findChild<QCheckBox *>(QStringLiteral("chkPeriod"))->setChecked(true);
    page->findChild<QSpinBox *>(QStringLiteral("spnPeriod"))->setValue(period);
    page->findChild<QComboBox *>(QStringLiteral("cmbTimes"))->setCurrentIndex(unit);
    click(page, "btnStartStop");
}

// Events until the page has handled `count` results in all.
void waitForResults(const Soak &soak, int count)
{
    while (soak.handled < count)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
}

// What the device and the page pass on of each real poll is kept; one poll
// gets no reply.
void capture(Soak &soak)
{
    QObject::connect(soak.device, &Device::modbusMessage, soak.page, [&soak](int, const QString &line) {
        if (soak.capturing)
            soak.pending.lines << line;
    });
    QObject::connect(soak.device, &Device::deviceStatus, soak.page,
                     [&soak](const QString &text, const QByteArray &code) {
                         soak.pending.statusText = text;
                         soak.pending.statusCode = code;
                     });
    QObject::connect(soak.device, &Device::deviceError, soak.page,
                     [&soak](const QString &text) { soak.pending.error = text; });
    QObject::connect(soak.page, &MeasureWidget::responsePV, soak.page, [&soak](const QVariantMap &result) {
        ++soak.handled;
        if (soak.handled == FailedRealPoll - 1)
            soak.sim->injectFault(0, QJsonObject { { "command", 3 }, { "no_reply", true } });
        if (!soak.capturing)
            return;
        soak.pending.result = result;
        (result.contains(QStringLiteral("errorText")) ? soak.failed : soak.last) = soak.pending;
        soak.pending = Transaction();
    });
}

// A real poll once more, `seconds` later than the last one and with other
// values; the page has handled it on return.
void replay(Soak &soak, const Transaction &poll, int n, qint64 seconds)
{
    for (const QString &line : poll.lines)
        soak.device->sendModbusMessage(restamped(line));
    emit soak.device->deviceStatus(poll.statusText, poll.statusCode);
    if (!poll.error.isEmpty())
        emit soak.device->deviceError(poll.error);
    QVariantMap result = poll.result;
    result.insert(QStringLiteral("DateTime"), soak.last.result.value(QStringLiteral("DateTime")).toDateTime().addSecs(seconds));
    for (const char *key : { "PV", "SV", "TV", "QV", "output_current" }) {
        if (result.contains(QLatin1String(key)))
            result.insert(QLatin1String(key), float(result.value(QLatin1String(key)).toFloat() + std::sin(n / 300.0)));
    }
    QMetaObject::invokeMethod(soak.page, "showPeriodResponsePV", Qt::QueuedConnection, Q_ARG(QVariantMap, result));
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);

    QStringList args = app.arguments().mid(1);
    const bool allReal = args.removeAll(QStringLiteral("--real")) > 0;
    QList<int> checkpoints;
    for (const QString &arg : std::as_const(args))
        checkpoints << arg.toInt();
    if (checkpoints.isEmpty())
        checkpoints = { 10000, 50000, 100000 };
    std::sort(checkpoints.begin(), checkpoints.end());
    if (checkpoints.first() <= RealPolls) {
        std::fprintf(stderr, "usage: poll_soak [--real] [results > %d...]\n", RealPolls);
        return 2;
    }

    BenchLine line;
    if (!line.start())
        return 1;
    Device *device = line.device();

    Soak soak;
    soak.sim = &line.sim();
    soak.device = device;
    auto editor = std::make_unique<DefaultDeviceWidget>();
    editor->setItem(device);
    // As a successful identification leaves it.
    emit editor->updateButtons(true);
    editor->resize(1200, 800);
    editor->show();
    soak.page = editor->findChild<MeasureWidget *>();
    soak.table = soak.page->findChild<QTableView *>(QStringLiteral("tableWidget"))->model();
    soak.logView = editor->findChild<QPlainTextEdit *>(QStringLiteral("modbusLogTextEdit"));
    editor->findChild<QTabWidget *>(QStringLiteral("tabMainWidget"))->setCurrentWidget(soak.page);
    for (const char *name : { "chkSV", "chkTV", "chkQV" })
        soak.page->findChild<QCheckBox *>(QLatin1String(name))->setChecked(true);
    soak.page->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    capture(soak);

    std::printf("poll_soak: generic editor, 4 variables, plot in front, archive on; resident at start %.1f MiB, "
                "heap %.1f MiB\n",
                BenchLine::residentMiB(), mib(heapBytes()));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    startPolling(soak.page, 1, 0);
    waitForResults(soak, allReal ? checkpoints.first() : RealPolls);
    const bool replayed = !allReal;
    if (replayed) {
        // The poll at the start is the last real one.
        click(soak.page, "btnStartStop");
        startPolling(soak.page, 60, 1);
        waitForResults(soak, RealPolls + 1);
        soak.capturing = false;
        std::printf("%d real polls, %d log lines each (%d for the one without a reply); the rest replayed\n",
                    soak.handled, int(soak.last.lines.size()), int(soak.failed.lines.size()));
    }
    const int firstReplayed = soak.handled;
    for (int checkpoint : std::as_const(checkpoints)) {
        for (int n = soak.handled; replayed && n < checkpoint; ++n)
            replay(soak, n % FailureEvery ? soak.last : soak.failed, n, 2 * qint64(n - firstReplayed + 1));
        waitForResults(soak, checkpoint);
        printCheckpoint(soak, double(clock.elapsed()) / 1000);
    }
    const int results = soak.handled;
    const double heapAtEnd = heapBytes();
    const double residentAtEnd = BenchLine::residentMiB();
    click(soak.page, "btnStartStop");

    const ItemCosts costs = measureItemCosts(line.port(), soak.last.lines);
    std::printf("cost of one item: table row %.0f B, plot point %.0f B, device log line %.0f B, log view line %.0f B "
                "(the longest %.0f B; %.0f B each beyond its cap)\n",
                costs.tableRow, costs.plotPoint, costs.deviceLogLine, costs.logViewLine, costs.logViewLongestLine,
                costs.logViewBeyondCap);
    // What the table and the curves hold at their caps beyond what they
    // hold now, each filled alone (their storage grows in steps).
    double toCaps = 0;
    if (results < TableRowCap)
        toCaps += tableHeap(TableRowCap) - tableHeap(results);
    if (results < PlotPointCap)
        toCaps += PlotCurves * (curveHeap(PlotPointCap) - curveHeap(results));
    const double atCaps = heapAtEnd + toCaps;
    std::printf("one device at its caps (%d rows, %d x %d points, %d + %d log lines): heap about %.1f MiB, "
                "resident about %.1f MiB\n",
                TableRowCap, PlotCurves, PlotPointCap, LogViewLineCap, DeviceLogLineCap, mib(atCaps),
                residentAtEnd + mib(atCaps - heapAtEnd));

    editor.reset();
    return 0;
}
