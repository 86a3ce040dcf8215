#ifndef TESTRUNNER_H
#define TESTRUNNER_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class Device;

// Runs a device test: the checked steps of a test table against one device,
// round after round. A read step reads its command once per cycle; a write
// step sends every value set of its "parameters" per cycle and may read the
// values back with another command to compare them. Errors are counted per
// step, per round and per test, by category, and everything that happens is
// told as report and log entries; their numbers are written in the
// program's language (the default locale), as the window shows numbers.
//
// It all runs on the calling (GUI) thread: between transactions and during
// pauses pending events run, so that the window repaints and a cancel is
// noticed; the program's end (QuitRequest) stops a test as a cancel does. An
// interrupted test can be resumed at the step it stopped in, with the loop
// current fixed again as the test had it.
// The device's parameter map is kept at the start and put back when the test
// ends, so that no test value outlives the test.
class TestRunner : public QObject
{
    Q_OBJECT

public:
    // One row of the test table.
    struct Step
    {
        bool checked = true;
        int command = 0;
        // The template's step object; empty for a plain read.
        QVariantMap object;
        QString context;
        // Its absolute value is the number of cycles.
        int cycles = 1;
        // What the row's "Error count" shows: a count, a text or nothing;
        // read as a number it is the errors met so far.
        QVariant errorCount;
        QString errorText;
    };

    explicit TestRunner(QObject *parent = nullptr);
    ~TestRunner() override;

    void setDevice(Device *device);
    void setSteps(const QList<Step> &steps);
    const QList<Step> &steps() const;
    void setRounds(int rounds);
    void setPause(int milliseconds);
    // Asked together with cancel() whether the user wants to stop.
    void setCancelQuery(const std::function<bool()> &query);

    // A new test from its first round.
    void start();
    // Resumes an interrupted test at the step it stopped in.
    void resume();
    bool isRunning() const;
    bool isCanceled() const;
    // The test ran through its last round.
    bool isFinished() const;
    int round() const;

    // Puts back the device's parameter map kept at the start, if a test
    // kept one that was not put back yet.
    void restoreDevice();

    // A step with values to write; the others read.
    static bool isWriteStep(const QVariantMap &object);

public slots:
    void cancel();

signals:
    void reportEntry(const QString &text);
    void logEntry(const QString &text);
    // A round is entered or resumed; the progress runs from 0 to maximum.
    void roundEntered(const QString &title, int maximum, int value);
    void roundLeft();
    void progressLabelChanged(const QString &text);
    void progressValueChanged(int value);
    // The error cells of every step are empty again, the total is 0.
    void errorColumnsCleared();
    void stepStarted(int row);
    // The error cells of a row changed; summarised: the step's error
    // summary was written.
    void stepChanged(int row, bool summarised);
    void totalChanged(int errors);
    // A round ended or the test was interrupted.
    void stopped();

private:
    void testRound();
    void testDevice();
    bool runStep();
    bool readCycle(int &errors);
    bool writeCycle(int cycle, const QString &context, int &errors);
    bool readBack(int readCommand, const QString &context, const QVariantMap &sent, int &errors);
    void putBack(const QVariantMap &before, const QVariantMap &sent);
    QString valueText(const QString &name, const QVariant &value) const;
    bool endCycle(int errors);
    void endStep(int errors);
    void markInterrupted(Step &step, int errors);
    QString errorList() const;
    void finishRound();
    bool checkCanceled(const QString &delayKey);
    bool interruptedByQuit();
    bool fixLoopCurrentAgain();
    void pause(int milliseconds);
    bool cancelRequested() const;
    void errorProcessing(const QString &errorText);
    void checkAndPrintParameters(const QVariantMap &unwritten = QVariantMap());
    void report(const QString &text);
    void log(const QString &text);
    void keepDeviceInfo();

    Device *m_device = nullptr;
    QList<Step> m_steps;
    int m_rounds = 1;
    int m_pause = 10;
    std::function<bool()> m_cancelQuery;
    bool m_cancelRequested = false;
    bool m_running = false;
    bool m_deviceInfoKept = false;

    int m_roundErrorCount = 0;
    QMap<QString, int> m_roundErrors;
    int m_testErrorCount = 0;
    QMap<QString, int> m_testErrors;
    QMap<QString, int> m_commandErrors;
    bool m_bCanceled = false;
    QVariantMap m_command;
    int m_commandNumber = 0;
    int m_progress = 0;
    int m_currentRow = 0;
    int m_round = 0;
    // The loop current as the test's last fixed-current step left it (0:
    // free); Continue fixes it again.
    float m_loopCurrent = 0.0f;
};

#endif // TESTRUNNER_H
