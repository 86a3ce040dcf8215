#include "service/testrunner.h"

#include "core/eventpump.h"
#include "core/quitrequest.h"
#include "core/utils.h"
#include "device/device.h"
#include "tree/port.h"

#include <QLocale>

namespace {

// Events run for at most this long between two transactions.
constexpr int EventPumpMs = 100;
// The command that fixes the loop current (0 lets it go).
constexpr int FixedCurrentCommand = 40;

QString key(const char *name)
{
    return QLatin1String(name);
}

// Only a list holds values; anything else counts as an empty list.
QVariantList valueList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList
        ? value.toList()
        : QVariantList();
}

// A value read back matches the one sent when both are numbers equal at
// single precision (the device keeps floats, the template holds decimal
// text), else when both read the same as text.
bool sameValue(const QVariant &sent, const QVariant &received)
{
    if (isNumber(sent) && isNumber(received))
        return float(sent.toDouble()) == float(received.toDouble());
    return sent.toString() == received.toString();
}

} // namespace

TestRunner::TestRunner(QObject *parent)
    : QObject(parent)
{
}

TestRunner::~TestRunner() = default;

void TestRunner::setDevice(Device *device)
{
    // A copy kept of the previous device goes back to that device.
    if (device != m_device)
        restoreDevice();
    m_device = device;
}

void TestRunner::setSteps(const QList<Step> &steps)
{
    m_steps = steps;
}

const QList<TestRunner::Step> &TestRunner::steps() const
{
    return m_steps;
}

void TestRunner::setRounds(int rounds)
{
    m_rounds = rounds;
}

void TestRunner::setPause(int milliseconds)
{
    m_pause = milliseconds;
}

void TestRunner::setCancelQuery(const std::function<bool()> &query)
{
    m_cancelQuery = query;
}

bool TestRunner::isRunning() const
{
    return m_running;
}

bool TestRunner::isCanceled() const
{
    return m_bCanceled;
}

bool TestRunner::isFinished() const
{
    return !m_bCanceled && m_currentRow >= m_steps.size() && m_round >= m_rounds - 1;
}

int TestRunner::round() const
{
    return m_round;
}

bool TestRunner::isWriteStep(const QVariantMap &object)
{
    return !object.value(key("parameters")).toMap().isEmpty();
}

void TestRunner::cancel()
{
    m_cancelRequested = true;
}

// The program's end stops a test as Cancel does, wherever Cancel is looked at.
bool TestRunner::cancelRequested() const
{
    return m_cancelRequested || QuitRequest::isRequested() || (m_cancelQuery && m_cancelQuery());
}

// A transaction refused or abandoned because the program is ending says
// nothing about the device: the step is interrupted, as by Cancel, and no
// error is counted.
bool TestRunner::interruptedByQuit()
{
    if (!QuitRequest::isRequested())
        return false;
    m_bCanceled = true;
    return true;
}

void TestRunner::start()
{
    if (m_running || !m_device)
        return;
    m_running = true;
    m_testErrors.clear();
    m_testErrorCount = 0;
    m_loopCurrent = 0.0f;
    keepDeviceInfo();
    for (m_round = 0; m_round < m_rounds; ++m_round) {
        testRound();
        if (m_bCanceled)
            break;
    }
    m_running = false;
    if (!m_bCanceled)
        restoreDevice();
}

void TestRunner::resume()
{
    if (m_running || !m_device)
        return;
    m_running = true;
    if (fixLoopCurrentAgain()) {
        testDevice();
        while (!m_bCanceled && ++m_round < m_rounds)
            testRound();
    }
    m_running = false;
    if (!m_bCanceled)
        restoreDevice();
}

// However a run stopped, the loop was let go afterwards: the remaining steps
// are made at the current that the test's last fixed-current step left, as
// their templates mean them. False when the device did not fix it again; the
// run stays interrupted.
bool TestRunner::fixLoopCurrentAgain()
{
    if (m_loopCurrent == 0.0f || m_device->fixedLoopCurrent() == m_loopCurrent)
        return true;
    const QString current = localeNumber(QLocale(), m_loopCurrent, 'f', 3);
    const QString line = tr("The loop current is fixed again at %1 mA, as the test left it.").arg(current);
    report(line);
    log(line);
    m_device->setDeviceInfo(key("fixed_current"), m_loopCurrent);
    if (m_device->writeDevice(FixedCurrentCommand))
        return true;
    const QString failure = tr("The loop current was not fixed again at %1 mA: %2")
                                    .arg(current, m_device->errorText());
    report(failure);
    log(failure);
    emit stopped();
    return false;
}

// A test writes values into the parameter map and reads others back; the
// map as it was before comes back when the test ends. A copy left by an
// interrupted test is put back before a new one is taken.
void TestRunner::keepDeviceInfo()
{
    restoreDevice();
    m_device->backupDeviceInfo();
    m_deviceInfoKept = true;
}

void TestRunner::restoreDevice()
{
    if (!m_deviceInfoKept || !m_device)
        return;
    m_device->checkAndRestoreDeviceInfo();
    m_deviceInfoKept = false;
}

void TestRunner::testRound()
{
    m_currentRow = 0;
    m_progress = 0;
    for (Step &step : m_steps) {
        step.errorCount = QString();
        step.errorText.clear();
    }
    emit errorColumnsCleared();
    m_roundErrorCount = 0;
    m_roundErrors.clear();

    const QString header = tr("###### Test round %1 ######\n").arg(m_round + 1);
    report(header);
    log(header);
    testDevice();
}

void TestRunner::testDevice()
{
    m_bCanceled = false;
    m_cancelRequested = false;

    int maximum = 0;
    for (const Step &step : std::as_const(m_steps)) {
        if (step.checked)
            maximum += qAbs(step.cycles);
    }
    emit roundEntered(tr("Test round %1...").arg(m_round + 1), maximum, m_progress);

    for (;; ++m_currentRow) {
        if (m_currentRow >= m_steps.size()) {
            finishRound();
            break;
        }
        if (cancelRequested()) {
            m_bCanceled = true;
            emit stopped();
            break;
        }
        if (m_steps.at(m_currentRow).checked && !runStep()) {
            emit stopped();
            break;
        }
    }
    emit roundLeft();
}

// False when the step was interrupted.
bool TestRunner::runStep()
{
    const Step step = m_steps.at(m_currentRow);
    m_commandNumber = step.command;
    m_command = step.object;
    const QString context = step.context;
    const int cycles = qAbs(step.cycles);

    const QString line = tr("Test command %1 - %2 (%n cycles)...", nullptr, cycles)
                             .arg(QString::number(m_commandNumber), context);
    emit progressLabelChanged(line);
    emit stepStarted(m_currentRow);
    log(line);
    report(line);

    int errors = step.errorCount.toInt();
    if (errors == 0)
        m_commandErrors.clear();
    const int startProgress = m_progress;
    const bool writing = isWriteStep(m_command);

    bool interrupted = false;
    for (int cycle = 0; cycle < cycles && !interrupted; ++cycle) {
        if (checkCanceled(QString()))
            interrupted = true;
        else if (writing)
            interrupted = writeCycle(cycle, context, errors);
        else
            interrupted = readCycle(errors);
    }
    if (interrupted)
        m_progress = startProgress;
    endStep(errors);
    return !m_bCanceled;
}

// Each of these cycles returns true when the step is interrupted.
bool TestRunner::readCycle(int &errors)
{
    if (!m_device->readDevice(m_commandNumber)) {
        if (interruptedByQuit())
            return endCycle(errors);
        errorProcessing(QString());
        ++errors;
    }
    if (checkCanceled(key("delay")))
        return true;
    checkAndPrintParameters();
    return endCycle(errors);
}

bool TestRunner::writeCycle(int cycle, const QString &context, int &errors)
{
    // Variables in name order; a value set is the i-th value of every list.
    const QVariantMap parameters = m_command.value(key("parameters")).toMap();
    QMap<QString, QVariantList> lists;
    qsizetype sets = -1;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const QVariantList list = valueList(it.value());
        lists.insert(it.key(), list);
        sets = sets < 0 ? list.size() : qMin(sets, list.size());
    }
    const QString cycleLine = QLatin1String("\t") + tr("--- cycle: %1 ---").arg(cycle + 1);
    if (cycle > 0 && m_command.contains(key("print")))
        report(cycleLine);

    for (qsizetype i = 0; i < sets; ++i) {
        if (checkCanceled(QString()))
            return endCycle(errors);

        const QVariantMap before = m_device->deviceInfo();
        QVariantMap sent;
        QString values;
        for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
            const QVariant value = it.value().at(i);
            if (!values.isEmpty())
                values += QLatin1String(" | ");
            values += valueText(it.key(), value);
            m_device->setDeviceInfo(it.key(), value);
            sent.insert(it.key(), value);
        }
        values = values.trimmed();
        const QString valuesText = tr("values - [%1]").arg(values);
        emit progressLabelChanged(tr("Test command %1 - %2...\n%3")
                                      .arg(QString::number(m_commandNumber), context, valuesText));
        if (cycle == 0) {
            report(QLatin1String("\t") + valuesText);
            log(QLatin1String("\n\t") + tr("writing ") + valuesText);
        }

        const bool written = m_device->writeDevice(m_commandNumber);
        if (m_commandNumber == FixedCurrentCommand)
            m_loopCurrent = m_device->fixedLoopCurrent();
        if (!written && interruptedByQuit()) {
            putBack(before, sent);
            return endCycle(errors);
        }
        if (!written) {
            if (cycle > 0)
                report(cycleLine);
            report(QLatin1String("\n\t")
                   + tr("when writing a values [%1], an error occurred:").arg(values));
            errorProcessing(QString());
            ++errors;
            putBack(before, sent);
        }
        if (checkCanceled(key("delay")))
            return endCycle(errors);

        if (written && m_command.contains(key("read_cmd"))
            && readBack(m_command.value(key("read_cmd")).toInt(), context, sent, errors))
            return endCycle(errors);
        checkAndPrintParameters(written ? QVariantMap() : sent);
    }
    return endCycle(errors);
}

// Reads the values of a value set back and compares them; true when the
// step was interrupted in the pause after it.
bool TestRunner::readBack(int readCommand, const QString &context, const QVariantMap &sent,
                          int &errors)
{
    emit progressLabelChanged(tr("Test command %1 - %2...\ncheck result by command %3")
                                  .arg(QString::number(m_commandNumber), context,
                                       QString::number(readCommand)));
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        m_device->setDeviceInfo(it.key(), QVariant());
    if (!m_device->readDevice(readCommand)) {
        if (interruptedByQuit())
            return true;
        errorProcessing(tr("Checking cmd %1: %2")
                            .arg(QString::number(readCommand), m_device->errorText()));
        ++errors;
    } else {
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            const QVariant received = m_device->getDeviceInfo(it.key());
            if (sameValue(it.value(), received))
                continue;
            errorProcessing(tr("%1 validation error: send:%2 recv:%3")
                                .arg(it.key(), valueText(it.key(), it.value()),
                                     valueText(it.key(), received)));
            ++errors;
        }
    }
    return checkCanceled(key("read_delay"));
}

// A value the device did not take is not left in the parameter map as if
// the device held it; a secret the device did not answer is gone already.
void TestRunner::putBack(const QVariantMap &before, const QVariantMap &sent)
{
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        if (m_device->isSecretParameter(it.key()))
            continue;
        if (before.contains(it.key()))
            m_device->setDeviceInfo(it.key(), before.value(it.key()));
        else
            m_device->removeDeviceInfo(it.key());
    }
}

// A value as the report and the log show it: a secret as "**", a number
// in its shortest form in the program's language.
QString TestRunner::valueText(const QString &name, const QVariant &value) const
{
    if (m_device->isSecretParameter(name))
        return QStringLiteral("**");
    return localeValue(QLocale(), value);
}

bool TestRunner::endCycle(int errors)
{
    ++m_progress;
    emit progressValueChanged(m_progress);
    if (m_command.value(key("close_port")).toBool()) {
        if (Port *port = m_device->port())
            port->closeHart();
    }
    if (errors != 0) {
        m_steps[m_currentRow].errorCount = errors;
        emit stepChanged(m_currentRow, false);
    }
    return m_bCanceled;
}

void TestRunner::endStep(int errors)
{
    const QString status = m_bCanceled ? tr("was interrupted") : tr("completed");
    const QString line = tr("Test of command %1 %2.").arg(QString::number(m_commandNumber), status);
    if (m_bCanceled) {
        const QString framed = QLatin1String("\n === ") + line + QLatin1String(" ===\n");
        log(framed);
        report(framed);
    } else {
        log(QLatin1String("\n") + line + QLatin1String("\n"));
        report(QLatin1String("\n") + line);
    }

    Step &step = m_steps[m_currentRow];
    if (m_bCanceled) {
        markInterrupted(step, errors);
        return;
    }
    if (errors == 0) {
        step.errorCount = tr("No errors.");
        step.errorText.clear();
        report(tr("No errors.") + QLatin1String("\n"));
        emit stepChanged(m_currentRow, false);
        return;
    }

    const QString joined = errorList();
    step.errorText = joined;
    const QString total = tr("total command %1 errors: %2\n")
                              .arg(QString::number(m_commandNumber), QString::number(errors));
    report(QString(30, QLatin1Char('-')));
    report(joined);
    report(total);
    if (!joined.isEmpty()) {
        log(joined);
        log(total);
    }
    emit stepChanged(m_currentRow, true);
}

// An interrupted step did not run through, so it never reads as without
// errors: its row says it was interrupted, beside the errors met so far.
// The count stays a number, as Continue takes it up from the row.
void TestRunner::markInterrupted(Step &step, int errors)
{
    const QString interrupted = tr("Interrupted.");
    if (errors == 0) {
        step.errorCount = interrupted;
        step.errorText.clear();
    } else {
        step.errorCount = errors;
        step.errorText = errorList() + QLatin1Char('\n') + interrupted;
    }
    emit stepChanged(m_currentRow, false);
}

// The step's errors so far, one line per error text with its count.
QString TestRunner::errorList() const
{
    QStringList list;
    for (auto it = m_commandErrors.cbegin(); it != m_commandErrors.cend(); ++it)
        list.append(tr("%n errors: %1", nullptr, it.value()).arg(it.key()));
    return list.join(QLatin1Char('\n'));
}

void TestRunner::finishRound()
{
    report(tr("Total round errors: %1\n").arg(m_roundErrorCount));
    for (auto it = m_roundErrors.cbegin(); it != m_roundErrors.cend(); ++it)
        report(tr("%n errors: %1", nullptr, it.value()).arg(it.key()));
    if (!m_steps.isEmpty())
        emit totalChanged(m_roundErrorCount);

    if (m_round == m_rounds - 1 && m_round > 0) {
        report(QString(20, QLatin1Char('_')));
        report(tr("Total test errors: %1\n").arg(m_testErrorCount));
        for (auto it = m_testErrors.cbegin(); it != m_testErrors.cend(); ++it)
            report(tr("%n errors: %1", nullptr, it.value()).arg(it.key()));
        report(QStringLiteral(" \n"));
    }
    emit stopped();
}

// Lets events run, then pauses when a delay key is given (the step's own
// delay or the general pause). True when the user cancelled.
bool TestRunner::checkCanceled(const QString &delayKey)
{
    EventPump::process(EventPumpMs);
    if (cancelRequested()) {
        m_bCanceled = true;
        return true;
    }
    if (!delayKey.isEmpty()) {
        const int own = m_command.value(delayKey).toInt();
        pause(own != 0 ? own : m_pause);
    }
    if (cancelRequested()) {
        m_bCanceled = true;
        return true;
    }
    return false;
}

// The window keeps running during a pause, and a cancel ends it early.
void TestRunner::pause(int milliseconds)
{
    EventPump::wait(milliseconds, [this] { return cancelRequested(); });
}

void TestRunner::errorProcessing(const QString &errorText)
{
    ++m_roundErrorCount;
    ++m_testErrorCount;
    const QString text = errorText.isEmpty() ? m_device->errorText() : errorText;
    QString category = text;
    if (text.contains(tr("Checking cmd")))
        category = m_device->errorText();
    else if (text.contains(tr("validation error")))
        category = tr("validation errors");
    ++m_roundErrors[category];
    ++m_testErrors[category];
    report(QLatin1String("\t") + text);
    ++m_commandErrors[text];
}

// The step's "print" variables as the device holds them; the values of a
// write the device did not take are marked as not written.
void TestRunner::checkAndPrintParameters(const QVariantMap &unwritten)
{
    if (!m_command.contains(key("print")))
        return;
    QString line;
    const QVariantList names = valueList(m_command.value(key("print")));
    for (const QVariant &item : names) {
        const QString name = item.toString();
        line += line.isEmpty() ? QLatin1String("\t") : QLatin1String(" | ");
        if (unwritten.contains(name)) {
            line += QStringLiteral("%1: %2").arg(name, tr("%1 (not written)")
                                                           .arg(valueText(name, unwritten.value(name))));
            continue;
        }
        const QVariant value = m_device->getDeviceInfo(name);
        if (value.typeId() == QMetaType::QByteArray && !m_device->isSecretParameter(name)) {
            line += name + QLatin1String(": 0x")
                + byteBufferToString(value.toByteArray()).remove(QLatin1Char(' ')).toUpper();
        } else {
            line += QStringLiteral("%1: %2").arg(name, valueText(name, value));
        }
    }
    if (!line.isEmpty())
        report(line);
}

void TestRunner::report(const QString &text)
{
    emit reportEntry(text);
}

void TestRunner::log(const QString &text)
{
    emit logEntry(text);
}
