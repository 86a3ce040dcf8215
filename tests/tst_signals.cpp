#include "childstart.h"
#include "core/debugqt.h"
#include "core/eventpump.h"
#include "device/device.h"
#include "fieldsim.h"
#include "shell/signalwatcher.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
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

// A worker that runs until it is asked to stop, as a poll thread does, and
// traces as it goes.
class Worker : public QThread
{
protected:
    void run() override
    {
        for (int turn = 0; !isInterruptionRequested(); ++turn) {
            if (turn % 4 == 0)
                DQ_SINFO << "worker turn" << turn;
            msleep(5);
        }
    }
};

const int OperationSteps = 10;
// An orderly end takes well under this even on a loaded machine; the
// operation's steps alone, or its pause, would take 20 s.
const int OrderlyEndMs = 6000;
const int PauseMs = 20000;
// Long enough for a signal that would end the program to have done so.
const int StillRunningMs = 1000;

void printLine(const char *text)
{
    std::puts(text);
    std::fflush(stdout);
}

// Pauses as a device test does between its steps.
int runPause(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SignalWatcher watcher;
    QTimer::singleShot(0, [] {
        printLine("ready");
        EventPump::wait(PauseMs);
    });
    return app.exec();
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
    if (mode == "pause")
        return runPause(argc, argv);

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
    void endDuringLongOperation_data();
    void endDuringLongOperation();
    void signalIgnoredAtStart_data();
    void signalIgnoredAtStart();
    void readerBackAfterAPause();

private:
    static void startChild(QProcess &child, const QString &mode, ChildStart *start = nullptr);
    static void startChildWithOutput(QProcess &child, const QString &mode, ChildStart &start);
    static void waitUntilReady(QProcess &child, ChildStart &start);
};

void tst_Signals::startChild(QProcess &child, const QString &mode, ChildStart *start)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, mode);
    child.setProcessEnvironment(environment);
    ChildStart plain;
    (start ? start : &plain)->start(child, QCoreApplication::applicationFilePath());
    QVERIFY(child.waitForStarted());
}

// The child's output as the row names it: read by the test, or a pipe whose
// reader goes away once the child is ready, or a full pipe nobody reads.
void tst_Signals::startChildWithOutput(QProcess &child, const QString &mode, ChildStart &start)
{
    QFETCH(QString, output);
    if (output != "read") {
        QVERIFY(start.pipeOutput(output.startsWith("2>&1"),
                                 output == "full" ? ChildStart::NeverReads : ChildStart::Reads));
    }
    startChild(child, mode, &start);
    waitUntilReady(child, start);
    if (output.endsWith("reader gone")) {
        start.endReader();
        // The worker's trace meets the dead pipe before the signal comes.
        QTest::qWait(100);
    }
}

void tst_Signals::waitUntilReady(QProcess &child, ChildStart &start)
{
    QFETCH(QString, output);
    if (output.startsWith("2>&1")) {
        QVERIFY(start.readUntil("ready\n", 20000));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(child.waitForReadyRead(100) || child.canReadLine(), 20000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));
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

// The child's standard error is read by the test, or a pipe whose reader
// went away (a `tee` ended by the same Ctrl+C) or that nobody reads and is
// full; with "2>&1" standard output goes into the same pipe.
void tst_Signals::orderlyEnd_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("trace");
    const struct {
        int sig;
        const char *name;
        const char *trace;
    } signalsEnding[] = {
        { SIGTERM, "SIGTERM", "static::sig_handler() : signal 15('Terminated') catched" },
        { SIGHUP, "SIGHUP", "static::sig_handler() : signal 1('Hangup') catched" },
        { SIGINT, "SIGINT", "static::sig_handler() : signal 2('Interrupt') catched" },
    };
    for (const auto &ending : signalsEnding) {
        for (const char *output : { "read", "reader gone", "full" }) {
            const QString name = QString::fromLatin1(ending.name);
            QTest::newRow(qPrintable(name + ", " + output)) << ending.sig << output << ending.trace;
        }
    }
    QTest::newRow("SIGINT, 2>&1 reader gone") << int(SIGINT) << "2>&1 reader gone" << QString();
}

// The program ends in order, whatever became of its standard error: a write
// to it fails or is dropped, and the end goes on.
void tst_Signals::orderlyEnd()
{
    QFETCH(int, sig);
    QFETCH(QString, output);
    QFETCH(QString, trace);
    QProcess child;
    ChildStart start;
    startChildWithOutput(child, "wait", start);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(signalProgram(child, sig));
    QVERIFY(child.waitForFinished(20000));
    QVERIFY2(timer.elapsed() < OrderlyEndMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    if (!output.startsWith("2>&1"))
        QCOMPARE(child.readAllStandardOutput(), QByteArray("joined\n"));
    if (output == "read") {
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(errors.contains(trace), qPrintable(errors));
    }
}

void tst_Signals::endBeforeEventLoop_data()
{
    orderlyEnd_data();
}

// Before the event loop runs nothing would read the signal's note: the
// process ends at once, its own line written if standard error takes it.
void tst_Signals::endBeforeEventLoop()
{
    QFETCH(int, sig);
    QFETCH(QString, output);
    QFETCH(QString, trace);
    QProcess child;
    ChildStart start;
    startChildWithOutput(child, "before-loop", start);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(signalProgram(child, sig));
    QVERIFY(child.waitForFinished(20000));
    QVERIFY2(timer.elapsed() < OrderlyEndMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    if (output == "read") {
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(errors.contains(trace), qPrintable(errors));
    }
}

void tst_Signals::endDuringLongOperation_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("device transactions") << "operation";
    QTest::newRow("pause between steps") << "pause";
}

// An operation of many device transactions stops at its next step, and a
// pause between steps ends; the program ends in order within a moment, not
// after every step ran or the pause passed.
void tst_Signals::endDuringLongOperation()
{
    QFETCH(QString, mode);
    QProcess child;
    startChild(child, mode);
    QTRY_VERIFY_WITH_TIMEOUT(child.waitForReadyRead(100) || child.canReadLine(), 20000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(signalProgram(child, SIGTERM));
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(timer.elapsed() < OrderlyEndMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    if (mode != "operation")
        return;
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(output.startsWith("steps run: "), output.constData());
    QVERIFY2(output.mid(11).trimmed().toInt() == OperationSteps, output.constData());
}

void tst_Signals::signalIgnoredAtStart_data()
{
    QTest::addColumn<int>("ignored");
    QTest::addColumn<int>("ending");
    QTest::newRow("SIGINT (a script's background job)") << int(SIGINT) << int(SIGTERM);
    QTest::newRow("SIGHUP (nohup)") << int(SIGHUP) << int(SIGTERM);
    QTest::newRow("SIGTERM") << int(SIGTERM) << int(SIGINT);
}

// A signal the program was started with ignored stays ignored; the others
// still end it in order.
void tst_Signals::signalIgnoredAtStart()
{
    QFETCH(int, ignored);
    QFETCH(int, ending);
    QProcess child;
    ChildStart start;
    start.ignore(ignored);
    startChild(child, "wait", &start);
    QTRY_VERIFY_WITH_TIMEOUT(child.waitForReadyRead(100) || child.canReadLine(), 20000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));

    QVERIFY(signalProgram(child, ignored));
    QVERIFY(!child.waitForFinished(StillRunningMs));
    QVERIFY(signalProgram(child, ending));
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("joined\n"));
}

// Standard error full and not read for a while (a pager held on a page),
// then read again: the program went on meanwhile, its trace lines dropped,
// and the trace says where and how many before it goes on.
void tst_Signals::readerBackAfterAPause()
{
    QProcess child;
    ChildStart start;
    QVERIFY(start.pipeOutput(false, ChildStart::NeverReads));
    startChild(child, "wait", &start);
    QTRY_VERIFY_WITH_TIMEOUT(child.waitForReadyRead(100) || child.canReadLine(), 20000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));

    QTest::qWait(StillRunningMs);
    start.startReading();
    const QRegularExpression lost("\n([0-9]+) lines lost: standard error was not read\ninfo: .*worker turn");
    QTRY_VERIFY_WITH_TIMEOUT(lost.match(QString::fromLatin1(start.text())).hasMatch(), 20000);
    QVERIFY(lost.match(QString::fromLatin1(start.text())).captured(1).toInt() > 0);
    QVERIFY(signalProgram(child, SIGTERM));
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("joined\n"));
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
