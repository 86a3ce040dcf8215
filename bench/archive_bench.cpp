// The archive writer: how many poll results a second go through it, from
// formatting on the caller's thread to the line on disk, with batches of 10
// and of 1000 lines; and how long a single poll result takes from its hand
// over to the writer until its line is written, with a batch of one line
// (with a batch of n lines a result further waits for the n - 1 polls after
// it, that is (n - 1) polling periods).
//
// Usage: archive_bench [lines] [latency samples] [folder]

#include "core/debugqt.h"
#include "measure/filethread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QDateTime Start(QDate(2024, 5, 14), QTime(9, 30, 0));

QVariantMap parameters(const QString &folder, int batch, const QString &name)
{
    QVariantMap map;
    map.insert("name", name);
    map.insert("full_name", "Boiler1 ; FEED WATER ; General ; /dev/ttyUSB0 ; 0");
    map.insert("archive_type", "1sec");
    map.insert("date", Start);
    map.insert("archive_path", folder);
    map.insert("write_line_count", batch);
    return map;
}

// A four-variable poll result as the command 3 poller emits it.
QVariantMap pollResult(int second)
{
    QVariantMap result;
    result.insert("PV", 21.47f + float(second % 100) / 100);
    result.insert("PVUnitCodeText", "degC");
    result.insert("SV", 19.8f);
    result.insert("TV", 0.0f);
    result.insert("QV", 1.25f);
    result.insert("output_current", 7.44f);
    result.insert("DateTime", Start.addSecs(second % 3600));
    result.insert("statusCode", "00 00");
    result.insert("statusText", QString());
    return result;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[index];
}

void throughput(const QString &folder, int batch, int lines)
{
    auto writer = std::make_unique<FileThread>();
    if (!writer->setParameters(parameters(folder, batch, QStringLiteral("batch%1").arg(batch)))) {
        std::fprintf(stderr, "%s\n", qPrintable(writer->errorString()));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lines; ++i)
        writer->appendHARTDataToWrite(pollResult(i));
    const double queuedMs = double(timer.nsecsElapsed()) / 1e6;
    // The destructor returns once every queued line is on disk.
    writer.reset();
    const double totalMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("batch %4d: %8d lines in %8.1f ms = %9.0f lines/s "
                "(caller thread %.2f us a line)\n",
                batch, lines, totalMs, lines / totalMs * 1000.0, queuedMs * 1000.0 / lines);
}

void latency(const QString &folder, int samples)
{
    FileThread writer;
    if (!writer.setParameters(parameters(folder, 1, QStringLiteral("latency")))) {
        std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
        return;
    }
    QSemaphore written;
    QObject::connect(&writer, &FileThread::writeLines, &writer,
                     [&written](const QString &, int) { written.release(); },
                     Qt::DirectConnection);
    std::vector<double> delays;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        writer.appendHARTDataToWrite(pollResult(i));
        written.acquire();
        delays.push_back(double(timer.nsecsElapsed()) / 1e3);
        // The next poll comes later, as on a real line.
        QThread::msleep(2);
    }
    std::printf("batch    1: result to line on disk over %d results: median %.0f us, "
                "99%% %.0f us, max %.0f us\n",
                samples, percentile(delays, 0.5), percentile(delays, 0.99),
                percentile(delays, 1.0));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags);
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const int samples = argc > 2 ? std::max(1, atoi(argv[2])) : 500;
    QTemporaryDir temporary;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path();

    throughput(folder, 10, lines);
    throughput(folder, 1000, lines);
    latency(folder, samples);
    return 0;
}
