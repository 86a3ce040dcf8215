#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// scripts/run in a copy of the tree whose cmake, dpkg-query and program are
// stand-ins that note how they were called: the script builds the program
// alone, not the tests, and starts it in data/.
class tst_RunScript : public QObject
{
    Q_OBJECT

private slots:
    void buildsOnlyTheProgram();

private:
    static void writeScript(const QString &fileName, const QByteArray &text);
};

void tst_RunScript::writeScript(const QString &fileName, const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(fileName).path()));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The 12 is the length of the first line, eleven characters and the line break.
    QCOMPARE(file.write("#!/bin/bash\n" + text), qint64(text.size()) + 12);
    // Closed before it is run: Linux refuses to execute a file that is still open for writing.
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

void tst_RunScript::buildsOnlyTheProgram()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString source = QStringLiteral(TESSEL_SOURCE_DIR);
    QVERIFY(QDir().mkpath(root.filePath("scripts")));
    for (const char *script : { "run", "build" }) {
        const QString copy = root.filePath(QStringLiteral("scripts/") + QLatin1String(script));
        QVERIFY(QFile::copy(source + QStringLiteral("/scripts/") + QLatin1String(script), copy));
    }
    const QString log = root.filePath("calls.log");
    writeScript(root.filePath("bin/cmake"), "echo \"cmake $*\" >> \"$CALLS_LOG\"\n");
    writeScript(root.filePath("bin/dpkg-query"), "echo 'install ok installed'\n");
    writeScript(root.filePath("build/src/tessel"), "echo \"tessel in $PWD\" >> \"$CALLS_LOG\"\n");

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", root.filePath("bin") + ':' + environment.value("PATH"));
    environment.insert("CALLS_LOG", log);
    // A value from the caller's environment must not reach the script.
    environment.remove("TARGETS");
    run.setProcessEnvironment(environment);
    run.start(root.filePath("scripts/run"), QStringList());
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);

    QFile calls(log);
    QVERIFY(calls.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(calls.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("cmake -S %1 -B %1/build").arg(root.path())), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("cmake --build %1/build ").arg(root.path())), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).endsWith(QLatin1String(" --target tessel")), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("tessel in %1/data").arg(root.path()));
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_RunScript)
#include "tst_runscript.moc"
