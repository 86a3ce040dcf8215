/*
 * Checks saving and loading of configuration maps and the lookup of configuration and help files,
 * all against real files. Most cases work inside one temporary folder, which is also the current
 * folder for the whole run, so relative lookups land there. The save cases write a map, then read
 * it back through loadConfig() or as raw bytes. The search cases plant empty files in the folders
 * being searched and compare the path returned. The tests share that folder, so each uses file
 * names of its own.
 */
#include "core/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// Moving the "app" and "srv" sections between a map and a file, and
// finding configuration and help files.
class tst_ConfigFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveWritesOnlyTheSections_data();
    void saveWritesOnlyTheSections();
    void saveKeepsOtherFileKeys();
    void saveReportsFailure_data();
    void saveReportsFailure();
    void loadMissingFile();
    void searchOrder();
    void searchAppendsTheName();
    void helpFileFallsBackToResource();

private:
    // Creates an empty file, with its parent folders, and empties one that exists. A failed
    // QVERIFY here returns only from this helper; the calling test goes on.
    static void touch(const QString &name);
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

void tst_ConfigFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Test mode moves the standard locations away from the user's own, so searchOrder() can create
    // and remove a file in the data folder without touching real settings.
    QStandardPaths::setTestModeEnabled(true);
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
}

void tst_ConfigFiles::cleanupTestCase()
{
    // Leaves the temporary folder before the destructor of m_dir deletes it.
    QDir::setCurrent(m_oldCwd);
}

void tst_ConfigFiles::touch(const QString &name)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void tst_ConfigFiles::saveWritesOnlyTheSections_data()
{
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QVariantMap>("loaded");
    QTest::addColumn<bool>("fileMade");
    const QVariantMap app { { "lang", "ru" } };
    const QVariantMap srv { { "ports", QVariantList() } };
    QTest::newRow("both sections")
        << QVariantMap { { "app", app }, { "srv", srv }, { "other", 1 } }
        << QVariantMap { { "app", app }, { "srv", srv } } << true;
    // The presence of the key decides whether a file is made, not its type: 5 is no map, yet a
    // file appears and both sections load as empty maps.
    QTest::newRow("srv not a map")
        << QVariantMap { { "srv", 5 } }
        << QVariantMap { { "app", QVariantMap() }, { "srv", QVariantMap() } } << true;
    // With nothing to store, saving still reports success but makes no file.
    QTest::newRow("neither section")
        << QVariantMap { { "other", 1 } }
        << QVariantMap { { "app", QVariantMap() }, { "srv", QVariantMap() } } << false;
}

void tst_ConfigFiles::saveWritesOnlyTheSections()
{
    QFETCH(QVariantMap, config);
    QFETCH(QVariantMap, loaded);
    QFETCH(bool, fileMade);
    // Each row gets a file named after its tag, so the existence check can't be met by a file from
    // an earlier row.
    const QString name = m_dir.filePath(QStringLiteral("%1.cfg").arg(QTest::currentDataTag()));
    QVERIFY(saveConfig(config, name));
    QCOMPARE(QFile::exists(name), fileMade);
    QCOMPARE(loadConfig(name), loaded);
}

void tst_ConfigFiles::saveKeepsOtherFileKeys()
{
    const QString name = m_dir.filePath(QStringLiteral("keep.cfg"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"app":{"old":1},"extra":{"k":2}})");
    file.close();
    // A section is replaced whole, not merged: "old" disappears from "app", while "extra", which
    // the map lacks, stays in the file.
    saveConfig(QVariantMap { { "app", QVariantMap { { "new", 3 } } } }, name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(R"({"app":{"new":3},"extra":{"k":2}})"));
}

void tst_ConfigFiles::saveReportsFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sizeLimit");
    QTest::newRow("folder is a file") << "plain-file/x.cfg" << -1;
    // Eight bytes are fewer than the JSON of the section needs, so the write fails part way; -1 in
    // the other row leaves the limit as it is.
    QTest::newRow("no room for the file") << "full.cfg" << 8;
}

void tst_ConfigFiles::saveReportsFailure()
{
    QFETCH(QString, name);
    QFETCH(int, sizeLimit);
    // A plain file stands where the first row needs a folder, so "plain-file/x.cfg" can't be
    // created.
    touch(m_dir.filePath(QStringLiteral("plain-file")));
    const QVariantMap config { { "srv", QVariantMap { { "ports", QVariantList { 1, 2, 3 } } } } };

    // By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets the
    // write fail with an error that saveConfig() can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without privileges.
    rlimit limit = old;
    if (sizeLimit >= 0)
        limit.rlim_cur = rlim_t(sizeLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = saveConfig(config, m_dir.filePath(name));
    // Restored before the checks, because a failing QVERIFY returns at once and the limit would
    // then hold for all later writes of the process.
    setrlimit(RLIMIT_FSIZE, &old);

    QVERIFY(!saved);
    QVERIFY(!QFile::exists(m_dir.filePath(name)));
}

void tst_ConfigFiles::loadMissingFile()
{
    const QString name = m_dir.filePath(QStringLiteral("missing.cfg"));
    QCOMPARE(loadConfig(name), (QVariantMap { { "app", QVariantMap() }, { "srv", QVariantMap() } }));
    QVERIFY(!QFile::exists(name));
}

void tst_ConfigFiles::searchOrder()
{
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString name = QStringLiteral("search-order.cfg");
    const QString inAppDir = QCoreApplication::applicationDirPath() + QDir::separator() + name;
    const QString inCwd = QDir::currentPath() + QDir::separator() + name;
    const QString inData = dataDir + QDir::separator() + name;

    // Files are added from the lowest priority to the highest and the earlier ones stay, so each
    // step proves that the new place wins: program folder, then current folder, then data folder.
    QCOMPARE(searchConfigFile(QCoreApplication::instance(), name), QString());
    touch(inAppDir);
    QCOMPARE(searchConfigFile(QCoreApplication::instance(), name), inAppDir);
    touch(inCwd);
    QCOMPARE(searchConfigFile(QCoreApplication::instance(), name), inCwd);
    touch(inData);
    QCOMPARE(searchConfigFile(QCoreApplication::instance(), name), inData);
    // The program and data folders outlive m_dir; a file left there would break the first
    // comparison of the next run.
    QFile::remove(inAppDir);
    QFile::remove(inCwd);
    QFile::remove(inData);
}

void tst_ConfigFiles::searchAppendsTheName()
{
    touch(m_dir.filePath(QStringLiteral("sub/x.cfg")));
    QDir::setCurrent(m_dir.filePath(QStringLiteral("sub")));
    // The name is joined to the folder as it stands: ".." remains in the result, and an absolute
    // path is not found even though its file exists.
    QCOMPARE(searchConfigFile(QCoreApplication::instance(), QStringLiteral("../sub/x.cfg")),
             QDir::currentPath() + QStringLiteral("/../sub/x.cfg"));
    QCOMPARE(searchConfigFile(QCoreApplication::instance(), m_dir.filePath(QStringLiteral("sub/x.cfg"))), QString());
    QDir::setCurrent(m_dir.path());
}

void tst_ConfigFiles::helpFileFallsBackToResource()
{
    // When no file is found, the answer is the resource path, ":/" and the name.
    QCOMPARE(searchHelpFile(QStringLiteral("no-such-help.txt")),
             QStringLiteral(":/no-such-help.txt"));
    const QString inAppDir = QCoreApplication::applicationDirPath() + QStringLiteral("/help-here.txt");
    touch(inAppDir);
    QCOMPARE(searchHelpFile(QStringLiteral("help-here.txt")), inAppDir);
    QFile::remove(inAppDir);
}

QTEST_GUILESS_MAIN(tst_ConfigFiles)
#include "tst_configfiles.moc"
