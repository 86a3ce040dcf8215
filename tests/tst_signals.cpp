#include "core/debugqt.h"
#include "device/device.h"
#include "fieldsim.h"
#include "shell/signalwatcher.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

// The signal handling, each case in a child process: this same program
// started again with TESSEL_SIGNAL_CHILD naming what the child does.

namespace {

const char ChildVariable[] = "TESSEL_SIGNAL_CHILD";

// A worker that runs until it is asked to stop, as a poll thread does.
class Worker : public QThread
{
protected:
    void run() override
    {
        while (!isInterruptionRequested())
            msleep(5);
    }
};

const int OperationSteps = 10;
// An orderly end takes well under this even on a loaded machine; the
// operation's steps alone would take 20 s.
const int OrderlyEndMs = 6000;

void printLine(const char *text)
{
    std::puts(text);
    std::fflush(stdout);
}

// Identifies a device that never answers, step after step; each step would
// wait for its two-second response time-out.
int runLongOperation(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SignalWatcher watcher;
    FieldSim sim;
    sim.setQuiet(true);
    if (!sim.start(QStringLiteral(R"({"pacing": false, "devices": [{"polling_address": 0, "no_reply": true}]})")))
        return 2;
    Server server(nullptr);
    Port *port = server.addPort(QStringLiteral("COM1"), -1);
    port->setSerialName(sim.slavePath());
    port->m_hart.setResponseTimeout(2000);
    Device *device = port->addDevice(QStringLiteral("device"), QStringLiteral("General"), -1);
    int steps = 0;
    QTimer::singleShot(0, [device, &steps] {
        printLine("ready");
        for (; steps < OperationSteps; ++steps)
            device->checkHartDevice(QString(), QString(), false);
    });
    const int status = app.exec();
    std::printf("steps run: %d\n", steps);
    return status;
}

} // namespace

// Non-static and not inlined, so that its name shows in the crash trace;
// a real fault even under the undefined-behaviour sanitizer.
__attribute__((noinline, no_sanitize("undefined"))) void crashChild()
{
    *static_cast<volatile int *>(nullptr) = 1;
}

static int runChild(int argc, char *argv[], const QByteArray &mode)
{
    DebugQt::instance(DebugQt::StartupFlags, nullptr)->set_emitting(true);
    SignalWatcher::install();
    if (mode == "segv")
        crashChild();
    if (mode == "segv-thread") {
        std::thread(crashChild).join();
        return 1;
    }
    if (mode == "before-loop") {
        printLine("ready");
        for (;;)
            ::pause();
    }
    if (mode == "operation")
        return runLongOperation(argc, argv);

    QCoreApplication app(argc, argv);
    SignalWatcher watcher;
    Worker worker;
    worker.start();
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    const int status = app.exec();
    worker.requestInterruption();
    worker.wait();
    std::puts("joined");
    return status;
}

class tst_Signals : public QObject
{
    Q_OBJECT

private slots:
    void segmentationFault_data();
    void segmentationFault();
    void orderlyEnd_data();
    void orderlyEnd();
    void endBeforeEventLoop_data();
    void endBeforeEventLoop();
    void endDuringLongOperation();

private:
    static void startChild(QProcess &child, const QString &mode);
};

void tst_Signals::startChild(QProcess &child, const QString &mode)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, mode);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
}

void tst_Signals::segmentationFault_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("main thread") << "segv";
    QTest::newRow("other thread") << "segv-thread";
}

void tst_Signals::segmentationFault()
{
    QFETCH(QString, mode);
    QProcess child;
    startChild(child, mode);
    QVERIFY(child.waitForFinished(20000));

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 139);
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(errors.contains("\n*** Segmentation fault ***\nBT: obtained "), qPrintable(errors));
    QVERIFY2(errors.contains(": crashChild() ["), qPrintable(errors));
    QVERIFY(errors.endsWith("]\n"));
}

void tst_Signals::orderlyEnd_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("trace");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "static::sig_handler() : signal 15('Terminated') catched";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "static::sig_handler() : signal 1('Hangup') catched";
    QTest::newRow("SIGINT") << int(SIGINT) << "static::sig_handler() : signal 2('Interrupt') catched";
}

void tst_Signals::orderlyEnd()
{
    QFETCH(int, sig);
    QFETCH(QString, trace);
    QProcess child;
    startChild(child, "wait");
    QTRY_VERIFY_WITH_TIMEOUT(child.waitForReadyRead(100) || child.canReadLine(), 20000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));

    QCOMPARE(::kill(pid_t(child.processId()), sig), 0);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("joined\n"));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(errors.contains(trace), qPrintable(errors));
}

void tst_Signals::endBeforeEventLoop_data()
{
    orderlyEnd_data();
}

// Before the event loop runs nothing would read the signal's note: the
// process ends at once.
void tst_Signals::endBeforeEventLoop()
{
    QFETCH(int, sig);
    QFETCH(QString, trace);
    QProcess child;
    startChild(child, "before-loop");
    QTRY_VERIFY_WITH_TIMEOUT(child.waitForReadyRead(100) || child.canReadLine(), 20000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(child.processId()), sig), 0);
    QVERIFY(child.waitForFinished(20000));
    QVERIFY2(timer.elapsed() < OrderlyEndMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(errors.contains(trace), qPrintable(errors));
}

// An operation of many device transactions stops at its next step; the
// program ends in order within a moment, not after every step ran.
void tst_Signals::endDuringLongOperation()
{
    QProcess child;
    startChild(child, "operation");
    QTRY_VERIFY_WITH_TIMEOUT(child.waitForReadyRead(100) || child.canReadLine(), 20000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(timer.elapsed() < OrderlyEndMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(output.startsWith("steps run: "), output.constData());
    QVERIFY2(output.mid(11).trimmed().toInt() == OperationSteps, output.constData());
}

int main(int argc, char *argv[])
{
    const QByteArray mode = qgetenv(ChildVariable);
    if (!mode.isEmpty())
        return runChild(argc, argv, mode);

    QCoreApplication app(argc, argv);
    tst_Signals test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signals.moc"
