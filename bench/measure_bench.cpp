// The measurement page, offscreen: poll results handed to the page's result
// slot one after another, each into the table, the four plot curves and the
// archive (batches of 10 lines), with the table following its newest row and
// without the event processing that the page does between replies while it
// polls. The page polls a simulated device (one poll at the start, then one
// an hour), so it is in its polling state as in use. Prints the time per
// result for the first results, the last results before the row limit and
// the results after it (the oldest row then goes with each new one), and
// the resident memory with the table filled up to the limit. Between the
// results the window is repainted every 100 results, outside the timing.
//
// For comparison, --table-widget fills a table of item widgets with the same
// cell texts and the same row limit, and prints the same figures.
//
// Usage: measure_bench [results] [rows]
//        measure_bench --table-widget [results] [rows]

#include "benchline.h"
#include "core/debugqt.h"
#include "device/device.h"
#include "measure/measurewidget.h"
#include "tree/port.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QDateTime Start(QDate(2024, 5, 17), QTime(0, 0, 0));

// A four-variable poll result as the command 3 poller emits it, one a second.
QVariantMap pollResult(int n)
{
    QVariantMap result;
    result.insert("PV", float(21.5 + 3 * std::sin(n / 300.0)));
    result.insert("PVUnitCodeText", "degC");
    result.insert("SV", float(19.75 + std::sin(n / 50.0)));
    result.insert("SVUnitCodeText", "degC");
    result.insert("TV", float(1.25 + 0.1 * std::sin(n / 20.0)));
    result.insert("TVUnitCodeText", "bar");
    result.insert("QV", float(12.5 + 0.5 * std::sin(n / 700.0)));
    result.insert("QVUnitCodeText", "mA");
    result.insert("output_current", float(12.0 + std::sin(n / 300.0)));
    result.insert("DateTime", Start.addSecs(n));
    result.insert("statusCode", "00 00");
    result.insert("statusText", QString());
    return result;
}

// The window repaints now and then, as it does between replies in use;
// without it the views' scroll updates pile up unpainted. Not timed.
void repaintNow(int n)
{
    if (n % 100 == 99)
        QCoreApplication::processEvents();
}

// Times `count` calls of add(n) for n from `first` on and prints them.
void timeResults(const char *what, int first, int count, const std::function<void(int)> &add)
{
    if (count <= 0)
        return;
    std::vector<double> times;
    times.reserve(size_t(count));
    QElapsedTimer timer;
    timer.start();
    for (int n = first; n < first + count; ++n) {
        const qint64 before = timer.nsecsElapsed();
        add(n);
        times.push_back(double(timer.nsecsElapsed() - before) / 1e6);
        repaintNow(n);
    }
    double total = 0;
    for (double t : times)
        total += t;
    std::sort(times.begin(), times.end());
    std::printf("%-44s %7d results: mean %.3f ms, median %.3f ms, 99%% %.3f ms, max %.1f ms\n", what,
                count, total / count, times[times.size() / 2], times[times.size() * 99 / 100],
                times.back());
}

void fill(int from, int to, const std::function<void(int)> &add)
{
    for (int n = from; n < to; ++n) {
        add(n);
        repaintNow(n);
    }
}

void run(const char *name, int results, int rows, const std::function<void(int)> &add,
         const std::function<int()> &rowCount)
{
    std::printf("%s, resident memory at start %.1f MiB\n", name, BenchLine::residentMiB());
    timeResults("first results", 0, results, add);
    std::printf("resident memory at %d rows: %.1f MiB\n", rowCount(), BenchLine::residentMiB());
    const int tail = std::min(results, rows - results);
    fill(results, rows - tail, add);
    timeResults("last results before the row limit", rows - tail, tail, add);
    std::printf("resident memory at %d rows: %.1f MiB\n", rowCount(), BenchLine::residentMiB());
    timeResults("results beyond the row limit", rows, results, add);
    std::printf("resident memory at %d rows: %.1f MiB\n", rowCount(), BenchLine::residentMiB());
}

int pageBench(int results, int rows)
{
    BenchLine line;
    if (!line.start())
        return 1;
    Device *device = line.device();

    auto page = std::make_unique<MeasureWidget>(nullptr, 4);
    page->onDeviceChanged(device);
    page->onUpdateButtons(true);
    page->setMaxRowCount(rows);
    page->setReplyEventProcessing(false);
    page->resize(931, 612);
    page->show();
    for (const char *name : { "chkSV", "chkTV", "chkQV" })
        page->findChild<QCheckBox *>(QLatin1String(name))->setChecked(true);
    page->findChild<QCheckBox *>(QStringLiteral("chkPeriod"))->setChecked(true);
    page->findChild<QSpinBox *>(QStringLiteral("spnPeriod"))->setValue(60);
    page->findChild<QComboBox *>(QStringLiteral("cmbTimes"))->setCurrentIndex(1);
    page->findChild<QPushButton *>(QStringLiteral("btnStartStop"))->click();

    // The poll at the start comes first.
    auto *view = page->findChild<QAbstractItemView *>(QStringLiteral("tableWidget"));
    QElapsedTimer wait;
    wait.start();
    while (view->model()->rowCount() == 0 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const auto add = [&page](int n) {
        QMetaObject::invokeMethod(page.get(), "showPeriodResponsePV", Qt::DirectConnection,
                                  Q_ARG(QVariantMap, pollResult(n)));
    };
    run("measurement page", results, rows, add, [view] { return view->model()->rowCount(); });

    page->findChild<QPushButton *>(QStringLiteral("btnStartStop"))->click();
    page.reset();
    return 0;
}

// What a table of item widgets costs for the same rows: eight items a row,
// row 0 removed beyond the limit.
int tableWidgetBench(int results, int rows)
{
    QTableWidget table(0, 8);
    table.resize(700, 560);
    table.show();
    const auto add = [&table, rows](int n) {
        const QVariantMap result = pollResult(n);
        const int row = table.rowCount();
        table.setRowCount(row + 1);
        const QStringList texts {
            result.value("DateTime").toDateTime().toString("dd.MM.yyyy hh:mm:ss"),
            QString::number(double(result.value("PV").toFloat()), 'f', 2),
            QString::number(double(result.value("output_current").toFloat()), 'f', 2),
            result.value("statusCode").toString(),
            result.value("statusText").toString(),
            QString::number(double(result.value("SV").toFloat()), 'f', 2),
            QString::number(double(result.value("TV").toFloat()), 'f', 2),
            QString::number(double(result.value("QV").toFloat()), 'f', 2),
        };
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            if (column != 0 && column != 4)
                item->setTextAlignment(Qt::AlignCenter);
            table.setItem(row, column, item);
        }
        table.scrollToBottom();
        while (table.rowCount() > rows)
            table.removeRow(0);
    };
    run("table of item widgets", results, rows, add, [&table] { return table.rowCount(); });
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);

    QStringList args = app.arguments().mid(1);
    const bool tableWidget = args.removeAll(QStringLiteral("--table-widget")) > 0;
    const int results = args.value(0, QStringLiteral("10000")).toInt();
    const int rows = args.value(1, QStringLiteral("300000")).toInt();
    if (results <= 0 || rows < results) {
        std::fprintf(stderr, "usage: measure_bench [--table-widget] [results] [rows >= results]\n");
        return 2;
    }
    return tableWidget ? tableWidgetBench(results, rows) : pageBench(results, rows);
}
