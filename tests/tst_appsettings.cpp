/*
 * Checks the settings object against real files. "cfg/startup.cfg" holds the name of the
 * configuration file, and that file holds an "app" section for the program's own options and a
 * "srv" section that becomes serverData. The tests write these files as JSON, call load() or
 * loadConfig(), and then compare the members or the files that save() leaves. init() moves the
 * process into a new temporary folder, which becomes the data folder, so relative paths and
 * defaults such as "tests" resolve inside it. The configuration file name is static and outlives a
 * settings object, so a test loads or sets it before relying on it.
 */
#include "shell/appsettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

// The settings object in a fresh working directory per test: the first
// start, "startup.cfg" naming missing or relative files, reading the "app"
// section and saving it without losing what the program does not write.
class tst_AppSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStart();
    void startupWithoutName();
    void missingNamedFile();
    void namedFileThatIsNotRegular_data();
    void namedFileThatIsNotRegular();
    void relativeNameIsInsideCfg();
    void readsAppSection();
    void logViewLinesLimit_data();
    void logViewLinesLimit();
    void saveKeepsKeysItDoesNotWrite();
    void saveRoundTrip();
    void failedSaveLeavesStartupFile();
    void failedSaveIsNotReadBack();

private:
    QString path(const QString &relative) const { return m_dir->path() + '/' + relative; }
    void writeJson(const QString &relative, const QJsonObject &object);
    QJsonObject readJson(const QString &relative) const;
    QString startupName() const;

    // Owned by the fixture: made in init(), deleted in cleanup(), null between tests.
    QTemporaryDir *m_dir = nullptr;
    QString m_previousDir;
};

void tst_AppSettings::init()
{
    m_previousDir = QDir::currentPath();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void tst_AppSettings::cleanup()
{
    // The process must leave the folder before the deletion below removes it from disk. Qt Test
    // calls cleanup() after a failed test too, so the next one starts from the old folder.
    QDir::setCurrent(m_previousDir);
    delete m_dir;
    m_dir = nullptr;
}

// Makes the parent folders and replaces a file that is already there. A failed check in here
// returns only from this helper; the calling test is marked as failed but runs on.
void tst_AppSettings::writeJson(const QString &relative, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    QFile file(path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(object).toJson());
}

// A missing or unreadable file and text that is no JSON object all give an empty object, so
// callers see missing keys rather than an error.
QJsonObject tst_AppSettings::readJson(const QString &relative) const
{
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString tst_AppSettings::startupName() const
{
    return readJson("cfg/startup.cfg").value("cfg_filename").toString();
}

void tst_AppSettings::firstStart()
{
    AppSettings settings;
    QVERIFY(settings.load());

    QCOMPARE(AppSettings::data_dir(), QDir(m_dir->path()).absolutePath());
    QVERIFY(QFileInfo(path("cfg")).isDir());
    // The first start records the default name at once, but the configuration file itself is not
    // written by loading.
    QCOMPARE(startupName(), path("cfg/tessel.cfg"));
    QVERIFY(!QFile::exists(path("cfg/tessel.cfg")));
    QCOMPARE(AppSettings::cfg_fn(), path("cfg/tessel.cfg"));

    QVERIFY(settings.serverData.isEmpty());
    QCOMPARE(settings.language, QString("ru_RU"));
    QCOMPARE(settings.testsPath, path("tests"));
    QVERIFY(settings.bPrimaryMaster);
    QCOMPARE(settings.logViewLinesLimit, 1000);
    QVERIFY(settings.log_flags.isEmpty());
    QVERIFY(settings.font.family().isEmpty());

    // The folders of the data tree are made when first asked for.
    QVERIFY(!QFileInfo(path("archives")).exists());
    QCOMPARE(AppSettings::archives_dir(), path("archives"));
    QVERIFY(QFileInfo(path("archives")).isDir());
}

// A startup file without a name gets the default one added and keeps its other keys. Unlike on the
// first start, cfg_fn() stays empty for this run, so save() has no target and reports failure.
void tst_AppSettings::startupWithoutName()
{
    writeJson("cfg/startup.cfg", QJsonObject { { "other", 1 } });
    AppSettings settings;
    settings.load();

    QCOMPARE(startupName(), path("cfg/tessel.cfg"));
    QCOMPARE(readJson("cfg/startup.cfg").value("other").toInt(), 1);
    QVERIFY(AppSettings::cfg_fn().isEmpty());
    QCOMPARE(settings.language, QString("ru_RU"));
    QVERIFY(!settings.save());
}

void tst_AppSettings::missingNamedFile()
{
    writeJson("cfg/startup.cfg", QJsonObject { { "cfg_filename", path("plant/missing.cfg") } });
    AppSettings settings;
    settings.load();

    // A name whose file is missing is kept and not replaced by the default, and the later save()
    // creates both the "plant" folder and the file.
    QCOMPARE(startupName(), path("plant/missing.cfg"));
    QCOMPARE(AppSettings::cfg_fn(), path("plant/missing.cfg"));
    QVERIFY(settings.serverData.isEmpty());

    QVERIFY(settings.save());
    QVERIFY(QFile::exists(path("plant/missing.cfg")));
    QCOMPARE(startupName(), path("plant/missing.cfg"));
}

void tst_AppSettings::namedFileThatIsNotRegular_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO") << true;
    QTest::newRow("folder") << false;
}

// Only a regular file is a configuration: a FIFO would block the start for
// good (nothing ever writes to it), so it counts as missing.
void tst_AppSettings::namedFileThatIsNotRegular()
{
    QFETCH(bool, fifo);
    const QString name = path("cfg/plant.cfg");
    QVERIFY(QDir().mkpath(path("cfg")));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(name));
    writeJson("cfg/startup.cfg", QJsonObject { { "cfg_filename", name } });

    // A reader stuck on the FIFO is let go after a while, so that the fault
    // fails the test rather than hanging it.
    std::atomic<bool> loaded { false };
    // Waits in steps of 10 ms until the load is done or 3 s have passed, then opens the write end
    // and closes it, which gives a blocked reader its end of file. With O_NONBLOCK the open fails
    // at once when nobody reads, and for the folder it fails as well, hence the test of the
    // descriptor.
    std::thread release([&loaded, name] {
        const QDeadlineTimer deadline(3000);
        while (!loaded && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int writer = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    });
    QElapsedTimer timer;
    timer.start();
    AppSettings settings;
    settings.load();
    const qint64 elapsed = timer.elapsed();
    // Set before the join, so that the thread ends at its next step instead of waiting out the 3
    // s. The checks come after the join, because a failing one returns from the function, and
    // destroying a thread not yet joined would end the program.
    loaded = true;
    release.join();

    // The limit lies well below the 3 s release, so a load that had to be let go cannot pass as a
    // quick one.
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(AppSettings::cfg_fn(), name);
    QVERIFY(settings.serverData.isEmpty());
    QCOMPARE(settings.language, QString("ru_RU"));
}

// The name is taken inside "cfg" for the test, the read and the record
// alike, so the program saves to the file that it loaded.
void tst_AppSettings::relativeNameIsInsideCfg()
{
    writeJson("cfg/startup.cfg", QJsonObject { { "cfg_filename", "plant.cfg" } });
    writeJson("cfg/plant.cfg", QJsonObject { { "app", QJsonObject { { "language", "en_US" } } } });
    AppSettings settings;
    settings.load();

    QCOMPARE(settings.language, QString("en_US"));
    QCOMPARE(AppSettings::cfg_fn(), path("cfg/plant.cfg"));
    // The startup file now holds the full path in place of the bare "plant.cfg".
    QCOMPARE(startupName(), path("cfg/plant.cfg"));

    settings.language = "ru_RU";
    QVERIFY(settings.save());
    QCOMPARE(readJson("cfg/plant.cfg").value("app").toObject().value("language").toString(),
             QString("ru_RU"));
    // Taken against the working folder, the name would have put the file here.
    QVERIFY(!QFile::exists(path("plant.cfg")));
}

void tst_AppSettings::readsAppSection()
{
    // Bytes that are no valid text, which is why the file stores them as base64. The length counts
    // three escaped bytes and the nine characters of " geometry".
    const QByteArray geometry("\x01\x02\xff geometry", 12);
    const QJsonObject app {
        { "log_flags", QJsonArray { "ERR", "INFO" } },
        { "language", "en_US" },
        { "geometry", QString::fromLatin1(geometry.toBase64()) },
        { "splitter", QString::fromLatin1(QByteArray("split").toBase64()) },
        { "current_item", "Port_0/Device1" },
        { "font", "DejaVu Sans,13,-1,5,700,1,0,0,0,0" },
        { "primary_master", false },
        { "tests_path", "/opt/tests" },
        { "log_file_enabled", true },
        { "factory_guard", "0BADF00D" },
    };
    const QJsonObject srv { { "ports", QJsonArray() } };
    writeJson("cfg/tessel.cfg", QJsonObject { { "app", app }, { "srv", srv } });
    AppSettings settings;
    settings.load();

    QCOMPARE(settings.log_flags, QStringList({ "ERR", "INFO" }));
    QCOMPARE(settings.language, QString("en_US"));
    QCOMPARE(settings.geometry, geometry);
    QCOMPARE(settings.splitter, QByteArray("split"));
    QCOMPARE(settings.currentItemName, QString("Port_0/Device1"));
    QCOMPARE(settings.font.family(), QString("DejaVu Sans"));
    // From the stored font string come the size 13, the weight 700 for bold and the 1 after it for
    // italic.
    QCOMPARE(settings.font.pointSize(), 13);
    QVERIFY(settings.font.bold());
    QVERIFY(settings.font.italic());
    QVERIFY(!settings.bPrimaryMaster);
    QCOMPARE(settings.testsPath, QString("/opt/tests"));
    QCOMPARE(settings.factoryGuard, QString("0BADF00D"));
    QVERIFY(settings.log_file_enabled);
    QVERIFY(settings.serverData.contains("ports"));
}

void tst_AppSettings::logViewLinesLimit_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("limit");

    // The null value stands for a key that is not written at all. Values from 1 to 9999 are taken
    // as they are; 0, -5, 10000 and text fall back to 1000.
    QTest::newRow("absent") << QJsonValue() << 1000;
    QTest::newRow("zero") << QJsonValue(0) << 1000;
    QTest::newRow("negative") << QJsonValue(-5) << 1000;
    QTest::newRow("too large") << QJsonValue(10000) << 1000;
    QTest::newRow("lowest") << QJsonValue(1) << 1;
    QTest::newRow("highest") << QJsonValue(9999) << 9999;
    QTest::newRow("not a number") << QJsonValue("many") << 1000;
}

void tst_AppSettings::logViewLinesLimit()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, limit);

    QJsonObject app;
    if (!stored.isNull())
        app.insert("log_view_lines_limit", stored);
    writeJson("cfg/tessel.cfg", QJsonObject { { "app", app } });
    AppSettings settings;
    settings.load();
    QCOMPARE(settings.logViewLinesLimit, limit);
}

void tst_AppSettings::saveKeepsKeysItDoesNotWrite()
{
    const QJsonObject app { { "log_file_enabled", true },
                            { "log_view_lines_limit", 50 },
                            { "future_option", "kept" },
                            { "factory_guard", "0BADF00D" },
                            { "language", "en_US" } };
    const QJsonObject extra { { "a", 1 } };
    writeJson("cfg/tessel.cfg", QJsonObject { { "app", app }, { "extra", extra } });
    AppSettings settings;
    settings.load();
    // Changed so that the check below can tell a real write from a file left untouched.
    settings.language = "ru_RU";
    QVERIFY(settings.save());

    // Saving merges into what the file holds: unknown keys in "app" and whole unknown sections
    // survive beside the new language.
    const QJsonObject saved = readJson("cfg/tessel.cfg");
    const QJsonObject savedApp = saved.value("app").toObject();
    QCOMPARE(savedApp.value("log_file_enabled").toBool(), true);
    QCOMPARE(savedApp.value("log_view_lines_limit").toInt(), 50);
    QCOMPARE(savedApp.value("future_option").toString(), QString("kept"));
    QCOMPARE(savedApp.value("factory_guard").toString(), QString("0BADF00D"));
    QCOMPARE(savedApp.value("language").toString(), QString("ru_RU"));
    QCOMPARE(saved.value("extra").toObject().value("a").toInt(), 1);
}

void tst_AppSettings::saveRoundTrip()
{
    AppSettings settings;
    settings.load();
    settings.log_flags = QStringList { "WARN" };
    // The explicit length of 11 is needed because the first byte is zero; without it the array
    // would end there and be empty.
    settings.geometry = QByteArray("\x00\x10 geometry", 11);
    settings.splitter = QByteArray("splitter");
    settings.currentItemName = "Ports & Devices/Port_0";
    settings.font.fromString("DejaVu Serif,9,-1,5,400,0,0,0,0,0");
    settings.bPrimaryMaster = false;
    // An empty path is not stored as such: the file and the object read from it both get the
    // default "tests" folder.
    settings.testsPath.clear();
    QVariantMap port { { "name", "Port_0" } };
    settings.serverData = QVariantMap { { "ports", QVariantList { port } } };
    QVERIFY(settings.save());

    const QJsonObject app = readJson("cfg/tessel.cfg").value("app").toObject();
    QCOMPARE(app.value("tests_path").toString(), path("tests"));
    // No configuration file existed before, so the section holds just the keys that save() itself
    // writes; a new option written there changes this number.
    QCOMPARE(app.keys().size(), 8);

    // A second object is filled from the file, so the comparison cannot be met by values still in
    // memory.
    AppSettings loaded;
    loaded.loadConfig(AppSettings::cfg_fn());
    QCOMPARE(loaded.log_flags, settings.log_flags);
    QCOMPARE(loaded.geometry, settings.geometry);
    QCOMPARE(loaded.splitter, settings.splitter);
    QCOMPARE(loaded.currentItemName, settings.currentItemName);
    QCOMPARE(loaded.font.family(), QString("DejaVu Serif"));
    QCOMPARE(loaded.font.pointSize(), 9);
    QVERIFY(!loaded.bPrimaryMaster);
    QCOMPARE(loaded.testsPath, path("tests"));
    QCOMPARE(loaded.serverData, settings.serverData);
}

void tst_AppSettings::failedSaveLeavesStartupFile()
{
    AppSettings settings;
    settings.load();
    // A regular file where the path needs a folder: "blocker/tessel.cfg" can be neither created
    // nor opened, whatever the user's rights.
    QFile blocker(path("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AppSettings::set_cfg_fn(path("blocker/tessel.cfg"));
    // Written after the load, so that the name "before" survives only if the failed save leaves
    // the startup file alone.
    writeJson("cfg/startup.cfg", QJsonObject { { "cfg_filename", "before" } });
    QVERIFY(!settings.save());
    QCOMPARE(startupName(), QString("before"));
}

// A write that failed (here: the file grew past the process's size limit)
// must not come back later: reading the file gives what the file holds, and
// reading it writes nothing.
void tst_AppSettings::failedSaveIsNotReadBack()
{
    const QJsonObject port { { "name", "Port_0" } };
    writeJson("cfg/tessel.cfg", QJsonObject { { "srv", QJsonObject { { "ports", QJsonArray { port } } } } });
    AppSettings settings;
    settings.load();
    QFile file(path("cfg/tessel.cfg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();

    // 4096 characters of padding make the new content larger than the limit of 2048 bytes set
    // below, while the original file is far smaller.
    settings.serverData.insert("padding", QString(4096, 'x'));
    // By default this signal ends the process when a file passes the limit; ignored, the write
    // fails with EFBIG instead, the reason expected below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    limit.rlim_cur = 2048;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QString reason;
    const bool saved = settings.save(&reason);
    // Restored before any check can return early, since the limit holds for every file the process
    // writes, later tests included.
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(!saved);
    QCOMPARE(reason, QString::fromLocal8Bit(strerror(EFBIG)));

    AppSettings reader;
    reader.loadConfig(path("cfg/tessel.cfg"));
    QVERIFY(!reader.serverData.contains("padding"));
    // The same file is opened again and must match the first read byte for byte.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), original);
}

QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
