#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// The program itself, started in a data folder of its own with a
// configuration of a few ports and devices, and ended with SIGTERM once its
// window runs. What it writes to standard error is its trace.
class tst_ProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void traceFollowsTheSettingsFromTheStart_data();
    void traceFollowsTheSettingsFromTheStart();

private:
    static QJsonObject configuration(const QJsonValue &logFlags);
    static bool writeJson(const QString &fileName, const QJsonObject &object);
    QByteArray runOnce(const QString &dataDir, int startMs, bool *started);
};

QJsonObject tst_ProgramStart::configuration(const QJsonValue &logFlags)
{
    const char *const templates[] = { "Toron-C", "Brisa-1C", "Quell-7", "General" };
    QJsonArray ports;
    for (int port = 0; port < 3; ++port) {
        QJsonArray devices;
        for (int address = 0; address < 4; ++address)
            devices.append(QJsonObject { { "name", templates[address] }, { "template", templates[address] },
                                         { "polling_address", address } });
        ports.append(QJsonObject { { "name", QStringLiteral("Line %1").arg(port) },
                                   { "serial_name", QStringLiteral("/dev/ttyTESSEL%1").arg(port) },
                                   { "devices", devices } });
    }
    QJsonObject app;
    if (!logFlags.isUndefined())
        app.insert("log_flags", logFlags);
    return { { "srv", QJsonObject { { "ports", ports } } }, { "app", app } };
}

bool tst_ProgramStart::writeJson(const QString &fileName, const QJsonObject &object)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// Standard error of one run that is ended startMs after the start.
// *started tells whether the window's event loop was running by then: a
// signal before it ends the process at once with the handler's own line.
QByteArray tst_ProgramStart::runOnce(const QString &dataDir, int startMs, bool *started)
{
    QProcess program;
    program.setWorkingDirectory(dataDir);
    program.start(QStringLiteral(TESSEL_PROGRAM), QStringList());
    if (!program.waitForStarted(10000))
        return QByteArray();
    program.waitForFinished(startMs);
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return QByteArray();
    }
    const QByteArray errors = program.readAllStandardError();
    *started = program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0
            && !errors.contains("warn: static::sig_handler() : signal");
    return errors;
}

void tst_ProgramStart::traceFollowsTheSettingsFromTheStart_data()
{
    QTest::addColumn<QJsonValue>("logFlags");
    QTest::addColumn<bool>("infoLines");

    QTest::newRow("default settings") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("errors and warnings") << QJsonValue(QJsonArray { "ERR", "WARN" }) << false;
    QTest::newRow("info") << QJsonValue(QJsonArray { "INFO" }) << true;
}

void tst_ProgramStart::traceFollowsTheSettingsFromTheStart()
{
    QFETCH(QJsonValue, logFlags);
    QFETCH(bool, infoLines);

    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    QVERIFY(QDir(dataDir.path()).mkpath("cfg"));
    const QString fileName = dataDir.filePath("cfg/plant.cfg");
    QVERIFY(writeJson(fileName, configuration(logFlags)));
    QVERIFY(writeJson(dataDir.filePath("cfg/startup.cfg"), { { "cfg_filename", fileName } }));

    // A loaded machine may need longer for the start: each try waits twice
    // as long as the one before.
    QByteArray errors;
    bool started = false;
    for (int startMs = 1000; !started && startMs <= 16000; startMs *= 2)
        errors = runOnce(dataDir.path(), startMs, &started);
    QVERIFY2(started, errors.constData());

    int infoCount = 0;
    for (const QByteArray &line : errors.split('\n')) {
        if (line.startsWith("info: "))
            ++infoCount;
    }
    QVERIFY2((infoCount > 0) == infoLines, qPrintable(QStringLiteral("%1 info lines:\n").arg(infoCount)
                                                      + QString::fromUtf8(errors.left(2000))));
}

QTEST_GUILESS_MAIN(tst_ProgramStart)
#include "tst_programstart.moc"
