#include "core/debugqt.h"
#include "core/quitrequest.h"
#include "device/device.h"
#include "fieldsim.h"
#include "service/testrunner.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>
#include <QtEndian>
#include <QTranslator>
#include <QtTest>

#include <memory>

using Step = TestRunner::Step;

class tst_TestRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void workedExample();
    void cycles_data();
    void cycles();
    void valueLists();
    void readBack_data();
    void readBack();
    void roundTotals_data();
    void roundTotals();
    void continueAfterInterrupt();
    void interruptedStepNeverReadsClean_data();
    void interruptedStepNeverReadsClean();
    void pauseHonoursCancel();
    void quitEndsTheRunAsCancel_data();
    void quitEndsTheRunAsCancel();
    void continueFixesTheLoopAgain_data();
    void continueFixesTheLoopAgain();
    void printedParameters();
    void shortestSingleForm();
    void refusedWrite();
    void dateOutsideRangeIsNotWritten();
    void undecodedAnswer();
    void secretValues_data();
    void secretValues();
    void mapRestored();
    void russianCounts_data();
    void russianCounts();
    void russianInterruptionAndCurrent();

private:
    QList<int> commandsSent() const;
    static Step readStep(int command, int cycles, const QVariantMap &object = {});
    static Step writeStep(int command, const QVariantMap &parameters, int readCommand = -1);
    QMetaObject::Connection cancelAtProgress(int value);

    std::unique_ptr<Server> m_server;
    std::unique_ptr<FieldSim> m_sim;
    Device *m_device = nullptr;
    std::unique_ptr<TestRunner> m_runner;
    QStringList m_report;
    QStringList m_log;
};

// The user's Cancel as the run reaches the progress value.
QMetaObject::Connection tst_TestRunner::cancelAtProgress(int value)
{
    return connect(m_runner.get(), &TestRunner::progressValueChanged, m_runner.get(), [this, value](int now) {
        if (now == value)
            m_runner->cancel();
    });
}

void tst_TestRunner::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

// A generic transmitter on a simulated line, identified, and a runner
// without pauses whose report and log are collected.
void tst_TestRunner::init()
{
    m_server = std::make_unique<Server>(nullptr);
    Port *port = m_server->addPort(QStringLiteral("COM1"), -1);
    m_device = port->addDevice(QStringLiteral("dev"), QStringLiteral("General"), -1);

    m_sim = std::make_unique<FieldSim>();
    m_sim->setQuiet(true);
    const QJsonObject device { { "polling_address", 0 }, { "tag", "TT-1" } };
    QVERIFY2(m_sim->start(QJsonObject { { "pacing", false }, { "devices", QJsonArray { device } } }),
             qPrintable(m_sim->errorString()));
    QVERIFY(port->setSerialName(m_sim->slavePath()));
    QVERIFY2(m_device->checkHartDevice(QString(), QString(), false), qPrintable(m_device->errorText()));
    m_sim->clearRequests();

    m_runner = std::make_unique<TestRunner>();
    m_runner->setDevice(m_device);
    m_runner->setPause(0);
    m_report.clear();
    m_log.clear();
    connect(m_runner.get(), &TestRunner::reportEntry, this, [this](const QString &t) { m_report << t; });
    connect(m_runner.get(), &TestRunner::logEntry, this, [this](const QString &t) { m_log << t; });
}

void tst_TestRunner::cleanup()
{
    m_runner.reset();
    m_server.reset();
    m_sim.reset();
}

QList<int> tst_TestRunner::commandsSent() const
{
    QList<int> commands;
    for (const fieldsim::Request &request : m_sim->requestFrames())
        commands.append(request.command);
    return commands;
}

Step tst_TestRunner::readStep(int command, int cycles, const QVariantMap &object)
{
    Step step;
    step.command = command;
    step.context = QStringLiteral("read %1").arg(command);
    step.cycles = cycles;
    step.object = object;
    return step;
}

Step tst_TestRunner::writeStep(int command, const QVariantMap &parameters, int readCommand)
{
    Step step;
    step.command = command;
    step.context = QStringLiteral("write %1").arg(command);
    step.object = { { "number", command }, { "parameters", parameters } };
    if (readCommand >= 0)
        step.object.insert("read_cmd", readCommand);
    return step;
}

// One write step, one variable with two values, one cycle, read back.
void tst_TestRunner::workedExample()
{
    m_runner->setSteps({ writeStep(6, { { "polling_address", QVariantList { 1, 0 } } }, 7) });
    m_runner->start();

    QCOMPARE(m_report, QStringList({ "###### Test round 1 ######\n",
                                     "Test command 6 - write 6 (1 cycles)...",
                                     "\tvalues - [1]",
                                     "\tvalues - [0]",
                                     "\nTest of command 6 completed.",
                                     "No errors.\n",
                                     "Total round errors: 0\n" }));
    QCOMPARE(m_log, QStringList({ "###### Test round 1 ######\n",
                                  "Test command 6 - write 6 (1 cycles)...",
                                  "\n\twriting values - [1]",
                                  "\n\twriting values - [0]",
                                  "\nTest of command 6 completed.\n" }));
    QCOMPARE(commandsSent(), QList<int>({ 6, 7, 6, 7 }));
    QCOMPARE(m_runner->steps().first().errorCount.toString(), QStringLiteral("No errors."));
    QVERIFY(m_runner->isFinished());
    QVERIFY(!m_runner->isCanceled());
}

void tst_TestRunner::cycles_data()
{
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("reads");

    QTest::newRow("none") << 0 << 0;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("negative counts by its size") << -3 << 3;
}

void tst_TestRunner::cycles()
{
    QFETCH(int, cycles);
    QFETCH(int, reads);

    QSignalSpy progress(m_runner.get(), &TestRunner::roundEntered);
    m_runner->setSteps({ readStep(3, cycles) });
    m_runner->start();

    QCOMPARE(commandsSent(), QList<int>(reads, 3));
    QCOMPARE(m_report.mid(1, 3),
             QStringList({ QStringLiteral("Test command 3 - read 3 (%1 cycles)...").arg(reads),
                           "\nTest of command 3 completed.", "No errors.\n" }));
    QCOMPARE(progress.first().at(1).toInt(), reads);
}

// Lists of 3 and 5 values send 3 value sets, variables in name order.
void tst_TestRunner::valueLists()
{
    m_device->setDeviceInfo("range_unit_code", 32);
    m_runner->setSteps({ writeStep(35, { { "range_min", QVariantList { 0, 1, 2, 3, 4 } },
                                         { "range_max", QVariantList { 100, 150.5, 123.456789 } } },
                                   15) });
    m_runner->start();

    QCOMPARE(commandsSent(), QList<int>({ 35, 15, 35, 15, 35, 15 }));
    QCOMPARE(m_report.mid(2, 3), QStringList({ "\tvalues - [100 | 0]", "\tvalues - [150.5 | 1]",
                                               "\tvalues - [123.456789 | 2]" }));
    // 123.456789 comes back as the nearest single-precision float.
    QVERIFY2(m_report.contains("No errors.\n"), qPrintable(m_report.join('|')));
}

void tst_TestRunner::readBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("readCommand");
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QString>("error");

    QTest::newRow("text equal to a number") << "polling_address" << 7 << QVariant("1") << QString();
    QTest::newRow("byte wraps") << "current_loop_mode" << 7 << QVariant(257)
                                << "current_loop_mode validation error: send:257 recv:1";
    QTest::newRow("not filled by the read") << "polling_address" << 2 << QVariant(1)
                                            << "polling_address validation error: send:1 recv:";
}

// A value read back is compared as a number when both sides are numbers,
// else as text; a variable the read does not fill reads back empty.
void tst_TestRunner::readBack()
{
    QFETCH(QString, key);
    QFETCH(int, readCommand);
    QFETCH(QVariant, sent);
    QFETCH(QString, error);

    m_runner->setSteps({ writeStep(6, { { key, QVariantList { sent } } }, readCommand) });
    m_runner->start();

    const Step step = m_runner->steps().first();
    if (error.isEmpty()) {
        QCOMPARE(step.errorCount.toString(), QStringLiteral("No errors."));
        return;
    }
    QCOMPARE(step.errorCount.toInt(), 1);
    QCOMPARE(step.errorText, QStringLiteral("1 errors: ") + error);
    const int summary = m_report.indexOf(QString(30, '-'));
    QVERIFY(summary > 0);
    QCOMPARE(m_report.at(summary - 2), "\t" + error);
    QCOMPARE(m_report.mid(summary + 1),
             QStringList({ "1 errors: " + error, "total command 6 errors: 1\n",
                           "Total round errors: 1\n", "1 errors: validation errors" }));
}

// A failing read in every round: one round prints its totals only, two
// add the test totals after the last round.
void tst_TestRunner::roundTotals_data()
{
    QTest::addColumn<int>("rounds");
    QTest::newRow("one round") << 1;
    QTest::newRow("two rounds") << 2;
}

void tst_TestRunner::roundTotals()
{
    QFETCH(int, rounds);

    QSignalSpy totals(m_runner.get(), &TestRunner::totalChanged);
    m_runner->setRounds(rounds);
    m_runner->setSteps({ readStep(3, 1), readStep(140, 1) });
    m_runner->start();

    const QString error = m_device->errorText();
    QVERIFY(!error.isEmpty());
    QCOMPARE(m_report.count("###### Test round 2 ######\n"), rounds - 1);
    QStringList tail { "Total round errors: 1\n", "1 errors: " + error };
    if (rounds == 2)
        tail << QString(20, '_') << "Total test errors: 2\n" << "2 errors: " + error << " \n";
    QCOMPARE(m_report.mid(m_report.size() - tail.size()), tail);
    QCOMPARE(totals.count(), rounds);
    QCOMPARE(totals.last().first().toInt(), 1);
    QCOMPARE(m_runner->steps().at(1).errorCount.toInt(), 1);
    QVERIFY(m_runner->isFinished());
}

// Cancelled in the second step of round 1, resumed: the step runs again
// from its first cycle, round 1 ends, round 2 follows with its header.
void tst_TestRunner::continueAfterInterrupt()
{
    m_runner->setRounds(2);
    m_runner->setSteps({ readStep(3, 2), readStep(1, 2), readStep(140, 1) });
    auto canceling = cancelAtProgress(3);
    QSignalSpy stopped(m_runner.get(), &TestRunner::stopped);
    m_runner->start();

    QVERIFY(m_runner->isCanceled());
    QVERIFY(!m_runner->isFinished());
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(commandsSent(), QList<int>({ 3, 3, 1 }));
    QCOMPARE(m_report.last(), QStringLiteral("\n === Test of command 1 was interrupted. ===\n"));
    QCOMPARE(m_runner->steps().at(1).errorCount.toString(), QStringLiteral("Interrupted."));

    disconnect(canceling);
    m_report.clear();
    m_sim->clearRequests();
    QSignalSpy entered(m_runner.get(), &TestRunner::roundEntered);
    m_runner->resume();

    QVERIFY(!m_runner->isCanceled());
    QVERIFY(m_runner->isFinished());
    QCOMPARE(commandsSent(), QList<int>({ 1, 1, 140, 3, 3, 1, 1, 140 }));
    QCOMPARE(m_report.first(), QStringLiteral("Test command 1 - read 1 (2 cycles)..."));
    QCOMPARE(m_report.count("###### Test round 1 ######\n"), 0);
    QCOMPARE(m_report.count("###### Test round 2 ######\n"), 1);
    QCOMPARE(m_report.count("Total round errors: 1\n"), 2);
    QCOMPARE(m_report.count("Total test errors: 2\n"), 1);
    // The progress goes on from the start of the interrupted step.
    QCOMPARE(entered.first().at(2).toInt(), 2);
}

void tst_TestRunner::interruptedStepNeverReadsClean_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("failing");

    QTest::newRow("no error before the cancel") << 3 << false;
    // The generic device does not know command 140.
    QTest::newRow("an error before the cancel") << 140 << true;
}

// A step cancelled after its first of three cycles did not run through:
// its row says so beside the errors met so far, and the report ends with
// the interruption, never with "No errors." or the step's totals.
void tst_TestRunner::interruptedStepNeverReadsClean()
{
    QFETCH(int, command);
    QFETCH(bool, failing);

    m_runner->setSteps({ readStep(command, 3) });
    cancelAtProgress(1);
    m_runner->start();

    QVERIFY(m_runner->isCanceled());
    const Step step = m_runner->steps().first();
    if (failing) {
        QCOMPARE(step.errorCount.toInt(), 1);
        QCOMPARE(step.errorText, "1 errors: " + m_device->errorText() + "\nInterrupted.");
    } else {
        QCOMPARE(commandsSent(), QList<int>({ command }));
        QCOMPARE(step.errorCount.toString(), QStringLiteral("Interrupted."));
        QCOMPARE(step.errorText, QString());
    }
    QCOMPARE(m_report.last(), QStringLiteral("\n === Test of command %1 was interrupted. ===\n").arg(command));
    QVERIFY2(!m_report.contains("No errors.\n"), qPrintable(m_report.join('|')));
    QVERIFY2(!m_report.join('|').contains("total command"), qPrintable(m_report.join('|')));
}

// A long pause lets events run and ends at a cancel.
void tst_TestRunner::pauseHonoursCancel()
{
    QVariantMap object { { "delay", 60000 } };
    m_runner->setSteps({ readStep(3, 3, object) });
    bool ticked = false;
    QTimer::singleShot(50, this, [&ticked] { ticked = true; });
    QTimer::singleShot(200, m_runner.get(), &TestRunner::cancel);
    QElapsedTimer timer;
    timer.start();
    m_runner->start();

    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(ticked);
    QVERIFY(m_runner->isCanceled());
    QCOMPARE(commandsSent(), QList<int>({ 3 }));
}

void tst_TestRunner::quitEndsTheRunAsCancel_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("in a pause") << "pause";
    QTest::newRow("in the middle of a write") << "exchange";
    QTest::newRow("between the cycles of a step") << "cycle";
}

// The program's end stops a run wherever a cancel would: in a long pause,
// in the wait of an exchange (whose failure is no fault of the device) and
// between cycles. The step is logged as interrupted, never as completed, and
// nothing is counted as an error.
void tst_TestRunner::quitEndsTheRunAsCancel()
{
    QFETCH(QString, where);
    const auto endQuit = qScopeGuard([] { QuitRequest::reset(); });
    QTimer inDelay;
    if (where == "pause") {
        // Asked once the first read is over and its port free again: the
        // request lands in the step's delay, not in its exchange.
        m_runner->setSteps({ readStep(3, 2, { { "delay", 5000 } }) });
        Port *port = m_device->port();
        connect(&inDelay, &QTimer::timeout, this, [this, port] {
            if (commandsSent().contains(3) && port->m_transactionLock.isFree())
                QuitRequest::request();
        });
        inDelay.start(10);
    } else if (where == "exchange") {
        m_device->port()->m_hart.setResponseTimeout(3000);
        m_sim->injectFault(0, QJsonObject { { "command", 6 }, { "reply_delay_ms", 1500 } });
        m_runner->setSteps({ writeStep(6, { { "polling_address", QVariantList { 0 } } }, 7), readStep(3, 2) });
        QTimer::singleShot(300, [] { QuitRequest::request(); });
    } else {
        m_runner->setSteps({ readStep(3, 1000) });
        connect(m_runner.get(), &TestRunner::progressValueChanged, m_runner.get(), [](int value) {
            if (value == 2)
                QuitRequest::request();
        });
    }
    QElapsedTimer timer;
    timer.start();
    m_runner->start();
    const qint64 elapsed = timer.elapsed();

    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    QVERIFY(m_runner->isCanceled());
    QVERIFY(!m_runner->isFinished());
    const QString report = m_report.join('\n');
    QVERIFY2(report.contains("was interrupted"), qPrintable(report));
    QVERIFY2(!report.contains("completed"), qPrintable(report));
    QVERIFY2(!report.contains("The program is ending"), qPrintable(report));
    QVERIFY2(report.endsWith("was interrupted. ===\n"), qPrintable(report));
}

void tst_TestRunner::continueFixesTheLoopAgain_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("fixed again") << false;
    QTest::newRow("the device refuses") << true;
}

// A run cancelled while the loop is fixed is followed by the release (as
// the dialog does); Continue fixes the loop again at the current of the
// last fixed-current step before the remaining reads, which the device
// then makes at that current. A device that refuses it gets no read: the
// run stays interrupted.
void tst_TestRunner::continueFixesTheLoopAgain()
{
    QFETCH(bool, refused);
    m_runner->setSteps({ writeStep(40, { { "fixed_current", QVariantList { 4.0 } } }), readStep(2, 2),
                         writeStep(40, { { "fixed_current", QVariantList { 0 } } }) });
    auto canceling = cancelAtProgress(2);
    m_runner->start();
    QVERIFY(m_runner->isCanceled());
    QVERIFY(m_device->releaseLoopCurrent());
    disconnect(canceling);
    QCOMPARE(commandsSent(), QList<int>({ 40, 2, 40 }));

    m_sim->clearRequests();
    if (refused)
        m_sim->injectFault(0, QJsonObject { { "command", 40 }, { "response_code", 11 } });
    QSignalSpy stopped(m_runner.get(), &TestRunner::stopped);
    m_runner->resume();

    if (refused) {
        QCOMPARE(commandsSent(), QList<int>({ 40 }));
        QVERIFY(m_runner->isCanceled());
        QCOMPARE(stopped.count(), 1);
        QVERIFY(m_report.last().startsWith("The loop current was not fixed again at 4.000 mA: "));
        return;
    }
    QVERIFY(m_runner->isFinished());
    QCOMPARE(commandsSent(), QList<int>({ 40, 2, 2, 40 }));
    const QList<fieldsim::Request> sent = m_sim->requestFrames();
    QByteArray fourMilliamperes(4, '\0');
    qToBigEndian(4.0f, fourMilliamperes.data());
    QCOMPARE(sent.first().data, fourMilliamperes);
    QCOMPARE(sent.last().data, QByteArray(4, '\0'));
    QVERIFY(m_report.contains("The loop current is fixed again at 4.000 mA, as the test left it."));
    QVERIFY(!m_sim->device(0).contains("fixed_current"));
    QVERIFY(m_report.contains("Total round errors: 0\n"));
}

void tst_TestRunner::printedParameters()
{
    m_device->setDeviceInfo("hex", QByteArray::fromHex("1e05ab"));
    QVariantMap object { { "print", QVariantList { "hex", "polling_address", "nothing" } } };
    m_runner->setSteps({ readStep(7, 1, object) });
    m_runner->start();
    QVERIFY(m_report.contains("\thex: 0x1E05AB | polling_address: 0 | nothing: "));
}

// Single-precision values from the device print as the shortest text that
// reads back as the same float, in print lines and validation errors alike.
void tst_TestRunner::shortestSingleForm()
{
    QVERIFY(m_sim->updateDevice(0, QJsonObject {
        { "device_variables", QJsonArray { QJsonObject { { "code", 0 }, { "unit", 32 }, { "value", 85.3 } } } },
        { "loop_current", 10.824 },
        { "commands", QJsonObject { { "15", QJsonObject { { "data", "00 00 20 42c80000 00000000 3ecccccd 00 00 00" } } } } } }));
    QVariantMap print { { "print", QVariantList { "PV", "output_current" } } };
    m_device->setDeviceInfo("range_unit_code", 32);
    m_runner->setSteps({ readStep(3, 1, print), writeStep(34, { { "damping_time", QVariantList { 0.3 } } }, 15) });
    m_runner->start();

    QVERIFY2(m_report.contains("\tPV: 85.3 | output_current: 10.824"), qPrintable(m_report.join('|')));
    QVERIFY2(m_report.contains("\tdamping_time validation error: send:0.3 recv:0.4"), qPrintable(m_report.join('|')));
}

// A write the device refuses is reported as not written, and the value it
// refused is not left in the parameter map for the steps after it.
void tst_TestRunner::refusedWrite()
{
    m_sim->injectFault(0, QJsonObject { { "command", 40 }, { "response_code", 16 } });
    Step fix = writeStep(40, { { "fixed_current", QVariantList { 12 } } });
    fix.object.insert("print", QVariantList { "fixed_current" });
    m_runner->setSteps({ fix, readStep(7, 1, { { "print", QVariantList { "fixed_current" } } }) });
    m_runner->start();

    const int refused = m_report.indexOf("\n\twhen writing a values [12], an error occurred:");
    QVERIFY2(refused > 0, qPrintable(m_report.join('|')));
    QCOMPARE(m_report.at(refused + 2), QStringLiteral("\tfixed_current: 12 (not written)"));
    QVERIFY2(m_report.contains("\tfixed_current: "), qPrintable(m_report.join('|')));
    QVERIFY(!m_sim->device(0).contains("fixed_current"));
}

// A template's date that a device cannot keep is never sent as another
// date: its write fails naming the range, and the device keeps its date.
void tst_TestRunner::dateOutsideRangeIsNotWritten()
{
    m_runner->setSteps({ writeStep(18, { { "tag", QVariantList { "T1", "T2" } },
                                         { "date", QVariantList { "2024-06-01", "2156-01-01" } } }) });
    m_runner->start();

    QCOMPARE(commandsSent(), QList<int> { 18 });
    QCOMPARE(m_sim->device(0).value("date").toString(), QStringLiteral("2024-06-01"));
    const QString error = m_runner->steps().first().errorText;
    QVERIFY2(error.startsWith("1 errors: The date ") && error.contains("2156")
                     && error.contains("is outside the dates a device keeps"),
             qPrintable(error));
}

// An answer that came but was not decoded is an error that names the
// command, never an empty one.
void tst_TestRunner::undecodedAnswer()
{
    QVERIFY(m_sim->updateDevice(0, QJsonObject { { "commands", QJsonObject { { "140", QJsonObject { { "data", "01" } } } } } }));
    m_runner->setSteps({ readStep(140, 1), writeStep(6, { { "polling_address", QVariantList { 0 } } }, 140) });
    m_runner->start();

    const QString error = QStringLiteral("the answer to command 140 was received but not decoded");
    QCOMPARE(m_runner->steps().at(0).errorText, "1 errors: " + error);
    QCOMPARE(m_runner->steps().at(1).errorText, "1 errors: Checking cmd 140: " + error);
    QCOMPARE(m_report.mid(m_report.size() - 2), QStringList({ "Total round errors: 2\n", "2 errors: " + error }));
}

void tst_TestRunner::secretValues_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("readCommand");

    QTest::newRow("accepted") << QJsonObject() << -1;
    QTest::newRow("refused") << QJsonObject { { "command", 170 }, { "response_code", 16 } } << -1;
    QTest::newRow("read back") << QJsonObject() << 0;
}

// The access code of a model device is "**" in the progress label, the log
// and the report, whatever becomes of its write.
void tst_TestRunner::secretValues()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, readCommand);

    QVERIFY(m_sim->setDevice(1, QJsonObject { { "polling_address", 1 }, { "manufacturer_code", "0xE0" },
                                              { "device_type_code", "0x91" }, { "device_id", "00 20 01" },
                                              { "commands", QJsonObject { { "170", QJsonObject { { "data", "80 00" } } } } } }));
    Device *toron = m_device->port()->addDevice(QStringLiteral("toron"), QStringLiteral("Toron-C"), -1);
    toron->setAddress(1);
    QVERIFY2(toron->checkHartDevice(QString(), QString(), false), qPrintable(toron->errorText()));
    m_runner->setDevice(toron);
    if (!fault.isEmpty())
        m_sim->injectFault(1, fault);
    QStringList labels;
    connect(m_runner.get(), &TestRunner::progressLabelChanged, this, [&labels](const QString &t) { labels << t; });
    Step code = writeStep(170, { { "adjust_code", QVariantList { 1234.5 } } }, readCommand);
    code.object.insert("print", QVariantList { "adjust_code" });
    m_runner->setSteps({ code });
    m_runner->start();

    QVERIFY(commandsSent().contains(170));
    const QStringList shown = m_report + m_log + labels;
    QVERIFY2(shown.filter("1234").isEmpty(), qPrintable(shown.filter("1234").join('|')));
    QVERIFY(shown.contains("\tvalues - [**]"));
    QVERIFY(m_log.contains("\n\twriting values - [**]"));
    QVERIFY(!labels.filter("values - [**]").isEmpty());
    QVERIFY2(!m_report.filter("adjust_code: **").isEmpty(), qPrintable(m_report.join('|')));
}

// Nothing the test wrote or emptied stays in the parameter map: it comes
// back at the end of a test, and after an interruption when asked.
void tst_TestRunner::mapRestored()
{
    m_device->setDeviceInfo("tag", QStringLiteral("ORIGINAL"));
    const QVariantMap before = m_device->deviceInfo();
    const QList<Step> steps { writeStep(6, { { "polling_address", QVariantList { 5 } } }, 2),
                              readStep(0, 1), readStep(3, 2) };
    m_runner->setSteps(steps);
    m_runner->start();
    QCOMPARE(m_device->deviceInfo(), before);

    connect(m_runner.get(), &TestRunner::progressValueChanged, m_runner.get(), &TestRunner::cancel);
    m_runner->start();
    QVERIFY(m_runner->isCanceled());
    QVERIFY(m_device->deviceInfo() != before);
    m_runner->restoreDevice();
    QCOMPARE(m_device->deviceInfo(), before);

    // Interrupted again, then bound to another device: the copy goes back
    // to the device it was taken of.
    m_runner->start();
    QVERIFY(m_device->deviceInfo() != before);
    Device *other = m_device->port()->addDevice(QStringLiteral("other"), QStringLiteral("General"), -1);
    other->setDeviceInfo("tag", QStringLiteral("OTHER"));
    const QVariantMap otherBefore = other->deviceInfo();
    m_runner->setDevice(other);
    QCOMPARE(m_device->deviceInfo(), before);
    QCOMPARE(other->deviceInfo(), otherBefore);
}

void tst_TestRunner::russianCounts_data()
{
    QTest::addColumn<int>("cycles");
    QTest::addColumn<QString>("counted");

    QTest::newRow("1") << 1 << QString::fromUtf8("(1 цикл)");
    QTest::newRow("2") << 2 << QString::fromUtf8("(2 цикла)");
    QTest::newRow("5") << 5 << QString::fromUtf8("(5 циклов)");
    QTest::newRow("11") << 11 << QString::fromUtf8("(11 циклов)");
    QTest::newRow("21") << 21 << QString::fromUtf8("(21 цикл)");
}

// The counts of cycles and errors take the Russian plural forms.
void tst_TestRunner::russianCounts()
{
    QFETCH(int, cycles);
    QFETCH(QString, counted);

    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(TESSEL_RU_QM)));
    QCoreApplication::installTranslator(&russian);
    m_runner->setRounds(2);
    m_runner->setSteps({ readStep(3, cycles), readStep(140, 1) });
    m_runner->start();
    QCoreApplication::removeTranslator(&russian);

    QVERIFY(m_report.contains(QString::fromUtf8("Тест команды 3 - read 3 %1...").arg(counted)));
    const QString error = m_device->errorText();
    QVERIFY(m_report.contains(QString::fromUtf8("1 ошибка: ") + error));
    QVERIFY(m_report.contains(QString::fromUtf8("2 ошибки: ") + error));
}

// The Russian program: the interrupted step says so in its row, and the
// current fixed again is written with the locale's decimal comma.
void tst_TestRunner::russianInterruptionAndCurrent()
{
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(TESSEL_RU_QM)));
    QCoreApplication::installTranslator(&russian);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([&russian] {
        QCoreApplication::removeTranslator(&russian);
        QLocale::setDefault(QLocale::c());
    });
    m_runner->setSteps({ writeStep(40, { { "fixed_current", QVariantList { 12.0 } } }), readStep(2, 2),
                         writeStep(40, { { "fixed_current", QVariantList { 0 } } }) });
    auto canceling = cancelAtProgress(2);
    m_runner->start();

    QCOMPARE(m_runner->steps().at(1).errorCount.toString(), QString::fromUtf8("Прервано."));
    QCOMPARE(m_report.last(), QString::fromUtf8("\n === Тестирование команды 2 было прервано. ===\n"));

    disconnect(canceling);
    QVERIFY(m_device->releaseLoopCurrent());
    m_report.clear();
    m_runner->resume();

    QVERIFY(m_runner->isFinished());
    QCOMPARE(m_report.first(),
             QString::fromUtf8("Ток петли снова зафиксирован на 12,000 мА, как его оставил тест."));
}

QTEST_GUILESS_MAIN(tst_TestRunner)
#include "tst_testrunner.moc"
